#include "remote/vna17r.h"

#include <cctype>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/cwtiming.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/numberargs.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/identity.h"
#include "remote/commands.h"
#include "remote/remotestate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace com = platform::com;
namespace ui = platform::ui;

const std::array<com::Member, 42> kVnaMembers = {{
    {"DLLVer", 0},       {"FND", 0},         {"FNDSN", 1},         {"CloseVNA", 0},
    {"InsDiag", 0},      {"ResetErr", 0},    {"InitVar", 0},       {"SelectKit", 2},
    {"SelectSigGen", 0}, {"SetSigGen", 3},   {"SetKit", 16},       {"SelectCal", 1},
    {"SetCWmode", 4},    {"SetFreqPlan", 5}, {"SetTrig", 1},       {"GetInfo", 1},
    {"SetEnhance", 2},   {"GetData", 3},     {"GetMem", 3},        {"FndPt", 4},
    {"AppMemMath", 2},   {"SaveToMem", 1},   {"Measure", 1},       {"SaveCal", 1},
    {"LoadCal", 1},      {"MeasCal", 2},     {"AppCal", 1},        {"SelectP1dB", 0},
    {"SelectAMPM", 0},   {"SelectMixerFrm", 0}, {"SelectSaveMeas", 0}, {"SaveKit", 2},
    {"SetRef", 2},       {"DoP1dBCal", 3},   {"DoP1dBMeas", 0},    {"DoAMPMCal", 3},
    {"DoAMPMMeas", 1},   {"SetRXQ", 0},      {"SetSysZo", 2},      {"SetLimits", 6},
    {"ZConversion", 10}, {"TestLimits", 4},
}};

namespace {
constexpr char kUsbDescription[] = "FT240X USB FIFO";

// A failing step of the open is skipped and the next one runs.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (const rt::Error&) {
  }
}

int32_t OpenWith(const std::function<std::string()>& open, bool checkModel) {
  RemoteState& remote = Remote();
  RemoteInstrumentState& instrument = RemoteInstrument();
  LinkState& link = Link();
  // An open starts from a closed link, so no handle is left behind: also
  // one a presence probe opened before the first open.
  Step([&] {
    if (link.InstrumentConnected || link.UsbHandle != 0) UsbClose();
    link.UsbHandle = 0;
    link.InstrumentConnected = false;
  });
  instrument.InstReady = 0;
  std::string opened;
  Step([&] { opened = open(); });
  link.InstrumentConnected = opened == "OK";
  if (!link.InstrumentConnected) return 0;
  Step([&] {
    DelayMs(500);
    UsbPurge();
  });
  if (checkModel) {
    bool wrongModel = false;
    Step([&] {
      // Only a reply that framed tells another model; one out of step is
      // asked once more, and left to the identity read when it fails again.
      for (int attempt = 0; attempt < 2; ++attempt) {
        CountedReply exchange(CountedReply::Empty::kPurge);
        UsbWrite(protocol::EepromRead(11, 0));
        const ByteString model = UsbRead(11);
        if (!exchange.Whole(model.size(), 11)) continue;
        wrongModel = model != "KX52-86-17R";
        break;
      }
    });
    if (wrongModel) {
      Step([] { ui::MsgBox(kWrongInstrumentText, ui::vbOKOnly); });
      Step([] { UsbClose(); });
      // Gated methods must not use the closed handle.
      link.InstrumentConnected = false;
      return 0;
    }
  }
  Step([] { InitRemoteDefaults(); });
  Step([&] {
    const std::optional<double> serial = ReadHardwareInfoBlocks();
    instrument.InstReady = serial ? rt::CLng(*serial) : 0;
  });
  Step([] { RemSetBandwidth(Senders().IFBWIndexSet); });
  Step([] { SetCwTimePerPoint(false, 1.0f); });
  if (instrument.InstReady <= 0) {
    remote.ErrFlag = true;
  } else {
    Step([] { InitInstrument(); });  // as the program's start-up
    remote.ErrFlag = false;
    Step([] {
      Sweep().TriggerModeNew = 0;
      RemSetTriggerMode();
    });
    Step([] {
      UsbWrite(protocol::Reset());
      ReadAck();
    });
  }
  return instrument.InstReady;
}

