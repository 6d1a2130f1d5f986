// VNA_17R's set-up methods: cal kit, frequency plan and CW sweep, trigger,
// receiver set-up, enhancements, system impedance, CW output and the
// calibration methods, with their rows of the member dispatch.
#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calbackup.h"
#include "calibration/calkit.h"
#include "calibration/kitvalues.h"
#include "link/senders.h"
#include "platform/numberargs.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "remote/commands.h"
#include "remote/readout.h"
#include "remote/remotefiles.h"
#include "remote/remotestate.h"
#include "remote/vna17r.h"
#include "statefile/calfilevalues.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"
#include "trace/trace.h"

namespace com = platform::com;
namespace ui = platform::ui;

namespace {

// SetFreqPlan's one answer for every refusal, exceptions included.
constexpr char kInvalidValue[] = "Error (invalid value)";

// The cast to unsigned char is needed because toupper is undefined for a negative char other than
// EOF.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Removes blanks only, not tabs. A text of nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Returns at least one field: an empty text gives one empty field, and "1,,2" gives three. The
// callers check the number of fields before they index.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t comma = s.find(',', from);
    out.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

bool Ready() { return RemoteInstrument().InstReady != 0; }

// The filter index of an IF bandwidth in Hz, or -1 for any other value.
int16_t FilterIndex(int32_t hz) {
  // The entries are in hertz and their position is the index RemSetBandwidth takes: 140000 gives 0
  // and 10 gives 10. Reordering the list would select other filters.
  constexpr std::array<int32_t, 11> kHz = {140000, 70000, 35000, 15000, 10000, 5000,
                                           1000,   500,   100,   50,    10};
  for (size_t k = 0; k < kHz.size(); ++k)
    if (kHz[k] == hz) return static_cast<int16_t>(k);
  return -1;
}

// Entry of the calibration window's points list for a count (51 .. 9001),
// -1 for another count.
int PointsEntry(int32_t points) {
  // The order has to match the window's list, since the position is what gets selected: 51 gives 0
  // and 1024 gives 7.
  constexpr std::array<int32_t, 18> kCounts = {51,   101,  201,  401,  512,  801,
                                               1001, 1024, 2001, 2048, 3001, 4001,
                                               4096, 5001, 6001, 7001, 8001, 9001};
  for (size_t k = 0; k < kCounts.size(); ++k)
    if (kCounts[k] == points) return static_cast<int>(k);
  return -1;
}

// Called by the setters of the time-domain times and parameters, because the stored results of all
// four parameters depend on both.
void MarkTimeDomainStale() { Remote().TimeDomainStale.fill(true); }

// 201 rows of frequency (MHz), then columns - 1 numbers, frequency in Hz;
// each value held to its row of the kit table (`value`: the standard's),
// as the kit and calibration files' readers hold it.
template <int Cols>
void ReadKitTable(const std::string& file, KitTable<Cols>& table, const filevalues::Rule& value) {
  // The table is filled while reading, so a raise leaves it half written. SetKit therefore passes
  // a scratch table and copies it only after success.
  rt::TextReader in = rt::TextReader::Open(platform::paths::OnDriveC(file));
  for (int row = 0; row < kKitRows; ++row) {
    // The file's MHz become Hz before the check, so the frequency rule is applied in hertz: 300 is
    // stored as 3e8.
    table(row, 0) = rt::CSng(in.InputDouble() * 1e6);
    for (int col = 1; col < Cols; ++col) table(row, col) = rt::CSng(in.InputDouble());
    // Column 0 is held to the frequency rule and the others to the standard's. The first bad value
    // ends the read, with its row counted from 1 in the message.
    for (int col = 0; col < Cols; ++col)
      if (const std::string why =
              filevalues::NumberProblem(col ? value : kitvalues::TableFreq, table(row, col));
          !why.empty())
        rt::Raise(rt::ErrInvalidCall, file, why + " (row " + std::to_string(row + 1) + ")");
  }
  // A second check over the table as a whole, possible only once all rows are in. It sets row for
  // the message.
  int row = 0;
  if (const std::string why = kitvalues::TableProblem(table, value, &row); !why.empty())
    rt::Raise(rt::ErrInvalidCall, file, why + " (row " + std::to_string(row) + ")");
}

// The calibrated plan back in force after a span message, shown in the
// calibration window.
void ShowRestoredPlan() {
  // RestoreTerms is called before this, so the plan shown and the terms in force belong together
  // again.
  SweepPlanState& plan = Plan();
  const CalPlanRecord& cp = Cal().CalPlan;
  plan.FreqStart = cp.CalFreqStart;
  plan.FreqStop = cp.CalFreqStop;
  plan.NumPoints = cp.CalNumPoints;
  plan.FreqStep = cp.CalFreqStep;
  // The boxes below are filled in MHz, so the plan's unit has to say the same.
  plan.FreqUnit = 1e6;
  auto& w = StateRefreshHost().Calibration;
  if (w.ShowPlanFrequencies)
    w.ShowPlanFrequencies(rt::Format(plan.FreqStart / 1e6, "###0.0000"),
                          rt::Format(plan.FreqStop / 1e6, "###0.0000"),
                          rt::Format(plan.FreqStep / 1e6, "###0.0000"));
  // A calibrated count outside the window's list leaves the selection alone.
  const int entry = PointsEntry(plan.NumPoints);
  if (entry >= 0 && w.SelectPointCount) w.SelectPointCount(entry);
}

// Takes "start,stop" in nanoseconds. "-5,57.5" spans 62.5 and gives a step of 62.5 / 1023, about
// 0.0611.
std::string TimeDomainTimes(const std::string& text) {
  const std::vector<std::string> f = SplitCommas(text);
  if (f.size() != 2) return "Error";
  const std::optional<double> start = rt::ParseNumber(Trim(f[0]));
  const std::optional<double> stop = rt::ParseNumber(Trim(f[1]));
  // Start may not lie below -5, stop must lie above start, and the span is limited to 166.667, so
  // "0,200" is refused. Nothing has been written yet, so a refusal keeps the old times.
  if (!start || !stop || *start < -5 || *stop <= *start || *stop - *start > 166.667) return "Error";
  SweepPlanState& plan = Plan();
  plan.TimeStart = *start;
  plan.TimeStop = *stop;
  plan.TimeStep = (*stop - *start) / 1023;
  MarkTimeDomainStale();
  return "OK";
}

// The fields are the DC mode, a resistance if the mode is RES, the window, and a beta if the
// window is KAISERB. "RES,75,KAISERB,6" puts the window at index 2 and beta at 3. Everything is
// parsed into locals first.
std::string TimeDomainParameters(const std::string& text) {
  const std::vector<std::string> f = SplitCommas(text);
  // At least three fields, so index 2, where the window stands after RES, can be read without
  // another check.
  if (f.size() < 3 || f.size() > 5) return "Error";
  const std::string mode = Upper(Trim(f[0]));
  std::string dcMode;
  if (mode == "AUTO") dcMode = "Auto";
  else if (mode == "SHORT") dcMode = "Short";
  else if (mode == "OPEN") dcMode = "Open";
  else if (mode == "RES") dcMode = "Res";
  else return "Error";
  float termR = 0;
  size_t windowField = 1;
  // Only RES brings a resistance, which moves the window one field further. In the other modes
  // termR stays 0 and replaces any earlier value.
  if (dcMode == "Res") {
    const double r = rt::Val(f[1]);
    // Beyond the calibration file's row no SaveCal would load again.
    if (r < 0 || !filevalues::NumberProblem(statefile::values::TDTermR, r).empty()) return "Error";
    termR = rt::CSng(r);
    windowField = 2;
  }
  const std::string window = Upper(f[windowField]);
  std::string tdWindow;
  if (window == "RECT") tdWindow = "Rect";
  else if (window == "RAISEDCOS") tdWindow = "RaisedCos";
  else if (window == "KAISERB") tdWindow = "KaiserB";
  else return "Error";
  int16_t order = 0;
  if (tdWindow == "KaiserB") {
    // A value without its beta field is a subscript error to the caller.
    if (windowField + 1 >= f.size()) rt::Raise(rt::ErrSubscript);
    const double beta = rt::Val(f[windowField + 1]);
    // Checked before the conversion, so the whole number stored for this window comes from a value
    // between 1 and 10.
    if (beta < 1 || beta > 10) return "Error";
    order = rt::CInt(beta);
  }
  // The first write to shared state: whatever was refused or raised above leaves the previous
  // settings complete.
  TimeDomainState& td = TimeDomain();
  td.TDDCMode = dcMode;
  td.TDWindow = tdWindow;
  td.TDTermR = termR;
  td.TDKaiserOrder = order;
  MarkTimeDomainStale();
  return "OK";
}

}  // namespace

