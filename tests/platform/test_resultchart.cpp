// The result chart: what each operation leaves in the chart (elements with
// their names, colours and points, captions, range), and what is drawn:
// each element in its colour, a point beyond the range clipped at the plot
// area's edge.
#include <gtest/gtest.h>

#include <QCategoryAxis>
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
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/resultchart.h"
#include "platform/rterror.h"
#include "tests/qt_app.h"
#include "tests/result_chart_checks.h"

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

// The labels an axis draws as it stands: one a category of a category axis,
// its fixed count, or one a step from the first step at or above its
// minimum up to its maximum.
double LabelsDrawn(const QValueAxis& a) {
  if (auto* c = qobject_cast<const QCategoryAxis*>(&a)) return c->count();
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
      if (auto* c = qobject_cast<QCategoryAxis*>(a)) QObject::connect(c, &QCategoryAxis::categoriesChanged, c, look);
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

// ------------------------------------------------------ degenerate ranges
// One axis's side of a case: the range a window gives and the values its
// points take along that axis (one per point; fewer values than points
// repeat the last).
struct AxisCase {
  double from, to;
  std::vector<double> values;
};
// What the axis must show: exactly the range given, put in order (a range
// with a span); a span around the value given reaching past every point
// (one without); a finite span past every point (ends beyond any value).
enum class ShowsAs { AsGiven, AroundTheValue, Finite };
constexpr ShowsAs kAsGiven = ShowsAs::AsGiven, kAround = ShowsAs::AroundTheValue;
struct RangeCase {
  const char* name;
  AxisCase axis;
  ShowsAs shown;
};
constexpr double kHuge = 1e300;
const RangeCase kRangeCases[] = {
    {"valid", {-60, -10, {-40, -35, -30, -25}}, kAsGiven},
    {"inverted", {-10, -60, {-40, -35, -30, -25}}, kAsGiven},
    {"inverted frequencies", {3000, 100, {100, 1000, 2000, 3000}}, kAsGiven},
    {"empty at the data", {-38, -38, {-38}}, kAround},
    {"empty beside the data", {-38, -38, {-36.2, -41.5, -39}}, kAround},
    {"empty far from the data", {0, 0, {-220, -25}}, kAround},
    {"empty at zero", {0, 0, {0}}, kAround},
    {"empty in MHz", {1000, 1000, {1000}}, kAround},
    {"empty at 6000.3 MHz", {6000.3, 6000.3, {6000.3}}, kAround},
    {"one point", {-60, -10, {-30}}, kAsGiven},
    {"one point, empty", {-17, -17, {-17.3}}, kAround},
    {"all equal", {-4, 1, {0}}, kAsGiven},
    {"all equal, empty", {5, 5, {5}}, kAround},
    {"all equal, inverted", {1, -4, {-1}}, kAsGiven},
    {"below the finest span", {1000, 1000 + 1e-9, {1000}}, kAround},
    {"just above it", {1000, 1000.00001, {1000.000002, 1000.000008}}, kAsGiven},
    {"huge, empty", {kHuge, kHuge, {kHuge}}, kAround},
    {"huge, inverted", {kHuge, -kHuge, {-5e299, 0, 5e299}}, kAsGiven},
    {"huge, narrow", {1e12, 1e12 + 1e8, {1e12 + 1e7, 1e12 + 9e7}}, kAsGiven},
    // Narrower than a hundred-thousandth of its values: no span labels of
    // a dozen characters could tell.
    {"huge, too narrow", {1e12, 1e12 + 1e4, {1e12 + 1e3, 1e12 + 9e3}}, kAround},
    {"large, narrow", {1e8, 1e8 + 1, {1e8 + 0.5}}, kAsGiven},
    {"the largest doubles", {DBL_MAX, -DBL_MAX, {-1e300, 0, 1e300}}, ShowsAs::Finite},
    {"infinite", {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), {0}}, ShowsAs::Finite},
    {"empty, points grow one by one", {0, 0, {0, 3, 9, 27, 81, 243, -500}}, kAround},
};
const AxisCase kPlainX{0, 100, {10, 40, 70, 90}};
const AxisCase kPlainY{-40, 10, {-20, -10, 0, 5}};

double ValueAt(const AxisCase& a, size_t i) { return a.values[std::min(i, a.values.size() - 1)]; }

// The chart as a window fills it: captions, range, two elements, the
// points; shown at `size`.
void Fill(ResultChart& c, const AxisCase& x, const AxisCase& y) {
  c.ClearGraph();
  c.SetXLabel("Freq (MHz)");
  c.SetYLabel("Loss (dB)");
  c.SetRange(x.from, x.to, y.from, y.to);
  c.SetElementLineColor(Rgb(0, 0, 255));
  c.SetElementName("RF to IF");
  c.ShowElements(true);
  const size_t n = std::max(x.values.size(), y.values.size());
  for (size_t i = 0; i < n; ++i) c.PlotXY(ValueAt(x, i), ValueAt(y, i), 0);
}

// What the case asks of the range shown along one axis.
void ExpectShown(const RangeCase& r, double lo, double hi) {
  ASSERT_TRUE(lo < hi && std::isfinite(hi - lo)) << lo << " .. " << hi;
  const double a = r.axis.from, b = r.axis.to;
  if (r.shown == ShowsAs::AsGiven) {
    EXPECT_EQ(lo, std::min(a, b));
    EXPECT_EQ(hi, std::max(a, b));
    return;
  }
  if (r.shown == ShowsAs::Finite) {
    for (const double v : r.axis.values) {
      EXPECT_LE(lo, v);
      EXPECT_GE(hi, v);
    }
    return;
  }
  // Around the value given, by at least a unit or a hundredth of it either
  // side, and out past every point.
  const double centre = (a + b) / 2, half = std::max(1.0, 0.01 * std::fabs(centre));
  EXPECT_LE(lo, centre - half * 0.999);
  EXPECT_GE(hi, centre + half * 0.999);
  for (const double v : r.axis.values) {
    EXPECT_LT(lo, v);
    EXPECT_GT(hi, v);
  }
}

