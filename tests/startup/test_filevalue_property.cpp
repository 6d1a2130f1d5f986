// Every row of the calibration/status file's value table, with values the
// row takes at its edges, in a file the program saved: File > Load Cal and
// Status, a new plan entered in the calibration window, Save Cal and Status
// and a reload. What is then in force is what the plan entry and the windows
// accept, and the program's own save loads back and saves the same again.
// Also what the settings windows' boxes put in force, saved and read back,
// and the start-up with a DefCal.cal damaged at one value.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calibration/Calibration.h"
#include "mainwindow/EnhancePara.h"
#include "startup_fixture.h"
#include "state/filecontrols.h"
#include "state/sweepplan.h"
#include "statefile/calfilevalues.h"
#include "statefile/calstatusfile.h"
#include "statefile/loadsave.h"
#include "tests/filevalue_cases.h"
#include "tests/statefile/fill_state.h"
#include "trace/TDR_Opts.h"

namespace startuptest {
namespace {

namespace fv = filevalues;
namespace values = statefile::values;
using filevaluecases::Items;
using filevaluecases::Joined;

class FileValueProperty : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    UseSimulator();
    Form1& f = MakeForm(false);
    MainServices().ReadFactoryCalFromFlash = [](bool) {};
    f.Form_Load();
    ASSERT_EQ(ended, 0);
    ui.backend.Clear();
  }
  void TearDown() override {
    form.reset();
    delete &CalibrationWindow();
    StartupTest::TearDown();
  }

  static std::string InForce() {
    rt::TextWriter w;
    statefile::EmitCalFile(w);
    return w.Bytes();
  }
  // File > Save Cal and Status into `file`: its bytes, empty when nothing
  // was written.
  std::string SaveAs(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    ui.backend.AnswerSaveFile(file.string());
    statefile::SaveCalClick();
    return fs::exists(file) ? ReadFile(file) : std::string();
  }
  // File > Load Cal and Status: the messages it showed.
  std::vector<std::string> Load(const fs::path& file) {
    const size_t before = Messages().size();
    ui.backend.AnswerOpenFile(file.string());
    statefile::LoadCalClick();
    const auto all = Messages();
    return {all.begin() + static_cast<long>(before), all.end()};
  }
  // The calibration window's plan entry: 3000 to 4000 MHz, the points as
  // they stand, the calibration in force kept.
  std::vector<std::string> EnterPlan() {
    const size_t before = Messages().size();
    Calibration& c = CalibrationWindow();
    c.Check1->setChecked(false);
    c.Check2->setChecked(false);
    c.Option1->setChecked(true);
    c.Text1->setText("3000");
    c.Text2->setText("4000");
    if (Cal().CalInForce() && !Plan().CWMode) ui.backend.AnswerMsgBox(ui::vbYes);
    c.Command1->click();
    const auto all = Messages();
    return {all.begin() + static_cast<long>(before), all.end()};
  }

  // A plan the plan entry itself would put in force.
  static std::string PlanProblem() {
    const SweepPlanState& p = Plan();
    std::string why;
    if (!(p.NumPoints >= 1 && p.NumPoints <= 10001)) why += " points " + std::to_string(p.NumPoints);
    if (!(p.FreqStart >= values::kFreqLow && p.FreqStart <= p.FreqMax))
      why += " start " + rt::CStr(p.FreqStart);
    if (!(p.FreqStop >= p.FreqStart && p.FreqStop <= p.FreqMax)) why += " stop " + rt::CStr(p.FreqStop);
    if (!p.CWMode && !(p.FreqStep >= 0 && p.FreqStep <= p.FreqStop - p.FreqStart + 1))
      why += " step " + rt::CStr(p.FreqStep);
    const CalPlanRecord& c = Cal().CalPlan;
    if (c.CalNumPoints > 0 &&
        !(c.CalFreqStart >= values::kFreqLow && c.CalFreqStart <= c.CalFreqStop &&
          c.CalFreqStop <= p.FreqMax))
      why += " calibration plan " + rt::CStr(c.CalFreqStart) + ".." + rt::CStr(c.CalFreqStop);
    return why;
  }
  static bool Troubled(const std::string& m) {
    for (const char* w : {"Overflow", "could not", "Not a Valid", "Error", "error", "invalid"})
      if (m.find(w) != std::string::npos) return true;
    return false;
  }

