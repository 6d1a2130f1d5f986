// File names and texts as a client passes them through the C interface of
// both libraries (loaded at run time, by ProgID, on the simulator,
// unattended): names in any language reach the file system exactly, a name
// that cannot be kept exactly is refused with the name, and every text that
// comes back is the client's characters in UTF-8.
#define KX52_AUTOMATION_IMPLEMENTATION
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kx52/synthan.h"
#include "kx52/tavrinlink.h"
#include "tests/library_fixture.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Text;

// Drive C and the data folder in folders whose names are not ASCII, set
// before either library is loaded.
class NonAsciiFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kx_names_" + std::to_string(::getpid()));
    fs::remove_all(root);
    driveC = root / "Диск Ç";
    fs::create_directories(driveC / "Mëss ünï");
    fs::create_directories(root / "Данные");
    setenv("KX52_DRIVE_C", driveC.c_str(), 1);
    setenv("KX52_DATA_DIR", (root / "Данные").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  static inline fs::path root, driveC;
};
const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new NonAsciiFolders);
const auto* const kTavrinLink = ::testing::AddGlobalTestEnvironment(new kxtest::LoadedLibrary(
    KX_TAVRINLINK_PATH, "TavrinLink_RegisterServer", "kx52-names-components-"));
const auto* const kSynthan = ::testing::AddGlobalTestEnvironment(new kxtest::LoadedLibrary(
    KX_SYNTHAN_PATH, "Synthan_RegisterServer", "kx52-names-components-"));

// The folder on drive C that the tests' files go to, as the client names it
// and as it is on disk.
constexpr char kFolder[] = "C:\\Mëss ünï\\";
fs::path OnDisk(const std::string& leaf) { return NonAsciiFolders::driveC / "Mëss ünï" / leaf; }

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// An object of one of the classes, called by member id with its answer as
// text: a method's own answer, or "error N: description" for an automation error.
class Client {
 public:
  explicit Client(const char* progId) {
    EXPECT_EQ(kx52_create_object(progId, &o_, &e_), KX52_OK) << e_.description;
  }
  ~Client() { kx52_release(o_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Arguments: a std::string is a text, anything else a variant as given.
  struct Arg {
    Arg(const char* t) : text(t), isText(true) {}
    Arg(std::string t) : text(std::move(t)), isText(true) {}
    Arg(kx52_variant v) : value(v) {}
    std::string text;
    kx52_variant value{};
    bool isText = false;
  };
  std::string Call(int32_t id, std::vector<Arg> args) {
    std::vector<kx52_variant> v;
    for (Arg& a : args) v.push_back(a.isText ? kx52_text(a.text.c_str()) : a.value);
    kx52_variant result{};
    e_ = kx52_error{};
    const int32_t rc = kx52_invoke(o_, id, v.data(), static_cast<int32_t>(v.size()), &result, &e_);
    if (rc != KX52_OK) {
      EXPECT_TRUE(ValidUtf8(e_.description)) << e_.description;
      return "error " + std::to_string(e_.number) + ": " + e_.description;
    }
    if (result.vt != KX52_VT_TEXT) {
      kx52_variant_clear(o_, &result);
      return "(no text)";
    }
    const std::string answer = Text(o_, result.u.text);
    EXPECT_TRUE(ValidUtf8(answer)) << answer;
    return answer;
  }
  kx52_object* object() { return o_; }

 private:
  kx52_object* o_ = nullptr;
  kx52_error e_{};
};

kx52_variant R8(double x) { return kx52_r8(x); }
kx52_variant I2(int16_t x) { return kx52_i2(x); }

// What the libraries write on stderr (the unattended boxes) while body runs.
std::string StderrOf(const std::function<void()>& body) {
  std::fflush(stderr);
  const fs::path file = fs::temp_directory_path() / ("kx_names_stderr_" + std::to_string(::getpid()));
  const int saved = ::dup(2);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 2);
  ::close(fd);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(file, std::ios::binary);
  std::string said(std::istreambuf_iterator<char>(in), {});
  fs::remove(file);
  return said;
}

std::string Plan(Client& vna, double startMHz, double stepMHz, int16_t points) {
  return vna.Call(TAVRINLINK_ID_SETFREQPLAN,
                  {R8(startMHz), R8(stepMHz), I2(points), kx52_r4(0), kx52_i4(1000)});
}
std::string Info(Client& vna, const char* key) { return vna.Call(TAVRINLINK_ID_GETINFO, {key}); }

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.insert(fs::relative(e.path(), folder).string());
  return out;
}

