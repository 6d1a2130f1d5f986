#include "platform/resultchart.h"

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/rterror.h"

namespace platform {

namespace {
QColor FromRgb(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Decimals a tick step of 1, 2, 2.5 or 5 times a power of ten needs.
int StepDecimals(double step) {
  for (int d = 0; d < 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
  }
  return 6;
}

// More labels than this help no reader, and each costs the chart a text
// item: a range a thousand times the last one's tick step would build tens
// of thousands.
constexpr double kMostTicks = 25;

struct Ticks {
  double step = 0, anchor = 0;
  QString format;
};

// Ticks at a round step for [lo, hi], as many as fit in `room` pixels when
// each takes what its label needs: whole numbers at the chart's size, never
// cut to "10...". False for a range with no span.
bool ChooseTicks(const QValueAxis& axis, double lo, double hi, double room, bool horizontal,
                 Ticks& out) {
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span) || !(room > 0)) return false;
  const QFontMetrics metrics(axis.labelsFont());
  const double first = std::pow(10.0, std::floor(std::log10(span / 20)));
  if (!(first > 0) || !std::isfinite(first)) return false;
  // Too little room for any: the step of the fewest labels that still
  // number the range at both ends of a tick interval.
  bool fallback = false;
  for (double decade = first;; decade *= 10) {
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * decade;
      const double anchor = std::ceil(lo / step - 1e-9) * step;
      const double ticks = std::floor((hi - anchor) / step + 1e-9) + 1;
      if (ticks < 2) return fallback;
      const int decimals = StepDecimals(step);
      const QString format = QString("%.%1f").arg(decimals);
      const double widest = std::max(metrics.horizontalAdvance(QString::asprintf(format.toLatin1(), lo)),
                                     metrics.horizontalAdvance(QString::asprintf(format.toLatin1(), hi)));
      const double each = horizontal ? widest + metrics.averageCharWidth() * 2 : metrics.height() * 2.5;
      if (ticks > kMostTicks) continue;
      out = {step, anchor, format};
      fallback = true;
      if (ticks * each <= room) return true;
    }
  }
}

// The step goes in before the ticks are drawn at it: the axis builds its
// labels at each change, so a step left from a narrower range would build
// them all first.
void ApplyTicks(QValueAxis& axis, const Ticks& t) {
  axis.setTickInterval(t.step);
  axis.setTickAnchor(t.anchor);
  axis.setLabelFormat(t.format);
  axis.setTickType(QValueAxis::TicksDynamic);
}

// A new range with its own ticks. Meanwhile the axis draws a fixed few, so
// that no step of the old range meets the new one.
void SetAxisRange(QValueAxis& axis, double lo, double hi, double room, bool horizontal) {
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(lo, hi);
  Ticks t;
  if (ChooseTicks(axis, axis.min(), axis.max(), room, horizontal, t)) ApplyTicks(axis, t);
}

// The ticks of the axis's range again, for a plot area of another size.
void FitTicks(QValueAxis& axis, double room, bool horizontal) {
  Ticks t;
  if (!ChooseTicks(axis, axis.min(), axis.max(), room, horizontal, t)) return;
  if (axis.tickType() == QValueAxis::TicksDynamic && axis.tickInterval() == t.step &&
      axis.tickAnchor() == t.anchor && axis.labelFormat() == t.format)
    return;
  ApplyTicks(axis, t);
}
}  // namespace

ResultChart::ResultChart(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->legend()->setVisible(false);
  // Below the plot: long element names take no width from the x axis.
  chart_->legend()->setAlignment(Qt::AlignBottom);
  x_ = new QValueAxis(chart_);
  y_ = new QValueAxis(chart_);
  chart_->addAxis(x_, Qt::AlignBottom);
  chart_->addAxis(y_, Qt::AlignLeft);
  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  // Narrower than this, the axes' numbers are cut to "0..." and the plot
  // area vanishes; the windows' layouts would otherwise squeeze it.
  setMinimumSize(380, 280);
  ClearGraph();
  SetRange(range_.XMin, range_.XMax, range_.YMin, range_.YMax);
  connect(chart_, &QChart::plotAreaChanged, this, [this] { FitAxes(); });
}

double ResultChart::Room(bool horizontal) const {
  const QRectF area = chart_->plotArea();
  if (horizontal) return area.width() > 0 ? area.width() : width() * 0.7;
  return area.height() > 0 ? area.height() : height() * 0.6;
}

void ResultChart::FitAxes() {
  // The labels chosen change the plot area, which calls this again.
  if (fitting_) return;
  fitting_ = true;
  FitTicks(*x_, Room(true), true);
  FitTicks(*y_, Room(false), false);
  fitting_ = false;
}

QLineSeries* ResultChart::NewSeries() {
  auto* s = new QLineSeries(chart_);
  chart_->addSeries(s);
  s->attachAxis(x_);
  s->attachAxis(y_);
  return s;
}

void ResultChart::Style(int element) {
  const Element& e = elements_[static_cast<size_t>(element)];
  QLineSeries* s = series_[static_cast<size_t>(element)];
  s->setColor(FromRgb(e.Colour));
  s->setName(Q(e.Name));
  // An element without a name has no entry beside the plot, nor one whose
  // name the chart's caption already shows: each line is named once.
  const bool entry = !e.Name.empty() && e.Name != caption_;
  for (QLegendMarker* marker : chart_->legend()->markers(s)) marker->setVisible(entry);
}

void ResultChart::ClearGraph() {
  for (QLineSeries* s : series_) {
    chart_->removeSeries(s);
    delete s;
  }
  series_.clear();
  elements_.clear();
  elements_.emplace_back();
  series_.push_back(NewSeries());
  current_ = 0;
  Style(0);
}

void ResultChart::SetXLabel(const std::string& caption) {
  xLabel_ = caption;
  x_->setTitleText(Q(caption));
}

void ResultChart::SetYLabel(const std::string& caption) {
  yLabel_ = caption;
  y_->setTitleText(Q(caption));
}

void ResultChart::SetRange(double xMin, double xMax, double yMin, double yMax) {
  range_ = {xMin, xMax, yMin, yMax};
  fitting_ = true;
  SetAxisRange(*x_, xMin, xMax, Room(true), true);
  SetAxisRange(*y_, yMin, yMax, Room(false), false);
  fitting_ = false;
}

void ResultChart::SetElementLineColor(int32_t rgb) {
  elements_[static_cast<size_t>(current_)].Colour = rgb;
  Style(current_);
}

void ResultChart::SetElementName(const std::string& name) {
  elements_[static_cast<size_t>(current_)].Name = name;
  Style(current_);
}

void ResultChart::AddElement() {
  elements_.emplace_back();
  series_.push_back(NewSeries());
  current_ = static_cast<int>(elements_.size()) - 1;
  Style(current_);
}

void ResultChart::ShowElements(bool on) {
  shown_ = on;
  chart_->legend()->setVisible(on);
}

void ResultChart::PlotXY(double x, double y, int element) {
  if (element < 0 || element >= static_cast<int>(elements_.size()))
    rt::Raise(rt::ErrSubscript, "ResultChart");
  elements_[static_cast<size_t>(element)].Points.push_back({x, y});
  series_[static_cast<size_t>(element)]->append(x, y);
}

void ResultChart::SetCaption(const std::string& caption) {
  caption_ = caption;
  chart_->setTitle(Q(caption));
  for (int i = 0; i < static_cast<int>(elements_.size()); ++i) Style(i);
}

}  // namespace platform
