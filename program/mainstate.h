#pragma once
// State the main window keeps for the whole program, the services of other
// subsystems its start-up and shut-down call, and the orderly end of the
// program. No widgets here: the identity reads, the log file and the layout
// table build on this, and so do the tools and tests that run them headless.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/state.h"

struct MainWindowState {
  // Re-Start Program sets it before running the start-up again, so the layout
  // is not enlarged twice; nothing clears it.
  bool SkipWindowScaling = false;
  // From characters 6..10 of identity record 2; 0 = no identity. Held wider
  // than 16 bits so that every five-digit serial fits.
  int32_t SerialNumber = 0;
  std::string SerialNumberText;    // record 2 characters 1..5, "/", 6..10
  std::string FirmwareVersion;     // the 3 characters of the "V" answer, "0.0" when absent
  std::string HardwareInfoText;    // the thirteen lines the Hardware ID window shows
  bool SmoothingActive = false;    // the Smoothing options' flag
  // Screen width in twips / 15360 and height / 11520, as computed (also
  // below 1); the graph fonts scale by WinScaleY.
  float WinScaleX = 1;
  float WinScaleY = 1;
  // "DefCal.cal" that start-up could not read, and the copy it was kept as
  // beside it (empty while none could be made): Exit replaces the file only
  // once it is kept.
  bool DefCalRefused = false;
  std::string DefCalKeptAs;
  // False when another instance uses the data folder and the user went on:
  // that one's state is saved at its Exit, not overwritten by this one's.
  bool SaveStateAtExit = true;
  // A log line that could not be written is reported once a run.
  bool LogFailureReported = false;
  // The user asked for demo mode when starting the program (KX52_DEVICE=demo):
  // the start-up goes into it without asking about an instrument.
  bool DemoRequested = false;
};

inline MainWindowState& MainWin() { return platform::ModuleState<MainWindowState>(); }

// Services of other subsystems that start-up, Exit and Re-Start call by these
// names. Their owners install them (the state files: InstallMainWindowServices);
// a service not installed is skipped.
struct MainWindowServices {
  // Instrument state and calibration files.
  std::function<void()> SetDefaultSettings;
  std::function<void(bool showProgress)> ReadFactoryCalFromFlash;  // writes "FacCal.cal"
  std::function<void()> RestoreLastCal;
  // Writes "DefCal.cal"; raises rt::Error naming the file and the reason
  // when it cannot.
  std::function<void()> SaveDefaultCal;
  // The "Save Cal and Status" dialog; true when the file was written (a
  // failure is reported by it, a cancel is silent).
  std::function<bool()> SaveCalElsewhere;
  // Hardware ID window: its text box Text1 (demo mode fills it at start-up).
  std::function<void(const std::string& text)> SetHardwareInfoText;
};

inline MainWindowServices& MainServices() { return platform::ModuleState<MainWindowServices>(); }

// --- Ending the program -----------------------------------------------------
//
// The program ends at once where a Part says so (Abort at start-up, a wrong
// model, Exit, the close box). EndProgram unwinds to the outermost window
// handler, which calls the terminator: by default the process exits there.
// Tests install a terminator that only records the end.

struct ProgramEnd {};

[[noreturn]] void EndProgram();

std::function<void()>& ProgramTerminator();

// Runs a window handler: the end of the program is passed to the terminator
// at the outermost handler only; any other failure is shown as a message, so
// no exception leaves a handler.
void RunHandler(const std::function<void()>& handler);

// The program's files are opened per use; only the demo emulator keeps its
// reply files open. Closes them.
void CloseAllFiles();
