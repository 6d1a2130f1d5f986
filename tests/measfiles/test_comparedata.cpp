// The data comparison through its window: uncertainty files read by the two
// file buttons and looked up, the comparison's verdicts, rows and refusals,
// the pages and the results file.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <numbers>

#include "graph/displaycolours.h"
#include "measfiles/CompareDataForm.h"
#include "measfiles_fixture.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "state/calstate.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;
using measfiles::CompareState;

// Expected when a file opens but its keywords do not fit or it holds no entry. It comes in a plain
// OK box with an empty title, while runtime errors come in an exclamation box with a title.
constexpr const char* kContent =
    "Error reading uncertainty file. Check file content. Unable to continue.";

// The worked transmission entry, one field or pair per line.
constexpr const char* kWorkedTrans =
    "[TRANSMISSION]\r\n[RANGEDB]\r\n-100,20\r\n[FREQ]\r\n0.3 6000\r\n[MAGDB]\r\n0.2\r\n"
    "[PHASE]\r\n2\r\n";

// One entry of a kind over every level and frequency, with constants.
std::string Wide(const char* kind, const char* mag, const char* phase) {
  // The band -300 to 100 dB and 0 to 7000 MHz covers each point these tests measure, so the
  // constants alone decide the verdict. mag and phase are texts, not numbers, so that a case can
  // write "0.5dB" or "none" into the file.
  return std::string(kind) + "\r\n[RANGEDB]\r\n-300,100\r\n[FREQ]\r\n0,7000\r\n[MAGDB]\r\n" + mag +
         "\r\n[PHASE]\r\n" + phase + "\r\n";
}
std::string Budget(const char* mag, const char* phase) {
  // Both kinds are needed for a full comparison: S11 is judged by a reflection entry and S21 by a
  // transmission entry. With one kind missing, the rows of the other end in "No budget".
  return Wide("[REFLECTION]", mag, phase) + Wide("[TRANSMISSION]", mag, phase);
}

// Gives each test a fresh window over reset state. A typical test fills the plan, data and memory
// with Measurement, loads a budget through a file button, clicks Command3 and reads the rows, the
// page and the dialogs shown. Command3 refuses to run if the measurement or the instrument budget
// is missing.
class CompareData : public kxtest::MeasFilesTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before a widget is built, so this comes before the form.
    kxtest::App();
    // Points KX52_DATA_DIR at this test's own folder before the Cal kits folder is asked for and
    // the window is built.
    MeasFilesTest::SetUp();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<DisplayColourState>();
    fs::create_directories(platform::paths::CalKitsFolder());
    form = std::make_unique<CompareDataForm>();
  }
  void TearDown() override {
    // The window goes while its data folder still exists. Left to the fixture's destructor, it
    // would outlive the folder that the base class removes.
    form.reset();
    MeasFilesTest::TearDown();
  }

  // A file in the Cal kits folder, chosen in the open dialog of `button`.
  void Load(QPushButton* button, const std::string& text, const char* name = "u.dat") {
    // Under the default name a second Load overwrites the first file. That does no harm, because
    // the entries already read are held in form->State.
    const fs::path p = platform::paths::CalKitsFolder() / name;
    kxtest::WriteBytes(p, text);
    // The answer must be queued before the click, since click() runs the handler, and with it the
    // dialog, before it returns. A disabled button ignores click(), so Command2 loads nothing
    // while Check1 is ticked.
    ui.backend.AnswerOpenFile(p.string());
    button->click();
  }

  // A plan of n points from 1 MHz in 1 MHz steps, a full calibration, each
  // parameter's corrected value at every point `value(param, point)`, and
  // the memory traces holding `ref(param, point)` as a memory load leaves them.
  template <class F, class G>
  void Measurement(int n, F value, G ref) {
    // Point k lies at k MHz. The functions get the parameter counted from 0 (S11, S21, S12, S22)
    // and the point counted from 1. n may not exceed 10001, the length of the data arrays.
    SweepPlanState& p = Plan();
    p.NumPoints = n;
    p.FreqStart = 1e6;
    p.FreqStep = 1e6;
    Cal().Cal12Term = true;
    CorrectedDataState& d = CorrectedData();
    // The order of these pointers must match params and graphs 1 to 4, because the loop uses g - 1
    // as the index into each of them.
    std::array<double, 10001>* re[4] = {&d.S11Re, &d.S21Re, &d.S12Re, &d.S22Re};
    std::array<double, 10001>* im[4] = {&d.S11Im, &d.S21Im, &d.S12Im, &d.S22Im};
    const char* params[4] = {"S11", "S21", "S12", "S22"};
    for (int g = 1; g <= 4; ++g) {
      GraphSettings& s = Graphs().GraphSetup(g);
      // The comparison refuses to run unless each graph's memory is valid and holds that graph's
      // own parameter.
      s.MemoryParameter = params[g - 1];
      s.MemoryValid = true;
      // An endless range keeps each plan frequency inside the reference. With finite ends, points
      // beyond them are marked as outside and not judged.
      s.MemoryFromHz = -std::numeric_limits<double>::infinity();  // as from a sweep
      s.MemoryToHz = std::numeric_limits<double>::infinity();
      for (int k = 1; k <= n; ++k) {
        const std::complex<double> v = value(g - 1, k), r = ref(g - 1, k);
        (*re[g - 1])[k - 1] = v.real();
        (*im[g - 1])[k - 1] = v.imag();
        // The memory counts points from 1, with 1 for the real and 2 for the imaginary part, while
        // the corrected arrays above count from 0.
        Graphs().MemoryData(g, k, 1) = r.real();
        Graphs().MemoryData(g, k, 2) = r.imag();
      }
    }
    Graphs().MemoryHasData = true;
  }
  // Memory equal to the corrected data.
  template <class F>
  void Measurement(int n, F value) {
    // The same function on both sides makes the magnitude and phase differences exactly 0.
    Measurement(n, value, value);
  }
  static std::complex<double> Spread(int p, int k) {
    // The magnitude tells the parameters apart (0.05, 0.25, 0.45, 0.65) and the phase tells the
    // points apart. Point 1 gives 37 - 180 = -143 degrees and point 10 gives 370 % 360 - 180 =
    // -170. As 37 and 360 share no factor, phases repeat only after 360 points.
    return std::polar(0.05 + 0.2 * p, (k * 37 % 360 - 180) * std::numbers::pi / 180);
  }

  // Message boxes only: the file dialogs are left out here but do count in backend.Shown().
  std::vector<std::string> Messages() const { return ui.backend.ShownMessages(); }

  std::unique_ptr<CompareDataForm> form;
};

