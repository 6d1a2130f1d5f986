// Page 1 of the mixer calibration file through MixerForm1's "Save cal and
// plan" and "Load cal and plan": every field back as it was, the refusals,
// and files cut or altered in each section leaving the window as it was.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calkit.h"
#include "../filevalue_cases.h"
#include "instruments_fixture.h"
#include "link/link.h"
#include "link/senders.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalpage1.h"
#include "mixamp/mixercalvalues.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace mixcal1 {
namespace {
namespace ui = platform::ui;

// Rows of the instrument window's two lists are counted from 0. The test applies LO source row 4
// with kInternal, and a saved file then holds the pair 4 and 4 under [instruments].
constexpr int kVexaRow = 4;
// Must agree with the sweep plan set in Fill: 1 GHz to 2 GHz in steps of 500 MHz is 3 points.
constexpr int kPoints = 3;
constexpr char kNoCalToSave[] = "No calibration to save.";
constexpr char kDemo[] = "This function is not available in demo mode.";

// Values whose 15-digit text does not read back to them.
double Odd(int i) { return std::nextafter(1.0 / 3.0 + i, 1e300) * (i % 2 ? -1e-7 : 1e9); }
// The same for a frequency the analyser measures at (300 kHz and above) and
// for a magnitude (not negative, a volt or so).
double OddFreq(int i) { return 1e6 + std::abs(Odd(i)) * 0.01; }
// Scales Odd back down: i = 2 gives about 2.33, while an odd i such as 1 gives about 1.3e-16, so
// the saved text has to carry very small exponents as well.
double OddMagnitude(int i) { return std::abs(Odd(i)) * 1e-9; }

// Binary mode keeps the \r\n pairs, which the tests search for and compare byte by byte.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a load on the next line reads the whole text.
void WriteBytes(const std::filesystem::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary) << b;
}

