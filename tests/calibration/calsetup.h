/*
 * Stands in for the instrument in calibration solver tests by writing simulated raw readings into
 * the program's own module state. A test resets that state, sets a frequency plan, writes a KitDef
 * to the kit variables with SetKit and gives the same KitDef to a Rig. A Rig step method then
 * loops over the plan and stores readings where a solver looks for them. Once a solver has
 * replaced those readings with error terms, the Rig's correction methods read a device and correct
 * it with the stored terms. The plan, kit and calibration state are shared globals, so the order
 * of these calls matters.
 */
#pragma once
// Runs the calibration steps of every kind on the model analyser: fills the
// measured standards, the leakage readings and the raw thru and isolation
// arrays as the steps would leave them, and checks a corrected device under
// test against its truth. The standards' actual reflections come from
// calmodel's kit formulas; the solvers model them from the kit variables.

#include <fstream>
#include <functional>
#include <iomanip>
#include <vector>
#include <string>
#include <utility>

#include "calibration/calkit.h"
#include "calibration/calsolvers.h"
#include "calibration/calstepdata.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "tests/calibration/calmodel.h"

namespace calsetup {

using calmodel::C;
using calmodel::KitDef;
using calmodel::SP;

// A 48-ohm adapter: the non-insertable kind's characterised thru. (Loss that
// rises with the root of f would make the kit table's spline the largest
// error near its first row.)
inline SP Adapter(double f) { return calmodel::Line(48, 40e-12, 0, f); }

// Splits a complex value over the separate real and imaginary arrays in which the calibration
// state keeps its readings.
inline void Put(PointArray& re, PointArray& im, int i, C v) {
  re[i] = v.real();
  im[i] = v.imag();
}
// The three overloads undo Put for a pair of arrays and for the read-only and writable views that
// the error term table hands out.
inline C Get(const PointArray& re, const PointArray& im, int i) { return {re[i], im[i]}; }
inline C Get(ConstComplexPoints p, int i) { return {p.Re[i], p.Im[i]}; }
inline C Get(ComplexPoints p, int i) { return {p.Re[i], p.Im[i]}; }

// Clears the five state modules that the helpers here write or read, so that flags such as
// EnhancedIsolation, which some step methods leave untouched, do not carry over from an earlier
// case.
inline void ResetAll() {
  platform::ResetModuleState<CalibrationState>();
  platform::ResetModuleState<SweepPlanState>();
  platform::ResetModuleState<CalKitState>();
  platform::ResetModuleState<EnhancementSettings>();
  platform::ResetModuleState<CalStepDataState>();
}

inline void SetPlan(double start, double stop, int points, bool cw = false) {
  SweepPlanState& p = Plan();
  p.FreqStart = start;
  p.NumPoints = points;
  p.CWMode = cw;
  p.FreqStep = cw || points < 2 ? 0 : (stop - start) / (points - 1);
  p.FreqStop = cw ? start : stop;
}

// Frequency of point i from the plan in force, so SetPlan must run before any step or correction
// method.
inline double Freq(int i) { return Plan().CWMode ? Plan().FreqStart : Plan().FreqStart + Plan().FreqStep * i; }

// Kit tables: 201 rows from 5 MHz to 6.05 GHz.
inline void FillTable(KitStandardTable& t, const std::function<C(double)>& g) {
  // With 201 rows the spacing is 6045 MHz / 200 = 30.225 MHz, and the last row falls on 6.05 GHz.
  for (int r = 0; r < kKitRows; ++r) {
    const double f = 5e6 + r * (6.05e9 - 5e6) / (kKitRows - 1);
    const C v = g(f);
    // The frequency column is rounded to float like the data; near 6 GHz neighbouring floats are
    // 512 Hz apart, so a row can sit up to 256 Hz from the f at which g was evaluated.
    t(r, 0) = static_cast<float>(f);
    t(r, 1) = static_cast<float>(v.real());
    t(r, 2) = static_cast<float>(v.imag());
  }
}
inline void FillThruTable(KitThruTable& t, const std::function<SP(double)>& thru) {
  for (int r = 0; r < kKitRows; ++r) {
    const double f = 5e6 + r * (6.05e9 - 5e6) / (kKitRows - 1);
    const SP s = thru(f);
    t(r, 0) = static_cast<float>(f);
    // The table's order is S11, S21, S12, S22, not the member order of SP, which has s12 second.
    // Parameter k takes columns 1 + 2k and 2 + 2k, so S21 (k = 1) lands in columns 3 and 4.
    const C v[4] = {s.s11, s.s21, s.s12, s.s22};
    for (int k = 0; k < 4; ++k) {
      t(r, 1 + 2 * k) = static_cast<float>(v[k].real());
      t(r, 2 + 2 * k) = static_cast<float>(v[k].imag());
    }
  }
}

// Writes a kit definition into the port's kit variables.
inline void SetKit(int port, const KitDef& k) {
  // Any port other than 1 selects the second kit. The coefficients are written even when tables
  // are given; the two flags below tell which description applies.
  CalKitState& s = CalKit();
  (port == 1 ? s.Kit1CF0 : s.Kit2CF0) = k.CF[0];
  (port == 1 ? s.Kit1CF1 : s.Kit2CF1) = k.CF[1];
  (port == 1 ? s.Kit1CF2 : s.Kit2CF2) = k.CF[2];
  (port == 1 ? s.Kit1CF3 : s.Kit2CF3) = k.CF[3];
  (port == 1 ? s.Kit1ShortL : s.Kit2ShortL) = k.L;
  (port == 1 ? s.Kit1OpenDelay : s.Kit2OpenDelay) = static_cast<KitOffsetValue>(k.openDelay);
  (port == 1 ? s.Kit1ShortDelay : s.Kit2ShortDelay) = static_cast<KitOffsetValue>(k.shortDelay);
  (port == 1 ? s.Kit1OffLoss1 : s.Kit2OffLoss1) = static_cast<KitOffsetValue>(k.openLoss);
  (port == 1 ? s.Kit1OffLoss2 : s.Kit2OffLoss2) = static_cast<KitOffsetValue>(k.shortLoss);
  // An empty load function means an ideal load. The flag is then cleared and the table keeps its
  // former rows, so the flag alone says whether those rows count.
  bool& loadData = port == 1 ? s.Kit1LoadData : s.Kit2LoadData;
  loadData = static_cast<bool>(k.load);
  if (loadData) FillTable(port == 1 ? s.Kit1MData : s.Kit2MData, k.load);
  bool& soData = port == 1 ? s.Kit1ShortOpenData : s.Kit2ShortOpenData;
  // Tables replace the models only when short and open are both given, the same condition KitOpen
  // and KitShort in calmodel use, so both sides pick the same description.
  soData = k.shortTable && k.openTable;
  if (soData) {
    FillTable(port == 1 ? s.Kit1ShortData : s.Kit2ShortData, k.shortTable);
    FillTable(port == 1 ? s.Kit1OpenData : s.Kit2OpenData, k.openTable);
  }
}

// A kit with offset, lossy standards and a characterised non-50-ohm load.
inline KitDef LossyOffsetKit() {
  // At 6 GHz the capacitance terms are 9.5 + 1.74 - 0.36 + 0.05 = 10.93 fF, far above the floors
  // used below. The delays are lengths divided by the speed of light: 15 mm gives about 50 ps one
  // way.
  KitDef k;
  k.CF[0] = 9.5e-15;
  k.CF[1] = 290e-27;
  k.CF[2] = -10e-36;
  k.CF[3] = 0.24e-45;
  k.L = 8e-12;
  k.openDelay = 15e-3 / calmodel::kC0;
  k.shortDelay = 16.5e-3 / calmodel::kC0;
  k.openLoss = 1.2;
  k.shortLoss = 1.5;
  k.load = [](double f) {  // 53 ohms with 25 pH in series
    return calmodel::ReactiveGamma(C(53, 2 * calmodel::kPi * f * 25e-12), 50);
  };
  return k;
}
// A second, different kit for port 2 of the insertable kind.
inline KitDef SecondKit() {
  // At 6 GHz the capacitance is about 40.1 fF against 10.9 fF for the first kit, so swapping the
  // two ports' kits shows up clearly in the result.
  KitDef k;
  k.CF[0] = 40e-15;
  k.CF[1] = -120e-27;
  k.CF[2] = 25e-36;
  k.CF[3] = -0.4e-45;
  k.L = 2.5e-12;
  k.openDelay = 11e-3 / calmodel::kC0;
  k.shortDelay = 12e-3 / calmodel::kC0;
  k.openLoss = 2.0;
  k.shortLoss = 0.8;
  return k;  // ideal load
}

// Leakage as a function of the raw reflections at the two ports.
using LeakageModel = std::function<std::pair<C, C>(const calmodel::Analyser&, C x, C y)>;
// Constant with respect to the reflections x and y only; the values come from the analyser at the
// current frequency and can still vary with it.
inline LeakageModel ConstantLeakage() {
  return [](const calmodel::Analyser& a, C, C) { return std::pair{a.leakF, a.leakR}; };
}

// Test bench that couples an analyser model, the kits and a leakage model. The step methods are
// const because their results go to the global calibration state, not to the Rig.
struct Rig {
  std::function<calmodel::Analyser(double)> analyser = calmodel::RealisticAnalyser;
  KitDef kit1, kit2;
  // Reference impedance for the short and open termination formulas. Changing it leaves the load
  // alone, since KitLoad takes no impedance.
  float sysZo = 50;
  LeakageModel leakage = ConstantLeakage();
  // Must be true for CorrectUnknownThru, whose matrix product holds for the plain cascade of boxes
  // and device, without switch terms. The twelve-term correction needs it false, because its load
  // match and tracking terms contain the switch terms.
  bool switchCorrected = false;  // the unknown-thru kind's both-direction reader

