/*
 * Lays out a graph on the picture and draws its frame there. DrawGraphFrame gets the plot
 * rectangle from SetGraphLayout, stores it in the shared plot state and in the graph's
 * PlotContext, then draws a rectangular, Smith or polar frame by the context's flags, which must
 * be set beforehand. Positions are fixed shares of the picture's width and height, so the layout
 * follows its size. Pen, colour and font live on the picture and carry over from one helper to the
 * next, so the order of calls decides how each line and text looks.
 */
#include "graph/graphframe.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "state/graphsettings.h"

namespace {

using platform::PictureBox;

PixelRect PictureRect(const PictureBox& pic) {
  return {rt::CLng(pic.ScaleLeft()), rt::CLng(pic.ScaleTop()),
          rt::CLng(pic.ScaleLeft() + pic.ScaleWidth()), rt::CLng(pic.ScaleTop() + pic.ScaleHeight())};
}

// Font sizes grow with the screen; the bound keeps them from outgrowing the
// graphs on large screens.
double BoundedSize(float size, int bound) { return std::min<double>(rt::Int(size), bound); }

// Draws ten columns, and as many rows as GraphYDivisions says; the loops leave out the outer
// edges, which the rectangle covers. The outline uses the line style the caller set, so the grid
// style is applied only after it. With one division or fewer the row loop does not run, so a zero
// is never divided by.
void RectangularFrame(PictureBox& d, const PixelRect& r, double w, double h) {
  const GraphPlotState& s = GraphPlot();
  d.ForeColor = DisplayColours().OutlineColour;
  d.Rectangle(r.Left, r.Top, rt::CLng(r.Left + w), rt::CLng(r.Top + h));
  ApplyLineStyle(d, s.GridLineStyle);
  for (int i = 1; i <= 9; ++i) {
    int32_t x = rt::CLng(r.Left + w * i / 10);
    d.MoveToEx(x, r.Top);
    d.LineTo(x, rt::CLng(r.Top + h));
  }
  const int ydiv = Graphs().GraphYDivisions;
  for (int i = 1; i <= ydiv - 1; ++i) {
    int32_t y = rt::CLng(r.Top + i * h / ydiv);
    d.MoveToEx(r.Left, y);
    d.LineTo(rt::CLng(r.Left + w), y);
  }
  // Leaves black and solid behind, so that later drawing does not inherit the grid pen.
  d.ForeColor = 0;
  d.DrawStyle = platform::vbSolid;
}

void PrintAt(PictureBox& d, double x, double y, const char* text) {
  d.CurrentX = x;
  d.CurrentY = y;
  d.Print(text);
}

void EllipseBox(PictureBox& d, double l, double t, double r, double b) {
  d.Ellipse(rt::CLng(l), rt::CLng(t), rt::CLng(r), rt::CLng(b));
}

// cx, cy is the chart's centre and R its outer radius. A resistance circle r has radius R / (1 +
// r) and its right edge at cx + R: with R = 100, r = 1 reaches from the centre to the right edge
// and 50 up and down, while r = 0.2 starts about 67 left of the centre.
void SmithChart(PictureBox& d, double cx, double cy, double R) {
  const GraphPlotState& s = GraphPlot();
  ApplyLineStyle(d, s.OutlineLineStyle);
  EllipseBox(d, cx - R, cy - R, cx + R, cy + R);
  // Sets only the start point; the axis itself is drawn by LineTo, after the change to the grid
  // style.
  d.MoveToEx(rt::CLng(cx - R), rt::CLng(cy));
  ApplyLineStyle(d, s.GridLineStyle);
  d.LineTo(rt::CLng(cx + R), rt::CLng(cy));

  // Reactance labels round the outer circle, in the grid colour. The angles
  // are where the circles x = 5, 2 and 1 meet it, 2*atan(1/x) to four
  // decimals; 0.5 and 0.2 take the mirrored point.
  struct Label {
    const char* text;
    // Radians from the right end of the axis. Kinds 6 to 9 subtract the cosine part and so land on
    // the left half.
    double theta;
    // Picks the case below that shifts the text clear of the circle, in shares of its own width
    // and height.
    int kind;
  };
  static constexpr Label kLabels[] = {
      {"0", 0, 0},          {"5", 0.3948, 1},     {"-5", 0.3948, 2},  {"2", 0.9273, 3},
      {"-2", 0.9273, 4},    {"1", 1.5708, 3},     {"-1", 1.5708, 5},  {".5", 0.9273, 6},
      {"-.5", 0.9273, 7},   {".2", 0.3948, 8},    {"-.2", 0.3948, 9},
  };
  for (const Label& l : kLabels) {
    const double tw = d.TextWidth(l.text), th = d.TextHeight(l.text);
    // Pixel rows grow downwards, so subtracting sn goes up, to the positive reactances. With R =
    // 100 the label "2" has c = 60 and sn = 80: its point is 60 right of and 80 above the centre,
    // and ".5" takes the point 60 to the left.
    const double c = R * std::cos(l.theta), sn = R * std::sin(l.theta);
    switch (l.kind) {
      case 0: PrintAt(d, cx - R - 1.5 * tw, cy - th / 2, l.text); break;
      case 1: PrintAt(d, cx + c + 0.5 * tw, cy - sn - th / 2, l.text); break;
      case 2: PrintAt(d, cx + c + 0.25 * tw, cy + sn - th / 4, l.text); break;
      case 3: PrintAt(d, cx + c, cy - sn - th, l.text); break;
      case 4: PrintAt(d, cx + c, cy + sn, l.text); break;
      case 5: PrintAt(d, cx + c - tw / 2, cy + sn + th / 10, l.text); break;
      case 6: PrintAt(d, cx - c - tw, cy - sn - th, l.text); break;
      case 7: PrintAt(d, cx - c - tw, cy + sn + th / 6, l.text); break;
      case 8: PrintAt(d, cx - c - 1.5 * tw, cy - sn - th / 1.5, l.text); break;
      default: PrintAt(d, cx - c - 1.3 * tw, cy + sn - th / 6, l.text); break;
    }
  }

  // Constant-resistance circles, all touching the open-circuit point.
  for (double r : {5.0, 2.0, 1.0, 0.5, 0.2})
    EllipseBox(d, cx + R * (r - 1) / (r + 1), cy - R / (1 + r), cx + R, cy + R / (1 + r));

  // Constant-reactance arcs, ending on the outer circle and the r = 5 circle.
  struct Arc {
    // Signed reactance. The arc's centre lies R / x above the right end of the axis, or below it
    // for a negative x, and its radius is R / |x|: for R = 100 and x = 2 both are 50.
    double x;
    // Radians, counterclockwise from the right. Positive arcs start on the outer circle and
    // negative ones end there: for x = 1 the start 3.15 is about pi, the arc's leftmost point,
    // which is the top of the chart. The arcs for 5 and -5 run on to the right end of the axis.
    float start, end;
  };
  static constexpr Arc kArcs[] = {
      {5, 1.9656f, 4.71239f},  {-5, 1.5708f, 4.3176f},  {2, 2.4981f, 4.0689f},
      {-2, 2.2143f, 3.7851f},  {1, 3.15f, 4.382f},      {-1, 1.9012f, 3.14159f},
      {0.5, 3.7851f, 4.5461f}, {-0.5, 1.7371f, 2.4981f}, {0.2, 4.3176f, 4.6457f},
      {-0.2, 1.6375f, 1.9656f},
  };
  for (const Arc& a : kArcs)
    d.Circle(cx + R, cy - R / a.x, R / std::abs(a.x), std::nullopt, a.start, a.end);

  d.ForeColor = 0;
  d.DrawStyle = platform::vbSolid;
}

void PolarChart(PictureBox& d, double cx, double cy, double R) {
  const GraphPlotState& s = GraphPlot();
  // The rings are one division apart, in the outline pen.
  ApplyLineStyle(d, s.OutlineLineStyle);
  // With R = 100 the rings have radii 100, 80, 60, 40 and 20.
  for (double f : {1.0, 0.8, 0.6, 0.4, 0.2})
    EllipseBox(d, cx - f * R, cy - f * R, cx + f * R, cy + f * R);

  d.MoveToEx(rt::CLng(cx - R), rt::CLng(cy));
  ApplyLineStyle(d, s.GridLineStyle);
  d.LineTo(rt::CLng(cx + R), rt::CLng(cy));
  // 0.7071 is the sine and cosine of 45 degrees, so the diagonals end on the outer ring.
  const double diag = 0.7071 * R;
  d.MoveToEx(rt::CLng(cx), rt::CLng(cy - R));
  d.LineTo(rt::CLng(cx), rt::CLng(cy + R));
  d.MoveToEx(rt::CLng(cx - diag), rt::CLng(cy - diag));
  d.LineTo(rt::CLng(cx + diag), rt::CLng(cy + diag));
  d.MoveToEx(rt::CLng(cx - diag), rt::CLng(cy + diag));
  d.LineTo(rt::CLng(cx + diag), rt::CLng(cy - diag));

  // Angle labels, measured on "0", "1" and "-1".
  const double tw0 = d.TextWidth("0"), th0 = d.TextHeight("0");
  // Three and a half digit widths make room for the three digits and a small gap.
  PrintAt(d, cx - R - 3.5 * tw0, cy - th0 / 2, "180");
  PrintAt(d, cx + R + 0.5 * tw0, cy - th0 / 2, "0");
  const double tw1 = d.TextWidth("1"), th1 = d.TextHeight("1");
  // 1.5708 is a quarter turn, so the cosine part all but vanishes and the label stands over the
  // top of the vertical axis.
  PrintAt(d, cx + R * std::cos(1.5708) - tw1, cy - R * std::sin(1.5708) - th1, "90");
  const double twm = d.TextWidth("-1"), thm = d.TextHeight("-1");
  PrintAt(d, cx + R * std::cos(1.5708) - twm / 2, cy + R * std::sin(1.5708) + thm / 10, "-90");
  // The pen stays the grid pen.
}

}  // namespace

