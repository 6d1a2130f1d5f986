// The markers on the main window's graph picture, as the window wires them:
// the live layer drawn over the kept background (readout blocks, sweep tick,
// limit-fail mark), the right click and the Trace Markers
// window, and left presses, moves and releases sent as mouse events to the
// offscreen picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/Form1.h"
#include "markers/AdjMarkers.h"
#include "markers/MarkersSet.h"
#include "markers/picking.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"
#include "tests/mainwindow/graph_window_reset.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;

// 101 points make 100 steps of 1 MHz, so point p lies at 100 + (p - 1) MHz and the last one at 200
// MHz. Markers count points from 1 and the corrected data arrays from 0, so point 60 is element
// 59.
constexpr int kN = 101;
constexpr double kPi = 3.14159265358979323846;

// Gives each test a shown Form1 with four graphs and a known trace. The usual path is to set
// markers with Marker, call RedrawGraphs so that the marker table gets its pixel positions, read
// one with SymbolOf, send mouse events there, and then check the table and MarkerPick.
class MarkerMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget. The state is reset before Form1 is
    // built, so that the form starts from known values.
    kxtest::App();
    kxtest::ResetGraphWindowState();
    // An interaction the test has not scripted fails the test with its description, instead of
    // passing unnoticed.
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    form = std::make_unique<Form1>();
    form->show();

    SweepPlanState& plan = Plan();
    plan.NumPoints = kN;
    plan.FreqStart = 100e6;
    plan.FreqStep = 1e6;
    plan.FreqStop = plan.FreqStart + (kN - 1) * plan.FreqStep;
    GraphState& graphs = Graphs();
    graphs.DisplayLayout = "all";
    const char* parameters[] = {"S11", "S21", "S21", "S22"};
    for (int g = 1; g <= 4; ++g) {
      GraphSettings& s = graphs.GraphSetup(g);
      s.Parameter = parameters[g - 1];
      s.Format = "LogMag";
      s.Units = "dB";
      s.Scale = 10;
      s.RefValue = 0;
      s.RefPosition = 2;
      s.ActiveChannel = g == 1;
    }
    // Has to agree with ActiveChannel, set above for graph 1: they are separate fields for the
    // same choice, and a pick on another graph is expected to change both.
    graphs.DisplayOption = 1;
    // A slope from -10 to -30 dB on every parameter, so that symbols fit
    // above the trace.
    CorrectedDataState& c = CorrectedData();
    for (int n = 0; n < kN; ++n) {
      // Converts dB to a linear magnitude: the first point is 10^(-0.5), about 0.316, and the last
      // 10^(-1.5), about 0.032.
      const double mag = std::pow(10, (-10 - 20.0 * n / (kN - 1)) / 20);
      for (auto* re : {&c.S11Re, &c.S21Re, &c.S12Re, &c.S22Re}) (*re)[static_cast<size_t>(n)] = mag;
    }
    Markers().MarkersOn = true;
  }
  void TearDown() override {
    // The fixture does not own this window. Left open, it could still be visible when the next
    // test expects it hidden.
    AdjMarkersWindow().hide();
    // Destroys the form while the scripted backend is still in place. Left to the members' own
    // destruction, ui would go first, because it is declared after form.
    form.reset();
  }

  // Marker m displayed at point p (active when asked).
  static void Marker(int m, int p, bool active = false, bool reference = false) {
    // Writes the marker's setup, which counts from 1. The table that Record reads counts slots
    // from 0, so marker 1 is slot 0, and its entries follow the setup at the next RedrawGraphs.
    MarkerSettings& s = Markers().MarkerSetup(m);
    s.Displayed = true;
    s.Point = static_cast<int16_t>(p);
    s.Active = active;
    s.Reference = reference;
  }
  static const GraphMarker& Record(int graph, int slot) { return Markers().MarkerTable(graph, slot); }

  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // Qt reports the buttons held after the event, so a release carries none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), form->PicGraph->mapToGlobal(QPointF(at)), button, held,
                  Qt::NoModifier);
    // sendEvent returns after the handler has run, so a test can check the outcome on its next
    // line.
    QApplication::sendEvent(form->PicGraph, &e);
  }
  void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, b, at); }
  void Move(QPoint at) { Mouse(QEvent::MouseMove, Qt::LeftButton, at); }
  void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at); }
  // Reads the table as it stands at the call. It therefore needs a redraw beforehand, and it
  // follows a marker that has moved since.
  static QPoint SymbolOf(int graph, int slot) {
    return {Record(graph, slot).PixelX, Record(graph, slot).SymbolY};
  }

  // Rows of the readout column whose live layer differs from the background,
  // as readout blocks (lines 2 and 3 of block b).
  static std::set<int> BlocksWithText() {
    // Image is what is shown now and Picture the kept background, so a pixel that differs between
    // them was put there by the live layer.
    const platform::PictureBox& pic = PicGraph();
    const QImage& now = pic.Image();
    const QImage& background = pic.Picture();
    // A spare picture box set to the readout's font size supplies the line height, so the graph
    // picture's own font stays untouched.
    platform::PictureBox probe(10, 10);
    probe.FontSize = rt::Int(8.0 * HostWinScaleY());
    const double h = probe.TextHeight("1");
    const double W = pic.ScaleWidth(), H = pic.ScaleHeight();
    std::set<int> blocks;
    for (int y = 0; y < now.height(); ++y)
      for (int x = static_cast<int>(0.83 * W); x < static_cast<int>(0.98 * W); ++x) {
        if (now.pixel(x, y) == background.pixel(x, y)) continue;
        const double u = (y - 0.15 * H) / h;  // in text lines from the column's top
        // Blocks are 3.6 lines apart and each accepts two lines. Block 1 covers 5.6 up to 7.6, so
        // u = 6 counts for it, while u = 5 falls in the gap after block 0 and counts for none.
        for (int b = 0; b < 9; ++b)
          if (u >= 2 + 3.6 * b && u < 4 + 3.6 * b) blocks.insert(b);
      }
    return blocks;
  }
  // Pixels of colour c that the live layer put there, inside graph g's box.
  static int LivePixels(OleColor c, int g, bool aboveRowOnly = false, int row = 0) {
    const platform::PictureBox& pic = PicGraph();
    const PlotContext& r = PlotContextOf(g);
    int n = 0;
    // Starts 60 pixels above the box, so that marks reaching over its top edge are counted, but no
    // higher than the picture's first row.
    for (int y = std::max(0, r.Top - 60); y <= r.Bottom; ++y)
      for (int x = r.Left; x <= r.Right; ++x) {
        if (aboveRowOnly && y >= row) continue;
        const QRgb p = pic.Image().pixel(x, y);
        // The comparisons bind before +=, so a matching pixel adds 1. The conversion is needed
        // because a QRgb and an OLE colour order their channels differently.
        n += platform::RgbToOle(p) == c && p != pic.Picture().pixel(x, y);
      }
    return n;
  }

  std::unique_ptr<Form1> form;
  ui::ScriptedScope ui;
};

