#pragma once
// "Memory Set Up" (MemoryPara): stores the measured traces as memory traces,
// picks the memory math and the trace hold, and erases the memory. The graph
// redraw and the sweep loop read the hold option live, and the plan entry
// sets it back to "Off", through the hooks the window installs while it
// exists.
//
// Created once, hidden, on first use, and kept until the program ends.
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "graph/graphhooks.h"

class MemoryPara : public QDialog {
 public:
  explicit MemoryPara(QWidget* parent = nullptr);
  ~MemoryPara() override;

  // The selected one of Holdoff, Holdmax and Holdmin.
  MemoryHoldOption HoldOption() const;

  // "Math"
  QGroupBox* Frame1 = nullptr;
  QRadioButton* PlusSelect = nullptr;      // "Data + Memory"
  QRadioButton* SubtractSelect = nullptr;  // "Data - Memory"
  QRadioButton* DivideSelect = nullptr;    // "Data / Memory"

  // "Channel"
  QGroupBox* Frame2 = nullptr;
  std::array<QRadioButton*, 4> MCHSelect{};  // MCH1Select .. MCH4Select, "CH1" .. "CH4"
  QRadioButton* MAllSelect = nullptr;        // "All"

  // "Trace Hold"
  QGroupBox* Frame3 = nullptr;
  QRadioButton* Holdoff = nullptr;  // "Off"
  QRadioButton* Holdmax = nullptr;  // "Max "
  QRadioButton* Holdmin = nullptr;  // "Min"

  QPushButton* StoreData = nullptr;  // "Store Data"
  QPushButton* Command2 = nullptr;   // "Erase All"
  QPushButton* Command1 = nullptr;   // "Close"

 private:
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
};

// The program's memory dialog, created hidden on first use (a QApplication
// must exist).
MemoryPara& MemoryParaWindow();
