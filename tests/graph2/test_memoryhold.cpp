// Max and min hold decisions per display format, each case tried in both
// modes. The data point is corrected point 7 of its parameter.
#include <cmath>
#include <numbers>
#include <string>

#include "graph/memoryhold.h"
#include "graph2_support.h"

namespace {

using graph2::Graph2Test;

struct HoldCase {
  const char* name;
  const char* format;
  const char* parameter;
  double dataRe, dataIm, memoryRe, memoryIm;
  bool max, min;  // the result in max hold, in min hold
};

const double kUp = 0.1 * std::pow(10.0, 0.01 / 20);    // 0.01 dB above 0.1
const double kDown = 0.1 * std::pow(10.0, -0.01 / 20);  // 0.01 dB below
double Cos(double deg) { return std::cos(deg * std::numbers::pi / 180); }
double Sin(double deg) { return std::sin(deg * std::numbers::pi / 180); }

// A tie is true in both modes; false in both marks cases that are never held, such as Smith on a
// transmission parameter. SWR is (1 + r) / (1 - r), so reflections of 0.995 and 0.999 would give
// 399 and 1999, but both clip to one value and tie. Phases compare as plain wrapped numbers, so
// -179 counts as below 179 although it lies only 2 degrees further round.
const HoldCase kHolds[] = {
    {"logMagAbove", "LogMag", "S21", 0, kUp, 0.1, 0, true, false},
    {"logMagBelow", "LogMag", "S12", kDown, 0, 0, -0.1, false, true},
    {"equalReplacesInBoth", "LogMag", "S11", 0.3, -0.4, 0.3, -0.4, true, true},
    {"linMagByMagnitudeNotPhase", "LinMag", "S22", -0.5, 0, 0, 0.4, true, false},
    {"smithByReflection", "Smith", "S11", 0.3, 0, 0, 0.2, true, false},
    {"swrByReflection", "SWR", "S22", 0.1, 0, 0.2, 0, false, true},
    {"swrClipsBothAtTheSameValue", "SWR", "S11", 0.995, 0, 0.999, 0, true, true},
    {"smithOnTransmission", "Smith", "S21", 0.3, 0, 0.2, 0, false, false},
    {"swrOnTransmission", "SWR", "S12", 0.3, 0, 0.2, 0, false, false},
    {"realPart", "Real", "S21", 0.2, 5, 0.3, -5, false, true},
    {"imaginaryPart", "Imag", "S11", 0.9, -0.1, -0.9, 0.1, false, true},
    {"phase", "Phase", "S21", Cos(100), Sin(100), Cos(90), Sin(90), true, false},
    {"phaseWrapped", "Phase", "S11", Cos(-179), Sin(-179), Cos(179), Sin(179), false, true},
    {"phaseInSinglePrecision", "Phase", "S21", Cos(30), Sin(30), Cos(30 + 1e-9), Sin(30 + 1e-9),
     true, true},
    {"groupDelay", "Group Delay", "S21", 1, 0, 0.1, 0, false, false},
    {"timeDomain", "TD", "S11", 1, 0, 0.1, 0, false, false},
    {"polar", "Polar linear", "S11", 1, 0, 0.1, 0, false, false},
    {"unknownParameter", "LogMag", "S33", 1, 0, 0.1, 0, false, false},
};

class Hold : public Graph2Test, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(Hold, DecidesInTheDisplayFormat) {
  const HoldCase& c = GetParam();
  CorrectedDataState& d = CorrectedData();
  const std::string p = c.parameter;
  // S33 falls through to the S22 arrays. That does not matter, as its row expects false in both
  // modes whatever is stored.
  auto& re = p == "S11" ? d.S11Re : p == "S21" ? d.S21Re : p == "S12" ? d.S12Re : d.S22Re;
  auto& im = p == "S11" ? d.S11Im : p == "S21" ? d.S21Im : p == "S12" ? d.S12Im : d.S22Im;
  re[6] = c.dataRe;
  im[6] = c.dataIm;
  for (MemoryHoldOption mode : {MemoryHoldOption::Max, MemoryHoldOption::Min}) {
    GraphHooks().MemoryHold = [mode] { return mode; };
    EXPECT_EQ(TestMemoryHold(7, c.parameter, c.format, c.memoryRe, c.memoryIm),
              mode == MemoryHoldOption::Max ? c.max : c.min)
        << (mode == MemoryHoldOption::Max ? "max" : "min");
  }
}
// GoogleTest builds the test names from these, so each row's name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Graph, Hold, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

// A memory real part of -1 loses in max hold to any data real part above it, so only the point
// number can turn the result false: 0 and 10002 lie outside, and 10001 is the last one accepted.
TEST_F(Graph2Test, HoldOutsideThePointArraysIsNever) {
  GraphHooks().MemoryHold = [] { return MemoryHoldOption::Max; };
  EXPECT_FALSE(TestMemoryHold(0, "S11", "Real", -1, 0));
  EXPECT_FALSE(TestMemoryHold(10002, "S11", "Real", -1, 0));
  EXPECT_TRUE(TestMemoryHold(10001, "S11", "Real", -1, 0));
}

}  // namespace
