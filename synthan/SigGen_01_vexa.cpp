// SigGen_01_vexa: find and close the generator, CW output and phase,
// frequency plans and sweeps, lock status and the generator window.
#include "synthan/SigGen_01_vexa.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/link.h"
#include "link/protocol.h"
#include "platform/formcontrols.h"
#include "platform/numberargs.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "synthan/genmodes.h"
#include "synthan/genplans.h"
#include "synthan/genwindow.h"
#include "synthan/siggenlink.h"

namespace com = platform::com;

const std::array<com::Member, 14> kSigGenMembers = {{
    {"FND", 0},         {"FNDSN", 1},       {"CloseSigGen", 0}, {"GenOff", 0},
    {"ShowUI", 0},      {"SetFrequency", 2}, {"SetPhase", 1},   {"ReadFplan", 1},
    {"SetFreqPlan", 5}, {"GoFreqSweep", 0}, {"ClearFPlan", 0},  {"DLLVer", 0},
    {"LockStatus", 0},  {"SetSigGen", 6},
}};

namespace {

constexpr char kNotConnected[] = "Error. No instrument connected.";
constexpr char kNotFound[] = "Error. No instrument found.";
constexpr double kMinHz = 300000;
constexpr double kMaxHz = 8192000000.0;

// The writes of a step that failed even after their retry.
class WriteWatch {
 public:
  WriteWatch() : before_(SigGenLink().WriteFailures) {}
  bool Failed() const { return SigGenLink().WriteFailures != before_; }

