// The installed tree: cmake --install into a user's prefix puts every file
// under it where a Linux user's system looks for it (into a system prefix,
// under a temporary DESTDIR, the udev rule where udev reads it), the
// installed program finds its shipped data from there, the example clients
// build and measure through it, and the udev rule grants exactly the USB ids
// the libftdi1 back end opens, and the usbtmc nodes of the power sensors.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ftdi_ids.h"
#include "simulator/circuits.h"
#include "simulator/operator.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A cached variable of the build being installed.
std::string CacheValue(const std::string& name) {
  const std::regex line("^" + name + ":[A-Z]+=(.*)$");
  std::ifstream in(fs::path(KX_BINARY_DIR) / "CMakeCache.txt");
  std::smatch m;
  for (std::string s; std::getline(in, s);)
    if (std::regex_match(s, m, line)) return m[1];
  return {};
}

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

ToolRun RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  ToolRun r;
  if (!p.waitForStarted(10000) || !p.waitForFinished(300000)) {
    r.output = "did not run: " + p.errorString().toStdString();
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = p.readAll().toStdString();
  return r;
}

// The shipped files of a data tree, by relative path, with their sizes;
// the build's dot-file stamps are not shipped.
std::map<std::string, uintmax_t> DataFiles(const fs::path& root) {
  std::map<std::string, uintmax_t> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.front() != '.')
      files[fs::relative(e.path(), root).string()] = e.file_size();
  }
  return files;
}

// What one cmake --install run wrote: the files of its manifest.
struct InstallRun {
  ToolRun tool;
  std::vector<fs::path> files;
};

// cmake --install of the build under test, with --prefix (and DESTDIR when
// given); the manifest is read before another run replaces it.
InstallRun Install(const fs::path& prefix, const fs::path& destdir = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DESTDIR");
  if (!destdir.empty()) env.insert("DESTDIR", QString::fromStdString(destdir.string()));
  InstallRun run;
  run.tool = RunTool(CMAKE_PROGRAM, {"--install", KX_BINARY_DIR, "--prefix", QString::fromStdString(prefix.string())},
                     env);
  std::ifstream manifest(fs::path(KX_BINARY_DIR) / "install_manifest.txt");
  for (std::string line; std::getline(manifest, line);)
    if (!line.empty()) run.files.emplace_back(line);
  return run;
}