  // The round: the file loaded over the saved state; then, when taken, a
  // new plan, a save, a reload and a save again. True when it was taken.
  bool Round(const std::string& bytes) {
    const fs::path file = dataDir / "edge.cal";
    { std::ofstream(file, std::ios::binary) << bytes; }
    // A state of its own before each file: the saved one.
    EXPECT_TRUE(Load(dataDir / "saved.cal").empty());
    const std::string before = InForce();
    const auto loaded = Load(file);
    bool refused = false;
    for (const std::string& m : loaded) refused |= m.rfind("Not a Valid Cal File (", 0) == 0;
    if (refused) {
      // Said with its file and line, alone, and nothing changed.
      EXPECT_EQ(loaded.size(), 1u) << ::testing::PrintToString(loaded);
      EXPECT_NE(loaded[0].find("edge.cal, line "), std::string::npos) << loaded[0];
      EXPECT_EQ(InForce(), before);
      ui.backend.Clear();
      return false;
    }
    // Taken: a window may put a setting right as its own click does ("No
    // Data in Memory"), but none fails to show what is in force.
    for (const std::string& m : loaded) EXPECT_FALSE(Troubled(m)) << "load: " << m;
    EXPECT_EQ(PlanProblem(), "") << "as loaded";
    for (const std::string& m : EnterPlan()) EXPECT_FALSE(Troubled(m)) << "plan entry: " << m;
    EXPECT_EQ(PlanProblem(), "") << "after the plan entry";
    const std::string a = SaveAs(dataDir / "a.cal");
    EXPECT_FALSE(a.empty()) << ::testing::PrintToString(Messages());
    const auto again = Load(dataDir / "a.cal");
    EXPECT_TRUE(again.empty()) << ::testing::PrintToString(again) << "\n" << a.substr(0, 120);
    EXPECT_EQ(PlanProblem(), "") << "reloaded";
    const std::string b = SaveAs(dataDir / "b.cal");
    EXPECT_TRUE(a == b) << "the reload saved another file";
    ui.backend.Clear();
    return true;
  }