  // Raw readings with standards (or a two-port) connected; the leakage
  // follows the reflections the same sweep reads.
  calmodel::Raw Read(double f, const SP& dut) const {
    const calmodel::Analyser a = analyser(f);
    // Zero leakage is passed here so that it enters just once, below, after the raw reflections
    // that the leakage model depends on are known.
    const calmodel::Raw clean = switchCorrected ? calmodel::MeasureSwitchCorrected(a, dut, 0, 0)
                                                : calmodel::Measure(a, dut, 0, 0);
    const auto [lf, lr] = leakage(a, clean.m11, clean.m22);
    calmodel::Raw r = clean;
    r.m21 += lf;
    r.m12 += lr;
    return r;
  }
  // Standards: 0 load, 1 short, 2 open of a kit.
  C Standard(const KitDef& k, int which, double f, double capFloor) const {
    // Any code other than 0 or 1 yields the open. The capacitance floor matters only for that
    // case.
    switch (which) {
      case 0:
        return calmodel::KitLoad(k, f);
      case 1:
        return calmodel::KitShort(k, f, sysZo);
      default:
        return calmodel::KitOpen(k, f, sysZo, capFloor);
    }
  }
  // Puts std1 on port 1 and std2 on port 2 with no transmission between them. The transmission
  // readings are therefore pure leakage, and each port's reflection is independent of the standard
  // on the other port.
  calmodel::Raw ReadPair(int i, const KitDef& k1, int std1, const KitDef& k2, int std2) const {
    const double f = Freq(i);
    return Read(f, {Standard(k1, std1, f, 1e-20), 0, 0, Standard(k2, std2, f, 1e-20)});
  }

