// TavrinLink's LoadCal and SelectKit, through the library as a client calls
// them, with files the library itself saved (and the shipped simulator kit)
// damaged at one value each as the users' files were: each is refused and
// the calibration in force, as SaveCal writes it, stays as it was.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kx52/tavrinlink.h"
#include "tests/library_fixture.h"
#include "tests/tavrinlink/analyser_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Text;

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-values-"));

using kxtest::Bytes;
void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Replaces item `item` (from 0) of line `line` (from 1) after the line that
// holds `anchor`; an item of -1 replaces the whole line.
std::string Edited(std::string bytes, const std::string& anchor, int line, int item,
                   const std::string& text) {
  size_t at = anchor.empty() ? 0 : bytes.find(anchor);
  EXPECT_NE(at, std::string::npos) << anchor;
  if (at == std::string::npos) return bytes;
  if (!anchor.empty()) at = bytes.find('\n', at) + 1;
  for (int k = 1; k < line; ++k) at = bytes.find('\n', at) + 1;
  const size_t end = bytes.find('\r', at);
  std::string l = bytes.substr(at, end - at);
  if (item < 0) {
    l = text;
  } else {
    std::vector<std::string> items;
    std::stringstream ss(l);
    std::string part;
    while (std::getline(ss, part, ',')) items.push_back(part);
    items.at(static_cast<size_t>(item)) = text;
    l.clear();
    for (size_t k = 0; k < items.size(); ++k) l += (k ? "," : "") + items[k];
  }
  bytes.replace(at, end - at, l);
  return bytes;
}

class LibraryValues : public kxtest::OpenedAnalyser {
 protected:
  LibraryValues() : OpenedAnalyser("kx_values_") {}

  // The calibration and settings in force, as the library saves them.
  std::string InForce() {
    const fs::path p = dir_ / "in-force.cal";
    EXPECT_EQ(SaveCal(p), "OK");
    return Bytes(p);
  }

};

TEST_F(LibraryValues, LoadCalRefusesEachDamagedValueAndKeepsWhatIsInForce) {
  const fs::path saved = dir_ / "saved.cal";
  ASSERT_EQ(SaveCal(saved), "OK");
  const std::string good = Bytes(saved);
  ASSERT_EQ(LoadCal(saved), "OK");
  const std::string plan = Info("FREQPLAN");
  const std::string before = InForce();
  const struct {
    const char* name;
    const char* anchor;
    int line, item;
    const char* text;
    int alsoLine = 0;  // a second whole line of the same section; 0: none
    const char* alsoText = "";
  } cases[] = {
      {"calibration plan start 1E+308", "[interpolation]", 2, 0, "1E+308"},
      {"calibration plan start above its stop", "[interpolation]", 2, 0, "5900000000"},
      {"directivity 1E+308", "[errorterms]", 1, 0, "1E+308"},
      {"reference plane 1E+308", "[enhancement]", 14, 0, "1E+308"},
      {"settling -1", "[extrasynthsettling]", 1, 0, "-1"},
      {"time stop at its start", "[TDR]", 6, -1, "-5"},
      {"smoothing 1000 %", "[enhancement]", 12, 4, "1000"},
      {"two calibration kinds", "[calibration]", 2, -1, "\"True\"", 5, "\"True\""},
      {"kit name on drive D", "[calkit]", 1, -1, "\"D:evilkit\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = Edited(good, c.anchor, c.line, c.item, c.text);
    if (c.alsoLine) bad = Edited(bad, c.anchor, c.alsoLine, -1, c.alsoText);
    ASSERT_NE(bad, good);
    const fs::path file = dir_ / "bad.cal";
    Put(file, bad);
    EXPECT_EQ(LoadCal(file), "Error reading data");
    EXPECT_EQ(Info("FREQPLAN"), plan);
    EXPECT_EQ(InForce(), before);
  }
}

// The report's kits: a copy of the shipped simulator kit with one through
// row of 1E+30, and one with a row at 9000 MHz among the 3000 MHz rows.
TEST_F(LibraryValues, SelectKitRefusesADamagedKitAndKeepsTheKitInForce) {
  const std::string kit = Bytes(KX_SHIPPED_SIMULATOR_KIT);
  ASSERT_FALSE(kit.empty());
  const fs::path good = dir_ / "Simulator.kit";
  Put(good, kit);
  ASSERT_EQ(SelectKit(good, 1), "OK");
  const std::string before = InForce();
  // Line 108 holds the through at 3000.3 MHz.
  for (const char* row : {"3000.3,0,0,1E+30,0,1E+30,0,0,0", "9000,0,0,1,0,1,0,0,0"}) {
    SCOPED_TRACE(row);
    const fs::path bad = dir_ / "bad.kit";
    Put(bad, Edited(kit, "", 108, -1, row));
    EXPECT_EQ(SelectKit(bad, 1), "Error");
    EXPECT_EQ(InForce(), before);
  }
}

}  // namespace
