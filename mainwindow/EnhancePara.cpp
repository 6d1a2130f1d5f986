/*
 * Builds a settings dialog for averaging, smoothing, bandwidth, port level, reference plane,
 * fixture networks and system impedance, and moves its boxes into the shared state. Apply checks
 * that the boxes fit their types, then stores group after group; with the sweep idle it sends
 * commands at once, otherwise it raises pending flags for averages, bandwidth and level. Auto Ref
 * derives the reference plane from the phase slope of the corrected trace instead. Other modules
 * reach the boxes through hooks, installed once the controls exist and removed by the destructor.
 * The window is made on first use, and closing it only hides it.
 */
#include "mainwindow/EnhancePara.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <filesystem>

#include "calibration/applycal.h"
#include "calibration/planentry.h"
#include "state/calstate.h"
#include "statefile/calfilevalues.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "state/graphsettings.h"
#include "graph/redraw.h"
#include "link/cwtiming.h"
#include "link/senders.h"
#include "mainwindow/fixturefile.h"
#include "mainwindow/notices.h"
#include "mainwindow/zoconversion.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "trace/tdwindowhooks.h"
#include "trace/trace.h"
#include "rfmath/twoport.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "sweep/deembed.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::SetBoxState;
using platform::controls::BoxState;
using platform::controls::Q;
namespace ui = platform::ui;

namespace {

// The position in this list is the bandwidth code: Apply stores the selected index in
// IFBWIndexSet, so reordering or inserting an entry changes what SetBandwidth works from.
constexpr std::array<const char*, 11> kBandwidths = {
    "140kHz", "70kHz", "35kHz", "15kHz", "10kHz", "5kHz", "1kHz", "500Hz", "100Hz", "50Hz", "10Hz"};
// The order must match the factor arrays in RefPlaneFromBoxes and ApplyRefPlane, which are indexed
// by the same list position. Index 1, "mm", is also the fallback when nothing is selected.
constexpr std::array<const char*, 4> kRefPlaneUnits = {"cm", "mm", "ns", "ps"};
constexpr double kC = refplane::kC;
constexpr char kDataFolder[] = "C:\\Users\\Public\\Documents\\KX52-86-17R\\";

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
// Parsing can raise rt::Error on a number too large to hold, which is why BoxesFit tries each box
// in a try block before Apply reads any of them for real.
double ValOf(const QLineEdit* box) { return rt::Val(Text(box)); }

// Int of a box, held within lo..hi before it is narrowed to 16 bits.
int16_t IntOf(const QLineEdit* box, int lo, int hi) {
  return static_cast<int16_t>(std::clamp(rt::Int(ValOf(box)), double(lo), double(hi)));
}

// The smoothing aperture: Int(percent x points / 100), at least 1, an even
// count above 3 made odd.
int32_t Aperture(int16_t percent, int32_t points) {
  // For 5 percent of 201 points this is Int(10.05) = 10, which is even and so becomes 9. One
  // percent gives 2, which stays, as only counts above 3 are made odd. Zero percent gives 0,
  // raised to 1 below.
  auto a = static_cast<int32_t>(rt::Int(static_cast<double>(percent) * points / 100));
  if (a < 1) a = 1;
  if (a > 3 && a % 2 == 0) a -= 1;
  return a;
}

// Callers test the name with this before they dereference what RefPlaneSet.Length,
// RefPlaneSet.Delay and RefPlaneLossOf return for it.
bool IsSParameter(const std::string& p) {
  return p == "S11" || p == "S21" || p == "S12" || p == "S22";
}
// A reflected signal passes the extension twice, so code that turns phase into length or magnitude
// into loss halves the result for these two names.
bool IsReflection(const std::string& p) { return p == "S11" || p == "S22"; }

// The corrected trace of a parameter; nullptr for another name.
struct Trace {
  // Points into the shared corrected data, not at a copy, so it shows whatever the sweep has
  // stored there last. Both pointers are set or both are null; testing one is enough.
  const std::array<double, 10001>* re = nullptr;
  const std::array<double, 10001>* im = nullptr;
};
Trace CorrectedTrace(const std::string& p) {
  const CorrectedDataState& d = CorrectedData();
  if (p == "S11") return {&d.S11Re, &d.S11Im};
  if (p == "S21") return {&d.S21Re, &d.S21Im};
  if (p == "S12") return {&d.S12Re, &d.S12Im};
  if (p == "S22") return {&d.S22Re, &d.S22Im};
  return {};
}

// The parameter of the last channel marked active ("" when none is).
std::string ActiveParameter() {
  // An empty result fails IsSParameter, so ApplyRefPlane then stores no per-parameter values and
  // Auto Ref stops with its warning.
  std::string p;
  for (int c = 1; c <= graph::kChannels; ++c)
    if (Graphs().GraphSetup(c).ActiveChannel) p = Graphs().GraphSetup(c).Parameter;
  return p;
}

// Per-point RefPlaneTable rows of a parameter: length, delay, loss.
struct TableRows {
  int length, delay, loss;
};
// A name that is not one of the first three falls through to the S22 rows, so the caller must have
// checked it; Command1_Click does so before it writes the tables.
TableRows RowsOf(const std::string& p) {
  if (p == "S11") return {refplane::S11Length, refplane::S11Delay, refplane::S11Loss};
  if (p == "S21") return {refplane::S21Length, refplane::S21Delay, refplane::S21Loss};
  if (p == "S12") return {refplane::S12Length, refplane::S12Delay, refplane::S12Loss};
  return {refplane::S22Length, refplane::S22Delay, refplane::S22Loss};
}

}  // namespace

// The order matters: the hooks dereference the control pointers as soon as another module calls
// them, and Form_Load writes into the same controls.
EnhancePara::EnhancePara(QWidget* parent) : QDialog(parent) {
  setObjectName("EnhancePara");
  setWindowTitle("Enhancement Set Up");
  BuildControls();
  InstallHooks();
  Form_Load();
}

// The hooks capture this dialog's address, so they must be cleared before it goes, or the next
// refresh would call into a destroyed object.
EnhancePara::~EnhancePara() { RemoveHooks(); }

