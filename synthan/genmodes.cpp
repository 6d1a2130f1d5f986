// Synthan's output modes: CW, phase, internal and external FM and AM, the
// free-run trigger, the output switch-off and the identity read.
#include "synthan/genmodes.h"

#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "link/exchange.h"
#include "link/link.h"
#include "link/synth.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "rfmath/complex.h"
#include "siggen/FreqGen2.h"
#include "synthan/genwindow.h"
#include "synthan/siggenlink.h"

namespace ui = platform::ui;
using platform::controls::Q;
using synthan_window::ClearStopBold;
using synthan_window::ShowChecked;

namespace {

constexpr const char* kNoInstrument = "Error. No instrument found.";
constexpr int32_t kTable = static_cast<int32_t>(kGeneratorPointTable);
constexpr int kAmExtEntries = 4096;
constexpr int kAmExtWrites = 32;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Send(const ByteString& command) { return SigGenUsbWrite(command) == "OK"; }

ByteString Bytes3(int32_t v) {
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  SplitTo3Bytes(v, b1, b2, b3);
  return {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
}

ByteString Bytes2(int32_t v) {
  uint8_t b1 = 0, b2 = 0;
  SplitTo2Bytes(v, b1, b2);
  return {static_cast<char>(b1), static_cast<char>(b2)};
}

ByteString Mode(int mode) { return ByteString("YA") + static_cast<char>(mode); }
ByteString OutputCwPoint() { return "YI" + Bytes3(static_cast<int32_t>(kCwPointSlot)); }
// "X": step through the modulation table of n points at dwell code + 26 us.
ByteString RunTable(int32_t n, int32_t dwellCode) { return "X" + Bytes3(kTable) + Bytes2(n) + Bytes2(dwellCode); }

struct ModRate {
  int32_t points;
  int32_t dwellCode;  // 35 us a point at 400 Hz, 29 us at 1 kHz
};
ModRate RateOf(const std::string& text) { return Upper(text) == "400HZ" ? ModRate{72, 9} : ModRate{36, 3}; }

// The phase word's divisor for the output band of f MHz (above 125 MHz).
double PhaseDivisor(double mhz) {
  return mhz >= 4000 ? 200 : mhz >= 2000 ? 100 : mhz >= 1000 ? 50 : mhz >= 500 ? 25 : mhz >= 250 ? 12.5 : 6.25;
}

// Carrier amplitude (V peak-to-peak into 50 ohms) of L dBm at f Hz with
// depth m (0..1): the crest held to +6 dBm (+10 dBm above 3 GHz), then the
// trough to -20 dBm.
float AmAmplitude(float levelDbm, float m, double f) {
  float v = 2.8284f * static_cast<float>(std::sqrt(std::pow(10.0, levelDbm / 10.0) * 0.05));
  const float crest = f <= 3e9 ? 1.2619f : 2.0f;
  if ((1 + m) * v > crest) v = crest / (1 + m);
  if ((1 - m) * v < 0.06325f) v = 0.06325f / (1 - m);
  return v;
}

// Level (dBm) of a peak-to-peak voltage into 50 ohms.
float LevelOfVolts(double v) { return static_cast<float>(10 * Log10Floor(v * v / 400 / 0.001)); }

// The off path of the four modulation modes: back to the CW point.
std::string ModulationOff(bool allStops) {
  if (!Send(Mode(0))) return kNoInstrument;
  FreqGen2& w = FreqGen2Window();
  ClearStopBold({w.Command12, w.Command14, w.Command16, w.Command18});
  if (allStops) ClearStopBold({w.Command20});
  w.Panel1->setText("Status: CW");
  return "OK";
}

}  // namespace

std::string SigGenModeCW(double FreqMHz, float LevelDbm) {
  // Written so that NaN fails them too (and before Int, which has no NaN).
  if (!(FreqMHz * 1e6 + 0.5 >= 300000 && FreqMHz * 1e6 + 0.5 < 8.192e9 + 1))
    return "Error. Invalid frequency.";
  const double f = rt::Int(FreqMHz * 1e6 + 0.5);
  if (f < 300000 || f > 8.192e9) return "Error. Invalid frequency.";
  if (!(LevelDbm >= -25 && LevelDbm <= 17)) return "Error. Invalid level.";
  const float level = rt::CSng(rt::Round(LevelDbm, 1));
  if (!SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, f, 1000, kSigGenOffsetHz, level,
                        kSecondSynthLevelDbm) ||
      !Send(OutputCwPoint()))
    return kNoInstrument;
  // The phase setting divides for the band of the frequency in force.
  SigGenModes().CwFrequency = f;
  return "OK";
}

