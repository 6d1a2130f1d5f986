/*
 * Wraps the automation calls in helpers that give a test body plain strings. SetUp leaves an open
 * object in o_ and an existing folder in dir_; each helper then passes its return code and text
 * through Answer, which turns a failed call into a test failure. Calls that report errors share
 * e_, so its description belongs to the latest one. TearDown fetches the closing text before the
 * release, because Text needs the object.
 */
#pragma once
// One simulated analyser opened through TavrinLink as a client opens it
// (create, FND), a scratch folder of the test's own, and the calls the file
// tests make, each answer checked for a call that went through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kx52/tavrinlink.h"
#include "tests/library_fixture.h"

namespace kxtest {

// A missing file reads as an empty string, just as an empty one does.
inline std::string Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class OpenedAnalyser : public ::testing::Test {
 protected:
  explicit OpenedAnalyser(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override {
    ASSERT_EQ(kx52_create_object(TAVRINLINK_PROGID, &o_, &e_), KX52_OK) << e_.description;
    int32_t serial = 0;
    ASSERT_EQ(TavrinLink_VNA_17R_FND(o_, &serial, &e_), KX52_OK) << e_.description;
    ASSERT_GT(serial, 0);
    // The process id keeps test processes that run side by side apart: folder_ "cal" in process
    // 412 gives cal412.
    dir_ = std::filesystem::temp_directory_path() / (folder_ + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    char* t = nullptr;
    TavrinLink_VNA_17R_CloseVNA(o_, &t, &e_);
    Text(o_, t);
    kx52_release(o_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(dir_, ec);
  }
  // Reads t only on KX52_OK. EXPECT lets the test run on, so a failed call yields "(failed)" for
  // later comparisons.
  std::string Answer(int32_t rc, char* t) {
    EXPECT_EQ(rc, KX52_OK) << e_.description;
    return rc == KX52_OK ? Text(o_, t) : "(failed)";
  }
  std::string Info(const char* key) {
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_GetInfo(o_, key, &t, &e_), t);
  }
  std::string SetPlan(double startMHz, double stepMHz, int16_t points) {
    const kx52_variant a = kx52_r8(startMHz), b = kx52_r8(stepMHz), n = kx52_i2(points),
                       level = kx52_r4(0), bw = kx52_i4(1000);
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_SetFreqPlan(o_, &a, &b, &n, &level, &bw, &t, &e_), t);
  }
  std::string SelectKit(const std::filesystem::path& file, int16_t port) {
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_SelectKit(o_, file.c_str(), port, &t, &e_), t);
  }
  std::string SaveCal(const std::filesystem::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_SaveCal(o_, &f, &t, &e_), t);
  }
  std::string LoadCal(const std::filesystem::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    char* t = nullptr;
    return Answer(TavrinLink_VNA_17R_LoadCal(o_, &f, &t, &e_), t);
  }

  kx52_object* o_ = nullptr;
  kx52_error e_{};
  std::filesystem::path dir_;

 private:
  std::string folder_;
};

}  // namespace kxtest