// The widgets belong to the dialog through their layouts, and Qt deletes them with it; the member
// pointers own nothing. Signals are connected at the very end, so the starting values set on the
// way run no handlers.
void EnhancePara::BuildControls() {
  // Two columns, so that the dialog, placed above the "Enhancement" button,
  // fits above the set-up buttons on a screen 800 pixels high.
  auto* top = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  auto* leftColumn = new QVBoxLayout;
  auto* rightColumn = new QVBoxLayout;
  top->addLayout(columns);
  columns->addLayout(leftColumn);
  columns->addLayout(rightColumn);

  Frame1 = MakeFrame(this, "Frame1", "Set Values");
  auto* values = new QGridLayout(Frame1);
  // The label's parent is the frame the grid was installed on, so the grid has to be constructed
  // with its frame before this is called.
  auto row = [](QGridLayout* grid, int r, const char* label, QWidget* w,
                const char* labelTip = nullptr) {
    auto* l = new QLabel(label, grid->parentWidget());
    if (labelTip) l->setToolTip(labelTip);
    grid->addWidget(l, r, 0);
    grid->addWidget(w, r, 1);
  };
  InputAverages =
      Make<QLineEdit>(Frame1, "InputAverages", nullptr, "Enter number of averages to be used");
  InputSmoothing =
      Make<QLineEdit>(Frame1, "InputSmoothing", nullptr, "Enter smoothing percentage to apply");
  SmoothAper =
      Make<QLineEdit>(Frame1, "SmoothAper", "pts", "Smoothing aperture (number of points) used");
  // Output only: the count is worked out by Aperture from the percentage and the number of points,
  // and is never read back.
  SmoothAper->setEnabled(false);
  ListDwell = Make<QComboBox>(Frame1, "ListDwell", nullptr,
                              "Time allowed for DUT to settle before measurement is taken");
  for (const char* b : kBandwidths) ListDwell->addItem(b);
  ListDwell->setCurrentIndex(0);
  Text2 = Make<QLineEdit>(Frame1, "Text2", "0.0");
  Text3 = Make<QLineEdit>(Frame1, "Text3", "10");
  Text5 = Make<QLineEdit>(Frame1, "Text5", "0",
                          "Enter vakue (0 to 255ms) for synthesisers to settle before each "
                          "measurement (useful for narrow band measurements)");
  row(values, 0, "Averages (1-255)", InputAverages);
  row(values, 1, "Smoothing (0-10%)", InputSmoothing);
  row(values, 2, "Smoothing  (pts)", SmoothAper);
  row(values, 3, "Bandwidth", ListDwell);
  row(values, 4, "Port 1 Lev (dBm)    (-20 to +4)", Text2);
  row(values, 5, "CW mode time (0.5 - 60 ms/pt)", Text3);
  row(values, 6, "Extra synth settling time (ms)", Text5,
      "Allow extra settling time for narrow band precision measurements. Affects sweep time.");
  leftColumn->addWidget(Frame1);

  Frame2 = MakeFrame(this, "Frame2", "Ref Plane (applies to active channel)");
  auto* ref = new QGridLayout(Frame2);
  TimeInput =
      Make<QLineEdit>(Frame2, "TimeInput", "0", "Value of measurement reference plane extension");
  ListRefPlaneInput =
      Make<QComboBox>(Frame2, "ListRefPlaneInput", nullptr, "Select units of reference plane");
  for (const char* u : kRefPlaneUnits) ListRefPlaneInput->addItem(u);
  ListRefPlaneInput->setCurrentIndex(1);  // "mm"
  Option3 = Make<QRadioButton>(Frame2, "Option3", "Eff dielectric");
  // No signal is connected yet, so Option3_Click does not run; Text6 is therefore disabled by hand
  // below to match this choice.
  Option3->setChecked(true);
  Text4 = Make<QLineEdit>(Frame2, "Text4", "1.0",
                          "Value applied reference plane settings and time domain markers' time "
                          "and distance readouts");
  Option4 = Make<QRadioButton>(Frame2, "Option4", "Velocity factor");
  Text6 = Make<QLineEdit>(Frame2, "Text6", "1.0");
  Text6->setEnabled(false);
  Command1 = Make<QPushButton>(Frame2, "Command1", "Auto Ref",
                               "Click to move reference plane (refer to users manual)");
  Check5 = Make<QCheckBox>(Frame2, "Check5", nullptr, "Check to include loss to auto reference");
  Label6 = Make<QLabel>(Frame2, "Label6", "Enhanced", "Iincludes loss in auto reference");
  Text7 = Make<QLineEdit>(Frame2, "Text7", "0",
                          "Value of loss of reference plane extension. Only valid with reference "
                          "plane extension > 0");
  row(ref, 0, "Enter Value", TimeInput);
  row(ref, 1, "Select Units", ListRefPlaneInput);
  ref->addWidget(Option3, 2, 0);
  ref->addWidget(Text4, 2, 1);
  ref->addWidget(Option4, 3, 0);
  ref->addWidget(Text6, 3, 1);
  ref->addWidget(Command1, 4, 0);
  ref->addWidget(Check5, 4, 1);
  ref->addWidget(Label6, 4, 2);
  row(ref, 5, "Loss (dB), 1 GHz", Text7);
  rightColumn->addWidget(Frame2);

  Frame3 = MakeFrame(this, "Frame3", "De-embedding");
  auto* deembed = new QGridLayout(Frame3);
  Check3 = Make<QCheckBox>(Frame3, "Check3", "Convert to System Zo",
                           "Check to force impedance conversion from 50 ohms to value in box ");
  Text1 =
      Make<QLineEdit>(Frame3, "Text1", "Text1", "System impedance (real, 10 to 200) to convert to");
  Check4 = Make<QCheckBox>(Frame3, "Check4", "External Zo match",
                           "If checked, use external matching networks");
  Command2 = Make<QPushButton>(Frame3, "Command2", "Help");
  Check1 = Make<QCheckBox>(Frame3, "Check1", "Port 1 network",
                           "Check if embedding network data is available");
  Check2 = Make<QCheckBox>(Frame3, "Check2", "Port 2 network",
                           "Check if embedding network data is available");
  // Qt makes radio buttons exclusive within one parent. Option1 and Option2 in this frame and
  // Option3 and Option4 in Frame2 are therefore two independent pairs; moving them to a common
  // parent would join them.
  Option1 = Make<QRadioButton>(Frame3, "Option1", "De-embed on", "Enable de-embedding");
  Option2 = Make<QRadioButton>(Frame3, "Option2", "De-embed off", "Disable de-embedding");
  deembed->addWidget(Check1, 0, 0);
  deembed->addWidget(Check2, 1, 0);
  deembed->addWidget(Option1, 0, 1);
  deembed->addWidget(Option2, 1, 1);
  deembed->addWidget(Check3, 2, 0);
  deembed->addWidget(Text1, 2, 1);
  deembed->addWidget(Check4, 3, 0);
  deembed->addWidget(Command2, 3, 1);
  rightColumn->addWidget(Frame3);
  rightColumn->addStretch(1);

  Frame4 = MakeFrame(this, "Frame4", "Current active channel");
  Frame4->setToolTip(
      "You can set the active channel by clicking on a marker or in the Display set up menu");
  auto* active = new QVBoxLayout(Frame4);
  Label4 = Make<QLabel>(Frame4, "Label4", "Ch 1, measuring S11");
  active->addWidget(Label4);
  leftColumn->addWidget(Frame4);
  leftColumn->addStretch(1);

  ApplyEnhance = Make<QPushButton>(this, "ApplyEnhance", "Apply", "Click to apply settings");
  CloseEnhance = Make<QPushButton>(this, "CloseEnhance", "Close");
  top->addWidget(ApplyEnhance);
  top->addWidget(CloseEnhance);

  // Code that sets a box runs its Click as a user's tick would; an option
  // runs its Click when it becomes selected.
  auto guarded = [](auto f) { platform::controls::Guarded("Enhancement Set Up", f); };
  // stateChanged fires only on a real change, so setting a box to the state it already has runs no
  // handler. Code that depends on a handler's effect therefore also sets the state directly.
  connect(Check5, &QCheckBox::stateChanged, this, [this, guarded](int) { guarded([this] { Check5_Click(); }); });
  connect(Check1, &QCheckBox::stateChanged, this, [this, guarded](int) { guarded([this] { Check1_Click(); }); });
  connect(Check2, &QCheckBox::stateChanged, this, [this, guarded](int) { guarded([this] { Check2_Click(); }); });
  const std::pair<QRadioButton*, void (EnhancePara::*)()> options[] = {
      {Option1, &EnhancePara::Option1_Click},
      {Option2, &EnhancePara::Option2_Click},
      {Option3, &EnhancePara::Option3_Click},
      {Option4, &EnhancePara::Option4_Click},
  };
  for (const auto& entry : options) {
    // Taken into a local so that the lambda keeps the member pointer by value; the array it came
    // from is gone by the time a signal fires.
    auto click = entry.second;
    connect(entry.first, &QRadioButton::toggled, this, [this, click, guarded](bool on) {
      if (on) guarded([this, click] { (this->*click)(); });
    });
  }
  const std::pair<QPushButton*, void (EnhancePara::*)()> buttons[] = {
      {ApplyEnhance, &EnhancePara::ApplyEnhance_Click},
      {CloseEnhance, &EnhancePara::CloseEnhance_Click},
      {Command1, &EnhancePara::Command1_Click},
      {Command2, &EnhancePara::Command2_Click},
  };
  for (const auto& entry : buttons) {
    auto click = entry.second;
    connect(entry.first, &QPushButton::clicked, this,
            [this, click, guarded] { guarded([this, click] { (this->*click)(); }); });
  }
}