// A kit port's values with the short's inductance (pH) that tells kits apart.
std::string SetKit(Client& vna, const std::string& name, double shortL, const char* mdata = "False",
                   const std::string& dataFile = "", const char* tdata = "False",
                   const std::string& thruFile = "") {
  return vna.Call(TAVRINLINK_ID_SETKIT,
                  {name, "Male", R8(0), R8(0), R8(0), R8(0), R8(0), R8(0), R8(shortL), kx52_r4(0),
                   kx52_r4(0), I2(1), mdata, dataFile, tdata, thruFile});
}

const char kFreqPlanFile[] =
    "[FREQUENCYSWEEP]\r\n[LEVEL]\r\n-5\r\n[DWELL]\r\n150\r\n[PLAN]\r\n1,500\r\n2,700\r\n3,2500\r\n";
const char kLevelPlanFile[] =
    "[LEVELSWEEP]\r\n[FREQUENCY]\r\n1000\r\n[DWELL]\r\n50\r\n[PLAN]\r\n1,0\r\n2,-10\r\n";
const char kComplexPlanFile[] =
    "[COMPLEXSWEEP]\r\n[FREQUENCY]\r\n1000\r\n[DWELL]\r\n40\r\n[PLAN]\r\n1,90,0\r\n2,180,-10\r\n";

