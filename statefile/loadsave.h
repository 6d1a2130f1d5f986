#pragma once
// Where calibration/status files come in and go out: the start-up restore,
// File > "Load Cal and Status", "Load factory cal", "Save Cal and Status",
// "Save Status", and the save at exit. Every one reports its failures in
// message boxes and never lets an exception out.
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

// "DefCal.cal" in the data folder through a temporary file renamed over the
// old one only after a complete write, the folder created when missing.
// Raises rt::Error when the file cannot be written even then; a value the
// writer cannot write is reported by it and leaves the old file.
void SaveDefaultCal();
// Menu items SaveCal ("Save Cal and Status") and SaveStatus.
void SaveCalClick();
void SaveStatusClick();

// Puts SetDefaultSettings, ReadFactoryCalFromFlash, RestoreLastCal and
// SaveDefaultCal into the main window's services (MainServices()).
void InstallMainWindowServices();

}  // namespace statefile