// Runs once for each dialog built, not each time it is shown. Later changes made elsewhere reach
// the boxes through the hooks.
void EnhancePara::Form_Load() {
  const int32_t points = Plan().NumPoints;
  const int16_t smooth = Traces().SmoothPercent;
  InputSmoothing->setText(Q(rt::Format(smooth, "#0")));
  SmoothAper->setText(Q(rt::Format(Aperture(smooth, points), "##0")));
  SweepState& sw = Sweep();
  // A count of zero means none was set; it is raised in the shared state too, so the box and the
  // sweep agree on the smallest allowed value.
  if (sw.NumAverages == 0) sw.NumAverages = 1;
  InputAverages->setText(Q(rt::Format(sw.NumAverages, "#0")));
  ListDwell->setCurrentIndex(0);

  ListRefPlaneInput->setCurrentIndex(1);  // "mm"
  EnhancementSettings& e = Enhancement();
  // The loop does not stop at the first match: if several channels are marked active, the last one
  // with an S-parameter decides the box, in line with ActiveParameter.
  for (int c = 1; c <= graph::kChannels; ++c) {
    const GraphSettings& g = Graphs().GraphSetup(c);
    if (!g.ActiveChannel || !IsSParameter(g.Parameter)) continue;
    TimeInput->setText(Q(rt::Format(*e.RefPlaneSet.Length(g.Parameter) * 1000, "###0.000")));
  }
  // Must come before the division below, which would otherwise divide by zero.
  if (e.RefPlaneEr == 0) e.RefPlaneEr = 1;
  // Stored lengths are electrical, already multiplied by the root of the dielectric, while the box
  // shows the physical length. A stored 0.030 m with a dielectric of 2.25 was written above as
  // 30.000 and becomes 20 mm here.
  TimeInput->setText(Q(rt::CStr(ValOf(TimeInput) / std::sqrt(double(e.RefPlaneEr)))));

  Option2->setChecked(true);
  Check1->setChecked(false);
  Check2->setChecked(false);
  // Selecting Option2 clears this only if the option was not selected before, so it is cleared
  // directly as well.
  Deembedding().DeembedOn = false;
}

// ---------------------------------------------------------------------------
// Apply

void EnhancePara::ApplyEnhance_Click() {
  // Whichever way Apply ends, the notice it showed goes.
  struct HideUpdating2 {
    // The destructor also runs when a step throws, so the notice cannot stay up after an error.
    // While this is false Updating2 is not touched, so an early return does not create that window
    // just to hide it.
    bool shown = false;
    ~HideUpdating2() {
      if (shown) Updating2().hide();
    }
  } notice;
  // Comes before the first store, so a refused value leaves every setting as it was rather than
  // half of them applied.
  if (!BoxesFit()) return;
  SweepState& sw = Sweep();
  SweepPlanState& p = Plan();
  SenderState& snd = Senders();
  // Read once, so that all steps take the same branch even if the sweep state changes while a
  // command is being sent.
  const bool idle = sw.SweepIdle;

  // 1. Averages.
  sw.AveragesSetting = static_cast<int16_t>(std::clamp(rt::Round(ValOf(InputAverages)), 1.0, 255.0));
  InputAverages->setText(Q(rt::Format(sw.AveragesSetting, "##0")));
  const auto& averOn = SweepHost().AverOnSelected;
  // The count in use changes only while averaging is switched on; otherwise the new number just
  // waits in AveragesSetting. The hook may be unset, so it is tested before it is called.
  if (sw.AveragesSetting != sw.NumAverages && averOn && averOn()) {
    if (idle) {
      sw.NumAverages = sw.AveragesSetting;
      ShowAveragesCount();
    } else {
      sw.AverChangePending = true;
    }
  }

  // 2. CW time.
  if (p.CWMode) {
    // Kept to one decimal and then to the range, so 0.26 rounds to 0.3 and ends as 0.5, and 12.34
    // ends as 12.3.
    const float v = std::clamp(rt::HeldSingle(rt::Round(ValOf(Text3), 1)), 0.5f, 60.0f);
    // While a sweep runs no command is sent here; only CWTimeLoaded takes the new time.
    if (v != p.CWTimePerPoint && idle) SetCwTimePerPoint(true, v);
    p.CWTimeLoaded = v;
    Text3->setText(Q(rt::CStr(v)));
  }

  // 3. Smoothing.
  Traces().SmoothPercent = IntOf(InputSmoothing, 0, 10);
  InputSmoothing->setText(Q(rt::Format(Traces().SmoothPercent, "#0")));
  SmoothAper->setText(Q(rt::Format(Aperture(Traces().SmoothPercent, p.NumPoints), "##0")));

  // 4. Extra settling; the bandwidth command carries it.
  snd.ExtraSynthSettling = IntOf(Text5, 0, 255);
  Text5->setText(Q(rt::CStr(snd.ExtraSynthSettling)));

  // 5. Bandwidth, sent or flagged even when unchanged.
  if (const int i = ListDwell->currentIndex(); i >= 0 && i <= 10) snd.IFBWIndexSet = static_cast<int16_t>(i);
  if (idle)
    SetBandwidth();
  else
    sw.BandwidthChangePending = true;

  // 6. Test level.
  if (ValOf(Text2) < -20) Text2->setText("-20");
  // The upper limit depends on the start frequency: 5 dBm is cut to 3 with a start at 5 GHz, but
  // stands with a start at 1 GHz, where the limit is 6.
  if (p.FreqStart > 4e9) {
    if (ValOf(Text2) > 3) Text2->setText("3");
  } else if (ValOf(Text2) > 6) {
    Text2->setText("6");
  }
  // A typed 1.24 is stored and shown as 1.2. The next Apply then reads 1.2, finds it equal to the
  // stored level and sends nothing again.
  if (const float level = static_cast<float>(ValOf(Text2)); level != p.TestLevel) {
    p.TestLevel = static_cast<float>(rt::Round(level, 1));
    Text2->setText(Q(rt::Format(p.TestLevel, "#0.0")));
    if (auto& panels = MainStatusPanels(); panels.SetText)
      panels.SetText(4, "P1 Level: " + rt::Format(p.TestLevel, "#0.0") + "dBm");
    if (idle) {
      // Sending now also settles a level change left pending from an Apply made during a sweep, so
      // the flag is cleared with it.
      SetPort1Level(snd.LevelMode);
      sw.LevelChangePending = false;
    } else {
      sw.LevelChangePending = true;
    }
  }

  // 7. Reference plane.
  ApplyRefPlane();

  // 8. Notice.
  if (sw.AverChangePending || sw.LevelChangePending || p.NumPoints > 2001) {
    // With exactly 2001 points a notice appears only when a change is pending, and it is then
    // Updating2. That one is hidden when this function returns; Updating is not hidden here.
    if (p.NumPoints > 2000) {
      Updating2().show();
      notice.shown = true;
    } else {
      Updating().show();
    }
  }

  // 9. The calibration dialog's level box.
  if (auto& show = StateRefreshHost().Calibration.ShowTestLevel; show)
    show(rt::Format(p.TestLevel, "#0.0"));

  // 10. System impedance.
  if (ApplySystemZo()) RedrawGraphs(true);
}

