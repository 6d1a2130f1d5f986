// TavrinLink's files on the simulator: the calibration file saved and loaded
// with the boxes of its hidden windows, the kit files of the hidden cal kit
// window, the de-embedding network files (written by scikit-rf) and the
// Save / Load calibration window. Windows are built offscreen through the
// library's own hook installation.
#include <QApplication>
#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../oracle.h"
#include "../qt_app.h"
#include "../statefile/fill_state.h"
#include "calibration/CalKitForm.h"
#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/kitfile.h"
#include "platform/paths.h"
#include "remote/SaveLoad.h"
#include "remote/remotefiles.h"
#include "remote_fixture.h"
#include "state/filecontrols.h"

namespace {

namespace ui = platform::ui;


std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// Tables as a file of 7-digit Singles brings them back.
template <int Cols>
void ExpectSameTable(const KitTable<Cols>& got, const KitTable<Cols>& want) {
  // The tolerance is relative: a wanted value of 0.5 allows 5e-7, and a wanted 0 allows nothing
  // but 0. ASSERT_NEAR returns from this helper at the first difference, so one bad table gives
  // one message, and the calling test goes on.
  for (int c = 0; c < Cols; ++c)
    for (int r = 0; r < kKitRows; ++r)
      ASSERT_NEAR(got(r, c), want(r, c), 1e-6 * std::abs(want(r, c))) << r << "," << c;
}

// Fixture for the tests that touch files. Each test works in a folder of its own that stands for
// drive C, with the windows built but not shown. FreshState followed by a load is the usual
// pattern: what the checks then find can only have come from the file.
class RemoteFilesTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    // Qt widgets need a QApplication before the first of them is made, so this must come ahead of
    // InstallRemoteWindows.
    kxtest::App();
    // The process id and the test's name keep test programs running at the same time out of each
    // other's folder. It is emptied first, because an earlier process with the same id may have
    // left files there.
    dir = fs::temp_directory_path() / ("kx_remotefiles_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("KX52_DRIVE_C", dir.c_str(), 1);
    InstallRemoteWindows();
  }
  void TearDown() override {
    unsetenv("KX52_DRIVE_C");
    fs::remove_all(dir);
    RemoteTest::TearDown();
  }

  // A state the file carries in every field, its derived values as a load
  // leaves them.
  void Fill(const FillOptions& o) {
    // FillState sets the offsets as lengths in metres, and the delays follow from them: 0.7495 m /
    // 299792458 m/s is about 2.5 ns. Koff2 belongs to the short and Koff to the open. Both ports
    // must agree with what a load computes, or a comparison after the load would fail without any
    // field being lost.
    FillState(o);
    CalKitState& k = CalKit();
    for (int port : {1, 2}) {
      CalKitPortRefs p = CalKitPort(k, port);
      p.ShortDelay = static_cast<KitOffsetValue>(p.Koff2 / kKitLightSpeed);
      p.OpenDelay = static_cast<KitOffsetValue>(p.Koff / kKitLightSpeed);
    }
    Plan().CWTimePerPoint = 10;  // what switching CW off leaves
  }
  // Everything back to a fresh client's state, with its windows' hooks.
  void FreshState() {
    // The windows go too, so that they install their hooks again.
    delete &CalKitFormWindow();
    delete &CalibrationWindow();
    // The state is reset only after both windows are gone and before they are installed again; the
    // defaults come last, on top of the cleared state. A reference to either window taken before
    // FreshState is dead afterwards, so tests must call CalibrationWindow() and CalKitFormWindow()
    // again.
    ResetProgramState();
    InstallRemoteWindows();
    InitRemoteDefaults();
  }
  // Writes state.cal in the test's folder, replacing the one before, and returns its bytes. Tests
  // rely on the name when they load it back. A caller that still needs an earlier save must keep
  // the returned string. The check is an EXPECT because ASSERT macros cannot be used in a function
  // that returns a value.
  std::string Saved() {
    const fs::path p = dir / "state.cal";
    EXPECT_EQ(RemSaveCalFile(p.string()), "OK");
    return ReadBytes(p);
  }
  // The state as the writer puts it, without a file.
  static std::string Snapshot() {
    // Uses the same writer and dialect as the saved file, so two equal snapshots mean that
    // everything the file carries is equal. A field that the writer does not put out is not
    // covered by the comparison.
    rt::TextWriter w;
    sf::EmitCalFile(w, sf::Dialect::TavrinLink);
    return w.Bytes();
  }
  static void ExpectSameLines(const std::string& a, const std::string& b) {
    if (a == b) return;  // lines are split only to name the first that differs
    const auto la = SplitLines(a), lb = SplitLines(b);
    // The counts must agree before the loop, which indexes both lists with the length of the
    // first.
    ASSERT_EQ(la.size(), lb.size());
    for (size_t i = 0; i < la.size(); ++i) ASSERT_EQ(la[i], lb[i]) << "line " << i + 1;
  }

  // Sets start, step and count only; FreqStop keeps its old value. Point i, counted from 0, lies
  // at start + i * step, so PlanOn(0.5e9, 0.5e9, 11) runs from 0.5 to 5.5 GHz.
  void PlanOn(double start, double step, int32_t n) {
    Plan().FreqStart = start;
    Plan().FreqStep = step;
    Plan().NumPoints = n;
  }

  fs::path dir;
};

// --- Calibration file ------------------------------------------------------

