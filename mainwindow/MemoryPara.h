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
#include <functional>

#include "graph/graphhooks.h"

class QCloseEvent;

class MemoryPara : public QDialog {
 public:
  explicit MemoryPara(QWidget* parent = nullptr);
  ~MemoryPara() override;

  // The selected one of Holdoff, Holdmax and Holdmin.
  MemoryHoldOption HoldOption() const;

  // Handlers, also run when code changes the control.
  void StoreData_Click();
  void MathOption_Click(const char* op);  // "Plus", "Subtract", "Divide"
  void Command2_Click();                  // Erase All
  void Command1_Click();                  // Close

  // Set by the main window: its "Memory" button back to ButtonColour when
  // the dialog is hidden, and its "Data" option selected (its handler runs).
  std::function<void()> OnHide;
  std::function<void()> SelectDisplayData;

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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void InstallHooks();
  void RemoveHooks();
};

// The program's memory dialog, created hidden on first use (a QApplication
// must exist).
MemoryPara& MemoryParaWindow();
