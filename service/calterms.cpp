/*
 * Turns the calibration's error terms, and the raw readings of a two-direction sweep, into lines
 * of text. The term export reads the shared calibration and plan state; small tables pair the
 * printed columns with indices into ErrorTerms, and the finished text is saved under a name the
 * user picks. The receiver capture drives the instrument instead: it adds a line per point to a
 * writer its caller owns and leaves saving to that caller, while the header lines come from a
 * separate call.
 */
#include "service/calterms.h"

#include "link/exchange.h"
#include "link/senders.h"

#include <array>
#include <filesystem>
#include <utility>

#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "service/selftest.h"
#include "state/calstate.h"
#include "state/sweepplan.h"

namespace service {

namespace {

// The header names two columns for each pair in terms, in the same order; a change to one needs
// the matching change in the other.
struct Block {
  const char* header;
  std::vector<std::pair<int, int>> terms;  // ErrorTerms real/imaginary arrays
};

// Six forward pairs, then the six reverse ones: {12, 15} prints under EDr and EDi, {30, 31} under
// EDr' and EDi'.
const Block& TwelveTermBlock() {
  static const Block b{
      "EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi  ELr  ELi EDr' EDi'   ERTr'  ERTi'  "
      "ESr'  ESi'  EXr'  EXi'  ETTr'  ETTi'  ELr'  ELi'",
      {{12, 15}, {13, 16}, {14, 17}, {2, 3}, {0, 1}, {10, 11},
       {30, 31}, {34, 35}, {32, 33}, {20, 21}, {18, 19}, {28, 29}}};
  return b;
}
// The isolation pair {2, 3} is printed before the tracking pair {0, 1}, so the columns do not
// follow the index order.
const Block& S21Block() {
  static const Block b{"EXr  EXi  ETTr  ETTi", {{2, 3}, {0, 1}}};
  return b;
}
const Block& S11S21Block() {
  static const Block b{"EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi",
                       {{12, 15}, {13, 16}, {14, 17}, {2, 3}, {0, 1}}};
  return b;
}
const Block& S11Block() {
  static const Block b{"EDr EDi   ERTr  ERTi  ESr  ESi", {{12, 15}, {13, 16}, {14, 17}}};
  return b;
}

// Reads NumPoints entries of every array named in the block, so those arrays have to be that long.
// With no points the header stands alone.
void WriteBlock(rt::TextWriter& w, const Block& b) {
  const auto& t = Cal().ErrorTerms;
  w.LinePrint(b.header);
  for (int32_t i = 0; i < Plan().NumPoints; ++i) {
    for (size_t k = 0; k < b.terms.size(); ++k) {
      if (k > 0) w.Zone();
      w.Print(t[b.terms[k].first][static_cast<size_t>(i)]);
      w.Print(t[b.terms[k].second][static_cast<size_t>(i)]);
    }
    w.EndLine();
  }
}

}  // namespace

rt::TextWriter CalTermsLines(bool twelveTermAlways) {
  rt::TextWriter w;
  for (const char* line :
       {"Key: Real and imaginary components, terms marked ' are reverse terms",
        "ED = Forward directivity ", "ERT = Forward reflection tracking",
        "ES = Forward source match", "EX = Forward isolation",
        "ETT = Forward transmission tracking", "EL = Forward load match"})
    w.LinePrint(line);
  const auto& c = Cal();
  if (twelveTermAlways) {
    WriteBlock(w, TwelveTermBlock());
    return w;
  }
  // Separate tests, not a choice: with CalS21 and CalS11 both set, two blocks follow each other,
  // and with no flag set the key lines stand alone.
  if (c.Cal12Term) WriteBlock(w, TwelveTermBlock());
  if (c.CalS21) WriteBlock(w, S21Block());
  if (c.CalS11S21) WriteBlock(w, S11S21Block());
  if (c.CalS11) WriteBlock(w, S11Block());
  return w;
}

void ExportCalTerms(const std::function<void()>& hideWindow) {
  namespace ui = platform::ui;
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  constexpr char kQuestion[] =
      "This will save a copy of the current calibration terms to your hard disk. Continue?";
  const std::filesystem::path folder = RemoteLogFolder();
  constexpr bool kTwelveTermAlways = true;
#else
  constexpr char kQuestion[] =
      "This will save a copy of the current calibration terms (12-term cal) to your hard disk. "
      "Continue?";
  const std::filesystem::path folder = platform::paths::DataFolder();
  constexpr bool kTwelveTermAlways = false;
#endif
  if (ui::MsgBox(kQuestion, ui::vbYesNo + ui::vbQuestion) != ui::vbYes) return;
  if (Plan().NumPoints < 1) {
    ui::MsgBox("No calibration!", ui::vbOKOnly);
    return;
  }
  std::error_code ec;
  // current_path needs an existing folder, so it is made first. Both calls report through ec, so a
  // failure does not throw and the dialog still opens.
  std::filesystem::create_directories(folder, ec);
  std::filesystem::current_path(folder, ec);
  ui::FileDialogOptions o;
  o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
  o.filterIndex = 2;
  o.overwritePrompt = true;
  o.initialDir = folder.string();
  const auto name = ui::SaveFileDialog(o);
  std::string error;
  if (!name) {
    if (hideWindow) hideWindow();
    return;
  }
  if (!CalTermsLines(kTwelveTermAlways).Commit(platform::paths::Native(*name), &error)) {
    ui::MsgBox(error, ui::vbExclamation, "Save Cal terms");
    if (hideWindow) hideWindow();
  }
}

void ReceiverDataHeader(rt::TextWriter& w) {
  for (const char* line :
       {"Key: Real and imaginary components, terms marked ' are reverse terms",
        "a0 = Forward port1 reference ", "b0 = Forward port1 reflection",
        "a3 = Forward port2 refernce", "b3 = Forward port2 reflection",
        "a0' = Reverse port1 reference ", "b0' = Reverse port1 reflection",
        "a3' = Reverse port2 refernce", "b3' = Reverse port2 reflection", " ",
        "One line of data for each frequency point in the sweep plan as follows", " ",
        "Frequency (MHz) a0r, a0i,  b0r,  b0i,  a3r,  a3i,  b3r,  b3i, a0'r, a0'i,  b0'r,  "
        "b0'i,  a3'r,  a3'i,  b3'r,  b3'i ",
        " "})
    w.LinePrint(line);
}

bool CaptureReceiverLines(rt::TextWriter& w, const std::function<void()>& confirm) {
  // The plan's points under a CW output written since, swept as the plan's.
  if (!RestoreSweepPointsUnderCw()) return false;
  UsbWrite(protocol::TwoDirectionSetup());
  DelayMs(500);
  if (confirm) confirm();
  // A byte shifted in the stream would shift every later line's words.
  CountedReply exchange(CountedReply::Empty::kPurge);
  UsbWrite(protocol::SweepAll());
  const auto& plan = Plan();
  std::array<double, 16> v{};
  for (int32_t i = 1; i <= plan.NumPoints; ++i) {
    // Points count from 1 for the reader and from 0 in PointLowFreq: point 1 uses entry 0.
    if (!ReadPointDiagnostics(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                              v[11], v[12], v[13], v[14], v[15], plan.IFBWIndex,
                              plan.PointLowFreq[static_cast<size_t>(i - 1)],
                              static_cast<int16_t>(i)) ||
        !PointReaders().LastSamplesFit || !exchange.Unbroken()) {
      // A sweep cut short (a trigger that never came, a record lost) is
      // stopped, so its rest never meets the next sweep.
      StopSweep(true);
      // Purged after the stop, since a sweep still running would go on filling the link.
      UsbPurge();
      return false;
    }
    // Computed from the index, so rounding does not build up over the sweep: start 1e6, step 5e5
    // and i = 3 print 2.
    w.Print((plan.FreqStart + plan.FreqStep * (i - 1)) / 1e6).Zone();
    for (double x : v) w.Print(x);
    w.EndLine();
  }
  // This judges the reply as a whole, so false can come back with a line for every point already
  // in w.
  return exchange.Framed();
}

}  // namespace service
