// Every number argument of VNA_17R, called as a client calls the class
// (member id and Variants): NaN and both infinities answer the method's own
// refusal, send nothing to the instrument and leave the state as it was.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../qt_app.h"
#include "calibration/calkit.h"
#include "remote/SaveLoad.h"
#include "remote/readout.h"
#include "remote/utilitywindows.h"
#include "remote_fixture.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "trace/trace.h"

namespace numberargs_test {

namespace com = platform::com;
using com::Variant;

// Holds one valid call and the argument to spoil. The tests copy args and overwrite args[bad], so
// the row keeps its good values for the next bad value. bad counts from 0 and must lie below
// args.size(), while the failure messages print it counted from 1.
struct NumberRow {
  const char* method;
  std::vector<Variant> args;  // valid values; the one at `bad` is replaced
  size_t bad;
  const char* refusal;
};

Variant R8(double v) { return Variant::R8(v); }
Variant Txt(const char* v) { return Variant::Text(v); }

// The kit arguments: name, sex, the nine numbers, port, the four table words.
std::vector<Variant> Kit() {
  // Sixteen entries, and the loops below depend on their positions: indexes 2 to 10 are the nine
  // numbers, index 11 is the port, 12 to 15 the table words. An argument inserted here shifts the
  // range 2..11 walked in Rows and the port skipped in the text test.
  return {Txt("k"),  Txt("MALE"), R8(1),     R8(2),  R8(0),      R8(0),  R8(0),      R8(0),
          R8(0),     R8(0),       R8(0),     R8(1),  Txt("False"), Txt(""), Txt("False"), Txt("")};
}

// Builds 28 rows by hand and 29 by loops (5 + 4 + 10 + 10), 57 in all. The refusal text belongs to
// the method and sometimes to the argument: SetCWmode names the parameter, so its rows also show
// that the right argument was refused.
std::vector<NumberRow> Rows() {
  std::vector<NumberRow> rows = {
      {"SetCWmode", {R8(1000), R8(201), R8(0), R8(2)}, 0, "Invalid Frq parameter"},
      {"SetCWmode", {R8(1000), R8(201), R8(0), R8(2)}, 1, "Invalid steps parameter"},
      {"SetCWmode", {R8(1000), R8(201), R8(0), R8(2)}, 2, "Invalid power parameter"},
      {"SetCWmode", {R8(1000), R8(201), R8(0), R8(2)}, 3, "Invalid time parameter"},
      {"SetEnhance", {Txt("AVER"), R8(4)}, 1, "Error"},
      {"SetEnhance", {Txt("EFFD"), R8(2)}, 1, "Error"},
      {"SetEnhance", {Txt("SMOO"), R8(2)}, 1, "Error"},
      {"SetEnhance", {Txt("BW"), R8(1000)}, 1, "Invalid parameter"},
      {"SetEnhance", {Txt("SYNDWELL"), R8(10)}, 1, "Invalid parameter"},
      {"SetEnhance", {Txt("POWR"), R8(-5)}, 1, "Error"},
      {"SetSigGen", {Txt("CW"), R8(1000), R8(0)}, 1, "Error"},
      {"SetSigGen", {Txt("CW"), R8(1000), R8(0)}, 2, "Error"},
      {"SetRef", {Txt("S11"), R8(0.1)}, 1, "Error"},
      {"TestLimits", {Txt("S11"), R8(100), R8(150), Txt("LOGMAG")}, 1, "Error"},
      {"TestLimits", {Txt("S11"), R8(100), R8(150), Txt("LOGMAG")}, 2, "Error"},
      {"GetData", {Txt("S11"), Txt("LOGMAG"), R8(1)}, 2, "Error"},
      {"GetMem", {Txt("S11"), Txt("LOGMAG"), R8(1)}, 2, "Error"},
      {"FndPt", {R8(150), Txt("S11"), Txt("LOGMAG"), Txt("NORMAL")}, 0, "Error"},
      {"SelectKit", {Txt("k.kit"), R8(1)}, 1, "Error"},
      {"SaveKit", {Txt("k.kit"), R8(1)}, 1, "Error"},
      {"SetSysZo", {R8(75), Variant::Bool(false)}, 0, "Error"},
      {"DoP1dBCal", {R8(0), R8(0), R8(150)}, 0, "Error"},
      {"DoP1dBCal", {R8(0), R8(0), R8(150)}, 1, "Error"},
      {"DoP1dBCal", {R8(0), R8(0), R8(150)}, 2, "Error (invalid freq)"},
      {"DoAMPMCal", {R8(0), R8(0), R8(150)}, 0, "Error"},
      {"DoAMPMCal", {R8(0), R8(0), R8(150)}, 1, "Error"},
      {"DoAMPMCal", {R8(0), R8(0), R8(150)}, 2, "Error"},
      {"DoAMPMMeas", {R8(0)}, 0, "Invalid level (AM to PM)"},
  };
  for (size_t k = 0; k < 5; ++k)
    rows.push_back({"SetFreqPlan", {R8(100), R8(10), R8(11), R8(0), R8(1000)}, k, "Error (invalid value)"});
  // Starts at 2 because the segment number and the parameter name before it are not walked; k runs
  // over the two edges and the two levels.
  for (size_t k = 2; k < 6; ++k)
    rows.push_back({"SetLimits", {R8(1), Txt("S11"), R8(100), R8(150), R8(-10), R8(10)}, k, "Error"});
  for (size_t k = 0; k < 10; ++k)
    rows.push_back({"ZConversion",
                    {R8(50), R8(75), R8(0.1), R8(0), R8(0.9), R8(0), R8(0.9), R8(0), R8(0.1), R8(0)},
                    k,
                    "Error"});
  // Runs to index 11, so the port is spoiled here as well as the nine numbers.
  for (size_t k = 2; k < 12; ++k) rows.push_back({"SetKit", Kit(), k, "Error"});
  return rows;
}

// What the set-up methods store, as text.
std::string StateText(VNA_17R& vna) {
  // Flattens the state into one string, so a single comparison before and after a call covers it.
  // It reads port 1 of the kit and one limit segment; a row aimed at another port or segment needs
  // its field added here to be covered.
  const SweepPlanState& p = Plan();
  const CalKitPortRefs kit = CalKitPort(CalKit(), 1);
  const LimitSegment& limit = Readout().Limits[0][0];
  std::string s = vna.GetInfo("FREQPLAN");
  // The fields have different types, and a braced list in a range-for needs one common type, so d
  // widens them to double.
  const auto d = [](auto v) { return static_cast<double>(v); };
  for (double v : {d(p.TestLevel), d(p.IFBWIndex), p.FreqStep, d(p.CWMode), d(Sweep().NumAverages),
                   d(Traces().SmoothPercent), d(Enhancement().RefPlaneEr),
                   *Enhancement().RefPlaneSet.Length("S11"), d(kit.Koff), d(kit.Koff2), kit.CF0, kit.CF3,
                   kit.ShortL, d(kit.OffLoss1), limit.FreqLow, limit.FreqHigh, d(limit.MaxLimit)})
    s += "," + rt::CStr(v);
  return s;
}

class NumberArgs : public RemoteTest {
 protected:
  // The base set-up runs before anything that uses vna or ui. A failed ASSERT here keeps the test
  // body from running, so no row is judged against a missing plan.
  void SetUp() override {
    kxtest::App();
    RemoteTest::SetUp();
    InstallRemoteWindows();
    ui.backend.AutoAcknowledgeOkOnly(true);
    Found();
    // The same plan as the table's SetFreqPlan row, so that calls which need a sweep are refused
    // for the bad argument and not for an empty plan.
    ASSERT_EQ(vna.SetFreqPlan(R8(100), R8(10), R8(11), R8(0), R8(1000)), "OK");
    // Set-up has itself talked to the instrument. Without these two clears the first row would
    // find that traffic, or a leftover message, and fail.
    inst().ClearLog();
    ui.backend.Clear();
  }
  // Goes through the name lookup and Invoke, so the Variants pass the same conversion as a
  // client's. args is taken by value, which keeps the caller's vector apart from the call.
  std::string Call(const char* method, std::vector<Variant> args) {
    const std::optional<int32_t> id = vna.IdOfName(method);
    EXPECT_TRUE(id) << method;
    return vna.Invoke(*id, args).ToText();
  }
};

// Makes 171 calls, 57 rows times three bad values, and compares the state with one snapshot taken
// before the first. A change left by one row therefore shows up in the rows after it too.
TEST_F(NumberArgs, ValueThatIsNoNumberIsRefusedAndChangesNothing) {
  // Checked first because the DoP1dBCal and DoAMPM rows need these windows; without them their
  // answers would say nothing about the arguments.
  ASSERT_TRUE(UtilityWindows().P1dBCal) << "the amplifier methods reach their windows";
  const std::string before = StateText(vna);
  for (const NumberRow& r : Rows()) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL}) {
      std::vector<Variant> args = r.args;
      args[r.bad] = R8(bad);
      const std::string what =
          std::string(r.method) + " argument " + std::to_string(r.bad + 1) + " " + std::to_string(bad);
      std::string answer;
      // An automation error counts as a failure of this row, yet the loop goes on, so one run
      // reports all the rows that raise.
      try {
        answer = Call(r.method, args);
      } catch (const rt::Error& e) {
        ADD_FAILURE() << what << ": error " << e.Number();
        continue;
      }
      EXPECT_EQ(answer, r.refusal) << what;
      EXPECT_TRUE(Commands().empty()) << what << ": sent to the instrument";
      EXPECT_EQ(StateText(vna), before) << what;
      // Message boxes are acknowledged automatically in SetUp and so would not block the run; this
      // check is what reveals one.
      EXPECT_TRUE(ui.backend.Shown().empty()) << what;
      inst().ClearLog();
      ui.backend.Clear();
    }
  }
}

