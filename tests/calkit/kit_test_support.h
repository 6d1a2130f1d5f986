#pragma once
// Kit files written by hand (independently of the writer), a scratch data
// folder, and a field-by-field comparison of the kit variables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "calibration/calkit.h"

namespace kittest {

namespace fs = std::filesystem;

// A data folder of its own for each test, named by KX52_DATA_DIR.
class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("kx_kit_" + std::to_string(::getpid()) + "_" +
                                        info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Cal kits");
    ::setenv("KX52_DATA_DIR", dir_.c_str(), 1);
    platform::ResetModuleState<CalKitState>();
  }
  void TearDown() override {
    ::unsetenv("KX52_DATA_DIR");
    fs::remove_all(dir_);
  }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

inline double Rad(double deg) { return deg * 3.14159265358979 / 180; }

// 201 table rows "MHz,v1,v2,..." from per-point functions (point n from 1).
inline std::string Rows(const std::function<std::string(int)>& row) {
  std::string s;
  for (int n = 1; n <= kKitRows; ++n) s += row(n) + "\r\n";
  return s;
}

inline std::string Num(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

// A reflection row at a given phase (degrees) and magnitude.
inline std::string PhaseRow(double mhz, double deg, double mag = 1) {
  return Num(mhz) + "," + Num(mag * std::cos(Rad(deg))) + "," + Num(mag * std::sin(Rad(deg)));
}

// Frequencies (MHz) of a test table whose points `a` and a + 1 are 1000 and
// 1030 MHz, exact in single precision, so their step is exactly 30 MHz.
inline double StepAt(int a, int n) {
  if (n < a) return 1000.0 * n / a;
  return n == a ? 1000.0 : 1030.0 + (n - a - 1) * 30.0;
}

// A kit file assembled from its lines, every part replaceable.
struct KitText {
  std::string name = "\"Test kit\"";
  std::string male = "\"True\"";
  // short offset 1 mm, its delay, open offset 2 mm, its delay, CF0..CF3
  std::string values =
      ".001,3.33564095198152E-12,.002,6.67128190396304E-12,2.5E-15,2.9E-25,-1E-35,2.4E-46";
  std::string inductance = "1.5E-12";
  std::string losses = "1.25,2.5";  // short, open
  std::string loadFlag = "\"False\"";
  std::string loadRows;
  std::string thruFlag = "\"False\"";
  std::string thruRows;
  std::optional<std::string> shortOpenFlag;  // no line when empty
  std::string shortRows, openRows;
  bool eof = true;

  std::string Text() const {
    std::string s = name + "\r\n" + male + "\r\n" + values + "\r\n" + inductance + "\r\n" + losses +
                    "\r\n" + loadFlag + "\r\n" + loadRows + thruFlag + "\r\n" + thruRows;
    if (shortOpenFlag) s += *shortOpenFlag + "\r\n" + shortRows + openRows;
    if (eof) s += "EOF\r\n";
    return s;
  }
};

// Every kit variable of both ports, compared exactly.
inline void ExpectSameKits(const CalKitState& a, const CalKitState& b) {
#define KX_SAME(f) EXPECT_EQ(a.f, b.f) << #f
#define KX_SAME_TABLE(f) EXPECT_TRUE(a.f.column == b.f.column) << #f
  KX_SAME(Kit1Name);
  KX_SAME(Kit2Name);
  KX_SAME(Kit1Male);
  KX_SAME(Kit2Male);
  KX_SAME(Kit1Koff2);
  KX_SAME(Kit2Koff2);
  KX_SAME(Kit1ShortDelay);
  KX_SAME(Kit2ShortDelay);
  KX_SAME(Kit1Koff);
  KX_SAME(Kit2Koff);
  KX_SAME(Kit1OpenDelay);
  KX_SAME(Kit2OpenDelay);
  KX_SAME(Kit1CF0);
  KX_SAME(Kit1CF1);
  KX_SAME(Kit1CF2);
  KX_SAME(Kit1CF3);
  KX_SAME(Kit2CF0);
  KX_SAME(Kit2CF1);
  KX_SAME(Kit2CF2);
  KX_SAME(Kit2CF3);
  KX_SAME(Kit1ShortL);
  KX_SAME(Kit2ShortL);
  KX_SAME(Kit1OffLoss2);
  KX_SAME(Kit2OffLoss2);
  KX_SAME(Kit1OffLoss1);
  KX_SAME(Kit2OffLoss1);
  KX_SAME(Kit1LoadData);
  KX_SAME(Kit2LoadData);
  KX_SAME(Kit1LoadTableRead);
  KX_SAME(Kit2LoadTableRead);
  KX_SAME_TABLE(Kit1MData);
  KX_SAME_TABLE(Kit2MData);
  KX_SAME(Kit1ShortOpenFlag);
  KX_SAME(Kit2ShortOpenFlag);
  KX_SAME(Kit1ShortOpenData);
  KX_SAME(Kit2ShortOpenData);
  KX_SAME_TABLE(Kit1ShortData);
  KX_SAME_TABLE(Kit2ShortData);
  KX_SAME_TABLE(Kit1OpenData);
  KX_SAME_TABLE(Kit2OpenData);
  KX_SAME(KitThruData);
  KX_SAME_TABLE(KitTData);
#undef KX_SAME
#undef KX_SAME_TABLE
}

// Kits in use with recognisable values, so that a change shows.
inline void FillKits(CalKitState& k) {
  k.Kit1Name = "Port one";
  k.Kit2Name = "Port two";
  k.Kit1Male = true;
  k.Kit1Koff2 = 0.011f;
  k.Kit2Koff2 = 0.021f;
  k.Kit1Koff = 0.012f;
  k.Kit2Koff = 0.022f;
  k.Kit1CF0 = 11e-15;
  k.Kit2CF0 = 21e-15;
  k.Kit1ShortL = 13e-12;
  k.Kit2ShortL = 23e-12;
  k.Kit1OffLoss1 = 1.4;
  k.Kit2OffLoss2 = 2.4;
  k.Kit1LoadData = k.Kit1LoadTableRead = true;
  for (int r = 0; r < kKitRows; ++r) {
    k.Kit1MData(r, 0) = 1e6f * static_cast<float>(r + 1);
    k.Kit1MData(r, 1) = 0.01f;
    k.KitTData(r, 0) = 1e6f * static_cast<float>(r + 1);
    k.KitTData(r, 3) = 0.5f;
  }
  k.KitThruData = true;
}

}  // namespace kittest