// --- the live layer -----------------------------------------------------------

TEST_F(MarkerMouse, ReadoutBlocksKeepTheirPlaces) {
  // Blocks belong to marker numbers. With marker 2 absent, block 1 stays empty and marker 3 does
  // not move up into it.
  Marker(1, 20, true);
  Marker(3, 60);
  RedrawGraphs(false);
  EXPECT_EQ(BlocksWithText(), (std::set<int>{0, 2}));

  // A reference brings block 3 as well, after the blocks of the three markers.
  Marker(2, 40, false, true);
  RedrawGraphs(false);
  EXPECT_EQ(BlocksWithText(), (std::set<int>{0, 1, 2, 3}));

  for (int m = 1; m <= 3; ++m) Markers().MarkerSetup(m).Displayed = false;
  RedrawGraphs(false);
  EXPECT_EQ(BlocksWithText(), (std::set<int>{}));
}

TEST_F(MarkerMouse, SymbolRecordsFollowTheTrace) {
  Marker(1, 30, true);
  RedrawGraphs(false);
  const GraphPlotState& s = GraphPlot();
  for (int g = 0; g < 4; ++g) {
    // TracePixels takes 1 for x or 2 for y, the graph from 0, the trace (0 data, 1 memory) and the
    // point from 1.
    EXPECT_EQ(Record(g, 0).PixelX, s.TracePixels(1, g, 0, 30));
    EXPECT_EQ(Record(g, 0).PixelY, s.TracePixels(2, g, 0, 30));
    EXPECT_DOUBLE_EQ(Record(g, 0).Value1, s.TraceValues(1, g, 0, 30));
    // Room above: the active symbol's pick point is 1.3 text heights up.
    EXPECT_LT(Record(g, 0).SymbolY, Record(g, 0).PixelY);
  }
}

