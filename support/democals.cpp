#include "support/democals.h"

#include <stdexcept>

#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/graphsettings.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/ui.h"
#include "platform/runtime.h"
#include "simulator/simulator.h"
#include "statefile/calstatusfile.h"
#include "statefile/defaults.h"
#include "state/sweepstate.h"

namespace demodata {
namespace {

namespace fs = std::filesystem;

void Put(PointArray& re, PointArray& im, size_t k, simulator::Complex v) {
  re[k] = v.real();
  im[k] = v.imag();
}

// The plan a calibration was taken over, as the plan entry leaves it.
void SetPlan(const sweepplan::PlanGrid& grid, int32_t numPoints, float levelDbm) {
  SweepPlanState& plan = Plan();
  plan.FreqMax = kFreqMax;
  plan.FreqStart = grid.FreqStart;
  plan.FreqStop = grid.FreqStop;
  plan.FreqStep = grid.FreqStep;
  plan.FreqSpan = grid.FreqSpan;
  plan.FreqCentre = grid.FreqCentre;
  plan.NumPoints = numPoints;
  plan.FreqUnit = 1e6;
  plan.CWMode = false;
  // The calibration was taken over a loaded plan; the loader shows its step
  // only for such a plan.
  plan.SweepLoaded = true;
  plan.TestLevel = levelDbm;
  plan.CalLevel = rt::CInt(levelDbm);
  plan.IFBWIndex = kDemoCalIfbw;
  Senders().IFBWIndexSet = kDemoCalIfbw;
  if (sweepplan::IsTimeDomainCount(numPoints)) {
    const sweepplan::TimeAxis axis = sweepplan::TimeDomainAxis(grid, numPoints);
    plan.TimeStart = axis.TimeStart;
    plan.TimeStop = axis.TimeStop;
    plan.TimeStep = axis.TimeStep;
    plan.TDSpan = axis.TDSpan;
  }
}

// A full two-port calibration whose terms are the error boxes of `model`
// at the plan's points.
void FillCalibration(const sweepplan::PlanGrid& grid, int32_t numPoints, float levelDbm,
                     const simulator::ErrorModel& model) {
  // The twelve-term sweeps correct the raw ratios, which carry the switch
  // terms and the far-port path: the terms are the error boxes in that form.
  simulator::Instrument instrument;
  instrument.SetErrorModel(model);
  CalibrationState& cal = Cal();
  ErrorTermTable& t = cal.ErrorTerms;
  for (int n = 1; n <= numPoints; ++n) {
    const auto k = static_cast<size_t>(n - 1);
    const double f = grid.FreqStart + grid.FreqStep * (n - 1);
    const simulator::TwelveTerm e = simulator::ToTwelveTerm(instrument.Expected(f, levelDbm, kDemoCalIfbw).error);
    Put(t.EDRe(), t.EDIm(), k, e.edf);
    Put(t.ESRe(), t.ESIm(), k, e.esf);
    Put(t.ERTRe(), t.ERTIm(), k, e.erf);
    Put(t.ELRe(), t.ELIm(), k, e.elf);
    Put(t.ETTRe(), t.ETTIm(), k, e.etf);
    Put(t.EDRevRe(), t.EDRevIm(), k, e.edr);
    Put(t.ESRevRe(), t.ESRevIm(), k, e.esr);
    Put(t.ERTRevRe(), t.ERTRevIm(), k, e.err);
    Put(t.ELRevRe(), t.ELRevIm(), k, e.elr);
    Put(t.ETTRevRe(), t.ETTRevIm(), k, e.etr);
    // No isolation step: the leakage, near -100 dB, is left uncorrected.
    for (int a = term::EXRe; a <= term::EXStoredIm; ++a) t[a][k] = 0;
    for (int a = term::EXRevRe; a <= term::EXStoredRevIm; ++a) t[a][k] = 0;
  }
  for (int a = 0; a < term::kCount; ++a) cal.ErrorTermsBackup[a] = t[a];
  cal.CalPlan = {grid.FreqStart, grid.FreqStop, grid.FreqStep, static_cast<int16_t>(numPoints)};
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

// The four graphs show the two-port at a glance: match and transmission in
// dB, the match on the Smith chart, and the transmission phase or, with
// timeDomain, the match's step response.
void SetGraphs(bool timeDomain) {
  struct GraphChoice {
    const char *parameter, *format, *units;
    double scale;
  };
  const GraphChoice graphs[] = {{"S11", "LogMag", "dB", 10},
                                {"S21", "LogMag", "dB", 10},
                                {"S11", "Smith", "U", 1},
                                timeDomain ? GraphChoice{"S11", "TD", "U", 0.1}
                                           : GraphChoice{"S21", "Phase", "deg", 45}};
  for (int g = 1; g <= 4; ++g) {
    GraphSettings& gs = Graphs().GraphSetup(g);
    const GraphChoice& c = graphs[g - 1];
    gs.Parameter = c.parameter;
    gs.Format = c.format;
    gs.Units = c.units;
    gs.Scale = c.scale;
    gs.RefValue = 0;
    // As the program starts without a state file: the first graph is the
    // active channel, whose markers the readout box shows.
    gs.ActiveChannel = g == 1;
  }
  Graphs().DisplayOption = 1;
}

}  // namespace

void SetDemoCalState(const DemoSet& set) {
  statefile::SetDefaultSettings();

  const sweepplan::PlanGrid grid = GridOf(set);
  SetPlan(grid, set.numPoints, set.testLevelDbm);
  SweepPlanState& plan = Plan();
  // The time-domain set shows the line's step response in place of the
  // phase, over the few nanoseconds the line and its echoes take.
  const bool timeDomain = sweepplan::IsTimeDomainCount(set.numPoints);
  SetGraphs(timeDomain);
  if (timeDomain) {
    plan.TimeStart = -1;
    plan.TimeStop = 6;
    plan.TimeStep = (plan.TimeStop - plan.TimeStart) / (set.numPoints - 1);
  }
  // As the program's own files: the idle status the panel shows after a
  // time-domain redraw.
  Sweep().SweepStatusText = "Sweep Off";

  FillCalibration(grid, set.numPoints, set.testLevelDbm, simulator::DefaultErrorModel());
  // The factory normalisation of the same plan: neutral.
  CalibrationState& cal = Cal();
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS21Re].fill(1.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS21Im].fill(0.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS12Re].fill(1.0);
  cal.ErrorTermsBackup[kBackupFacNormPoint + FacNormS12Im].fill(0.0);
}

void SetSimulatorFactoryCalState() {
  statefile::SetDefaultSettings();
  const sweepplan::PlanGrid grid = sweepplan::MakeGrid(kFactoryCalStartHz, kFactoryCalStopHz,
                                                       kFactoryCalPoints, kFreqMax);
  SetPlan(grid, kFactoryCalPoints, 0);
  SetGraphs(false);
  Sweep().SweepStatusText = "Sweep Off";
  FillCalibration(grid, kFactoryCalPoints, 0, simulator::FactoryErrorModel());
  // The normalisation the program holds for this plan once it has read the
  // factory tables: interpolated from them as the point readers do.
  auto& tables = InstrumentTables().FactoryCorrectionTables;
  for (auto& t : tables) t.fill(0);
  for (int k = 0; k < kFactoryCorrectionEntries; ++k) {
    const simulator::Complex n = simulator::FactoryNormalisation(kFactoryStartHz + kFactoryStepHz * k);
    tables[4][static_cast<size_t>(k)] = static_cast<float>(n.real());
    tables[5][static_cast<size_t>(k)] = static_cast<float>(n.imag());
  }
  InterpolateFactoryCorrection(grid.FreqStart, grid.FreqStep, kFactoryCalPoints);
  CalibrationState& cal = Cal();
  for (int k = 0; k < 4; ++k) cal.ErrorTermsBackup[kBackupFacNormPoint + k] = PointReaders().FacNormPoint[k];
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
  SetSimulatorFactoryCalState();
  rt::TextWriter out;
  statefile::EmitCalFile(out, statefile::Dialect::Tavrin);
  const fs::path path = support / kSimulatorFactoryCalFile;
  std::string error;
  if (!out.Commit(path, &error)) throw std::runtime_error(error);
  written.push_back(path);
  return written;
}

}  // namespace demodata
