#pragma once
// Synthan's frequency plan: the plan-file reader, the linear plan, the
// band-change table, the plan display in the generator window and the sweep
// start. The plan itself is SynthanPlan() (siggen/synthanplan.h), shared with
// the window.
//
// Plan file: fields separated by commas and line ends, compared in upper
// case: "[FREQUENCYSWEEP]" marks a frequency plan ("[LEVELSWEEP]" unmarks
// it), "[LEVEL]" and "[DWELL]" take the next field, and "[PLAN]" starts the
// rows, one per line to the end of the file: an index (not used) and a
// frequency in MHz. Separators inside a row are normalised first (comma,
// runs of up to 38 blanks, tab); a row of other than two fields, or whose
// frequency field holds no number (a heading), is skipped.
//
// The routines make sure the window exists before they store a plan: its
// first load clears the plan, and a plan read or set inside the call that
// creates the window would be lost otherwise.
#include <cstdint>
#include <string>

#include "siggen/synthanplan.h"

inline constexpr uint32_t kBandChangeLastAddress = 131068;  // the last entry that fits

// Reads a plan file: by name (taken on drive C), or through the window's
// file dialog in "C:\KX52-44-17". A valid plan is loaded into the generator
// (band table and point records) either way. True for a frequency plan of at
// least two rows that loaded completely. Shows "Error reading freq sweep
// plan." for a cancelled dialog, a missing folder or file, a 9002nd row or
// any other run-time error, and "Too few sweep points." for fewer than two
// rows; a file without "[FREQUENCYSWEEP]" gives false silently. Only a
// frequency plan of at least two rows is stored: any other outcome leaves
// the plan in force as it was, and *changed (when given) false; true once
// the plan was stored, even if its load then failed.
bool SigGenReadPlanFile(bool ByName, const std::string& FileName, bool* changed = nullptr);

// Start + i step (MHz) for i = 0..Points-1, with the dwell (us) and level
// (dBm) clamped and stored first; loads the plan and shows the dwell in the
// window's dwell box. "OK"; "Error. Invalid # pts.", "Error. Invalid start
// freq.", "Error. End freq > 8192 MHz." (the last point above 8192 MHz);
// "Error." when the band table overflowed or on a run-time error (then with
// the message "Error setting freq sweep plan."); "Error. No instrument
// found." when a point record could not be written.
std::string SigGenLinearPlan(double StartMHz, double StepMHz, int32_t Points, int32_t DwellUs,
                             float LevelDbm);

// Writes the band-change table of the plan from 130080: the indices at which
// the band changes (index 0 first when the first and last points differ, the
// sweep wrapping round), ended by 0xFFFF; a plan without changes writes the
// end marker alone. False, after "Error generating sweep plan. Too many band
// changes.", when a 495th entry was needed: the table then ends after 494.
bool SigGenBuildSweep();

// The plan in force loaded into the generator again (band table and point
// records), after a hop or a level sweep wrote its own points there. False
// when the band table overflowed or a record could not be written.
bool SigGenReloadPlan();
// The plan in force is what the generator's tables hold: loaded again when
// another mode wrote into them since its load, or the plan changed
// (SigGenLinkState::TablesHoldPlan). False as SigGenReloadPlan.
bool SigGenPlanInGenerator();

// The plan in the window's frequency-sweep frame: first and last frequency,
// "-" for the step, level and dwell; the boxes disabled, "Get plan from
// file" ticked (its handler does not run).
void SigGenShowPlan();
// The frame's defaults back, "Get plan from file" unticked; the plan stays.
void SigGenResetPlanDisplay();
// "YB" over the plan with the dwell of the window's dwell box (26..65500 us,
// written back), and the running sweep shown; the plan loaded again first
// when the generator's tables no longer hold it (SigGenPlanInGenerator).
// False, with nothing sent after the reload, when that reload failed.
bool SigGenStartSweep();
