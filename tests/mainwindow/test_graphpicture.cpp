// The main window's graph picture as the program wires it: the repaint hooks
// it installs for the redraw, the system impedance caption, the end of an
// on-graph caption edit on a press and its caret, and the pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <memory>
#include <set>

#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "state/graphsettings.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "state/limitstate.h"
#include "mainwindow/Form1.h"
#include "program/mainstate.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "trace/trace.h"
#include "state/sweepstate.h"
#include "tests/mainwindow/graph_window_reset.h"
#include "tests/mainwindow/mouse_events.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;

constexpr int kN = 101;

class GraphPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    kxtest::ResetGraphWindowState();
    ui.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    form = std::make_unique<Form1>();
    form->show();

    SweepPlanState& plan = Plan();
    plan.NumPoints = kN;
    plan.FreqStart = 1e6;
    plan.FreqStep = 1e7;
    plan.FreqStop = plan.FreqStart + (kN - 1) * plan.FreqStep;
    GraphState& graphs = Graphs();
    graphs.DisplayLayout = "one";
    GraphSettings& g = graphs.GraphSetup(1);
    g.Parameter = "S11";
    g.Format = "LogMag";
    g.Units = "dB";
    g.Scale = 10;
    g.RefValue = 0;
    g.RefPosition = 2;
    // A flat -20 dB match.
    CorrectedDataState& c = CorrectedData();
    for (int n = 0; n < kN; ++n) {
      c.S11Re[static_cast<size_t>(n)] = 0.1;
      c.S11Im[static_cast<size_t>(n)] = 0;
    }
  }
  void TearDown() override { form.reset(); }

  // The rows of column x that carry colour c.
  static std::set<int> RowsOf(const QImage& im, int x, OleColor c) {
    std::set<int> rows;
    for (int y = 0; y < im.height(); ++y)
      if (platform::RgbToOle(im.pixel(x, y)) == c) rows.insert(y);
    return rows;
  }
  static int Count(const QImage& im, OleColor c) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) n += platform::RgbToOle(im.pixel(x, y)) == c;
    return n;
  }

  std::unique_ptr<Form1> form;
  ui::ScriptedScope ui;
};

struct GhostRow {
  const char* name;
  const char* display;  // DisplayData
  bool limits;
};

const GhostRow kGhosts[] = {
    {"limitLinesShown", "Data", true},
    {"dataAndMemory", "Data+", false},
};

class Ghosts : public GraphPicture, public ::testing::WithParamInterface<GhostRow> {};

// The background holds frames, memory and limits, never a data trace: a new
// scale shows the data trace once, at its new place.
TEST_P(Ghosts, ScaleChangeLeavesOneDataTrace) {
  const GhostRow& row = GetParam();
  GraphState& graphs = Graphs();
  graphs.DisplayData = row.display;
  GraphSettings& g = graphs.GraphSetup(1);
  if (row.limits) {
    Limits().LimitsActive = true;
    g.LimitsOn = true;
    for (int n = 1; n <= kN; ++n) {
      Limits().LimitData(1, n, 1) = -5;
      Limits().LimitData(1, n, 2) = -45;
    }
  } else {
    g.MemoryValid = true;
    g.MemoryParameter = "S11";
    for (int n = 1; n <= kN; ++n) graphs.MemoryData(1, n, 1) = 0.01;  // -40 dB
  }
  const OleColor data = DisplayColours().DataTraceColour;
  ASSERT_NE(data, DisplayColours().MemoryTraceColour);
  ASSERT_NE(data, DisplayColours().LimitLineColour);

  RedrawGraphs(true);
  g.Scale = 5;
  RedrawGraphs(true);

  platform::PictureBox& pic = PicGraph();
  EXPECT_EQ(Count(pic.Picture(), data), 0);
  const PlotContext& c = PlotContextOf(0);
  const int mid = (c.Left + c.Right) / 2;
  // -20 dB at 5 dB/div, reference 0 dB on line 2 of 12: six divisions up
  // from the bottom, mapped from the bottom as the plotting maps.
  const int y = static_cast<int>(std::nearbyint((10 * 5 - 20) * double(c.Top - c.Bottom) / (12 * 5) + c.Bottom));
  EXPECT_EQ(RowsOf(pic.Image(), mid, data), std::set<int>{y});
}

INSTANTIATE_TEST_SUITE_P(Modes, Ghosts, ::testing::ValuesIn(kGhosts),
                         [](const auto& info) { return std::string(info.param.name); });

