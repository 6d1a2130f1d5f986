// The cal kit selection window and the kit editor, driven through their
// controls with scripted dialogs.
#include <gtest/gtest.h>
#include <sstream>
#include <fstream>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <cmath>
#include <memory>
#include <set>

#include "calibration/CalKitForm.h"
#include "calibration/Calibration.h"
#include "calibration/NewCalKit.h"
#include "calibration/kitfile.h"
#include "calibration/kitvalues.h"
#include "kit_test_support.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/calstate.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "tests/qt_app.h"

namespace {

using namespace kittest;
namespace ui = platform::ui;
namespace fv = filevalues;

// Shared base of the window tests: dialogs are answered from a scripted queue, and the hooks
// towards the calibration and mixer windows write into the fields below, so a test can tell what
// those windows would have been told.
class KitWindows : public DataFolderTest {
 protected:
  static void SetUpTestSuite() {
    kxtest::App();
  }
  void SetUp() override {
    DataFolderTest::SetUp();
    ui_.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
    // Hooks set by an earlier test captured a fixture that is gone by now, so the state is cleared
    // before this fixture installs its own.
    platform::ResetModuleState<CalWindowHooksState>();
    CalWindowHooksState& h = CalWindowHooks();
    // Captures this and reads the field at call time, so a test may set oneKitKind_ after SetUp
    // and still be heard.
    h.OneKitKindSelected = [this] { return oneKitKind_; };
    h.SelectInsertableKind = [this] { ++insertableSelected_; };
    h.ShowKitNames = [this](const std::string& a, const std::string& b) {
      calNames_ = a + "|" + b;
    };
    h.ShowMixerKitName = [this](const std::string& a) { mixerName_ = a; };
  }
  void TearDown() override {
    // A reply still queued means an expected dialog did not appear, which a test that checks just
    // the end state would miss.
    EXPECT_EQ(ui_.backend.PendingReplies(), 0u) << "replies left unused";
    DataFolderTest::TearDown();
  }
  std::vector<ui::ShownDialog> Shown() const { return ui_.backend.Shown(); }
  // sendEvent delivers the key straight to the widget before returning, so neither keyboard focus
  // nor an event loop is needed.
  static void PressEscape(QWidget& w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
  }

