#pragma once
// The conversion-loss window's state: the plan points, the plan store, the
// mode and progress flags, the standards' readings, the error terms, the
// per-point measurement arrays and the chart settings. The window holds it
// (MixerForm1 derives from it), so it survives hiding the window. The
// fields are in the order the mixer calibration file carries them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/state.h"

inline constexpr int kMixMaxPoints = 201;
inline constexpr double kMixRxOffsetHz = 1337500;  // receiver LO above the tuned frequency
inline constexpr double kMixLowFreqHz = 900000;    // at or below: block readings ("Yu")

// One frequency point of a mixer plan.
struct MixPlanPoint {
  double SweepFreq = 0;  // Hz, = RFFreq
  double LOFreq = 0;     // Hz, sent to the LO source
  double RxFreq = 0;     // Hz, IFFreq + 1337500
  double RFFreq = 0;     // Hz, port 1 stimulus (mixer RF port)
  double IFFreq = 0;     // Hz, measured at port 2
  double LOFreq2 = 0;    // copy of LOFreq
  int16_t RFLowFlag = 0;  // 1 when RFFreq <= 900 kHz
  int16_t IFLowFlag = 0;  // 1 when IFFreq <= 900 kHz
  int16_t PlanSpare1 = 0, PlanSpare2 = 0;  // carried by the file only
  double RFPortVolts = 0;  // V RMS at the RF test port (level calibration)
  double IFPortVolts = 0;  // V RMS at the IF frequency (level calibration)
  double ThruRefMag = 0;   // |b2| at IFFreq of the through step
  double CalRefRe = 0, CalRefIm = 0;  // reference receiver at RFFreq, level calibration
};

using MixArray = std::array<double, kMixMaxPoints>;

// A complex per-point array as the file keeps it: real and imaginary parts.
struct MixComplexArray {
  MixArray re{}, im{};
};

// One set of one-port error terms, per point, and the file's two spare
// values per point, which only the calibration file carries.
struct MixErrTermSet {
  MixComplexArray e11, e22, e121;
  MixComplexArray A, B;
};

struct MixerForm1Data {
  // --- plan store ---
  std::array<MixPlanPoint, kMixMaxPoints> MixPlan{};  // plan point n is MixPlan[n - 1]
  int16_t MixPointCount = 0;
  double MixRFStart = 0, MixRFStop = 0, MixLOStart = 0, MixLOStop = 0, MixIFStart = 0,
         MixIFStop = 0;  // Hz
  double MixStep = 0;    // Hz, whole
  float MixLOLevel = 0;  // dBm
  int16_t MixModeFixedIF = 0, MixModeVarLO = 0, MixModeFixedLO = 0;
  int16_t MixPlanSet = 0;

  // --- progress flags (-1 true, 0 false) ---
  int16_t MixShortDone = 0, MixOpenDone = 0, MixLoadDone = 0, MixThruDone = 0;
  int16_t MixReflApplied = 0, MixPowerCalDone = 0;

  // --- raw readings of the standards (index = point - 1) ---
  // Port 1 at RF and at IF (forward), by the standard on port 1.
  MixComplexArray P1RFShort, P1RFOpen, P1RFLoad, P1RFThru;
  MixComplexArray P1IFShort, P1IFOpen, P1IFLoad, P1IFThru;  // P1IFThru: b1/a1 of the thru
  // Port 2 at IF (reverse), by the standard on port 2: the open of the
  // first short/open run, the short of the second, the load, the thru.
  MixComplexArray P2IFOpen, P2IFShort, P2IFLoad, P2IFThru;

  // --- error terms: port 1 at RF, port 1 at IF, port 2 at IF ---
  MixErrTermSet ErrP1RF, ErrP1IF, ErrP2IF;

  // --- measurement arrays, in the file's order ---
  MixArray MixF1{}, MixF2{}, MixIFMag{}, MixF3{}, MixF4{}, MixConvLoss{};
  MixComplexArray MixPwrCalRFGamma, MixPwrCalIFGamma, MixRFGamma, MixIFGamma;

  // --- chart settings ---
  double Graph1XMin = 0, Graph1XMax = 0, Graph1YMin = 0, Graph1YMax = 0;
  double Graph2XMin = 0, Graph2XMax = 0, Graph2YMin = 0, Graph2YMax = 0;
  std::string MixLOCaption;
};

// The hook of the window built later: the mixer measurement chooser
// (MixerForm0, hidden with this window). Unset hooks do nothing.
struct MixerForm1Hooks {
  std::function<void()> HideChooser;
};
inline MixerForm1Hooks& MixerForm1Host() { return platform::ModuleState<MixerForm1Hooks>(); }