// Every case on the x axis, on the y axis and on both, at the windows'
// chart sizes: the axes show a span in order, their labels read as
// distinct numbers in order at their ticks, the captions show, and every
// point is drawn inside the plot area in its element's colour, a lone
// point too.
TEST(ResultChart, DegenerateRangesShowTheirDataWithDistinctOrderedLabels) {
  kxtest::App();
  for (const QSize size : {QSize(640, 400), QSize(380, 280)}) {
    ResultChart c;
    c.resize(size);
    c.show();
    QCoreApplication::processEvents();
    for (const RangeCase& r : kRangeCases)
      for (const char* on : {"x", "y", "both"}) {
        SCOPED_TRACE(std::string(r.name) + " on " + on + " at " + std::to_string(size.width()));
        const bool onX = std::string(on) != "y", onY = std::string(on) != "x";
        Fill(c, onX ? r.axis : kPlainX, onY ? r.axis : kPlainY);
        QCoreApplication::processEvents();
        for (const std::string& f : kxtest::ChartFaults(c)) ADD_FAILURE() << f;
        const ResultChart::Range shown = c.ShownRange();
        if (onX) ExpectShown(r, shown.XMin, shown.XMax);
        if (onY) ExpectShown(r, shown.YMin, shown.YMax);
        // The window's own range stays as it gave it.
        EXPECT_EQ(c.GetRange().XMin, onX ? r.axis.from : kPlainX.from);
        EXPECT_EQ(c.GetRange().YMax, onY ? r.axis.to : kPlainY.to);
      }
  }
}

// A range without a span set before a clear goes back to its value with
// the points gone, and takes in the next run's points as they come.
TEST(ResultChart, AnEmptyRangeFollowsEachRunsPoints) {
  kxtest::App();
  ResultChart c;
  c.resize(640, 400);
  c.show();
  c.SetRange(0, 0, -4, 1);
  for (int i = 0; i < 5; ++i) c.PlotXY(-0.4 * i, -0.1 * i, 0);
  QCoreApplication::processEvents();
  EXPECT_LT(c.ShownRange().XMin, -1.6);
  for (const std::string& f : kxtest::ChartFaults(c)) ADD_FAILURE() << f;
  c.ClearGraph();
  EXPECT_EQ(c.ShownRange().XMin, -1);
  EXPECT_EQ(c.ShownRange().XMax, 1);
  c.PlotXY(0.3, 0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(c.ShownRange().XMin, -1);
  for (const std::string& f : kxtest::ChartFaults(c)) ADD_FAILURE() << f;
  // A range with a span given next is shown as given again.
  c.SetRange(-17, 6, -4, 1);
  EXPECT_EQ(c.ShownRange().XMin, -17);
  EXPECT_EQ(c.ShownRange().XMax, 6);
}

// Labels read as the step between them asks: as many decimals as the step
// has (0.2 in tenths, 0.25 in hundredths, 5 in whole numbers), no more, an
// exponent for the largest values, and no "-0.0" where the ticks cross zero.
TEST(ResultChart, LabelsCarryTheDecimalsTheirStepNeeds) {
  kxtest::App();
  struct Row {
    double lo, hi;
    bool exponent;
  };
  const Row rows[] = {{-1, 1, false},         {-0.3, 0.3, false},    {-0.6, 0.2, false},  {-60, -10, false},
                      {-4, 1, false},         {0.3, 6000.3, false},  {1000, 1000.001, false},
                      {-17.3, -16.9, false},  {1e300, 2e300, true},  {-3e12, 5e12, true}};
  for (const QSize size : {QSize(640, 400), QSize(380, 280)})
    for (const Row& r : rows) {
      SCOPED_TRACE(QString::asprintf("%g..%g at %d", r.lo, r.hi, size.width()).toStdString());
      ResultChart c;
      c.resize(size);
      c.show();
      c.SetRange(r.lo, r.hi, r.lo, r.hi);
      QCoreApplication::processEvents();
      const kxtest::DrawnChart d = kxtest::ReadChart(c);
      for (const auto* labels : {&d.xLabels, &d.yLabels}) {
        ASSERT_GE(labels->size(), 2u);
        double first = 0, second = 0;
        ASSERT_TRUE(kxtest::LabelValue((*labels)[0].text, first));
        ASSERT_TRUE(kxtest::LabelValue((*labels)[1].text, second));
        for (const kxtest::DrawnLabel& l : *labels) {
          EXPECT_EQ(l.text.find('e') != std::string::npos, r.exponent) << l.text;
          if (r.exponent) continue;
          // The step's decimals: the fewest that write it whole.
          const double step = second - first;
          int need = 0;
          while (need < 12 && std::fabs(step * std::pow(10, need) - std::round(step * std::pow(10, need))) > 1e-6)
            ++need;
          const size_t dot = l.text.find('.');
          EXPECT_EQ(dot == std::string::npos ? 0 : static_cast<int>(l.text.size() - dot - 1), need)
              << l.text << " at a step of " << step;
        }
      }
      for (const std::string& f : kxtest::ChartFaults(c)) ADD_FAILURE() << f;
    }
}

}  // namespace
