/*
 * Builds and runs the window that measures a mixer's conversion loss and the return loss of its RF
 * and IF ports. The work goes in steps that share the Mix arrays and flags: Command2_Click turns
 * the boxes into a plan of points, MeasureStandards stores raw readings at those points,
 * Command7_Click solves them into error terms, Command11_Click records port levels, and
 * Command8_Click sweeps the mixer. Mix_CLoss joins the results of these steps by point index, so
 * they must belong to the same plan. The sweeps let window events run, and busy_ keeps the step
 * handlers from starting on top of one another. GraphScales redraws the stored results with other
 * limits and measures nothing.
 */
#include "mixamp/MixerForm1.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "calibration/calkit.h"
#include "calibration/standards.h"
#include "graph/displaycolours.h"
#include "graph/printform.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/chartkinds.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/instruments_help.h"
#include "mixamp/mixerframe.h"
#include "mixamp/mixerwindow_util.h"
#include "platform/formcontrols.h"
#include "platform/printer.h"
#include "platform/resultchart.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"
#include "state/enhancement.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using mixamp_charts::ChartKind;
using mixamp_charts::StartChart;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::PaintBackColour;
using platform::controls::Q;
using namespace mixer_window;  // what the mixer windows share

namespace {
constexpr char kCaption[] = "Mixer measurements 1 (conversion loss and RF/IF port return loss)";
constexpr char kNoPlan[] = "Please set the measurement plan first.";
constexpr char kReflDisabled[] = "Reflection calibration is currently disabled. Untick box to enable it.";
constexpr char kInvalidRF[] = "Invalid RF frequency value. Please try again.";
constexpr char kInvalidIF[] = "Invalid IF frequency value. Please try again.";
constexpr char kLoOutside[] =
    "Measurement plan results in an LO frequency outside the capability of the selected LO source.";
constexpr char kNoCal[] = "No calibration or calibration incomplete.";
constexpr double kOpenCapFloor = 1e-23;  // F, the least open capacitance the model takes
// Inclusive limits in MHz, applied to RF and IF alike. The LO has its own limits, taken from the
// selected source.
constexpr double kRfMaxMHz = 6010, kRfMinMHz = 0.3;

// Takes Hz and shows MHz rounded to the given decimals: 1234567 Hz reads 1.2346 with 4 digits and
// 1.235 with 3. The box is therefore coarser than the stored plan, and measurements use the plan.
void SetBox(QLineEdit* box, double hz, int digits) {
  box->setText(Q(rt::CStr(rt::Round(hz / 1e6, digits))));
}
void Write(const char* command) { UsbWrite(command); }
// Tunes source and receiver to the same frequency, the receiver kMixRxOffsetHz above it, for
// readings without frequency conversion. The conversion reading in Command8_Click tunes the two
// apart and calls SetCwPoint itself.
void CwPoint(double f) { SetCwPoint(f, f + kMixRxOffsetHz, Plan().TestLevel); }
// Magnitude of a complex ratio in dB: 0.5 gives about -6.02. Log10Floor keeps a zero magnitude
// finite, so points with no reading can still be plotted and compared.
double Db(double re, double im) { return 20 * Log10Floor(CMag(re, im)); }
// The four receivers of one CW reading: a1, b1, a2, b2.
bool ReadPointRatio(double* v, int16_t bw, int16_t low) {
  return ReadPointReceivers(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], bw, low);
}
// The window whose Text8 the kit windows write (the newest one).
struct KitNameBox {
  MixerForm1* owner = nullptr;
};
}  // namespace

// ===================================================================== window
MixerForm1::MixerForm1(QWidget* parent, SelectInstrument* instruments)
    : QDialog(parent), instruments_(instruments) {
  // The frame lives only as long as this constructor, while the widgets it makes stay with the
  // window. The order of the Row, Step, Chart and InfoBox calls sets the layout.
  mixer_window::MixerFrame frame(*this, "MixerForm1", kCaption);
  frame.Menu("File", {{&Mixer_load_cal, "Load cal and plan"},
                      {&Mixer_save_cal, "Save cal and plan"},
                      {&Mixer_save_meas, "Save Measurements"},
                      {&Graph_scales, "Set graphs vertical scales"},
                      {&PrintMixGraphics, "Print"}});
  frame.Menu("Instruments", {{&SelectInst, "Select LO source and power meter"},
                             {&SetIF_Cable_value, "Set IF cable loss"}});

  // Frames 1 and 2 side by side, so that the window fits a screen 800
  // pixels high.
  QHBoxLayout* plans = frame.Row();
  // Frame 1: the plan.
  auto [f1, g1] = frame.Step("Frame1", "1. Set measurement plan", plans, Qt::AlignTop);
  Text1 = Make<QLineEdit>(f1, "Text1", "50");
  Text2 = Make<QLineEdit>(f1, "Text2", "6000");
  Text3 = Make<QLineEdit>(f1, "Text3");
  Text4 = Make<QLineEdit>(f1, "Text4");
  Text5 = Make<QLineEdit>(f1, "Text5", "10.0");
  Text6 = Make<QLineEdit>(f1, "Text6");
  Text7 = Make<QLineEdit>(f1, "Text7", "51");
  Text12 = Make<QLineEdit>(f1, "Text12", "10.0");
  Check1 = Make<QCheckBox>(f1, "Check1", "High side");
  Check1->setChecked(true);
  Option1 = Make<QRadioButton>(f1, "Option1", "Sweep");
  Option2 = Make<QRadioButton>(f1, "Option2", "Sweep (var RF)");
  Option3 = Make<QRadioButton>(f1, "Option3", "Sweep (var LO)");
  Option1->setChecked(true);
  Command2 = Make<QPushButton>(f1, "Command2", "Apply");
  Command4 = Make<QPushButton>(f1, "Command4", "Help");
  g1->addWidget(new QLabel("", f1), 0, 0);
  g1->addWidget(new QLabel("Start", f1), 0, 1);
  g1->addWidget(new QLabel("Stop", f1), 0, 2);
  g1->addWidget(new QLabel("RF Frequency (MHz)", f1), 1, 0);
  g1->addWidget(Text1, 1, 1);
  g1->addWidget(Text2, 1, 2);
  g1->addWidget(new QLabel("LO Frequency (MHz)", f1), 2, 0);
  g1->addWidget(Text3, 2, 1);
  g1->addWidget(Text4, 2, 2);
  g1->addWidget(new QLabel("IF Frequency (MHz)", f1), 3, 0);
  g1->addWidget(Text5, 3, 1);
  g1->addWidget(Text6, 3, 2);
  g1->addWidget(new QLabel("Measurement points", f1), 4, 0);
  g1->addWidget(Text7, 4, 1);
  g1->addWidget(new QLabel("(2 to 201)", f1), 4, 2);
  g1->addWidget(new QLabel("LO lev (dBm)", f1), 5, 0);
  g1->addWidget(Text12, 5, 1);
  g1->addWidget(Check1, 5, 2);
  // The sweep kinds one under the other under the labels, and the note
  // wrapped beside them: neither sets the frame's width.
  auto* kinds = new QVBoxLayout;
  for (QRadioButton* o : {Option1, Option2, Option3}) kinds->addWidget(o);
  g1->addLayout(kinds, 6, 0);
  auto* note = new QLabel("[Note: Port 1 power and measurement bandiwdth  set in enhancement]", f1);
  note->setWordWrap(true);
  g1->addWidget(note, 6, 1, 1, 2);
  g1->addWidget(Command2, 8, 0);
  g1->addWidget(Command4, 8, 2);

  // Frame 2: the cable calibration.
  auto [f2, g2] = frame.Step("Frame2", "2.Through loss and optional reflection calibration", plans,
                             Qt::AlignTop);
  auto* fr = MakeFrame(f2, "Frame4", "Frequency range");
  auto* gr = new QGridLayout(fr);
  Text10 = Make<QLineEdit>(fr, "Text10", "10");
  Text11 = Make<QLineEdit>(fr, "Text11", "6000");
  // These two boxes, like Text13 and Text14 below, are for display: Command2_Click and
  // Populate_MixMeas1_Form fill them from the plan, and no handler here reads them back.
  Text10->setEnabled(false);
  Text11->setEnabled(false);
  gr->addWidget(new QLabel("Start (MHz)", fr), 0, 0);
  gr->addWidget(Text10, 0, 1);
  gr->addWidget(new QLabel("Stop (MHz)", fr), 1, 0);
  gr->addWidget(Text11, 1, 1);
  g2->addWidget(fr, 0, 0, 1, 2);
  auto* frefl = MakeFrame(f2, "Frame5", "Reflection");
  auto* grefl = new QVBoxLayout(frefl);
  Command3 = Make<QPushButton>(frefl, "Command3", "Short / Open");
  Command5 = Make<QPushButton>(frefl, "Command5", "Load");
  Check2 = Make<QCheckBox>(frefl, "Check2", "Ignore", "Click to ignore reflection errors");
  // Ticked at the start, so the short way through the steps is the default: a through and a level
  // calibration are enough, and Command3_Click and Command5_Click refuse to run until the box is
  // unticked.
  Check2->setChecked(true);
  grefl->addWidget(Command3);
  grefl->addWidget(Command5);
  grefl->addWidget(Check2);
  g2->addWidget(frefl, 1, 0);
  auto* ftr = MakeFrame(f2, "Frame6", "Transmission");
  auto* gtr = new QVBoxLayout(ftr);
  Command6 = Make<QPushButton>(ftr, "Command6", "Through");
  gtr->addWidget(Command6);
  g2->addWidget(ftr, 1, 1);
  Text8 = Make<QLineEdit>(f2, "Text8");
  Text8->setEnabled(false);
  // The kit's name on a row of its own under its label: the label beside
  // it would widen the frame past a screen of 1024 pixels.
  g2->addWidget(new QLabel("Ports 1 and 2 cal kit", f2), 2, 0, 1, 2);
  g2->addWidget(Text8, 3, 0, 1, 2);
  Command7 = Make<QPushButton>(f2, "Command7", "Apply", "clcik to complete calibration and compute error terms");
  Command9 = Make<QPushButton>(f2, "Command9", "Help");
  g2->addWidget(Command7, 4, 0);
  g2->addWidget(Command9, 4, 1);
  ProgressBar1 = Make<QProgressBar>(f2, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  g2->addWidget(ProgressBar1, 5, 0, 1, 2);

  // Frame 3: the level calibration.
  auto [f3, g3] = frame.Step("Frame3", "3. Test signal level calibration");
  Text13 = Make<QLineEdit>(f3, "Text13", "10");
  Text14 = Make<QLineEdit>(f3, "Text14", "6000");
  Text13->setEnabled(false);
  Text14->setEnabled(false);
  g3->addWidget(new QLabel("Start (MHz)", f3), 0, 0);
  g3->addWidget(Text13, 0, 1);
  g3->addWidget(new QLabel("Stop (MHz)", f3), 1, 0);
  g3->addWidget(Text14, 1, 1);
  Command11 = Make<QPushButton>(f3, "Command11", "Calibrate power level",
                                "Click to measure power at RF test port. Swept frequency points will be plotted.");
  Command10 = Make<QPushButton>(f3, "Command10", "Help");
  g3->addWidget(Command11, 2, 0);
  g3->addWidget(Command10, 2, 1);

  // Boxes a number wide: with the charts at their least width the window
  // then fits a screen of 1024 pixels.
  for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text12, Text10, Text11})
    platform::controls::HoldOneNumber(box);

  auto* buttons = new QHBoxLayout;
  Command8 = Make<QPushButton>(this, "Command8", "Measure");
  Command1 = Make<QPushButton>(this, "Command1", "Exit");
  buttons->addWidget(Command8);
  buttons->addWidget(Command1);
  frame.Left()->addLayout(buttons);

  NTGraph1 = frame.Chart("NTGraph1");
  NTGraph2 = frame.Chart("NTGraph2");
  Text15 = frame.InfoBox("Aditional measurement information", "Text15", " -");

  // The dialog is a Qt child of this window and is deleted with it, so the owner reference it
  // keeps stays valid for as long as the dialog exists.
  GraphScalesDialog = new GraphScales(*this, this);

  // Both helpers hold the local frame by reference, so they may be used only inside this
  // constructor and must not be stored in a connection.
  auto click = [&frame](QPushButton* b, void (MixerForm1::*h)()) { frame.OnClick(b, h); };
  auto menu = [&frame](QAction* a, void (MixerForm1::*h)()) { frame.OnTrigger(a, h); };
  click(Command1, &MixerForm1::Command1_Click);
  click(Command2, &MixerForm1::Command2_Click);
  click(Command3, &MixerForm1::Command3_Click);
  click(Command4, &MixerForm1::Command4_Click);
  click(Command5, &MixerForm1::Command5_Click);
  click(Command6, &MixerForm1::Command6_Click);
  click(Command7, &MixerForm1::Command7_Click);
  click(Command8, &MixerForm1::Command8_Click);
  click(Command9, &MixerForm1::Command9_Click);
  click(Command10, &MixerForm1::Command10_Click);
  click(Command11, &MixerForm1::Command11_Click);
  menu(Mixer_load_cal, &MixerForm1::Mixer_load_cal_Click);
  menu(Mixer_save_cal, &MixerForm1::Mixer_save_cal_Click);
  menu(Mixer_save_meas, &MixerForm1::Mixer_save_meas_Click);
  menu(Graph_scales, &MixerForm1::Graph_scales_Click);
  menu(PrintMixGraphics, &MixerForm1::PrintMixGraphics_Click);
  menu(SelectInst, &MixerForm1::SelectInst_Click);
  menu(SetIF_Cable_value, &MixerForm1::SetIF_Cable_value_Click);
  // The clicked signal comes from the user's click and not from setChecked, so ticking Option1
  // above ran nothing. Form_Load makes the first call to MixerRF_IF_Sweep.
  for (QRadioButton* o : {Option1, Option2, Option3})
    connect(o, &QRadioButton::clicked, this, [this] { MixerRF_IF_Sweep(); });

  Form_Load();
  // The plan-box guard, from here on: changes by code fire it too.
  for (QLineEdit* box : {Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text12})
    connect(box, &QLineEdit::textChanged, this, [this] { PlanBoxChanged(); });
  // A kit loaded or applied shows its port-1 name here.
  platform::ModuleState<KitNameBox>().owner = this;
  // The hook holds a bare pointer to this window and outlives the constructor. The destructor has
  // to take it back, or the next kit loaded would write to a deleted Text8.
  CalWindowHooks().ShowMixerKitName = [this](const std::string& name) { Text8->setText(Q(name)); };
}

