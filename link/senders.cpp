#include "link/senders.h"

#include <algorithm>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/synth.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "state/calstate.h"
#include "state/limitstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

StatusPanels& MainStatusPanels() { return platform::ModuleState<StatusPanels>(); }
Form1Hooks& Form1Host() { return platform::ModuleState<Form1Hooks>(); }

namespace {

namespace ui = platform::ui;

constexpr char kNoResponse[] = "No Response";
constexpr char kLoadFreqSweepTitle[] = "Load Freq Sweep.";
constexpr double kHighBandHz = 4e9;  // above it the source gives at most +3 dBm
constexpr float kHighBandMaxDbm = 3;

void SetPanel(int panel, const std::string& text) {
  if (auto& p = MainStatusPanels(); p.SetText) p.SetText(panel, text);
}

// Probes the instrument; tells the user when it is gone. The temperature
// timer is switched on again even then, so that the next reading can find a
// reconnected instrument instead of the timer staying off for good.
bool ProbeOrReport(const char* title) {
  CheckInstrument();
  if (!Link().InstrumentNotFound) return true;
  ui::MsgBox(kNoResponse, ui::vbCritical, title);
  EnableTimer1(true);
  return false;
}

// Points of the plan, bounded to what the per-point tables hold.
int32_t PlanPoints() { return std::clamp(Plan().NumPoints, int32_t{0}, int32_t{kMaxPoints}); }

// The level a point is driven at: +3 dBm at most above 4 GHz.
double PointLevel(double f) {
  const float level = Plan().TestLevel;
  return level > kHighBandMaxDbm && f > kHighBandHz ? kHighBandMaxDbm : level;
}

// The three level bytes of point f: the attenuator code (low byte of word
// 15), then word 16 high and low byte, from a record whose words 15 and 16
// start cleared.
void LevelBytes(double f, PointRecord& record, ByteString& bytes) {
  record(15) = 0;
  record(16) = 0;
  SetPointLevelWords(f, PointLevel(f), record);
  uint8_t w15hi, w15lo, w16hi, w16lo;
  SplitDoubleTo2Bytes(record(15), w15hi, w15lo);
  SplitDoubleTo2Bytes(record(16), w16hi, w16lo);
  bytes.assign({static_cast<char>(w15lo), static_cast<char>(w16hi), static_cast<char>(w16lo)});
}

// Panel 3 after a download or a level change: the texts with " ?" when the
// level differs from the calibration's or the terms were interpolated. With
// no calibration in force the panel keeps what it shows.
void ShowLevelCalStatus() {
  const CalibrationState& cal = Cal();
  const bool doubtful = sweepplan::LevelDiffersFromCal(Plan()) || cal.CalInterpolated;
  const char* text = nullptr;
  if (cal.CalS11) text = doubtful ? "S11 Cal ?" : "S11 Cal";
  if (cal.CalS21) text = doubtful ? "S21 Cal ?" : "S21 Cal";
  if (cal.Cal12Term) {
    if (cal.CalUnknownThru)
      text = doubtful ? "12 Term Cal (U/T)?" : "12 Term Cal (U/T)";
    else
      text = doubtful ? "12 Term Cal ?" : "12 Term Cal";
  }
  if (cal.CalS11S21) text = doubtful ? "S11+S21 Cal ?" : "S11+S21 Cal";
  if (text) SetPanel(3, text);
}

// One segment holding the whole plan, with the IF bandwidth in mode byte B.
void SendPlanSegment() {
  SetWordTableEntry(1, 1, PlanPoints(), 0, Plan().IFBWIndex);
  SendWordTable();
}

}  // namespace

PlanDownload LoadFreqSweep() {
  // A late reply still queued could pass the probe for an instrument that
  // is gone, or be read as the first acknowledgement of the table.
  UsbPurgeAndDrain();
  CheckInstrument();
  if (Link().InstrumentNotFound) {
    ui::MsgBox(kNoResponse, ui::vbCritical, kLoadFreqSweepTitle);
    return PlanDownload::NotReached;
  }
  SendPlanSegment();
  SweepPlanState& plan = Plan();
  // A download that stopped on a missing acknowledgement has shown
  // "No Response" and left a partial table: the plan is not loaded.
  if (!DownloadPointTable(kSweepTableAddress, PlanPoints(), plan.FreqStart, plan.FreqStep,
                          senders::kIfOffsetHz, plan.TestLevel, kLoadFreqSweepTitle)) {
    plan.SweepLoaded = false;
    return PlanDownload::Partial;
  }
  plan.SweepLoaded = true;
  ShowLevelCalStatus();
  return PlanDownload::Loaded;
}

