/*
 * Builds the Trace Markers dialog and carries out its commands on the shared marker table.
 * UpdateTraceMarkersForm tests a click against the drawn markers, fills the rows from the graph
 * that was hit and, when it opens the window, records that graph in TraceMarkersGraph.
 * ToggleMarkerTrace and ApplyTraceMarkerFreqs depend on that number and do nothing while it is 0,
 * the value that closing the window restores. ToggleFixedMarkers works on all graphs and does not
 * need it.
 */
#include "markers/AdjMarkers.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "graph/plotting.h"
#include "graph/scaleeditor.h"
#include "markers/drawing.h"
#include "markers/markers.h"
#include "markers/picking.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "state/graphsettings.h"
#include "state/markerstate.h"

using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;

namespace {

constexpr char kAdjTitle[] = "Trace Markers";
// Row titles of markers 1..8.
constexpr int kRowLabel[8] = {1, 2, 3, 4, 8, 9, 10, 11};

void RedrawMarkers() {
  platform::PictureBox& pic = PicGraph();
  pic.Cls();
  markers::DrawMarkers(pic);
  pic.Refresh();
}

}  // namespace

AdjMarkers::AdjMarkers(QWidget* parent) : QDialog(parent) {
  setObjectName("AdjMarkers");
  setWindowTitle(kAdjTitle);
  BuildControls();
}

void AdjMarkers::BuildControls() {
  auto* top = new QVBoxLayout(this);
  MarkFreq = MakeFrame(this, "MarkFreq", "Adjust Markers");
  auto* grid = new QGridLayout(MarkFreq);
  Label7 = Make<QLabel>(MarkFreq, "Label7", "Freq (MHz)");
  Label6 = Make<QLabel>(MarkFreq, "Label6", "Trace");
  Label5 = Make<QLabel>(MarkFreq, "Label5", "Mode");
  grid->addWidget(Label7, 0, 1);
  grid->addWidget(Label6, 0, 2);
  grid->addWidget(Label5, 0, 3);
  for (int k = 0; k < 8; ++k) {
    const QString n = QString::number(k + 1);
    const bool tipped = k < 4;
    // Rows 5 to 8 are Label8 to Label11, because Label5 to Label7 already name the column heads.
    MkLabel[k] = Make<QLabel>(MarkFreq, QString("Label%1").arg(kRowLabel[k]), "Marker " + n);
    MkVal[k] = Make<QLineEdit>(MarkFreq, "Mk" + n + "Val");
    MkTrace[k] = Make<QPushButton>(MarkFreq, "Mk" + n + "Trace", "Memory",
                                   tipped ? "Click to move marker between memory and live trace"
                                          : QString());
    FixMk[k] = Make<QPushButton>(MarkFreq, "FixMk" + n, "Fix",
                                 tipped ? "Click to fix marker" : QString());
    grid->addWidget(MkLabel[k], k + 1, 0);
    grid->addWidget(MkVal[k], k + 1, 1);
    grid->addWidget(MkTrace[k], k + 1, 2);
    grid->addWidget(FixMk[k], k + 1, 3);
    connect(MkTrace[k], &QPushButton::clicked, this,
            [k] { Guarded(kAdjTitle, [k] { markers::ToggleMarkerTrace(k); }); });
    // No slot is passed: whichever row is clicked, ToggleFixedMarkers goes through all markers.
    connect(FixMk[k], &QPushButton::clicked, this,
            [] { Guarded(kAdjTitle, [] { markers::ToggleFixedMarkers(); }); });
  }
  top->addWidget(MarkFreq);
  Command2 = Make<QPushButton>(this, "Command2", "Apply Freq", "Click to move marker to set frequency");
  Command1 = Make<QPushButton>(this, "Command1", "Close", "Click to exit");
  top->addWidget(Command2);
  top->addWidget(Command1);
  connect(Command2, &QPushButton::clicked, this,
          [this] { Guarded(kAdjTitle, [this] { Command2_Click(); }); });
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded(kAdjTitle, [this] { Command1_Click(); }); });
}

void AdjMarkers::Command2_Click() { markers::ApplyTraceMarkerFreqs(); }

void AdjMarkers::Command1_Click() {
  markers::ResetTraceMarkersState();
  hide();
  RedrawMarkers();
}

void AdjMarkers::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the dialog itself; the Close button's path then hides
  // it, so both ways out reset the same state.
  event->ignore();
  Guarded(kAdjTitle, [this] { Command1_Click(); });
}

AdjMarkers& AdjMarkersWindow() {
  // The QPointer is allocated and never deleted, so no destructor touches it at program exit. It
  // turns null if the dialog is destroyed, and the next call then builds a new one.
  static QPointer<AdjMarkers>& window = *new QPointer<AdjMarkers>;
  if (!window) window = new AdjMarkers;
  return *window;
}