MixerForm1::~MixerForm1() {
  KitNameBox& box = platform::ModuleState<KitNameBox>();
  // A newer window may have taken over the hook since. Only the recorded owner clears it, so
  // closing an older window leaves the newer one's kit name display working.
  if (box.owner != this) return;
  box.owner = nullptr;
  CalWindowHooks().ShowMixerKitName = nullptr;
}

// Asked for at each use instead of being stored: without an instrument window from the
// constructor, the program's shared one is fetched when first needed.
SelectInstrument& MixerForm1::Inst() {
  return instruments_ ? *instruments_ : SelectInstrumentWindow();
}

// Colour is only a sign to the user that a step is done. The handlers decide by the Mix flags, so
// a step that changes a flag has to repaint its button as well.
void MixerForm1::PaintButton(QPushButton* b, bool active) {
  const auto& c = DisplayColours();
  PaintBackColour(*b, active ? c.ButtonActiveColour : c.ButtonColour);
}

bool MixerForm1::Ignoring() const { return Check2->isChecked(); }

// Puts the window in its starting state: chart ranges and titles, inactive buttons, no LO source,
// no plan, and error terms that correct nothing. The user has to select a source and apply a plan
// before the measuring steps will run.
void MixerForm1::Form_Load() {
  MixerRF_IF_Sweep();
  Text8->setText(Q(CalKit().Kit1Name));
  Graph1XMin = Graph2XMin = 0.3;
  Graph1XMax = Graph2XMax = 6000.3;
  Graph1YMin = -15;
  Graph1YMax = 10;
  Graph2YMin = -25;
  Graph2YMax = 0;
  MixLOCaption.clear();
  StartChart(*NTGraph1, ChartKind::ConvLossAtLoad);
  NTGraph1->SetRange(Graph1XMin, Graph1XMax, Graph1YMin, Graph1YMax);
  StartChart(*NTGraph2, ChartKind::ReturnLossAtLoad);
  NTGraph2->SetRange(Graph2XMin, Graph2XMax, Graph2YMin, Graph2YMax);
  for (QPushButton* b : {Command3, Command5, Command6, Command7, Command2}) PaintButton(b, false);
  PaintButton(Command11, false);
  ExternalInstruments().LOSourceConnected = 0;
  // The Mix flags use -1 for true and 0 for false. Several tests compare with -1 exactly, so a new
  // assignment must not store 1 for true.
  MixPlanSet = 0;
  MixReflApplied = 0;
  Init_ErrTerms();
}

// Warns while a plan box changes without a usable LO source, but leaves the new text in place. The
// refusal itself comes in Command2_Click. Text set by code passes through here too, so filling
// several boxes without a source would bring up a message for each one that changes.
void MixerForm1::PlanBoxChanged() {
  if (!LoSourceReady()) ui::MsgBox(kNoLoSource);
}

// ======================================================================= plan
void MixerForm1::MixerRF_IF_Sweep() {
  if (Option1->isChecked()) {
    Text1->setEnabled(true);
    Text2->setEnabled(true);
    Text3->setEnabled(false);
    Text4->setEnabled(false);
    Text5->setEnabled(true);
    Text6->setEnabled(false);
  } else if (Option2->isChecked()) {
    Text1->setEnabled(true);
    Text2->setEnabled(false);
    Text3->setEnabled(false);
    Text4->setEnabled(false);
    Text5->setEnabled(true);
    Text6->setEnabled(true);
    Text4->setText("");
  } else if (Option3->isChecked()) {
    Text1->setEnabled(false);
    Text2->setEnabled(false);
    Text3->setEnabled(true);
    Text4->setEnabled(false);
    Text5->setEnabled(true);
    Text6->setEnabled(true);
    Text2->setText("");
  }
}

