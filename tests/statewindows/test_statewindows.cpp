// The windows the calibration/status file fills: a file whose values differ
// from the defaults is read with the enhancement, display and limit windows
// in place, and the values must stand in their named controls. Expected
// texts follow the refresh's formats applied by hand to the values written.
// The older limit editor, the label window and the memory dialog hold only
// what the files and other subsystems reach through their hooks.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

#include "calibration/applycal.h"
#include "calibration/planentry.h"
#include "fill_state.h"
#include "graph/LabelGraphics.h"
#include "graph/graphhooks.h"
#include "limits/LimitsSet.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/MemoryPara.h"
#include "tests/qt_app.h"
#include "trace/tdwindowhooks.h"

namespace {

using Kind = sf::ReadOutcome::Kind;

class StateWindows : public StateFileTest {
 protected:
  static void SetUpTestSuite() {
    kxtest::App();
  }
  void SetUp() override {
    StateFileTest::SetUp();
    platform::ResetModuleState<NewLimitsSetHostHooks>();
    platform::ResetModuleState<TDWindowHooksState>();
    platform::ResetModuleState<ApplyCalHooksState>();
    platform::ResetModuleState<GraphEngineHooks>();
    platform::ResetModuleState<PlanEntryHooksState>();
  }
  void CreateWindows() {
    enhance = std::make_unique<EnhancePara>();
    display = std::make_unique<DisplayPara>();
    limitsWindow = std::make_unique<NewLimitsSet>();
    NewLimitsSetHost().RedrawGraphs = [this](bool keep) { redraws.push_back(keep); };
  }
  void CreateFileWindows() {
    oldLimits = std::make_unique<LimitsSet>();
    label = std::make_unique<LabelGraphics>();
    memory = std::make_unique<MemoryPara>();
  }
  // Text of a line edit or list, or the state of a box or option ("0", "1", "2").
  static std::string Shown(QWidget& window, const char* name) {
    QWidget* w = window.findChild<QWidget*>(name);
    if (!w) return "<missing>";
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* l = qobject_cast<QComboBox*>(w)) return l->currentText().toStdString();
    if (auto* c = qobject_cast<QCheckBox*>(w))
      return std::to_string(c->checkState() == Qt::Checked ? 1 : c->checkState() ? 2 : 0);
    if (auto* o = qobject_cast<QRadioButton*>(w)) return o->isChecked() ? "1" : "0";
    return "<other>";
  }

  std::unique_ptr<EnhancePara> enhance;
  std::unique_ptr<DisplayPara> display;
  std::unique_ptr<NewLimitsSet> limitsWindow;
  std::unique_ptr<LimitsSet> oldLimits;
  std::unique_ptr<LabelGraphics> label;
  std::unique_ptr<MemoryPara> memory;
  std::vector<bool> redraws;
};

struct ControlRow {
  const char* window;  // "EnhancePara", "DisplayPara", "NewLimitsSet"
  const char* control;
  const char* expected;
};