 private:
  uint32_t before_;
};

int32_t Open(const std::function<std::string()>& open) {
  SynthanState& s = Synthan();
  // The old handle would keep the device: close it before opening again.
  if (s.SigGenConnected) UsbClose();
  s.SigGenConnected = false;
  s.SigGenSerial = 0;
  if (open() != "OK") return 0;
  SigGenIdentityBlocks blocks;
  SigGenReadIdentity(blocks);
  const int32_t serial = rt::CLng(rt::Val(blocks[2]));
  s.SigGenConnected = true;
  if (!SigGenLoadData()) {
    // Without its levelling tables no level word can be computed.
    UsbClose();
    s.SigGenConnected = false;
    return 0;
  }
  s.SigGenSerial = serial;
  return serial;
}

// A Single argument: a value that is no number stays one (its conversion
// would raise), so that the word's own range check refuses it with its text.
float LevelArg(const com::Variant& v) { return com::SingleValue(v); }

// SetSigGen's number arguments (1..5) that are no number, or an integer
// argument beyond its range: refused with the word's own text for that
// argument before anything is sent or stored.
struct NumberCheck {
  int arg;
  bool integer;
  const char* refusal;
};
struct WordChecks {
  const char* mode;
  std::initializer_list<NumberCheck> checks;
};
const WordChecks kWordChecks[] = {
    {"CW", {{1, false, "Error. Invalid frequency."}, {2, false, "Error. Invalid level."}}},
    {"PHASE", {{1, false, "Error. Incorrect Freq value."}, {2, false, "Error. Incorrect Phase value."}}},
    {"FM",
     {{1, false, "Error. Freq outside valid range."},
      {2, false, "Error. Deviation exceeds 200kHz."},
      {3, false, "Error. Level outside valid range."}}},
    // The external FM's level is not used, but no number is no level either:
    // refused as the internal FM's.
    {"FMEXT",
     {{1, false, "Value > 8.192GHz not allowed"},
      {2, false, "Error. Deviation exceeds 200kHz."},
      {3, false, "Error. Level outside valid range."}}},
    {"AM",
     {{1, false, "Error. Frequency outside allowed range."},
      {2, false, "Error. Modulation depth is 5-90%."},
      {3, false, "Error. Output level outside allowed range."}}},
    {"AMEXT",
     {{1, false, "Error. Frequency outside allowed range."},
      {2, false, "Minimum modulation depth is 5%. Value reset."},
      {3, false, "Error. Output level outside allowed range."}}},
    {"FREQHOP",
     {{1, false, "Error. Invalid frequency value."},
      {2, false, "Error. Invalid frequency value."},
      {3, false, "Error. Invalid Level value."},
      {4, true, "Error. Invalid dwell time."}}},
    {"PHASEHOP",
     {{1, true, "Error. Incorret phasae value."},
      {2, true, "Error. Incorret phasae value."},
      {3, true, "Error. Incorrect Dwell time."}}},
    {"LEVELHOP",
     {{1, false, "Error. Invalid frequency value."},
      {2, false, "Error. Invalid Level value."},
      {3, false, "Error. Invalid Level value."},
      {4, true, "Error. Invalid dwell time."}}},
    {"SETTRIGGER", {{1, true, "Error"}}},
    {"STEPTRIGGER", {{1, true, "Error"}}},
};

// The refusal of the first argument of the word that is no number; null
// when every one is.
const char* RefusedNumber(const std::string& mode, std::initializer_list<const com::Variant*> args) {
  for (const WordChecks& w : kWordChecks) {
    if (mode != w.mode) continue;
    for (const NumberCheck& c : w.checks) {
      const com::Variant& v = *args.begin()[c.arg - 1];
      // Words and texts are the word's own to refuse, or to fail converting.
      if (v.Type() == com::VarType::Text && !rt::ParseNumber(v.ToText())) continue;
      if (c.integer ? !com::IntArg(v) : !com::Finite(com::NumberArg(v))) return c.refusal;
    }
  }
  return nullptr;
}

// The phase word for the CW frequency's synthesizer band.
int32_t PhaseWordFor(float degrees, double hz) {
  int32_t w = rt::CLng(static_cast<double>(degrees) * 16384 / 360);
  const double mhz = hz / 1e6;
  if (mhz >= 125) {
    const double divisor = mhz >= 4000   ? 200
                           : mhz >= 2000 ? 100
                           : mhz >= 1000 ? 50
                           : mhz >= 500  ? 25
                           : mhz >= 250  ? 12.5
                                         : 6.25;
    w = static_cast<int32_t>(std::floor(w / divisor + 0.5));
  }
  return w;
}

// "SETTRIGGER": the trigger mode sent, then the window's trigger options
// selected, whose clicks send it again and show it in both sweep frames.
// A generator that does not answer the first send has shown "No Response"
// once; the clicks' sends would only repeat it.
std::string SetTrigger(int16_t mode) {
  SigGenLink().TriggerModeNew = mode == 0 ? 0 : mode == 1 ? 1 : 2;
  SigGenSetTrigger();
  if (Link().InstrumentNotFound) return kNotFound;
  FreqGen2& w = SigGenWindow();
  if (mode == 0) {
    w.Option4->setChecked(true);
    w.Option7->setChecked(true);
    w.Panel2->setText("Trig: Free run");
    return "OK";
  }
  platform::controls::SetBold(w.Command12, false);
  (mode == 1 ? w.Option8 : w.Option9)->setChecked(true);
  w.Panel2->setText(mode == 1 ? "Trig: Ext +edge" : "Trig: Ext -edge");
  return "OK";
}

}  // namespace

SigGen_01_vexa::SigGen_01_vexa() {
  InstallGeneratorWindow();
  com::ObjectCreated();
}
SigGen_01_vexa::~SigGen_01_vexa() { com::ObjectReleased(); }

int32_t SigGen_01_vexa::FND() {
  return Open([] { return SigGenUsbOpen(kSigGenDescription); });
}

int32_t SigGen_01_vexa::FNDSN(const std::string& SN) {
  return Open([&] { return SigGenUsbOpenBySerial(SN); });
}

std::string SigGen_01_vexa::CloseSigGen() {
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) return kNotFound;
  const std::string closed = UsbClose();
  s.SigGenConnected = false;
  return closed;
}

std::string SigGen_01_vexa::GenOff() {
  if (!Synthan().SigGenConnected) return kNotFound;
  return SigGenOutputOff();
}

std::string SigGen_01_vexa::ShowUI() {
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) return kNotConnected;
  if (!FreqGen2IfLoaded()) s.WindowLoadForShow = true;
  FreqGen2& w = SigGenWindow();
  s.WindowLoadForShow = false;
  platform::controls::ShowModal(w);
  return "OK";
}