  ui::ScriptedScope ui_;
  bool oneKitKind_ = false;
  int insertableSelected_ = 0;
  std::string calNames_, mixerName_;
};

// A short/open kit whose tables step by 10 degrees over 30 MHz at the points
// the derivation reads.
std::string ShortOpenKit() {
  KitText t;
  t.name = "\"Measured SO\"";
  t.shortOpenFlag = "\"True\"";
  // The short steps between points 200 and 201 and the open between points 100 and 101, so reading
  // one table at the other's points would find no phase step.
  t.shortRows = Rows([](int n) { return PhaseRow(StepAt(200, n), n == 201 ? -10 : 0); });
  t.openRows = Rows([](int n) { return PhaseRow(StepAt(100, n), n == 101 ? -10 : 0); });
  return t.Text();
}

// Through rows whose S12 falls by 10 degrees over 30 MHz at points 200, 201.
std::string ThruRows(double s21 = 1) {
  return Rows([=](int n) {
    const double deg = n == 201 ? -10 : 0;
    return Num(StepAt(200, n)) + ",0,0," + Num(s21) + ",0," + Num(std::cos(Rad(deg))) + "," +
           Num(std::sin(Rad(deg))) + ",0,0";
  });
}

// ---------------------------------------------------------------------------
// The selection window.

using SelectionWindow = KitWindows;

TEST_F(SelectionWindow, ShowsBothKitsInBoxUnitsAndFormats) {
  CalKitState& k = CalKit();
  FillKits(k);
  k.Kit1CF1 = 2.9e-25;
  k.Kit2CF3 = 2.4e-46;
  // Table rows count from 0, so 199 and 200 are points 200 and 201. Ten degrees over 30 MHz is a
  // delay of 10 / 360 / 30e6 = 0.926 ns, which at the speed of light is the 277.59 mm expected in
  // Text15.
  for (int r : {199, 200}) {
    k.KitTData(r, 0) = r == 199 ? 1000e6f : 1030e6f;
    k.KitTData(r, 5) = static_cast<float>(std::cos(Rad(r == 199 ? 0 : -10)));
    k.KitTData(r, 6) = static_cast<float>(std::sin(Rad(r == 199 ? 0 : -10)));
  }
  CalKitForm form;
  EXPECT_EQ(form.windowTitle(), "Calibration Kit Parameters");
  EXPECT_EQ(form.Text1->text(), "Port one");
  EXPECT_EQ(form.Text3->text(), "Port two");
  EXPECT_TRUE(form.Option2->isChecked());  // port 1 male
  EXPECT_TRUE(form.Option3->isChecked());  // port 2 female
  EXPECT_EQ(form.Text2->text(), "12.000");
  EXPECT_EQ(form.Text16->text(), "11.000");
  EXPECT_EQ(form.Text8->text(), "22.000");
  EXPECT_EQ(form.Text17->text(), "21.000");
  EXPECT_EQ(form.Text18->text(), "1.4");
  EXPECT_EQ(form.Text19->text(), "0.0");
  EXPECT_EQ(form.Text20->text(), "2.4");
  EXPECT_EQ(form.Text4->text(), "11.00");
  // Coefficients are shown in the box's unit: 2.9e-25 over 1e-27 reads 290.00, and 2.4e-46 over
  // 1e-45 reads 0.24 in Text12.
  EXPECT_EQ(form.Text5->text(), "290.00");
  EXPECT_EQ(form.Text9->text(), "21.00");
  EXPECT_EQ(form.Text12->text(), "0.24");
  EXPECT_EQ(form.Text13->text(), "13.00");
  EXPECT_EQ(form.Text14->text(), "23.00");
  EXPECT_TRUE(form.Check1->isChecked());
  EXPECT_FALSE(form.Check2->isChecked());
  EXPECT_TRUE(form.Check3->isChecked());
  EXPECT_EQ(form.Text15->text(), "277.59");

  k.Kit1LoadTableRead = false;  // the box needs both load flags
  k.KitThruData = false;
  form.ShowKits();
  EXPECT_FALSE(form.Check1->isChecked());
  EXPECT_EQ(form.Text15->text(), "No data");
}

TEST_F(SelectionWindow, ShortOpenKitLoadShowsDerivedOffsetsAtOnce) {
  CalKitForm form;
  ui_.backend.AnswerOpenFile(Write("so.kit", ShortOpenKit()).string());
  form.Command1->click();
  EXPECT_EQ(form.Text1->text(), "Measured SO");
  // A reflection passes the offset twice, so the length is half of what the same phase step means
  // for a through: 277.59 / 2 = 138.793 mm. Both standards carry the same step and so give the
  // same offset.
  EXPECT_EQ(form.Text16->text(), "138.793");
  EXPECT_EQ(form.Text2->text(), "138.793");
  // With measured tables in use the losses read zero, and so do the capacitance coefficients and
  // inductance checked next, instead of the values in the file's model lines.
  for (QLineEdit* box : {form.Text18, form.Text19})
    EXPECT_EQ(box->text(), "0.0") << box->objectName().toStdString();
  for (QLineEdit* box : {form.Text4, form.Text5, form.Text6, form.Text7, form.Text13})
    EXPECT_EQ(box->text(), "0.00") << box->objectName().toStdString();
  EXPECT_TRUE(form.Check4->isChecked());
  EXPECT_EQ(CalKit().Kit1Name, "Measured SO");
  // The other windows learn the names only on Apply.
  EXPECT_EQ(calNames_, "");
  EXPECT_EQ(mixerName_, "");
}

// A row sets the calibration kind in force and whether the kit file has a through; switched is how
// often SelectInsertableKind must have been called.
struct KindSwitch {
  const char* name;
  bool oneKitKind, fileHasThru;
  int switched;
};

// Covers what a port 1 load does to the calibration kind: a one-kit calibration depends on the
// kit's through, so loading a kit without one has to leave that kind.
class PortOneThruResult : public KitWindows, public testing::WithParamInterface<KindSwitch> {};

TEST_P(PortOneThruResult, OnlyAOneKitCalibrationWithoutThroughSwitchesKind) {
  const KindSwitch& c = GetParam();
  oneKitKind_ = c.oneKitKind;
  KitText t;
  if (c.fileHasThru) {
    t.thruFlag = "\"True\"";
    t.thruRows = ThruRows();
  }
  CalKitForm form;
  ui_.backend.AnswerOpenFile(Write("p1.kit", t.Text()).string());
  form.Command1->click();
  EXPECT_EQ(insertableSelected_, c.switched);
  EXPECT_EQ(form.Check3->isChecked(), c.fileHasThru);
  EXPECT_EQ(form.Text15->text(), c.fileHasThru ? "277.59" : "No data");
  // The kit dialog offers the kit filter with kit files preselected.
  const platform::ui::FileDialogOptions& o = ui_.backend.Shown().front().file;
  EXPECT_EQ(o.filter, "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|");
  // The index counts the description and pattern pairs from 1, so 2 is the *.kit pair and not the
  // first one, which lists all files.
  EXPECT_EQ(o.filterIndex, 2);
}

INSTANTIATE_TEST_SUITE_P(CalKitForm, PortOneThruResult,
                         testing::Values(KindSwitch{"oneKitNoThru", true, false, 1},
                                         KindSwitch{"oneKitWithThru", true, true, 0},
                                         KindSwitch{"otherKindNoThru", false, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionWindow, ReachesTheCalibrationWindowThroughItsHooks) {
  // Drops the fixture's recording hooks; from here on the calls reach a real Calibration window,
  // which must exist before the load for its hooks to be in place.
  platform::ResetModuleState<CalWindowHooksState>();  // the window installs its own
  Calibration cal;
  CalKitForm form;
  CalKit().KitThruData = true;  // the one-kit kind needs the kit in force to have a through
  cal.Option7->setChecked(true);
  ui_.backend.AnswerOpenFile(Write("nothru.kit", KitText().Text()).string());
  form.Command1->click();
  // The kit just loaded has no through, so the window has moved from the one-kit choice, Option7,
  // to Option5.
  EXPECT_TRUE(cal.Option5->isChecked());
  form.Text3->setText("Second kit");
  form.Command4->click();
  // The first name comes from the loaded file and the second from the text typed above; both
  // arrive through the Apply click.
  EXPECT_EQ(cal.Text4->text(), "Test kit");
  EXPECT_EQ(cal.Text5->text(), "Second kit");
}

TEST_F(SelectionWindow, PortTwoLoadLeavesTheThroughItsBoxAndLength) {
  CalKitState& k = CalKit();
  FillKits(k);
  CalKitForm form;
  const QString lengthBefore = form.Text15->text();
  // A copy of the table itself, since its flag and length box alone would not show that port 2's
  // load had written over the samples.
  const auto thruBefore = std::make_unique<KitThruTable>(k.KitTData);
  KitText t;
  t.name = "\"Other port\"";
  t.thruFlag = "\"True\"";
  // An S21 of 0.25 makes the file's through differ from one with the default of 1, so the
  // comparison of columns below can notice a table that was replaced.
  t.thruRows = ThruRows(0.25);
  ui_.backend.AnswerOpenFile(Write("p2.kit", t.Text()).string());
  form.Command5->click();
  EXPECT_EQ(form.Text3->text(), "Other port");
  // Port 2's own boxes do take the file's values, which shows that the load was carried out and
  // the through was left alone on purpose.
  EXPECT_EQ(form.Text8->text(), "2.000");
  EXPECT_TRUE(form.Check3->isChecked());
  EXPECT_EQ(form.Text15->text(), lengthBefore);
  EXPECT_TRUE(k.KitThruData);
  EXPECT_TRUE(k.KitTData.column == thruBefore->column);
  EXPECT_EQ(insertableSelected_, 0);
}

// A long kit name shows from its start in the name box.
TEST_F(SelectionWindow, KitNameShowsFromItsStart) {
  CalKitForm form;
  CalKit().Kit1Name = "Typical SMA with data, from the lab's own kit";
  form.ShowKits();
  EXPECT_EQ(form.Text1->cursorPosition(), 0);
  // The width must hold at least the leading words in the box's own font, so the expectation does
  // not depend on the machine's fonts.
  EXPECT_GE(form.Text1->minimumWidth(), form.Text1->fontMetrics().horizontalAdvance("Typical SMA with"));
}

// A Touchstone file chosen as a kit: the runtime's text, then where, with the
// offending item quoted as text, not as the file's raw line.
TEST_F(SelectionWindow, WrongKindOfFileNamesWhereInText) {
  CalKitForm form;
  const std::string touchstone =
      "! measured with a very long comment line that goes on and on\r\n"
      "# MHz S RI R 50\r\n1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\r\n";
  const fs::path file = Write("usercal12.s2p", touchstone);
  ui_.backend.AnswerOpenFile(file.string()).AnswerMsgBox(ui::vbOK);
  form.Command1->click();
  ASSERT_EQ(Shown().size(), 2u);
  const std::string text = Shown()[1].prompt;
  // rfind with position 0 can match at the start alone, so this asks for the message to begin with
  // the error text, the file and the line.
  EXPECT_EQ(text.rfind("Type mismatch (" + file.string() + ", line ", 0), 0u) << text;
  // Characters below 0x20 include the CR and LF that end the file's lines; one of them here would
  // mean raw file text had been copied into the message.
  for (const char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << text;
  // The first line of the file has 60 characters. With the fixed words, 15 before the path and 7
  // after it, that makes 82, so a message quoting the whole line goes over the limit.
  EXPECT_LT(text.size(), file.string().size() + 80) << text;
}

TEST_F(SelectionWindow, RefusedLoadIsReportedAndChangesNothing) {
  CalKitState& k = CalKit();
  FillKits(k);
  // Gives port 2 a load table in force, so that the refused load has something to lose.
  k.Kit2LoadData = k.Kit2LoadTableRead = true;
  const auto before = std::make_unique<CalKitState>(k);
  CalKitForm form;
  KitText t;
  t.loadFlag = "\"True\"";
  // The load section starts properly and then ends, so the reader fails after it has already taken
  // in the name and model. Those values must not reach the port.
  t.loadRows = "1,0,0\r\n";  // 200 rows missing
  ui_.backend.AnswerOpenFile(Write("short.kit", t.Text()).string()).AnswerMsgBox(ui::vbOK);
  form.Command5->click();
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown()[1].title, "Check kit data. P2 Load kit");
  // The title names port 2 because Command5 loads that port; the message style is a warning
  // without a choice.
  EXPECT_EQ(Shown()[1].style, ui::vbExclamation);
  EXPECT_NE(Shown()[1].prompt.find("short.kit"), std::string::npos);
  ExpectSameKits(k, *before);
  EXPECT_TRUE(form.Check2->isChecked());
  EXPECT_EQ(form.Text3->text(), "Port two");

  // A cancelled dialog is no failure: nothing shown, nothing changed.
  ui_.backend.AnswerOpenFile(std::nullopt);
  form.Command1->click();
  // The third dialog is the cancelled file dialog itself; a message about the cancel would make
  // four.
  EXPECT_EQ(Shown().size(), 3u);
  ExpectSameKits(k, *before);
}

// Follows typed text through to the kits in force: box units become base units, delays are worked
// out again from offsets, and text that is no number counts as zero. Names then go out through the
// hooks.
TEST_F(SelectionWindow, ApplyTakesTheBoxesNotTheLossesAndTellsTheOtherWindows) {
  CalKitState& k = CalKit();
  FillKits(k);
  CalKitForm form;
  form.Text1->setText("Kit A");
  form.Text16->setText("2,5");  // the comma ends the number
  form.Text2->setText("7.5");
  form.Text4->setText("");
  // The box is in units of 1e-27, so 290 stands for the 2.9e-25 expected below.
  form.Text5->setText("290");
  form.Text13->setText("2");
  form.Text18->setText("9.9");  // losses are shown, never applied
  form.Option1->setChecked(true);
  form.Check1->setChecked(false);
  form.Check3->setChecked(false);
  form.Text3->setText("Kit B");
  // Exponents are accepted in typed numbers: 1.5E1 is 15 mm, stored as 0.015 m.
  form.Text17->setText("1.5E1");
  form.Text12->setText("-3");
  form.Text14->setText("abc");
  form.Option4->setChecked(true);
  form.Command4->click();

  EXPECT_EQ(k.Kit1Name, "Kit A");
  EXPECT_EQ(k.Kit1Koff2, 0.002f);
  // The delay is not typed anywhere; it follows the offset. Two millimetres over the speed of
  // light is about 6.67 ps.
  EXPECT_EQ(k.Kit1ShortDelay, KitOffsetValue(0.002f / 299792458.0));
  EXPECT_EQ(k.Kit1Koff, 0.0075f);
  EXPECT_EQ(k.Kit1OpenDelay, KitOffsetValue(0.0075f / 299792458.0));
  EXPECT_EQ(k.Kit1CF0, 0);
  EXPECT_DOUBLE_EQ(k.Kit1CF1, 2.9e-25);
  EXPECT_DOUBLE_EQ(k.Kit1ShortL, 2e-12);
  // Still the loss from before, although Text18 was changed to 9.9.
  EXPECT_EQ(k.Kit1OffLoss1, KitOffsetValue(1.4));
  EXPECT_FALSE(k.Kit1Male);
  // One box stands for two flags: unticking it clears the use of the table as well as the mark
  // that a table was read.
  EXPECT_FALSE(k.Kit1LoadData);
  EXPECT_FALSE(k.Kit1LoadTableRead);
  EXPECT_FALSE(k.KitThruData);
  EXPECT_EQ(k.Kit2Name, "Kit B");
  EXPECT_EQ(k.Kit2Koff2, 0.015f);
  EXPECT_DOUBLE_EQ(k.Kit2CF3, -3e-45);
  // The text abc has no leading number and is read as 0.
  EXPECT_EQ(k.Kit2ShortL, 0);
  EXPECT_TRUE(k.Kit2Male);
  EXPECT_EQ(calNames_, "Kit A|Kit B");
  // The mixer window is told port 1's name alone, while the calibration window gets both.
  EXPECT_EQ(mixerName_, "Kit A");

  // Ticking the through box never brings the through back; ticking the load
  // box again restores the table's use.
  form.Check3->setChecked(true);
  form.Check1->setChecked(true);
  form.Command4->click();
  EXPECT_FALSE(k.KitThruData);
  EXPECT_TRUE(k.Kit1LoadData);
  EXPECT_TRUE(k.Kit1LoadTableRead);
}

// The boxes round the kit to their formats ("#0.000" mm, "#0.00" fF, "#0.0"
// Gohm/s, ...): an Apply after a load changes nothing the user did not
// type, in every box, and a box typed in still applies its own value alone.
TEST_F(SelectionWindow, ApplyAfterALoadKeepsWhatTheRoundedBoxesShow) {
  KitText t;
  // Offsets, delays that are not the offsets over c, and coefficients, none
  // of which its box's format shows exactly.
  t.values = ".0012345,4.1234E-12,.0023456,7.9E-12,12.3456E-15,234.567E-27,-1.23456E-35,2.34567E-46";
  t.inductance = "1.23456E-12";
  t.losses = "1.25,2.55";
  const fs::path kit = Write("Cal kits/rounding.kit", t.Text());
  CalKitState& k = CalKit();
  CalKitForm form;
  // The same file goes into both ports, so that one set of awkward values exercises the boxes of
  // either kit.
  for (QPushButton* load : {form.Command1, form.Command5}) {
    ui_.backend.AnswerOpenFile(kit.string());
    load->click();
  }
  // A precondition: unless the boxes really show rounded text, an Apply that reads them back could
  // not be told from one that keeps the kit's own values.
  ASSERT_EQ(form.Text19->text(), "1.3");  // the loss 1.25, rounded
  ASSERT_EQ(form.Text5->text(), "234.57");
  // Taken after the loads and before Apply, so it holds the unrounded values that Apply has to
  // leave as they are.
  const auto loaded = std::make_unique<CalKitState>(k);
  form.Command4->click();
  ExpectSameKits(k, *loaded);

  // Every box that Apply reads: what typing into it alone changes.
  struct Row {
    const char* box;
    void (*expect)(CalKitState&);  // the typed 3.5 in the box's unit
  };
  // Static, because the lambdas below are stored as plain function pointers and so cannot capture.
  // Rounded to single first, as the offset is held that way and the delay is computed from the
  // held value, about 11.67 ps.
  static const float kMm = rt::CSng(3.5 / 1000);
  const Row rows[] = {
      {"Text16", [](CalKitState& e) { e.Kit1Koff2 = kMm, e.Kit1ShortDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text2", [](CalKitState& e) { e.Kit1Koff = kMm, e.Kit1OpenDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text4", [](CalKitState& e) { e.Kit1CF0 = 3.5e-15; }},
      {"Text5", [](CalKitState& e) { e.Kit1CF1 = 3.5e-27; }},
      {"Text6", [](CalKitState& e) { e.Kit1CF2 = 3.5e-36; }},
      {"Text7", [](CalKitState& e) { e.Kit1CF3 = 3.5e-45; }},
      {"Text13", [](CalKitState& e) { e.Kit1ShortL = 3.5e-12; }},
      {"Text17", [](CalKitState& e) { e.Kit2Koff2 = kMm, e.Kit2ShortDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text8", [](CalKitState& e) { e.Kit2Koff = kMm, e.Kit2OpenDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text9", [](CalKitState& e) { e.Kit2CF0 = 3.5e-15; }},
      {"Text10", [](CalKitState& e) { e.Kit2CF1 = 3.5e-27; }},
      {"Text11", [](CalKitState& e) { e.Kit2CF2 = 3.5e-36; }},
      {"Text12", [](CalKitState& e) { e.Kit2CF3 = 3.5e-45; }},
      {"Text14", [](CalKitState& e) { e.Kit2ShortL = 3.5e-12; }},
  };
  // Shown as is (the names) or never applied (losses, the through's length).
  const std::set<QString> notRounded = {"Text1", "Text3", "Text18", "Text19", "Text20", "Text21", "Text15"};
  std::set<QString> covered = notRounded;
  // Together with the loop below this keeps the table complete: a line edit added to the window
  // without a row or an exemption fails the test by name.
  for (const Row& r : rows) covered.insert(r.box);
  for (const QLineEdit* box : form.findChildren<QLineEdit*>())
    EXPECT_TRUE(covered.count(box->objectName())) << box->objectName().toStdString() << " has no row";

  for (const Row& r : rows) {
    SCOPED_TRACE(r.box);
    // Both the state and the boxes go back to the loaded kit, because the box typed in by the
    // previous row would otherwise still count as edited.
    k = *loaded;
    form.ShowKits();
    QLineEdit* box = form.findChild<QLineEdit*>(r.box);
    ASSERT_NE(box, nullptr);
    box->setText("3.5");
    form.Command4->click();
    auto expected = std::make_unique<CalKitState>(*loaded);
    // An offset row changes two fields, the offset and its delay; the others change one. The whole
    // state is then compared, so a neighbouring box written back in rounded form would show up.
    r.expect(*expected);
    ExpectSameKits(k, *expected);
  }
}

// A value typed in a box's unit is the decimal typed, whatever its size:
// the unit's power adds to the typed number's own exponent.
TEST(TypedInBoxUnits, IsTheDecimalTyped) {
  const struct {
    double typed;
    int exponent;
    double value;
  } cases[] = {{2.5, -15, 2.5e-15}, {1e6, -15, 1e-9},  {1e-5, -15, 1e-20},
               {-3, -45, -3e-45},   {123456.789, -27, 123456.789e-27}, {0, -12, 0}};
  for (const auto& c : cases) EXPECT_EQ(TypedTimesPowerOfTen(c.typed, c.exponent), c.value) << c.typed;
}

// What Apply puts in force, the kit and calibration files can hold: for
// every box it reads, the row's edges typed in box units are taken and the
// kit written from the port reads back; just beyond them Apply refuses
// with the row's reason and the kits stay as they were.
TEST_F(SelectionWindow, ApplyTakesOnlyWhatTheKitReaderTakesBack) {
  namespace kv = kitvalues;
  // Links a box to the rule that the kit reader applies to the same value, so the test takes its
  // limits from the rule instead of repeating them.
  struct Row {
    const char* box;
    int port;
    const fv::Rule* rule;
    double unit;  // of the box, in the row's unit
  };
  // The unit turns a limit into what a user would type: a rule's limit in metres divided by 1e-3
  // is the number of millimetres.
  const Row rows[] = {
      {"Text16", 1, &kv::ShortOffset, 1e-3}, {"Text2", 1, &kv::OpenOffset, 1e-3},
      {"Text4", 1, &kv::CF0, 1e-15},         {"Text5", 1, &kv::CF1, 1e-27},
      {"Text6", 1, &kv::CF2, 1e-36},         {"Text7", 1, &kv::CF3, 1e-45},
      {"Text13", 1, &kv::ShortL, 1e-12},     {"Text17", 2, &kv::ShortOffset, 1e-3},
      {"Text8", 2, &kv::OpenOffset, 1e-3},   {"Text9", 2, &kv::CF0, 1e-15},
      {"Text10", 2, &kv::CF1, 1e-27},        {"Text11", 2, &kv::CF2, 1e-36},
      {"Text12", 2, &kv::CF3, 1e-45},        {"Text14", 2, &kv::ShortL, 1e-12},
  };
  // Refusals in the loop are messages with just an OK button. They are answered without a queued
  // reply, yet are still recorded in Shown.
  ui_.backend.AutoAcknowledgeOkOnly(true);
  for (const Row& r : rows) {
    // Four entries for each box: both limits exactly, then both limits one percent larger in size.
    for (const double typed : {r.rule->hi / r.unit, r.rule->lo / r.unit, r.rule->hi / r.unit * 1.01,
                               r.rule->lo / r.unit * 1.01}) {
      // The edge is computed by the same division as in the list above, so the comparison is exact
      // at the limit. Judging by size against hi relies on lo mirroring it.
      const bool inside = std::abs(typed) <= r.rule->hi / r.unit;
      SCOPED_TRACE(std::string(r.box) + " <- " + rt::CStr(typed));
      // Each entry starts from fresh kits, and the form is made after the reset so that its boxes
      // show them. Values left from an earlier entry could otherwise cause the refusal.
      platform::ResetModuleState<CalKitState>();
      CalKitForm form;
      const auto before = std::make_unique<CalKitState>(CalKit());
      form.findChild<QLineEdit*>(r.box)->setText(QString::fromStdString(rt::CStr(typed)));
      const size_t shown = Shown().size();
      form.Command4->click();
      if (!inside) {
        ASSERT_EQ(Shown().size(), shown + 1);
        // The message must name the very item that is out of range, followed by a space, so a
        // refusal for some other reason does not pass.
        EXPECT_NE(Shown().back().prompt.find(std::string(r.rule->item) + " "), std::string::npos)
            << Shown().back().prompt;
        ExpectSameKits(CalKit(), *before);
        continue;
      }
      // The streamed prompt is evaluated when the assertion fails, that is when a message has
      // appeared, so back() has an element to return.
      ASSERT_EQ(Shown().size(), shown) << Shown().back().prompt;
      const CalKitPortRefs p = CalKitPort(CalKit(), r.port);
      // The port's values are carried into a file record one by one, so that the real writer and
      // reader can judge what Apply has accepted.
      KitFile f;
      f.Name = p.Name;
      f.Koff2 = p.Koff2, f.ShortDelay = p.ShortDelay, f.Koff = p.Koff, f.OpenDelay = p.OpenDelay;
      f.CF0 = p.CF0, f.CF1 = p.CF1, f.CF2 = p.CF2, f.CF3 = p.CF3, f.ShortL = p.ShortL;
      f.OffLoss2 = p.OffLoss2, f.OffLoss1 = p.OffLoss1;
      rt::TextWriter w;
      WriteKitFile(w, f);
      // The round trip stays in memory; the name given here serves as the file name in the
      // reader's errors.
      rt::TextReader in(w.Bytes(), "applied.kit");
      EXPECT_NO_THROW(ReadKitFile(in));
    }
  }
}

// A name the kit and state files refuse to read back is refused at Apply,
// with its reason, before any kit changes: a saved calibration would
// otherwise not load again (DefCal.cal at the next start).
TEST_F(SelectionWindow, ApplyRefusesWhatTheFilesCannotHold) {
  // The type function enters the bad name, and reason is a part of the message that must come
  // back.
  struct Case {
    const char* what;
    void (*type)(CalKitForm&);
    const char* reason;
  };
  const Case cases[] = {
      {"separator", [](CalKitForm& f) { f.Text3->setText("Port 1/2"); }, "folder separator"},
      {"dot dot", [](CalKitForm& f) { f.Text1->setText(".."); }, "Not a kit name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CalKitState& k = CalKit();
    FillKits(k);
    const auto before = std::make_unique<CalKitState>(k);
    // The cases share one fixture, so the recorded names are cleared to make sure an empty string
    // later speaks for this case.
    calNames_.clear();
    CalKitForm form;
    // In the first case port 1 gets a good name while port 2's is bad. Port 1 must stay unchanged
    // too, which shows that both names are checked before either kit is written.
    form.Text1->setText("Kit A");
    c.type(form);
    const size_t shown = Shown().size();
    ui_.backend.AnswerMsgBox(ui::vbOK);
    form.Command4->click();
    ASSERT_EQ(Shown().size(), shown + 1);
    EXPECT_NE(Shown().back().prompt.find(c.reason), std::string::npos) << Shown().back().prompt;
    ExpectSameKits(k, *before);
    EXPECT_EQ(calNames_, "");
  }
}

TEST_F(SelectionWindow, LoadBoxCannotBeTickedOverAnEmptyTable) {
  CalKitState& k = CalKit();
  FillKits(k);  // port 1 has a load table, port 2 none
  CalKitForm form;
  // click() emits the clicked signal as a user's click does; setChecked would change the box
  // without it.
  form.Check2->click();
  EXPECT_FALSE(form.Check2->isChecked());
  form.Check1->click();  // untick
  form.Check1->click();  // tick again
  EXPECT_TRUE(form.Check1->isChecked());
}

TEST_F(SelectionWindow, StateFileReaderFillsTheBoxesOfTheNamedPort) {
  CalKitState& k = CalKit();
  FillKits(k);
  // On the heap so that the test can destroy the window before its end and look at the hooks
  // afterwards.
  auto form = std::make_unique<CalKitForm>();
  // Kept to show that a refresh for port 2 leaves port 1's boxes as they were.
  const QString portOneShort = form->Text16->text();
  auto& refresh = StateRefreshHost().CalKitForm;
  // The kit in force as a read put it; the window formats it itself.
  k.Kit2Name = "Two";
  k.Kit2Male = true;
  k.Kit2Koff2 = 1e-3f;
  k.Kit2Koff = 2e-3f;
  k.Kit2OffLoss1 = 0.3f;
  k.Kit2OffLoss2 = 0.4f;
  k.Kit2CF0 = 5e-15;
  k.Kit2CF3 = 8e-45;
  k.Kit2ShortL = 9e-12;
  k.Kit2LoadData = k.Kit2LoadTableRead = true;
  // The state was changed directly above, which the window does not notice by itself; these two
  // calls, each with the port number, make it read the kit again.
  refresh.ShowKitName(2, "Two");
  refresh.ShowKitValues(2);
  EXPECT_EQ(form->Text3->text(), "Two");
  EXPECT_EQ(form->Text1->text(), "Port one");
  EXPECT_TRUE(form->Option4->isChecked());
  // The state holds metres and the box shows millimetres with three decimals, so 1e-3 reads 1.000.
  EXPECT_EQ(form->Text17->text(), "1.000");
  EXPECT_EQ(form->Text8->text(), "2.000");
  EXPECT_EQ(form->Text21->text(), "0.3");
  EXPECT_EQ(form->Text20->text(), "0.4");
  EXPECT_EQ(form->Text9->text(), "5.00");
  EXPECT_EQ(form->Text12->text(), "8.00");
  EXPECT_EQ(form->Text14->text(), "9.00");
  EXPECT_TRUE(form->Check2->isChecked());
  EXPECT_EQ(form->Text16->text(), portOneShort);

  // The short/open and thru boxes the reader sets: 0 clear, 1 ticked, 2 grey.
  FileControls().CalKitFormCheck5 = 2;
  FileControls().CalKitFormCheck3 = 0;
  auto& push = FileControlHost()[FileControlWindow::CalKitForm].Push;
  // The 0 passed along is not the new state of the box: Check5 turns grey because FileControls
  // holds 2 for it. The values must therefore be stored before the push.
  push(FileControl::CalKitFormCheck5, 0);
  push(FileControl::CalKitFormCheck3, 0);
  EXPECT_EQ(form->Check5->checkState(), Qt::PartiallyChecked);
  EXPECT_FALSE(form->Check3->isChecked());
  EXPECT_FALSE(form->Check4->isChecked());

  form.reset();  // a window that goes takes its hooks along
  // An empty std::function tests as false. Hooks left behind would let the next state file read
  // call into a destroyed window.
  EXPECT_FALSE(refresh.ShowKitValues);
  EXPECT_FALSE(FileControlHost()[FileControlWindow::CalKitForm].Push);
}

TEST_F(SelectionWindow, MenuEntryShowsTheOneWindowModelessAsItWasLeft) {
  ShowCalKitForm();
  // A QPointer turns null when the window is destroyed, so the checks after closing cannot follow
  // a dangling pointer.
  QPointer<CalKitForm> w(&CalKitFormWindow());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->parentWidget(), nullptr);
  w->Text1->setText("typed");
  w->Command3->click();
  // The kit changes while the window is hidden. Showing it again must not refill the boxes, or the
  // text typed before would be lost.
  CalKit().Kit1Name = "changed meanwhile";
  ShowCalKitForm();
  EXPECT_EQ(&CalKitFormWindow(), w.data());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Text1->text(), "typed");
  // The window outlives a single test, as ShowCalKitForm keeps reusing it, so it is deleted here
  // by hand.
  delete w.data();  // the next test starts without it
}

TEST_F(SelectionWindow, EscapeAndTheCloseBoxOnlyHide) {
  CalKitForm form;
  form.show();
  PressEscape(form);
  EXPECT_FALSE(form.isVisible());
  form.Text1->setText("typed");
  form.show();
  QPointer<CalKitForm> alive(&form);
  form.close();
  EXPECT_FALSE(form.isVisible());
  // Checked before the form is used again, since the next line would read a destroyed window if
  // closing had deleted it.
  ASSERT_TRUE(alive);
  EXPECT_EQ(form.Text1->text(), "typed");
}

TEST_F(SelectionWindow, EditorButtonShowsTheOneEditor) {
  CalKitForm form;
  form.Command2->click();
  // The address is kept to prove that the second click shows the same editor, and not a new one
  // that happens to look alike.
  NewCalKit* editor = &form.Editor();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "Cal Kit Editor");
  editor->Text1->setText("kept");
  editor->Command3->click();
  EXPECT_FALSE(editor->isVisible());
  form.Command2->click();
  EXPECT_EQ(&form.Editor(), editor);
  EXPECT_EQ(editor->Text1->text(), "kept");
}

// ---------------------------------------------------------------------------
// The editor.

using Editor = KitWindows;

// A data file of 201 rows whose values encode the file and the point
// ((tag + value) / 10000 + point / 10000000: passive, as a standard's are).
std::string DataRows(double tag, int values) {
  return Rows([=](int n) {
    // Frequencies are in MHz and run from 0.3 at point 1 in steps of 30 to 6000.3 at point 201.
    std::string row = Num(0.3 + 30.0 * (n - 1));
    // For tag 500, value 1 and point 1 this is 501 / 10000 + 1 / 10000000 = 0.0501001, so a wrong
    // file, column or row shows up as a different number.
    for (int v = 1; v <= values; ++v) row += "," + Num((tag + v) / 10000.0 + n / 10000000.0);
    return row;
  });
}

KitFile ReadBack(const fs::path& p) { return ReadKitFile(p); }

TEST_F(Editor, StartsFromThePortOneOpenModelAndPreparesTheChart) {
  CalKitState& k = CalKit();
  k.Kit1Koff = 0.0125f;
  k.Kit1CF0 = 2.5e-15;
  k.Kit1CF1 = 2.9e-25;
  k.Kit1CF2 = -1e-35;
  k.Kit1CF3 = 2.4e-46;
  NewCalKit editor;
  EXPECT_EQ(editor.Text1->text(), "New kit");
  EXPECT_TRUE(editor.Option2->isChecked());
  // The new kit starts with two decimals in the offset box, whereas a loaded kit shows three
  // there.
  EXPECT_EQ(editor.Text2->text(), "12.50");
  EXPECT_EQ(editor.Text4->text(), "2.50");
  EXPECT_EQ(editor.Text5->text(), "290.00");
  EXPECT_EQ(editor.Text6->text(), "-10.00");
  EXPECT_EQ(editor.Text7->text(), "0.24");
  // Text8 to Text10 describe the ideal through, not the kit: 5 mm, a loss of 2.0 Gohm/s and a
  // reference of 1 GHz.
  EXPECT_EQ(editor.Text8->text(), "5");
  EXPECT_EQ(editor.Text9->text(), "2.0");
  EXPECT_EQ(editor.Text10->text(), "1");
  EXPECT_EQ(editor.ThruLoss->name(), "Thru loss");
  EXPECT_EQ(editor.ThruLoss->color(), QColor(0, 0, 255));
  // The series is set up with its name and colour but holds no points until Calculate is clicked.
  EXPECT_EQ(editor.ThruLoss->count(), 0);
}

// Says which tables the kit file has and the message they must lead to; a null message means that
// the load stays silent.
struct LoadMessage {
  const char* name;
  bool load, thru, shortOpen;
  const char* message;  // nullptr: none
};

class EditorKitLoad : public KitWindows, public testing::WithParamInterface<LoadMessage> {};

TEST_P(EditorKitLoad, HoldsTheTablesAndSaysWhatTheKitCarries) {
  const LoadMessage& c = GetParam();
  KitText t;
  // In file order: short offset and delay, open offset and delay, then CF0 to CF3.
  t.values = ".0123,4.1E-11,.0045,1.5E-11,2.5E-15,2.9E-25,-1E-35,2.4E-46";
  if (c.load) {
    t.loadFlag = "\"True\"";
    t.loadRows = DataRows(100, 2);
  }
  if (c.thru) {
    t.thruFlag = "\"True\"";
    t.thruRows = DataRows(200, 8);
  }
  t.shortOpenFlag = c.shortOpen ? "\"True\"" : "\"False\"";
  if (c.shortOpen) {
    t.shortRows = DataRows(300, 2);
    t.openRows = DataRows(400, 2);
  }
  NewCalKit editor;
  ui_.backend.AnswerOpenFile(Write("e.kit", t.Text()).string());
  // Queued just when a message is due. A message too many then fails as unscripted, and one too
  // few as a reply left unused.
  if (c.message) ui_.backend.AnswerMsgBox(ui::vbOK);
  editor.Command1->click();

  EXPECT_EQ(editor.LoadDataHeld, c.load);
  EXPECT_EQ(editor.ThruDataHeld, c.thru);
  EXPECT_EQ(editor.ShortOpenDataHeld, c.shortOpen);
  EXPECT_EQ(editor.Check1->isChecked(), c.load);
  EXPECT_EQ(editor.Check2->isChecked(), c.thru);
  // The held flags record that the tables came from the kit, while the boxes say that the new kit
  // shall have them; right after a load the two agree.
  EXPECT_EQ(editor.Check4->isChecked(), c.shortOpen);
  EXPECT_EQ(editor.Text1->text(), "Test kit");
  EXPECT_EQ(editor.Text11->text(), "12.300");
  EXPECT_EQ(editor.Text2->text(), "4.500");
  EXPECT_EQ(editor.Text13->text(), "1.3");  // short loss 1.25
  EXPECT_EQ(editor.Text12->text(), "2.5");
  // Measured short and open stand in for the capacitance and inductance.
  EXPECT_EQ(editor.Text5->text(), c.shortOpen ? "0.00" : "290.00");
  EXPECT_EQ(editor.Text3->text(), c.shortOpen ? "0.00" : "1.50");
  // No derivation in the editor.
  EXPECT_EQ(editor.WorkingKit().Koff2, 0.0123f);

  const auto shown = Shown();
  // The file dialog counts as the first entry, so the message, where there is one, is the second.
  ASSERT_EQ(shown.size(), c.message ? 2u : 1u);
  if (c.message) {
    EXPECT_EQ(shown[1].prompt, c.message);
    EXPECT_EQ(shown[1].title, "Cal Kit Editor");
    EXPECT_EQ(shown[1].style, ui::vbInformation);
  }
}

constexpr const char* kAll =
    "This kit has Short/Open, Load and Thru data. If the new kit is to have different data, "
    "uncheck and then "
    "re-check the data boxes, else leave boxes unchecked.";
constexpr const char* kLoadThru =
    "This kit has Load and Thru data. If the new kit is to have different data, uncheck and then "
    "re-check the "
    "data boxes, else leave boxes unchecked.";
constexpr const char* kThru =
    "This kit has Thru data. If the new kit is to have different data, uncheck and then re-check "
    "the thru data "
    "box, else leave box unchecked.";
constexpr const char* kLoad =
    "This kit has Load data. If the new kit is to have different data, uncheck and then re-check "
    "the load data "
    "box, else leave box unchecked.";

// Short and open data are mentioned just when load and through data come along. With one of those
// two missing the message speaks of the other alone, and a kit with nothing but short and open
// data gives no message.
INSTANTIATE_TEST_SUITE_P(NewCalKit, EditorKitLoad,
                         testing::Values(LoadMessage{"allThree", true, true, true, kAll},
                                         LoadMessage{"loadAndThru", true, true, false, kLoadThru},
                                         LoadMessage{"thruAndShortOpen", false, true, true, kThru},
                                         LoadMessage{"thruOnly", false, true, false, kThru},
                                         LoadMessage{"loadAndShortOpen", true, false, true, kLoad},
                                         LoadMessage{"shortOpenOnly", false, false, true, nullptr},
                                         LoadMessage{"none", false, false, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, HeldTablesAreSavedWithoutAskingAndReTickingAsksAgain) {
  KitText t;
  t.loadFlag = "\"True\"";
  t.loadRows = DataRows(100, 2);
  t.thruFlag = "\"True\"";
  t.thruRows = DataRows(200, 8);
  const fs::path kit = Write("lt.kit", t.Text());
  NewCalKit editor;
  ui_.backend.AnswerOpenFile(kit.string()).AnswerMsgBox(ui::vbOK);
  editor.Command1->click();

  const fs::path out = dir_ / "Cal kits" / "copy.kit";
  ui_.backend.AnswerSaveFile(out.string());
  editor.Command2->click();
  // The load's file dialog and message, then at once the save dialog: no prompt for a data file
  // came between them.
  ASSERT_EQ(Shown().size(), 3u);
  EXPECT_EQ(Shown()[2].kind, ui::ShownDialog::SaveFile);
  const auto original = std::make_unique<KitFile>(ReadKitFile(kit));
  auto copy = std::make_unique<KitFile>(ReadBack(out));
  EXPECT_EQ(copy->Name, "Test kit");
  EXPECT_TRUE(copy->Male);
  EXPECT_TRUE(copy->LoadData);
  EXPECT_TRUE(copy->ThruData);
  EXPECT_FALSE(*copy->ShortOpenFlag);
  EXPECT_TRUE(copy->MData.column == original->MData.column);
  EXPECT_TRUE(copy->TData.column == original->TData.column);
  // A save takes the model from the boxes; those left as the load showed
  // them (the loss to one decimal) keep the kit's own value.
  EXPECT_EQ(copy->OffLoss2, KitOffsetValue(1.25));
  EXPECT_EQ(copy->Koff2, 0.001f);
  EXPECT_EQ(copy->ShortDelay, original->ShortDelay);

  // Unticking and re-ticking lets go of the held load table.
  editor.Check1->setChecked(false);
  editor.Check1->setChecked(true);
  EXPECT_FALSE(editor.LoadDataHeld);
  const fs::path data = Write("load.dat", DataRows(500, 2));
  // The order follows the save: the prompt for the load data, the file dialog for it, and at the
  // end the dialog for the kit file.
  ui_.backend.AnswerMsgBox(ui::vbOK).AnswerOpenFile(data.string()).AnswerSaveFile(out.string());
  editor.Command2->click();
  ASSERT_EQ(Shown().size(), 6u);
  EXPECT_EQ(Shown()[3].prompt, "Select file holding Match Load data");
  EXPECT_EQ(Shown()[3].title, "Save Kit");
  EXPECT_EQ(Shown()[3].style, ui::vbOKCancel);
  copy = std::make_unique<KitFile>(ReadBack(out));
  // The data file gives 0.3 MHz and the table holds hertz.
  EXPECT_EQ(copy->MData(0, 0), 300000.0f);
  EXPECT_EQ(copy->MData(0, 1), .0501001f);
  // Row 200 is point 201, and column 2 is the second value: 502 / 10000 + 201 / 10000000 =
  // 0.0502201.
  EXPECT_EQ(copy->MData(200, 2), .0502201f);
  // The through box was not touched, so its table is still the one from the loaded kit.
  EXPECT_TRUE(copy->TData.column == original->TData.column);
}

// A kit loaded into the editor and saved keeps its model, though the boxes
// round it to their formats; a box typed in saves its own value alone.
TEST_F(Editor, SaveAfterALoadKeepsWhatTheRoundedBoxesShow) {
  KitText t;
  t.values = ".0012345,4.1234E-12,.0023456,7.9E-12,12.3456E-15,234.567E-27,-1.23456E-35,2.34567E-46";
  t.inductance = "1.23456E-12";
  t.losses = "1.25,2.55";
  const fs::path kit = Write("rounding.kit", t.Text());
  NewCalKit editor;
  // The file has no tables, so no message follows the load and none is scripted.
  ui_.backend.AnswerOpenFile(kit.string());
  editor.Command1->click();
  ASSERT_EQ(editor.Text13->text(), "1.3");
  const auto loaded = std::make_unique<KitFile>(ReadKitFile(kit));
  const fs::path out = dir_ / "Cal kits" / "again.kit";
  // Saves to the same path each time and returns what the kit reader makes of the file, so both
  // writing and reading are part of every comparison.
  auto save = [&] {
    ui_.backend.AnswerSaveFile(out.string());
    editor.Command2->click();
    return std::make_unique<KitFile>(ReadBack(out));
  };
  // Exact comparison on purpose: a value that went through its rounded box would be off by far
  // more than a rounding of the last digit.
  auto expectModel = [](const KitFile& a, const KitFile& b) {
    EXPECT_EQ(a.Koff2, b.Koff2);
    EXPECT_EQ(a.ShortDelay, b.ShortDelay);
    EXPECT_EQ(a.Koff, b.Koff);
    EXPECT_EQ(a.OpenDelay, b.OpenDelay);
    EXPECT_EQ(a.CF0, b.CF0);
    EXPECT_EQ(a.CF1, b.CF1);
    EXPECT_EQ(a.CF2, b.CF2);
    EXPECT_EQ(a.CF3, b.CF3);
    EXPECT_EQ(a.ShortL, b.ShortL);
    EXPECT_EQ(a.OffLoss2, b.OffLoss2);
    EXPECT_EQ(a.OffLoss1, b.OffLoss1);
  };
  expectModel(*save(), *loaded);

  struct Row {
    const char* box;
    void (*expect)(KitFile&);  // the typed 3.5 in the box's unit
  };
  static const float kMm = rt::CSng(3.5 / 1000);
  // The two offset losses have rows here, because the editor saves what is typed in them, unlike
  // Apply in the selection window.
  const Row rows[] = {
      {"Text11", [](KitFile& e) { e.Koff2 = kMm, e.ShortDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text2", [](KitFile& e) { e.Koff = kMm, e.OpenDelay = KitOffsetValue(kMm / 299792458.0); }},
      {"Text4", [](KitFile& e) { e.CF0 = 3.5e-15; }},
      {"Text5", [](KitFile& e) { e.CF1 = 3.5e-27; }},
      {"Text6", [](KitFile& e) { e.CF2 = 3.5e-36; }},
      {"Text7", [](KitFile& e) { e.CF3 = 3.5e-45; }},
      {"Text3", [](KitFile& e) { e.ShortL = 3.5e-12; }},
      {"Text13", [](KitFile& e) { e.OffLoss2 = KitOffsetValue(3.5); }},
      {"Text12", [](KitFile& e) { e.OffLoss1 = KitOffsetValue(3.5); }},
  };
  // Shown as is (the name) or the ideal through's model, no kit value.
  std::set<QString> covered = {"Text1", "Text8", "Text9", "Text10"};
  for (const Row& r : rows) covered.insert(r.box);
  for (const QLineEdit* box : editor.findChildren<QLineEdit*>())
    EXPECT_TRUE(covered.count(box->objectName())) << box->objectName().toStdString() << " has no row";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.box);
    // Loading again puts the previous row's box back to the kit's own value, so one edited box at
    // a time is tested.
    ui_.backend.AnswerOpenFile(kit.string());
    editor.Command1->click();
    editor.findChild<QLineEdit*>(r.box)->setText("3.5");
    auto expected = std::make_unique<KitFile>(*loaded);
    r.expect(*expected);
    expectModel(*save(), *expected);
  }
}

// The editor saves no kit file its own reader refuses: the reason is
// shown before the file dialog, and nothing is written.
TEST_F(Editor, SaveRefusesWhatTheKitFileCannotHold) {
  // Each beyond its row of the kit file's table, or its name.
  const struct {
    const char *name, *box, *text, *reason;
  } cases[] = {{"Port 1/2", "Text13", "0", "folder separator"},
               {"Lossy", "Text13", "1e300", "short offset loss"},
               {"Long short", "Text11", "10001", "short offset 10.001"},
               {"Long open", "Text2", "-10001", "open offset -10.001"},
               {"Big C0", "Text4", "1000001", "CF0"},
               {"Big L", "Text3", "1000001", "short inductance"},
               {"Lossy open", "Text12", "1001", "open offset loss 1001 outside"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewCalKit editor;
    // A new editor per case holds acceptable values elsewhere, so the message can be put down to
    // the name or the one box set here. For the first case the 0 in Text13 is harmless and the
    // name is at fault.
    editor.Text1->setText(c.name);
    editor.findChild<QLineEdit*>(c.box)->setText(c.text);
    const size_t shown = Shown().size();
    // Just the message is answered. If the save went on to its file dialog, that dialog would be
    // unscripted and fail the test.
    ui_.backend.AnswerMsgBox(ui::vbOK);
    editor.Command2->click();
    ASSERT_EQ(Shown().size(), shown + 1);
    EXPECT_EQ(Shown().back().kind, ui::ShownDialog::Message);
    EXPECT_NE(Shown().back().prompt.find(c.reason), std::string::npos) << Shown().back().prompt;
  }
}

// The coefficients and the inductance go into the file as the user typed
// them in their box units: 2.5 fF is "2.5E-15", not 2.5 x 1e-15's
// 2.5000000000000004E-15.
TEST_F(Editor, SavesTheValuesAsTyped) {
  NewCalKit editor;
  editor.Text1->setText("Typed");
  editor.Text4->setText("2.5");   // C0, 1e-15 F
  editor.Text5->setText("0.3");   // C1, 1e-27 F/Hz
  editor.Text6->setText("-1.1");  // C2, 1e-36
  editor.Text7->setText("7.7");   // C3, 1e-45
  editor.Text3->setText("0.7");   // L, pH
  const fs::path out = dir_ / "typed.kit";
  ui_.backend.AnswerSaveFile(out.string());
  editor.Command2->click();
  // The raw text is examined as well as the values read back, because a stray last digit might be
  // lost on reading but would still be in the file.
  std::stringstream bytes;
  bytes << std::ifstream(out, std::ios::binary).rdbuf();
  const std::string text = bytes.str();
  // The unit's exponent is joined to the typed number: 0.3 in units of 1e-27 is 3E-28, and 0.7 pH
  // is 7E-13.
  for (const char* typed : {"2.5E-15", "3E-28", "-1.1E-36", "7.7E-45", "7E-13"})
    EXPECT_NE(text.find(typed), std::string::npos) << typed << " in\n" << text.substr(0, 200);
  // A long run of zeros is the mark of a product's rounding error, as in 2.5000000000000004E-15.
  EXPECT_EQ(text.find("0000000"), std::string::npos) << text.substr(0, 200);
  const auto k = std::make_unique<KitFile>(ReadBack(out));
  EXPECT_EQ(k->CF0, 2.5e-15);
  EXPECT_EQ(k->ShortL, 7e-13);
}

TEST_F(Editor, IdealThroughModelIsSavedAsTheThrough) {
  NewCalKit editor;
  editor.Check3->setChecked(true);
  editor.Option1->setChecked(true);
  const fs::path out = dir_ / "model.kit";
  // The save dialog is the one reply needed, since the model is computed from the boxes and asks
  // for no data file.
  ui_.backend.AnswerSaveFile(out.string());
  editor.Command2->click();
  const auto k = std::make_unique<KitFile>(ReadBack(out));
  EXPECT_FALSE(k->Male);
  EXPECT_FALSE(k->LoadData);
  ASSERT_TRUE(k->ThruData);
  EXPECT_EQ(k->TData(0, 0), 300000.0f);
  // An ideal through reflects nothing, so S11 and S22 are zero at every point; the first and last
  // of those columns stand for them here.
  EXPECT_EQ(k->TData(0, 1), 0);
  EXPECT_EQ(k->TData(0, 8), 0);
  // 5 mm, 2.0 Gohm/s at 1 GHz: 10^(-A sqrt(300 kHz / 1 GHz) / 20), -0.0000502 dB.
  EXPECT_NEAR(20 * std::log10(std::hypot(k->TData(0, 3), k->TData(0, 4))), -0.0000502, 1e-6);
  // Five millimetres take 16.68 ps, which at 2 Gohm/s is 0.03336 ohm. Over 50 ohm and times 4.343
  // that is A = 0.002897 dB at 1 GHz, and times sqrt(6.0003) = 2.4495 it is 0.0070970 dB at the
  // last point.
  EXPECT_NEAR(20 * std::log10(std::hypot(k->TData(200, 5), k->TData(200, 6))), -0.0070970, 1e-6);
}

TEST_F(Editor, BothThroughBoxesReadAFileThenTheModelOverwritesIt) {
  NewCalKit editor;
  editor.Check2->setChecked(true);
  editor.Check3->setChecked(true);
  const fs::path out = dir_ / "both.kit";
  // Ticking the model box as well does not spare the user the file: its prompt and dialog still
  // come first, so they need replies too.
  ui_.backend.AnswerMsgBox(ui::vbOK)
      .AnswerOpenFile(Write("thru.dat", DataRows(200, 8)).string())
      .AnswerSaveFile(out.string());
  editor.Command2->click();
  EXPECT_EQ(Shown()[0].prompt, "Select file holding Thru Standard data");
  const auto k = std::make_unique<KitFile>(ReadBack(out));
  EXPECT_EQ(k->TData(0, 1), 0);  // the model's S11, not the file's .0201001
  EXPECT_NEAR(20 * std::log10(std::hypot(k->TData(0, 3), k->TData(0, 4))), -0.0000502, 1e-6);
}

TEST_F(Editor, CancelAtTheShortPromptAbandonsTheSaveButKeepsWhatWasRead) {
  NewCalKit editor;
  editor.Check1->setChecked(true);
  editor.Check4->setChecked(true);
  // The load prompt is accepted and its file read; the cancel then meets the next prompt, the one
  // for the short.
  ui_.backend.AnswerMsgBox(ui::vbOK)
      .AnswerOpenFile(Write("load.dat", DataRows(600, 2)).string())
      .AnswerMsgBox(ui::vbCancel);
  editor.Command2->click();
  ASSERT_EQ(Shown().size(), 3u);
  EXPECT_EQ(Shown()[2].prompt, "Select file holding Short Standard data");
  // 601 / 10000 + 1 / 10000000: the load table read before the cancel stays in the working copy.
  EXPECT_EQ(editor.WorkingKit().MData(0, 1), .0601001f);
  EXPECT_TRUE(fs::is_empty(dir_ / "Cal kits"));
}

TEST_F(Editor, ShortAndOpenFilesAreReadButNotHeld) {
  NewCalKit editor;
  editor.Check4->setChecked(true);
  const fs::path out = dir_ / "so.kit";
  // Short and open are asked for in that order, each with a prompt and a file dialog, before the
  // dialog for the kit file.
  ui_.backend.AnswerMsgBox(ui::vbOK)
      .AnswerOpenFile(Write("short.dat", DataRows(700, 2)).string())
      .AnswerMsgBox(ui::vbOK)
      .AnswerOpenFile(Write("open.dat", DataRows(800, 2)).string())
      .AnswerSaveFile(out.string());
  editor.Command2->click();
  EXPECT_EQ(Shown()[2].prompt, "Now select file holding Open Standard data");
  // Unlike tables that come with a loaded kit, those read from data files during a save do not set
  // the held flag.
  EXPECT_FALSE(editor.ShortOpenDataHeld);
  const auto k = std::make_unique<KitFile>(ReadBack(out));
  ASSERT_TRUE(*k->ShortOpenFlag);
  // Row 5 is point 6, so the short gives 701 / 10000 + 6 / 10000000 = 0.0701006. The open's tag of
  // 800 shows that the two files were not swapped.
  EXPECT_EQ(k->ShortData(5, 1), .0701006f);
  EXPECT_EQ(k->OpenData(5, 2), .0802006f);
}

// The user's answer after a data file could not be read, and whether a kit file must exist in the
// end.
struct DataFailure {
  const char* name;
  int answer;  // to "... Continue?"
  bool written;
};

class EditorBadLoadFile : public KitWindows, public testing::WithParamInterface<DataFailure> {};

TEST_P(EditorBadLoadFile, ReportsUnticksAndAsksWhetherToGoOn) {
  const DataFailure& c = GetParam();
  NewCalKit editor;
  editor.Check1->setChecked(true);
  const fs::path out = dir_ / "after.kit";
  // Four replies in order: the prompt, a file whose second line has a letter where a number
  // belongs, the error message, and the question whether to continue.
  ui_.backend.AnswerMsgBox(ui::vbOK)
      .AnswerOpenFile(Write("bad.dat", "0.3,0,0\r\n30.3,x,0\r\n").string())
      .AnswerMsgBox(ui::vbOK)
      .AnswerMsgBox(c.answer);
  // The save dialog comes up after a Yes alone; a reply queued for the No case would be left
  // unused and fail in TearDown.
  if (c.written) ui_.backend.AnswerSaveFile(out.string());
  editor.Command2->click();
  const auto shown = Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2].title, "P1 Load Cal");
  EXPECT_EQ(shown[2].style, ui::vbExclamation);
  EXPECT_NE(shown[2].prompt.find("line 2"), std::string::npos) << shown[2].prompt;
  EXPECT_EQ(shown[3].prompt, "Error reading Load data. Continue?");
  EXPECT_EQ(shown[3].title, "Load data");
  EXPECT_EQ(shown[3].style, ui::vbYesNo);
  // Unticked after either answer, so a save that continues writes a kit without load data instead
  // of one with a half-read table.
  EXPECT_FALSE(editor.Check1->isChecked());
  EXPECT_EQ(fs::exists(out), c.written);
  if (c.written) {
    EXPECT_FALSE(ReadBack(out).LoadData);
  }
}

INSTANTIATE_TEST_SUITE_P(NewCalKit, EditorBadLoadFile,
                         testing::Values(DataFailure{"stop", ui::vbNo, false},
                                         DataFailure{"goOn", ui::vbYes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data file fills its table from its first 201 rows; a shorter file is an
// error and leaves the table as it was.
struct DataFileCase {
  const char* name;
  int (NewCalKit::*read)();
  int values, rows;  // values after the frequency, rows in the file
  const char* errorTitle;  // nullptr: read
  float (*lastValue)(const KitFile&);  // column 1 of point 201
};

class EditorDataFile : public KitWindows, public testing::WithParamInterface<DataFileCase> {};

TEST_P(EditorDataFile, ReadsTheFirst201RowsAndRefusesFewer) {
  const DataFileCase& c = GetParam();
  std::string text;
  for (int n = 1; n <= c.rows; ++n) {
    text += Num(0.3 + 30.0 * (n - 1));
    // Built like DataRows with tag 900, but with a free number of rows. Value 1 at point 201 is
    // 901 / 10000 + 201 / 10000000 = 0.0901201.
    for (int v = 1; v <= c.values; ++v) text += "," + Num((900 + v) / 10000.0 + n / 10000000.0);
    text += "\r\n";
  }
  NewCalKit editor;
  ui_.backend.AnswerOpenFile(Write("std.dat", text).string());
  if (c.errorTitle) ui_.backend.AnswerMsgBox(ui::vbOK);
  EXPECT_EQ((editor.*c.read)(), c.errorTitle ? 1 : 0);
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), c.errorTitle ? 2u : 1u);
  EXPECT_EQ(shown[0].kind, ui::ShownDialog::OpenFile);
  if (c.errorTitle) {
    EXPECT_EQ(shown[1].title, c.errorTitle);
    EXPECT_EQ(shown[1].style, ui::vbExclamation);
    // The new editor's table was zero before the failed read, and it still is at the last point.
    EXPECT_EQ(c.lastValue(editor.WorkingKit()), 0);
  } else {
    EXPECT_EQ(c.lastValue(editor.WorkingKit()), .0901201f);
  }
}

// These pick column 1 of row 200, the last of the 201 points, from the table that the reader under
// test must fill.
float LastLoad(const KitFile& k) { return k.MData(200, 1); }
float LastShort(const KitFile& k) { return k.ShortData(200, 1); }
float LastOpen(const KitFile& k) { return k.OpenData(200, 1); }
float LastThru(const KitFile& k) { return k.TData(200, 1); }

// The through reader shares the title P1 Load Cal with the load reader. The last case gives it
// rows of a frequency and two values where it needs eight, so it fails though the row count is
// right.
INSTANTIATE_TEST_SUITE_P(
    NewCalKit, EditorDataFile,
    testing::Values(
        DataFileCase{"load201", &NewCalKit::ReadLoadData, 2, 201, nullptr, LastLoad},
        DataFileCase{"shortExtraRowsUnread", &NewCalKit::ReadShortData, 2, 205, nullptr, LastShort},
        DataFileCase{"open200", &NewCalKit::ReadOpenData, 2, 200, "P1 Open Cal", LastOpen},
        DataFileCase{"short200", &NewCalKit::ReadShortData, 2, 200, "P1 Short Cal", LastShort},
        DataFileCase{"thru201", &NewCalKit::ReadThruData, 8, 201, nullptr, LastThru},
        DataFileCase{"thru200", &NewCalKit::ReadThruData, 8, 200, "P1 Load Cal", LastThru},
        DataFileCase{"reflectionRowsAsThru", &NewCalKit::ReadThruData, 2, 201, "P1 Load Cal",
                     LastThru}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, ModelErrorIsReportedAndTheModelBoxUnticked) {
  NewCalKit editor;
  editor.Check3->setChecked(true);
  // The model divides by this reference frequency, so 0 makes the computation fail.
  editor.Text10->setText("0");
  ui_.backend.AnswerMsgBox(ui::vbOK).AnswerMsgBox(ui::vbNo);
  editor.Command2->click();
  // The error and the question are all that is shown: after the No the save ends before its file
  // dialog.
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown()[0].title, "Thru model error");
  EXPECT_EQ(Shown()[0].prompt, "Division by zero");
  EXPECT_EQ(Shown()[1].prompt, "Error computing Thru data. Continue?");
  EXPECT_FALSE(editor.Check3->isChecked());
}

TEST_F(Editor, RefusedKitLoadLeavesTheWorkingCopy) {
  NewCalKit editor;
  editor.Text1->setText("mine");
  // Marks a table cell, since the name box alone would not show whether the refused kit had
  // overwritten part of the working tables.
  editor.WorkingKit().MData(0, 1) = 0.5f;
  KitText t;
  // Neither True nor False, so the reader refuses the line for the connector's sex.
  t.male = "\"perhaps\"";
  ui_.backend.AnswerOpenFile(Write("bad.kit", t.Text()).string()).AnswerMsgBox(ui::vbOK);
  editor.Command1->click();
  EXPECT_EQ(Shown()[1].title, "Check kit data. P1 Load kit");
  EXPECT_EQ(Shown()[1].style, ui::vbExclamation);
  EXPECT_EQ(editor.Text1->text(), "mine");
  EXPECT_EQ(editor.WorkingKit().MData(0, 1), 0.5f);
}

TEST_F(Editor, FailedWriteIsReported) {
  NewCalKit editor;
  // The editor's starting values can be saved, so the failure comes from the missing folder, after
  // the file dialog has been answered.
  ui_.backend.AnswerSaveFile((dir_ / "no such folder" / "x.kit").string()).AnswerMsgBox(ui::vbOK);
  editor.Command2->click();
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(Shown()[1].title, "Load Cal");
  EXPECT_EQ(Shown()[1].style, ui::vbExclamation);
}

TEST_F(Editor, NewKitClearsTheModelButKeepsTheIdealThrough) {
  NewCalKit editor;
  editor.Check1->setChecked(true);
  // Set directly, which stands for a kit load without the need for a file or a message.
  editor.LoadDataHeld = editor.ShortOpenDataHeld = true;
  editor.Check3->setChecked(true);
  editor.Text8->setText("12");
  editor.Text1->setText("old");
  editor.Command4->click();
  EXPECT_EQ(editor.Text1->text(), "New kit");
  EXPECT_FALSE(editor.Check1->isChecked());
  EXPECT_FALSE(editor.LoadDataHeld);
  EXPECT_FALSE(editor.ShortOpenDataHeld);
  // Clearing writes the same 0.0 into these boxes, whatever number of decimals a load would show
  // in them.
  for (QLineEdit* box : {editor.Text2, editor.Text4, editor.Text7, editor.Text11, editor.Text12,
                         editor.Text13, editor.Text3})
    EXPECT_EQ(box->text(), "0.0") << box->objectName().toStdString();
  // The ideal through belongs to the editor and not to the kit, so its box and length outlast the
  // new kit.
  EXPECT_TRUE(editor.Check3->isChecked());
  EXPECT_EQ(editor.Text8->text(), "12");
}

TEST_F(Editor, CalculatePlotsTheLossLawAndSkipsUndefinedInput) {
  NewCalKit editor;
  editor.Command5->click();
  ASSERT_EQ(editor.ThruLoss->count(), kKitRows);
  // The chart's axis is in GHz: 300 kHz is 0.0003, and the last point, 200 steps of 30 MHz further
  // on, is 6.0003.
  EXPECT_DOUBLE_EQ(editor.ThruLoss->at(0).x(), 0.0003);
  EXPECT_NEAR(editor.ThruLoss->at(0).y(), -0.0000502, 1e-7);
  EXPECT_NEAR(editor.ThruLoss->at(200).x(), 6.0003, 1e-12);
  // The same loss law as in the saved model: 0.002897 dB at 1 GHz times the square root of the
  // frequency in GHz.
  EXPECT_NEAR(editor.ThruLoss->at(200).y(), -0.0070970, 1e-7);

  editor.Text10->setText("0");
  editor.Command5->click();
  // With a reference of 0 the old curve is removed and not left standing beside input it does not
  // match. No message appears, whereas a save with the same input reports a division by zero.
  EXPECT_EQ(editor.ThruLoss->count(), 0);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(Editor, EscapeAndTheCloseBoxOnlyHide) {
  NewCalKit editor;
  editor.show();
  // Escape is tried first and the window then shown again, so hiding by key and hiding by the
  // close box are tested apart.
  PressEscape(editor);
  EXPECT_FALSE(editor.isVisible());
  editor.show();
  editor.close();
  EXPECT_FALSE(editor.isVisible());
}

}  // namespace
