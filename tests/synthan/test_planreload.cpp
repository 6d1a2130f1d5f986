// The plan in force after another mode wrote its own points: a frequency
// plan read by the class, then a hop, a level sweep, a modulation or a
// complex sweep from the window or from SetSigGen, then the plan's sweep
// from the class (GoFreqSweep) and from the window's Start. What the
// generator holds and runs then is the plan's: its records and its band
// table, byte for byte as the plan's own load wrote them.
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/comobj.h"
#include "platform/formcontrols.h"
#include "synthan/remoteops_synthan.h"
#include "synthan_class_fixture.h"

namespace planreload_test {

namespace com = platform::com;
namespace fs = std::filesystem;
using com::Variant;

constexpr uint32_t kRecords = kGeneratorPointTable;
constexpr size_t kPlanRecordBytes = 3 * 14;
constexpr size_t kBandTableBytes = 16;  // the plan's two entries and the end mark, and more

class PlanReload : public SynthanClassTest {
 protected:
  void SetUp() override {
    SynthanClassTest::SetUp();
    synthan_remote::InstallRemoteOps();  // what the library does when it starts
    char pattern[] = "/tmp/planreloadXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive = pattern;
    setenv("KX52_DRIVE_C", drive.c_str(), 1);
    Found();
    ASSERT_EQ(vexa.ReadFplan(Write("p.dat", "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-3\r\n[DWELL]\r\n200\r\n"
                                            "[PLAN]\r\n1,500\r\n2,700\r\n3,2500\r\n")),
              "OK");
    records = RecordBytes();
    bands = Bytes(kBandTableExpectedAt, kBandTableBytes);
    w = &SigGenWindow();
    gen.ClearLog();
  }
  void TearDown() override {
    SynthanClassTest::TearDown();
    unsetenv("KX52_DRIVE_C");
    fs::remove_all(drive);
  }

 public:
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(drive + "/" + name, std::ios::binary) << text;
    return "C:\\" + name;
  }
  std::string Call(const std::string& mode, std::vector<Variant> p) {
    p.resize(5);
    return vexa.SetSigGen(Variant::Text(mode), p[0], p[1], p[2], p[3], p[4]);
  }
  std::vector<uint8_t> Bytes(uint32_t from, size_t n) const {
    const auto& m = gen.Memory();
    return {m.begin() + from, m.begin() + from + static_cast<std::ptrdiff_t>(n)};
  }

 protected:
  // The plan's three records, without the settle flags of their control
  // byte: a band rise over the point computed before, whichever that was.
  std::vector<uint8_t> RecordBytes() const {
    std::vector<uint8_t> r = Bytes(kRecords, kPlanRecordBytes);
    for (size_t k = 4; k < r.size(); k += 14) r[k] &= static_cast<uint8_t>(~0x0C);
    return r;
  }
  // The generator runs the plan: its three records and its band table.
  void ExpectPlanRuns(const char* what) {
    const auto& s = gen.State();
    EXPECT_EQ(s.table, "YB") << what;
    EXPECT_EQ(s.tableStart, kRecords) << what;
    EXPECT_EQ(s.tableCount, 3) << what;
    EXPECT_NEAR(gen.PointAt(kRecords).fHz, 500e6, 1) << what;
    EXPECT_NEAR(gen.PointAt(kRecords + 14).fHz, 700e6, 1) << what;
    EXPECT_NEAR(gen.PointAt(kRecords + 28).fHz, 2500e6, 1) << what;
    EXPECT_NEAR(gen.PointAt(kRecords + 28).levelDbm, -3, 0.2) << what;
    EXPECT_EQ(RecordBytes(), records) << what << ": the plan's records";
    EXPECT_EQ(Bytes(kBandTableExpectedAt, kBandTableBytes), bands) << what << ": the plan's band table";
  }

  static constexpr uint32_t kBandTableExpectedAt = kBandChangeTable;
  std::string drive;
  std::vector<uint8_t> records, bands;
  FreqGen2* w = nullptr;
};

