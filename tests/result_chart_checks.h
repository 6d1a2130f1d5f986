#pragma once
// What a result chart draws, read off its scene as a reader sees it, and
// the faults a reader would see in it: an axis without a span, labels that
// read alike, run the wrong way, lie outside the axis or away from their
// tick, a caption not of this chart, a point outside the plot area, an
// element that left no pixel of its colour. The chart is laid out (shown)
// before it is read.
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
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/resultchart.h"

namespace kxtest {

struct DrawnLabel {
  std::string text;
  QRectF box;  // in the chart's coordinates
};

struct DrawnChart {
  QRectF plot;
  std::vector<std::string> texts;  // every visible text
  std::vector<DrawnLabel> xLabels, yLabels;
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // what the axes show
};

inline QChart& ChartOf(platform::ResultChart& c) { return *c.findChild<QChartView*>()->chart(); }

inline DrawnChart ReadChart(platform::ResultChart& c) {
  DrawnChart d;
  QChart& chart = ChartOf(c);
  d.plot = chart.plotArea();
  const QRectF legend = chart.legend()->isVisible() ? chart.legend()->geometry() : QRectF();
  for (QAbstractAxis* axis : chart.axes()) {
    auto* a = qobject_cast<QValueAxis*>(axis);
    if (!a) continue;
    (a->orientation() == Qt::Horizontal ? d.xMin : d.yMin) = a->min();
    (a->orientation() == Qt::Horizontal ? d.xMax : d.yMax) = a->max();
  }
  for (QGraphicsItem* item : c.findChild<QChartView*>()->scene()->items()) {
    if (!item->isVisible()) continue;
    std::string text;
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item))
      text = t->toPlainText().toStdString();
    else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item))
      text = s->text().toStdString();
    else
      continue;
    if (text.empty()) continue;
    d.texts.push_back(text);
    if (text == c.XLabel() || text == c.YLabel() || text == c.Caption()) continue;
    const QRectF box = chart.mapRectFromScene(item->sceneBoundingRect());
    if (legend.intersects(box)) continue;
    const QPointF mid = box.center();
    if (mid.y() > d.plot.bottom() && mid.x() > d.plot.left() - box.width() &&
        mid.x() < d.plot.right() + box.width())
      d.xLabels.push_back({text, box});
    else if (mid.x() < d.plot.left() && mid.y() > d.plot.top() - box.height() &&
             mid.y() < d.plot.bottom() + box.height())
      d.yLabels.push_back({text, box});
  }
  std::sort(d.xLabels.begin(), d.xLabels.end(),
            [](const DrawnLabel& a, const DrawnLabel& b) { return a.box.center().x() < b.box.center().x(); });
  // Upward, as the values grow.
  std::sort(d.yLabels.begin(), d.yLabels.end(),
            [](const DrawnLabel& a, const DrawnLabel& b) { return a.box.center().y() > b.box.center().y(); });
  return d;
}

