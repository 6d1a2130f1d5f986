#pragma once
// The measurement-file tests: fresh module state, a data folder of their
// own, scripted dialogs, and scikit-rf (Debian's python3-scikit-rf) run as
// the oracle through skrf_touchstone.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"
#include "tests/oracle.h"

namespace fs = std::filesystem;

namespace kxtest {

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

inline fs::path DataFile(const char* name) {
  return fs::path(KX_SOURCE_DIR) / "tests/measfiles/data" / name;
}

// One row of a scikit-rf dump: f (Hz), then re im pairs.
using OracleRow = std::vector<double>;

// Runs skrf_touchstone.py with `args` (the output file last); empty when it
// fails, which the caller reports.
inline std::vector<OracleRow> Skrf(const std::string& args, const fs::path& out) {
  std::vector<std::string> argv;
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  if (RunPython("measfiles/skrf_touchstone.py", argv, /*quiet=*/true) != 0) return {};
  std::vector<OracleRow> rows;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    OracleRow r;
    for (double v; s >> v;) r.push_back(v);
    if (!r.empty()) rows.push_back(r);
  }
  return rows;
}

// Each field padded to the next print zone, then the row end.
inline std::string Row(const std::vector<std::string>& fields) {
  std::string r;
  for (const std::string& f : fields) {
    r += f;
    r += std::string(14 - f.size() % 14, ' ');
  }
  return r + " \r\n";
}

// Two points at 1 and 1.5 MHz.
inline void SetArrays() {
  SweepPlanState& p = Plan();
  p.NumPoints = 2;
  p.FreqStart = 1e6;
  p.FreqStep = 0.5e6;
  CorrectedDataState& d = CorrectedData();
  d.S11Re[0] = 0.5;
  d.S11Re[1] = -0.3;
  d.S11Im[1] = 0.4;
  d.S21Re[0] = 0.01234;
  d.S21Im[1] = -0.002;
  d.S12Re[0] = 1;
  d.S12Re[1] = -0.1;
  d.S12Im[1] = -0.1;
  d.S22Re[0] = 0.123456;
  d.S22Re[1] = 0.2;
  RawDataState& r = RawData();
  r.RawS11Re.fill(0.25);
  EnhancementSettings& e = Enhancement();
  e.SysZo = 75;
  e.RefPlane = 0.1;  // 100 mm in air, 50 mm electrical at er = 4
  e.RefPlaneEr = 4;
}

class MeasFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::ResetModuleState;
    ResetModuleState<SweepPlanState>();
    ResetModuleState<CorrectedDataState>();
    ResetModuleState<RawDataState>();
    ResetModuleState<GraphState>();
    ResetModuleState<EnhancementSettings>();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';  // parameterised tests
    dir = fs::temp_directory_path() / ("kx_measfiles_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("KX52_DATA_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  platform::ui::ScriptedScope ui;
};

}  // namespace kxtest