// --- Uncertainty files and lookups ---------------------------------------------

struct LookupCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::string file;
  bool refl;       // reflection table (else transmission)
  double f;        // Hz
  double re, im;   // the value whose level selects the entry
  // What the lookup must hand back. Where no entry applies these are the fallback values 200 dB
  // and 360 degrees.
  float mag, phase;
  bool found;
};

// Levels are 20 log10 of the magnitude: 10 gives 20 dB, the top of the worked entry, and still
// matches, while 10.001 lies just above it. A polynomial runs in the level without its sign. At
// -20 dB the magnitude is 0.05 + 0.002 * 20 + 0.0001 * 400 = 0.13 and the phase 0.5 + 0.02 * 20 +
// 0.001 * 400 = 1.3.
const LookupCase kLookups[] = {
    {"WorkedEntryAtItsTopCorner", kWorkedTrans, false, 6e9, 10, 0, 0.2f, 2, true},
    {"WorkedEntryAtItsLowestBandEdge", kWorkedTrans, false, 0.3e6, 0, 1, 0.2f, 2, true},
    {"WorkedEntryIsNoReflectionEntry", kWorkedTrans, true, 1e9, 1, 0, 200, 360, false},
    {"BelowTheBand", kWorkedTrans, false, 0.3e6 - 1, 1, 0, 200, 360, false},
    {"AboveTheRange", kWorkedTrans, false, 1e9, 10.001, 0, 200, 360, false},
    {"PolynomialAtMinus20dB",
     "[REFLECTION]\r\n[RANGEDB]\r\n-60,0\r\n[FREQ]\r\n1,10\r\n[MAGDB]\r\n[POLY]\r\n0.05\r\n0.002\r\n"
     "0.0001\r\n[PHASE]\r\n0.5 0.02 0.001\r\n",
     true, 5e6, 0, -0.1, 0.13f, 1.3f, true},
    // "[POLY]" after [PHASE] reads as phase c0 = 0; 0.5 and 0.02 become c1
    // and c2; 0.001 is skipped between entries.
    {"StrayPolyAfterPhase",
     "[REFLECTION]\r\n[RANGEDB]\r\n-60,0\r\n[FREQ]\r\n1,10\r\n[MAGDB]\r\n[POLY]\r\n0.05,0.002,"
     "0.0001\r\n[PHASE]\r\n[POLY]\r\n0.5,0.02,0.001\r\n",
     true, 5e6, 0.1, 0, 0.13f, 0 + 0.5f * 20 + 0.02f * 400, true},
    {"FirstOfOverlappingEntriesWins",
     Wide("[REFLECTION]", "0.3", "3") + Wide("[REFLECTION]", "0.1", "1"), true, 1e6, 0.5, 0.5,
     0.3f, 3, true},
    // A lower-case keyword is free text: its entry is skipped whole.
    {"LowerCaseEntrySkipped", Wide("[reflection]", "0.7", "7") + Wide("[REFLECTION]", "0.1", "1"),
     true, 1e6, 0.5, 0, 0.1f, 1, true},
    {"QuotedTextHoldsNoKeyword",
     "\"note, [REFLECTION]\",x\r\n" + Wide("[TRANSMISSION]", "0.4", "4"), false, 1e6, 1, 0, 0.4f,
     4, true},
    {"ConstantWithUnitsReadsItsNumber", Wide("[REFLECTION]", "0.5dB", "5"), true, 1e6, 0.5, 0,
     0.5f, 5, true},
    {"NoNumberReadsAsZero", Wide("[REFLECTION]", "0.5", "none"), true, 1e6, 0.5, 0, 0.5f, 0, true},
};

// CompareData already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Lookups : public CompareData, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookups, InstrumentFileGivesTheEntryThatApplies) {
  const LookupCase& c = GetParam();
  Load(form->Command1, c.file);
  ASSERT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_TRUE(form->State.UncertLoaded);
  // Starting from -1 shows that the lookup writes both outputs even when it finds nothing; an
  // untouched value would match no case.
  float mag = -1, phase = -1;
  const bool found = c.refl ? measfiles::GetUncert_Refl(form->State, c.f, c.re, c.im, mag, phase)
                            : measfiles::GetUncert_Trans(form->State, c.f, c.re, c.im, mag, phase);
  EXPECT_EQ(found, c.found);
  // Single-precision coefficients and levels: a few units of 1e-7.
  EXPECT_NEAR(mag, c.mag, 1e-5);
  EXPECT_NEAR(phase, c.phase, 1e-5);
}

