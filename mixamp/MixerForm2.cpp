/*
 * Measures the leakage between a mixer's ports: RF to IF, LO to IF and LO to RF. Command3_Click
 * turns the boxes into two lists of points, one swept in RF and one in LO, and the steps that
 * follow work from these lists and not from the boxes. The order is plan, both through
 * calibrations, then measurement, held by three flags that are tested before each step. DoRun is
 * the one loop behind calibration and measurement; it takes single points from RFReading and
 * LOReading and divides the mixer readings by the stored through readings. Plan, calibration and
 * results sit in the MixerForm2Data base, so a calibration page can be read into a copy and put in
 * force by one assignment.
 */
#include "mixamp/MixerForm2.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "graph/displaycolours.h"
#include "graph/printform.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/chartkinds.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/instruments_help.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalpage.h"
#include "mixamp/mixercalvalues.h"
#include "mixamp/mixerframe.h"
#include "mixamp/mixerwindow_util.h"
#include "mixamp/windowinstance.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/resultchart.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "rfmath/complex.h"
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
constexpr char kCaption2[] = "Mixer measurements 2 (port to port isolation)";
constexpr char kNoPlan[] = "Measurement plan not set.";
// Packs a colour with red in the low byte, then green, then blue: Rgb(124, 124, 0) is 124 + 31744
// = 31868.
constexpr int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }
// For magnitudes, hence the factor 20: a ratio of 0.01 gives -40 dB. Complex values go through
// CMag first.
double Db(double v) { return 20 * Log10Floor(v); }
}  // namespace

// ===================================================================== window
MixerForm2::MixerForm2(QWidget* parent, SelectInstrument* instruments)
    : QDialog(parent), instruments_(instruments) {
  // The frame is local to the constructor. It is used to build the menus, steps and chart and to
  // wire the handlers, so nothing may keep a reference to it afterwards.
  mixer_window::MixerFrame frame(*this, "MixerForm2", kCaption2);
  // Takes the addresses of the action pointers and fills them in, so the menus have to be built
  // before the handlers are attached to these actions below.
  frame.Menu("File", {{&Load_cal_plan, "Load cal and plan"},
                      {&Save_cal_plan, "Save cal and plan"},
                      {&Save_meas, "Save measurements"},
                      {&Set_graph_scale, "Set graph vertical scale"},
                      {&Print, "Print"}});
  frame.Menu("Instruments", {{&Select_LO_pwrmeter, "Select LO source and power meter"}});

  auto [f1, g1] = frame.Step("Frame1", "1. Measurement plan");
  const char* rfTip = "Set RF range for RF to IF isolation measurement";
  const char* loTip = "Set LO range for LO to IF and RF isolation measurement";
  Text1 = Make<QLineEdit>(f1, "Text1", "100", rfTip);
  Text2 = Make<QLineEdit>(f1, "Text2", "3000", rfTip);
  Text5 = Make<QLineEdit>(f1, "Text5", "10");
  Check1 = Make<QCheckBox>(f1, "Check1", "Hi side");
  Text3 = Make<QLineEdit>(f1, "Text3", "100", loTip);
  Text4 = Make<QLineEdit>(f1, "Text4", "3000", loTip);
  Text6 = Make<QLineEdit>(f1, "Text6", "10");
  Check2 = Make<QCheckBox>(f1, "Check2", "Hi side");
  Text7 = Make<QLineEdit>(f1, "Text7", "51");
  Text8 = Make<QLineEdit>(f1, "Text8", "10");
  Command3 = Make<QPushButton>(f1, "Command3", "Apply");
  g1->addWidget(new QLabel("Start (MHz)", f1), 0, 1);
  g1->addWidget(new QLabel("Stop (MHz)", f1), 0, 2);
  g1->addWidget(new QLabel("IF (MHz)", f1), 0, 3);
  g1->addWidget(new QLabel("RF", f1), 1, 0);
  g1->addWidget(Text1, 1, 1);
  g1->addWidget(Text2, 1, 2);
  g1->addWidget(Text5, 1, 3);
  g1->addWidget(Check1, 1, 4);
  g1->addWidget(new QLabel("LO", f1), 2, 0);
  g1->addWidget(Text3, 2, 1);
  g1->addWidget(Text4, 2, 2);
  g1->addWidget(Text6, 2, 3);
  g1->addWidget(Check2, 2, 4);
  g1->addWidget(new QLabel("Measurement points (2 to 201)", f1), 3, 0, 1, 2);
  g1->addWidget(Text7, 3, 2);
  g1->addWidget(new QLabel("LO (dBm)", f1), 4, 0, 1, 2);
  g1->addWidget(Text8, 4, 2);
  g1->addWidget(Command3, 5, 0, 1, 2);

  auto [f2, g2] = frame.Step("Frame2", "2. Calibration");
  Command1 = Make<QPushButton>(f2, "Command1", "RF to IF");
  Command2 = Make<QPushButton>(f2, "Command2", "LO to IF/RF");
  Command5 = Make<QPushButton>(f2, "Command5", "Help");
  Picture1 = MakeIsolationPicture(f2, "Picture1", IsolationSetup::RfCable);
  Picture2 = MakeIsolationPicture(f2, "Picture2", IsolationSetup::LoCable);
  g2->addWidget(Picture1, 0, 0);
  g2->addWidget(Picture2, 0, 1);
  g2->addWidget(Command1, 1, 0);
  g2->addWidget(Command2, 1, 1);
  g2->addWidget(Command5, 1, 2);

  auto [f3, g3] = frame.Step("Frame3", "3. Measurement");
  Command4 = Make<QPushButton>(f3, "Command4", "RF to IF and   LO to IF");
  Command6 = Make<QPushButton>(f3, "Command6", "LO to RF");
  Command8 = Make<QPushButton>(f3, "Command8", "Help");
  // The longest caption of the window's buttons shows whole.
  Command4->setMinimumWidth(Command4->sizeHint().width());
  Picture3 = MakeIsolationPicture(f3, "Picture3", IsolationSetup::MixerToIf);
  Picture4 = MakeIsolationPicture(f3, "Picture4", IsolationSetup::MixerToRf);
  g3->addWidget(Picture3, 0, 0);
  g3->addWidget(Picture4, 0, 1);
  g3->addWidget(Command4, 1, 0);
  g3->addWidget(Command6, 1, 1);
  g3->addWidget(Command8, 1, 2);
  Command7 = Make<QPushButton>(this, "Command7", "Exit");
  frame.Left()->addWidget(Command7);

  NTGraph1 = frame.Chart("NTGraph1");
  Text9 = frame.InfoBox("Additional measurement information", "Text9", " -");

  // Both helpers hold the local frame by reference and are for use inside the constructor only.
  auto click = [&frame](QPushButton* b, void (MixerForm2::*h)()) { frame.OnClick(b, h); };
  auto menu = [&frame](QAction* a, void (MixerForm2::*h)()) { frame.OnTrigger(a, h); };
  click(Command1, &MixerForm2::Command1_Click);
  click(Command2, &MixerForm2::Command2_Click);
  click(Command3, &MixerForm2::Command3_Click);
  click(Command4, &MixerForm2::Command4_Click);
  click(Command5, &MixerForm2::Help_Click);
  click(Command6, &MixerForm2::Command6_Click);
  click(Command7, &MixerForm2::Command7_Click);
  click(Command8, &MixerForm2::Help_Click);
  menu(Load_cal_plan, &MixerForm2::Load_cal_plan_Click);
  menu(Save_cal_plan, &MixerForm2::Save_cal_plan_Click);
  menu(Save_meas, &MixerForm2::Save_meas_Click);
  menu(Set_graph_scale, &MixerForm2::Set_graph_scale_Click);
  menu(Print, &MixerForm2::Print_Click);
  menu(Select_LO_pwrmeter, &MixerForm2::Select_LO_pwrmeter_Click);

  Form_Load();
  // Connected after the boxes have their starting text, so opening the window raises no message.
  // The signal also comes when the program changes the text, so Populate_MixMeas2_Form can bring
  // up this message too.
  connect(Text1, &QLineEdit::textChanged, this, [] {
    if (!LoSourceReady()) ui::MsgBox(kNoLoSource);
  });
}

