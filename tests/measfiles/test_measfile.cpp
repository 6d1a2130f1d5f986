// The measurement file writer byte for byte: every format, CW, the memory
// math, raw data and the Touchstone header, from set arrays whose values
// give the expected texts by hand (20 log10 0.5 = -6.0206, atan2(0.4, -0.3)
// = 126.87 degrees, ...). Fields start at the 14-column print zones and a
// row ends with " " CR LF.
#include <gtest/gtest.h>

#include <QComboBox>
#include <regex>
#include <string>
#include <vector>

#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "measfiles/measfile.h"
#include "measfiles_fixture.h"
#include "platform/rterror.h"
#include "tests/qt_app.h"

namespace {

using kxtest::Row;
using kxtest::SetArrays;
using measfiles::SaveChoice;
using measfiles::SaveFormat;

// The start of the corrected Touchstone cases. Its comment, date and time are the ones the test
// body puts into SaveChoice, so change both together. The uncorrected case spells out its own
// header because its reference plane reads 0.000 mm.
const char* kHeader =
    "! DUT 1  12/16/26  05:10:00\r\n"
    "! Ref Plane: 50.000 mm\r\n"
    "# MHZ S MA R 75\r\n"
    "!\r\n";

// One choice of format and boxes with the complete file it must give.
struct FileCase {
  const char* name;
  // In the order S11, S21, S12, S22, which is also the order of the columns in a row.
  std::array<bool, 4> params;
  SaveFormat format;
  // Takes the raw arrays instead of the corrected ones: S11 is then 0.25 at both points instead of
  // 0.5 and -0.3 + j0.4.
  bool uncorrected;
  // Column formats then show the time of each point in the first column; Touchstone keeps the
  // frequency.
  bool cw;
  // The whole file including its line ends, so a missing or extra blank fails the case too.
  std::string expected;
};

class Writer : public kxtest::MeasFilesTest, public ::testing::WithParamInterface<FileCase> {};

// Every case starts from the same set arrays and differs in the choice alone, plus the two plan
// fields for CW.
TEST_P(Writer, WritesTheFileByteForByte) {
  const FileCase& c = GetParam();
  SetArrays();
  if (c.cw) {
    Plan().CWMode = true;
    // The time column is the point's index times this value, hence " 0" and " 2.5" in the CW case.
    Plan().CWTimePerPoint = 2.5f;
  }
  SaveChoice s;
  s.Params = c.params;
  s.Format = c.format;
  s.Uncorrected = c.uncorrected;
  s.Comment = "DUT 1";
  s.Date = "12/16/26";
  s.Time = "05:10:00";
  // Bytes() gives the content in memory, so no file is needed here; the window tests cover the way
  // to the disk.
  EXPECT_EQ(measfiles::WriteMeasurements(s).Bytes(), c.expected);
}

// At the second point S11 is -0.3 + j0.4, so magnitude 0.5 at 126.87 degrees, and S21 is -j0.002,
// so 2.00E-3 at -90 degrees or 20 log10 0.002 = -53.98 dB, written -5.398E1. Touchstone rows begin
// with the MHz in four decimals, while the column formats begin with a number that has a leading
// blank, as in " 1.5". With no box ticked a row is the frequency alone. The case name becomes part
// of the test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, Writer,
    ::testing::Values(
        FileCase{.name = "touchstoneAllFour",
                 .params = {true, true, true, true},
                 .format = SaveFormat::Touch,
                 .uncorrected = false,
                 .cw = false,
                 .expected = std::string(kHeader) +
                             Row({"1.0000", "0.50", "0.00", "1.234E-2", "0.00", "1.00E0", "0.00",
                                  "0.12346", "0.00"}) +
                             Row({"1.5000", "0.50", "126.87", "2.00E-3", "-90.00", "1.414E-1",
                                  "-135.00", "0.20", "0.00"})},
        FileCase{.name = "touchstoneS11Only",
                 .params = {true, false, false, false},
                 .format = SaveFormat::Touch,
                 .uncorrected = false,
                 .cw = false,
                 .expected = std::string(kHeader) + Row({"1.0000", "0.50", "0.00"}) +
                             Row({"1.5000", "0.50", "126.87"})},
        FileCase{.name = "touchstoneNoBoxTicked",
                 .params = {false, false, false, false},
                 .format = SaveFormat::Touch,
                 .uncorrected = false,
                 .cw = false,
                 .expected = std::string(kHeader) + Row({"1.0000"}) + Row({"1.5000"})},
        FileCase{.name = "touchstoneUncorrectedHasNoRefPlane",
                 .params = {true, false, false, false},
                 .format = SaveFormat::Touch,
                 .uncorrected = true,
                 .cw = false,
                 .expected = "! DUT 1  12/16/26  05:10:00\r\n! Ref Plane: 0.000 mm\r\n"
                             "# MHZ S MA R 75\r\n!\r\n" +
                             Row({"1.0000", "0.25", "0.00"}) + Row({"1.5000", "0.25", "0.00"})},
        FileCase{.name = "touchstoneInCwStillShowsFrequencies",
                 .params = {true, false, false, false},
                 .format = SaveFormat::Touch,
                 .uncorrected = false,
                 .cw = true,
                 .expected = std::string(kHeader) + Row({"1.0000", "0.50", "0.00"}) +
                             Row({"1.5000", "0.50", "126.87"})},
        FileCase{.name = "logMagTransmissionsInExponentForm",
                 .params = {true, true, true, true},
                 .format = SaveFormat::LogMag,
                 .uncorrected = false,
                 .cw = false,
                 .expected = Row({" 1", "-6.0206", "0.00", "-3.817E1", "0.00", "0.00E0", "0.00",
                                  "-18.16976", "0.00"}) +
                             Row({" 1.5", "-6.0206", "126.87", "-5.398E1", "-90.00", "-1.699E1",
                                  "-135.00", "-13.9794", "0.00"})},
        FileCase{.name = "magS21",
                 .params = {false, true, false, false},
                 .format = SaveFormat::Mag,
                 .uncorrected = false,
                 .cw = false,
                 .expected = Row({" 1", "1.234E-2", "0.00"}) + Row({" 1.5", "2.00E-3", "-90.00"})},
        FileCase{.name = "realS11AndS22",
                 .params = {true, false, false, true},
                 .format = SaveFormat::Real,
                 .uncorrected = false,
                 .cw = false,
                 .expected = Row({" 1", "5.0000E-01", "0.0000E00", "1.2346E-01", "0.0000E00"}) +
                             Row({" 1.5", "-3.0000E-01", "4.0000E-01", "2.0000E-01", "0.0000E00"})},
        FileCase{.name = "realUncorrected",
                 .params = {true, false, false, false},
                 .format = SaveFormat::Real,
                 .uncorrected = true,
                 .cw = false,
                 .expected = Row({" 1", "2.5000E-01", "0.0000E00"}) +
                             Row({" 1.5", "2.5000E-01", "0.0000E00"})},
        FileCase{.name = "cwColumnsShowTimes",
                 .params = {true, false, false, false},
                 .format = SaveFormat::Real,
                 .uncorrected = false,
                 .cw = true,
                 .expected = Row({" 0", "5.0000E-01", "0.0000E00"}) +
                             Row({" 2.5", "-3.0000E-01", "4.0000E-01"})}),
    [](const auto& info) { return std::string(info.param.name); });