// ------------------------------------------------------------------ cal kit

std::string VNA_17R::SelectKit(const std::string& filename, int16_t port) {
  const RemoteWindowHooks& h = RemoteWindows();
  // A file name goes straight to the hook without asking for a ready instrument; only "?", which
  // opens the window, needs one.
  if (filename != "?") return h.RemLoadKit ? h.RemLoadKit(filename, port) : "Error";
  if (!Ready()) return "Error";
  if (h.ShowCalKit) h.ShowCalKit();
  return "OK";
}

// The file is written by the cal kit window's hook, so without that window the answer is "Error".
// Unlike SelectKit, "?" has no special meaning here.
std::string VNA_17R::SaveKit(const std::string& filename, int16_t port) {
  const RemoteWindowHooks& h = RemoteWindows();
  return h.StoreKit ? h.StoreKit(filename, port) : "Error";
}

std::string VNA_17R::SetKit(const std::string& name, const std::string& Ksex,
                            const com::Variant& Koff, const com::Variant& Koff2,
                            const com::Variant& CF0, const com::Variant& CF1,
                            const com::Variant& CF2, const com::Variant& CF3,
                            const com::Variant& ShortL, const com::Variant& OffLoss1,
                            const com::Variant& OffLoss2, int16_t port, const std::string& MData,
                            const std::string& filename, const std::string& TData,
                            const std::string& FileName2) {
  // Works in three stages: check all values, read the tables, then assign the model. The
  // conversions and the table reader report by exception, which is why the whole body sits in one
  // try.
  try {
    // Every value checked before anything of the kit changes; a text that
    // is no number fails its conversion here, trapped as every error is.
    for (const com::Variant* v : {&Koff, &Koff2, &CF0, &CF1, &CF2, &CF3, &ShortL})
      if (!com::Finite(com::NumberArg(*v))) return "Error";
    // The two losses are read as Single further down, so they have to fit one.
    if (!com::SingleArg(OffLoss1) || !com::SingleArg(OffLoss2)) return "Error";
    // Any port number other than 1 means port 2.
    const int p = port == 1 ? 1 : 2;
    // A name or model no kit file could hold is refused before anything
    // of the kit changes.
    if (!KitNameProblem(name).empty()) return "Error";
    // Each value against its row of the kit table: what the kit and
    // calibration files' readers refuse is never put in force.
    if (!kitvalues::ModelValuesProblem(Koff.ToR8() / 1000, Koff.ToR8() / 1000 / 299792458,
                                       Koff2.ToR8() / 1000, Koff2.ToR8() / 1000 / 299792458,
                                       CF0.ToR8(), CF1.ToR8(), CF2.ToR8(), CF3.ToR8(),
                                       ShortL.ToR8() * 1e-12, OffLoss1.ToR4(), OffLoss2.ToR4())
             .empty())
      return "Error";
    CalKitState& kits = CalKit();
    // k holds references into the shared kit, so each assignment through it takes effect at once.
    CalKitPortRefs k = CalKitPort(kits, p);
    if (p == 1) k.LoadData = k.LoadTableRead = false;
    // A table is taken only when read whole and every value of it is one
    // the files' readers take (the steps before it keep their values).
    if (rt::CBool(MData)) {
      auto table = std::make_unique<KitStandardTable>();
      // A raise here skips the copy and the flags below and goes to the handler, so a bad file
      // never marks its table as loaded.
      ReadKitTable(filename, *table, kitvalues::Reflection);
      k.MData = *table;
      k.LoadData = k.LoadTableRead = true;
    }
    if (p == 1 && rt::CBool(TData)) {
      // The thru table is marked only once it was read whole: a half-read
      // table would otherwise be solved from.
      auto table = std::make_unique<KitThruTable>();
      ReadKitTable(FileName2, *table, kitvalues::Transmission);
      kits.KitTData = *table;
      kits.KitThruData = true;
    }
    // Any word other than MALE, in any case, clears the flag.
    k.Male = Upper(Ksex) == "MALE";
    k.Name = name;
    constexpr double kC = 299792458;
    // The argument names cross the kit's fields: the Koff argument is the short's offset and is
    // kept in the kit's Koff2. An argument of 5 becomes 0.005 m and a delay of about 16.7 ps.
    k.Koff2 = rt::CSng(Koff.ToR8() / 1000);  // short offset, mm to m
    k.ShortDelay = static_cast<KitOffsetValue>(k.Koff2 / kC);
    k.Koff = rt::CSng(Koff2.ToR8() / 1000);  // open offset
    k.OpenDelay = static_cast<KitOffsetValue>(k.Koff / kC);
    k.CF0 = CF0.ToR8();
    k.CF1 = CF1.ToR8();
    k.CF2 = CF2.ToR8();
    k.CF3 = CF3.ToR8();
    k.ShortL = ShortL.ToR8() * 1e-12;  // pH to H
    if (const auto& show = StateRefreshHost().Calibration.ShowKitName) show(p, name);
    // Crossed like the offsets: the first loss argument belongs to the short and is kept in
    // OffLoss2, the second to the open in OffLoss1.
    k.OffLoss2 = static_cast<KitOffsetValue>(OffLoss1.ToR4());  // short offset loss
    k.OffLoss1 = static_cast<KitOffsetValue>(OffLoss2.ToR4());  // open offset loss
    // The kit window, shown by SelectKit("?"), shows the kit in force.
    if (const auto& show = StateRefreshHost().CalKitForm.ShowKitValues) show(p);
    return "OK";
  } catch (const std::exception&) {
    return "Error";
  }
}