// The methods that trap every error answer their refusal for a text that is
// no number as for NaN, never an automation error (the random client's
// SetKit with a word for the open offset raised Type mismatch). Integer
// arguments (SetSysZo's impedance, SetKit's port) are converted before the
// method runs, so only the Variant ones are walked here.
TEST_F(NumberArgs, TextThatIsNoNumberIsRefusedWhereEveryErrorIsTrapped) {
  const std::string before = StateText(vna);
  for (const NumberRow& r : Rows()) {
    const std::string method = r.method;
    // Keeps the six methods that must answer with their refusal text. With the port skipped that
    // leaves 31 rows, times three texts.
    if (method != "SetKit" && method != "SetFreqPlan" && method != "SetRef" && method != "SetLimits" &&
        method != "ZConversion" && method != "TestLimits")
      continue;
    if (method == "SetKit" && r.bad == 11) continue;  // the port, an Integer
    // A word, an empty text and a number with a decimal comma: "1,5" must be refused too, not read
    // as 1 or 15.
    for (const char* bad : {"abc", "", "1,5"}) {
      std::vector<Variant> args = r.args;
      args[r.bad] = Txt(bad);
      const std::string what = method + " argument " + std::to_string(r.bad + 1) + " \"" + bad + "\"";
      std::string answer;
      try {
        answer = Call(r.method, args);
      } catch (const rt::Error& e) {
        ADD_FAILURE() << what << ": error " << e.Number();
        continue;
      }
      EXPECT_EQ(answer, r.refusal) << what;
      EXPECT_EQ(StateText(vna), before) << what;
    }
  }
}