// The sweep tick stands above the trace where the running sweep has reached,
// before the last point, on the graphs the calibration sweeps; never with no
// sweep running (the counters keep the last sweep's position) nor on a point
// the trace does not show (a plan's points not yet measured).
TEST_F(MarkerMouse, SweepTickOnlyWhileSweepingOnAShownPoint) {
  // With the markers off, their symbols cannot add live pixels above the trace.
  Markers().MarkersOn = false;
  GraphSettings& g1 = Graphs().GraphSetup(1);
  // 0.1 is -20 dB at each point, so the trace lies on one pixel row. Live pixels of its colour
  // above that row are then the tick.
  for (int n = 0; n < kN; ++n) CorrectedData().S11Re[static_cast<size_t>(n)] = 0.1;  // flat
  for (int n = 0; n < kN; ++n) CorrectedData().S21Re[static_cast<size_t>(n)] = 0.1;
  const OleColor data = DisplayColours().DataTraceColour;
  struct Row {
    bool cal12, calS11;
    const char* parameter;
    // The rows with the 12-term calibration take the tick's point from drawPos, the one-port S11
    // rows from received. The counter not in use is left at 0.
    int drawPos, received;
    bool sweeping;
    // A tick at point 50 needs at least 50 measured points: 49 gives none, 50 gives one.
    int measured;  // points of the plan in force measured so far
    bool tick;
  } rows[] = {
      {true, false, "S11", 50, 0, true, kN, true},
      {true, false, "S11", kN, 0, true, kN, false},
      {false, true, "S11", 0, 50, true, kN, true},
      {false, true, "S21", 0, 50, true, kN, false},
      {true, false, "S11", 50, 0, false, kN, false},
      {false, true, "S11", 0, 50, false, kN, false},
      {true, false, "S11", 50, 0, true, 0, false},
      {true, false, "S11", 50, 0, true, 49, false},
      {true, false, "S11", 50, 0, true, 50, true},
  };
  for (const Row& r : rows) {
    Cal().Cal12Term = r.cal12;
    Cal().CalS11 = r.calS11;
    Sweep().SweepDrawPos = static_cast<int16_t>(r.drawPos);
    Sweep().PointsReceived = static_cast<int16_t>(r.received);
    Sweep().SweepIdle = !r.sweeping;
    CorrectedData().PlanPoints = r.measured;
    g1.Parameter = r.parameter;
    RedrawGraphs(true);
    // Read after the redraw, so that it is the row of the trace just laid out. The trace is flat,
    // so point 10 serves for the whole of it.
    const int row = GraphPlot().TracePixels(2, 0, 0, 10);
    EXPECT_EQ(LivePixels(data, 0, true, row) > 0, r.tick)
        << r.parameter << " " << r.drawPos << " sweeping " << r.sweeping << " measured " << r.measured;
  }
  Sweep().SweepIdle = true;
  CorrectedData().PlanPoints = CorrectedDataState::kAllPoints;
}

TEST_F(MarkerMouse, LimitFailMarkNeedsAlarmAndItsGraphShown) {
  const OleColor red = platform::OleRgb(255, 0, 0);
  LimitState& limits = Limits();
  limits.LimitsActive = true;
  limits.LimitFail = true;
  // The failure is recorded for channel 1, so the "three-four" layout, which leaves graph 1 out,
  // has no mark even with the alarm on.
  limits.ChannelLimitFail(1) = true;
  limits.LimitFailPoint(1) = 50;
  struct Row {
    const char* layout;
    bool alarm;
    bool mark;
  } rows[] = {{"all", true, true}, {"all", false, false}, {"three-four", true, false},
              {"one", true, true}};
  for (const Row& r : rows) {
    limits.LimitAlarm = r.alarm;
    Graphs().DisplayLayout = r.layout;
    RedrawGraphs(true);
    const platform::PictureBox& pic = PicGraph();
    int n = 0;
    for (int y = 0; y < pic.Height(); ++y)
      for (int x = 0; x < pic.Width(); ++x) {
        const QRgb p = pic.Image().pixel(x, y);
        // The comparison with the background leaves out red that belongs to the picture behind,
        // such as anything drawn there in the same colour.
        n += platform::RgbToOle(p) == red && p != pic.Picture().pixel(x, y);
      }
    EXPECT_EQ(n > 0, r.mark) << r.layout << (r.alarm ? " alarm" : "");
  }
}

