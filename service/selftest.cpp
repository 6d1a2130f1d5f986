/*
 * Puts the instrument on known frequencies and levels, compares what it reads back with fixed
 * limits and leaves a short verdict per stage in boxes the caller owns. A test point is downloaded
 * as a one-row point table, then output, and then its lock status or receiver levels are read. A
 * run takes the synthesizer first, then LevelStages, which has the user fit and remove a cable,
 * and writes a log at the end; an absent instrument ends it early without a log. A build switch
 * picks the limits, the readers and the run function.
 */
#include "service/selftest.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/logfile.h"
#include "program/mainstate.h"
#include "rfmath/complex.h"
#include "state/remoteinstrument.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace service {

namespace ui = platform::ui;

namespace {

constexpr char kNoResponse[] = "No Response";
constexpr char kSynthTitle[] = "Synth Test";
constexpr char kTitle[] = "Diagnostics";
constexpr float kLevelStart = -20;
constexpr double kLevelStepDb = 3;
// With a 3 dB step this accepts a rise from 0.5 to 5.5 dB.
constexpr double kLevelStepTolerance = 2.5;
constexpr double kReceiverTolerance = 6;
constexpr double kTestHz = 50e6;

// The test point of the build: the diagnostic point, or TavrinLink's CW point.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
constexpr int32_t kPointAddress = 130064;
#else
constexpr int32_t kPointAddress = kTestPointAddress;
#endif

void Show(DiagnosticsBoxes& b) {
  if (b.Changed) b.Changed();
}
void Progress(DiagnosticsBoxes& b, int percent) {
  if (b.Progress) b.Progress(percent);
}
void Beep(DiagnosticsBoxes& b) {
  if (b.Beep) b.Beep();
}
// Nothing in this file turns the timer on again, so that falls to the code that starts the tests.
void Timer1Off() {
#if !(defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD)
  if (const auto& set = Form1Host().SetTimer1Enabled) set(false);
#endif
}

// False when the download stopped on a missing acknowledgement; it has then
// shown "No Response" titled `title`.
bool DownloadTestPoint(double fHz, float level, const char* title) {
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  return DownloadPointTable(kPointAddress, 1, fHz, kTestPointStepHz, kTestPointIfOffsetHz, level,
                            title);
#else
  // The download rewrites the first point's low-frequency flag of the plan.
  const int16_t kept = Plan().PointLowFreq[0];
  const bool ok = DownloadPointTable(kPointAddress, 1, fHz, kTestPointStepHz,
                                     kTestPointIfOffsetHz, level, title);
  // Put back even when the download failed, so the plan's own first point keeps its flag.
  Plan().PointLowFreq[0] = kept;
  return ok;
#endif
}

// Magnitude in dB: re 0.06 and im 0.08 make 0.1, which is -20.
double LevelDb(double re, double im) { return 20 * Log10Floor(std::sqrt(re * re + im * im)); }

// The instrument answers the probe; otherwise one "No Response".
bool Present(const char* title) {
  CheckInstrument();
  if (!Link().InstrumentNotFound) return true;
  ui::MsgBox(kNoResponse, ui::vbCritical, title);
  return false;
}

// Port-2 and reference receiver levels of the point being output.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
double ReadDcOffsetPairDb() {
  UsbWrite(ByteString("YZ") + '\0');
  UsbWrite("Y2Y3");
  const ByteString w = UsbRead(8);
  double re = 0, im = 0;
  if (w.size() == 8) {
    const auto* p = reinterpret_cast<const uint8_t*>(w.data());
    ScaleReceiverReading(std::span(p, 4), std::span(p + 4, 4), Plan().IFBWIndex, 1, re, im);
  }
  // The stored offsets come off before the level is taken, since a constant offset would put a
  // floor under the crosstalk readings.
  const auto& s = RemoteInstrument();
  return LevelDb(re - s.DcOffsets[0], im - s.DcOffsets[1]);
}
double ReadReferenceDb() {
  UsbWrite("Y0Y1");
  const ByteString w = UsbRead(8);
  double re = 0, im = 0;
  if (w.size() == 8) {
    const auto* p = reinterpret_cast<const uint8_t*>(w.data());
    ScaleReceiverReading(std::span(p, 4), std::span(p + 4, 4), Plan().IFBWIndex, 1, re, im);
  }
  return LevelDb(re, im);
}
double Port2Db() { return ReadDcOffsetPairDb(); }
double RefDb() { return ReadReferenceDb(); }
#else
double Port2Db() {
  double re = 0, im = 0;
  ReadCwReceived(re, im);
  return LevelDb(re, im);
}
double RefDb() {
  double re = 0, im = 0;
  ReadCwIncident(re, im);
  return LevelDb(re, im);
}
#endif

// The dB values are expected readings, not limits; kReceiverTolerance applies on both sides of
// them.
struct ReceiverPoint {
  double fHz;
  double port2Db;
  const char* port2Text;
  double refDb;
  const char* refText;
};
// limitDb is an upper bound. The text is a std::string because one build puts the top frequency
// into it at run time.
struct CrosstalkPoint {
  double fHz;
  double limitDb;
  std::string text;
};

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
constexpr std::array<ReceiverPoint, 3> kReceiverPoints{{
    {1e6, -1.6, "> Limit (1MHz)", -5.5, "> Limit (REF, 1MHz)"},
    {1e9, 0.7, "> Limit (1GHz)", -2.5, "> Limit (REF, 1GHz)"},
    {3e9, 0.8, "> Limit (3GHz)", -1.3, "> Limit (REF, 3GHz)"},
}};
// The top point is the instrument's top frequency, as the synthesizer
// stage's: above it the synthesizer does not lock, and a reading there would
// judge an output that is not there.
double TopTestHz() { return Plan().FreqMax > 0 ? Plan().FreqMax : 6.01e9; }
std::array<CrosstalkPoint, 4> CrosstalkPoints() {
  const double top = TopTestHz();
  char ghz[32];
  std::snprintf(ghz, sizeof ghz, "%g", top / 1e9);
  return {{
      {3e6, -70, "> Limit (3MHz)"},
      {1e9, -70, "> Limit (1GHz)"},
      {3e9, -70, "> Limit (3GHz)"},
      {top, -60, std::string("> Limit (") + ghz + "GHz)"},
  }};
}
#else
// At 1 MHz the port-2 reading passes from -8.3 to 3.7 dB, 6 dB either side of -2.3.
constexpr std::array<ReceiverPoint, 4> kReceiverPoints{{
    {1e6, -2.3, "> Limit (1MHz)", -6.1, "> Limit (REF, 1MHz)"},
    {1e9, 0.7, "> Limit (1GHz)", -2.4, "> Limit (REF, 1GHz)"},
    {3e9, -0.4, "> Limit (3GHz)", -2.4, "> Limit (REF, 3GHz)"},
    {6e9, 0.9, "> Limit (6GHz)", -0.5, "> Limit (REF, 6GHz)"},
}};
std::array<CrosstalkPoint, 4> CrosstalkPoints() {
  return {{
      {3e6, -70, "> Limit (3MHz)"},
      {1e9, -70, "> Limit (1GHz)"},
      {3e9, -70, "> Limit (3GHz)"},
      {6e9, -60, "> Limit (6GHz)"},
  }};
}
#endif

// Stages 2 to 4 (levels, receivers, crosstalk). False when the instrument
// was found absent: the stage under way goes back to " -".
bool LevelStages(DiagnosticsBoxes& b) {
  auto& plan = Plan();
  const float saved = plan.TestLevel;
  // Resets the box of the stage under way, leaves earlier verdicts alone and restores the test
  // level. It returns false so that a failing step can return its result directly.
  auto abandon = [&](std::string& box) {
    box = kNotRun;
    plan.TestLevel = saved;
    Show(b);
    return false;
  };

  // Test signal levels.
  Beep(b);
  // The message waits for the user, so the cable can be in place before the first reading.
  ui::MsgBox("Connect Port1 to Port2 with Low Loss Cable", ui::vbInformation, kTitle);
  plan.TestLevel = kLevelStart;
  Timer1Off();
  if (!Present(kTitle) || !SetCwTestPoint(kTestHz, kLevelStart)) return abandon(b.Text3);
  // The reading at -20 is not judged itself; it is the base for the first step.
  double r = Port2Db();
  // The verdict starts as OK and failures overwrite it, so the box ends up with the last one
  // found.
  b.Text3 = " OK";
  Progress(b, 5);
  Show(b);
  for (int level = -17; level <= -2; level += 3) {
    plan.TestLevel = static_cast<float>(level);
    if (!SetCwTestPoint(kTestHz, plan.TestLevel)) return abandon(b.Text3);
    Timer1Off();
    if (!Present(kTitle)) return abandon(b.Text3);
    const double m = Port2Db();
    // Compares neighbouring readings, so the loss of the cable cancels out. A move from -20.1 to
    // -17.4 is a rise of 2.7 and passes; a rise of 0.4 is 2.6 short and fails.
    if (std::abs(m - r - kLevelStepDb) > kLevelStepTolerance)
      b.Text3 = "> Limit (" + rt::Format(level, "#0") + "dBm)";
    // A reading that failed still becomes the next base, so one bad level can also fail the step
    // after it.
    r = m;
    Progress(b, (level + 19) * 100 / 20);
    Show(b);
    ui::DoEvents();
  }

  // Receiver levels.
  plan.TestLevel = saved;
  if (!SetCwTestPoint(kTestHz, plan.TestLevel)) return abandon(b.Text4);
  Timer1Off();
  if (!Present(kTitle)) return abandon(b.Text4);
  Progress(b, 95);
  const float kept = plan.TestLevel;
  plan.TestLevel = 0;
  if (!SetCwTestPoint(kTestHz, 0)) return abandon(b.Text4);
  Timer1Off();
  b.Text4 = " OK";
  Progress(b, 100);
  for (const ReceiverPoint& p : kReceiverPoints) {
    if (!SetCwTestPoint(p.fHz, 0)) return abandon(b.Text4);
    const double port2 = Port2Db();
    const double ref = RefDb();
    if (std::abs(port2 - p.port2Db) > kReceiverTolerance) b.Text4 = p.port2Text;
    // Tested after port 2 into the same box, so at one frequency the reference text replaces the
    // port-2 text.
    if (std::abs(ref - p.refDb) > kReceiverTolerance) b.Text4 = p.refText;
  }
  Show(b);

  // Receiver crosstalk.
  plan.TestLevel = kept;
  if (!SetCwTestPoint(kTestHz, plan.TestLevel)) return abandon(b.Text5);
  Timer1Off();
  if (!Present(kTitle)) return abandon(b.Text5);
  Beep(b);
  // Crosstalk is what still reaches port 2 with the cable off, so the message has to come before
  // the readings.
  ui::MsgBox("Remove Connection from Port1 to Port2", ui::vbInformation, kTitle);
  b.Text5 = " OK";
  for (const CrosstalkPoint& p : CrosstalkPoints()) {
    if (!SetCwTestPoint(p.fHz, plan.TestLevel)) return abandon(b.Text5);
    if (Port2Db() > p.limitDb) b.Text5 = p.text;
  }
  Show(b);
  return true;
}

void ResetBoxes(DiagnosticsBoxes& b) {
  b.Text1 = b.Text3 = b.Text4 = b.Text5 = kNotRun;
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  b.Text6 = kNotRun;
#endif
  Show(b);
}

}  // namespace