TEST_F(RemoteFilesTest, SavedFileLoadsBackEveryFieldAndFillsTheBoxes) {
  Found();
  Fill({.n = 7, .m = 5, .unknownThru = true, .refPlaneTable = false});
  // Lines 2 and 9 of [enhancement] are TavrinLink's own flags, not the main
  // program's of the same lines.
  Senders().AveragesSetFlag = false;
  Graphs().MemoryHasData = false;
  const std::string first = Saved();
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  // The three find calls below it then fix the order of the later sections.
  EXPECT_EQ(first.rfind("\"calfile04\"\r\n\"[sweepplan]\"\r\n", 0), 0u);
  EXPECT_TRUE(first.ends_with("\"EOF\"\r\n"));
  EXPECT_NE(first.find("\"[errorterms]\""), std::string::npos);
  EXPECT_LT(first.find("\"[errorterms]\""), first.find("\"[memorytraces]\""));
  EXPECT_LT(first.find("\"[memorytraces]\""), first.find("\"[interpolation]\""));

  FreshState();
  ASSERT_EQ(RemLoadCalFile((dir / "state.cal").string()), "OK");
  // The round trip: the loaded state is written again and must give the same text. This second
  // save replaces state.cal, which does no harm as the load has already read it.
  ExpectSameLines(Saved(), first);
  EXPECT_TRUE(FileControls().SmoothOn);
  EXPECT_TRUE(RemoteShared().MemoryValid);
  EXPECT_FALSE(Graphs().MemoryHasData);
  // The second argument of V is the array index plus one, so each value tells its own point. Index
  // 6 is the last of the 7 points, which would catch a loop that ends one short.
  EXPECT_EQ(RemoteShared().MemS21Re[3], V(602, 4));
  EXPECT_EQ(RemoteShared().MemS22Im[6], V(607, 7));
  EXPECT_EQ(Cal().ErrorTerms[term::UTTerm36 + 5][6], V(41, 7));
  EXPECT_EQ(Cal().ErrorTermsBackup[53][4], V(653, 5));
  EXPECT_FALSE(Remote().ErrFlag);

  // The steps after the load, into the hidden windows.
  Calibration& c = CalibrationWindow();
  // The plan is 7 points from 1.5 MHz in steps of 10 MHz: the stop is 1.5 + 6 x 10 = 61.5 MHz, the
  // span 60 MHz and the centre 31.5 MHz, as the checks on Plan() further down expect.
  EXPECT_EQ(Text(c.Text1), "1.5000");
  EXPECT_EQ(Text(c.Text2), "61.5000");
  EXPECT_EQ(Text(c.Text3), "10.0000");
  EXPECT_EQ(Text(c.Text6), "-7.5");
  EXPECT_EQ(Text(c.Text4), "Kit A");
  EXPECT_EQ(Text(c.Text5), "Kit B");
  EXPECT_TRUE(c.Check3->isChecked());
  EXPECT_FALSE(c.Iso_Cal->isEnabled());
  EXPECT_TRUE(c.Option9->isChecked());
  EXPECT_FALSE(c.Check2->isChecked());
  EXPECT_FALSE(c.Text7->isEnabled());
  CalKitForm& k = CalKitFormWindow();
  EXPECT_EQ(Text(k.Text1), "Kit A");
  EXPECT_EQ(Text(k.Text16), "12.500");
  EXPECT_EQ(Text(k.Text19), "1.3");  // the kit window's "#0.0", as after its own loads
  EXPECT_EQ(Text(k.Text4), "1.50");
  EXPECT_TRUE(k.Check1->isChecked());
  EXPECT_FALSE(k.Check2->isChecked());
  EXPECT_TRUE(k.Check3->isChecked());
  EXPECT_TRUE(Cal().ThruMeasured);
  EXPECT_EQ(Sweep().AveragesSetting, 3);
  EXPECT_TRUE(RemoteShared().AveragesUpdated);
  EXPECT_DOUBLE_EQ(Plan().FreqSpan, 60e6);
  EXPECT_DOUBLE_EQ(Plan().FreqCentre, 31.5e6);
  EXPECT_TRUE(Enhancement().ConvertToSysZo);
  // Six intervals over 60 MHz give 6 / 60e6 = 1e-7 s, which in nanoseconds is 100.
  EXPECT_FLOAT_EQ(Plan().TDSpan, static_cast<float>(6 / 60e6 / 1e-9));
}

TEST_F(RemoteFilesTest, ShortOpenPartsOfEitherPortComeBackToTheirPort) {
  Found();
  struct Case {
    bool p1, p2;
  };
  // The two cases with a single port are there to catch tables that end up at the wrong port; with
  // both ports set, an exchange of the flags would go unnoticed. FreshState in each round keeps
  // the round before from supplying the answer.
  for (const Case cs : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    Fill({.n = 3, .m = 2, .unknownThru = false, .refPlaneTable = false, .shortOpen1 = cs.p1,
          .shortOpen2 = cs.p2});
    Saved();
    FreshState();
    ASSERT_EQ(RemLoadCalFile((dir / "state.cal").string()), "OK");
    const CalKitState& k = CalKit();
    EXPECT_EQ(k.Kit1ShortOpenData, cs.p1);
    EXPECT_EQ(k.Kit2ShortOpenData, cs.p2);
    if (cs.p2) {
      // Row 100 was filled as 0.55 + 100 x 0.0005 = 0.6.
      EXPECT_FLOAT_EQ(k.Kit2OpenData(100, 1), 0.55f + 100 * 0.0005f);
    }
    // Points 200 and 201 at 10 and -8 degrees, 10 MHz apart: a delay of
    // 18 degrees / 360 / 10 MHz / 2 = 2.5 ns, 0.7495 m.
    if (cs.p1) {
      EXPECT_NEAR(k.Kit1Koff2, 2.5e-9 * 299792458, 1e-5);
      // With short and open tables in the file, the load derives the offset from the tables and
      // leaves this capacitance and loss at 0.
      EXPECT_EQ(k.Kit1CF0, 0);
      EXPECT_EQ(k.Kit1OffLoss2, 0);
    }
    EXPECT_EQ(CalKitFormWindow().Check4->isChecked(), cs.p1);
    EXPECT_EQ(CalKitFormWindow().Check5->isChecked(), cs.p2);
  }
}

