// The refresh after a complete read: derived values, what the windows are
// given (through recording hooks), the instrument settings sent.
#include <functional>

#include "fill_state.h"

namespace {

using Kind = sf::ReadOutcome::Kind;

// Fixture that turns a refresh into something a test can compare: the window hooks append a line
// of text to `events`, status bar text lands in `panel`, and the instrument settings are looked up
// in `inst`. Most tests go through ReadFilled, which writes a filled state to text, goes back to
// the defaults and reads the text in again, so what a test then sees has come through the file and
// the refresh that follows the read.
class Refresh : public StateFileTest {
 protected:
  // The base set-up runs first and the recording hooks go in on top of it.
  void SetUp() override {
    StateFileTest::SetUp();
    Install();
  }
  // Runs once from SetUp and again inside ReadFilled after the program state is reset, so it must
  // stay repeatable: it only assigns hooks and leaves `events` alone.
  void Install() {
    StateRefreshHooks& h = StateRefreshHost();
    // The hooks below capture with [=], so each keeps its own copy of `log` after Install returns.
    // The copy still holds `this`, so the hooks write into the fixture's `events` and must not be
    // called once the fixture is gone.
    auto log = [this](std::string e) { events.push_back(std::move(e)); };
    h.Calibration.ShowEnhancedIsolation = [=](bool on) { log(std::string("isolation ") + (on ? "1" : "0")); };
    h.CalKitForm.ShowKitName = [=](int port, const std::string& name) {
      log("kit name " + std::to_string(port) + " " + name);
    };
    // The prefix differs from the CalKitForm hook's because Has and At compare whole strings; with
    // equal text the order test could not tell which of the two windows was told first.
    h.Calibration.ShowKitName = [=](int port, const std::string& name) {
      log("cal kit name " + std::to_string(port) + " " + name);
    };
    // The window formats the kit in force itself (tests/calkit).
    h.CalKitForm.ShowKitValues = [=](int port) { log("kit values " + std::to_string(port)); };
    h.Calibration.SelectUnknownThruKind = [=] { log("Option9"); };
    h.EnhancePara.ShowSmoothingAndAverages = [=](const std::string& s, const std::string& a) {
      log("smoothing " + s + " " + a);
    };
    h.EnhancePara.SelectBandwidth = [=](int i) { log("ListDwell " + std::to_string(i)); };
    h.EnhancePara.ShowTestLevel = [=](const std::string& t) { log("level " + t); };
    h.Calibration.ShowTestLevel = [=](const std::string& t) { log("cal level " + t); };
    h.EnhancePara.ShowSmoothAperture = [=](const std::string& t) { log("aperture " + t); };
    h.EnhancePara.ShowAverages = [=](const std::string& t) { log("averages " + t); };
    h.DisplayPara.SelectActiveChannel = [=](int i) { log("ActChSel " + std::to_string(i)); };
    h.DisplayPara.ShowChannelDisplaySettings = [=](int g) { log("channel " + std::to_string(g)); };
    // Spoils every marker position on purpose. DerivedValues then expects marker 5 back at 55,
    // which holds only if the refresh keeps the positions across this call.
    h.Markers.ShowActiveChannel = [=] {
      for (int m = 1; m <= kMarkerCount; ++m)
        Markers().MarkerSetup(m).Point = 999;  // the window moves them
      log("active channel");
    };
    h.Calibration.SelectPointCount = [=](int i) { log("PntsCombo " + std::to_string(i)); };
    h.Calibration.ShowPlanFrequencies = [=](const std::string& a, const std::string& b, const std::string& c) {
      log("plan " + a + " " + b + " " + c);
    };
    // The window name in front keeps a time domain "Option9" apart from the plain "Option9" that
    // the unknown thru kind logs.
    h.TDR_Opts.SelectTDOption = [=](const std::string& o) { log("TDR_Opts " + o); };
    h.TDR_Opts.ShowKaiserOrder = [=](const std::string& t) { log("kaiser " + t); };
    h.TDR_Opts.ShowTermination = [=](const std::string& t) { log("termination " + t); };
    h.TDR_Opts.ShowTimeAxis = [=](const std::string& a, const std::string& b) {
      log("time " + a + " " + b);
    };
    h.NewLimitsSet.ReloadLimits = [=] { log("limits"); };
    h.EnhancePara.SelectRefPlaneUnit = [=](int i) { log("unit " + std::to_string(i)); };
    h.EnhancePara.ShowRefPlaneValue = [=](const std::string& t) { log("TimeInput " + t); };
    h.EnhancePara.ShowDielectric = [=](const std::string& v, const std::string& e) {
      log("dielectric " + v + " " + e);
    };
    h.TDR_Freq_settings.ShowDielectric = [=](const std::string& v, const std::string& e) {
      log("td dielectric " + v + " " + e);
    };
    h.Calibration.ShowCwMode = [=](bool cw) { log(std::string("cw ") + (cw ? "1" : "0")); };
    h.EnhancePara.SetConvertToSysZoBox = [=](bool on) { log(std::string("Check3 ") + (on ? "1" : "0")); };
    h.EnhancePara.ShowSysZo = [=](const std::string& t) { log("zo " + t); };
    h.EnhancePara.SetExtZoMatchBox = [=](bool on) { log(std::string("Check4 ") + (on ? "1" : "0")); };
    // A push carries no value, only which control changed, so the value is taken from the state at
    // that moment. That makes passing values visible: averaging shows up as "AverOn 0" and later
    // "AverOn 1". Controls other than these three leave no event.
    FileControlHost()[FileControlWindow::Form1].Push = [=](FileControl c, int index) {
      const FileControlsState& s = FileControls();
      if (c == FileControl::SmoothOn) log(std::string("SmoothOn ") + (s.SmoothOn ? "1" : "0"));
      if (c == FileControl::AverOn) log(std::string("AverOn ") + (s.AverOn ? "1" : "0"));
      if (c == FileControl::DisplayMode) log("display mode " + std::to_string(s.DisplayMode));
      (void)index;
    };
  }