std::string SigGen_01_vexa::SetFrequency(const com::Variant& Freq, const com::Variant& Pwr) {
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) return kNotConnected;
  const double f = com::NumberArg(Freq) * 1000000;
  if (!com::InRange(f, kMinHz, kMaxHz)) return "Error. Invalid frequency.";
  const double p = com::NumberArg(Pwr);
  if (!com::InRange(p, -25, 17)) return "Error. Invalid power.";
  SigGenModes().CwFrequency = f;
  const WriteWatch watch;
  SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, f, 1000, kSigGenOffsetHz,
                   static_cast<float>(p), 3.0f);
  SigGenUsbWrite(protocol::OutputPoint(static_cast<int32_t>(kCwPointSlot)));
  return watch.Failed() ? kNotConnected : "OK";
}

std::string SigGen_01_vexa::SetPhase(const com::Variant& Ph) {
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) return kNotConnected;
  const double cw = SigGenModes().CwFrequency;
  if (cw < kMinHz || cw > kMaxHz) return "Error. Frequency not set." + rt::CStr(cw);
  // Any finite phase is taken round the circle; one that is no number is none.
  if (!com::SingleArg(Ph)) return "Error. Invalid phase.";
  float p = Ph.ToR4();
  // A negative phase is the same angle taken round the circle.
  if (p < 0) p = std::fmod(p, 360.0f) + 360.0f;
  if (p > 360) p = 360;
  const WriteWatch watch;
  SigGenUsbWrite(protocol::Phase(PhaseWordFor(p, cw)));
  return watch.Failed() ? kNotConnected : "OK";
}

std::string SigGen_01_vexa::ReadFplan(const std::string& FileName) {
  if (!Synthan().SigGenConnected) return kNotConnected;
  // "?" asks for the file; a plan read by name is loaded by the reader.
  bool changed = false;
  if (SigGenReadPlanFile(FileName != "?", FileName, &changed)) {
    SigGenShowPlan();
    SynthanPlan().FreqPlanValid = true;
    return "OK";
  }
  // A file refused, missing or cancelled leaves the plan in force to sweep;
  // one stored whose load failed is in the generator only in part.
  if (changed) SynthanPlan().FreqPlanValid = false;
  return "Error reading file.";
}

std::string SigGen_01_vexa::SetFreqPlan(const com::Variant& F1, const com::Variant& Fs,
                                        const com::Variant& k, const com::Variant& T,
                                        const com::Variant& P0) {
  if (!Synthan().SigGenConnected) return kNotConnected;
  // A value that is no number is refused before the plan's level and dwell
  // are stored, and leaves the plan in force as it was.
  if (!com::Finite(com::NumberArg(F1))) return "Error. Invalid start freq.";
  if (!com::IntArg(k)) return "Error. Invalid # pts.";
  if (!com::Finite(com::NumberArg(Fs)) || !com::IntArg(T) || !com::SingleArg(P0)) return "Error.";
  const double start = F1.ToR8();
  const double step = Fs.ToR8();
  const int32_t points = k.ToI4();
  const int32_t dwell = T.ToI4();
  const float level = LevelArg(P0);
  const std::string answer = SigGenLinearPlan(start, step, points, dwell, level);
  SynthanPlan().FreqPlanValid = answer == "OK";
  return answer;
}

std::string SigGen_01_vexa::GoFreqSweep() {
  if (!Synthan().SigGenConnected) return kNotConnected;
  if (!SynthanPlan().FreqPlanValid) return "Error. No freq plan.";
  const WriteWatch watch;
  const bool started = SigGenStartSweep();
  if (watch.Failed()) return kNotConnected;
  // Only a band table that no longer fits stops a reload that wrote.
  return started ? "OK" : "Error. No freq plan.";
}

std::string SigGen_01_vexa::ClearFPlan() {
  SigGenResetPlanDisplay();
  return "OK";
}

std::string SigGen_01_vexa::DLLVer() { return "V1.0 Jan 2019"; }

std::string SigGen_01_vexa::LockStatus() {
  if (!Synthan().SigGenConnected) return kNotConnected;
  switch (SigGenLockByte()) {
    case 0: return "Locked";
    case 1: return "Unlocked!";
    case 4: return "AGC unlocked!";
    case 5: return "PLL and AGC Unlocked!";
    default: return "Unknown";
  }
}

