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

namespace {

namespace fs = std::filesystem;
using kxtest::Text;

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-values-"));

std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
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

class LibraryValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx52_create_object(TAVRINLINK_PROGID, &o_, &e_), KX52_OK) << e_.description;
    int32_t serial = 0;
    ASSERT_EQ(TavrinLink_VNA_17R_FND(o_, &serial, &e_), KX52_OK) << e_.description;
    dir_ = fs::temp_directory_path() / ("kx_values_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    char* t = nullptr;
    TavrinLink_VNA_17R_CloseVNA(o_, &t, &e_);
    Text(o_, t);
    kx52_release(o_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Answer(int32_t rc, char* t) {
    EXPECT_EQ(rc, KX52_OK) << e_.description;
    return rc == KX52_OK ? Text(o_, t) : "(failed)";
  }
  std::string Info(const char* key) {
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_GetInfo(o_, key, &t, &e_), t);
  }
  std::string SaveCal(const fs::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_SaveCal(o_, &f, &t, &e_), t);
  }
  std::string LoadCal(const fs::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_LoadCal(o_, &f, &t, &e_), t);
  }
  std::string SelectKit(const fs::path& file, int16_t port) {
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_SelectKit(o_, file.c_str(), port, &t, &e_), t);
  }
  // The calibration and settings in force, as the library saves them.
  std::string InForce() {
    const fs::path p = dir_ / "in-force.cal";
    EXPECT_EQ(SaveCal(p), "OK");
    return Bytes(p);
  }

  kx52_object* o_ = nullptr;
  kx52_error e_{};
  fs::path dir_;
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
