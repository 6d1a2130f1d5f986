// libSynthan.so: the automation class SigGen_01_vexa behind the C interface
// of include/kx52. Every call runs on the library's window thread in the
// apartment of the object's creating thread (platform/apartments.h); no
// exception crosses the C boundary: an error leaving a method reaches the
// client as its number and description. Texts are UTF-8 on both sides, as the
// program holds them (file names reach the file system unchanged).
#include "kx52/synthan.h"

#include <mutex>
#include <string>

#include "apps/synthan/progress.h"
#include "apps/tavrin/cbridge.h"
#include "apps/tavrin/device_choice.h"
#include "platform/apartments.h"
#include "platform/comobj.h"
#include "synthan/SigGen_01_vexa.h"
#include "synthan/remoteops_synthan.h"

namespace com = platform::com;

namespace {

constexpr char kPrefix[] = "Synthan";

void StartOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    tavrin::InstallDeviceFromEnvironment();
    // The data load reports its progress to the library's own window.
    synthan::InstallProgressWindow();
    kx52c::InstallWindowThreadDialogs(kPrefix);
    RegisterSigGenClass();
    synthan_remote::InstallRemoteOps();
  });
}

}  // namespace

extern "C" {

const char* Synthan_Version() { return "0.1"; }

const char* Synthan_HelpText() { return kSigGenHelpText; }

int32_t Synthan_CreateObject(const char* progId, kx52_object** object, kx52_error* error) {
  if (!object) return KX52_E_INVALID_ARG;
  *object = nullptr;
  const int32_t started = kx52c::Guarded(error, kSigGenProgId, StartOnce);
  if (started != KX52_OK) return started;
  return kx52c::CreateObject(progId, kSigGenProgId, object, error);
}

int32_t Synthan_RegisterServer(kx52_error* error) {
  return kx52c::Guarded(error, kSigGenProgId, [] {
    com::RegisterClass({kSigGenProgId, kSigGenClsid,
                        kx52c::LibraryPath(reinterpret_cast<const void*>(&Synthan_CreateObject)),
                        kPrefix, "Apartment"});
  });
}

int32_t Synthan_UnregisterServer(kx52_error* error) {
  return kx52c::Guarded(error, kSigGenProgId, [] { com::UnregisterClass(kSigGenProgId); });
}

int32_t Synthan_CanUnloadNow() { return com::LiveObjects() == 0 ? KX52_OK : KX52_S_FALSE; }

}  // extern "C"
