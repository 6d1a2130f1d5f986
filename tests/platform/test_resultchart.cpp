// The result chart: what each operation leaves in the chart (elements with
// their names, colours and points, captions, range), and what is drawn:
// each element in its colour, a point beyond the range clipped at the plot
// area's edge.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/resultchart.h"
#include "platform/rterror.h"
#include "tests/qt_app.h"

namespace {

using platform::ResultChart;

constexpr int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// The isolation chart's set-up: three named, coloured elements.
void ThreeElements(ResultChart& c) {
  c.ClearGraph();
  c.SetXLabel("Freq (MHz)");
  c.SetYLabel("Loss (dB)");
  c.SetRange(0.3, 6000.3, -40, 10);
  c.SetElementLineColor(Rgb(0, 0, 255));
  c.SetElementName("RF to IF");
  c.AddElement();
  c.SetElementLineColor(Rgb(255, 0, 0));
  c.SetElementName("LO to IF");
  c.AddElement();
  c.SetElementLineColor(Rgb(124, 124, 0));
  c.SetElementName("LO to RF");
  c.ShowElements(true);
}

TEST(ResultChart, OperationsLeaveWhatTheyName) {
  kxtest::App();
  ResultChart c;
  ThreeElements(c);
  c.SetCaption("LO 1000 MHz");
  c.PlotXY(100, -20, 0);
  c.PlotXY(200, -220, 1);  // not measured yet: kept, drawn clipped
  c.PlotXY(300, -30, 2);
  c.PlotXY(400, -25, 0);

  EXPECT_EQ(c.XLabel(), "Freq (MHz)");
  EXPECT_EQ(c.YLabel(), "Loss (dB)");
  EXPECT_EQ(c.Caption(), "LO 1000 MHz");
  const ResultChart::Range r = c.GetRange();
  EXPECT_EQ((std::array<double, 4>{r.XMin, r.XMax, r.YMin, r.YMax}),
            (std::array<double, 4>{0.3, 6000.3, -40, 10}));
  EXPECT_TRUE(c.ElementsShown());
  ASSERT_EQ(c.Elements().size(), 3u);
  EXPECT_EQ(c.CurrentElement(), 2);
  struct Want {
    const char* name;
    int32_t colour;
    std::vector<std::pair<double, double>> points;
  };
  const Want want[] = {{"RF to IF", Rgb(0, 0, 255), {{100, -20}, {400, -25}}},
                       {"LO to IF", Rgb(255, 0, 0), {{200, -220}}},
                       {"LO to RF", Rgb(124, 124, 0), {{300, -30}}}};
  for (size_t k = 0; k < 3; ++k) {
    const ResultChart::Element& e = c.Elements()[k];
    EXPECT_EQ(e.Name, want[k].name) << k;
    EXPECT_EQ(e.Colour, want[k].colour) << k;
    std::vector<std::pair<double, double>> got;
    for (const auto& p : e.Points) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, want[k].points) << k;
  }

  // The drawn series follow the elements.
  auto* view = c.findChild<QChartView*>();
  ASSERT_NE(view, nullptr);
  const QList<QAbstractSeries*> series = view->chart()->series();
  ASSERT_EQ(series.size(), 3);
  EXPECT_EQ(static_cast<QLineSeries*>(series[1])->color(), QColor(255, 0, 0));
  EXPECT_EQ(static_cast<QLineSeries*>(series[1])->name(), "LO to IF");
  EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 2);
  EXPECT_TRUE(view->chart()->legend()->isVisible());
  EXPECT_EQ(view->chart()->title(), "LO 1000 MHz");

  // Clear: one element again, current, without points; the captions stay.
  c.ClearGraph();
  ASSERT_EQ(c.Elements().size(), 1u);
  EXPECT_EQ(c.CurrentElement(), 0);
  EXPECT_TRUE(c.Elements()[0].Points.empty());
  EXPECT_EQ(c.Elements()[0].Name, "");
  EXPECT_EQ(view->chart()->series().size(), 1);
  EXPECT_EQ(c.XLabel(), "Freq (MHz)");
}

TEST(ResultChart, PlotOnAnElementNotAddedIsASubscriptError) {
  kxtest::App();
  ResultChart c;
  c.ClearGraph();
  try {
    c.PlotXY(1, 1, 1);
    FAIL() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrSubscript);
  }
  EXPECT_THROW(c.PlotXY(1, 1, -1), rt::Error);
  EXPECT_TRUE(c.Elements()[0].Points.empty());
}

