// Synthan's frequency plans against the generator simulator: plan files,
// the linear plan, the band-change table in the generator's memory, the
// sweep start and what the generator window shows.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "generator_fixture.h"
#include "platform/state.h"
#include "tests/qt_app.h"
#include "siggen/FreqGen2.h"
#include "synthan/genplans.h"
#include "synthan/genwindow.h"
#include "synthan/remoteops_synthan.h"

namespace fs = std::filesystem;

namespace genplans_test {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "i,f" rows for the given MHz values.
std::string Rows(const std::vector<double>& mhz) {
  std::string out;
  for (size_t i = 0; i < mhz.size(); ++i) out += std::to_string(i + 1) + "," + std::to_string(mhz[i]) + "\r\n";
  return out;
}

std::string Head() { return "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-3\r\n[DWELL]\r\n200\r\n[PLAN]\r\n"; }

uint16_t WordAt(const simulator::Generator& gen, uint32_t address) {
  return static_cast<uint16_t>(gen.Memory()[address] << 8 | gen.Memory()[address + 1]);
}

class Plans : public GeneratorTest {
 protected:
  void SetUp() override {
    kxtest::App();
    GeneratorTest::SetUp();
    ASSERT_TRUE(SigGenLoadData());
    char pattern[] = "/tmp/genplansXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive = pattern;
    if (const char* old = std::getenv("KX52_DRIVE_C")) oldDrive = old;
    setenv("KX52_DRIVE_C", drive.c_str(), 1);
    ui.backend.AutoAcknowledgeOkOnly(true);
    SigGenResetPlanDisplay();
    platform::ResetModuleState<SynthanPlanState>();
    gen.ClearLog();
  }
  void TearDown() override {
    if (oldDrive.empty())
      unsetenv("KX52_DRIVE_C");
    else
      setenv("KX52_DRIVE_C", oldDrive.c_str(), 1);
    fs::remove_all(drive);
    GeneratorTest::TearDown();
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = drive / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The band-change table from 130080 up to its end marker.
  std::vector<uint16_t> BandTable() const {
    std::vector<uint16_t> words;
    for (uint32_t a = kBandChangeTable; a + 1 < simulator::kGenMemoryBytes; a += 2) {
      words.push_back(WordAt(gen, a));
      if (words.back() == 0xFFFF) break;
    }
    return words;
  }

  fs::path drive;
  std::string oldDrive;
};

struct FileCase {
  const char* name;
  std::string text;
  bool valid;
  int count;                 // PlanPointCount afterwards (7 before the read)
  std::vector<double> mhz;   // the rows read
  float level;
  int dwell;
  std::vector<std::string> messages;
  int line = 0;  // of a refusal, named with the file under the reader's text
};

const char kReadError[] = "Error reading freq sweep plan.";

const std::vector<FileCase>& FileCases() {
  static const std::vector<FileCase> cases = {
      {"tabs", Head() + "1\t1000.5\r\n2\t1001.25\r\n", true, 2, {1000.5, 1001.25}, -3, 200, {}},
      {"commaWithBlanks", Head() + "1 , 1000.5\r\n2 ,  1001.25\r\n", true, 2, {1000.5, 1001.25}, -3, 200, {}},
      {"oneBlank", Head() + "1 1000.5\r\n2 1001.25\r\n", true, 2, {1000.5, 1001.25}, -3, 200, {}},
      {"38Blanks", Head() + "1" + std::string(38, ' ') + "1000.5\r\n2" + std::string(38, ' ') + "1001.25\n",
       true, 2, {1000.5, 1001.25}, -3, 200, {}},
      {"lowerCaseSectionsClamped", "[frequencysweep]\r\n[level]\r\n20\r\n[dwell]\r\n10.9\r\n[plan]\r\n1,100\r\n2,200\r\n",
       true, 2, {100, 200}, 15, 26, {}},
      // A file of another kind or of too few rows stores nothing.
      {"levelSweepUnmarks", "[FREQUENCYSWEEP]\r\n[LEVELSWEEP]\r\n[LEVEL]\r\n-30\r\n[PLAN]\r\n1,100\r\n2,200\r\n",
       false, 7, {0, 0}, 0, 0, {}},
      {"oneRow", Head() + "1,1000.5\r\n", false, 7, {0}, 0, 0, {"Too few sweep points."}},
      {"9001Rows", Head() + Repeat("1,1500\r\n", 9001), true, 9001, {1500, 1500}, -3, 200, {}},
      // A refused file leaves the plan as it was (cleared before each case).
      {"frequencyOverflows", Head() + "1,1000\r\n2,6000D300\r\n", false, 7, {0}, 0, 0,
       {"Error reading freq sweep plan."}},
      {"frequencyAboveTheSource", Head() + "1,1000\r\n2,8192.5\r\n", false, 7, {0}, 0, 0,
       {"Error reading freq sweep plan."}},
      // What is no number, a negative frequency and a row that is not an
      // index and a frequency refuse the file at their line; no row is
      // passed over.
      {"frequencyNaN", Head() + "1,1000\r\n2,NaN\r\n3,1100\r\n", false, 7, {0}, 0, 0, {kReadError}, 8},
      {"frequencyInfinity", Head() + "1,1000\r\n2,Infinity\r\n3,1100\r\n", false, 7, {0}, 0, 0, {kReadError}, 8},
      {"frequencyInfText", Head() + "1,1000\r\n2,1.#INF\r\n", false, 7, {0}, 0, 0, {kReadError}, 8},
      {"frequencyTrailingText", Head() + "1,100abc\r\n2,1000\r\n", false, 7, {0}, 0, 0, {kReadError}, 7},
      {"frequencyHex", Head() + "1,&H10\r\n2,1000\r\n", false, 7, {0}, 0, 0, {kReadError}, 7},
      {"frequencyNegative", Head() + "1,-100\r\n2,1000\r\n", false, 7, {0}, 0, 0, {kReadError}, 7},
      {"levelNaN", "[FREQUENCYSWEEP]\r\n[LEVEL]\r\nNaN\r\n[PLAN]\r\n1,100\r\n2,200\r\n", false, 7, {0}, 0, 0,
       {kReadError}, 3},
      {"levelWord", "[FREQUENCYSWEEP]\r\n[LEVEL]\r\nx\r\n[PLAN]\r\n1,100\r\n2,200\r\n", false, 7, {0}, 0, 0,
       {kReadError}, 3},
      {"dwellWithUnit", "[FREQUENCYSWEEP]\r\n[DWELL]\r\n20us\r\n[PLAN]\r\n1,100\r\n2,200\r\n", false, 7, {0}, 0, 0,
       {kReadError}, 3},
      {"threeFields", Head() + "1,100,5\r\n2,1000\r\n3,1100\r\n", false, 7, {0}, 0, 0, {kReadError}, 7},
      {"39Blanks", Head() + "1,1000.5\r\n2" + std::string(39, ' ') + "1001\r\n3,1002\r\n", false, 7, {0}, 0, 0,
       {kReadError}, 8},
      {"heading", Head() + "Index,MHz\r\n\r\n1,1000.5\r\n2,1002\r\n", false, 7, {0}, 0, 0, {kReadError}, 7},
      {"9002Rows", Head() + Repeat("1,1500\r\n", 9002), false, 7, {0, 0}, 0, 0,
       {"Error reading freq sweep plan."}},
  };
  return cases;
}

class PlanFiles : public Plans, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PlanFiles, ReadByNameIntoThePlanAndTheGenerator) {
  const FileCase& c = GetParam();
  Write("plans/p.dat", c.text);
  SynthanPlan().PlanPointCount = 7;
  EXPECT_EQ(SigGenReadPlanFile(true, "C:\\plans\\p.dat"), c.valid);
  const auto& plan = SynthanPlan();
  EXPECT_EQ(plan.PlanPointCount, c.count);
  for (size_t i = 0; i < c.mhz.size(); ++i) EXPECT_EQ(plan.PlanFrequencies[i], c.mhz[i] * 1e6) << i;
  EXPECT_EQ(plan.PlanLevel, c.level);
  EXPECT_EQ(plan.PlanDwell, c.dwell);
  // Each box's text as the reader words it; a failed read adds which file
  // and why on a line of its own.
  std::vector<std::string> shown = ui.backend.ShownMessages();
  if (c.line) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("p.dat, line " + std::to_string(c.line) + ")"), std::string::npos) << shown[0];
  }
  for (std::string& m : shown) m = m.substr(0, m.find('\n'));
  EXPECT_EQ(shown, c.messages);
  if (c.valid) {
    // The records decode to the plan's frequencies (10 Hz step of the
    // synthesizer words) at its level (levelling tables in 0.1 dB).
    for (int i : {0, c.count - 1}) {
      const auto p = gen.PointAt(kGeneratorPointTable + 14 * static_cast<uint32_t>(i));
      EXPECT_NEAR(p.fHz, plan.PlanFrequencies[static_cast<size_t>(i)], 10.0) << i;
      EXPECT_NEAR(p.levelDbm, c.level, 0.2) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SigGen, PlanFiles, ::testing::ValuesIn(FileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plans, MissingFileFailsWithItsMessage) {
  EXPECT_FALSE(SigGenReadPlanFile(true, "nothere.dat"));
  ASSERT_EQ(ui.backend.ShownMessages().size(), 1u);
  const std::string shown = ui.backend.ShownMessages()[0];
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Error reading freq sweep plan.");
  // Which file and why.
  EXPECT_NE(shown.find("nothere.dat\": No such file or directory"), std::string::npos) << shown;
}

TEST_F(Plans, DialogReadOpensInItsFolderAndLoadsThePlan) {
  const fs::path file = Write("KX52-44-17/d.dat", Head() + Rows({100, 600}));
  ui.backend.AnswerOpenFile(file.string());
  EXPECT_TRUE(SigGenReadPlanFile(false, ""));
  const auto& shown = ui.backend.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].file.initialDir, (drive / "KX52-44-17").string());
  EXPECT_EQ(shown[0].file.filter, "All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
  EXPECT_EQ(shown[0].file.filterIndex, 2);
  EXPECT_EQ(SynthanPlan().PlanPointCount, 2);
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14).fHz, 600e6, 10.0);
  EXPECT_EQ(BandTable(), (std::vector<uint16_t>{0, 1, 0xFFFF}));
}