// --- right click and the Trace Markers window ------------------------------

TEST_F(MarkerMouse, RightClickReachesNinePixelsNotTen) {
  Marker(1, 30, true);
  RedrawGraphs(false);
  AdjMarkers& w = AdjMarkersWindow();
  const QPoint at = SymbolOf(0, 0);
  // Each offset reaches 10 on one axis, which is enough to miss whatever the other axis says.
  for (QPoint off : {QPoint(10, 0), QPoint(0, 10), QPoint(-10, -9)}) {
    Press(at + off, Qt::RightButton);
    EXPECT_FALSE(w.isVisible()) << off.x() << "," << off.y();
  }
  // The axes are tested separately, so the reach is a square: (9, -9) is about 12.7 pixels away
  // and hits, while (10, 0) is nearer and misses.
  Press(at + QPoint(9, -9), Qt::RightButton);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(MarkerPick().TraceMarkersGraph, 1);
  // Point 30 lies 29 steps of 1 MHz above 100 MHz.
  EXPECT_EQ(w.MkVal[0]->text(), "129.00000");
  EXPECT_EQ(w.MkTrace[0]->text(), "Data");
  // Marker 2 is not displayed, so its controls are disabled.
  EXPECT_FALSE(w.MkVal[1]->isEnabled());
  EXPECT_FALSE(w.MkTrace[1]->isEnabled());
  // Marker 1 is displayed but is not a reference, and the Fix button is for references.
  EXPECT_FALSE(w.FixMk[0]->isEnabled());
}

TEST_F(MarkerMouse, HigherMarkerWinsAndOnlyTheActiveGraphCounts) {
  Marker(1, 30, true);
  Marker(2, 30);
  RedrawGraphs(false);
  // Both markers sit on point 30 and so share one pick point. Slot 0 and slot 1 would give the
  // same pixel.
  Press(SymbolOf(0, 0), Qt::RightButton);
  EXPECT_EQ(MarkerPick().RightClickMarker, 2);
  // The last check of this test expects the window hidden, so this click has to close it.
  AdjMarkersWindow().Command1->click();
  Press(SymbolOf(0, 0));
  EXPECT_EQ(MarkerPick().PickedMarker, 2);
  Release(SymbolOf(0, 0));
  // Graph 3 is shown but not active.
  Press(SymbolOf(2, 0), Qt::RightButton);
  EXPECT_FALSE(AdjMarkersWindow().isVisible());
}

TEST_F(MarkerMouse, ApplyFreqSnapsOnEveryGraph) {
  Marker(1, 30, true);
  Marker(2, 80);
  RedrawGraphs(false);
  Press(SymbolOf(0, 0), Qt::RightButton);
  AdjMarkers& w = AdjMarkersWindow();
  ASSERT_TRUE(w.isVisible());
  w.MkVal[0]->setText("104.6");  // 4.6 steps above 100 MHz: floor(4.6 + 1.5) = 6
  w.MkVal[1]->setText("0");      // stays
  w.Command2->click();
  // The window was opened from graph 1, yet the new point goes to the tables of the four graphs
  // and, below, to the setup. Without the setup the table and the marker's own settings would
  // disagree.
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(Record(g, 0).Point, 6);
    EXPECT_EQ(Record(g, 1).Point, 80);
  }
  EXPECT_EQ(Markers().MarkerSetup(1).Point, 6);
  // Opening the window again shows the frequency of the point reached, 100 + 5 MHz, and not the
  // 104.6 that was typed.
  Press(SymbolOf(0, 0), Qt::RightButton);
  EXPECT_EQ(w.MkVal[0]->text(), "105.00000");

  // Far beyond the 200 MHz stop frequency, so the marker is held at the last point.
  w.MkVal[0]->setText("5000");
  w.Command2->click();
  EXPECT_EQ(Record(3, 0).Point, kN);
}

