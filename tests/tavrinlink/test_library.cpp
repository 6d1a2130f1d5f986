// libTavrinLink.so as a client uses it: loaded at run time, the class created
// by ProgID through the component registry, called by name and id through
// the C interface, on the simulator (KX52_DEVICE=sim), unattended.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kx52/tavrinlink.h"
#include "simulator/circuits.h"
#include "simulator/operator.h"
#include "tests/library_fixture.h"

namespace {

using kxtest::Text;
using Library = kxtest::LoadedLibrary;
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(
    new kxtest::LoadedLibrary(KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-components-"));

class TavrinLinkLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx52_create_object("TavrinLink.VNA_17R", &vna, &error), KX52_OK) << error.description;
  }
  void TearDown() override { kx52_release(vna); }
  kx52_object* vna = nullptr;
  kx52_error error{};
};

TEST(TavrinLinkRegistry, CreatesOnlyRegisteredClassesAndUnloadsWhenNoneIsLeft) {
  kx52_object* o = nullptr;
  kx52_error error{};
  EXPECT_EQ(kx52_create_object("TavrinLink.NoSuch", &o, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 429);
  EXPECT_EQ(o, nullptr);

  auto canUnload = reinterpret_cast<int32_t (*)()>(dlsym(Library::handle, "TavrinLink_CanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  ASSERT_EQ(kx52_create_object("tavrinlink.vna_17r", &o, &error), KX52_OK) << error.description;
  EXPECT_EQ(canUnload(), KX52_S_FALSE);
  kx52_release(o);
  EXPECT_EQ(canUnload(), KX52_OK);
  // Nothing but the prefixed C entry points is exported.
  EXPECT_EQ(dlsym(Library::handle, "_Z18InitRemoteDefaultsv"), nullptr);
  EXPECT_NE(dlsym(Library::handle, "TavrinLink_CreateObject"), nullptr);
}

// A class whose registered library file is gone, or that no line names:
// error 429 says which file or registry, and why.
TEST(TavrinLinkRegistry, Error429NamesTheMissingLibraryFileAndWhy) {
  const std::string kept = std::getenv("KX52_COMPONENTS");
  const std::filesystem::path registry = std::filesystem::temp_directory_path() / ("kx52-gone-" + std::to_string(getpid()));
  const std::string gone = (std::filesystem::temp_directory_path() / "kx52-no-such-dir" / "libGone.so").string();
  std::ofstream(registry) << "Gone.Class\t{00000000-0000-0000-0000-000000000000}\t" << gone
                          << "\tGone\tApartment\n";
  setenv("KX52_COMPONENTS", registry.c_str(), 1);
  kx52_object* o = nullptr;
  kx52_error error{};
  EXPECT_EQ(kx52_create_object("Gone.Class", &o, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 429);
  const std::string loaded = error.description;
  EXPECT_NE(loaded.find("can't create object"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(gone), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("No such file"), std::string::npos) << loaded;
  EXPECT_EQ(kx52_create_object("Other.Class", &o, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 429);
  const std::string unregistered = error.description;
  EXPECT_NE(unregistered.find("Other.Class"), std::string::npos) << unregistered;
  EXPECT_NE(unregistered.find(registry.string()), std::string::npos) << unregistered;
  std::filesystem::remove(registry);
  EXPECT_EQ(kx52_create_object("Gone.Class", &o, &error), KX52_E_EXCEPTION);
  const std::string noRegistry = error.description;
  EXPECT_NE(noRegistry.find(registry.string()), std::string::npos) << noRegistry;
  setenv("KX52_COMPONENTS", kept.c_str(), 1);
}

TEST_F(TavrinLinkLibrary, CallsByNameInAnyCaseAndByMemberId) {
  const char* names[] = {"dllver", "GETINFO", "ZConversion", "NoSuchMethod"};
  int32_t ids[4];
  EXPECT_EQ(kx52_ids_of_names(vna, names, 4, ids), KX52_E_UNKNOWN_NAME);
  EXPECT_EQ(ids[0], 0x60030000);
  EXPECT_EQ(ids[1], 0x6003000f);
  EXPECT_EQ(ids[2], 0x60030028);
  EXPECT_EQ(ids[3], -1);

  kx52_variant result;
  ASSERT_EQ(kx52_invoke(vna, ids[0], nullptr, 0, &result, &error), KX52_OK);
  ASSERT_EQ(result.vt, KX52_VT_TEXT);
  EXPECT_EQ(Text(vna, result.u.text), "V1.10 Feb 2020");

  kx52_variant key = kx52_text("cwmode");
  ASSERT_EQ(kx52_invoke(vna, ids[1], &key, 1, &result, &error), KX52_OK);
  EXPECT_EQ(Text(vna, result.u.text), "False");
}

TEST_F(TavrinLinkLibrary, ErrorsReachTheClientAsNumberAndDescription) {
  kx52_variant result;
  EXPECT_EQ(kx52_invoke(vna, TAVRINLINK_ID_GETINFO, nullptr, 0, &result, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 450);
  EXPECT_STREQ(error.description, "Wrong number of arguments or invalid property assignment");

  kx52_variant odd;
  odd.vt = 99;
  odd.u.r8 = 0;
  EXPECT_EQ(kx52_invoke(vna, TAVRINLINK_ID_GETINFO, &odd, 1, &result, &error), KX52_E_EXCEPTION);
  EXPECT_EQ(error.number, 13);
  EXPECT_STREQ(error.description, "Type mismatch");

  // Every id outside the class's members, the lowest and highest a client
  // can pass among them, is error 438.
  for (const int32_t id : {0x60030099, 0x60030000 - 1, 0, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(kx52_invoke(vna, id, nullptr, 0, &result, &error), KX52_E_EXCEPTION) << id;
    EXPECT_EQ(error.number, 438) << id;
  }
}

TEST_F(TavrinLinkLibrary, OpensTheSimulatorAndAnswersThroughTheMethodFunctions) {
  int32_t serial = -1;
  char* text = nullptr;
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna, &serial, &error), KX52_OK) << error.description;
  EXPECT_EQ(serial, 101);
  ASSERT_EQ(TavrinLink_VNA_17R_GetInfo(vna, "FREQPLAN", &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "300000,6000000000,59997000,101,0");
  ASSERT_EQ(TavrinLink_VNA_17R_GetInfo(vna, "sn", &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "101");
  ASSERT_EQ(TavrinLink_VNA_17R_CloseVNA(vna, &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "OK");
  ASSERT_EQ(TavrinLink_VNA_17R_CloseVNA(vna, &text, &error), KX52_OK);
  EXPECT_EQ(Text(vna, text), "Error");
}

TEST(TavrinLinkApartments, TwoClientThreadsEachDriveTheirOwnInstrument) {
  std::latch bothOpen(2);
  std::string results[2];
  auto client = [&](int k) {
    kx52_object* vna = nullptr;
    kx52_error error{};
    if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) != KX52_OK) return;
    int32_t serial = 0;
    char* text = nullptr;
    TavrinLink_VNA_17R_FND(vna, &serial, &error);
    bothOpen.count_down();
    bothOpen.wait();
    // After the other thread's open: still this thread's instrument.
    TavrinLink_VNA_17R_GetInfo(vna, "SN", &text, &error);
    results[k] = std::to_string(serial) + "/" + Text(vna, text);
    TavrinLink_VNA_17R_CloseVNA(vna, &text, &error);
    kx52_free_text(vna, text);
    kx52_release(vna);
  };
  std::thread a(client, 0), b(client, 1);
  a.join();
  b.join();
  EXPECT_EQ((std::set<std::string>{results[0], results[1]}),
            (std::set<std::string>{"101/101", "102/102"}));
}

// Sixteen client threads open at once, each its own simulated analyser; a
// seventeenth finds none and is told why, and opens one once a client has
// closed its own.
TEST(TavrinLinkApartments, SixteenClientsEachOpenTheirOwnAndTheNextIsToldWhyNoneIsLeft) {
  constexpr int kClients = 16;
  std::latch allOpen(kClients + 1), done(1);
  std::mutex lock;
  std::set<int32_t> serials;
  auto client = [&] {
    kx52_object* vna = nullptr;
    kx52_error error{};
    int32_t serial = 0;
    if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) == KX52_OK)
      TavrinLink_VNA_17R_FND(vna, &serial, &error);
    {
      const std::lock_guard<std::mutex> hold(lock);
      serials.insert(serial);
    }
    allOpen.count_down();
    done.wait();
    if (vna) kx52_release(vna);
  };
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) clients.emplace_back(client);
  int32_t late = -1, again = -1;
  std::string told;
  std::thread next([&] {
    kx52_object* vna = nullptr;
    kx52_error error{};
    ASSERT_EQ(kx52_create_object(TAVRINLINK_PROGID, &vna, &error), KX52_OK);
    allOpen.count_down();
    allOpen.wait();
    testing::internal::CaptureStderr();
    TavrinLink_VNA_17R_FND(vna, &late, &error);
    told = testing::internal::GetCapturedStderr();
    done.count_down();
    for (int tries = 0; tries < 100 && again <= 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      TavrinLink_VNA_17R_FND(vna, &again, &error);
    }
    kx52_release(vna);
  });
  next.join();
  for (std::thread& t : clients) t.join();
  std::set<int32_t> expected;
  for (int k = 0; k < kClients; ++k) expected.insert(101 + k);
  EXPECT_EQ(serials, expected);
  EXPECT_EQ(late, 0);
  EXPECT_NE(told.find("open by another client"), std::string::npos) << told;
  EXPECT_GE(again, 101);
}

// A presence probe before the first open opens the link itself: it answers
// the reply of the probe that answered, and the open that follows closes that
// handle and takes the first instrument, not the next free one.
TEST(TavrinLinkApartments, AProbeBeforeTheOpenAnswersAndLeavesNoHandleBehind) {
  std::string before, after;
  int32_t serial = 0;
  std::thread([&] {
    kx52_object* vna = nullptr;
    kx52_error error{};
    if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) != KX52_OK) return;
    char* text = nullptr;
    TavrinLink_VNA_17R_GetInfo(vna, "STAT", &text, &error);
    before = Text(vna, text);
    TavrinLink_VNA_17R_FND(vna, &serial, &error);
    TavrinLink_VNA_17R_GetInfo(vna, "STAT", &text, &error);
    after = Text(vna, text);
    TavrinLink_VNA_17R_CloseVNA(vna, &text, &error);
    kx52_free_text(vna, text);
    kx52_release(vna);
  }).join();
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, "E");
  EXPECT_EQ(before, after);
  EXPECT_EQ(serial, 101);
}

// ---------------------------------------------------------------------------
// The engine through the method functions, as a client drives an instrument.

namespace fs = std::filesystem;

// One object's methods with their answers as text.
class Vna {
 public:
  Vna() { EXPECT_EQ(kx52_create_object(TAVRINLINK_PROGID, &o_, &e_), KX52_OK) << e_.description; }
  ~Vna() { kx52_release(o_); }
  Vna(const Vna&) = delete;
  Vna& operator=(const Vna&) = delete;

  int32_t Fnd() {
    int32_t serial = 0;
    EXPECT_EQ(TavrinLink_VNA_17R_FND(o_, &serial, &e_), KX52_OK) << e_.description;
    return serial;
  }
  std::string Close() { return Answer(TavrinLink_VNA_17R_CloseVNA(o_, &t_, &e_)); }
  std::string InitVar() { return Answer(TavrinLink_VNA_17R_InitVar(o_, &t_, &e_)); }
  std::string Info(const char* key) { return Answer(TavrinLink_VNA_17R_GetInfo(o_, key, &t_, &e_)); }
  std::string Plan(double startMHz, double stepMHz, int16_t points) {
    const kx52_variant a = kx52_r8(startMHz), b = kx52_r8(stepMHz), n = kx52_i2(points),
                       level = kx52_r4(0), bw = kx52_i4(1000);
    return Answer(TavrinLink_VNA_17R_SetFreqPlan(o_, &a, &b, &n, &level, &bw, &t_, &e_));
  }
  std::string MeasCal(const char* kind, const char* standard) {
    return Answer(TavrinLink_VNA_17R_MeasCal(o_, kind, standard, &t_, &e_));
  }
  std::string AppCal(const char* kind) { return Answer(TavrinLink_VNA_17R_AppCal(o_, kind, &t_, &e_)); }
  // The one-path calibration: isolation and thru, then applied.
  void CalibrateS21() {
    EXPECT_EQ(MeasCal("S21", "ISOLATION"), "OK");
    EXPECT_EQ(MeasCal("S21", "THRU"), "OK");
    EXPECT_EQ(AppCal("S21"), "OK");
  }
  std::string Measure(const char* para) {
    const kx52_variant p = kx52_text(para);
    return Answer(TavrinLink_VNA_17R_Measure(o_, &p, &t_, &e_));
  }
  std::string Data(const char* para, const char* format, int16_t point = 0) {
    const kx52_variant p = kx52_text(para), f = kx52_text(format), n = kx52_i2(point);
    return Answer(TavrinLink_VNA_17R_GetData(o_, &p, &f, &n, &t_, &e_));
  }
  std::string Mem(const char* para, const char* format, int16_t point) {
    const kx52_variant p = kx52_text(para), f = kx52_text(format), n = kx52_i2(point);
    return Answer(TavrinLink_VNA_17R_GetMem(o_, &p, &f, &n, &t_, &e_));
  }
  std::string Enhance(const char* word, double value) {
    const kx52_variant w = kx52_text(word), k = kx52_r8(value);
    return Answer(TavrinLink_VNA_17R_SetEnhance(o_, &w, &k, &t_, &e_));
  }
  std::string Ref(const char* para, const kx52_variant& k) {
    const kx52_variant p = kx52_text(para);
    return Answer(TavrinLink_VNA_17R_SetRef(o_, &p, &k, &t_, &e_));
  }
  std::string SaveToMem(const char* para) {
    const kx52_variant p = kx52_text(para);
    return Answer(TavrinLink_VNA_17R_SaveToMem(o_, &p, &t_, &e_));
  }
  std::string MemMath(const char* para, const char* func) {
    const kx52_variant p = kx52_text(para), f = kx52_text(func);
    return Answer(TavrinLink_VNA_17R_AppMemMath(o_, &p, &f, &t_, &e_));
  }
  std::string SysZo(int16_t z) {
    const kx52_variant match = kx52_i2(0);
    return Answer(TavrinLink_VNA_17R_SetSysZo(o_, z, &match, &t_, &e_));
  }
  std::string SaveCal(const fs::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    return Answer(TavrinLink_VNA_17R_SaveCal(o_, &f, &t_, &e_));
  }
  std::string LoadCal(const fs::path& file) {
    const kx52_variant f = kx52_text(file.c_str());
    return Answer(TavrinLink_VNA_17R_LoadCal(o_, &f, &t_, &e_));
  }

 private:
  std::string Answer(int32_t rc) {
    EXPECT_EQ(rc, KX52_OK) << e_.description;
    if (rc != KX52_OK) return "(failed)";
    return Text(o_, t_);
  }
  kx52_object* o_ = nullptr;
  kx52_error e_{};
  char* t_ = nullptr;
};

// A client's waits (the open's pauses, its reads waiting for the simulator)
// hand the shared window thread to the other clients: three opens together
// take about one open's time, where one after another they took three, and
// a fourth client's short calls are answered meanwhile.
TEST(TavrinLinkApartments, OpensOfThreeClientsOverlapAndAnotherClientIsAnsweredMeanwhile) {
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  double single = 0;
  std::thread([&] {
    Vna vna;
    const Clock::time_point start = Clock::now();
    EXPECT_GT(vna.Fnd(), 100);
    single = since(start);
    vna.Close();
  }).join();
  ASSERT_GT(single, 0.2) << "an open waits on the instrument";

  std::latch ready(4);
  std::atomic<int> opening{3};
  std::set<int32_t> serials;
  std::mutex hold;
  double together = 0, slowestAnswer = 0;
  int answers = 0;
  auto opener = [&] {
    Vna vna;
    ready.arrive_and_wait();
    const int32_t serial = vna.Fnd();
    {
      const std::lock_guard<std::mutex> lock(hold);
      serials.insert(serial);
    }
    --opening;
    vna.Close();
  };
  std::thread watcher([&] {
    Vna vna;
    ready.arrive_and_wait();
    const Clock::time_point start = Clock::now();
    while (opening > 0) {
      const Clock::time_point asked = Clock::now();
      vna.Info("FREQPLAN");
      slowestAnswer = std::max(slowestAnswer, since(asked));
      ++answers;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    together = since(start);
  });
  std::thread a(opener), b(opener), c(opener);
  a.join();
  b.join();
  c.join();
  watcher.join();
  EXPECT_EQ(serials, (std::set<int32_t>{101, 102, 103}));
  // One after another would be three opens' time.
  EXPECT_LT(together, 2 * single) << "one open " << single << " s";
  // Held behind an open's pause it waited half a second or more.
  EXPECT_LT(slowestAnswer, single / 4) << "one open " << single << " s, " << answers << " answers";
}

// The numbers of an answer's comma-separated fields.
std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::stringstream in(text);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(std::strtod(field.c_str(), nullptr));
  return out;
}

// The values (every second field) of an all-points answer.
std::vector<double> Values(const std::string& text) {
  const std::vector<double> fields = Numbers(text);
  std::vector<double> v;
  for (size_t k = 1; k < fields.size(); k += 2) v.push_back(fields[k]);
  return v;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The group delay of every point computed afresh from the phases read, as
// the read-out defines it: the phase fall to each point over the step, the
// first point taking the second's.
std::vector<double> GroupDelayOf(const std::vector<double>& phaseDeg, double stepHz) {
  std::vector<double> gd(phaseDeg.size());
  for (size_t k = 1; k < phaseDeg.size(); ++k) {
    double d = phaseDeg[k - 1] - phaseDeg[k];
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    gd[k] = d / 57.295775 / (stepHz * 6.2831853);
  }
  if (gd.size() > 1) gd[0] = gd[1];
  return gd;
}

fs::path TempFolder(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("kx_tavrinlink_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// What a client reads back of a stored state: the smoothing, the smoothed
// data and the memory, one answer a line.
std::string ReadBack(Vna& vna) {
  std::string out = vna.Info("SMOOSET") + "\n";
  out += vna.Data("S21", "LOGMAG") + "\n";
  out += vna.Data("S21", "PHASE", 40) + "\n";
  for (int16_t n : {1, 5, 101}) out += vna.Mem("S21", "LOGMAG", n) + "\n";
  out += vna.Mem("S21", "PHASE", 7) + "\n";
  return out;
}

// Two read-backs field by field: texts equal, numbers within the 15
// significant digits that the file keeps of a Double.
void ExpectSameAnswers(const std::string& got, const std::string& want) {
  auto fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::string f;
    for (char c : text) {
      if (c == ',' || c == '\n') {
        out.push_back(f);
        f.clear();
      } else {
        f += c;
      }
    }
    out.push_back(f);
    return out;
  };
  const std::vector<std::string> g = fields(got), w = fields(want);
  ASSERT_EQ(g.size(), w.size()) << got << "\n" << want;
  for (size_t k = 0; k < g.size(); ++k) {
    char* end = nullptr;
    const double a = std::strtod(w[k].c_str(), &end);
    if (w[k].empty() || *end) {
      EXPECT_EQ(g[k], w[k]) << "field " << k;
      continue;
    }
    // Formats of values near 0 (dB, degrees) keep an absolute part.
    EXPECT_NEAR(std::strtod(g[k].c_str(), nullptr), a, 1e-10 + std::abs(a) * 1e-12)
        << "field " << k;
  }
}

// The loading half of the test below, run as a process of its own.
TEST(TavrinLinkCalFileOtherProcess, LoadsAndAnswers) {
  const char* file = std::getenv("KX_TEST_LOAD_CAL");
  const char* answers = std::getenv("KX_TEST_ANSWERS");
  if (!file || !answers) GTEST_SKIP() << "run by SavedStateAnswersTheSameInANewProcess";
  Vna vna;
  ASSERT_GT(vna.Fnd(), 0);
  ASSERT_EQ(vna.LoadCal(file), "OK");
  std::ofstream(answers, std::ios::binary) << ReadBack(vna);
  EXPECT_EQ(vna.Close(), "OK");
}

// Smoothing, averages and a memory trace stored with the calibration: a new
// process that loads the file answers as the saving client did.
TEST(TavrinLinkCalFile, SavedStateAnswersTheSameInANewProcess) {
  const fs::path dir = TempFolder("calfile");
  Vna vna;
  ASSERT_GT(vna.Fnd(), 0);
  ASSERT_EQ(vna.Plan(100, 10, 101), "OK");
  vna.CalibrateS21();
  ASSERT_EQ(vna.Enhance("AVER", 2), "OK");
  ASSERT_EQ(vna.Measure("S21"), "OK");
  const std::string unsmoothed = vna.Data("S21", "LOGMAG");
  ASSERT_EQ(vna.SaveToMem("S21"), "OK");
  ASSERT_EQ(vna.Enhance("SMOO", 5), "OK");
  const std::string saved = ReadBack(vna);
  EXPECT_NE(vna.Data("S21", "LOGMAG"), unsmoothed);  // the smoothing shows in the data
  EXPECT_EQ(saved.find("No Memory"), std::string::npos) << saved;
  ASSERT_EQ(vna.SaveCal(dir / "state.cal"), "OK");
  EXPECT_EQ(vna.Close(), "OK");

  const fs::path answers = dir / "answers.txt";
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command = "KX_TEST_LOAD_CAL='" + (dir / "state.cal").string() +
                              "' KX_TEST_ANSWERS='" + answers.string() + "' '" + self +
                              "' --gtest_filter=TavrinLinkCalFileOtherProcess.* > '" +
                              (dir / "child.log").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir / "child.log").rdbuf();
  std::stringstream loaded;
  loaded << std::ifstream(answers, std::ios::binary).rdbuf();
  ExpectSameAnswers(loaded.str(), saved);
  fs::remove_all(dir);
}

// The group-delay and time-domain read-outs after each change of the traces
// equal a computation afresh: the group delay from the phases read, the
// time domain recomputed after another parameter took the transform's work.
class DerivedReadouts : public ::testing::Test {
 protected:
  static constexpr double kStepHz = 1e6;
  void SetUp() override {
    ASSERT_GT(vna.Fnd(), 0);
    ASSERT_EQ(vna.Enhance("SMOO", 0), "OK");
    ASSERT_EQ(vna.Plan(100, 1, 1024), "OK");  // the time domain's 1024 points
    vna.CalibrateS21();
  }
  void TearDown() override { EXPECT_EQ(vna.Close(), "OK"); }
  // An S21 trace measured through an extension of `metres`: a delay the
  // next read-outs must show.
  void MeasureThrough(double metres) {
    ASSERT_EQ(vna.Ref("S21", kx52_r8(metres)), "0");
    ASSERT_EQ(vna.Measure("S21"), "OK");
    ReadDerived();
  }
  // Reads both read-outs, which fills their caches.
  void ReadDerived() {
    vna.Data("S21", "GD");
    vna.Data("S21", "TD");
  }
  void ExpectFresh(const char* after) {
    SCOPED_TRACE(after);
    const std::vector<double> gd = Values(vna.Data("S21", "GD"));
    const std::vector<double> fresh = GroupDelayOf(Values(vna.Data("S21", "PHASE")), kStepHz);
    ASSERT_EQ(gd.size(), 1024u);
    ASSERT_EQ(fresh.size(), 1024u);
    // The phases are read with the 7 digits of their single precision: a
    // difference within 2e-5 degrees is 5.6e-14 s over the 1 MHz step.
    for (size_t k = 0; k < gd.size(); k += 37) EXPECT_NEAR(gd[k], fresh[k], 1e-13) << "point " << k + 1;
    const std::string td = vna.Data("S21", "TD");
    EXPECT_EQ(td.find("Error"), std::string::npos);
    vna.Data("S11", "TD", 1);  // the transform's work areas go to S11
    EXPECT_EQ(td, vna.Data("S21", "TD"));
  }
  Vna vna;
};

TEST_F(DerivedReadouts, FollowEveryChangeOfTheTraces) {
  const fs::path dir = TempFolder("derived");
  MeasureThrough(0.1);
  ASSERT_EQ(vna.SaveCal(dir / "a.cal"), "OK");
  MeasureThrough(-0.2);
  ASSERT_EQ(vna.LoadCal(dir / "a.cal"), "OK");
  ExpectFresh("LoadCal");

  ASSERT_EQ(vna.SaveToMem("S21"), "OK");
  MeasureThrough(0.3);
  ASSERT_EQ(vna.MemMath("S21", "/"), "OK");
  ExpectFresh("memory math");
  const std::vector<double> memPhase = {Numbers(vna.Mem("S21", "PHASE", 10))[1],
                                        Numbers(vna.Mem("S21", "PHASE", 11))[1]};
  EXPECT_NEAR(Numbers(vna.Mem("S21", "GD", 11))[1], GroupDelayOf(memPhase, kStepHz)[1], 1e-13);

  ReadDerived();
  ASSERT_EQ(vna.SysZo(75), "OK");
  ExpectFresh("system impedance");

  ReadDerived();
  ASSERT_EQ(vna.InitVar(), "OK");
  ASSERT_EQ(vna.Plan(100, 1, 1024), "OK");
  ExpectFresh("InitVar");
  fs::remove_all(dir);
}

// A stored calibration whose transmission tracking carries a line of known
// delay: the measured S21 of the thru then shows that line, with no
// extension stored. The tracking is multiplied by the line and the isolation
// goes to 0.
void AddLineToTracking(const fs::path& file, double startHz, double stepHz, double delayS) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("\"[errorterms]\"", 0) != 0) ++at;
  ASSERT_LT(at, lines.size());
  for (size_t n = 0; n < 101; ++n) {
    // Per point nine lines: ED, ERT, ES, EX, ETT, then the traces.
    std::string& ex = lines[at + 1 + 9 * n + 3];
    std::string& ett = lines[at + 1 + 9 * n + 4];
    const std::vector<double> v = Numbers(ett);
    ASSERT_EQ(v.size(), 2u) << ett;
    ex = "0,0\r";
    const double w = 2 * std::numbers::pi * (startHz + stepHz * static_cast<double>(n)) * delayS;
    const double re = v[0] * std::cos(w) - v[1] * std::sin(w);
    const double im = v[0] * std::sin(w) + v[1] * std::cos(w);
    char text[80];
    std::snprintf(text, sizeof text, "%.17G,%.17G\r", re, im);
    ett = text;
  }
  std::ofstream out(file, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
}

// AUTO extends the reference plane so that the line's delay is cancelled,
// whatever the dielectric; the length answered is the physical one.
TEST(TavrinLinkAutoReference, CancelsTheMeasuredDelayForAnyDielectric) {
  constexpr double kDelay = 2e-9, kC = 299792458;
  const fs::path dir = TempFolder("autoref");
  for (double er : {1.0, 2.5}) {
    SCOPED_TRACE(er);
    Vna vna;
    ASSERT_GT(vna.Fnd(), 0);
    ASSERT_EQ(vna.Enhance("SMOO", 0), "OK");
    ASSERT_EQ(vna.Plan(100, 10, 101), "OK");
    vna.CalibrateS21();
    ASSERT_EQ(vna.SaveCal(dir / "thru.cal"), "OK");
    AddLineToTracking(dir / "thru.cal", 100e6, 10e6, kDelay);
    ASSERT_EQ(vna.LoadCal(dir / "thru.cal"), "OK");
    ASSERT_EQ(vna.Info("ERRFLAG"), "OK");  // the file was read to its end
    ASSERT_EQ(vna.Enhance("EFFD", er), "OK");
    ASSERT_EQ(vna.Measure("S21"), "OK");
    const double measured = Mean(Values(vna.Data("S21", "GD")));
    ASSERT_NEAR(measured, kDelay, 2e-12);

    const std::string length = vna.Ref("S21", kx52_text("AUTO"));
    // The physical length of a line of the measured delay: c times the delay
    // times the velocity factor 1/sqrt(er).
    EXPECT_NEAR(std::strtod(length.c_str(), nullptr), measured * kC / std::sqrt(er),
                1e-6 * measured * kC)
        << length;
    EXPECT_EQ(vna.Ref("S21", kx52_text("?")), length);
    ASSERT_EQ(vna.Measure("S21"), "OK");
    EXPECT_LT(std::abs(Mean(Values(vna.Data("S21", "GD")))), 1e-12);
    EXPECT_EQ(vna.Close(), "OK");
  }
  fs::remove_all(dir);
}

// One object driven by three client threads in turn: the calls run in the
// object's apartment, so it calibrates and measures as from one thread.
TEST(TavrinLinkApartments, OneObjectFromThreeThreadsAnswersAsFromOne) {
  using Step = std::function<std::string(Vna&)>;
  const std::vector<Step> steps = {
      [](Vna& v) { return std::to_string(v.Fnd() > 0); },
      [](Vna& v) { return v.Enhance("SMOO", 0); },
      [](Vna& v) { return v.Plan(100, 10, 101); },
      [](Vna& v) { return v.MeasCal("S21", "ISOLATION"); },
      [](Vna& v) { return v.MeasCal("S21", "THRU"); },
      [](Vna& v) { return v.AppCal("S21"); },
      [](Vna& v) { return v.Measure("S21"); },
      [](Vna& v) { return v.Info("FREQPLAN"); },
      [](Vna& v) { return v.Info("CALTYPE"); },
      [](Vna& v) {
        // Every point corrected (the values are the simulator's noise).
        const std::string data = v.Data("S21", "LOGMAG");
        if (data.find("Error") != std::string::npos) return data;
        return std::to_string(Values(data).size()) + " points";
      },
      [](Vna& v) { return v.Close(); },
  };
  auto one = std::make_unique<std::vector<std::string>>();
  std::thread([&] {
    Vna v;
    for (const Step& s : steps) one->push_back(s(v));
  }).join();

  std::vector<std::string> three(steps.size());
  {
    auto vna = std::make_unique<Vna>();
    std::mutex m;
    std::condition_variable turn;
    size_t next = 0;
    auto client = [&](size_t k) {
      for (size_t i = k; i < steps.size(); i += 3) {
        std::unique_lock<std::mutex> hold(m);
        turn.wait(hold, [&] { return next == i; });
        hold.unlock();
        three[i] = steps[i](*vna);
        hold.lock();
        ++next;
        turn.notify_all();
      }
    };
    std::thread a(client, 0), b(client, 1), c(client, 2);
    a.join();
    b.join();
    c.join();
  }
  EXPECT_EQ(three, *one);
  EXPECT_EQ(one->front(), "1");
  EXPECT_EQ(one->at(6), "OK");
  EXPECT_EQ(one->at(9), "101 points");
}

// ---------------------------------------------------------------------------
// A device under test that is not a thru (KX52_SIM_DUT=attenuator, a matched
// 10 dB pad): each calibration step measures its standard, and once the step
// is over the pad stands between the ports again, so Measure reads the pad.

class TavrinLinkOnAttenuator : public ::testing::Test {
 protected:
  static constexpr double kStartMHz = 100, kStepMHz = 50;
  static constexpr int16_t kPoints = 21;
  static constexpr double kPad = 0.31622776601683794;  // |S21| of 10 dB
  void SetUp() override {
    const char* dut = std::getenv("KX52_SIM_DUT");
    if (!dut || std::string(dut) != "attenuator")
      GTEST_SKIP() << "run with KX52_SIM_DUT=attenuator (its own CTest entry)";
    ASSERT_GT(vna.Fnd(), 0);
    ASSERT_EQ(vna.Enhance("SMOO", 0), "OK");
    ASSERT_EQ(vna.Plan(kStartMHz, kStepMHz, kPoints), "OK");
  }
  static double FrequencyHz(size_t k) { return (kStartMHz + kStepMHz * static_cast<double>(k)) * 1e6; }
  static simulator::TwelveTerm Terms(size_t k) {
    return simulator::ToTwelveTerm(simulator::FactoryErrorModel().at(FrequencyHz(k)));
  }
  // A reading's noise as a share of the unit ratio: 6 sigma of the 1 kHz
  // bandwidth's receiver noise on a reference that reads 0.8.
  static double Noise() { return 6 * simulator::ReceiverNoiseRms(1000) / 0.8; }

  // A response calibration leaves the source and load match uncorrected:
  // the pad (S11 = S22 = 0, S21 = S12 = a) reads
  // a (1 - ESF ELF) / (1 - ESF ELF a^2) against the thru, within the
  // leakage and noise of both readings.
  void ExpectPadTransmission(const char* after) {
    SCOPED_TRACE(after);
    ASSERT_EQ(vna.Measure("S21"), "OK");
    const std::vector<double> dB = Values(vna.Data("S21", "LOGMAG"));
    ASSERT_EQ(dB.size(), static_cast<size_t>(kPoints));
    for (size_t k = 0; k < dB.size(); ++k) {
      const simulator::TwelveTerm t = Terms(k);
      const std::complex<double> x = t.esf * t.elf;
      const double expected = 20 * std::log10(std::abs(kPad * (1.0 - x) / (1.0 - x * kPad * kPad)));
      const double floor = 2 * (std::abs(t.exf) + Noise()) / (kPad * std::abs(t.etf));
      EXPECT_NEAR(dB[k], expected, 20 * std::log10(1 + floor)) << FrequencyHz(k) / 1e6 << " MHz";
    }
  }
  Vna vna;
};

TEST_F(TavrinLinkOnAttenuator, MeasureReadsThePadAfterEveryTransmissionStep) {
  ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
  ASSERT_EQ(vna.AppCal("S21"), "OK");
  ExpectPadTransmission("through");
  // The isolation step terminates both ports; once it is over the pad, not
  // the leakage it measured, is what Measure reads.
  ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
  ASSERT_EQ(vna.MeasCal("S21", "ISOLATION"), "OK");
  ASSERT_EQ(vna.AppCal("S21"), "OK");
  ExpectPadTransmission("isolation after the through");
  EXPECT_EQ(vna.Close(), "OK");
}

TEST_F(TavrinLinkOnAttenuator, OnePortStepsMeasureTheirStandardsAndMeasureThePad) {
  ASSERT_EQ(vna.MeasCal("S11", "LOAD"), "OK");
  ASSERT_EQ(vna.MeasCal("S11", "SHORT"), "OK");
  ASSERT_EQ(vna.MeasCal("S11", "OPEN"), "OK");
  ASSERT_EQ(vna.AppCal("S11"), "OK");
  ASSERT_EQ(vna.Measure("S11"), "OK");
  const std::vector<double> dB = Values(vna.Data("S11", "LOGMAG"));
  ASSERT_EQ(dB.size(), static_cast<size_t>(kPoints));
  for (size_t k = 0; k < dB.size(); ++k) {
    // The bench's kit is the built-in one the calibration models, so the
    // corrected reading is the pad's input as port 2's match terminates it,
    // a^2 ELF, within the noise of the reading and of the three standards.
    const double bound = kPad * kPad * std::abs(Terms(k).elf) + 4 * Noise();
    EXPECT_LT(dB[k], 20 * std::log10(bound)) << FrequencyHz(k) / 1e6 << " MHz";
  }
  EXPECT_EQ(vna.Close(), "OK");
}

}  // namespace