// S21 at 0.01234 and -j0.002 with a memory of 0.5 on graph 2 (and 1 on
// graph 4 where it is valid), written as Real + Imag.
struct MathCase {
  const char* name;
  // Goes into MemoryMathOp as it stands.
  const char* op;
  // The math applies with "Memory+"; with "Data+" the saved value stays as measured even though
  // the box is ticked.
  const char* display;
  // The state of the window's memory math box, passed on as ApplyMemoryMath.
  bool ticked;
  // Makes graph 4 a second candidate beside graph 2, to show which of two valid memories is taken.
  bool graph4Valid;
  // Real part of graph 2's memory at both points. The expected texts count on an imaginary part of
  // 0.
  double memoryRe;
  // Without the frequency, which the test puts in front.
  std::vector<std::string> point1, point2;  // re, im texts
};

class MemoryMath : public kxtest::MeasFilesTest, public ::testing::WithParamInterface<MathCase> {};

// Graphs 1 and 3 are decoys: each holds 100 at the first point and fails one condition, validity
// or the parameter. Using either would turn 0.01234 into a value near 100 or, with Divide, near
// 0.0001, far from the expected texts.
TEST_P(MemoryMath, CombinesTheSavedValueWithTheGraphsMemory) {
  const MathCase& c = GetParam();
  SetArrays();
  GraphState& g = Graphs();
  g.DisplayData = c.display;
  g.MemoryMathOp = c.op;
  // All four graphs start on the saved parameter, so that what is changed below is the one reason
  // for a graph to be passed over.
  for (int n = 1; n <= 4; ++n) g.GraphSetup(n).Parameter = "S21";
  g.GraphSetup(1).MemoryValid = false;  // not valid: its memory is never used
  g.MemoryData(1, 1, 1) = 100;
  g.GraphSetup(2).MemoryValid = true;
  // Valid memory, but of another parameter than the S21 that is saved.
  g.GraphSetup(3).Parameter = "S11";
  g.GraphSetup(3).MemoryValid = true;
  g.MemoryData(3, 1, 1) = 100;
  // When valid, graph 4 wins over graph 2: 0.01234 + 1 gives 1.0123E00, where graph 2's 0.5 would
  // give 5.1234E-01.
  g.GraphSetup(4).MemoryValid = c.graph4Valid;
  for (int p = 1; p <= 2; ++p) {
    // The indices are graph, point counted from 1, and part, where 1 is the real part.
    g.MemoryData(2, p, 1) = c.memoryRe;
    g.MemoryData(4, p, 1) = 1;
  }
  SaveChoice s;
  // S21 alone, so that a row is the frequency and one pair of values.
  s.Params = {false, true, false, false};
  s.Format = SaveFormat::Real;
  s.ApplyMemoryMath = c.ticked;
  // The frequency texts carry the leading blank of the column formats.
  std::vector<std::string> r1{" 1"}, r2{" 1.5"};
  r1.insert(r1.end(), c.point1.begin(), c.point1.end());
  r2.insert(r2.end(), c.point2.begin(), c.point2.end());
  EXPECT_EQ(measfiles::WriteMeasurements(s).Bytes(), Row(r1) + Row(r2));
}