// Maps the status byte to the codes that SynthCodeText words: 7 is locked, 5 becomes 1 (RF), 2
// stays 2 (LO), 0 and 128 become 3 (both) and other values become 4 (RF ALC).
int LockCodeOfStatus(int status) {
  switch (status) {
    case 7:
      return 0;
    case 5:
      return 1;
    case 2:
      return 2;
    case 128:
    case 0:
      return 3;
    default:
      return 4;
  }
}

// The texts end in an open bracket that SynthVerdict closes after the frequency.
std::string_view SynthCodeText(int code) {
  switch (code) {
    case 1:
      return ": RF Lock Failure (";
    case 2:
      return ": LO Lock Failure (";
    case 3:
      return ": RF & LO Lock Failure (";
    case 4:
      return ": RF ALC lock failure (";
    default:
      return {};
  }
}

std::string SynthVerdict(int code, double fHz, std::string_view codeText) {
  if (code == 0) return "OK";
  return std::to_string(code) + std::string(codeText) + rt::CStr(fHz / 1e6) + "MHz)";
}

std::filesystem::path RemoteLogFolder() {
  const RemoteDiagnosticsState& s = RemoteDiagnostics();
  return s.LogFolder ? s.LogFolder() : platform::paths::OnDriveC("C:\\KX52-86-09");
}