std::string SigGen_01_vexa::SetSigGen(const com::Variant& Mode, const com::Variant& P1,
                                      const com::Variant& P2, const com::Variant& P3,
                                      const com::Variant& P4, const com::Variant& P5) {
  // Copies: a by-reference argument stays the client's whatever a routine does.
  const com::Variant a1 = P1, a2 = P2, a3 = P3, a4 = P4, a5 = P5;
  const std::string mode = rt::UCase(Mode.ToText());
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) return kNotFound;
  if (const char* refused = RefusedNumber(mode, {&a1, &a2, &a3, &a4, &a5})) return refused;

  if (mode == "CW") {
    const double f = a1.ToR8();
    const float level = LevelArg(a2);
    if (s.SigGenSerial == 0) return "Error. No instrument.";
    return SigGenModeCW(f, level);
  }
  if (mode == "PHASE") {
    const double f = a1.ToR8();
    return SigGenModePhase(f, LevelArg(a2));
  }
  if (mode == "FM") {
    const double f = a1.ToR8(), deviation = a2.ToR8();
    const float level = LevelArg(a3);
    const std::string rate = a4.ToText(), onOff = a5.ToText();
    return SigGenModeFM(f, deviation, level, rate, onOff);
  }
  if (mode == "FMEXT") {
    const double f = a1.ToR8(), deviation = a2.ToR8();
    const float level = LevelArg(a3);
    return SigGenModeFMExt(f, deviation, level, a4.ToText());
  }
  if (mode == "AM") {
    const double f = a1.ToR8();
    const auto depth = static_cast<float>(a2.ToR8());
    const float level = LevelArg(a3);
    const std::string rate = a4.ToText(), onOff = a5.ToText();
    return SigGenModeAM(f, depth, level, rate, onOff);
  }
  if (mode == "AMEXT") {
    const double f = a1.ToR8();
    const float depth = LevelArg(a2), level = LevelArg(a3);
    return SigGenModeAMExt(f, depth, level, a4.ToText());
  }
  if (mode == "FREQHOP") {
    const double f1 = a1.ToR8(), f2 = a2.ToR8();
    const float level = LevelArg(a3);
    const int32_t dwell = a4.ToI4();
    const std::string onOff = a5.ToText();
    return SigGenWindow().GoSigGenFHop(f1, f2, level, dwell, onOff);
  }
  if (mode == "PHASEHOP") {
    const int32_t p1 = a1.ToI4(), p2 = a2.ToI4(), dwell = a3.ToI4();
    const std::string onOff = a4.ToText();
    return SigGenWindow().GoSigGenPhHop(p1, p2, dwell, onOff);
  }
  if (mode == "LEVELHOP") {
    const double f = a1.ToR8();
    const float l1 = LevelArg(a2), l2 = LevelArg(a3);
    const int32_t dwell = a4.ToI4();
    const std::string onOff = a5.ToText();
    return SigGenWindow().GoSigGenLevelHop(f, l1, l2, dwell, onOff);
  }
  if (mode == "READFREQPLAN") {
    const std::string name = a1.ToText();
    // A failed read leaves the plan flag as it was.
    if (!SigGenReadPlanFile(name != "?", name)) return "Error";
    SynthanPlan().FreqPlanValid = true;
    return "OK";
  }
  if (mode == "READPOWERPLAN") {
    const std::string name = a1.ToText();
    FreqGen2& w = SigGenWindow();
    return (name == "?" ? w.ReadPowerPlan() : w.ReadPowerPlan2(name)) ? "OK" : "Error";
  }
  if (mode == "FREQSWEEP") return SigGenWindow().GoSigGenFreqSweep(rt::UCase(a1.ToText()));
  if (mode == "LEVSWEEP") return SigGenWindow().GoSigGenLevSweep(rt::UCase(a1.ToText()));
  if (mode == "READCOMPLEXPLAN") {
    const std::string name = a1.ToText();
    FreqGen2& w = SigGenWindow();
    // The window's reader asks for the file when it is given no name; a
    // name is taken with drive C current, as the other plan readers take it.
    if (!w.ReadComplexPlan(name == "?" ? std::string() : platform::paths::OnDriveC(name).string()))
      return "Error reading frequency plan.";
    s.ComplexPlanValid = true;
    return "OK";
  }
  if (mode == "COMPLEXSWEEP") return SigGenWindow().GoSigGenCplxSweep(rt::UCase(a1.ToText()));
  if (mode == "SETTRIGGER") return SetTrigger(a1.ToI2());
  if (mode == "STEPTRIGGER") {
    // Nothing is sent: the next sweep started here reads the flag.
    s.StepTrigger = a1.ToI2() == 0 ? 0 : 1;
    return "OK";
  }
  return "";
}

