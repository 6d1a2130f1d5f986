#pragma once
// Calibration arrays and state: the error terms the sweep engine applies to
// every point, the raw standard measurements the steps collect, the backup of
// the terms of the last applied calibration with the plan they belong to, and
// the flags that say which calibration is in force. Reached through Cal().
//
// Every per-point array holds sweep point n (from 1) at index n - 1. The
// tables are several megabytes and live in the heap-allocated module state.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rterror.h"
#include "platform/state.h"
#include "state/sweepplan.h"

// One Double per sweep point, contiguous, indices 0..10000.
using PointArray = std::array<double, kMaxPoints>;

// A complex per-point quantity: its real and imaginary arrays.
struct ComplexPoints {
  PointArray& Re;
  PointArray& Im;
};
struct ConstComplexPoints {
  const PointArray& Re;
  const PointArray& Im;
};

// Numbers of the error-term arrays. Files, the backup and every caller that
// names a term by number use these. Note 12..17: the three port-1 terms as
// three real parts followed by three imaginary parts; every other complex term
// is a (real, imaginary) pair of neighbouring numbers.
namespace term {
enum Index : int {
  ETTRe = 0, ETTIm = 1,                 // forward transmission tracking (raw thru S21 before the solver)
  EXRe = 2, EXIm = 3,                   // forward isolation in use (raw isolation before the solver)
  EXStoredRe = 4, EXStoredIm = 5,       // D, stored forward isolation
  EXC1Re = 6, EXC1Im = 7,               // C1, applied to the port-1 reflection
  EXC2Re = 8, EXC2Im = 9,               // C2, applied to the port-2 reflection
  ELRe = 10, ELIm = 11,                 // forward load match
  EDRe = 12, ERTRe = 13, ESRe = 14,     // port-1 directivity, reflection tracking, source match
  EDIm = 15, ERTIm = 16, ESIm = 17,
  ETTRevRe = 18, ETTRevIm = 19,         // ETT' (raw thru S12 before the solver)
  EXRevRe = 20, EXRevIm = 21,           // EX'
  EXStoredRevRe = 22, EXStoredRevIm = 23,  // D'
  EXC1RevRe = 24, EXC1RevIm = 25,       // C1'
  EXC2RevRe = 26, EXC2RevIm = 27,       // C2'
  ELRevRe = 28, ELRevIm = 29,           // EL'
  EDRevRe = 30, EDRevIm = 31,           // ED', port-2 directivity
  ESRevRe = 32, ESRevIm = 33,           // ES', port-2 source match
  ERTRevRe = 34, ERTRevIm = 35,         // ERT', port-2 reflection tracking
  UTTerm36 = 36,                        // unknown-thru model, 36..53 (below)
  UTTerm53 = 53,
};
inline constexpr int kCount = 54;
inline constexpr int kDefaulted = 36;  // terms 0..35 are reset by the defaults
}  // namespace term

// Per-point tables of N arrays; a number from outside (file, user) is checked.
template <int N>
class PointTable {
 public:
  static constexpr int kArrays = N;
  // Raises a subscript error outside 0..N-1.
  PointArray& operator[](int k) { return rows_[Check(k)]; }
  const PointArray& operator[](int k) const { return rows_[Check(k)]; }

 protected:
  static int Check(int k) {
    if (k < 0 || k >= N) rt::Raise(rt::ErrSubscript);
    return k;
  }
  std::array<PointArray, N> rows_{};
};