// A 1000 by 600 picture at the origin gives left 830, top 50, right 980 and bottom 573.
PixelRect MarkerBoxRect(const PixelRect& picture) {
  const double L = picture.Left, T = picture.Top, Rt = picture.Right, B = picture.Bottom;
  const double W = Rt - L, H = B - T;
  return {rt::CLng(L + 0.83 * W), rt::CLng(T + 0.083 * H), rt::CLng(Rt - 0.02 * W),
          rt::CLng(B - 0.045 * H)};
}

// At a scale of 1.5 the wide layouts get 15, cut to 14, and the quarters get 9.
double GraphFontSize(int position) {
  const float winScaleY = HostWinScaleY();
  if (position == 0 || position == 2 || position == 5) return BoundedSize(10 * winScaleY, 14);
  return BoundedSize(6 * winScaleY, 12);
}

// The shares are chosen to add up. Without the marker box, four margins mQ and two widths wQ fill
// the whole width; with it they end at 0.83, where MarkerBoxRect begins. The lower half ends at
// about 0.955 of the height, level with the full-size plot.
void SetGraphLayout(PictureBox& pic, PixelRect& rect, int position, bool markerBox) {
  rect = PictureRect(pic);
  const double L = rect.Left, T = rect.Top;
  const double W = rect.Right - rect.Left, H = rect.Bottom - rect.Top;
  // Set before the switch, so that an unknown position still leaves a defined font along with the
  // whole picture.
  pic.FontSize = GraphFontSize(1);

  const double mL = 0.037 * W;
  const double wF = (markerBox ? 0.7556 : 0.9259) * W;
  const double mQ = (markerBox ? 0.0241 : 0.0278) * W;
  const double wQ = (markerBox ? 0.3667 : 0.4444) * W;
  const double mT = 0.08276 * H;
  const double hF = 0.8724 * H;
  const double hH = 0.3724 * H;
  const double gLower = 0.04483 * H;
  const double gQuadrant = markerBox ? 0.0241 * H : gLower;

  double left, top, width, height;
  switch (position) {
    case 0: left = L + mL; top = T + mT; width = wF; height = hF; break;
    case 1: left = L + mQ; top = T + mT; width = wQ; height = hH; break;
    case 3: left = L + 3 * mQ + wQ; top = T + mT; width = wQ; height = hH; break;
    case 4: left = L + mQ; top = T + 2 * mT + gQuadrant + hH; width = wQ; height = hH; break;
    case 6: left = L + 3 * mQ + wQ; top = T + 2 * mT + gQuadrant + hH; width = wQ; height = hH; break;
    case 2: left = L + mL; top = T + mT; width = wF; height = hH; break;
    case 5: left = L + mL; top = T + 2 * mT + gLower + hH; width = wF; height = hH; break;
    default: return;
  }
  rect.Left = rt::CLng(left);
  rect.Top = rt::CLng(top);
  rect.Right = rt::CLng(rect.Left + width);
  rect.Bottom = rt::CLng(rect.Top + height);
  pic.FontSize = GraphFontSize(position);
}

