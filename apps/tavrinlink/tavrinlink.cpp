// libTavrinLink.so: the automation class VNA_17R behind the C interface of
// include/kx52. Every call runs on the library's window thread in the
// apartment of the object's creating thread (platform/apartments.h); no
// exception crosses the C boundary: an error leaving a method reaches the
// client as its number and description. Texts are UTF-8 on both sides, as the
// program holds them (file names reach the file system unchanged).
#include "kx52/tavrinlink.h"

#include <mutex>
#include <string>

#include "apps/tavrin/cbridge.h"
#include "apps/tavrin/components.h"
#include "apps/tavrin/device_choice.h"
#include "measfiles/SaveMeas.h"
#include "platform/apartments.h"
#include "platform/comobj.h"
#include "remote/SaveLoad.h"
#include "remote/vna17r.h"

namespace com = platform::com;

namespace {

constexpr char kPrefix[] = "TavrinLink";
constexpr int kSimulatedInstruments = 16;  // one per client thread that opens one

void StartOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    tavrin::InstallDeviceFromEnvironment(kSimulatedInstruments);
    // Synthan's generator class for the mixer windows' LO source.
    tavrin::InstallComponentLoader();
    kx52c::InstallWindowThreadDialogs(kPrefix);
    com::AddFactory(kVnaProgId, [] {
      InstallRemoteWindows();  // the creating client's apartment
      return std::make_unique<VNA_17R>();
    });
  });
}

}  // namespace

extern "C" {

const char* TavrinLink_Version() { return "0.1"; }

int32_t TavrinLink_CreateObject(const char* progId, kx52_object** object, kx52_error* error) {
  if (!object) return KX52_E_INVALID_ARG;
  *object = nullptr;
  const int32_t started = kx52c::Guarded(error, kVnaProgId, StartOnce);
  if (started != KX52_OK) return started;
  return kx52c::CreateObject(progId, kVnaProgId, object, error);
}

int32_t TavrinLink_RegisterServer(kx52_error* error) {
  return kx52c::Guarded(error, kVnaProgId, [] {
    com::RegisterClass({kVnaProgId, kVnaClsid,
                        kx52c::LibraryPath(reinterpret_cast<const void*>(&TavrinLink_CreateObject)),
                        kPrefix, "Apartment"});
  });
}

int32_t TavrinLink_UnregisterServer(kx52_error* error) {
  return kx52c::Guarded(error, kVnaProgId, [] { com::UnregisterClass(kVnaProgId); });
}

int32_t TavrinLink_CanUnloadNow() { return com::LiveObjects() == 0 ? KX52_OK : KX52_S_FALSE; }

// VNA_17R.SelectSaveMeas: the measurement file window, shown modally on the
// window thread with no readiness condition; returns when the user closes it.
void TavrinLink_SelectSaveMeas() {
  try {
    StartOnce();
    platform::apartments::Run([] { SaveMeasurements_Click(); });
  } catch (...) {
  }
}

}  // extern "C"
