// Start-up restore, the load menu items and their after-load steps, and the
// saves.
#include <functional>
#include <sstream>
#include <limits>

#include "fill_state.h"
#include "link/demo.h"
#include "platform/paths.h"

namespace {

namespace ui = platform::ui;

class LoadSave : public StateFileTest {
 protected:
  void SetUp() override {
    StateFileTest::SetUp();
    Hooks();
  }
  void Hooks() {
    StateFileHooks& h = StateFileHost();
    h.RedrawGraphs = [this](bool keep) {
      events.push_back(std::string("redraw ") + (keep ? "1" : "0"));
    };
    h.SetDefaultScheme = [this] { events.push_back("scheme"); };
    h.MarkersSetFormLoad = [this] { events.push_back("markers"); };
    h.Timer1Tick = [this] { events.push_back("tick"); };
    h.SelectCalKind = [this](int o) { events.push_back("Option" + std::to_string(o)); };
    h.SetCalButtons = [this] { events.push_back("buttons"); };
    h.RepaintCalibration = [this] { events.push_back("repaint"); };
    h.EndProgram = [this] { events.push_back("end"); };
    CalWindowHooks().ShowKitNames = [this](const std::string& a, const std::string& b) {
      events.push_back("kit names " + a + " " + b);
    };
  }
  // A calibration file of the filled state, with `edit` applied first.
  std::string CalFile(const std::function<void()>& edit = nullptr) {
    FillState({});
    if (edit) edit();
    const std::string file = Written();
    ResetProgramState();
    MainStatusPanels().SetText = [this](int n, const std::string& text) {
      panel.at(static_cast<size_t>(n)) = text;
    };
    sf::SetDefaultSettings();
    Plan().FreqMax = 6.02e9;
    Hooks();
    events.clear();
    return file;
  }
  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }

  std::vector<std::string> events;
};

TEST_F(LoadSave, RestoreReadsDefCal) {
  WriteBytes(dataDir / "DefCal.cal", CalFile());
  sf::RestoreLastCal();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(CalKit().Kit1Name, "Kit A");
  EXPECT_EQ(events.front(), "redraw 0");
  EXPECT_TRUE(Has("buttons"));
  EXPECT_FALSE(Has("repaint"));  // the restore variant
  EXPECT_EQ(panel[4], "P1 Level: -7.5dBm");  // the level as it is, not another
  // The file's one kind: 12-term with an unknown thru.
  EXPECT_EQ(panel[3], "12 Term Cal (U/T)?");
  EXPECT_NE(std::find(events.begin(), events.end(), "Option9"), events.end());
}

TEST_F(LoadSave, NoDefCalOldFirmwareFallsBackToTheDefaults) {
  WriteBytes(dataDir / "FacCal.cal", CalFile());
  MainWin().FirmwareVersion = "1.9";
  ui.backend.AutoAcknowledgeOkOnly(true);
  sf::RestoreLastCal();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt,
            "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a calibration and "
            "display set up first.");
  EXPECT_EQ(ui.backend.Shown()[0].title, "VNA Initialisation");
  EXPECT_EQ(ui.backend.Shown()[0].style, ui::vbInformation);
  EXPECT_EQ(Plan().NumPoints, 101);
  EXPECT_EQ(Graphs().DisplayLayout, "one");
  EXPECT_TRUE(Graphs().GraphSetup(1).ActiveChannel);
  EXPECT_EQ(Graphs().DisplayOption, 1);
  // The defaults show the kits, then the one graph is drawn.
  EXPECT_EQ(events, (std::vector<std::string>{"kit names Default Default", "redraw 1"}));
}

class NewFirmware : public LoadSave, public ::testing::WithParamInterface<const char*> {};

TEST_P(NewFirmware, NoDefCalTakesFacCal) {
  WriteBytes(dataDir / "FacCal.cal", CalFile());
  MainWin().FirmwareVersion = GetParam();
  sf::RestoreLastCal();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(CalKit().Kit2Name, "Kit B");
}