void DrawGraphFrame(PictureBox& d, int graph, int position, bool markerBox) {
  GraphPlotState& s = GraphPlot();
  PlotContext& context = PlotContextOf(graph);
  ApplyLineStyle(d, s.OutlineLineStyle);
  const float winScaleY = HostWinScaleY();
  // The heading font grows with the square of the scale: 10 at scale 1, and 14 cut to 12 at scale
  // 1.2.
  d.FontSize = BoundedSize(10 * winScaleY * winScaleY, 12);

  const PixelRect picture = PictureRect(d);
  s.GraphPixelRect = picture;
  const double L = picture.Left, T = picture.Top, Rt = picture.Right, B = picture.Bottom;
  const double W = Rt - L, H = B - T;
  s.MarkerBoxShown = false;
  if (markerBox) {
    s.MarkerBoxShown = true;
    const PixelRect box = MarkerBoxRect(picture);
    d.Rectangle(box.Left, box.Top, box.Right, box.Bottom);
    d.ForeColor = DisplayColours().GraphTextColour;
    // Repeats the left and top shares of MarkerBoxRect to sit on the box's upper edge, so the two
    // must change together. It must be printed before SetGraphLayout changes the font.
    PrintAt(d, L + 0.83 * W, T + 0.083 * H - d.TextHeight("MARKERS"), "MARKERS");
  }

  SetGraphLayout(d, s.GraphPixelRect, position, markerBox);
  // A reference to the shared rectangle, which by now holds the plot area instead of the whole
  // picture.
  const PixelRect& r = s.GraphPixelRect;
  context.Left = r.Left;
  context.Top = r.Top;
  context.Right = r.Right;
  context.Bottom = r.Bottom;
  context.Position = rt::CInt(position);

  const double w = r.Right - r.Left, h = r.Bottom - r.Top;
  const double cx = r.Left + w / 2, cy = r.Top + h / 2;
  // Smith wins if both flags are set. The round charts take half the plot's height as radius,
  // whatever its width.
  if (!context.IsSmith && !context.IsPolar) RectangularFrame(d, r, w, h);
  else if (context.IsSmith) SmithChart(d, cx, cy, h / 2);
  else PolarChart(d, cx, cy, h / 2);
}