  // The filled state, changed by `edit`, written and read into the defaults.
  sf::ReadOutcome ReadFilled(const std::function<void()>& edit, FillOptions o = {}) {
    // `edit` runs after the fill and before the write, so its changes reach the test only by way
    // of the file.
    FillState(o);
    if (edit) edit();
    const std::string file = Written();
    // The text must be taken before this reset. Without the reset, a value the read failed to
    // restore would still be there from the fill and the test would pass.
    ResetProgramState();
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
    };
    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    Install();
    // Drops what setting the defaults may have logged, so that `events` holds only what the read
    // and its refresh do. Outcomes are returned rather than checked here; callers assert on the
    // kind.
    events.clear();
    return Read(file);
  }

  // Matches a whole event, not a part of one: "plan " finds nothing, which is why some tests
  // filter by prefix instead.
  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  // Gives the first occurrence, which matters for events that repeat. A missing event fails the
  // test without stopping it and yields events.size(), an index past every real one, so nothing is
  // dereferenced.
  size_t At(const std::string& e) const {
    auto it = std::find(events.begin(), events.end(), e);
    EXPECT_NE(it, events.end()) << e;
    return static_cast<size_t>(it - events.begin());
  }

  // In call order, oldest first; At relies on this for its comparisons.
  std::vector<std::string> events;
};