  // --- the steps of each kind -------------------------------------------------
  void OnePortSteps() const {
    // Only port 1 is recorded. Port 2 sees a perfect match, but with no path through the device
    // its termination cannot affect the S11 reading.
    MeasuredStandardsArrays& m = Cal().MeasuredStandards;
    for (int i = 0; i < Plan().NumPoints; ++i) {
      const double f = Freq(i);
      auto read = [&](int which) {
        return Read(f, {Standard(kit1, which, f, 1e-23), 0, 0, 0}).m11;
      };
      Put(m.MeasLoad1Re, m.MeasLoad1Im, i, read(0));
      Put(m.MeasShort1Re, m.MeasShort1Im, i, read(1));
      Put(m.MeasOpen1Re, m.MeasOpen1Im, i, read(2));
    }
  }

  // Through and isolation of the S21 kind; the load reflection goes where
  // the isolation step puts it.
  void ResponseSteps(bool isolation) const {
    CalibrationState& cal = Cal();
    for (int i = 0; i < Plan().NumPoints; ++i) {
      // SP is ordered s11, s12, s21, s22, so {0, 1, 1, 0} is a flush thru: no reflection, full
      // transmission both ways.
      const calmodel::Raw t = Read(Freq(i), {0, 1, 1, 0});
      Put(cal.MeasuredStandards.MeasThruS11Re, cal.MeasuredStandards.MeasThruS11Im, i, t.m11);
      // The ETT slot holds the raw thru transmission at this stage, with leakage still included.
      Put(cal.ErrorTerms.ETTRe(), cal.ErrorTerms.ETTIm(), i, t.m21);
      if (isolation) {
        const calmodel::Raw iso = ReadPair(i, kit1, 0, kit1, 0);
        Put(cal.ErrorTerms.EXRe(), cal.ErrorTerms.EXIm(), i, iso.m21);
        Put(cal.MeasuredStandards.MeasLoad1Re, cal.MeasuredStandards.MeasLoad1Im, i, iso.m11);
      }
    }
    // Makes Isolation() use the EX reading just taken. Without the isolation step neither EX nor
    // the load reflection is written, and Isolation() turns to the stored term.
    cal.FixedIsolation = isolation;
  }

