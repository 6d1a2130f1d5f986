// The power meters: the USB sensor's reading, the internal level
// measurement through a thru against the bench's port-1 level, the cable
// loss and its dialog, and the help windows.
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "instruments_fixture.h"
#include "link/pointtable.h"
#include "mixamp/instruments_help.h"

namespace powermeters {
namespace {

constexpr double kIf = 1337500;

class MeterTest : public InstrumentsTest {
 protected:
  void SetUp() override {
    InstrumentsTest::SetUp();
    inst.SetNoise(false);
  }
  // The analyser outputs f at `level`; what a sensor on the port-1 cable
  // reads there, and the cables then joined for the internal reading.
  double OutputAndJoin(double f, double level) {
    EXPECT_TRUE(SetCwPoint(f, f + kIf, static_cast<float>(level)));
    inst.SetConnection(simulator::Connection::kSensorOnPort1);
    const double sensor = inst.Port1SensorDbm();
    inst.SetConnection(simulator::Connection::kCablesJoined);
    return sensor;
  }
};

TEST_F(MeterTest, UsbSensorReadsTheBenchLevel) {
  Apply(4, 3);
  ASSERT_EQ(S().LOSourceConnected, -1);
  ui.backend.AnswerInput("30");
  w->SettlingTime_Click();
  visa.writes.clear();
  const double sensor = OutputAndJoin(1e9, -5);
  inst.SetConnection(simulator::Connection::kSensorOnPort1);
  const uint32_t t0 = platform::clock::Now();
  const float p = w->GetPowerLev(1e9, 0);
  EXPECT_EQ(platform::clock::Elapsed(t0), 30u);  // the settling time, nothing more
  EXPECT_NEAR(p, sensor, 1e-5);  // the reply's 9 significant digits, as a Single
  EXPECT_EQ(visa.writes, (std::vector<std::string>{"Freq 1000MHz", "READ?"}));
  EXPECT_EQ(visa.timeouts.back(), 10000u);
  EXPECT_EQ(visa.frequencyMHz, 1000);
}

// A reply that is no number is not taken as 0 dBm: the error carries it.
TEST_F(MeterTest, SensorReplyThatIsNoNumberFails) {
  Apply(4, 3);
  visa.reply = "-113,\"Undefined header\"\n";
  try {
    w->GetPowerLev(2e9, 0);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrTypeMismatch);
    EXPECT_NE(e.Description().find("-113,\"Undefined header\""), std::string::npos) << e.Description();
  }
}

TEST_F(MeterTest, UnknownKindReadsZero) {
  S().PowerMeterKind = "";
  EXPECT_EQ(w->GetPowerLev(1e9, 0), 0);
}

struct Thru {
  const char* name;
  double f;
  int16_t flag;  // the plan's low-frequency flag: "Yu" and block reading
  double level;
};
class InternalThru : public MeterTest, public testing::WithParamInterface<Thru> {};

// Through a flush thru the internal reading is the level the sensor reads
// on the port-1 cable, within the sensor table's interpolation (0.1 dB, as
// the bench's own test of the table allows).
TEST_P(InternalThru, ReadsThePort1Level) {
  const Thru& t = GetParam();
  Apply(4, kInternal);
  const double sensor = OutputAndJoin(t.f, t.level);
  EXPECT_NEAR(w->GetPowerLev_Int(t.f, t.flag), sensor, 0.1);
  EXPECT_NEAR(w->GetPowerLev(t.f, t.flag), sensor, 0.1);  // the "Internal" kind
  const std::string log = inst.LogText();
  EXPECT_NE(log.find(t.flag ? "Yu" : "YU"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Points, InternalThru,
                         testing::Values(Thru{"LowBand", 500e3, 1, -10}, Thru{"Mid", 1e9, 0, 0},
                                         Thru{"High", 5.2e9, 0, -6}, Thru{"Top", 6e9, 0, -3}));

// 2 dB at 1 GHz grows as the root of frequency: +2 dB at 1 GHz, +4 at 4 GHz.
TEST_F(MeterTest, CableLossAddsRootFrequencyTerm) {
  Apply(4, kInternal);
  for (auto [f, extra] : {std::pair{1e9, 2.0}, std::pair{4e9, 4.0}}) {
    OutputAndJoin(f, -4);
    w->Set_P2_CableLoss(0);
    const float bare = w->GetPowerLev_Int(f, 0);
    w->Set_P2_CableLoss(2);
    EXPECT_NEAR(w->GetPowerLev_Int(f, 0) - bare, extra, 1e-5) << f;
  }
  w->Set_P2_CableLoss(0);
}

// Below 300 kHz the reading is taken as at 300 kHz; above 6.01 GHz as at
// 6.01 GHz, the cable term included.
TEST_F(MeterTest, FrequencyIsClampedForTheWholeReading) {
  Apply(4, kInternal);
  OutputAndJoin(300e3, -10);
  EXPECT_EQ(w->GetPowerLev_Int(100e3, 1), w->GetPowerLev_Int(300e3, 1));
  OutputAndJoin(6e9, -10);
  w->Set_P2_CableLoss(2);
  const float clamped = w->GetPowerLev_Int(6.5e9, 0);
  EXPECT_EQ(clamped, w->GetPowerLev_Int(6.01e9, 0));
  w->Set_P2_CableLoss(0);
  EXPECT_NEAR(clamped - w->GetPowerLev_Int(6.5e9, 0), 2 * std::sqrt(6.01), 1e-5);
}

// An empty table entry (tables never read) fails the reading instead of
// dividing by its zero reference.
TEST_F(MeterTest, EmptyTableEntryFailsTheReading) {
  InstrumentTables().SensorCalTable.clear();
  w->Init_Int_PwrMeter();
  EXPECT_EQ(w->TableA(0), 0);
  try {
    w->GetPowerLev_Int(1e9, 0);
    ADD_FAILURE() << "no error";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.Number(), rt::ErrDivByZero);
  }
}

// The table's layout: B x 1000 then A x 10, signed, high byte first.
TEST_F(MeterTest, TableEntriesFromTheSensorString) {
  std::string t(7000, '\0');
  const auto put = [&](size_t at, int16_t v) {
    t[at] = static_cast<char>(static_cast<uint16_t>(v) >> 8);
    t[at + 1] = static_cast<char>(v & 0xFF);
  };
  put(0, -1234);
  put(2, 5678);
  put(4 * 1749, 32767);
  put(4 * 1749 + 2, -1);
  InstrumentTables().SensorCalTable = t;
  w->Init_Int_PwrMeter();
  EXPECT_FLOAT_EQ(w->TableB(0), -1.234f);
  EXPECT_FLOAT_EQ(w->TableA(0), 567.8f);
  EXPECT_FLOAT_EQ(w->TableB(1749), 32.767f);
  EXPECT_FLOAT_EQ(w->TableA(1749), -0.1f);
}

TEST_F(MeterTest, InternalSearchResetsTheCableLoss) {
  w->Set_P2_CableLoss(3);
  Apply(4, kInternal);
  EXPECT_EQ(w->Get_P2_CableLoss(), 0);
}

// The singleton windows of the program: the dialog writes into
// SelectInstrumentWindow(); the test puts its loss back.
TEST_F(MeterTest, CableLossDialogAndSetter) {
  SelectInstrument& select = SelectInstrumentWindow();
  IFCable_Loss& dialog = IFCableLossWindow();
  select.Set_P2_CableLoss(-1);
  EXPECT_EQ(select.Get_P2_CableLoss(), 0);
  EXPECT_EQ(dialog.Text2->text(), "0");
  select.Set_P2_CableLoss(1.256);
  EXPECT_EQ(dialog.Text2->text(), "1.26");
  dialog.show();
  dialog.Text2->setText("-3");
  dialog.Command1->click();
  EXPECT_EQ(select.Get_P2_CableLoss(), 0);
  EXPECT_EQ(dialog.Text2->text(), "0");
  EXPECT_FALSE(dialog.isVisible());
  dialog.Text2->setText("2.5");
  dialog.Command1->click();
  EXPECT_EQ(select.Get_P2_CableLoss(), 2.5);
  select.Set_P2_CableLoss(0);
}

TEST_F(MeterTest, HelpWindowsHideOnClose) {
  for (MixerHelpWindow* h : {&MixPwrCal_Help(), &MixMeas_mismatch_help(), &MixMeas_overview()}) {
    h->show();
    h->Command1->click();
    EXPECT_FALSE(h->isVisible()) << h->objectName().toStdString();
  }
}

}  // namespace
}  // namespace powermeters