// The 54 error-term arrays, one table, with the names the terms carry.
class ErrorTermTable : public PointTable<term::kCount> {
 public:
#define KX_TERM_ARRAY(name)                                   \
  PointArray& name() { return rows_[term::name]; }             \
  const PointArray& name() const { return rows_[term::name]; }
  KX_TERM_ARRAY(ETTRe) KX_TERM_ARRAY(ETTIm) KX_TERM_ARRAY(EXRe) KX_TERM_ARRAY(EXIm)
  KX_TERM_ARRAY(EXStoredRe) KX_TERM_ARRAY(EXStoredIm) KX_TERM_ARRAY(EXC1Re)
  KX_TERM_ARRAY(EXC1Im) KX_TERM_ARRAY(EXC2Re) KX_TERM_ARRAY(EXC2Im) KX_TERM_ARRAY(ELRe)
  KX_TERM_ARRAY(ELIm) KX_TERM_ARRAY(EDRe) KX_TERM_ARRAY(ERTRe) KX_TERM_ARRAY(ESRe)
  KX_TERM_ARRAY(EDIm) KX_TERM_ARRAY(ERTIm) KX_TERM_ARRAY(ESIm) KX_TERM_ARRAY(ETTRevRe)
  KX_TERM_ARRAY(ETTRevIm) KX_TERM_ARRAY(EXRevRe) KX_TERM_ARRAY(EXRevIm)
  KX_TERM_ARRAY(EXStoredRevRe) KX_TERM_ARRAY(EXStoredRevIm) KX_TERM_ARRAY(EXC1RevRe)
  KX_TERM_ARRAY(EXC1RevIm) KX_TERM_ARRAY(EXC2RevRe) KX_TERM_ARRAY(EXC2RevIm)
  KX_TERM_ARRAY(ELRevRe) KX_TERM_ARRAY(ELRevIm) KX_TERM_ARRAY(EDRevRe)
  KX_TERM_ARRAY(EDRevIm) KX_TERM_ARRAY(ESRevRe) KX_TERM_ARRAY(ESRevIm)
  KX_TERM_ARRAY(ERTRevRe) KX_TERM_ARRAY(ERTRevIm)
#undef KX_TERM_ARRAY

  // Unknown-thru model arrays by number, 36..53; raises a subscript error otherwise.
  PointArray& UTTerm(int k);
  const PointArray& UTTerm(int k) const;

  // Complex views. ED, ERT and ES take their parts from the 12..17 split.
#define KX_TERM_PAIR(name, re, im)                                         \
  ComplexPoints name() { return {rows_[re], rows_[im]}; }                   \
  ConstComplexPoints name() const { return {rows_[re], rows_[im]}; }
  KX_TERM_PAIR(ETT, term::ETTRe, term::ETTIm)
  KX_TERM_PAIR(EX, term::EXRe, term::EXIm)
  KX_TERM_PAIR(EXStored, term::EXStoredRe, term::EXStoredIm)
  KX_TERM_PAIR(EXC1, term::EXC1Re, term::EXC1Im)
  KX_TERM_PAIR(EXC2, term::EXC2Re, term::EXC2Im)
  KX_TERM_PAIR(EL, term::ELRe, term::ELIm)
  KX_TERM_PAIR(ED, term::EDRe, term::EDIm)
  KX_TERM_PAIR(ERT, term::ERTRe, term::ERTIm)
  KX_TERM_PAIR(ES, term::ESRe, term::ESIm)
  KX_TERM_PAIR(ETTRev, term::ETTRevRe, term::ETTRevIm)
  KX_TERM_PAIR(EXRev, term::EXRevRe, term::EXRevIm)
  KX_TERM_PAIR(EXStoredRev, term::EXStoredRevRe, term::EXStoredRevIm)
  KX_TERM_PAIR(EXC1Rev, term::EXC1RevRe, term::EXC1RevIm)
  KX_TERM_PAIR(EXC2Rev, term::EXC2RevRe, term::EXC2RevIm)
  KX_TERM_PAIR(ELRev, term::ELRevRe, term::ELRevIm)
  KX_TERM_PAIR(EDRev, term::EDRevRe, term::EDRevIm)
  KX_TERM_PAIR(ESRev, term::ESRevRe, term::ESRevIm)
  KX_TERM_PAIR(ERTRev, term::ERTRevRe, term::ERTRevIm)
  // Unknown-thru model, stored in the order A11, A21, A22, A12, B11, B21,
  // B22, B12, K: A is the cascade matrix of the port-1 error box, B the one
  // applied on the port-2 side, K the transmission factor of the thru.
  KX_TERM_PAIR(A11, 36, 37)
  KX_TERM_PAIR(A21, 38, 39)
  KX_TERM_PAIR(A22, 40, 41)
  KX_TERM_PAIR(A12, 42, 43)
  KX_TERM_PAIR(B11, 44, 45)
  KX_TERM_PAIR(B21, 46, 47)
  KX_TERM_PAIR(B22, 48, 49)
  KX_TERM_PAIR(B12, 50, 51)
  KX_TERM_PAIR(K, 52, 53)
#undef KX_TERM_PAIR
};