// The plan folder is made when missing, and the dialog opens in it with no
// file name; a cancel fails the read with its message.
TEST_F(Plans, DialogMakesItsMissingFolderAndACancelFails) {
  ASSERT_FALSE(fs::exists(drive / "KX52-44-17"));
  ui.backend.AnswerOpenFile(std::nullopt);
  EXPECT_FALSE(SigGenReadPlanFile(false, ""));
  EXPECT_TRUE(fs::is_directory(drive / "KX52-44-17"));
  const auto& shown = ui.backend.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, platform::ui::ShownDialog::OpenFile);
  EXPECT_EQ(shown[0].file.initialDir, (drive / "KX52-44-17").string());
  EXPECT_EQ(shown[0].file.fileName, "");
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"Error reading freq sweep plan."});
}

TEST_F(Plans, BandTableOfTheElevenPointExample) {
  // Bands 1, 2 x 7, 3 x 3: the wrap-round entry 0, then 1 and 8.
  ASSERT_EQ(SigGenLinearPlan(100, 50, 11, 100, 0), "OK");
  EXPECT_EQ(BandTable(), (std::vector<uint16_t>{0, 1, 8, 0xFFFF}));
  // A plan in one band leaves no entry of the old table to run.
  ASSERT_EQ(SigGenLinearPlan(1000, 1, 5, 100, 0), "OK");
  EXPECT_EQ(BandTable(), std::vector<uint16_t>{0xFFFF});
}