TEST_F(RemoteFilesTest, MainProgramFileInAnyOrderLoads) {
  Found();
  Fill({.n = 5, .m = 4, .unknownThru = false, .refPlaneTable = true});
  rt::TextWriter w;
  sf::EmitCalFile(w, sf::Dialect::Tavrin);
  // Sections moved: display sections first, the kit before the plan's users.
  std::vector<std::string> lines = SplitLines(w.Bytes());
  // Cuts a section out of lines and returns it, from its name up to the next line that looks like
  // "[...]" in quotes. When no such line follows, the search ends past the last line, and one step
  // back keeps "EOF" out of the section. The name must be present, since the search goes on from
  // the line after it. Each call shortens lines, so a name can be taken only once.
  auto section = [&](const std::string& name) {
    auto b = std::find(lines.begin(), lines.end(), "\"" + name + "\"");
    auto e = std::find_if(b + 1, lines.end(), [](const std::string& l) {
      return l.size() > 2 && l[1] == '[' && l.back() == '"';
    });
    if (e == lines.end()) --e;  // "EOF"
    std::vector<std::string> s(b, e);
    lines.erase(b, e);
    return s;
  };
  // The file type must stay the first line. It is copied here and not cut out, which is why the
  // final insert starts at lines.begin() + 1.
  std::vector<std::string> order = {lines[0]};
  // "[calkit]" stays last: its end is found from the "EOF" after it.
  for (const char* s : {"[display]", "[markers]", "[limits]", "[sweepplan]", "[displaydata]",
                        "[calibration]", "[enhancedrefplane]", "[enhancement]", "[interpolation]",
                        "[extrasynthsettling]", "[systemimpedance]", "[TDR]", "[errorterms]",
                        "[calkit]"}) {
    const auto part = section(s);
    order.insert(order.end(), part.begin(), part.end());
  }
  // What the cuts have left behind: "EOF", and before it any section that the list does not name,
  // so that nothing the writer put out is dropped.
  order.insert(order.end(), lines.begin() + 1, lines.end());
  WriteBytes(dir / "main.cal", JoinLines(order));
  FreshState();
  ASSERT_EQ(RemLoadCalFile((dir / "main.cal").string()), "OK");
  EXPECT_EQ(Graphs().GraphSetup(2).Parameter, "S21");
  EXPECT_EQ(Traces().TraceData(3, 5, 2), V(302, 5));
  EXPECT_EQ(Markers().MarkerSetup(4).Point, 44);
  EXPECT_EQ(ColourSlot(7), platform::OleRgb(7, 14, 21));
  EXPECT_EQ(Graphs().UserLabels[0], "a, b, c");
  EXPECT_EQ(Enhancement().RefPlaneMode, 0);  // passed over
  EXPECT_EQ(Cal().ErrorTerms[3][4], V(3, 5));
  EXPECT_EQ(CalKit().Kit2Name, "Kit B");
  // Its memory flag is set, but the memory is not in the file: a client
  // holding none answers "No Memory"; one that holds a memory keeps it.
  EXPECT_FALSE(RemoteShared().MemoryValid);
  EXPECT_EQ(vna.GetMem("S21", "LOGMAG", 1), "No Memory");
  // Now the client holds a memory. Loading the same file again must not clear the flag, though the
  // file brings no traces of its own.
  RemoteShared().MemoryValid = true;
  ASSERT_EQ(RemLoadCalFile((dir / "main.cal").string()), "OK");
  EXPECT_TRUE(RemoteShared().MemoryValid);
}

TEST_F(RemoteFilesTest, RefusedFilesLeaveTheStateAsItWas) {
  Found();
  Fill({.n = 4, .m = 3, .unknownThru = true, .refPlaneTable = false});
  const std::string good = Saved();
  FreshState();
  // The reference is the fresh state and not the filled one. A load that took even part of the
  // good file's values before refusing would therefore show up in the comparison.
  const std::string before = Saved();
  ui.backend.AutoAcknowledgeOkOnly(true);

  WriteBytes(dir / "x.sta", "\"statusfile04\"\r\n\"EOF\"\r\n");
  // A file of another type is answered by its type name alone, without a message box. Damaged
  // calibration files, further down, do show one.
  EXPECT_EQ(RemLoadCalFile((dir / "x.sta").string()), "Error (type)statusfile04");
  EXPECT_TRUE(ui.backend.Shown().empty());
  // A binary file's first field is quoted without its control bytes.
  WriteBytes(dir / "x.bin", std::string("PK\x03\x04\x14\x00\x08\x00\x1b[2Jzip\x7f", 16) + "\r\nmore");
  // The length of 16 is given for the bytes above because the literal contains zero bytes; without
  // it the string would end after the fifth character. The escape sequence and the 0x7F in it are
  // what the loop below looks for in the answer.
  const std::string answer = RemLoadCalFile((dir / "x.bin").string());
  EXPECT_EQ(answer.rfind("Error (type)PK", 0), 0u) << answer;
  for (const char c : answer)
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << "control byte in " << answer;
  EXPECT_EQ(Saved(), before);

  struct Bad {
    std::string name, bytes;
  };
  std::vector<Bad> bad = {{"missing", ""}};
  // Cut inside each section (right after its name), and a count the arrays
  // cannot hold.
  const std::vector<std::string> lines = SplitLines(good);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].size() < 3 || lines[i][1] != '[') continue;
    const std::vector<std::string> cut(lines.begin(), lines.begin() + static_cast<long>(i) + 1);
    bad.push_back({lines[i], JoinLines(cut)});
  }
  std::string huge = good;
  // The first line that starts with "4," is the sweep plan's, because that section comes first in
  // the file. Only the digit after the line break is replaced: "4,1000000,3,..." becomes
  // "10002,1000000,3,...".
  huge.replace(huge.find("\r\n4,") + 2, 1, "10002");
  bad.push_back({"10002 points", huge});
  // A plan without span: the time-domain span after the load would divide by 0.
  std::vector<std::string> flat = lines;
  // Pins the layout that the edits here depend on: the point count comes first, and start, stop
  // and step are the last three fields. Here 1.5 MHz + 3 x 10 MHz = 31.5 MHz.
  ASSERT_EQ(flat[2], "4,1000000,3,1500000,31500000,10000000");
  flat[2] = "4,1000000,3,1500000,1500000,10000000";
  bad.push_back({"no span", JoinLines(flat)});
  // One missing file, ten cut ones, the count of 10002 and the plan without span make 13. A
  // section added to the writer changes this number, which shows that the loop above has picked it
  // up.
  ASSERT_EQ(bad.size(), 13u);  // ten sections, the memory traces among them
  // Plans no instrument can have: each refused, and the plan in force stays.
  for (const char* plan : {"4,1000000,3,1E+308,1100000000,50000000",
                           "4,1000000,3,1500000,31500000,-10000000",
                           "4,1000000,3,1500000,1E+308,10000000",
                           "4,1000000,3,1500000,31500000,9000000"}) {
    // In turn: a start far above the stop, a negative step, a stop out of all range, and a step
    // that misses the stop. In the last, 1.5 + 3 x 9 = 28.5 MHz, not 31.5 MHz.
    std::vector<std::string> p = lines;
    p[2] = plan;
    bad.push_back({plan, JoinLines(p)});
  }
  {
    std::vector<std::string> p = lines;
    for (std::string& l : p)
      if (l == "\"[interpolation]\"") l = "\"[interpolaton]\"";
    bad.push_back({"misspelled [interpolation]", JoinLines(p)});
  }
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const fs::path p = dir / "bad.cal";
    // The file of the round before must go, or the "missing" case would find one wherever it stood
    // in the list.
    fs::remove(p);
    if (b.name != "missing") WriteBytes(p, b.bytes);
    ui.backend.Clear();
    // Cleared in each round, so that the flag found set afterwards comes from this load and not
    // from the one before.
    Remote().ErrFlag = false;
    EXPECT_EQ(RemLoadCalFile(p.string()), "Error reading data");
    EXPECT_TRUE(Remote().ErrFlag);
    ASSERT_EQ(ui.backend.Shown().size(), 1u);
    // The file, and the line and reason when it could be opened; never a
    // word of defaults, which are not what is in force.
    const std::string& shown = ui.backend.Shown()[0].prompt;
    EXPECT_NE(shown.find("bad.cal"), std::string::npos) << shown;
    if (b.name != "missing") {
      EXPECT_TRUE(shown.rfind("Not a Valid Cal File (", 0) == 0 ||
                  shown.rfind("Cal file not for this instrument.", 0) == 0)
          << shown;
    }
    EXPECT_EQ(shown.find("default"), std::string::npos) << shown;
    EXPECT_EQ(ui.backend.Shown()[0].title, "Load Cal");
    // Saved() writes state.cal, not bad.cal, so checking the state does not disturb the file under
    // test.
    ExpectSameLines(Saved(), before);
  }
}