// Versions compare as numbers: "10 " is later than "2.0" (as text it sorts before).
INSTANTIATE_TEST_SUITE_P(LoadSave, NewFirmware, ::testing::Values("2.0", "3.1", "10 "),
                         [](const auto& info) {
                           return "version" + std::to_string(info.index);
                         });

TEST_F(LoadSave, DemoRestoreAndLoadCycleTheSets) {
  for (int set = 1; set <= 4; ++set)
    WriteBytes(dataDir / "Support" / ("DefCal" + std::to_string(set) + ".cal"),
               CalFile([set] { CalKit().Kit1Name = "demo " + std::to_string(set); }));
  // The refresh asks the emulator for the firmware version.
  WriteBytes(dataDir / "Support" / "ver_read1.dat", "51,46,48\r\n");
  Link().DemoActive = true;
  Emulator().DemoDataSet = 3;
  sf::RestoreLastCal();
  EXPECT_EQ(CalKit().Kit1Name, "demo 3");

  ui.backend.AutoAcknowledgeOkOnly(true);
  for (const char* expected : {"demo 4", "demo 1"}) {
    ui.backend.AnswerOpenFile("/somewhere/else.cal");
    sf::LoadCalClick();
    EXPECT_EQ(CalKit().Kit1Name, expected);
  }
  EXPECT_EQ(ui.backend.ShownMessages(),
            (std::vector<std::string>{
                "Currently running in demo mode, so alternative demo will be loaded.",
                "Currently running in demo mode, so alternative demo will be loaded."}));
  Link().DemoActive = false;
}

// A data folder the first start could not copy the demo files into (read-
// only or full) takes the program's own; an entry there that cannot be read
// is the user's, and demo mode cannot start over it.
TEST_F(LoadSave, DemoTakesTheProgramsOwnCalibrationWhereTheDataFolderLacksIt) {
  Link().DemoActive = true;
  ui.backend.AutoAcknowledgeOkOnly(true);
  const int set = Emulator().DemoDataSet >= 1 && Emulator().DemoDataSet <= 3 ? Emulator().DemoDataSet : 4;
  const std::string name = "DefCal" + std::to_string(set) + ".cal";
  ASSERT_FALSE(std::filesystem::exists(platform::paths::SupportFolder() / name));
  ASSERT_TRUE(std::filesystem::is_regular_file(platform::paths::ShippedDataFolder() / "Support" / name));
  sf::RestoreLastCal();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_FALSE(Has("end"));
  Link().DemoActive = false;
}

TEST_F(LoadSave, DemoOverAnUnreadableCalibrationEndsTheProgram) {
  Link().DemoActive = true;
  ui.backend.AutoAcknowledgeOkOnly(true);
  const int set = Emulator().DemoDataSet >= 1 && Emulator().DemoDataSet <= 3 ? Emulator().DemoDataSet : 4;
  std::filesystem::create_directories(platform::paths::SupportFolder() / ("DefCal" + std::to_string(set) + ".cal"));
  sf::RestoreLastCal();
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"No demo mode 'C:KX52-86-17\\support' files found. Check and "
                                     "re-install program if necessary.'"});
  EXPECT_TRUE(Has("end"));
  Link().DemoActive = false;
}