TEST_F(MarkerMouse, ApplyFreqWithoutAStepLeavesTheMarkers) {
  Plan().CWMode = true;
  // A frequency becomes a point by counting steps from the start. With a step of 0 that has no
  // result, so Apply has to leave the marker at point 30.
  Plan().FreqStep = 0;
  Marker(1, 30, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 0), Qt::RightButton);
  AdjMarkers& w = AdjMarkersWindow();
  ASSERT_TRUE(w.isVisible());
  w.MkVal[0]->setText("150");
  w.Command2->click();
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Record(g, 0).Point, 30);
}

TEST_F(MarkerMouse, FixAndUnfixOnAllGraphs) {
  Marker(1, 30, true);
  Marker(2, 60, false, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 1), Qt::RightButton);
  AdjMarkers& w = AdjMarkersWindow();
  // Marker 2 is a reference, which is what makes its Fix button usable.
  ASSERT_TRUE(w.FixMk[1]->isEnabled());
  EXPECT_EQ(w.FixMk[1]->text(), "Fix");
  w.FixMk[1]->click();
  // Fixing turns state 3 into 4 on the four graphs, not just on the one the window was opened
  // from. Unfixing below turns it back.
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Record(g, 1).State, 4);
  EXPECT_EQ(w.FixMk[1]->text(), "UnFix");
  // A fixed reference cannot be picked with the left button.
  Press(SymbolOf(0, 1));
  // Picked markers count from 1, so 0 means that none is held.
  EXPECT_EQ(MarkerPick().PickedMarker, 0);
  Release(SymbolOf(0, 1));
  w.FixMk[1]->click();
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Record(g, 1).State, 3);
  EXPECT_EQ(w.FixMk[1]->text(), "Fix");
}

TEST_F(MarkerMouse, FixedReferenceKeepsItsSymbolWhileTheTraceMoves) {
  Marker(1, 30, true);
  Marker(2, 60, false, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 1), Qt::RightButton);
  AdjMarkersWindow().FixMk[1]->click();
  // A copy on purpose: Record returns a reference into the live table, and comparing that with
  // itself after the redraw would prove nothing.
  const GraphMarker before = Record(0, 1);
  for (auto* re : {&CorrectedData().S11Re}) (*re)[59] *= 0.1;  // 20 dB lower at point 60
  RedrawGraphs(true);
  EXPECT_EQ(Record(0, 1).PixelY, before.PixelY);
  EXPECT_DOUBLE_EQ(Record(0, 1).Value1, before.Value1);
  // Shows that the trace did move at point 60. Without this the two checks above could pass on a
  // trace that stood still.
  EXPECT_NE(GraphPlot().TracePixels(2, 0, 0, 60), before.PixelY);
}

TEST_F(MarkerMouse, TraceButtonMovesAMarkerToMemoryWhileBothAreShown) {
  GraphState& graphs = Graphs();
  graphs.MemoryHasData = true;
  GraphSettings& g1 = graphs.GraphSetup(1);
  g1.MemoryValid = true;
  g1.MemoryParameter = "S11";
  for (int n = 1; n <= kN; ++n) graphs.MemoryData(1, n, 1) = 0.01;  // -40 dB
  Marker(1, 30, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 0), Qt::RightButton);
  AdjMarkers& w = AdjMarkersWindow();
  ASSERT_TRUE(w.isVisible());
  // With "Data" shown the button does nothing.
  w.MkTrace[0]->click();
  // Trace 0 is the data trace and 1 the memory trace.
  EXPECT_EQ(Record(0, 0).Trace, 0);

  // setChecked signals the change as a click would, so the form switches its display without a
  // mouse event.
  form->DisplayMem_Data->setChecked(true);
  w.MkTrace[0]->click();
  EXPECT_EQ(Record(0, 0).Trace, 1);
  EXPECT_EQ(w.MkTrace[0]->text(), "Memory");
  EXPECT_EQ(Record(1, 0).Trace, 0);  // the window's graph only
  RedrawGraphs(true);
  // The symbol now sits on the memory trace's pixel. The next check makes sure that the two traces
  // are apart at point 30, so that this one means something.
  EXPECT_EQ(Record(0, 0).PixelY, GraphPlot().TracePixels(2, 0, 1, 30));
  EXPECT_NE(Record(0, 0).PixelY, GraphPlot().TracePixels(2, 0, 0, 30));

  // Back to "Data": every marker returns to the data trace.
  form->DisplayData->setChecked(true);
  EXPECT_EQ(Record(0, 0).Trace, 0);
  EXPECT_EQ(w.MkTrace[0]->text(), "Data");
}

