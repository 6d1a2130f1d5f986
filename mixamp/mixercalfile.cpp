/*
 * Writes and checks the three lines that open a mixer calibration file.
 */
#include "mixamp/mixercalfile.h"

namespace mixamp {

void WriteMixerCalFrame(rt::TextWriter& w, int page) {
  w.LinePrint(kMixerCalFileKeyword);
  w.LinePrint("[page]");
  w.Print(page).EndLine();
}

MixerCalFrame ReadMixerCalFrame(rt::TextReader& r, int page) {
  if (r.InputString() != kMixerCalFileKeyword) return MixerCalFrame::NotMixerFile;
  // Both fields are read before either is judged, so an unreadable number raises even under a
  // wrong section name.
  const std::string section = r.InputString();
  const int number = r.InputInt();
  if (section != "[page]" || number != page) return MixerCalFrame::WrongPage;
  return MixerCalFrame::Ok;
}

}  // namespace mixamp
