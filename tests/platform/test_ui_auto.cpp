// The unattended dialogs: each takes its default answer.
#include <gtest/gtest.h>

#include "platform/ui_auto.h"

namespace {
namespace ui = platform::ui;

// The style is a sum of a button set, an optional icon and an optional default-button flag. The
// name becomes the test's suffix through the generator lambda, so it must be unique and hold only
// letters, digits or underscores.
struct ButtonRow {
  const char* name;
  int style;
  int answer;
};
class DefaultButton : public ::testing::TestWithParam<ButtonRow> {};

// Text and title stay fixed, so the style alone decides the answer.
TEST_P(DefaultButton, IsTheStylesDefault) {
  ui::AutoBackend backend;
  EXPECT_EQ(backend.MsgBox("text", GetParam().style, "title"), GetParam().answer);
}

// The default-button flag picks the answer except where it lands on Retry: button 2 of
// Abort/Retry/Ignore is Retry, yet the row expects vbAbort, while button 3 still gives vbIgnore.
INSTANTIATE_TEST_SUITE_P(
    Unattended, DefaultButton,
    ::testing::Values(ButtonRow{"okOnly", ui::vbOKOnly + ui::vbCritical, ui::vbOK},
                      ButtonRow{"yesNo", ui::vbYesNo + ui::vbQuestion, ui::vbYes},
                      ButtonRow{"yesNoSecond", ui::vbYesNo + ui::vbDefaultButton2, ui::vbNo},
                      ButtonRow{"yesNoCancelThird", ui::vbYesNoCancel + ui::vbDefaultButton3,
                                ui::vbCancel},
                      ButtonRow{"abortRetryIgnoreSecond",
                                ui::vbAbortRetryIgnore + ui::vbDefaultButton2, ui::vbAbort},
                      ButtonRow{"abortRetryIgnoreThird",
                                ui::vbAbortRetryIgnore + ui::vbDefaultButton3, ui::vbIgnore},
                      // Nobody is there to mend what failed: a retry would loop.
                      ButtonRow{"retryCancel", ui::vbRetryCancel, ui::vbCancel},
                      ButtonRow{"okCancelSecond", ui::vbOKCancel + ui::vbDefaultButton2, ui::vbCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// std::nullopt stands for a cancelled dialog, which callers can tell apart from an entered empty
// text.
TEST(Unattended, FileDialogsCancelAndInputTakesItsProposal) {
  ui::AutoBackend backend;
  EXPECT_EQ(backend.OpenFile({}), std::nullopt);
  EXPECT_EQ(backend.SaveFile({}), std::nullopt);
  EXPECT_EQ(backend.InputBox("Points?", "Plan", "101"), "101");
  // Nothing proposed: only a person could answer, and "" would be refused.
  EXPECT_EQ(backend.InputBox("Enter your unknown through appx. length (mm):", "Unknown thru", ""),
            std::nullopt);
  // False tells the caller that no document was opened.
  EXPECT_FALSE(backend.OpenDocument("/tmp/x.pdf"));
}

}  // namespace
