// FreqGen2's table-driven modes: the plan files and their check boxes, the
// frequency and level sweeps with their trigger options, the three hops
// and the complex sweep.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "siggen/FreqGen2.h"
#include "siggen/siggen_ui.h"
#include "siggen/synthanplan.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
#include "service/selftest.h"
#endif

namespace ui = platform::ui;
using platform::controls::Q;
using platform::controls::SetBold;
using siggen_window::kLinkBuild;
using siggen_window::kSynthan;
using siggen_window::kTableAddress;
using siggen_window::kTitle;
using siggen_window::Number;
using siggen_window::Put;

namespace {

// Level point j lies at kTableAddress + 14 * j, so point 3 starts 42 words into the table. The
// planned frequency sweep spaces its records by kPointRecordWords instead.
constexpr int32_t kLevelRecordWords = 14;  // pitch of the tables "X" runs
// Tested before siggen::kPlanPoints. It decides which of the two messages a step that is too small
// gets; a computed sweep must pass both limits.
constexpr int32_t kMaxComputedPoints = 10001;
// TavrinLink's frequency limits of the plans, sweeps and hops.
constexpr double kTopMHz = kLinkBuild ? 6080 : 8192;
// Outside the link build this is 2 MHz below kTopMHz, so a start clamped to its limit still leaves
// room for a higher stop. In the link build both limits are 6080, and a start there is refused by
// the stop > start test.
constexpr double kTopStartMHz = kLinkBuild ? 6080 : 8190;

// Takes the magnitude, so an entry of -100 counts as 100. The range is left to the callers: some
// clamp the result, others refuse it with a message.
int32_t DwellEntry(const QLineEdit* box) {
  return rt::CLng(rt::Round(std::fabs(Number(box))));
}
// One turn is 16384 units: 90 degrees gives 4096, and 360 gives 16384 without wrapping to 0.
int32_t PhaseWord(double degrees) { return rt::CLng(rt::Round(degrees * 16384 / 360)); }

std::filesystem::path PlanFolder() {
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // TavrinLink keeps its plans with its log ("C:\KX52-86-09").
  return service::RemoteLogFolder();
#elif defined(KX_SYNTHAN_BUILD) && KX_SYNTHAN_BUILD
  // Synthan's plans are on drive C, where its plan reader opens ("C:\KX52-44-17"),
  // made when missing as the reader makes it: the dialog opens in it.
  const std::filesystem::path folder = platform::paths::DriveC() / kSynthanPlanFolder;
  // The error_code form reports a failure in ec instead of throwing, and the folder is returned
  // whether or not it could be made.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
#else
  return platform::paths::DataFolder();
#endif
}

}  // namespace

// ---------------------------------------------------------------- plan files

bool FreqGen2::ReadPlanFile(siggen::PlanKind kind, const std::string& name) {
  const char* failure = kind == siggen::PlanKind::Frequency ? "Error reading freq sweep plan."
                        : kind == siggen::PlanKind::Level   ? "Error reading level sweep plan."
                                                            : "Error reading complex sweep plan.";
  // The dialog, the opening and the parsing share one handler, so whatever std::exception they
  // raise becomes a message and a false result for the check box handlers.
  try {
    std::string path = name;
    // An empty name asks the user for a file; a given name skips the dialog.
    if (path.empty()) {
      ui::FileDialogOptions o;
      o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
      o.filterIndex = 2;
      o.initialDir = PlanFolder().string();
      const auto chosen = ui::OpenFileDialog(o);
      // Cancelling is raised as an error so that it leaves by the same path as a failed read, with
      // PlanReadFailure supplying the text to show.
      if (!chosen) rt::Raise(32755, "CommonDialog1", "Cancel was selected.");
      path = *chosen;
    }
    rt::TextReader reader = rt::TextReader::Open(path);
    switch (siggen::ReadPlan(reader, kind, SigPlan, kTopMHz)) {
      case siggen::PlanRead::Valid:
        return true;
      // Returns false without a message from here; the caller sees the same result as for a plan
      // with too few points.
      case siggen::PlanRead::NotThisKind:
        return false;
      case siggen::PlanRead::TooFew:
        ui::MsgBox(kLinkBuild && kind == siggen::PlanKind::Frequency ? "Too few points in plan."
                                                                      : "Too few sweep points.");
        return false;
    }
  } catch (const std::exception& e) {
    ui::MsgBox(siggen::PlanReadFailure(failure, e));
  }
  // Reached after the handler has shown its message: a failed or cancelled read counts as no plan.
  return false;
}