// Subtract takes the memory from the data: 0.01234 - 0.5 = -0.48766. Divide gives 0.01234 / 0.5 =
// 0.02468 and -0.002 / 0.5 = -0.004 in the imaginary part. A memory of zero gives 0 for both parts
// and raises nothing. The cases that must not apply the math expect the plain S21 values,
// 1.2340E-02 and -2.0000E-03.
INSTANTIATE_TEST_SUITE_P(EveryOperation, MemoryMath,
                         ::testing::Values(MathCase{"plus",
                                                    "Plus",
                                                    "Memory+",
                                                    true,
                                                    false,
                                                    0.5,
                                                    {"5.1234E-01", "0.0000E00"},
                                                    {"5.0000E-01", "-2.0000E-03"}},
                                           MathCase{"subtract",
                                                    "Subtract",
                                                    "Memory+",
                                                    true,
                                                    false,
                                                    0.5,
                                                    {"-4.8766E-01", "0.0000E00"},
                                                    {"-5.0000E-01", "-2.0000E-03"}},
                                           MathCase{"divide",
                                                    "Divide",
                                                    "Memory+",
                                                    true,
                                                    false,
                                                    0.5,
                                                    {"2.4680E-02", "0.0000E00"},
                                                    {"0.0000E00", "-4.0000E-03"}},
                                           MathCase{"divideByZeroGivesZero",
                                                    "Divide",
                                                    "Memory+",
                                                    true,
                                                    false,
                                                    0,
                                                    {"0.0000E00", "0.0000E00"},
                                                    {"0.0000E00", "0.0000E00"}},
                                           MathCase{"unknownOperationKeepsTheValue",
                                                    "",
                                                    "Memory+",
                                                    true,
                                                    false,
                                                    0.5,
                                                    {"1.2340E-02", "0.0000E00"},
                                                    {"0.0000E00", "-2.0000E-03"}},
                                           MathCase{"onlyInMemoryMathDisplay",
                                                    "Plus",
                                                    "Data+",
                                                    true,
                                                    false,
                                                    0.5,
                                                    {"1.2340E-02", "0.0000E00"},
                                                    {"0.0000E00", "-2.0000E-03"}},
                                           MathCase{"onlyWhenTicked",
                                                    "Plus",
                                                    "Memory+",
                                                    false,
                                                    false,
                                                    0.5,
                                                    {"1.2340E-02", "0.0000E00"},
                                                    {"0.0000E00", "-2.0000E-03"}},
                                           MathCase{"highestGraphDecides",
                                                    "Plus",
                                                    "Memory+",
                                                    true,
                                                    true,
                                                    0.5,
                                                    {"1.0123E00", "0.0000E00"},
                                                    {"1.0000E00", "-2.0000E-03"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The history has five places with the newest first; a single blank marks a free place.
TEST(CommentHistory, ReusedCommentMovesToTheTopAndNewOnesPushOutTheOldest) {
  std::array<std::string, 5> h;
  // The same blank entries the window shows when it opens.
  h.fill(" ");
  measfiles::PushComment(h, "a");
  EXPECT_EQ(h, (std::array<std::string, 5>{"a", " ", " ", " ", " "}));
  // Each new comment goes to the front and moves the rest down, so after a, b, c, d the order is
  // reversed and one free place is left.
  for (const char* c : {"b", "c", "d"}) measfiles::PushComment(h, c);
  EXPECT_EQ(h, (std::array<std::string, 5>{"d", "c", "b", "a", " "}));
  // Only the entries above the reused one move down: d and c make room for b, while a and the
  // blank keep their places.
  measfiles::PushComment(h, "b");
  EXPECT_EQ(h, (std::array<std::string, 5>{"b", "d", "c", "a", " "}));
  // Reusing the top comment changes nothing, so repeated saves under one comment do not fill the
  // list.
  measfiles::PushComment(h, "b");
  EXPECT_EQ(h, (std::array<std::string, 5>{"b", "d", "c", "a", " "}));
  // "e" takes the last free place, giving e, b, d, c, a; "f" then pushes out "a", the entry unused
  // for longest.
  measfiles::PushComment(h, "e");
  measfiles::PushComment(h, "f");
  EXPECT_EQ(h, (std::array<std::string, 5>{"f", "e", "b", "d", "c"}));
}

class WriterFailure : public kxtest::MeasFilesTest {};

// The raise comes while the content is being built, before there is anything to commit to a file.
TEST_F(WriterFailure, AValueThatCannotBeWrittenRaises) {
  SetArrays();
  Enhancement().RefPlaneEr = 0;  // 100 / sqrt(0): no number to write
  SaveChoice s;
  // The Touchstone header carries the reference plane, which is where the zero takes effect.
  s.Format = SaveFormat::Touch;
  EXPECT_THROW(measfiles::WriteMeasurements(s), rt::Error);
}

// --- The window -------------------------------------------------------------

namespace ui = platform::ui;

// Gives each test a fresh, visible window, driven through its widgets; the dialogs it opens are
// answered and recorded by the fixture's ui.backend.
class SaveMeasWindowTest : public kxtest::MeasFilesTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made. The base fixture follows,
    // so that its state stands before the window is constructed.
    kxtest::App();
    MeasFilesTest::SetUp();
    w = new SaveMeas;
    w->show();
  }
  void TearDown() override {
    // The window goes first, while the state set up by the base fixture still exists.
    delete w;
    MeasFilesTest::TearDown();
  }
  // The comment list from top to bottom, for comparison with the history.
  std::vector<std::string> ComboItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < w->Tcomment->count(); ++i)
      items.push_back(w->Tcomment->itemText(i).toStdString());
    return items;
  }
  // Check1 to Check4 in order, the first being S11, so that one comparison covers all four boxes.
  std::array<bool, 4> Ticks() const {
    return {w->Check1->isChecked(), w->Check2->isChecked(), w->Check3->isChecked(),
            w->Check4->isChecked()};
  }
  // Owned by the fixture: made in SetUp and deleted in TearDown.
  SaveMeas* w = nullptr;
};

