// TavrinLink's build of the mixer windows: the chooser's load sets the
// step-button colours to the system's, which the windows then paint with,
// and the calibration file commands have no demo-mode refusal.
#include <gtest/gtest.h>

#include <QPushButton>

#include "graph/displaycolours.h"
#include "link/link.h"
#include "mixamp/MixerForm0.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "platform/formcontrols.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "tests/qt_app.h"

static_assert(KX_TAVRINLINK_BUILD, "this test runs against TavrinLink's build");

namespace {
namespace ui = platform::ui;
constexpr OleColor kFace = static_cast<OleColor>(0x8000000F);    // the system's button face
constexpr OleColor kShadow = static_cast<OleColor>(0x80000010);  // and its button shadow

TEST(MixerLink, ChooserLoadSetsTheSystemButtonColours) {
  kxtest::App();
  platform::ResetModuleState<DisplayColourState>();
  ui::ScriptedScope scope;
  scope.backend.AutoAcknowledgeOkOnly(true);
  MixerForm0 chooser;
  EXPECT_EQ(DisplayColours().ButtonColour, kFace);      
  EXPECT_EQ(DisplayColours().ButtonActiveColour, kShadow);
  MixerForm2 iso;
  MixerForm3 cmp;
  EXPECT_EQ(platform::controls::BackColour(*iso.Command3), kFace);
  EXPECT_EQ(platform::controls::BackColour(*cmp.Command1), kFace);
  Link().DemoActive = true;
  iso.Save_cal_plan->trigger();
  cmp.SaveCal->trigger();
  EXPECT_EQ(scope.backend.ShownMessages(),
            (std::vector<std::string>{"No calibration to save.", "No calibration to save."}));
  Link().DemoActive = false;
  platform::ResetModuleState<DisplayColourState>();
}

}  // namespace