// Walks a table of boxes, each with the type Apply will narrow it to. The first value that does
// not fit is reported, its box gets the focus with its text selected, and false stops Apply.
// Nothing is stored here, so the check can be repeated freely.
bool EnhancePara::BoxesFit() {
  enum class Width { Int16, Single, Double };
  struct Box {
    QLineEdit* box;
    const char* name;  // its label
    Width width;
    // False for a box that Apply will not read in the current settings, so stale text there cannot
    // block it. Text3 counts only in CW mode, and Text7 only while Check5 is not ticked.
    bool read;
  };
  const Box boxes[] = {
      {InputAverages, "Averages (1-255)", Width::Int16, true},
      {Text3, "CW mode time (0.5 - 60 ms/pt)", Width::Single, Plan().CWMode},
      {InputSmoothing, "Smoothing (0-10%)", Width::Int16, true},
      {Text5, "Extra synth settling time (ms)", Width::Int16, true},
      {Text2, "Port 1 Lev (dBm)", Width::Single, true},
      {Text4, "Eff dielectric", Width::Single, Option3->isChecked()},
      {Text6, "Velocity factor", Width::Double, !Option3->isChecked()},
      {TimeInput, "Ref Plane value", Width::Double, true},
      {Text7, "Loss (dB), 1 GHz", Width::Double, Check5->checkState() != Qt::Checked},
  };
  for (const Box& b : boxes) {
    if (!b.read) continue;
    bool fits = true;
    try {
      const double v = ValOf(b.box);
      // The tests are written so that a value that is not a number fails them as well, since a
      // comparison with it is false.
      switch (b.width) {
        // Rounded as Apply rounds it, before the clamp to its range.
        case Width::Int16: fits = std::fabs(v) < 32767.5; break;
        case Width::Single: fits = std::fabs(v) <= std::numeric_limits<float>::max(); break;
        case Width::Double: fits = std::isfinite(v); break;
      }
      // The extension is kept in metres, scaled by the dielectric.
      if (fits && b.box == TimeInput) fits = std::isfinite(v * 1e6);
    } catch (const rt::Error&) {
      fits = false;  // beyond any number
    }
    if (!fits) {
      ui::MsgBox(std::string("The value in \"") + b.name + "\" is too large: " + Text(b.box),
                 ui::vbExclamation, "Enhancement Set Up");
      b.box->setFocus();
      b.box->selectAll();
      return false;
    }
  }
  // The extension Apply would keep, in metres: one the calibration/status
  // file holds, or the saved state would not load again.
  const std::string why =
      filevalues::NumberProblem(statefile::values::RefPlane, RefPlaneFromBoxes());
  // An empty text means the value can be stored; otherwise it names the problem and goes into the
  // message.
  if (!why.empty()) {
    ui::MsgBox("The value in \"Ref Plane value\" is too large: " + Text(TimeInput) + " (" + why +
                   " m)",
               ui::vbExclamation, "Enhancement Set Up");
    TimeInput->setFocus();
    TimeInput->selectAll();
    return false;
  }
  return true;
}

// A trial run of the conversion that changes neither state nor boxes, so BoxesFit can judge the
// result beforehand. Its limits and factors must stay equal to those in the two methods it
// mirrors. For 20 mm and a dielectric of 2.25 it gives 20 x 1.5 x 0.001 = 0.03 m.
double EnhancePara::RefPlaneFromBoxes() const {
  // As SetDielectricFromBoxes and ApplyRefPlane take them.
  float er = 1;
  if (Option3->isChecked()) {
    er = std::clamp(rt::HeldSingle(ValOf(Text4)), 1.0f, 625.0f);
  } else {
    const double vf = std::clamp(ValOf(Text6), 0.04, 1.0);
    er = static_cast<float>((1 / vf) * (1 / vf));
  }
  int unit = ListRefPlaneInput->currentIndex();
  if (unit < 0 || unit > 3) unit = 1;
  // Metres per unit in list order. The two time units become the distance covered at speed kC in
  // one nanosecond or one picosecond.
  constexpr std::array<double, 4> factor = {0.01, 0.001, kC * 1e-9, kC * 1e-12};
  const double length = ValOf(TimeInput) * std::sqrt(double(er));
  return length == 0 ? 0 : length * factor[static_cast<size_t>(unit)];
}

void EnhancePara::CloseEnhance_Click() {
  // Also reached from closeEvent, so the button and the close box both run this. The callback is
  // optional.
  if (OnHide) OnHide();
  hide();
}

