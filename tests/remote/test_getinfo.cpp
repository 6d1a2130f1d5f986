// GetInfo: keywords, CALTYPE's rules and the kit tables, on the defaults of
// InitVar.
#include "remote_fixture.h"

#include "calibration/calkit.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "sweep/deembed.h"
#include "trace/timedomain.h"

namespace {

// Checks the text answers of GetInfo, mostly by setting module state directly and asking for a
// keyword. SetUp runs InitVar instead of Found(), so the expected texts rest on its defaults; a
// test that needs the instrument calls Found() itself.
class GetInfo : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    vna.InitVar();
  }
};

struct CalTypeRow {
  const char* name;
  // The rows fill these flags by position, so their order here matters.
  bool twelve, unknownThru, s11s21, s11, s21;
  const char* answer;
};
class CalType : public GetInfo, public ::testing::WithParamInterface<CalTypeRow> {};

TEST_P(CalType, LaterRulesReplaceEarlierOnes) {
  const CalTypeRow& row = GetParam();
  CalibrationState& c = Cal();
  c.Cal12Term = row.twelve;
  c.CalUnknownThru = row.unknownThru;
  c.CalS11S21 = row.s11s21;
  c.CalS11 = row.s11;
  c.CalS21 = row.s21;
  EXPECT_EQ(vna.GetInfo("CALTYPE"), row.answer);
}

// Unknown thru only refines a 12-term calibration and counts for nothing alone. S21 is the last
// rule: it wins even with the 12-term, S11+S21 and S11 flags set.
INSTANTIATE_TEST_SUITE_P(
    Remote, CalType,
    ::testing::Values(CalTypeRow{"none", false, false, false, false, false, "UnCal"},
                      CalTypeRow{"unknownThruAlone", false, true, false, false, false, "UnCal"},
                      CalTypeRow{"twelveTerm", true, false, false, false, false, "12 Term"},
                      CalTypeRow{"unknownThru", true, true, false, false, false, "12 Term (U/T)"},
                      CalTypeRow{"s11s21", false, false, true, false, false, "S11+S21"},
                      CalTypeRow{"s21WinsOverAll", true, false, true, true, true, "S21"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetInfo, KeywordsInAnyCaseAndUnknownOnes) {
  EXPECT_EQ(vna.GetInfo("freqPlan"), vna.GetInfo("FREQPLAN"));
  EXPECT_EQ(vna.GetInfo("NOSUCH"), "Error");
  EXPECT_EQ(vna.GetInfo(""), "Error");
  // 10 is the last index BWSET accepts; 11 is already outside.
  Plan().IFBWIndex = 10;
  EXPECT_EQ(vna.GetInfo("BWSET"), "10");
  Plan().IFBWIndex = 11;
  EXPECT_EQ(vna.GetInfo("BWSET"), "Error");
}

TEST_F(GetInfo, KitValuesInSiUnits) {
  CalKitState& k = CalKit();
  k.Kit1ShortL = 3e-12;  // 3 pH
  EXPECT_EQ(vna.GetInfo("KITIND1"), "3E-12");
  // A 10 mm open offset and a 5 mm short offset, their delays length / c.
  k.Kit1Koff = 0.01f;
  // 0.01 m / 299792458 m/s = 33.356 ps. The keyword answers length first, then delay.
  k.Kit1OpenDelay = static_cast<float>(0.01 / 299792458.0);
  k.Kit1Koff2 = 0.005f;
  k.Kit1ShortDelay = static_cast<float>(0.005 / 299792458.0);
  const std::vector<double> open = Numbers(vna.GetInfo("KITOPENOFF1"));
  const std::vector<double> shortOff = Numbers(vna.GetInfo("KITSHORTOFF1"));
  ASSERT_EQ(open.size(), 2u);
  ASSERT_EQ(shortOff.size(), 2u);
  // Single precision: 7 significant digits.
  EXPECT_NEAR(open[0], 0.01, 1e-8);
  EXPECT_NEAR(open[1], 3.3356409e-11, 1e-17);
  EXPECT_NEAR(shortOff[0], 0.005, 1e-8);
  // The expected value is written with six digits, so its tolerance is wider than the open's.
  EXPECT_NEAR(shortOff[1], 1.66782e-11, 1e-16);
  // In these fields loss 1 belongs to the open and loss 2 to the short, while the 2 ending the
  // keyword selects the Kit2 fields.
  k.Kit2OffLoss1 = 2.5f;
  k.Kit2OffLoss2 = 1.5f;
  EXPECT_EQ(vna.GetInfo("KITOPENOFFLOSS2"), "2.5");
  EXPECT_EQ(vna.GetInfo("KITSHORTOFFLOSS2"), "1.5");
  EXPECT_EQ(vna.GetInfo("KITL2"), "0");
  k.Kit2LoadData = true;
  EXPECT_EQ(vna.GetInfo("KITL2"), "1");
}

TEST_F(GetInfo, KitTablesAlwaysHave201Rows) {
  const std::vector<double> empty = Numbers(vna.GetInfo("KITD1"));
  // The row count comes first, then 201 rows of 3 values: 604 numbers, all zero after the count
  // when no data is loaded.
  ASSERT_EQ(empty.size(), 1u + 201u * 3u);
  EXPECT_EQ(empty[0], 201);
  for (size_t i = 1; i < empty.size(); ++i) EXPECT_EQ(empty[i], 0) << i;

  CalKitState& k = CalKit();
  k.KitTData(200, 0) = 6e9f;
  k.KitTData(200, 8) = -0.25f;
  k.KitThruData = true;
  const std::vector<double> thru = Numbers(vna.GetInfo("KIT1TD"));
  ASSERT_EQ(thru.size(), 1u + 201u * 9u);
  // Row 200 is the last one and starts at 1 + 200 * 9 = 1801. The table holds Hz and the answer
  // gives MHz, so 6e9 reads 6000.
  EXPECT_EQ(thru[1 + 200 * 9], 6000);  // MHz
  EXPECT_EQ(thru.back(), -0.25);
  EXPECT_EQ(vna.GetInfo("KIT1T"), "1");
}

TEST_F(GetInfo, TimeDomainParametersNameOnlyWhatTheModesUse) {
  const std::string dflt = vna.GetInfo("TDP");
  const std::vector<double> n = Numbers(dflt);
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0], -5);
  EXPECT_EQ(n[1], 57.5);
  // 1024 points have 1023 intervals: from -5 to 57.5 is 62.5 in all.
  EXPECT_NEAR(n[2], 62.5 / 1023, 1e-14);
  // ",Auto,Rect" is ten characters long, so nothing may follow the window name.
  EXPECT_EQ(dflt.substr(dflt.size() - 10), ",Auto,Rect");

  TimeDomain().TDDCMode = "Res";
  TimeDomain().TDTermR = 75;
  TimeDomain().TDWindow = "KaiserB";
  TimeDomain().TDKaiserOrder = 6;
  const std::string both = vna.GetInfo("TDP");
  // The resistance appears only after "Res" and the order only after "KaiserB".
  EXPECT_EQ(both.substr(both.find(",Res")), ",Res,75,KaiserB,6");
}