// --------------------------------------------------------------- plan, sweep

std::string VNA_17R::SetFreqPlan(const com::Variant& Fstart, const com::Variant& Fstep,
                                 const com::Variant& i, const com::Variant& P,
                                 const com::Variant& ub) {
  try {
    const ui::BusyPointerScope hourglass;
    // These three are tested for range alone. A bandwidth such as 200 passes here although
    // FilterIndex does not know it; the filter then stays as it is.
    const std::optional<int32_t> points = com::IntArg(i, 2, kMaxPoints);
    const std::optional<float> power = com::SingleArg(P, -20, 6);
    const std::optional<int32_t> ub32 = com::IntArg(ub, 10, 140000);
    if (!points || !power || !ub32) return kInvalidValue;
    const int16_t n = static_cast<int16_t>(*points);
    const double fStart = com::NumberArg(Fstart), fStep = com::NumberArg(Fstep);
    // Arguments are in MHz and n points have n - 1 steps: start 1, step 0.5 and 101 points end at
    // 51 MHz.
    const double stop = (fStart + fStep * (n - 1)) * 1e6;
    const double start = fStart * 1e6;
    const double step = fStep * 1e6;
    const float level = *power;
    const int32_t bandwidth = *ub32;
    SweepPlanState& plan = Plan();
    const double fMin = Remote().FreqMin, fMax = plan.FreqMax;
    // Stop is tested against the larger of start and fMin, so the plan cannot run backwards. The
    // step must be at least 10 Hz, and DBL_MAX as upper bound keeps infinity out.
    if (!(com::InRange(start, fMin, fMax) && com::InRange(stop, std::max(start, fMin), fMax) &&
          com::InRange(step, 10, DBL_MAX) && Ready()))
      return kInvalidValue;

    // The new plan goes in first: the calibration steps below compare against it, and
    // ShowRestoredPlan overwrites it when it does not fit the calibrated span.
    plan.FreqStart = start;
    plan.FreqStop = stop;
    plan.FreqStep = step;
    plan.NumPoints = n;
    plan.TestLevel = level;
    CalibrationState& cal = Cal();
    // A deleted calibration leaves CalOn set but no kind: it has no terms to
    // keep, and restoring them would put its plan back.
    const bool inForce = cal.CalInForce();
    // Starts as interpolated whenever a calibration is in force. Each path below that restores the
    // original terms clears it again.
    cal.CalInterpolated = inForce;
    // The bandwidth argument is applied only here; with a calibration in force the filter stays as
    // it is.
    if (!inForce) {
      if (const int16_t index = FilterIndex(bandwidth); index >= 0) RemSetBandwidth(index);
    } else {
      const CalPlanRecord& cp = cal.CalPlan;
      bool restored = false;
      // The two ends are tested independently. For a calibration from 3 MHz to 3 GHz, a plan from
      // 1 MHz to 4 GHz shows both boxes before the calibrated plan comes back.
      if (plan.FreqStart < cp.CalFreqStart) {
        ui::MsgBox("Start frequency outside existing calibration span. Calibration values will be "
                   "restored",
                   ui::vbOKOnly);
        cal.CalInterpolated = false;
        RestoreTerms();
        restored = true;
      }
      if (plan.FreqStop > cp.CalFreqStop) {
        ui::MsgBox("Stop frequency outside existing calibration span. Calibration values will be "
                   "restored",
                   ui::vbOKOnly);
        cal.CalInterpolated = false;
        RestoreTerms();
        restored = true;
      }
      // Still set only if the plan lies inside the calibrated span. The same span with another
      // point count needs new terms; an identical plan takes the original ones back, with no
      // interpolation.
      if (cal.CalInterpolated) {
        if (plan.NumPoints != cp.CalNumPoints || plan.FreqStart != cp.CalFreqStart ||
            plan.FreqStop != cp.CalFreqStop) {
          AllNewTerms();
        } else {
          cal.CalInterpolated = false;
          RestoreTerms();
        }
      }
      // Waits until both ends are tested: putting the plan back after the first box would hide a
      // stop frequency that is also outside.
      if (restored) ShowRestoredPlan();
    }
    // The plan is final only here, as the calibration steps may have replaced it, so the sweep
    // must not be loaded any earlier.
    RemLoadFreqSweep();
    // SetEnhance refuses "POWR" until this flag is set.
    plan.SweepLoaded = true;
    if (const auto& show = RemoteWindows().ShowCalLevel) show(rt::Format(plan.TestLevel, "#0.0"));
    return "OK";
  } catch (const std::exception&) {
    return kInvalidValue;
  }
}

