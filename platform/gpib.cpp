/*
 * Forwards GPIB calls to a shared library that is opened at the first call, so a program that
 * makes none runs without it. It also holds the process-wide choice of bus.
 */
#include "platform/gpib.h"

#include <dlfcn.h>

#include "platform/rterror.h"

namespace platform::gpib {

struct LinuxGpibBus::Api {
  void* handle = nullptr;
  int (*ibdev)(int, int, int, int, int, int) = nullptr;
  int (*ibwrt)(int, const void*, long) = nullptr;
  int (*ibrd)(int, void*, long) = nullptr;
  int (*ibloc)(int) = nullptr;
};

LinuxGpibBus::LinuxGpibBus(std::string library) : library_(std::move(library)) {}
LinuxGpibBus::~LinuxGpibBus() {
  if (api_ && api_->handle) dlclose(api_->handle);
}

// Sets api_ only when all four functions are found, so a failed load is tried again at the next
// call. Relies on Raise not returning.
LinuxGpibBus::Api& LinuxGpibBus::Load() {
  if (api_) return *api_;
  void* h = dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) rt::Raise(rt::ErrFileNotFound, "GPIB", "File not found: " + library_);
  auto api = std::make_unique<Api>();
  api->handle = h;
  api->ibdev = reinterpret_cast<int (*)(int, int, int, int, int, int)>(dlsym(h, "ibdev"));
  api->ibwrt = reinterpret_cast<int (*)(int, const void*, long)>(dlsym(h, "ibwrt"));
  api->ibrd = reinterpret_cast<int (*)(int, void*, long)>(dlsym(h, "ibrd"));
  api->ibloc = reinterpret_cast<int (*)(int)>(dlsym(h, "ibloc"));
  if (!api->ibdev || !api->ibwrt || !api->ibrd || !api->ibloc) {
    // Api has no destructor that closes the handle, so it must be closed before the error leaves.
    dlclose(h);
    rt::Raise(453, "GPIB", "Can't find DLL entry point ib* in " + library_);
  }
  api_ = std::move(api);
  return *api_;
}

int LinuxGpibBus::Dev(int board, int pad, int sad, int tmo, int eot, int eos) {
  return Load().ibdev(board, pad, sad, tmo, eot, eos);
}
int LinuxGpibBus::Write(int ud, std::string_view data) {
  return Load().ibwrt(ud, data.data(), static_cast<long>(data.size()));
}
// The buffer's size is the number of bytes asked for, so the caller sizes it first; it is not
// shortened to what arrived.
int LinuxGpibBus::Read(int ud, std::string& buffer) {
  return Load().ibrd(ud, buffer.data(), static_cast<long>(buffer.size()));
}
int LinuxGpibBus::Local(int ud) { return Load().ibloc(ud); }

namespace {
Bus* g_bus = nullptr;
}
// The bus is not owned and must outlive its use; null brings back the default.
void SetBus(Bus* bus) { g_bus = bus; }
Bus& CurrentBus() {
  if (g_bus) return *g_bus;
  static LinuxGpibBus linuxGpib;
  return linuxGpib;
}

}  // namespace platform::gpib
