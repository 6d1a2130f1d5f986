// Synthan's additions to the signal generator window.
#include "synthan/genwindow.h"

#include "link/protocol.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "siggen/synthanplan.h"
#include "synthan/SigGen_01_vexa.h"

namespace ui = platform::ui;
using platform::controls::Q;

namespace {

constexpr char kFindTitle[] = "SigGen Control";

ByteString CwOutputCommand() { return protocol::OutputPoint(static_cast<int32_t>(kCwPointSlot)); }

void ShowProgress(bool shown) {
  if (const auto& show = SigGenProgressHost().ShowProgress) show(shown);
}

void Panel(QLabel* panel, const std::string& text) { panel->setText(Q(rt::FromCp1252(text))); }

void FindGenerator(FreqGen2& w) {
  SynthanState& s = Synthan();
  if (!s.SigGenConnected) {
    for (;;) {
      ui::DoEvents();
      s.SigGenConnected = SigGenUsbOpen(kSigGenDescription) == "OK";
      if (s.SigGenConnected) break;
      if (ui::MsgBox("No instrument detected. Check instrument connection and power.",
                     ui::vbRetryCancel, kFindTitle) != ui::vbRetry)
        return;  // no identity: panels 3 to 6 stay empty
    }
    ShowProgress(true);
    ui::DoEvents();
    ReloadGeneratorData();
    ShowProgress(false);
    SigGenUsbWrite("H");
  }
  SigGenIdentityBlocks blocks;
  ReadIdentity(blocks);
  Panel(w.Panel3, "SN: " + blocks[2]);
  Panel(w.Panel4, "SW: V" + blocks[10]);
  Panel(w.Panel5, "HW ID: " + blocks[15]);
  Panel(w.Panel6, std::string("UI SW: ") + kGeneratorUiVersion);
}

void LoadHandler(FreqGen2& w) {
  SynthanState& s = Synthan();
  // Only a load for ShowUI forgets the plan: a load inside another call
  // (a plan display, a sweep start) keeps what the client has just set.
  if (s.WindowLoadForShow) {
    SynthanPlanState& plan = SynthanPlan();
    plan.PlanFromFile = false;
    plan.PlanPointCount = 0;
    plan.FreqPlanValid = false;
    s.ComplexPlanValid = false;
    s.WindowLoadForShow = false;
  }
  w.ReloadSweepOnExit = false;
  w.ModulationOn = false;
  w.Panel1->setText("Status: CW");
  FindGenerator(w);
}

bool CwOutput(FreqGen2&, double f, float level) {
  SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, f, 1000, kSigGenOffsetHz, level, 3.0f);
  SigGenUsbWrite(CwOutputCommand());
  return true;
}

void AfterOutput(FreqGen2& w, bool lock, const std::string& previous, double f) {
  if (lock) {
    ShowLockStatus(w, ReadLockByte(), f);
    w.Command23->setText("ON");
    if (w.Panel1->text() == "Status: Off") w.Panel1->setText("Status: CW");
  }
  RestartRunningMode(w, previous);
}

void RfOff(FreqGen2& w) {
  SigGenStandbyPoint();
  SigGenUsbWrite(CwOutputCommand());
  w.Command23->setText("OFF");
  w.Panel1->setText("Status: Off");
  for (QPushButton* b : {w.Command12, w.Command14, w.Command16, w.Command18, w.Command20})
    platform::controls::SetBold(b, false);
}

const bool kInstalled = (InstallGeneratorWindow(), true);

}  // namespace

void InstallGeneratorWindow() {
  FreqGen2Hooks& h = FreqGen2Host();
  h.Load = LoadHandler;
  h.CwOutput = CwOutput;
  h.Send = [](const std::string& command) { SigGenUsbWrite(command); };
  h.SendTrigger = [](int16_t mode) {
    SigGenLink().TriggerModeNew = mode;
    SigGenSetTrigger();
  };
  h.AfterOutput = AfterOutput;
  h.Command23_Click = RfOff;
}

FreqGen2& SigGenWindow() {
  (void)kInstalled;
  InstallGeneratorWindow();
  return FreqGen2Window();
}

void ReadIdentity(SigGenIdentityBlocks& blocks) { SigGenReadIdentity(blocks); }

void ReloadGeneratorData() {
  ShowProgress(true);
  SigGenLoadData();
  ShowProgress(false);
}

int16_t ReadLockByte() { return SigGenLockByte(); }

void ShowLockStatus(FreqGen2& w, int16_t lock, double f) {
  switch (lock) {
    case 0: w.Panel7->setText("Locked"); break;
    // Below 125 MHz the output comes from a divided synthesizer whose lock
    // bit reads unlocked.
    case 1: w.Panel7->setText(f <= 125e6 ? "Locked" : "Unlocked!"); break;
    case 4: w.Panel7->setText("AGC unlocked!"); break;
    case 5: w.Panel7->setText("PLL and AGC Unlocked!"); break;
    default: break;
  }
}

void RestartRunningMode(FreqGen2& w, const std::string& status) {
  const auto restart = [](QRadioButton* option, void (FreqGen2::*click)(), FreqGen2& window) {
    (window.*click)();
    option->setChecked(true);
  };
  if (status == "Status: Freq sweep") {
    w.Command11_Click();
  } else if (status == "Status: Level sweep") {
    w.Command19_Click();
  } else if (status == "Status: FM 400Hz") {
    restart(w.Option2, &FreqGen2::Option2_Click, w);
  } else if (status == "Status: FM 1kHz") {
    restart(w.Option3, &FreqGen2::Option3_Click, w);
  } else if (status == "Status: Ext FM") {
    restart(w.Option13, &FreqGen2::Option13_Click, w);
  } else if (status == "Status: AM 400Hz") {
    restart(w.Option11, &FreqGen2::Option11_Click, w);
  } else if (status == "Status: AM 1kHz") {
    restart(w.Option12, &FreqGen2::Option12_Click, w);
  } else if (status == "Status: AM Ext") {
    restart(w.Option14, &FreqGen2::Option14_Click, w);
  }
}