// A kit table: 201 rows of frequency (MHz) and the columns after it.
std::string KitTable(int columns, double value) {
  std::string out;
  for (int row = 0; row < 201; ++row) {
    out += std::to_string(1 + row * 30);
    for (int c = 1; c < columns; ++c) out += "," + std::to_string(value);
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Every method of both classes, and the arguments of each that are file
// names. The members are counted through the C interface itself, so a
// method added to a class fails here until it is listed.

struct MemberEntry {
  const char* name;
  int32_t id;
  std::vector<int> fileArgs;
};
const std::vector<MemberEntry> kVnaMembers = {
    {"DLLVer", TAVRINLINK_ID_DLLVER, {}},         {"FND", TAVRINLINK_ID_FND, {}},
    {"FNDSN", TAVRINLINK_ID_FNDSN, {}},           {"CloseVNA", TAVRINLINK_ID_CLOSEVNA, {}},
    {"InsDiag", TAVRINLINK_ID_INSDIAG, {}},       {"ResetErr", TAVRINLINK_ID_RESETERR, {}},
    {"InitVar", TAVRINLINK_ID_INITVAR, {}},       {"SelectKit", TAVRINLINK_ID_SELECTKIT, {0}},
    {"SelectSigGen", TAVRINLINK_ID_SELECTSIGGEN, {}}, {"SetSigGen", TAVRINLINK_ID_SETSIGGEN, {}},
    {"SetKit", TAVRINLINK_ID_SETKIT, {13, 15}},   {"SelectCal", TAVRINLINK_ID_SELECTCAL, {0}},
    {"SetCWmode", TAVRINLINK_ID_SETCWMODE, {}},   {"SetFreqPlan", TAVRINLINK_ID_SETFREQPLAN, {}},
    {"SetTrig", TAVRINLINK_ID_SETTRIG, {}},       {"GetInfo", TAVRINLINK_ID_GETINFO, {}},
    {"SetEnhance", TAVRINLINK_ID_SETENHANCE, {1}}, {"GetData", TAVRINLINK_ID_GETDATA, {}},
    {"GetMem", TAVRINLINK_ID_GETMEM, {}},         {"FndPt", TAVRINLINK_ID_FNDPT, {}},
    {"AppMemMath", TAVRINLINK_ID_APPMEMMATH, {}}, {"SaveToMem", TAVRINLINK_ID_SAVETOMEM, {}},
    {"Measure", TAVRINLINK_ID_MEASURE, {}},       {"SaveCal", TAVRINLINK_ID_SAVECAL, {0}},
    {"LoadCal", TAVRINLINK_ID_LOADCAL, {0}},      {"MeasCal", TAVRINLINK_ID_MEASCAL, {}},
    {"AppCal", TAVRINLINK_ID_APPCAL, {}},         {"SelectP1dB", TAVRINLINK_ID_SELECTP1DB, {}},
    {"SelectAMPM", TAVRINLINK_ID_SELECTAMPM, {}}, {"SelectMixerFrm", TAVRINLINK_ID_SELECTMIXERFRM, {}},
    {"SelectSaveMeas", TAVRINLINK_ID_SELECTSAVEMEAS, {}}, {"SaveKit", TAVRINLINK_ID_SAVEKIT, {0}},
    {"SetRef", TAVRINLINK_ID_SETREF, {}},         {"DoP1dBCal", TAVRINLINK_ID_DOP1DBCAL, {}},
    {"DoP1dBMeas", TAVRINLINK_ID_DOP1DBMEAS, {}}, {"DoAMPMCal", TAVRINLINK_ID_DOAMPMCAL, {}},
    {"DoAMPMMeas", TAVRINLINK_ID_DOAMPMMEAS, {}}, {"SetRXQ", TAVRINLINK_ID_SETRXQ, {}},
    {"SetSysZo", TAVRINLINK_ID_SETSYSZO, {}},     {"SetLimits", TAVRINLINK_ID_SETLIMITS, {}},
    {"ZConversion", TAVRINLINK_ID_ZCONVERSION, {}}, {"TestLimits", TAVRINLINK_ID_TESTLIMITS, {}},
};
const std::vector<MemberEntry> kGenMembers = {
    {"FND", SYNTHAN_ID_FND, {}},
    {"FNDSN", SYNTHAN_ID_FNDSN, {}},
    {"CloseSigGen", SYNTHAN_ID_CLOSESIGGEN, {}},
    {"GenOff", SYNTHAN_ID_GENOFF, {}},
    {"ShowUI", SYNTHAN_ID_SHOWUI, {}},
    {"SetFrequency", SYNTHAN_ID_SETFREQUENCY, {}},
    {"SetPhase", SYNTHAN_ID_SETPHASE, {}},
    {"ReadFplan", SYNTHAN_ID_READFPLAN, {0}},
    {"SetFreqPlan", SYNTHAN_ID_SETFREQPLAN, {}},
    {"GoFreqSweep", SYNTHAN_ID_GOFREQSWEEP, {}},
    {"ClearFPlan", SYNTHAN_ID_CLEARFPLAN, {}},
    {"DLLVer", SYNTHAN_ID_DLLVER, {}},
    {"LockStatus", SYNTHAN_ID_LOCKSTATUS, {}},
    {"SetSigGen", SYNTHAN_ID_SETSIGGEN, {1}},  // its plan-reading modes
};

// One way of passing a file name to a method, with the answer the method
// gives for a file it cannot use.
struct FileNameCall {
  const char* what;
  const char* progId;
  int32_t id;
  int arg;
  std::function<std::string(Client&, const std::string& name)> call;
  std::string refused;  // "error 75" where the method raises for a file it cannot use
};
const std::vector<FileNameCall>& FileNameCalls() {
  static const std::vector<FileNameCall> calls = {
      {"SelectKit", TAVRINLINK_PROGID, TAVRINLINK_ID_SELECTKIT, 0,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SELECTKIT, {n, I2(1)}); },
       "Error"},
      {"SaveKit", TAVRINLINK_PROGID, TAVRINLINK_ID_SAVEKIT, 0,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SAVEKIT, {n, I2(1)}); },
       "error 75"},
      {"SetKit data", TAVRINLINK_PROGID, TAVRINLINK_ID_SETKIT, 13,
       [](Client& c, const std::string& n) { return SetKit(c, "Kit", 1, "True", n); }, "Error"},
      {"SetKit thru", TAVRINLINK_PROGID, TAVRINLINK_ID_SETKIT, 15,
       [](Client& c, const std::string& n) { return SetKit(c, "Kit", 1, "False", "", "True", n); },
       "Error"},
      {"SelectCal", TAVRINLINK_PROGID, TAVRINLINK_ID_SELECTCAL, 0,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SELECTCAL, {n}); }, "Error"},
      {"SaveCal", TAVRINLINK_PROGID, TAVRINLINK_ID_SAVECAL, 0,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SAVECAL, {n}); },
       "Error reading data"},
      {"LoadCal", TAVRINLINK_PROGID, TAVRINLINK_ID_LOADCAL, 0,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_LOADCAL, {n}); },
       "Error reading data"},
      {"SetEnhance DEM1", TAVRINLINK_PROGID, TAVRINLINK_ID_SETENHANCE, 1,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SETENHANCE, {"DEM1", n}); },
       "Error"},
      {"SetEnhance DEM2", TAVRINLINK_PROGID, TAVRINLINK_ID_SETENHANCE, 1,
       [](Client& c, const std::string& n) { return c.Call(TAVRINLINK_ID_SETENHANCE, {"dem2", n}); },
       "Error"},
      {"ReadFplan", SYNTHAN_PROGID, SYNTHAN_ID_READFPLAN, 0,
       [](Client& c, const std::string& n) { return c.Call(SYNTHAN_ID_READFPLAN, {n}); },
       "Error reading file."},
      {"SetSigGen READFREQPLAN", SYNTHAN_PROGID, SYNTHAN_ID_SETSIGGEN, 1,
       [](Client& c, const std::string& n) {
         return c.Call(SYNTHAN_ID_SETSIGGEN, {"READFREQPLAN", n, R8(0), R8(0), R8(0), R8(0)});
       },
       "Error"},
      {"SetSigGen READPOWERPLAN", SYNTHAN_PROGID, SYNTHAN_ID_SETSIGGEN, 1,
       [](Client& c, const std::string& n) {
         return c.Call(SYNTHAN_ID_SETSIGGEN, {"ReadPowerPlan", n, R8(0), R8(0), R8(0), R8(0)});
       },
       "Error"},
      {"SetSigGen READCOMPLEXPLAN", SYNTHAN_PROGID, SYNTHAN_ID_SETSIGGEN, 1,
       [](Client& c, const std::string& n) {
         return c.Call(SYNTHAN_ID_SETSIGGEN, {"READCOMPLEXPLAN", n, R8(0), R8(0), R8(0), R8(0)});
       },
       "Error reading frequency plan."},
  };
  return calls;
}