TEST_F(GetInfo, SettingsAsText) {
  EXPECT_EQ(vna.GetInfo("REFP"), " 0,  1");  // the classic form's blanks
  Enhancement().RefPlane = 0.02;
  Enhancement().RefPlaneEr = 4;
  // The length is answered as 0.02 / sqrt(4) = .01, without a leading zero.
  EXPECT_EQ(vna.GetInfo("REFP"), " .01,  4");
  EXPECT_EQ(vna.GetInfo("EXMATCH"), "0");
  EXPECT_EQ(vna.GetInfo("DEM1") + "/" + vna.GetInfo("DEM2"), "Not loaded/Not loaded");
  // Loading port 2 does not switch de-embedding on: APPLYDEM still answers "Off".
  Deembedding().DeembedPort2 = true;
  EXPECT_EQ(vna.GetInfo("DEM2"), "Loaded");
  EXPECT_EQ(vna.GetInfo("APPLYDEM"), "Off");
  EXPECT_EQ(vna.GetInfo("INTERPOL"), "No");
  EXPECT_EQ(vna.GetInfo("TRIG"), "0");
  Plan().CalLevel = -10;
  Cal().CalPlan.CalNumPoints = 201;
  // CalNumPoints is the fourth field and CalLevel the last; CALPOWER reads the same level.
  EXPECT_EQ(vna.GetInfo("CFREQPLAN"), "3000000,3000000000,59997000,201,-10");
  EXPECT_EQ(vna.GetInfo("CALPOWER"), "-10");
}

TEST_F(GetInfo, TemperatureIsReadFromTheInstrument) {
  // This keyword needs a live link, which InitVar alone does not provide. Found() also clears the
  // log, so the single "t" checked at the end is the query's own.
  Found();
  inst().SetTemperature(31.5);
  const double t = rt::Val(vna.GetInfo("TEMP"));
  // The sensor's step is 3.24/1023 V at 10 mV/K, about 0.32 degrees.
  EXPECT_NEAR(t, 31.5, 0.33);
  EXPECT_EQ(Commands(), std::vector<std::string>{"t"});
}

}  // namespace