// Each test gets a fresh MixerForm1 tied to the base fixture's instrument window w, and a folder
// of its own for the files. Fill builds a calibrated state, Save and Load drive the menu items
// with a prepared dialog answer, and State gives a text by which two window states can be
// compared.
class MixerCalFileTest : public InstrumentsTest {
 public:
  void SetUp() override {
    InstrumentsTest::SetUp();
    // These states are shared by the whole process, so what an earlier test left, such as a sweep
    // marked as running, has to be dropped before the form is built.
    platform::ResetModuleState<CalKitState>();
    platform::ResetModuleState<SweepState>();
    platform::ResetModuleState<SenderState>();
    Plan().TestLevel = -10;
    CalKit().Kit1Name = "Kit A";
    m = std::make_unique<MixerForm1>(nullptr, w.get());
    // The process number in the name keeps test processes that run side by side from sharing, and
    // deleting, one another's folder.
    dir = std::filesystem::temp_directory_path() / ("mixcal1_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    file = dir / "mixer.cal";
  }
  void TearDown() override {
    // The form was given a raw pointer to w, so it goes before the base fixture tears down what it
    // owns.
    m.reset();
    std::filesystem::remove_all(dir);
    InstrumentsTest::TearDown();
  }

  // A calibrated window with a value in every field.
  void Fill() {
    // The analyser's own plan, loaded, for the level the load sends.
    SweepPlanState& plan = Plan();
    // The test level is still the -10 from SetUp while this plan is loaded; the odd level to be
    // saved is set at the end, after the analyser has accepted the plan.
    plan.FreqStart = 1e9;
    plan.FreqStep = 5e8;
    plan.FreqStop = 2e9;
    plan.NumPoints = 3;
    // A failed ASSERT returns from Fill alone, and the calling test goes on with its next line.
    ASSERT_EQ(LoadFreqSweep(), PlanDownload::Loaded);
    Apply(kVexaRow, kInternal);
    ASSERT_EQ(S().LOSourceConnected, -1);
    w->Set_LO_GPIB_Add(17);
    MixerForm1Data& d = *m;
    d.MixPointCount = kPoints;
    // Flags use -1 for true and 0 for false. The file holds 1 for a set flag, so the load has to
    // turn it back into -1.
    d.MixPlanSet = d.MixThruDone = d.MixModeFixedLO = -1;
    d.MixReflApplied = d.MixPowerCalDone = d.MixModeVarLO = d.MixModeFixedIF = 0;
    // Replaces the 0 given on the line above, so the power calibration is saved as done and
    // MixReflApplied stays as a flag that is clear.
    d.MixPowerCalDone = -1;
    int i = 0;
    // The counter i runs on through all the loops below, so each number gets its own argument and
    // two fields swapped between writing and reading show up as a mismatch. Here it goes from 1 to
    // 7, and the graph limits take 8 to 15.
    for (double* v : {&d.MixRFStart, &d.MixRFStop, &d.MixLOStart, &d.MixLOStop, &d.MixIFStart,
                      &d.MixIFStop, &d.MixStep})
      *v = OddFreq(++i);
    for (double* v : {&d.Graph1XMin, &d.Graph1XMax, &d.Graph1YMin, &d.Graph1YMax, &d.Graph2XMin,
                      &d.Graph2XMax, &d.Graph2YMin, &d.Graph2YMax})
      *v = Odd(++i);
    d.MixLOLevel = std::nextafter(7.3f, 0.f);  // needs nine digits
    for (int k = 0; k < kPoints; ++k) {
      // One point uses 79 steps of i: 6 frequencies, 3 magnitudes, 2 reference parts, 6 real
      // arrays and 31 complex arrays of two parts each.
      MixPlanPoint& p = d.MixPlan[k];
      for (double* v : {&p.SweepFreq, &p.LOFreq, &p.RxFreq, &p.RFFreq, &p.IFFreq, &p.LOFreq2})
        *v = OddFreq(++i);
      for (double* v : {&p.RFPortVolts, &p.IFPortVolts, &p.ThruRefMag}) *v = OddMagnitude(++i);
      for (double* v : {&p.CalRefRe, &p.CalRefIm}) *v = Odd(++i);
      // Unlike the window's own flags these are set to 1, not -1, and the round trip expects the
      // same 1 back.
      p.RFLowFlag = 1;
      p.IFLowFlag = 0;
      // Gives -3, -4, -5 here and 5, 6, 7 in the next field, so both signs pass through the file
      // and neighbouring points differ.
      p.PlanSpare1 = static_cast<int16_t>(-3 - k);
      p.PlanSpare2 = static_cast<int16_t>(5 + k);
      for (MixArray* a : Arrays(d)) (*a)[k] = Odd(++i);
      for (MixComplexArray* a : Complexes(d)) {
        a->re[k] = Odd(++i);
        a->im[k] = Odd(++i);
      }
    }
    // The nearest float to -7.3 on the side of zero, written as -7.2999997. The Level7 case below
    // looks for exactly that text, and the minus sign keeps it from matching the LO level, which
    // has the same digits.
    Plan().TestLevel = std::nextafter(-7.3f, 0.f);
    Plan().IFBWIndex = 6;
    m->Option3->setChecked(true);
    m->Check1->setChecked(false);
    m->Check2->setChecked(true);
    // Has to follow Apply, because the search for the internal meter zeroes the cable loss.
    w->Set_P2_CableLoss(1.75);
  }
  // The pointers lead into d and hold only while d lives. The order is fixed, so index i names the
  // same array in two different windows, which is what lets the round trip compare them pairwise.
  static std::vector<MixArray*> Arrays(MixerForm1Data& d) {
    return {&d.MixF1, &d.MixF2, &d.MixIFMag, &d.MixF3, &d.MixF4, &d.MixConvLoss};
  }
  // Yields 16 single arrays and then 5 from each of the 3 error term sets, 31 in all. A complex
  // array added to the data needs a place here, or neither Fill nor the round trip touches it.
  static std::vector<MixComplexArray*> Complexes(MixerForm1Data& d) {
    std::vector<MixComplexArray*> v = {
        &d.P1RFShort, &d.P1RFOpen, &d.P1RFLoad, &d.P1RFThru, &d.P1IFShort, &d.P1IFOpen, &d.P1IFLoad,
        &d.P1IFThru,  &d.P2IFOpen, &d.P2IFShort, &d.P2IFLoad, &d.P2IFThru, &d.MixPwrCalRFGamma,
        &d.MixPwrCalIFGamma, &d.MixRFGamma, &d.MixIFGamma};
    for (MixErrTermSet* s : {&d.ErrP1RF, &d.ErrP1IF, &d.ErrP2IF})
      for (MixComplexArray* a : {&s->e11, &s->e22, &s->e121, &s->A, &s->B}) v.push_back(a);
    return v;
  }
  // The messages but the meter search's cable loss reminder.
  std::vector<std::string> Shown() const {
    std::vector<std::string> v;
    // The reminder comes from the meter search and not from the file commands, so it is dropped
    // here. Tests that must prove no search ran use Messages() instead.
    for (const std::string& t : Messages())
      if (t != kRemember) v.push_back(t);
    return v;
  }
  // The answer is queued before the trigger, since the dialog asks for it while the command runs.
  // Earlier messages are kept, so a test that checks a save's messages clears them itself.
  void Save() {
    ui.backend.AnswerSaveFile(file.string());
    m->Mixer_save_cal->trigger();
  }
  // Clears first, so that what Shown and Messages return afterwards comes from this load alone.
  void Load(const std::filesystem::path& p) {
    ui.backend.Clear();
    ui.backend.AnswerOpenFile(p.string());
    m->Mixer_load_cal->trigger();
  }
  // What a file of the window's state would hold, and the state beside it.
  std::string State() {
    // The page is written by the file's own writer, so two states compare equal when their file
    // texts do, without a field by field list here.
    MixerCalPage1 page;
    page.data = *m;
    page.loRow = static_cast<int16_t>(w->List1->currentRow());
    page.meterRow = static_cast<int16_t>(w->List2->currentRow());
    page.gpibAddress = w->Get_LO_GPIB_Add();
    page.testLevel = Plan().TestLevel;
    // Taken from the senders and not from the plan, as this is the index that a load puts in
    // force.
    page.ifbwIndex = Senders().IFBWIndexSet;
    page.option = {m->Option1->isChecked(), m->Option2->isChecked(), m->Option3->isChecked()};
    page.check1 = m->Check1->isChecked();
    page.check2 = m->Check2->isChecked();
    page.cableLoss = w->Get_P2_CableLoss();
    rt::TextWriter out;
    WriteMixerCalPage1(out, page);
    // The connected flag and the point count box are appended because a load changes them although
    // the page written above is not built from them.
    return out.Bytes() + "|" + std::to_string(S().LOSourceConnected) + m->Text7->text().toStdString();
  }

  std::unique_ptr<MixerForm1> m;
  std::filesystem::path dir, file;
};

TEST_F(MixerCalFileTest, SaveThenLoadGivesEveryFieldBack) {
  Fill();
  // A copy taken before the form is replaced below; later comparisons use it and not the file.
  const auto saved = std::make_unique<MixerForm1Data>(*m);
  Save();
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string bytes = ReadBytes(file);
  // rfind with position 0 is a test for a prefix. It pins the exact layout, with the two row
  // numbers 14 characters apart as in BASIC print zones.
  EXPECT_EQ(bytes.rfind("Mixcalfile04\r\n[page]\r\n 1 \r\n[instruments]\r\n 4             4 \r\n 17 \r\n", 0), 0u)
      << bytes.substr(0, 80);
  EXPECT_NE(bytes.find("[P2Cable]\r\n 1.75 \r\n"), std::string::npos);

  // Another window state and other instruments before the load.
  m = std::make_unique<MixerForm1>(nullptr, w.get());
  // Both rows differ from the saved ones, as do the address, the level and the bandwidth below, so
  // values that match after the load must have come from the file.
  Apply(kVexaRow - 1, 1);
  w->Set_LO_GPIB_Add(9);
  Plan().TestLevel = 0;
  Senders().IFBWIndexSet = 0;
  // Cleared after Apply, so the log read at the end holds the traffic of the load alone.
  inst.ClearLog();
  Load(file);
  EXPECT_EQ(Shown(), std::vector<std::string>{}) << "no warning for the same kit, instruments found";

  const MixerForm1Data& d = *m;
  EXPECT_EQ(d.MixPointCount, kPoints);
  // Flags written as 1 come back as -1.
  EXPECT_EQ(d.MixThruDone, -1);
  EXPECT_EQ(d.MixPlanSet, -1);
  EXPECT_EQ(d.MixModeFixedLO, -1);
  EXPECT_EQ(d.MixPowerCalDone, -1);
  EXPECT_EQ(d.MixReflApplied, 0);
  // The comparison is exact, with no tolerance: a writer that dropped to 15 digits would fail here
  // on the values from Odd.
  for (double MixerForm1Data::*f :
       {&MixerForm1Data::MixRFStart, &MixerForm1Data::MixRFStop, &MixerForm1Data::MixLOStart,
        &MixerForm1Data::MixLOStop, &MixerForm1Data::MixIFStart, &MixerForm1Data::MixIFStop,
        &MixerForm1Data::MixStep, &MixerForm1Data::Graph1XMin, &MixerForm1Data::Graph1XMax,
        &MixerForm1Data::Graph1YMin, &MixerForm1Data::Graph1YMax, &MixerForm1Data::Graph2XMin,
        &MixerForm1Data::Graph2XMax, &MixerForm1Data::Graph2YMin, &MixerForm1Data::Graph2YMax})
    EXPECT_EQ(d.*f, (*saved).*f);
  EXPECT_EQ(d.MixLOLevel, saved->MixLOLevel);
  for (int k = 0; k < kPoints; ++k) {
    const MixPlanPoint &p = d.MixPlan[k], &q = saved->MixPlan[k];
    for (double MixPlanPoint::*f : {&MixPlanPoint::SweepFreq, &MixPlanPoint::LOFreq, &MixPlanPoint::RxFreq,
                                    &MixPlanPoint::RFFreq, &MixPlanPoint::IFFreq, &MixPlanPoint::LOFreq2,
                                    &MixPlanPoint::RFPortVolts, &MixPlanPoint::IFPortVolts,
                                    &MixPlanPoint::ThruRefMag, &MixPlanPoint::CalRefRe, &MixPlanPoint::CalRefIm})
      EXPECT_EQ(p.*f, q.*f) << "point " << k;
    for (int16_t MixPlanPoint::*f : {&MixPlanPoint::RFLowFlag, &MixPlanPoint::IFLowFlag,
                                     &MixPlanPoint::PlanSpare1, &MixPlanPoint::PlanSpare2})
      EXPECT_EQ(p.*f, q.*f) << "point " << k;
  }
  MixerForm1Data& now = *m;
  // Both lists are built by the same function, so equal indices mean the same array in the loaded
  // and the saved data.
  const std::vector<MixArray*> a = Arrays(now), b = Arrays(*saved);
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < kPoints; ++k) EXPECT_EQ((*a[i])[k], (*b[i])[k]) << "array " << i;
  const std::vector<MixComplexArray*> c = Complexes(now), e = Complexes(*saved);
  for (size_t i = 0; i < c.size(); ++i)
    for (int k = 0; k < kPoints; ++k) {
      EXPECT_EQ(c[i]->re[k], e[i]->re[k]) << "complex array " << i << " point " << k;
      EXPECT_EQ(c[i]->im[k], e[i]->im[k]) << "complex array " << i << " point " << k;
    }
  EXPECT_EQ(Plan().TestLevel, std::nextafter(-7.3f, 0.f));
  EXPECT_EQ(Senders().IFBWIndexSet, 6);
  EXPECT_TRUE(m->Option3->isChecked());
  EXPECT_FALSE(m->Check1->isChecked());
  EXPECT_TRUE(m->Check2->isChecked());
  EXPECT_EQ(m->Text8->text().toStdString(), "Kit A");
  EXPECT_EQ(m->Text7->text().toStdString(), "3");
  // The rows restored and applied; the internal meter's search zeroes the
  // cable loss, so the file's value is set after it.
  EXPECT_EQ(w->List1->currentRow(), kVexaRow);
  EXPECT_EQ(w->List2->currentRow(), kInternal);
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 17);
  EXPECT_EQ(S().LOSourceConnected, -1);
  EXPECT_EQ(w->Get_P2_CableLoss(), 1.75);
  // The bandwidth and the level went to the idle instrument.
  bool bandwidth = false, level = false;
  // A message counts by how it begins: YW for the bandwidth, N for the level. The order in which
  // they were sent is not checked.
  for (const auto& entry : inst.Log()) {
    bandwidth |= entry.bytes.rfind("YW", 0) == 0;
    level |= entry.bytes.rfind("N", 0) == 0;
  }
  EXPECT_TRUE(bandwidth);
  EXPECT_TRUE(level);
}

