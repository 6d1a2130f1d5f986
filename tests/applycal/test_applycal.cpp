// Apply Cal: the completeness messages, the state each kind leaves, the
// panels, the log line and the all-or-nothing rule on a solver failure or a
// cancelled prompt.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "calibration/calsolvers.h"
#include "calibration/calstepdata.h"
#include "calibration/calsteps.h"
#include "calibration/isolationmodel.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "program/mainstate.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

// With the plan of SetUp, 11 points run from 1 GHz to 2 GHz in steps of 100 MHz.
constexpr int kPoints = 11;

// Each test starts from fresh module state, a small sweep plan and complete readings, calls
// ApplyCal, and then checks the module state together with what the hooks and the scripted message
// boxes recorded in the members below.
struct ApplyCalTest : ::testing::Test {
  void SetUp() override {
    // Module state outlives a single test, so whatever the tests read or change is reset here; a
    // flag left by an earlier test could otherwise satisfy or spoil a check.
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalWindowState>();
    platform::ResetModuleState<CalStepDataState>();
    platform::ResetModuleState<CalKitState>();
    platform::ResetModuleState<LinkState>();
    platform::ResetModuleState<EnhancementSettings>();
    platform::ResetModuleState<MainWindowState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<StatusPanels>();
    platform::ResetModuleState<ApplyCalHooksState>();
    // From here on message boxes take their answers from the script and are recorded in Shown(),
    // so a test can check both the wording and the number of prompts.
    ui::SetBackend(&scripted);

    // A folder for each test. The name of a parameterised test holds a slash, as in
    // "SetsTheStateOfItsRow/S11", so this can be more than one level deep, which
    // create_directories handles.
    dataDir = fs::path(KX_BINARY_DIR) / "test_applycal_data" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A log left by an earlier run would break the tests that expect no log file after a refusal.
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    setenv("KX52_DATA_DIR", dataDir.c_str(), 1);
    // The serial number, padded to four digits, names the log: 7 gives the "0007-log.txt" that
    // LogLines opens.
    MainWin().SerialNumber = 7;
    Sweep().SweepStatusText = "Sweep Off";

    SweepPlanState& p = Plan();
    p.FreqStart = 1e9;
    p.FreqStep = 1e8;
    p.NumPoints = kPoints;
    p.FreqStop = p.FreqStart + p.FreqStep * (kPoints - 1);
    p.TestLevel = 2.5f;  // panel rounds half away (3), CalLevel half to even (2)

    // The hooks stand in for the windows and only record their calls. They hold this fixture's
    // address, so they must not be called once the test is over; the next SetUp resets both hook
    // states before it installs its own.
    MainStatusPanels().SetText = [this](int panel, const std::string& text) {
      panels[panel] = text;
    };
    ApplyCalHooks().ResetWindow = [this](CalKind k) { resetKinds.push_back(k); };
    ApplyCalHooks().SetTimeInputText = [this](const std::string& t) { timeInput = t; };
    ApplyCalHooks().RedrawGraphs = [this] { ++redraws; };
    ApplyCalHooks().CloseCalibrationWindow = [this] { ++closes; };
    FillStepData();
  }
  // The backend is a member of the fixture, so the pointer to it has to be withdrawn before the
  // fixture is destroyed.
  void TearDown() override { ui::SetBackend(nullptr); }

  // Plausible raw readings of every standard: a few per cent of error.
  static void FillStepData() {
    // Load, short and open sit near 0, -1 and +1, well apart, so the solvers have a solution. The
    // drift d grows from 0 to 0.01 over the plan, which makes a result stored at the wrong point
    // visible.
    CalibrationState& c = Cal();
    MeasuredStandardsArrays& m = c.MeasuredStandards;
    for (int i = 0; i < kPoints; ++i) {
      const double d = 0.001 * i;
      m.MeasLoad1Re[i] = m.MeasLoad2Re[i] = 0.02 + d;
      m.MeasLoad1Im[i] = m.MeasLoad2Im[i] = -0.01;
      m.MeasShort1Re[i] = m.MeasShort2Re[i] = -0.95 + d;
      m.MeasShort1Im[i] = m.MeasShort2Im[i] = 0.1;
      m.MeasOpen1Re[i] = m.MeasOpen2Re[i] = 0.93 - d;
      m.MeasOpen1Im[i] = m.MeasOpen2Im[i] = -0.15;
      m.MeasThruS11Re[i] = m.MeasThruS22Re[i] = 0.03;
      m.MeasThruS11Im[i] = m.MeasThruS22Im[i] = 0.01;
      ErrorTermTable& t = c.ErrorTerms;
      // Through tracking of magnitude 0.9 whose phase falls by 0.3 rad per point; it never comes
      // near zero, so dividing by it is possible at each point.
      t.ETTRe()[i] = t.ETTRevRe()[i] = 0.9 * std::cos(0.3 * i);
      t.ETTIm()[i] = t.ETTRevIm()[i] = -0.9 * std::sin(0.3 * i);
      // Small but not zero, so that a test can tell a kept isolation from one that was cleared.
      t.EXRe()[i] = t.EXRevRe()[i] = 1e-5;
      t.EXIm()[i] = t.EXRevIm()[i] = 0;
    }
  }