  // The S11 + S21 kind: port-1 standards with their leakage, then the thru.
  void EnhancedResponseSteps() const {
    CalibrationState& cal = Cal();
    MeasuredStandardsArrays& m = cal.MeasuredStandards;
    LeakageReadingsArrays& l = CalSteps().LeakageReadings;
    for (int i = 0; i < Plan().NumPoints; ++i) {
      const double f = Freq(i);
      auto read = [&](int which) { return Read(f, {Standard(kit1, which, f, 1e-23), 0, 0, 0}); };
      const calmodel::Raw load = read(0), shrt = read(1), open = read(2);
      Put(m.MeasLoad1Re, m.MeasLoad1Im, i, load.m11);
      // The load's leakage goes to the stored term, which Isolation() uses as the constant part;
      // the leakage with short and open is kept apart in the leakage readings.
      Put(cal.ErrorTerms.EXStoredRe(), cal.ErrorTerms.EXStoredIm(), i, load.m21);
      Put(m.MeasShort1Re, m.MeasShort1Im, i, shrt.m11);
      Put(l.MeasShort1S21Re, l.MeasShort1S21Im, i, shrt.m21);
      Put(m.MeasOpen1Re, m.MeasOpen1Im, i, open.m11);
      Put(l.MeasOpen1S21Re, l.MeasOpen1S21Im, i, open.m21);
      const calmodel::Raw t = Read(f, {0, 1, 1, 0});
      Put(m.MeasThruS11Re, m.MeasThruS11Im, i, t.m11);
      Put(cal.ErrorTerms.ETTRe(), cal.ErrorTerms.ETTIm(), i, t.m21);
    }
    // Sends Isolation() to the stored load leakage unless EnhancedIsolation is 1, a flag this
    // method leaves as it finds it.
    cal.FixedIsolation = false;
  }