// The number of members an object has: every id up to it answers a call
// with far too many arguments with 450, the first one past it with 438.
int32_t MemberCount(const char* progId, int32_t base) {
  Client c(progId);
  std::vector<kx52_variant> many(60, kx52_variant{});
  for (int32_t k = 0; k < 200; ++k) {
    kx52_variant r{};
    kx52_error e{};
    kx52_invoke(c.object(), base + k, many.data(), 60, &r, &e);
    if (e.number == 438) return k;
    EXPECT_EQ(e.number, 450) << "member " << k;
  }
  return -1;
}

TEST(ClientFileNames, EveryMemberOfBothClassesIsListedAndEveryFileNameArgumentHasItsCalls) {
  EXPECT_EQ(MemberCount(TAVRINLINK_PROGID, TAVRINLINK_ID_DLLVER), static_cast<int32_t>(kVnaMembers.size()));
  EXPECT_EQ(MemberCount(SYNTHAN_PROGID, SYNTHAN_ID_FND), static_cast<int32_t>(kGenMembers.size()));
  for (const auto& [progId, members] : {std::pair{TAVRINLINK_PROGID, &kVnaMembers},
                                        std::pair{SYNTHAN_PROGID, &kGenMembers}}) {
    Client c(progId);
    for (const MemberEntry& m : *members) {
      const char* names[] = {m.name};
      int32_t id = -1;
      EXPECT_EQ(kx52_ids_of_names(c.object(), names, 1, &id), KX52_OK) << m.name;
      EXPECT_EQ(id, m.id) << m.name;
      for (int arg : m.fileArgs) {
        bool covered = false;
        for (const FileNameCall& f : FileNameCalls())
          covered |= std::string(f.progId) == progId && f.id == m.id && f.arg == arg;
        EXPECT_TRUE(covered) << m.name << " argument " << arg << " has no file-name calls";
      }
    }
  }
}

