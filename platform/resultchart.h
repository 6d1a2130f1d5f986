#pragma once
// The result chart of the mixer and amplifier windows: a 2-D chart of
// numbered elements (lines of points), driven through these operations only:
// clear, the axis captions, the range, the colour and name of the current
// element, add an element, show the elements, plot a point on element k
// (from 0), and the chart caption.
//
// After a clear the chart holds one element, element 0, which is current;
// adding an element makes the new one current. Points are kept as plotted:
// one outside the range (an array not yet measured plots at -220 dB) stays
// in the element and is drawn clipped at the plot area's edge.
//
// What the axes show is the range given, put in order: a range given with
// its ends the other way round shows the same span. A range with no span
// (a one-step plan, equal ends) says only where the data are: that axis
// shows a span around the value, widened to take in every point plotted.
// Each axis labels its own ticks, every label distinct, with the decimals
// its step needs.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;

namespace platform {

class ResultChart : public QWidget {
 public:
  struct Point {
    double x, y;
  };
  struct Element {
    std::string Name;
    int32_t Colour = 0;  // RGB as the colour functions give it: r + 256 g + 65536 b
    std::vector<Point> Points;
  };
  struct Range {
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
  };

  explicit ResultChart(QWidget* parent = nullptr);

  void ClearGraph();
  void SetXLabel(const std::string& caption);
  void SetYLabel(const std::string& caption);
  void SetRange(double xMin, double xMax, double yMin, double yMax);
  void SetElementLineColor(int32_t rgb);
  void SetElementName(const std::string& name);
  void AddElement();
  // Shows the elements' names beside the plot; their lines are always drawn.
  void ShowElements(bool on);
  // Appends (x, y) to element `element`; an element not added is error 9.
  void PlotXY(double x, double y, int element);
  void SetCaption(const std::string& caption);

  // What the chart holds, for the windows' own readers and for tests.
  const std::vector<Element>& Elements() const { return elements_; }
  int CurrentElement() const { return current_; }
  const std::string& XLabel() const { return xLabel_; }
  const std::string& YLabel() const { return yLabel_; }
  const std::string& Caption() const { return caption_; }
  // The range as the window gave it.
  Range GetRange() const { return range_; }
  // The range the axes show (see above): always in order, with a span.
  Range ShownRange() const;
  bool ElementsShown() const { return shown_; }

 private:
  // One axis: the range given, put in order, and what it shows.
  struct Axis {
    QCategoryAxis* axis = nullptr;
    bool horizontal = false;
    double lo = 0, hi = 1;    // the range given, in order
    bool fromData = false;    // given without a span: the points decide
    double dataLo = 0, dataHi = 0;  // the points' extent along it, when any
    bool anyData = false;
    double shownLo = 0, shownHi = 1;
  };

  QLineSeries* NewSeries();
  void Style(int element);
  void FitAxes();
  void Given(Axis& a, double from, double to);
  // The shown range of the axis from what it was given and the points, and
  // its ticks for the room it has; `force` draws them again as they stand.
  void Show(Axis& a, bool force);
  void Ticks(Axis& a, bool force);
  void DataExtent(Axis& a);
  // Shows the points of an element whose line would be a speck.
  void Specks();
  // The plot area's width or height in pixels, or a share of the chart's
  // before it is laid out.
  double Room(bool horizontal) const;

  std::vector<Element> elements_;
  std::vector<QLineSeries*> series_;
  // Per element: the extent of its points, to tell a line from a speck.
  struct Extent {
    double xLo = 0, xHi = 0, yLo = 0, yHi = 0;
    bool any = false;
  };
  std::vector<Extent> extents_;
  int current_ = 0;
  std::string xLabel_, yLabel_, caption_;
  Range range_;
  bool shown_ = false;
  bool fitting_ = false;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  Axis x_, y_;
};

}  // namespace platform