// Limit lines only where a limit is set: the +1000 / -1000 placeholders draw
// nothing, not a line along the graph's top or bottom edge. Points 41..80
// carry an upper limit only, everything else no limit.
TEST_F(GraphPicture, LimitLinesOnlyWhereALimitIsSet) {
  Limits().LimitsActive = true;
  GraphSettings& g = Graphs().GraphSetup(1);
  g.LimitsOn = true;
  for (int n = 1; n <= kN; ++n) {
    const bool limited = n >= 41 && n <= 80;
    Limits().LimitData(1, n, 1) = limited ? -20 : 1000;
    Limits().LimitData(1, n, 2) = -1000;
  }
  RedrawGraphs(true);
  const QImage& background = PicGraph().Picture();
  const OleColor limit = DisplayColours().LimitLineColour;
  const PlotContext& c = PlotContextOf(0);
  auto xOf = [&](int n) { return static_cast<int>(std::nearbyint((n - 1) * double(c.Right - c.Left) / (kN - 1) + c.Left)); };
  int outside = 0, inside = 0;
  for (int y = c.Top - 2; y <= c.Bottom + 2; ++y)
    for (int x = c.Left; x <= c.Right; ++x) {
      if (platform::RgbToOle(background.pixel(x, y)) != limit) continue;
      if (x >= xOf(41) && x <= xOf(80)) ++inside;
      else ++outside;
    }
  EXPECT_EQ(outside, 0) << "no limit drawn where none is set";
  EXPECT_GE(inside, xOf(80) - xOf(41)) << "the upper limit of points 41..80";
}

TEST_F(GraphPicture, ZoCaptionShowsTheSystemImpedance) {
  Enhancement().SysZo = 75;
  EXPECT_FLOAT_EQ(HostSysZo(), 75.0f);
}

using mainwindow_test::Mouse;

TEST_F(GraphPicture, PressOnThePictureEndsTheCaptionEdit) {
  RedrawGraphs(true);
  GraphSettings& g = Graphs().GraphSetup(1);
  ASSERT_EQ(g.ScaleCaption, "10.0 dB/DIV");
  const QPointF caption(g.ScaleCaptionX, g.ScaleCaptionY);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    ADD_FAILURE() << "the press did not end the edit";
    EditKeyAscii(13);
  });
  guard.start(3000);
  QTimer::singleShot(0, [&] {
    EditKeyAscii('2');
    EditKeyAscii('5');
    Mouse(form->PicGraph, QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
  });
  Mouse(form->PicGraph, QEvent::MouseButtonPress, Qt::RightButton, caption);
  EXPECT_FALSE(CaptionEditor().CaptionEditActive);
  EXPECT_DOUBLE_EQ(g.Scale, 25);
  EXPECT_EQ(g.ScaleCaption, "25.0 dB/DIV");
}

// The caption as the editor shows it after `script` (keys and caret ticks
// through the main window's own Timer5 and key handler), ending on a tick
// that shows the text itself; the edit then ends with Enter.
QImage CaptionDuringEdit(Form1& form, const std::vector<int>& script) {
  RedrawGraphs(true);
  const GraphSettings& g = Graphs().GraphSetup(1);
  const QPointF at(g.ScaleCaptionX, g.ScaleCaptionY);
  const platform::PictureBox& pic = PicGraph();
  const int h = static_cast<int>(pic.TextHeight(g.ScaleCaption));
  const QRect box(static_cast<int>(g.ScaleCaptionLeft) - 2, static_cast<int>(g.ScaleCaptionTop) - 2,
                  static_cast<int>(pic.TextWidth(g.ScaleCaption)) + 6, h + 6);
  QImage shown;
  QTimer::singleShot(0, [&] {
    for (int step : script) {
      if (step == 0) {
        QMetaObject::invokeMethod(&form.Timer5, "timeout");
      } else {
        QKeyEvent key(QEvent::KeyPress, step, Qt::NoModifier);
        QApplication::sendEvent(form.PicGraph, &key);
      }
    }
    EXPECT_EQ(CaptionEditor().BlinkToggle, 0);
    shown = PicGraph().Image().copy(box);
    EditKeyAscii(13);
  });
  Mouse(form.PicGraph, QEvent::MouseButtonPress, Qt::RightButton, at);
  return shown;
}

TEST_F(GraphPicture, CaretLeavesNothingBehindOnThePolarTitle) {
  GraphSettings& g = Graphs().GraphSetup(1);
  g.Format = "Polar linear";
  g.Scale = 0.2;
  const int tick = 0;
  // The caret shown once under the first character, then the text again.
  const QImage still = CaptionDuringEdit(*form, {tick, tick});
  // The caret walked under four characters and back to the first.
  const QImage walked =
      CaptionDuringEdit(*form, {tick, tick, Qt::Key_Right, tick, tick, Qt::Key_Right, tick, tick,
                                Qt::Key_Right, tick, tick, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                                tick, tick});
  ASSERT_FALSE(still.isNull());
  EXPECT_TRUE(walked == still) << "the caret left marks under the caption";
}

TEST_F(GraphPicture, PointerIsACrossHair) {
  EXPECT_EQ(form->PicGraph->cursor().shape(), Qt::CrossCursor);
}

}  // namespace