// The close box hides the dialog: it and every box's value live on.
void EnhancePara::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the window itself, so hiding goes through the one
  // path that also runs OnHide.
  event->ignore();
  CloseEnhance_Click();
}

void EnhancePara::Command2_Click() {
  const std::filesystem::path path = platform::paths::Native(std::string(kDataFolder) + "ZoConversion.pdf");
  // Passing an error code keeps exists from throwing; a folder that cannot be read is then
  // reported like a missing document.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    ui::MsgBox("The notes " + path.string() + " are not installed.", ui::vbExclamation,
               "Users Manual");
    return;
  }
  ui::OpenDocumentOrSayWhere(path.string(), "PDF files", "file", "Users Manual");
}

// ---------------------------------------------------------------------------
// Reference plane

void EnhancePara::Option3_Click() {
  // Only the choice of editable box changes here. The dielectric in use and the text of the other
  // box follow at the next Apply or Auto Ref, through SetDielectricFromBoxes.
  Text4->setEnabled(true);
  Text6->setEnabled(false);
}

void EnhancePara::Option4_Click() {
  Text4->setEnabled(false);
  Text6->setEnabled(true);
}

// RefPlaneEr from the dielectric or the velocity-factor box, 1..625.
void EnhancePara::SetDielectricFromBoxes() {
  EnhancementSettings& e = Enhancement();
  if (Option3->isChecked()) {
    // The chosen box is the source and the other is recomputed from it: a dielectric of 4 shows a
    // velocity factor of 0.50.
    e.RefPlaneEr = std::clamp(rt::HeldSingle(ValOf(Text4)), 1.0f, 625.0f);
    Text4->setText(Q(rt::Format(e.RefPlaneEr, "#0.00")));
    Text6->setText(Q(rt::Format(1 / std::sqrt(double(e.RefPlaneEr)), "#0.00")));
  } else {
    // The lower limit keeps the division away from zero and sets the same ceiling as the other
    // branch: 1 / 0.04 is 25, and 25 squared is 625.
    const double vf = std::clamp(ValOf(Text6), 0.04, 1.0);
    Text6->setText(Q(rt::Format(vf, "#0.00")));
    e.RefPlaneEr = static_cast<float>((1 / vf) * (1 / vf));
    Text4->setText(Q(rt::Format(e.RefPlaneEr, "#0.00")));
  }
}

void EnhancePara::ApplyRefPlane() {
  EnhancementSettings& e = Enhancement();
  int unit = ListRefPlaneInput->currentIndex();
  if (unit < 0 || unit > 3) unit = 1;  // none selected: "mm"
  e.RefPlaneUnits = kRefPlaneUnits[static_cast<size_t>(unit)];
  // Must run before the next line, which multiplies by the dielectric it sets.
  SetDielectricFromBoxes();
  // Still in the unit of the box here; it becomes metres only after the factor below is applied,
  // and the delay is taken after that.
  e.RefPlane = ValOf(TimeInput) * std::sqrt(double(e.RefPlaneEr));
  if (e.RefPlane != 0) {
    constexpr std::array<double, 4> factor = {0.01, 0.001, kC * 1e-9, kC * 1e-12};
    e.RefPlane *= factor[static_cast<size_t>(unit)];
  }
  e.RefPlaneSet.ActiveDelay = e.RefPlane / kC;
  // With Check5 ticked the loss comes from Auto Ref, or was restored with the channel, so Text7 is
  // not read and cannot overwrite it. Otherwise the box is held to 0..50 first.
  if (Check5->checkState() != Qt::Checked) {
    if (ValOf(Text7) < 0) Text7->setText("0");
    if (ValOf(Text7) > 50) Text7->setText("50");
    e.RefPlaneLoss = ValOf(Text7);
  }
  const std::string p = ActiveParameter();
  // Without an active S-parameter the shared plane, delay and loss have already changed, but no
  // parameter's own record is written.
  if (!IsSParameter(p)) return;
  *e.RefPlaneSet.Length(p) = e.RefPlane;
  *e.RefPlaneSet.Delay(p) = e.RefPlaneSet.ActiveDelay;
  *e.RefPlaneLossOf(p) = e.RefPlaneLoss;
}

// Used when another channel takes over: the length, delay and loss kept for its parameter become
// the shared values and fill the boxes, so that Apply works on this parameter and not on the
// previous one.
void EnhancePara::ShowChannelRefPlane(int channel) {
  EnhancementSettings& e = Enhancement();
  const std::string p = Graphs().GraphSetup(channel).Parameter;
  if (IsSParameter(p)) {
    ListRefPlaneInput->setCurrentIndex(1);  // "mm"
    TimeInput->setText(Q(rt::Format(*e.RefPlaneSet.Length(p) * 1000, "###0.000")));
    // The shared value keeps the full stored length; only the box text is rounded to a micrometre.
    e.RefPlane = *e.RefPlaneSet.Length(p);
    e.RefPlaneSet.ActiveDelay = *e.RefPlaneSet.Delay(p);
    // The next Apply stores the loss into this parameter again, not the
    // one of the channel active before.
    e.RefPlaneLoss = *e.RefPlaneLossOf(p);
    Text7->setText(Q(rt::Format(e.RefPlaneLoss, "#0.00")));
  }
  // Zero would divide by zero below, and a negative value has no real square root.
  if (e.RefPlaneEr <= 0) e.RefPlaneEr = 1;
  TimeInput->setText(Q(rt::CStr(ValOf(TimeInput) / std::sqrt(double(e.RefPlaneEr)))));
}

// Refines a common length for one point. The delay of that length is taken out of the point's
// value, and the phase left over is turned into a length and subtracted. With 36 degrees left, a
// tenth of a turn, a transmission length shrinks by a tenth of a wavelength and a reflection
// length by a twentieth.
double EnhancePara::GetEnRefPlane(int16_t index, const std::string& parameter, double length) {
  const Trace t = CorrectedTrace(parameter);
  if (!t.re) return 0;
  // Points count from 1, the arrays from 0. An index out of range raises the subscript error
  // instead of reading past the arrays.
  if (index < 1 || index > kMaxPoints) rt::Raise(rt::ErrSubscript);
  const SweepPlanState& p = Plan();
  const double f = p.FreqStart + p.FreqStep * (index - 1);
  const double tau = length / kC;
  const auto k = static_cast<size_t>(index - 1);
  const bool reflection = IsReflection(parameter);
  double re, im;
  // The delay is negated to remove it, and doubled for a reflection because the signal covers the
  // length twice. The division by 2 at the end is the counterpart and must change with it.
  ApplyElectricalDelay((*t.re)[k], (*t.im)[k], (reflection ? -2 : -1) * tau, re, im, index,
                       p.FreqStart, p.FreqStep, p.CWMode);
  const double phi = PhaseDeg(re, im);
  return length - phi * kC / ((reflection ? 2 : 1) * f * 360);
}