TEST_F(RemoteFilesTest, PointCountsSelectTheirEntry) {
  Found();
  for (int32_t n : {7001, 8001}) {
    SweepPlanState& p = Plan();
    p.NumPoints = n;
    p.FreqStart = 1e6;
    p.FreqStep = 5e5;
    // n points have n - 1 intervals: 7001 points in steps of 0.5 MHz end at 1 + 7000 x 0.5 = 3501
    // MHz. The plan has to agree with itself, as the loader refuses a stop that its step does not
    // reach.
    p.FreqStop = p.FreqStart + p.FreqStep * (n - 1);
    Saved();
    // The box and the count are both moved away from the saved values, so only the load can bring
    // the right entry back.
    CalibrationWindow().PntsCombo->setCurrentIndex(0);
    p.NumPoints = 51;
    ASSERT_EQ(RemLoadCalFile((dir / "state.cal").string()), "OK");
    EXPECT_EQ(CalibrationWindow().PntsCombo->currentText().toStdString(), std::to_string(n));
  }
}

TEST_F(RemoteFilesTest, CwPlanInKilohertz) {
  Found();
  SweepPlanState& p = Plan();
  p.FreqUnit = 1000;
  p.FreqStart = 300000;
  p.FreqStep = 25000;
  p.NumPoints = 51;
  // 51 points have 50 intervals: 300 + 50 x 25 = 1550 kHz, the stop expected in Text2.
  p.FreqStop = p.FreqStart + 50 * p.FreqStep;
  p.CWMode = true;
  p.CWTimePerPoint = 2.5f;
  Saved();
  p.CWMode = false;
  ASSERT_EQ(RemLoadCalFile((dir / "state.cal").string()), "OK");
  Calibration& c = CalibrationWindow();
  EXPECT_EQ(Text(c.Text1), "300.0");
  EXPECT_EQ(Text(c.Text2), "1550.0");
  EXPECT_EQ(Text(c.Text3), "25.0");
  EXPECT_EQ(c.PntsCombo->currentIndex(), 0);
  EXPECT_TRUE(c.Check2->isChecked());
  EXPECT_TRUE(c.Text7->isEnabled());
  EXPECT_TRUE(Plan().CWMode);
  // The time goes out as a whole number with the high byte first: 0x0A x 256 + 0xAE = 2560 + 174 =
  // 2734.
  EXPECT_TRUE(Sent(Bytes({'Y', '6', 1, 0x0A, 0xAE})));  // 2.5 ms x 1093.7 = 2734
}

// A CW plan set through the automation interface keeps the swept plan's
// stop and a step no swept plan has: its own saved file loads back whole.
TEST_F(RemoteFilesTest, CwPlanOfTheAutomationInterfaceLoadsBack) {
  Found();
  using V = platform::com::Variant;
  // Above the swept stop (1100 MHz), below it, and on it (no span).
  for (double cw : {2500.0, 600.0, 1100.0}) {
    SCOPED_TRACE(cw);
    platform::ResetModuleState<CalibrationState>();  // the last round's calibration
    // 21 points from 100 MHz in steps of 50 MHz end at 100 + 20 x 50 = 1100 MHz, the swept stop
    // that the three CW frequencies are chosen around.
    ASSERT_EQ(vna.SetFreqPlan(V::R8(100), V::R8(50), V::R8(21), V::R8(0), V::R8(1000)), "OK");
    ASSERT_EQ(vna.SetCWmode(V::R8(cw), V::I4(51), V::R8(-3), V::R8(2)), "OK");
    ASSERT_TRUE(Plan().CWMode);
    // A calibration in force keeps the plan it was measured on.
    ui.backend.AnswerMsgBox(platform::ui::vbOK);  // "Connect Through"
    // The answer to the box is queued beforehand, because MeasCal shows the box and needs the
    // answer before it returns.
    ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
    ASSERT_EQ(vna.AppCal("S21"), "OK");
    ASSERT_EQ(Cal().CalPlan.CalNumPoints, 51);
    // A copy, not a reference: the lines below change Plan() itself, and the copy is what the
    // loaded plan is compared with.
    const SweepPlanState plan = Plan();
    ASSERT_EQ(RemSaveCalFile((dir / "cw.cal").string()), "OK");
    Plan().CWMode = false;
    Plan().FreqStart = 1e9;
    ASSERT_EQ(RemLoadCalFile((dir / "cw.cal").string()), "OK");
    EXPECT_TRUE(Plan().CWMode);
    EXPECT_EQ(Plan().FreqStart, plan.FreqStart);
    EXPECT_EQ(Plan().FreqStop, plan.FreqStop);
    EXPECT_EQ(Plan().FreqStep, plan.FreqStep);
    EXPECT_EQ(Plan().NumPoints, 51);
    EXPECT_TRUE(Cal().CalS21);
    EXPECT_EQ(Cal().CalPlan.CalFreqStart, plan.FreqStart);
  }
}

