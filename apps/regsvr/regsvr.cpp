// kx52-regsvr: registers a component library's classes in the component
// registry file, or with -u removes them, through the library's own
// <Prefix>_RegisterServer / <Prefix>_UnregisterServer. The prefix is the
// library's name: libTavrinLink.so has the entry points TavrinLink_*.
//
//   kx52-regsvr [-u] path/to/libTavrinLink.so ...
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kx52/automation.h"

namespace {
using ServerFn = int32_t (*)(kx52_error*);

int Process(const std::string& path, bool unregister) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.rfind("lib", 0) == 0) name = name.substr(3);
  const std::string prefix = name.substr(0, name.find('.'));
  void* lib = dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s: cannot load: %s\n", path.c_str(), dlerror());
    return 1;
  }
  const std::string symbol = prefix + (unregister ? "_UnregisterServer" : "_RegisterServer");
  auto fn = reinterpret_cast<ServerFn>(dlsym(lib, symbol.c_str()));
  if (!fn) {
    std::fprintf(stderr, "%s: no entry point %s\n", path.c_str(), symbol.c_str());
    return 1;
  }
  kx52_error error{};
  if (fn(&error) != KX52_OK) {
    std::fprintf(stderr, "%s: error %d: %s\n", path.c_str(), error.number, error.description);
    return 1;
  }
  std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int failures = 0, libraries = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
      continue;
    }
    ++libraries;
    failures += Process(argv[i], unregister);
  }
  if (libraries == 0) {
    std::fprintf(stderr, "usage: kx52-regsvr [-u] library.so ...\n");
    return 2;
  }
  return failures ? 1 : 0;
}