TEST_F(Plans, BandTableHolds494EntriesAndFailsOnThe495th) {
  // Alternating bands: 495 points give 494 changes and no wrap-round entry.
  std::vector<double> mhz;
  for (int i = 0; i < 495; ++i) mhz.push_back(i % 2 ? 600 : 100);
  Write("fits.dat", Head() + Rows(mhz));
  EXPECT_TRUE(SigGenReadPlanFile(true, "fits.dat"));
  auto table = BandTable();
  ASSERT_EQ(table.size(), 495u);
  EXPECT_EQ(table[493], 494);
  EXPECT_TRUE(ui.backend.ShownMessages().empty());

  // A third band at the end adds the wrap-round entry: 495 entries.
  mhz.back() = 2500;
  Write("over.dat", Head() + Rows(mhz));
  EXPECT_FALSE(SigGenReadPlanFile(true, "over.dat"));
  table = BandTable();
  ASSERT_EQ(table.size(), 495u);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[493], 493);
  EXPECT_EQ(WordAt(gen, static_cast<uint32_t>(kBandChangeLastAddress)), 0xFFFF);
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"Error generating sweep plan. Too many band changes."});
}

struct LinearCase {
  const char* name;
  double start, step;
  int32_t points;
  std::string result;
};

class LinearPlans : public Plans, public ::testing::WithParamInterface<LinearCase> {};

TEST_P(LinearPlans, RefuseOrStoreWithLevelAndDwellClampedFirst) {
  const LinearCase& c = GetParam();
  SynthanPlan().PlanPointCount = 7;
  EXPECT_EQ(SigGenLinearPlan(c.start, c.step, c.points, -10, 20), c.result);
  EXPECT_EQ(SynthanPlan().PlanLevel, 15);
  EXPECT_EQ(SynthanPlan().PlanDwell, 26);
  EXPECT_EQ(SynthanPlan().PlanPointCount, c.result == "OK" ? c.points : 7);
  EXPECT_EQ(Commands().empty(), c.result != "OK");
}