TEST_F(RemoteFilesTest, EngineReachesTheHiddenCalibrationWindow) {
  Found();
  Plan().TestLevel = -4;
  int highest = 0;
  // The bar is back at 0 when the sweep has been loaded, so its final value says nothing about
  // progress. The highest value seen on the way is recorded instead, and the connection must be
  // made before the load starts.
  QObject::connect(CalibrationWindow().ProgressBar1, &QProgressBar::valueChanged,
                   [&](int v) { highest = std::max(highest, v); });
  RemLoadFreqSweep();
  EXPECT_GE(highest, 99);  // the last block's share
  EXPECT_EQ(CalibrationWindow().ProgressBar1->value(), 0);  // and empty once loaded
  RemSetPort1Level(0);
  EXPECT_EQ(Text(CalibrationWindow().Text6), "-4.0");
  CalKitForm& kits = CalKitFormWindow();
  kits.Text1->setText("P1");
  kits.Text3->setText("P2");
  kits.Apply();
  EXPECT_EQ(Text(CalibrationWindow().Text4), "P1");
  EXPECT_EQ(Text(CalibrationWindow().Text5), "P2");
  EXPECT_FALSE(CalibrationWindow().isVisible());
}

TEST_F(RemoteFilesTest, DriveCIsTheChosenFolder) {
  EXPECT_EQ(platform::paths::DriveC(), dir);
  // The drive letter is dropped and the backslashes become separators below the chosen folder. A
  // bare file name also lands there, while an absolute path of the host system is left alone.
  EXPECT_EQ(platform::paths::OnDriveC("C:\\KX52-86-09\\a.cal"), dir / "KX52-86-09/a.cal");
  EXPECT_EQ(platform::paths::OnDriveC("b.cal"), dir / "b.cal");
  EXPECT_EQ(platform::paths::OnDriveC("/tmp/c.cal"), fs::path("/tmp/c.cal"));
  EXPECT_EQ(platform::paths::OnDriveC("C:\\Users\\Public\\Documents\\KX52-86-17R\\Cal kits\\k.kit"),
            platform::paths::DataFolder() / "Cal kits/k.kit");
  Found();
  ASSERT_EQ(RemSaveCalFile("relative.cal"), "OK");
  EXPECT_TRUE(fs::exists(dir / "relative.cal"));
}

// --- Kit files -------------------------------------------------------------