// Another drive, a control character: every method refuses the name with
// its answer for a file it cannot use, says which name, and writes nothing.
TEST(ClientFileNames, NamesNoFileCanBeKeptUnderAreRefusedNamedByEveryMethod) {
  Client vna(TAVRINLINK_PROGID), gen(SYNTHAN_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna.object(), &serial, &e), KX52_OK);
  ASSERT_EQ(Synthan_SigGen_01_vexa_FND(gen.object(), &serial, &e), KX52_OK);
  const fs::path cwd = fs::current_path();
  const std::set<std::string> before = FilesIn(NonAsciiFolders::root), cwdBefore = FilesIn(cwd);
  struct Bad {
    std::string name, shown;
  };
  const std::vector<Bad> bad = {
      {"Z:name.cal", "Z:name.cal"},
      {"D:\\x.cal", "D:\\x.cal"},
      {"d:x.cal", "d:x.cal"},
      {std::string(kFolder) + "a\x01" "b.cal", std::string(kFolder) + "a\\x01b.cal"},
      {std::string(kFolder) + "tab\there.cal", std::string(kFolder) + "tab\\x09here.cal"},
      {std::string(kFolder) + "line\nbreak.cal", std::string(kFolder) + "line\\x0Abreak.cal"},
      {std::string(kFolder) + "del\x7F.cal", std::string(kFolder) + "del\\x7F.cal"},
      {"C:\\Тест\x1F.cal", "C:\\Тест\\x1F.cal"},
      // Out of drive C's folder.
      {"C:\\..\\..\\escape.cal", "C:\\..\\..\\escape.cal"},
      {"..\\..\\escape.cal", "..\\..\\escape.cal"},
  };
  for (const FileNameCall& f : FileNameCalls()) {
    Client& c = std::string(f.progId) == TAVRINLINK_PROGID ? vna : gen;
    for (const Bad& b : bad) {
      std::string answer;
      const std::string said = StderrOf([&] { answer = f.call(c, b.name); });
      if (f.refused.rfind("error", 0) == 0) {
        EXPECT_EQ(answer.substr(0, f.refused.size()), f.refused) << f.what << " " << b.shown;
        EXPECT_NE(answer.find(b.shown), std::string::npos) << f.what << ": " << answer;
      } else {
        EXPECT_EQ(answer, f.refused) << f.what << " " << b.shown;
        EXPECT_NE(said.find("\"" + b.shown + "\""), std::string::npos) << f.what << ": " << said;
      }
    }
  }
  EXPECT_EQ(FilesIn(NonAsciiFolders::root), before);
  EXPECT_EQ(FilesIn(cwd), cwdBefore);
}

