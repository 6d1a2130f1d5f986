// The built-in settings, against the defaults table.
#include "fill_state.h"

namespace {

// Each test dirties the state with FillState, runs SetDefaultSettings and then reads the globals
// back, so a default that was never written shows up as a leftover fill value.
class Defaults : public StateFileTest {};

TEST_F(Defaults, PlanAndCalibration) {
  FillState({});  // everything away from its default first
  // Set by hand so that the zero and false checks on these three fields below hold only if
  // SetDefaultSettings really writes them.
  Sweep().Timer1Ticks = 60;
  Sweep().RedrawTick = true;
  Sweep().Timer1Busy = true;
  int kitWindow = 0;
  std::string names;
  // Both hooks capture locals of this test by reference, so they must not be called once the test
  // body has returned.
  StateFileHost().ShowCalKitValues = [&] { ++kitWindow; };
  CalWindowHooks().ShowKitNames = [&](const std::string& a, const std::string& b) {
    names = a + "|" + b;
  };
  sf::SetDefaultSettings();

  const SweepPlanState& p = Plan();
  EXPECT_EQ(p.NumPoints, 101);
  EXPECT_EQ(p.FreqUnit, 1e6);
  EXPECT_EQ(p.FreqStart, 300000);
  EXPECT_EQ(p.FreqStop, 6e9);
  // The three derived values must agree with the limits above: (6e9 - 300000) / 100 intervals =
  // 59.997e6, the midpoint is 3.00015e9 and the difference 5.9997e9.
  EXPECT_DOUBLE_EQ(p.FreqStep, 59.997e6);
  EXPECT_DOUBLE_EQ(p.FreqCentre, 3.00015e9);
  EXPECT_DOUBLE_EQ(p.FreqSpan, 5.9997e9);
  EXPECT_FALSE(p.CWMode);
  EXPECT_EQ(p.CWTimePerPoint, 2.0f);
  EXPECT_EQ(p.CWTimeLoaded, 2.0f);
  EXPECT_FALSE(p.SweepLoaded);
  EXPECT_EQ(p.TestLevel, 0);
  EXPECT_EQ(p.IFBWIndex, 0);
  EXPECT_EQ(p.TimeStart, -5.0);
  EXPECT_EQ(p.TimeStop, 57.5);
  // The range from -5 to 57.5 is 62.5 wide and is divided by 1023 intervals, which means 1024 time
  // points, independent of the 101 sweep points.
  EXPECT_DOUBLE_EQ(p.TimeStep, 62.5 / 1023);
  EXPECT_EQ(Sweep().NumAverages, 1);
  EXPECT_TRUE(Sweep().SweepIdle);
  EXPECT_EQ(Sweep().Timer1Ticks, 0);
  EXPECT_FALSE(Sweep().RedrawTick);
  EXPECT_FALSE(Sweep().Timer1Busy);
  EXPECT_FALSE(Sweep().SweepRunning);
  EXPECT_EQ(Sweep().TriggerModeNew, 0);
  EXPECT_EQ(Senders().LevelMode, 1);
  EXPECT_EQ(Senders().ExtraSynthSettling, 0);
  EXPECT_EQ(Traces().SmoothPercent, 0);

  const CalibrationState& c = Cal();
  EXPECT_FALSE(c.CalOn || c.CalS11 || c.CalS21 || c.CalS11S21 || c.Cal12Term);
  EXPECT_EQ(c.CalTypeWord, "both");
  EXPECT_EQ(c.EnhancedIsolation, 0);
  EXPECT_FALSE(c.CalInterpolated);
  // The calibration plan differs from the sweep plan.
  EXPECT_EQ(c.CalPlan.CalFreqStart, 3e6);
  EXPECT_EQ(c.CalPlan.CalFreqStop, 3e9);
  // This equals the sweep plan's step and does not follow from the two limits above, which over
  // 100 intervals would give 29.97e6.
  EXPECT_DOUBLE_EQ(c.CalPlan.CalFreqStep, 59.997e6);
  // Not written: the unknown-thru flag, terms and the calibration's point count.
  EXPECT_TRUE(c.CalUnknownThru);
  EXPECT_EQ(c.CalPlan.CalNumPoints, 5);
  // Term 36 still holds its fill value, while the sampled terms up to 35 are cleared, so this pins
  // where the clearing stops.
  EXPECT_EQ(c.ErrorTerms[36][0], V(36, 1));
  for (int k : {0, 12, 35}) EXPECT_EQ(c.ErrorTerms[k][10000], 0) << k;
  EXPECT_EQ(c.ErrorTerms[17][3], 0);
  // S11 and S22 are reset to 1e-6 but S21 to exactly 0, so one common fill value for these arrays
  // would fail here.
  EXPECT_EQ(CorrectedData().S11Re[10000], 1e-6);
  EXPECT_EQ(CorrectedData().S22Re[0], 1e-6);
  EXPECT_EQ(CorrectedData().S21Re[3], 0);
  EXPECT_FALSE(Link().CorrectionsOff);

  EXPECT_EQ(kitWindow, 1);
  EXPECT_EQ(names, "Default|Default");
}

TEST_F(Defaults, EnhancementDisplayAndKits) {
  FillState({});
  // Row 3 is expected to be 0 below, so the non-zero fill proves that the reset overwrites it.
  Deembedding().FixtureNet[3].fill(0.5);
  sf::SetDefaultSettings();

  const EnhancementSettings& e = Enhancement();
  EXPECT_EQ(e.SysZo, 50);
  EXPECT_FALSE(e.ConvertToSysZo);
  EXPECT_EQ(e.RefPlane, 0);
  EXPECT_EQ(e.RefPlaneSet.S12Delay, 0);
  EXPECT_EQ(e.RefPlaneUnits, "mm");
  EXPECT_EQ(e.RefPlaneEr, 1);
  EXPECT_EQ(e.EnhStore[0][10000], 1e-6);
  EXPECT_EQ(e.EnhStore[6][0], 1e-6);
  EXPECT_EQ(e.EnhStore[1][0], 0);
  EXPECT_EQ(TempCompensation().CompTemperature, 36);
  // The 16 rows form two groups of eight with the same pattern: rows 2, 4, 10 and 12 hold 1 and
  // the others 0.
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(Deembedding().FixtureNet[static_cast<size_t>(k)][7], k % 8 == 2 || k % 8 == 4 ? 1 : 0)
        << k;
  EXPECT_EQ(TimeDomain().TDDCMode, "Auto");
  EXPECT_EQ(TimeDomain().TDWindow, "Rect");

  for (int g = 1; g <= 4; ++g) {
    const GraphSettings& s = Graphs().GraphSetup(g);
    EXPECT_EQ(s.Parameter, "S11");
    EXPECT_EQ(s.Format, "LogMag");
    EXPECT_EQ(s.Units, "dB");
    EXPECT_EQ(s.Scale, 10);
    EXPECT_EQ(s.RefPosition, 4);
    EXPECT_EQ(s.RefValue, 0);
    EXPECT_FALSE(s.ActiveChannel || s.MemoryValid || s.LimitsOn);
    // The two columns start at opposite extremes, 1000 and -1000, and are sampled at opposite ends
    // of the point range.
    EXPECT_EQ(Limits().LimitData(g, 10001, 1), 1000);
    EXPECT_EQ(Limits().LimitData(g, 1, 2), -1000);
    EXPECT_EQ(Traces().TraceDataMem(g, 7, 1), 1);
    EXPECT_EQ(Traces().TraceDataMem(g, 7, 2), 0);
  }
  EXPECT_EQ(Graphs().DisplayData, "Data");
  EXPECT_EQ(Graphs().DisplayOption, 1);
  EXPECT_FALSE(Graphs().ShowGraphValues);
  // A cleared label is a single space; an empty string would fail.
  for (const std::string& l : Graphs().UserLabels) EXPECT_EQ(l, " ");
  EXPECT_FALSE(Markers().MarkersOn);
  EXPECT_FALSE(Markers().MarkerSetup(3).Reference);
  EXPECT_EQ(Markers().MarkerSetup(3).Point, 33);  // not written
  EXPECT_FALSE(Limits().LimitsActive);
  EXPECT_EQ(ColourSlot(1), platform::OleRgb(255, 255, 255));
  EXPECT_EQ(ColourSlot(3), platform::OleRgb(0, 0, 128));
  EXPECT_EQ(ColourSlot(4), platform::OleRgb(128, 128, 0));
  EXPECT_EQ(ColourSlot(7), platform::OleRgb(128, 0, 0));
  // The high byte 0x80 marks an OLE system colour index instead of an RGB value, so this slot
  // cannot be expressed through OleRgb.
  EXPECT_EQ(ColourSlot(8), static_cast<OleColor>(0x80000005));
  EXPECT_EQ(ColourSlot(9), platform::OleRgb(223, 223, 223));
  EXPECT_EQ(ColourSlot(10), platform::OleRgb(175, 175, 175));
  EXPECT_TRUE(DisplayColours().PrintWithDefaultColours);
  EXPECT_FALSE(FileControls().SmoothOn);
  EXPECT_EQ(FileControls().DisplayMode, 0);

  const CalKitState& k = CalKit();
  EXPECT_EQ(k.Kit1Name, "Default");
  EXPECT_TRUE(k.Kit1Male);
  EXPECT_FALSE(k.Kit2Male);
  EXPECT_EQ(k.Kit2CF0, 2.5e-15);
  EXPECT_EQ(k.Kit1CF3, 2.4e-46);
  EXPECT_EQ(k.Kit1ShortL, 1.5e-12);  // not written
  EXPECT_FALSE(k.KitThruData);
  EXPECT_EQ(k.Kit1MData(5, 1), 0);
}

}  // namespace