// Checks the boxes, works out each point in a local copy and commits the plan only when all checks
// have passed. A refused entry therefore leaves the stored frequencies, step and point count as
// they were.
void MixerForm1::Command2_Click() {
  if (busy_) return;
  auto& ex = ExternalInstruments();
  if (!LoSourceReady()) {
    ui::MsgBox(kNoLoSource);
    return;
  }
  // A plan is already in force. The question names what would be lost: the calibration if a
  // through has been taken, otherwise just the frequencies.
  if (MixPlanSet == -1) {
    const bool calibrated = MixThruDone == -1;
    const int answer =
        ui::MsgBox(calibrated ? "This will delete the current calibration. Do you wish to continue?"
                              : "This will delete the current frequency plan. Do you wish to continue?",
                   ui::vbYesNo);
    if (answer != ui::vbYes) {
      // The user keeps the old plan, so the boxes go back to its values. Otherwise they would show
      // edits that no measurement uses.
      Populate_MixMeas1_Form();
      return;
    }
    for (QPushButton* b : {Command7, Command6, Command3, Command5, Command11}) PaintButton(b, false);
    if (calibrated) {
      // An old calibration measured at other frequencies must not be applied
      // to the new plan's points.
      MixThruDone = MixPowerCalDone = MixReflApplied = 0;
      MixShortDone = MixOpenDone = MixLoadDone = 0;
    }
  }
  const double loLevel = BoxValue(Text12);
  // The negated comparison also catches a value that is not a number, which fails every ordinary
  // comparison. It refuses values beyond the range of a float before CSng narrows them for the
  // test against the source's limits.
  if (!(std::fabs(loLevel) <= FLT_MAX) || rt::CSng(loLevel) > ex.LOMaxLevel ||
      rt::CSng(loLevel) < ex.LOMinLevel) {
    ui::MsgBox("LO Level outside capability of source selected.");
    return;
  }
  const double pointsValue = BoxValue(Text7);
  // The lower limit of 2 is needed by the arithmetic as well: the step is a span divided by n - 1,
  // which would be a division by zero for a single point.
  if (pointsValue < 2 || pointsValue > 201) {
    ui::MsgBox("Invalid number of measurement points.");
    return;
  }
  const int n = rt::CInt(pointsValue);
  const bool highSide = Check1->isChecked();
  const int mode = Option1->isChecked() ? 1 : Option2->isChecked() ? 2 : 3;
  const double ifStartMHz = BoxValue(Text5);
  // A plain sweep has one IF, so Text6 is ignored and the stop equals the start. The range test
  // below then serves all three kinds.
  const double ifStopMHz = mode == 1 ? ifStartMHz : BoxValue(Text6);
  if (ifStartMHz < kRfMinMHz || ifStartMHz > kRfMaxMHz || ifStopMHz < kRfMinMHz ||
      ifStopMHz > kRfMaxMHz) {
    ui::MsgBox(kInvalidIF);
    return;
  }
  const double ifStart = ifStartMHz * 1e6, ifStop = ifStopMHz * 1e6;

  // Starts as a copy of the stored plan, so fields not computed here, such as port levels and
  // reference readings, and the points beyond n carry over unchanged at the commit.
  std::array<MixPlanPoint, kMixMaxPoints> plan = MixPlan;
  double rfStart = 0, rfStop = 0, loStart = 0, loStop = 0, step = 0;
  int16_t fixedIF = 0, varLO = 0, fixedLO = 0;
  bool writeRfBoxes = true;
  // Scans all n points instead of comparing the two ends, so the test holds whether the LO rises,
  // falls or stands still along the plan.
  auto loInRange = [&] {
    double lo = plan[0].LOFreq, hi = plan[0].LOFreq;
    for (int k = 0; k < n; ++k) {
      lo = std::min(lo, plan[k].LOFreq);
      hi = std::max(hi, plan[k].LOFreq);
    }
    return lo >= ex.LOMinFreq && hi <= ex.LOMaxFreq;
  };
  if (mode == 1) {
    const double rfStartMHz = BoxValue(Text1), rfStopMHz = BoxValue(Text2);
    if (rfStartMHz < kRfMinMHz || rfStartMHz > kRfMaxMHz || rfStopMHz < rfStartMHz ||
        rfStopMHz > kRfMaxMHz) {
      ui::MsgBox(kInvalidRF);
      return;
    }
    rfStart = rfStartMHz * 1e6;
    rfStop = rfStopMHz * 1e6;
    // High side puts the LO above the RF by the IF, low side puts it below. With the default
    // boxes, RF from 50 to 6000 MHz, IF 10 MHz and 51 points, the step is 5950 / 50 = 119 MHz. The
    // LO runs from 60 to 6010 MHz, and the second point has RF 169 and LO 179.
    loStart = highSide ? rfStart + ifStart : rfStart - ifStart;
    step = rt::Round((rfStop - rfStart) / (n - 1));
    for (int k = 0; k < n; ++k) {
      MixPlanPoint& p = plan[k];
      p.SweepFreq = p.RFFreq = rfStart + k * step;
      p.LOFreq = p.LOFreq2 = loStart + k * step;
      p.IFFreq = ifStart;
    }
    // The stops are worked out again from the rounded step. The typed stop may not be a whole
    // number of rounded steps away, and the stored range has to agree with the last point actually
    // measured.
    loStop = loStart + (n - 1) * step;
    rfStop = rfStart + (n - 1) * step;
    fixedIF = -1;
    writeRfBoxes = false;
  } else if (mode == 2) {
    const double rfStartMHz = BoxValue(Text1);
    rfStart = rfStartMHz * 1e6;
    // RF and IF move together by the same amount, so the IF span sets the RF stop. RF 1000 MHz
    // with IF 10 to 110 MHz ends at RF 1100 MHz.
    rfStop = rfStart + ifStop - ifStart;
    if (rfStartMHz < kRfMinMHz || rfStartMHz > kRfMaxMHz || rfStop / 1e6 > kRfMaxMHz) {
      ui::MsgBox(kInvalidRF);
      return;
    }
    step = rt::Round((rfStop - rfStart) / (n - 1));
    loStart = highSide ? rfStart + ifStart : rfStart - ifStart;
    for (int k = 0; k < n; ++k) {
      MixPlanPoint& p = plan[k];
      p.SweepFreq = p.RFFreq = rfStart + k * step;
      p.IFFreq = ifStart + k * step;
      // On the high side the LO is RF plus IF, and both grow by one step, so the LO grows by two.
      // In the example of RF from 1000 MHz, IF 10 to 110 MHz and 51 points, the step is 2 MHz and
      // the LO climbs by 4 MHz a point from 1010 to 1210 MHz. On the low side the two growths
      // cancel and the LO stays at 990 MHz.
      p.LOFreq = p.LOFreq2 = highSide ? loStart + 2.0 * k * step : loStart;
    }
    loStop = highSide ? rfStop + ifStop : loStart;
    rfStop = rfStart + (n - 1) * step;
    fixedLO = highSide ? 0 : -1;
  } else {
    loStart = BoxValue(Text3) * 1e6;
    // The RF is fixed here and follows from the first LO and IF. With LO start 1000 MHz and IF 10
    // to 110 MHz, high side gives RF 990 MHz and an LO rising to 1100 MHz. Low side gives RF 1010
    // MHz and an LO falling to 900 MHz.
    const double rf = highSide ? loStart - ifStart : loStart + ifStart;
    loStop = highSide ? loStart + (ifStop - ifStart) : loStart - (ifStop - ifStart);
    step = rt::Round((ifStop - ifStart) / (n - 1));
    const double s = loStop > loStart ? 1 : loStop < loStart ? -1 : 0;
    for (int k = 0; k < n; ++k) {
      MixPlanPoint& p = plan[k];
      p.SweepFreq = p.RFFreq = rf;
      p.LOFreq = p.LOFreq2 = loStart + s * k * step;
      p.IFFreq = ifStart + k * step;
    }
    // Tested ahead of the RF so that an LO start the source cannot make is reported as an LO
    // problem, not as the odd RF that follows from it.
    if (!loInRange()) {
      ui::MsgBox(kLoOutside);
      return;
    }
    if (rf / 1e6 < kRfMinMHz || rf / 1e6 > kRfMaxMHz) {
      ui::MsgBox(kInvalidRF);
      return;
    }
    rfStart = rfStop = rf;
    varLO = -1;
  }
  // Every LO of the plan, the lowest and the highest included, must be one
  // the source can make.
  if (!loInRange()) {
    ui::MsgBox(kLoOutside);
    return;
  }
  for (int k = 0; k < n; ++k) {
    MixPlanPoint& p = plan[k];
    p.RxFreq = p.IFFreq + kMixRxOffsetHz;
    // The limit itself counts as low frequency. The flags are kept with the point because each
    // later reading at this RF or IF hands them to the receiver calls.
    p.RFLowFlag = p.RFFreq <= kMixLowFreqHz ? 1 : 0;
    p.IFLowFlag = p.IFFreq <= kMixLowFreqHz ? 1 : 0;
  }
  // Commit.
  MixPlan = plan;
  // The one step serves later as the spacing of the chart axes, and it fits whichever of RF and IF
  // is swept. The LO may move by twice this amount, so LO values must be taken from the points
  // themselves.
  MixStep = step;
  MixLOLevel = rt::CSng(loLevel);
  MixRFStart = rfStart;
  MixRFStop = rfStop;
  MixLOStart = loStart;
  MixLOStop = loStop;
  MixIFStart = ifStart;
  MixIFStop = mode == 1 ? ifStart : ifStop;
  MixModeFixedIF = fixedIF;
  MixModeVarLO = varLO;
  MixModeFixedLO = fixedLO;
  const MixPlanPoint& first = MixPlan[0];
  const MixPlanPoint& last = MixPlan[n - 1];
  // In a plain sweep the user typed the RF limits, and they stay as typed. In the other two kinds
  // the RF is a result and is shown here.
  if (writeRfBoxes) SetBox(Text1, first.RFFreq, 4);
  SetBox(Text3, first.LOFreq, 3);
  // The calibration has to cover the RF points and the IF, so these boxes take the lower of the
  // two starts. RF 50 to 6000 MHz with IF 10 MHz shows 10 and 6000.
  SetBox(Text10, std::min(first.RFFreq, MixIFStart), 4);
  SetBox(Text13, std::min(first.RFFreq, MixIFStart), 4);
  if (writeRfBoxes) SetBox(Text2, last.RFFreq, 4);
  SetBox(Text4, last.LOFreq, 3);
  SetBox(Text11, std::max(last.RFFreq, MixIFStart), 4);
  SetBox(Text14, std::max(last.RFFreq, MixIFStart), 4);
  MixPointCount = static_cast<int16_t>(n);
  // Set last, after the points, limits and count are in place, since the step buttons take this
  // flag as leave to use them.
  MixPlanSet = -1;
  PaintButton(Command2, true);
  Text8->setText(Q(CalKit().Kit1Name));
}