TEST_F(LoadSave, LoadCalRunsTheLoadVariant) {
  const std::string file = CalFile([] {
    Plan().TestLevel = -8;  // equal to CalLevel
    Cal().CalInterpolated = false;
    Cal().Cal12Term = false;
    Cal().CalS21 = false;
    Cal().CalS11 = true;
  });
  WriteBytes(dataDir / "mine.cal", file);
  ui.backend.AnswerOpenFile((dataDir / "mine.cal").string());
  sf::LoadCalClick();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  const std::vector<std::string> expected = {
      "redraw 0", "scheme",  "Option3", "kit names Kit A Kit B",
      "buttons",  "repaint", "markers", "tick"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(panel[3], "S11 Cal");
  EXPECT_EQ(panel[4], "P1 Level: -8dBm");
}

// A calibration whose "[errorterms]" is misspelled would correct with terms
// it never read (every parameter 0): the unknown section refuses the file
// with its line, and the calibration in force stays.
TEST_F(LoadSave, CalibrationWithoutItsErrorTermsIsRefused) {
  std::string file = CalFile();  // an unknown-thru 12-term calibration
  const size_t at = file.find("\"[errorterms]\"");
  ASSERT_NE(at, std::string::npos);
  file.replace(at, 14, "\"[errortems]\"");
  WriteBytes(dataDir / "ut.cal", file);
  CalibrationState& c = Cal();
  c.CalOn = c.CalS11 = true;
  c.ErrorTerms[12][0] = 0.25;  // ED of the S11 calibration in force
  ui.backend.AutoAcknowledgeOkOnly(true);
  ui.backend.AnswerOpenFile((dataDir / "ut.cal").string());
  sf::LoadCalClick();
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Not a Valid Cal File (Unknown section (", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("ut.cal, line "), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(": \"[errortems]\")"), std::string::npos) << shown[0];
  EXPECT_TRUE(c.CalS11);
  EXPECT_FALSE(c.Cal12Term);
  EXPECT_FALSE(c.CalUnknownThru);
  EXPECT_EQ(c.ErrorTerms[12][0], 0.25);
  EXPECT_NE(panel[3], "12 Term Cal (U/T)");

  // The same file spelled right is read.
  file.replace(at, 13, "\"[errorterms]\"");
  WriteBytes(dataDir / "ut.cal", file);
  ui.backend.Clear();
  ui.backend.AnswerOpenFile((dataDir / "ut.cal").string());
  sf::LoadCalClick();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_TRUE(c.CalUnknownThru);
  EXPECT_EQ(c.ErrorTerms[12][0], V(12, 1));
}

// Files that are misspelled, missing a section, cut or hold a value no
// instrument state can have, each loaded through File > "Load Cal and
// Status": refused with the file, the line and the reason, and the state
// in force stays whole. Lines are counted from the section word (0).
struct BadFileCase {
  const char* name;
  const char* section;   // the section whose line is changed; "" for the file's end
  int line;              // from the section word; -1 deletes the section
  int item;              // of that line; -1 replaces the whole line, -2 cuts the file after it
  const char* text;      // the new item or line ("" with line -1)
  const char* reason;    // the start of the refusal's description
};

class BadFile : public LoadSave, public ::testing::WithParamInterface<BadFileCase> {
 protected:
  static std::string Edited(std::string file, const BadFileCase& c) {
    std::vector<std::string> lines = SplitLines(file);
    if (std::string(c.section).empty()) {
      lines.resize(lines.size() - static_cast<size_t>(c.line));  // cut from the end
      return JoinLines(lines);
    }
    const std::string word = std::string("\"") + c.section + "\"";
    size_t at = 0;
    while (at < lines.size() && lines[at] != word) ++at;
    EXPECT_LT(at, lines.size()) << c.section;
    if (c.line < 0) {
      size_t end = at + 1;
      while (end < lines.size() && !(lines[end].size() > 2 && lines[end][1] == '[')) ++end;
      lines.erase(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(end));
      return JoinLines(lines);
    }
    if (c.item == -2) {  // the file cut after that line
      lines.resize(at + static_cast<size_t>(c.line) + 1);
      return JoinLines(lines);
    }
    std::string& l = lines[at + static_cast<size_t>(c.line)];
    if (c.item < 0) {
      l = c.text;
    } else {
      std::vector<std::string> items;
      std::stringstream ss(l);
      std::string part;
      while (std::getline(ss, part, ',')) items.push_back(part);
      items.at(static_cast<size_t>(c.item)) = c.text;
      l.clear();
      for (size_t k = 0; k < items.size(); ++k) l += (k ? "," : "") + items[k];
    }
    return JoinLines(lines);
  }
};

TEST_P(BadFile, RefusedWithFileLineAndReasonThroughTheLoadMenu) {
  const BadFileCase& c = GetParam();
  const std::string file = Edited(CalFile(), c);
  WriteBytes(dataDir / "bad.cal", file);
  // A calibration in force that the refused file must not touch.
  Cal().CalOn = Cal().CalS11 = true;
  Cal().ErrorTerms[12][0] = 0.25;
  const std::string before = Written();
  ui.backend.AutoAcknowledgeOkOnly(true);
  ui.backend.AnswerOpenFile((dataDir / "bad.cal").string());
  sf::LoadCalClick();
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  const std::string head = std::string("Not a Valid Cal File (") + c.reason;
  EXPECT_EQ(shown[0].rfind(head, 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("bad.cal, line "), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find("default"), std::string::npos) << shown[0];
  EXPECT_EQ(Written(), before);
  EXPECT_EQ(Plan().NumPoints, 101);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFile,
    ::testing::Values(
        BadFileCase{"sweepplanMisspelled", "[sweepplan]", 0, -1, "\"[sweepplam]\"",
                    "Unknown section"},
        BadFileCase{"calibrationMisspelled", "[calibration]", 0, -1, "\"[calibraton]\"",
                    "Unknown section"},
        BadFileCase{"interpolationMisspelled", "[interpolation]", 0, -1, "\"[interpolaton]\"",
                    "Unknown section"},
        BadFileCase{"displaydataMisspelled", "[displaydata]", 0, -1, "\"[displaydat]\"",
                    "Unknown section"},
        BadFileCase{"interpolationMissing", "[interpolation]", -1, 0, "",
                    "Section [interpolation] missing"},
        BadFileCase{"markersMissing", "[markers]", -1, 0, "", "Section [markers] missing"},
        BadFileCase{"sweepplanMissing", "[sweepplan]", -1, 0, "", "Section before [sweepplan]"},
        BadFileCase{"cutInInterpolation", "[interpolation]", 10, -2, "",
                    "Input past end of file"},
        BadFileCase{"cutBeforeEof", "", 1, 0, "", "Input past end of file"},
        BadFileCase{"strayItem", "[TDR]", 0, -1, "12345", "Item outside any section"},
        BadFileCase{"negativeStep", "[sweepplan]", 1, 5, "-10000000",
                    "FreqStep -10000000 outside 0.."},
        BadFileCase{"stepOutOfStep", "[sweepplan]", 1, 5, "9000000",
                    "Frequency step does not match"},
        BadFileCase{"stopBelowStart", "[sweepplan]", 1, 4, "1000000",
                    "FreqStop 1000000 below its start"},
        BadFileCase{"startBelow300k", "[sweepplan]", 1, 3, "100000",
                    "FreqStart 100000 outside 300000.."},
        BadFileCase{"unitNotAUnit", "[sweepplan]", 1, 1, "7", "FreqUnit 7 is not kHz, MHz or GHz"},
        BadFileCase{"levelAbove6", "[enhancement]", 12, 0, "30", "TestLevel 30 outside -20..10"},
        BadFileCase{"formatUnknown", "[displaydata]", 4, -1, "\"LogMagx\"",
                    "Format not one of LogMag, "},
        BadFileCase{"kitNameLeavesItsFolder", "[calkit]", 1, -1,
                    "\"../../../../x/..evilkit\"", "A kit name holds no folder separator"},
        BadFileCase{"kitCapacitanceHuge", "[calkit]", 3, 7, "1E+300", "CF3 1E+300 outside"},
        BadFileCase{"calPlanStopHuge", "[interpolation]", 2, 1, "1E+308",
                    "CalFreqStop 1E+308 outside 300000.."},
        BadFileCase{"calPlanStartLow", "[interpolation]", 2, 0, "1000",
                    "CalFreqStart 1000 outside 300000.."},
        BadFileCase{"traceNotANumber", "[displaydata]", 9, 0, "\"x\"", "Type mismatch"},
        BadFileCase{"sectionTwice", "[extrasynthsettling]", 1, -1,
                    "12\r\n\"[extrasynthsettling]\"\r\n12", "Section read twice"}),
    [](const auto& info) { return std::string(info.param.name); });

// A label longer than its box (1 MB) is refused, as is a kit name longer
// than a name box holds.
TEST_F(LoadSave, OverlongTextIsRefused) {
  for (const auto& [what, edit] :
       std::vector<std::pair<std::string, std::function<void()>>>{
           {"label", [] { FileControls().LabelText = std::string(1 << 20, 'L'); }},
           {"kit", [] { CalKit().Kit2Name = std::string(kTextBoxChars + 1, 'k'); }}}) {
    SCOPED_TRACE(what);
    const std::string file = CalFile(edit);
    rt::TextReader in(file, "long.cal");
    const std::string before = Written();
    const sf::ReadOutcome r = sf::ReadCalStatus(in);
    EXPECT_EQ(r.kind, sf::ReadOutcome::FirstTreatmentError);
    EXPECT_NE(r.description.find("255 characters (long.cal, line "), std::string::npos)
        << r.description.substr(0, 200);
    EXPECT_LT(r.description.size(), 400u);  // the text itself is not repeated whole
    EXPECT_EQ(Written(), before);
  }
}

// A DefCal.cal with a negative step at start-up: refused with its line, the
// defaults are in force and the status bar shows their plan and bandwidth,
// and Exit does not write the refused values back.
TEST_F(LoadSave, RefusedDefCalLeavesTheDefaultsShown) {
  std::string file = CalFile();
  std::vector<std::string> lines = SplitLines(file);
  ASSERT_EQ(lines[2].rfind("7,1000000,3,1500000,61500000,10000000", 0), 0u) << lines[2];
  lines[2] = "7,1000000,3,1500000,61500000,-10000000";
  WriteBytes(dataDir / "DefCal.cal", JoinLines(lines));
  panel.fill("");
  panel[7] = "Pts: 201";
  panel[8] = "BW: 10kHz";
  ui.backend.AutoAcknowledgeOkOnly(true);
  sf::RestoreLastCal();
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Not a Valid Cal File (FreqStep -10000000 outside 0..", 0), 0u)
      << shown[0];
  EXPECT_NE(shown[0].find("DefCal.cal, line 3: \"-10000000\")"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("Using default settings."), std::string::npos) << shown[0];
  EXPECT_EQ(Plan().NumPoints, 101);
  EXPECT_EQ(Plan().FreqStep, 5.9997e9 / 100);
  EXPECT_EQ(panel[7], "Pts: 101");
  EXPECT_EQ(panel[8], "BW: 140kHz");
  EXPECT_EQ(panel[6], "59.9970 MHz");
  sf::SaveDefaultCal();
  const std::string saved = ReadBytes(dataDir / "DefCal.cal");
  EXPECT_EQ(saved.find("-10000000"), std::string::npos);
}

// A status file saved at 201 points, loaded at 101: the refusal says that
// the point count is why.
TEST_F(LoadSave, StatusFileOfAnotherPointCountNamesTheCounts) {
  FillState({});
  const std::string status = WrittenStatus();  // 7 points
  CalFile();                                   // back at the defaults' 101
  WriteBytes(dataDir / "other.sta", status);
  const std::string before = Written();
  ui.backend.AutoAcknowledgeOkOnly(true);
  ui.backend.AnswerOpenFile((dataDir / "other.sta").string());
  sf::LoadCalClick();
  const std::vector<std::string> shown = ui.backend.ShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("holds limit lines of 7 points a graph; the sweep plan in force has "
                          "101 points (" ),
            std::string::npos)
      << shown[0];
  EXPECT_NE(shown[0].find("other.sta, line "), std::string::npos) << shown[0];
  EXPECT_EQ(Written(), before);
}

TEST_F(LoadSave, LevelDifferentFromTheCalibrationMarksTheStatus) {
  WriteBytes(dataDir / "mine.cal", CalFile([] {
               Cal().Cal12Term = false;
               Cal().CalS21 = false;
               Cal().CalS11 = true;
               Cal().CalInterpolated = false;
               Plan().TestLevel = -5;  // the calibration's is -8
             }));
  ui.backend.AnswerOpenFile((dataDir / "mine.cal").string());
  sf::LoadCalClick();
  EXPECT_EQ(panel[3], "S11 Cal?");
}

// A calibration is at its own level when the level in force rounds to the
// whole dB it was kept at: one applied at -7.5 dBm (kept as -8) and loaded
// back is not marked.
TEST_F(LoadSave, CalibrationAtAHalfDbLevelIsNotMarkedAfterItsLoad) {
  WriteBytes(dataDir / "mine.cal", CalFile([] {
               Cal().Cal12Term = false;
               Cal().CalS21 = false;
               Cal().CalS11 = true;
               Cal().CalInterpolated = false;
             }));
  ui.backend.AnswerOpenFile((dataDir / "mine.cal").string());
  sf::LoadCalClick();
  EXPECT_EQ(Plan().TestLevel, -7.5f);
  EXPECT_EQ(Plan().CalLevel, -8);
  EXPECT_EQ(panel[3], "S11 Cal");
  EXPECT_EQ(panel[4], "P1 Level: -7.5dBm");
}

struct StepCase {
  const char* name;
  bool cw;
  double step;
  const char* shown;
};

class StepPanel : public LoadSave, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepPanel, PlanLoadedShowsTheStep) {
  const StepCase& c = GetParam();
  WriteBytes(dataDir / "mine.cal", CalFile([&] {
               Plan().SweepLoaded = true;
               Plan().CWMode = c.cw;
               Plan().FreqStep = c.step;
               Plan().FreqStop = Plan().FreqStart + 6 * c.step;
             }));
  ui.backend.AnswerOpenFile((dataDir / "mine.cal").string());
  sf::LoadCalClick();
  EXPECT_EQ(panel[6], c.shown);
  EXPECT_FALSE(inst.Plan().empty());  // the plan went to the instrument
}

INSTANTIATE_TEST_SUITE_P(Steps, StepPanel,
                         ::testing::Values(StepCase{"cw", true, 10e6, " CW"},
                                           StepCase{"exactly100kHz", false, 1e5, "100.0000 kHz"},
                                           StepCase{"above100kHz", false, 100.1e3, "0.1001 MHz"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadSave, LoadCalRefusedDuringASweep) {
  Sweep().SweepIdle = false;
  ui.backend.AutoAcknowledgeOkOnly(true);
  sf::LoadCalClick();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].prompt, "Stop sweep first");
  EXPECT_EQ(ui.backend.Shown()[0].title, "Load Cal");
  sf::LoadFacCalClick();
  EXPECT_EQ(ui.backend.Shown().size(), 2u);
  EXPECT_TRUE(events.empty());
}

TEST_F(LoadSave, CancelledDialogsDoNothing) {
  const std::string before = Written();
  ui.backend.AnswerOpenFile(std::nullopt);
  sf::LoadCalClick();
  ui.backend.AnswerSaveFile(std::nullopt);
  sf::SaveCalClick();
  ui.backend.AnswerSaveFile(std::nullopt);
  sf::SaveStatusClick();
  EXPECT_EQ(ui.backend.ShownMessages(), std::vector<std::string>{});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Written(), before);
  EXPECT_TRUE(fs::is_empty(dataDir));

  // Each dialog starts in the data folder with the program's own files preselected.
  const char* filters[] = {
      "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|",
      "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|",
      "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|",
  };
  ASSERT_EQ(ui.backend.Shown().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const ui::FileDialogOptions& o = ui.backend.Shown()[i].file;
    EXPECT_EQ(o.filter, filters[i]) << i;
    EXPECT_EQ(o.filterIndex, 2) << i;
    EXPECT_TRUE(fs::equivalent(fs::path(o.initialDir), dataDir)) << o.initialDir;
  }
}

TEST_F(LoadSave, MissingFileIsReported) {
  ui.backend.AutoAcknowledgeOkOnly(true);
  ui.backend.AnswerOpenFile((dataDir / "gone.cal").string());
  sf::LoadCalClick();
  sf::LoadFacCalClick();
  std::vector<ui::ShownDialog> shown;
  for (const auto& d : ui.backend.Shown())
    if (d.kind == ui::ShownDialog::Message) shown.push_back(d);
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& s : shown) {
    EXPECT_EQ(s.prompt.rfind("File not found", 0), 0u) << s.prompt;
    EXPECT_EQ(s.title, "Load Cal");
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(LoadSave, FactoryCalNotInDemoMode) {
  Link().DemoActive = true;
  ui.backend.AutoAcknowledgeOkOnly(true);
  sf::LoadFacCalClick();
  EXPECT_EQ(ui.backend.ShownMessages(),
            std::vector<std::string>{"This routine is not available when running in demo mode."});
  Link().DemoActive = false;
}

TEST_F(LoadSave, LoadFacCalReadsTheFactoryFile) {
  WriteBytes(dataDir / "FacCal.cal", CalFile());
  sf::LoadFacCalClick();
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(CalKit().Kit1Name, "Kit A");
  EXPECT_TRUE(Has("repaint"));
  EXPECT_TRUE(Has("tick"));
}

TEST_F(LoadSave, SaveMenusWriteTheirForms) {
  FillState({});
  ui.backend.AnswerSaveFile((dataDir / "a.cal").string());
  sf::SaveCalClick();
  ui.backend.AnswerSaveFile((dataDir / "a.sta").string());
  sf::SaveStatusClick();
  EXPECT_EQ(ReadBytes(dataDir / "a.cal"), Written());
  EXPECT_EQ(ReadBytes(dataDir / "a.sta"), WrittenStatus());
}

TEST_F(LoadSave, SaveDefaultCalCreatesTheFolder) {
  fs::remove_all(dataDir);
  FillState({});
  sf::SaveDefaultCal();
  EXPECT_EQ(ReadBytes(dataDir / "DefCal.cal"), Written());
}

// A value the writer cannot write raises, naming the file, for the Exit to
// report; the old file stays whole.
TEST_F(LoadSave, FailedWriteKeepsTheOldDefCal) {
  WriteBytes(dataDir / "DefCal.cal", "old");
  Cal().ErrorTerms[12][0] = std::numeric_limits<double>::infinity();
  try {
    sf::SaveDefaultCal();
    ADD_FAILURE() << "no error raised";
  } catch (const rt::Error& e) {
    EXPECT_NE(e.Description().find((dataDir / "DefCal.cal").string()), std::string::npos)
        << e.Description();
  }
  EXPECT_TRUE(ui.backend.Shown().empty());
  EXPECT_EQ(ReadBytes(dataDir / "DefCal.cal"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir), fs::directory_iterator()), 1);
}

// A folder the file cannot be written into, and one that cannot be made:
// the error names DefCal.cal and why, never only a folder beside it (the
// data folder's subfolders are no concern of this file).
TEST_F(LoadSave, ExitSaveFailureNamesTheFile) {
  const fs::path file = dataDir / "DefCal.cal";
  auto expectNamed = [&](const char* why) {
    try {
      sf::SaveDefaultCal();
      ADD_FAILURE() << "no error raised";
    } catch (const rt::Error& e) {
      EXPECT_NE(e.Description().find("\"" + file.string() + "\": "), std::string::npos)
          << e.Description();
      EXPECT_NE(e.Description().find(why), std::string::npos) << e.Description();
      EXPECT_EQ(e.Description().find("Support"), std::string::npos) << e.Description();
    }
  };
  // The name taken by a folder: the rename over it fails.
  fs::create_directories(file / "held");
  expectNamed("Is a directory");
  fs::remove_all(file);
  // The data folder under a plain file: it cannot be made.
  const fs::path blocker = dataDir / "blocker";
  WriteBytes(blocker, "x");
  const fs::path inner = blocker / "data";
  ::setenv("KX52_DATA_DIR", inner.c_str(), 1);
  const fs::path saved = dataDir;
  try {
    sf::SaveDefaultCal();
    ADD_FAILURE() << "no error raised";
  } catch (const rt::Error& e) {
    EXPECT_NE(e.Description().find((inner / "DefCal.cal").string()), std::string::npos)
        << e.Description();
    EXPECT_NE(e.Description().find("the folder could not be made"), std::string::npos)
        << e.Description();
  }
  ::setenv("KX52_DATA_DIR", saved.c_str(), 1);
}

}  // namespace