// The first line of a text file that starts with `key`, without the key.
std::string LineAfter(const fs::path& file, const std::string& key) {
  std::istringstream text(ReadText(file));
  for (std::string line; std::getline(text, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "<no " + key + " line>";
}

// Installed into a user's own prefix, as a user without root does: every
// file lands under it, none in the system's folders.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    prefix_ = fs::path(dir_->path().toStdString()) / "home" / ".local";
    const InstallRun run = Install(prefix_);
    ASSERT_EQ(run.tool.exitCode, 0) << run.tool.output;
    files_ = run.files;
    output_ = run.tool.output;
    libdir_ = prefix_ / CacheValue("CMAKE_INSTALL_LIBDIR");
    rules_ = prefix_ / "lib/udev/rules.d/60-kx52-86-17r.rules";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline fs::path rules_;
  static inline fs::path prefix_, libdir_;
  static inline std::vector<fs::path> files_;
  static inline std::string output_;
};

TEST_F(Installed, NothingIsWrittenOutsideTheUsersPrefix) {
  ASSERT_FALSE(files_.empty());
  const std::string under = prefix_.string() + "/";
  for (const fs::path& f : files_) EXPECT_EQ(f.string().rfind(under, 0), 0u) << f;
}

// Where the prefix decides: udev reads /usr/lib/udev/rules.d and
// /etc/udev/rules.d, never a rules folder under /usr/local or a user's
// prefix, and the pkg-config files name the prefix they were installed
// under, whatever prefix the build was configured with.
TEST_F(Installed, UdevRuleAndPkgConfigFilesFollowThePrefixOfTheInstall) {
  if (!CacheValue("KX_UDEV_RULES_DESTINATION").empty()) GTEST_SKIP() << "the build names its own udev folder";
  const fs::path user = prefix_;
  const fs::path destdir = fs::path(dir_->path().toStdString()) / "system";
  struct Case {
    fs::path prefix;
    fs::path destdir;
    fs::path rules;  // where the rule lands
  };
  const std::vector<Case> cases = {
      {"/usr", destdir, destdir / "usr/lib/udev/rules.d"},
      {"/usr/local", destdir, destdir / "etc/udev/rules.d"},
      {user, {}, user / "lib/udev/rules.d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.string());
    fs::remove_all(destdir);
    const InstallRun run = c.destdir.empty() ? InstallRun{{0, output_}, files_} : Install(c.prefix, c.destdir);
    ASSERT_EQ(run.tool.exitCode, 0) << run.tool.output;
    EXPECT_TRUE(fs::is_regular_file(c.rules / "60-kx52-86-17r.rules"));
    const fs::path root = c.destdir.empty() ? c.prefix : c.destdir / c.prefix.relative_path();
    const fs::path pcdir = root / CacheValue("CMAKE_INSTALL_LIBDIR") / "pkgconfig";
    for (const char* pc : {"tavrinlink.pc", "synthan.pc"}) {
      EXPECT_EQ(LineAfter(pcdir / pc, "prefix="), c.prefix.string()) << pc;
      // pkg-config's own reading: the headers where the install put them.
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("PKG_CONFIG_PATH", QString::fromStdString(pcdir.string()));
      env.insert("PKG_CONFIG_ALLOW_SYSTEM_CFLAGS", "1");
      if (!c.destdir.empty()) env.insert("PKG_CONFIG_SYSROOT_DIR", QString::fromStdString(c.destdir.string()));
      const ToolRun flags = RunTool("pkg-config", {"--cflags", fs::path(pc).stem().c_str()}, env);
      ASSERT_EQ(flags.exitCode, 0) << flags.output;
      const std::string include = QString::fromStdString(flags.output).trimmed().toStdString();
      ASSERT_EQ(include.rfind("-I", 0), 0u) << include;
      EXPECT_TRUE(fs::is_regular_file(fs::path(include.substr(2)) / "kx52/tavrinlink.h")) << include;
    }
    // In a system prefix the rule is in force; elsewhere the install says
    // how to enable it.
    const bool system = c.prefix == "/usr" || c.prefix == "/usr/local";
    EXPECT_EQ(run.tool.output.find("/etc/udev/rules.d/ &&") != std::string::npos, !system) << run.tool.output;
  }
}

TEST_F(Installed, EveryPartLandsWhereTheSystemLooksForIt) {
  const std::vector<fs::path> files = {
      prefix_ / "bin/tavrin",
      prefix_ / "bin/kx52-regsvr",
      libdir_ / "libTavrinLink.so",
      libdir_ / "libSynthan.so",
      libdir_ / "pkgconfig/tavrinlink.pc",
      libdir_ / "pkgconfig/synthan.pc",
      prefix_ / "include/kx52/automation.h",
      prefix_ / "include/kx52/tavrinlink.h",
      prefix_ / "share/applications/tavrin.desktop",
      prefix_ / "share/icons/hicolor/scalable/apps/tavrin.svg",
      rules_,
  };
  for (const fs::path& f : files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  for (const char* exe : {"bin/tavrin", "bin/kx52-regsvr"})
    EXPECT_NE(fs::status(prefix_ / exe).permissions() & fs::perms::owner_exec, fs::perms::none) << exe;
}

TEST_F(Installed, ShippedDataIsTheBuildsWholeDataTree) {
  const auto built = DataFiles(fs::path(KX_BINARY_DIR) / "data");
  ASSERT_TRUE(built.count("Support/SimFacCal.cal")) << "the build wrote no demo data";
  EXPECT_EQ(DataFiles(prefix_ / "share/kx52-86-17r/data"), built);
}

// The installed program, started in demo mode with an empty data folder,
// copies its shipped files there: it found them from its own installed
// location (the build tree is out of its reach from the DESTDIR).
TEST_F(Installed, ProgramFindsItsShippedDataFromTheInstalledLocation) {
  const fs::path data = fs::path(dir_->path().toStdString()) / "userdata";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KX52_DEVICE", "demo");
  env.insert("KX52_DATA_DIR", QString::fromStdString(data.string()));
  env.insert("HOME", dir_->path());
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QString::fromStdString((prefix_ / "bin/tavrin").string()), {});
  ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

  const auto shipped = DataFiles(prefix_ / "share/kx52-86-17r/data");
  auto copied = [&] {
    std::error_code ec;
    for (const auto& [name, size] : shipped)
      if (!fs::is_regular_file(data / name, ec) || fs::file_size(data / name, ec) != size) return false;
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!copied() && program.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool done = copied();
  const bool stillRunning = program.state() == QProcess::Running;
  program.kill();
  program.waitForFinished();
  EXPECT_TRUE(done) << program.readAll().toStdString();
  EXPECT_TRUE(stillRunning) << "the program ended: " << program.readAll().toStdString();
}

// udev's rule syntax, checked by our own reader: comma-separated KEY op
// "value" pairs, match keys with == or !=, assignment keys with = += -= :=.
TEST_F(Installed, UdevRuleGrantsTheLoggedInUserTheAnalyserAndTheUsbtmcNodes) {
  const std::regex pair(R"re(\s*([A-Z_]+)(\{[A-Za-z0-9_]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*)re");
  const std::set<std::string> matchKeys = {"SUBSYSTEM", "ENV", "ATTRS", "ACTION", "KERNEL"};
  const std::set<std::string> assignKeys = {"TAG", "MODE", "GROUP"};
  std::set<std::pair<int, int>> granted;
  int usbtmcRules = 0;
  std::istringstream rules(ReadText(rules_));
  for (std::string line; std::getline(rules, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::map<std::string, std::string> matches;
    bool uaccess = false;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(field, m, pair)) << "not KEY op \"value\": " << field;
      const std::string key = m[1], op = m[3];
      const bool isMatch = op == "==" || op == "!=";
      ASSERT_TRUE(isMatch ? matchKeys.count(key) : assignKeys.count(key)) << key << op << " in " << line;
      if (isMatch) matches[key + m[2].str()] = m[4];
      if (key == "TAG" && op == "+=" && m[4] == "uaccess") uaccess = true;
    }
    EXPECT_TRUE(uaccess) << line;
    if (matches["SUBSYSTEM"] == "usbmisc") {
      // The power sensors' nodes as the kernel names them, and nothing else
      // of that class (hiddev, ...).
      const std::string kernel = matches["KERNEL"];
      EXPECT_EQ(fnmatch(kernel.c_str(), "usbtmc0", 0), 0) << line;
      EXPECT_EQ(fnmatch(kernel.c_str(), "usbtmc12", 0), 0) << line;
      EXPECT_NE(fnmatch(kernel.c_str(), "hiddev0", 0), 0) << line;
      ++usbtmcRules;
      continue;
    }
    EXPECT_EQ(matches["SUBSYSTEM"], "usb") << line;
    EXPECT_EQ(matches["ENV{DEVTYPE}"], "usb_device") << line;
    granted.insert({std::stoi(matches["ATTRS{idVendor}"], nullptr, 16),
                    std::stoi(matches["ATTRS{idProduct}"], nullptr, 16)});
  }
  std::set<std::pair<int, int>> opened;
  for (int product : platform::kFtdiProducts) opened.insert({platform::kFtdiVendor, product});
  EXPECT_EQ(granted, opened);
  EXPECT_EQ(usbtmcRules, 1);
}

TEST_F(Installed, DesktopEntryValidatesAndNamesTheInstalledProgramAndIcon) {
  const fs::path entry = prefix_ / "share/applications/tavrin.desktop";
  const std::string text = ReadText(entry);
  EXPECT_NE(text.find("\nExec=tavrin\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=tavrin\n"), std::string::npos);
  const std::string svg = ReadText(prefix_ / "share/icons/hicolor/scalable/apps/tavrin.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
  const ToolRun r = RunTool("/usr/bin/desktop-file-validate", {QString::fromStdString(entry.string())},
                        QProcessEnvironment::systemEnvironment());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

// A C program built against the installed headers and libraries through
// pkg-config, run against the installed libraries.
TEST_F(Installed, CProgramLinksTheInstalledLibrariesThroughPkgConfig) {
  const fs::path work = fs::path(dir_->path().toStdString()) / "client";
  fs::create_directories(work);
  std::ofstream(work / "client.c") << "#include <stdio.h>\n"
                                      "#include <kx52/tavrinlink.h>\n"
                                      "const char* Synthan_Version(void);\n"
                                      "int main(void) {\n"
                                      "  printf(\"%s %s\\n\", TavrinLink_Version(), Synthan_Version());\n"
                                      "  return 0;\n"
                                      "}\n";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PKG_CONFIG_PATH", QString::fromStdString((libdir_ / "pkgconfig").string()));
  const ToolRun flags = RunTool("pkg-config", {"--cflags", "--libs", "tavrinlink", "synthan"}, env);
  ASSERT_EQ(flags.exitCode, 0) << flags.output;
  QStringList args = QString::fromStdString(flags.output).simplified().split(' ');
  const std::string sanitize = KX_CLIENT_SANITIZE;
  if (sanitize.empty()) {
    args.prepend(QString::fromStdString((work / "client.c").string()));
  } else {
    // Compiled as C, linked by the C++ driver that brings the runtimes.
    args = QStringList{"-x", "c", QString::fromStdString((work / "client.c").string()), "-x", "none"} +
           args;
    args << QString::fromStdString(sanitize);
  }
  args << "-o" << QString::fromStdString((work / "client").string());
  const ToolRun cc = RunTool(KX_CLIENT_DRIVER, args, env);
  ASSERT_EQ(cc.exitCode, 0) << cc.output;
  env.insert("LD_LIBRARY_PATH", QString::fromStdString(libdir_.string()));
  const ToolRun client = RunTool(QString::fromStdString((work / "client").string()), {}, env);
  EXPECT_EQ(client.exitCode, 0) << client.output;
  EXPECT_TRUE(std::regex_match(client.output, std::regex(R"(\S+ \S+\n)"))) << client.output;
}

// A device's S21 (dB) after a through response calibration on the
// simulator as it leaves the factory: the ratio of the device's forward
// reading to the through's. The source and load match of the forward model
// stay in it: a matched 10 dB pad reads -10 dB give or take up to 0.1 dB over
// 100 to 1100 MHz, which only a full two-port calibration removes.
double ResponseCalibratedS21Db(const simulator::Dut& dut, double fHz) {
  using simulator::Complex;
  const simulator::TwelveTerm t = simulator::ToTwelveTerm(simulator::FactoryErrorModel().at(fHz));
  auto reading = [&](const simulator::SParams& s) {
    const Complex d = 1.0 - t.esf * s.s11 - t.elf * s.s22 + t.esf * t.elf * (s.s11 * s.s22 - s.s21 * s.s12);
    return t.exf + t.etf * s.s21 / d;
  };
  return 20 * std::log10(std::abs(reading(dut.at(fHz)) / reading(simulator::SimulatedKit().thru.at(fHz))));
}

// GetData's "frequency,dB,..." text of the examples' plan (21 points, 100
// to 1100 MHz) on the simulator's matched 10 dB pad after a through
// calibration.
void ExpectPadReadings(const std::string& name, const std::string& out) {
  const std::optional<simulator::Dut> pad = simulator::SimulatedDut("attenuator");
  ASSERT_TRUE(pad.has_value());
  std::vector<double> values;
  std::stringstream text(out);
  for (std::string item; std::getline(text, item, ',');) values.push_back(std::stod(item));
  ASSERT_EQ(values.size(), 42u) << name << ": " << out;
  for (size_t k = 0; k < 21; ++k) {
    const double f = 100e6 + 50e6 * static_cast<double>(k);
    EXPECT_EQ(values[2 * k], f) << name;
    const double expected = ResponseCalibratedS21Db(*pad, f);
    // Receiver noise at the 1 kHz IF bandwidth: the largest term is the
    // noise of the pad's b2 reading (0.8 at 0 dBm times the tracking and
    // the pad) against its level; five times it, and sqrt(2) for the
    // smaller terms of a1 and of the through's sweep.
    const simulator::TwelveTerm t = simulator::ToTwelveTerm(simulator::FactoryErrorModel().at(f));
    const double b2 = 0.8 * std::abs(t.etf) * std::abs(pad->at(f).s21);
    const double noiseDb = 20 / std::log(10.0) * simulator::ReceiverNoiseRms(1000) / b2;
    EXPECT_NEAR(values[2 * k + 1], expected, 5 * std::sqrt(2.0) * noiseDb) << name << " at " << f;
  }
}

// The example clients as the README has a user run them: examples/c built
// against the installed headers and library with the prefix's pkg-config,
// the class registered with the installed kx52-regsvr in the user's
// registry, examples/python through ctypes. On the simulator with the
// matched 10 dB pad between the ports, each calibrates the transmission
// with a through, measures the pad and prints GetData's "frequency,dB,..."
// text.
TEST_F(Installed, ExampleClientsMeasureTheAttenuatorOnTheSimulator) {
  const fs::path work = fs::path(dir_->path().toStdString()) / "examples";
  const fs::path home = work / "home";
  fs::create_directories(home);
  const fs::path examples = fs::path(kKxTestSourceDir) / "examples";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PKG_CONFIG_PATH", QString::fromStdString((libdir_ / "pkgconfig").string()));
  const ToolRun flags = RunTool("pkg-config", {"--cflags", "--libs", "tavrinlink"}, env);
  ASSERT_EQ(flags.exitCode, 0) << flags.output;
  const QString source = QString::fromStdString((examples / "c" / "measure_s21.c").string());
  QStringList args = QStringList{"-std=c11", "-Wall", "-Wextra", "-pedantic", "-Werror"};
  const std::string sanitize = KX_CLIENT_SANITIZE;
  if (sanitize.empty())
    args << source;
  else
    args << "-x" << "c" << source << "-x" << "none";
  args += QString::fromStdString(flags.output).simplified().split(' ');
  if (!sanitize.empty()) args << QString::fromStdString(sanitize);
  args << "-o" << QString::fromStdString((work / "measure_s21").string());
  const ToolRun cc = RunTool(KX_CLIENT_DRIVER, args, env);
  ASSERT_EQ(cc.exitCode, 0) << cc.output;

  // The registry in the user's home ($HOME/.local/share/kx52/components).
  env.remove("KX52_COMPONENTS");
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("LD_LIBRARY_PATH", QString::fromStdString(libdir_.string()));
  env.insert("KX52_DEVICE", "sim");
  env.insert("KX52_SIM_DUT", "attenuator");
  env.insert("KX52_UI", "auto");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KX52_DATA_DIR", QString::fromStdString((work / "data").string()));
  const ToolRun reg = RunTool(QString::fromStdString((prefix_ / "bin/kx52-regsvr").string()),
                              {QString::fromStdString((libdir_ / "libTavrinLink.so").string())}, env);
  ASSERT_EQ(reg.exitCode, 0) << reg.output;
  ASSERT_TRUE(fs::is_regular_file(home / ".local/share/kx52/components"));

  std::string told;  // the last run's stderr
  auto check = [&](const std::string& name, const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& runEnv, int waitMs) {
    QProcess p;
    p.setProcessEnvironment(runEnv);
    p.start(program, arguments);
    ASSERT_TRUE(p.waitForStarted(10000)) << name;
    if (!p.waitForFinished(waitMs)) {
      p.kill();
      p.waitForFinished();
      FAIL() << name << " did not end within " << waitMs / 1000 << " s: "
             << p.readAllStandardError().toStdString();
    }
    const std::string err = p.readAllStandardError().toStdString();
    told = err;
    ASSERT_EQ(p.exitCode(), 0) << name << ": " << err;
    ExpectPadReadings(name, p.readAllStandardOutput().toStdString());
  };
  check("C client", QString::fromStdString((work / "measure_s21").string()), {}, env, 300000);
  // As over ssh: no display and no KX52_UI. No prompt waits for a person who
  // cannot see it: each is answered at once, as KX52_UI=auto answers it, and
  // its line on stderr says so and what to set.
  QProcessEnvironment unseen = env;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KX52_UI"}) unseen.remove(name);
  check("C client without a display", QString::fromStdString((work / "measure_s21").string()), {}, unseen,
        60000);
  EXPECT_NE(told.find("[message] Through Cal: Connect Through -> OK (no display"), std::string::npos) << told;
  EXPECT_NE(told.find("set DISPLAY"), std::string::npos) << told;
  EXPECT_NE(told.find("KX52_UI=auto"), std::string::npos) << told;
  // A sanitized library needs its runtime loaded first, which no
  // interpreter does.
  if (!sanitize.empty()) GTEST_SKIP() << "the Python client does not load a sanitized library";
  check("Python client", "/usr/bin/python3",
        {QString::fromStdString((examples / "python" / "measure_s21.py").string())}, env, 300000);
}

// The shell lines of the README's example block (between its
// "<!-- example:begin -->" and "<!-- example:end -->" marks), as written:
// run by bash from a checkout whose build/release is the build under test,
// by a user with a fresh home, no display and nothing of ours set. They
// install, register both libraries, build the C example and run both
// examples on the simulator; each prints the pad's readings.
std::string ReadmeExampleLines() {
  const std::string readme = ReadText(fs::path(kKxTestSourceDir) / "README.md");
  const size_t begin = readme.find("<!-- example:begin -->");
  const size_t end = readme.find("<!-- example:end -->");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  std::istringstream block(readme.substr(begin, end - begin));
  std::string lines;
  bool inFence = false;
  for (std::string line; std::getline(block, line);) {
    if (line.rfind("```", 0) == 0) {
      inFence = !inFence;
      continue;
    }
    if (inFence) lines += line + "\n";
  }
  return lines;
}

TEST_F(Installed, ReadmeExampleLinesRunAsWritten) {
  if (!std::string(KX_CLIENT_SANITIZE).empty())
    GTEST_SKIP() << "a sanitized library does not load into a plain cc client";
  const std::string lines = ReadmeExampleLines();
  ASSERT_FALSE(lines.empty()) << "no example block in README.md";
  const fs::path checkout = fs::path(dir_->path().toStdString()) / "readme";
  const fs::path home = checkout / "home";
  fs::create_directories(checkout / "build");
  fs::create_directories(home);
  fs::create_directory_symlink(KX_BINARY_DIR, checkout / "build/release");
  fs::create_directory_symlink(fs::path(kKxTestSourceDir) / "examples", checkout / "examples");
  std::ofstream(checkout / "example.sh") << lines;

  QProcessEnvironment env;
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
  env.insert("LANG", "C.UTF-8");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(checkout.string()));
  p.start("/bin/bash", {"-e", "example.sh"});
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(p.waitForFinished(300000)) << "the example lines did not end";
  const std::string out = p.readAllStandardOutput().toStdString();
  const std::string err = p.readAllStandardError().toStdString();
  ASSERT_EQ(p.exitCode(), 0) << lines << "\nstdout:\n" << out << "\nstderr:\n" << err;

  // Both libraries registered in the user's registry.
  const std::string registry = ReadText(home / ".local/share/kx52/components");
  EXPECT_NE(registry.find("TavrinLink.VNA_17R"), std::string::npos) << registry;
  EXPECT_NE(registry.find("Synthan.SigGen_01_vexa"), std::string::npos) << registry;
  // The lines the examples print: one from C, one from Python.
  std::vector<std::string> readings;
  std::istringstream text(out);
  const std::regex numbers(R"([-+.0-9eE]+(,[-+.0-9eE]+)+)");
  for (std::string line; std::getline(text, line);)
    if (std::regex_match(line, numbers)) readings.push_back(line);
  ASSERT_EQ(readings.size(), 2u) << out;
  ExpectPadReadings("README's C example", readings[0]);
  ExpectPadReadings("README's Python example", readings[1]);
}

}  // namespace