// A line from inside the range down to -220 dB: its pixels stop at the plot
// area's lower edge, and the other element shows in its own colour.
TEST(ResultChart, DrawsEachElementInItsColourClippedToThePlotArea) {
  kxtest::App();
  ResultChart c;
  c.resize(640, 400);
  ThreeElements(c);
  c.SetRange(0, 100, -40, 10);
  c.PlotXY(10, 0, 0);
  c.PlotXY(50, -220, 0);
  c.PlotXY(90, -220, 0);
  c.PlotXY(10, -10, 1);
  c.PlotXY(90, -10, 1);
  c.show();
  QCoreApplication::processEvents();
  auto* view = c.findChild<QChartView*>();
  const QImage image = view->grab().toImage();
  if (const char* out = std::getenv("KX_CHART_SCREENSHOT")) image.save(out);
  const QRectF plot = view->chart()->plotArea();
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) < 60;
  };
  // Below the plot area only the legend's markers may show the colours.
  const QRectF legend = view->chart()->legend()->geometry().adjusted(-2, -2, 2, 2);
  int blueInside = 0, blueBelow = 0, redInside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      const bool inside = plot.adjusted(-2, -2, 2, 2).contains(x, y);
      const bool below = y > plot.bottom() + 2 && !legend.contains(x, y);
      if (near(p, QColor(0, 0, 255))) {
        blueInside += inside;
        blueBelow += below;
      }
      redInside += near(p, QColor(255, 0, 0)) && inside;
    }
  EXPECT_GT(blueInside, 50);
  EXPECT_EQ(blueBelow, 0);
  EXPECT_GT(redInside, 50);
}

// The labels an axis draws as it stands: its fixed count, or one a step from
// the first step at or above its minimum up to its maximum.
double LabelsDrawn(const QValueAxis& a) {
  if (a.tickType() == QValueAxis::TicksFixed) return a.tickCount();
  const double step = a.tickInterval();
  if (!(step > 0)) return 0;
  const double first = a.tickAnchor() + std::ceil((a.min() - a.tickAnchor()) / step - 1e-9) * step;
  return std::floor((a.max() - first) / step + 1e-9) + 1;
}

// The most labels either axis would draw at any moment, the moments between
// the chart's own steps included: every change of range, step, anchor or
// kind is looked at as it happens.
class LabelWatch {
 public:
  explicit LabelWatch(ResultChart& c) {
    for (QAbstractAxis* axis : c.findChild<QChartView*>()->chart()->axes()) {
      auto* a = qobject_cast<QValueAxis*>(axis);
      if (!a) continue;
      auto look = [this, a] { most = std::max(most, LabelsDrawn(*a)); };
      QObject::connect(a, &QValueAxis::rangeChanged, a, look);
      QObject::connect(a, &QValueAxis::tickIntervalChanged, a, look);
      QObject::connect(a, &QValueAxis::tickAnchorChanged, a, look);
      QObject::connect(a, &QValueAxis::tickTypeChanged, a, look);
      QObject::connect(a, &QValueAxis::tickCountChanged, a, look);
    }
  }
  double most = 0;
};

// The text items the chart's scene holds (labels, titles, legend names).
int TextItems(ResultChart& c) {
  int n = 0;
  for (QGraphicsItem* item : c.findChild<QChartView*>()->scene()->items())
    n += dynamic_cast<QGraphicsSimpleTextItem*>(item) || dynamic_cast<QGraphicsTextItem*>(item);
  return n;
}

// The windows' ranges, one after another on one chart, wide after narrow
// and back (a P1dB plan of 6..6000 MHz after the chart's first 0..1, the
// isolation plan, the compression chart's levels): no axis ever draws more
// than a few dozen labels, shown or not, and each range gets round ticks
// inside it.
TEST(ResultChart, NoRangeDrawsMoreThanAFewDozenLabels) {
  kxtest::App();
  struct Span {
    double xMin, xMax, yMin, yMax;
  };
  const Span kSpans[] = {{6, 6000, -10, 30},   {0, 1, 0, 1},          {100, 3000, -80, 0},
                         {0.3, 6000.3, -40, 10}, {-30, 10, -30, 20},  {1000, 1000.5, -0.2, 0.2},
                         {0, 1e6, -220, 0},     {6, 6000, -10, 30}};
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "not shown");
    ResultChart c;
    c.resize(640, 400);
    if (shown) {
      c.show();
      QCoreApplication::processEvents();
    }
    LabelWatch watch(c);
    for (const Span& s : kSpans) {
      SCOPED_TRACE(std::to_string(s.xMin) + ".." + std::to_string(s.xMax));
      c.SetRange(s.xMin, s.xMax, s.yMin, s.yMax);
      QCoreApplication::processEvents();
      EXPECT_LE(watch.most, 40);
      EXPECT_LE(TextItems(c), 2 * 40 + 8);
      for (QAbstractAxis* axis : c.findChild<QChartView*>()->chart()->axes()) {
        auto* a = qobject_cast<QValueAxis*>(axis);
        ASSERT_NE(a, nullptr);
        EXPECT_GE(LabelsDrawn(*a), 2);
      }
    }
    c.resize(1600, 1000);
    QCoreApplication::processEvents();
    c.resize(380, 280);
    QCoreApplication::processEvents();
    EXPECT_LE(watch.most, 40);
  }
}

}  // namespace