// Each argument has its own refusal text, tested in the order frequency, points, time, level. With
// several bad values the first of these decides the answer.
std::string VNA_17R::SetCWmode(const com::Variant& f, const com::Variant& i, const com::Variant& U,
                               const com::Variant& T) {
  const double hz = com::NumberArg(f) * 1e6;
  if (!com::InRange(hz, 300000, kCwTopHz)) return "Invalid Frq parameter";
  const std::optional<int32_t> points = com::IntArg(i, 2, kMaxPoints);
  if (!points) return "Invalid steps parameter";
  const std::optional<float> time = com::SingleArg(T, 0.5f, 65);
  if (!time) return "Invalid time parameter";
  const std::optional<float> level = com::SingleArg(U, -20, 6);
  if (!level) return "Invalid power parameter";
  // Times up to 65 are accepted but held to 60, so 63 runs as 60.
  return SetCWSweep(hz, *points, *level, std::min(*time, 60.0f));
}

// The words are compared exactly, so "free" is an invalid argument.
std::string VNA_17R::SetTrig(const std::string& para) {
  int16_t mode;
  if (para == "Free") mode = 0;
  else if (para == "Positive") mode = 1;
  else if (para == "Negative") mode = 2;
  else return "Invalid argument";
  // RemSetTriggerMode takes no argument, so the wanted mode has to be stored before the call.
  Sweep().TriggerModeNew = mode;
  RemSetTriggerMode();
  return "OK";
}

