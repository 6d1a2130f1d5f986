#pragma once
// The built-in settings: every sweep, calibration, enhancement, display,
// marker, limit, colour and cal-kit value the program starts from, set by
// code. Run at every start before anything reads a setting, and again when
// the last state cannot be restored. Reads no file and sends nothing.
namespace statefile {

// Everything to its default, the main window's graph picture and smoothing
// and display options prepared, then ShowCalKitValues and one pass of the
// window events.
void SetDefaultSettings();

// Both kits into the cal kit window and the kit names into the calibration
// window.
void ShowCalKitValues();

}  // namespace statefile