// FND's and FNDSN's tail, whatever the open found.
int32_t AfterOpen(int32_t ready) {
  Remote().RawMode = false;
  Plan().FreqMax = 6.01e9;
  Remote().FreqMin = 300000;
  return ready;
}
}  // namespace

int32_t OpenVNA() {
  return OpenWith([] { return UsbOpen(kUsbDescription); }, true);
}

int32_t OpenVNABySerial(const std::string& serialNumber) {
  return OpenWith([&] { return UsbOpenSerial(serialNumber); }, false);
}

std::string QueryIdn() {
  if (CheckInstrument() == "E") return {};
  UsbWrite("*IDN?");
  return UsbRead(10);
}

VNA_17R::VNA_17R() { com::ObjectCreated(); }
VNA_17R::~VNA_17R() { com::ObjectReleased(); }

std::string VNA_17R::DLLVer() { return "V1.10 Feb 2020"; }

int32_t VNA_17R::FND() { return AfterOpen(OpenVNA()); }

int32_t VNA_17R::FNDSN(const std::string& sn) { return AfterOpen(OpenVNABySerial(sn)); }

std::string VNA_17R::CloseVNA() {
  LinkState& link = Link();
  if (!link.InstrumentConnected) return "Error";
  const std::string closed = UsbClose();
  link.InstrumentConnected = false;
  // Gated methods must not use the closed handle.
  RemoteInstrument().InstReady = 0;
  return closed;
}

std::string VNA_17R::InsDiag() {
  RemoteInstrumentState& instrument = RemoteInstrument();
  if (instrument.InstReady == 0) return "Tests not performed";
  instrument.DiagCompleted = false;
  if (RemoteWindows().ShowSelfTest) RemoteWindows().ShowSelfTest();
  return RemoteInstrument().DiagCompleted ? "Tests completed" : "Tests not performed";
}

std::string VNA_17R::ResetErr() {
  Remote().ErrFlag = false;
  return "OK";
}

std::string VNA_17R::InitVar() {
  InitRemoteDefaults();
  return "OK";
}

std::optional<int32_t> VNA_17R::IdOfName(std::string_view name) const {
  return com::FindMember(kVnaMembers, kVnaMemberBase, name);
}

namespace {

// Every argument of the interface that is a file name, with the answer its
// method gives for a file it cannot use (null: the method raises, as for a
// file it cannot write). A name no file could be kept under exactly is
// refused before the method runs, and the box names it.
struct FileNameArg {
  const char* member;
  size_t arg;
  const char* keyword;  // the first argument's word that makes it a file name, or null
  int flagArg;          // a Boolean argument that must be true for the name to be read, or -1
  const char* refused;
};
constexpr FileNameArg kFileNameArgs[] = {
    {"SelectKit", 0, nullptr, -1, "Error"},
    {"SaveKit", 0, nullptr, -1, nullptr},
    {"SetKit", 13, nullptr, 12, "Error"},
    {"SetKit", 15, nullptr, 14, "Error"},
    {"SelectCal", 0, nullptr, -1, "Error"},
    {"SaveCal", 0, nullptr, -1, "Error reading data"},
    {"LoadCal", 0, nullptr, -1, "Error reading data"},
    {"SetEnhance", 1, "DEM1", -1, "Error"},
    {"SetEnhance", 1, "DEM2", -1, "Error"},
};

bool Flagged(const com::Variant& v) {
  try {
    return v.ToBool();
  } catch (const std::exception&) {
    return false;  // the method refuses the value itself
  }
}

// The answer for the first file name of the call that cannot be used.
std::optional<com::Variant> RefusedFileName(std::string_view member,
                                            std::span<com::Variant> args) {
  for (const FileNameArg& f : kFileNameArgs) {
    if (member != f.member || f.arg >= args.size()) continue;
    if (f.keyword && rt::UCase(args[0].ToText()) != f.keyword) continue;
    if (f.flagArg >= 0 && !Flagged(args[static_cast<size_t>(f.flagArg)])) continue;
    if (args[f.arg].Type() != com::VarType::Text) continue;
    const std::string refusal = platform::paths::OnDriveCRefusal(args[f.arg].text());
    if (refusal.empty()) continue;
    if (!f.refused) rt::Raise(rt::ErrPathAccess, kVnaProgId, refusal);
    ui::MsgBox(refusal, ui::vbExclamation, f.member);
    return com::Variant::Text(f.refused);
  }
  return std::nullopt;
}

}  // namespace

