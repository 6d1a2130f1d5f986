#pragma once
// The frame of the mixer windows' calibration and plan file ("Mixcalfile04"):
// the keyword line, "[page]" and the page number of the window that wrote it
// (1 conversion loss, 2 isolation, 3 output compression), then that page's
// sections.
#include "platform/textfile.h"

namespace mixamp {

inline constexpr const char* kMixerCalFileKeyword = "Mixcalfile04";

// The three frame lines of `page`.
void WriteMixerCalFrame(rt::TextWriter& w, int page);

enum class MixerCalFrame {
  Ok,            // the keyword and the expected page
  NotMixerFile,  // the first field is not the keyword
  WrongPage,     // "[page]" missing, or another page's number
};

// Reads the frame; on Ok the reader stands at the first section. Read
// errors (end of file, a page number that is no number) raise rt::Error.
MixerCalFrame ReadMixerCalFrame(rt::TextReader& r, int page);

}  // namespace mixamp