// The name function replaces gtest's running numbers, so a failure names its case. The fixture
// turns the '/' in such a name into '_' for its folder.
INSTANTIATE_TEST_SUITE_P(Files, Lookups, ::testing::ValuesIn(kLookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompareData, WorkedTransmissionEntryIsStoredInHertz) {
  Load(form->Command1, kWorkedTrans);
  const CompareState& s = form->State;
  EXPECT_EQ(s.InstTransCount, 1);
  EXPECT_EQ(s.InstReflCount, 0);
  // One entry of either kind is enough for the budget to count as loaded; this file has no
  // reflection entry.
  EXPECT_TRUE(s.UncertLoaded);
  const measfiles::UncertEntry& e = s.InstTransU[0];
  EXPECT_EQ(e.LowLevel, -100);
  EXPECT_EQ(e.HighLevel, 20);
  // Compared exactly: 0.3 MHz must become 300000 Hz with no rounding left over, or a lookup right
  // at the band's edge could miss the entry.
  EXPECT_EQ(e.LowFreq, 300000);
  EXPECT_EQ(e.HighFreq, 6e9);
  EXPECT_FALSE(e.Poly);
  EXPECT_FLOAT_EQ(e.MagConst, 0.2f);
  EXPECT_EQ(e.PhaseConst, 2);
  EXPECT_EQ(platform::controls::BackColour(*form->Command1), DisplayColours().ButtonActiveColour);
  // The dialog opens in the Cal kits folder on the .dat filter.
  const ui::ShownDialog& d = ui.backend.Shown().front();
  EXPECT_EQ(d.kind, ui::ShownDialog::OpenFile);
  EXPECT_EQ(d.file.initialDir, platform::paths::CalKitsFolder().string());
  EXPECT_EQ(d.file.filter, "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|");
  // Filters are counted from 1, so 2 is the dat_files pair.
  EXPECT_EQ(d.file.filterIndex, 2);
}

// A failed read keeps the budget in force and its tables; the instrument
// flag and the button colour say the last read did not complete.
struct FailCase {
  const char* name;
  // Chooses the button: Command1 reads the instrument's file, Command2 the reference's.
  bool instrument;
  std::string file;  // empty: the file does not exist
  // Only the beginning of the box's text is compared with this.
  std::string message;
  int style;
  const char* title;
  bool opened;  // the read got as far as opening the file
};

std::string Entries(int count) {
  std::string t;
  // The constant 0.9 differs from the 0.1 of the good file loaded first, so an entry that slipped
  // into the tables in force would show. A kind holds 20 entries; the 21st raises the subscript
  // error.
  for (int i = 0; i < count; ++i) t += Wide("[REFLECTION]", "0.9", "9");
  return t;
}

// The cases fall into two groups: unfitting content, reported with kContent, and runtime errors,
// reported under the button's own title. The EmptyFile case holds one line end, because an empty
// text here means that no file is written. The level 1e39 is beyond the largest single-precision
// value, about 3.4e38.
const FailCase kFails[] = {
    {"KeywordMissing", true, "[REFLECTION]\r\n[RANGEDB]\r\n-1,1\r\n[MAGDB]\r\n1\r\n", kContent,
     ui::vbOKOnly, "", true},
    {"LowerCaseKeywordInsideAnEntry", true, "[REFLECTION]\r\n[rangedb]\r\n-1,1\r\n", kContent,
     ui::vbOKOnly, "", true},
    {"NoEntryAtAll", true, "free text only\r\n1,2,3\r\n", kContent, ui::vbOKOnly, "", true},
    {"EmptyFile", false, "\r\n", kContent, ui::vbOKOnly, "", true},
    {"EndOfFileInsideAnEntry", true, "[TRANSMISSION]\r\n[RANGEDB]\r\n-1,1\r\n[FREQ]\r\n1\r\n",
     rt::ErrorText(rt::ErrPastEnd), ui::vbExclamation, "Load uncertainty", true},
    {"TwentyFirstEntryOfAKind", true, Entries(21), rt::ErrorText(rt::ErrSubscript),
     ui::vbExclamation, "Load uncertainty", true},
    {"ReferenceEndsInsideAnEntry", false, "[REFLECTION]\r\n[RANGEDB]\r\n",
     rt::ErrorText(rt::ErrPastEnd), ui::vbExclamation, "Load Ref uncertainty", true},
    {"LevelBeyondSingleRange", true,
     "[REFLECTION]\r\n[RANGEDB]\r\n-1,1e39\r\n[FREQ]\r\n0,1\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n1\r\n",
     rt::ErrorText(rt::ErrOverflow), ui::vbExclamation, "Load uncertainty", true},
    {"MissingFile", true, "", rt::ErrorText(rt::ErrFileNotFound), ui::vbExclamation,
     "Load uncertainty", false},
};

class FailedReads : public CompareData, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedReads, KeepTheTablesInForce) {
  const FailCase& c = GetParam();
  QPushButton* button = c.instrument ? form->Command1 : form->Command2;
  // The instrument budget is loaded for the reference cases too, because UncertLoaded follows the
  // instrument's file alone and must stay true when a reference read fails.
  Load(form->Command1, Budget("0.1", "1"), "good.dat");
  if (!c.instrument) Load(form->Command2, Budget("0.1", "1"), "good.dat");
  // A copy, not a reference: the form's own state goes on changing with the next click.
  const CompareState before = form->State;
  ASSERT_TRUE(before.UncertLoaded);
  const fs::path p = platform::paths::CalKitsFolder() / "bad.dat";
  if (!c.file.empty()) kxtest::WriteBytes(p, c.file);
  // Forgets the dialogs of the good loads, so that the two counted below are the open dialog and
  // the error box of the failed read.
  ui.backend.Clear();
  ui.backend.AnswerOpenFile(p.string()).AnswerMsgBox(ui::vbOK);
  button->click();

  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  const ui::ShownDialog& m = ui.backend.Shown()[1];
  EXPECT_EQ(m.prompt.rfind(c.message, 0), 0u) << m.prompt;
  EXPECT_EQ(m.style, c.style);
  EXPECT_EQ(m.title, c.title);
  const CompareState& s = form->State;
  // The flag drops only once an instrument file has been opened. A missing file leaves it set, and
  // so does any failure on the reference side.
  const bool instrumentRead = c.instrument && c.opened;
  EXPECT_EQ(s.UncertLoaded, !instrumentRead);
  EXPECT_EQ(s.InstReflCount, before.InstReflCount);
  EXPECT_EQ(s.InstTransCount, before.InstTransCount);
  EXPECT_EQ(s.RefReflCount, before.RefReflCount);
  EXPECT_EQ(s.RefTransCount, before.RefTransCount);
  EXPECT_EQ((c.instrument ? s.InstReflU : s.RefReflU)[0].MagConst, 0.1f);
  // Unlike the flag, the colour follows the button clicked: a reference file that opens and then
  // fails turns Command2 back as well. With a missing file the button keeps the active colour of
  // the good load.
  EXPECT_EQ(platform::controls::BackColour(*button),
            c.opened ? DisplayColours().ButtonColour : DisplayColours().ButtonActiveColour);
}