TEST_F(StateWindows, ReadFileLandsInTheNamedControls) {
  FillState({});
  Enhancement().RefPlaneLoss = 1.5;
  Graphs().GraphSetup(4).Format = "Smith";  // filled last, yet not what the dialog shows
  float* ch1 = Limits().LimitData.Row(1);
  float* ch2 = Limits().LimitData.Row(2);
  for (int i = 1; i <= 7; ++i) {
    const bool limited = i >= 2 && i <= 4;
    ch1[2 * i] = limited ? -10.0f : kNoUpperLimit;
    ch1[2 * i + 1] = limited ? -20.0f : kNoLowerLimit;
    ch2[2 * i] = 100000;  // beyond the no-limit values is no limit too
    ch2[2 * i + 1] = -100000;
  }
  FileControls().NewLimitsSetCheck = {1, 0, 2, 0, 1, 1};  // Show 1, 2, grey 3, 4; Alarm; Enable
  const std::string file = Written();

  ResetProgramState();
  MainStatusPanels().SetText = [this](int n, const std::string& t) { panel.at(size_t(n)) = t; };
  sf::SetDefaultSettings();
  Plan().FreqMax = 6.02e9;
  CreateWindows();
  ASSERT_EQ(Read(file).kind, Kind::Read);

  const ControlRow rows[] = {
      {"EnhancePara", "InputSmoothing", "3"},
      {"EnhancePara", "InputAverages", "3"},
      {"EnhancePara", "SmoothAper", "1"},  // Int(3 % of 7 points) = 0, raised to 1
      {"EnhancePara", "ListDwell", "10kHz"},
      {"EnhancePara", "Text2", "-7.5"},
      {"EnhancePara", "Text5", "77"},  // the bandwidth command shows the settling it sent
      {"EnhancePara", "ListRefPlaneInput", "ps"},
      // 0.0123 m / 0.000299792458 = 41.028 ps, then / sqrt(2.25)
      {"EnhancePara", "TimeInput", "27.352"},
      {"EnhancePara", "Text6", "0.67"},
      {"EnhancePara", "Text4", "2.25"},
      {"EnhancePara", "Check5", "1"},
      {"EnhancePara", "Text7", "1.50"},
      {"EnhancePara", "Check3", "1"},
      {"EnhancePara", "Text1", "75"},
      {"EnhancePara", "Check4", "1"},
      {"DisplayPara", "ActChSel", "3"},
      // The selected channel's graph (CH1), so that Apply writes it back as it is.
      {"DisplayPara", "ListUnits", "ns"},
      {"DisplayPara", "ListParameters", "S22"},
      {"DisplayPara", "ListGraphType", "Phase"},
      {"DisplayPara", "REFinput", "1.5"},
      {"DisplayPara", "ListRefPos", "2"},
      {"DisplayPara", "SensInput", ".25"},  // the plain decimal form
      {"DisplayPara", "Option4", "1"},  // "three-four"
      {"DisplayPara", "Option2", "0"},
      {"DisplayPara", "Check1", "1"},
      {"NewLimitsSet", "Check1", "1"},
      {"NewLimitsSet", "Check3", "0"},
      {"NewLimitsSet", "Check11", "2"},
      {"NewLimitsSet", "Check28", "0"},
      {"NewLimitsSet", "Check38", "1"},
      {"NewLimitsSet", "Check37", "1"},
      // Points 2..4 of a plan from 1.5 MHz in 10 MHz steps.
      {"NewLimitsSet", "Text1", "11.5000"},
      {"NewLimitsSet", "Text2", "31.5000"},
      {"NewLimitsSet", "Text3", "-10"},
      {"NewLimitsSet", "Text4", "-20"},
      {"NewLimitsSet", "Text5", "0"},  // no second segment: the initial texts stay
      {"NewLimitsSet", "Text33", "0"},
      {"NewLimitsSet", "Text35", "1000"},
  };
  for (const ControlRow& r : rows) {
    QWidget& w = std::string(r.window) == "EnhancePara"   ? static_cast<QWidget&>(*enhance)
                 : std::string(r.window) == "DisplayPara" ? static_cast<QWidget&>(*display)
                                                          : static_cast<QWidget&>(*limitsWindow);
    EXPECT_EQ(Shown(w, r.control), r.expected) << r.window << "." << r.control;
  }
  EXPECT_FALSE(display->Check2->isEnabled());  // no alternative readout for a Smith chart
  EXPECT_TRUE(Graphs().ShowGraphValues);
  EXPECT_EQ(Enhancement().RefPlaneMode, 1);  // the table stays in force
  EXPECT_TRUE(Enhancement().ConvertToSysZo);

  // The reload's flags: channel 1 shown and found; channel 2 holds no limit.
  EXPECT_TRUE(limitsWindow->LimitsApplied[0]);
  EXPECT_FALSE(limitsWindow->LimitsApplied[1]);
  EXPECT_TRUE(Limits().LimitsActive);
  EXPECT_TRUE(Limits().LimitAlarm);
  EXPECT_FALSE(limitsWindow->isVisible());
  EXPECT_EQ(redraws, std::vector<bool>{true});
}

TEST_F(StateWindows, WritersTakeWhatTheUserLeftInTheBoxes) {
  CreateWindows();
  limitsWindow->Check38->setChecked(true);
  limitsWindow->Check11->setTristate(true);
  limitsWindow->Check11->setCheckState(Qt::PartiallyChecked);
  const std::vector<std::string> lines = SplitLines(WrittenStatus());
  const auto at = std::find(lines.begin(), lines.end(), "\"[limits]\"");
  ASSERT_NE(at, lines.end());
  // Lines 16..21 of [limits]: Check1, Check3, Check11, Check28, Check38, Check37.
  const std::vector<std::string> boxes(at + 16, at + 22);
  EXPECT_EQ(boxes, (std::vector<std::string>{"0", "0", "2", "0", "1", "0"}));
}