// The reverse of Command2_Click's entry: writes the stored plan back into the boxes and repaints
// the buttons from the flags. It changes no plan data.
void MixerForm1::Populate_MixMeas1_Form() {
  // A count of zero would make the last index -1. The clamp keeps both ends inside the array even
  // when no plan has been applied.
  const int n = std::clamp<int>(MixPointCount, 1, kMixMaxPoints);
  const MixPlanPoint& first = MixPlan[0];
  const MixPlanPoint& last = MixPlan[n - 1];
  Text7->setText(Q(rt::CStr(MixPointCount)));
  Text12->setText(Q(rt::CStr(MixLOLevel)));
  SetBox(Text1, MixRFStart, 4);
  // With a varying LO the RF is a single frequency, so there is no stop to show.
  if (MixModeVarLO == -1)
    Text2->setText("");
  else
    SetBox(Text2, MixRFStart + (MixPointCount - 1) * MixStep, 4);
  SetBox(Text5, MixIFStart, 4);
  SetBox(Text3, first.LOFreq, 3);
  SetBox(Text4, last.LOFreq, 3);
  SetBox(Text10, std::min(first.RFFreq, MixIFStart), 4);
  SetBox(Text13, std::min(first.RFFreq, MixIFStart), 4);
  SetBox(Text11, std::max(last.RFFreq, MixIFStart), 4);
  SetBox(Text14, std::max(last.RFFreq, MixIFStart), 4);
  if (Option1->isChecked())
    Text6->setText("");
  else
    SetBox(Text6, last.IFFreq, 4);
  PaintButton(Command2, MixPlanSet == -1);
  PaintButton(Command7, MixReflApplied == -1);
  PaintButton(Command11, MixPowerCalDone == -1);
}

// ============================================================ standard steps
void MixerForm1::MeasureStandards(Step step, int16_t P1Flag) {
  const int16_t averages = std::max<int16_t>(1, Sweep().NumAverages);
  Cal().CalAverages = Sweep().NumAverages;
  const int P = MixPointCount;
  // The averagers must be emptied for this point count before a run, or readings of an earlier
  // standard would enter the mean. With one pass they are not used at all.
  if (averages > 1) {
    avP1RF_.init(P, averages);
    avP1IF_.init(P, averages);
    avP2IF_.init(P, averages);
  }
  ProgressBar1->setValue(0);
  const int16_t bw = Plan().IFBWIndex;
  MixComplexArray *rf = nullptr, *ifa = nullptr, *p2 = nullptr;
  switch (step) {
    case Step::ShortOpen:
      rf = P1Flag ? &P1RFShort : &P1RFOpen;
      ifa = P1Flag ? &P1IFShort : &P1IFOpen;
      p2 = P1Flag ? &P2IFOpen : &P2IFShort;  // the open on port 2 in the first run
      break;
    case Step::Load:
      rf = &P1RFLoad;
      ifa = &P1IFLoad;
      p2 = &P2IFLoad;
      break;
    case Step::Thru:
      rf = &P1RFThru;
      ifa = &P1IFThru;
      p2 = &P2IFThru;
      break;
  }
  // There is one load, moved from port 1 to port 2 between runs, so each load run reads just the
  // port that carries it. The other two steps have something connected to both ports.
  const bool takePort1 = step != Step::Load || P1Flag != 0;
  const bool takePort2 = step != Step::Load || P1Flag == 0;
  // Feeds the reading to the averager, which puts the mean so far back in re and im, and stores
  // that. Each pass overwrites the point, so the arrays hold the mean of all passes when the last
  // one ends.
  auto store = [&](MixComplexArray& a, MovingAver& av, int i, double re, double im) {
    if (averages > 1) av.AverData(i, re, im, re, im);
    a.re[i - 1] = re;
    a.im[i - 1] = im;
  };
  // Whole sweeps are repeated instead of repeating each point, so slow drift spreads over the
  // sweep and does not gather at single points.
  for (int pass = 1; pass <= averages; ++pass) {
    for (int i = 1; i <= P; ++i) {
      MixPlanPoint& pt = MixPlan[i - 1];
      double s11r = 0, s11i = 0, s21r = 0, s21i = 0;
      // YL goes out ahead of the port 1 readings and YM ahead of the port 2 readings. Moving a
      // reading across one of these lines would measure the wrong port.
      Write("YL");
      if (takePort1) {
        CwPoint(pt.RFFreq);
        // The readers are named for the port that receives: ReadPointPort2 yields S11 and S21,
        // ReadPointPort1 yields S22 and S12. Port 1's reflection thus comes from the reader named
        // after port 2.
        RequireCwReading(pt.RFLowFlag,
                         [&] { return ReadPointPort2(s11r, s11i, s21r, s21i, bw, pt.RFLowFlag); });
        store(*rf, avP1RF_, i, s11r, s11i);
        CwPoint(pt.IFFreq);
        if (step == Step::Thru) {
          double v[8] = {};
          RequireCwReading(pt.IFLowFlag, [&] { return ReadPointRatio(v, bw, pt.IFLowFlag); });
          double rr = 0, ri = 0;
          // The reflection is b1 over a1, from places 2, 3 and 0, 1 of the array. The same reading
          // supplies b2 in places 6 and 7, whose magnitude is kept as the receiver's response to
          // the through. That is why this step reads all four receivers and not a finished ratio.
          CDiv(v[2], v[3], v[0], v[1], rr, ri);
          store(*ifa, avP1IF_, i, rr, ri);
          pt.ThruRefMag = CMag(v[6], v[7]);
        } else {
          RequireCwReading(pt.IFLowFlag,
                           [&] { return ReadPointPort2(s11r, s11i, s21r, s21i, bw, pt.IFLowFlag); });
          store(*ifa, avP1IF_, i, s11r, s11i);
        }
      }
      Write("YM");
      if (takePort2) {
        // In a short/open run the port 1 part has just tuned to this IF. In the load's second run
        // that part was skipped, so the tuning has to be done here.
        if (step != Step::ShortOpen) CwPoint(pt.IFFreq);
        double s22r = 0, s22i = 0, s12r = 0, s12i = 0;
        RequireCwReading(pt.IFLowFlag,
                         [&] { return ReadPointPort1(s22r, s22i, s12r, s12i, bw, pt.IFLowFlag); });
        store(*p2, avP2IF_, i, s22r, s22i);
      }
      // Share of all passes together: with 51 points and 2 passes, the end of the first pass gives
      // 50 and the end of the second gives 100.
      ProgressBar1->setValue(static_cast<int>(
          (static_cast<double>(i) / P / averages + static_cast<double>(pass - 1) / averages) * 100));
      // Keeps the window painted during a long sweep, but also lets clicks through. The step
      // handlers' busy_ tests exist because of this call.
      ui::DoEvents();
    }
  }
}

void MixerForm1::ShortOpen_MixCal(int16_t P1Flag) { MeasureStandards(Step::ShortOpen, P1Flag); }
void MixerForm1::Load_MixCal(int16_t P1Flag) { MeasureStandards(Step::Load, P1Flag); }
void MixerForm1::Thru_MixCal() { MeasureStandards(Step::Thru, 0); }