TEST_F(SaveMeasWindowTest, OpensWithTouchstoneAllFourTickedAndBlankComments) {
  EXPECT_EQ(w->windowTitle(), "Save Measurements");
  EXPECT_TRUE(w->Option3->isChecked());
  EXPECT_EQ(Ticks(), (std::array<bool, 4>{true, true, true, true}));
  EXPECT_FALSE(w->Check5->isChecked());
  EXPECT_FALSE(w->Check6->isChecked());
  // One blank item for each of the five places of the history.
  EXPECT_EQ(ComboItems(), std::vector<std::string>(5, " "));
  EXPECT_EQ(w->Tcomment->currentText(), " ");
  // The blank after "Save" and the two blanks in "Touchstone  comment" are part of the captions
  // and are compared as they stand.
  const std::pair<QWidget*, const char*> captions[] = {{w->Option4, "LogMag+Phase"},
                                                       {w->Option1, "Mag + Phase"},
                                                       {w->Option2, "Real + Imag"},
                                                       {w->Option3, "Touchstone (S2p)"},
                                                       {w->Option5, "Touchstone (S1p)"},
                                                       {w->Check5, "Apply memory math"},
                                                       {w->Check6, "Save uncorrected data"},
                                                       {w->Command1, "Save "},
                                                       {w->Command2, "Close"},
                                                       {w->Label1, "Touchstone  comment"}};
  // Radio buttons, check boxes, push buttons and labels share no base class with a text() method,
  // but each has the Qt property "text". The object name in the message tells which widget failed.
  for (auto [widget, caption] : captions)
    EXPECT_EQ(widget->property("text").toString().toStdString(), caption)
        << widget->objectName().toStdString();
  // Group boxes have a title instead of a text and so stay out of the table.
  EXPECT_EQ(w->Frame1->title(), "Select");
  EXPECT_EQ(w->Frame2->title(), "Format");
}