TEST_F(StateWindows, HooksComeAndGoWithTheWindows) {
  CreateWindows();
  TDWindowHooks().SetEnhancementErTexts("4.00", "0.50");
  ApplyCalHooks().SetTimeInputText("0");
  enhance->TimeInput->setText("12");
  EXPECT_EQ(enhance->Text4->text(), "4.00");
  EXPECT_EQ(enhance->Text6->text(), "0.50");
  ApplyCalHooks().SetTimeInputText("0");
  EXPECT_EQ(enhance->TimeInput->text(), "0");

  // Unticking the loss box drops the per-point reference-plane tables.
  Enhancement().RefPlaneMode = 1;
  enhance->Check5->setChecked(true);
  EXPECT_EQ(Enhancement().RefPlaneMode, 1);
  enhance->Check5->setChecked(false);
  EXPECT_EQ(Enhancement().RefPlaneMode, 0);

  enhance.reset();
  display.reset();
  limitsWindow.reset();
  EXPECT_FALSE(StateRefreshHost().EnhancePara.ShowTestLevel);
  EXPECT_FALSE(StateRefreshHost().DisplayPara.SelectActiveChannel);
  EXPECT_FALSE(StateRefreshHost().NewLimitsSet.ReloadLimits);
  EXPECT_FALSE(TDWindowHooks().SetEnhancementErTexts);
  EXPECT_FALSE(ApplyCalHooks().SetTimeInputText);
  EXPECT_FALSE(Form1Host().SetSettlingText);
  for (const FileControlHooks& h : FileControlHost().windows) EXPECT_FALSE(h.Push || h.Pull);
}

// Part of a channel's points at (upper, lower), from point `from` to `to`.
struct LimitRun {
  int from, to;
  float upper, lower;
};
struct SegmentCase {
  const char* name;
  std::vector<LimitRun> runs;
  // Expected rows: start, stop (MHz), upper, lower.
  std::vector<std::array<const char*, 4>> rows;
};
void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class Reload : public StateWindows, public ::testing::WithParamInterface<SegmentCase> {};

// A 101-point sweep from 100 to 200 MHz (1 MHz step).
TEST_P(Reload, SegmentsFromThePointLimits) {
  CreateWindows();
  Plan().NumPoints = 101;
  Plan().FreqStart = 100e6;
  Plan().FreqStep = 1e6;
  float* row = Limits().LimitData.Row(1);
  for (const LimitRun& r : GetParam().runs)
    for (int i = r.from; i <= r.to; ++i) {
      row[2 * i] = r.upper;
      row[2 * i + 1] = r.lower;
    }
  limitsWindow->LimitsReLoad();
  const auto& expected = GetParam().rows;
  EXPECT_EQ(limitsWindow->LimitsApplied[0], !expected.empty());
  for (size_t s = 0; s < expected.size(); ++s)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(limitsWindow->SegmentText(1, static_cast<int>(s) + 1, f)->text().toStdString(),
                expected[s][static_cast<size_t>(f)])
          << "segment " << s + 1 << " field " << f;
  // Rows past those found hold their initial texts.
  if (expected.size() < 6) {
    EXPECT_EQ(limitsWindow->SegmentText(1, static_cast<int>(expected.size()) + 1, 2)->text(),
              "1000");
  }
}

