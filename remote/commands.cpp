/*
 * Carries out remote commands by turning the shared sweep plan, calibration and trigger state into
 * messages written over USB, and by reading back acknowledgements or data. A typical command calls
 * CheckInstrument, tests the not-found flag, and reports failure by a message box or a returned
 * text. RemLoadFreqSweep sends the plan and sets SweepLoaded, which the level setters and
 * SetRXQMode demand before they send anything. Replies come back on one stream, so a command must
 * read its own before the next one writes.
 */
#include "remote/commands.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "link/cwtiming.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/synth.h"
#include "link/tables.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "remote/remotestate.h"
#include "rfmath/bytepack.h"
#include "state/remoteshared.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;

namespace {
constexpr char kNoResponse[] = "No Response";
constexpr char kLoadFreqSweepTitle[] = "Load Freq Sweep.";
constexpr double kHighBandHz = 4e9;
constexpr float kHighBandMaxDbm = 3;

bool Absent() { return Link().InstrumentNotFound; }

// Points of the plan, bounded to what the per-point tables hold.
int32_t ClampedPlanPoints() { return std::clamp(Plan().NumPoints, int32_t{0}, int32_t{kMaxPoints}); }

// A count above kMaxPoints goes out as kMaxPoints and a negative one as 0.
void SendPlanSegment() {
  SetWordTableEntry(1, 1, ClampedPlanPoints(), 0, Plan().IFBWIndex);
  SendWordTable();
}

// The attenuator code, then the DAC word high and low byte, of point f.
double RemPointLevel(double f) {
  const float testLevel = Plan().TestLevel;
  // With a test level of 6 dBm, a point at exactly 4 GHz keeps 6 and one at 4.1 GHz gets 3. A
  // level of 3 or less is the same at every frequency.
  return testLevel > kHighBandMaxDbm && f > kHighBandHz ? kHighBandMaxDbm : testLevel;
}

ByteString LevelBytes(double f) {
  const double level = RemPointLevel(f);
  PointRecord record;
  SetPointLevelWords(f, level, record);
  uint8_t w15hi, w15lo, w16hi, w16lo;
  SplitDoubleTo2Bytes(record(15), w15hi, w15lo);
  SplitDoubleTo2Bytes(record(16), w16hi, w16lo);
  // Three bytes go out per point: the low byte of word 15, then word 16 with its high byte first.
  // The high byte of word 15 is not sent.
  return ByteString{static_cast<char>(w15lo), static_cast<char>(w16hi), static_cast<char>(w16lo)};
}

// The guards of both level setters; false when the command must stop.
bool LevelGuards(const char* notSetText) {
  if (!Plan().SweepLoaded) {
    ui::MsgBox(notSetText, ui::vbExclamation, "Port1 Level Set");
    return false;
  }
  CheckInstrument();
  if (Absent()) {
    ui::MsgBox(kNoResponse, ui::vbCritical, "Port 1 Level Set");
    return false;
  }
  return true;
}

// The caller must make sure that four bytes exist from this offset, and must keep the string alive
// while the span is used.
std::span<const uint8_t> Word(const ByteString& bytes, size_t at) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + at, 4);
}
}  // namespace

std::optional<double> ReadHardwareInfoBlocks() {
  std::string block2;
  CheckInstrument();
  for (int i = 1; i <= 15; ++i) {
    // A block from a stream out of step would give another serial number:
    // it counts as unanswered.
    CountedReply exchange(CountedReply::Empty::kPurge);
    // Blocks of 11 bytes lie end to end, so the addresses run 0, 11, 22 up to 154 for the
    // fifteenth, the address ReadHardwareSerialNo reads from.
    UsbWrite(protocol::EepromRead(11, 11 * (i - 1)));
    ByteString block = UsbRead(11);
    if (i == 2) block2 = block;
    const bool framed = exchange.Whole(block.size(), 11);
    CheckInstrument();
    if (!framed || Absent()) {
      ui::MsgBox(kNoResponse, ui::vbCritical, "Hardware Info");
      return std::nullopt;
    }
  }
  // The version takes block 10's place; nothing here reads that block.
  UsbWrite(protocol::Version());
  // The answer is dropped, but it has to be read or the next command would take these bytes for
  // its own reply.
  UsbRead(3);
  // Offset 5 is the sixth character: "ABCDE00123x" gives 123. The size test matters because substr
  // throws when the offset lies past the end.
  return rt::Val(block2.size() > 5 ? std::string_view(block2).substr(5, 5) : std::string_view{});
}