  // Loads, shorts and opens on both ports at once, isolation, flush thru.
  void InsertableSteps(bool enhanced) const {
    CalibrationState& cal = Cal();
    MeasuredStandardsArrays& m = cal.MeasuredStandards;
    LeakageReadingsArrays& l = CalSteps().LeakageReadings;
    ErrorTermTable& t = cal.ErrorTerms;
    for (int i = 0; i < Plan().NumPoints; ++i) {
      const calmodel::Raw load = ReadPair(i, kit1, 0, kit2, 0);
      Put(m.MeasLoad1Re, m.MeasLoad1Im, i, load.m11);
      Put(t.EXStoredRe(), t.EXStoredIm(), i, load.m21);
      Put(m.MeasLoad2Re, m.MeasLoad2Im, i, load.m22);
      Put(t.EXStoredRevRe(), t.EXStoredRevIm(), i, load.m12);
      const calmodel::Raw shrt = ReadPair(i, kit1, 1, kit2, 1);
      Put(m.MeasShort1Re, m.MeasShort1Im, i, shrt.m11);
      Put(l.MeasShort1S21Re, l.MeasShort1S21Im, i, shrt.m21);
      Put(m.MeasShort2Re, m.MeasShort2Im, i, shrt.m22);
      Put(l.MeasShort2S12Re, l.MeasShort2S12Im, i, shrt.m12);
      const calmodel::Raw open = ReadPair(i, kit1, 2, kit2, 2);
      Put(m.MeasOpen1Re, m.MeasOpen1Im, i, open.m11);
      Put(l.MeasOpen1S21Re, l.MeasOpen1S21Im, i, open.m21);
      Put(m.MeasOpen2Re, m.MeasOpen2Im, i, open.m22);
      Put(l.MeasOpen2S12Re, l.MeasOpen2S12Im, i, open.m12);
      // The enhanced variant reads short on port 1 and open on port 2, adding a leakage reading at
      // a further pair of reflections. The plain variant connects the loads again.
      const calmodel::Raw iso = enhanced ? ReadPair(i, kit1, 1, kit2, 2) : ReadPair(i, kit1, 0, kit2, 0);
      Put(t.EXRe(), t.EXIm(), i, iso.m21);
      Put(t.EXRevRe(), t.EXRevIm(), i, iso.m12);
      if (enhanced) {
        Put(l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im, i, iso.m21);
        Put(l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im, i, iso.m12);
      }
      ThruStep(i, {0, 1, 1, 0});
    }
    cal.FixedIsolation = true;
    // Isolation() tests this flag first, so when it is 1 the FixedIsolation value set above has no
    // effect there.
    cal.EnhancedIsolation = enhanced ? 1 : 0;
  }

  // The pairs of the one-kit kinds (load/short, short/load, short/open,
  // open/short), isolation unless enhanced, then the thru.
  void NonInsertableSteps(bool enhanced, const std::function<SP(double)>& thru) const {
    CalibrationState& cal = Cal();
    MeasuredStandardsArrays& m = cal.MeasuredStandards;
    LeakageReadingsArrays& l = CalSteps().LeakageReadings;
    ErrorTermTable& t = cal.ErrorTerms;
    for (int i = 0; i < Plan().NumPoints; ++i) {
      // Kit 1 serves both ports and kit2 is not used. Four pairs yield the six reflections needed:
      // load 1, load 2, then short 1 with open 2, and open 1 with short 2. The short's reflection
      // in the first two pairs is not stored, as the later pairs supply it.
      const calmodel::Raw ls = ReadPair(i, kit1, 0, kit1, 1);
      Put(m.MeasLoad1Re, m.MeasLoad1Im, i, ls.m11);
      Put(l.MeasLoad1Short2S21Re, l.MeasLoad1Short2S21Im, i, ls.m21);
      Put(l.MeasLoad1Short2S12Re, l.MeasLoad1Short2S12Im, i, ls.m12);
      const calmodel::Raw sl = ReadPair(i, kit1, 1, kit1, 0);
      Put(m.MeasLoad2Re, m.MeasLoad2Im, i, sl.m22);
      Put(l.MeasShort1Load2S21Re, l.MeasShort1Load2S21Im, i, sl.m21);
      Put(l.MeasShort1Load2S12Re, l.MeasShort1Load2S12Im, i, sl.m12);
      const calmodel::Raw so = ReadPair(i, kit1, 1, kit1, 2);
      Put(m.MeasShort1Re, m.MeasShort1Im, i, so.m11);
      Put(l.MeasShort1Open2S21Re, l.MeasShort1Open2S21Im, i, so.m21);
      Put(l.MeasShort1Open2S12Re, l.MeasShort1Open2S12Im, i, so.m12);
      Put(m.MeasOpen2Re, m.MeasOpen2Im, i, so.m22);
      const calmodel::Raw os = ReadPair(i, kit1, 2, kit1, 1);
      Put(m.MeasOpen1Re, m.MeasOpen1Im, i, os.m11);
      Put(l.MeasOpen1Short2S21Re, l.MeasOpen1Short2S21Im, i, os.m21);
      Put(l.MeasOpen1Short2S12Re, l.MeasOpen1Short2S12Im, i, os.m12);
      Put(m.MeasShort2Re, m.MeasShort2Im, i, os.m22);
      ThruStep(i, thru(Freq(i)));
      // In the enhanced case EX and the stored terms stay unwritten; the leakage information is
      // then in the eight transmission readings of the pairs above.
      if (!enhanced) {
        const calmodel::Raw iso = ReadPair(i, kit1, 0, kit1, 0);
        Put(t.EXRe(), t.EXIm(), i, iso.m21);
        Put(t.EXRevRe(), t.EXRevIm(), i, iso.m12);
        // The unknown-thru kind's isolation step keeps a copy as D, D'.
        Put(t.EXStoredRe(), t.EXStoredIm(), i, iso.m21);
        Put(t.EXStoredRevRe(), t.EXStoredRevIm(), i, iso.m12);
      }
    }
    cal.FixedIsolation = !enhanced;  // isolation measured after the thru
  }