// Works in three stages: refuse when calibration, sweep or trace do not allow a result, compute
// the mean delay, then test that the results can be saved. The plane found is stored only after
// the last test has passed.
void EnhancePara::Command1_Click() {
  const CalibrationState& cal = Cal();
  if (!cal.CalS11 && !cal.Cal12Term && !cal.CalS21 && !cal.CalS11S21) {
    ui::MsgBox("No Calibration", ui::vbExclamation, "AutoRef");
    return;
  }
  SweepPlanState& plan = Plan();
  // The delay is a phase step divided by the frequency step, so a zero step has no answer.
  if (plan.CWMode || plan.FreqStep == 0) {
    ui::MsgBox("Auto Ref needs a frequency sweep (CW mode is on)", ui::vbExclamation, "AutoRef");
    return;
  }
  SetDielectricFromBoxes();
  EnhancementSettings& e = Enhancement();
  const std::string P = ActiveParameter();
  // Takes the active parameter's own stored length, as the shared value may still belong to
  // another one; the zero test below relies on it.
  if (IsSParameter(P)) e.RefPlane = *e.RefPlaneSet.Length(P);
  // A calibration for one parameter allows only that one: with CalS21 set the active graph must
  // show S21, with CalS11 set it must show S11.
  if (!IsSParameter(P) || (P != "S21" && cal.CalS21) || (P != "S11" && cal.CalS11)) {
    ui::MsgBox("Warning: No Cal for Active Graph", ui::vbExclamation, "AutoRef");
    return;
  }
  if (e.RefPlane != 0) {
    ui::MsgBox("Set Ref Plane value to 0mm and Apply first", ui::vbExclamation,
               "AutoRef Start Value");
    return;
  }
  // The delay comes from the trace of the plan in force: after a plan change
  // (or a file with no measurement) its points hold none until swept.
  if (CorrectedData().PlanPoints < plan.NumPoints) {
    ui::MsgBox("Auto Ref needs a sweep of the plan in force: press START, then Auto Ref",
               ui::vbExclamation, "AutoRef");
    return;
  }

  // Mean delay from the point-to-point phase steps; the first step counts twice.
  const Trace t = CorrectedTrace(P);
  // Keeps the loops inside the data arrays; with a single point the loop below does not run and
  // the delay found is zero.
  const int N = std::clamp<int>(plan.NumPoints, 1, kMaxPoints);
  float prev = PhaseDeg((*t.re)[0], (*t.im)[0]);
  double sum = 0, first = 0;
  for (int n = 2; n <= N; ++n) {
    const float phi = PhaseDeg((*t.re)[static_cast<size_t>(n) - 1], (*t.im)[static_cast<size_t>(n) - 1]);
    double d = static_cast<double>(prev) - phi;
    prev = phi;
    // Undoes the jump where the phase wraps. From -170 to 170 degrees the difference is -340,
    // which becomes 20, the real step. This holds only while neighbouring points differ by less
    // than half a turn.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    // Degrees to radians, then divided by the step in angular frequency, which gives seconds. A
    // step of 3.6 degrees over 1 MHz is a hundredth of a turn, so 10 ns.
    d = d / 57.295775 / (plan.FreqStep * 6.2831853);
    if (n == 2) first = d;
    sum += d;
  }
  // N points give N - 1 steps, and the repeated first step makes the N terms that are divided by
  // N: steps of 10, 12 over three points count as (10 + 10 + 12) / 3. The added RefPlane is zero,
  // as the test above made sure.
  double found = (sum + first) / N * kC + e.RefPlane;
  // Halved because the reflected signal travelled the length there and back.
  if (IsReflection(P)) found /= 2;
  const bool enhanced = Check5->checkState() == Qt::Checked;
  // A delay or loss the calibration/status file cannot hold (a trace of
  // noise over a narrow span gives any delay) would save a state that does
  // not load: the reference plane stays as it was, and the user is told.
  {
    namespace v = statefile::values;
    std::string why = filevalues::NumberProblem(v::RefPlane, found);
    if (why.empty()) why = filevalues::NumberProblem(v::RefPlaneDelay, found / kC);
    // The enhanced tables hold each point's loss: a point of no signal at
    // all has none (its logarithm is infinite).
    if (why.empty() && enhanced)
      for (int p = 1; p <= N && why.empty(); ++p) {
        const auto k = static_cast<size_t>(p) - 1;
        if (CMag((*t.re)[k], (*t.im)[k]) == 0)
          why = "no signal at point " + std::to_string(p) + ", so no loss";
      }
    if (why.empty() && enhanced) {
      // Works out the loss at the same point as the code that stores it further down, but without
      // writing anything. Both must pick the same point and use the same formula, or the test
      // would judge another value than the one saved.
      const double k = rt::Round((1e9 - plan.FreqStart) / plan.FreqStep);
      const int q = static_cast<int>(std::clamp(k + 1, 1.0, double(N)));
      const double fq = plan.FreqStart + plan.FreqStep * (q - 1);
      const double m = CMag((*t.re)[static_cast<size_t>(q) - 1], (*t.im)[static_cast<size_t>(q) - 1]);
      const double loss = 20 * Log10Floor(1 / (IsReflection(P) ? std::sqrt(m) : m));
      why = filevalues::NumberProblem(v::RefPlaneAuto, loss / std::sqrt(fq / 1e9));
    }
    if (!why.empty()) {
      ui::MsgBox("Auto Ref found no reference plane the calibration file can hold (" + why +
                     "); the reference plane is unchanged. Check the trace and the sweep span.",
                 ui::vbExclamation, "AutoRef");
      return;
    }
  }
  // From here on the state changes; the returns above leave the table and the parameter's stored
  // plane alone.
  e.RefPlane = found;
  e.RefPlaneSet.ActiveDelay = e.RefPlane / kC;

  if (enhanced) {
    const TableRows rows = RowsOf(P);
    auto& tab = e.RefPlaneTable;
    for (int p = 1; p <= N; ++p) {
      const auto k = static_cast<size_t>(p) - 1;
      const double L = GetEnRefPlane(static_cast<int16_t>(p), P, e.RefPlane);
      // Each value goes into the shared work row and into the parameter's own row. Entries beyond
      // N keep what they held.
      tab[refplane::WorkLength][k] = tab[static_cast<size_t>(rows.length)][k] = L;
      tab[refplane::WorkDelay][k] = tab[static_cast<size_t>(rows.delay)][k] = L / kC;
      const double m = CMag((*t.re)[k], (*t.im)[k]);
      // A reflection takes the root of the magnitude, since the loss was suffered twice: 0.25 on
      // S11 counts as 0.5, about 6 dB, while 0.25 on S21 is about 12 dB.
      const double loss = 20 * Log10Floor(1 / (IsReflection(P) ? std::sqrt(m) : m));
      tab[refplane::WorkLoss][k] = tab[static_cast<size_t>(rows.loss)][k] = loss;
    }
    // The loss at the point nearest 1 GHz, scaled by the square root of that
    // point's own frequency.
    const double k = rt::Round((1e9 - plan.FreqStart) / plan.FreqStep);
    const int q = static_cast<int>(std::clamp(k + 1, 1.0, double(N)));
    const double fq = plan.FreqStart + plan.FreqStep * (q - 1);
    // Reads the work row, so the loop above has to finish first. A loss of 3 dB at a nearest point
    // of 4 GHz is stored as 3 / 2 = 1.5 dB.
    e.RefPlaneLoss = tab[refplane::WorkLoss][static_cast<size_t>(q) - 1] / std::sqrt(fq / 1e9);
    Text7->setText(Q(rt::Format(e.RefPlaneLoss, "#0.00")));
  }

  // The unit has to be "mm" because the text written below is metres times 1000.
  ListRefPlaneInput->setCurrentIndex(1);  // "mm"
  e.RefPlaneEr = std::clamp(rt::HeldSingle(ValOf(Text4)), 1.0f, 50.0f);
  Text4->setText(Q(rt::Format(e.RefPlaneEr, "#0.00")));
  TimeInput->setText(Q(rt::Format(e.RefPlane / std::sqrt(double(e.RefPlaneEr)) * 1000, "###0.000")));
  *e.RefPlaneSet.Length(P) = e.RefPlane;
  *e.RefPlaneSet.Delay(P) = e.RefPlaneSet.ActiveDelay;
  // Set after the tables are filled, so the enhanced mode is not announced while they still hold
  // old values.
  e.RefPlaneMode = enhanced ? 1 : 0;
}