struct OtherMode {
  const char* name;
  std::function<void(PlanReload&, FreqGen2&)> run;
};

const OtherMode kOtherModes[] = {
    {"windowFrequencyHop",
     [](PlanReload&, FreqGen2& w) {
       w.Text12->setText("1000");
       w.Text13->setText("1010");
       w.Command13_Click();
       w.Command14_Click();
       w.Command10_Click();
     }},
    {"windowLevelSweep",
     [](PlanReload&, FreqGen2& w) {
       w.Command19_Click();
       w.Command20_Click();
     }},
    {"windowLevelHop",
     [](PlanReload&, FreqGen2& w) {
       w.Command17_Click();
       w.Command18_Click();
     }},
    {"windowFm",
     [](PlanReload&, FreqGen2& w) {
       w.Option3_Click();
       w.Option1_Click();
     }},
    {"windowPhaseHop", [](PlanReload&, FreqGen2& w) { w.Command15_Click(); }},
    {"classFrequencyHop",
     [](PlanReload& t, FreqGen2&) {
       EXPECT_EQ(t.Call("FREQHOP", {Variant::R8(1000), Variant::R8(1010), Variant::R4(0),
                                    Variant::I4(100), Variant::Text("ON")}),
                 "");
     }},
    {"classLevelHop",
     [](PlanReload& t, FreqGen2&) {
       EXPECT_EQ(t.Call("LEVELHOP", {Variant::R8(1000), Variant::R4(0), Variant::R4(-10),
                                     Variant::I4(100), Variant::Text("ON")}),
                 "OK");
     }},
    {"classLevelSweep",
     [](PlanReload& t, FreqGen2&) {
       const std::string plan =
           t.Write("l.dat", "[LEVELSWEEP]\r\n[FREQUENCY]\r\n900\r\n[DWELL]\r\n50\r\n[PLAN]\r\n1,0\r\n2,-5\r\n3,-9\r\n");
       EXPECT_EQ(t.Call("READPOWERPLAN", {Variant::Text(plan)}), "OK");
       EXPECT_EQ(t.Call("LEVSWEEP", {Variant::Text("ON")}), "True");
     }},
    {"classComplexSweep",
     [](PlanReload& t, FreqGen2&) {
       const std::string plan = t.Write(
           "c.dat", "[COMPLEXSWEEP]\r\n[FREQUENCY]\r\n1000\r\n[DWELL]\r\n40\r\n[PLAN]\r\n1,0,0\r\n2,90,-5\r\n"
                    "3,180,-10\r\n4,270,0\r\n5,45,-2\r\n6,10,0\r\n7,20,0\r\n8,30,0\r\n9,40,0\r\n10,50,0\r\n"
                    "11,60,0\r\n");
       EXPECT_EQ(t.Call("READCOMPLEXPLAN", {Variant::Text(plan)}), "OK");
       EXPECT_EQ(t.Call("COMPLEXSWEEP", {Variant::Text("ON")}), "OK");
     }},
    {"classFm",
     [](PlanReload& t, FreqGen2&) {
       EXPECT_EQ(t.Call("FM", {Variant::R8(1000), Variant::R8(100), Variant::R4(0), Variant::Text("1KHZ"),
                               Variant::Text("ON")}),
                 "OK");
     }},
    {"classAm",
     [](PlanReload& t, FreqGen2&) {
       EXPECT_EQ(t.Call("AM", {Variant::R8(1000), Variant::R4(50), Variant::R4(0), Variant::Text("1KHZ"),
                               Variant::Text("ON")}),
                 "OK");
     }},
};

TEST_F(PlanReload, ClassSweepAfterAnotherModeRunsThePlan) {
  for (const OtherMode& m : kOtherModes) {
    m.run(*this, *w);
    ASSERT_EQ(vexa.GoFreqSweep(), "OK") << m.name;
    ExpectPlanRuns(m.name);
    // The next sweep, with nothing between, finds the plan in place.
    gen.ClearLog();
    ASSERT_EQ(vexa.GoFreqSweep(), "OK") << m.name;
    EXPECT_EQ(Commands().size(), 1u) << m.name << ": the start alone";
  }
}