  // The file the program saves of a state that sets every value.
  std::string SavedFile() {
    FillOptions o;
    o.shortOpen1 = o.shortOpen2 = true;
    FillState(o);
    const std::string bytes = SaveAs(dataDir / "saved.cal");
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
};

// One value in a file the program saved, through the whole round.
TEST_F(FileValueProperty, EveryRowsEdgesSurviveAPlanChangeASaveAndAReload) {
  const std::string saved = SavedFile();
  ASSERT_FALSE(saved.empty());
  // Where each row first stands in it.
  std::map<const fv::Rule*, fv::Taken> first;
  {
    fv::RecordScope record;
    rt::TextReader in(saved, "saved.cal");
    statefile::ReadOptions o;
    o.checkOnly = true;
    const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
    ASSERT_EQ(r.kind, statefile::ReadOutcome::Read) << r.description;
    for (const fv::Taken& t : record.Record().items)
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
  }
  // The saved file itself goes the whole round.
  ASSERT_TRUE(Load(dataDir / "saved.cal").empty()) << ::testing::PrintToString(Messages());

  const auto lines = SplitLines(saved);
  std::set<const fv::Rule*> taken;
  for (const fv::Rule* rule : values::kAll) {
    // The rows only TavrinLink's files hold are its test's.
    if (!first.count(rule)) continue;
    const fv::Taken at = first[rule];
    for (const std::string& text : filevaluecases::InsideTexts(*rule, Plan().FreqMax)) {
      SCOPED_TRACE(std::string(rule->item) + " <- " + text.substr(0, 40) + " (line " +
                   std::to_string(at.line) + ")");
      ASSERT_LT(static_cast<size_t>(at.field), Items(lines.at(static_cast<size_t>(at.line - 1))).size());
      const auto changed = filevaluecases::WithValue(lines, at, *rule, text);
      if (Round(JoinLines(changed))) taken.insert(rule);
    }
  }

  // The plans' values stand in one line with the grid they must make: their
  // edges as whole lines (the point counts stay, since every per-point
  // section follows them).
  struct GridLine {
    const char* section;
    size_t line;                 // of the values, after the section word
    std::array<size_t, 3> items;  // start, stop, step
    std::vector<const fv::Rule*> rows;
    std::vector<std::array<std::string, 3>> values;
  };
  const auto edges = filevaluecases::GridEdges(7, Plan().FreqMax);
  const auto calEdges = filevaluecases::GridEdges(5, Plan().FreqMax);
  const GridLine grids[] = {
      {"[sweepplan]", 1, {3, 4, 5},
       {&values::FreqStart, &values::FreqStop, &values::FreqStep}, edges},
      {"[interpolation]", 2, {0, 1, 3},
       {&values::CalFreqStart, &values::CalFreqStop, &values::CalFreqStep}, calEdges},
  };
  for (const GridLine& g : grids) {
    size_t at = 0;
    while (at < lines.size() && lines[at] != '"' + std::string(g.section) + '"') ++at;
    ASSERT_LT(at + g.line, lines.size()) << g.section;
    for (const auto& v : g.values) {
      SCOPED_TRACE(std::string(g.section) + " <- " + v[0] + ", " + v[1] + ", " + v[2]);
      auto changed = lines;
      auto items = Items(changed[at + g.line]);
      for (size_t k = 0; k < 3; ++k) items.at(g.items[k]) = v[k];
      changed[at + g.line] = Joined(items);
      if (Round(JoinLines(changed)))
        for (const fv::Rule* r : g.rows) taken.insert(r);
    }
  }

  // Every row took at least one of its values: a row whose every value is
  // refused is a row the program cannot save. The point counts are the
  // files' structure, whose edges are the line count tests'.
  for (const fv::Rule* rule : values::kAll)
    if (first.count(rule) && rule != &values::NumPoints && rule != &values::CalNumPoints) {
      EXPECT_TRUE(taken.count(rule)) << rule->item << ": none of its values taken";
    }
}

// What the settings windows put in force, the program saves and its reader
// takes back: every box of each window, typed with numbers at and far
// beyond what any of them holds, then its Apply. A window may refuse the
// number; what it takes must save and read back.
TEST_F(FileValueProperty, EveryBoxOfTheSettingsWindowsSavesWhatTheReaderTakes) {
  ASSERT_FALSE(SavedFile().empty());
  // Questions the Apply buttons ask (keep the calibration, a wider span)
  // take their default answer here: what is tested is what ends in force.
  ui.backend.onUnscripted = [](const std::string&) {};
  struct Window {
    const char* name;
    QWidget* (*window)();
    QPushButton* (*apply)();
  };
  const Window windows[] = {
      {"EnhancePara", [] { return static_cast<QWidget*>(&EnhanceParaWindow()); },
       [] { return EnhanceParaWindow().ApplyEnhance; }},
      {"TDR_Opts", [] { return static_cast<QWidget*>(&TDROptsDialog()); },
       [] { return TDROptsDialog().Command1; }},
      {"Calibration", [] { return static_cast<QWidget*>(&CalibrationWindow()); },
       [] { return CalibrationWindow().Command1; }},
  };
  const char* typed[] = {"1E+308", "-1E+308", "1E+30", "-1E+30", "100000", "-100000",
                         "0",      "-1",      "1E-30"};
  int applied = 0;
  for (const Window& w : windows) {
    for (QLineEdit* box : w.window()->findChildren<QLineEdit*>()) {
      if (box->isReadOnly()) continue;  // shown only
      const std::string name = box->objectName().toStdString();
      for (const char* text : typed) {
        SCOPED_TRACE(std::string(w.name) + "." + name + " <- " + text);
        ASSERT_TRUE(Load(dataDir / "saved.cal").empty());
        box->setText(text);
        w.apply()->click();
        ++applied;
        std::string bytes;
        try {
          bytes = InForce();
        } catch (const std::exception& e) {
          ADD_FAILURE() << "the program cannot save what is in force: " << e.what();
          continue;
        }
        rt::TextReader in(bytes, "in-force.cal");
        statefile::ReadOptions o;
        o.checkOnly = true;
        const statefile::ReadOutcome r = statefile::ReadCalStatus(in, o);
        EXPECT_EQ(r.kind, statefile::ReadOutcome::Read) << r.description;
        EXPECT_EQ(PlanProblem(), "");
        ui.backend.Clear();
      }
    }
  }
  EXPECT_GT(applied, 0);
}

// The start-up with DefCal.cal a file the program saved with one value
// damaged: the program starts, the box names the file, line and reason, and
// what is in force (and on the status bar) is what a start with a DefCal.cal
// of no use at all puts in force: the defaults.
class DamagedDefCal : public StartupTest {
 protected:
  struct Started {
    std::vector<std::string> messages;
    std::string inForce;
    std::vector<std::string> panels;
  };
  Started StartWith(const std::string& defCal) {
    fs::create_directories(dataDir);
    { std::ofstream(dataDir / "DefCal.cal", std::ios::binary) << defCal; }
    UseSimulator();
    ui.backend.Clear();
    Form1& f = MakeForm(false);
    MainServices().ReadFactoryCalFromFlash = [](bool) {};
    f.Form_Load();
    EXPECT_EQ(ended, 0);
    Started s;
    s.messages = Messages();
    rt::TextWriter w;
    statefile::EmitCalFile(w);
    s.inForce = w.Bytes();
    for (int n = 1; n <= Form1::kPanelCount; ++n) s.panels.push_back(f.PanelText(n).toStdString());
    EndProcess();
    return s;
  }
  // The program ends: the windows and the state go with the process.
  void EndProcess() {
    form.reset();
    delete &CalibrationWindow();
    platform::ResetModuleState<SweepPlanState>();
    platform::ResetModuleState<CalibrationState>();
    platform::ResetModuleState<GraphState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<MainWindowState>();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dataDir, ec))
      if (e.path().filename().string().rfind("DefCal", 0) == 0) fs::remove(e.path(), ec);
  }
};

