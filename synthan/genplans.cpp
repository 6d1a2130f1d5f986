// Synthan's frequency plan: plan files, the linear plan, the band-change
// table, the plan display and the sweep start.
#include "synthan/genplans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "rfmath/bytepack.h"
#include "siggen/FreqGen2.h"
#include "siggen/plans.h"
#include "synthan/genwindow.h"
#include "synthan/planfile.h"
#include "synthan/siggenlink.h"

namespace ui = platform::ui;
using platform::controls::Q;
using synthan_window::ClearStopBold;
using synthan_window::ShowChecked;

namespace {

constexpr double kPlanStepHz = 10;
constexpr const char* kPlanFolder = kSynthanPlanFolder;

int32_t PlanDwellOf(double us) { return static_cast<int32_t>(std::clamp(us, 26.0, 65500.0)); }

ByteString Address3(uint32_t address) {
  uint8_t b1 = 0, b2 = 0, b3 = 0;
  SplitTo3Bytes(static_cast<int32_t>(address), b1, b2, b3);
  ByteString s;
  s += static_cast<char>(b1);
  s += static_cast<char>(b2);
  s += static_cast<char>(b3);
  return s;
}

ByteString Word2(int32_t v) {
  uint8_t b1 = 0, b2 = 0;
  SplitTo2Bytes(v, b1, b2);
  ByteString s;
  s += static_cast<char>(b1);
  s += static_cast<char>(b2);
  return s;
}

// A band-table write: the entry's two bytes (unless endOnly), then 0xFFFF.
void BandRecord(uint32_t address, int32_t entry, bool endOnly) {
  ByteString command = "W";
  command += static_cast<char>(endOnly ? 2 : 4);
  command += Address3(address);
  if (!endOnly) command += Word2(entry);
  command += "\xFF\xFF";
  SigGenUsbWrite(command);
}

// The plan's points into the point table, one record each; false at the
// first record that could not be written.
bool LoadPlanPoints() {
  const auto& plan = SynthanPlan();
  const int32_t n = std::clamp(plan.PlanPointCount, int32_t{0}, kSynthanPlanPoints);
  for (int32_t i = 0; i < n; ++i)
    if (!SigGenLoadPoints(static_cast<int32_t>(kGeneratorPointTable) + kPointRecordBytes * i, 1,
                          plan.PlanFrequencies[static_cast<size_t>(i)], kPlanStepHz, kSigGenOffsetHz,
                          plan.PlanLevel, kSecondSynthLevelDbm))
      return false;
  return true;
}

// What identifies the plan a load wrote: its count, level and frequencies.
uint64_t PlanKey() {
  const auto& plan = SynthanPlan();
  const int32_t n = std::clamp(plan.PlanPointCount, int32_t{0}, kSynthanPlanPoints);
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&h](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(&n, sizeof n);
  mix(&plan.PlanLevel, sizeof plan.PlanLevel);
  mix(plan.PlanFrequencies.data(), sizeof(double) * static_cast<size_t>(n));
  return h;
}

// The band table and the points of the plan in force are the generator's now.
void PlanLoaded() {
  SigGenLinkState& link = SigGenLink();
  link.TablesHoldPlan = true;
  link.PlanKey = PlanKey();
}

std::filesystem::path DialogPlanFile() {
  const std::filesystem::path folder = platform::paths::DriveC() / kPlanFolder;
  // Made when missing, as the self-test log's folder is: the dialog opens in it.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) rt::Raise(76, folder.string(), "Path not found");
  ui::FileDialogOptions o;
  o.initialDir = folder.string();
  o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
  o.filterIndex = 2;
  const auto chosen = ui::OpenFileDialog(o);
  if (!chosen) rt::Raise(32755, "CommonDialog1", "Cancel was selected.");
  const std::filesystem::path p(*chosen);
  return p.is_absolute() ? p : folder / p;
}

}  // namespace

bool SigGenReadPlanFile(bool ByName, const std::string& FileName, bool* changed) {
  FreqGen2Window();  // before anything is stored: its first load clears the plan
  auto& plan = SynthanPlan();
  if (changed) *changed = false;
  try {
    // A row is an index and a frequency: 256 characters a row leave room for
    // any spacing, and the header is a few lines.
    constexpr size_t kPlanFileBytes = size_t{kSynthanPlanPoints} * 256 + 65536;
    rt::TextReader reader = rt::TextReader::Open(
        ByName ? platform::paths::OnDriveC(FileName) : DialogPlanFile(), kPlanFileBytes);
    // Read into a copy: a file refused, of another kind or of too few rows
    // leaves the plan in force (and the generator's tables) as they were.
    auto read_plan = std::make_unique<SynthanPlanState>(plan);
    const SigGenPlanFileRead read = SigGenParsePlanFile(reader, *read_plan);
    const int32_t n = read.rows;
    if (!read.frequencyPlan) return false;
    if (n < 2) {
      ui::MsgBox("Too few sweep points.");
      return false;
    }
    read_plan->PlanPointCount = n;
    plan = *read_plan;
    if (changed) *changed = true;
    // A cut band table or a generator gone makes the plan not loaded.
    if (!SigGenBuildSweep() || !LoadPlanPoints()) return false;
    PlanLoaded();
    return true;
  } catch (const rt::Error& e) {
    ui::MsgBox(siggen::PlanReadFailure("Error reading freq sweep plan.", e));
    return false;
  }
}