MixerForm2::~MixerForm2() = default;

// The instruments given to the constructor take precedence; without them the program's shared
// selection window is used. It is looked up at each call, so nothing is created before it is
// needed.
SelectInstrument& MixerForm2::Inst() { return instruments_ ? *instruments_ : SelectInstrumentWindow(); }

void MixerForm2::PaintButton(QPushButton* b, bool active) {
  const auto& c = DisplayColours();
  PaintBackColour(*b, active ? c.ButtonActiveColour : c.ButtonColour);
}

void MixerForm2::Form_Load() {
  // The flags are 0 for no and -1 for yes. Code that reads them compares with 0, so a flag
  // restored from a file may hold another nonzero value.
  MixIsoPlanSet = MixIsoRFThruDone = MixIsoLOThruDone = 0;
  for (QPushButton* b : {Command3, Command4, Command6, Command5, Command8}) PaintButton(b, false);
  MixForm2_Init();
}

// Clears the results and sets the starting scale. The plan and the through readings are not
// touched; their flags decide whether they may be used.
void MixerForm2::MixForm2_Init() {
  MixIsoRFtoIF = {};
  MixIsoLOtoIF.fill(0);
  MixIsoLOtoRF.fill(0);
  MixIsoYMin = -60;
  MixIsoYMax = -10;
}

