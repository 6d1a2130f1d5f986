// The source's level model and the EEPROM image of a healthy instrument:
// identity records, sensor table, levelling table, factory corrections and
// VCO band tables at the addresses the start-up reads them from.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "simulator/simulator.h"

namespace simulator {

double MaxLevelDbm(double fHz) { return 13.0 - 1.2 * fHz / 1e9; }

double OutputLevelDbm(double fHz, int dacWord, int attCode) {
  // The levelling DAC gives 15 counts per dB; the step attenuator 2 dB a code.
  return MaxLevelDbm(fHz) - dacWord / 15.0 - 2.0 * (15 - attCode);
}

namespace {

void Put16(std::vector<uint8_t>& e, size_t at, int v) {
  const auto u = static_cast<uint16_t>(v);
  e[at] = static_cast<uint8_t>(u >> 8);
  e[at + 1] = static_cast<uint8_t>(u);
}

// Calibration frequencies of the levelling table, points 1..129.
double LevelPointFrequency(int i) {
  if (i <= 4) return i * 100e3 + 200e3;
  if (i <= 9) return std::ldexp(1e6, i - 5);
  return ((i - 10) * 50 + 50) * 1e6;
}

// Frequency that sensor-table index w stands for (the inverse of the
// index rule; indices 199..219 serve the upper rule).
double SensorIndexFrequency(int w) {
  if (w <= 68) return 275000.0 + 26000.0 * w;
  if (w < 199) return 100000.0 * w - 4.9e6;
  return std::max((w - 200) * 3.86e6 + 2e7, 17.5e6);  // 199: just above 17 MHz
}

// One VCO table entry: (12800 +/- magnitude) x scale / 256 Hz, sign in bit 3.
void PutVcoEntry(std::vector<uint8_t>& e, size_t at, double fv, double scale) {
  const double v = fv * 256 / scale - 12800;
  const auto mag = static_cast<uint32_t>(std::lround(std::fabs(v)));
  e[at] = static_cast<uint8_t>((v < 0 ? 8 : 0) | ((mag >> 16) & 7));
  e[at + 1] = static_cast<uint8_t>(mag >> 8);
  e[at + 2] = static_cast<uint8_t>(mag);
}

// Sensor table at 1150: per entry B (dB x 1000) then A (x 10), signed
// 16-bit high byte first. The factory fills it from a thru: with A = 1000,
// 20 log10(|b2| x 1000 / A) + B is the level at the port-1 cable end, which
// a power meter there reads, and so the level arriving at port 2.
void WriteSensorTable(std::vector<uint8_t>& e, const ErrorModel& model) {
  constexpr double kA = 1000;
  auto offset = [&](double f) { return -20 * std::log10(ThruB2PerRootMilliwatt(model, f) * 1000 / kA); };
  for (int w = 0; w < 1750; ++w) {
    double b = offset(SensorIndexFrequency(w));
    // Indices 199..219 also stand for 15..17 MHz under the middle rule: the
    // entry splits the difference between the two frequencies.
    if (w >= 199 && w <= 219) b = 0.5 * (b + offset(100000.0 * w - 4.9e6));
    Put16(e, 1150 + 4 * w, static_cast<int>(std::lround(1000 * b)));
    Put16(e, 1150 + 4 * w + 2, static_cast<int>(kA * 10));
  }
}

}  // namespace

std::vector<uint8_t> DefaultEepromImage() {
  std::vector<uint8_t> e(65536, 0xFF);

  // The window puts "Iss: " straight after the drawing record and "Iss:"
  // after the controller's: the drawing numbers leave a blank at their end,
  // the controller's issue starts with one, and the issues hold the letter.
  static const char* const kIdentity[15] = {
      kModel, "17R2300101", "DWG5286-17", "C",  "MB23-04711", "",
      "",     "DWG5286-C2", " B",         "V3.1", "",         "",
      "",     "2023-06-14", "HW010101"};
  for (int k = 0; k < 15; ++k) {
    std::string r(kIdentity[k]);
    r.resize(11, ' ');
    std::memcpy(e.data() + 11 * k, r.data(), 11);
  }

  WriteSensorTable(e, DefaultErrorModel());

  // Levelling table at 8152: 129 records of 36 entries of 5 bytes, from the
  // highest level down in DAC steps of 15 (1 dB), attenuator at 0 dB.
  for (int i = 1; i <= 129; ++i) {
    const double f = LevelPointFrequency(i);
    const int d0 = std::max(0, static_cast<int>(std::lround(15 * (MaxLevelDbm(f) - 10))));
    for (int j = 0; j < 36; ++j) {
      const size_t at = 8152 + 180 * (i - 1) + 5 * j;
      const int dac = d0 + 15 * j;
      const long l = std::lround(OutputLevelDbm(f, dac, 15) * 100);
      const long m = std::min(std::labs(l), 0x7FFFL);
      e[at] = static_cast<uint8_t>((l < 0 ? 0x80 : 0) | (m >> 8));
      e[at + 1] = static_cast<uint8_t>(m);
      Put16(e, at + 2, dac);
      e[at + 4] = 0;
    }
  }

  // Factory corrections at 31372: 101 records of six Singles, least
  // significant byte first; the normalisation (third Single) is 1, the
  // switch-term corrections 0.
  for (int i = 0; i < 101; ++i) {
    const float v[6] = {0, 0, 1, 0, 0, 0};
    for (int s = 0; s < 6; ++s) {
      const auto bits = std::bit_cast<uint32_t>(v[s]);
      for (int b = 0; b < 4; ++b)
        e[31372 + 24 * i + 4 * s + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
  }

  // VCO band tables, 128 entries each, in falling order of frequency over
  // the VCOs' 1.4..3.1 GHz.
  struct Table {
    size_t base;
    double scale;
  };
  static constexpr Table kVco[4] = {
      {63999, 41943040}, {64383, 67108864}, {64767, 41943040}, {65151, 66708864}};
  for (const auto& t : kVco)
    for (int k = 0; k < 128; ++k) PutVcoEntry(e, t.base + 3 * k, 3.1e9 - k * 1.7e9 / 127, t.scale);

  unsigned sum = 0;
  for (size_t i = 0; i < 65535; ++i) sum += e[i];
  e[65535] = static_cast<uint8_t>(sum);
  return e;
}

}  // namespace simulator

namespace simulator {

std::vector<uint8_t> FactoryEepromImage() {
  std::vector<uint8_t> e = DefaultEepromImage();
  WriteSensorTable(e, FactoryErrorModel());
  for (int i = 0; i < 101; ++i) {
    const Complex n = FactoryNormalisation(2e9 + 40e6 * i);
    const float v[2] = {static_cast<float>(n.real()), static_cast<float>(n.imag())};
    for (int s = 0; s < 2; ++s) {
      const auto bits = std::bit_cast<uint32_t>(v[s]);
      for (int b = 0; b < 4; ++b)
        e[static_cast<size_t>(31372 + 24 * i + 4 * (s + 2) + b)] = static_cast<uint8_t>(bits >> (8 * b));
    }
  }
  unsigned sum = 0;
  for (size_t i = 0; i < 65535; ++i) sum += e[i];
  e[65535] = static_cast<uint8_t>(sum);
  return e;
}

void MakeFactoryInstrument(Instrument& instrument, std::string_view factoryCalFile) {
  instrument.SetErrorModel(FactoryErrorModel());
  instrument.SetEeprom(FactoryEepromImage());
  instrument.SetFlashFile(factoryCalFile);
}

}  // namespace simulator