INSTANTIATE_TEST_SUITE_P(
    SigGen, LinearPlans,
    ::testing::Values(LinearCase{"noPoints", 1000, 1, 0, "Error. Invalid # pts."},
                      LinearCase{"9002Points", 1000, 0, 9002, "Error. Invalid # pts."},
                      LinearCase{"startBelow0p3", 0.29, 1, 10, "Error. Invalid start freq."},
                      LinearCase{"startAbove8192", 8192.01, -1, 10, "Error. Invalid start freq."},
                      LinearCase{"lastPointAbove8192", 8000, 10, 21, "Error. End freq > 8192 MHz."},
                      // The frequency one step beyond the last point must fit:
                      // 8200 MHz refuses a plan whose last point is 8190 MHz.
                      LinearCase{"stepBeyondAbove8192", 8000, 10, 20, "Error. End freq > 8192 MHz."},
                      LinearCase{"stepBeyondAt8190", 8000, 10, 19, "OK"},
                      LinearCase{"stepBeyondAt8192", 8000, 12, 16, "OK"},
                      LinearCase{"negativeStep", 1000, -10, 5, "OK"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plans, LinearPlanOverflowAndLostGenerator) {
  EXPECT_EQ(SigGenLinearPlan(1000, -1e308, 2, 100, 0), "Error.");
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{"Error setting freq sweep plan."});
  gen.Unplug();
  EXPECT_EQ(SigGenLinearPlan(1000, 0.5, 9001, 100, 0), "Error. No instrument found.");
}

TEST_F(Plans, SweepRunsTheDwellTheLinearPlanAsked) {
  ASSERT_EQ(SigGenLinearPlan(1000, 1, 10, 500, 0), "OK");
  FreqGen2& w = FreqGen2Window();
  EXPECT_EQ(w.Text11->text().toStdString(), " 500");
  gen.ClearLog();
  SigGenStartSweep();
  EXPECT_EQ(Commands(), std::vector<std::string>{"YB" + Bytes({0, 4, 0, 0, 10, 474 >> 8, 474 & 255})});
  EXPECT_EQ(gen.State().table, "YB");
  EXPECT_EQ(gen.State().tableCount, 10);
  EXPECT_EQ(gen.State().tableDwellUs, 500);
}

TEST_F(Plans, SweepStartClampsTheDwellBoxAndShowsTheSweep) {
  ASSERT_EQ(SigGenLinearPlan(1000, 1, 3, 100, 0), "OK");
  FreqGen2& w = FreqGen2Window();
  synthan_window::ShowChecked(w.Option2, true);
  synthan_window::ShowChecked(w.Option12, true);
  synthan_window::ShowChecked(w.Check3, true);
  platform::controls::SetBold(w.Command14, true);
  const bool modulation = w.ModulationOn = true;
  for (auto [box, shown, code] : {std::tuple{"10", "26", 0}, std::tuple{"-70000", "65500", 65474}}) {
    gen.ClearLog();
    w.Text11->setText(box);
    SigGenStartSweep();
    EXPECT_EQ(w.Text11->text().toStdString(), shown);
    // Only the start: showing FM and AM "Off" sends nothing.
    EXPECT_EQ(Commands(), std::vector<std::string>{"YB" + Bytes({0, 4, 0, 0, 3, code >> 8, code & 255})});
  }
  EXPECT_EQ(w.Panel1->text().toStdString(), "Status: Freq sweep");
  EXPECT_TRUE(w.Command12->font().bold());
  EXPECT_FALSE(w.Command14->font().bold());
  EXPECT_TRUE(w.Option1->isChecked());
  EXPECT_TRUE(w.Option10->isChecked());
  EXPECT_FALSE(w.Check3->isChecked());
  EXPECT_EQ(w.ModulationOn, modulation);
  platform::controls::SetBold(w.Command12, false);
  w.ModulationOn = false;
}

// A frequency hop runs its own two points; the plan read from a file stays
// in force (the frame shows it ticked), and the next sweep runs all its
// points again, not the hop's.
TEST_F(Plans, HopKeepsTheLoadedPlanForTheNextSweep) {
  synthan_remote::InstallRemoteOps();
  Write("p.dat", Head() + Rows({1000.5, 1001.25, 1100}));
  ASSERT_TRUE(SigGenReadPlanFile(true, "p.dat"));
  SynthanPlan().FreqPlanValid = true;
  SigGenShowPlan();
  FreqGen2& w = FreqGen2Window();
  w.Text12->setText("100");
  w.Text13->setText("200");
  w.Text14->setText("100");
  w.Command13_Click();  // hop Start
  ASSERT_EQ(gen.State().tableCount, 2);
  EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14).fHz, 200e6, 10.0);
  w.Command14_Click();  // hop Stop
  EXPECT_EQ(SynthanPlan().PlanPointCount, 3);
  EXPECT_EQ(w.SigPlan.FreqList[1], 1001.25e6);

  w.Command11_Click();  // sweep Start
  const auto& s = gen.State();
  EXPECT_EQ(s.table, "YB");
  EXPECT_EQ(s.tableCount, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(gen.PointAt(kGeneratorPointTable + 14 * static_cast<uint32_t>(i)).fHz,
                SynthanPlan().PlanFrequencies[static_cast<size_t>(i)], 10.0)
        << "point " << i;
  w.Command12_Click();
}

