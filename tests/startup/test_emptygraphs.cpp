// The graph picture holds no mark of a trace point that has not been swept
// under the plan in force. Every way the program comes to a plan with
// nothing measured yet (a new plan in the calibration window, also with a
// fixture network loaded in Enhancement's de-embedding; the first start on
// the factory calibration; the start-up with the defaults; Re-Start) leaves
// every graph empty, in every kind of graph (rectangular, Smith, polar, time
// domain), with a memory trace shown before; and while the sweeps after it
// run, every pixel of the data trace's colour lies on the trace through the
// points measured so far (no tick or spike at the sweep's front, no line to
// a point beyond it). Offscreen, against the simulator's factory instrument.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/MemoryPara.h"
#include "startup_fixture.h"
#include "state/graphsettings.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "support/democals.h"
#include "sweep/deembed.h"
#include "sweep/sweeploops.h"

namespace startuptest {
namespace {

struct GraphKind {
  const char* parameter;
  const char* format;
  const char* units;
  double scale;
};

// The four graphs of layout "all" in each row.
struct Formats {
  const char* name;
  std::array<GraphKind, 4> graphs;
  bool timeDomain;  // needs a plan of a time-domain size
};

const Formats kFormats[] = {
    {"rectangular",
     {{{"S11", "LogMag", "dB", 10},
       {"S21", "Phase", "deg", 45},
       {"S21", "LinMag", "U", 0.1},
       {"S11", "SWR", "U", 1}}},
     false},
    {"smith_polar",
     {{{"S11", "Smith", "U", 1},
       {"S21", "Polar linear", "U", 0.2},
       {"S22", "Smith", "U", 1},
       {"S12", "LogMag", "dB", 10}}},
     false},
    {"time_domain",
     {{{"S11", "TD", "mU", 100},
       {"S21", "LogMag", "dB", 10},
       {"S11", "Smith", "U", 1},
       {"S21", "Polar linear", "U", 0.2}}},
     true},
};

enum class Path { NewPlan, NewPlanWithNetwork, FirstStart, Defaults, ReStart };
struct PathRow {
  const char* name;
  Path path;
  bool sweeps;  // a sweep can follow (the defaults hold no calibration)
};
const PathRow kPaths[] = {
    {"new_plan", Path::NewPlan, true},
    {"new_plan_with_network", Path::NewPlanWithNetwork, true},
    {"first_start", Path::FirstStart, true},
    {"defaults", Path::Defaults, false},
    {"restart", Path::ReStart, true},
};

struct Case {
  Formats formats;
  PathRow path;
};
void PrintTo(const Case& c, std::ostream* o) { *o << c.formats.name << "_" << c.path.name; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Formats& f : kFormats)
    for (const PathRow& p : kPaths)
      // A time-domain graph takes a plan of its sizes only: a new plan gives it.
      if (!f.timeDomain || p.path == Path::NewPlan || p.path == Path::NewPlanWithNetwork)
        cases.push_back({f, p});
  return cases;
}

class EmptyGraphs : public StartupTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    SweepHost().DrawMarkers = keptDraw;
    delete &CalibrationWindow();
    StartupTest::TearDown();
  }

  // The factory instrument started as a user starts it, its calibration
  // downloaded and restored; with `factory` false a plain one, whose start
  // finds no calibration and takes the defaults.
  Form1& Start(bool factory) {
    simulator::Instrument& inst = UseSimulator().instrument();
    if (factory)
      simulator::MakeFactoryInstrument(inst, ReadFile(fs::path(KX_BINARY_DIR) / "data" / "Support" /
                                                      demodata::kSimulatorFactoryCalFile));
    inst.SetNoise(false);
    inst.SetPointTimeUs(100);
    Form1& f = MakeForm(false);
    if (!factory) MainServices().ReadFactoryCalFromFlash = [](bool) {};
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    ui.backend.Clear();
    keptDraw = SweepHost().DrawMarkers;
    return f;
  }

  // The row's graphs, as Display's Apply leaves them; a time-domain graph
  // in "LogMag" while the plan is not of a time-domain size.
  void ShowFormats() {
    GraphState& g = Graphs();
    g.DisplayLayout = "all";
    for (int n = 1; n <= 4; ++n) {
      const GraphKind& k = GetParam().formats.graphs[static_cast<size_t>(n - 1)];
      GraphSettings& s = g.GraphSetup(n);
      s.Parameter = k.parameter;
      const int32_t points = Plan().NumPoints;
      const bool td = std::string(k.format) == "TD" && points != 512 && points != 1024 &&
                      points != 2048 && points != 4096;
      s.Format = td ? "LogMag" : k.format;
      s.Units = td ? "dB" : k.units;
      s.Scale = td ? 10 : k.scale;
      s.RefValue = 0;
      s.RefPosition = 5;
    }
    RedrawGraphs(true);
  }

  // The calibration window's Apply of a plan of `count` points, keeping the
  // calibration in force (interpolated) when asked.
  void NewPlan(int32_t count) {
    Calibration& c = CalibrationWindow();
    c.PntsCombo->setCurrentIndex(sweepplan::PointCountIndex(count));
    ui.backend.AnswerMsgBox(ui::vbYes);
    c.Command1->click();
    ASSERT_EQ(Plan().NumPoints, count) << ::testing::PrintToString(Messages());
    ui.backend.Clear();
  }

  // A thru network from 0.1 to 7000 MHz on port 1 of the de-embedding.
  void LoadNetwork() {
    const fs::path file = dataDir / "fixture_thru.s2p";
    fs::create_directories(dataDir);
    std::ofstream(file) << "# MHZ S MA R 50\n"
                           "0.1 0 0 1 0 1 0 0 0\n"
                           "3000 0 0 1 -90 1 -90 0 0\n"
                           "7000 0 0 1 -180 1 -180 0 0\n";
    ui.backend.AnswerOpenFile(file.string());
    EnhanceParaWindow().Check1->setChecked(true);
    ASSERT_TRUE(Deembedding().DeembedPort1) << ::testing::PrintToString(Messages());
  }

  // Every live drawing of the sweeps checked at once, until `sweeps` whole
  // sweeps and then half of the next have been drawn. The redraw tick is
  // due at every turn of the events, so that the sweep draws after every
  // block of points, not only at its end.
  void SweepChecked(int sweeps) {
    int done = 0, pos = 0, draws = 0;
    const int n = Plan().NumPoints;
    SweepHost().DrawMarkers = [&] {
      keptDraw();
      const int before = pos;
      pos = Sweep().SweepDrawPos;
      if (pos >= n && before < n) ++done;
      ++draws;
      for (int g = 0; g < 4; ++g) {
        // Points measured under the plan in force: those of this sweep so
        // far, all of them once one sweep is whole; a time-domain trace is
        // the transform of a whole sweep.
        const bool td = Graphs().GraphSetup(g + 1).Format == "TD";
        const int measured = done > 0 ? n : td ? 0 : pos;
        EXPECT_EQ(MarksOffTheTrace(g, measured, pos < n ? pos : 0), 0)
            << "graph " << g + 1 << " at point " << pos << " of sweep " << done + 1;
        EXPECT_EQ(Pixels(g, DisplayColours().MemoryTraceColour), 0) << "graph " << g + 1;
      }
    };
    long pumps = 0;
    ui.backend.onDoEvents = [&] {
      Sweep().RedrawTick = true;
      if (++pumps > 1000000 || done > sweeps || (done == sweeps && pos >= n / 2 && pos < n))
        form->StopMeasurement->click();
    };
    form->StartMeasurement->click();
    ui.backend.onDoEvents = nullptr;
    SweepHost().DrawMarkers = keptDraw;
    EXPECT_GE(done, sweeps);
    EXPECT_GT(draws, 10);
  }

  // Pixels of colour c inside graph g's (0..3) plot area of the picture
  // shown (or of its background, below the live layer).
  static int Pixels(int g, OleColor c, bool background = false) {
    const QImage& im = background ? PicGraph().Picture() : PicGraph().Image();
    const PlotContext& r = PlotContextOf(g);
    const QRgb ink = platform::OleToRgb(c) & 0xFFFFFF;
    int n = 0;
    for (int y = std::max(r.Top, 0); y <= r.Bottom && y < im.height(); ++y)
      for (int x = std::max(r.Left, 0); x <= r.Right && x < im.width(); ++x)
        n += (im.pixel(x, y) & 0xFFFFFF) == ink;
    return n;
  }

  // Pixels of the data trace's colour inside graph g's plot area that lie
  // off the trace through its points 1..measured: farther than a pixel and
  // a half from the lines between them (a one-pixel pen rasterises within
  // half a pixel of its line).
  // tick: the point the running sweep has reached, where its tick may stand
  // (a short stroke up from the trace); 0 for none.
  static int MarksOffTheTrace(int g, int measured, int tick = 0) {
    const QImage& im = PicGraph().Image();
    QImage band(im.size(), QImage::Format_RGB32);
    band.fill(Qt::black);
    {
      QPainter p(&band);
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const GraphPlotState& s = GraphPlot();
      std::vector<QPoint> points;
      for (int k = 1; k <= measured; ++k)
        points.emplace_back(s.TracePixels(1, g, 0, k), s.TracePixels(2, g, 0, k));
      if (points.size() == 1) p.drawPoint(points[0]);
      if (points.size() > 1) p.drawPolyline(points.data(), static_cast<int>(points.size()));
      if (tick >= 1 && tick <= measured) {
        const int x = s.TracePixels(1, g, 0, tick), y = s.TracePixels(2, g, 0, tick);
        p.drawLine(x, y, x, y - static_cast<int>(PicGraph().TextHeight("I") / 2) - 1);
      }
    }
    const PlotContext& r = PlotContextOf(g);
    const QRgb ink = platform::OleToRgb(DisplayColours().DataTraceColour) & 0xFFFFFF;
    int n = 0;
    for (int y = std::max(r.Top, 0); y <= r.Bottom && y < im.height(); ++y)
      for (int x = std::max(r.Left, 0); x <= r.Right && x < im.width(); ++x)
        n += (im.pixel(x, y) & 0xFFFFFF) == ink && band.pixel(x, y) != qRgb(255, 255, 255);
    return n;
  }

  std::function<void()> keptDraw;
};