std::string ReadHardwareSerialNo() {
  CheckInstrument();
  if (Absent()) return "0";
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite(protocol::EepromRead(8, 154));
  ByteString serial = UsbRead(8);
  return exchange.Whole(serial.size(), 8) ? serial : "0";
}

void RemLoadFreqSweep() {
  CheckInstrument();
  if (Absent()) {
    ui::MsgBox(kNoResponse, ui::vbCritical, kLoadFreqSweepTitle);
    return;
  }
  SendPlanSegment();
  SweepPlanState& plan = Plan();
  DownloadPointTable(kSweepTableAddress, ClampedPlanPoints(), plan.FreqStart, plan.FreqStep,
                     senders::kIfOffsetHz, plan.TestLevel, kLoadFreqSweepTitle);
  // Set once DownloadPointTable has returned, as other commands go by it to decide whether a sweep
  // is there to work on.
  plan.SweepLoaded = true;
  InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, ClampedPlanPoints());
}

std::string SetCWSweep(double start, int32_t points, float level, float timePerPoint) {
  SweepPlanState& plan = Plan();
  plan.FreqStart = start;
  // The points sit 10 Hz apart, so 201 points from 1 GHz end only 2 kHz higher.
  plan.FreqStep = 10;
  plan.NumPoints = points;
  plan.TestLevel = level;
  RemLoadFreqSweep();
  SetCwTimePerPoint(true, timePerPoint);
  return "OK";
}

void SetAverageFlags() {
  RemoteShared().AveragesUpdated = true;
  Sweep().AverOffPending = false;
}

void SetSynthSettling(int16_t value) {
  UsbWrite(protocol::Version());
  const ByteString version = UsbRead(3);
  // Older firmware is left alone without a message, and the held settling value stays as it was.
  if (!senders::FirmwareAtLeast(version, senders::kMinSettlingFirmware)) return;
  // The value is limited to what one byte holds: 300 becomes 255 and -5 becomes 0.
  const int16_t held = std::clamp<int16_t>(value, 0, 255);
  UsbWrite(protocol::ExtraSettling(held));
  Senders().ExtraSynthSettling = held;
  ReadAck();
}

void RemSetPort1Level(int16_t mode) {
  if (!LevelGuards("Warning: Sweep Not Set")) return;
  const SweepPlanState& plan = Plan();
  // This is only a note. The command goes on, and RemPointLevel caps the points concerned.
  if (plan.TestLevel > kHighBandMaxDbm && plan.FreqStop > kHighBandHz)
    ui::MsgBox("Note: Max test power above 4GHz is +3 dBm", ui::vbInformation,
               "Port 1 Test Level Set");
  // The head goes first, followed by the three level bytes of each point in sweep order.
  UsbWrite(protocol::LevelTableHead(mode));
  const int32_t n = ClampedPlanPoints();
  for (int32_t i = 1; i <= n; ++i) {
    const double f = plan.FreqStart + plan.FreqStep * (i - 1);
    UsbWrite(LevelBytes(f));
    // The capped level is noted, not the one asked for, under an index that counts from 0.
    NoteSweepPointLevel(i - 1, static_cast<float>(RemPointLevel(f)));
  }
  if (RemoteWindows().ShowCalLevel) RemoteWindows().ShowCalLevel(rt::Format(plan.TestLevel, "#0.0"));
}

void RemSetPort1LevelP1dB(int16_t pointIndex) {
  if (!LevelGuards("Sweep Not Set")) return;
  const SweepPlanState& plan = Plan();
  UsbWrite(protocol::PointLevelHead(pointIndex));
  // pointIndex counts from 0, so index 0 is the start frequency itself.
  const double f = plan.FreqStart + plan.FreqStep * pointIndex;
  UsbWrite(LevelBytes(f));
  NoteSweepPointLevel(pointIndex, static_cast<float>(RemPointLevel(f)));
}

