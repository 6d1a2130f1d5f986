#pragma once
// The measurement file writer: the S-parameters of the last sweep as column
// data (.dat, three formats) or Touchstone (.s2p/.s1p), one row per sweep
// point, built in memory so that the file is written in one step.
//
// Rows are written in print style: every field is followed by blanks up to
// the next 14-column print zone, and a row ends with " " and CR LF. Numbers
// always use "." whatever the user's locale.
//
// TavrinLink's build (KX_TAVRINLINK_BUILD) writes every magnitude with
// "#0.00###" (the S12 dB value of LogMag with "#0.00##"), the frequency also
// in CW mode, the reference plane as RefPlane x 1000 and the option line
// with R 50.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/textfile.h"

namespace measfiles {

// The format selector's words: "LogMag", "Mag", "Real" and "Touch".
enum class SaveFormat { LogMag, Mag, Real, Touch };

struct SaveChoice {
  std::array<bool, 4> Params{};  // S11, S21, S12, S22 ticked
  SaveFormat Format = SaveFormat::Touch;
  bool Uncorrected = false;      // rows from the raw ratios
  bool ApplyMemoryMath = false;  // "Apply memory math" ticked
  // Touchstone only: the comment and the date and time of its first line.
  std::string Comment;
  std::string Date;
  std::string Time;
};

// The value to save for `param` ("S11".."S22") at point `point` (from 1):
// with "Apply memory math" ticked and the display in "Memory+", each graph
// that shows the parameter and holds a valid memory combines the input with
// its memory by MemoryMathOp (Plus, Subtract, Divide through CDiv); the
// highest such graph decides. Otherwise the input.
void ApplyMemoryMathToPoint(bool applyTicked, std::string_view param, int16_t point, double re,
                            double im, double& outRe, double& outIm);

// The file's bytes from the sweep plan, the corrected or raw arrays and the
// graphs' memory. Raises rt::Error when a value cannot be written.
rt::TextWriter WriteMeasurements(const SaveChoice& choice);

// The five comments, newest first: the text moves to the top, once.
void PushComment(std::array<std::string, 5>& history, const std::string& text);

}  // namespace measfiles