TEST_F(PlanReload, WindowSweepAfterAnotherModeRunsThePlan) {
  ASSERT_TRUE(w->Check1->isChecked());
  for (const OtherMode& m : kOtherModes) {
    m.run(*this, *w);
    // A modulation unticks "Get plan from file": the Start then sweeps the
    // boxes' linear plan, which is the user's to set.
    if (!w->Check1->isChecked()) continue;
    w->Command11_Click();
    ExpectPlanRuns(m.name);
  }
}

// As a client does it: the plan read, the window shown by ShowUI, a hop
// started and stopped there with its own buttons and the window closed,
// then the class's sweep, every call by the member table.
TEST_F(PlanReload, ClassSweepAfterAHopInTheShownWindowRunsThePlan) {
  platform::controls::ModalWindowHost().ShowModal = [](QDialog& d) {
    auto& window = static_cast<FreqGen2&>(d);
    window.Text12->setText("1000");
    window.Text13->setText("1010");
    window.Command13->click();
    window.Command14->click();
    window.Command10->click();
  };
  const auto call = [this](const char* method) {
    return vexa.Invoke(*vexa.IdOfName(method), {}).ToText();
  };
  EXPECT_EQ(call("ShowUI"), "OK");
  platform::controls::ModalWindowHost().ShowModal = nullptr;
  ASSERT_NEAR(gen.PointAt(kRecords + 14).fHz, 1010e6, 1) << "the hop ran";
  ASSERT_EQ(call("GoFreqSweep"), "OK");
  ExpectPlanRuns("after the shown window's hop");
}

// A plan the window's "Get plan from file" read replaces the one in the
// generator: the class's next sweep loads and runs it.
TEST_F(PlanReload, ClassSweepAfterTheWindowReadAnotherPlanRunsThatPlan) {
  w->Check1->setChecked(false);
  ui.backend.AnswerOpenFile(drive + "/" + "q.dat");
  Write("q.dat", "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n0\r\n[PLAN]\r\n1,800\r\n2,900\r\n");
  w->Check1->click();
  ASSERT_TRUE(w->Check1->isChecked());
  ASSERT_EQ(vexa.GoFreqSweep(), "OK");
  EXPECT_EQ(gen.State().tableCount, 2);
  EXPECT_NEAR(gen.PointAt(kRecords).fHz, 800e6, 1);
  EXPECT_NEAR(gen.PointAt(kRecords + 14).fHz, 900e6, 1);
}

// The window's three "Get plan from file" dialogs open in Synthan's folder
// on drive C, where its plan reader looks, made when missing, with no file
// name typed.
TEST_F(PlanReload, PlanDialogsOpenInSynthansFolderOnDriveC) {
  fs::remove_all(fs::path(drive) / "KX52-44-17");
  for (QCheckBox* box : {w->Check1, w->Check2, w->Check3}) {
    box->setChecked(false);
    ui.backend.Clear();
    ui.backend.AnswerOpenFile(drive + "/KX52-44-17/none.dat");
    box->click();
    const auto& shown = ui.backend.Shown();
    ASSERT_FALSE(shown.empty()) << box->objectName().toStdString();
    EXPECT_EQ(shown[0].kind, platform::ui::ShownDialog::OpenFile);
    EXPECT_EQ(fs::path(shown[0].file.initialDir), fs::path(drive) / "KX52-44-17")
        << box->objectName().toStdString();
    EXPECT_TRUE(fs::is_directory(fs::path(drive) / "KX52-44-17")) << box->objectName().toStdString();
    EXPECT_EQ(shown[0].file.fileName, "") << box->objectName().toStdString();
  }
}

}  // namespace planreload_test