std::string VNA_17R::SetRXQ() { return SetRXQMode(); }

// --------------------------------------------------------------- enhancement

std::string VNA_17R::SetEnhance(const com::Variant& para, const com::Variant& k) {
  if (!Ready()) return "Error";
  // The word picks the setting whatever its case, and the meaning of k depends on it. An unknown
  // word falls through to the final "Error".
  const std::string word = Upper(para.ToText());
  SweepPlanState& plan = Plan();
  if (word == "AVER") {
    const std::optional<int32_t> n = com::IntArg(k, 1, 254);
    if (!n) return "Error";
    // Stored before SetAverageFlags, which takes no argument.
    Sweep().NumAverages = static_cast<int16_t>(*n);
    SetAverageFlags();
    return "OK";
  }
  if (word == "EFFD") {
    // A value that is no number is refused and changes nothing; a number
    // outside the range puts the default back.
    if (k.Type() != com::VarType::Text && !com::Finite(com::NumberArg(k))) return "Error";
    const double er = rt::Val(k.ToText());  // a period is the separator whatever the locale
    if (!com::InRange(er, 1, 50)) {
      Enhancement().RefPlaneEr = 1;
      return "Error";
    }
    Enhancement().RefPlaneEr = static_cast<float>(er);
    return "OK";
  }
  if (word == "SMOO") {
    const double percent = com::NumberArg(k);
    if (!com::InRange(percent, 0, 10)) return "Error";
    Traces().SmoothPercent = rt::CInt(percent);
    // The switch follows the converted whole number, not the argument, so a percentage that
    // converts to 0 turns smoothing off.
    FileControls().SmoothOn = Traces().SmoothPercent >= 1;
    return "OK";
  }
  if (word == "BW") {
    const std::optional<int32_t> bandwidth = com::IntArg(k);
    // A value that is no Integer becomes -1 as well, so it gets the same refusal as a bandwidth
    // without a filter.
    const int16_t index = bandwidth ? FilterIndex(*bandwidth) : int16_t{-1};
    if (index < 0) return "Invalid parameter";
    RemSetBandwidth(index);
    return "OK";
  }
  if (word == "SYNDWELL") {
    const std::optional<int32_t> value = com::IntArg(k, 0, 255);
    if (!value) return "Invalid parameter";
    SetSynthSettling(static_cast<int16_t>(*value));
    return "OK";
  }
  if (word == "POWR") {
    const double level = com::NumberArg(k);
    // The ceiling is 10, but 6 when the plan starts above 3 GHz: a level of 8 passes with a start
    // of 1 GHz and is refused with 4 GHz.
    if (!com::InRange(level, -20, 10) || (plan.FreqStart > 3e9 && level > 6)) return "Error";
    // InitRemoteDefaults clears this flag and SetFreqPlan sets it, so after the defaults a level
    // is refused until a sweep has been loaded.
    if (!plan.SweepLoaded) return "Error";
    plan.TestLevel = static_cast<float>(level);
    RemSetPort1Level(1);
    return "OK";
  }
  if (word == "DEM1" || word == "DEM2") {
    // DEM1 loads port 1's fixture and DEM2 port 2's. The port's flag records whether the load
    // succeeded; whether de-embedding is applied is a separate switch, set by APPLYDEM.
    const bool port1 = word == "DEM1";
    const std::string answer = LoadNetworkFile(port1 ? 0 : 1, k.ToText());
    (port1 ? Deembedding().DeembedPort1 : Deembedding().DeembedPort2) = answer == "OK";
    return answer;
  }
  if (word == "APPLYDEM") {
    // Any text other than ON switches it off, and the answer is "OK" in both cases.
    Deembedding().DeembedOn = Upper(k.ToText()) == "ON";
    return "OK";
  }
  if (word == "TDTIME") return TimeDomainTimes(k.ToText());
  if (word == "TDP") return TimeDomainParameters(k.ToText());
  return "Error";
}

