#pragma once
// The instrument self-test: the synthesizer's lock over its range, the
// port-1 level in 3 dB steps, the absolute levels of two receivers and the
// port-1 to port-2 crosstalk, each judged into one verdict text, and the
// verdicts appended to the log file.
//
// No widgets here: the self-test window shows the verdicts through
// DiagnosticsBoxes, and TavrinLink's build (KX_TAVRINLINK_BUILD) runs the
// same stages with its own frequencies, readings, limits and a fifth,
// dc-offset, stage (RemoteDiagnosticsBuild below lists what differs).
//
// An instrument found absent ends the run with one "No Response": a stage
// that was not finished keeps " -", and no log line is written, so no
// verdict ever comes from readings that never arrived.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/state.h"
#include "platform/textfile.h"

namespace service {

// The diagnostic test point: one record apart from the sweep plan and the
// generator's CW point, output with "YI", 0x07, 0xFE, 0xC0.
inline constexpr int32_t kTestPointAddress = 523968;
inline constexpr double kTestPointStepHz = 1000;
inline constexpr double kTestPointIfOffsetHz = 1337500;
inline constexpr char kNotRun[] = " -";

// The verdict boxes of the window: Text1 synthesizer, Text3 levels, Text4
// receivers, Text5 crosstalk, Text6 dc offsets (TavrinLink only).
struct DiagnosticsBoxes {
  std::string Text1 = kNotRun, Text3 = kNotRun, Text4 = kNotRun, Text5 = kNotRun,
              Text6 = kNotRun;
  // A box changed: the window shows it now. Unset: nothing shown.
  std::function<void()> Changed;
  std::function<void(int percent)> Progress;
  std::function<void()> Beep;
};

// Code of a lock status byte S of "I": 7 -> 0, 5 -> 1, 2 -> 2, 128 and 0 ->
// 3, any other -> 4.
int LockCodeOfStatus(int status);
// The text after a code 1..4 (": RF Lock Failure (", ...); empty otherwise.
std::string_view SynthCodeText(int code);
// "OK", or code, its text, the MHz and "MHz)": "1: RF Lock Failure (150MHz)".
std::string SynthVerdict(int code, double fHz, std::string_view codeText);

// Downloads the test point at f with the port-1 level (PointLowFreq(1)
// kept) and outputs it; no presence check, no delay. False (nothing
// output) when the download stopped on a missing acknowledgement, which has
// then shown "No Response".
bool SetCwTestPoint(double fHz, float level);
// "T" (four tuning-voltage words, read and not judged) and "I": the code of
// the status byte. An absent instrument shows "No Response" titled
// "Synth Test" and gives 0.
int ReadSynthLockStatus();
// The test point at f and 0 dBm, a presence check, "YI", 4 ms, the lock code.
// absent (when given) is set when the instrument did not answer.
int SynthPointTest(double fHz, bool* absent = nullptr);

// The five lines the run appends; date and time as the system shows them.
rt::TextWriter DiagnosticsLogLines(std::string_view sweepStatus, std::string_view date,
                                   std::string_view time, const DiagnosticsBoxes& boxes);

// The Start Tests handler's run: the four stages and the log. Demo mode
// writes "OK" into the boxes 500 ms apart and nothing else. TestLevel comes
// back unchanged.
void RunDiagnosticsTests(DiagnosticsBoxes& boxes);

// --- TavrinLink's build ------------------------------------------------------

// Codes 1..14 of the "Y9" lock byte (bit 0 RF lock, 1 LO lock, 2 RF ALC,
// 3 LO ALC), 15 all four, above 15 unknown.
std::string_view RemoteSynthCodeText(int code);

// What TavrinLink's self-test keeps of its own: a stored offset 1 nothing
// writes and the log's folder. The serial number, the dc offsets and the
// completion mark are the automation class's (RemoteInstrument()).
struct RemoteDiagnosticsState {
  std::array<double, 2> StoredOffset1{};
  // Where the log goes, when not "C:\KX52-86-09\" (tests).
  std::function<std::filesystem::path()> LogFolder;
};
inline RemoteDiagnosticsState& RemoteDiagnostics() {
  return platform::ModuleState<RemoteDiagnosticsState>();
}
// TavrinLink's folder of the log, the cal terms and the generator plans:
// "C:\KX52-86-09" (platform::paths::OnDriveC), or LogFolder when set.
std::filesystem::path RemoteLogFolder();

// TavrinLink's lines: "Diagnostics Tests Started. " alone, the four verdicts
// and "dc Offset: ".
rt::TextWriter RemoteDiagnosticsLogLines(const DiagnosticsBoxes& boxes);
// The dc-offset verdict of three offset pairs, in order; " OK" or the last
// failing one's text.
std::string DcOffsetVerdict(const std::array<std::array<double, 2>, 3>& offsets);

// TavrinLink's run (InsDiag's window calls it for Start Tests): 160
// synthesizer points to 7.9503 GHz, all tested, at the CW point 130064; its
// readings "YZ"/"Y2Y3" less the dc offsets and "Y0Y1"; its receiver and
// crosstalk points; the dc-offset stage; its log; DiagCompleted.
void RunRemoteDiagnosticsTests(DiagnosticsBoxes& boxes);

}  // namespace service