INSTANTIATE_TEST_SUITE_P(Files, FailedReads, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompareData, ANewFileReplacesBothKindsOfItsSideOnly) {
  Load(form->Command1, Budget("0.1", "1"));
  Load(form->Command2, Budget("0.2", "2"));
  // Two reflection entries and no transmission entry, so that both an entry left over from the
  // earlier file and a wrong order would be seen.
  Load(form->Command2, Wide("[REFLECTION]", "0.3", "3") + Wide("[REFLECTION]", "0.4", "4"));
  const CompareState& s = form->State;
  EXPECT_EQ(s.RefReflCount, 2);
  EXPECT_EQ(s.RefTransCount, 0);  // not the earlier file's entry
  EXPECT_EQ(s.RefReflU[0].MagConst, 0.3f);
  EXPECT_EQ(s.InstReflCount, 1);
  EXPECT_EQ(s.InstTransCount, 1);
  float mag, phase;
  // With no transmission entry left, the lookup reports failure yet still fills mag and phase with
  // 200 and 360.
  EXPECT_FALSE(measfiles::GetRefUncert_Trans(s, 1e6, 1, 0, mag, phase));
  EXPECT_EQ(mag, 200);
  EXPECT_EQ(phase, 360);
  EXPECT_TRUE(measfiles::GetRefUncert_Refl(s, 1e6, 1, 0, mag, phase));
  EXPECT_FLOAT_EQ(mag, 0.3f);
}

TEST_F(CompareData, MissingCalKitsFolderIsReportedBeforeAnyDialog) {
  Load(form->Command1, Budget("0.1", "1"));
  // Removed only after a good load, so the test can also show that the budget already in force
  // survives.
  fs::remove_all(platform::paths::CalKitsFolder());
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->Command1->click();
  // The first dialog belongs to the good load and the second is the message, so the second click
  // opened no file dialog.
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  const ui::ShownDialog& m = ui.backend.Shown()[1];
  EXPECT_EQ(m.kind, ui::ShownDialog::Message);
  EXPECT_EQ(m.style, ui::vbExclamation);
  EXPECT_EQ(m.title, "Load uncertainty");
  EXPECT_TRUE(form->State.UncertLoaded);
}

