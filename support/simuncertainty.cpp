// "Cal kits/Simulator uncertainty.dat": the uncertainty budget of the
// simulated instrument for Utilities > Compare Data, computed from the
// simulator's model, never typed in.
//
// After a full two-port calibration with the bench's own kit (whose model is
// exact) what remains of the instrument's error is the receivers' noise and
// the readings' quantisation. A residual error vector of magnitude e on a
// value of magnitude m moves its level by up to 20 log10(1 + e / m) dB and
// its phase by up to asin(e / m) (180 degrees once e reaches m). e is three
// standard deviations of a ratio's noise at the 10 kHz bandwidth (the noise
// of a reading over a 0 dBm reference reading of 0.8, for the ratio and the
// standards' readings the terms come from, root-sum-square) plus 1e-4 for
// the quantisation carried through the terms. Each level band of a kind is
// judged at its lowest level, the worst in it.
//
// The bands cover every level a reading can have: from the floor of the
// level (-220 dB, a reading of nothing), where the error is the whole value
// and nothing can be told, up to a few dB above what the devices of the
// bench give (a short or an open reads 0 dB give or take its noise, an
// amplifier +20 dB). A reading no band holds would be judged by nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/paths.h"
#include "platform/textfile.h"
#include "simulator/operator.h"
#include "support/supportfiles.h"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr double kBandwidthHz = 10e3;
constexpr double kReferenceReading = 0.8;
constexpr double kQuantisation = 1e-4;
// Level bands (dB), lowest first: from the level's floor, reflections up to
// 6 dB above total reflection, transmissions up to +36 dB (amplifiers).
constexpr double kLevelFloorDb = -220;
constexpr double kReflectionBands[] = {kLevelFloorDb, -100, -80, -60, -40, -30, -20, -10, 0, 6};
constexpr double kTransmissionBands[] = {kLevelFloorDb, -120, -100, -80, -60, -40, -20, 0, 30, 36};

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v);
  return text;
}

}  // namespace

double SimulatorResidualError() {
  // A ratio, and the few standards' readings each term is made from.
  const double ratio = simulator::ReceiverNoiseRms(kBandwidthHz) / kReferenceReading;
  return 3 * ratio * std::sqrt(4.0) + kQuantisation;
}

std::vector<fs::path> WriteSimulatorUncertainty(const fs::path& dataDir) {
  const fs::path folder = dataDir / "Cal kits";
  fs::create_directories(folder);
  const double e = SimulatorResidualError();
  rt::TextWriter w;
  w.LinePrint("Simulated KX52-86-17R (KX52_DEVICE=sim): full two-port calibration with Simulator.kit,");
  w.LinePrint("10 kHz bandwidth. Residual error " + Number(e) + " (noise and quantisation).");
  auto entries = [&](const char* kind, const auto& bands) {
    for (size_t k = 0; k + 1 < std::size(bands); ++k) {
      const double m = std::pow(10.0, bands[k] / 20);
      const double magDb = 20 * std::log10(1 + e / m);
      const double phaseDeg = e >= m ? 180.0 : std::asin(e / m) * 180 / 3.14159265358979323846;
      w.LinePrint(kind);
      w.LinePrint("[RANGEDB]");
      w.LinePrint(Number(bands[k]) + "," + Number(bands[k + 1]));
      w.LinePrint("[FREQ]");
      w.LinePrint("0.3,6000");
      w.LinePrint("[MAGDB]");
      w.LinePrint(Number(std::max(magDb, 0.001)));
      w.LinePrint("[PHASE]");
      w.LinePrint(Number(std::max(phaseDeg, 0.01)));
    }
  };
  entries("[REFLECTION]", kReflectionBands);
  entries("[TRANSMISSION]", kTransmissionBands);
  const fs::path path = folder / "Simulator uncertainty.dat";
  std::string error;
  if (!w.Commit(path, &error)) throw std::runtime_error(error);
  return {path};
}

}  // namespace support
