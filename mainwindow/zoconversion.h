#pragma once
// The held data moved to a new system impedance: the corrected S-parameters
// of the last sweep, the valid memory traces and their companion set
// EnhStore. Point by point over the plan's points, through RenormaliseZ0.
//
// The corrected data take their input by the calibration in force, as the
// sweep's own conversion does: with a one-direction calibration only the
// measured parameters are read and written back, the others take the
// sweep's placeholders, so no placeholder ends up in the saved data.
// A memory trace counts as the parameter it was stored from.
namespace zoconversion {

// From `from` ohms back to 50: the memory traces against EnhStore, which
// stays as it is.
void ConvertBackTo50(float from);
// From `from` to `to` ohms: EnhStore is rebuilt from the memory traces.
void Convert(float from, float to);

}  // namespace zoconversion
