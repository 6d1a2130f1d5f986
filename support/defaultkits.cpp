// The default kit files of the "Cal kits" folder. Each is computed from the
// models below, never typed in:
//
//   Ideal.kit                 lossless, zero-length open and short with no
//                             capacitance or inductance, ideal load.
//   Default.kit               the program's built-in kit (what the defaults put
//                             on port 1), to return a port to it.
//   Typical SMA male.kit      a typical SMA kit's standards: open and short on
//   Typical SMA female.kit    5 mm offsets with 2 Gohm/s loss, open fringing
//                             capacitance about 50 fF, short inductance 2 pH.
//   Typical SMA with data.kit the male kit with a measured-style load table (a
//                             50.5 ohm load with 15 pH series inductance) and a
//                             characterised 20 mm through (2 Gohm/s at 1 GHz).
//   Typical SMA short open data.kit
//                             the male kit's short and open as tables, the
//                             models evaluated at the table frequencies.
//   Simulator.kit             the kit on the simulator's bench (sim mode):
//                             the built-in kit's standards and the through
//                             adaptor the simulated operator connects for
//                             "Connect through using Through Standard", as
//                             its characterised table.
// Tables hold 201 points from 300 kHz to 6000.3 MHz in 30 MHz steps.
#include <memory>
#include <stdexcept>
#include <string>

#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "calibration/standards.h"
#include "simulator/operator.h"
#include "support/supportfiles.h"

