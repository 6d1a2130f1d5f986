#pragma once
// TavrinLink's calibration through the automation interface: the standards
// measured one at a time by kind and standard word, then applied by kind,
// on this apartment's calibration window (Calibration.h), which stays hidden
// while its controls and marks serve as the state.
#include <string>

// Calibration.RemoteMCal: measures one standard of a kind ("S11", "S21",
// "S11+S21", "ALL", "ALLN", "ALLUT"; both words in any case) with the step
// the pair selects. "OK" once the step completed and its marks are set;
// "Error" for a pair outside the table, "ALLN" without the kit's thru data,
// or a step that did not complete (it has shown why; no mark is set).
std::string RemoteMCal(const std::string& kind, const std::string& standard);

// Calibration.RemoteApp: solves and applies the kind (compared exactly) from
// the marked standards. "OK"; "Error (incomplete cal)" with nothing changed
// when a standard the kind needs is not marked; "Error" with nothing changed
// for a word that names no kind, a cancelled length prompt of the unknown
// thru or a solver failure (shown by Apply Cal).
std::string RemoteApp(const std::string& kind);

// Creates this apartment's calibration window, whose constructor points the
// hooks of the link, the steps, the kit window and the file reader at it.
void InstallCalibrationHooks();