// Solves the three error terms at each frequency from measured load, short and open against the
// kit's model of those standards. The frequencies are in Hz and must be those at which the three
// arrays were read, in the same order. Port 1's kit model is used whichever port the readings came
// from.
void MixerForm1::MixOnePortTerms(const double* f, int points, bool loadTable, bool shortOpenTable,
                                 const MixComplexArray& load, const MixComplexArray& shrt,
                                 const MixComplexArray& open, MixErrTermSet& out) {
  KitPortModel kit = KitPort(CalKit(), 1);
  kit.LoadData = loadTable;
  kit.ShortOpenData = shortOpenTable;
  const KitStandards standards(kit, kOpenCapFloor, Enhancement().SysZo);
  for (int k = 0; k < points; ++k) {
    const StandardReflections g = standards.AtFrequency(f[k]);
    // Load, short and open are told apart by position alone. Swapping two of them still compiles
    // and gives wrong terms without an error.
    const OnePortSolution s = SolveOnePort(g, {load.re[k], load.im[k]}, {shrt.re[k], shrt.im[k]},
                                           {open.re[k], open.im[k]});
    // The solved directivity, source match and reflection tracking go to e11, e22 and e121, the
    // names under which Compute_Corr_SingleRefl uses them.
    out.e11.re[k] = s.ED.re;
    out.e11.im[k] = s.ED.im;
    out.e22.re[k] = s.ES.re;
    out.e22.im[k] = s.ES.im;
    out.e121.re[k] = s.ERT.re;
    out.e121.im[k] = s.ERT.im;
  }
}

// Sets terms that leave a reading as it is: with e11 and e22 zero and e121 one, the correction
// becomes (m - 0) / (0 + 1) = m. Measuring with reflection ignored can then use the same formulas
// as a corrected run. Stored losses are cleared as well.
void MixerForm1::Init_ErrTerms() {
  for (MixErrTermSet* s : {&ErrP1RF, &ErrP1IF, &ErrP2IF}) {
    s->e11 = {};
    s->e22 = {};
    s->e121.re.fill(1);
    s->e121.im.fill(0);
    s->B = {};
  }
  MixF4.fill(1);
  MixConvLoss.fill(0);
}

void MixerForm1::Compute_Corr_SingleRefl(double mRe, double mIm, double e11Re, double e11Im,
                                         double e22Re, double e22Im, double e121Re, double e121Im,
                                         double& re, double& im) {
  const double nRe = mRe - e11Re, nIm = mIm - e11Im;
  double dRe = 0, dIm = 0;
  CMul(e22Re, e22Im, nRe, nIm, dRe, dIm);
  CDiv(nRe, nIm, dRe + e121Re, dIm + e121Im, re, im);
}

namespace {
void Correct(const MixErrTermSet& s, int k, double mRe, double mIm, double& re, double& im) {
  MixerForm1::Compute_Corr_SingleRefl(mRe, mIm, s.e11.re[k], s.e11.im[k], s.e22.re[k], s.e22.im[k],
                                      s.e121.re[k], s.e121.im[k], re, im);
}
}  // namespace

// Reads and corrects one reflection at a frequency the caller has already tuned. Pt counts from 1
// and picks the error terms, so it must be the point that was tuned. For port 1 the RX pair
// returns the reference receiver's reading, which Command8_Click uses to follow the drive level.
// For port 2 it returns the reflection before correction.
void MixerForm1::Meas_Refl_Coeff(int port, int16_t FFlag, int Pt, double& REFR, double& REFI,
                                 double& RX_REFR, double& RX_REFI) {
  const int16_t bw = Plan().IFBWIndex;
  double s21r = 0, s21i = 0;
  if (port == 1) {
    RequireCwReading(FFlag, [&] {
      return ReadPointPort2WithRef(REFR, REFI, s21r, s21i, RX_REFR, RX_REFI, bw, FFlag);
    });
    Correct(ErrP1RF, Pt - 1, REFR, REFI, REFR, REFI);
  } else {
    RequireCwReading(FFlag, [&] { return ReadPointPort1(REFR, REFI, s21r, s21i, bw, FFlag); });
    // Copied before the correction, which overwrites REFR and REFI in place.
    RX_REFR = REFR;
    RX_REFI = REFI;
    // The IF port sits on port 2's cable: its own terms correct it.
    Correct(ErrP2IF, Pt - 1, REFR, REFI, REFR, REFI);
  }
}

// Reads port 1 at an IF frequency, as when the level calibration puts the IF through port 1's
// cable. It needs ErrP1IF: port 1's RF terms belong to other frequencies, and the port 2 terms to
// another cable.
void MixerForm1::Meas_IF_Refl_Coeff(int16_t FFlag, int Pt, double& REFR, double& REFI) {
  double s21r = 0, s21i = 0;
  RequireCwReading(FFlag,
                   [&] { return ReadPointPort2(REFR, REFI, s21r, s21i, Plan().IFBWIndex, FFlag); });
  Correct(ErrP1IF, Pt - 1, REFR, REFI, REFR, REFI);
}

// Loads the kit's measured through adaptor into eight interpolation tables, one for each real or
// imaginary part. Column 0 holds the frequency and column s + 1 the value. DoCoeffs has to follow
// the last row, before Get_Thru_Spara looks anything up.
void MixerForm1::Init_Thru_data() {
  const CalKitState& kit = CalKit();
  if (!kit.KitThruData) return;
  for (int s = 0; s < 8; ++s) {
    thru_[s].init();
    for (int row = 0; row < kKitRows; ++row) thru_[s].XYAdd(kit.KitTData(row, 0), kit.KitTData(row, s + 1));
    thru_[s].DoCoeffs();
  }
}

void MixerForm1::Get_Thru_Spara(double f, double& s11r, double& s11i, double& s21r, double& s21i,
                                double& s12r, double& s12i, double& s22r, double& s22i) const {
  if (!CalKit().KitThruData) return;
  // This order must match the kit table's columns, since the index is the only link between a
  // table and its S-parameter.
  double* out[8] = {&s11r, &s11i, &s21r, &s21i, &s12r, &s12i, &s22r, &s22i};
  for (int s = 0; s < 8; ++s) *out[s] = thru_[s].GetY(f).value_or(0.0);
}

void MixerForm1::Mix_CLoss(int Pt, int16_t RefCorr, double& result) {
  const int i = Pt - 1;
  const MixPlanPoint& p = MixPlan[i];
  const double e22RFr = ErrP1RF.e22.re[i], e22RFi = ErrP1RF.e22.im[i];
  const double e22IFr = ErrP1IF.e22.re[i], e22IFi = ErrP1IF.e22.im[i];
  // |(1 - a b) / (1 - c)| for complex a, b, c.
  auto ratio = [](double ar, double ai, double br, double bi, double cr, double ci) {
    double pr = 0, pi = 0, qr = 0, qi = 0;
    CMul(ar, ai, br, bi, pr, pi);
    CDiv(1 - pr, -pi, 1 - cr, -ci, qr, qi);
    return CMag(qr, qi);
  };
  const double gRFr = MixPwrCalRFGamma.re[i], gRFi = MixPwrCalRFGamma.im[i];
  const double gIFr = MixPwrCalIFGamma.re[i], gIFi = MixPwrCalIFGamma.im[i];
  // Corrects the level for the mismatch between power sensor and test port. A sensor reflection of
  // 0 makes the ratio 1 and leaves the port volts unchanged, which is what keepGamma in
  // Command11_Click relies on.
  MixF1[i] = ratio(gRFr, gRFi, e22RFr, e22RFi, gRFr, gRFi) * p.RFPortVolts;
  MixF2[i] = ratio(gIFr, gIFi, e22IFr, e22IFi, gIFr, gIFi) * p.IFPortVolts;
  double tr = 0, ti = 0;
  Correct(ErrP1IF, i, P1IFThru.re[i], P1IFThru.im[i], tr, ti);
  // Note the sense: 0 asks for the correction and nonzero skips it. The reading through the
  // adaptor is turned into the reflection of port 2 alone by computing (t - s11) / (s22 t - D),
  // where D = s11 s22 - s21 s12. For an ideal adaptor, s21 = s12 = 1 and s11 = s22 = 0, D is -1
  // and t comes out unchanged.
  if (RefCorr == 0) {
    double s11r = 0, s11i = 0, s21r = 0, s21i = 0, s12r = 0, s12i = 0, s22r = 0, s22i = 0;
    Get_Thru_Spara(p.IFFreq, s11r, s11i, s21r, s21i, s12r, s12i, s22r, s22i);
    double ar = 0, ai = 0, br = 0, bi = 0;
    CMul(s11r, s11i, s22r, s22i, ar, ai);
    CMul(s21r, s21i, s12r, s12i, br, bi);
    const double dr = ar - br, di = ai - bi;
    double nr = 0, ni = 0;
    CMul(s22r, s22i, tr, ti, nr, ni);
    double gr = 0, gi = 0;
    CDiv(tr - s11r, ti - s11i, nr - dr, ni - di, gr, gi);
    tr = gr;
    ti = gi;
  }
  // A zero factor (no level or through reading) gives no finite loss: 0,
  // which plots at the floor.
  const double f4 = MixF2[i] != 0 ? ratio(e22IFr, e22IFi, tr, ti, tr, ti) * p.ThruRefMag / MixF2[i] : 0;
  MixF4[i] = f4;
  double q1r = 0, q1i = 0, mr = 0, mi = 0;
  CMul(MixRFGamma.re[i], MixRFGamma.im[i], e22RFr, e22RFi, mr, mi);
  CDiv(1, 0, 1 - mr, -mi, q1r, q1i);
  // The RF drive after the mixer's own input mismatch: a wave reflected by the mixer is reflected
  // again by the source match and adds to the drive. With either reflection zero, MixF3 equals
  // MixF1.
  MixF3[i] = CMag(q1r, q1i) * MixF1[i];
  const double den = MixF4[i] * MixF3[i];
  result = den != 0
               ? ratio(MixIFGamma.re[i], MixIFGamma.im[i], tr, ti, tr, ti) * MixIFMag[i] / den
               : 0;
}

