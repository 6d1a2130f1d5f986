// What the two builds of the kit windows do differently. This file is built
// twice, against Tavrin's and against TavrinLink's library; each row names
// what both builds do and the test checks the column of the build it runs in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QTimer>
#include <QValueAxis>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "calibration/CalKitForm.h"
#include "calibration/NewCalKit.h"
#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "kit_test_support.h"
#include "platform/ui.h"
#include "tests/qt_app.h"

namespace {

using namespace kittest;
namespace ui = platform::ui;

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
constexpr bool kLink = true;
#define KX_BUILD_NAME TavrinLink
#else
constexpr bool kLink = false;
#define KX_BUILD_NAME Tavrin
#endif
// The build's name as the rows' prefix, so the two executables' tests differ.
#define KX_INSTANTIATE(prefix, ...) INSTANTIATE_TEST_SUITE_P(prefix, __VA_ARGS__)

// Declared ahead because Difference takes the fixture by reference, while the fixture itself is
// defined further down.
class KitWindowsBase;

// One row: observe reads a single trait out of the running library as text, and the two strings
// are what that text must be in each build. Text lets sizes, captions and flags share one table.
struct Difference {
  const char* name;
  std::function<std::string(KitWindowsBase&)> observe;
  const char* tavrin;
  const char* link;
};
// GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes of
// a struct holding a std::function.
void PrintTo(const Difference& d, std::ostream* os) { *os << d.name; }

class KitWindowsBase : public DataFolderTest {
 public:
  static void SetUpTestSuite() {
    kxtest::App();
  }
  void SetUp() override {
    DataFolderTest::SetUp();
    // A dialog that no reply was scripted for fails the running test with its description.
    ui_.backend.onUnscripted = [](const std::string& what) { ADD_FAILURE() << what; };
  }
  void TearDown() override {
    // EditorOpening installs a lambda holding a reference to its own local string, so the hook
    // must be emptied before the next test can open the editor.
    KitModalHost().ShowModal = nullptr;
    EXPECT_EQ(ui_.backend.PendingReplies(), 0u) << "replies left unused";
    DataFolderTest::TearDown();
  }

  using DataFolderTest::dir_;
  using DataFolderTest::Write;
  ui::ScriptedScope ui_;
};

class KitVariants : public KitWindowsBase, public testing::WithParamInterface<Difference> {};

// A kit whose short and open come as tables, saved again by the editor.
std::string ShortOpenFlagAfterEditorSave(KitWindowsBase& t) {
  KitText kit;
  kit.shortOpenFlag = "\"True\"";
  kit.shortRows = Rows([](int n) { return PhaseRow(StepAt(200, n), n == 201 ? -10 : 0); });
  kit.openRows = Rows([](int n) { return PhaseRow(StepAt(100, n), n == 101 ? -10 : 0); });
  NewCalKit editor;
  // The answer to the save dialog is queued before the click, since both replies are used up in
  // the order the editor opens its dialogs.
  const fs::path out = t.dir_ / "Cal kits" / "again.kit";
  t.ui_.backend.AnswerOpenFile(t.Write("so.kit", kit.Text()).string())
      .AnswerSaveFile(out.string());
  editor.Command1->click();
  editor.Command2->click();
  const auto back = std::make_unique<KitFile>(ReadKitFile(out));
  // The flag is optional in the file, so a missing line is told apart from one that says False.
  if (!back->ShortOpenFlag) return "no flag line";
  return *back->ShortOpenFlag ? "True" : "False";
}

std::string EditorOpening(KitWindowsBase&) {
  std::string modal;
  // With the hook set, a build that shows the editor modally calls it and returns, so the click
  // below cannot block in a modal loop. An untouched string means the hook was not used.
  KitModalHost().ShowModal = [&](QWidget& w) { modal = w.objectName().toStdString(); };
  CalKitForm form;
  form.Command2->click();
  if (!modal.empty()) return "modal " + modal;
  return form.Editor().isVisible() ? "modeless" : "not shown";
}

std::string ChartRange(KitWindowsBase&) {
  NewCalKit editor;
  const auto axes = editor.NTGraph1->chart()->axes(Qt::Horizontal);
  const auto* x = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
  if (!x) return "no axis";
  return std::to_string(static_cast<int>(x->min())) + " to " +
         std::to_string(static_cast<int>(x->max()));
}

std::string Caption(QPushButton* NewCalKit::*button) {
  NewCalKit editor;
  return (editor.*button)->text().toStdString();
}

const Difference kDifferences[] = {
    {"shortOpenBox",
     [](KitWindowsBase&) {
       NewCalKit editor;
       return std::string(editor.findChild<QCheckBox*>("Check4") ? "present" : "absent");
     },
     "present", "absent"},
    {"savedShortOpenFlag", ShortOpenFlagAfterEditorSave, "True", "False"},
    {"chartXRange", ChartRange, "0 to 6", "0 to 8"},
    {"calculateCaption", [](KitWindowsBase&) { return Caption(&NewCalKit::Command5); }, "Calculate",
     "Show response"},
    {"closeCaption", [](KitWindowsBase&) { return Caption(&NewCalKit::Command3); }, "Close", "Exit"},
    {"editorOpening", EditorOpening, "modeless", "modal NewCalKit"},
    {"offsetDelayBytes",
     [](KitWindowsBase&) { return std::to_string(sizeof(CalKit().Kit1ShortDelay)); }, "8", "4"},
    {"offsetLossBytes", [](KitWindowsBase&) { return std::to_string(sizeof(CalKit().Kit2OffLoss1)); },
     "8", "4"},
};

TEST_P(KitVariants, EachBuildAsItsColumnSays) {
  const Difference& d = GetParam();
  // kLink picks the column, so a row whose behaviour becomes the same in both libraries fails in
  // one of the two executables.
  EXPECT_EQ(d.observe(*this), kLink ? d.link : d.tavrin);
}

// The extra macro level expands KX_BUILD_NAME first; INSTANTIATE_TEST_SUITE_P pastes its prefix
// and would otherwise use the macro's own name.
KX_INSTANTIATE(KX_BUILD_NAME, KitVariants, testing::ValuesIn(kDifferences),
                         [](const auto& info) { return std::string(info.param.name); });

// TavrinLink's own modal showing: the editor is modal while shown and the
// click returns once the editor is hidden.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
using LinkEditor = KitWindowsBase;

TEST_F(LinkEditor, ClickReturnsWhenTheEditorIsClosed) {
  CalKitForm form;
  bool wasModal = false;
  // The timer is queued before the click and fires inside the editor's modal event loop, the one
  // place where the test can look at the open editor and close it. Without it the click would not
  // return.
  QTimer::singleShot(0, &form, [&] {
    NewCalKit& editor = form.Editor();
    wasModal = editor.isVisible() && editor.isModal();
    editor.Command3->click();
  });
  form.Command2->click();
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(form.Editor().isVisible());
}
#endif

}  // namespace
