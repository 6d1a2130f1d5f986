// Walks of Tavrin's windows in sim mode and in demo mode: seeded random
// users give every command of the walker's tables (tests/walker/walker.h) in
// every state it may be given in, and the invariants must hold after each
// step. Each run of the program is a process of its own (this executable,
// WalkerRun.OneRun): File > Exit and the next start are a real end and a
// real start on the same data folder.
//
// A failure names the seed and the steps: KX_WALK_SEED=<seed>
// KX_WALK_STEPS=<steps> replays the walk up to its failing step (the same
// seed takes the same steps for any step count). scripts/walk runs many
// seeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/tavrin/device_choice.h"
#include "tests/walker/walker.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name, const std::string& otherwise = {}) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct RunOutcome {
  std::string end;  // "ended", "steps", "learned", "failure", or what killed it
  int stepsAfter = 0;
  std::string text;
};

// One run of the program in a process of its own, bounded in wall time (a
// run that stops taking steps hangs outside every event run).
RunOutcome RunProgram(const std::string& mode, uint64_t seed, int run, int firstStep, int steps,
                      const fs::path& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("KX_WALK_", 0) == 0 || v.rfind("KX52_DEVICE=", 0) == 0 ||
        v.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
        v.rfind("KX52_DATA_DIR=", 0) == 0 || v.rfind("KX52_SIM_DUT=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("KX_WALK_RUN_CHILD=1");
  env.push_back("KX_WALK_MODE=" + mode);
  env.push_back("KX_WALK_SEED=" + std::to_string(seed));
  env.push_back("KX_WALK_RUN=" + std::to_string(run));
  env.push_back("KX_WALK_FIRST_STEP=" + std::to_string(firstStep));
  env.push_back("KX_WALK_STEPS=" + std::to_string(steps));
  env.push_back("KX_WALK_DIR=" + dir.string());
  if (!Env("KX_WALK_LEARN").empty()) env.push_back("KX_WALK_LEARN=1");
  // The smallest screen the program supports.
  const fs::path screen = dir / "screen.json";
  std::ofstream(screen) << R"({"screens": [{"name": "walk", "x": 0, "y": 0, "width": 1024, )"
                           R"("height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  // KX_WALK_PLATFORM=xcb runs the program on an X server (Xvfb), to watch.
  env.push_back(Env("KX_WALK_PLATFORM").empty()
                    ? "QT_QPA_PLATFORM=offscreen:configfile=" + screen.string()
                    : "QT_QPA_PLATFORM=" + Env("KX_WALK_PLATFORM"));
  env.push_back("KX52_DEVICE=" + mode);
  env.push_back("KX52_DATA_DIR=" + (dir / "data").string());
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);

  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=WalkerRun.OneRun";
  std::string brief = "--gtest_brief=1";
  char* argv[] = {self.data(), filter.data(), brief.data(), nullptr};
  const fs::path log = dir / ("run" + std::to_string(run) + ".log");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  RunOutcome out;
  if (spawned != 0) {
    out.end = "not started";
    return out;
  }
  // The steps file grows while the run takes steps.
  const auto limit = std::chrono::seconds(std::stoi(Env("KX_WALK_STALL_SECONDS", "120")));
  auto lastGrowth = std::chrono::steady_clock::now();
  std::uintmax_t lastSize = 0;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(walker::StepsFile(dir), ec);
    if (!ec && size != lastSize) {
      lastSize = size;
      lastGrowth = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() - lastGrowth > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      out.end = "hang";
      out.text = "the run took no step for " + std::to_string(limit.count()) + " s of wall time\n";
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<std::string> result = Lines(ReadAll(walker::ResultFile(dir, run)));
  if (result.size() >= 2) {
    out.end = result[0];
    out.stepsAfter = std::stoi(result[1]);
    for (size_t i = 2; i < result.size(); ++i) out.text += result[i] + "\n";
  }
  if (WIFSIGNALED(status)) {
    out.end = "crash";
    out.text = "the run died of signal " + std::to_string(WTERMSIG(status)) + "\n" + out.text;
  } else if (out.end.empty()) {
    out.end = "no result";
    out.text = "the run exited with " + std::to_string(WEXITSTATUS(status)) + " and no result\n";
  }
  return out;
}

// A walk: runs of the program one after another on one data folder until
// the steps are used up or one fails.
void Walk(const std::string& mode, uint64_t defaultSeed, int defaultSteps) {
  const uint64_t seed = std::stoull(Env("KX_WALK_SEED", std::to_string(defaultSeed)));
  const int steps = std::stoi(Env("KX_WALK_STEPS", std::to_string(defaultSteps)));
  const fs::path dir =
      Env("KX_WALK_KEEP").empty()
          ? fs::temp_directory_path() / ("kx_walk_" + mode + "_" + std::to_string(getpid()))
          : fs::path(Env("KX_WALK_KEEP")) / (mode + "_" + std::to_string(seed));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  int step = 0;
  int run = 0;
  RunOutcome last;
  bool failed = false;
  while (step < steps && run < 200) {
    last = RunProgram(mode, seed, run, step, steps, dir);
    failed = last.end != "ended" && last.end != "steps" && last.end != "learned";
    step = std::max(last.stepsAfter, step + 1);
    if (failed) break;
    ++run;
  }
  std::cout << "walk " << mode << " seed " << seed << ": " << step << " steps in "
            << run + (failed ? 1 : 0) << " runs of the program\n";
  if (failed) {
    const std::vector<std::string> taken = Lines(ReadAll(walker::StepsFile(dir)));
    std::ostringstream report;
    report << "WALK FAILED: mode " << mode << ", seed " << seed << ", " << last.end << " in run "
           << run << "\n"
           << last.text << "replay: KX_WALK_SEED=" << seed
           << " KX_WALK_STEPS=" << (taken.empty() ? 1 : std::stoi(taken.back()) + 1)
           << " tests/walker/test_walker --gtest_filter=Walker." << (mode == "sim" ? "Sim" : "Demo")
           << "Mode\nthe walk's folder (steps.txt, the data folder, failure-run" << run
           << ".png, the main window at the failure): " << dir.string()
           << "\nsteps (step, run, where, what):\n";
    const size_t from = taken.size() > 80 ? taken.size() - 80 : 0;
    if (from > 0) report << "  ... " << from << " steps before\n";
    for (size_t i = from; i < taken.size(); ++i) report << "  " << taken[i] << "\n";
    const std::string log = ReadAll(dir / ("run" + std::to_string(run) + ".log"));
    if (!log.empty()) report << "the run's output:\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ADD_FAILURE() << report.str();
  }
  // A learning walk lists the messages no table row knows.
  if (!Env("KX_WALK_LEARN").empty()) {
    std::set<std::string> unknown;
    for (int k = 0; k <= run; ++k)
      for (const std::string& line : Lines(ReadAll(dir / ("run" + std::to_string(k) + ".log"))))
        if (line.rfind("WALKER unknown message: ", 0) == 0) unknown.insert(line.substr(24));
    for (const std::string& m : unknown) std::cout << "unknown message: " << m << "\n";
  }
  if (!failed && Env("KX_WALK_KEEP").empty()) fs::remove_all(dir);
}

// Bounded walks for CI, a few seeds in each mode (or the one KX_WALK_SEED
// names); scripts/walk runs long ones.
// KX_WALK_CI_SEEDS takes the first few of them only (the sanitizer pass,
// whose runs take some eight times as long, walks one a mode).
void Walks(const std::string& mode, std::initializer_list<uint64_t> seeds, int steps) {
  if (!Env("KX_WALK_SEED").empty()) return Walk(mode, 0, steps);
  const size_t count = std::stoul(Env("KX_WALK_CI_SEEDS", std::to_string(seeds.size())));
  size_t k = 0;
  for (uint64_t seed : seeds)
    if (k++ < count) Walk(mode, seed, steps);
}
TEST(Walker, SimMode) { Walks("sim", {2, 3, 4}, 400); }
TEST(Walker, DemoMode) { Walks("demo", {2, 3, 4}, 400); }

// One run of the program, started by a walk.
TEST(WalkerRun, OneRun) {
  if (Env("KX_WALK_RUN_CHILD").empty()) GTEST_SKIP() << "started by a walk only";
  walker::Options o;
  o.seed = std::stoull(Env("KX_WALK_SEED"));
  o.run = std::stoi(Env("KX_WALK_RUN"));
  o.firstStep = std::stoi(Env("KX_WALK_FIRST_STEP"));
  o.steps = std::stoi(Env("KX_WALK_STEPS"));
  o.demo = Env("KX_WALK_MODE") == "demo";
  o.learn = !Env("KX_WALK_LEARN").empty();
  o.outDir = Env("KX_WALK_DIR");
  kxtest::App();
  tavrin::InstallDeviceFromEnvironment();
  static walker::Walker& w = *new walker::Walker(o);  // the program's end exits under it
  w.Run();
  std::fflush(nullptr);
  std::_Exit(0);
}

// ------------------------------------------------------------ the tables

class WalkerTables : public ::testing::Test {
 protected:
  void SetUp() override {
    kxtest::App();
    form = std::make_unique<Form1>();
  }
  void TearDown() override { form.reset(); }
  std::unique_ptr<Form1> form;
};

// A menu entry the program gains fails here until the walker's table gives
// it the states it may be chosen in.
TEST_F(WalkerTables, EveryMenuEntryIsACommand) {
  std::set<std::string> entries;
  for (const windows::Entry& e : windows::WindowRegistry().Entries()) {
    entries.insert(e.name);
    bool known = false;
    for (const walker::Command& c : walker::kMenuCommands) known = known || e.name == c.name;
    EXPECT_TRUE(known) << "menu entry " << e.name << " (\"" << e.caption << "\")";
  }
  for (const walker::Command& c : walker::kMenuCommands)
    EXPECT_TRUE(entries.count(c.name)) << c.name << " is no menu entry";
}

TEST_F(WalkerTables, EveryButtonAndOptionOfTheMainWindowIsACommand) {
  std::set<std::string> controls;
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
    if (b->window() != form.get() || walker::QtOwn(*b)) continue;
    const std::string name = b->objectName().toStdString();
    controls.insert(name);
    bool known = false;
    for (const walker::Command& c : walker::kMainControls) known = known || name == c.name;
    EXPECT_TRUE(known) << "control " << name << " (\"" << b->text().toStdString() << "\")";
  }
  for (const walker::Command& c : walker::kMainControls)
    EXPECT_TRUE(controls.count(c.name)) << c.name << " is no control of the main window";
}

TEST_F(WalkerTables, EveryRegisteredWindowIsKnown) {
  windows::WindowRegistry().ForEachWindow([](const windows::Window& w, QWidget&) {
    bool known = false;
    for (const walker::KnownWindow& k : walker::kKnownWindows) known = known || w.name == k.name;
    EXPECT_TRUE(known) << "window " << w.name;
  });
}

}  // namespace
