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

// Ticks at a round step, as many as fit in `room` pixels when each takes
// what `size` says of its label: whole numbers at the chart's size, never
// cut to "10...".
void FitTicks(QValueAxis& axis, double room, bool horizontal) {
  const double lo = axis.min(), hi = axis.max();
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span) || room <= 0) return;
  const QFontMetrics metrics(axis.labelsFont());
  const double first = std::pow(10.0, std::floor(std::log10(span / 20)));
  if (!(first > 0) || !std::isfinite(first)) return;
  for (double decade = first;; decade *= 10) {
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * decade;
      const int decimals = StepDecimals(step);
      const QString format = QString("%.%1f").arg(decimals);
      const double widest = std::max(metrics.horizontalAdvance(QString::asprintf(format.toLatin1(), lo)),
                                     metrics.horizontalAdvance(QString::asprintf(format.toLatin1(), hi)));
      const double each = horizontal ? widest + metrics.averageCharWidth() * 2 : metrics.height() * 2.5;
      const double ticks = std::floor(span / step) + 1;
      if (ticks * each <= room || ticks <= 2) {
        axis.setTickType(QValueAxis::TicksDynamic);
        axis.setTickAnchor(std::ceil(lo / step - 1e-9) * step);
        axis.setTickInterval(step);
        axis.setLabelFormat(format);
        return;
      }
    }
  }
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

void ResultChart::FitAxes() {
  // The labels chosen change the plot area, which calls this again.
  if (fitting_) return;
  fitting_ = true;
  const QRectF area = chart_->plotArea();
  FitTicks(*x_, area.width() > 0 ? area.width() : width() * 0.7, true);
  FitTicks(*y_, area.height() > 0 ? area.height() : height() * 0.6, false);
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
  x_->setRange(xMin, xMax);
  y_->setRange(yMin, yMax);
  FitAxes();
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
