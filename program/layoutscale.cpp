#include "program/layoutscale.h"

#include <algorithm>
#include <cmath>

namespace layout {

MainLayout DesignLayout() {
  // Sized so that at the smallest screen (factors 1) every control lies
  // inside its frame and the frames, a tenth of a width apart, end before
  // "Set Parameters".
  MainLayout m;
  m.window = {0, 0, 15240, 11000};  // with its title bar within the screen
  auto set = [&m](Control c, double left, double top, double width, double height) {
    m[c] = {left, top, width, height};
  };
  set(Measurement, 360, 8280, 2520, 1800);
  set(StartMeasurement, 240, 480, 960, 960);
  set(StopMeasurement, 1320, 480, 960, 960);
  set(AveragingCtrl, 3120, 8280, 1040, 1800);
  set(AverOff, 240, 480, 520, 300);
  set(AverOn, 240, 960, 520, 300);
  set(SmootCtrl, 3978, 8280, 1040, 1800);
  set(SmoothOff, 240, 480, 520, 300);
  set(SmoothOn, 240, 840, 520, 300);
  set(DisplaySelect, 4836, 8280, 2590, 1800);
  set(DisplayData, 240, 360, 1560, 300);
  set(DisplayMem_Data, 240, 720, 2240, 300);
  set(MemoryMath, 240, 1080, 1560, 300);
  set(TriggerSelect, 7115, 8280, 1360, 1800);
  set(FreeRun, 350, 360, 960, 240);
  set(PosTrigger, 350, 600, 960, 240);
  set(NegTrigger, 350, 840, 960, 240);
  set(ManTrigger, 350, 1128, 240, 240);
  set(ManTrigButton, 662, 1128, 640, 300);
  set(SetParameters, 8520, 8280, 5760, 1800);
  set(SetDisplay, 8760, 8640, 1560, 480);
  set(SetEnhancement, 8760, 9240, 1560, 480);
  set(SetCal, 10440, 8640, 960, 480);
  set(SetMemory, 10440, 9240, 960, 480);
  set(SetDomain, 2880, 960, 1320, 480);
  set(Cursors, 4320, 360, 1320, 480);
  set(LimiLines, 4320, 960, 1320, 480);
  set(PicGraph, 360, 240, 14400, 7920);
  return m;
}

ScreenFactors ScreenFactorsOf(double screenWidthTwips, double screenHeightTwips) {
  return {static_cast<float>(screenWidthTwips / kDesignScreenWidth),
          static_cast<float>(screenHeightTwips / kDesignScreenHeight)};
}

void ScaleLayout(MainLayout& m, const ScreenFactors& factors) {
  const double X = std::max(factors.WinScaleX, 1.0f);
  const double Y = std::max(factors.WinScaleY, 1.0f);

  m.window.Width *= X;
  m.window.Height *= Y;

  // Width, Height, Left, Top, in that order, as each row of the table sets them.
  auto place = [&m](Control c, double widthFactor, double heightFactor, double left, double top) {
    Geometry& g = m[c];
    g.Width *= widthFactor;
    g.Height *= heightFactor;
    g.Left = left;
    g.Top = top;
  };
  // Each frame follows the previous one with a gap of a tenth of its scaled width.
  auto after = [&m](Control previous) { return m[previous].Left + 1.1 * m[previous].Width; };

  place(Measurement, X, Y, 360 * X, 8280 * Y);
  place(StartMeasurement, X, Y, 240 * X, 480 * Y);
  place(StopMeasurement, X, Y, 1320 * X, 480 * Y);
  place(AveragingCtrl, 0.75 * X, Y, 3120 * X, 8280 * Y);
  place(AverOff, X, Y, 240 * X, 480 * Y);
  place(AverOn, X, Y, 240 * X, 960 * Y);
  place(SmootCtrl, 0.75 * X, Y, after(AveragingCtrl), 8280 * Y);
  place(SmoothOff, X, Y, 240 * X, 480 * Y);
  place(SmoothOn, X, Y, 240 * X, 840 * Y);
  place(DisplaySelect, 0.8 * X, Y, after(SmootCtrl), 8280 * Y);
  place(DisplayData, X, Y, 240 * X, 360 * Y);
  place(DisplayMem_Data, 0.8 * X, Y, 240 * X, 720 * Y);
  place(MemoryMath, X, Y, 240 * X, 1080 * Y);

  Geometry& trigger = m[TriggerSelect];
  trigger.Width *= X;
  trigger.Height = m[DisplaySelect].Height;
  trigger.Left = after(DisplaySelect);
  trigger.Top = m[DisplaySelect].Top;

  // The trigger options keep their widths and are set Left, Height, Top. Only
  // "Free run" scales its height by Y; the others by X.
  Geometry& freeRun = m[FreeRun];
  freeRun.Left = 350 * X;
  freeRun.Height *= Y;
  freeRun.Top = 360 * Y;
  auto stack = [&m, X](Control c, Control above, double gapFactor) {
    Geometry& g = m[c];
    g.Left = m[FreeRun].Left;
    g.Height *= X;
    g.Top = m[above].Top + gapFactor * g.Height;
  };
  stack(PosTrigger, FreeRun, 1);
  stack(NegTrigger, PosTrigger, 1);
  stack(ManTrigger, NegTrigger, 1.2);
  Geometry& manual = m[ManTrigButton];
  manual.Left = m[ManTrigger].Left + 1.3 * m[ManTrigger].Width;
  manual.Height *= 1 + 0.3 * (X - 1);
  manual.Top = m[ManTrigger].Top;

  place(SetParameters, X, Y, 8520 * X, 8280 * Y);
  place(SetDisplay, X, Y, 8760 * X, 8640 * Y);
  place(SetEnhancement, X, Y, 8760 * X, 9240 * Y);
  place(SetCal, X, Y, 10440 * X, 8640 * Y);
  place(SetMemory, X, Y, 10440 * X, 9240 * Y);
  place(SetDomain, X, Y, 2880 * X, 960 * Y);
  place(Cursors, X, Y, 4320 * X, 360 * Y);
  place(LimiLines, X, Y, 4320 * X, 960 * Y);
  place(PicGraph, X, Y, 360 * X, 240 * Y);
}

int ToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

}  // namespace layout