std::string_view RemoteSynthCodeText(int code) {
  // The index is a sum of bits: 1 RF lock, 2 LO lock, 4 RF ALC, 8 LO ALC. Code 9 is 8 + 1, LO ALC
  // and RF lock.
  static constexpr std::array<std::string_view, 16> kTexts{
      "",
      ": RF Lock Failure (",
      ": LO Lock Failure (",
      ": RF & LO Lock Failure (",
      ": RF ALC lock failure (",
      ": RF ALC and RF lock failure (",
      ": RF ALC and LO lock failure (",
      ": RF ALC and synth lock failure (",
      ": LO ALC lock failure (",
      ": LO ALC and RF lock failure (",
      ": LO ALC and LO lock failure (",
      ": LO ALC and synth lock failure (",
      ": RF & LO ALC lock failure (",
      ": ALC and RF lock failure (",
      ": ALC and LO lock failure (",
      // All four bits.
      ": RF & LO lock and ALC failure (",
  };
  if (code >= 1 && code <= 15) return kTexts[static_cast<size_t>(code)];
  return ": Unknown lock status (";
}

// The output command is sent after a successful download, so false means the point was not
// switched to. The plan's TestLevel is not touched; callers set it themselves.
bool SetCwTestPoint(double fHz, float level) {
  if (!DownloadTestPoint(fHz, level, kTitle)) return false;
  UsbWrite(protocol::OutputPoint(kPointAddress));
  return true;
}