TEST_F(MixerCalFileTest, KitWarningAfterACompleteLoad) {
  Fill();
  Save();
  CalKit().Kit1Name = "Kit B";
  // Zeroed so that the 3 found afterwards shows that the file was taken over in spite of the
  // warning.
  m->MixPointCount = 0;
  Load(file);
  EXPECT_EQ(Shown(), std::vector<std::string>{
                            "The calibration loaded uses a different cal kit (Kit A) to that currently loaded. "
                            "A new calibration may not work correctly. Please load the the correct kit from "
                            "main form's tools' menu."});
  EXPECT_EQ(m->MixPointCount, kPoints);
  // The load does not change the kit: the box names the kit in use, and the file's kit appears in
  // the message only.
  EXPECT_EQ(m->Text8->text().toStdString(), "Kit B");
}

TEST_F(MixerCalFileTest, InstrumentsNotFoundAfterTheLoad) {
  Fill();
  Save();
  simulator::UnregisterFakeGenerators();  // the LO source is gone
  Load(file);
  // Put back before the first ASSERT, which could leave the test early with the generators still
  // missing for the tests that follow.
  simulator::RegisterFakeGenerators(gens);
  const std::vector<std::string> shown = Shown();
  ASSERT_FALSE(shown.empty());
  // Only the last box is compared, because the search may show messages of its own before it.
  EXPECT_EQ(shown.back(),
            "External instrument(s) (LO source / power meter) not found. Please select and apply manually.");
  EXPECT_EQ(S().LOSourceConnected, 0);
  EXPECT_EQ(m->MixPointCount, kPoints) << "the file is in force all the same";
}