TEST_F(SaveMeasWindowTest, FormatOptionsAndBoxesFollowTheirRules) {
  // S1p ticks the first two boxes and clears the other two, whatever they were before.
  w->Option5->setChecked(true);
  EXPECT_EQ(Ticks(), (std::array<bool, 4>{true, true, false, false}));
  // Makes the pattern off, on, off, on, which no format option sets by itself, so that any change
  // made by the column formats below would show.
  w->Check1->setChecked(false);
  w->Check4->setChecked(true);
  // The three column formats leave the boxes as the user set them.
  for (QRadioButton* o : {w->Option4, w->Option1, w->Option2}) {
    o->setChecked(true);
    EXPECT_EQ(Ticks(), (std::array<bool, 4>{false, true, false, true}));
  }
  // S2p ticks all four again and so overrides the user's pattern.
  w->Option3->setChecked(true);
  EXPECT_EQ(Ticks(), (std::array<bool, 4>{true, true, true, true}));

  // Memory math and uncorrected data exclude each other: ticking either one clears the other,
  // tested in both directions.
  w->Check5->setChecked(true);
  w->Check6->setChecked(true);
  EXPECT_FALSE(w->Check5->isChecked());
  EXPECT_TRUE(w->Check6->isChecked());
  w->Check5->setChecked(true);
  EXPECT_TRUE(w->Check5->isChecked());
  EXPECT_FALSE(w->Check6->isChecked());
  // Clearing one does not tick the other, so both can be off.
  w->Check5->setChecked(false);
  EXPECT_FALSE(w->Check6->isChecked());
}