// Only the relative order of first occurrences is checked. Further events between the listed ones
// are allowed, so a new step in the refresh does not break this test unless it moves one of these.
TEST_F(Refresh, StepsRunInOrder) {
  ASSERT_EQ(ReadFilled(nullptr).kind, Kind::Read);
  const std::vector<std::string> order = {"isolation 1",
                                          "kit name 1 Kit A",
                                          "cal kit name 1 Kit A",
                                          "kit values 1",
                                          "kit name 2 Kit B",
                                          "cal kit name 2 Kit B",
                                          "Option9",
                                          "kit values 2",
                                          "smoothing 3 3",
                                          "SmoothOn 0",
                                          "ListDwell 4",
                                          "level -7.5",
                                          "cal level -7.5",
                                          "aperture 1",
                                          "AverOn 0",
                                          "averages 3",
                                          "AverOn 1",
                                          "display mode 0",
                                          "display mode 1",
                                          "ActChSel 2",
                                          "channel 1",
                                          "channel 4",
                                          "active channel",
                                          "plan 1.5000 61.5000 10.0000",
                                          "TDR_Opts Option3",
                                          "kaiser 7",
                                          "time -2.5 12.25",
                                          "limits",
                                          "unit 3",
                                          "dielectric 0.67 2.25",
                                          "td dielectric 0.67 2.25",
                                          "cw 0",
                                          "Check3 1",
                                          "zo 75",
                                          "Check4 1"};
  // Neighbours are compared pairwise, which is enough to order the whole list. The comparison is
  // strict, so listing the same event twice would fail.
  for (size_t k = 1; k < order.size(); ++k) EXPECT_LT(At(order[k - 1]), At(order[k])) << order[k];
  EXPECT_FALSE(Has("PntsCombo 0"));  // 7 points is no entry of the list
}

TEST_F(Refresh, DerivedValues) {
  ASSERT_EQ(ReadFilled(nullptr).kind, Kind::Read);
  const CalKitState& k = CalKit();
  // The delays follow the lengths, not the delays the file held.
  EXPECT_DOUBLE_EQ(k.Kit1ShortDelay, static_cast<double>(0.0125f) / 299792458);
  EXPECT_DOUBLE_EQ(k.Kit1OpenDelay, static_cast<double>(0.0075f) / 299792458);
  EXPECT_DOUBLE_EQ(k.Kit2ShortDelay, static_cast<double>(0.025f) / 299792458);
  EXPECT_TRUE(Cal().ThruMeasured);
  const SweepPlanState& p = Plan();
  // Seven points make six steps, and 6 / 60 MHz is 1e-7 s, so the span is 100 in nanoseconds.
  // TimeStep uses the same six: from -2.5 to 12.25 is 14.75, or about 2.458 a step.
  EXPECT_FLOAT_EQ(p.TDSpan, static_cast<float>(6 / 60e6 / 1e-9));
  EXPECT_DOUBLE_EQ(p.TimeStep, (12.25 + 2.5) / 6);
  EXPECT_DOUBLE_EQ(p.FreqSpan, 60e6);
  // Midway between 1.5 MHz and 61.5 MHz: 63 / 2 = 31.5.
  EXPECT_DOUBLE_EQ(p.FreqCentre, 31.5e6);
  EXPECT_EQ(Senders().IFBWIndexSet, 4);
  EXPECT_EQ(inst.State().ifbwIndex, 4);  // sent to the instrument
  // The window is given a smoothing of 3 and an average count of 3, yet only averaging ends up
  // switched on.
  EXPECT_FALSE(FileControls().SmoothOn);
  EXPECT_TRUE(FileControls().AverOn);
  EXPECT_EQ(Sweep().NumAverages, 3);
  EXPECT_EQ(Sweep().AveragesSetting, 3);
  EXPECT_FALSE(Sweep().AverChangePending);
  EXPECT_EQ(panel[9], "Averages: 3");
  EXPECT_EQ(panel[7], "Pts: 7");
  // The markers stay where they were while the channel labels are written.
  EXPECT_EQ(Markers().MarkerSetup(5).Point, 55);
}

// One average is no averaging: the same file with a count of 3 ends with AverOn set, as
// DerivedValues shows.
TEST_F(Refresh, AveragingOffForOneAverage) {
  ASSERT_EQ(ReadFilled([] { Sweep().NumAverages = 1; }).kind, Kind::Read);
  EXPECT_FALSE(FileControls().AverOn);
  EXPECT_FALSE(Has("AverOn 1"));
}

// `file` is the impedance written, `expected` the one in force after the read, and `boxes` the
// exact run of Check3 pushes, in order.
struct ZoCase {
  const char* name;
  float file;
  float expected;
  bool convert;
  std::vector<std::string> boxes;
};