TEST_F(CompareData, CancelledDialogChangesNothing) {
  Load(form->Command1, Budget("0.1", "1"));
  // nullopt stands for a dialog closed with Cancel.
  ui.backend.AnswerOpenFile(std::nullopt);
  form->Command1->click();
  EXPECT_TRUE(form->State.UncertLoaded);
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// --- The window ------------------------------------------------------------------

TEST_F(CompareData, LoadStateCaptionsAndTheReferenceBox) {
  EXPECT_EQ(form->windowTitle(), "Compare data");
  EXPECT_EQ(form->Text1Value(), "- no data -\r\n");
  // The two paging buttons stay disabled until a comparison has given them rows, while Command6,
  // the save button, can be used from the start.
  EXPECT_FALSE(form->Command5->isEnabled());
  EXPECT_FALSE(form->Command7->isEnabled());
  EXPECT_TRUE(form->Command6->isEnabled());
  // Rows are counted from 1 through the joined list of the four parameters.
  EXPECT_EQ(form->State.PageRow, 1);
  EXPECT_FALSE(form->State.UncertLoaded);
  EXPECT_EQ(form->Frame1->title(), "Set Measurement Uncertainty");
  EXPECT_EQ(form->Frame2->title(), "Enter heading to add to displayed comparison results");
  EXPECT_EQ(form->Command1->toolTip(),
            "Click to load file holding measurement undetainty definition for this instrument");
  EXPECT_EQ(form->Command2->toolTip(),
            "Click to load file holding measurement undetainty definition for thie reference "
            "measurement");
  EXPECT_EQ(form->Command3->toolTip(), "Click to perform measurement comparison and display results");
  EXPECT_EQ(form->Command4->toolTip(), "Click to close the form and exit");
  EXPECT_TRUE(form->Text2->text().isEmpty());

  // A tick leaves the reference's uncertainty out, so its file button has nothing to do and is
  // disabled. Each click flips the box, so tests that need it ticked click it once.
  form->Check1->click();
  EXPECT_FALSE(form->Command2->isEnabled());
  form->Check1->click();
  EXPECT_TRUE(form->Command2->isEnabled());

  // The window must be shown first: one that was never shown is invisible anyway, and the check
  // after Command4 would prove nothing.
  form->show();
  form->Command4->click();
  EXPECT_FALSE(form->isVisible());
}

// --- Compare -----------------------------------------------------------------------

TEST_F(CompareData, MemoryEqualToTheDataPassesEveryPointUnderAnyBudgetAboveZero) {
  Measurement(5, Spread);
  Load(form->Command1, Budget("0.01", "0.1"));
  form->Check1->click();
  form->Command3->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_TRUE(form->State.AllPassed);
  EXPECT_TRUE(form->Command5->isEnabled());
  EXPECT_TRUE(form->Command7->isEnabled());
  // S22 is checked apart from these three because its rows print the reference's phase uncertainty
  // with two decimals (0.00) where the others print one (0.0).
  for (const auto* rows : {&form->State.S11Rows, &form->State.S21Rows, &form->State.S12Rows})
    for (int k = 0; k < 5; ++k) {
      // dM, dP 0; reference uncertainties 0; totals the instrument's.
      EXPECT_NE((*rows)[k].find("\t\t0.00\t0.00\t0.01\t0.1\t\t0.00\t0.0\t\t0.01\t\t0.1\tPass\r\n"),
                std::string::npos)
          << (*rows)[k];
    }
  for (int k = 0; k < 5; ++k)
    EXPECT_NE(form->State.S22Rows[k].find("\t0.01\t0.1\t\t0.00\t0.00\t\t0.01\t\t0.1\tPass\r\n"),
              std::string::npos)
        << form->State.S22Rows[k];
  // With no heading entered, the space that follows the heading still opens the page.
  EXPECT_EQ(form->Text1Value().rfind(" [Test passed]\r\n\r\nS11 Measurement\r\n", 0), 0u);

  // Constants 0 and 0: nothing is below them.
  Load(form->Command1, Budget("0", "0"));
  form->Command3->click();
  // A difference must be strictly below its total: 0 against a budget of 0 fails.
  EXPECT_FALSE(form->State.AllPassed);
  for (const auto* rows : {&form->State.S11Rows, &form->State.S21Rows, &form->State.S12Rows,
                           &form->State.S22Rows})
    for (int k = 0; k < 5; ++k) EXPECT_EQ((*rows)[k].substr((*rows)[k].size() - 6), "Fail\r\n");
}

// A reference loaded from a file of 2 to 4 MHz onto the plan of 1 to 5 MHz:
// the first and last points hold the file's ends, nothing to judge them by.
// Their rows say so and the comparison has not passed; the rest pass.
TEST_F(CompareData, PointsOutsideALoadedReferenceAreNotJudged) {
  Measurement(5, Spread);
  for (int g = 1; g <= 4; ++g) {
    // Both ends belong to the range: the points at 2 and 4 MHz are judged, and those at 1 and 5
    // MHz (k = 0 and 4) are not.
    Graphs().GraphSetup(g).MemoryFromHz = 2e6;
    Graphs().GraphSetup(g).MemoryToHz = 4e6;
  }
  Load(form->Command1, Budget("0.01", "0.1"));
  form->Check1->click();
  form->Command3->click();
  // A single row that was not judged is enough to keep the comparison from passing, though no row
  // says Fail.
  EXPECT_FALSE(form->State.AllPassed);
  const std::string outside = std::string(measfiles::kOutsideReference) + "\r\n";
  for (const auto* rows : {&form->State.S11Rows, &form->State.S21Rows, &form->State.S12Rows,
                           &form->State.S22Rows})
    for (int k = 0; k < 5; ++k) {
      const std::string& row = (*rows)[k];
      const std::string want = k == 0 || k == 4 ? outside : "Pass\r\n";
      EXPECT_EQ(row.substr(row.size() - want.size()), want) << row;
    }
  Measurement(5, Spread);  // back to a sweep's memory for the other tests
}

// A row as the layout gives it: S11 of 0.1 (-20 dB) at 170 degrees against a
// reference at -170 degrees, and the other way round for S21 (0.5, -6.02 dB).
TEST_F(CompareData, PhaseDifferenceAcross180IsCorrectedOnce) {
  const auto deg = [](double d) { return std::polar(1.0, d * std::numbers::pi / 180); };
  // For S11 the plain difference is 170 - (-170) = 340, which becomes -20 after 360 is taken off.
  // For S21 it is -340, which becomes 20. The two cases cover the correction in both directions.
  Measurement(
      1,
      [&](int p, int) { return p == 0 ? 0.1 * deg(170) : p == 1 ? 0.5 * deg(-170) : deg(0); },
      [&](int p, int) { return p == 0 ? 0.1 * deg(-170) : p == 1 ? 0.5 * deg(170) : deg(0); });
  Load(form->Command1, Budget("0.1", "25"));
  form->Check1->click();
  form->Command3->click();
  EXPECT_EQ(form->State.S11Rows[0],
            "1.00\t\t-20.00\t170.00\t-20.00\t\t-170.00\t\t0.00\t-20.00\t0.10\t25.0\t\t0.00\t0.0\t\t"
            "0.10\t\t25.0\tPass\r\n");
  EXPECT_EQ(form->State.S21Rows[0],
            "1.00\t\t-6.02\t-170.00\t-6.02\t\t170.00\t\t0.00\t20.00\t0.10\t25.0\t\t0.00\t0.0\t\t"
            "0.10\t\t25.0\tPass\r\n");
  // 20 degrees against a 15-degree budget fails.
  Load(form->Command1, Budget("0.1", "15"));
  form->Command3->click();
  // The size of the difference is judged, not its sign: -20 is below 15 as a number, yet the row
  // fails.
  EXPECT_EQ(form->State.S11Rows[0].substr(form->State.S11Rows[0].size() - 6), "Fail\r\n");
  EXPECT_FALSE(form->State.AllPassed);
}

// Both budgets count when the box is clear: root-sum-square totals. A value
// no entry covers shows the lookups' 200 dB and 360 degrees, which judge
// nothing: its row is not judged ("No budget"), whatever its difference,
// and the comparison has not passed.
TEST_F(CompareData, TotalsCombineBothBudgetsAndAValueWithoutABudgetIsNotJudged) {
  Measurement(2, Spread);
  Load(form->Command1, Budget("0.3", "3"));
  Load(form->Command2, Budget("0.4", "4"));
  // The box is still clear here, so both budgets enter: sqrt(0.3² + 0.4²) = 0.5 dB and sqrt(3² +
  // 4²) = 5 degrees.
  form->Command3->click();
  EXPECT_TRUE(form->State.AllPassed);
  EXPECT_NE(form->State.S21Rows[0].find("\t0.30\t3.0\t\t0.40\t4.0\t\t0.50\t\t5.0\tPass\r\n"),
            std::string::npos)
      << form->State.S21Rows[0];

  // No reference file: the reference lookups find nothing.
  auto fresh = std::make_unique<CompareDataForm>();
  // The new window starts without any budget and with the box clear. The old one lives on in
  // `fresh` until the test ends.
  form.swap(fresh);
  Load(form->Command1, Budget("0.3", "3"));
  form->Command3->click();
  EXPECT_FALSE(form->State.AllPassed);
  EXPECT_NE(
      form->State.S11Rows[0].find("\t0.30\t3.0\t\t200.00\t360.0\t\t200.00\t\t360.0\tNo budget\r\n"),
      std::string::npos)
      << form->State.S11Rows[0];
  EXPECT_NE(form->Text1->toPlainText().toStdString().find("[Test failed]"), std::string::npos);
  // Ignoring the reference, the instrument's budget judges alone.
  form->Check1->click();
  form->Command3->click();
  EXPECT_TRUE(form->State.AllPassed);

  // An instrument budget for reflections at 1 MHz only: point 2 (2 MHz) and
  // every transmission have none, though they equal their reference.
  Load(form->Command1,
       "[REFLECTION]\r\n[RANGEDB]\r\n-300,100\r\n[FREQ]\r\n1,1\r\n[MAGDB]\r\n1\r\n[PHASE]\r\n1\r\n");
  form->Command3->click();
  EXPECT_FALSE(form->State.AllPassed);
  // An entry whose lowest and highest frequency are both 1 MHz still covers the point at exactly 1
  // MHz.
  EXPECT_EQ(form->State.S11Rows[0].substr(form->State.S11Rows[0].size() - 6), "Pass\r\n");
  EXPECT_NE(form->State.S11Rows[1].find("\t200.00\t360.0\t\t0.00\t0.0\t\t200.00\t\t360.0\tNo budget\r\n"),
            std::string::npos)
      << form->State.S11Rows[1];
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(form->State.S21Rows[k].substr(form->State.S21Rows[k].size() - 11), "No budget\r\n");
}

// A value that is no number stops the comparison with the runtime's error;
// the rows and the page of the last comparison stay.
TEST_F(CompareData, ComparisonThatFaultsKeepsTheLastResults) {
  Measurement(3, Spread);
  Load(form->Command1, Budget("0.1", "1"));
  form->Check1->click();
  form->Command3->click();
  // Copied before the fault, since the state is compared with it after the second click.
  const CompareState before = form->State;
  const std::string page = form->Text1Value();
  // Index 2 is the last of the three points, so the other values can still be worked out. A fault
  // at one point must leave the earlier results standing as a whole.
  CorrectedData().S12Re[2] = std::nan("");
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->Command3->click();
  const ui::ShownDialog& m = ui.backend.Shown().back();
  // A fault in the comparison is shown as critical, while a failed file read gets an exclamation.
  EXPECT_EQ(m.style, ui::vbCritical);
  EXPECT_EQ(m.title, "Compare data");
  EXPECT_EQ(form->State.S11Rows, before.S11Rows);
  EXPECT_EQ(form->State.S12Rows, before.S12Rows);
  EXPECT_TRUE(form->State.AllPassed);
  EXPECT_EQ(form->Text1Value(), page);
}

struct RefusalCase {
  const char* name;
  // Breaks one or more conditions of a setup that would otherwise run. It gets the form because
  // the budget flag lives in the window, while calibration and graphs are module state.
  void (*spoil)(CompareDataForm&);
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"S11CalibrationOnly",
     [](CompareDataForm&) {
       // A calibration of S11 alone does not count as the full two-port one that the comparison
       // asks for.
       Cal().Cal12Term = false;
       Cal().CalS11 = true;
     },
     measfiles::kNoFullCal},
    {"NoInstrumentFile", [](CompareDataForm& f) { f.State.UncertLoaded = false; },
     measfiles::kNoUncert},
    // The memory refusal names each graph that is not as the comparison
    // reads it.
    {"Graph2MemoryHoldsS12", [](CompareDataForm&) { Graphs().GraphSetup(2).MemoryParameter = "S12"; },
     "Reference measurement (all 4 s-parameter) not loaded into memory or display not set as "
     "expected. Aborting. Graph 2's memory holds S12, not S21."},
    {"Graph4MemoryNotValid", [](CompareDataForm&) { Graphs().GraphSetup(4).MemoryValid = false; },
     "Reference measurement (all 4 s-parameter) not loaded into memory or display not set as "
     "expected. Aborting. Graph 4 holds no memory; it must hold S22."},
    {"Graphs1And3Wrong",
     [](CompareDataForm&) {
       // Two graphs are wrong in different ways, and the message has to name both, in graph order.
       Graphs().GraphSetup(1).MemoryParameter = "S21";
       Graphs().GraphSetup(3).MemoryValid = false;
     },
     "Reference measurement (all 4 s-parameter) not loaded into memory or display not set as "
     "expected. Aborting. Graph 1's memory holds S21, not S11. Graph 3 holds no memory; it must "
     "hold S12."},
    // The checks run in order: the first that fails speaks.
    {"NoCalibrationAndNoFile",
     [](CompareDataForm& f) {
       Cal().Cal12Term = false;
       f.State.UncertLoaded = false;
     },
     measfiles::kNoFullCal},
};