  // Shared by the two-port kinds. Forward transmission goes to ETT and reverse to ETTRev, raw and
  // with leakage, until a solver replaces them.
  void ThruStep(int i, const SP& thru) const {
    CalibrationState& cal = Cal();
    const calmodel::Raw r = Read(Freq(i), thru);
    Put(cal.MeasuredStandards.MeasThruS11Re, cal.MeasuredStandards.MeasThruS11Im, i, r.m11);
    Put(cal.MeasuredStandards.MeasThruS22Re, cal.MeasuredStandards.MeasThruS22Im, i, r.m22);
    Put(cal.ErrorTerms.ETTRe(), cal.ErrorTerms.ETTIm(), i, r.m21);
    Put(cal.ErrorTerms.ETTRevRe(), cal.ErrorTerms.ETTRevIm(), i, r.m12);
  }

  // --- corrections as the sweep applies them -------------------------------
  // The in-use isolation of point i for a measurement with raw reflections
  // x, y, by the per-point isolation rule.
  static std::pair<C, C> Isolation(int i, C x, C y) {
    // Enhanced isolation comes first, then the stored constant, then the fixed reading. In the
    // enhanced case leakage is linear in both reflections: with EXC1 = 1e-3, x = 0.5, a stored
    // term of 1e-4 and EXC2 = 0 the result is 6e-4.
    const CalibrationState& cal = Cal();
    const ErrorTermTable& t = cal.ErrorTerms;
    if (cal.EnhancedIsolation == 1)
      return {Get(t.EXC1(), i) * x + Get(t.EXStored(), i) + Get(t.EXC2(), i) * y,
              Get(t.EXC1Rev(), i) * x + Get(t.EXStoredRev(), i) + Get(t.EXC2Rev(), i) * y};
    if (!cal.FixedIsolation) return {Get(t.EXStored(), i), Get(t.EXStoredRev(), i)};
    return {Get(t.EX(), i), Get(t.EXRev(), i)};
  }

  // Meaningful only after a solver has run, since ETT and ETTRev hold raw thru readings before
  // that. EX and EXr are left at zero for the caller to fill, because they can depend on the
  // measured point.
  static calmodel::Terms12WithIso Terms(int i) {
    const ErrorTermTable& t = Cal().ErrorTerms;
    calmodel::Terms12WithIso e;
    e.ED = Get(t.ED(), i);
    e.ES = Get(t.ES(), i);
    e.ERT = Get(t.ERT(), i);
    e.EL = Get(t.EL(), i);
    e.ETT = Get(t.ETT(), i);
    e.EDr = Get(t.EDRev(), i);
    e.ESr = Get(t.ESRev(), i);
    e.ERTr = Get(t.ERTRev(), i);
    e.ELr = Get(t.ELRev(), i);
    e.ETTr = Get(t.ETTRev(), i);
    return e;
  }

  // Takes the device's true parameters, simulates its raw reading and returns the corrected ones,
  // so a test can compare the result directly with dut.
  SP Correct12(int i, const SP& dut) const {
    const calmodel::Raw r = Read(Freq(i), dut);
    calmodel::Terms12WithIso e = Terms(i);
    // Uses the reflections of this same reading, as Read() did when it added the leakage.
    std::tie(e.EX, e.EXr) = Isolation(i, r.m11, r.m22);
    return calmodel::Correct12(r, e);
  }