TEST_P(EmptyGraphs, NothingOfAPointNotSweptUnderThePlanInForce) {
  const Case& c = GetParam();
  // A time-domain graph is shown on plans of its sizes only.
  const int32_t newPlan = c.formats.timeDomain ? 512 : 401;
  Form1& f = Start(c.path.path != Path::Defaults);
  if (c.path.path != Path::FirstStart && c.path.path != Path::Defaults) {
    // Something measured and a memory shown before the way to an empty plan.
    ShowFormats();
    SweepChecked(1);
    MemoryPara& memory = MemoryParaWindow();
    memory.MAllSelect->setChecked(true);
    memory.StoreData_Click();
    f.DisplayMem_Data->setChecked(true);
    ASSERT_EQ(Graphs().DisplayData, "Data+");
    // Under the data trace it covers: in the background.
    ASSERT_GT(Pixels(1, DisplayColours().MemoryTraceColour, true), 0)
        << "the memory trace is shown";
  }
  switch (c.path.path) {
    case Path::NewPlanWithNetwork:
      LoadNetwork();
      [[fallthrough]];
    case Path::NewPlan:
      NewPlan(newPlan);
      break;
    case Path::ReStart:
      ui.backend.AnswerMsgBox(ui::vbYes).AnswerMsgBox(ui::vbOK);
      f.ReStart->trigger();
      break;
    case Path::FirstStart:
    case Path::Defaults:
      break;
  }
  // Display's Apply of the row's graphs (a start-up reads its own).
  ShowFormats();
  if (const char* dir = std::getenv("KX_SCREENSHOTS"))
    PicGraph().Image().save(QString("%1/empty_%2_%3.png").arg(dir, c.formats.name, c.path.name));
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(Pixels(g, DisplayColours().DataTraceColour), 0) << "graph " << g + 1;
    EXPECT_EQ(Pixels(g, DisplayColours().MemoryTraceColour), 0) << "graph " << g + 1;
  }
  if (c.path.sweeps) SweepChecked(1);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndPaths, EmptyGraphs, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                           return std::string(info.param.formats.name) + "_" + info.param.path.name;
                         });

}  // namespace
}  // namespace startuptest