std::string SigGenModePhase(double FreqMHz, float PhaseOffsetDeg) {
  // A negative offset is the same phase modulo 360, not its magnitude.
  double p = PhaseOffsetDeg;
  if (p < 0) {
    p = std::fmod(p, 360.0);
    if (p < 0) p += 360;
  }
  p = std::min(p, 360.0);
  int32_t w = rt::CLng(p * 16384 / 360);
  if (!(FreqMHz <= 8192) || FreqMHz < 0.3) return "Error. Incorrect Freq value.";
  w = SigGenPhaseWord(FreqMHz * 1e6, w);
  return Send("YQ" + Bytes2(w)) ? "OK" : kNoInstrument;
}

int32_t SigGenPhaseWord(double FreqHz, int32_t Word) {
  const double mhz = FreqHz / 1e6;
  if (!(mhz > 125)) return Word;
  return rt::CLng(rt::Int(Word / PhaseDivisor(mhz) + 0.5));
}

std::string SigGenModeFM(double FreqMHz, double DevKHz, float LevelDbm, const std::string& Rate,
                         const std::string& OnOff) {
  if (Upper(OnOff) != "ON") return ModulationOff(false);
  const double f = FreqMHz * 1e6;
  if (f < 300000 || !(f <= 8.192e9)) return "Error. Freq outside valid range.";
  if (!std::isfinite(LevelDbm)) return "Error. Level outside valid range.";
  const float level = rt::CSng(rt::Round(LevelDbm, 1));
  if (!(level >= -25 && level <= 17)) return "Error. Level outside valid range.";
  const double d = std::fabs(DevKHz);
  if (!(d <= 200)) return "Error. Deviation exceeds 200kHz.";
  const ModRate r = RateOf(Rate);
  if (!SigGenLoadFmTable(kTable, r.points, f, d * 1000, kSigGenOffsetHz, level, kSecondSynthLevelDbm))
    return kNoInstrument;
  if (!Send(Mode(1))) return kNoInstrument;
  SigGenTriggerFreeRun();
  if (!Send(RunTable(r.points, r.dwellCode))) return kNoInstrument;
  FreqGen2& w = FreqGen2Window();
  w.Panel1->setText(r.points == 72 ? "Status: FM 400Hz" : "Status: FM 1kHz");
  ClearStopBold({w.Command20, w.Command18, w.Command16, w.Command14, w.Command12});
  return "OK";
}

std::string SigGenModeFMExt(double FreqMHz, double DevKHz, float /*LevelDbm*/, const std::string& OnOff) {
  if (OnOff != "ON") return ModulationOff(false);
  const double f = FreqMHz * 1e6;
  if (f < 300000) return "Value < 0.3MHz not allowed";
  if (!(f <= 8.192e9)) return "Value > 8.192GHz not allowed";
  FreqGen2& w = FreqGen2Window();
  w.Text1->setText(Q(rt::Format(f / 1e6, "###0.00000")));
  // The nearest of 10, 20 and 40 kHz, a tie to the larger.
  double dev = 10;
  if (std::fabs(DevKHz - 20) <= std::fabs(DevKHz - 10)) dev = std::fabs(DevKHz - 40) <= std::fabs(DevKHz - 20) ? 40 : 20;
  w.Text7->setText(Q(rt::Format(dev, "##0.0")));
  // The output synthesizer's registers at the lower edge of the deviation.
  SigGenPointRecord a{};
  CalcSourceRegisters(f, f - dev * 1000, 0.0, 0, a);
  if (!Send(Mode(1))) return kNoInstrument;
  const double k = f >= 4e9 ? dev / 10 : f >= 2e9 ? dev / 10 * 2 : f >= 1e9 ? dev / 10 * 4 : f >= 5e8 ? dev / 10 * 8
                   : f >= 2.5e8 ? dev / 20 * 16 : f >= 1.25e8 ? dev / 10 * 32 : dev / 10 * 200;
  ByteString z = "Z";
  for (size_t i = 0; i < 4; ++i) z += static_cast<char>(a[i] & 0xFF);
  z += '\0';
  z += Bytes3(rt::CLng(k));
  if (!Send(z)) return kNoInstrument;
  w.Panel1->setText("Status: Ext FM");
  return "OK";
}

std::string SigGenModeAM(double FreqMHz, float DepthPct, float LevelDbm, const std::string& Rate,
                         const std::string& OnOff) {
  if (Upper(OnOff) != "ON") return ModulationOff(true);
  if (!(FreqMHz <= 8192) || FreqMHz < 0.3) return "Error. Frequency outside allowed range.";
  const double f = FreqMHz * 1e6;
  if (!(DepthPct >= 5) || DepthPct > 90) return "Error. Modulation depth is 5-90%.";
  const float m = rt::CSng(rt::Round(DepthPct, 1)) / 100;
  if (!(LevelDbm >= -25) || LevelDbm > 17) return "Error. Output level outside allowed range.";
  const float v = AmAmplitude(LevelDbm, m, f);
  const ModRate r = RateOf(Rate);
  for (int32_t i = 0; i < r.points; ++i) {
    const double vi = v * (1 + m * std::sin(i * 6.2832 / r.points));
    if (!SigGenLoadPoints(kTable + kPointRecordBytes * i, 1, f, 100, kSigGenOffsetHz, LevelOfVolts(vi),
                          kSecondSynthLevelDbm))
      return kNoInstrument;
  }
  if (!Send(Mode(1))) return kNoInstrument;
  SigGenTriggerFreeRun();
  if (!Send(RunTable(r.points, r.dwellCode))) return kNoInstrument;
  FreqGen2& w = FreqGen2Window();
  ClearStopBold({w.Command20, w.Command18, w.Command16, w.Command14, w.Command12});
  return "OK";
}

