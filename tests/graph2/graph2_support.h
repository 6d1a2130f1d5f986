#pragma once
// Shared by the graph redraw, caption and editor tests: a GUI application for
// the fonts, fresh module state per test, a stand-in for the marker
// subsystem's drawing that records what the redraw asks of it, and pixel
// helpers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graph/displaycolours.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/scaleeditor.h"
#include "state/markerstate.h"
#include "platform/state.h"
#include "state/enhancement.h"
#include "state/graphsettings.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace graph2 {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
  void TearDown() override {
    platform::ResetModuleState<CaptionEditState>();  // its timer goes before the application
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};
inline ::testing::Environment* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

inline int Nint(double v) { return static_cast<int>(std::nearbyint(v)); }

inline OleColor At(const QImage& im, int x, int y) {
  if (x < 0 || y < 0 || x >= im.width() || y >= im.height()) return -1;
  return platform::RgbToOle(im.pixel(x, y));
}

// Pixels of the box (left, top, width, height) that are not colour b.
inline int Ink(const QImage& im, double left, double top, double width, double height,
               OleColor b = 0xFFFFFF) {
  int n = 0;
  const int x0 = Nint(left), y0 = Nint(top);
  for (int y = y0; y < y0 + static_cast<int>(std::ceil(height)); ++y)
    for (int x = x0; x < x0 + static_cast<int>(std::ceil(width)); ++x) {
      const OleColor p = At(im, x, y);
      if (p >= 0 && p != b) ++n;
    }
  return n;
}

// First row from the top of the box that holds a pixel other than b; -1 if none.
inline int FirstInkRow(const QImage& im, int left, int top, int right, int bottom, OleColor b = 0xFFFFFF) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (At(im, x, y) != b) return y;
  return -1;
}

// With KX_SAVE_PICTURES set to a folder, a rendering test leaves its picture
// there to be looked at.
inline void SavePicture(const QImage& im, const std::string& name) {
  if (const char* dir = std::getenv("KX_SAVE_PICTURES"))
    im.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// What the redraw asked of the marker subsystem, in order.
struct MarkerCall {
  enum Kind { Place, Repaint, Draw } kind;
  int graph = 0, trace = 0, point = 0, state = 0, slot = 0;
  double value = 0;  // Place: the first cached value where the marker went
};

// The marker subsystem's drawing as it will behave: the memory and limit
// traces of shown graphs from the pixel cache, and the data traces of shown
// graphs with a marker symbol (a red 5x5 box) on every placed marker. It also
// records what each call saw.
struct FakeMarkers {
  static constexpr OleColor kSymbol = 0x0000FF;  // red
  std::vector<MarkerCall> calls;
  std::vector<QImage> backgroundAtDraw;  // Picture() at each DrawMarkers
  std::vector<QImage> imageAtDraw;       // Image() on entry to each DrawMarkers
  std::vector<std::vector<double>> dataValuesAtDraw;  // graph 0's data trace values
  std::vector<std::vector<int32_t>> dataYAtDraw;       // and its cached y pixels
  std::vector<std::array<bool, 3>> drawnAtRepaint;    // graph 0's traces 1..3 marked drawn
  struct Placed {
    int trace = 0, point = 0, state = 0;
  };
  Placed table[4][8]{};

  static void Polyline(platform::PictureBox& d, int g, int t) {
    GraphPlotState& s = GraphPlot();
    const TraceStyle& style = TraceStyleOf(g, t);
    if (!style.Drawn || style.PointCount < 1) return;
    d.ForeColor = style.Colour;
    d.DrawStyle = style.DrawStyle;
    d.DrawWidth = style.DrawWidth;
    const int32_t* x = s.TracePixels.Trace(1, g, t);
    const int32_t* y = s.TracePixels.Trace(2, g, t);
    d.MoveToEx(x[1], y[1]);
    for (int p = 2; p <= style.PointCount; ++p) d.LineTo(x[p], y[p]);
  }

  void Install() {
    GraphEngineHooks& h = GraphHooks();
    h.PlaceMarkerOnTrace = [this](int g, int t, int p, int state, int slot) {
      calls.push_back({MarkerCall::Place, g, t, p, state, slot});
      Placed& e = table[g][slot];
      if (t != -1) e.trace = t;
      if (p != -1) e.point = p;
      if (e.point == 0 || e.point > Plan().NumPoints) e.point = Plan().NumPoints / 2;
      e.state = state;
      calls.back().value = GraphPlot().TraceValues(1, g, e.trace, e.point);
    };
    h.GetMarkerState = [this](int g, int m) { return m <= 8 ? table[g - 1][m - 1].state : 0; };
    h.RepaintCachedTraces = [this](platform::PictureBox& d) {
      calls.push_back({MarkerCall::Repaint});
      drawnAtRepaint.push_back(
          {TraceStyleOf(0, 1).Drawn, TraceStyleOf(0, 2).Drawn, TraceStyleOf(0, 3).Drawn});
      for (int g = 0; g < 4; ++g)
        if (PlotContextOf(g).Shown)
          for (int t = 1; t <= 3; ++t) Polyline(d, g, t);
    };
    h.DrawMarkers = [this](platform::PictureBox& d) {
      calls.push_back({MarkerCall::Draw});
      backgroundAtDraw.push_back(d.Picture().copy());
      imageAtDraw.push_back(d.Image().copy());
      const double* v = GraphPlot().TraceValues.Trace(1, 0, 0);
      dataValuesAtDraw.emplace_back(v, v + 1 + Plan().NumPoints);
      const int32_t* y = GraphPlot().TracePixels.Trace(2, 0, 0);
      dataYAtDraw.emplace_back(y, y + 1 + Plan().NumPoints);
      for (int g = 0; g < 4; ++g) {
        if (!PlotContextOf(g).Shown) continue;
        Polyline(d, g, 0);
        for (int m = 0; m < 8; ++m) {
          const Placed& e = table[g][m];
          if (e.state == 0) continue;
          const int x = GraphPlot().TracePixels(1, g, e.trace, e.point);
          const int y = GraphPlot().TracePixels(2, g, e.trace, e.point);
          d.Line(x - 2, y - 2, x + 2, y + 2, kSymbol, platform::LineForm::BoxFilled);
        }
      }
    };
  }

  int Count(MarkerCall::Kind k) const {
    int n = 0;
    for (const MarkerCall& c : calls) n += c.kind == k;
    return n;
  }
};

class Graph2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetModuleState<GraphPlotState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<DisplayColourState>();
    platform::ResetModuleState<GraphHostHooks>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<CaptionEditState>();
    platform::ResetModuleState<MarkerState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CorrectedDataState>();
    platform::ResetModuleState<LimitState>();
    platform::ResetModuleState<TraceState>();
    platform::ResetModuleState<TraceHostHooks>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<TimeDomainState>();
    TraceHost().Plot = &GraphPlotSink();
    PicGraph().Resize(1000, 725);
    SweepPlanState& plan = Plan();
    plan.NumPoints = 201;
    plan.FreqStart = 1e6;
    plan.FreqStep = 5e6;
    plan.FreqStop = 1001e6;
  }
};

}  // namespace graph2
