#include "platform/resultchart.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/rterror.h"

namespace platform {

namespace {
QColor FromRgb(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ResultChart::ResultChart(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->legend()->setVisible(false);
  chart_->legend()->setAlignment(Qt::AlignRight);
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
}

}  // namespace platform