// --- left button: markers -----------------------------------------------------

TEST_F(MarkerMouse, DragMovesTheMarkerOnAllGraphsWithinThePlottedPoints) {
  Marker(1, 30, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 0));
  ASSERT_EQ(MarkerPick().PickedMarker, 1);
  // A reference to the live plot state, so the pixels read below are those of the latest redraw.
  const GraphPlotState& s = GraphPlot();
  // The moves up to the release keep y at 100 and change just x: on this graph the horizontal
  // position chooses the point.
  Move({s.TracePixels(1, 0, 0, 40), 100});
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Record(g, 0).Point, 40);
  EXPECT_EQ(Markers().MarkerSetup(1).Point, 40);
  // Beyond the plot's right edge the marker is held at the last point, and beyond the left edge,
  // below, at point 1.
  Move({PlotContextOf(0).Right + 200, 100});
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Record(g, 0).Point, kN);
  Move({PlotContextOf(0).Left - 200, 100});
  EXPECT_EQ(Record(0, 0).Point, 1);
  // The drag ends wherever the button is released. The move after it must leave the marker at
  // point 1.
  Release({0, 0});
  EXPECT_EQ(MarkerPick().PickedMarker, 0);
  Move({s.TracePixels(1, 0, 0, 40), 100});
  EXPECT_EQ(Record(0, 0).Point, 1);
}

TEST_F(MarkerMouse, SmithDragStaysInItsWindow) {
  GraphSettings& g1 = Graphs().GraphSetup(1);
  g1.Format = "Smith";
  g1.Units = "U";
  // A circle of radius 0.5 turning through 300 degrees over the sweep.
  CorrectedDataState& c = CorrectedData();
  for (int n = 0; n < kN; ++n) {
    // Point p lies at -3(p - 1) degrees: point 50 at -147, point 70 at -207 and point 90 at -267.
    // Stopping at 300 degrees keeps the two ends of the trace apart.
    const double a = -300.0 * n / (kN - 1) * kPi / 180;
    c.S11Re[static_cast<size_t>(n)] = 0.5 * std::cos(a);
    c.S11Im[static_cast<size_t>(n)] = 0.5 * std::sin(a);
  }
  Marker(1, 50, true);
  RedrawGraphs(false);
  Press(SymbolOf(0, 0));
  ASSERT_EQ(MarkerPick().PickedMarker, 1);
  const GraphPlotState& s = GraphPlot();
  // Point 90 lies beyond the +-20 window of 101 points: the marker stops at 70.
  Move({s.TracePixels(1, 0, 0, 90), s.TracePixels(2, 0, 0, 90)});
  // The window around point 50 is 30 to 70, and 70 is the point in it nearest to the pointer.
  EXPECT_EQ(Record(0, 0).Point, 70);
  // The drag goes on from there: point 62 can be reached, since it is within 20 points of 70.
  Move({s.TracePixels(1, 0, 0, 62), s.TracePixels(2, 0, 0, 62)});
  EXPECT_EQ(Record(0, 0).Point, 62);
}