// A client's bytes that are no UTF-8 name no character: refused at the
// interface, for a file name as for any other text, and the refusal shows them.
TEST(ClientTexts, BytesThatAreNotUtf8AreRefusedNeverTakenForOtherCharacters) {
  Client vna(TAVRINLINK_PROGID), gen(SYNTHAN_PROGID);
  const std::set<std::string> before = FilesIn(NonAsciiFolders::root);
  const std::string latin1 = "C:\\M\xEBss.cal";
  const std::string answer = vna.Call(TAVRINLINK_ID_SAVECAL, {latin1});
  EXPECT_EQ(answer.substr(0, 8), "error 5:");
  EXPECT_NE(answer.find("C:\\Mëss.cal"), std::string::npos) << answer;
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_GETINFO, {"CALKIT\xC1"}).substr(0, 8), "error 5:");
  EXPECT_EQ(gen.Call(SYNTHAN_ID_READFPLAN, {"C:\\\xD0\xA2\xD0.dat"}).substr(0, 8), "error 5:");
  EXPECT_EQ(FilesIn(NonAsciiFolders::root), before);
}

// A by-reference text comes back to the client with its characters, as
// the method saw them (the answer names the kit the client asked for).
TEST(ClientTexts, ByReferenceTextsComeBackWithTheirCharacters) {
  Client vna(TAVRINLINK_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna.object(), &serial, &e), KX52_OK);
  for (const char* text : {"Тест", "Mëss ünï €", "CALKIT1"}) {
    kx52_variant ref = kx52_text(text);
    kx52_variant arg = kx52_byref(&ref), result{};
    ASSERT_EQ(kx52_invoke(vna.object(), TAVRINLINK_ID_GETINFO, &arg, 1, &result, &e), KX52_OK) << e.description;
    kx52_variant_clear(vna.object(), &result);
    ASSERT_EQ(ref.vt, KX52_VT_TEXT);
    EXPECT_STREQ(ref.u.text, text);
    if (ref.u.text != text) kx52_free_text(vna.object(), ref.u.text);
  }
}

// A ProgID or registry path in any language comes back in the error whole,
// or cut before a character where the description's field ends.
TEST(ClientTexts, CreationErrorsKeepTheirCharactersWhereverTheyAreCut) {
  kx52_object* o = nullptr;
  kx52_error e{};
  EXPECT_EQ(kx52_create_object("TavrinLink.Тест", &o, &e), KX52_E_EXCEPTION);
  EXPECT_EQ(e.number, 429);
  EXPECT_NE(std::string(e.description).find("TavrinLink.Тест"), std::string::npos) << e.description;
  const std::string saved = std::getenv("KX52_COMPONENTS");
  // Cut at every byte of a two-byte letter in turn.
  for (int shift = 0; shift < 2; ++shift) {
    const fs::path registry = NonAsciiFolders::root / (std::string(static_cast<size_t>(shift) + 1, 'x') +
                                                       std::string(40, 'a') + "Ж") / "реестр";
    fs::create_directories(registry.parent_path());
    std::string path = registry.string();
    while (path.size() < 300) path.insert(path.rfind('/'), "/Ж");
    setenv("KX52_COMPONENTS", path.c_str(), 1);
    kx52_error cut{};
    EXPECT_EQ(kx52_create_object("Нет.Такого", &o, &cut), KX52_E_EXCEPTION);
    EXPECT_TRUE(ValidUtf8(cut.description)) << cut.description;
    EXPECT_GT(std::string(cut.description).size(), 200u);
  }
  setenv("KX52_COMPONENTS", saved.c_str(), 1);
}