TEST_F(MixerCalFileTest, WhileASweepRunsTheSendsWait) {
  Fill();
  Save();
  // With a sweep under way the load may not talk to the instrument, so it leaves the two pending
  // flags set in place of sending.
  Sweep().SweepIdle = false;
  inst.ClearLog();
  Load(file);
  EXPECT_TRUE(Sweep().BandwidthChangePending);
  EXPECT_TRUE(Sweep().LevelChangePending);
  for (const auto& entry : inst.Log()) EXPECT_NE(entry.bytes.rfind("YW", 0), 0u);
}

TEST_F(MixerCalFileTest, SaveRefusals) {
  Apply(kVexaRow, kInternal);
  // Drops what Apply showed, such as the cable loss reminder, because the check below is on the
  // unfiltered messages.
  ui.backend.Clear();
  Save();
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoCalToSave});
  EXPECT_FALSE(std::filesystem::exists(file));

  Link().DemoActive = true;
  ui.backend.Clear();
  m->Mixer_save_cal->trigger();
  m->Mixer_load_cal->trigger();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kDemo, kDemo}));
  // Shown counts dialogs of every kind, so 2 means the two message boxes and nothing else.
  EXPECT_EQ(ui.backend.Shown().size(), 2u) << "no file dialog in demo mode";
  Link().DemoActive = false;

  // A cancelled dialog ends the command silently.
  Fill();
  ui.backend.Clear();
  // An empty answer stands for the user pressing Cancel. The calibration is valid this time, so
  // the command gets as far as the dialog.
  ui.backend.AnswerSaveFile(std::nullopt);
  m->Mixer_save_cal->trigger();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A file's text with one change.
