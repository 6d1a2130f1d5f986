#pragma once
// What the state-file procedures do to windows that are not part of this
// library: the calibration, cal kit, enhancement, display, time-domain and
// limit windows the refresh after a read fills, and the main window's
// redraw, colour scheme, marker window and timer. Each window installs its
// hooks when it is created; an unset hook does nothing, so the files are read
// and written the same way headless (tests, TavrinLink) as with the windows.
//
// The values that go into boxes come already formatted as the boxes show
// them. Status-bar panels go through MainStatusPanels() and Timer1 through
// Form1Host() (link/senders.h); the check boxes and options whose state the
// file itself holds go through FileControls() (filecontrols.h).
#include <array>
#include <functional>
#include <string>

#include "platform/state.h"

// One port's kit as the cal kit window shows it.
struct KitDisplayTexts {
  bool Male = false;        // Option2 / Option4 "Male", else Option1 / Option3 "Female"
  std::string ShortOffset;  // Text16 / Text17, mm, "#0.000"
  std::string OpenOffset;   // Text2 / Text8, mm, "#0.000"
  std::string OpenLoss;     // Text18 / Text21, "#0.00"
  std::string ShortLoss;    // Text19 / Text20, "#0.00"
  std::array<std::string, 4>
      CF;              // Text4..Text7 / Text9..Text12: C0..C3 in 1e-15, 1e-27, 1e-36, 1e-45
  std::string ShortL;  // Text13 / Text14, pH, "#0.00"
  bool LoadDataAvailable = false;  // Check1 / Check2
};

// The window steps of the refresh that follows a complete read, in the order
// they run.
struct StateRefreshHooks {
  // Calibration.Check3 cleared; when enhanced, ticked and Iso_Cal disabled.
  std::function<void(bool enhancedIsolation)> ShowEnhancedIsolation;
  // CalKitForm.Text1 / Text3 and Calibration.Text4 / Text5 (port 1 / 2).
  std::function<void(int port, const std::string& name)> ShowKitName;
  // The rest of one port's kit display in CalKitForm.
  std::function<void(int port, const KitDisplayTexts& kit)> ShowKitValues;
  // Calibration.Option9 "Non-insertable DUT (unknown thru cal)" selected; its Click runs.
  std::function<void()> SelectUnknownThruKind;
  // EnhancePara.InputSmoothing and InputAverages.
  std::function<void(const std::string& smoothing, const std::string& averages)>
      ShowSmoothingAndAverages;
  std::function<void(int index)> SelectBandwidth;  // EnhancePara.ListDwell
  std::function<void(const std::string& level)>
      ShowTestLevel;  // EnhancePara.Text2, Calibration.Text6
  std::function<void(const std::string& points)> ShowSmoothAperture;  // EnhancePara.SmoothAper
  std::function<void(const std::string& averages)> ShowAverages;      // EnhancePara.InputAverages
  std::function<void(int index)> SelectActiveChannel;                 // DisplayPara.ActChSel
  std::function<void(int channel)>
      ShowChannelDisplaySettings;                   // display dialog from GraphSetup(channel)
  std::function<void()> ShowActiveChannel;          // "Ch" n ", measuring " labels
  std::function<void(int index)> SelectPointCount;  // Calibration.PntsCombo
  // Calibration.Text1, Text2, Text3.
  std::function<void(const std::string& start, const std::string& stop, const std::string& step)>
      ShowPlanFrequencies;
  // TDR_Opts: "Option8", "Option7" or "Option6" (DC term); "Option1",
  // "Option2" or "Option3" (window); Text4 (Kaiser order); Text1, Text2.
  std::function<void(const std::string& option)> SelectTDOption;
  std::function<void(const std::string& order)> ShowKaiserOrder;
  std::function<void(const std::string& start, const std::string& stop)> ShowTimeAxis;
  std::function<void()> ReloadLimits;                 // NewLimitsSet refreshed, then LimitsReLoad
  std::function<void(int index)> SelectRefPlaneUnit;  // EnhancePara.ListRefPlaneInput
  std::function<void(const std::string& value)> ShowRefPlaneValue;  // EnhancePara.TimeInput
  std::function<std::string()> RefPlaneValueText;                   // what TimeInput holds
  // EnhancePara.Text6 and TDR_Freq_settings.Text7 (velocity factor);
  // TDR_Freq_settings.Text3 and EnhancePara.Text4 (dielectric constant).
  std::function<void(const std::string& velocity, const std::string& er)> ShowDielectric;
  // Calibration.Text7 enabled and Check2 ticked in CW mode, else disabled and cleared.
  std::function<void(bool cw)> ShowCwMode;
  std::function<void(bool ticked)> SetConvertToSysZoBox;  // EnhancePara.Check3; its Click runs
  std::function<void(const std::string& zo)> ShowSysZo;   // EnhancePara.Text1
  std::function<void(bool ticked)> SetExtZoMatchBox;      // EnhancePara.Check4
};

inline StateRefreshHooks& StateRefreshHost() { return platform::ModuleState<StateRefreshHooks>(); }

// The rest of the program that loading, saving, the defaults and the factory
// download call.
struct StateFileHooks {
  std::function<void(bool keepMarkers)> RedrawGraphs;
  std::function<void()> SetDefaultScheme;    // Form1.SetDefaultScheme
  std::function<void()> MarkersSetFormLoad;  // MarkersSet.Form_Load
  std::function<void()> Timer1Tick;          // the temperature timer's tick handler
  std::function<void()> CopyMarkerPoints;    // marker table points of graph 1 into MarkerSetup
  // Calibration.Option3 .. Option9 selected by number; its Click runs.
  std::function<void(int option)> SelectCalKind;
  std::function<void()> SetCalButtons;  // Calibration.SetCalButtons
  std::function<void()> RepaintCalibration;
  // Both kits in every box of the cal kit window, which is created if needed and repainted.
  std::function<void()> ShowCalKitValues;
  // Form1.PicGraph: persistent image, pixel scale, no border, cross-hair pointer.
  std::function<void()> PrepareGraphPicture;
  std::function<void(bool busy)> SetHourglass;     // false puts the remembered pointer back
  std::function<void(int percent)> FlashProgress;  // EEPROMdata.ProgressBar1
  std::function<void()> EndProgram;
};

inline StateFileHooks& StateFileHost() { return platform::ModuleState<StateFileHooks>(); }