class Refusals : public CompareData, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ChangeNothing) {
  Measurement(3, Spread);
  Load(form->Command1, Budget("0.1", "1"));
  // This must follow Measurement and Load, which would set the spoilt flags right again.
  GetParam().spoil(*form);
  ui.backend.AnswerMsgBox(ui::vbOK);
  form->Command3->click();
  // The open dialog of the Load and then one refusal: when several conditions fail, a single
  // message appears.
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  const ui::ShownDialog& m = ui.backend.Shown()[1];
  EXPECT_EQ(m.prompt, GetParam().message);
  EXPECT_EQ(m.style, ui::vbOKOnly);
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(form->Text1Value(), "- no data -\r\n");
  EXPECT_FALSE(form->Command5->isEnabled());
  EXPECT_TRUE(form->State.S11Rows[0].empty());
}

INSTANTIATE_TEST_SUITE_P(Checks, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The calibration of the unknown-thru method is a full two-port one too.
TEST_F(CompareData, UnknownThruCalibrationIsFullTwoPort) {
  Measurement(1, Spread);
  // Measurement switches the 12-term flag on, so it is cleared afterwards to leave the
  // unknown-thru flag as the only one set.
  Cal().Cal12Term = false;
  Cal().CalUnknownThru = true;
  Load(form->Command1, Budget("0.1", "1"));
  form->Command3->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  // No reference budget is loaded and the box is clear, so the row cannot pass. That it exists at
  // all shows the comparison was not refused.
  EXPECT_FALSE(form->State.S11Rows[0].empty());
}

// --- Pages -------------------------------------------------------------------------

constexpr const char* kDash29 = "-----------------------------";

// Builds the expected column heading of one parameter. After a page up, S12 and S22 have other
// spacing before the total columns, and S22 has one more tab, so pageUp must say which button drew
// the page.
std::string Header(const std::string& p, bool pageUp = false) {
  const bool wide = pageUp && (p == "S12" || p == "S22");
  return p + " Measurement\r\n" + kDash29 + "\r\nFreq (MHz)\t" + p + " Mg\t" + p + " ph\tRef " + p +
         " Mg\tRef " + p + " ph\tDelta Mg\tDelta ph\tU(Mg)\tU(ph)\t         Ref U(Mg)\t" +
         (pageUp && p == "S22" ? "\t" : "") + "Ref U(ph)\t" +
         (wide ? "            Total U(Mg)\t       Total U(ph)"
               : "          Total U(Mg)\t         Total U(ph)") +
         "\t Pass/Fail\r\n" + std::string(322, '-') + "\r\n";
}

// Works on 4 x 101 = 404 passing rows joined into one list: S11 is rows 1 to 101, S21 102 to 202,
// S12 203 to 303 and S22 304 to 404.
class Pages : public CompareData {
 protected:
  void SetUp() override {
    CompareData::SetUp();
    Measurement(101, Spread);
    Load(form->Command1, Budget("0.5", "5"));
    form->Check1->click();
    // The heading is entered before the comparison because the page drawn by Command3 already
    // carries it.
    form->Text2->setText("DUT 7");
    form->Command3->click();
    // A fatal failure in SetUp keeps the test body from running, so no paging test works on
    // missing rows.
    ASSERT_TRUE(form->State.AllPassed);
  }
  // Rows from..to of the 404-row list.
  std::string Rows(int from, int to) const {
    std::string t;
    const std::vector<std::string>* lists[4] = {&form->State.S11Rows, &form->State.S21Rows,
                                                &form->State.S12Rows, &form->State.S22Rows};
    // Row 102 gives list 1, index 0, the first of S21; row 404 gives list 3, index 100, the last
    // of S22.
    for (int r = from; r <= to; ++r) t += (*lists[(r - 1) / 101])[(r - 1) % 101];
    return t;
  }
  static constexpr const char* kTop = "DUT 7 [Test passed]\r\n\r\n";
};

TEST_F(Pages, PageDownAndUpFollowTheRowList) {
  EXPECT_EQ(form->Text1Value(), kTop + Header("S11") + Rows(1, 22));
  // Holds one less than the number of rows drawn: 22 rows stand on the page. Page up depends on
  // this, as it goes back by twice this value.
  EXPECT_EQ(form->State.PageRowsShown, 21);
  form->Command5->click();
  EXPECT_EQ(form->Text1Value(), kTop + Header("S11") + Rows(23, 44));
  form->Command7->click();  // 45 - 42
  // The page starts at row 3, not row 1, since the step back is 2 x 21 and not 2 x 22.
  EXPECT_EQ(form->Text1Value(), kTop + Header("S11", true) + Rows(3, 24));
  form->State.PageRow = 89;
  form->Command5->click();
  EXPECT_EQ(form->Text1Value(),
            kTop + Header("S11") + Rows(89, 101) + "\r\n\r\n" + Header("S21") + Rows(102, 104));
  // Rows 89 to 104 are 16, again stored as one less. A page that runs into the next parameter
  // holds fewer rows than the usual 22, with a second heading in between.
  EXPECT_EQ(form->State.PageRowsShown, 15);
}

TEST_F(Pages, PageUpFromTheFirstPageStartsAgainAtRowOne) {
  // 23 - 42 = -19 lies before the list, so the start is held at row 1.
  form->Command7->click();
  EXPECT_EQ(form->Text1Value(), kTop + Header("S11", true) + Rows(1, 22));
}

TEST_F(Pages, PageUpNearTheEndShowsTheWideS22Header) {
  form->State.PageRow = 405;
  form->State.PageRowsShown = 1;
  form->Command7->click();  // 403, held at 4N - 6 = 398
  EXPECT_EQ(form->Text1Value(), kTop + Header("S22", true) + Rows(398, 404));
  // Seven rows, 398 to 404, stored as 6.
  EXPECT_EQ(form->State.PageRowsShown, 6);
}

TEST_F(Pages, PageDownPastTheEndChangesNothing) {
  form->State.PageRow = 389;
  form->Command5->click();
  const std::string last = form->Text1Value();
  EXPECT_EQ(last, kTop + Header("S22") + Rows(389, 404));
  // After the last page the next row is one past the list, 4 x 101 + 1. Page down takes this as
  // the end.
  EXPECT_EQ(form->State.PageRow, 405);
  // A changed heading would show up in a page drawn again, so the unchanged text proves that the
  // click drew nothing.
  form->Text2->setText("other");
  form->Command5->click();
  EXPECT_EQ(form->Text1Value(), last);
  EXPECT_EQ(form->State.PageRow, 405);
}

// The longest plan: 40004 rows, past the range of a 16-bit row number.
TEST_F(CompareData, PagesReachTheLastRowOfTheLongestPlan) {
  Measurement(10001, Spread);
  // Set after Measurement, which puts the step at 1 MHz. That step would carry the plan to 10001
  // MHz, where the rows have no budget.
  Plan().FreqStep = 0.5e6;  // up to 5001 MHz, inside the budget's band
  Load(form->Command1, Budget("0.5", "5"));
  form->Check1->click();
  form->Command3->click();
  const auto s22 = [&](int from, int to) {
    std::string t;
    // S22 starts at row 3 x 10001 + 1 = 30004, which is index 0 of its list.
    for (int r = from; r <= to; ++r) t += form->State.S22Rows[r - 30004];
    return t;
  };
  form->State.PageRow = 40000;
  form->Command5->click();
  EXPECT_EQ(form->State.PageRow, 40005);
  EXPECT_EQ(form->Text1Value(), " [Test passed]\r\n\r\n" + Header("S22") + s22(40000, 40004));
  form->Command7->click();  // 40005 - 2 * 4
  // 40005 - 8 = 39997 is below the highest start allowed, 4 x 10001 - 6 = 39998, so here the limit
  // does not act.
  EXPECT_EQ(form->Text1Value(),
            " [Test passed]\r\n\r\n" + Header("S22", true) + s22(39997, 40004));
  EXPECT_EQ(form->State.PageRowsShown, 7);
}

// --- Results file ----------------------------------------------------------------

TEST_F(CompareData, ResultsFileByteForByte) {
  // Two points; S21's memory holds 0.5 where the data hold 1 (6.02 dB apart).
  Measurement(
      2, [](int p, int) { return std::complex<double>(p == 0 || p == 3 ? 0.1 : 1, 0); },
      [](int p, int) { return std::complex<double>(p == 0 || p == 3 ? 0.1 : p == 1 ? 0.5 : 1, 0); });
  Load(form->Command1, Budget("0.1", "1"));
  form->Check1->click();
  form->Command3->click();
  form->Text2->setText("Filter FL-3 against lab");
  std::tm now{};
  // std::tm counts years from 1900 and months from 0, so the values here are offsets and not the
  // figures of a calendar.
  now.tm_year = 126;
  now.tm_mon = 11;
  now.tm_mday = 16;
  now.tm_hour = 10;
  now.tm_min = 30;
  now.tm_sec = 5;
  // Holds the program's clock still while `at` lives, so that a time written to the file is the
  // same on each run and the bytes can be compared.
  rt::FixedNowScope at(now);
  const fs::path out = dir / "results.txt";
  ui.backend.AnswerSaveFile(out.string());
  form->Command6->click();
  EXPECT_EQ(kxtest::ReadBytes(out), kxtest::ReadBytes(kxtest::DataFile("compare_results.txt")));
  const ui::ShownDialog& d = ui.backend.Shown().back();
  EXPECT_EQ(d.kind, ui::ShownDialog::SaveFile);
  EXPECT_EQ(d.file.filter, "All Files (*.*)|*.*|text_files(*.txt)|*.txt|");
  EXPECT_EQ(d.file.filterIndex, 2);
  EXPECT_TRUE(d.file.overwritePrompt);
  // Unlike the uncertainty dialogs, the save dialog is given no starting folder.
  EXPECT_EQ(d.file.initialDir, "");
}

TEST_F(CompareData, ResultsAfterAReducedPlanHoldItsRowsOnly) {
  Measurement(201, Spread);
  Load(form->Command1, Budget("0.1", "1"));
  form->Check1->click();
  form->Command3->click();
  // Only the plan shrinks; the data and memory arrays still hold 201 points. The second comparison
  // must therefore take its length from the plan, and rows of the first must not reach the file.
  Plan().NumPoints = 101;
  form->Command3->click();
  const fs::path out = dir / "r.txt";
  ui.backend.AnswerSaveFile(out.string());
  form->Command6->click();
  const std::string bytes = kxtest::ReadBytes(out);
  size_t rows = 0;
  for (size_t at = bytes.find("Pass\r\n"); at != std::string::npos; at = bytes.find("Pass\r\n", at + 1))
    ++rows;
  // 4 x 101 rows. Rows left from the first comparison would raise the count towards 4 x 201 = 804.
  EXPECT_EQ(rows, 404u);
  EXPECT_EQ(bytes.find("\r\n202.00\t"), std::string::npos);
}

TEST_F(CompareData, SaveCancelledWritesNothingAndAFailedSaveSaysSo) {
  ui.backend.AnswerSaveFile(std::nullopt);
  // No comparison has run in this test: the save dialog opens without results, and cancelling it
  // brings up no message.
  form->Command6->click();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  // The parent folder does not exist, so the file cannot be created. The message box needs its own
  // queued answer after the path.
  ui.backend.AnswerSaveFile((dir / "no such folder" / "r.txt").string()).AnswerMsgBox(ui::vbOK);
  form->Command6->click();
  ASSERT_EQ(Messages().size(), 1u);
  const ui::ShownDialog& m = ui.backend.Shown().back();
  EXPECT_EQ(m.style, ui::vbExclamation);
  EXPECT_EQ(m.title, "  directory not found.");
  // A failed save must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(dir / "no such folder"));
}

}  // namespace
