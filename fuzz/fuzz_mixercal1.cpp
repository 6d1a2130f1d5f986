// Page 1 of the mixer calibration file: any file is refused or gives a
// page whose counts, rows, bandwidth index and test level are in bounds;
// no read goes past the 201 points.
#include <memory>

#include "fuzz/fuzz_common.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalpage1.h"
#include "platform/rterror.h"
#include "platform/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  static auto page = std::make_unique<MixerCalPage1>();
  *page = MixerCalPage1{};
  try {
    rt::TextReader r(kxfuzz::Bytes(data, size), "fuzz.cal");
    if (mixamp::ReadMixerCalFrame(r, 1) != mixamp::MixerCalFrame::Ok) return 0;
    ReadMixerCalPage1Sections(r, *page);
  } catch (const rt::Error&) {
    return 0;
  }
  const MixerCalPage1& p = *page;
  if (p.hasSweepPlan) {
    if (p.data.MixPointCount < kMixFileMinPoints || p.data.MixPointCount > kMixMaxPoints)
      kxfuzz::Fail("a point count out of bounds was taken");
    if (p.ifbwIndex < 0 || p.ifbwIndex > kMixFileMaxIfbwIndex) kxfuzz::Fail("a bandwidth index out of bounds");
    if (!(p.testLevel >= kMixFileMinTestLevel && p.testLevel <= kMixFileMaxTestLevel))
      kxfuzz::Fail("a test level out of bounds");
  }
  if (p.hasInstruments && (p.loRow < 0 || p.loRow >= kMixFileLoRows || p.meterRow < 0 ||
                           p.meterRow >= kMixFileMeterRows))
    kxfuzz::Fail("a list row out of bounds");
  return 0;
}