std::string SetSigGenCW(double fMHz, float level) {
  SweepPlanState& plan = Plan();
  if (level != kRfOffLevel) {
    // Converts MHz to Hz and rounds to the nearest 100 Hz: 100.00004 MHz becomes 100000000 Hz,
    // 100.00006 MHz becomes 100000100 Hz.
    const double f = std::floor(fMHz * 1e6 / 100 + 0.5) * 100;
    // Written so that NaN fails them too.
    if (!(f >= 300000 && f <= plan.FreqMax && level >= -20 && level <= 6)) return "Error";
    plan.TestLevel = static_cast<float>(rt::Round(level, 1));
    DownloadPointTable(protocol::kCwOutputAddress, 1, f, 1000, senders::kIfOffsetHz, plan.TestLevel);
  } else {
    // Switching off ignores fMHz and leaves the plan's test level unchanged.
    DownloadPointTable(protocol::kCwOutputAddress, 1, 6e9, 1000, -5.9e9, kRfOffLevel);
  }
  if (CheckInstrument() == "E") return "Error";
  // Names the address the point was just written to, so it must follow the download.
  UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
  return "OK";
}

std::string SetRXQMode() {
  if (CheckInstrument() == "E") return kNoResponse;
  if (!Plan().SweepLoaded) return "No sweep set";
  // A 12-term correction needs both forward and reverse measurements, hence the two-direction
  // setup.
  UsbWrite(Cal().Cal12Term ? protocol::TwoDirectionSetup() : protocol::OneDirectionSetup());
  return "OK";
}

void RemSetBandwidth(int16_t index) {
  CheckInstrument();
  if (Absent()) {
    ui::MsgBox(kNoResponse, ui::vbCritical, "Bandwidth set");
    return;
  }
  // An index outside 0 to 10 changes nothing, though a loaded sweep still has its segment sent
  // again below.
  if (index >= 0 && index <= 10) {
    UsbWrite(protocol::Bandwidth(index));
    Plan().IFBWIndex = index;
    ReadAck();
  }
  // The segment carries the bandwidth index, so it is sent after IFBWIndex has been updated.
  if (Plan().SweepLoaded) SendPlanSegment();
}

void RemSetTriggerMode() {
  CheckInstrument();
  if (Absent()) {
    ui::MsgBox(kNoResponse, ui::vbCritical, "Trigger mode");
    return;
  }
  SweepState& sweep = Sweep();
  UsbWrite(protocol::TriggerMode(sweep.TriggerModeNew));
  ReadAck();
  // Follows the acknowledgement, so when the instrument is absent the old mode stays on record.
  sweep.TriggerMode = sweep.TriggerModeNew;
}

float GetLevelTableTailValue() {
  const std::string& table = InstrumentTables().LevelingTable;
  if (table.size() < 2) rt::Raise(rt::ErrInvalidCall);
  const auto hi = static_cast<uint8_t>(table[table.size() - 2]);
  const auto lo = static_cast<uint8_t>(table[table.size() - 1]);
  // The last two bytes are a signed count of tenths, high byte first: FF CE is -50 and gives -5.0.
  // Without the int16_t step it would read as 65486.
  return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(hi << 8 | lo))) / 10.0f;
}

void ReadDcOffsetPair(double& re, double& im) {
  // The zero byte is added separately because a string literal is cut at its first zero.
  UsbWrite(ByteString("YZ") + '\0');
  UsbWrite("Y2Y3");
  const ByteString words = UsbRead(8);
  // Checked before Word is used, which would otherwise read past the end of a short reply.
  if (words.size() < 8) rt::Raise(rt::ErrSubscript);
  ScaleReceiverReading(Word(words, 0), Word(words, 4), Plan().IFBWIndex, 1, re, im);
  const RemoteInstrumentState& instrument = RemoteInstrument();
  // The stored offsets are taken off after scaling, so a reading equal to them comes out as zero.
  re -= instrument.DcOffsets[0];
  im -= instrument.DcOffsets[1];
}