bool FreqGen2::ReadFreqPlan() { return ReadPlanFile(siggen::PlanKind::Frequency, {}); }
bool FreqGen2::ReadPowerPlan() { return ReadPlanFile(siggen::PlanKind::Level, {}); }
// Takes a name, unlike the other two readers, so a caller that knows its file can load it without
// the dialog. Check3_Click passes an empty one.
bool FreqGen2::ReadComplexPlan(const std::string& name) {
  return ReadPlanFile(siggen::PlanKind::Complex, name);
}

// Ticking loads a plan, shows its ends and locks the start, stop and step boxes, because the
// points now come from SigPlan.FreqList. Unticking, or a failed load, puts the default entries
// back and stops a running sweep through Command12_Click.
void FreqGen2::Check1_Click() {
  auto enable = [this](bool on) {
    for (QLineEdit* b : {Text8, Text9, Text10}) b->setEnabled(on);
  };
  if (Check1->isChecked()) {
    if (ReadFreqPlan()) {
      // The list is in Hz and the box in MHz: 1e9 shows as 1000.000. Reading the first and last
      // entries relies on ReadFreqPlan returning true for a plan that has points.
      Put(Text8, SigPlan.FreqList[0] / 1e6, "###0.000");
      Put(Text9, SigPlan.FreqList[SigPlan.FreqCount - 1] / 1e6, "###0.000");
      Text10->setText("-");
      // Level and dwell stay editable after the load. Command11_Click reads them from these boxes,
      // not from the plan, so a change made here takes effect in a planned sweep.
      Text5->setText(Q(rt::CStr(SigPlan.FreqPlanLevel)));
      Text11->setText(Q(rt::CStr(SigPlan.FreqPlanDwell)));
      SigPlan.FreqPlanLoaded = true;
      enable(false);
    } else {
      // The flag is cleared before the box is unticked, so the nested click and the stop it runs
      // already see no plan loaded.
      SigPlan.FreqPlanLoaded = false;
      enable(true);
      Check1->setChecked(false);  // runs this click again, unticked
    }
    return;
  }
  SigPlan.FreqPlanLoaded = false;
  Text8->setText("1000.000");
  Text9->setText("2000.000");
  Text10->setText("10.00");
  Text11->setText("100");
  // Must be set before Command12_Click below, because RestoreCwOutput takes the CW level from this
  // box.
  Text5->setText("0.0");
  enable(true);
  Command12_Click();
}

// Works like Check1_Click for the level plan: ticking fills and locks the start, stop and step
// levels, unticking restores defaults and stops the sweep through Command20_Click.
void FreqGen2::Check2_Click() {
  auto enable = [this](bool on) {
    for (QLineEdit* b : {Text20, Text21, Text22}) b->setEnabled(on);
  };
  if (Check2->isChecked()) {
    if (ReadPowerPlan()) {
      Put(Text20, SigPlan.LevelList[0], "#0.0");
      Put(Text21, SigPlan.LevelList[SigPlan.LevelCount - 1], "#0.0");
      Text22->setText("-");
      // The plan's frequency goes into the CW frequency box, which Command19_Click reads as the
      // frequency of the whole level sweep and RestoreCwOutput uses again afterwards.
      Put(Text1, SigPlan.LevelPlanFreq / 1e6, "###0.0000");
      Text23->setText(Q(rt::CStr(SigPlan.LevelPlanDwell)));
      SigPlan.LevelPlanLoaded = true;
      enable(false);
    } else {
      SigPlan.LevelPlanLoaded = false;
      enable(true);
      Check2->setChecked(false);
    }
    return;
  }
  SigPlan.LevelPlanLoaded = false;
  Text20->setText("0.0");
  Text21->setText("-10.0  ");
  Text22->setText("1.00");
  Text23->setText("100");
  // Set before Command20_Click, since RestoreCwOutput outputs the frequency found in this box.
  Text1->setText("1000.00");
  enable(true);
  Command20_Click();
}

