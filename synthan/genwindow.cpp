// Synthan's additions to the signal generator window.
#include "synthan/genwindow.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "link/protocol.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "siggen/synthanplan.h"
#include "synthan/SigGen_01_vexa.h"
#include "synthan/genplans.h"

namespace ui = platform::ui;
using platform::controls::Q;

namespace {

// Connects the generator window's hooks to routines that read its boxes, send commands over USB
// and keep its panels in step. InstallGeneratorWindow fills the hooks, and the window then calls
// in here for its load, output, modulation and sweep starts. The handlers share the plan in
// SynthanPlan, the connection flag in Synthan and the window's own controls. Panel1's status text
// also serves as state: AfterOutput hands the earlier text to RestartRunningMode, which compares
// it word for word, so changing a status text in one place breaks the restart.
constexpr char kFindTitle[] = "SigGen Control";
constexpr char kTitle[] = "Signal Gen";

ByteString CwOutputCommand() { return protocol::OutputPoint(static_cast<int32_t>(kCwPointSlot)); }

// The hook may be unset; nothing is shown then.
void ShowProgress(bool shown) {
  if (const auto& show = SigGenProgressHost().ShowProgress) show(shown);
}

void Panel(QLabel* panel, const std::string& text) { panel->setText(Q(rt::FromCp1252(text))); }

// Tries to open the generator until it answers or the user gives up on Retry. With a connection
// already made, the open and the data load are skipped and only the identity is read again.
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
    // ReloadGeneratorData shows the progress window too, but showing it here and pumping events
    // lets it paint before the load starts.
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
    // One-shot: the next load keeps the plan unless the flag is set again.
    s.WindowLoadForShow = false;
  }
  w.ReloadSweepOnExit = false;
  w.ModulationOn = false;
  w.Panel1->setText("Status: CW");
  // Last, because it pumps events and may wait on a message box; the flags and the status are
  // settled by then.
  FindGenerator(w);
}

// The point must be in the CW slot before the output command, which names only the slot and would
// otherwise put out its earlier content.
bool CwOutput(FreqGen2&, double f, float level) {
  SigGenLoadPoints(static_cast<int32_t>(kCwPointSlot), 1, f, 1000, kSigGenOffsetHz, level, 3.0f);
  SigGenUsbWrite(CwOutputCommand());
  return true;
}

void AfterOutput(FreqGen2& w, bool lock, const std::string& previous, double f) {
  if (lock) {
    ShowLockStatus(w, ReadLockByte(), f);
    w.Command23->setText("ON");
    // Only "Off" gives way to "CW"; the text of a running mode stays.
    if (w.Panel1->text() == "Status: Off") w.Panel1->setText("Status: CW");
  }
  RestartRunningMode(w, previous);
}

// The RF button's off side: the standby point first, then the output command that CwOutput uses.
// AfterOutput looks for the text "Status: Off" set here.
void RfOff(FreqGen2& w) {
  SigGenStandbyPoint();
  SigGenUsbWrite(CwOutputCommand());
  w.Command23->setText("OFF");
  w.Panel1->setText("Status: Off");
  for (QPushButton* b : {w.Command12, w.Command14, w.Command16, w.Command18, w.Command20})
    platform::controls::SetBold(b, false);
}

double Number(const QLineEdit* box) { return rt::Val(box->text().toStdString()); }
void Put(QLineEdit* box, double value, const char* pattern) { box->setText(Q(rt::Format(value, pattern))); }

// Builds a run command: the letters, the table address in three bytes, then count and code in two
// each, high byte first. A count of 300 goes out as 1, 44; a dwell of 100 us arrives as code 74
// and goes out as 0, 74. Count and code must lie within 0..65535.
ByteString TableRun(const char* letters, int32_t count, int32_t code) {
  const uint32_t table = kGeneratorPointTable;
  ByteString command = letters;
  for (const int32_t v : {static_cast<int32_t>(table >> 16), static_cast<int32_t>((table >> 8) & 255),
                          static_cast<int32_t>(table & 255), count / 256, count % 256, code / 256, code % 256})
    command += static_cast<char>(v);
  return command;
}

