#pragma once
// "Markers Set Up" (MarkersSet): markers on and off, the active and the
// reference marker, the active marker placed at a typed frequency or time,
// and the peak and minimum searches with their band edges. Modeless; created
// once, hidden on first use, and only hidden when closed.
//
// Option and check boxes run their handlers when code changes them as well
// (Form_Load and the searches rely on it); the Ref boxes do nothing while
// FormLoading is set.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "markers/markersearch.h"
#include "platform/picturebox.h"

class QCloseEvent;

class MarkersSet : public QDialog {
 public:
  explicit MarkersSet(QWidget* parent = nullptr);
  ~MarkersSet() override;

  // Refills the controls from the marker set-up.
  void Form_Load();
  // All eight Ref boxes enabled but the active-marker option's.
  void UpdateRefMkCheckBoxes();
  // Label2: "Ch" & active channel & ", measuring " & its parameter.
  void ShowActiveChannel();

  // Handlers.
  void Command2_Click();  // Apply
  void Command1_Click();  // Close
  void Command3_Click();  // peak Find
  void Command4_Click();  // minimum Find

  // Display box, Ref box and active-marker option of marker 1..8.
  QCheckBox* DisplayBox(int marker) const;
  QCheckBox* RefBox(int marker) const;
  QRadioButton* MarkerOption(int marker) const;

  bool FormLoading = false;

  QGroupBox* Frame6 = nullptr;  // "Current active channel"
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;     // "Active channel search"
  QGroupBox* Frame3 = nullptr;  // "Peak search"
  QPushButton* Command3 = nullptr;
  QCheckBox *Check9 = nullptr, *Check10 = nullptr;
  QGroupBox* Frame5 = nullptr;  // "Min search"
  QPushButton* Command4 = nullptr;
  QCheckBox *Check11 = nullptr, *Check12 = nullptr;
  QGroupBox* Frame4 = nullptr;  // "Place Active Marker"
  QLineEdit* Text1 = nullptr;
  QRadioButton *Option13 = nullptr, *Option14 = nullptr;  // "MHz", "ns"
  QPushButton* Command2 = nullptr;                        // "Apply"
  QPushButton* Command1 = nullptr;                        // "Close"
  QGroupBox* ActiveMarker = nullptr;
  std::array<QRadioButton*, 8> Option3to10{};           // Option3 .. Option10
  QGroupBox* Frame2 = nullptr;                          // "Display Markers"
  QRadioButton *Option1 = nullptr, *Option2 = nullptr;  // "On", "Off"
  QGroupBox* DisplayMarkers = nullptr;                  // "Markers"
  // Check1..Check4, Check13..Check16 (display); Check5..Check8,
  // Check17..Check20 (Ref), by marker.
  std::array<QCheckBox*, 8> Display{};
  std::array<QCheckBox*, 8> Ref{};

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Shown again after the plan changed, the position is the active marker's
  // under the plan in force, not one of the plan it was filled from.
  void showEvent(QShowEvent* event) override;

 private:
  // The plan the position box was filled from.
  struct ShownPlan {
    double freqStart = 0, freqStep = 0, timeStart = 0, timeStep = 0;
    int32_t points = 0;
    bool operator==(const ShownPlan&) const = default;
  };
  static ShownPlan PlanInForce();
  ShownPlan shownPlan_;
  void BuildControls();
  void Connect();
  void MarkerOption_Click(int marker);
  void RefBox_Click(int marker);
  // Selects an option from code; its click runs also when it was selected.
  void SelectMarkerOption(int marker);
  // Text1 := point p as time (ns) or frequency (MHz), unit options set.
  void ShowPosition(int point, bool time);
  void Find(markers::SearchKind kind);
  void HideWindow();
};

// What the dialog sets on the main window, which installs them; unset ones
// do nothing.
struct MarkersSetHostHooks {
  std::function<void(platform::OleColor colour)> SetCursorsButtonColour;  // Form1.Cursors
  std::function<void()> EnableTimer1;
};
MarkersSetHostHooks& MarkersSetHost();

// The program's marker dialog, created hidden on first use (a QApplication
// must exist).
MarkersSet& MarkersSetWindow();
