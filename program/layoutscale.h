#pragma once
// The main window's fixed layout and its scaling to the screen. The window is
// designed for 15360 x 11520 twips (1024 x 768 pixels at 15 twips a pixel);
// ScaleLayout enlarges it in proportion to the actual screen, never shrinking
// it. Positions and sizes are twips; a control's Left and Top are relative to
// its frame. Only the controls listed here move; the status bar, the menus
// and the fonts keep their design values.
#include <array>
#include <cstddef>

namespace layout {

inline constexpr double kTwipsPerPixel = 15;
inline constexpr double kDesignScreenWidth = 15360;   // twips
inline constexpr double kDesignScreenHeight = 11520;  // twips

struct Geometry {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
};

// In the order the scaling treats them.
enum Control : int {
  Measurement, StartMeasurement, StopMeasurement,
  AveragingCtrl, AverOff, AverOn,
  SmootCtrl, SmoothOff, SmoothOn,
  DisplaySelect, DisplayData, DisplayMem_Data, MemoryMath,
  TriggerSelect, FreeRun, PosTrigger, NegTrigger, ManTrigger, ManTrigButton,
  SetParameters, SetDisplay, SetEnhancement, SetCal, SetMemory,
  SetDomain, Cursors, LimiLines,
  PicGraph,
  kControlCount
};

struct ControlInfo {
  const char* name;     // the control's name (also its objectName)
  const char* caption;  // empty for none
  int frame;            // the frame it sits in, or -1 for the window itself
};

inline constexpr std::array<ControlInfo, kControlCount> kControls = {{
    {"Measurement", "Measurement", -1},
    {"StartMeasurement", "START", Measurement},
    {"StopMeasurement", "STOP", Measurement},
    {"AveragingCtrl", "Averaging", -1},
    {"AverOff", "Off", AveragingCtrl},
    {"AverOn", "On", AveragingCtrl},
    {"SmootCtrl", "Smoothing", -1},
    {"SmoothOff", "Off", SmootCtrl},
    {"SmoothOn", "On", SmootCtrl},
    {"DisplaySelect", "Display", -1},
    {"DisplayData", "Data", DisplaySelect},
    {"DisplayMem_Data", "Data and Memory", DisplaySelect},
    {"MemoryMath", "Memory Math", DisplaySelect},
    {"TriggerSelect", "Trigger", -1},
    {"FreeRun", "Free run", TriggerSelect},
    {"PosTrigger", "+Trigger", TriggerSelect},
    {"NegTrigger", "- Trigger", TriggerSelect},
    {"ManTrigger", "", TriggerSelect},
    {"ManTrigButton", "Manual", TriggerSelect},
    {"SetParameters", "Set Parameters", -1},
    {"SetDisplay", "Display", -1},
    {"SetEnhancement", "Enhancement", -1},
    {"SetCal", "Calibration", -1},
    {"SetMemory", "Memory", -1},
    {"SetDomain", "TD Options", SetParameters},
    {"Cursors", "Markers", SetParameters},
    {"LimiLines", "Limit Lines", SetParameters},
    {"PicGraph", "", -1},
}};

struct MainLayout {
  Geometry window;  // Left and Top unused: the window's position never changes
  std::array<Geometry, kControlCount> controls{};
  Geometry& operator[](Control c) { return controls[static_cast<std::size_t>(c)]; }
  const Geometry& operator[](Control c) const { return controls[static_cast<std::size_t>(c)]; }
};

// The layout as designed for 1024 x 768.
MainLayout DesignLayout();

// WinScaleX = width / 15360 and WinScaleY = height / 11520, in Singles.
struct ScreenFactors {
  float WinScaleX = 1;
  float WinScaleY = 1;
};
ScreenFactors ScreenFactorsOf(double screenWidthTwips, double screenHeightTwips);

// Scales the window and places the listed controls with X = WinScaleX and
// Y = WinScaleY, each raised to 1 when smaller. Sizes multiply the current
// ones, so a second run would enlarge again.
void ScaleLayout(MainLayout& layout, const ScreenFactors& factors);

// Twips to whole pixels, to nearest.
int ToPixels(double twips);

}  // namespace layout