// The number a label reads as, when all of it is one.
inline bool LabelValue(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

struct ChartExpectations {
  // Captions of other kinds of chart that must not show on this one.
  std::vector<std::string> foreignCaptions;
  // Every point plotted is inside the plot area (false where the window
  // plots values beyond its range on purpose, as -220 dB for "not measured").
  bool pointsInside = true;
};

// Every fault found, one line each; empty for a chart that shows what it
// holds.
inline std::vector<std::string> ChartFaults(platform::ResultChart& c, const ChartExpectations& want = {}) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& f) { faults.push_back(f); };
  const DrawnChart d = ReadChart(c);
  QChart& chart = ChartOf(c);
  if (!(d.plot.width() > 10 && d.plot.height() > 10)) fault("no plot area");

  auto has = [&](const std::string& t) { return std::find(d.texts.begin(), d.texts.end(), t) != d.texts.end(); };
  if (!c.XLabel().empty() && !has(c.XLabel())) fault("x caption \"" + c.XLabel() + "\" not drawn");
  if (!c.YLabel().empty() && !has(c.YLabel())) fault("y caption \"" + c.YLabel() + "\" not drawn");
  for (const std::string& other : want.foreignCaptions)
    if (other != c.XLabel() && other != c.YLabel() && has(other)) fault("caption \"" + other + "\" left from another chart");

  // A range given with a span is shown as given, put in order; the one the
  // chart says it shows is the one drawn.
  const platform::ResultChart::Range given = c.GetRange(), shown = c.ShownRange();
  auto asGiven = [&](const char* axis, double from, double to, double lo, double hi) {
    const double a = std::min(from, to), b = std::max(from, to);
    if (std::isfinite(b - a) && b - a > 1e-6 * std::max({1.0, std::fabs(a), std::fabs(b)}) && (lo != a || hi != b))
      fault(std::string(axis) + " axis shows " + std::to_string(lo) + ".." + std::to_string(hi) + ", given " +
            std::to_string(from) + ".." + std::to_string(to));
  };
  asGiven("x", given.XMin, given.XMax, d.xMin, d.xMax);
  asGiven("y", given.YMin, given.YMax, d.yMin, d.yMax);
  if (shown.XMin != d.xMin || shown.XMax != d.xMax || shown.YMin != d.yMin || shown.YMax != d.yMax)
    fault("the range the chart tells is not the one drawn");

  QAbstractSeries* series = chart.series().empty() ? nullptr : chart.series().front();
  struct AxisView {
    const char* name;
    const std::vector<DrawnLabel>& labels;
    double lo, hi;
    bool horizontal;
  };
  for (const AxisView& a : {AxisView{"x", d.xLabels, d.xMin, d.xMax, true},
                            AxisView{"y", d.yLabels, d.yMin, d.yMax, false}}) {
    const std::string axis = a.name;
    if (!(a.lo < a.hi) || !std::isfinite(a.hi - a.lo)) {
      fault(axis + " axis shows no span: " + std::to_string(a.lo) + ".." + std::to_string(a.hi));
      continue;
    }
    if (a.labels.size() < 2) fault(axis + " axis has " + std::to_string(a.labels.size()) + " labels");
    double previous = 0;
    for (size_t i = 0; i < a.labels.size(); ++i) {
      const std::string& t = a.labels[i].text;
      double v = 0;
      if (!LabelValue(t, v)) {
        fault(axis + " label \"" + t + "\" is no number");
        continue;
      }
      if (v == 0 && t[0] == '-') fault(axis + " label \"" + t + "\" is a negative zero");
      if (i > 0 && t == a.labels[i - 1].text) fault(axis + " labels repeat \"" + t + "\"");
      if (i > 0 && !(v > previous)) fault(axis + " labels out of order at \"" + t + "\"");
      previous = v;
      const double tol = 1e-9 * std::max({std::fabs(a.lo), std::fabs(a.hi), a.hi - a.lo});
      if (v < a.lo - tol - (a.hi - a.lo) * 1e-6 || v > a.hi + tol + (a.hi - a.lo) * 1e-6)
        fault(axis + " label \"" + t + "\" outside the axis");
      if (series) {
        // The label's number belongs at its own place on the axis: half a
        // label's size off at most.
        const QPointF at = chart.mapToPosition(a.horizontal ? QPointF(v, d.yMin) : QPointF(d.xMin, v), series);
        const QPointF mid = a.labels[i].box.center();
        const double off = a.horizontal ? std::fabs(at.x() - mid.x()) : std::fabs(at.y() - mid.y());
        const double room = a.horizontal ? a.labels[i].box.width() / 2 : a.labels[i].box.height() / 2;
        if (!(off <= room)) fault(axis + " label \"" + t + "\" drawn away from its tick");
      }
    }
  }

  // Points inside the plot area, and each element's colour in the picture.
  const QImage image = c.findChild<QChartView*>()->grab().toImage();
  auto* view = c.findChild<QChartView*>();
  const QList<QAbstractSeries*> all = chart.series();
  for (size_t e = 0; e < c.Elements().size() && e < static_cast<size_t>(all.size()); ++e) {
    const auto& el = c.Elements()[e];
    if (el.Points.empty()) continue;
    bool inside = true;
    for (const auto& p : el.Points) {
      const QPointF at = chart.mapToPosition(QPointF(p.x, p.y), all[static_cast<int>(e)]);
      if (!d.plot.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at)) {
        inside = false;
        if (want.pointsInside)
          fault("element " + std::to_string(e) + " point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                ") outside the plot area");
      }
    }
    if (!inside) continue;
    const QColor colour(el.Colour & 0xFF, (el.Colour >> 8) & 0xFF, (el.Colour >> 16) & 0xFF);
    const QRect area = view->mapFromScene(chart.mapToScene(d.plot)).boundingRect();
    int pixels = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
        const QColor p = image.pixelColor(x, y);
        pixels += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                      std::abs(p.blue() - colour.blue()) < 60;
      }
    if (pixels < 5) fault("element " + std::to_string(e) + " left no pixels of its colour");
  }
  return faults;
}

}  // namespace kxtest
