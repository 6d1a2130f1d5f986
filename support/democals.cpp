#include "support/democals.h"

#include <stdexcept>

#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "platform/ui.h"
#include "platform/runtime.h"
#include "simulator/simulator.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"

namespace demodata {
namespace {

namespace fs = std::filesystem;

void Put(PointArray& re, PointArray& im, size_t k, simulator::Complex v) {
  re[k] = v.real();
  im[k] = v.imag();
}

}  // namespace

void SetDemoCalState(const DemoSet& set) {
  statefile::SetDefaultSettings();

  SweepPlanState& plan = Plan();
  const sweepplan::PlanGrid grid = GridOf(set);
  plan.FreqMax = kFreqMax;
  plan.FreqStart = grid.FreqStart;
  plan.FreqStop = grid.FreqStop;
  plan.FreqStep = grid.FreqStep;
  plan.FreqSpan = grid.FreqSpan;
  plan.FreqCentre = grid.FreqCentre;
  plan.NumPoints = set.numPoints;
  plan.FreqUnit = 1e6;
  plan.CWMode = false;
  // The demo calibration was taken over a loaded plan; the loader shows its
  // step only for such a plan.
  plan.SweepLoaded = true;
  plan.TestLevel = set.testLevelDbm;
  plan.CalLevel = rt::CInt(set.testLevelDbm);
  plan.IFBWIndex = kDemoCalIfbw;
  Senders().IFBWIndexSet = kDemoCalIfbw;
  if (sweepplan::IsTimeDomainCount(set.numPoints)) {
    const sweepplan::TimeAxis axis = sweepplan::TimeDomainAxis(grid, set.numPoints);
    plan.TimeStart = axis.TimeStart;
    plan.TimeStop = axis.TimeStop;
    plan.TimeStep = axis.TimeStep;
    plan.TDSpan = axis.TDSpan;
  }

  // The four graphs show the two-port at a glance: match and transmission
  // in dB, the match on the Smith chart and the transmission phase.
  struct GraphChoice {
    const char *parameter, *format, *units;
    double scale;
  };
  const GraphChoice graphs[] = {{"S11", "LogMag", "dB", 10},
                                {"S21", "LogMag", "dB", 10},
                                {"S11", "Smith", "U", 1},
                                {"S21", "Phase", "deg", 45}};
  for (int g = 1; g <= 4; ++g) {
    GraphSettings& gs = Graphs().GraphSetup(g);
    const GraphChoice& c = graphs[g - 1];
    gs.Parameter = c.parameter;
    gs.Format = c.format;
    gs.Units = c.units;
    gs.Scale = c.scale;
    gs.RefValue = 0;
  }

  // The switch-corrected readings see the eight-term model, so the twelve
  // terms of the correction are the error boxes themselves; the load match of
  // one direction is the source match of the other port, and the reverse
  // tracking follows from the other three products.
  const simulator::Instrument instrument;
  CalibrationState& cal = Cal();
  ErrorTermTable& t = cal.ErrorTerms;
  for (int n = 1; n <= set.numPoints; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    const double f = grid.FreqStart + grid.FreqStep * (n - 1);
    const simulator::ErrorBoxes e = instrument.Expected(f, set.testLevelDbm, kDemoCalIfbw).error;
    Put(t.EDRe(), t.EDIm(), k, e.directivity1);
    Put(t.ESRe(), t.ESIm(), k, e.sourceMatch1);
    Put(t.ERTRe(), t.ERTIm(), k, e.reflectionTracking1);
    Put(t.ELRe(), t.ELIm(), k, e.sourceMatch2);
    Put(t.ETTRe(), t.ETTIm(), k, e.transmissionTracking);
    Put(t.EDRevRe(), t.EDRevIm(), k, e.directivity2);
    Put(t.ESRevRe(), t.ESRevIm(), k, e.sourceMatch2);
    Put(t.ERTRevRe(), t.ERTRevIm(), k, e.reflectionTracking2);
    Put(t.ELRevRe(), t.ELRevIm(), k, e.sourceMatch1);
    Put(t.ETTRevRe(), t.ETTRevIm(), k, e.reflectionTracking1 * e.reflectionTracking2 /
                                           e.transmissionTracking);
    // No isolation step: the leakage, near -100 dB, is left uncorrected.
    for (int a = term::EXRe; a <= term::EXStoredIm; ++a) t[a][k] = 0;
    for (int a = term::EXRevRe; a <= term::EXStoredRevIm; ++a) t[a][k] = 0;
  }
  for (int a = 0; a < term::kCount; ++a) cal.ErrorTermsBackup[a] = t[a];
  // The factory normalisation of the same plan: neutral.
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS21Re].fill(1.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS21Im].fill(0.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS12Re].fill(1.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS12Im].fill(0.0);
  cal.CalPlan = {grid.FreqStart, grid.FreqStop, grid.FreqStep,
                 static_cast<int16_t>(set.numPoints)};
  cal.CalOn = true;
  cal.Cal12Term = true;
  cal.CalS11 = cal.CalS21 = cal.CalS11S21 = false;
  cal.CalUnknownThru = false;
  cal.CalTypeWord = "All";
  cal.EnhancedIsolation = 0;
  cal.CalInterpolated = false;
  cal.FixedIsolation = false;
  cal.ThruMeasured = true;
}

std::vector<fs::path> WriteDemoCals(const fs::path& dataDir) {
  const fs::path support = dataDir / "Support";
  fs::create_directories(support);
  platform::ui::ScriptedScope dialogs;
  dialogs.backend.onUnscripted = [](const std::string& what) {
    throw std::runtime_error("the program asked: " + what);
  };
  std::vector<fs::path> written;
  for (const DemoSet& set : DemoSets()) {
    SetDemoCalState(set);
    rt::TextWriter out;
    statefile::EmitCalFile(out, statefile::Dialect::Tavrin);
    const fs::path path = support / DemoCalFileName(set.number);
    std::string error;
    if (!out.Commit(path, &error)) throw std::runtime_error(error);
    written.push_back(path);
  }
  return written;
}

}  // namespace demodata
