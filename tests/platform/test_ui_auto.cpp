// The unattended dialogs: each takes its default answer.
#include <gtest/gtest.h>

#include "platform/ui_auto.h"

namespace {
namespace ui = platform::ui;

struct ButtonRow {
  const char* name;
  int style;
  int answer;
};
class DefaultButton : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(DefaultButton, IsTheStylesDefault) {
  ui::AutoBackend backend;
  EXPECT_EQ(backend.MsgBox("text", GetParam().style, "title"), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Unattended, DefaultButton,
    ::testing::Values(ButtonRow{"okOnly", ui::vbOKOnly + ui::vbCritical, ui::vbOK},
                      ButtonRow{"yesNo", ui::vbYesNo + ui::vbQuestion, ui::vbYes},
                      ButtonRow{"yesNoSecond", ui::vbYesNo + ui::vbDefaultButton2, ui::vbNo},
                      ButtonRow{"yesNoCancelThird", ui::vbYesNoCancel + ui::vbDefaultButton3,
                                ui::vbCancel},
                      ButtonRow{"abortRetryIgnoreSecond",
                                ui::vbAbortRetryIgnore + ui::vbDefaultButton2, ui::vbRetry},
                      ButtonRow{"retryCancel", ui::vbRetryCancel, ui::vbRetry},
                      ButtonRow{"okCancelSecond", ui::vbOKCancel + ui::vbDefaultButton2, ui::vbCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unattended, FileDialogsCancelAndInputTakesItsProposal) {
  ui::AutoBackend backend;
  EXPECT_EQ(backend.OpenFile({}), std::nullopt);
  EXPECT_EQ(backend.SaveFile({}), std::nullopt);
  EXPECT_EQ(backend.InputBox("Points?", "Plan", "101"), "101");
  EXPECT_FALSE(backend.OpenDocument("/tmp/x.pdf"));
}

}  // namespace