  SP CorrectUnknownThru(int i, const SP& dut) const {
    // The device must transmit forward: the conversion to T-parameters divides by the
    // isolation-corrected S21.
    const calmodel::Raw r = Read(Freq(i), dut);
    const ErrorTermTable& t = Cal().ErrorTerms;
    const auto [ex, exr] = Isolation(i, r.m11, r.m22);
    const calmodel::M2 A{Get(t.A11(), i), Get(t.A12(), i), Get(t.A21(), i), Get(t.A22(), i)};
    const calmodel::M2 B{Get(t.B11(), i), Get(t.B12(), i), Get(t.B21(), i), Get(t.B22(), i)};
    // K scales only the transmissions: dividing the whole T matrix by k multiplies S21 by k and
    // divides S12 by k, while S11 and S22 are ratios in which it cancels.
    return calmodel::CorrectUnknownThru(r, ex, exr, A, B, Get(t.K(), i));
  }
};

using Row = std::vector<C>;

// One row per point in the scikit-rf oracle's input layout (see
// tests/calibration/skrf_cal_oracle.py), taken from the raw readings before a
// solver consumes them.
inline std::vector<std::pair<double, Row>> OracleRows(const Rig& rig, const KitDef& k2,
                                             const std::function<SP(double)>& idealThru,
                                             const std::function<SP(double)>& dut) {
  // Call after the step methods and before the solver, while ETT and EX still hold readings. The
  // port 2 kit is a parameter because the one-kit kinds connect kit1 to both ports.
  const CalibrationState& cal = Cal();
  const MeasuredStandardsArrays& m = cal.MeasuredStandards;
  const ErrorTermTable& t = cal.ErrorTerms;
  std::vector<std::pair<double, Row>> rows;
  for (int i = 0; i < Plan().NumPoints; ++i) {
    const double f = Freq(i);
    // A row holds 26 complex values: for each port three actual and three measured reflections
    // (12), two isolation readings, four raw thru values, four ideal thru values and four raw
    // device readings.
    Row r;
    for (int port = 1; port <= 2; ++port) {
      const KitDef* k = port == 1 ? &rig.kit1 : &k2;
      const double floor = 1e-20;  // the kits' capacitances lie above both floors
      r.push_back(rig.Standard(*k, 2, f, floor));
      r.push_back(rig.Standard(*k, 1, f, floor));
      r.push_back(rig.Standard(*k, 0, f, floor));
      if (port == 1) {
        r.push_back(Get(m.MeasOpen1Re, m.MeasOpen1Im, i));
        r.push_back(Get(m.MeasShort1Re, m.MeasShort1Im, i));
        r.push_back(Get(m.MeasLoad1Re, m.MeasLoad1Im, i));
      } else {
        r.push_back(Get(m.MeasOpen2Re, m.MeasOpen2Im, i));
        r.push_back(Get(m.MeasShort2Re, m.MeasShort2Im, i));
        r.push_back(Get(m.MeasLoad2Re, m.MeasLoad2Im, i));
      }
    }
    // Needs a step method that wrote EX; the enhanced non-insertable steps do not.
    r.push_back(Get(t.EX(), i));
    r.push_back(Get(t.EXRev(), i));
    r.push_back(Get(m.MeasThruS11Re, m.MeasThruS11Im, i));
    // Reverse comes before forward here, so the raw thru follows the S11, S12, S21, S22 order of
    // the ideal thru and the device below.
    r.push_back(Get(t.ETTRev(), i));
    r.push_back(Get(t.ETT(), i));
    r.push_back(Get(m.MeasThruS22Re, m.MeasThruS22Im, i));
    const SP ti = idealThru(f);
    for (C v : {ti.s11, ti.s12, ti.s21, ti.s22}) r.push_back(v);
    const calmodel::Raw d = rig.Read(f, dut(f));
    for (C v : {d.m11, d.m12, d.m21, d.m22}) r.push_back(v);
    rows.emplace_back(f, r);
  }
  return rows;
}

inline void WriteOracleInput(const std::string& path, const std::vector<std::pair<double, Row>>& rows) {
  std::ofstream f(path);
  // 17 significant digits let every double be read back exactly, so the text file adds no rounding
  // to the comparison.
  f << std::setprecision(17);
  for (const auto& [freq, r] : rows) {
    // One line per point: the frequency, then real and imaginary parts in turn, 53 numbers for a
    // 26-value row.
    f << freq;
    for (C v : r) f << ' ' << v.real() << ' ' << v.imag();
    f << '\n';
  }
}

}  // namespace calsetup