// Text1 in Hz, out-of-range values replaced with the window's messages.
double CarrierEntry(FreqGen2& w) {
  // The sign counts here: -100 ends as 0.3 MHz with a message, while the AM handlers take the
  // magnitude and clamp without one.
  double f = Number(w.Text1) * 1e6;
  if (f < 300000) {
    ui::MsgBox("Value < 0.3MHz not allowed", ui::vbExclamation, kTitle);
    f = 300000;
  } else if (f > 8.192e9) {
    ui::MsgBox("Value > 8.192GHz not allowed", ui::vbExclamation, kTitle);
    f = 8.192e9;
  }
  Put(w.Text1, f / 1e6, "###0.00000");
  return f;
}

// Text24 within 5..90 %, with the window's messages.
float DepthEntry(FreqGen2& w) {
  // The sign is dropped before the limits apply: -50 counts as 50, and 3 becomes 5.
  float depth = rt::HeldSingle(std::fabs(Number(w.Text24)));
  if (depth < 5) {
    ui::MsgBox("Minimum modulation depth is 5%. Value reset.");
    depth = 5;
  } else if (depth > 90) {
    ui::MsgBox("Maximum modulation depth is 90%. Value reset.");
    depth = 90;
  }
  return depth;
}

// Limited without a message, and the box keeps what was typed: 20 gives 17. SigGenLinearPlan
// applies its own lower ceiling of 15.
float LevelEntry(FreqGen2& w) { return std::clamp(rt::HeldSingle(Number(w.Text5)), -25.0f, 17.0f); }

// A modulation that is on: the window's flags and the RF button.
void ModulationStarted(FreqGen2& w, bool table, const std::string& answer) {
  if (answer != "OK") {
    ui::MsgBox(answer, ui::vbExclamation, kTitle);
    return;
  }
  // True from every caller but ExternalFm; LoadHandler clears the flag.
  if (table) w.ReloadSweepOnExit = true;
  w.ModulationOn = true;
  w.Command23->setText("ON");
}

void ExternalFm(FreqGen2& w) {
  const double f = CarrierEntry(w);
  // The deviation snaps to 10, 20 or 40 kHz in the mode setter, which shows it.
  const std::string answer = SigGenModeFMExt(f / 1e6, std::fabs(Number(w.Text7)), LevelEntry(w), "ON");
  if (answer == "OK") w.Panel1->setText("Status: Ext FM");
  ModulationStarted(w, false, answer);
}

void ExternalAm(FreqGen2& w) {
  const double mhz = std::clamp(std::fabs(Number(w.Text1)), 0.3, 8192.0);
  Put(w.Text1, mhz, "###0.00000");
  const float depth = DepthEntry(w);
  ModulationStarted(w, true, SigGenModeAMExt(mhz, depth, LevelEntry(w), "ON"));
}

void InternalModulation(FreqGen2& w, bool am, bool at400Hz) {
  const char* rate = at400Hz ? "400HZ" : "1KHZ";
  if (!am) {
    const double f = CarrierEntry(w);
    const double deviation = std::min(std::fabs(Number(w.Text7)), 200.0);
    Put(w.Text7, deviation, "##0.000");
    ModulationStarted(w, true, SigGenModeFM(f / 1e6, deviation, LevelEntry(w), rate, "ON"));
    return;
  }
  const double mhz = std::clamp(std::fabs(Number(w.Text1)), 0.3, 8192.0);
  Put(w.Text1, mhz, "###0.00000");
  const float depth = DepthEntry(w);
  // The box shows one decimal, but the unrounded depth goes to the mode setter: 33.33 shows as
  // 33.3.
  Put(w.Text24, rt::Round(depth, 1), "#0.0");
  const std::string answer = SigGenModeAM(mhz, depth, LevelEntry(w), rate, "ON");
  if (answer == "OK") w.Panel1->setText(at400Hz ? "Status: AM 400Hz" : "Status: AM 1kHz");
  ModulationStarted(w, true, answer);
}