void FreqGen2::Check3_Click() {
  if (Check3->isChecked()) {
    SigPlan.ComplexPlanLoaded = ReadComplexPlan({});
    // Unticking after a failed load keeps the box in step with ComplexPlanLoaded, the flag
    // Command21_Click tests before it starts.
    if (!SigPlan.ComplexPlanLoaded) Check3->setChecked(false);
    return;
  }
  SigPlan.ComplexPlanLoaded = false;
}

// ---------------------------------------------------------------- band list

void FreqGen2::GenerateSweepPlan() {
  // The list is built from the points held in SigPlan, so FreqList and FreqCount must be filled
  // before this is called.
  if (!siggen::WriteBandChangeList(SigPlan))
    ui::MsgBox("Error generating sweep plan. Too many band changes.");
}

// ---------------------------------------------------------------- sweeps

float FreqGen2::StartLevel(QLineEdit* box, double f, bool linkLimits) {
  // Reads a level box, limits it for the frequency f in Hz and writes the value used back to the
  // box. An entry of 8 at 3.5 GHz becomes 6 either way: with linkLimits through the 3 GHz rule and
  // its message, without them silently through the clamp.
  float level = rt::HeldSingle(rt::Round(Number(box), 1));
  if (linkLimits) {
    level = std::clamp(level, -20.0f, 10.0f);
    // Tested on the clamped level, so an entry of 12 goes to 10 and then to 6 above 3 GHz. Exactly
    // 3 GHz still allows +10.
    if (level > 6 && f > 3e9) {
      ui::MsgBox("Maximum level is +6 dBm above 3GHz");
      level = 6;
    }
  } else {
    level = std::clamp(level, -20.0f, 6.0f);
    if (level > 3 && f > 4e9) {
      ui::MsgBox("Maximum level is +3 dBm above 4GHz");
      level = 3;
    }
  }
  Put(box, level, "#0.0");
  return level;
}