// Unticking drops the per-point tables of the last enhanced Auto Ref;
// ticking alone changes nothing until the next Auto Ref.
void EnhancePara::Check5_Click() {
  if (Check5->checkState() == Qt::Unchecked) Enhancement().RefPlaneMode = 0;
}

// ---------------------------------------------------------------------------
// De-embedding

void EnhancePara::Check1_Click() { PortBox_Click(0); }
void EnhancePara::Check2_Click() { PortBox_Click(1); }

// Runs on ticking and unticking alike, with port 0 for Check1 and port 1 for Check2. Ticking asks
// for a file, so code that only wants to reload a network must not go through here.
void EnhancePara::PortBox_Click(int port) {
  DeembedState& d = Deembedding();
  QCheckBox* box = port == 0 ? Check1 : Check2;
  bool& flag = port == 0 ? d.DeembedPort1 : d.DeembedPort2;
  flag = false;
  if (box->isChecked()) {
    // Raised before the load on purpose: a cancelled or failed load unticks the box, and that runs
    // this method again and clears the flag. Raised afterwards, it would mark a network that was
    // not loaded.
    flag = true;
    LoadTouchstoneNetwork(port);
  }
  // Once neither port has a network there is nothing to remove, so de-embedding goes off with the
  // last one.
  if (!d.DeembedPort1 && !d.DeembedPort2) {
    Option2->setChecked(true);
    d.DeembedOn = false;
  }
}

void EnhancePara::Option1_Click() {
  DeembedState& d = Deembedding();
  d.DeembedOn = true;
  if (!d.DeembedPort1 && !d.DeembedPort2) {
    ui::MsgBox("No embedding networks loaded", ui::vbExclamation, "Measurement enhancement");
    // Selecting Option2 undoes the user's choice in the pair, so the dialog does not show
    // de-embedding as on with no network behind it.
    d.DeembedOn = false;
    Option2->setChecked(true);
  }
}

void EnhancePara::Option2_Click() { Deembedding().DeembedOn = false; }

// Asks for a file and loads it for the port. Cancelling counts as a failure: the box is unticked
// and the flag cleared in both cases.
void EnhancePara::LoadTouchstoneNetwork(int port) {
  QCheckBox* box = port == 0 ? Check1 : Check2;
  bool& flag = port == 0 ? Deembedding().DeembedPort1 : Deembedding().DeembedPort2;
  // A failed load unticks the box, whose Click clears the flag again.
  auto drop = [&] {
    // An already unticked box raises no signal, so the flag, a reference into the shared state, is
    // also cleared by hand.
    box->setChecked(false);
    flag = false;
  };
  ui::FileDialogOptions o;
  o.title = "Open";
  o.filter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";
  o.filterIndex = 2;
  o.initialDir = platform::paths::Native(kDataFolder).string();
  const std::optional<std::string> file = ui::OpenFileDialog(o);
  if (!file) {
    drop();
    return;
  }
  try {
    fixturefile::LoadNetwork(*file, port, Spline);
    // Remembered only after the load succeeded, since ResampleFixtureNetworks reads this path
    // again after a plan change.
    fixtureFiles_[port == 0 ? 0 : 1] = *file;
  } catch (const std::exception& e) {
    ui::MsgBox(rt::WithDetail("Invalid data. Check data is in Touchstone format.", e.what()),
               ui::vbExclamation, "Load Data");
    drop();
  }
}

// Reads each network in use again from its remembered file, calling the loader directly so that no
// file dialog opens. A failure on one port is reported and does not keep the other from being
// reloaded.
void EnhancePara::ResampleFixtureNetworks() {
  for (int port = 0; port < 2; ++port) {
    DeembedState& d = Deembedding();
    if (!(port == 0 ? d.DeembedPort1 : d.DeembedPort2)) continue;
    const std::string& file = fixtureFiles_[static_cast<size_t>(port)];
    try {
      fixturefile::LoadNetwork(file, port, Spline);
    } catch (const std::exception& e) {
      // Left as it was, the network would be applied at the old plan's
      // frequencies: the port is taken out of the de-embedding instead.
      ui::MsgBox(rt::WithDetail("The port " + std::to_string(port + 1) + " fixture network " + file +
                                    " could not be resampled onto the new sweep plan; port " +
                                    std::to_string(port + 1) + " is no longer de-embedded.",
                                e.what()),
                 ui::vbExclamation, "Measurement enhancement");
      (port == 0 ? Check1 : Check2)->setChecked(false);  // its Click clears the flags
    }
  }
}

// ---------------------------------------------------------------------------
// System impedance

