// FreqGen2's remote operations: the hops, sweeps and plan readers run from
// program code, in the steps both builds share, on the build's generator
// (remoteops.h). TavrinLink's generator is at the end of this file.
#include "siggen/remoteops.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/formcontrols.h"
#include "platform/numberargs.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "siggen/modulation.h"
#include "siggen/plans.h"
#include "siggen/siggen_ui.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using platform::controls::Q;
using platform::controls::SetBold;
using siggen_window::kTableAddress;
using siggen_window::kTitle;
using siggen_window::Put;

namespace {

// One record is four bytes, as SendComplexRecord packs it: the phase word, then the level word,
// each high byte first. Record i sits at kTableAddress + 4 * i.
constexpr int32_t kComplexRecordStride = 4;
// The frequency and level tables send dwell - 26 as their code, so this lower bound keeps the code
// from going negative: 26 us gives 0, 65500 us gives 65474.
constexpr int32_t kMinDwell = 26;
constexpr int32_t kMaxDwell = 65500;

// An installed generator comes first. Without one, a Synthan build raises, while the other build
// falls back to the analyser's own source. The lookup is made anew for each operation, so a
// generator installed later is used from the next call on.
siggen::RemoteGenerator& Generator() {
  if (siggen::RemoteGenerator* g = siggen::RemoteOpsHost().generator) return *g;
  if constexpr (platform::kSynthanBuild)
    rt::Raise(rt::ErrInvalidCall, "FreqGen2", "No generator installed for the remote operations");
  return siggen::LinkRemoteGenerator();
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed: toupper is undefined for a negative char, which a byte
  // above 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Levels are shown and compared in tenths of a dB. The rounding is done in Double before the value
// is narrowed to Single.
float Tenths(double level) { return rt::CSng(rt::Round(level, 1)); }

void Bold(std::initializer_list<QPushButton*> off, QPushButton* on = nullptr) {
  // The bold button is set before the others are cleared, so a button passed in both places would
  // end up plain.
  if (on) SetBold(on, true);
  for (QPushButton* b : off) SetBold(b, false);
}

// FM and AM "Off" shown selected; their switch-off handlers do not run.
void ShowModulationOff(FreqGen2& w) {
  for (QRadioButton* o : {w.Option1, w.Option10}) {
    // The blocker lasts for one pass of the loop and silences this button alone; another radio
    // button that loses its check still signals.
    const QSignalBlocker quiet(o);
    o->setChecked(true);
  }
}

// "Free run" of the frequency-sweep trigger group selected: its click runs
// even when it is selected already, as a selection from code does.
void SelectFreeRun(FreqGen2& w) {
  // setChecked(true) on a button that is already checked emits no signal, so the handler is called
  // directly in that case.
  if (w.Option4->isChecked())
    w.Option4_Click();
  else
    w.Option4->setChecked(true);
}

// The start letters of a table run, plain or stepped.
ByteString TableStart(const char* plain, const char* stepped, bool step, int32_t count,
                      int32_t dwellCode) {
  // The frequency builder supplies address, count and dwell code for the other tables too; just
  // the head differs. Its two letters are cut off before the new ones go in front, so a one-letter
  // head such as "X" makes the command one byte shorter.
  ByteString c = protocol::FrequencyTableStart(kTableAddress, count, dwellCode);
  // The builder's "YB" head, with the letters of this table.
  return ByteString(step ? stepped : plain) + c.substr(2);
}

// The hops' and level sweep's level range, and TavrinLink's +3 dBm rule.
bool LevelAllowed(const siggen::RemoteGenerator& g, float level, double f) {
  // Out-of-range levels are refused here, not limited. f is in Hz, and the +3 dBm rule starts
  // above 4 GHz: with levelRules, 3.5 dBm passes this rule at 4e9 Hz and is refused at 4.2e9 Hz.
  if (!platform::com::InRange(level, g.minLevel, g.maxLevel)) return false;
  return !(g.levelRules && level > 3 && f > 4e9);
}

// Leading number present ("1", "-.5", "&H10"); a heading or a word is none.
bool HasNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // An "&" must be followed by H or O in either case and then a digit, so a lone "&" or "&H" does
  // not count as a number.
  if (i + 1 < s.size() && s[i] == '&') {
    const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
    return (k == 'H' || k == 'O') && i + 2 < s.size() &&
           std::isxdigit(static_cast<unsigned char>(s[i + 2]));
  }
  // At most one sign and one point may come before the digit: "-.5" passes, "+-5" and "." do not.
  // The rest of the text is not looked at, so "12abc" counts as a number.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') ++i;
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// The fraction is dropped before the limits apply: "30.9" gives 30, "10" gives 26 and "70000"
// gives 65500.
int32_t PlanDwell(const std::string& token) {
  return std::clamp(rt::CLng(rt::Int(rt::Val(token))), kMinDwell, kMaxDwell);
}

// The band-change table of a hop's own two points. The plan in force keeps
// its points: the hop is not a plan, and the plan's next sweep loads it again.
void HopBandTable(FreqGen2& w, siggen::RemoteGenerator& g, double f1Hz, double f2Hz) {
  // BuildSweep is given the window and no points, so the hop's two frequencies have to stand in
  // the plan while it runs. The fields returned here are pointers into the plan itself, which is
  // why writing through them reaches it.
  const siggen::FrequencyPlanFields plan = g.FrequencyPlan(w);
  // Two points and the count are all that the hop overwrites, so they are all that must be kept;
  // the rest of the list stays in place.
  const double kept0 = plan.list[0], kept1 = plan.list[1];
  const int32_t keptCount = *plan.count;
  plan.list[0] = f1Hz;
  plan.list[1] = f2Hz;
  *plan.count = 2;
  try {
    g.BuildSweep(w);
  } catch (...) {
    // An error in BuildSweep must not leave the hop's points behind as a two-point plan, so the
    // plan is put back before the error goes on to the caller.
    plan.list[0] = kept0;
    plan.list[1] = kept1;
    *plan.count = keptCount;
    throw;
  }
  plan.list[0] = kept0;
  plan.list[1] = kept1;
  *plan.count = keptCount;
}

// Complex plans have no reader among the remote operations.
enum class PlanFile { Frequency, Level };

// The token and row reader of both remote plan readers. Errors (missing or
// unreadable file, a 9002nd row, a value missing after a key) propagate.
bool ReadRemotePlan(FreqGen2& w, siggen::RemoteGenerator& g, PlanFile kind,
                    const std::string& name) {
  // Both callers turn an exception from here on into false, so a missing file looks to program
  // code like a file of the wrong kind.
  rt::TextReader reader = rt::TextReader::Open(g.PlanPath(name));
  siggen::SigGenPlan& sp = w.SigPlan;
  const siggen::FrequencyPlanFields fp = g.FrequencyPlan(w);
  // This refers to the plan's own loaded flag, so set() below changes the window's state at once.
  // Other values also go straight into the plan as they are read, unlike ReadPlan, which holds
  // them back until the end of the file.
  bool& valid = kind == PlanFile::Frequency ? *fp.valid : sp.LevelPlanLoaded;
  bool result = false;
  auto set = [&](bool v) {
    result = v;
    valid = v;
  };
  // Index of the next free list slot. Skipped rows do not advance it, so the stored points have no
  // gaps.
  int32_t rows = 0;
  while (!reader.Eof()) {
    // Keys and values come from one stream of fields: a key's branch must take its value with the
    // next InputItem, or the value would be read as a key. Unknown fields are passed over.
    const std::string key = Upper(reader.InputItem().text);
    // A kind key of the other sort clears the result, so the last one ahead of "[PLAN]" decides.
    // With no kind key the result stays false.
    if (key == "[FREQUENCYSWEEP]") {
      set(kind == PlanFile::Frequency);
    } else if (key == "[LEVELSWEEP]") {
      set(kind == PlanFile::Level);
    } else if (key == "[LEVEL]" && kind == PlanFile::Frequency) {
      *fp.level = std::clamp(rt::CSng(rt::Val(reader.InputItem().text)), g.planMinLevel,
                             g.planMaxLevel);
    } else if (key == "[FREQUENCY]" && kind == PlanFile::Level) {
      // The sign is dropped and the value limited: "-0.1" becomes 0.3 MHz, stored as 300000 Hz,
      // which is the lowest frequency GoSigGenLevSweep accepts.
      const double mhz = std::clamp(std::fabs(rt::Val(reader.InputItem().text)), 0.3, g.maxMHz);
      sp.LevelPlanFreq = mhz * 1e6;
    } else if (key == "[DWELL]") {
      // Both kinds share the 26 us minimum, because both tables are started with dwell - 26.
      const int32_t d = PlanDwell(reader.InputItem().text);
      if (kind == PlanFile::Frequency)
        *fp.dwell = d;
      else
        sp.LevelPlanDwell = d;
    } else if (key == "[PLAN]") {
      // The rows run to the end of the file, so no key after "[PLAN]" is recognised. The fixed
      // frequency must come before it for the level limits below to use it.
      while (!reader.Eof()) {
        const auto f = siggen::PlanRowFields(reader.LineInput());
        // Headings, blank lines and rows with another number of fields are skipped without an
        // error, whereas ReadPlan notes a wrong field count as a problem. The index in f[0] is not
        // checked.
        if (f.size() != 2 || !HasNumber(f[1])) continue;
        // Tested before the store, so the last slot written is 9000 and a further usable row
        // raises instead of running past the list.
        if (rows >= siggen::kPlanPoints)
          rt::Raise(rt::ErrSubscript, reader.Name(), "More than 9001 plan rows");
        const double value = rt::Val(f[1]);
        if (kind == PlanFile::Frequency) {
          const double mhz = std::fabs(value);
          // A row outside the range refuses the plan, but reading goes on and the row is still
          // stored. Nothing later in the loop can make the result true again.
          if (mhz < 0.3 || mhz > g.maxMHz) set(false);
          fp.list[rows] = mhz * 1e6;
        } else {
          float level = rt::CSng(value);
          // The upper limit depends on the fixed frequency: a row of 12 dBm is stored as 10 at 2
          // GHz and as 6 at 3.5 GHz. Exactly 3 GHz still belongs to the 10 dBm side.
          if (g.levelRules) {
            if (level < -20) level = -20;
            if (level > 10 && sp.LevelPlanFreq <= 3e9) level = 10;
            if (level > 6 && sp.LevelPlanFreq > 3e9) level = 6;
          } else {
            level = std::clamp(level, g.planMinLevel, g.planMaxLevel);
          }
          sp.LevelList[rows] = level;
        }
        ++rows;
      }
    }
  }
  // The count is stored for a file of the right kind whose rows were not refused. Too few rows
  // turn the result false inside this block, and their count is stored all the same.
  if (result) {
    if (rows < 2) set(false);
    if (kind == PlanFile::Frequency)
      *fp.count = rows;
    else
      sp.LevelCount = rows;
  }
  return result;
}

}  // namespace

namespace siggen {

// Every caller gets the same hooks object, created on the first call. Generator() looks in it for
// the installed generator.
RemoteOpsHooks& RemoteOpsHost() {
  static RemoteOpsHooks& hooks = *new RemoteOpsHooks;  // never destroyed: see HACKING, statics
  return hooks;
}

// A full turn is 16384 counts: 90 degrees gives 4096 and 270 gives 12288. Unlike ComplexPhaseWord
// there is no division by band here; the generator may still adapt the word in HopPhaseWord.
int32_t HopPhaseWordOf(double degrees) { return rt::CLng(rt::Round(degrees * 16384 / 360)); }

}  // namespace siggen

// ---------------------------------------------------------------- hops

std::string FreqGen2::GoSigGenFHop(double f1MHz, double f2MHz, float level, int32_t dwell,
                                   const std::string& onOff) {
  // Success is the empty string here, while the phase and level hops answer "OK" and the level
  // sweep "True". Program code sees these texts, so they are part of the interface.
  siggen::RemoteGenerator& g = Generator();
  // Any word but ON, in either case, switches the table off. The buttons lose their bold even if
  // the write fails; just the returned text tells the difference.
  if (Upper(onOff) != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Bold({Command12, Command14, Command16, Command18});
    return sent ? "" : g.failedWrite;
  }
  // The trigger is set to free run before the arguments are checked, so a refused call has already
  // changed the trigger.
  g.SendFreeRun();
  SelectFreeRun(*this);
  auto inRange = [&](double mhz) { return mhz >= 0.3 && mhz <= g.maxMHz; };
  // The comparisons are phrased so that a NaN fails them as well. Equal frequencies are refused,
  // since the hop needs a positive step.
  if (!inRange(f1MHz) || !inRange(f2MHz) || !(f2MHz > f1MHz))
    return "Error. Invalid frequency value.";
  if (dwell < kMinDwell || dwell > kMaxDwell) return "Error. Invalid dwell time.";
  // The level is checked at the upper frequency, where the +3 dBm rule is strictest; a level
  // allowed there is allowed at the lower one too.
  if (!LevelAllowed(g, level, f2MHz * 1e6)) return "Error. Invalid Level value.";

  const double f1 = f1MHz * 1e6;
  // The table is described by start and step: 100 and 150 MHz give a start of 1e8 Hz and a step of
  // 5e7 Hz, hence points at 1e8 and 1.5e8.
  const double step = f2MHz * 1e6 - f1;
  HopBandTable(*this, g, f1, f1 + step);
  // The table memory is the hop's now: the analyser's sweep goes back on exit.
  ReloadSweepOnExit = true;
  if (!g.LoadPoints(kTableAddress, 2, f1, step, level)) return g.failedWrite;
  // The start goes out last, once both points have been loaded, so a failed download does not
  // start a run.
  if (!g.Send(protocol::FrequencyTableStart(kTableAddress, 2, dwell - 26))) return g.failedWrite;

  Panel1->setText("Status: Freq hop");
  Bold({Command12, Command16, Command18}, Command14);
  return "";
}

std::string FreqGen2::GoSigGenPhHop(int32_t phase1, int32_t phase2, int32_t dwell,
                                    const std::string& onOff) {
  siggen::RemoteGenerator& g = Generator();
  if (Upper(onOff) != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Bold({Command12, Command14, Command16, Command18});
    return sent ? "OK" : g.failedWrite;
  }
  g.SendFreeRun();
  SelectFreeRun(*this);
  Bold({Command12, Command14});
  // A negative phase is its turn's complement (-10 is 350), not its size.
  auto turn = [](int32_t p) { return p < 0 ? p + 360 : p; };
  // The first phase may reach 360 degrees either way, the second 350. Both are checked before the
  // hop command is sent.
  if (std::abs(phase1) > 360) return "Error. Incorret phasae value.";
  // The phase is brought to a positive turn first: -90 becomes 270, which is 12288 counts.
  const int32_t word1 = g.HopPhaseWord(siggen::HopPhaseWordOf(turn(phase1)));
  if (std::abs(phase2) > 350) return "Error. Incorret phasae value.";
  // Compared modulo a turn, so 0 and 360 count as the same phase, and so do -10 and 350.
  if (turn(phase1) % 360 == turn(phase2) % 360) return "Error. Phase values cannot be the same.";
  const int32_t word2 = g.HopPhaseWord(siggen::HopPhaseWordOf(turn(phase2)));
  // The phase hop has limits of its own: 25 us is allowed here, and with 7 taken off the lowest
  // code is 18.
  if (dwell < 25 || dwell > kMaxDwell) return "Error. Incorrect Dwell time.";
  if (!g.Send(protocol::PhaseHop(word1, word2, dwell - 7))) return g.failedWrite;

  Panel1->setText("Status: Phase hop");
  Bold({Command14, Command12, Command18}, Command16);
  return "OK";
}

std::string FreqGen2::GoSigGenLevelHop(double fMHz, float level1, float level2, int32_t dwell,
                                       const std::string& onOff) {
  siggen::RemoteGenerator& g = Generator();
  if (Upper(onOff) != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Bold({Command12, Command14, Command16, Command18});
    Panel1->setText("Status: CW");
    return sent ? "OK" : g.failedWrite;
  }
  g.SendFreeRun();
  SelectFreeRun(*this);
  if (!(fMHz >= 0.3 && fMHz <= g.maxMHz)) return "Error. Invalid frequency value.";
  const double f = fMHz * 1e6;
  if (dwell < kMinDwell || dwell > kMaxDwell) {
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return "Error. Invalid dwell time.";
  }
  // Unlike the frequency hop, a level out of range is limited rather than refused, and the box
  // then shows the level used. HopLevel applies the same steps to typed levels, so a change of
  // rule belongs in both.
  auto levelOf = [&](float entered, QLineEdit* box) {
    float level = std::clamp(Tenths(entered), g.minLevel, g.maxLevel);
    if (g.levelRules && level > 3 && f > 4e9) {
      ui::MsgBox("Maximum level is +3 dBm above 4GHz");
      level = 3;
    }
    Put(box, level, "#0.0");
    return level;
  };
  // The first level is settled and loaded before the second is looked at, so the second level's
  // message can appear after the first point has been written.
  const float first = levelOf(level1, Text17);
  if (!g.LoadPoints(kTableAddress, 1, f, 100, first)) return g.failedWrite;
  const float second = levelOf(level2, Text18);
  // Both points have the same frequency and differ in level alone; the second lies one pointStride
  // further on.
  if (!g.LoadPoints(kTableAddress + g.pointStride, 1, f, 100, second)) return g.failedWrite;
  if (!g.Send(protocol::TableMode(15)) ||
      !g.Send(protocol::SourceTableStart(kTableAddress, 2, dwell - 26)))
    return g.failedWrite;

  Panel1->setText("Status: Level hop");
  Bold({Command16, Command14, Command12}, Command18);
  ReloadSweepOnExit = true;
  return "OK";
}

// ---------------------------------------------------------------- plan readers

bool FreqGen2::ReadFreqPlan2(const std::string& fileName) {
  // Looked up outside the try: a build without a generator raises to the caller instead of
  // answering false.
  siggen::RemoteGenerator& g = Generator();
  bool valid = false;
  try {
    valid = ReadRemotePlan(*this, g, PlanFile::Frequency, fileName);
  } catch (const std::exception&) {
    return false;
  }
  // The generator is told of the new plan only when the reader accepted it.
  if (valid) g.FrequencyPlanReady();
  return valid;
}

// Same handling of errors as ReadFreqPlan2, but the generator gets no notice of a level plan.
bool FreqGen2::ReadPowerPlan2(const std::string& fileName) {
  siggen::RemoteGenerator& g = Generator();
  try {
    return ReadRemotePlan(*this, g, PlanFile::Level, fileName);
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- sweeps

std::string FreqGen2::GoSigGenFreqSweep(const std::string& onOff) {
  siggen::RemoteGenerator& g = Generator();
  // Compared as it stands, without Upper: "on" takes the switch-off branch here, though it starts
  // the hops and the level sweep.
  if (onOff != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Bold({Command12, Command14, Command16, Command18});
    Panel1->setText("Status: CW");
    return sent ? "OK" : g.failedWrite;
  }
  // The generator decides what plan there is; the analyser's source calls ReadFreqPlan for it. The
  // fields are fetched afterwards.
  if (!g.SweepPlan(*this)) return "Error. No freq plan.";
  const siggen::FrequencyPlanFields plan = g.FrequencyPlan(*this);
  const int32_t count = std::clamp(*plan.count, int32_t{0}, siggen::kPlanPoints);
  // The count is tested first, so that the index count - 1 is valid. Just the two ends are
  // compared; the order of the points between them is not checked.
  if (count < 2 || !(plan.list[count - 1] > plan.list[0]))
    return "Error. Incorrect Start/Stop freq values.";
  Put(Text9, plan.list[count - 1] / 1e6, "###0.00000");
  const float level = std::clamp(Tenths(*plan.level), g.planMinLevel, g.planMaxLevel);
  // One point above 3 GHz is enough to refuse a level over 6 dBm for the whole sweep, as the same
  // level goes to each point.
  if (g.levelRules && level > 6 &&
      std::any_of(plan.list, plan.list + count, [](double f) { return f > 3e9; }))
    return "Error. Incorrect power level.";
  Put(Text5, level, "#0.0");
  g.BuildSweep(*this);
  // One download per point, because the frequencies of a plan need not be evenly spaced, as a
  // single start and step would require.
  for (int32_t k = 0; k < count; ++k)
    if (!g.LoadPoints(kTableAddress + g.pointStride * k, 1, plan.list[k], 10, level))
      return g.failedWrite;
  // The dwell is limited here, where GoSigGenLevSweep refuses one out of range: -10 becomes 10 and
  // then 26.
  const int32_t dwell = std::clamp(std::abs(*plan.dwell), kMinDwell, kMaxDwell);
  Text11->setText(Q(rt::CStr(dwell)));
  if (!g.Send(TableStart("YB", "Yb", g.Stepped(), count, dwell - 26))) return g.failedWrite;

  Panel1->setText("Status: Freq sweep");
  Bold({Command14, Command16, Command18}, Command12);
  ShowModulationOff(*this);
  ReloadSweepOnExit = true;
  g.FrequencyPlanReady();
  return "OK";
}

std::string FreqGen2::GoSigGenLevSweep(const std::string& onOff) {
  siggen::RemoteGenerator& g = Generator();
  if (Upper(onOff) != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Bold({Command20, Command18, Command16, Command14, Command12});
    Panel1->setText("Status: CW");
    return sent ? "True" : g.failedWrite;
  }
  const double f = std::fabs(SigPlan.LevelPlanFreq);
  if (f < 300000 || f > g.maxMHz * 1e6) return "Error. Incorrect freq value.";
  Put(Text1, f / 1e6, "###0.00000");
  const int32_t count = std::clamp(SigPlan.LevelCount, int32_t{0}, siggen::kPlanPoints);
  // All levels are checked before the first point is written, so a refused level leaves the table
  // memory as it was.
  for (int32_t k = 0; k < count; ++k)
    if (!LevelAllowed(g, Tenths(SigPlan.LevelList[k]), f)) return "Error. Incorrect level value.";
  Put(Text20, Tenths(SigPlan.LevelList[0]), "#0.0");
  // The sign is dropped, but the size must be in range: -100 runs as 100 us, while 10 is refused.
  const int32_t dwell = std::abs(SigPlan.LevelPlanDwell);
  if (dwell < kMinDwell || dwell > kMaxDwell) return "Error. Incorrect dwell value.";
  // The frequency stays fixed and the level changes from point to point.
  for (int32_t k = 0; k < count; ++k)
    if (!g.LoadPoints(kTableAddress + g.pointStride * k, 1, f, 100, SigPlan.LevelList[k]))
      return g.failedWrite;
  if (!g.Send(protocol::TableMode(15)) ||
      !g.Send(TableStart("X", "x", g.Stepped(), count, dwell - 26)))
    return g.failedWrite;

  Panel1->setText("Status: Level sweep");
  Bold({Command18, Command16, Command14, Command12}, Command20);
  ShowModulationOff(*this);
  ReloadSweepOnExit = true;
  return "True";
}

std::string FreqGen2::GoSigGenCplxSweep(const std::string& onOff) {
  siggen::RemoteGenerator& g = Generator();
  if (onOff != "ON") {
    const bool sent = g.Send(protocol::TableMode(0));
    Panel1->setText("Status: CW");
    return sent ? "OK" : g.failedWrite;
  }
  if (!g.ComplexPlanValid(*this)) return "Error. No plan.";
  const double f = SigPlan.ComplexPlanFreq;
  Put(Text1, f / 1e6, "###0.0000");
  // The carrier is loaded as a single point and put out before the table is written; the complex
  // records hold phase and level but no frequency.
  if (!g.LoadPoints(protocol::kCwOutputAddress, 1, f, 1000, g.CarrierLevel()) ||
      !g.Send(protocol::OutputPoint(protocol::kCwOutputAddress)))
    return g.failedWrite;
  const int32_t count = std::clamp(SigPlan.ComplexCount, int32_t{0}, siggen::kPlanPoints);
  for (int32_t i = 0; i < count; ++i) {
    const auto& point = SigPlan.ComplexList[static_cast<size_t>(i)];
    // The word is divided by band: 90 degrees is 4096 counts, and at 1.5 GHz the divisor 50 makes
    // that 81.92, rounded to 82.
    const int32_t w = siggen::ComplexPhaseWord(point[0], f);
    const int32_t level = g.ComplexLevelWord(f, point[1]);
    if (!g.SendComplexRecord(kTableAddress + kComplexRecordStride * i, w, level))
      return g.failedWrite;
  }
  // Complex tables take 15 off the dwell, not 26. A dwell read by ReadPlan is at least 20, so its
  // code is 5 or more.
  if (!g.Send(protocol::TableMode(1)) ||
      !g.Send(TableStart("YD", "Yd", g.Stepped(), count, SigPlan.ComplexPlanDwell - 15)))
    return g.failedWrite;
  ReloadSweepOnExit = true;
  Panel1->setText("Status: CPLX");
  return "OK";
}

// ---------------------------------------------------------------- the window on the build's generator

namespace {

double BoxNumber(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }
// The sign is dropped and the value rounded before the callers test it against their limits, so
// "-30" counts as 30 us.
int32_t BoxDwell(const QLineEdit* box) { return rt::CLng(rt::Round(std::fabs(BoxNumber(box)))); }

// A hop's level box: tenths, the generator's range and rule, shown.
float HopLevel(const siggen::RemoteGenerator& g, QLineEdit* box, double f) {
  // The general range is applied silently; a message appears just for the +3 dBm rule. The box is
  // rewritten with the level that will be sent.
  float level = std::clamp(Tenths(BoxNumber(box)), g.minLevel, g.maxLevel);
  if (g.levelRules && level > 3 && f > 4e9) {
    ui::MsgBox("Maximum level is +3 dBm above 4GHz");
    level = 3;
  }
  Put(box, level, "#0.0");
  return level;
}

}  // namespace

bool FreqGen2::GeneratorSend(const std::string& command) { return Generator().Send(command); }

void FreqGen2::GeneratorProbe() {
  siggen::RemoteGenerator& g = Generator();
  // The reply is read only after a successful write, since a probe that did not go out has no
  // answer to wait for.
  if (g.Send(protocol::Probe())) g.ReadReply(1);
}

void FreqGen2::GeneratorFreqHop() {
  siggen::RemoteGenerator& g = Generator();
  ForceFreeRun();
  // A minus sign in the box is ignored, and the box is later rewritten with the positive value.
  const double f1 = std::fabs(BoxNumber(Text12));
  if (f1 > g.maxMHz || f1 < 0.3) {
    ui::MsgBox("Invalid Frequency 1 value.");
    return;
  }
  const double f2 = std::fabs(BoxNumber(Text13));
  if (f2 > g.maxMHz || f2 < 0.3 || !(f2 > f1)) {
    ui::MsgBox("Invalid Frequency 2 value.");
    return;
  }
  const int32_t dwell = BoxDwell(Text14);
  if (dwell < kMinDwell || dwell > kMaxDwell) {
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return;
  }
  Put(Text12, f1, "###0.00000");
  Put(Text13, f2, "###0.00000");
  // Taken at the second frequency, the higher of the two, so the level also satisfies the rule at
  // the first.
  const float level = HopLevel(g, Text5, f2 * 1e6);
  HopBandTable(*this, g, f1 * 1e6, f2 * 1e6);
  // A failed write ends the hop without a message of its own; status text, buttons and the reload
  // flag stay as they were.
  if (!g.LoadPoints(kTableAddress, 2, f1 * 1e6, (f2 - f1) * 1e6, level) ||
      !g.Send(protocol::FrequencyTableStart(kTableAddress, 2, dwell - 26)))
    return;
  Panel1->setText("Status: Freq hop");
  Bold({Command12, Command16, Command18}, Command14);
  Check3->setChecked(false);
  ReloadSweepOnExit = true;
}

void FreqGen2::GeneratorPhaseHop() {
  siggen::RemoteGenerator& g = Generator();
  Bold({Command12, Command14});
  ForceFreeRun();
  // The size of the typed phase counts here: -10 becomes 10, whereas GoSigGenPhHop takes it as
  // 350.
  const double first = std::min(std::fabs(BoxNumber(Text3)), 360.0);
  Put(Text3, first, "##0.00");
  double step = std::min(std::fabs(BoxNumber(Text15)), 350.0);
  // Zero is replaced by 0.1 degree, which gives 4.55 counts and so a word of 5 before the
  // generator adapts it.
  if (step == 0) step = 0.1;
  Put(Text15, step, "##0.00");
  // An out-of-range dwell is corrected and shown in the box, not refused as in the other two hops.
  const int32_t dwell = std::clamp(BoxDwell(Text16), int32_t{25}, kMaxDwell);
  Text16->setText(Q(rt::CStr(dwell)));
  const int32_t w1 = g.HopPhaseWord(siggen::HopPhaseWordOf(first));
  const int32_t w2 = g.HopPhaseWord(siggen::HopPhaseWordOf(step));
  if (!g.Send(protocol::PhaseHop(w1, w2, dwell - 7))) return;
  Panel1->setText("Status: Phase hop");
  Bold({Command14, Command12, Command18}, Command16);
}

void FreqGen2::GeneratorLevelHop() {
  siggen::RemoteGenerator& g = Generator();
  ForceFreeRun();
  const double mhz = std::fabs(BoxNumber(Text1));
  if (mhz > g.maxMHz || mhz < 0.3) {
    ui::MsgBox("Invalid set frequency value.");
    return;
  }
  Put(Text1, mhz, "###0.00000");
  const int32_t dwell = BoxDwell(Text19);
  if (dwell < kMinDwell || dwell > kMaxDwell) {
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return;
  }
  const double f = mhz * 1e6;
  // The first point is written before the second box is read, in the same order as
  // GoSigGenLevelHop.
  const float first = HopLevel(g, Text17, f);
  if (!g.LoadPoints(kTableAddress, 1, f, 100, first)) return;
  const float second = HopLevel(g, Text18, f);
  if (!g.LoadPoints(kTableAddress + g.pointStride, 1, f, 100, second) ||
      !g.Send(protocol::TableMode(15)) ||
      !g.Send(protocol::SourceTableStart(kTableAddress, 2, dwell - 26)))
    return;
  Panel1->setText("Status: Level hop");
  Bold({Command16, Command14, Command12}, Command18);
  Check3->setChecked(false);
  ReloadSweepOnExit = true;
}

void FreqGen2::GeneratorComplexSweep() {
  siggen::RemoteGenerator& g = Generator();
  // The window tests the plan's loaded flag itself; the remote operation asks the generator
  // through ComplexPlanValid.
  if (!SigPlan.ComplexPlanLoaded) {
    ui::MsgBox("Please load plan by clicking on 'Get plan from file'");
    return;
  }
  const double f = SigPlan.ComplexPlanFreq;
  Put(Text1, f / 1e6, "###0.0000");
  if (!g.LoadPoints(protocol::kCwOutputAddress, 1, f, 1000, g.CarrierLevel()) ||
      !g.Send(protocol::OutputPoint(protocol::kCwOutputAddress)))
    return;
  const int32_t count = std::clamp(SigPlan.ComplexCount, int32_t{0}, siggen::kPlanPoints);
  for (int32_t i = 0; i < count; ++i) {
    const auto& point = SigPlan.ComplexList[static_cast<size_t>(i)];
    if (!g.SendComplexRecord(kTableAddress + kComplexRecordStride * i,
                             siggen::ComplexPhaseWord(point[0], f), g.ComplexLevelWord(f, point[1])))
      return;
  }
  // The stepped table is chosen by the window's check box, not by the generator's Stepped().
  // Without that box the plain table is started.
  const bool stepped = Check6 && Check6->isChecked();
  if (!g.Send(protocol::TableMode(1)) ||
      !g.Send(TableStart("YD", "Yd", stepped, count, SigPlan.ComplexPlanDwell - 15)))
    return;
  ReloadSweepOnExit = true;
  Panel1->setText("Status: CPLX");
}

// ---------------------------------------------------------------- TavrinLink's generator

namespace {

// The generator interface mapped onto the analyser's link. It holds no state of its own: levels
// and trigger live in the shared Plan() and Sweep(), point lists in the window's SigPlan.
class AnalyserSource final : public siggen::RemoteGenerator {
 public:
  void SendFreeRun() override {
    Sweep().TriggerModeNew = 0;
    SetTriggerMode();
  }
  // The link reports success as the text "OK"; anything else becomes false, which the remote
  // operations answer with failedWrite.
  bool Send(const ByteString& command) override { return UsbWrite(command) == "OK"; }
  void ReadReply(int32_t n) override { UsbRead(n); }
  bool SendComplexRecord(int32_t address, int32_t phaseWord, int32_t levelWord) override {
    // Each word goes out high byte first and is cut to 16 bits: a phase word of 4096 is sent as
    // 0x10, 0x00.
    const uint8_t data[4] = {static_cast<uint8_t>((phaseWord >> 8) & 0xFF),
                             static_cast<uint8_t>(phaseWord & 0xFF),
                             static_cast<uint8_t>((levelWord >> 8) & 0xFF),
                             static_cast<uint8_t>(levelWord & 0xFF)};
    // After a failed write the function leaves before ReadAck, so it does not wait for an
    // acknowledge.
    if (UsbWrite(protocol::MemoryWrite(address, data)) != "OK") return false;
    // The analyser acknowledges each memory write: left unread, the
    // acknowledges would answer the next probe.
    ReadAck();
    return true;
  }
  bool LoadPoints(int32_t address, int32_t count, double start, double step,
                  float level) override {
    SweepPlanState& plan = Plan();
    // The shared test level is borrowed for the download and must be put back afterwards:
    // CarrierLevel() returns it, so a hop's level left here would become the carrier of the next
    // complex sweep.
    const float kept = plan.TestLevel;
    plan.TestLevel = level;
    bool loaded = false;
    try {
      loaded = DownloadPointTable(address, count, start, step, siggen::kGeneratorIfHz,
                                  plan.TestLevel, kTitle);
    } catch (...) {
      // An error from the download restores the level as well, then goes on to the caller.
      plan.TestLevel = kept;
      throw;
    }
    plan.TestLevel = kept;
    return loaded;
  }
  void BuildSweep(FreqGen2& w) override { w.GenerateSweepPlan(); }
  int32_t ComplexLevelWord(double f, float level) override { return LevelToDacWord(f, level); }
  float CarrierLevel() override { return Plan().TestLevel; }
  siggen::FrequencyPlanFields FrequencyPlan(FreqGen2& w) override {
    siggen::SigGenPlan& p = w.SigPlan;
    // Pointers to the window's own plan fields, not copies: what the plan reader and HopBandTable
    // write through them changes the plan, and they must not outlive the window.
    return {p.FreqList.data(), &p.FreqCount, &p.FreqPlanLoaded, &p.FreqPlanLevel,
            &p.FreqPlanDwell};
  }
  bool ComplexPlanValid(FreqGen2& w) override { return w.SigPlan.ComplexPlanLoaded; }
  // The remote sweeps on this source therefore start with the plain heads "YB", "X" and "YD".
  bool Stepped() override { return false; }
  // The word from HopPhaseWordOf is sent unchanged, without any adjustment for frequency.
  int32_t HopPhaseWord(int32_t word) override { return word; }
  bool SweepPlan(FreqGen2& w) override { return w.ReadFreqPlan(); }
  std::filesystem::path PlanPath(const std::string& name) override {
    return platform::paths::Native(name);
  }
};

}  // namespace

siggen::RemoteGenerator& siggen::LinkRemoteGenerator() {
  // Created on first use and shared by every later call, so callers may keep the reference.
  static AnalyserSource& source = *new AnalyserSource;  // never destroyed
  return source;
}
