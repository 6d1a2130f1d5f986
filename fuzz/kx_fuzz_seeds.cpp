// Seeds of the targets that take bytes no file of the program holds: EEPROM
// images (an offset and the default image's bytes from there) and point
// records as the simulator's firmware would send them, the EEPROM backup
// file of the default image as the backup writes it, and uncertainty files
// of the data comparison and the generator's plan files (which the user
// writes).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mixamp/mixercalpage1.h"
#include "platform/textfile.h"
#include "service/eeprom.h"
#include "simulator/simulator.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void PutLe32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(u >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kx_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "eeprom");
  fs::create_directories(root / "records");
  fs::create_directories(root / "bak");
  const std::vector<uint8_t> image = simulator::DefaultEepromImage();
  // The identity records, the VCO tables, the levelling and factory tables.
  for (uint32_t at : {0u, 165u, 1024u, 4096u, 8192u, 16384u}) {
    std::string seed;
    seed.push_back(static_cast<char>(at >> 8));
    seed.push_back(static_cast<char>(at));
    for (size_t k = at; k < image.size() && k < at + 2048; ++k)
      seed.push_back(static_cast<char>(image[k]));
    Write(root / "eeprom" / ("at" + std::to_string(at)), seed);
  }
  // Forward and reverse records of a few points at each record form, with
  // the stop reply and a temperature reading after them.
  for (int form = 0; form < 2; ++form) {
    std::string seed(1, static_cast<char>(form ? 0x80 : 0));
    const int words = form ? 4 * 32 : 8;
    for (int rec = 0; rec < 6; ++rec)
      for (int w = 0; w < words; ++w) PutLe32(seed, (w % 2 ? -1 : 1) * (20000 + 977 * rec + 131 * w));
    seed += "XX";
    seed += std::string("\x01\x90", 2);
    Write(root / "records" / (form ? "blocks" : "points"), seed);
  }
  Write(root / "bak" / "default.bak", service::EepromBackupLines(image).Bytes());
  // De-embedding network files: a two-port in each value format and a
  // one-port with tabs, comments and a following block.
  fs::create_directories(root / "network");
  for (const char* form : {"MA", "DB", "RI"}) {
    std::string seed = std::string("! fixture\r\n# GHz S ") + form + " R 50\r\n";
    for (int k = 1; k <= 5; ++k)
      seed += std::to_string(k) + " .5 " + std::to_string(10 * k) + " .9 -" + std::to_string(20 * k) +
              " .9 -" + std::to_string(20 * k) + " .1 " + std::to_string(30 * k) + "\r\n";
    Write(root / "network" / (std::string("two_") + form + ".s2p"), seed);
  }
  Write(root / "network" / "one.s1p",
        "# kHz S DB R 50\n1000\t-6.0206\t90 ! note\n2000\t-3\t-120\n! noise\n500\t1\t1\n");
  fs::create_directories(root / "uncert");
  Write(root / "uncert" / "constants.dat",
        "Instrument budget\r\n[REFLECTION]\r\n[RANGEDB]\r\n-100,20\r\n[FREQ]\r\n0.3 6000\r\n"
        "[MAGDB]\r\n0.2\r\n[PHASE]\r\n2\r\n\"note, free\",[TRANSMISSION]\r\n[RANGEDB]\r\n"
        "-60,0\r\n[FREQ]\r\n1,3000\r\n[MAGDB]\r\n0.5dB\r\n[PHASE]\r\n5\r\n");
  Write(root / "uncert" / "poly.dat",
        "[TRANSMISSION],[RANGEDB],-80,10,[FREQ],0.3,6000,[MAGDB],[POLY],0.05,0.002,0.0001,"
        "[PHASE],0.5,0.02,0.001\n");
  // The generator's plan files (which the user writes): one of each kind.
  fs::create_directories(root / "plans");
  Write(root / "plans" / "freq.dat",
        "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n200\r\n[PLAN]\r\n1, 1000\r\n"
        "2, 1500.5\r\n3, 2000\r\n");
  Write(root / "plans" / "level.dat",
        "[levelsweep]\n[FREQUENCY],4000\n[DWELL]\n10\n[PLAN]\n1\t8\n2,-3\n3 , -25\n");
  Write(root / "plans" / "complex.dat",
        "[COMPLEXSWEEP]\r\n\"a note, quoted\"\r\n[FREQUENCY]\r\n125.1\r\n[DWELL]\r\n20\r\n"
        "[PLAN]\r\n1,0,0\r\n2,90,-3\r\n3,400,12\r\n");
  // Page 1 of a mixer calibration file as the conversion-loss window writes
  // it: three points with values in every field.
  fs::create_directories(root / "mixercal1");
  {
    auto page = std::make_unique<MixerCalPage1>();
    MixerForm1Data& d = page->data;
    d.MixPointCount = 3;
    d.MixPlanSet = d.MixThruDone = d.MixModeFixedIF = -1;
    d.MixRFStart = 1e9, d.MixRFStop = 2e9, d.MixLOStart = 1.01e9, d.MixLOStop = 2.01e9;
    d.MixIFStart = d.MixIFStop = 1e7, d.MixStep = 5e8, d.MixLOLevel = 10;
    for (int k = 0; k < 3; ++k) {
      MixPlanPoint& p = d.MixPlan[static_cast<size_t>(k)];
      p.RFFreq = p.SweepFreq = 1e9 + 5e8 * k;
      p.LOFreq = p.LOFreq2 = p.RFFreq + 1e7;
      p.IFFreq = 1e7;
      p.RxFreq = 1e7 + 1337500;
      p.RFPortVolts = 0.1 / 3;
      d.MixConvLoss[static_cast<size_t>(k)] = 6.5 + k / 7.0;
      d.ErrP1RF.e121.re[static_cast<size_t>(k)] = 1;
    }
    page->loRow = 4;
    page->meterRow = 3;
    page->gpibAddress = 11;
    page->testLevel = -10;
    page->ifbwIndex = 6;
    page->option = {true, false, false};
    page->check1 = true;
    page->kitName = "Kit A";
    page->cableLoss = 1.5;
    rt::TextWriter w;
    WriteMixerCalPage1(w, *page);
    Write(root / "mixercal1" / "page1.cal", w.Bytes());
  }
  return 0;
}
