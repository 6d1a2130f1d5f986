// Messages about many items: a few are named in the box, more are counted by
// reason with the folder and the log that holds every name; the log goes
// to the next place when one cannot take it, and the box says so when none
// can. And Qt's window-hint warnings are kept off stderr, nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/itemlist.h"
#include "platform/qtmessages.h"

namespace {

namespace fs = std::filesystem;
using platform::ListedItem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The environment variable as it was, back at the end.
class EnvScope {
 public:
  EnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  ~EnvScope() { old_ ? (void)setenv(name_, old_->c_str(), 1) : (void)unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ItemList : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("kx_itemlist_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    { std::ofstream(root / "file") << "x"; }  // a folder under it cannot be made
    data.emplace("KX52_DATA_DIR", (root / "data").string());
    state.emplace("XDG_STATE_HOME", (root / "state").string());
    temp.emplace("TMPDIR", (root / "tmp").string());
    fs::create_directories(root / "tmp");
  }
  void TearDown() override {
    data.reset();
    state.reset();
    temp.reset();
    fs::remove_all(root);
  }
  platform::ItemListWords Words() const {
    platform::ItemListWords w;
    w.qualifier = " of the program";
    w.happened = "could not be copied into the data folder " + (root / "data").string();
    w.closing = "The next start copies them again.";
    return w;
  }
  fs::path root;
  std::optional<EnvScope> data, state, temp;
};

// Items named "Cal kits/Kit <k>.kit", and one in another script, with the
// reasons taken in turn.
std::vector<ListedItem> Items(size_t n, const std::vector<std::string>& reasons) {
  std::vector<ListedItem> out;
  for (size_t k = 0; k < n; ++k)
    out.push_back({k == 0 ? "Cal kits/Тест.kit" : "Cal kits/Kit " + std::to_string(k) + ".kit",
                   reasons[k % reasons.size()]});
  return out;
}

struct MessageCase {
  const char* name;
  size_t count;
  std::vector<std::string> reasons;
  std::vector<std::string> said;  // besides the folder and the closing
};

// Up to five named in the box, by reason; six and more counted, by reason,
// with the log named and holding every one.
TEST_F(ItemList, AFewAreNamedMoreAreCountedWithTheirLog) {
  const std::string ro = "Read-only file system", odd = "not a regular file";
  const MessageCase kCases[] = {
      {"one",
       1,
       {ro},
       {"This file of the program could not be copied", "Cal kits/Тест.kit (" + ro + ")"}},
      {"five, two reasons",
       5,
       {ro, odd},
       {"These files of the program could not be copied",
        "Cal kits/Тест.kit, Cal kits/Kit 2.kit, Cal kits/Kit 4.kit (" + ro + ")",
        "Cal kits/Kit 1.kit, Cal kits/Kit 3.kit (" + odd + ")"}},
      {"six, one reason", 6, {ro}, {"6 files of the program could not be copied", "(" + ro + ")."}},
      {"seventy, two reasons",
       70,
       {ro, ro, ro, ro, ro, ro, ro, ro, ro, odd},
       {"70 files of the program could not be copied", ro + ": 63 files", odd + ": 7 files"}},
      {"one of another reason among many",
       8,
       {ro, ro, ro, ro, ro, ro, ro, odd},
       {odd + ": 1 file", ro + ": 7 files"}},
  };
  const fs::path log = root / "data" / "messages-log.txt";
  for (const MessageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    const std::vector<ListedItem> items = Items(c.count, c.reasons);
    const std::string text = platform::ItemListMessage(Words(), items);
    EXPECT_NE(text.find("into the data folder " + (root / "data").string()), std::string::npos)
        << text;
    EXPECT_NE(text.find("The next start copies them again."), std::string::npos) << text;
    for (const std::string& s : c.said)
      EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    const bool named = c.count <= platform::kItemsNamedInMessage;
    for (const ListedItem& item : items)
      EXPECT_EQ(text.find(item.name) != std::string::npos, named) << item.name << "\n" << text;
    if (named) {
      EXPECT_EQ(text.find("full list"), std::string::npos) << text;
      EXPECT_FALSE(fs::exists(log));
      continue;
    }
    EXPECT_NE(text.find("The full list is in " + log.string() + "."), std::string::npos) << text;
    const std::string held = ReadAll(log);
    EXPECT_NE(held.find(std::to_string(c.count) +
                        " files of the program could not be copied into "
                        "the data folder " +
                        (root / "data").string() + ":"),
              std::string::npos)
        << held;
    for (const ListedItem& item : items)
      EXPECT_EQ(Occurrences(held, "  " + item.name + " (" + item.why + ")\n"), 1u) << item.name;
  }
  EXPECT_TRUE(platform::ItemListMessage(Words(), {}).empty());
}

// A data folder that cannot take the log sends it to the state folder, then
// to the temporary folder; with none, the box names the first five and says
// why the log could not take the rest.
TEST_F(ItemList, TheLogGoesWhereItCanBeWritten) {
  const fs::path blocked = root / "file";
  struct Case {
    const char* name;
    bool dataOk, stateOk, tempOk;
    fs::path expected;  // empty: none
  };
  const Case kCases[] = {
      {"data folder", true, true, true, root / "data" / "messages-log.txt"},
      {"state folder", false, true, true, root / "state" / "kx52-86-17r" / "messages-log.txt"},
      {"temporary folder", false, false, true,
       root / "tmp" / ("kx52-86-17r-" + std::to_string(::getuid()) + "-messages-log.txt")},
      {"none", false, false, false, {}},
  };
  const std::vector<ListedItem> items = Items(9, {"No space left on device"});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnvScope d("KX52_DATA_DIR", (c.dataOk ? root / "data" : blocked / "data").string());
    EnvScope s("XDG_STATE_HOME", (c.stateOk ? root / "state" : blocked / "state").string());
    EnvScope t("TMPDIR", (c.tempOk ? root / "tmp" : blocked / "tmp").string());
    const std::string text = platform::ItemListMessage(Words(), items);
    EXPECT_NE(text.find("9 files of the program could not be copied"), std::string::npos) << text;
    if (!c.expected.empty()) {
      EXPECT_NE(text.find("The full list is in " + c.expected.string() + "."), std::string::npos)
          << text;
      const std::string held = ReadAll(c.expected);
      for (const ListedItem& item : items)
        EXPECT_EQ(Occurrences(held, "  " + item.name + " ("), 1u);
      fs::remove(c.expected);
      continue;
    }
    EXPECT_NE(text.find("The full list could not be written to a log either"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    for (size_t k = 0; k < items.size(); ++k)
      EXPECT_EQ(text.find(items[k].name) != std::string::npos, k < platform::kItemsNamedInMessage)
          << items[k].name << "\n"
          << text;
    EXPECT_NE(text.find(", and 4 more."), std::string::npos) << text;
  }
}

// The log is appended to: two messages, both lists whole.
TEST_F(ItemList, TheLogKeepsEveryList) {
  std::vector<ListedItem> first = Items(7, {"Permission denied"});
  std::vector<ListedItem> second = Items(6, {"No space left on device"});
  for (ListedItem& item : second) item.name = "Support/" + item.name;
  (void)platform::ItemListMessage(Words(), first);
  (void)platform::ItemListMessage(Words(), second);
  const std::string held = ReadAll(root / "data" / "messages-log.txt");
  for (const auto* list : {&first, &second})
    for (const ListedItem& item : *list)
      EXPECT_EQ(Occurrences(held, "  " + item.name + " (" + item.why + ")\n"), 1u) << item.name;
}

// ---------------------------------------------------------------------------

std::vector<std::string>& Passed() {
  static std::vector<std::string> passed;
  return passed;
}

void Recorder(QtMsgType, const QMessageLogContext&, const QString& message) {
  Passed().push_back(message.toStdString());
}

// Exactly the window-hint warnings are dropped; every other message, also
// one that only starts like them or comes as another type, reaches the
// handler that was there before.
TEST(QtMessages, OnlyTheWindowHintWarningsAreDropped) {
  qInstallMessageHandler(Recorder);
  platform::FilterQtWindowHintWarnings();
  platform::FilterQtWindowHintWarnings();  // once a process: no second filter over the first
  const std::span<const char* const> kDropped = platform::QtWindowHintWarnings();
  // The one every library window gave without a display is among them.
  ASSERT_NE(std::find_if(kDropped.begin(), kDropped.end(),
                         [](const char* t) { return std::string(t) == "This plugin does not support propagateSizeHints()"; }),
            kDropped.end());
  for (const char* text : kDropped) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(platform::IsQtWindowHintWarning(QtWarningMsg, QString::fromLatin1(text)));
    qWarning("%s", text);
  }
  EXPECT_TRUE(Passed().empty()) << ::testing::PrintToString(Passed());

  const std::vector<std::string> kPassed = {
      "This plugin does not support propagateSizeHints() on screen 2",
      "QPainter::begin: Paint device returned engine == 0, type: 2",
      "This plugin does not support createPlatformOpenGLContext!",
      "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'",
  };
  for (const std::string& text : kPassed) qWarning("%s", text.c_str());
  qCritical("%s", kDropped[0]);  // not a warning
  std::vector<std::string> expected = kPassed;
  expected.push_back(kDropped[0]);
  EXPECT_EQ(Passed(), expected);
  EXPECT_FALSE(platform::IsQtWindowHintWarning(QtCriticalMsg, QString::fromLatin1(kDropped[0])));
  qInstallMessageHandler(nullptr);
}

}  // namespace