TEST_F(RemoteFilesTest, KitStoredAndLoadedPerPortKeepsItsTables) {
  Fill({.n = 3, .m = 2, .unknownThru = false, .refPlaneTable = false, .shortOpen1 = false,
        .shortOpen2 = false});
  CalKit().Kit2LoadData = true;
  CalKitForm& form = CalKitFormWindow();
  std::vector<std::string> mixerBox;
  // Records each name passed to the mixer window in place of showing it. The list is compared once
  // both ports have been loaded, and so also shows that port 1's load passed no name.
  CalWindowHooks().ShowMixerKitName = [&](const std::string& n) { mixerBox.push_back(n); };
  for (int port : {1, 2}) {
    SCOPED_TRACE(port);
    // A full copy taken before the reset. It serves as the reference for the loaded kit, and is
    // put back at the end of the round so that port 2 is stored from the filled state and not from
    // what port 1's load left.
    const CalKitState stored = CalKit();
    const fs::path f = dir / ("p" + std::to_string(port) + ".kit");
    ASSERT_EQ(form.StoreKit(f.string(), port), "OK");
    const std::string bytes = ReadBytes(f);
    EXPECT_NE(bytes.find("#TRUE#"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\r\nEOF\r\n"));
    platform::ResetModuleState<CalKitState>();
    if (port == 2) {
      CalKit().KitThruData = false;  // a port-2 load leaves it
      CalKit().Kit1Name = "Kit A";   // the port-1 kit in force, for the mixer box
    }
    ASSERT_EQ(form.RemLoadKit(f.string(), port), "OK");
    // CalKitPort takes a non-const state, hence the cast. The references in a lead into the const
    // copy and must only be read.
    const CalKitPortRefs a = CalKitPort(const_cast<CalKitState&>(stored), port);
    const CalKitPortRefs b = CalKitPort(CalKit(), port);
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Male, a.Male);
    EXPECT_FLOAT_EQ(b.Koff2, a.Koff2);
    EXPECT_FLOAT_EQ(b.ShortDelay, a.ShortDelay);
    EXPECT_FLOAT_EQ(b.Koff, a.Koff);
    EXPECT_FLOAT_EQ(b.OpenDelay, a.OpenDelay);
    EXPECT_EQ(b.CF3, a.CF3);
    EXPECT_EQ(b.ShortL, a.ShortL);
    EXPECT_FLOAT_EQ(b.OffLoss1, a.OffLoss1);
    EXPECT_FLOAT_EQ(b.OffLoss2, a.OffLoss2);
    EXPECT_TRUE(b.LoadData && b.LoadTableRead);
    ExpectSameTable(b.MData, a.MData);
    // Port 1 takes the flag from the file, which says #TRUE#. For port 2 it must still be the
    // false that was set before the load, although that file says #TRUE# as well.
    EXPECT_EQ(CalKit().KitThruData, port == 1);
    if (port == 1) {
      ExpectSameTable(CalKit().KitTData, stored.KitTData);
    }
    CalKit() = stored;
  }
  EXPECT_EQ(mixerBox, std::vector<std::string>{"Kit A"});  // port 2's load only
  EXPECT_EQ(Text(form.Text3), "Kit B");
  EXPECT_EQ(Text(form.Text20), "2.3");  // "#0.0"

  // With its short and open tables: kept through the store, offsets derived.
  CalKit().Kit2ShortOpenData = true;
  ASSERT_EQ(form.StoreKit((dir / "so.kit").string(), 2), "OK");
  platform::ResetModuleState<CalKitState>();
  ASSERT_EQ(form.RemLoadKit((dir / "so.kit").string(), 2), "OK");
  EXPECT_TRUE(CalKit().Kit2ShortOpenData);
  EXPECT_NEAR(CalKit().Kit2Koff2, 2.5e-9 * 299792458, 1e-5);
  EXPECT_EQ(CalKit().Kit2CF1, 0);
  EXPECT_EQ(CalKit().Kit2ShortL, 0);
  EXPECT_TRUE(form.Check5->isChecked());
  // The offset is held in metres and shown in millimetres: about 0.749481 m reads as 749.481.
  EXPECT_EQ(Text(form.Text17), rt::Format(CalKit().Kit2Koff2 * 1000.0, "#0.000"));
}

TEST_F(RemoteFilesTest, KitWithoutThruSwitchesToTheTwoKitKind) {
  CalKitState& kit = CalKit();
  kit.Kit1Name = "No thru";
  kit.KitThruData = false;
  CalKitForm& form = CalKitFormWindow();
  ASSERT_EQ(form.StoreKit((dir / "k.kit").string(), 1), "OK");
  EXPECT_NE(ReadBytes(dir / "k.kit").find("#FALSE#"), std::string::npos);
  // The flag and the option are set against what the file says, so that the load itself has to
  // change them.
  kit.KitThruData = true;
  CalibrationWindow().Option7->setChecked(true);
  ASSERT_EQ(form.RemLoadKit((dir / "k.kit").string(), 1), "OK");
  EXPECT_FALSE(CalKit().KitThruData);
  EXPECT_FALSE(form.Check3->isChecked());
  EXPECT_EQ(Text(form.Text15), "No data");
  EXPECT_TRUE(CalibrationWindow().Option5->isChecked());
}

TEST_F(RemoteFilesTest, FailedKitLoadChangesNothing) {
  CalKitState& kit = CalKit();
  kit.Kit1Name = "Before";
  CalKitForm& form = CalKitFormWindow();
  ASSERT_EQ(form.StoreKit((dir / "k.kit").string(), 1), "OK");
  std::string bytes = ReadBytes(dir / "k.kit");
  // The file on disk holds "Before", while state and box now hold "In force". A load that fails
  // only after taking the name would therefore be seen in one of the two.
  kit.Kit1Name = "In force";
  form.Text1->setText("In force");
  WriteBytes(dir / "cut.kit", bytes.substr(0, bytes.size() / 2));
  WriteBytes(dir / "flag.kit", "\"K\"\r\nmaybe\r\n");
  // An open capacitance C0 no box can show in fF (1e300 F): refused, not
  // taken and then failing on its way into the boxes.
  {
    std::vector<std::string> lines = SplitLines(bytes);
    ASSERT_GT(lines.size(), 3u);
    std::string& offsets = lines[2];  // four offset fields, then C0 .. C3
    size_t at = 0;
    // Steps past four commas, so that at ends on the first character of the fifth field. The next
    // line replaces that field up to the following comma and keeps the rest.
    for (int comma = 0; comma < 4; ++comma) at = offsets.find(',', at) + 1;
    offsets = offsets.substr(0, at) + "1E+300" + offsets.substr(offsets.find(',', at));
    std::string huge;
    for (const std::string& l : lines) huge += l + "\r\n";
    WriteBytes(dir / "huge.kit", huge);
  }
  // A name that leaves the kit folder, one longer than a name box, a cubic
  // capacitance term that is infinite at any frequency, a file cut just
  // before its "EOF".
  {
    std::vector<std::string> lines = SplitLines(bytes);
    auto write = [&](const char* name, const std::vector<std::string>& l) {
      std::string out;
      for (const std::string& x : l) out += x + "\r\n";
      WriteBytes(dir / name, out);
    };
    // Each of these files starts again from the good lines and differs in one place, so a refusal
    // can have only that one cause.
    std::vector<std::string> l = lines;
    l[0] = "\"../../../../x/..evilkit\"";
    write("evil.kit", l);
    l = lines;
    l[0] = "\"" + std::string(kTextBoxChars + 1, 'k') + "\"";
    write("long.kit", l);
    l = lines;
    // The last field of the line is C3. It is finite as written, but overflows once it is
    // multiplied by the cube of a frequency in hertz.
    l[2] = l[2].substr(0, l[2].rfind(',') + 1) + "1E+300";
    write("cubic.kit", l);
    l = lines;
    ASSERT_EQ(l.back(), "EOF");
    l.pop_back();
    write("noeof.kit", l);
  }
  ui.backend.AutoAcknowledgeOkOnly(true);
  for (const char* f : {"missing.kit", "cut.kit", "flag.kit", "huge.kit", "evil.kit", "long.kit",
                        "cubic.kit", "noeof.kit"}) {
    ui.backend.Clear();
    EXPECT_EQ(form.RemLoadKit((dir / f).string(), 1), "Error") << f;
    EXPECT_EQ(CalKit().Kit1Name, "In force");
    EXPECT_EQ(Text(form.Text1), "In force");
    // The answer stays "Error"; the reader's reason is shown, naming the file.
    const std::vector<std::string> shown = ui.backend.ShownMessages();
    ASSERT_EQ(shown.size(), 1u) << f;
    EXPECT_NE(shown[0].find((dir / f).string()), std::string::npos) << shown[0];
    EXPECT_EQ(ui.backend.Shown()[0].title, "Check kit data. P1 Load kit");
  }
  ui.backend.Clear();
  EXPECT_EQ(form.RemLoadKit((dir / "cut.kit").string(), 2), "Error");
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].title, "Check kit data. P2 Load kit");
  // Storing reports a path it cannot write by throwing, unlike loading, which answers "Error". The
  // catch allows the error number to be checked as well.
  try {
    form.StoreKit((dir / "no/such/folder/k.kit").string(), 1);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrPathAccess);
  }
}

// --- Network files ---------------------------------------------------------

struct NetworkCase {
  const char* file;
  int values;  // re/im values per frequency
};

