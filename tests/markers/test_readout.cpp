// The marker readout texts: the stimulus and value lines, the delta lines and
// the list entries, as one table each of the documented worked values. The
// impedance and admittance rows take their reflection coefficients from
// scikit-rf (s2z/s2y at 50 ohms) for the impedances named in the row.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "markers/readout.h"

namespace {

using markers::MarkerReading;
using markers::ReadoutContext;

// Reflection coefficients (scikit-rf) of 50 - j31.831, 50 - j113.682
// (1 nF at 1.4 MHz) and 30 + j40 ohms at 50 ohms.
constexpr double kG31[2] = {0.09199972808914897, -0.289025566551943};
constexpr double kG113[2] = {0.5637687310360505, -0.495916877049019};
constexpr double kG3040[2] = {0.0, 0.5};

// One case: the context and the reading go in, and both printed lines must match to the character,
// spaces and units included.
struct ReadoutRow {
  const char* name;
  ReadoutContext c;
  MarkerReading m;
  const char* stimulus;
  const char* value;
};

// Base context that the other builders start from before setting their own flags. Axis values are
// in Hz, or in ns for the time domain, and point p lies at start + (p - 1) * step, so point 1 is
// the start itself.
ReadoutContext Rect(const char* format, const char* units, double start, double step) {
  ReadoutContext c;
  c.Format = format;
  c.Units = units;
  c.Parameter = "S11";
  c.AxisStart = start;
  c.AxisStep = step;
  return c;
}
ReadoutContext Smith(double start) {
  ReadoutContext c = Rect("Smith", "U", start, 1e6);
  c.Smith = true;
  return c;
}
ReadoutContext Polar() {
  ReadoutContext c = Rect("Polar linear", "U", 1e6, 1e6);
  c.Polar = true;
  return c;
}
// With a step of 0.1 ns, point 101 is at 10 ns, which light covers in 2.9979 m. The distance is
// divided by the square root of er, so er = 4 halves it to 1.4990 m.
ReadoutContext TD(const char* units, const char* parameter = "S11", float er = 1) {
  ReadoutContext c = Rect("TD", units, 0, 0.1);
  c.TimeDomain = true;
  c.Parameter = parameter;
  c.RefPlaneEr = er;
  return c;
}
ReadoutContext CW(const char* format = "LogMag") {
  ReadoutContext c = Rect(format, "dB", 100e6, 0);
  c.CWMode = true;
  c.CWTimePerPoint = 2.5f;
  return c;
}
// With ConvertReadout set, the value comes from the reflection coefficient, not from v1. For 30 +
// j40 ohms the admittance is (30 - j40) / 2500, hence 0.012 and -0.016 mho.
ReadoutContext Alt(const char* format) {
  ReadoutContext c = Rect(format, "U", 100e6, 1e6);
  c.ConvertReadout = true;
  return c;
}
// The two gamma values are read during the call and no pointer is kept, so a row may pass the data
// of a temporary array. Without gamma both parts are 0, a matched 50 ohms.
MarkerReading At(int point, double v1, double v2 = 0, const double* gamma = nullptr) {
  return {point, v1, v2, gamma ? gamma[0] : 0, gamma ? gamma[1] : 0};
}

// Reactance becomes a component value: 31.831 ohms at 100 MHz is 50 pF. At 0.1 MHz the expected
// 16.67nF corresponds to 0.3 MHz, although the stimulus still shows 0.1000 MHz. A time-domain
// reflection r on S11 or S22 gives 50 * (1 + r) / (1 - r), so 0.2 reads 75 ohms; r = 1 would
// divide by zero, and the expected 99999950 is the result for 0.999999. A gamma of -1 is a short,
// whose infinite admittance prints as 0.000.
const ReadoutRow kRows[] = {
    {"LogMag", Rect("LogMag", "dB", 1234.56789e6, 1e6), At(1, -12.3456), "1234.5679 MHz",
     "-12.346 dB"},
    {"SmithCapacitance", Smith(100e6), At(1, kG31[0], kG31[1]), "100.0000 MHz",
     "50.000,  -31.831 j,  50.00pF"},
    {"SmithZeroReactance", Smith(100e6), At(1, 0, 0), "100.0000 MHz", "50.000,  0.000 j,  0.00pH"},
    // 1 nF: whole-MHz rounding of the frequency would read 1.40nF.
    {"SmithExactFrequency", Smith(1.4e6), At(1, kG113[0], kG113[1]), "1.4000 MHz",
     "50.000,  -113.682 j,  1.00nF"},
    {"SmithFrequencyFloor", Smith(0.1e6), At(1, kG31[0], kG31[1]), "0.1000 MHz",
     "50.000,  -31.831 j,  16.67nF"},
    {"SmithInductance", Smith(100e6), At(1, kG3040[0], kG3040[1]), "100.0000 MHz",
     "30.000,  40.000 j,  63.66nH"},
    {"CWMilliseconds", CW(), At(401, -1), "1000.0 ms", "-1.000 dB"},
    {"CWSeconds", CW(), At(421, -1), "1.050 s", "-1.000 dB"},
    {"TDUnits", TD("U"), At(101, 0.2), "10.0000 ns, 2.9979 m", "0.200 U,  75.0ohms"},
    {"TDMilliUnits", TD("mU"), At(101, 200), "10.0000 ns, 2.9979 m", "200.000 mU,  75.0ohms"},
    {"TDDielectric", TD("U", "S22", 4), At(101, 0.2), "10.0000 ns, 1.4990 m", "0.200 U,  75.0ohms"},
    {"TDReflectionOne", TD("U"), At(101, 1), "10.0000 ns, 2.9979 m", "1.000 U,  99999950.0ohms"},
    {"TDTransmission", TD("U", "S21"), At(101, 0.2), "10.0000 ns, 2.9979 m", "0.200 U"},
    {"AltRealZero", Alt("Real"), At(1, 0, 0, std::array<double, 2>{-1, 0}.data()), "100.0000 MHz",
     "0.000R, 0.000mho"},
    {"AltReal", Alt("Real"), At(1, 0, 0, kG3040), "100.0000 MHz", "30.000R, 0.012mho"},
    {"AltImag", Alt("Imag"), At(1, 0, 0, kG3040), "100.0000 MHz", "40.000R, -0.016mho"},
    {"AltLinMag", Alt("LinMag"), At(1, 0, 0, kG3040), "100.0000 MHz", "50.000R, 0.020mho"},
    {"AltNotOnLogMag",
     [] {
       // ConvertReadout stays set here, yet the plain dB value is expected.
       ReadoutContext c = Alt("LogMag");
       c.Units = "dB";
       return c;
     }(),
     At(1, -3, 0, kG3040), "100.0000 MHz", "-3.000 dB"},
    {"Polar", Polar(), At(1, 0, 0.5), "1.0000 MHz", "0.50U,  90.00°"},
};

class Readout : public ::testing::TestWithParam<ReadoutRow> {};

TEST_P(Readout, Lines) {
  const ReadoutRow& r = GetParam();
  double f = 0;
  const markers::ReadoutLines lines = markers::MarkerReadoutLines(r.c, r.m, f);
  EXPECT_EQ(lines.Stimulus, r.stimulus);
  EXPECT_EQ(lines.Value, r.value);
}
// The row name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Readout, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The third argument is an output in MHz. Both calls share f, so the second check shows the value
// left by the first; rounding to whole MHz would give 101.
TEST(Readout, FrequencyLineSetsMarkerFrequencyUnrounded) {
  double f = 0;
  markers::MarkerReadoutLines(Smith(100.6e6), At(1, 0, 0), f);
  EXPECT_DOUBLE_EQ(f, 100.6);
  // A time-domain stimulus leaves it alone.
  markers::MarkerReadoutLines(TD("U"), At(1, 0.1), f);
  EXPECT_DOUBLE_EQ(f, 100.6);
}

// The delta is active minus reference, so swapping the two readings flips the signs.
struct DeltaRow {
  const char* name;
  ReadoutContext c;
  MarkerReading reference, active;
  const char* stimulus;
  const char* value;
};

// The axis start cancels out: points 101 and 201 at 1 MHz steps are 100 MHz apart. Polar subtracts
// magnitude and angle separately, 0.25 - 0.5 and 90 - 0, not the vectors. The Alternative row
// expects the active marker's own 30 ohms, not its difference from the reference's 50.
const DeltaRow kDeltas[] = {
    {"Frequency", Rect("LogMag", "dB", 1e6, 1e6), At(101, -3), At(201, -10), "100.0000 MHz",
     "-7.000 dB"},
    {"Polar", Polar(), At(1, 0.5, 0), At(11, 0, 0.25), "10.0000 MHz", "-0.25U,  90.00°"},
    // No capacitance on the delta line.
    {"Smith", Smith(1e6), At(1, 0, 0), At(2, kG31[0], kG31[1]), "1.0000 MHz", "0.000,  -31.831 j"},
    // No impedance; the time difference with its distance.
    {"TimeDomain", TD("U"), At(1, 0.3), At(101, 0.2), "10.0000 ns, 2.9979 m", "-0.100 U"},
    {"CW", CW(), At(1, -2), At(421, -1), "1.050 s", "1.000 dB"},
    {"Alternative", Alt("Real"), At(1, 0, 0), At(2, 0, 0, kG3040), "1.0000 MHz",
     "30.000R, 0.012mho"},
};

class DeltaReadout : public ::testing::TestWithParam<DeltaRow> {};

TEST_P(DeltaReadout, Lines) {
  const DeltaRow& r = GetParam();
  double f = 0;
  const markers::ReadoutLines lines = markers::DeltaReadoutLines(r.c, r.reference, r.active, f);
  EXPECT_EQ(lines.Stimulus, r.stimulus);
  EXPECT_EQ(lines.Value, r.value);
}
INSTANTIATE_TEST_SUITE_P(Rows, DeltaReadout, ::testing::ValuesIn(kDeltas),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerList, ShortForms) {
  // A leading space stands in for the plus sign. An exact 0 prints bare, but 0.004 rounds to 0.00
  // and keeps its decimals. The k form depends on the value before rounding, so 999.996 becomes
  // 1000 and not 1.0k.
  const std::pair<double, const char*> cases[] = {
      {1234.5, " 1.2k"}, {-1234.5, "-1.2k"}, {-0.006, "-0.01"},  {0.004, " 0.00"},
      {-0.004, "-0.00"}, {0, " 0"},          {12.3, " 12.3"},    {-3, "-3"},
      {999.996, " 1000"}, {0.5, " 0.5"}};
  for (auto [v, text] : cases) EXPECT_EQ(markers::ShortListValue(v), text) << v;
}

TEST(MarkerList, EntriesByChart) {
  // Slots count from 0 and the printed number is slot + 1. An empty optional, meaning the marker
  // is not listed, turns into "none".
  auto entry = [](const ReadoutContext& c, const MarkerReading& m, int slot) {
    const std::optional<markers::ListEntry> e = markers::MarkerListEntry(c, m, slot, slot);
    return e ? markers::JoinMarkerListEntry(*e, c.Units, c.Smith, c.Polar) : std::string("none");
  };
  EXPECT_EQ(entry(Rect("LogMag", "dB", 1e6, 1e6), At(1, -12.3), 0), "1: -12.3");
  EXPECT_EQ(entry(Smith(1e6), At(1, kG31[0], kG31[1]), 2), "3:  50, -31.83j");
  EXPECT_EQ(entry(Polar(), At(1, 0, 0.5), 1), "2:  0.5U,  90°");
  // A small reflection keeps its decimals.
  EXPECT_EQ(entry(Polar(), At(1, 0, 0.003), 1), "2:  0.00U,  90°");
  // A Smith or polar chart with eight markers lists six; a rectangular
  // graph all eight.
  EXPECT_EQ(entry(Smith(1e6), At(1, kG31[0], kG31[1]), 6), "none");
  EXPECT_EQ(entry(Polar(), At(1, 0, 0.5), 7), "none");
  // Slot 5 is the sixth marker, the last one a Smith chart lists.
  EXPECT_EQ(entry(Smith(1e6), At(1, kG31[0], kG31[1]), 5), "6:  50, -31.83j");
  EXPECT_EQ(entry(Rect("LogMag", "dB", 1e6, 1e6), At(1, -12.3), 7), "8: -12.3");
}

}  // namespace