// ======================================================================= plan
void MixerForm2::Command3_Click() {
  if (busy_) return;
  const auto& ex = ExternalInstruments();
  if (!LoSourceReady()) {
    ui::MsgBox(kNoLoSource);
    return;
  }
  if (MixIsoPlanSet != 0) {
    if (ui::MsgBox("This will delete the current calibration. Do you wish to continue?", ui::vbYesNo) !=
        ui::vbYes) {
      // On a no, the boxes go back to the plan in force, so that the window does not show values
      // that were not applied.
      Populate_MixMeas2_Form();
      return;
    }
    // The through readings are stored by point index and belong to the frequencies of the plan
    // they were taken with. With new points the same index would mean another frequency, so both
    // calibrations are given up.
    MixIsoRFThruDone = MixIsoLOThruDone = 0;
    PaintButton(Command1, false);
    PaintButton(Command2, false);
  }
  // The boxes are in MHz; the plan and the limits it is checked against are in Hz.
  const double rfStart = BoxValue(Text1) * 1e6, rfStop = BoxValue(Text2) * 1e6;
  const double loStart = BoxValue(Text3) * 1e6, loStop = BoxValue(Text4) * 1e6;
  const double rfIF = BoxValue(Text5) * 1e6, loIF = BoxValue(Text6) * 1e6;
  const int16_t rfHi = Check1->isChecked() ? 1 : 0, loHi = Check2->isChecked() ? 1 : 0;
  // Rounded after clamping: a count too large for an Integer still clamps.
  const int n = rt::CInt(std::clamp(BoxValue(Text7), 2.0, 201.0));
  const float loLevel = rt::CSng(std::clamp(BoxValue(Text8), -1e30, 1e30));
  // Each sweep's ends, whichever box holds the lower one.
  auto lower = [](double a, double b) { return std::min(a, b); };
  auto upper = [](double a, double b) { return std::max(a, b); };
  // With the LO on the high side it lies above the RF by the IF, otherwise below it. For RF 100
  // MHz and IF 10 MHz that is 110 MHz or 90 MHz.
  auto loOfRf = [&](double rf) { return rfHi ? rf + rfIF : rf - rfIF; };
  // The same relation solved for the RF: LO 100 MHz and IF 10 MHz give RF 90 MHz on the high side
  // and 110 MHz on the low side.
  auto rfOfLo = [&](double lo) { return loHi ? lo - loIF : lo + loIF; };
  const char* refusal = nullptr;
  // The first failing check gives the message. Testing only the two ends of a sweep is enough,
  // because each derived frequency is the swept one plus or minus a fixed IF and so has its
  // extremes at the ends.
  if (loLevel > ex.LOMaxLevel || loLevel < ex.LOMinLevel)
    refusal = "LO Level outside capability of source selected.";
  else if (lower(loStart, loStop) < ex.LOMinFreq || upper(loStart, loStop) > ex.LOMaxFreq)
    refusal = "LO Frequency range outside the capability of the selected LO source.";
  else if (lower(rfStart, rfStop) < kVnaMinHz || upper(rfStart, rfStop) > kVnaMaxHz)
    refusal = "RF Frequency range outside the capability of the VNA.";
  else if (lower(loOfRf(rfStart), loOfRf(rfStop)) < ex.LOMinFreq ||
           upper(loOfRf(rfStart), loOfRf(rfStop)) > ex.LOMaxFreq)
    refusal = "RF Frequency range results in an LO outside the capability of the selected LO source.";
  else if (lower(rfOfLo(loStart), rfOfLo(loStop)) < kVnaMinHz ||
           upper(rfOfLo(loStart), rfOfLo(loStop)) > kVnaMaxHz)
    refusal = "LO Frequency range results in an RF outside the capability of the VNA.";
  if (refusal) {
    ui::MsgBox(refusal);
    return;
  }
  // Shows the count really used: an entry of 500 comes back as 201, and 1 comes back as 2.
  Text7->setText(Q(rt::CStr(n)));
  MixIsoPointCount = static_cast<int16_t>(n);
  // The lower limit of 2 points keeps n - 1 from being zero. The starting values, 100 to 3000 MHz
  // in 51 points, give 2900 / 50 = 58 MHz. The step is negative when start is above stop, and the
  // sweep then runs down.
  MixIsoRFStep = (rfStop - rfStart) / (n - 1);
  MixIsoLOStep = (loStop - loStart) / (n - 1);
  // Both lists have the same length, so that one index serves both in DoRun, PlotResults and the
  // calibration page.
  for (int i = 0; i < n; ++i) {
    MixIsoPoint& r = MixIsoRFPlan[i];
    r.RFFreq = rfStart + i * MixIsoRFStep;
    r.IFFreq = rfIF;
    r.HiSide = rfHi;
    r.LOFreq = loOfRf(r.RFFreq);
    // Set from the frequency that is swept and received in this list: the RF here, the LO in the
    // other list.
    r.LowFreqFlag = r.RFFreq <= kMixLowFreqHz ? 1 : 0;
    r.LOLevel = loLevel;
    MixIsoPoint& l = MixIsoLOPlan[i];
    l.LOFreq = loStart + i * MixIsoLOStep;
    l.IFFreq = loIF;
    l.HiSide = loHi;
    l.RFFreq = rfOfLo(l.LOFreq);
    l.LowFreqFlag = l.LOFreq <= kMixLowFreqHz ? 1 : 0;
    l.LOLevel = loLevel;
  }
  MixIsoPlanSet = -1;
  PaintButton(Command3, true);
}