class NetworkFileTest : public RemoteFilesTest {
 protected:
  // The file's values per frequency: Hz, then re/im pairs.
  std::vector<std::vector<double>> Expected(const std::string& name) {
    // Each row is one line of numbers separated by blanks. If the file is absent, the result is
    // empty, which the caller's check for 11 rows catches.
    std::ifstream in(dir / (name + ".ri"));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::vector<double> row;
      double v;
      while (s >> v) row.push_back(v);
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(NetworkFileTest, ScikitRfFilesEqualTheirValuesAtTheirFrequencies) {
  ASSERT_EQ(kxtest::RunPython("remote/skrf_networks.py", {dir.string()}), 0);
  // A comment after the values of every data line.
  for (const char* f : {"two_ri_mhz.s2p"}) {
    std::string b = ReadBytes(dir / f), out;
    std::istringstream s(b);
    std::string line;
    while (std::getline(s, line)) out += line + (line[0] != '!' && line[0] != '#' ? " ! note\n" : "\n");
    WriteBytes(dir / f, out);
  }
  PlanOn(0.5e9, 0.5e9, 11);
  for (const std::string name : {"two_ma_ghz", "two_db_khz", "two_ri_mhz", "one_ma_ghz"}) {
    SCOPED_TRACE(name);
    const bool one = name.starts_with("one");
    // The network loader counts ports from 0, while the kit functions count them from 1.
    const int16_t port = name == "two_db_khz" ? 1 : 0;
    // 7 serves as a marker. The one-port file at the end of the list must leave it in place; a
    // two-port file loaded into this port overwrites it.
    Deembedding().FixtureNet[fixture::kPort1 + fixture::S21Re].fill(7);
    ASSERT_EQ(LoadNetworkFile(port, (dir / (name + (one ? ".s1p" : ".s2p"))).string()), "OK");
    const auto rows = Expected(name);
    ASSERT_EQ(rows.size(), 11u);
    const int first = port == 0 ? fixture::kPort1 : fixture::kPort2;
    for (size_t m = 0; m < rows.size(); ++m) {
      // The first number in a row is the frequency. A two-port row has 9 numbers and so 4 pairs; a
      // one-port row has 3 and so 1 pair. The arrays of a port follow each other in the same order
      // as the file's values, so first + k goes with column k + 1.
      const size_t pairs = (rows[m].size() - 1) / 2;
      for (size_t k = 0; k < 2 * pairs; ++k)
        EXPECT_NEAR(Deembedding().FixtureNet[static_cast<size_t>(first) + k][m], rows[m][k + 1], 2e-6)
            << "point " << m + 1 << " value " << k;
    }
    // A one-port leaves the transmission arrays as they were.
    if (one) {
      EXPECT_EQ(Deembedding().FixtureNet[fixture::kPort1 + fixture::S21Re][0], 7);
    }
  }
}

TEST_F(NetworkFileTest, DbAtNinetyDegreesAndRefusedFiles) {
  float re = 1, im = 0;
  // 10^(-6.0206 / 20) = 0.5, and at 90 degrees all of it is imaginary. The start values 1 and 0
  // are both wrong answers, so outputs left untouched would fail.
  DbDegToReIm(-6.0206, 90, re, im);
  EXPECT_NEAR(re, 0, 1e-7);
  EXPECT_NEAR(im, 0.5, 1e-5);
  DbDegToReIm(0, -135, re, im);
  EXPECT_NEAR(re, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(im, -std::sqrt(0.5), 1e-6);

  PlanOn(1e6, 1e6, 3);
  std::string lines;
  for (int k = 1; k <= 1002; ++k) lines += std::to_string(k) + "\t0.5\t0\n";
  struct Bad {
    const char* name;
    std::string bytes;
    bool splineMessage;
  };
  const std::vector<Bad> bad = {
      {"1002 lines", "# MHz S RI R 50\n" + lines, false},
      {"no option line", "1 0.5 0\n2 0.5 0\n", false},
      {"option ends after unit", "# MHz\n1 0.5 0\n2 0.5 0\n", false},
      {"nine values", "# MHz S RI R 50\n1 1 2 3 4 5 6 7 8 9\n", false},
      {"equal frequencies", "# MHz S RI R 50\n1 0.5 0\n1 0.4 0\n2 0.5 0\n", true},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    WriteBytes(dir / "bad.s1p", b.bytes);
    // A refused file switches de-embedding off for its port but leaves the network values alone.
    // The flag is set and the array filled with 3 so that both effects can be seen.
    Deembedding().DeembedPort2 = true;
    Deembedding().FixtureNet[fixture::kPort2 + fixture::S11Re].fill(3);
    ui.backend.Clear();
    ui.backend.AutoAcknowledgeOkOnly(true);
    EXPECT_EQ(LoadNetworkFile(1, (dir / "bad.s1p").string()), "Error");
    EXPECT_FALSE(Deembedding().DeembedPort2);
    EXPECT_EQ(Deembedding().FixtureNet[fixture::kPort2 + fixture::S11Re][0], 3);
    // Only the repeated frequency is reported in a box: a cubic spline divides by the distance
    // between neighbouring points, which is 0 there. The other files are refused with just the
    // answer "Error".
    EXPECT_EQ(ui.backend.ShownMessages().size(), b.splineMessage ? 1u : 0u);
    if (b.splineMessage) {
      EXPECT_EQ(ui.backend.Shown()[0].prompt, "Cubic Spline data error");
      EXPECT_EQ(ui.backend.Shown()[0].title, "Load Measurements");
    }
  }
  // A following block of lower frequencies ends the data.
  WriteBytes(dir / "noise.s1p", "# MHz S DB R 50\n1 -6.0206 90\n3 0 0\n! noise\n1 5 5\n2 5 5\n");
  ASSERT_EQ(LoadNetworkFile(0, (dir / "noise.s1p").string()), "OK");
  // Point 1 is -6.0206 dB at 90 degrees, so its imaginary part is 0.5; point 3 is 0 dB at 0
  // degrees, so its real part is 1. Had the 5 dB line at 1 MHz been taken, the first value would
  // differ.
  EXPECT_NEAR(Deembedding().FixtureNet[fixture::kPort1 + fixture::S11Im][0], 0.5, 1e-5);
  EXPECT_NEAR(Deembedding().FixtureNet[fixture::kPort1 + fixture::S11Re][2], 1, 1e-6);
}

// --- Save / Load window ----------------------------------------------------

TEST_F(RemoteFilesTest, SaveLoadWindowWithScriptedDialogs) {
  Found();
  SaveLoad& w = SaveLoadWindow();
  EXPECT_EQ(w.windowTitle().toStdString(), "Save / Load calibration");
  EXPECT_FALSE(w.isVisible());
  // This level goes into w.cal. It is changed to 2 later on, so the return to -3 shows that the
  // Load button has read the file.
  Plan().TestLevel = -3;

  // The dialogs' answers must be queued before the click, which runs the whole save or load before
  // it returns.
  ui.backend.AnswerSaveFile((dir / "w.cal").string());
  w.Command2->click();
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  const ui::FileDialogOptions& o = ui.backend.Shown()[0].file;
  EXPECT_EQ(o.filter, "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|");
  // Filters are counted from 1, so 2 selects the *.cal entry.
  EXPECT_EQ(o.filterIndex, 2);
  EXPECT_EQ(fs::path(o.initialDir), fs::path(platform::paths::DriveCText()));
  EXPECT_TRUE(fs::exists(dir / "w.cal"));
  ui.backend.Clear();
  ui.backend.AnswerSaveFile((dir / "no" / "folder.cal").string())
      .AnswerMsgBox(ui::vbOK)
      .AnswerMsgBox(ui::vbOK);
  w.Command2->click();
  // The file that could not be written and why, then the routine's answer.
  ASSERT_EQ(ui.backend.ShownMessages().size(), 2u);
  EXPECT_NE(ui.backend.Shown()[1].prompt.find("folder.cal"), std::string::npos)
      << ui.backend.Shown()[1].prompt;
  EXPECT_EQ(ui.backend.Shown()[1].title, "Save Cal");
  EXPECT_EQ(ui.backend.Shown()[2].prompt, "Error reading data");
  EXPECT_EQ(ui.backend.Shown()[2].title, "Save Cal");

  // Cancelled dialogs: nothing shown, nothing changed.
  Plan().TestLevel = 2;
  ui.backend.Clear();
  // An empty optional stands for a dialog closed with Cancel, one for each of the two clicks
  // below.
  ui.backend.AnswerOpenFile(std::nullopt).AnswerSaveFile(std::nullopt);
  w.Command1->click();
  w.Command2->click();
  EXPECT_EQ(ui.backend.ShownMessages().size(), 0u);
  EXPECT_EQ(Plan().TestLevel, 2);

  ui.backend.AnswerOpenFile((dir / "w.cal").string());
  w.Command1->click();
  EXPECT_EQ(Plan().TestLevel, -3);

  WriteBytes(dir / "s.sta", "\"statusfile04\"\r\n\"EOF\"\r\n");
  ui.backend.Clear();
  ui.backend.AnswerOpenFile((dir / "s.sta").string()).AnswerMsgBox(ui::vbOK);
  w.Command1->click();
  ASSERT_EQ(ui.backend.ShownMessages().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[1].prompt, "Error (type)statusfile04");
  EXPECT_EQ(ui.backend.Shown()[1].title, "Load Cal1");

  ui.backend.Clear();
  ui.backend.AnswerMsgBox(ui::vbOK);
  // The window's remote entry answers a plain "Error" and leaves the detail to the box. Its title
  // differs from the Load button's "Load Cal1".
  EXPECT_EQ(w.RemoteLoadCal((dir / "s.sta").string()), "Error");
  ASSERT_EQ(ui.backend.Shown().size(), 1u);
  EXPECT_EQ(ui.backend.Shown()[0].title, "Load Cal");
  EXPECT_EQ(w.RemoteLoadCal((dir / "w.cal").string()), "OK");
  w.Command3->click();
  EXPECT_FALSE(w.isVisible());
}

// --- Mutated files ---------------------------------------------------------

std::string Mutated(const std::string& good, std::mt19937& rng) {
  // Applies one to four random edits: a byte overwritten, up to 40 bytes removed, a piece of up to
  // 60 bytes repeated elsewhere, the end cut off, or a number from -100000 to 100000 inserted. The
  // loop stops on an empty string, since there is no position left to choose and the remainder by
  // its size would divide by 0.
  std::string s = good;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 5) {
      case 0: s[at] = static_cast<char>(rng() % 256); break;
      case 1: s.erase(at, 1 + rng() % 40); break;
      case 2: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 60)); break;
      case 3: s.resize(at); break;
      default: s.insert(at, std::to_string(static_cast<int>(rng() % 200001) - 100000)); break;
    }
  }
  return s;
}