std::string VNA_17R::SetSysZo(int16_t SysZo, const com::Variant& ExMatch) {
  try {
    // Leaves 11 to 199, the range ApplySystemZo works with.
    if (SysZo <= 10 || SysZo >= 200) return "Error";
    return ApplySystemZo(SysZo, ExMatch.ToBool());
  } catch (const std::exception&) {
    return "Error";
  }
}

std::string VNA_17R::SetSigGen(const com::Variant& Mode, const com::Variant& P1,
                               const com::Variant& P2) {
  if (!Ready() || Upper(Mode.ToText()) != "CW") return "Error";
  // A value that is no number lies in no range: the method's own "Error",
  // as Synthan's answers.
  const std::optional<float> level = com::SingleArg(P2);
  if (!com::Finite(com::NumberArg(P1)) || !level) return "Error";
  return SetSigGenCW(com::NumberArg(P1), *level);
}

// --------------------------------------------------------------- calibration

std::string VNA_17R::SelectCal(const std::string& filename) {
  const RemoteWindowHooks& h = RemoteWindows();
  if (filename != "?") {
    const std::string answer = h.RemoteLoadCal ? h.RemoteLoadCal(filename) : "Error";
    // Runs whatever the answer was, because a loaded calibration can bring its own plan and the
    // sweep has to match it.
    RemLoadFreqSweep();
    return answer;
  }
  if (!Ready()) return "Error";
  if (h.ShowCalibration) h.ShowCalibration();
  // The window is modal, so whatever was changed in it is complete by now.
  RemLoadFreqSweep();
  return "OK";
}