// Backup of the last applied calibration: arrays 0..53 copy the error terms
// by number, 54..57 the four FacNormPoint arrays of the same plan.
inline constexpr int kBackupArrays = 58;
inline constexpr int kBackupFacNormPoint = 54;  // first of the four
using ErrorTermsBackupTable = PointTable<kBackupArrays>;

// Raw reflections of the standards and of the thru, as the point reader
// delivered them (averaged by the step when averaging is on).
struct MeasuredStandardsArrays {
  PointArray MeasThruS11Re{}, MeasThruS11Im{};  // port 1 with the thru connected
  PointArray MeasThruS22Re{}, MeasThruS22Im{};  // port 2 with the thru connected
  PointArray MeasLoad1Re{}, MeasLoad1Im{};
  PointArray MeasLoad2Re{}, MeasLoad2Im{};
  PointArray MeasShort1Re{}, MeasShort1Im{};
  PointArray MeasShort2Re{}, MeasShort2Im{};
  PointArray MeasOpen1Re{}, MeasOpen1Im{};
  PointArray MeasOpen2Re{}, MeasOpen2Im{};
};

// The plan the calibration in force was measured on.
struct CalPlanRecord {
  double CalFreqStart = 0;   // Hz
  double CalFreqStop = 0;    // Hz
  double CalFreqStep = 0;    // Hz
  int16_t CalNumPoints = 0;
};

struct CalibrationState {
  ErrorTermTable ErrorTerms;
  MeasuredStandardsArrays MeasuredStandards;
  ErrorTermsBackupTable ErrorTermsBackup;
  CalPlanRecord CalPlan;

  bool CalOn = false;           // a calibration has been applied; deleting it keeps this
  bool CalS11 = false;          // one-port calibration in force
  bool CalS21 = false;          // response and isolation calibration in force
  bool CalS11S21 = false;       // one-port plus enhanced response in force
  bool Cal12Term = false;       // full two-port calibration in force
  bool CalUnknownThru = false;  // the two-port calibration used the unknown-thru method
  std::string CalTypeWord;      // "S11", "S21", "both" or "All"
  int16_t EnhancedIsolation = 0;  // 1: isolation model with C1, C2 in use
  int16_t CalAverages = 0;        // averages the calibration was measured with
  bool CalInterpolated = false;   // terms re-interpolated onto a plan other than CalPlan
  bool FixedIsolation = false;    // an isolation step stored a measured isolation
  bool ThruMeasured = false;
  // CalLevel is kept with the plan (Plan().CalLevel).

  // A calibration is in force when one of the four kinds is set.
  bool CalInForce() const { return CalS11 || CalS21 || CalS11S21 || Cal12Term; }
};

inline CalibrationState& Cal() { return platform::ModuleState<CalibrationState>(); }

// The calibration part of the built-in defaults: no calibration in force,
// kind "both", terms 0..35 zero at every point. CalUnknownThru, the
// unknown-thru terms 36..53, CalPlan, the backup and CalLevel keep what they
// held.
void SetCalibrationDefaults(CalibrationState& state);

// What other windows set on the calibration window (its kind options and
// kit-name boxes) and on the mixer window's kit-name box. Those windows
// install the hooks when they are created; until then a call does nothing,
// and the option in force is left alone.
struct CalWindowHooksState {
  // True when "Non-insertable DUT (1 cal kit)" (Calibration.Option7) is selected.
  std::function<bool()> OneKitKindSelected;
  // Selects "Insertable DUT(2 cal kits)" (Calibration.Option5); its Click runs.
  std::function<void()> SelectInsertableKind;
  // Calibration.Text4 (port 1) and Text5 (port 2), then a repaint.
  std::function<void(const std::string& port1, const std::string& port2)> ShowKitNames;
  // MixerForm1.Text8, the kit in use on the mixer window.
  std::function<void(const std::string& kitName)> ShowMixerKitName;
};

inline CalWindowHooksState& CalWindowHooks() { return platform::ModuleState<CalWindowHooksState>(); }
