/*
 * Builds the known state from which the tests write files and against which they check what a read
 * brings back. FillOptions picks the point counts and the optional blocks; FillState then assigns
 * the module-wide state objects, with V for the per-point arrays and FillKitTable for the kit
 * standards. Points beyond the counts are not touched, so a test starts from a reset state. The
 * golden lines of the tests quote these values and change with them.
 */
#pragma once
// A state in which every value the file carries is set and tells where it
// came from: array k at point i holds k * 1000 + i + 0.5 (so 12003.5 is term
// 12 at point 3), graph g's values start at g * 100000.
#include <algorithm>
#include <cmath>

#include "statefile_fixture.h"

// k numbers the array and i the point, counted from 1 even where the array stores it at i - 1.
// Neighbouring arrays stay apart up to 1000 points; from there their values meet, V(0, 1001) and
// V(1, 1) both being 1001.5.
inline double V(int k, int i) { return k * 1000 + i + 0.5; }

// The default counts differ, so a block written with the wrong one comes out at the wrong length.
// The four switches each add lines to the calibration file.
struct FillOptions {
  int32_t n = 7;  // NumPoints
  int16_t m = 5;  // CalNumPoints
  bool unknownThru = true;
  bool refPlaneTable = true;
  bool shortOpen1 = false;
  bool shortOpen2 = false;
};

// A passive standard table on a 10 MHz grid whose last two
// rows have the phases given (degrees), so that its offset is known.
inline void FillKitTable(KitStandardTable& t, float base, double phase200 = 10,
                         double phase201 = -8) {
  // Row r lies at (r + 1) * 10 MHz, so row 199 is 2000 MHz and row 200 is 2010 MHz. phase200 and
  // phase201 count rows from 1 and mean these two.
  for (int r = 0; r < kKitRows; ++r) {
    t(r, 0) = static_cast<float>((r + 1) * 10e6);
    t(r, 1) = base + static_cast<float>(r) * 0.0005f;
    t(r, 2) = -base - static_cast<float>(r) * 0.00025f;
  }
  const double rad = 3.14159265358979 / 180;
  // The magnitudes of the two rows differ, 1 and 0.5, but an angle taken with atan2 does not
  // depend on them. The default phases step by 10 - (-8) = 18 degrees over 10 MHz.
  t(199, 1) = static_cast<float>(std::cos(phase200 * rad));
  t(199, 2) = static_cast<float>(std::sin(phase200 * rad));
  t(200, 1) = static_cast<float>(0.5 * std::cos(phase201 * rad));
  t(200, 2) = static_cast<float>(0.5 * std::sin(phase201 * rad));
}

