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
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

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
  Range GetRange() const { return range_; }
  bool ElementsShown() const { return shown_; }

 private:
  QLineSeries* NewSeries();
  void Style(int element);
  void FitAxes();
  // The plot area's width or height in pixels, or a share of the chart's
  // before it is laid out.
  double Room(bool horizontal) const;

  std::vector<Element> elements_;
  std::vector<QLineSeries*> series_;
  int current_ = 0;
  std::string xLabel_, yLabel_, caption_;
  Range range_;
  bool shown_ = false;
  bool fitting_ = false;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QValueAxis* x_ = nullptr;
  QValueAxis* y_ = nullptr;
};

}  // namespace platform