void FreqGen2::Command11_Click() {
  // A host that supplies this hook takes over the whole sweep, including the checks and the status
  // text below.
  if (const auto& start = FreqGen2Host().Command11_Click) {
    start(*this);
    return;
  }
  Sweep().RestartTimer1 = true;
  EnableTimer1(false);
  const double start = std::clamp(std::fabs(Number(Text8)), 0.3, kTopStartMHz) * 1e6;
  Put(Text8, start / 1e6, "###0.00000");
  double stop = std::clamp(std::fabs(Number(Text9)), 0.3, kTopMHz) * 1e6;
  // Written as a negation so that equal frequencies are refused, and so is a value that is not a
  // number, for which each comparison is false.
  if (!(stop > start)) {
    ui::MsgBox("Invalid stop frequency.Check and try again.");
    return;
  }
  Put(Text9, stop / 1e6, "###0.00000");

  // Both the flag and the tick are needed; otherwise the points are computed from the boxes.
  const bool planned = SigPlan.FreqPlanLoaded && Check1->isChecked();
  int32_t count = SigPlan.FreqCount;
  double step = 0;
  if (!planned) {
    step = std::fabs(Number(Text10)) * 1e6;
    if (step < 10) {
      ui::MsgBox("Frequency step must be 10Hz or greater. Check and try again.");
      return;
    }
    if (start + step > stop) {
      ui::MsgBox("Step size too large for start/stop values given. Check and try again.");
      return;
    }
    // The number of steps is rounded to a whole number and the stop moved to fit. From 1000 MHz in
    // 10 MHz steps, a stop of 2004 gives g = 100, 101 points and a stop of 2000; a stop of 2007
    // gives g = 101 and a stop of 2010.
    const double g = rt::Round((stop - start) / step);
    if (g + 1 > kMaxComputedPoints) {
      ui::MsgBox("Step size too small resulting in more than 10001 sweep points. Check and try again.");
      return;
    }
    // The point list and the band table hold 9001 points.
    if (g + 1 > siggen::kPlanPoints) {
      ui::MsgBox("Step size too small resulting in more than 9001 sweep points. Check and try again.");
      return;
    }
    count = static_cast<int32_t>(g) + 1;
    stop = start + g * step;
    Put(Text9, stop / 1e6, "###0.00000");
  }
  // One level serves the whole sweep. It is limited at the stop, the highest frequency of a
  // computed sweep, so the lower points meet the limit too.
  const float level = StartLevel(Text5, stop, kLinkBuild);

  if (planned) {
    GenerateSweepPlan();
    // Plan points need not be evenly spaced, so each is downloaded as a table of one point with
    // step 0. A failed download returns before the start command is sent.
    for (int32_t i = 0; i < count; ++i)
      if (!DownloadPointTable(kTableAddress + kPointRecordWords * i, 1, SigPlan.FreqList[i], 0,
                              siggen::kGeneratorIfHz, level, kTitle))
        return;
  } else {
    // Computed points go into SigPlan first because GenerateSweepPlan builds the band list from
    // there. The index is multiplied rather than the step added up, which keeps rounding errors
    // from accumulating.
    for (int32_t i = 0; i < count; ++i) SigPlan.FreqList[i] = start + i * step;
    SigPlan.FreqCount = count;
    GenerateSweepPlan();
    if (!DownloadPointTable(kTableAddress, count, start, step, siggen::kGeneratorIfHz, level,
                            kTitle))
      return;
  }
  // Here the dwell is clamped and shown, where Command19_Click refuses it. The start command
  // carries dwell - 26, so 26 is sent as 0 and 100 as 74.
  const int32_t dwell = std::clamp(DwellEntry(Text11), int32_t{26}, int32_t{65500});
  Text11->setText(Q(rt::CStr(dwell)));
  UsbWrite(protocol::FrequencyTableStart(kTableAddress, count, dwell - 26));

  ShowStatus("Status: Freq sweep");
  // A bold stop button marks which mode is running; the buttons of the other modes are cleared
  // next.
  SetBold(Command12, true);
  ClearStopBold({Command14, Command16, Command18});
  Option1->setChecked(true);
  Option10->setChecked(true);
  Check3->setChecked(false);
  ReloadSweepOnExit = true;
}

