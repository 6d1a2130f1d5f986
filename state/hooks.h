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

// The window steps of the refresh that follows a complete read, one group per
// window. A window fills its own group when it is created and empties it when
// it goes, so windows never overwrite each other's hooks.
struct StateRefreshHooks {
  struct CalibrationSteps {  // Calibration
    // Check3 cleared; when enhanced, ticked and Iso_Cal disabled.
    std::function<void(bool enhancedIsolation)> ShowEnhancedIsolation;
    std::function<void(int port, const std::string& name)> ShowKitName;  // Text4 / Text5
    // Option9 "Non-insertable DUT (unknown thru cal)" selected; its Click runs.
    std::function<void()> SelectUnknownThruKind;
    std::function<void(const std::string& level)> ShowTestLevel;  // Text6
    std::function<void(int index)> SelectPointCount;              // PntsCombo
    // Text1, Text2, Text3.
    std::function<void(const std::string& start, const std::string& stop, const std::string& step)>
        ShowPlanFrequencies;
    // Text7 enabled and Check2 ticked in CW mode, else disabled and cleared.
    std::function<void(bool cw)> ShowCwMode;
  } Calibration;

  struct CalKitFormSteps {                                               // CalKitForm
    std::function<void(int port, const std::string& name)> ShowKitName;  // Text1 / Text3
    // The port's kit in force into its boxes (port 1 with "Thru length"),
    // formatted by the window itself, as after its own loads.
    std::function<void(int port)> ShowKitValues;
  } CalKitForm;

  struct EnhanceParaSteps {  // EnhancePara
    std::function<void(const std::string& smoothing, const std::string& averages)>
        ShowSmoothingAndAverages;                                 // InputSmoothing, InputAverages
    std::function<void(int index)> SelectBandwidth;               // ListDwell
    std::function<void(const std::string& level)> ShowTestLevel;  // Text2
    std::function<void(const std::string& points)> ShowSmoothAperture;  // SmoothAper
    std::function<void(const std::string& averages)> ShowAverages;      // InputAverages
    std::function<void(int index)> SelectRefPlaneUnit;                  // ListRefPlaneInput
    std::function<void(const std::string& value)> ShowRefPlaneValue;    // TimeInput
    std::function<std::string()> RefPlaneValueText;                     // what TimeInput holds
    // Text6 (velocity factor) and Text4 (dielectric constant).
    std::function<void(const std::string& velocity, const std::string& er)> ShowDielectric;
    std::function<void(bool ticked)> SetConvertToSysZoBox;  // Check3; its Click runs
    std::function<void(const std::string& zo)> ShowSysZo;   // Text1
    std::function<void(bool ticked)> SetExtZoMatchBox;      // Check4
  } EnhancePara;

  struct DisplayParaSteps {                              // DisplayPara
    std::function<void(int index)> SelectActiveChannel;  // ActChSel
    std::function<void(int channel)>
        ShowChannelDisplaySettings;  // its controls from GraphSetup(channel)
    // After the four fills: the controls show the selected channel's graph
    // again, so that Apply writes that graph's own record back.
    std::function<void()> ShowSelectedChannel;
  } DisplayPara;

  struct MarkerSteps {
    std::function<void()> ShowActiveChannel;  // "Ch" n ", measuring " labels
  } Markers;

  struct TDROptsSteps {  // TDR_Opts
    // "Option8", "Option7", "Option6" or "Option9" (DC term); "Option1", "Option2" or
    // "Option3" (window); its Click runs.
    std::function<void(const std::string& option)> SelectTDOption;
    std::function<void(const std::string& order)> ShowKaiserOrder;  // Text4
    std::function<void(const std::string& start, const std::string& stop)>
        ShowTimeAxis;  // Text1, Text2
    std::function<void(const std::string& ohms)> ShowTermination;  // Text3
  } TDR_Opts;

  struct TDRFreqSettingsSteps {  // TDR_Freq_settings
    // Text7 (velocity factor) and Text3 (dielectric constant).
    std::function<void(const std::string& velocity, const std::string& er)> ShowDielectric;
  } TDR_Freq_settings;

  struct NewLimitsSetSteps {             // NewLimitsSet
    std::function<void()> ReloadLimits;  // the window created if needed, then LimitsReLoad
  } NewLimitsSet;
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