namespace markers {

int UpdateTraceMarkersForm(float x, float y) {
  // Done before any return, so a click that hits no marker ends the caption edit as well.
  CaptionEditor().CaptionEditActive = false;
  if (!GraphPlot().MarkerBoxShown) return 0;
  MarkerPickState& pick = MarkerPick();
  pick.RightClickMarker = 0;
  for (int g = 0; g < kGraphs; ++g) {
    const PlotContext& c = PlotContextOf(g);
    if (!c.Shown || !c.Active) continue;
    for (int m = 0; m < kMarkerCount; ++m) {
      const GraphMarker& r = Markers().MarkerTable(g, m);
      // The limit is exclusive: 9 pixels away is a hit, 10 is not. The loops run on after a hit,
      // so where symbols overlap the last match wins, for example marker 5 over marker 2 of the
      // same graph.
      if (r.State > 0 && std::abs(r.PixelX - x) < 10 && std::abs(r.SymbolY - y) < 10) {
        pick.RightClickMarker = static_cast<int16_t>(m + 1);
        pick.PickedGraph = static_cast<int16_t>(g + 1);
      }
    }
  }
  if (pick.RightClickMarker < 1) return 0;

  AdjMarkers& w = AdjMarkersWindow();
  // PickedGraph counts from 1, the tables from 0.
  const int g = pick.PickedGraph - 1;
  const PlotContext& axis = PlotContextOf(g);
  for (int m = 0; m < kMarkerCount; ++m) {
    // Each row is reset first because the window is reused and may still show another graph's
    // markers.
    w.MkVal[m]->setEnabled(true);
    w.MkVal[m]->clear();
    w.FixMk[m]->setEnabled(false);
    w.MkTrace[m]->setEnabled(true);
    const GraphMarker& r = Markers().MarkerTable(g, m);
    if (r.State == 0) {
      w.MkVal[m]->setEnabled(false);
      w.MkTrace[m]->setEnabled(false);
    }
    if (r.State == 3 || r.State == 4) {
      w.FixMk[m]->setEnabled(true);
      // The caption names what the next click does, not the present state: 3 offers "Fix", 4
      // offers "UnFix".
      w.FixMk[m]->setText(r.State == 3 ? "Fix" : "UnFix");
    }
    if (r.State >= 1) {
      // Points count from 1. With a start of 100 MHz and a step of 1 MHz, point 11 gives
      // 110.00000.
      const double f = (axis.AxisStart + axis.AxisStep * (r.Point - 1)) / 1e6;
      w.MkVal[m]->setText(Q(rt::Format(f, "###0.00000")));
      w.MkTrace[m]->setText(r.Trace != 0 ? "Memory" : "Data");
    }
  }
  if (w.isVisible()) return 1;
  pick.TraceMarkersGraph = pick.PickedGraph;
  w.show();
  return 1;
}

void ToggleFixedMarkers() {
  MarkerState& markers = Markers();
  AdjMarkers& w = AdjMarkersWindow();
  for (int m = 0; m < kMarkerCount; ++m) {
    for (int g = 0; g < kGraphs; ++g) {
      int16_t& state = markers.MarkerTable(g, m).State;
      // The else matters: without it a state just changed from 3 to 4 would be turned straight
      // back.
      if (state == 3) state = 4;
      else if (state == 4) state = 3;
    }
    const int state = markers.MarkerTable(kGraphs - 1, m).State;
    if (state == 3) w.FixMk[m]->setText("Fix");
    if (state == 4) w.FixMk[m]->setText("UnFix");
  }
  // Cleared first, so the reference's old symbol does not stay under the new one.
  RedrawMarkers();
}

void ToggleMarkerTrace(int slot) {
  const int n = MarkerPick().TraceMarkersGraph;
  // Graph number 0 means that no graph is recorded, so the button has no effect then.
  if (Graphs().DisplayData != "Data+" || n < 1 || n > kGraphs) return;
  if (!Graphs().GraphSetup(n).MemoryValid) return;
  int16_t& trace = Markers().MarkerTable(n - 1, slot).Trace;
  QPushButton* button = AdjMarkersWindow().MkTrace[static_cast<std::size_t>(slot)];
  // The caption shows the trace the marker is on after the click. The table changes at once, but
  // nothing is redrawn here.
  if (trace == 0) {
    trace = 1;
    button->setText("Memory");
  } else if (trace == 1) {
    trace = 0;
    button->setText("Data");
  }
}

void ApplyTraceMarkerFreqs() {
  const int n = MarkerPick().TraceMarkersGraph;
  if (n < 1 || n > kGraphs) return;
  const PlotContext& c = PlotContextOf(n - 1);
  const double x0 = c.AxisStart, dx = c.AxisStep;
  const int points = std::min<int>(c.PointCount, kCachePoints - 1);
  AdjMarkers& w = AdjMarkersWindow();
  // An axis without a step (a CW plan, a time-domain graph never drawn in
  // frequency) has no frequency to go to: the markers stay.
  if (dx != 0) {
    for (int m = 0; m < kMarkerCount; ++m) {
      const double f = rt::Val(w.MkVal[m]->text().toStdString()) * 1e6;
      // Skips rows whose text gives no positive frequency; written this way it also rejects NaN.
      if (!(f > 0)) continue;
      // Rounds to the nearest point, counted from 1. With a start of 100 MHz and a step of 1 MHz,
      // 110.6 MHz gives floor(10.6 + 1.5) = 12, which lies at 111 MHz.
      double p = std::floor((f - x0) / dx + 1.5);
      // Limited while still a double, so a huge entry cannot overflow the int16_t. The lower limit
      // comes last and yields 1 even when the graph has no points.
      if (p > points) p = points;
      if (!(p >= 1)) p = 1;
      for (int g = 0; g < kGraphs; ++g) {
        GraphMarker& r = Markers().MarkerTable(g, m);
        // The point found on the window's graph goes to the same marker on every graph. Unused
        // markers (0) and fixed ones (4) stay where they are.
        if (r.State >= 1 && r.State <= 3) r.Point = static_cast<int16_t>(p);
      }
    }
  }
  CopyMarkerPoints();
  RedrawMarkers();
}

void ResetTraceMarkersState() { MarkerPick().TraceMarkersGraph = 0; }

void ResetMarkerTraceCaptions() {
  for (int g = 0; g < kGraphs; ++g)
    for (int m = 0; m < kMarkerCount; ++m) Markers().MarkerTable(g, m).Trace = 0;
  // Creates the window if it does not exist yet, so a QApplication is needed here too.
  for (QPushButton* b : AdjMarkersWindow().MkTrace) b->setText("Data");
}

}  // namespace markers
