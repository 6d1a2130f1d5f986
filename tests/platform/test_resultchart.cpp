// The result chart: what each operation leaves in the chart (elements with
// their names, colours and points, captions, range), and what is drawn:
// each element in its colour, a point beyond the range clipped at the plot
// area's edge.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegend>
#include <QLineSeries>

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

}  // namespace