std::string SigGenLinearPlan(double StartMHz, double StepMHz, int32_t Points, int32_t DwellUs,
                             float LevelDbm) {
  auto& plan = SynthanPlan();
  try {
    // A level that is no number has no place in the range to clamp to.
    if (!std::isfinite(LevelDbm)) rt::Raise(rt::ErrOverflow);
    plan.PlanLevel = std::clamp(LevelDbm, -25.0f, 15.0f);
    plan.PlanDwell = PlanDwellOf(std::fabs(static_cast<double>(DwellUs)));
    if (Points < 1 || Points > kSynthanPlanPoints) return "Error. Invalid # pts.";
    if (!(StartMHz <= 8192) || StartMHz < 0.3) return "Error. Invalid start freq.";
    // Tested one step beyond the last point, as the generator's sweep
    // ramps there before it wraps round.
    if (Points * StepMHz + StartMHz > 8192) return "Error. End freq > 8192 MHz.";
    FreqGen2& w = FreqGen2Window();  // before the plan is stored: its first load clears it
    for (int32_t i = 0; i < Points; ++i) {
      const double f = StartMHz * 1e6 + i * (StepMHz * 1e6);
      if (!std::isfinite(f)) rt::Raise(rt::ErrOverflow);
      plan.PlanFrequencies[static_cast<size_t>(i)] = f;
    }
    plan.PlanPointCount = Points;
    if (!SigGenBuildSweep()) return "Error.";
    if (!LoadPlanPoints()) return "Error. No instrument found.";
    PlanLoaded();
    // The sweep start reads its dwell from the box.
    w.Text11->setText(Q(rt::Str(plan.PlanDwell)));
    return "OK";
  } catch (const rt::Error&) {
    ui::MsgBox("Error setting freq sweep plan.");
    return "Error.";
  }
}

bool SigGenReloadPlan() {
  if (!SigGenBuildSweep() || !LoadPlanPoints()) return false;
  PlanLoaded();
  return true;
}

bool SigGenPlanInGenerator() {
  const SigGenLinkState& link = SigGenLink();
  if (link.TablesHoldPlan && link.PlanKey == PlanKey()) return true;
  return SigGenReloadPlan();
}

bool SigGenBuildSweep() {
  // Also called for a hop's own two points: the table is no longer the plan's.
  SigGenLink().TablesHoldPlan = false;
  const auto& plan = SynthanPlan();
  const int32_t n = std::clamp(plan.PlanPointCount, int32_t{0}, kSynthanPlanPoints);
  uint32_t a = kBandChangeTable;
  if (n == 0) {
    BandRecord(a, 0, true);
    return true;
  }
  // The call's own: its writes may hand the window thread to another client
  // building its own sweep.
  std::vector<int16_t> band(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    band[static_cast<size_t>(i)] = siggen::SourceBand(plan.PlanFrequencies[static_cast<size_t>(i)]);
  bool written = false;
  uint32_t last = a;  // address of the entry written last
  if (band[0] != band[static_cast<size_t>(n - 1)]) {
    BandRecord(a, 0, false);
    last = a;
    a += 2;
    written = true;
  }
  for (int32_t k = 1; k < n; ++k) {
    if (band[static_cast<size_t>(k - 1)] != band[static_cast<size_t>(k)]) {
      BandRecord(a, k, false);
      last = a;
      a += 2;
      written = true;
    }
    if (a > kBandChangeLastAddress) {
      ui::MsgBox("Error generating sweep plan. Too many band changes.");
      BandRecord(last, 0, true);
      return false;
    }
  }
  // No change at all: the end marker alone, so no earlier plan's table runs.
  if (!written) BandRecord(a, 0, true);
  return true;
}

void SigGenShowPlan() {
  FreqGen2& w = FreqGen2Window();
  const auto& plan = SynthanPlan();
  const size_t last = static_cast<size_t>(std::clamp(plan.PlanPointCount - 1, 0, kSynthanPlanPoints - 1));
  w.Text8->setText(Q(rt::Format(plan.PlanFrequencies[0] / 1e6, "###0.000")));
  w.Text9->setText(Q(rt::Format(plan.PlanFrequencies[last] / 1e6, "###0.000")));
  w.Text10->setText("-");
  w.Text5->setText(Q(rt::Str(plan.PlanLevel)));
  w.Text11->setText(Q(rt::Str(plan.PlanDwell)));
  for (QLineEdit* box : {w.Text8, w.Text9, w.Text10}) box->setEnabled(false);
  ShowChecked(w.Check1, true);
  SynthanPlan().PlanFromFile = true;
}

void SigGenResetPlanDisplay() {
  FreqGen2& w = FreqGen2Window();
  SynthanPlan().PlanFromFile = false;
  w.Text8->setText("1000.000");
  w.Text9->setText("2000.000");
  w.Text10->setText("10.00");
  w.Text11->setText("100");
  w.Text5->setText("0.0");
  for (QLineEdit* box : {w.Text8, w.Text9, w.Text10}) box->setEnabled(true);
  ShowChecked(w.Check1, false);
}

bool SigGenStartSweep() {
  FreqGen2& w = FreqGen2Window();
  // A hop, a level sweep or a modulation since the plan's load has put its
  // own points (and a hop its own band table) where the plan's were.
  if (!SigGenPlanInGenerator()) return false;
  const double d = std::clamp(std::fabs(rt::Val(w.Text11->text().toStdString())), 26.0, 65500.0);
  const int32_t dwell = rt::CLng(d);
  w.Text11->setText(Q(rt::CStr(dwell)));
  const int32_t n = std::clamp(SynthanPlan().PlanPointCount, int32_t{0}, kSynthanPlanPoints);
  SigGenUsbWrite("YB" + Address3(kGeneratorPointTable) + Word2(n) + Word2(dwell - 26));

  w.Panel1->setText("Status: Freq sweep");
  platform::controls::SetBold(w.Command12, true);
  ClearStopBold({w.Command14, w.Command16, w.Command18});
  ShowChecked(w.Option1, true);
  ShowChecked(w.Option10, true);
  ShowChecked(w.Check3, false);
  return true;
}