TEST_F(MarkerMouse, PickOnAnotherGraphMakesItActive) {
  // S21 and S22 get different lengths and losses, so the checks show which parameter's values were
  // loaded. Graph 3 shows S21 and graph 4 shows S22.
  EnhancementSettings& e = Enhancement();
  *e.RefPlaneSet.Length("S21") = 0.012;
  e.RefPlaneLossS21 = 0.4;
  *e.RefPlaneSet.Length("S22") = 0.003;
  e.RefPlaneLossS22 = 0.7;
  Marker(1, 30, true);
  RedrawGraphs(false);
  // Unlike a right click, which does nothing on a graph that is not active, a left press on a
  // marker there makes the graph active.
  Press(SymbolOf(2, 0));
  EXPECT_EQ(Graphs().DisplayOption, 3);
  for (int g = 1; g <= 4; ++g) EXPECT_EQ(Graphs().GraphSetup(g).ActiveChannel, g == 3);
  EXPECT_TRUE(PlotContextOf(2).Active);
  EXPECT_DOUBLE_EQ(e.RefPlane, 0.012);
  EXPECT_DOUBLE_EQ(e.RefPlaneLoss, 0.4);
  // RefPlane is in metres and the dialog shows millimetres: 0.012 becomes 12.
  EXPECT_EQ(EnhanceParaWindow().TimeInput->text(), "12");
  // The list counts from 0, so index 2 is channel 3.
  EXPECT_EQ(DisplayParaWindow().ActChSel->currentIndex(), 2);
  EXPECT_EQ(MarkersSetWindow().Label2->text(), "Ch 3, measuring S21");
  EXPECT_EQ(EnhanceParaWindow().Label4->text(), "Ch 3, measuring S21");
  Release(SymbolOf(2, 0));

  // S22 loads its loss as the others do.
  Press(SymbolOf(3, 0));
  EXPECT_EQ(Graphs().DisplayOption, 4);
  EXPECT_DOUBLE_EQ(e.RefPlaneLoss, 0.7);
  Release(SymbolOf(3, 0));
}

TEST_F(MarkerMouse, ReleaseFillsTheDisplayDialogForChannelOne) {
  GraphSettings& g1 = Graphs().GraphSetup(1);
  g1.Scale = 7;
  g1.RefValue = -3;
  // No press came before, so a release fills the dialog even when nothing was being dragged.
  Release({5, 5});
  EXPECT_EQ(DisplayParaWindow().SensInput->text(), "7");
  EXPECT_EQ(DisplayParaWindow().REFinput->text(), "-3");
}

// --- left button: captions ----------------------------------------------------

struct CaptionDrag {
  const char* name;
  bool refCaption;  // else the scale caption
  double scale, refValue;
  // Pixel rows grow downwards, so -1 drags up, which raises the value.
  int direction;  // -1 up, +1 down
  std::vector<double> after;  // the dragged value after each move
};

// The scale's step depends on its present value: 1 at 10, 5 at 20, 0.5 from 4 down to 1.5, then
// 0.1. The reference value steps by the scale. Results are held within 0.01 to 100 for the scale
// and -100 to 100 for the reference. A value already above 100 is not pulled back: it stays put
// going up and steps normally going down, as in 250 to 245.
const CaptionDrag kDrags[] = {
    {"scaleUpFromTen", false, 10, 0, -1, {11, 12}},
    {"scaleUpFromTwenty", false, 20, 0, -1, {25, 30}},
    {"scaleDownFromFour", false, 4, 0, +1, {3.5, 3, 2.5, 2, 1.5, 1.4}},
    {"scaleStopsAtHundred", false, 96, 0, -1, {100, 100}},
    {"scaleStopsAtOneHundredth", false, 0.05, 0, +1, {0.03, 0.01, 0.01}},
    {"scaleBeyondStaysUp", false, 250, 0, -1, {250}},
    {"scaleBeyondMovesDown", false, 250, 0, +1, {245}},
    {"refUpByTheScale", true, 10, 0, -1, {10, 20}},
    {"refStopsAtHundred", true, 10, 95, -1, {100, 100}},
    {"refDownStopsAtMinusHundred", true, 10, -95, +1, {-100}},
    {"refBeyondStaysUp", true, 10, 250, -1, {250}},
    {"refBeyondMovesDown", true, 10, 250, +1, {240}},
};

// MarkerMouse already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface, not through a second Test base.
class CaptionDrags : public MarkerMouse, public ::testing::WithParamInterface<CaptionDrag> {};