  // The starting point for most tests: with each step marked done, a refusal must come from the
  // one thing the test then changes.
  static ApplyCalSelections AllDone(CalKind kind) {
    ApplyCalSelections s;
    s.kind = kind;
    s.LoadDone = s.ShortDone = s.OpenDone = s.IsoDone = s.ThruDone = true;
    return s;
  }

  // Opened in binary so that the CR LF line ends arrive untranslated. A missing file gives an
  // empty list, and a last line without its CR LF comes back with a marker, so that comparisons
  // against it fail instead of passing unnoticed.
  std::vector<std::string> LogLines() const {
    std::ifstream in(dataDir / "0007-log.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = ss.str(), line;
    size_t pos = 0;
    while (pos < all.size()) {
      const size_t end = all.find("\r\n", pos);
      if (end == std::string::npos) {
        lines.push_back(all.substr(pos) + "<no CR LF>");
        break;
      }
      lines.push_back(all.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }

  ui::ScriptedBackend scripted;
  fs::path dataDir;
  // Keyed by panel number and holding the last text set; it stays empty as long as ApplyCal
  // touches no panel, which the refusal tests rely on.
  std::map<int, std::string> panels;
  std::vector<CalKind> resetKinds;
  std::string timeInput;
  int redraws = 0, closes = 0;
};

// ---------------------------------------------------------------------------
// The state each kind leaves.

struct KindRow {
  const char* name;
  CalKind kind;
  // The text expected in status panel 3; the log line repeats it after "Cal complete: ".
  const char* panel3;
  // The flags expected afterwards. They are not exclusive: the unknown-through kind sets both
  // twelve and unknownThru.
  bool s11, s21, s11s21, twelve, unknownThru;
  const char* word;
};

class ApplyKind : public ApplyCalTest, public ::testing::WithParamInterface<KindRow> {};

// The state is first set to values the row must not end with, so each later check proves that
// ApplyCal wrote the field and did not merely find it right.
TEST_P(ApplyKind, SetsTheStateOfItsRow) {
  const KindRow& r = GetParam();
  // The flags of another calibration, all of which the row must overwrite.
  Cal().CalS11 = Cal().CalS21 = Cal().CalS11S21 = Cal().Cal12Term = Cal().CalUnknownThru = true;
  Cal().CalInterpolated = true;
  Enhancement().RefPlane = 0.25;
  // kFields lists pointers to members, so this loop and the matching check below cover the fields
  // of the record without naming them.
  for (auto f : RefPlaneRecord::kFields) Enhancement().RefPlaneSet.*f = 1.5;
  CalWindow().SysZoWarningArmed = false;
  // Only the unknown-through kind needs an answer here, to accept the estimated length; the other
  // rows run without a scripted reply.
  if (r.kind == CalKind::UnknownThru) scripted.AnswerMsgBox(ui::vbYes);  // the length estimate

  // An ASSERT, because the checks that follow mean nothing unless the calibration was applied.
  ASSERT_EQ(ApplyCal(AllDone(r.kind)), ApplyCalResult::Applied);

  const CalibrationState& c = Cal();
  EXPECT_TRUE(c.CalOn);
  EXPECT_EQ(c.CalS11, r.s11);
  EXPECT_EQ(c.CalS21, r.s21);
  EXPECT_EQ(c.CalS11S21, r.s11s21);
  EXPECT_EQ(c.Cal12Term, r.twelve);
  EXPECT_EQ(c.CalUnknownThru, r.unknownThru);
  EXPECT_EQ(c.CalTypeWord, r.word);
  EXPECT_FALSE(c.CalInterpolated);
  EXPECT_EQ(panels[3], r.panel3);
  // The level in force as it is, not rounded to another level.
  EXPECT_EQ(panels[4], "P1 Level: 2.5dBm");
  // The test level of 2.5 tells the roundings apart: half to even gives 2, half away from zero
  // would give 3.
  EXPECT_EQ(Plan().CalLevel, 2);

  const CalWindowState& w = CalWindow();
  EXPECT_FALSE(w.LoadDone || w.ShortDone || w.OpenDone || w.IsoDone || w.ThruDone);
  EXPECT_TRUE(w.SysZoWarningArmed);
  // Comparing the whole list also proves that the reset ran exactly once.
  EXPECT_EQ(resetKinds, std::vector<CalKind>{r.kind});
  EXPECT_EQ(Enhancement().RefPlane, 0);
  for (auto f : RefPlaneRecord::kFields) EXPECT_EQ(Enhancement().RefPlaneSet.*f, 0);
  EXPECT_EQ(timeInput, "0");
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(closes, 1);

  // The backup is the new calibration with its plan.
  EXPECT_EQ(c.CalPlan.CalFreqStart, 1e9);
  EXPECT_EQ(c.CalPlan.CalFreqStep, 1e8);
  EXPECT_EQ(c.CalPlan.CalNumPoints, kPoints);
  // The backup holds the error terms in its first term::kCount arrays, in the same order as the
  // table in use; the four normalisation arrays checked next start at kBackupFacNormPoint.
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < kPoints; ++i)
      ASSERT_EQ(c.ErrorTermsBackup[k][i], c.ErrorTerms[k][i]) << "term " << k << " point " << i;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < kPoints; ++i)
      ASSERT_EQ(c.ErrorTermsBackup[kBackupFacNormPoint + k][i], PointReaders().FacNormPoint[k][i]);

  ASSERT_EQ(LogLines().size(), 1u);
  // rfind with position 0 is a test for a prefix. The date and time that follow change from run to
  // run, and LogLineLayout checks them.
  EXPECT_EQ(LogLines()[0].rfind(std::string("Cal complete: ") + r.panel3 + " - Sweep Off. ", 0), 0u);
}

// Insertable and NonInsertable leave the same flags, panel and word; only the kind passed to
// ResetWindow tells the two rows apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ApplyKind,
    ::testing::Values(
        KindRow{"S11", CalKind::S11, "S11 Cal", true, false, false, false, false, "S11"},
        KindRow{"S21", CalKind::S21, "S21 Cal", false, true, false, false, false, "S21"},
        KindRow{"S11S21", CalKind::S11S21, "S11+S21 Cal", false, false, true, false, false, "both"},
        KindRow{"Insertable", CalKind::Insertable, "12 Term Cal", false, false, false, true, false,
                "All"},
        KindRow{"NonInsertable", CalKind::NonInsertable, "12 Term Cal", false, false, false, true,
                false, "All"},
        KindRow{"UnknownThru", CalKind::UnknownThru, "12 Term Cal (U/T)", false, false, false, true,
                true, "All"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Completeness.

struct MissingRow {
  const char* name;
  CalKind kind;
  // The steps marked as done, handed to ApplyCal unchanged. The names of the rows say which
  // missing step matters.
  bool load, shortDone, open, iso, thru;
  const char* message;
  int style;
  int answer;  // 0: OK-only message
  ApplyCalResult result;
};

class Completeness : public ApplyCalTest, public ::testing::WithParamInterface<MissingRow> {};

// Each row leaves out a step and expects either a refusal or a question. When the outcome is not
// Applied, the type word, the terms, the panels and the log must be as they were before the click.
TEST_P(Completeness, AsksOrRefusesBeforeAnyChange) {
  const MissingRow& r = GetParam();
  ApplyCalSelections s;
  s.kind = r.kind;
  s.LoadDone = r.load;
  s.ShortDone = r.shortDone;
  s.OpenDone = r.open;
  s.IsoDone = r.iso;
  s.ThruDone = r.thru;
  // A value that is not the default, so that a word cleared or replaced too early shows up.
  Cal().CalTypeWord = "both";
  scripted.AnswerMsgBox(r.answer ? r.answer : ui::vbOK);
  const double ett0 = Cal().ErrorTerms.ETTRe()[3];

  EXPECT_EQ(ApplyCal(s), r.result);
  // Guards the index below. Only the first prompt is compared, since that is the one about
  // completeness.
  ASSERT_GE(scripted.Shown().size(), 1u);
  EXPECT_EQ(scripted.Shown()[0].prompt, r.message);
  EXPECT_EQ(scripted.Shown()[0].title, "Apply Calibration");
  EXPECT_EQ(scripted.Shown()[0].style, r.style);
  if (r.result != ApplyCalResult::Applied) {
    EXPECT_FALSE(Cal().CalOn);
    EXPECT_EQ(Cal().CalTypeWord, "both");
    EXPECT_EQ(Cal().ErrorTerms.ETTRe()[3], ett0);
    EXPECT_TRUE(panels.empty());
    EXPECT_FALSE(fs::exists(dataDir / "0007-log.txt"));
  } else {
    EXPECT_TRUE(Cal().CalOn);
  }
}

// A missing standard or through is refused outright, while missing isolation can be accepted by
// the user. The S21 rows leave load, short and open undone as well; s21NoIsoAccepted still
// applies, which shows that this kind does not need them.
INSTANTIATE_TEST_SUITE_P(
    Rows, Completeness,
    ::testing::Values(
        MissingRow{"s11NoOpen", CalKind::S11, true, true, false, true, true,
                   "S11 Calibration Not Complete", ui::vbExclamation, 0, ApplyCalResult::Incomplete},
        MissingRow{"s11s21NoThru", CalKind::S11S21, true, true, true, true, false,
                   "Calibration Not Complete", ui::vbExclamation, 0, ApplyCalResult::Incomplete},
        MissingRow{"s11s21NoIsoDeclined", CalKind::S11S21, true, true, true, false, true,
                   "Isolation Not Done. Continue?", ui::vbYesNo, ui::vbNo, ApplyCalResult::Declined},
        MissingRow{"unknownThruNoLoad", CalKind::UnknownThru, false, true, true, true, true,
                   "Calibration Not Complete", ui::vbExclamation, 0, ApplyCalResult::Incomplete},
        MissingRow{"insertableNoShort", CalKind::Insertable, true, false, true, true, true,
                   "Calibration Not Complete", ui::vbExclamation, 0, ApplyCalResult::Incomplete},
        MissingRow{"s21NoThru", CalKind::S21, false, false, false, true, false,
                   "Through Cal Not Done", ui::vbExclamation, 0, ApplyCalResult::Incomplete},
        MissingRow{"s21NoIsoDeclined", CalKind::S21, false, false, false, false, true,
                   "Isolation Not Done. Continue?", ui::vbYesNo, ui::vbNo, ApplyCalResult::Declined},
        MissingRow{"s21NoIsoAccepted", CalKind::S21, false, false, false, false, true,
                   "Isolation Not Done. Continue?", ui::vbYesNo, ui::vbYes, ApplyCalResult::Applied}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike S21 and S11S21, this kind has other ways to settle its isolation, so no question may
// appear; OwnIsolation checks which values it then uses.
TEST_F(ApplyCalTest, TwoPortKindWithoutIsolationAppliesWithoutAsking) {
  ApplyCalSelections s = AllDone(CalKind::Insertable);
  s.IsoDone = false;
  EXPECT_EQ(ApplyCal(s), ApplyCalResult::Applied);
  EXPECT_TRUE(scripted.Shown().empty());
}

// The terms start with an isolation of 1e-5, so the zero expected here must have been written by
// ApplyCal. The through tracking must come out unchanged.
TEST_F(ApplyCalTest, S21WithoutIsolationZeroesIt) {
  ApplyCalSelections s = AllDone(CalKind::S21);
  s.IsoDone = false;
  scripted.AnswerMsgBox(ui::vbYes);
  const double thru = Cal().ErrorTerms.ETTRe()[4];
  ASSERT_EQ(ApplyCal(s), ApplyCalResult::Applied);
  EXPECT_EQ(Cal().ErrorTerms.EXRe()[4], 0);
  EXPECT_EQ(Cal().ErrorTerms.ETTRe()[4], thru);
}

// ---------------------------------------------------------------------------
// The isolation of a two-port calibration is its own. An earlier calibration
// of the session leaves its flags (an isolation kept fixed, the isolation
// model on) and its stored isolation D, D' behind; the new calibration
// solves with what its own steps measured, and the sweep, which updates the
// isolation in use from the same terms and flags, gets the same. A
// calibration file keeps the terms but not the kept-isolation flag: read
// back in a later session the sweep takes D, D', which are again this
// calibration's own.

struct IsolationRow {
  const char* name;
  CalKind kind;
  bool isoDone;  // the kind's isolation step ran in this calibration
  // want holds right after ApplyCal and during the sweep, while the kept-isolation flag is as
  // ApplyCal left it; readBack holds once that flag is clear, as after loading a file.
  enum class Want { Measured, Stored, None } want, readBack;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const IsolationRow& r, std::ostream* os) { *os << r.name; }

class OwnIsolation : public ApplyCalTest, public ::testing::WithParamInterface<IsolationRow> {};

// Seeds the flags and stored isolation of an earlier calibration, applies the new one, then runs
// the sweep's update twice, first with the flag ApplyCal left and then with it clear, comparing
// both directions each time.
TEST_P(OwnIsolation, IsTheCalibrationsOwnAndTheSweepsToo) {
  const IsolationRow& r = GetParam();
  CalibrationState& c = Cal();
  ErrorTermTable& t = c.ErrorTerms;
  // EX, EX' hold the isolation step's reading (FillStepData) when it ran,
  // else what an earlier calibration left there; D, D' the insertable
  // kind's load-step reading, or an earlier calibration's.
  const double measured = t.EXRe()[0], stored = 3e-3;
  // The stored pair is 0.003 - 0.003i and the measured one 0.00001 + 0i, so they differ from each
  // other and from zero in the real part, and a mix-up cannot pass.
  for (int i = 0; i < kPoints; ++i) {
    t.EXStoredRe()[i] = t.EXStoredRevRe()[i] = stored;
    t.EXStoredIm()[i] = t.EXStoredRevIm()[i] = -stored;
  }
  c.FixedIsolation = true;  // an earlier calibration's isolation step
  // An earlier S11 + S21 calibration's model, unless this calibration's
  // isolation step ran: it set the flag from the unticked box.
  c.EnhancedIsolation = r.isoDone ? 0 : 1;
  ApplyCalSelections s = AllDone(r.kind);
  s.IsoDone = r.isoDone;
  if (r.kind == CalKind::UnknownThru) scripted.AnswerMsgBox(ui::vbYes);  // the length estimate

  ASSERT_EQ(ApplyCal(s), ApplyCalResult::Applied);

  // Turns a row's expectation into the complex value to compare with; None means zero.
  auto value = [&](IsolationRow::Want w) {
    return w == IsolationRow::Want::Measured ? std::complex(measured, 0.0)
           : w == IsolationRow::Want::Stored ? std::complex(stored, -stored)
                                             : std::complex(0.0, 0.0);
  };
  const std::complex<double> want = value(r.want), readBack = value(r.readBack);
  EXPECT_EQ(c.EnhancedIsolation, 0);
  for (int i = 0; i < kPoints; ++i) {
    SCOPED_TRACE(i);
    // UpdateIsolationTerms counts points from 1, the arrays from 0.
    const auto p = static_cast<int16_t>(i + 1);
    EXPECT_EQ(std::complex(t.EXRe()[i], t.EXIm()[i]), want);
    EXPECT_EQ(std::complex(t.EXRevRe()[i], t.EXRevIm()[i]), want);
    // The sweep's update before each point's correction.
    UpdateIsolationTerms(t, c.EnhancedIsolation, c.FixedIsolation, 0.3, 0.1, -0.2, 0.4, p);
    // The sweep's update must leave the isolation as the solver had it; otherwise the correction
    // would run with another isolation than the one its terms were solved for.
    EXPECT_EQ(std::complex(t.EXRe()[i], t.EXIm()[i]), want);
    EXPECT_EQ(std::complex(t.EXRevRe()[i], t.EXRevIm()[i]), want);
    // The same terms read back in a session whose flag is clear.
    UpdateIsolationTerms(t, c.EnhancedIsolation, false, 0.3, 0.1, -0.2, 0.4, p);
    // This pass has to come last for each point, because the update overwrites the isolation in
    // use. For insertableMeasured it changes from 0.00001 to 0.003 - 0.003i, and the earlier
    // checks would then fail.
    EXPECT_EQ(std::complex(t.EXRe()[i], t.EXIm()[i]), readBack) << "read back";
    EXPECT_EQ(std::complex(t.EXRevRe()[i], t.EXRevIm()[i]), readBack) << "read back";
  }
}

// Only the insertable kind may end with the seeded stored pair, since its load step supplies it.
// Where readBack is Measured or None for the other kinds, ApplyCal must have replaced the earlier
// calibration's stored values, or the read-back check would find 0.003 again.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OwnIsolation,
    ::testing::Values(
        // Read back, its load step (loads on both ports), also its own.
        IsolationRow{"insertableMeasured", CalKind::Insertable, true, IsolationRow::Want::Measured,
                     IsolationRow::Want::Stored},
        IsolationRow{"insertableLoadStep", CalKind::Insertable, false, IsolationRow::Want::Stored,
                     IsolationRow::Want::Stored},
        IsolationRow{"nonInsertableMeasured", CalKind::NonInsertable, true,
                     IsolationRow::Want::Measured, IsolationRow::Want::Measured},
        // Its steps store no isolation of their own: none, as the response
        // kind takes it.
        IsolationRow{"nonInsertableNone", CalKind::NonInsertable, false, IsolationRow::Want::None,
                     IsolationRow::Want::None},
        IsolationRow{"unknownThruMeasured", CalKind::UnknownThru, true,
                     IsolationRow::Want::Measured, IsolationRow::Want::Measured},
        IsolationRow{"unknownThruNone", CalKind::UnknownThru, false, IsolationRow::Want::None,
                     IsolationRow::Want::None}),
    [](const auto& info) { return std::string(info.param.name); });

// The selections are complete, so the demo flag alone causes the refusal. The message box has an
// empty title, unlike the other prompts of Apply Cal.
TEST_F(ApplyCalTest, DemoModeRefuses) {
  Link().DemoActive = true;
  scripted.AnswerMsgBox(ui::vbOK);
  EXPECT_EQ(ApplyCal(AllDone(CalKind::S11)), ApplyCalResult::DemoRefused);
  ASSERT_EQ(scripted.Shown().size(), 1u);
  EXPECT_EQ(scripted.Shown()[0].prompt,
            "This function is not available in demo mode. Using default calibration.");
  EXPECT_EQ(scripted.Shown()[0].title, "");
  EXPECT_FALSE(Cal().CalOn);
}

// While a calibration step is running, the click only sets the abort request. It must neither
// prompt nor apply, even though the selections are complete.
TEST_F(ApplyCalTest, ClickDuringAStepOnlyRequestsTheAbort) {
  ApplyCalSelections s = AllDone(CalKind::S11);
  s.CalStepRunning = true;
  EXPECT_EQ(ApplyCal(s), ApplyCalResult::AbortRequested);
  EXPECT_TRUE(CalWindow().CalAbortRequested);
  EXPECT_TRUE(scripted.Shown().empty());
  EXPECT_FALSE(Cal().CalOn);
}

// Some flags are set and others left clear, so a flag copied into the wrong field is noticed. The
// isolation tick comes from the argument, not from the window state.
TEST_F(ApplyCalTest, SelectionsComeFromTheWindowState) {
  CalWindow().LoadDone = true;
  CalWindow().ThruDone = true;
  CalWindow().CalStepRunning = true;
  const ApplyCalSelections s = SelectionsFromCalWindow(CalKind::NonInsertable, true);
  EXPECT_EQ(s.kind, CalKind::NonInsertable);
  EXPECT_TRUE(s.enhancedIsolationTicked);
  EXPECT_TRUE(s.LoadDone && s.ThruDone && s.CalStepRunning);
  EXPECT_FALSE(s.ShortDone || s.OpenDone || s.IsoDone);
}

// ---------------------------------------------------------------------------
// The log line: fields, then the time at the next 14-column print zone.

TEST_F(ApplyCalTest, LogLineLayout) {
  // A status other than the "Sweep Off" of SetUp shows that the line takes the text in force at
  // the time of the click.
  Sweep().SweepStatusText = "SWEEP ON";
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The "%x" form is eight characters long in the C locale, such as 01/31/25, which gives the head
  // its 42 characters.
  std::strftime(date, sizeof date, "%x", &local);

  ASSERT_EQ(ApplyCal(AllDone(CalKind::S11)), ApplyCalResult::Applied);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string head = std::string("Cal complete: S11 Cal - SWEEP ON. ") + date;
  // "Cal complete: S11 Cal - SWEEP ON. " is 34 columns; a date of 8 ends at
  // column 42, so the time starts at column 43, the fourth zone.
  const size_t zone = (head.size() / 14 + 1) * 14;
  ASSERT_EQ(lines[0].substr(0, head.size()), head);
  // The zone index counts from 0 and lies past the end of the head, so there is at least one
  // space. A head of 42 characters gives 42 / 14 + 1 = 4 zones, so the time starts at index 56
  // after 14 spaces.
  EXPECT_EQ(lines[0].substr(head.size(), zone - head.size()), std::string(zone - head.size(), ' '));
  // A time "hh:mm:ss" and nothing after it.
  const std::string time = lines[0].substr(zone);
  ASSERT_EQ(time.size(), 8u) << lines[0];
  // Indexes 2 and 5 are the ones that leave a remainder of 2, and they hold the colons; the others
  // must be digits.
  for (size_t i = 0; i < time.size(); ++i)
    EXPECT_TRUE(i % 3 == 2 ? time[i] == ':' : std::isdigit(static_cast<unsigned char>(time[i])))
        << lines[0];
}

// The log writer has to create the folder again by itself, and a missing folder must not lead to a
// message box.
TEST_F(ApplyCalTest, MissingDataFolderIsCreatedForTheLog) {
  fs::remove_all(dataDir);
  ASSERT_EQ(ApplyCal(AllDone(CalKind::S11)), ApplyCalResult::Applied);
  EXPECT_EQ(LogLines().size(), 1u);
  EXPECT_TRUE(scripted.Shown().empty());
}

// ---------------------------------------------------------------------------
// All or nothing.

struct PreviousCal {
  // Full copies of the terms and readings, held on the heap, for a comparison value by value after
  // an attempt that failed.
  std::unique_ptr<ErrorTermTable> terms;
  std::unique_ptr<MeasuredStandardsArrays> measured;
  std::array<PointArray, 4> facNorm;
};

// An S11 calibration in force before the click, with distinct backup values.
PreviousCal InstallPreviousS11() {
  // Builds the calibration that must survive and returns a snapshot of it. A test that alters
  // readings has to do so before this call, or the snapshot will not match what ApplyCal is given.
  CalibrationState& c = Cal();
  c.CalOn = c.CalS11 = true;
  c.CalTypeWord = "S11";
  c.EnhancedIsolation = 0;
  // Each value encodes its place: array 2, point 3 holds 1002.03. A backup that was overwritten,
  // even in part, or copied to another array is therefore noticed.
  for (int k = 0; k < kBackupArrays; ++k)
    for (int i = 0; i < kPoints; ++i) c.ErrorTermsBackup[k][i] = 1000 + k + 0.01 * i;
  // Starts at 500 MHz, whereas the sweep plan starts at 1 GHz, so a plan replaced by the new
  // calibration's would show.
  c.CalPlan = {5e8, 1.5e9, 1e8, kPoints};
  for (int k = 0; k < 4; ++k) PointReaders().FacNormPoint[k].fill(0.5 + k);
  return {std::make_unique<ErrorTermTable>(c.ErrorTerms),
          std::make_unique<MeasuredStandardsArrays>(c.MeasuredStandards),
          PointReaders().FacNormPoint};
}

// Callers must set LoadDone and ThruDone in the window state beforehand, as the last check expects
// them still set. A failing ASSERT ends only this helper, and the calling test goes on. Values are
// compared exactly, because the old calibration must come back unchanged and not be solved again.
void ExpectPreviousInForce(const PreviousCal& before) {
  const CalibrationState& c = Cal();
  EXPECT_TRUE(c.CalOn && c.CalS11);
  EXPECT_FALSE(c.CalS21 || c.CalS11S21 || c.Cal12Term || c.CalUnknownThru);
  EXPECT_EQ(c.CalTypeWord, "S11");
  EXPECT_EQ(c.EnhancedIsolation, 0);
  EXPECT_EQ(c.CalPlan.CalFreqStart, 5e8);
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 0; i < kPoints; ++i) {
      ASSERT_EQ(c.ErrorTerms[k][i], (*before.terms)[k][i]) << "term " << k << " point " << i;
      ASSERT_EQ(c.ErrorTermsBackup[k][i], 1000 + k + 0.01 * i);
    }
  for (int i = 0; i < kPoints; ++i) {
    ASSERT_EQ(c.MeasuredStandards.MeasThruS11Re[i], before.measured->MeasThruS11Re[i]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(PointReaders().FacNormPoint[k][i], before.facNorm[k][i]);
  }
  // The step data are kept, so the user can apply again.
  EXPECT_TRUE(CalWindow().LoadDone && CalWindow().ThruDone);
}

TEST_F(ApplyCalTest, CancelledUnknownThruPromptKeepsThePreviousCalibration) {
  const PreviousCal before = InstallPreviousS11();
  CalWindow().LoadDone = CalWindow().ThruDone = true;
  // The answers are used in this order: No to the estimated length, a cancelled input box for
  // typing one, and OK to the notice that follows. The input box counts in Shown() too, which is
  // why three prompts are expected.
  scripted.AnswerMsgBox(ui::vbNo).AnswerInput(std::nullopt).AnswerMsgBox(ui::vbOK);

  EXPECT_EQ(ApplyCal(AllDone(CalKind::UnknownThru)), ApplyCalResult::Cancelled);
  ASSERT_EQ(scripted.Shown().size(), 3u);
  EXPECT_EQ(scripted.Shown()[2].prompt, kUnknownThruCancelledText);
  ExpectPreviousInForce(before);
  // A cancelled attempt must not reach the steps that follow a success: no panel text, no window
  // reset, no closing of the window, no log line.
  EXPECT_TRUE(panels.empty());
  EXPECT_TRUE(resetKinds.empty());
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(fs::exists(dataDir / "0007-log.txt"));
}

TEST_F(ApplyCalTest, SolverErrorKeepsThePreviousCalibration) {
  // A reading beyond range part-way through the plan: the points before it
  // are solved in place before the fault is raised.
  Cal().MeasuredStandards.MeasOpen1Re[6] = 1e308;
  // Open minus short at this point would be 2e308, above the largest double of about 1.8e308, so
  // the arithmetic overflows. At index 6 of 11, six points have already been solved and must be
  // put back.
  Cal().MeasuredStandards.MeasShort1Re[6] = -1e308;
  const PreviousCal before = InstallPreviousS11();
  CalWindow().LoadDone = CalWindow().ThruDone = true;
  scripted.AnswerMsgBox(ui::vbOK);

  // The insertable kind solves from these open and short readings, so it meets the overflow.
  EXPECT_EQ(ApplyCal(AllDone(CalKind::Insertable)), ApplyCalResult::Failed);
  ASSERT_EQ(scripted.Shown().size(), 1u);
  EXPECT_EQ(scripted.Shown()[0].title, "Apply Calibration");
  // Only the fixed start and end of the message are compared; the reason between them comes from
  // the solver.
  EXPECT_TRUE(scripted.Shown()[0].prompt.starts_with("Calibration not applied: "));
  EXPECT_TRUE(scripted.Shown()[0].prompt.ends_with(" The previous calibration is still in force."));
  ExpectPreviousInForce(before);
  EXPECT_TRUE(panels.empty());
  EXPECT_EQ(closes, 0);
}

}  // namespace

namespace {

// Standards that measured alike (nothing connected): a user who applies
// anyway gets no calibration the correction would divide by zero with, and
// the one in force stays. Every kind Apply Cal asks about.
TEST_F(ApplyCalTest, AlikeStandardsAppliedAnywayAreRefusedForEveryKind) {
  // Module state is not reset between kinds, so each pass writes the readings, the terms and the
  // previous calibration afresh.
  for (CalKind kind : {CalKind::S11, CalKind::S21, CalKind::S11S21, CalKind::Insertable,
                       CalKind::NonInsertable}) {
    SCOPED_TRACE(static_cast<int>(kind));
    MeasuredStandardsArrays& m = Cal().MeasuredStandards;
    ErrorTermTable& t = Cal().ErrorTerms;
    for (int i = 0; i < kPoints; ++i) {
      // The loop over pointers gives the standards of both ports one identical reading, 0.001 +
      // 0i, which leaves the solver no difference to work from.
      for (double* v : {&m.MeasLoad1Re[i], &m.MeasLoad2Re[i], &m.MeasShort1Re[i],
                        &m.MeasShort2Re[i], &m.MeasOpen1Re[i], &m.MeasOpen2Re[i],
                        &m.MeasThruS11Re[i], &m.MeasThruS22Re[i]})
        *v = 0.001;
      for (double* v : {&m.MeasLoad1Im[i], &m.MeasLoad2Im[i], &m.MeasShort1Im[i],
                        &m.MeasShort2Im[i], &m.MeasOpen1Im[i], &m.MeasOpen2Im[i],
                        &m.MeasThruS11Im[i], &m.MeasThruS22Im[i]})
        *v = 0;
      // With no through signal the tracking is zero, the value the correction would divide by.
      t.ETTRe()[i] = t.ETTRevRe()[i] = t.ETTIm()[i] = t.ETTRevIm()[i] = 0;
      t.EXRe()[i] = t.EXRevRe()[i] = t.EXIm()[i] = t.EXRevIm()[i] = 0;
    }
    const PreviousCal before = InstallPreviousS11();
    CalWindow().LoadDone = CalWindow().ThruDone = true;
    // Drops the prompts recorded for the previous kind, so that indexes 0 and 1 below belong to
    // this one.
    scripted.Clear();
    scripted.AnswerMsgBox(ui::vbYes);  // apply anyway
    scripted.AnswerMsgBox(ui::vbOK);

    EXPECT_EQ(ApplyCal(AllDone(kind)), ApplyCalResult::Failed);
    // The question comes first and the refusal second: answering Yes lets the solver try, but does
    // not force a calibration it cannot produce.
    ASSERT_EQ(scripted.Shown().size(), 2u);
    EXPECT_EQ(scripted.Shown()[0].prompt, applycal::kAlikeQuestion);
    EXPECT_TRUE(scripted.Shown()[1].prompt.starts_with("Calibration not applied: "))
        << scripted.Shown()[1].prompt;
    EXPECT_TRUE(scripted.Shown()[1].prompt.ends_with(" The previous calibration is still in force."));
    ExpectPreviousInForce(before);
  }
}

}  // namespace
