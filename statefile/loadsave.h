#pragma once
// Where calibration/status files come in and go out: the start-up restore,
// File > "Load Cal and Status", "Load factory cal", "Save Cal and Status",
// "Save Status", and the save at exit. Every one reports its failures in
// message boxes and never lets an exception out.
#include <filesystem>
#include <string>

namespace statefile {

inline constexpr char kCalFilter[] = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
inline constexpr char kStatusFilter[] = "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|";
inline constexpr char kLoadFilter[] =
    "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|";

// Start-up: "DefCal.cal", else "FacCal.cal" (firmware "2.0" or later), or in
// demo mode "Support/DefCal<set>.cal"; the built-in settings with one graph
// when none can be read.
void RestoreLastCal();
// Menu items LoadCal and LoadFacCal.
void LoadCalClick();
void LoadFacCalClick();

// What every load runs after the read: the plan into the instrument (when
// one was loaded), the level, calibration and step panels, the calibration
// kind, and the calibration window's buttons.
enum class AfterLoad { Restore, Load };
void AfterLoadSteps(AfterLoad variant);
// Status panels 3 (the calibration kind in force, "?" when its level or
// points are not those it was measured at, "UNCAL" without one), 4 (level),
// 6 (step) and 7 (points) written from the state in force: every path that
// changes the plan or the calibration ends with it.
void ShowPanelsInForce();
std::string CalPanelInForce();

// "DefCal.cal" in the data folder through a temporary file renamed over the
// old one only after a complete write, the folder created when missing.
// Raises rt::Error naming the file and the reason when it cannot be written
// even then (a value the writer cannot write included), leaving the old
// file; also when start-up refused the old file and it could not be kept
// aside yet.
void SaveDefaultCal();
// Menu items SaveCal ("Save Cal and Status") and SaveStatus.
void SaveCalClick();
void SaveStatusClick();
// The SaveCal dialog; true when the file was written.
bool SaveCalAs();

// A copy of a "DefCal.cal" start-up refused, beside it under the first free
// name of "DefCal-refused.cal", "DefCal-refused-2.cal", ...; true with its
// name in *kept, else false with the reason in *why (and no copy left).
bool KeepRefusedDefCal(const std::filesystem::path& file, std::filesystem::path* kept,
                       std::string* why);

// Puts SetDefaultSettings, ReadFactoryCalFromFlash, RestoreLastCal and
// SaveDefaultCal into the main window's services (MainServices()).
void InstallMainWindowServices();

}  // namespace statefile