// The reverse of Command3_Click: writes the stored plan into the boxes and colours the buttons
// from the flags. It serves after a declined change of plan and after a calibration page has been
// loaded.
void MixerForm2::Populate_MixMeas2_Form() {
  // Without a plan there is no first or last point to read, so the boxes stay as they are.
  if (MixIsoPointCount < 1) return;
  const int n = std::min<int>(MixIsoPointCount, kMixMaxPoints);
  // Start and stop come from the first and the last point, so a sweep that runs down is shown the
  // way it was entered.
  const MixIsoPoint &r1 = MixIsoRFPlan[0], &rn = MixIsoRFPlan[n - 1];
  const MixIsoPoint &l1 = MixIsoLOPlan[0], &ln = MixIsoLOPlan[n - 1];
  Text1->setText(Q(Mhz4(r1.RFFreq)));
  Text5->setText(Q(Mhz4(r1.IFFreq)));
  // The level is kept in single precision; rounding hides the stray digits it would otherwise
  // show.
  Text8->setText(Q(rt::CStr(rt::Round(r1.LOLevel, 2))));
  Check1->setChecked(r1.HiSide != 0);
  Text2->setText(Q(Mhz4(rn.RFFreq)));
  Text3->setText(Q(Mhz4(l1.LOFreq)));
  Text6->setText(Q(Mhz4(l1.IFFreq)));
  Check2->setChecked(l1.HiSide != 0);
  Text4->setText(Q(Mhz4(ln.LOFreq)));
  Text7->setText(Q(rt::CStr(MixIsoPointCount)));
  PaintButton(Command3, MixIsoPlanSet != 0);
  PaintButton(Command1, MixIsoRFThruDone != 0);
  PaintButton(Command2, MixIsoLOThruDone != 0);
}

// =================================================================== readings
void MixerForm2::RFReading(int i, double& re, double& im) {
  const MixIsoPoint& p = MixIsoRFPlan[i - 1];
  // The LO where this RF point's plan puts it, not where the last LO reading
  // left it: the RF leaking to the IF port is measured with the mixer pumped
  // as in use.
  Inst().SetLOSigGen(p.LOFreq, p.LOLevel);
  UsbWrite("YL");
  // Both frequencies follow the RF, because the signal that leaks through is received at the
  // frequency it was sent at.
  SetCwPoint(p.RFFreq, p.RFFreq + kMixRxOffsetHz, Plan().TestLevel);
  // The reader also delivers the port 1 values; they are not used here.
  double s11r = 0, s11i = 0;
  RequireCwReading(p.LowFreqFlag, [&] {
    return ReadPointPort2(s11r, s11i, re, im, Plan().IFBWIndex, p.LowFreqFlag);
  });
}

// Takes one point of the LO list, i counting from 1, and returns the magnitude of the b2 reading.
// The phase is dropped, so the LO through and both LO isolations are stored as plain magnitudes.
double MixerForm2::LOReading(int i) {
  const MixIsoPoint& p = MixIsoLOPlan[i - 1];
  UsbWrite("Yl");
  // The second frequency is set from the LO and not from the RF, since the signal to be received
  // here is the leaking LO. The first stays at the RF that belongs to this point.
  SetCwPoint(p.RFFreq, p.LOFreq + kMixRxOffsetHz, Plan().TestLevel);
  Inst().SetLOSigGen(p.LOFreq, p.LOLevel);
  double a1r = 0, a1i = 0, b1r = 0, b1i = 0, a2r = 0, a2i = 0, b2r = 0, b2i = 0;
  RequireCwReading(p.LowFreqFlag, [&] {
    return ReadPointReceivers(a1r, a1i, b1r, b1i, a2r, a2i, b2r, b2i, Plan().IFBWIndex,
                              p.LowFreqFlag);
  });
  return CMag(b2r, b2i);
}

// ======================================================================= runs
void MixerForm2::MeasurementChart() {
  // Both sweeps' bands, each of which may run down (start above stop).
  const int n = MixIsoPointCount;
  // The horizontal axis has to hold both sweeps, as the RF trace is drawn over the RF frequencies
  // and the two LO traces over the LO frequencies. With RF 100 to 3000 MHz and LO 500 to 4000 MHz
  // it runs from 100 to 4000.
  const double xMin = std::min({MixIsoRFPlan[0].RFFreq, MixIsoRFPlan[n - 1].RFFreq, MixIsoLOPlan[0].LOFreq,
                                MixIsoLOPlan[n - 1].LOFreq});
  const double xMax = std::max({MixIsoRFPlan[0].RFFreq, MixIsoRFPlan[n - 1].RFFreq, MixIsoLOPlan[0].LOFreq,
                                MixIsoLOPlan[n - 1].LOFreq});
  StartChart(*NTGraph1, ChartKind::Isolation);
  NTGraph1->SetRange(rt::Round(xMin / 1e6, 1), rt::Round(xMax / 1e6, 1), MixIsoYMin, MixIsoYMax);
  // The first trace needs no AddElement before it; each call below adds the next one, and the
  // colour and name after it belong to that trace.
  NTGraph1->SetElementLineColor(Rgb(0, 0, 255));
  NTGraph1->SetElementName("RF to IF");
  NTGraph1->AddElement();
  NTGraph1->SetElementLineColor(Rgb(255, 0, 0));
  NTGraph1->SetElementName("LO to IF");
  NTGraph1->AddElement();
  NTGraph1->SetElementLineColor(Rgb(124, 124, 0));
  NTGraph1->SetElementName("LO to RF");
  NTGraph1->ShowElements(true);
}

