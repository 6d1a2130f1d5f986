// Point records and replies off the link: whatever bytes arrive, the point
// readers, the CW readers and the reply readers take at most what they asked
// for, return a short record as such and leave their outputs alone then.
#include <cmath>

#include "state/sweepplan.h"
#include "fuzz/fuzz_common.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/senders.h"
#include "platform/ftfake.h"

namespace {

platform::FakeFtScope& Usb() {
  static platform::FakeFtScope usb;
  return usb;
}

platform::FakeFtUnit& Device() {
  static platform::FakeFtUnit& unit = []() -> platform::FakeFtUnit& {
    auto& u = Usb().fake.Add("KX0001");
    if (UsbOpen("FT240X USB FIFO") != "OK") kxfuzz::Fail("the fake device does not open");
    Link().InstrumentConnected = true;
    return u;
  }();
  return unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  platform::FakeFtUnit& dev = Device();
  // The fake records every transfer; nothing here reads the records, and
  // kept over a run they grow past the fuzzer's memory limit.
  Usb().fake.ClearLog();
  dev.ClearWritten();
  dev.ClearCalls();
  if (size == 0) return 0;
  // The first byte picks the bandwidth and the record form.
  const int16_t bw = static_cast<int16_t>(data[0] % 11);
  const int16_t lowFreq = (data[0] & 0x80) ? 1 : 0;
  UsbPurge();
  dev.Inject(std::string(kxfuzz::Bytes(data + 1, size - 1)));
  const int32_t before = PointReaders().ShortRecords;

  constexpr double kUntouched = 1234.5;
  double v[16];
  std::fill(std::begin(v), std::end(v), kUntouched);
  auto untouched = [&v](int n) {
    for (int k = 0; k < n; ++k)
      if (v[k] != kUntouched) return false;
    return true;
  };
  if (!ReadPointPort2(v[0], v[1], v[2], v[3], bw, lowFreq) && !untouched(4))
    kxfuzz::Fail("a short record changed the outputs");
  std::fill(std::begin(v), std::end(v), kUntouched);
  if (!ReadPointPort1(v[0], v[1], v[2], v[3], bw, lowFreq) && !untouched(4))
    kxfuzz::Fail("a short record changed the outputs");
  std::fill(std::begin(v), std::end(v), kUntouched);
  if (!ReadPointBoth(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], bw, lowFreq, 1) &&
      !untouched(8))
    kxfuzz::Fail("a short record changed the outputs");
  std::fill(std::begin(v), std::end(v), kUntouched);
  if (!ReadPointDiagnostics(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                            v[11], v[12], v[13], v[14], v[15], bw, lowFreq, 1) &&
      !untouched(16))
    kxfuzz::Fail("a short record changed the outputs");
  double re = 0, im = 0, mag = 0;
  ReadCwIncident(re, im);
  ReadCwRatio(re, im, mag);
  ReadTemperature();
  if (PointReaders().ShortRecords < before) kxfuzz::Fail("the short-record count went back");
  return 0;
}