bool RestoreSweepPointsUnderCw() {
  auto& pt = PointTableDownload();
  SweepPlanState& plan = Plan();
  const int32_t points = PlanPoints();
  // A shorter plan's sweep never reaches them; the next full download
  // writes them anyway.
  if (!pt.CwOverSweepTable || !plan.SweepLoaded || points <= kCwOverSweepFirst) return true;
  const int32_t count = std::min(points, kCwOverSweepLast + 1) - kCwOverSweepFirst;
  if (!DownloadPointTable(kSweepTableAddress + kPointRecordWords * kCwOverSweepFirst, count,
                          plan.FreqStart + plan.FreqStep * kCwOverSweepFirst, plan.FreqStep,
                          senders::kIfOffsetHz, plan.TestLevel, kLoadFreqSweepTitle)) {
    plan.SweepLoaded = false;
    return false;
  }
  return true;
}

void SetTriggerMode() {
  EnableTimer1(false);
  UsbPurge();
  DelayMs(20);
  if (!ProbeOrReport("Trigger mode")) return;
  SweepState& sweep = Sweep();
  UsbWrite(protocol::TriggerMode(sweep.TriggerModeNew));
  ReadAck();
  sweep.TriggerMode = sweep.TriggerModeNew;
  if (auto& h = Form1Host(); h.SelectTriggerOption) h.SelectTriggerOption(sweep.TriggerMode);
  EnableTimer1(true);
}

void SetBandwidth() {
  EnableTimer1(false);
  if (!ProbeOrReport("Set bandwidth")) return;
  const int16_t index = Senders().IFBWIndexSet;
  if (index >= 0 && index < static_cast<int>(senders::kBandwidthTexts.size())) {
    UsbWrite(protocol::Bandwidth(index));
    Plan().IFBWIndex = index;
    ReadAck();
    SetPanel(8, senders::kBandwidthTexts[static_cast<size_t>(index)]);
  }
  if (Plan().SweepLoaded) SendPlanSegment();

  UsbWrite(protocol::Version());
  const ByteString version = UsbRead(3);
  if (senders::FirmwareAtLeast(version, senders::kMinSettlingFirmware)) {
    const int16_t settling = Senders().ExtraSynthSettling;
    UsbWrite(protocol::ExtraSettling(settling));
    ReadAck();
    if (auto& h = Form1Host(); h.SetSettlingText) h.SetSettlingText(rt::CStr(settling));
  }
  EnableTimer1(true);
}

void SetPort1Level(int16_t mode) {
  if (!Plan().SweepLoaded) {
    ui::MsgBox("Sweep Not Set", ui::vbExclamation, "Port1 Level Set");
    return;
  }
  EnableTimer1(false);
  if (!ProbeOrReport("Port 1 Level Set")) return;
  const SweepPlanState& plan = Plan();
  if (plan.TestLevel > kHighBandMaxDbm && plan.FreqStop > kHighBandHz)
    ui::MsgBox("Note: Max test power above 4GHz is +3 dBm", ui::vbInformation,
               "Port 1 Test Level Set");

  UsbWrite(protocol::LevelTableHead(mode));
  PointRecord record;
  ByteString bytes;
  bytes.reserve(3);
  const int32_t n = PlanPoints();
  for (int32_t i = 1; i <= n; ++i) {
    const double f = plan.FreqStart + plan.FreqStep * (i - 1);
    LevelBytes(f, record, bytes);
    UsbWrite(bytes);
    NoteSweepPointLevel(i - 1, static_cast<float>(PointLevel(f)));
  }
  ShowLevelCalStatus();
  EnableTimer1(true);
}

void SetPort1LevelP1dB(int16_t pointIndex) {
  if (!Plan().SweepLoaded) {
    ui::MsgBox("Sweep Not Set", ui::vbExclamation, "Port1 Level Set");
    return;
  }
  EnableTimer1(false);
  if (!ProbeOrReport("Port 1 Level Set")) return;
  const SweepPlanState& plan = Plan();
  UsbWrite(protocol::PointLevelHead(pointIndex));
  PointRecord record;
  ByteString bytes;
  const double f = plan.FreqStart + plan.FreqStep * pointIndex;
  LevelBytes(f, record, bytes);
  UsbWrite(bytes);
  NoteSweepPointLevel(pointIndex, static_cast<float>(PointLevel(f)));
  ShowLevelCalStatus();
  EnableTimer1(true);
}

void SendYNCount() {
  if (!Plan().SweepLoaded || !Link().InstrumentConnected) return;
  UsbWrite(protocol::SweepCount(senders::SweepCountParameter(PlanPoints(), Plan().CWMode)));
}