std::vector<LimitRun> SevenRuns() {
  std::vector<LimitRun> runs;
  for (int k = 0; k < 7; ++k) runs.push_back({11 + 10 * k, 20 + 10 * k, -1.0f - k, -30});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reload,
    ::testing::Values(
        SegmentCase{"oneRun", {{11, 21, -10, -20}}, {{"110.0000", "120.0000", "-10", "-20"}}},
        SegmentCase{"samePairAfterAGap",
                    {{11, 21, -10, -20}, {31, 40, -10, -20}},
                    {{"110.0000", "139.0000", "-10", "-20"}}},
        SegmentCase{"pairAgainAfterAnother",
                    {{11, 20, -10, -20}, {21, 30, -5, -30}, {31, 40, -10, -20}},
                    {{"110.0000", "139.0000", "-10", "-20"},
                     {"120.0000", "129.0000", "-5", "-30"},
                     {"130.0000", "139.0000", "-10", "-20"}}},
        SegmentCase{"upperOnly", {{5, 9, -3, -1000}}, {{"104.0000", "108.0000", "-3", "-1000"}}},
        SegmentCase{"beyondNoLimit", {{1, 101, 100000, -100000}}, {}},
        SegmentCase{"sevenRunsGiveSix",
                    SevenRuns(),
                    {{"110.0000", "119.0000", "-1", "-30"},
                     {"120.0000", "129.0000", "-2", "-30"},
                     {"130.0000", "139.0000", "-3", "-30"},
                     {"140.0000", "149.0000", "-4", "-30"},
                     {"150.0000", "159.0000", "-5", "-30"},
                     {"160.0000", "169.0000", "-6", "-30"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateWindows, ReloadFlagsFollowTheBoxes) {
  CreateWindows();
  Plan().NumPoints = 11;
  Limits().LimitData(1, 3, 1) = -1;
  Limits().LimitData(1, 3, 2) = -2;
  limitsWindow->LimitsApplied[1] = true;  // an earlier Apply; channel 2 has no limit now
  limitsWindow->Check1->setChecked(true);
  limitsWindow->Check3->setChecked(true);
  limitsWindow->Check38->setChecked(true);

  limitsWindow->LimitsReLoad();  // "Enable Limits" clear
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_FALSE(Limits().LimitAlarm);
  EXPECT_FALSE(limitsWindow->LimitsApplied[1]);

  limitsWindow->Check37->setTristate(true);
  limitsWindow->Check37->setCheckState(Qt::PartiallyChecked);  // enables, but arms no alarm
  limitsWindow->LimitsReLoad();
  EXPECT_TRUE(Limits().LimitsActive);
  EXPECT_FALSE(Limits().LimitAlarm);

  limitsWindow->Check37->setCheckState(Qt::Checked);
  limitsWindow->LimitsReLoad();
  EXPECT_TRUE(Limits().LimitAlarm);
}

TEST_F(StateWindows, OlderLimitsAndLabelSurviveAWriteAndRead) {
  CreateFileWindows();
  const std::pair<int, const char*> texts[] = {
      {1, "7"}, {2, "8"}, {3, "12.5 dB"}, {4, "-3"}, {5, "abc"}, {16, "1234.56789"}};
  for (const auto& [n, t] : texts) oldLimits->Text(n)->setText(t);
  for (int n : {1, 5, 6, 7, 19}) oldLimits->Check(n)->setChecked(true);
  oldLimits->Check(11)->setCheckState(Qt::PartiallyChecked);
  label->Text1->setText("Bench, port 1");
  label->Check1->setChecked(true);
  label->Check3->setCheckState(Qt::PartiallyChecked);
  Graphs().UserLabels = {"a, b, c", "two", "three", "", " "};
  const std::string file = Written();

  oldLimits.reset();
  label.reset();
  ResetProgramState();
  MainStatusPanels().SetText = [this](int n, const std::string& t) { panel.at(size_t(n)) = t; };
  sf::SetDefaultSettings();
  Plan().FreqMax = 6.02e9;
  CreateWindows();
  CreateFileWindows();
  ASSERT_EQ(Read(file).kind, Kind::Read);

  const ControlRow rows[] = {
      {"LimitsSet", "Text1", "Text1"},  // the start and stop of segment 1 are not kept
      {"LimitsSet", "Text2", "Text2"},
      {"LimitsSet", "Text3", "12.5000"},  // the leading number of the text
      {"LimitsSet", "Text4", "-3.0000"},
      {"LimitsSet", "Text5", "0.0000"},
      {"LimitsSet", "Text6", "0.0000"},  // its initial text, its own name
      {"LimitsSet", "Text16", "1234.5679"},
      {"LimitsSet", "Check1", "0"},  // segment 1's boxes, "Show Limits" and Check6 are not kept
      {"LimitsSet", "Check5", "0"},
      {"LimitsSet", "Check6", "0"},
      {"LimitsSet", "Check7", "1"},
      {"LimitsSet", "Check8", "0"},
      {"LimitsSet", "Check11", "2"},
      {"LimitsSet", "Check19", "1"},
      {"LabelGraphics", "Text1", "Bench, port 1"},
      {"LabelGraphics", "Check1", "1"},
      {"LabelGraphics", "Check2", "0"},
      {"LabelGraphics", "Check3", "2"},
      {"LabelGraphics", "LabList", "a, b, c"},
  };
  for (const ControlRow& r : rows) {
    QWidget& w = std::string(r.window) == "LimitsSet" ? static_cast<QWidget&>(*oldLimits)
                                                      : static_cast<QWidget&>(*label);
    EXPECT_EQ(Shown(w, r.control), r.expected) << r.window << "." << r.control;
  }
  QStringList entries;
  for (int i = 0; i < label->LabList->count(); ++i) entries << label->LabList->itemText(i);
  EXPECT_EQ(entries, (QStringList{"a, b, c", "two", "three", "", " "}));
}

TEST_F(StateWindows, MemoryHoldFollowsTheSelectedButton) {
  CreateFileWindows();
  ASSERT_TRUE(GraphHooks().MemoryHold);
  EXPECT_TRUE(memory->Holdoff->isChecked());
  EXPECT_EQ(GraphHooks().MemoryHold(), MemoryHoldOption::Off);
  const std::pair<QRadioButton*, MemoryHoldOption> cases[] = {
      {memory->Holdmax, MemoryHoldOption::Max},
      {memory->Holdmin, MemoryHoldOption::Min},
      {memory->Holdoff, MemoryHoldOption::Off},
      {memory->Holdmin, MemoryHoldOption::Min},
  };
  for (const auto& [button, option] : cases) {
    button->click();
    EXPECT_EQ(GraphHooks().MemoryHold(), option) << button->objectName().toStdString();
  }
  // The other groups are not part of the hold.
  memory->MAllSelect->click();
  memory->DivideSelect->click();
  EXPECT_EQ(GraphHooks().MemoryHold(), MemoryHoldOption::Min);

  // A new sweep plan: hold off, and the older editor's "Show Limits" cleared.
  oldLimits->Check5->setChecked(true);
  PlanEntryHost().SelectMemoryHoldOff();
  PlanEntryHost().ClearShowLimits();
  EXPECT_TRUE(memory->Holdoff->isChecked());
  EXPECT_FALSE(memory->Holdmin->isChecked());
  EXPECT_EQ(GraphHooks().MemoryHold(), MemoryHoldOption::Off);
  EXPECT_FALSE(oldLimits->Check5->isChecked());
}

TEST_F(StateWindows, EachWindowTakesOnlyItsOwnHooks) {
  CreateWindows();
  CreateFileWindows();
  auto files = [](FileControlWindow w) {
    const FileControlHooks& h = FileControlHost()[w];
    return h.Push && h.Pull;
  };
  EXPECT_TRUE(files(FileControlWindow::LimitsSet));
  EXPECT_TRUE(files(FileControlWindow::LabelGraphics));

  oldLimits.reset();
  EXPECT_FALSE(FileControlHost()[FileControlWindow::LimitsSet].Push);
  EXPECT_FALSE(FileControlHost()[FileControlWindow::LimitsSet].Pull);
  EXPECT_FALSE(PlanEntryHost().ClearShowLimits);
  EXPECT_TRUE(files(FileControlWindow::NewLimitsSet));
  EXPECT_TRUE(files(FileControlWindow::LabelGraphics));
  EXPECT_TRUE(PlanEntryHost().SelectMemoryHoldOff);

  label.reset();
  EXPECT_FALSE(FileControlHost()[FileControlWindow::LabelGraphics].Push);
  EXPECT_FALSE(FileControlHost()[FileControlWindow::LabelGraphics].Pull);
  EXPECT_TRUE(files(FileControlWindow::EnhancePara));
  EXPECT_TRUE(GraphHooks().MemoryHold);

  memory.reset();
  EXPECT_FALSE(GraphHooks().MemoryHold);
  EXPECT_FALSE(PlanEntryHost().SelectMemoryHoldOff);
  EXPECT_TRUE(files(FileControlWindow::DisplayPara));
}

}  // namespace