std::string SigGenModeAMExt(double FreqMHz, float DepthPct, float LevelDbm, const std::string& OnOff) {
  if (OnOff != "ON") return ModulationOff(true);
  FreqGen2& w = FreqGen2Window();
  double mhz = FreqMHz;
  if (!(mhz >= 0.3)) mhz = 0.3;
  if (mhz > 8192) mhz = 8192;
  w.Text1->setText(Q(rt::Format(mhz, "###0.00000")));
  const double f = mhz * 1e6;
  if (!(DepthPct >= 5)) return "Minimum modulation depth is 5%. Value reset.";
  if (DepthPct > 90) return "Maximum modulation depth is 90%. Value reset.";
  const float depth = rt::CSng(rt::Round(DepthPct, 1));
  w.Text24->setText(Q(rt::Format(depth, "#0.0")));
  float level = LevelDbm;
  if (!(level >= -25)) level = -25;
  if (level > 17) level = 17;

  const float m = depth / 100;
  const double v = AmAmplitude(level, m, f);
  const double swing = m * v;
  // A ramp from the trough to the crest over the 4096 input codes.
  ByteString table;
  table.reserve(2 * kAmExtEntries);
  for (int i = 0; i < kAmExtEntries; ++i) {
    const double vi = (v - swing) + 2 * swing * i / (kAmExtEntries - 1);
    const int16_t word = SigGenLevelWord(f, LevelOfVolts(vi), 1);
    table += static_cast<char>(word / 256);
    table += static_cast<char>(word % 256);
  }
  if (!Send(Mode(1))) return kNoInstrument;
  SigGenTriggerFreeRun();
  if (!Send("YS")) return kNoInstrument;
  const size_t chunk = table.size() / kAmExtWrites;
  for (int j = 0; j < kAmExtWrites; ++j)
    if (!Send(table.substr(static_cast<size_t>(j) * chunk, chunk))) return kNoInstrument;

  w.Panel1->setText("Status: AM Ext");
  ClearStopBold({w.Command20, w.Command18, w.Command16, w.Command14, w.Command12});
  platform::controls::ClearOptions({w.Option1});
  for (QCheckBox* box : {w.Check1, w.Check2, w.Check3}) ShowChecked(box, false);
  return "OK";
}

void SigGenTriggerFreeRun() {
  SigGenLink().TriggerModeNew = 0;
  SigGenSetTrigger();
  FreqGen2& w = FreqGen2Window();
  w.Option4->setChecked(true);
  w.Option7->setChecked(true);
}

std::string SigGenOutputOff() {
  if (!SigGenStandbyPoint() || !Send(OutputCwPoint())) return kNoInstrument;
  FreqGen2& w = FreqGen2Window();
  if (auto* rf = w.findChild<QPushButton*>("Command23")) rf->setText("OFF");
  w.Panel1->setText("Status: Off");
  ClearStopBold({w.Command12, w.Command14, w.Command16, w.Command18, w.Command20});
  return "OK";
}

void SigGenReadIdentity(SigGenIdentityBlocks& Blocks) {
  CheckInstrument();
  for (int i = 1; i <= 15; ++i) {
    const int a = 11 * (i - 1);
    // A block short of its count, or out of step, would give another
    // serial number: it counts as unanswered and is not kept.
    const CountedReply exchange(CountedReply::Empty::kPurge);
    SigGenUsbWrite(ByteString("P") + static_cast<char>(11) + static_cast<char>(a / 256) +
                   static_cast<char>(a % 256));
    const ByteString block = SigGenUsbRead(11);
    const bool whole = exchange.Whole(block.size(), 11);
    CheckInstrument();
    if (!whole || Link().InstrumentNotFound) {
      ui::MsgBox("No Response", ui::vbCritical, "Hardware Info");
      return;
    }
    Blocks[static_cast<size_t>(i)] = block;
  }
  const CountedReply exchange(CountedReply::Empty::kPurge);
  SigGenUsbWrite("V");
  const ByteString version = SigGenUsbRead(3);
  if (!exchange.Whole(version.size(), 3)) {
    // Block 10's place is the version's: no record stands there for it.
    Blocks[10].clear();
    ui::MsgBox("No Response", ui::vbCritical, "Hardware Info");
    return;
  }
  Blocks[10] = version;
}