TEST_F(SaveMeasWindowTest, SavesTouchstoneThroughTheDialogAndKeepsTheComment) {
  SetArrays();
  const fs::path file = dir / "dut.s1p";
  // Must come before Check2 is cleared, because choosing S1p ticks that box. What remains is S11
  // alone, three columns.
  w->Option5->setChecked(true);
  w->Check2->setChecked(false);
  w->Tcomment->setEditText("amplifier #2");
  // The answer is queued before the click, since the click runs the dialog and the save before it
  // returns.
  ui.backend.AnswerSaveFile(file.string());
  w->Command1->click();

  // One entry means the file dialog alone: a successful save shows no message.
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  // The fixture's member ui does not hide the namespace alias here, because a name before :: is
  // looked up among namespaces and types only.
  const ui::FileDialogOptions& o = ui.backend.Shown()[0].file;
  EXPECT_EQ(o.filter, "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|");
  // Counted from 1, so 2 preselects the *.s1p pattern.
  EXPECT_EQ(o.filterIndex, 2);
  EXPECT_TRUE(o.overwritePrompt);
  // The dialog gets no default extension; a bare name takes that of the chosen filter, see
  // NameWithoutExtensionTakesTheFilters.
  EXPECT_TRUE(o.defaultExt.empty());
  EXPECT_EQ(fs::path(o.initialDir), dir);
  EXPECT_EQ(fs::current_path(), dir);
  // The window stays open after a successful save, ready for the next one; cancel and failure hide
  // it.
  EXPECT_TRUE(w->isVisible());

  const std::string bytes = kxtest::ReadBytes(file);
  // The first line holds the date and time of the save, so it is split off and matched by a
  // pattern, while the rest is compared exactly.
  const size_t firstEnd = bytes.find("\r\n");
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_TRUE(
      std::regex_match(bytes.substr(0, firstEnd), std::regex(R"(! amplifier #2  \S+  \S+)")))
      << bytes.substr(0, firstEnd);
  // The 2 skips the CR LF that ends the first line.
  EXPECT_EQ(bytes.substr(firstEnd + 2), "! Ref Plane: 50.000 mm\r\n# MHZ S MA R 75\r\n!\r\n" +
                                            Row({"1.0000", "0.50", "0.00"}) +
                                            Row({"1.5000", "0.50", "126.87"}));
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"amplifier #2", " ", " ", " ", " "}));

  // A column-data save leaves the history alone and offers .dat files.
  w->Option2->setChecked(true);
  // Column data have no header to hold a comment, so this text must reach neither the file nor the
  // history.
  w->Tcomment->setEditText("ignored");
  ui.backend.AnswerSaveFile((dir / "dut.dat").string());
  w->Command1->click();
  // Shown() keeps growing through a test; back() is the latest dialog.
  EXPECT_EQ(ui.backend.Shown().back().file.filter, "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
  EXPECT_EQ(ComboItems(), (std::vector<std::string>{"amplifier #2", " ", " ", " ", " "}));
  // Still S11 alone, because choosing Real + Imag left the boxes as they were.
  EXPECT_EQ(kxtest::ReadBytes(dir / "dut.dat"),
            Row({" 1", "5.0000E-01", "0.0000E00"}) + Row({" 1.5", "-3.0000E-01", "4.0000E-01"}));
}