// The valid values of the table are taken: the refusals above are the bad
// argument's alone.
TEST_F(NumberArgs, TheTablesValidValuesAreTaken) {
  // These arguments repeat the table by hand, apart from Kit(), so a value changed in Rows must be
  // changed here as well.
  EXPECT_EQ(Call("SetCWmode", {R8(1000), R8(201), R8(0), R8(2)}), "OK");
  EXPECT_EQ(Call("SetFreqPlan", {R8(100), R8(10), R8(11), R8(0), R8(1000)}), "OK");
  EXPECT_EQ(Call("SetEnhance", {Txt("AVER"), R8(4)}), "OK");
  EXPECT_EQ(Call("SetEnhance", {Txt("SMOO"), R8(2)}), "OK");
  EXPECT_EQ(Call("SetEnhance", {Txt("POWR"), R8(-5)}), "OK");
  // SetRef answers "0" on success where its neighbours answer "OK".
  EXPECT_EQ(Call("SetRef", {Txt("S11"), R8(0.1)}), "0");
  EXPECT_EQ(Call("SetLimits", {R8(1), Txt("S11"), R8(100), R8(150), R8(-10), R8(10)}), "OK");
  // The answer is a list of converted numbers, so it is enough here that it is not the refusal.
  EXPECT_NE(Call("ZConversion",
                 {R8(50), R8(75), R8(0.1), R8(0), R8(0.9), R8(0), R8(0.9), R8(0), R8(0.1), R8(0)}),
            "Error");
  EXPECT_EQ(Call("SetKit", Kit()), "OK");
  EXPECT_EQ(Call("SetSysZo", {R8(75), Variant::Bool(false)}), "OK");
}

}  // namespace numberargs_test