// 0 is also the code for locked, so an absent instrument has to be told apart through
// InstrumentNotFound, as SynthPointTest does.
int ReadSynthLockStatus() {
  if (!Present(kSynthTitle)) return 0;
  UsbWrite("T");
  // The reply has to be taken off the link, or its first byte would be read as the lock status.
  UsbRead(8);  // four tuning voltages, w x 3.6 / 1024 V; they do not enter the verdict
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  UsbWrite("Y9");
  const ByteString s = UsbRead(1);
  return s.empty() ? 0 : static_cast<uint8_t>(s[0]);
#else
  UsbWrite("I");
  const ByteString s = UsbRead(1);
  // A byte that never came is no status: it reads as 0, an unlocked code.
  return LockCodeOfStatus(s.empty() ? 0 : static_cast<uint8_t>(s[0]));
#endif
}

// A return of 0 counts as a pass only when *absent is false.
int SynthPointTest(double fHz, bool* absent) {
  const bool present = DownloadTestPoint(fHz, 0, kSynthTitle) && Present(kSynthTitle);
  if (absent) *absent = !present;
  if (!present) return 0;
  UsbWrite(protocol::OutputPoint(kPointAddress));
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  DelayMs(2);
#else
  DelayMs(4);
#endif
  const int code = ReadSynthLockStatus();
  if (absent && Link().InstrumentNotFound) *absent = true;
  return code;
}

rt::TextWriter DiagnosticsLogLines(std::string_view sweepStatus, std::string_view date,
                                   std::string_view time, const DiagnosticsBoxes& b) {
  rt::TextWriter w;
  w.Print("Diagnostics Tests Started. ").Print(sweepStatus).Print(". ").Print(date).Zone();
  w.Print(time).EndLine();
  w.Print("Synth Range: ").Print(b.Text1).EndLine();
  w.Print("Test Levels: ").Print(b.Text3).EndLine();
  w.Print("RX Levels: ").Print(b.Text4).EndLine();
  w.Print("RX xTalk: ").Print(b.Text5).EndLine();
  return w;
}

rt::TextWriter RemoteDiagnosticsLogLines(const DiagnosticsBoxes& b) {
  rt::TextWriter w;
  w.Print("Diagnostics Tests Started. ").EndLine();
  w.Print("Synth Range: ").Print(b.Text1).EndLine();
  w.Print("Test Levels: ").Print(b.Text3).EndLine();
  w.Print("RX Levels: ").Print(b.Text4).EndLine();
  w.Print("RX xTalk: ").Print(b.Text5).EndLine();
  w.Print("dc Offset: ").Print(b.Text6).EndLine();
  return w;
}