// The user's case: calibrations under two Cyrillic names and an accented
// Latin one, in a folder whose name is not ASCII, each loaded back as saved.
TEST(ClientFileNames, CalibrationsUnderNamesInAnyLanguageAreSavedAndLoadedBackApart) {
  Client vna(TAVRINLINK_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna.object(), &serial, &e), KX52_OK);
  struct Saved {
    std::string leaf;
    double start, step;
    int16_t points;
    std::string plan;
  };
  std::vector<Saved> saved = {{"Тест.cal", 1000, 10, 51, ""},
                              {"Цикл.cal", 2000, 10, 51, ""},
                              {"Mëss.cal", 300, 5, 21, ""}};
  for (Saved& s : saved) {
    ASSERT_EQ(Plan(vna, s.start, s.step, s.points), "OK");
    s.plan = Info(vna, "FREQPLAN");
    EXPECT_EQ(vna.Call(TAVRINLINK_ID_SAVECAL, {kFolder + s.leaf}), "OK") << s.leaf;
  }
  EXPECT_NE(saved[0].plan, saved[1].plan);
  EXPECT_NE(saved[1].plan, saved[2].plan);
  std::set<std::string> leaves;
  for (const Saved& s : saved) leaves.insert(s.leaf);
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(OnDisk("")))
    onDisk.insert(entry.path().filename().string());
  EXPECT_EQ(onDisk, leaves);
  for (const Saved& s : saved) {
    ASSERT_EQ(Plan(vna, 4000, 1, 11), "OK");
    EXPECT_EQ(vna.Call(TAVRINLINK_ID_LOADCAL, {kFolder + s.leaf}), "OK") << s.leaf;
    EXPECT_EQ(Info(vna, "FREQPLAN"), s.plan) << s.leaf;
  }
  // SelectCal loads by name as LoadCal does.
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SELECTCAL, {kFolder + saved[0].leaf}), "OK");
  EXPECT_EQ(Info(vna, "FREQPLAN"), saved[0].plan);
  // The name exactly, or nothing: a name that differs by one character is another file.
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_LOADCAL, {std::string(kFolder) + "Тест .cal"}), "Error reading data");
}

TEST(ClientFileNames, KitsAndTheirTablesUnderNonAsciiNamesAreKeptApart) {
  Client vna(TAVRINLINK_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna.object(), &serial, &e), KX52_OK);
  // The kit's name goes into the file's Windows-1252 contents: one that
  // code page holds is kept, another is refused, never stored as "?".
  EXPECT_EQ(SetKit(vna, "Ключ", 10), "Error");
  ASSERT_EQ(SetKit(vna, "Kït Ä", 10), "OK");
  EXPECT_EQ(Info(vna, "CALKIT1"), "Kït Ä");
  const std::string ind10 = Info(vna, "KITIND1");
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SAVEKIT, {std::string(kFolder) + "Набор один.kit", I2(1)}), "OK");
  ASSERT_EQ(SetKit(vna, "Kït Ö", 20), "OK");
  const std::string ind20 = Info(vna, "KITIND1");
  EXPECT_NE(ind10, ind20);
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SAVEKIT, {std::string(kFolder) + "Набор два.kit", I2(1)}), "OK");
  EXPECT_TRUE(fs::exists(OnDisk("Набор один.kit")));
  EXPECT_TRUE(fs::exists(OnDisk("Набор два.kit")));
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SELECTKIT, {std::string(kFolder) + "Набор один.kit", I2(1)}), "OK");
  EXPECT_EQ(Info(vna, "CALKIT1"), "Kït Ä");
  EXPECT_EQ(Info(vna, "KITIND1"), ind10);
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SELECTKIT, {std::string(kFolder) + "Набор два.kit", I2(1)}), "OK");
  EXPECT_EQ(Info(vna, "CALKIT1"), "Kït Ö");
  EXPECT_EQ(Info(vna, "KITIND1"), ind20);

  // SetKit's load table and thru table, each read from its own name.
  Write(OnDisk("Нагрузка.txt"), KitTable(3, 0.25));
  Write(OnDisk("Перемычка.txt"), KitTable(9, 0.5));
  EXPECT_EQ(SetKit(vna, "Kit", 1, "True", std::string(kFolder) + "Нагрузка.txt", "True",
                   std::string(kFolder) + "Перемычка.txt"),
            "OK");
  EXPECT_EQ(Info(vna, "KITL1"), "1");
  EXPECT_EQ(Info(vna, "KIT1T"), "1");
  EXPECT_EQ(SetKit(vna, "Kit", 1, "True", std::string(kFolder) + "Перемычка .txt"), "Error");
}

