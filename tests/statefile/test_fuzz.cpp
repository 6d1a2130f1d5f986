// Mutated and truncated calibration and status files (fixed seed): the
// reader never crashes or touches memory out of bounds (run under the
// sanitizers), and every outcome is a clean read or one of its messages.
#include <random>

#include "fill_state.h"

namespace {

// Takes two forms: the wrong-instrument text as a prefix, or the invalid-file text with a reason
// between its parentheses. The head is 22 characters, so a message needs at least 24, and "Not a
// Valid Cal File ()" with its 23 fails for want of a reason.
bool AllowedMessage(const std::string& m) {
  if (m.rfind("Cal file not for this instrument. No cal file will be read.", 0) == 0) return true;
  const std::string head = "Not a Valid Cal File (";
  return m.size() > head.size() + 1 && m.rfind(head, 0) == 0 && m.back() == ')';
}

class Fuzz : public StateFileTest {};

TEST_F(Fuzz, MutatedFilesReadCleanlyOrReport) {
  // The standard fixes the sequence of std::mt19937, and the code takes plain remainders of it, so
  // the file number in a failure names the same bytes on the next run. Adding or removing a draw
  // changes the files that follow.
  constexpr uint32_t kSeed = 20261215;
  constexpr int kFiles = 2000;
  FillOptions o;
  o.n = 3;
  o.m = 2;
  o.shortOpen1 = true;
  FillState(o);
  // Both forms are taken while the filled state is still in force, before the reset below.
  const std::vector<std::vector<std::string>> bases = {SplitLines(Written()),
                                                       SplitLines(WrittenStatus())};
  ResetProgramState();
  sf::SetDefaultSettings();
  Plan().FreqMax = 6.02e9;

  // Each token serves as one item or as a whole line. Among them are separators that change the
  // item count, section words out of place, and numbers just past a limit: 32768 for signed 16
  // bits, 2147483648 for signed 32 bits, 1E+39 for a Single, 1E+309 for a Double.
  const std::vector<std::string> tokens = {"",
                                           "0",
                                           "-1",
                                           "1",
                                           "3",
                                           "10001",
                                           "10002",
                                           "40000",
                                           "-40000",
                                           "1E+39",
                                           "-1E+39",
                                           "1E+308",
                                           "1E+309",
                                           "abc",
                                           "\"True\"",
                                           "\"False\"",
                                           "\"\"",
                                           "\"",
                                           ",",
                                           ",,",
                                           "2.5",
                                           "-.5",
                                           "&HFFFF",
                                           "&H7FFFFFFF",
                                           "\"[display]\"",
                                           "\"[sweepplan]\"",
                                           "\"[calkit]\"",
                                           "\"[interpolation]\"",
                                           "\"[calibration]\"",
                                           "\"EOF\"",
                                           "EOF",
                                           "\"calfile04\"",
                                           "6.02E+09",
                                           "8E+09",
                                           "255",
                                           "256",
                                           "32768",
                                           "2147483648",
                                           "NaN",
                                           "inf"};

  std::mt19937 rng(kSeed);
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  // The kit tables are most of the lines: half of the mutations go to the
  // sections before [calkit].
  size_t beforeKit = 0;
  while (beforeKit < bases[0].size() && bases[0][beforeKit] != "\"[calkit]\"") ++beforeKit;
  // The smaller of the two counts keeps the index inside a file that is shorter than the
  // calibration file's part before the kit.
  auto line = [&](size_t n) { return rng() % 2 ? pick(std::min(n, beforeKit)) : pick(n); };
  ui.backend.AutoAcknowledgeOkOnly(true);
  int read = 0, refused = 0;
  for (int f = 0; f < kFiles; ++f) {
    // Every fifth file starts from the status form, 400 of the 2000.
    std::vector<std::string> lines = bases[static_cast<size_t>(f % 5 == 0 ? 1 : 0)];
    const int mutations = 1 + static_cast<int>(rng() % 3);
    // Erasing can take the last line, and lines[at] on an empty list would be out of bounds.
    for (int k = 0; k < mutations && !lines.empty(); ++k) {
      const size_t at = line(lines.size());
      switch (rng() % 6) {
        case 0:
          lines.resize(at + 1);
          break;
        case 1:
          lines.erase(lines.begin() + static_cast<long>(at));
          break;
        case 2:
          // vector::insert allows its argument to be an element of the same vector, so no copy is
          // needed first.
          lines.insert(lines.begin() + static_cast<long>(at), lines[at]);
          break;
        case 3: {
          std::string& l = lines[at];
          // Replace one comma-separated item.
          std::vector<size_t> commas = {0};
          // Collects where each item starts: "130,.1,.1" gives 0, 4 and 7. Picking 4 finds the
          // next comma at 6 and replaces two characters; picking 7 finds none and runs to the end
          // of the line. Commas inside quotes count too.
          for (size_t i = 0; i < l.size(); ++i)
            if (l[i] == ',') commas.push_back(i + 1);
          const size_t start = commas[pick(commas.size())];
          size_t end = l.find(',', start);
          if (end == std::string::npos) end = l.size();
          l.replace(start, end - start, tokens[pick(tokens.size())]);
          break;
        }
        case 4:
          std::swap(lines[at], lines[pick(lines.size())]);
          break;
        default:
          lines.insert(lines.begin() + static_cast<long>(at), tokens[pick(tokens.size())]);
          break;
      }
    }
    std::string bytes = JoinLines(lines);
    // Cuts at a byte, so a file can end inside a line or be left empty; the next step then has no
    // byte to overwrite.
    if (rng() % 8 == 0 && !bytes.empty()) bytes.resize(pick(bytes.size()));
    if (rng() % 8 == 0 && !bytes.empty()) bytes[pick(bytes.size())] = static_cast<char>(rng());

    // Messages are the only outcome looked at here, so those of the previous file must go first:
    // none now means read, one means refused.
    ui.backend.Clear();
    rt::TextReader in(bytes, "fuzz.cal");
    sf::ReadCalStatusFile(in);
    const auto shown = ui.backend.ShownMessages();
    ASSERT_LE(shown.size(), 1u) << "file " << f;
    if (shown.empty()) {
      ++read;
    } else {
      ++refused;
      ASSERT_TRUE(AllowedMessage(shown[0])) << "file " << f << ": " << shown[0];
    }
  }
  // Both kinds of outcome were exercised (most mutations leave no file the
  // reader takes whole, an item out of place refuses it).
  EXPECT_GT(read, kFiles / 100) << refused;
  // With 2000 files, more than 20 must be read and more than 500 refused.
  EXPECT_GT(refused, kFiles / 4) << read;
}

}  // namespace