// Only "?" asks for a ready instrument: saving to a named file works from the state in memory.
std::string VNA_17R::SaveCal(const std::string& filename) {
  if (filename != "?") return RemSaveCalFile(filename);
  if (!Ready()) return "Error";
  if (const auto& show = RemoteWindows().ShowSaveLoad) show();
  return "OK";
}

std::string VNA_17R::LoadCal(const com::Variant& filename) {
  try {
    const std::string file = filename.ToText();
    if (file != "?") {
      const std::string answer = RemLoadCalFile(file);
      // RemLoadCalFile leaves the download to its caller. After a refused file this loads the
      // unchanged plan again.
      RemLoadFreqSweep();
      return answer;
    }
    if (!Ready()) return "Error";
    if (const auto& show = RemoteWindows().ShowSaveLoad) show();
    // The user may have loaded a file in the window, which has closed by the time this runs.
    RemLoadFreqSweep();
    return "OK";
  } catch (const std::exception&) {
    return "Error";
  }
}

std::string VNA_17R::MeasCal(const std::string& caltype, const std::string& Standard) {
  if (!Ready()) return "Error";
  const std::string kind = Upper(caltype), standard = Upper(Standard);
  // A one-port reflection calibration has no thru or isolation step, and a transmission
  // calibration has no reflection standards. Other combinations, unknown words included, are left
  // to the hook to answer.
  if (kind == "S11" && (standard == "THRU" || standard == "ISOLATION")) return "Invalid request";
  if (kind == "S21" && (standard == "OPEN" || standard == "SHORT" || standard == "LOAD"))
    return "Invalid request";
  const auto& measure = RemoteWindows().RemoteMCal;
  return measure ? measure(kind, standard) : "Error";
}

// The kind goes on in upper case, and the hook's answer is the method's.
std::string VNA_17R::AppCal(const std::string& caltype) {
  const auto& apply = RemoteWindows().RemoteApp;
  return apply ? apply(Upper(caltype)) : "Error";
}

// ------------------------------------------------------------------ dispatch

std::optional<com::Variant> VNA_17R::InvokeSetUp(int32_t n, std::span<com::Variant> a) {
  auto text = [](std::string s) { return com::Variant::Text(std::move(s)); };
  // An Integer argument that is no number, or beyond an Integer, is the
  // method's refusal, not an automation error.
  const auto integer = [&](size_t k) { return com::IntegerArg(a[k]); };
  // Looks ahead at the members with an Integer argument, so that the ToI2 calls in the second
  // switch meet only values that fit. A member added there with such an argument needs its entry
  // here.
  switch (n) {
    case 7:
    case 10:
    case 31:
    case 38: {
      // The position of the Integer argument: 11 is SetKit's port, 0 is SetSysZo's impedance, and
      // 1 is the port of SelectKit and SaveKit.
      const size_t at = n == 10 ? 11 : n == 38 ? 0 : 1;
      if (!integer(at)) return text("Error");
      break;
    }
    default: break;
  }
  // Callers reach the methods by these numbers, so an existing one must keep its meaning.
  switch (n) {
    case 7: return text(SelectKit(a[0].ToText(), a[1].ToI2()));
    case 9: return text(SetSigGen(a[0], a[1], a[2]));
    case 10:
      return text(SetKit(a[0].ToText(), a[1].ToText(), a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                         a[9], a[10], a[11].ToI2(), a[12].ToText(), a[13].ToText(),
                         a[14].ToText(), a[15].ToText()));
    case 11: return text(SelectCal(a[0].ToText()));
    case 12: return text(SetCWmode(a[0], a[1], a[2], a[3]));
    case 13: return text(SetFreqPlan(a[0], a[1], a[2], a[3], a[4]));
    case 14: return text(SetTrig(a[0].ToText()));
    case 16: return text(SetEnhance(a[0], a[1]));
    case 23: return text(SaveCal(a[0].ToText()));
    case 24: return text(LoadCal(a[0]));
    case 25: return text(MeasCal(a[0].ToText(), a[1].ToText()));
    case 26: return text(AppCal(a[0].ToText()));
    case 31: return text(SaveKit(a[0].ToText(), a[1].ToI2()));
    case 37: return text(SetRXQ());
    case 38: return text(SetSysZo(a[0].ToI2(), a[1]));
    // An empty result means the number is no set-up method, as distinct from a method that
    // answered "Error".
    default: return std::nullopt;
  }
}