std::string DcOffsetVerdict(const std::array<std::array<double, 2>, 3>& offsets) {
  static constexpr std::array<const char*, 3> kTexts{
      "dc Offstet 1 Exceeds Limit", "dc Offset 2 Exceeds Limit", "dc Offset 3 Exceeds Limit"};
  static constexpr std::array<double, 3> kLimits{0.035, 0.035, 0.05};
  std::string verdict = " OK";
  // The first value of a pair fails when it rounds to a non-zero whole number, the second when its
  // size exceeds the limit of that pair: {0.2, 0.04} fails as pair 1 or 2 and passes as pair 3.
  // The last failing pair is the one named.
  for (size_t k = 0; k < offsets.size(); ++k)
    if (std::nearbyint(offsets[k][0]) != 0 || std::abs(offsets[k][1]) > kLimits[k])
      verdict = kTexts[k];
  return verdict;
}

#if !(defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD)
void RunDiagnosticsTests(DiagnosticsBoxes& b) {
  ResetBoxes(b);
  if (Link().DemoActive) {
    for (std::string* box : {&b.Text1, &b.Text3, &b.Text4, &b.Text5}) {
      DelayMs(500);
      *box = "OK";
      Show(b);
    }
    return;
  }

  // Synthesizer range: 150 MHz to 6 GHz in 50 MHz steps, up to the first failure.
  int code = 0;
  double failedHz = 0;
  // k = 117 is the last step, 150 + 50 * 117 = 6000 MHz. failedHz is set after the test, so when
  // the loop stops on a code it holds that frequency.
  for (int k = 0; k < 118 && code == 0; ++k) {
    const double f = 150e6 + 50e6 * k;
    bool absent = false;
    code = SynthPointTest(f, &absent);
    if (absent) return;
    failedHz = f;
  }
  b.Text1 = SynthVerdict(code, failedHz, SynthCodeText(code));
  Show(b);

  if (!LevelStages(b)) return;

  const auto lines =
      DiagnosticsLogLines(Sweep().SweepStatusText, rt::DateText(), rt::TimeText(), b);
  if (!logfile::Append(MainWin().SerialNumber, lines))
    ui::MsgBox("The test results could not be written to the log file " +
                   logfile::FullName(MainWin().SerialNumber).string() + ".",
               ui::vbExclamation, kTitle);
}
#else
void RunRemoteDiagnosticsTests(DiagnosticsBoxes& b) {
  const auto& s = RemoteDiagnostics();
  RemoteInstrumentState& instrument = RemoteInstrument();
  ResetBoxes(b);

  // Every 50 MHz from 300 kHz up to the instrument's top (FreqMax, set by
  // the open); the last failure counts. The synthesizer's bands put every
  // frequency on a VCO of 1.5 to 3 GHz (f/2 above 3 GHz), so it locks up to
  // a little above 6 GHz only: a stage run on to 7.95 GHz failed on every
  // healthy instrument.
  const double top = TopTestHz();
  int code = 0;
  double failedHz = 0;
  // With a top of 6e9 the last point is k = 119, 5950.3 MHz; k = 120 would be 6000.3.
  for (int k = 0; 300e3 + 50e6 * k <= top; ++k) {
    const double f = 300e3 + 50e6 * k;
    bool absent = false;
    const int c = SynthPointTest(f, &absent);
    if (absent) return;
    if (c != 0) {
      code = c;
      failedHz = f;
    }
  }
  b.Text1 = SynthVerdict(code, failedHz, RemoteSynthCodeText(code));
  Show(b);

  if (!LevelStages(b)) return;

  // No reading is taken here: the stage judges one stored pair and the two pairs already held for
  // the instrument.
  b.Text6 = DcOffsetVerdict({s.StoredOffset1,
                             std::array<double, 2>{instrument.DcOffsets[0], instrument.DcOffsets[1]},
                             std::array<double, 2>{instrument.DcOffsets[2], instrument.DcOffsets[3]}});
  Show(b);

  const std::filesystem::path folder = RemoteLogFolder();
  const std::filesystem::path path = folder / logfile::FileName(instrument.InstReady);
  const auto lines = RemoteDiagnosticsLogLines(b);
  if (!lines.AppendTo(path)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    lines.AppendTo(path);
  }
  // Set after a full run; the early returns above leave it as it was.
  instrument.DiagCompleted = true;
}
#endif

}  // namespace service
