#include "platform/resultchart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/rterror.h"

namespace platform {

namespace {
QColor FromRgb(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Beyond this a value is taken as this: spans and margins of the largest
// values stay finite.
constexpr double kLargest = 1e307;
// Values this large are labelled with an exponent.
constexpr double kExponentFrom = 1e9;
// A span narrower than this, or than this share of its values, is no span
// labels could show in a dozen characters (and Qt takes ranges within a
// millionth of a millionth for equal): 1 Hz in MHz, a microdecibel.
constexpr double kFinest = 1e-6;
constexpr double kFinestShare = 1e-9, kFinestExponentShare = 1e-5;

// More labels than this help no reader, and each costs the chart a text
// item.
constexpr double kMostTicks = 25;

double Bounded(double v) { return std::isnan(v) ? v : std::clamp(v, -kLargest, kLargest); }

bool NoSpan(double lo, double hi) {
  const double largest = std::max(std::fabs(lo), std::fabs(hi));
  return !(hi - lo > std::max(kFinest, largest * (largest >= kExponentFrom ? kFinestExponentShare : kFinestShare)));
}

struct TickSet {
  std::vector<double> values;
  QStringList labels;
};

// The labels of `values` at a step of m times 10 to the `decade`, each as
// the step needs it: fixed decimals, or for the largest values an exponent
// with the digits down to the step's; more while two would read alike.
QStringList Labels(const std::vector<double>& values, double lo, double hi, int decade, double m) {
  const double largest = std::max(std::fabs(lo), std::fabs(hi));
  const bool exponent = largest >= kExponentFrom;
  const int extra = m == 2.5 ? 1 : 0;
  const int first = exponent ? static_cast<int>(std::floor(std::log10(largest))) - decade + extra
                             : std::max(0, -decade + extra);
  for (int digits = std::max(0, first); digits <= 17; ++digits) {
    QStringList out;
    for (const double v : values) out << QString::number(v, exponent ? 'e' : 'f', digits);
    bool distinct = true;
    for (int i = 1; i < out.size(); ++i) distinct = distinct && out[i] != out[i - 1];
    if (distinct) return out;
  }
  QStringList out;
  for (const double v : values) out << QString::number(v, 'g', 17);
  return out;
}

// Ticks at a round step (1, 2, 2.5 or 5 times a power of ten) for [lo, hi],
// as many as fit in `room` pixels with a label's room between them, and on
// a vertical axis labels no wider than `width`: never cut to "10...". (Qt
// gives each label of n ticks a share 1 / (n + 1) of the axis, less its
// padding, and a vertical axis at most two fifths of the chart's width.)
// With too little room for any, the fewest that still mark two values.
TickSet ChooseTicks(const QFont& font, double lo, double hi, double room, double width, bool horizontal) {
  const QFontMetrics metrics(font);
  const double span = hi - lo;
  TickSet fallback;
  for (int decade = static_cast<int>(std::floor(std::log10(span / 20)));; ++decade) {
    const double unit = std::pow(10.0, decade);
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * unit;
      // Whole multiples of the step, each worked out by itself (a sum of
      // steps drifts: -1 + 5 x 0.2 is not 0), put at the range's end when
      // rounding leaves one a hair outside.
      const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
      const double count = last - first + 1;
      if (count > kMostTicks) continue;
      if (count < 2) return fallback;
      TickSet t;
      for (double i = first; i <= last; ++i) {
        double v = std::clamp(i * step, lo, hi);
        if (v == 0) v = 0;  // no "-0.0"
        t.values.push_back(v);
      }
      t.labels = Labels(t.values, lo, hi, decade, m);
      double widest = 0;
      for (const QString& l : t.labels) widest = std::max<double>(widest, metrics.horizontalAdvance(l));
      fallback = t;
      // Qt's share of the axis for each label, less its padding of 4 on each
      // side, must hold the label; the ticks' spacing, a gap between labels.
      const double spacing = room * step / span;
      const bool fits = horizontal ? (count + 1) * (widest + 10) <= room &&
                                         spacing >= widest + metrics.averageCharWidth() * 2
                                   : (count + 1) * (metrics.height() + 10) <= room &&
                                         spacing >= metrics.height() * 2.5 && widest <= width;
      if (fits) return t;
    }
  }
}

// The labels go on the axis's own ticks: a category per tick ending at
// it, labelled at its end, the first one empty.
void PutTicks(QCategoryAxis& axis, double lo, double hi, const TickSet& t) {
  const QStringList old = axis.categoriesLabels();
  for (auto it = old.rbegin(); it != old.rend(); ++it) axis.remove(*it);
  axis.setRange(lo, hi);
  if (t.values.empty()) return;
  axis.setStartValue(t.values.front());
  for (size_t i = 0; i < t.values.size(); ++i) axis.append(t.labels[static_cast<int>(i)], t.values[i]);
}
}  // namespace

ResultChart::ResultChart(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->legend()->setVisible(false);
  // Below the plot: long element names take no width from the x axis.
  chart_->legend()->setAlignment(Qt::AlignBottom);
  x_.horizontal = true;
  for (Axis* a : {&x_, &y_}) {
    a->axis = new QCategoryAxis(chart_);
    a->axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart_->addAxis(a->axis, a->horizontal ? Qt::AlignBottom : Qt::AlignLeft);
  }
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

ResultChart::Range ResultChart::ShownRange() const { return {x_.shownLo, x_.shownHi, y_.shownLo, y_.shownHi}; }

void ResultChart::Given(Axis& a, double from, double to) {
  from = Bounded(from);
  to = Bounded(to);
  if (std::isnan(from)) from = to;
  if (std::isnan(to)) to = from;
  if (std::isnan(from)) from = to = 0;
  a.lo = std::min(from, to);
  a.hi = std::max(from, to);
  a.fromData = NoSpan(a.lo, a.hi);
}

void ResultChart::DataExtent(Axis& a) {
  a.anyData = false;
  for (const Element& e : elements_)
    for (const Point& p : e.Points) {
      const double v = a.horizontal ? p.x : p.y;
      if (!std::isfinite(v) || std::fabs(v) > kLargest) continue;
      a.dataLo = a.anyData ? std::min(a.dataLo, v) : v;
      a.dataHi = a.anyData ? std::max(a.dataHi, v) : v;
      a.anyData = true;
    }
}

void ResultChart::Show(Axis& a, bool force) {
  double lo = a.lo, hi = a.hi;
  if (a.fromData) {
    // Around the one value given, by a unit or a hundredth of it, and out
    // to every point with a margin, so none sits on the plot's edge.
    const double centre = (lo + hi) / 2, half = std::max(1.0, 0.01 * std::fabs(centre));
    lo = centre - half;
    hi = centre + half;
    if (a.anyData) {
      const double margin = 0.05 * (std::max(hi, a.dataHi) - std::min(lo, a.dataLo));
      if (a.dataLo <= lo) lo = a.dataLo - margin;
      if (a.dataHi >= hi) hi = a.dataHi + margin;
    }
  }
  const bool moved = lo != a.shownLo || hi != a.shownHi;
  a.shownLo = lo;
  a.shownHi = hi;
  Ticks(a, force || moved);
}

void ResultChart::Ticks(Axis& a, bool force) {
  // What two fifths of the chart leave a vertical axis's labels beside its
  // caption and paddings.
  const double labelWidth = 0.4 * chart_->size().width() - 2 * QFontMetrics(a.axis->titleFont()).height() - 20;
  const TickSet t = ChooseTicks(a.axis->labelsFont(), a.shownLo, a.shownHi, Room(a.horizontal), labelWidth,
                                a.horizontal);
  if (!force && t.labels == a.axis->categoriesLabels() && a.axis->min() == a.shownLo &&
      a.axis->max() == a.shownHi)
    return;
  PutTicks(*a.axis, a.shownLo, a.shownHi, t);
  Specks();
}

void ResultChart::FitAxes() {
  // The labels chosen change the plot area, which calls this again.
  if (fitting_) return;
  fitting_ = true;
  Ticks(x_, false);
  Ticks(y_, false);
  Specks();
  fitting_ = false;
}

QLineSeries* ResultChart::NewSeries() {
  auto* s = new QLineSeries(chart_);
  s->setMarkerSize(7);
  extents_.emplace_back();
  chart_->addSeries(s);
  s->attachAxis(x_.axis);
  s->attachAxis(y_.axis);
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
  extents_.clear();
  elements_.clear();
  elements_.emplace_back();
  series_.push_back(NewSeries());
  current_ = 0;
  Style(0);
  // An axis the points decided goes back to the value it was given.
  fitting_ = true;
  for (Axis* a : {&x_, &y_})
    if (a->fromData && a->anyData) {
      a->anyData = false;
      Show(*a, false);
    }
  fitting_ = false;
}

void ResultChart::SetXLabel(const std::string& caption) {
  xLabel_ = caption;
  x_.axis->setTitleText(Q(caption));
}

void ResultChart::SetYLabel(const std::string& caption) {
  yLabel_ = caption;
  y_.axis->setTitleText(Q(caption));
}

void ResultChart::SetRange(double xMin, double xMax, double yMin, double yMax) {
  range_ = {xMin, xMax, yMin, yMax};
  fitting_ = true;
  for (Axis* a : {&x_, &y_}) {
    Given(*a, a->horizontal ? xMin : yMin, a->horizontal ? xMax : yMax);
    DataExtent(*a);
    Show(*a, false);
  }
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
  Extent& e = extents_[static_cast<size_t>(element)];
  e.xLo = e.any ? std::min(e.xLo, x) : x;
  e.xHi = e.any ? std::max(e.xHi, x) : x;
  e.yLo = e.any ? std::min(e.yLo, y) : y;
  e.yHi = e.any ? std::max(e.yHi, y) : y;
  e.any = true;
  // An axis the points decide grows to a point beyond what it shows.
  fitting_ = true;
  for (Axis* a : {&x_, &y_}) {
    if (!a->fromData) continue;
    const double v = a->horizontal ? x : y;
    if (!std::isfinite(v) || std::fabs(v) > kLargest) continue;
    a->dataLo = a->anyData ? std::min(a->dataLo, v) : v;
    a->dataHi = a->anyData ? std::max(a->dataHi, v) : v;
    a->anyData = true;
    if (v <= a->shownLo || v >= a->shownHi) Show(*a, false);
  }
  fitting_ = false;
  Specks();
}

void ResultChart::Specks() {
  // A line of one point, of points all at one place, or one too short for
  // the axes shown, draws nothing or a speck: such an element shows its
  // points.
  constexpr double kSpeckPixels = 4;
  const double xPixels = Room(true) / (x_.shownHi - x_.shownLo), yPixels = Room(false) / (y_.shownHi - y_.shownLo);
  for (size_t i = 0; i < series_.size(); ++i) {
    const Extent& e = extents_[i];
    const bool speck = e.any && !((e.xHi - e.xLo) * xPixels >= kSpeckPixels) &&
                       !((e.yHi - e.yLo) * yPixels >= kSpeckPixels);
    if (series_[i]->pointsVisible() != speck) series_[i]->setPointsVisible(speck);
  }
}

void ResultChart::SetCaption(const std::string& caption) {
  caption_ = caption;
  chart_->setTitle(Q(caption));
  for (int i = 0; i < static_cast<int>(elements_.size()); ++i) Style(i);
}

}  // namespace platform