class SystemImpedance : public Refresh, public ::testing::WithParamInterface<ZoCase> {};

// A value that is not accepted is replaced by 50 and conversion is switched off. The box is set
// first and then cleared, hence "Check3 1" followed by "Check3 0"; an accepted value such as 75
// leaves the single "Check3 1".
TEST_P(SystemImpedance, OnlyWholeOhmsFrom10To200) {
  const ZoCase& c = GetParam();
  ASSERT_EQ(ReadFilled([&] { Enhancement().SysZo = c.file; }).kind, Kind::Read);
  EXPECT_EQ(Enhancement().SysZo, c.expected);
  EXPECT_EQ(Enhancement().ConvertToSysZo, c.convert);
  // Comparing the full filtered list also catches a surplus push, which Has would miss.
  std::vector<std::string> boxes;
  for (const std::string& e : events)
    if (e.rfind("Check3 ", 0) == 0) boxes.push_back(e);
  EXPECT_EQ(boxes, c.boxes);
}

// 10 and 200 are themselves accepted, so both limits are inclusive. 75.5 lies inside the range and
// fails only for its fraction. 50 ends with conversion off although it is a whole number within
// the limits.
INSTANTIATE_TEST_SUITE_P(
    Ohms, SystemImpedance,
    ::testing::Values(ZoCase{"fraction", 75.5f, 50, false, {"Check3 1", "Check3 0"}},
                      ZoCase{"below10", 5, 50, false, {"Check3 1", "Check3 0"}},
                      ZoCase{"above200", 250, 50, false, {"Check3 1", "Check3 0"}},
                      ZoCase{"fifty", 50, 50, false, {"Check3 1", "Check3 0"}},
                      ZoCase{"seventyFive", 75, 75, true, {"Check3 1"}},
                      ZoCase{"ten", 10, 10, true, {"Check3 1"}},
                      ZoCase{"twoHundred", 200, 200, true, {"Check3 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// `start` and `step` are in Hz whatever `unit` is; `unit` is the number of Hz in the unit shown.
struct UnitCase {
  const char* name;
  double unit;
  double start, step;
  const char* shown;  // empty: the boxes are left alone
};

class PlanBoxes : public Refresh, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(PlanBoxes, OnlyForKiloAndMegaHertz) {
  const UnitCase& c = GetParam();
  ASSERT_EQ(ReadFilled([&] {
              Plan().FreqUnit = c.unit;
              Plan().FreqStart = c.start;
              Plan().FreqStep = c.step;
              // The stop has to follow from start and step over the six steps of seven points,
              // because a plan whose step does not match its span is refused before any refresh.
              Plan().FreqStop = c.start + 6 * c.step;
            }).kind,
            Kind::Read);
  std::vector<std::string> shown;
  for (const std::string& e : events)
    if (e.rfind("plan ", 0) == 0) shown.push_back(e);
  // An empty string means no "plan " event at all may appear, not one with empty boxes.
  if (*c.shown)
    EXPECT_EQ(shown, std::vector<std::string>{c.shown});
  else
    EXPECT_TRUE(shown.empty());
}

// kHz values show one decimal and MHz values four. For the kHz case the stop is 300000 + 6 x
// 12345.67 = 374074.02 Hz, shown as 374.1.
INSTANTIATE_TEST_SUITE_P(
    Units, PlanBoxes,
    ::testing::Values(UnitCase{"kHz", 1000, 300000, 12345.67, "plan 300.0 374.1 12.3"},
                      UnitCase{"MHz", 1e6, 1.5e6, 10e6, "plan 1.5000 61.5000 10.0000"},
                      UnitCase{"GHz", 1e9, 1.5e6, 10e6, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of StepsRunInOrder, whose 7 points select no entry. Here 201 is in the list, and
// its entry has index 2.
TEST_F(Refresh, PointsListShowsAListedCount) {
  FillOptions o;
  o.n = 201;
  ASSERT_EQ(ReadFilled(nullptr, o).kind, Kind::Read);
  EXPECT_TRUE(Has("PntsCombo 2"));
  EXPECT_EQ(panel[7], "Pts: 201");
}

// Two independent choices are read, the DC mode and the window, so each read gives an option event
// for both.
TEST_F(Refresh, TimeDomainOptions) {
  ASSERT_EQ(ReadFilled([] {
              TimeDomain().TDDCMode = "Short";
              TimeDomain().TDWindow = "Rect";
            }).kind,
            Kind::Read);
  EXPECT_TRUE(Has("TDR_Opts Option8"));
  EXPECT_TRUE(Has("TDR_Opts Option1"));
  events.clear();
  // "Res" selects the resistive option and shows its termination.
  ASSERT_EQ(ReadFilled([] {
              TimeDomain().TDDCMode = "Res";
              TimeDomain().TDTermR = 75;
            }).kind,
            Kind::Read);
  // The DC mode options exclude each other: "Res" must give Option9 and none of the others.
  for (const char* o : {"TDR_Opts Option8", "TDR_Opts Option7", "TDR_Opts Option6"})
    EXPECT_FALSE(Has(o));
  EXPECT_TRUE(Has("TDR_Opts Option9"));
  EXPECT_TRUE(Has("termination 75.00"));
}

// The options window stores its times as Singles; one shows as that Single,
// any other time as the Double it is.
TEST_F(Refresh, TimeBoxesShowASingleTimeAsTheSingle) {
  // Widened to a Double, the Single nearest 28.367 carries further digits. The expected text
  // "28.367" shows that the value is recognised as a Single and printed with a Single's digits.
  ASSERT_EQ(ReadFilled([] {
              Plan().TimeStart = -5;
              Plan().TimeStop = static_cast<float>(28.367);
            }).kind,
            Kind::Read);
  EXPECT_TRUE(Has("time -5 28.367")) << ::testing::PrintToString(events);
  events.clear();
  // Neither value is exactly a Single, so both print as Doubles: 100 / 3 to 15 digits, and 0.1
  // without its leading zero.
  ASSERT_EQ(ReadFilled([] {
              Plan().TimeStart = 0.1;
              Plan().TimeStop = 100.0 / 3;
            }).kind,
            Kind::Read);
  EXPECT_TRUE(Has("time .1 33.3333333333333")) << ::testing::PrintToString(events);
}

// The time goes out as a whole-number word, 3.5 x 1093.7 = 3827.95 rounded to 3828. The plan must
// keep 3.5 and not take back 3828 / 1093.7, about 3.50005.
TEST_F(Refresh, CwModeShowsCwAndSendsItsTime) {
  ASSERT_EQ(ReadFilled([] {
              Plan().CWMode = true;
              Plan().CWTimePerPoint = 3.5f;
            }).kind,
            Kind::Read);
  EXPECT_EQ(panel[6], " CW");
  EXPECT_TRUE(Has("cw 1"));
  EXPECT_TRUE(inst.State().cwTimeOn);
  EXPECT_EQ(inst.State().cwTimeWord, 3828);  // 3.5 x 1093.7 to nearest
  EXPECT_FLOAT_EQ(Plan().CWTimePerPoint, 3.5f);
}

// RefPlane is held in metres, so 0.0123 shows as 12.300 in mm. The second value is 12.3 /
// sqrt(2.25) = 12.3 / 1.5 = 8.2; multiplying by the rounded 0.67 would give 8.24 instead.
TEST_F(Refresh, ReferencePlaneInItsUnitThenTheLine) {
  ASSERT_EQ(ReadFilled([] {
              Enhancement().RefPlaneUnits = "mm";
              Enhancement().RefPlane = 0.0123;
            }).kind,
            Kind::Read);
  EXPECT_TRUE(Has("unit 1"));
  // 12.3 mm in free space is 8.2 mm of a line with er 2.25.
  EXPECT_LT(At("TimeInput 12.300"), At("TimeInput 8.2"));
  EXPECT_TRUE(Has("dielectric 0.67 2.25"));
}

// An S11 calibration alone has no thru, so the flag is false, while the filled 12-term calibration
// sets it in DerivedValues.
TEST_F(Refresh, ThruFlag) {
  ASSERT_EQ(ReadFilled([] {
              Cal().CalS21 = Cal().Cal12Term = false;
              Cal().CalS11 = true;
            }).kind,
            Kind::Read);
  EXPECT_FALSE(Cal().ThruMeasured);
  // The file still holds the 12-term calibration, but with CalOn false it does not raise the flag.
  // Together with the last read, which leaves a true flag true, this shows that the flag is not
  // touched in either direction.
  ASSERT_EQ(ReadFilled([] { Cal().CalOn = false; }).kind, Kind::Read);
  EXPECT_FALSE(Cal().ThruMeasured);
  Cal().ThruMeasured = true;
  // With CalOn False the flag keeps its value.
  FillState({});
  Cal().CalOn = false;
  const std::string file = Written();
  // Set after the text is written and read back without a reset, so the flag can only be true
  // afterwards if the read left it alone.
  Cal().ThruMeasured = true;
  ASSERT_EQ(Read(file).kind, Kind::Read);
  EXPECT_TRUE(Cal().ThruMeasured);
}

// A time axis whose step overflows is refused with the file and the line of
// its stop, as every other value the file cannot hold.
TEST_F(Refresh, TimeStepBeyondTheRangeNamesItsLine) {
  FillState({});
  TimeDomain().TDWindow = "Rect";
  // Each time is a finite Double, but stop less start is 2E+308, past the largest Double of about
  // 1.8E+308, so the step could not be formed.
  Plan().TimeStart = -1e308;
  Plan().TimeStop = 1e308;
  const std::string file = Written();
  const auto lines = SplitLines(file);
  size_t stopLine = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "\"[TDR]\"") stopLine = i + 7;  // 1-based: the sixth value after the word
  // Zero means the section word was not found. Going on would make stopLine - 1 wrap round to a
  // huge line number.
  ASSERT_GT(stopLine, 0u);
  ResetProgramState();
  sf::SetDefaultSettings();
  Plan().FreqMax = 6.02e9;
  // Taken once the defaults are in force, so the comparison at the end shows that the refused file
  // changed nothing a calibration file records.
  const std::string before = Written();
  const sf::ReadOutcome r = Read(file);
  EXPECT_EQ(r.kind, Kind::FirstTreatmentError);
  // The start, the first of the two, is refused for itself, a line before the stop.
  EXPECT_EQ(r.description.rfind("TimeStart -1E+308 outside ", 0), 0u) << r.description;
  EXPECT_NE(r.description.find(", line " + std::to_string(stopLine - 1) + ": "), std::string::npos)
      << r.description;
  EXPECT_EQ(Written(), before);
}

// A zero span is no plan (the step cannot reach the stop, and the refresh
// would divide by it): both programs' files are refused before anything
// changed, with the line of the plan.
TEST_F(Refresh, ZeroSpanIsRefusedBeforeAnythingChanges) {
  for (sf::Dialect d : {sf::Dialect::Tavrin, sf::Dialect::TavrinLink}) {
    FillState({});
    // Only the stop moves; the step stays at 10 MHz, which is what the refusal reports against a
    // span of 0.
    Plan().FreqStop = Plan().FreqStart;
    const std::string file = Written(d);
    ResetProgramState();
    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    // Written in the default dialect for both turns, since it compares the state in force and not
    // the file that was read.
    const std::string before = Written();
    const sf::ReadOutcome r = Read(file);
    EXPECT_EQ(r.kind, Kind::FirstTreatmentError);
    EXPECT_EQ(r.description.rfind("Step 10000000 above the span 0 (", 0), 0u) << r.description;
    EXPECT_NE(r.description.find(", line 3: "), std::string::npos) << r.description;
    EXPECT_EQ(Written(), before);
  }
}

}  // namespace