void FreqGen2::Command19_Click() {
  Sweep().RestartTimer1 = true;
  EnableTimer1(false);
  const double f = std::clamp(std::fabs(Number(Text1)), 0.3, kTopStartMHz) * 1e6;
  Put(Text1, f / 1e6, "###0.00000");
  const float start = StartLevel(Text20, f, false);
  const int32_t dwell = DwellEntry(Text23);
  if (dwell < 26 || dwell > 65500) {
    // Below 26 the code sent at the start, dwell - 26, would be negative.
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return;
  }

  const bool planned = SigPlan.LevelPlanLoaded && Check2->isChecked();
  int32_t count = SigPlan.LevelCount;
  float step = 0;
  if (!planned) {
    // The sign of the entry is dropped, as the direction comes from the start and stop levels. A
    // step of 0 becomes 0.1, which also rules out a division by zero below.
    step = std::clamp(rt::HeldSingle(rt::Round(std::fabs(Number(Text22)), 1)), 0.1f, 10.0f);
    Put(Text22, step, "#0.0");
    // The stop level takes a plan row's limits, which also bounds the count.
    float stop = rt::HeldSingle(rt::Round(Number(Text21), 1));
    stop = std::max(stop, -20.0f);
    stop = std::min(stop, f > 3e9 ? 6.0f : 10.0f);
    Put(Text21, stop, "#0.0");
    if (stop == start) {
      ui::MsgBox("Stop and start levels cannot be the same.");
      return;
    }
    // Adding 0.5 before Int rounds to the nearest step. From 0 to -10 dBm by 1 gives Int(10.5) + 1
    // = 11 points; from 0 to -1 by 0.3 gives 4 points, the last at -0.9.
    const double n = rt::Int(std::fabs(start - stop) / step + 0.5) + 1;
    // Happens when the step is more than twice the span: 1 dB by 10 gives Int(0.6) + 1 = 1.
    if (n < 2) {
      ui::MsgBox("Too few sweep points. Check values.");
      return;
    }
    if (n > siggen::kPlanPoints) {
      ui::MsgBox("Too many sweep points. Check values.");
      return;
    }
    count = static_cast<int32_t>(n);
    // The step turns negative for a falling sweep, so start + j * step below works in both
    // directions.
    if (stop < start) step = -step;
  }
  const FreqGen2Hooks& host = FreqGen2Host();
  for (int32_t j = 0; j < count; ++j) {
    const float level = planned ? SigPlan.LevelList[j] : start + j * step;
    // A host can store the points its own way. If a point fails on either path the sweep is given
    // up before its start command.
    if (host.LevelPoint) {
      if (!host.LevelPoint(f, level, j)) return;
    } else if (!DownloadPointTable(kTableAddress + kLevelRecordWords * j, 1, f, 100,
                                   siggen::kGeneratorIfHz, level, kTitle)) {
      return;
    }
  }
  if (host.LevelSweepRun) {
    // The hook gets the dwell in microseconds, while the built-in start below subtracts 26 itself.
    host.LevelSweepRun(*this, count, dwell);
  } else {
    // The mode is sent before the start command, as in the level hop. The stop handlers for both
    // send mode 0.
    UsbWrite(protocol::TableMode(0x0F));
    UsbWrite(protocol::SourceTableStart(kTableAddress, count, dwell - 26));
  }

  ShowStatus("Status: Level sweep");
  SetBold(Command20, true);
  ClearStopBold({Command18, Command16, Command14, Command12});
  Option1->setChecked(true);
  Option10->setChecked(true);
  ReloadSweepOnExit = true;
  Check3->setChecked(false);
}

// Stops the frequency sweep. Check1_Click also calls it when the plan is unticked.
void FreqGen2::Command12_Click() {
  // Synthan's build stops the generator through the generator's link.
  if constexpr (kSynthan)
    GeneratorSend(protocol::TableMode(0));
  else
    UsbWrite(protocol::TableMode(0));
  ClearStopBold({Command12, Command14, Command16, Command18});
  if constexpr (kLinkBuild) {
    // The link build does not restore the CW point here; it sends a probe and reads the reply.
    UsbWrite(protocol::Probe());
    UsbRead(1);
  } else {
    RestoreCwOutput();
  }
  ShowStatus("Status: CW");
}

// Stops the level sweep and restores the CW point in each build, unlike Command12_Click.
// Check2_Click also calls it when its plan is unticked.
void FreqGen2::Command20_Click() {
  if constexpr (kSynthan)
    GeneratorSend(protocol::TableMode(0));
  else
    UsbWrite(protocol::TableMode(0));
  ClearStopBold({Command20, Command18, Command16, Command14, Command12});
  RestoreCwOutput();
  ShowStatus("Status: CW");
}