// ================================================================ step buttons
void MixerForm1::Command3_Click() {
  if (busy_) return;
  if (Ignoring()) {
    ui::MsgBox(kReflDisabled);
    return;
  }
  PaintButton(Command3, false);
  if (MixPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  // Holds busy_ for the rest of the handler, early returns included. It covers the prompts as well
  // as the sweeps.
  BusyScope scope(busy_);
  if (ui::MsgBox("Connect calibration Short to port 1 and Open to port 2", ui::vbOKCancel) != ui::vbOK)
    return;
  ShortOpen_MixCal(-1);
  if (ui::MsgBox("Connect calibration Open to port 1 and Short to port 2", ui::vbOKCancel) != ui::vbOK)
    return;
  ShortOpen_MixCal(0);
  PaintButton(Command3, true);
  PaintButton(Command7, false);
  // Set only after both hookups, as each run fills the short of one port and the open of the
  // other. Neither standard is complete for both ports after the first run.
  MixShortDone = MixOpenDone = -1;
}

// Works like the short and open step, with the one load moved from port 1 to port 2. Command7 is
// painted inactive because error terms computed earlier no longer match the new readings.
void MixerForm1::Command5_Click() {
  if (busy_) return;
  if (Ignoring()) {
    ui::MsgBox(kReflDisabled);
    return;
  }
  PaintButton(Command5, false);
  if (MixPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  BusyScope scope(busy_);
  if (ui::MsgBox("Connect calibration Load to port 1", ui::vbOKCancel) != ui::vbOK) return;
  Load_MixCal(-1);
  if (ui::MsgBox("Connect calibration Load to port 2", ui::vbOKCancel) != ui::vbOK) return;
  Load_MixCal(0);
  PaintButton(Command5, true);
  PaintButton(Command7, false);
  MixLoadDone = -1;
}

// The one standard that is needed in both ways of calibrating. It supplies the receiver's response
// at the IF and, through port 1's cable, the reflection looking into port 2.
void MixerForm1::Command6_Click() {
  if (busy_) return;
  PaintButton(Command6, false);
  if (MixPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  BusyScope scope(busy_);
  if (ui::MsgBox(Ignoring() ? "Connect test cables using a low loss Thru adaptor"
                            : "Connect test cables using calibrated Thru adaptor",
                 ui::vbOKCancel) != ui::vbOK)
    return;
  Thru_MixCal();
  PaintButton(Command6, true);
  PaintButton(Command7, false);
  MixThruDone = -1;
}

// Turns the stored readings into error terms. With reflection ignored just the through is
// required, and the terms are set to change nothing. Otherwise all standards are required, and
// three sets are solved: port 1 at RF, port 1 at IF and port 2 at IF.
void MixerForm1::Command7_Click() {
  if (busy_) return;
  Text8->setText(Q(CalKit().Kit1Name));
  const bool ignore = Ignoring();
  const bool complete = ignore ? MixThruDone == -1
                               : MixShortDone == -1 && MixOpenDone == -1 && MixLoadDone == -1 &&
                                     MixThruDone == -1;
  if (!complete) {
    ui::MsgBox("Calibration process not complete.");
    MixReflApplied = 0;
    return;
  }
  const int P = MixPointCount;
  const CalKitState& kit = CalKit();
  double f[kMixMaxPoints] = {};
  for (int k = 0; k < P; ++k) f[k] = MixPlan[k].RFFreq;
  if (ignore)
    Init_ErrTerms();
  else
    MixOnePortTerms(f, P, kit.Kit1LoadData, kit.Kit1ShortOpenData, P1RFLoad, P1RFShort, P1RFOpen, ErrP1RF);
  // The same buffer now takes the IF points. The RF solution above must be finished by this line,
  // as its frequencies are overwritten.
  for (int k = 0; k < P; ++k) f[k] = MixPlan[k].IFFreq;
  if (!ignore) {
    MixOnePortTerms(f, P, kit.Kit1LoadData, kit.Kit1ShortOpenData, P1IFLoad, P1IFShort, P1IFOpen, ErrP1IF);
    // Port 2's short and open in their own places.
    MixOnePortTerms(f, P, kit.Kit1LoadData, kit.Kit1ShortOpenData, P2IFLoad, P2IFShort, P2IFOpen, ErrP2IF);
  }
  PaintButton(Command7, true);
  MixReflApplied = 0;
  if (!ignore) {
    // The three reflection standards are used up: another corrected Apply asks for new readings of
    // them. MixThruDone stays set, because Command8_Click checks it before measuring.
    MixShortDone = MixOpenDone = MixLoadDone = 0;
    PaintButton(Command3, false);
    PaintButton(Command5, false);
    Init_Thru_data();
    MixReflApplied = -1;
  }
  MixThruDone = -1;
  PaintButton(Command6, false);
}

// ========================================================== level calibration
void MixerForm1::Command11_Click() {
  if (busy_) return;
  Write("YL");
  if (!LoSourceReady()) {
    ui::MsgBox(
        "No external instruments (LO source and power meter). Please use the Instruments drop down "
        "menu to select or reconnect.");
    return;
  }
  if (MixPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  SelectInstrument& inst = Inst();
  const bool internal = inst.Get_PwrMeter_adrs() == "Internal";
  if (ui::MsgBox(mixer_window::LevelReadingPrompt(internal), ui::vbOKCancel) != ui::vbOK) return;
  BusyScope scope(busy_);
  const int P = MixPointCount;
  const bool fixedIF = MixModeFixedIF != 0;
  Graph2XMin = MixPlan[0].RFFreq / 1e6;
  Graph2XMax = (MixPlan[0].RFFreq + (P - 1) * MixStep) / 1e6;
  if (!fixedIF) {
    Graph1XMin = MixPlan[0].IFFreq / 1e6;
    Graph1XMax = (MixPlan[0].IFFreq + (P - 1) * MixStep) / 1e6;
  }
  const bool high = Plan().TestLevel > -5;
  // These limits outlive this step. Command8_Click plots loss and return loss with the same Y
  // range until the user sets another under Graph scales. They also decide which levels bring up
  // the warning below.
  Graph1YMin = Graph2YMin = high ? -15 : -25;
  Graph1YMax = Graph2YMax = high ? 10 : 0;
  if (!fixedIF) {
    StartChart(*NTGraph1, ChartKind::LevelCal);
    NTGraph1->SetRange(Graph1XMin, Graph1XMax, Graph1YMin, Graph1YMax);
    MixLOCaption = "-";
    NTGraph1->SetCaption(MixLOCaption);
  }
  StartChart(*NTGraph2, ChartKind::LevelCal);
  NTGraph2->SetRange(Graph2XMin, Graph2XMax, Graph2YMin, Graph2YMax);
  const bool refl = !Ignoring();
  const float z0 = Enhancement().SysZo;
  bool warn = false;
  double lastLevel = 0;
  // The internal level reading is port 2's receiver behind the very input
  // match this reflection sees, and its level table makes it the level the
  // cable end delivers: the match is in the reading already, and correcting
  // for it again puts the conversion loss off by the mismatch. Its
  // reflection is measured (the reference value is needed) but kept as 0.
  auto keepGamma = [internal](double& re, double& im) {
    if (internal) re = im = 0;
  };
  // Tune first, then read the reflection, then the level: both readings belong to the frequency
  // set at the top. The index counts from 1, as Meas_Refl_Coeff expects, while the arrays count
  // from 0.
  auto rfLevel = [&](int i) {
    MixPlanPoint& p = MixPlan[i - 1];
    CwPoint(p.RFFreq);
    if (refl) {
      Meas_Refl_Coeff(1, p.RFLowFlag, i, MixPwrCalRFGamma.re[i - 1], MixPwrCalRFGamma.im[i - 1],
                      p.CalRefRe, p.CalRefIm);
      keepGamma(MixPwrCalRFGamma.re[i - 1], MixPwrCalRFGamma.im[i - 1]);
    } else {
      MixPwrCalRFGamma.re[i - 1] = MixPwrCalRFGamma.im[i - 1] = 0;
    }
    const float L = inst.GetPowerLev(p.RFFreq, p.RFLowFlag);
    // The loss depends on the ratio of IF to RF port volts, so an error in z0 that scales both
    // alike cancels out.
    p.RFPortVolts = DbmToVolts(z0, L);
    lastLevel = L;
    return L;
  };
  auto ifLevel = [&](int i) {
    MixPlanPoint& p = MixPlan[i - 1];
    CwPoint(p.IFFreq);
    if (refl) {
      Meas_IF_Refl_Coeff(p.IFLowFlag, i, MixPwrCalIFGamma.re[i - 1], MixPwrCalIFGamma.im[i - 1]);
      keepGamma(MixPwrCalIFGamma.re[i - 1], MixPwrCalIFGamma.im[i - 1]);
    } else {
      MixPwrCalIFGamma.re[i - 1] = MixPwrCalIFGamma.im[i - 1] = 0;
    }
    const float L = inst.GetPowerLev(p.IFFreq, p.IFLowFlag);
    p.IFPortVolts = DbmToVolts(z0, L);
    lastLevel = L;
    return L;
  };
  for (int i = 1; i <= P; ++i) {
    const float L = rfLevel(i);
    NTGraph2->PlotXY(MixPlan[i - 1].RFFreq / 1e6, L, 0);
    if (L < Graph2YMin || L > Graph2YMax) warn = true;
    if (!fixedIF) {
      const float Li = ifLevel(i);
      NTGraph1->PlotXY(MixPlan[i - 1].IFFreq / 1e6, Li, 0);
    }
    ui::DoEvents();
  }
  // With one IF for the whole plan a single reading serves every point. It is copied to all of
  // them so that Mix_CLoss can index by point without knowing the sweep kind.
  if (fixedIF && P >= 1) {
    ifLevel(1);
    for (int i = 1; i < P; ++i) {
      MixPlan[i].IFPortVolts = MixPlan[0].IFPortVolts;
      MixPwrCalIFGamma.re[i] = MixPwrCalIFGamma.re[0];
      MixPwrCalIFGamma.im[i] = MixPwrCalIFGamma.im[0];
    }
  }
  // With a fixed RF every point had the same frequency in the loop. One more reading replaces
  // those levels, so that repeat scatter between them does not show up as ripple in the loss.
  if (MixModeVarLO != 0 && P >= 1) {
    // The reference of the loop's own reading stays with point 1.
    const double keepRe = MixPlan[0].CalRefRe, keepIm = MixPlan[0].CalRefIm;
    rfLevel(1);
    MixPlan[0].CalRefRe = keepRe;
    MixPlan[0].CalRefIm = keepIm;
    for (int i = 1; i < P; ++i) {
      MixPlan[i].RFPortVolts = MixPlan[0].RFPortVolts;
      MixPwrCalRFGamma.re[i] = MixPwrCalRFGamma.re[0];
      MixPwrCalRFGamma.im[i] = MixPwrCalRFGamma.im[0];
    }
  }
  // The loop sets warn for RF levels outside the chart. lastLevel adds the reading taken last,
  // which in a fixed-IF plan is the single IF level measured after the loop.
  if (warn || lastLevel < Graph2YMin || lastLevel > Graph2YMax)
    ui::MsgBox("Warning, at least one measured level outside expected limits.");
  PaintButton(Command11, true);
  MixPowerCalDone = -1;
}

// ================================================================ measurement
void MixerForm1::Command8_Click() {
  if (busy_) return;
  if (!LoSourceReady()) {
    ui::MsgBox(kNoLoSource);
    return;
  }
  if (MixPowerCalDone == 0 || MixThruDone == 0) {
    ui::MsgBox(kNoCal);
    return;
  }
  const int P = MixPointCount;
  const bool refl = !Ignoring();
  if (refl) {
    // The drive ratio divides by the level calibration's reference reading:
    // one taken without reflection (zero) would make every loss infinite.
    for (int i = 0; i < P; ++i)
      if (MixPlan[i].CalRefRe == 0 && MixPlan[i].CalRefIm == 0) {
        ui::MsgBox(kNoCal);
        return;
      }
  }
  // The run measures the mixer in its test arrangement; no prompt names it.
  ui::ShowSetup(kTypicalMixerSetup);
  BusyScope scope(busy_);
  const bool sweepMode = MixModeFixedIF != 0;
  // The axis follows the port that is swept: the RF in a plain sweep, the IF in the other two
  // kinds. Both advance by MixStep, so the right-hand end can be found from the first point and
  // the step.
  auto x = [&](const MixPlanPoint& p) { return sweepMode ? p.RFFreq : p.IFFreq; };
  Graph1XMin = x(MixPlan[0]) / 1e6;
  Graph1XMax = (x(MixPlan[0]) + (P - 1) * MixStep) / 1e6;
  MixLOCaption = "LO (MHz) =" + rt::Str(rt::Round(MixPlan[0].LOFreq / 1e6, 4)) + " - " +
                 rt::Str(rt::Round(MixPlan[P - 1].LOFreq / 1e6, 4));
  StartChart(*NTGraph1, sweepMode ? ChartKind::ConvLossRf : ChartKind::ConvLossIf);
  NTGraph1->SetRange(Graph1XMin, Graph1XMax, Graph1YMin, Graph1YMax);
  NTGraph1->SetCaption(MixLOCaption);
  NTGraph1->ShowElements(true);
  StartChart(*NTGraph2, sweepMode ? ChartKind::ReturnLossRf : ChartKind::ReturnLossIf);
  NTGraph2->SetRange(Graph1XMin, Graph1XMax, Graph2YMin, Graph2YMax);
  const float level = Plan().TestLevel;
  const int16_t bw = Plan().IFBWIndex;
  SelectInstrument& inst = Inst();
  for (int i = 1; i <= P; ++i) {
    const MixPlanPoint& p = MixPlan[i - 1];
    const int k = i - 1;
    // The source stands at the RF and the receiver at the IF, so the reading holds only what the
    // mixer has converted. The LO must be set before the reading is taken.
    SetCwPoint(p.RFFreq, p.IFFreq + kMixRxOffsetHz, level);
    inst.SetLOSigGen(p.LOFreq, MixLOLevel);
    Write("Yl");
    double v[8] = {};
    RequireCwReading(p.IFLowFlag, [&] { return ReadPointRatio(v, bw, p.IFLowFlag); });
    // Magnitude of b2, the same receiver that gave ThruRefMag in the through step. Their quotient
    // is therefore free of that receiver's own gain at this IF.
    MixIFMag[k] = CMag(v[6], v[7]);
    double dRe = 1, dIm = 0;
    if (refl) {
      double rRe = 0, rIm = 0, xRe = 0, xIm = 0;
      CwPoint(p.RFFreq);
      Write("YL");
      Meas_Refl_Coeff(1, p.RFLowFlag, i, MixRFGamma.re[k], MixRFGamma.im[k], rRe, rIm);
      CwPoint(p.IFFreq);
      Write("YM");
      Meas_Refl_Coeff(2, p.IFLowFlag, i, MixIFGamma.re[k], MixIFGamma.im[k], xRe, xIm);
      // Drive now relative to the drive at level calibration, both seen by the reference receiver.
      // If the source has risen by 2 percent the ratio is 1.02, and dividing by it below takes
      // 0.17 dB off the result. Without reflection readings the ratio stays 1.
      CDiv(rRe, rIm, p.CalRefRe, p.CalRefIm, dRe, dIm);
    } else {
      MixRFGamma.re[k] = MixRFGamma.im[k] = 0;
      MixIFGamma.re[k] = MixIFGamma.im[k] = 0;
    }
    double C = 0;
    Mix_CLoss(i, Ignoring() ? 1 : 0, C);
    MixConvLoss[k] = 20 * Log10Floor(C / CMag(dRe, dIm));
    NTGraph1->PlotXY(x(p) / 1e6, MixConvLoss[k], 0);
    NTGraph2->PlotXY(x(p) / 1e6,
                     sweepMode ? Db(MixRFGamma.re[k], MixRFGamma.im[k]) : Db(MixIFGamma.re[k], MixIFGamma.im[k]),
                     0);
    ui::DoEvents();
  }
  // The chart shows the swept port's return loss. The other port, when its frequency is fixed, has
  // just one value worth giving, so the last point's magnitude and phase go into the text box.
  const int last = P - 1;
  auto closing = [&](const char* head, const MixComplexArray& g) {
    return std::string(head) + rt::CStr(rt::Round(Db(g.re[last], g.im[last]), 2)) + " dB,  " +
           rt::CStr(rt::Round(PhaseDeg(g.re[last], g.im[last]), 1)) + " deg";
  };
  if (sweepMode)
    Text15->setText(Q(refl ? closing(" IF port return loss at last sweep point (mag and phase) =", MixIFGamma)
                           : std::string("No return loss values (no reflection calibration).")));
  else if (MixModeVarLO != 0 && refl)
    Text15->setText(Q(closing(" RF port return loss at last sweep point (mag and phase) =", MixRFGamma)));
  else
    Text15->setText("");
}

// ============================================================ other buttons
void MixerForm1::Command1_Click() {
  if (busy_) return;
  Inst().CloseLOSigGen();
  hide();
  if (MixerForm1Host().HideChooser) MixerForm1Host().HideChooser();
}
void MixerForm1::ReleaseLOSource(int16_t) { Inst().CloseLOSigGen(); }
void MixerForm1::Command4_Click() { platform::controls::ShowModal(MixMeas_overview()); }
void MixerForm1::Command9_Click() { platform::controls::ShowModal(MixMeas_mismatch_help()); }
void MixerForm1::Command10_Click() { platform::controls::ShowModal(MixPwrCal_Help()); }
void MixerForm1::SelectInst_Click() { platform::controls::ShowModal(Inst()); }
void MixerForm1::SetIF_Cable_value_Click() { platform::controls::ShowModal(IFCableLossWindow()); }
void MixerForm1::Graph_scales_Click() { platform::controls::ShowModal(*GraphScalesDialog); }

// ===================================================== report, print, scales
std::string MixerForm1::MeasurementReport() const {
  rt::TextWriter w;
  // P is clamped so that the first and last points can be read even with no plan. n is left as it
  // is, so with a count of zero the tables come out with headings and no rows.
  const int P = std::clamp<int>(MixPointCount, 1, kMixMaxPoints);
  const MixPlanPoint& first = MixPlan[0];
  const MixPlanPoint& last = MixPlan[P - 1];
  const int n = MixPointCount;
  auto mhz4 = [](double hz) { return rt::Round(hz / 1e6, 4); };
  w.LinePrint(rt::FullYearDateText());
  w.EndLine();
  w.LinePrint("RF freq range (MHz) = " + rt::CStr(mhz4(first.RFFreq)) + " to " + rt::CStr(mhz4(last.RFFreq)));
  w.LinePrint("LO freq range (MHz) = " + rt::CStr(mhz4(first.LOFreq)) + " to " + rt::CStr(mhz4(last.LOFreq)));
  w.LinePrint("LO level (dBm) = " + rt::CStr(rt::Round(MixLOLevel, 2)));
  w.EndLine();
  const int k = P - 1;
  // A run without reflection calibration stores no reflections; their
  // column would read the logarithm's floor (-220 dB) at every point, which
  // another program would take for a measured value: the report leaves the
  // port's columns out then, as it says "not measured" of one point below
  // -80 dB.
  auto measured = [&](const MixComplexArray& g) {
    for (int i = 0; i < n; ++i)
      if (Db(g.re[i], g.im[i]) > -80) return true;
    return false;
  };
  // The loss over the swept port's frequency, with that port's reflection
  // columns where one was measured.
  auto lossTable = [&](const MixComplexArray& g, double MixPlanPoint::*freq, const char* port) {
    const bool rl = measured(g);
    w.LinePrint(rl ? std::string("Freq (MHz)  Con loss (dB)  ") + port + " (dB)  " + port + " (deg)"
                   : std::string("Freq (MHz)  Con loss (dB)"));
    for (int i = 0; i < n; ++i) {
      w.Print(mhz4(MixPlan[i].*freq)).Zone().Print(rt::Round(MixConvLoss[i], 2));
      if (rl)
        w.Zone().Print(rt::Round(Db(g.re[i], g.im[i]), 2)).Zone()
            .Print(rt::Round(PhaseDeg(g.re[i], g.im[i]), 2));
      w.EndLine();
    }
    w.EndLine();
  };
  if (MixModeFixedIF != 0) {
    lossTable(MixRFGamma, &MixPlanPoint::RFFreq, "RF S11");
    const double g = Db(MixIFGamma.re[k], MixIFGamma.im[k]);
    if (g > -80) {
      w.LinePrint("IF S22 (mag, dB), S22 (phase):");
      w.Print(g).Zone().Print(PhaseDeg(MixIFGamma.re[k], MixIFGamma.im[k])).EndLine();
    } else {
      w.LinePrint("IF S22 not measured (no calibration).");
    }
  } else {
    lossTable(MixIFGamma, &MixPlanPoint::IFFreq, "IF S22");
    const double g = Db(MixRFGamma.re[k], MixRFGamma.im[k]);
    // With a varying LO the RF is fixed and one value describes its port. In the other kind RF and
    // IF move together, and the branch below writes a row for each RF.
    if (MixModeVarLO != 0 && g > -80) {
      w.LinePrint("RF S11 (mag, dB), S11 (phase):");
      w.Print(g).Zone().Print(PhaseDeg(MixRFGamma.re[k], MixRFGamma.im[k])).EndLine();
    } else if (MixModeVarLO == 0 && g > -80) {
      w.LinePrint("Freq (MHz)  RF S11 (dB)  RF S11 (deg)");
      for (int i = 0; i < n; ++i)
        w.Print(mhz4(MixPlan[i].RFFreq)).Zone()
            .Print(rt::Round(Db(MixRFGamma.re[i], MixRFGamma.im[i]), 2)).Zone()
            .Print(rt::Round(PhaseDeg(MixRFGamma.re[i], MixRFGamma.im[i]), 2)).EndLine();
    } else {
      w.LinePrint("RF S11 not measured (no calibration).");
    }
  }
  return w.Bytes();
}

void MixerForm1::Mixer_save_meas_Click() {
  SaveMeasurementReport([this] { return MeasurementReport(); });
}

void MixerForm1::PrintMixGraphics_Click() {
  PrintWindowPicture(*this);
}

// Stores the new Y limits and redraws both charts from the results in memory. The limits stay in
// force for later measurements, until a level calibration sets its own.
void MixerForm1::UpdateGraphScales(double g1Min, double g1Max, double g2Min, double g2Max) {
  Graph1YMin = g1Min;
  Graph1YMax = g1Max;
  Graph2YMin = g2Min;
  Graph2YMax = g2Max;
  const int P = std::clamp<int>(MixPointCount, 1, kMixMaxPoints);
  const bool rfAxis = MixModeFixedIF != 0;
  auto x = [&](const MixPlanPoint& p) { return rfAxis ? p.RFFreq : p.IFFreq; };
  Graph1XMin = x(MixPlan[0]) / 1e6;
  Graph1XMax = (x(MixPlan[0]) + (P - 1) * MixStep) / 1e6;
  StartChart(*NTGraph1, rfAxis ? ChartKind::ConvLossRf : ChartKind::ConvLossIf);
  NTGraph1->SetRange(Graph1XMin, Graph1XMax, Graph1YMin, Graph1YMax);
  NTGraph1->SetElementName(MixLOCaption);
  StartChart(*NTGraph2, rfAxis ? ChartKind::ReturnLossRf : ChartKind::ReturnLossIf);
  NTGraph2->SetRange(Graph1XMin, Graph1XMax, Graph2YMin, Graph2YMax);
  for (int i = 0; i < MixPointCount; ++i) {
    const double xi = x(MixPlan[i]) / 1e6;
    NTGraph1->PlotXY(xi, MixConvLoss[i], 0);
    // Must be the same choice as in Command8_Click: the swept port's reflection against the swept
    // port's frequency. Otherwise a change of scale would also change the curve.
    const MixComplexArray& g = rfAxis ? MixRFGamma : MixIFGamma;
    NTGraph2->PlotXY(xi, Db(g.re[i], g.im[i]), 0);
  }
}

// ================================================================ GraphScales
GraphScales::GraphScales(MixerForm1& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
  setObjectName("GraphScales");
  setWindowTitle("Set up graph scales");
  auto* top = new QVBoxLayout(this);
  auto* f1 = MakeFrame(this, "Frame1", "Graph 1");
  auto* g1 = new QGridLayout(f1);
  Text1 = Make<QLineEdit>(f1, "Text1", "-15");
  Text2 = Make<QLineEdit>(f1, "Text2", "10");
  g1->addWidget(new QLabel("Ymin", f1), 0, 0);
  g1->addWidget(Text1, 0, 1);
  g1->addWidget(new QLabel("Ymax", f1), 1, 0);
  g1->addWidget(Text2, 1, 1);
  auto* f2 = MakeFrame(this, "Frame2", "Graph 2");
  auto* g2 = new QGridLayout(f2);
  Text3 = Make<QLineEdit>(f2, "Text3", "-30");
  Text4 = Make<QLineEdit>(f2, "Text4", "0");
  g2->addWidget(new QLabel("Ymin", f2), 0, 0);
  g2->addWidget(Text3, 0, 1);
  g2->addWidget(new QLabel("Ymax", f2), 1, 0);
  g2->addWidget(Text4, 1, 1);
  top->addWidget(f1);
  top->addWidget(f2);
  auto* row = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Apply");
  Command2 = Make<QPushButton>(this, "Command2", "Exit");
  row->addWidget(Command1);
  row->addWidget(Command2);
  top->addLayout(row);
  connect(Command1, &QPushButton::clicked, this, [this] { Guarded("Set up graph scales", [&] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void GraphScales::Command1_Click() {
  const double a = BoxValue(Text1), b = BoxValue(Text2), c = BoxValue(Text3), d = BoxValue(Text4);
  // The negated form refuses equal limits, which would give an axis of no height, and also values
  // that are not numbers. Both pairs are checked before anything is applied, so a bad entry for
  // graph 2 leaves graph 1 unchanged as well.
  if (!(a < b)) {
    ui::MsgBox("Invalid graph 1 values");
    return;
  }
  if (!(c < d)) {
    ui::MsgBox("Invalid graph 2 values");
    return;
  }
  owner_.UpdateGraphScales(a, b, c, d);
}

// Only hides the dialog. The typed limits remain in the boxes for the next opening, and limits not
// applied have no effect on the charts.
void GraphScales::Command2_Click() { hide(); }