inline void FillState(const FillOptions& o) {
  SweepPlanState& p = Plan();
  p.NumPoints = o.n;
  p.FreqUnit = 1e6;
  Sweep().NumAverages = 3;
  p.FreqStart = 1.5e6;
  // The small step keeps long sweeps below the fixture's 6.02 GHz limit: 10001 points end at
  // 5001.5 MHz, where steps of 10 MHz would reach 100 GHz.
  p.FreqStep = o.n > 500 ? 5e5 : 10e6;
  p.FreqStop = p.FreqStart + p.FreqStep * (o.n - 1);
  p.SweepLoaded = false;

  CalibrationState& c = Cal();
  c.CalOn = true;
  c.CalS11 = false;
  c.CalS21 = false;
  c.CalS11S21 = false;
  c.Cal12Term = true;
  c.CalUnknownThru = o.unknownThru;

  p.IFBWIndex = 4;
  Senders().AveragesSetFlag = true;
  FileControls().SmoothOn = true;
  Sweep().TriggerMode = 1;
  Sweep().TriggerModeNew = 2;
  p.CWMode = false;
  p.CWTimePerPoint = 3.5f;
  c.CalTypeWord = "All";
  Graphs().GraphsInitialised = true;
  Sweep().SweepStatusText = "Sweep Off";
  Graphs().MemoryHasData = true;
  // TavrinLink's own flags of the same lines.
  RemoteShared().AveragesUpdated = true;
  RemoteShared().MemoryValid = true;
  Graphs().DisplayData = "Data+";
  Graphs().MemoryMathOp = "Divide";
  p.TestLevel = -7.5f;
  sf::StateFile().LevelReserved = 9;
  p.CalLevel = -8;
  c.CalAverages = 4;
  Traces().SmoothPercent = 3;
  EnhancementSettings& e = Enhancement();
  e.RefPlaneUnits = "ps";
  e.RefPlane = 0.0123;
  // Lengths in metres and delays in seconds of a short extension.
  for (size_t k = 0; k < 9; ++k)
    e.RefPlaneSet.*RefPlaneRecord::kFields[k] = (0.5 + static_cast<double>(k)) * 1e-9;
  Graphs().DisplayLayout = "three-four";
  e.RefPlaneEr = 2.25f;

  // Mode 1 makes the file carry the per-point table. The table is filled either way, so when mode
  // 0 leaves it out, that is the writer's choice and not a lack of data.
  e.RefPlaneMode = o.refPlaneTable ? 1 : 0;
  e.RefPlaneLoss = 0.375;
  e.RefPlaneLossS11 = 0.11;
  e.RefPlaneLossS21 = 0.21;
  e.RefPlaneLossS12 = 0.12;
  e.RefPlaneLossS22 = 0.22;
  for (int k = 0; k < 15; ++k)
    for (int i = 1; i <= o.n; ++i)
      e.RefPlaneTable[static_cast<size_t>(k)][static_cast<size_t>(i - 1)] = V(300 + k, i);

  Senders().ExtraSynthSettling = 77;
  e.SysZo = 75;
  e.ExtZoMatch = true;
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= o.n; ++i)
      e.EnhStore[static_cast<size_t>(k)][static_cast<size_t>(i - 1)] = V(400 + k, i);

  TimeDomain().TDWindow = "KaiserB";
  TimeDomain().TDTermR = 37.5f;
  TimeDomain().TDDCMode = "Res";
  TimeDomain().TDKaiserOrder = 7;
  p.TimeStart = -2.5;
  p.TimeStop = 12.25;

  for (int k = 0; k < term::kCount; ++k)
    for (int i = 1; i <= o.n; ++i) c.ErrorTerms[k][static_cast<size_t>(i - 1)] = V(k, i);
  CorrectedDataState& d = CorrectedData();
  // The order here gives the numbers: S21 is 502 and 503, S22 is 506 and 507. The file has its own
  // order, S11, S22, S21, S12, which the golden lines check through these numbers.
  std::array<std::array<double, 10001>*, 8> data = {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im,
                                                    &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im};
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= o.n; ++i)
      (*data[static_cast<size_t>(k)])[static_cast<size_t>(i - 1)] = V(500 + k, i);

  RemoteSharedState& mem = RemoteShared();
  std::array<std::array<double, 10001>*, 8> memory = {&mem.MemS11Re, &mem.MemS11Im, &mem.MemS21Re,
                                                      &mem.MemS21Im, &mem.MemS12Re, &mem.MemS12Im,
                                                      &mem.MemS22Re, &mem.MemS22Im};
  // Block numbers repeat between sections: 600 to 607 also stand for backup terms, and 401 for
  // both an EnhStore array and graph 4's first trace column. A value is therefore read together
  // with its section.
  for (int k = 0; k < 8; ++k)
    for (int i = 1; i <= o.n; ++i)
      (*memory[static_cast<size_t>(k)])[static_cast<size_t>(i - 1)] = V(600 + k, i);

  for (int g = 1; g <= 4; ++g) {
    GraphSettings& s = Graphs().GraphSetup(g);
    s.Units = g == 1 ? "ns" : "deg";
    s.RefValue = g * 1.5;
    s.RefPosition = static_cast<int16_t>(g);
    s.Scale = 0.25 * g;
    s.Parameter = g == 2 ? "S21" : "S22";
    s.Format = g == 3 ? "Smith" : "Phase";
    s.ActiveChannel = g == 2;
    s.MemoryValid = g % 2 == 1;
    s.MemoryParameter = "S12";
    s.LimitsOn = g == 3;
    for (int i = 1; i <= o.n; ++i) {
      Traces().TraceData(g, i, 1) = V(100 * g + 1, i);
      Traces().TraceData(g, i, 2) = V(100 * g + 2, i);
      Graphs().MemoryData(g, i, 1) = V(100 * g + 3, i);
      Graphs().MemoryData(g, i, 2) = V(100 * g + 4, i);
      Limits().LimitData(g, i, 1) = static_cast<float>(V(100 * g + 5, i));
      Limits().LimitData(g, i, 2) = static_cast<float>(-V(100 * g + 6, i));
      Traces().TraceDataF(g, i, 1) = static_cast<float>(V(100 * g + 7, i));
      Traces().TraceDataF(g, i, 2) = static_cast<float>(V(100 * g + 8, i));
      // The graph counts from 0 here but the point from 1: graph 4, point 7 is [3][7].
      sf::StateFile().TraceDataF2[static_cast<size_t>(g - 1)][static_cast<size_t>(i)] =
          static_cast<float>(V(100 * g + 9, i));
    }
  }

  for (int k = 1; k <= kMarkerCount; ++k) {
    MarkerSettings& s = Markers().MarkerSetup(k);
    s.Displayed = k % 2 == 1;
    s.Reference = k == 3;
    s.Active = k == 4;
    s.Point = static_cast<int16_t>(k * 11);
  }
  Markers().MarkersOn = true;

  Limits().LimitsActive = true;
  FileControlsState& fc = FileControls();
  fc.LimitsSetText[0] = "12.5 dB";
  for (size_t k = 1; k < 14; ++k) fc.LimitsSetText[k] = rt::CStr(1.25 * static_cast<double>(k));
  fc.NewLimitsSetCheck = {1, 0, 2, 1, 0, 1};
  fc.LimitsSetCheck = {0, 1, 0, 1, 2, 0, 1, 0, 1, 0, 1};

  Graphs().DisplayOption = 3;
  // Three different parts show up a swapped colour order: slot 1 is 1 + 2 * 256 + 3 * 65536 =
  // 197121.
  for (int s = 1; s <= 10; ++s) ColourSlot(s) = platform::OleRgb(s, 2 * s, 3 * s);
  fc.LabelText = "Bench, port 1";
  fc.LabelCheck = {1, 0, 1};
  // Commas inside a label, an empty label and a single blank all have to survive the quoting.
  Graphs().UserLabels = {"a, b, c", "two", "three", "", " "};
  Graphs().ShowGraphValues = true;

  c.CalInterpolated = true;
  // A grid the plan entry makes, as the swept plan's.
  c.CalPlan.CalFreqStart = 2e6;
  // A single point has no step, and the maximum below keeps a count of 0 from giving a stop under
  // the start. Five points end at 2 + 4 * 8 = 34 MHz.
  c.CalPlan.CalFreqStep = o.m > 500 ? 5e5 : o.m > 1 ? 8e6 : 0;
  c.CalPlan.CalFreqStop = 2e6 + c.CalPlan.CalFreqStep * std::max(o.m - 1, 0);
  c.CalPlan.CalNumPoints = o.m;
  for (int k = 0; k < term::kCount; ++k)
    for (int i = 1; i <= o.m; ++i)
      c.ErrorTermsBackup[k][static_cast<size_t>(i - 1)] = V(600 + k, i);

  CalKitState& kit = CalKit();
  kit.Kit1Name = "Kit A";
  kit.Kit2Name = "Kit B";
  kit.Kit1Male = true;
  kit.Kit2Male = false;
  kit.Kit1Koff2 = 0.0125f;
  kit.Kit1ShortDelay = 4.25e-11;
  kit.Kit1Koff = 0.0075f;
  kit.Kit1OpenDelay = 2.5e-11;
  kit.Kit1CF0 = 1.5e-15;
  kit.Kit1CF1 = 2.5e-27;
  kit.Kit1CF2 = -3.5e-36;
  kit.Kit1CF3 = 4.5e-45;
  kit.Kit1ShortL = 1.5e-12;
  kit.Kit1OffLoss2 = 1.25;
  kit.Kit1OffLoss1 = 0.75;
  kit.Kit1LoadTableRead = true;
  kit.Kit1LoadData = true;
  kit.Kit2Koff2 = 0.025f;
  kit.Kit2ShortDelay = 8.5e-11;
  kit.Kit2Koff = 0.015f;
  kit.Kit2OpenDelay = 5e-11;
  kit.Kit2CF0 = 5.5e-15;
  kit.Kit2CF1 = 6.5e-27;
  kit.Kit2CF2 = 7.5e-36;
  kit.Kit2CF3 = -8.5e-45;
  kit.Kit2ShortL = 2.5e-12;
  kit.Kit2OffLoss2 = 2.25;
  kit.Kit2OffLoss1 = 1.75;
  kit.Kit2LoadTableRead = true;
  kit.Kit2LoadData = false;
  FillKitTable(kit.Kit1MData, 0.5f);
  kit.Kit1MData(200, 0) = 2.5e9f;  // written as 2500 (MHz)
  FillKitTable(kit.Kit2MData, 0.15f);
  kit.KitThruData = true;
  for (int r = 0; r < kKitRows; ++r) {
    kit.KitTData(r, 0) = static_cast<float>((r + 1) * 10e6);
    for (int col = 1; col < 9; ++col)
      kit.KitTData(r, col) = static_cast<float>(col) * 0.0625f + 0.001f * static_cast<float>(r);
  }
  c.EnhancedIsolation = 1;
  kit.Kit1ShortOpenData = kit.Kit1ShortOpenFlag = o.shortOpen1;
  kit.Kit2ShortOpenData = kit.Kit2ShortOpenFlag = o.shortOpen2;
  FillKitTable(kit.Kit1ShortData, 0.25f);
  // 175 - (-170) = 345 degrees has to be taken as -15, and the -345 of the port 2 open table as
  // 15.
  FillKitTable(kit.Kit1OpenData, 0.35f, 175, -170);  // across the +-180 seam
  FillKitTable(kit.Kit2ShortData, 0.45f);
  FillKitTable(kit.Kit2OpenData, 0.55f, -175, 170);
}