TEST_P(CaptionDrags, StepOncePerMove) {
  const CaptionDrag& r = GetParam();
  GraphSettings& g3 = Graphs().GraphSetup(3);
  g3.Scale = r.scale;
  g3.RefValue = r.refValue;
  // Has to come before the caption positions are read below, as the redraw lays the captions out
  // for the new scale and reference value.
  RedrawGraphs(true);
  const QPoint at = r.refCaption ? QPoint(g3.RefCaptionX, g3.RefCaptionY)
                                 : QPoint(g3.ScaleCaptionX, g3.ScaleCaptionY);
  Press(at);
  // The picks hold the graph number from 1, so this is graph 3, which need not be the active one.
  ASSERT_EQ(r.refCaption ? MarkerPick().PickedRefCaption : MarkerPick().PickedScaleCaption, 3);
  // A fifth of a division, and a little more, per move.
  const int d = static_cast<int>(std::ceil(0.2 * g3.DivisionPixels)) + 1;
  // This short move must not become the new starting point. With d = 8 it goes to 4, and the next
  // one, to 8, is just 4 further and still has to make a step.
  Move(at + QPoint(0, r.direction * (d / 2)));  // short of a step: nothing
  EXPECT_DOUBLE_EQ(r.refCaption ? g3.RefValue : g3.Scale, r.refCaption ? r.refValue : r.scale);
  for (std::size_t k = 0; k < r.after.size(); ++k) {
    // Positions are counted from the press, so each move lies d beyond the one before and earns
    // one step.
    Move(at + QPoint(0, r.direction * d * static_cast<int>(k + 1)));
    EXPECT_DOUBLE_EQ(r.refCaption ? g3.RefValue : g3.Scale, r.after[k]) << "move " << k + 1;
  }
  Release(at);
}

INSTANTIATE_TEST_SUITE_P(Rows, CaptionDrags, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkerMouse, RefPointerMovesByDivisionsWithinTheGraph) {
  GraphSettings& g3 = Graphs().GraphSetup(3);
  g3.RefPosition = 8;
  RedrawGraphs(true);
  Press({g3.RefMarkerX, g3.RefMarkerY});
  ASSERT_EQ(MarkerPick().PickedRefPointer, 3);
  // Dragging down raises the position. 8 + 3 = 11 is held at 9, the highest position.
  Move({g3.RefMarkerX, g3.RefMarkerY + 3 * g3.DivisionPixels});
  EXPECT_EQ(g3.RefPosition, 9);
  Release({0, 0});

  g3.RefPosition = 1;
  RedrawGraphs(true);
  Press({g3.RefMarkerX, g3.RefMarkerY});
  // 1 - 3 = -2 is held at 1, the lowest position.
  Move({g3.RefMarkerX, g3.RefMarkerY - 3 * g3.DivisionPixels});
  EXPECT_EQ(g3.RefPosition, 1);
  // The travel lost at the limit is not owed: two divisions below the pointer give 1 + 2 = 3.
  Move({g3.RefMarkerX, g3.RefMarkerY + 2 * g3.DivisionPixels});
  EXPECT_EQ(g3.RefPosition, 3);
  Release({0, 0});
}

TEST_F(MarkerMouse, CaptionReach) {
  GraphSettings& g3 = Graphs().GraphSetup(3);
  RedrawGraphs(true);
  // 15 pixels beside the scale caption is still the caption.
  Press({g3.ScaleCaptionX - 15, g3.ScaleCaptionY});
  EXPECT_EQ(MarkerPick().PickedScaleCaption, 3);
  Release({0, 0});
  // The pointer needs both distances below 10.
  Press({g3.RefMarkerX + 10, g3.RefMarkerY});
  // A distance of exactly 10 misses, even with the other one at 0.
  EXPECT_EQ(MarkerPick().PickedRefPointer, 0);
  Release({0, 0});
  // A polar chart's scale caption can be picked, its reference caption not.
  g3.Format = "Polar linear";
  g3.Units = "U";
  g3.Scale = 0.2;
  // Lays the graph out as a polar chart, so that the caption positions pressed below belong to the
  // new format.
  RedrawGraphs(true);
  Press({g3.ScaleCaptionX, g3.ScaleCaptionY});
  EXPECT_EQ(MarkerPick().PickedScaleCaption, 3);
  Release({0, 0});
  Press({g3.RefCaptionX, g3.RefCaptionY});
  // The press lands on the stored caption position, so it is the format that keeps it from being
  // picked.
  EXPECT_EQ(MarkerPick().PickedRefCaption, 0);
  Release({0, 0});
}

}  // namespace