// Draws point i, counted from 1, of all three traces from the stored results. A run that measures
// only some of them therefore shows the others with the values of the last run that did, or of a
// loaded page.
void MixerForm2::PlotResults(int i) {
  const int k = i - 1;
  NTGraph1->PlotXY(MixIsoRFPlan[k].RFFreq / 1e6, 20 * Log10Floor(CMag(MixIsoRFtoIF.re[k], MixIsoRFtoIF.im[k])), 0);
  NTGraph1->PlotXY(MixIsoLOPlan[k].LOFreq / 1e6, Db(MixIsoLOtoIF[k]), 1);
  NTGraph1->PlotXY(MixIsoLOPlan[k].LOFreq / 1e6, Db(MixIsoLOtoRF[k]), 2);
}

// Runs one kind of sweep over all points, once for each average. Results are stored and drawn
// point by point, so with averaging each pass replaces the values of the pass before with the
// better ones.
void MixerForm2::DoRun(Run run) {
  BusyScope scope(busy_);
  const int n = MixIsoPointCount;
  const int16_t averages = Sweep().NumAverages;
  const bool averaging = averages > 1;
  if (averaging) {
    MixIsoAverager.init(n, averages);
    // The combined run averages two quantities at the same index i, so each needs an averager of
    // its own; sharing one would mix RF and LO readings.
    if (run == Run::RFandLOtoIF) MixIsoLOIFAverager.init(n, averages);
  }
  // Replaces the reading by its running average in place. Without averaging the reading passes
  // through unchanged, so the cases below need not tell the two apart.
  auto averaged = [&](MovingAver& av, int i, double& re, double& im) {
    if (averaging) av.AverData(i, re, im, re, im);
  };
  for (int pass = 1; pass <= averages; ++pass) {
    for (int i = 1; i <= n; ++i) {
      const int k = i - 1;
      switch (run) {
        case Run::RFThru: {
          double re = 0, im = 0;
          RFReading(i, re, im);
          averaged(MixIsoAverager, i, re, im);
          MixIsoRFThru.re[k] = re;
          MixIsoRFThru.im[k] = im;
          NTGraph1->PlotXY(MixIsoRFPlan[k].RFFreq / 1e6, 20 * Log10Floor(CMag(re, im)), 0);
          break;
        }
        case Run::LOThru: {
          // A magnitude goes through the complex averager as the real part with an imaginary part
          // of 0.
          double m = LOReading(i), im = 0;
          averaged(MixIsoAverager, i, m, im);
          MixIsoLOThru[k] = m;
          NTGraph1->PlotXY(MixIsoLOPlan[k].LOFreq / 1e6, Db(m), 0);
          break;
        }
        case Run::RFandLOtoIF: {
          double re = 0, im = 0;
          RFReading(i, re, im);
          averaged(MixIsoAverager, i, re, im);
          // Dividing by the through reading takes out what both setups share, such as cables and
          // attenuator. With a through of 0.5 and a mixer reading of 0.005 the result is 0.01,
          // drawn as -40 dB.
          CDiv(re, im, MixIsoRFThru.re[k], MixIsoRFThru.im[k], MixIsoRFtoIF.re[k], MixIsoRFtoIF.im[k]);
          // The LO is read right after the RF at the same index, so one connection of the mixer
          // gives both results in one run.
          double m = LOReading(i), mi = 0;
          averaged(MixIsoLOIFAverager, i, m, mi);
          MixIsoLOtoIF[k] = m / MixIsoLOThru[k];
          PlotResults(i);
          break;
        }
        case Run::LOtoRF: {
          double m = LOReading(i), mi = 0;
          averaged(MixIsoAverager, i, m, mi);
          // Uses the same LO through readings as LO to IF, so both LO results refer to one
          // reference level.
          MixIsoLOtoRF[k] = m / MixIsoLOThru[k];
          PlotResults(i);
          break;
        }
      }
      // Keeps the window alive between points. It also lets clicks in, which is why the plan, run
      // and exit handlers return at once while busy_ is set.
      ui::DoEvents();
    }
  }
}

// The chart of a through calibration: detector level over the swept band.
void MixerForm2::ThruChart(double startHz, double stopHz, double yMin, double yMax) {
  StartChart(*NTGraph1, ChartKind::IsolationThru);
  MixIsoYMin = yMin;
  MixIsoYMax = yMax;
  NTGraph1->SetRange(rt::Round(startHz / 1e6, 1), rt::Round(stopHz / 1e6, 1), MixIsoYMin, MixIsoYMax);
  NTGraph1->SetElementName("");
}

