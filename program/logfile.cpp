/*
 * Composes the dated lines of the instrument's log and appends them to its file in the data
 * folder. The line builders take status, date and time as arguments and hand back text without
 * touching the disk. The Write functions feed them the current date and time, then pass the result
 * to AppendReported, which picks the file by the main window's serial number and turns a failed
 * write into at most one message a run.
 */
#include "program/logfile.h"

#include <string>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "program/mainstate.h"

namespace logfile {

// The format pads but does not cut: 7 gives "0007-log.txt" and 12345 gives "12345-log.txt". A
// serial number of 0, meaning no identity, gives "0000-log.txt".
std::string FileName(int32_t serial) { return rt::Format(serial, "0000") + "-log.txt"; }

std::filesystem::path FullName(int32_t serial) {
  return platform::paths::DataFolder() / FileName(serial);
}

rt::TextWriter StartLines(std::string_view sweepStatus, std::string_view date,
                          std::string_view time) {
  rt::TextWriter w;
  w.LinePrint(" ");
  // With a two-character status and a ten-character date the text ends at column 31, so Zone puts
  // the time at column 43.
  w.Print("System Started: ").Print(sweepStatus).Print(".  ").Print(date).Zone().Print(time).EndLine();
  return w;
}

rt::TextWriter CalCompleteLine(std::string_view calStatus, std::string_view sweepStatus,
                               std::string_view date, std::string_view time) {
  rt::TextWriter w;
  w.Print("Cal complete: ").Print(calStatus).Print(" - ").Print(sweepStatus).Print(". ");
  w.Print(date).Zone().Print(time).EndLine();
  return w;
}

rt::TextWriter ShutdownLine(std::string_view sweepStatus, std::string_view date,
                            std::string_view time) {
  rt::TextWriter w;
  w.Print("Shut down. ").Print(sweepStatus).Print(". ").Print(date).Zone().Print(time).EndLine();
  return w;
}

rt::TextWriter TableReadLine(std::string_view table, std::string_view date,
                             std::string_view time) {
  rt::TextWriter w;
  w.Print("Table not read: ").Print(table).Print(". ").Print(date).Zone().Print(time).EndLine();
  return w;
}

rt::TextWriter SweepLine(std::string_view text, std::string_view date, std::string_view time) {
  rt::TextWriter w;
  // The full stop is added here, so the text is passed without one.
  w.Print(text).Print(". ").Print(date).Zone().Print(time).EndLine();
  return w;
}

bool Append(int32_t serial, const rt::TextWriter& lines, std::string* error) {
  const std::filesystem::path path = FullName(serial);
  // The first failure's reason is dropped, since the second try may still succeed.
  if (lines.AppendTo(path)) return true;
  std::error_code ec;
  // The result in ec is not looked at: if the folder cannot be made, the second write fails and
  // gives the reason.
  std::filesystem::create_directories(platform::paths::DataFolder(), ec);
  return lines.AppendTo(path, error);
}

}  // namespace logfile

namespace {

// Every writer's line: a line lost is said once a run, with the file and
// the reason, and the program goes on.
void AppendReported(const rt::TextWriter& lines) {
  std::string error;
  if (logfile::Append(MainWin().SerialNumber, lines, &error)) return;
  MainWindowState& state = MainWin();
  if (state.LogFailureReported) return;
  // Set before the box opens, so another line lost while it is up stays silent.
  state.LogFailureReported = true;
  platform::ui::MsgBox("A line of the log file could not be written: " + error +
                           ". Later lines that cannot be written are not reported again.",
                       platform::ui::vbExclamation, "System Log");
}

}  // namespace

void WriteStartLogLine(std::string_view sweepStatus) {
  std::error_code ec;
  // The error_code form keeps a missing folder from throwing at start-up.
  std::filesystem::current_path(platform::paths::DataFolder(), ec);
  AppendReported(logfile::StartLines(sweepStatus, rt::DateText(), rt::TimeText()));
  // A folder the write had to create becomes current now.
  if (ec) std::filesystem::current_path(platform::paths::DataFolder(), ec);
}

void WriteShutdownLogLine(std::string_view sweepStatus) {
  AppendReported(logfile::ShutdownLine(sweepStatus, rt::DateText(), rt::TimeText()));
}

void WriteCalCompleteLogLine(std::string_view calStatus, std::string_view sweepStatus) {
  AppendReported(
      logfile::CalCompleteLine(calStatus, sweepStatus, rt::DateText(), rt::TimeText()));
}

void WriteTableReadLogLine(std::string_view table) {
  AppendReported(logfile::TableReadLine(table, rt::DateText(), rt::TimeText()));
}

void WriteSweepLogLine(std::string_view text) {
  AppendReported(logfile::SweepLine(text, rt::DateText(), rt::TimeText()));
}