void FreqGen2::RestoreCwOutput() {
  // The sign is kept here, so a negative entry becomes 300 kHz; the sweeps use its magnitude
  // instead.
  const double f = std::clamp(Number(Text1) * 1e6, 3e5, 8.192e9);
  Put(Text1, f / 1e6, "###0.00000");
  // The CW range is -15 to +17 dBm, not that of StartLevel. A level of -20 left in the box by a
  // sweep comes back as -15.
  const float level = std::clamp(rt::HeldSingle(rt::Round(Number(Text5), 1)), -15.0f, 17.0f);
  Put(Text5, level, "#0.0");
  // Synthan's build outputs the CW point through its own loader.
  if (const auto& output = FreqGen2Host().CwOutput) {
    output(*this, f, level);
    return;
  }
  // A download that lost its acknowledgement has already said "No
  // Response"; the probe would only say it again.
  if (!DownloadPointTable(protocol::kCwOutputAddress, 1, f, 1000, siggen::kGeneratorIfHz, level,
                          kTitle))
    return;
  // The point is stored by now but not yet output. CheckInstrument refreshes InstrumentNotFound,
  // and the output command goes out when the instrument was found.
  CheckInstrument();
  if (Link().InstrumentNotFound)
    ui::MsgBox("No Response", ui::vbCritical, kTitle);
  else
    UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
}

// ---------------------------------------------------------------- triggers

void FreqGen2::TriggerChoice(int mode, QRadioButton* other, QPushButton* stop, const char* text) {
  // The trigger is common to the frequency and level sweeps, which have an option each for it.
  // Selecting the matching option of the other sweep keeps the two showing the same choice.
  SendTrigger(static_cast<int16_t>(mode));
  EnableTimer1(false);
  SetBold(stop, false);
  other->setChecked(true);
  Panel2->setText(text);
}

void FreqGen2::Option4_Click() {
  // Each choice sends the trigger once: not again for the option that
  // SetFreeRunTrigger itself selects.
  if (!selectingFreeRun_) {
    SetFreeRunTrigger();
    EnableTimer1(false);
  }
  // Outside the guard, so the panel text is also set when SetFreeRunTrigger made the selection.
  Panel2->setText("Trig: Free run");
}
void FreqGen2::Option7_Click() { Option4_Click(); }
void FreqGen2::Option5_Click() { TriggerChoice(1, Option8, Command12, "Trig: Ext +edge"); }
void FreqGen2::Option8_Click() { TriggerChoice(1, Option5, Command20, "Trig: Ext +edge"); }
void FreqGen2::Option6_Click() { TriggerChoice(2, Option9, Command12, "Trig: Ext -edge"); }
void FreqGen2::Option9_Click() { TriggerChoice(2, Option6, Command20, "Trig: Ext -edge"); }

// ---------------------------------------------------------------- hops

void FreqGen2::ForceFreeRun() {
  // The hops call this so that an external trigger chosen for a sweep does not stay in force for
  // them.
  SendTrigger(0);
  Option4->setChecked(true);
}

