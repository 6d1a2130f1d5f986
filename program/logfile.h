#pragma once
// The log file: one per instrument in the data folder, named by the serial
// number with at least four digits ("0007-log.txt"), only ever appended to.
// Start-up, the calibration Apply and the orderly shut-down each add a line
// with the date, a gap to the next print zone of 14 columns, and the time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace logfile {

// Format(serial, "0000") & "-log.txt".
std::string FileName(int32_t serial);
std::filesystem::path FullName(int32_t serial);

// The writers' lines; sweepStatus is status panel 5, calStatus panel 3.
// Start-up: a line holding one blank, then "System Started: ...".
rt::TextWriter StartLines(std::string_view sweepStatus, std::string_view date,
                          std::string_view time);
rt::TextWriter CalCompleteLine(std::string_view calStatus, std::string_view sweepStatus,
                               std::string_view date, std::string_view time);
rt::TextWriter ShutdownLine(std::string_view sweepStatus, std::string_view date,
                            std::string_view time);
// Start-up: an EEPROM table that came back short, "Table not read: ...".
rt::TextWriter TableReadLine(std::string_view table, std::string_view date,
                             std::string_view time);
rt::TextWriter SweepLine(std::string_view text, std::string_view date, std::string_view time);

// Appends the lines to the serial number's file. When that fails (the data
// folder is missing, say) the data folder is created and the write tried
// once more. False when the second try fails too, with the file and the
// reason in *error.
bool Append(int32_t serial, const rt::TextWriter& lines, std::string* error = nullptr);

}  // namespace logfile

// The writers, with the current date and time and MainWin().SerialNumber.
// The start line makes the data folder the current folder first. A line
// that cannot be written is reported once a run (title "System Log"); a lost
// log line does not stop the program.
void WriteStartLogLine(std::string_view sweepStatus);
void WriteShutdownLogLine(std::string_view sweepStatus);
void WriteCalCompleteLogLine(std::string_view calStatus, std::string_view sweepStatus);
void WriteTableReadLogLine(std::string_view table);
// A line of the sweep engine's own (a discarded sweep), dated like the others.
void WriteSweepLogLine(std::string_view text);