// A name typed without an extension takes the chosen filter's, so Load
// Measurements (which lists *.s?p) finds it; "All Files" adds none.
TEST_F(SaveMeasWindowTest, NameWithoutExtensionTakesTheFilters) {
  SetArrays();
  w->Option3->setChecked(true);
  ui.backend.AnswerSaveFile((dir / "att1").string());
  w->Command1->click();
  // The file must exist under the completed name only, with no empty file left under the typed
  // one.
  EXPECT_FALSE(fs::exists(dir / "att1"));
  // A search backwards from position 0 can match at the start only, so this asks whether the file
  // begins with "! ".
  EXPECT_EQ(kxtest::ReadBytes(dir / "att1.s2p").rfind("! ", 0), 0u);
  w->Option5->setChecked(true);
  ui.backend.AnswerSaveFile((dir / "att2").string());
  w->Command1->click();
  EXPECT_TRUE(fs::exists(dir / "att2.s1p"));
  w->Option2->setChecked(true);
  ui.backend.AnswerSaveFile((dir / "att3").string());
  w->Command1->click();
  EXPECT_TRUE(fs::exists(dir / "att3.dat"));
  ui.backend.AnswerSaveFile((dir / "att4").string(), 1);  // "All Files (*.*)"
  w->Command1->click();
  EXPECT_TRUE(fs::exists(dir / "att4"));
  // None of the four saves may have shown a message box.
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  // What Load Measurements' dialog lists: its chosen pattern matches both.
  ui.backend.AnswerOpenFile(std::nullopt);
  // The dialog is answered with cancel, since only the options it was opened with are of interest.
  LoadMeasWindow().Command1->click();
  const ui::FileDialogOptions& load = ui.backend.Shown().back().file;
  // The filter text ends with a bar. Starting the search one character before it finds the
  // previous bar, and what follows is the last pattern with its closing bar.
  const std::string pattern = load.filter.substr(load.filter.rfind('|', load.filter.size() - 2) + 1);
  EXPECT_EQ(pattern, "*.s?p|");
  // The expression is the pattern *.s?p written by hand, with "." for the one free character.
  for (const char* name : {"att1.s2p", "att2.s1p"})
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(.*\.s.p)"))) << name;
}

TEST_F(SaveMeasWindowTest, CancelHidesTheWindowAndShowsNothing) {
  ui.backend.AnswerSaveFile(std::nullopt);
  w->Command1->click();
  EXPECT_FALSE(w->isVisible());
  // The file dialog is the single entry: cancelling is not reported as an error.
  EXPECT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SaveMeasWindowTest, AFailedSaveTellsWhyAndKeepsTheFileItWouldHaveReplaced) {
  SetArrays();
  // Makes the writer raise, as in WriterFailure, after the user has already picked the file.
  Enhancement().RefPlaneEr = 0;
  const fs::path file = dir / "old.s2p";
  // Known content, so that truncating or replacing the file would be noticed.
  kxtest::WriteBytes(file, "kept\r\n");
  // Two answers in the order they are needed: first the file dialog, then the message box.
  ui.backend.AnswerSaveFile(file.string()).AnswerMsgBox(ui::vbOK);
  w->Command1->click();
  ASSERT_EQ(ui.backend.Shown().size(), 2u);
  EXPECT_EQ(ui.backend.Shown()[1].prompt, "Overflow");
  EXPECT_EQ(ui.backend.Shown()[1].title, "Save Measurements");
  EXPECT_EQ(ui.backend.Shown()[1].style, ui::vbExclamation);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(kxtest::ReadBytes(file), "kept\r\n");
  // Just the old file is in the folder, so no temporary or partial file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A folder that does not exist: the message names the file.
  w->show();
  // The content can be built again, so this time the failure comes from the path.
  Enhancement().RefPlaneEr = 1;
  const fs::path nowhere = dir / "missing" / "x.s2p";
  ui.backend.AnswerSaveFile(nowhere.string()).AnswerMsgBox(ui::vbOK);
  w->Command1->click();
  // The wording of the reason is left open; the file name in it is what the user needs.
  EXPECT_NE(ui.backend.Shown().back().prompt.find("x.s2p"), std::string::npos)
      << ui.backend.Shown().back().prompt;
  EXPECT_EQ(ui.backend.Shown().back().title, "Save Measurements");
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(fs::exists(nowhere));
}

}  // namespace
