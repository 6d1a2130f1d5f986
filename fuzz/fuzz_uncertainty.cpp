// The uncertainty file reader of the data comparison: any file is either
// refused or gives at least one entry and no more than 20 of a kind, every
// level range and band made of numbers.
#include <cmath>

#include "fuzz/fuzz_common.h"
#include "measfiles/uncertainty.h"
#include "platform/rterror.h"
#include "platform/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Setup();
  rt::TextReader in(kxfuzz::Bytes(data, size), "fuzz.dat");
  measfiles::UncertFile f;
  try {
    f = measfiles::ReadUncertEntries(in);
  } catch (const measfiles::UncertContentError&) {
    return 0;
  } catch (const rt::Error&) {
    return 0;
  }
  if (f.ReflCount < 0 || f.ReflCount > measfiles::kMaxUncertEntries || f.TransCount < 0 ||
      f.TransCount > measfiles::kMaxUncertEntries || f.ReflCount + f.TransCount == 0)
    kxfuzz::Fail("entry counts out of range");
  for (const auto* table : {&f.Refl, &f.Trans})
    for (const measfiles::UncertEntry& e : *table)
      if (!std::isfinite(e.LowLevel) || !std::isfinite(e.HighLevel) || !std::isfinite(e.LowFreq) ||
          !std::isfinite(e.HighFreq))
        kxfuzz::Fail("an entry holds a value that is no number");
  return 0;
}