struct Damage {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // and underscores.
  const char* name;
  // Takes the good file's text and returns the damaged one.
  std::function<std::string(const std::string&)> edit;
  const char* message;  // the start of the one box shown
};

std::string Replace(const std::string& s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  // Fails the test when the text to change is absent; otherwise a changed file format would leave
  // the case loading an undamaged file. Only the first match is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? s : s.substr(0, at) + to + s.substr(at + from.size());
}
// Cut in the middle of a section: half of what follows its name is lost.
std::string CutIn(const std::string& s, const std::string& section) {
  // For a section at 100 with an 11-character name and the next section at 171, 60 characters
  // follow the name; 30 of them are kept and the text ends at 141. Later sections are lost too, so
  // the reader meets the end of the file inside this one.
  const size_t at = s.find(section);
  const size_t next = s.find("\r\n[", at + 1);
  const size_t end = next == std::string::npos ? s.size() : next;
  return s.substr(0, at + section.size() + (end - at - section.size()) / 2);
}

class DamagedFiles : public MixerCalFileTest, public testing::WithParamInterface<Damage> {};
// A good file is saved, the window is moved to a different state, and then the damaged copy is
// loaded. The load has to read and check the whole page before it changes anything, since some
// cases fail only in the last section.
TEST_P(DamagedFiles, LeaveTheWindowAsItWas) {
  Fill();
  Save();
  const std::string good = ReadBytes(file);
  // Another state in force before the load.
  m->MixPointCount = 2;
  m->MixThruDone = 0;
  m->MixF1[0] = 0.5;
  // Index 1 is the last of the 2 points now in force, so this value belongs to the state being
  // compared.
  m->ErrP2IF.B.re[1] = 2.5;
  Plan().TestLevel = -3;
  Senders().IFBWIndexSet = 2;
  m->Option1->setChecked(true);
  Apply(kVexaRow - 1, 1);
  // Set after Apply and before the snapshot, so that a meter search started by the load would show
  // up as a changed loss.
  w->Set_P2_CableLoss(0.25);
  const std::string before = State();
  const auto damaged = dir / "damaged.cal";
  WriteBytes(damaged, GetParam().edit(good));
  inst.ClearLog();
  Load(damaged);
  // Unfiltered on purpose: a cable loss reminder here would mean that the load had begun to search
  // for instruments.
  const std::vector<std::string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(GetParam().message, 0), 0u) << shown[0];
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(inst.Log().empty()) << "nothing sent";
}
// The range cases mostly sit just outside a limit, such as 202 and 1 for 2..201, or 7 for -20..6.
// Their messages stop at the opening bracket, because what follows depends on the file. Several
// patterns include a section name to reach the right number, as a bare 6 or 0 occurs elsewhere.
INSTANTIATE_TEST_SUITE_P(
    MixerCalFile, DamagedFiles,
    testing::Values(
        Damage{"MainCalFile", [](const std::string& s) { return Replace(s, "Mixcalfile04", "calfile04"); },
               "Not a valid mixer measurement file. Aborting."},
        Damage{"Page2", [](const std::string& s) { return Replace(s, "[page]\r\n 1 ", "[page]\r\n 2 "); },
               "Data in file not as expected. May not be a mixer conversion loss file (expecting page 1). "
               "Aborting."},
        Damage{"CutInInstruments", [](const std::string& s) { return CutIn(s, "[instruments]"); },
               "Input past end of file"},
        Damage{"CutInSweepPlan", [](const std::string& s) { return CutIn(s, "[sweepplan]"); },
               "Input past end of file"},
        Damage{"CutInOptions", [](const std::string& s) { return CutIn(s, "[options]"); },
               "Input past end of file"},
        Damage{"CutInMeasValues", [](const std::string& s) { return CutIn(s, "[measvalues]"); },
               "Input past end of file"},
        Damage{"CutInErrTerms", [](const std::string& s) { return CutIn(s, "[errterms]"); },
               "Input past end of file"},
        Damage{"CutInScale", [](const std::string& s) { return CutIn(s, "[scale]"); },
               "Input past end of file"},
        Damage{"NoCableValue", [](const std::string& s) { return Replace(s, "[P2Cable]\r\n 1.75 \r\n", "[P2Cable]\r\n"); },
               "Input past end of file"},
        Damage{"LoRow7", [](const std::string& s) { return Replace(s, "\r\n 4             4 ", "\r\n 7             4 "); },
               "LO source row 7 outside 0..6 ("},
        Damage{"MeterRow5", [](const std::string& s) { return Replace(s, "\r\n 4             4 ", "\r\n 4             5 "); },
               "Power meter row 5 outside 0..4 ("},
        Damage{"Points202", [](const std::string& s) { return Replace(s, "[sweepplan]\r\n 3 ", "[sweepplan]\r\n 202 "); },
               "Number of points 202 outside 2..201 ("},
        Damage{"Points1", [](const std::string& s) { return Replace(s, "[sweepplan]\r\n 3 ", "[sweepplan]\r\n 1 "); },
               "Number of points 1 outside 2..201 ("},
        Damage{"Bandwidth11", [](const std::string& s) { return Replace(s, " 6 \r\n[options]", " 11 \r\n[options]"); },
               "IF bandwidth index 11 outside 0..10 ("},
        Damage{"Level7", [](const std::string& s) { return Replace(s, "-7.2999997 ", " 7 "); },
               "Test level 7 outside -20..6 ("},
        Damage{"CheckValue2", [](const std::string& s) { return Replace(s, " 0 \r\n 1 \r\n[measvalues]", " 0 \r\n 2 \r\n[measvalues]"); },
               "Check box value 2 outside 0..1 ("},
        Damage{"ScaleNotANumber", [](const std::string& s) { return Replace(s, "[scale]\r\n ", "[scale]\r\nx"); },
               "Type mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Every value against its row (mixamp/mixercalvalues.h) ----------------

// The fields of a line of this format: numbers end at a blank, print zones
// are blanks too.
std::vector<std::string> Fields(const std::string& line) {
  // A row line such as " 4             4 " gives two fields, 4 and 4; the width of the gap does
  // not matter.
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// First reads a good file while recording which rule checked each value, then puts each rule's bad
// values in at the first place the rule was used. A value added to the file without a rule fails
// in the first part, and a rule no value uses fails right after it.
TEST_F(MixerCalFileTest, EveryValueHasARowAndItsBoundaryCasesAreRefused) {
  Fill();
  Save();
  const std::string good = ReadBytes(file);
  const std::vector<std::string> lines = filevaluecases::SplitLines(good);
  std::map<const filevalues::Rule*, filevalues::Taken> first;
  {
    // Reads made while this object lives are recorded, hence the inner block. The frame has to be
    // read before the sections, as the reader moves forward through the file.
    filevalues::RecordScope record;
    rt::TextReader r = rt::TextReader::Open(file);
    ASSERT_EQ(mixamp::ReadMixerCalFrame(r, 1), mixamp::MixerCalFrame::Ok);
    MixerCalPage1 page;
    ReadMixerCalPage1Sections(r, page);
    for (const filevalues::Taken& t : record.Record().items) {
      // Line numbers in the record count from 1, while the list of lines counts from 0. An item is
      // either covered by a rule or marked as part of the file's structure.
      ASSERT_TRUE(t.rule || t.structure) << "line " << t.line << ": " << lines.at(t.line - 1) << " has no row";
      // One rule can cover many values, one for each point for instance; a single place is enough
      // to try its limits.
      if (t.rule && !first.count(t.rule)) first[t.rule] = t;
    }
  }
  for (const filevalues::Rule* rule : mixamp::values::kPage1)
    EXPECT_TRUE(first.count(rule)) << rule->item << " never written";

  // Another state in force, which no refused file may change.
  m->MixPointCount = 2;
  m->MixF1[0] = 0.5;
  Plan().TestLevel = -3;
  const std::string before = State();
  const auto damaged = dir / "damaged.cal";
  for (const auto& [rule, at] : first) {
    for (const filevaluecases::Mutation& mu : filevaluecases::Mutations(*rule)) {
      if (mu.text.empty()) continue;  // a field of blanks is no field here
      // Cut to 40 characters to keep the trace readable when the bad value is long.
      SCOPED_TRACE(std::string(rule->item) + " <- " + mu.text.substr(0, 40));
      // A fresh copy for each mutation, so one value at a time is wrong and the message can be
      // tied to it.
      auto changed = lines;
      auto fields = Fields(changed.at(at.line - 1));
      ASSERT_LT(static_cast<size_t>(at.field), fields.size());
      fields[at.field] = mu.text;
      std::string line;
      // The line is put together again with single blanks round each field. Print zones are lost,
      // which does no harm as fields end at blanks.
      for (const std::string& f : fields) line += " " + f + " ";
      changed[at.line - 1] = line;
      std::string bytes;
      for (const std::string& l : changed) bytes += l + "\r\n";
      WriteBytes(damaged, bytes);
      Load(damaged);
      const std::vector<std::string> shown = Messages();
      ASSERT_EQ(shown.size(), 1u);
      // Lines are replaced but not added or removed, so the recorded number still fits the damaged
      // file.
      EXPECT_NE(shown[0].find("damaged.cal, line " + std::to_string(at.line)), std::string::npos)
          << shown[0];
      // Some mutations are refused before the item is known, so the item's name is asked for only
      // where the mutation says so.
      if (mu.namesItem) {
        EXPECT_NE(shown[0].find(rule->item), std::string::npos) << shown[0];
      }
      EXPECT_EQ(State(), before);
    }
  }
}

TEST_F(MixerCalFileTest, FileWithoutInstrumentsKeepsTheRowsAndStillApplies) {
  Fill();
  Save();
  std::string s = ReadBytes(file);
  // Takes out the heading together with its values, which makes the section absent and not cut
  // short.
  s = Replace(s, "[instruments]\r\n 4             4 \r\n 17 \r\n", "");
  WriteBytes(file, s);
  // Row 3 and address 9 differ from the saved 4 and 17, so finding them after the load shows that
  // they were kept.
  Apply(kVexaRow - 1, kInternal);
  w->Set_LO_GPIB_Add(9);
  Load(file);
  EXPECT_EQ(w->List1->currentRow(), kVexaRow - 1);
  EXPECT_EQ(w->Get_LO_GPIB_Add(), 9);
  EXPECT_EQ(S().LOSourceConnected, -1) << "the selection Apply ran";
  EXPECT_EQ(m->MixPointCount, kPoints);
}

}  // namespace
}  // namespace mixcal1
