#pragma once
// "Trace Markers" (AdjMarkers): opened by a right click on a marker of the
// active graph, it lists that graph's eight markers with their frequencies.
// Apply Freq moves them to typed frequencies on every graph, Fix/UnFix fixes
// or releases the reference marker, and Data/Memory moves a marker between
// the data and the memory trace. It works on the live marker table; only
// Apply Freq copies the points back into the marker set-up.
//
// Modeless; created once, hidden on first use, and only hidden when closed.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

class AdjMarkers : public QDialog {
 public:
  explicit AdjMarkers(QWidget* parent = nullptr);

  void Command2_Click();  // Apply Freq
  void Command1_Click();  // Close

  QGroupBox* MarkFreq = nullptr;  // "Adjust Markers"
  QLabel *Label7 = nullptr, *Label6 = nullptr, *Label5 = nullptr;  // column heads
  std::array<QLabel*, 8> MkLabel{};      // Label1..Label4, Label8..Label11
  std::array<QLineEdit*, 8> MkVal{};     // Mk1Val .. Mk8Val
  std::array<QPushButton*, 8> MkTrace{};  // Mk1Trace .. Mk8Trace
  std::array<QPushButton*, 8> FixMk{};   // FixMk1 .. FixMk8
  QPushButton* Command2 = nullptr;       // "Apply Freq"
  QPushButton* Command1 = nullptr;       // "Close"

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
};

// The program's Trace Markers window, created hidden on first use (a
// QApplication must exist).
AdjMarkers& AdjMarkersWindow();

namespace markers {

// The right click at picture coordinates: 1 when a marker of the shown active
// graph lay within 10 pixels both ways (the window is filled and shown), else
// 0. Ends an on-graph caption edit first.
int UpdateTraceMarkersForm(float x, float y);
// Fix <-> UnFix of the reference marker on all graphs, then the markers drawn.
void ToggleFixedMarkers();
// Marker slot 0..7 of the window's graph between the data and memory trace,
// while data and memory are shown and the graph holds a memory trace.
void ToggleMarkerTrace(int slot);
// The typed frequencies (MHz) as points on every graph; a zero point step
// leaves the markers where they are.
void ApplyTraceMarkerFreqs();
void ResetTraceMarkersState();
// Every marker back on the data trace; the trace buttons read "Data".
void ResetMarkerTraceCaptions();

}  // namespace markers
