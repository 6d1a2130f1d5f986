// SigGen_01_vexa: find and close the generator, CW output and phase,
// frequency plans and sweeps, lock status and the generator window.
#include "synthan/SigGen_01_vexa.h"

#include <cmath>
#include <functional>

#include "link/link.h"
#include "link/protocol.h"
#include "platform/formcontrols.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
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
  const double f = Freq.ToR8() * 1000000;
  if (f < kMinHz || f > kMaxHz) return "Error. Invalid frequency.";
  const double p = Pwr.ToR8();
  if (p < -25 || p > 17) return "Error. Invalid power.";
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
  if (SigGenReadPlanFile(FileName != "?", FileName)) {
    SigGenShowPlan();
    SynthanPlan().FreqPlanValid = true;
    return "OK";
  }
  SynthanPlan().FreqPlanValid = false;
  return "Error reading file.";
}

std::string SigGen_01_vexa::SetFreqPlan(const com::Variant& F1, const com::Variant& Fs,
                                        const com::Variant& k, const com::Variant& T,
                                        const com::Variant& P0) {
  if (!Synthan().SigGenConnected) return kNotConnected;
  const double start = F1.ToR8();
  const double step = Fs.ToR8();
  const int32_t points = k.ToI4();
  const int32_t dwell = T.ToI4();
  const float level = P0.ToR4();
  const std::string answer = SigGenLinearPlan(start, step, points, dwell, level);
  SynthanPlan().FreqPlanValid = answer == "OK";
  return answer;
}

std::string SigGen_01_vexa::GoFreqSweep() {
  if (!Synthan().SigGenConnected) return kNotConnected;
  if (!SynthanPlan().FreqPlanValid) return "Error. No freq plan.";
  const WriteWatch watch;
  SigGenStartSweep();
  return watch.Failed() ? kNotConnected : "OK";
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

std::optional<int32_t> SigGen_01_vexa::IdOfName(std::string_view name) const {
  return com::FindMember(kSigGenMembers, kSigGenMemberBase, name);
}

com::Variant SigGen_01_vexa::Invoke(int32_t id, std::span<com::Variant> args) {
  const int32_t n = id - kSigGenMemberBase;
  if (n < 0 || n >= static_cast<int32_t>(kSigGenMembers.size())) rt::Raise(com::kErrNoSuchMember);
  if (static_cast<int32_t>(args.size()) != kSigGenMembers[static_cast<size_t>(n)].params)
    rt::Raise(com::kErrArgCount);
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
  // The mode dispatcher is not in this build yet.
  rt::Raise(com::kErrNotSupported, kSigGenProgId);
}

void RegisterSigGenClass() {
  com::AddFactory(kSigGenProgId, [] { return std::make_unique<SigGen_01_vexa>(); });
}