bool EnhancePara::ApplySystemZo() {
  // Returns true when the caller has to redraw. Data are converted only without an external match;
  // with one, only the settings change and the data stay at 50 ohms.
  EnhancementSettings& e = Enhancement();
  // Limited before it is narrowed, and whole ohms only: 75.9 counts as 75.
  const float v = static_cast<float>(rt::Int(std::clamp(ValOf(Text1), -1e9, 1e9)));
  const bool valid = v >= 10 && v <= 200;
  // The old impedance and match are needed to know what the held data are at, so they are saved
  // before the settings are overwritten.
  const float oldZo = e.SysZo;
  const bool oldExt = e.ExtZoMatch;
  const bool convert = Check3->isChecked();
  const bool external = Check4->isChecked();
  constexpr char kInvalid[] = "Invalid System Impedance (valid range is 10 < Zsys < 200)";

  if (!convert || external) {  // Case A
    // Refused before anything is stored, so the earlier impedance stays in force together with its
    // data.
    if (convert && external && !valid) {
      ui::MsgBox(kInvalid, ui::vbInformation, "Enhancement Set");
      return false;
    }
    e.ConvertToSysZo = convert;
    // Data were converted only if no external match was set and the impedance was not 50; only
    // then is there something to undo.
    if (!oldExt && oldZo != 50) zoconversion::ConvertBackTo50(oldZo);
    if (!convert) {
      e.SysZo = 50;
      Check4->setChecked(false);
      e.ExtZoMatch = false;
    } else {
      e.SysZo = v;
      e.ExtZoMatch = true;
    }
    // An impedance of 50 means no conversion, so both boxes and both settings are cleared to say
    // the same.
    if (e.SysZo == 50) {
      Check3->setChecked(false);
      Check4->setChecked(false);
      e.ExtZoMatch = false;
      e.ConvertToSysZo = false;
    }
    return true;
  }

  // Case B
  if (!valid) {
    ui::MsgBox(kInvalid, ui::vbInformation, "Enhancement Set");
    e.ConvertToSysZo = false;
    Check3->setChecked(false);
    return false;
  }
  if (v == 50) {
    // Back to 50 as unticking does, so held data never stay at an
    // impedance the settings no longer name.
    const bool converted = !oldExt && oldZo != 50;
    if (converted) zoconversion::ConvertBackTo50(oldZo);
    Check3->setChecked(false);
    Check4->setChecked(false);
    e.SysZo = 50;
    e.ConvertToSysZo = false;
    e.ExtZoMatch = false;
    Text1->setText(Q(rt::Format(e.SysZo, "##0")));
    // True only if held data were changed, so going from 50 to 50 causes no redraw.
    return converted;
  }
  if (!Cal().Cal12Term)
    ui::MsgBox("Not all s-parameters are available, so default values will be used for missing data",
               ui::vbInformation, "System Zo Conversion");
  // Under an external match the held data were never converted: they are at 50.
  const float from = oldExt ? 50.0f : oldZo;
  // Goes straight from the present impedance to the new one, for example 75 to 100. Pressing Apply
  // again with the same value converts nothing, so the data are not converted twice.
  if (v != from) zoconversion::Convert(from, v);
  e.ConvertToSysZo = true;
  e.SysZo = v;
  e.ExtZoMatch = false;
  Text1->setText(Q(rt::Format(e.SysZo, "##0")));
  return true;
}


// Lets other modules fill or read the boxes without knowing this class. Each hook captures this
// dialog, so one added here needs its counterpart in RemoveHooks. Text written into a box takes
// effect only when Apply or Auto Ref reads it.
void EnhancePara::InstallHooks() {
  StateRefreshHooks::EnhanceParaSteps& r = StateRefreshHost().EnhancePara;
  r.ShowSmoothingAndAverages = [this](const std::string& smoothing, const std::string& averages) {
    InputSmoothing->setText(Q(smoothing));
    InputAverages->setText(Q(averages));
  };
  r.SelectBandwidth = [this](int index) {
    // An index outside the list is ignored, so the present selection stays instead of being
    // cleared.
    if (index >= 0 && index < ListDwell->count()) ListDwell->setCurrentIndex(index);
  };
  r.ShowTestLevel = [this](const std::string& level) { Text2->setText(Q(level)); };
  r.ShowSmoothAperture = [this](const std::string& points) { SmoothAper->setText(Q(points)); };
  r.ShowAverages = [this](const std::string& averages) { InputAverages->setText(Q(averages)); };
  r.SelectRefPlaneUnit = [this](int index) {
    if (index >= 0 && index < ListRefPlaneInput->count()) ListRefPlaneInput->setCurrentIndex(index);
  };
  r.ShowRefPlaneValue = [this](const std::string& value) { TimeInput->setText(Q(value)); };
  r.RefPlaneValueText = [this] { return TimeInput->text().toStdString(); };
  r.ShowDielectric = [this](const std::string& velocity, const std::string& er) {
    Text6->setText(Q(velocity));
    Text4->setText(Q(er));
  };
  // Its Click does nothing; Apply reads the box.
  r.SetConvertToSysZoBox = [this](bool ticked) { Check3->setChecked(ticked); };
  r.ShowSysZo = [this](const std::string& zo) { Text1->setText(Q(zo)); };
  r.SetExtZoMatchBox = [this](bool ticked) { Check4->setChecked(ticked); };

  FileControlHooks& files = FileControlHost()[FileControlWindow::EnhancePara];
  files.Push = [this](FileControl control, int) {
    const FileControlsState& s = FileControls();
    // A change of state runs Check5_Click just as a user's click would, so pushing an unticked box
    // also resets RefPlaneMode to 0.
    if (control == FileControl::EnhanceParaCheck5) SetBoxState(Check5, s.EnhanceParaCheck5);
    if (control == FileControl::EnhanceParaText7) Text7->setText(Q(s.EnhanceParaText7));
  };
  files.Pull = [this](FileControlsState& s) {
    s.EnhanceParaCheck5 = BoxState(Check5);
    s.EnhanceParaText7 = Text7->text().toStdString();
  };

  TDWindowHooks().SetEnhancementErTexts = [this](const std::string& er,
                                                 const std::string& velocity) {
    Text4->setText(Q(er));
    Text6->setText(Q(velocity));
  };
  ApplyCalHooks().SetTimeInputText = [this](const std::string& text) {
    TimeInput->setText(Q(text));
  };
  Form1Host().SetSettlingText = [this](const std::string& text) { Text5->setText(Q(text)); };
  CwTimingHost().ShowEnhanceCwTime = [this](const std::string& ms) { Text3->setText(Q(ms)); };
  // Unlike the hooks that fill or read boxes, this one reloads files, may show a message and may
  // switch a port off.
  PlanEntryHost().ResampleFixtures = [this] { ResampleFixtureNetworks(); };
}

// Mirrors InstallHooks entry by entry. An emptied hook can be tested before use, as the callers in
// this code do with theirs.
void EnhancePara::RemoveHooks() {
  StateRefreshHost().EnhancePara = {};
  FileControlHost()[FileControlWindow::EnhancePara] = {};
  TDWindowHooks().SetEnhancementErTexts = nullptr;
  ApplyCalHooks().SetTimeInputText = nullptr;
  Form1Host().SetSettlingText = nullptr;
  CwTimingHost().ShowEnhanceCwTime = nullptr;
  PlanEntryHost().ResampleFixtures = nullptr;
}

EnhancePara& EnhanceParaWindow() {
  // The pointer object is allocated and never freed, so nothing is destroyed at program exit, when
  // Qt may already be gone. If the dialog is deleted earlier, QPointer turns null and the next
  // call builds a new one.
  static QPointer<EnhancePara>& window = *new QPointer<EnhancePara>;
  if (!window) window = new EnhancePara;
  return *window;
}