void SetDirection(std::string_view direction) {
  if (!Link().InstrumentConnected) return;
  UsbWrite(direction == "Reverse" ? protocol::DirectionReverse() : protocol::DirectionForward());
}

bool ReadTemperature() {
  UsbWrite(protocol::Temperature());
  const std::optional<float> t = senders::TemperatureFromReply(UsbRead(2));
  if (!t) return false;
  Senders().InstTemperature = *t;
  return true;
}

void ShowAveragesCount() {
  EnableTimer1(false);
  EnableTimer1(true);
  Senders().AveragesSetFlag = true;
  Sweep().AverChangePending = false;
  SetPanel(9, "Averages: " + rt::CStr(Sweep().NumAverages));
}

void ShowCalStatus() {
  LimitState& lim = Limits();
  lim.LimitFail = false;
  for (int c = 1; c <= graph::kChannels; ++c) lim.ChannelLimitFail(c) = false;

  const CalibrationState& cal = Cal();
  std::string text = "UNCAL";
  if (cal.CalS21) text = "S21 Cal";
  if (cal.CalS11) text = "S11 Cal";
  if (cal.Cal12Term) text = cal.CalUnknownThru ? "12 Term Cal (U/T)" : "12 Term Cal";
  if (cal.CalS11S21) text = "S11+S21 Cal";
  // The doubt mark as the other writers of the panel give it: interpolated
  // terms, or a test level other than the calibration's. Without the level
  // here, a passing limit test or the limit window took the mark away while
  // the level panel still showed the other level.
  if (cal.CalInterpolated || (text != "UNCAL" && sweepplan::LevelDiffersFromCal(Plan())))
    text += "?";
  SetPanel(3, text);

  if (auto& p = MainStatusPanels(); p.Refresh) p.Refresh();
  if (auto& h = Form1Host(); h.SetTimer3Enabled) h.SetTimer3Enabled(false);
}

namespace senders {

namespace {

// The parts of a version as numbers; nothing when the text is not digits
// separated by dots. Parts beyond the ninth digit saturate (no overflow).
std::optional<std::array<int64_t, 8>> VersionParts(std::string_view v) {
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
  // The reply is three characters: a two-digit major version arrives as
  // "10." (of "10.0"), the minor part cut off. It reads as "10".
  if (v.size() > 1 && v.back() == '.' && v[v.size() - 2] >= '0' && v[v.size() - 2] <= '9')
    v.remove_suffix(1);
  if (v.empty()) return std::nullopt;
  std::array<int64_t, 8> parts{};
  size_t part = 0;
  bool digitSeen = false;
  for (char ch : v) {
    if (ch == '.') {
      if (!digitSeen || ++part >= parts.size()) return std::nullopt;
      digitSeen = false;
    } else if (ch >= '0' && ch <= '9') {
      parts[part] = std::min<int64_t>(parts[part] * 10 + (ch - '0'), 999999999);
      digitSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digitSeen) return std::nullopt;
  return parts;
}

}  // namespace

int CompareFirmwareVersions(std::string_view a, std::string_view b) {
  const auto pa = VersionParts(a), pb = VersionParts(b);
  if (!pa || !pb) return (pa ? 1 : 0) - (pb ? 1 : 0);
  for (size_t i = 0; i < pa->size(); ++i)
    if ((*pa)[i] != (*pb)[i]) return (*pa)[i] < (*pb)[i] ? -1 : 1;
  return 0;
}

int32_t SweepCountParameter(int32_t numPoints, bool cwMode) {
  if (cwMode) return 1;
  return std::max(rt::CLng(numPoints / 1.5), int32_t{1});
}

std::optional<float> TemperatureFromReply(std::string_view reply) {
  if (reply.size() < 2) return std::nullopt;
  const auto b1 = static_cast<uint8_t>(reply[0]), b2 = static_cast<uint8_t>(reply[1]);
  // The reading is a signed 16-bit number; the sensor's converter never gets
  // near the top bit, so a first byte of 128 or more is no reading.
  if (b1 >= 128) return std::nullopt;
  // Each step is stored as a Single, as the instrument's conversion was
  // specified, so the rounding to one decimal sees the same value.
  float t = static_cast<float>(b1 * 256 + b2);
  t = static_cast<float>(static_cast<double>(t) * 3.24 / 1023);
  t = static_cast<float>((static_cast<double>(t) - 0.5) / 0.01);
  return static_cast<float>(rt::Round(t, 1));
}

}  // namespace senders
