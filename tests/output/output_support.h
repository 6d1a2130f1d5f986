#pragma once
// Shared by the picture and print tests: a scratch folder per test, and a
// scope that takes away root's right to write anywhere, so a read-only
// folder refuses a write also when the tests run as root.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "tests/test_paths.h"

namespace output_test {

namespace fs = std::filesystem;

// Pictures compared pixel for pixel in one format.
inline QImage Rgb(const QImage& im) { return im.convertToFormat(QImage::Format_RGB32); }

inline fs::path ScratchFolder(std::string name) {
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised tests' names
  const fs::path dir = fs::temp_directory_path() /
                       ("kx_output_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

class WithoutRootOverride {
 public:
  WithoutRootOverride() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutRootOverride() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutRootOverride(const WithoutRootOverride&) = delete;
  WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace output_test