TEST_F(RemoteFilesTest, MutatedFilesNeverHarmTheState) {
  Found();
  ui.backend.AutoAcknowledgeOkOnly(true);
  Fill({.n = 3, .m = 2, .unknownThru = true, .refPlaneTable = false, .shortOpen1 = true,
        .shortOpen2 = true});
  const std::string cal = Saved();
  CalKitForm& form = CalKitFormWindow();
  form.StoreKit((dir / "good.kit").string(), 1);
  const std::string kit = ReadBytes(dir / "good.kit");
  const std::string net =
      "! fixture\n# GHz S MA R 50\n1 .5 10 .9 -20 .9 -20 .1 30\n2 .4 20 .8 -40 .8 -40 .2 60\n"
      "3 .3 30 .7 -60 .7 -60 .3 90 ! last\n";
  PlanOn(1e9, 1e9, 3);
  // The seed is fixed, so the same build makes the same files in every run and a failure can be
  // repeated.
  std::mt19937 rng(4417);
  // Thousands of small files: in memory where the system has a folder for it.
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  const fs::path p = (fs::is_directory(shm, ec) ? shm : dir) /
                     ("kx_mutated_" + std::to_string(::getpid()));
  // The state before each load: taken again only after a load that took.
  std::string before = Snapshot();
  for (int i = 0; i < 1000 && !HasFailure(); ++i) {
    WriteBytes(p, Mutated(cal, rng));
    const bool took = RemLoadCalFile(p.string()) == "OK";
    std::string after = Snapshot();
    // Some edits leave a file that still loads, and such a load may change the state. Only a
    // refused one must leave the text as it was. In either case the new snapshot becomes the
    // reference for the next round, so each state is written out once.
    if (!took) ExpectSameLines(after, before);
    before = std::move(after);
  }
  for (int i = 0; i < 1000 && !HasFailure(); ++i) {
    WriteBytes(p, Mutated(kit, rng));
    // Alternates between ports 1 and 2, so both are loaded from files stored for port 1.
    const bool took = form.RemLoadKit(p.string(), 1 + i % 2) == "OK";
    std::string after = Snapshot();
    if (!took) ExpectSameLines(after, before);
    before = std::move(after);
  }
  for (int i = 0; i < 2000 && !HasFailure(); ++i) {
    WriteBytes(p, Mutated(net, rng));
    // 16 arrays of 3 points each: k / 3 is the array and k % 3 the point, so k = 47 is the last
    // point of array 15. The network values are compared directly here and not through Snapshot().
    std::array<double, 16 * 3> before{};
    for (size_t k = 0; k < before.size(); ++k) before[k] = Deembedding().FixtureNet[k / 3][k % 3];
    if (LoadNetworkFile(static_cast<int16_t>(i % 2), p.string()) != "OK") {
      for (size_t k = 0; k < before.size(); ++k)
        ASSERT_EQ(Deembedding().FixtureNet[k / 3][k % 3], before[k]) << k;
    }
  }
  fs::remove(p, ec);
}

}  // namespace