TEST_F(Plans, ShowAndResetThePlanDisplay) {
  Write("p.dat", Head() + Rows({1000.5, 1001.25, 1100}));
  ASSERT_TRUE(SigGenReadPlanFile(true, "p.dat"));
  SynthanPlan().FreqPlanValid = true;
  SigGenShowPlan();  // ticking Check1 opens no dialog: its handler does not run
  FreqGen2& w = FreqGen2Window();
  EXPECT_EQ(w.Text8->text().toStdString(), "1000.500");
  EXPECT_EQ(w.Text9->text().toStdString(), "1100.000");
  EXPECT_EQ(w.Text10->text().toStdString(), "-");
  EXPECT_EQ(w.Text5->text().toStdString(), "-3");
  EXPECT_EQ(w.Text11->text().toStdString(), " 200");
  EXPECT_FALSE(w.Text8->isEnabled());
  EXPECT_FALSE(w.Text10->isEnabled());
  EXPECT_TRUE(w.Check1->isChecked());
  EXPECT_TRUE(SynthanPlan().PlanFromFile);
  // The window's plan fields are the plan just read.
  EXPECT_EQ(w.SigPlan.FreqCount, 3);
  EXPECT_EQ(w.SigPlan.FreqList[1], 1001.25e6);
  EXPECT_TRUE(w.SigPlan.FreqPlanLoaded);

  SigGenResetPlanDisplay();
  EXPECT_EQ(w.Text8->text().toStdString(), "1000.000");
  EXPECT_EQ(w.Text9->text().toStdString(), "2000.000");
  EXPECT_EQ(w.Text10->text().toStdString(), "10.00");
  EXPECT_EQ(w.Text11->text().toStdString(), "100");
  EXPECT_EQ(w.Text5->text().toStdString(), "0.0");
  EXPECT_TRUE(w.Text9->isEnabled());
  EXPECT_FALSE(w.Check1->isChecked());
  EXPECT_FALSE(SynthanPlan().PlanFromFile);
  EXPECT_EQ(SynthanPlan().PlanPointCount, 3);
  EXPECT_TRUE(SynthanPlan().FreqPlanValid);
  EXPECT_TRUE(ui.backend.Shown().empty());

  // Without a plan the last point is the first entry, not one before it.
  SynthanPlan().PlanPointCount = 0;
  SigGenShowPlan();
  EXPECT_EQ(w.Text9->text().toStdString(), "1000.500");
  SigGenResetPlanDisplay();
}

TEST_F(Plans, APlanStoredInTheCallThatCreatesTheWindowSurvivesItsLoad) {
  delete &FreqGen2Window();
  Write("p.dat", Head() + Rows({1000.5, 1100}));
  ASSERT_TRUE(SigGenReadPlanFile(true, "p.dat"));
  SigGenShowPlan();
  EXPECT_EQ(SynthanPlan().PlanPointCount, 2);
  EXPECT_EQ(FreqGen2Window().Text9->text().toStdString(), "1100.000");
  delete &FreqGen2Window();
  ASSERT_EQ(SigGenLinearPlan(1000, 1, 4, 300, 0), "OK");
  EXPECT_EQ(SynthanPlan().PlanPointCount, 4);
  EXPECT_EQ(FreqGen2Window().Text11->text().toStdString(), " 300");
}

TEST_F(Plans, EachApartmentHasItsOwnPlan) {
  SynthanPlan().PlanPointCount = 5;
  platform::ApartmentState other;
  {
    platform::ApartmentScope scope(other);
    EXPECT_EQ(SynthanPlan().PlanPointCount, 0);
    SynthanPlan().PlanPointCount = 9;
  }
  EXPECT_EQ(SynthanPlan().PlanPointCount, 5);
}

}  // namespace genplans_test