void FreqGen2::Command13_Click() {
  // Synthan's build runs the hop through its own routine, and nothing below is reached.
  if constexpr (kSynthan) return GeneratorFreqHop();
  ForceFreeRun();
  EnableTimer1(false);
  Sweep().RestartTimer1 = true;
  const double f1 = std::fabs(Number(Text12));
  if (f1 > kTopMHz || f1 < 0.3) {
    ui::MsgBox("Invalid Frequency 1 value.");
    return;
  }
  const double f2 = std::fabs(Number(Text13));
  // Out-of-range entries are refused, not clamped. The second frequency must be the higher, which
  // makes the step of the two-point table positive.
  if (f2 > kTopMHz || f2 < 0.3 || !(f2 > f1)) {
    ui::MsgBox("Invalid Frequency 2 value.");
    return;
  }
  const int32_t dwell = DwellEntry(Text14);
  if (dwell < 26 || dwell > 65500) {
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return;
  }
  Put(Text12, f1, "###0.00000");
  Put(Text13, f2, "###0.00000");
  // Limited at f2, the higher of the two frequencies, because both points share this level.
  const float level = StartLevel(Text5, f2 * 1e6, kLinkBuild);

  // The hop's two points are its own: a loaded plan stays in force for the
  // next sweep, which writes its band table again.
  const std::array<double, 2> hop{f1 * 1e6, f2 * 1e6};
  if (!siggen::WriteBandChangeList(hop.data(), 2))
    ui::MsgBox("Error generating sweep plan. Too many band changes.");
  // Two points are described as a start and a step: hopping between 1000 and 1500 MHz sends 1000
  // MHz with a step of 500 MHz.
  if (!DownloadPointTable(kTableAddress, 2, f1 * 1e6, (f2 - f1) * 1e6, siggen::kGeneratorIfHz,
                          level, kTitle))
    return;
  UsbWrite(protocol::FrequencyTableStart(kTableAddress, 2, dwell - 26));

  ShowStatus("Status: Freq hop");
  SetBold(Command14, true);
  ClearStopBold({Command12, Command16, Command18});
  Check3->setChecked(false);
  ReloadSweepOnExit = true;
}

// The phase hop downloads no points: both phases and the dwell travel in one command.
void FreqGen2::Command15_Click() {
  if constexpr (kSynthan) return GeneratorPhaseHop();
  ClearStopBold({Command12, Command14});
  EnableTimer1(false);
  ForceFreeRun();
  const double first = std::min(std::fabs(Number(Text3)), 360.0);
  Put(Text3, first, "##0.00");
  double step = std::min(std::fabs(Number(Text15)), 350.0);
  // A zero step would leave the phase still; 0.1 degree gives a phase word of 5.
  if (step == 0) step = 0.1;
  Put(Text15, step, "##0.00");
  // The minimum here is 25 and the command carries dwell - 7, so 25 is sent as 18.
  const int32_t dwell = std::clamp(DwellEntry(Text16), int32_t{25}, int32_t{65500});
  Text16->setText(Q(rt::CStr(dwell)));
  UsbWrite(protocol::PhaseHop(PhaseWord(first), PhaseWord(step), dwell - 7));

  ShowStatus("Status: Phase hop");
  SetBold(Command16, true);
  ClearStopBold({Command14, Command12, Command18});
}

void FreqGen2::Command17_Click() {
  if constexpr (kSynthan) return GeneratorLevelHop();
  ForceFreeRun();
  EnableTimer1(false);
  Sweep().RestartTimer1 = true;
  const double f = std::fabs(Number(Text1));
  if (f > kTopMHz || f < 0.3) {
    ui::MsgBox("Invalid set frequency value.");
    return;
  }
  Put(Text1, f, "###0.00000");
  const int32_t dwell = DwellEntry(Text19);
  if (dwell < 26 || dwell > 65500) {
    ui::MsgBox("Dwell time must be between 26 and 65500 us.");
    return;
  }
  const float level1 = StartLevel(Text17, f * 1e6, false);
  // The first point is stored before the second level is read, so a limit message for the second
  // can appear after this download.
  if (!DownloadPointTable(kTableAddress, 1, f * 1e6, 100, siggen::kGeneratorIfHz, level1, kTitle))
    return;
  const float level2 = StartLevel(Text18, f * 1e6, kLinkBuild);
  // The second record sits 14 words after the first, the same layout as a level sweep of two
  // points.
  if (!DownloadPointTable(kTableAddress + kLevelRecordWords, 1, f * 1e6, 100,
                          siggen::kGeneratorIfHz, level2, kTitle))
    return;
  UsbWrite(protocol::TableMode(0x0F));
  UsbWrite(protocol::SourceTableStart(kTableAddress, 2, dwell - 26));

  ShowStatus("Status: Level hop");
  SetBold(Command18, true);
  ClearStopBold({Command16, Command14, Command12});
  Check3->setChecked(false);
  ReloadSweepOnExit = true;
}