std::optional<int32_t> SigGen_01_vexa::IdOfName(std::string_view name) const {
  return com::FindMember(kSigGenMembers, kSigGenMemberBase, name);
}

namespace {

// Every argument of the interface that is a file name, with the answer its
// method gives for a plan file it cannot read. A name no file could be kept
// under exactly is refused before the method runs, and the box names it.
struct SigGenFileNameArg {
  const char* member;
  size_t arg;
  const char* mode;  // SetSigGen's mode that takes a file name, or null
  const char* refused;
};
constexpr SigGenFileNameArg kSigGenFileNameArgs[] = {
    {"ReadFplan", 0, nullptr, "Error reading file."},
    {"SetSigGen", 1, "READFREQPLAN", "Error"},
    {"SetSigGen", 1, "READPOWERPLAN", "Error"},
    {"SetSigGen", 1, "READCOMPLEXPLAN", "Error reading frequency plan."},
};

std::optional<com::Variant> RefusedPlanFileName(std::string_view member,
                                                std::span<com::Variant> args) {
  for (const SigGenFileNameArg& f : kSigGenFileNameArgs) {
    if (member != f.member || f.arg >= args.size()) continue;
    if (f.mode && rt::UCase(args[0].ToText()) != f.mode) continue;
    if (args[f.arg].Type() != com::VarType::Text) continue;
    const std::string refusal = platform::paths::OnDriveCRefusal(args[f.arg].text());
    if (refusal.empty()) continue;
    platform::ui::MsgBox(refusal, platform::ui::vbExclamation, f.member);
    return com::Variant::Text(f.refused);
  }
  return std::nullopt;
}

}  // namespace

com::Variant SigGen_01_vexa::Invoke(int32_t id, std::span<com::Variant> args) {
  // Its boxes are Synthan's, whichever program or library loaded it first.
  const platform::ui::DefaultTitleScope title(kSigGenCaption);
  // In 64 bits: any id a client passes, the lowest too, is a member or none.
  const int64_t member = int64_t{id} - kSigGenMemberBase;
  if (member < 0 || member >= static_cast<int64_t>(kSigGenMembers.size())) rt::Raise(com::kErrNoSuchMember);
  const auto n = static_cast<int32_t>(member);
  if (static_cast<int32_t>(args.size()) != kSigGenMembers[static_cast<size_t>(n)].params)
    rt::Raise(com::kErrArgCount);
  if (std::optional<com::Variant> refused =
          RefusedPlanFileName(kSigGenMembers[static_cast<size_t>(n)].name, args))
    return *refused;
  const auto text = [](std::string t) { return com::Variant::Text(std::move(t)); };
  switch (n) {
    case 0: return com::Variant::I4(FND());
    case 1: return com::Variant::I4(FNDSN(args[0].ToText()));
    case 2: return text(CloseSigGen());
    case 3: return text(GenOff());
    case 4: return text(ShowUI());
    case 5: return text(SetFrequency(args[0], args[1]));
    case 6: return text(SetPhase(args[0]));
    case 7: return text(ReadFplan(args[0].ToText()));
    case 8: return text(SetFreqPlan(args[0], args[1], args[2], args[3], args[4]));
    case 9: return text(GoFreqSweep());
    case 10: return text(ClearFPlan());
    case 11: return text(DLLVer());
    case 12: return text(LockStatus());
    default: break;
  }
  return text(SetSigGen(args[0], args[1], args[2], args[3], args[4], args[5]));
}

void RegisterSigGenClass() {
  com::AddFactory(kSigGenProgId, [] { return std::make_unique<SigGen_01_vexa>(); });
}
