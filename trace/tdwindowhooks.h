#pragma once
// What the two time-domain dialogs set on other windows: the main window's
// "TD Options" button and timer, the graph redraw, the calibration window's
// plan fields and the enhancement dialog's dielectric-constant texts. Those
// windows install the hooks when they are created; an unset hook does
// nothing, so the dialogs run headless and link none of those windows.
#include <functional>
#include <string>

#include "platform/state.h"

struct TDWindowHooksState {
  // Form1.SetDomain ("TD Options") gets ButtonColour back.
  std::function<void()> RestoreTDOptionsButton;
  // Form1.Timer1, the temperature timer, enabled again.
  std::function<void()> EnableTimer1;
  // RedrawGraphs(-1).
  std::function<void()> RedrawGraphs;
  // Calibration.Text1, Text2, Text3: start, stop and step texts.
  std::function<void(const std::string& start, const std::string& stop, const std::string& step)>
      SetCalPlanTexts;
  // Calibration.PntsCombo list position.
  std::function<void(int listIndex)> SetCalPointsList;
  // EnhancePara.Text4 (dielectric constant) and Text6 (velocity factor).
  std::function<void(const std::string& er, const std::string& velocity)> SetEnhancementErTexts;
};

inline TDWindowHooksState& TDWindowHooks() { return platform::ModuleState<TDWindowHooksState>(); }