TEST_F(DamagedDefCal, TheStartNamesFileLineAndReasonAndTheDefaultsAreInForce) {
  // A file the program's writer made of a state that sets every value.
  std::string saved;
  std::map<const fv::Rule*, fv::Taken> first;
  {
    ResetProgramState();
    statefile::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    FillOptions o;
    FillState(o);
    rt::TextWriter w;
    statefile::EmitCalFile(w);
    saved = w.Bytes();
    fv::RecordScope record;
    rt::TextReader in(saved, "DefCal.cal");
    statefile::ReadOptions check;
    check.checkOnly = true;
    ASSERT_EQ(statefile::ReadCalStatus(in, check).kind, statefile::ReadOutcome::Read);
    for (const fv::Taken& t : record.Record().items)
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
    ResetProgramState();
  }
  const Started defaults = StartWith("\"calfile05\"\r\n");
  ASSERT_EQ(defaults.messages.size(), 1u) << ::testing::PrintToString(defaults.messages);

  // The report's values, each where the row first stands; the second item
  // of a pair too, where given.
  struct Case {
    const fv::Rule* rule;
    const char* text;
    const char* partner;  // the pair's other part; nullptr: untouched
    const fv::Rule* sameAs = nullptr;  // text: that row's item as saved
  };
  const Case cases[] = {
      {&values::CalFreqStart, "1E+308", nullptr},
      {&values::RefPlane, "1E+308", nullptr},
      {&values::TrackingTerm, "0", "0"},
      {&values::SmoothPercent, "1000", nullptr},
      {&values::Colour, "-99999999", nullptr},
      {&values::ExtraSynthSettling, "-1", nullptr},
      {&kitvalues::Transmission, "1E+30", nullptr},
      // What the rows relate: a time axis of no length, two kinds at once.
      {&values::TimeStop, "", nullptr, &values::TimeStart},
      {&values::CalS11, "\"True\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule->item) + " <- " + c.text);
    ASSERT_TRUE(!c.sameAs || first.count(c.sameAs));
    ASSERT_TRUE(first.count(c.rule));
    const fv::Taken at = first[c.rule];
    auto lines = SplitLines(saved);
    auto items = Items(lines.at(static_cast<size_t>(at.line - 1)));
    std::string text = c.text;
    if (c.sameAs) {
      const fv::Taken other = first.at(c.sameAs);
      text = Items(lines.at(static_cast<size_t>(other.line - 1))).at(static_cast<size_t>(other.field));
    }
    items.at(static_cast<size_t>(at.field)) = text;
    if (c.partner) items.at(static_cast<size_t>(at.field + 1)) = c.partner;
    lines[static_cast<size_t>(at.line - 1)] = Joined(items);
    const Started s = StartWith(JoinLines(lines));
    ASSERT_EQ(s.messages.size(), 1u) << ::testing::PrintToString(s.messages);
    const std::string& m = s.messages[0];
    EXPECT_EQ(m.rfind("Not a Valid Cal File (", 0), 0u) << m;
    EXPECT_NE(m.find(c.rule->item), std::string::npos) << m;
    // Two kinds are named at the line of the kind flags' first.
    const int line = c.rule == &values::CalS11 ? first.at(&values::CalS11).line : at.line;
    EXPECT_NE(m.find((dataDir / "DefCal.cal").string() + ", line " + std::to_string(line)),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("Using default settings."), std::string::npos) << m;
    EXPECT_TRUE(s.inForce == defaults.inForce) << "a refused DefCal.cal changed what is in force";
    EXPECT_EQ(s.panels, defaults.panels);
  }
}

}  // namespace
}  // namespace startuptest