TEST(ClientFileNames, NetworkFilesUnderNonAsciiNamesLoadForEachPort) {
  Client vna(TAVRINLINK_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(TavrinLink_VNA_17R_FND(vna.object(), &serial, &e), KX52_OK);
  ASSERT_EQ(Plan(vna, 100, 10, 21), "OK");
  Write(OnDisk("Сеть.s2p"), "# MHz S MA R 50\r\n"
                            "100 0.1 0 0.9 -10 0.9 -10 0.1 0\r\n"
                            "200 0.1 0 0.9 -20 0.9 -20 0.1 0\r\n"
                            "400 0.1 0 0.9 -40 0.9 -40 0.1 0\r\n");
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SETENHANCE, {"DEM1", std::string(kFolder) + "Сеть.s2p"}), "OK");
  EXPECT_EQ(Info(vna, "DEM1"), "Loaded");
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SETENHANCE, {"DEM2", std::string(kFolder) + "Сеть2.s2p"}), "Error");
  EXPECT_EQ(Info(vna, "DEM2"), "Not loaded");
  EXPECT_EQ(vna.Call(TAVRINLINK_ID_SETENHANCE, {"DEM2", std::string(kFolder) + "Сеть.s2p"}), "OK");
  EXPECT_EQ(Info(vna, "DEM2"), "Loaded");
}

// Synthan's three plan readers, each file under its own Cyrillic name: each
// name reads its own file (a frequency plan is no level plan).
TEST(ClientFileNames, SynthanPlanFilesUnderNonAsciiNamesAreReadEachAsItself) {
  Client gen(SYNTHAN_PROGID);
  int32_t serial = 0;
  kx52_error e{};
  ASSERT_EQ(Synthan_SigGen_01_vexa_FND(gen.object(), &serial, &e), KX52_OK);
  Write(OnDisk("Частоты.dat"), kFreqPlanFile);
  Write(OnDisk("Уровни.dat"), kLevelPlanFile);
  Write(OnDisk("Сложный план.dat"), kComplexPlanFile);
  const std::string freq = std::string(kFolder) + "Частоты.dat", level = std::string(kFolder) + "Уровни.dat",
                    complex = std::string(kFolder) + "Сложный план.dat";
  auto mode = [&](const char* m, const std::string& name) {
    return gen.Call(SYNTHAN_ID_SETSIGGEN, {m, name, R8(0), R8(0), R8(0), R8(0)});
  };
  EXPECT_EQ(gen.Call(SYNTHAN_ID_READFPLAN, {freq}), "OK");
  EXPECT_EQ(gen.Call(SYNTHAN_ID_READFPLAN, {level}), "Error reading file.");
  EXPECT_EQ(mode("READFREQPLAN", freq), "OK");
  EXPECT_EQ(mode("READPOWERPLAN", level), "OK");
  EXPECT_EQ(mode("READPOWERPLAN", freq), "Error");
  EXPECT_EQ(mode("READCOMPLEXPLAN", complex), "OK");
  EXPECT_EQ(mode("READCOMPLEXPLAN", std::string(kFolder) + "Сложный.dat"), "Error reading frequency plan.");
  EXPECT_EQ(gen.Call(SYNTHAN_ID_GOFREQSWEEP, {}), "OK");
}

}  // namespace