void FreqGen2::Command14_Click() {
  if constexpr (kSynthan)
    GeneratorSend(protocol::TableMode(0));
  else
    UsbWrite(protocol::TableMode(0));
  ClearStopBold({Command12, Command14, Command16, Command18});
  // The link build leaves the CW point alone after a frequency hop, as Command12_Click does after
  // a sweep.
  if constexpr (!kLinkBuild) RestoreCwOutput();
}

void FreqGen2::Command16_Click() {
  if constexpr (kSynthan) {
    GeneratorProbe();
  } else {
    // The phase hop was started without a table mode command, and this handler sends none to stop
    // it; it sends a probe and reads the reply.
    UsbWrite(protocol::Probe());
    UsbRead(1);
  }
  ClearStopBold({Command12, Command14, Command16});
}

void FreqGen2::Command18_Click() {
  if constexpr (kSynthan)
    GeneratorSend(protocol::TableMode(0));
  else
    UsbWrite(protocol::TableMode(0));
  ClearStopBold({Command12, Command14, Command16, Command18});
  ShowStatus("Status: CW");
  // The level hop used the frequency in Text1, so the CW point is output again there at the level
  // in Text5.
  RestoreCwOutput();
}

// ---------------------------------------------------------------- complex sweep

void FreqGen2::Command21_Click() {
  if constexpr (kSynthan) return GeneratorComplexSweep();
  // The flag follows Check3, and starting a sweep or a frequency or level hop unticks that box, so
  // the plan may have to be loaded again.
  if (!SigPlan.ComplexPlanLoaded) {
    ui::MsgBox("Please load plan by clicking on 'Get plan from file'");
    return;
  }
  const double f = SigPlan.ComplexPlanFreq;
  Put(Text1, f / 1e6, "###0.0000");
  // The carrier is set up first as an ordinary CW point at the plan's frequency; the table written
  // below holds phase and level words, no frequencies.
  DownloadPointTable(protocol::kCwOutputAddress, 1, f, 1000, siggen::kGeneratorIfHz,
                     Plan().TestLevel, kTitle);
  UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
  ByteString command;
  // Keeps the loop within the plan's point limit and turns a negative count into an empty table.
  const int32_t n = std::clamp(SigPlan.ComplexCount, int32_t{0}, siggen::kPlanPoints);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t phase = siggen::ComplexPhaseWord(SigPlan.ComplexList[i][0], f);
    const int32_t level = LevelToDacWord(f, SigPlan.ComplexList[i][1]);
    // Each record is the phase word and then the level word, high byte first: a level word of
    // 0x0123 is stored as 0x01, 0x23.
    const uint8_t data[4] = {static_cast<uint8_t>(phase >> 8), static_cast<uint8_t>(phase & 0xFF),
                             static_cast<uint8_t>((level >> 8) & 0xFF),
                             static_cast<uint8_t>(level & 0xFF)};
    // Records are 4 addresses apart, so point 2 is written at kTableAddress + 8.
    protocol::MemoryWrite(kTableAddress + 4 * i, data, command);
    UsbWrite(command);
    // One acknowledge is read for each write before the next is sent.
    ReadAck();
  }
  EnableTimer1(false);
  UsbWrite(protocol::TableMode(1));
  // This start command carries dwell - 15, not the dwell - 26 of the frequency and level tables.
  UsbWrite(protocol::PhaseLevelTableStart(kTableAddress, n, SigPlan.ComplexPlanDwell - 15));
  ReloadSweepOnExit = true;
  ShowStatus("Status: CPLX");
}

void FreqGen2::Command22_Click() {
  if constexpr (kSynthan)
    GeneratorSend(protocol::TableMode(0));
  else
    UsbWrite(protocol::TableMode(0));
  // Turns Timer1 back on, which Command21_Click switched off before starting the table.
  EnableTimer1(true);
  ShowStatus("Status: CW");
}