// The frequency sweep's Start: the plan read from a file, else the linear
// plan of the boxes, swept with "YB", or with "Yb" in step mode.
void FreqSweepStart(FreqGen2& w) {
  SynthanPlanState& plan = SynthanPlan();
  // Both are needed: with the box unticked, a plan read from a file is replaced by the linear one.
  if (plan.PlanFromFile && w.Check1->isChecked()) {
    // A hop or a level sweep since the plan was read has put its own points
    // into the generator: the plan goes in again before it runs.
    if (!SigGenPlanInGenerator()) {
      ui::MsgBox("Error. No instrument found.", ui::vbExclamation, kTitle);
      return;
    }
  } else {
    const double start = std::clamp(std::fabs(Number(w.Text8)), 0.3, 8192.0);
    const double stop = std::clamp(std::fabs(Number(w.Text9)), 0.3, 8192.0);
    const double step = std::fabs(Number(w.Text10));
    // Written as negations so that a NaN is refused as well.
    if (!(stop > start) || !(step > 0)) {
      ui::MsgBox("Invalid stop frequency.Check and try again.");
      return;
    }
    // Both ends count: 1000 to 2000 by 10 gives 101 points, and 1000 to 1025 by 10 gives 3, ending
    // at 1020. The 1e-9 covers rounding: 0.3 to 0.6 by 0.1 divides to just under 3 and would lose
    // its last point. The cap keeps the cast within int32_t; SigGenLinearPlan refuses counts that
    // are too large.
    const auto points = static_cast<int32_t>(std::min(std::floor((stop - start) / step + 1e-9) + 1, 1e6));
    // The limit is tested one step past the last point, so 8000 to 8192 by 1 (193 points, reaching
    // 8193) is refused.
    const std::string answer = SigGenLinearPlan(start, step, points, rt::CLng(std::fabs(Number(w.Text11))),
                                                rt::HeldSingle(Number(w.Text5)));
    if (answer != "OK") {
      ui::MsgBox(answer, ui::vbExclamation, kTitle);
      return;
    }
  }
  // Read from the box for both kinds of plan, so a dwell edited after a file was read takes
  // effect. The floor of 26 keeps the code sent below from going negative.
  const int32_t dwell = rt::CLng(std::clamp(std::fabs(Number(w.Text11)), 26.0, 65500.0));
  w.Text11->setText(Q(rt::CStr(dwell)));
  const int32_t n = std::clamp(plan.PlanPointCount, int32_t{0}, kSynthanPlanPoints);
  SigGenUsbWrite(TableRun(w.Check4->isChecked() ? "Yb" : "YB", n, dwell - 26));
  w.Panel1->setText("Status: Freq sweep");
  platform::controls::SetBold(w.Command12, true);
  synthan_window::ClearStopBold({w.Command14, w.Command16, w.Command18, w.Command20});
  w.Command23->setText("ON");
}

// Record j, counted from 0, lies 14 * j bytes into the table that also holds the plan's points, so
// a level sweep overwrites them.
bool LevelPoint(double f, float level, int32_t j) {
  return SigGenLoadPoints(static_cast<int32_t>(kGeneratorPointTable) + 14 * j, 1, f, 1000, kSigGenOffsetHz,
                          level, 3.0f);
}

// The level table run: "YA" 15, then "X", or "x" in step mode.
void LevelSweepRun(FreqGen2& w, int32_t count, int32_t dwell) {
  SigGenUsbWrite(ByteString("YA") + static_cast<char>(15));
  SigGenUsbWrite(TableRun(w.Check5->isChecked() ? "x" : "X", count, dwell - 26));
  w.Command23->setText("ON");
}

// Sets the hooks during static initialisation, without a call from a client.
const bool kInstalled = (InstallGeneratorWindow(), true);

}  // namespace

void InstallGeneratorWindow() {
  FreqGen2Hooks& h = FreqGen2Host();
  h.Load = LoadHandler;
  h.CwOutput = CwOutput;
  h.Send = [](const std::string& command) { SigGenUsbWrite(command); };
  // SigGenSetTrigger takes no argument, so the mode is stored in the link state first.
  h.SendTrigger = [](int16_t mode) {
    SigGenLink().TriggerModeNew = mode;
    SigGenSetTrigger();
  };
  h.AfterOutput = AfterOutput;
  h.Command23_Click = RfOff;
  h.Option13_Click = ExternalFm;
  h.Option14_Click = ExternalAm;
  h.Modulation = InternalModulation;
  h.Command11_Click = FreqSweepStart;
  h.LevelPoint = LevelPoint;
  h.LevelSweepRun = LevelSweepRun;
}

FreqGen2& SigGenWindow() {
  (void)kInstalled;
  // Must precede FreqGen2Window, whose first use creates the window and runs the Load hook.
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
  // At 100 MHz a value of 1 shows "Locked", at 200 MHz "Unlocked!".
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
  // The handler is called outright, because setChecked on an option already selected does nothing
  // and would not restart the mode.
  const auto restart = [](QRadioButton* option, void (FreqGen2::*click)(), FreqGen2& window) {
    (window.*click)();
    option->setChecked(true);
  };
  // "Status: CW" and "Status: Off" match no branch, so nothing restarts after them.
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