void MixerForm2::Command1_Click() {
  if (busy_) return;
  PaintButton(Command1, false);
  if (MixIsoPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  // Cancel leaves before anything is measured, so earlier through readings are not overwritten.
  if (ui::MsgBox("Connect RF test cable to IF Test cable (remember attenuator) using a low loss through adaptor",
                 ui::vbOKCancel) != ui::vbOK)
    return;
  ThruChart(MixIsoRFPlan[0].RFFreq, MixIsoRFPlan[MixIsoPointCount - 1].RFFreq, -40, 10);
  DoRun(Run::RFThru);
  // Set only after the sweep has returned. MeasureGuards relies on this flag before a measurement
  // divides by these readings.
  MixIsoRFThruDone = -1;
  PaintButton(Command1, true);
}

void MixerForm2::Command2_Click() {
  if (busy_) return;
  PaintButton(Command2, false);
  if (MixIsoPlanSet == 0) {
    ui::MsgBox(kNoPlan);
    return;
  }
  // The LO source is the signal being measured in this calibration, so the step is refused without
  // it.
  if (!LoSourceReady()) {
    ui::MsgBox(kNoInstruments);
    return;
  }
  if (ui::MsgBox("Connect LO test cable to IF Test cable (remember attenuator) using a low loss through adaptor",
                 ui::vbOKCancel) != ui::vbOK)
    return;
  ThruChart(MixIsoLOPlan[0].LOFreq, MixIsoLOPlan[MixIsoPointCount - 1].LOFreq, -35, 15);
  DoRun(Run::LOThru);
  MixIsoLOThruDone = -1;
  PaintButton(Command2, true);
}

// Shared by both measurements. Returns true only when both through calibrations are done, the LO
// source is ready and the user has confirmed the connection. Both calibrations are required for
// either measurement, even though LO to RF uses only the LO one.
bool MixerForm2::MeasureGuards(const QLabel& picture) {
  if (MixIsoRFThruDone == 0 || MixIsoLOThruDone == 0) {
    ui::MsgBox("Calibration not complete.");
    return false;
  }
  if (!LoSourceReady()) {
    ui::MsgBox(kNoInstruments);
    return false;
  }
  // The tool tip of the picture doubles as the text of the setup display, so changing the tip
  // changes what is shown here.
  ui::ShowSetup(picture.toolTip().toStdString());
  return ui::MsgBox("Connect mixer as shown (remember attenuator)", ui::vbOKCancel) == ui::vbOK;
}

void MixerForm2::Command4_Click() {
  // busy_ is tested first, so a click during a run brings up no message boxes.
  if (busy_ || !MeasureGuards(*Picture3)) return;
  MeasurementChart();
  DoRun(Run::RFandLOtoIF);
}

void MixerForm2::Command6_Click() {
  if (busy_ || !MeasureGuards(*Picture4)) return;
  MeasurementChart();
  DoRun(Run::LOtoRF);
}

// ============================================================ other commands
void MixerForm2::Command7_Click() {
  if (busy_) return;
  Inst().CloseLOSigGen();
  hide();
  // The hook may be unset, so it is tested before the call.
  if (MixerForm1Host().HideChooser) MixerForm1Host().HideChooser();
}

void MixerForm2::Help_Click() { platform::controls::ShowModal(MixIso_Overview()); }
void MixerForm2::Select_LO_pwrmeter_Click() { platform::controls::ShowModal(Inst()); }

// Stores new limits for the vertical axis. The chart is not redrawn here; MeasurementChart picks
// the limits up at the start of the next measurement.
void MixerForm2::Set_graph_scale_Click() {
  const std::optional<std::string> answer =
      ui::InputBox("Enter Y-scale Min and Max values separated by a comma:", "Testing", "-60, -10");
  // Cancel counts as an empty answer and ends in the same message as one without a comma.
  const std::string text = answer.value_or("");
  const size_t comma = text.find(',');
  if (text.empty() || comma == std::string::npos) {
    ui::MsgBox("Input data error.");
    return;
  }
  const std::string second = text.substr(comma + 1);
  // The second number ends at a further comma, if there is one: "-60, -10, 5" gives -60 and -10.
  const double min = rt::Val(text.substr(0, comma)), max = rt::Val(second.substr(0, second.find(',')));
  // Equal ends are no scale; the other way round they are one, put in
  // order by the chart.
  if (min == max) {
    ui::MsgBox("Input data error.");
    return;
  }
  MixIsoYMin = min;
  MixIsoYMax = max;
}

// Builds the text in memory: date, plan, then one table over the RF points and one over the LO
// points. Levels are in dB, rounded to 2 places, and frequencies are in MHz.
std::string MixerForm2::MeasurementReport() const {
  const int n = MixIsoPointCount;
  rt::TextWriter w;
  w.LinePrint(rt::FullYearDateText());
  w.EndLine();
  // Error 9 is the Basic runtime's subscript out of range. It is raised before the first and last
  // points are read below, which an empty plan does not have.
  if (n < 1 || n > kMixMaxPoints) rt::Raise(9);
  const MixIsoPoint &r1 = MixIsoRFPlan[0], &rn = MixIsoRFPlan[n - 1];
  const MixIsoPoint &l1 = MixIsoLOPlan[0], &ln = MixIsoLOPlan[n - 1];
  // One point can speak for a whole sweep, because Command3_Click gives every point of a list the
  // same side and IF.
  auto side = [](const MixIsoPoint& p) { return p.HiSide == 1 ? "  (High side LO)" : "  (Low side LO)"; };
  w.LinePrint("RF freq range (MHz) = " + Mhz4(r1.RFFreq) + " to " + Mhz4(rn.RFFreq) + "   IF (MHz) = " +
              Mhz4(rn.IFFreq) + side(rn));
  w.LinePrint("LO freq range (MHz) = " + Mhz4(l1.LOFreq) + " to " + Mhz4(ln.LOFreq) + "   IF (MHz) = " +
              Mhz4(ln.IFFreq) + side(ln));
  w.LinePrint("LO level (dBm) = " + rt::CStr(rt::Round(rn.LOLevel, 2)));
  w.EndLine();
  w.LinePrint("Freq (MHz)  RF to IF isolation (dB) ");
  for (int k = 0; k < n; ++k)
    w.Print(rt::Round(MixIsoRFPlan[k].RFFreq / 1e6, 4)).Zone()
        .Print(rt::Round(20 * Log10Floor(CMag(MixIsoRFtoIF.re[k], MixIsoRFtoIF.im[k])), 2)).EndLine();
  w.LinePrint(" ");
  w.LinePrint("Freq (MHz)  LO to RF isolation (dB)  LO to IF isolation (dB) ");
  // LO to RF comes before LO to IF, matching the heading; the 23 blanks set the second value under
  // its column.
  for (int k = 0; k < n; ++k)
    w.Print(rt::Round(MixIsoLOPlan[k].LOFreq / 1e6, 4)).Zone()
        .Print(rt::CStr(rt::Round(Db(MixIsoLOtoRF[k]), 2)) + std::string(23, ' ') +
               rt::CStr(rt::Round(Db(MixIsoLOtoIF[k]), 2)))
        .EndLine();
  return w.Bytes();
}

void MixerForm2::Save_meas_Click() {
  SaveMeasurementReport([this] { return MeasurementReport(); });
}

void MixerForm2::Print_Click() {
  PrintWindowPicture(*this);
}

// ============================================================= page 2 of the file
std::string MixerForm2::CalFilePage() const {
  // Inst() is not const, as it may have to fetch the shared window; the page itself is only read
  // from.
  SelectInstrument& inst = const_cast<MixerForm2*>(this)->Inst();
  const int n = std::clamp<int>(MixIsoPointCount, 0, kMixMaxPoints);
  rt::TextWriter w;
  w.SetRoundTrip(true);  // the values read back as they were
  mixamp::WriteMixerCalFrame(w, 2);
  w.LinePrint("[instruments]");
  w.Print(inst.LoRow()).Zone().Print(inst.MeterRow()).EndLine();
  w.Print(inst.Get_LO_GPIB_Add()).EndLine();
  w.LinePrint("[sweepplan]");
  w.Print(MixIsoPointCount).EndLine();
  w.Print(MixIsoRFStep).EndLine();
  w.Print(MixIsoLOStep).EndLine();
  // Written as 1 or 0 whatever nonzero value the flag holds.
  for (int16_t f : {MixIsoPlanSet, MixIsoRFThruDone, MixIsoLOThruDone}) w.Print(f ? 1 : 0).EndLine();
  // One line for each index, with the RF point before the LO point; the reader takes them in the
  // same pairs.
  for (int k = 0; k < n; ++k) {
    for (const MixIsoPoint* p : {&MixIsoRFPlan[k], &MixIsoLOPlan[k]})
      w.Print(p->IFFreq).Print(p->RFFreq).Print(p->HiSide).Print(p->LOFreq).Print(p->LowFreqFlag).Print(p->LOLevel);
    w.EndLine();
  }
  w.Print(Plan().TestLevel).Zone().Print(Plan().IFBWIndex).EndLine();
  w.LinePrint("[options]");
  w.Print(Check1->isChecked() ? 1 : 0).EndLine();
  w.Print(Check2->isChecked() ? 1 : 0).EndLine();
  w.LinePrint("[measvalues]");
  for (int k = 0; k < n; ++k)
    w.Print(MixIsoRFtoIF.re[k]).Print(MixIsoRFtoIF.im[k]).Print(MixIsoLOtoIF[k]).Print(MixIsoLOtoRF[k]).EndLine();
  w.LinePrint("[errterms]");
  for (int k = 0; k < n; ++k) w.Print(MixIsoRFThru.re[k]).Print(MixIsoRFThru.im[k]).Print(MixIsoLOThru[k]).EndLine();
  w.LinePrint("[P2Cable]");
  w.Print(inst.Get_P2_CableLoss()).EndLine();
  return w.Bytes();
}

// Fills a copy of the data, section by section, and touches the window only after ReadMixerCalPage
// has accepted the page. A refusal or an exception on the way leaves plan, calibration and results
// as they were.
void MixerForm2::ReadCalFilePage(rt::TextReader& r) {
  MixerForm2Data d = *this;
  mixer_window::MixerCalShared shared;
  int16_t bwIndex = 0;
  float testLevel = 0;
  // Every value against its row of mixamp/mixercalvalues.h.
  namespace mv = mixamp::values;
  auto flag = [&] { return mv::FlagValue(r); };
  // Evaluated when a section is read, not here, so it gives the count just read from the plan
  // section once that section has been through. Clamped, so the loops stay inside the arrays.
  auto count = [&] { return std::clamp<int>(d.MixIsoPointCount, 0, kMixMaxPoints); };
  auto plan = [&] {
    const int16_t n = mv::IntValue(r, mv::PointCount);
    d.MixIsoPointCount = n;
    d.MixIsoRFStep = mv::Value(r, mv::PlanFreq);
    d.MixIsoLOStep = mv::Value(r, mv::PlanFreq);
    d.MixIsoPlanSet = flag();
    d.MixIsoRFThruDone = flag();
    d.MixIsoLOThruDone = flag();
    // The order of the six values is that of CalFilePage, RF point first.
    for (int k = 0; k < n; ++k)
      for (MixIsoPoint* p : {&d.MixIsoRFPlan[k], &d.MixIsoLOPlan[k]}) {
        p->IFFreq = mv::Value(r, mv::MeasuredFreq);
        p->RFFreq = mv::Value(r, mv::MeasuredFreq);
        p->HiSide = mv::IntValue(r, mv::SideFlag);
        p->LOFreq = mv::Value(r, mv::LoFreq);
        p->LowFreqFlag = mv::IntValue(r, mv::SideFlag);
        p->LOLevel = mv::SingleValue(r, mv::LoLevel);
      }
    testLevel = mv::SingleValue(r, mv::TestLevel);
    bwIndex = mv::IntValue(r, mv::IfbwIndex);
  };
  auto meas = [&] {
    for (int k = 0; k < count(); ++k) {
      d.MixIsoRFtoIF.re[k] = mv::Value(r, mv::Measured);
      d.MixIsoRFtoIF.im[k] = mv::Value(r, mv::Measured);
      d.MixIsoLOtoIF[k] = mv::Value(r, mv::Measured);
      d.MixIsoLOtoRF[k] = mv::Value(r, mv::Measured);
    }
  };
  auto terms = [&] {
    for (int k = 0; k < count(); ++k) {
      d.MixIsoRFThru.re[k] = mv::Value(r, mv::CalReading);
      d.MixIsoRFThru.im[k] = mv::Value(r, mv::CalReading);
      d.MixIsoLOThru[k] = mv::Value(r, mv::CalReading);
    }
  };
  // The reader calls these functions as it meets the named sections; what the mixer pages have in
  // common goes into shared.
  if (!mixer_window::ReadMixerCalPage(
          r, 2,
          "Data in file not as expected. May not be a mixer conversion loss file (expecting page 2). Aborting.",
          shared, {{"[sweepplan]", plan}, {"[measvalues]", meas}, {"[errterms]", terms}}))
    return;

  // The whole page was read: it comes into force.
  static_cast<MixerForm2Data&>(*this) = d;
  SelectInstrument& inst = Inst();
  mixer_window::SelectPageInstruments(inst, shared.loRow, shared.meterRow, shared.gpib);
  Check1->setChecked(shared.check1);
  Check2->setChecked(shared.check2);
  Plan().TestLevel = testLevel;
  mixer_window::ApplyPageBandwidth(bwIndex, true);
  Populate_MixMeas2_Form();
  mixer_window::ConnectPageInstruments(inst, &shared.cable, false);
}

void MixerForm2::Save_cal_plan_Click() {
  if (RefusedInDemo()) return;
  // Both calibrations are needed, since the page holds the through readings of both sweeps side by
  // side.
  if (MixIsoRFThruDone == 0 || MixIsoLOThruDone == 0) {
    ui::MsgBox("No calibration to save.");
    return;
  }
  SaveCalPage([this] { return CalFilePage(); });
}

void MixerForm2::Load_cal_plan_Click() {
  if (RefusedInDemo()) return;
  // Only the reading of the page is handed over; ReadCalFilePage puts it in force itself.
  LoadCalPage([this](rt::TextReader& r) { ReadCalFilePage(r); });
}

// ==================================================================== windows
MixerForm2& MixerForm2Window() { return mixamp_window::TheWindow<MixerForm2>(); }

MixerHelpWindow& MixIso_Overview() {
  // The pointer object is created once and never deleted, so it is not destroyed at program exit.
  // QPointer turns null when its window is deleted, and the next call then makes a new one.
  static QPointer<MixerHelpWindow>& w = *new QPointer<MixerHelpWindow>;
  if (!w)
    w = new MixerHelpWindow("MixIso_Overview", "Mixer isolation measurement basic set up",
                            MixerHelpWindow::Setup::Overview, {});
  return *w;
}