com::Variant VNA_17R::Invoke(int32_t id, std::span<com::Variant> args) {
  // In 64 bits: any id a client passes, the lowest too, is a member or none.
  const int64_t member = int64_t{id} - kVnaMemberBase;
  if (member < 0 || member >= static_cast<int64_t>(kVnaMembers.size())) rt::Raise(com::kErrNoSuchMember);
  const auto n = static_cast<int32_t>(member);
  if (static_cast<int32_t>(args.size()) != kVnaMembers[static_cast<size_t>(n)].params)
    rt::Raise(com::kErrArgCount);
  if (std::optional<com::Variant> refused =
          RefusedFileName(kVnaMembers[static_cast<size_t>(n)].name, args))
    return *refused;
  if (std::optional<com::Variant> setUp = InvokeSetUp(n, args)) return *setUp;
  switch (n) {
    case 0: return com::Variant::Text(DLLVer());
    case 1: return com::Variant::I4(FND());
    case 2: return com::Variant::I4(FNDSN(args[0].ToText()));
    case 3: return com::Variant::Text(CloseVNA());
    case 4: return com::Variant::Text(InsDiag());
    case 5: return com::Variant::Text(ResetErr());
    case 6: return com::Variant::Text(InitVar());
    case 15: return com::Variant::Text(GetInfo(args[0].ToText()));
    case 17:
    case 18: {
      // A point that is no number, or beyond an Integer, is no point.
      const std::optional<int16_t> pnt = com::IntegerArg(args[2]);
      if (!pnt) return com::Variant::Text("Error");
      return com::Variant::Text(n == 17 ? GetData(args[0].ToText(), args[1].ToText(), *pnt)
                                        : GetMem(args[0].ToText(), args[1].ToText(), *pnt));
    }
    case 19:
      return com::Variant::Text(FndPt(com::SingleValue(args[0]), args[1].ToText(), args[2].ToText(),
                                      args[3].ToText()));
    case 20: return com::Variant::Text(AppMemMath(args[0].ToText(), args[1].ToText()));
    case 21: return com::Variant::Text(SaveToMem(args[0].ToText()));
    case 22: return com::Variant::Text(Measure(args[0].ToText()));
    case 32: return com::Variant::Text(SetRef(args[0].ToText(), args[1]));
    case 39:
      return com::Variant::Text(SetLimits(args[0], args[1], args[2], args[3], args[4], args[5]));
    case 40:
      return com::Variant::Text(ZConversion(args[0], args[1], args[2], args[3], args[4], args[5],
                                            args[6], args[7], args[8], args[9]));
    case 41: return com::Variant::Text(TestLimits(args[0], args[1], args[2], args[3]));
    case 8: SelectSigGen(); return {};
    case 27: SelectP1dB(); return {};
    case 28: SelectAMPM(); return {};
    case 29: SelectMixerFrm(); return {};
    case 30: SelectSaveMeas(); return {};
    case 33:
      return com::Variant::Text(
          DoP1dBCal(com::SingleValue(args[0]), com::SingleValue(args[1]), args[2].ToR8()));
    case 34: return com::Variant::Text(DoP1dBMeas());
    case 35:
      return com::Variant::Text(
          DoAMPMCal(com::SingleValue(args[0]), com::SingleValue(args[1]), args[2].ToR8()));
    case 36: return com::Variant::Text(DoAMPMMeas(com::SingleValue(args[0])));
    default: break;
  }
  // Set-up, measurement and data methods are not in this build yet.
  rt::Raise(com::kErrNotSupported, kVnaProgId);
}