namespace support {
namespace {

namespace fs = std::filesystem;

struct ModelValues {
  const char* name;
  bool male;
  double openMm, shortMm;      // offset lengths
  double openLoss, shortLoss;  // Gohm/s
  double CF0, CF1, CF2, CF3;   // F, F/Hz, F/Hz^2, F/Hz^3
  double ShortL;               // H
};

constexpr ModelValues kIdeal = {"Ideal", true, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr ModelValues kTypicalSma = {"Typical SMA male", true,   5.0, 5.0,  2.0, 2.0, 50e-15,
                                     -300e-27,           20e-36, 0,   2e-12};

std::unique_ptr<KitFile> ModelKit(const ModelValues& m) {
  auto k = std::make_unique<KitFile>();
  k->Name = m.name;
  k->Male = m.male;
  k->Koff = static_cast<float>(m.openMm / 1000);
  k->OpenDelay = static_cast<KitOffsetValue>(k->Koff / kKitLightSpeed);
  k->Koff2 = static_cast<float>(m.shortMm / 1000);
  k->ShortDelay = static_cast<KitOffsetValue>(k->Koff2 / kKitLightSpeed);
  k->OffLoss1 = static_cast<KitOffsetValue>(m.openLoss);
  k->OffLoss2 = static_cast<KitOffsetValue>(m.shortLoss);
  k->CF0 = m.CF0;
  k->CF1 = m.CF1;
  k->CF2 = m.CF2;
  k->CF3 = m.CF3;
  k->ShortL = m.ShortL;
  k->ShortOpenFlag = false;
  return k;
}

std::unique_ptr<KitFile> DefaultKit() {
  auto kits = std::make_unique<CalKitState>();
  SetCalKitDefaults(*kits);
  auto k = std::make_unique<KitFile>();
  k->Name = kits->Kit1Name;
  k->Male = kits->Kit1Male;
  k->Koff2 = kits->Kit1Koff2;
  k->ShortDelay = kits->Kit1ShortDelay;
  k->Koff = kits->Kit1Koff;
  k->OpenDelay = kits->Kit1OpenDelay;
  k->CF0 = kits->Kit1CF0;
  k->CF1 = kits->Kit1CF1;
  k->CF2 = kits->Kit1CF2;
  k->CF3 = kits->Kit1CF3;
  k->ShortL = kits->Kit1ShortL;
  k->OffLoss2 = kits->Kit1OffLoss2;
  k->OffLoss1 = kits->Kit1OffLoss1;
  k->ShortOpenFlag = false;
  return k;
}

// Reflection of R + j w L against 50 ohms.
void LoadTable(double R, double L, KitStandardTable& t) {
  for (int k = 1; k <= kKitRows; ++k) {
    const double f = IdealThruFrequency(k);
    const double X = 2 * 3.14159265358979 * f * L;
    // (R - 50 + jX) / (R + 50 + jX)
    const double den = (R + 50) * (R + 50) + X * X;
    t(k - 1, 0) = static_cast<float>(f);
    t(k - 1, 1) = static_cast<float>(((R - 50) * (R + 50) + X * X) / den);
    t(k - 1, 2) = static_cast<float>((X * (R + 50) - (R - 50) * X) / den);
  }
}

// The kit's open and short models as the calibration evaluates them.
void ShortOpenTables(KitFile& k) {
  KitPortModel m;
  m.CF0 = k.CF0;
  m.CF1 = k.CF1;
  m.CF2 = k.CF2;
  m.CF3 = k.CF3;
  m.ShortL = k.ShortL;
  m.OpenDelay = k.OpenDelay;
  m.ShortDelay = k.ShortDelay;
  m.OffLoss1 = k.OffLoss1;
  m.OffLoss2 = k.OffLoss2;
  const KitStandards standards(m, 0, 50);
  PlanPoint plan;
  plan.FreqStart = IdealThruFrequency(1);
  plan.FreqStep = IdealThruFrequency(2) - IdealThruFrequency(1);
  for (int n = 1; n <= kKitRows; ++n) {
    const StandardReflections g = standards.At(plan, static_cast<int16_t>(n));
    const auto f = static_cast<float>(plan.Frequency(n));
    k.ShortData(n - 1, 0) = k.OpenData(n - 1, 0) = f;
    k.ShortData(n - 1, 1) = static_cast<float>(g.shrt.re);
    k.ShortData(n - 1, 2) = static_cast<float>(g.shrt.im);
    k.OpenData(n - 1, 1) = static_cast<float>(g.open.re);
    k.OpenData(n - 1, 2) = static_cast<float>(g.open.im);
  }
  k.ShortOpenFlag = true;
}

// The simulator's through adaptor as the kit's thru table.
void SimulatorThruTable(KitThruTable& t) {
  const simulator::Dut thru = simulator::SimulatedKit().thruStandard;
  for (int k = 1; k <= kKitRows; ++k) {
    const double f = IdealThruFrequency(k);
    const simulator::SParams s = thru.at(f);
    const simulator::Complex v[4] = {s.s11, s.s21, s.s12, s.s22};
    t(k - 1, 0) = static_cast<float>(f);
    for (int c = 0; c < 4; ++c) {
      t(k - 1, 1 + 2 * c) = static_cast<float>(v[c].real());
      t(k - 1, 2 + 2 * c) = static_cast<float>(v[c].imag());
    }
  }
}

}  // namespace

std::vector<fs::path> WriteDefaultCalKits(const fs::path& dataDir) {
  const fs::path folder = dataDir / "Cal kits";
  fs::create_directories(folder);

  std::vector<std::pair<std::string, std::unique_ptr<KitFile>>> kits;
  kits.emplace_back("Ideal.kit", ModelKit(kIdeal));
  kits.emplace_back("Default.kit", DefaultKit());
  kits.emplace_back("Typical SMA male.kit", ModelKit(kTypicalSma));
  {
    auto k = ModelKit(kTypicalSma);
    k->Name = "Typical SMA female";
    k->Male = false;
    kits.emplace_back("Typical SMA female.kit", std::move(k));
  }
  {
    auto k = ModelKit(kTypicalSma);
    k->Name = "Typical SMA with data";
    k->LoadData = true;
    LoadTable(50.5, 15e-12, k->MData);
    k->ThruData = true;
    IdealThruModel(0.020, 2.0, 1e9, k->TData);
    kits.emplace_back("Typical SMA with data.kit", std::move(k));
  }
  {
    auto k = ModelKit(kTypicalSma);
    k->Name = "Typical SMA short open data";
    ShortOpenTables(*k);
    kits.emplace_back("Typical SMA short open data.kit", std::move(k));
  }

  {
    auto k = DefaultKit();
    k->Name = "Simulator";
    k->ThruData = true;
    SimulatorThruTable(k->TData);
    kits.emplace_back("Simulator.kit", std::move(k));
  }

  std::vector<fs::path> written;
  for (const auto& [file, kit] : kits) {
    const fs::path path = folder / file;
    std::string error;
    if (!SaveKitFile(path, *kit, &error)) throw std::runtime_error(error);
    written.push_back(path);
  }
  return written;
}

}  // namespace support
