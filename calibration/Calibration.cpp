/*
 * Drives the calibration window: the sweep plan entry, the choice of calibration kind, the buttons
 * that measure each standard and the one that applies the result. The controls hold only what is
 * shown or typed; the plan, calibration, kit and done flags are shared state that other windows
 * and the file reader also change, and they reach this window through hooks installed at
 * construction. A step button checks the preconditions, locks the window, runs the engine step for
 * the selected kind and marks the standard as done. Entering a plan changes the shared state
 * first, then downloads it, and puts everything back if the download fails.
 */
#include "calibration/Calibration.h"

// TavrinLink's build of the window has no graphs and no time-domain options
// window of its own.
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
#define KX_CAL_LINK_BUILD 1
#else
#define KX_CAL_LINK_BUILD 0
#endif

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "calibration/CalStepPrompts.h"
#include "calibration/applycal.h"
#include "calibration/calbackup.h"
#include "calibration/calkit.h"
#include "calibration/calsteps.h"
#include "state/enhancement.h"
#include "calibration/planentry.h"
#include "state/sweepplan.h"
#include "graph/displaycolours.h"
#include "state/graphsettings.h"
#if !KX_CAL_LINK_BUILD
#include "graph/redraw.h"
#endif
#include "state/limitstate.h"
#include "state/markerstate.h"
#include "state/remoteshared.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#if !KX_CAL_LINK_BUILD
#include "trace/TDR_Freq_settings.h"
#include "trace/TDR_Opts.h"
#endif
#include "trace/tdwindowhooks.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "state/sweepstate.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;
using platform::controls::Guarded;

namespace ui = platform::ui;

CalibrationHostHooks& CalibrationHost() { return platform::ModuleState<CalibrationHostHooks>(); }

namespace {

void Enable(QWidget* w, bool on) { w->setEnabled(on); }

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// The system's button-face colour, which a not-completed Short button returns to.
constexpr platform::OleColor kButtonFace = static_cast<platform::OleColor>(0x8000000F);

// Does nothing while the main window has not installed its hook, so the callers need no test of
// their own.
void SetPanel(int panel, const std::string& text) {
  if (auto& p = MainStatusPanels(); p.SetText) p.SetText(panel, text);
}

void Timer1(bool on) {
  if (auto& h = Form1Host(); h.SetTimer1Enabled) h.SetTimer1Enabled(on);
}

void Redraw() {
#if !KX_CAL_LINK_BUILD
  RedrawGraphs(true);
#endif
}

// Runs a step of the calsteps engine; true when it completed.
bool Ran(StepResult (*step)()) { return step() == StepResult::Completed; }

// A prompt-driven step counts as measured once neither button of the
// prompt still shows its unmeasured caption.
bool PromptComplete(StepPrompt& prompt) {
  // Returns once the prompt is hidden, and only then are the captions read. They survive from
  // showing to showing, so one arrangement measured now and the other at the next showing still
  // complete the standard.
  ShowPromptModal(prompt);
  return prompt.Command1->text() != prompt.NotDone1() &&
         prompt.Command2->text() != prompt.NotDone2();
}

}  // namespace

Calibration::Calibration(QWidget* parent) : QDialog(parent) {
  setObjectName("Calibration");
  setWindowTitle(QStringLiteral("Calibration"));
  BuildControls();
  // The selections the window is drawn with; the handlers are connected
  // afterwards, so these run none of them.
  Option1->setChecked(true);
  // Option1 and Option4 can both stay on because the units and the kinds are in separate button
  // groups.
  Option4->setChecked(true);
  Text7->setEnabled(false);
  StandardCaptions();
  ConnectHandlers();
  InstallHooks();
  // Runs last, with the handlers connected: the options it selects go through KindClicked and the
  // CW box through Check2_Click, just as clicks of the user do.
  Form_Load();
}

// The hooks in CalWindow and CalWindowHooks are left installed. They hold a QPointer to this
// window, which is null once the window is gone, so they then do nothing or answer false.
Calibration::~Calibration() {
  // The hooks that are this window's alone go with it.
  StateRefreshHost().Calibration = {};
  auto& td = TDWindowHooks();
  td.SetCalPlanTexts = nullptr;
  td.SetCalPointsList = nullptr;
  auto& files = StateFileHost();
  files.SelectCalKind = nullptr;
  files.SetCalButtons = nullptr;
  files.RepaintCalibration = nullptr;
  auto& apply = ApplyCalHooks();
  apply.ResetWindow = nullptr;
  apply.CloseCalibrationWindow = nullptr;
  CwTimingHost().ShowCalCwTime = nullptr;
  PointTableDownload().OnDownloadProgress = nullptr;
}

// Only creates and lays out the controls. It connects no handlers, so the values set here have no
// effect on the plan or the calibration.
void Calibration::BuildControls() {
  auto* top = new QGridLayout(this);

  Frame1 = MakeFrame(this, "Frame1", "Set Sweep Frequency");
  auto* g1 = new QGridLayout(Frame1);
  Label1 = Make<QLabel>(Frame1, "Label1", "Start");
  Text1 = Make<QLineEdit>(Frame1, "Text1", {}, "Start frequency");
  Label2 = Make<QLabel>(Frame1, "Label2", "Stop");
  Text2 = Make<QLineEdit>(Frame1, "Text2", {}, "Stop frequency");
  Label3 = Make<QLabel>(Frame1, "Label3", "Step");
  Text3 = Make<QLineEdit>(Frame1, "Text3", {}, "Calculated frequency step");
  Text3->setEnabled(false);
  Label4 = Make<QLabel>(Frame1, "Label4", "Sweep Points");
  PntsCombo = Make<QComboBox>(Frame1, "PntsCombo", {}, "Number of points in the sweep");
  // Filled in the order of kPointCounts, so a list index can be turned into a count with
  // PointCountAt and back with PointCountIndex. Sorting or adding entries here alone would break
  // that.
  for (const auto& e : sweepplan::kPointCounts) PntsCombo->addItem(QString::fromUtf8(e.text));
  Label9 = Make<QLabel>(Frame1, "Label9", "Units:");
  Option2 = Make<QRadioButton>(Frame1, "Option2", "kHz");
  Option1 = Make<QRadioButton>(Frame1, "Option1", "MHz");
  Option8 = Make<QRadioButton>(Frame1, "Option8", "GHz");
  auto* units = new QButtonGroup(Frame1);
  for (QRadioButton* o : {Option2, Option1, Option8}) units->addButton(o);
  Check1 = Make<QCheckBox>(Frame1, "Check1", "Centre/Span format",
                           "Option to enter frequencies as centre and span");
  Label6 = Make<QLabel>(Frame1, "Label6", "Level (dBm)");
  Text6 = Make<QLineEdit>(Frame1, "Text6", "0.0");
  Label11 = Make<QLabel>(Frame1, "Label11", "(+6 to -20)");
  Label12 = Make<QLabel>(Frame1, "Label12", "CW mode");
  Check2 = Make<QCheckBox>(Frame1, "Check2", {},
                           "Set CW (time) sweep. CW Frequency is Sart value above");
  Label13 = Make<QLabel>(Frame1, "Label13", "use Start freq");
  Label10 = Make<QLabel>(Frame1, "Label10", "Time /point (ms)");
  Text7 = Make<QLineEdit>(Frame1, "Text7", "10");
  Command2 = Make<QPushButton>(Frame1, "Command2", "TDR Opts");
  // TavrinLink has no time-domain options window.
  if constexpr (platform::kTavrinLinkBuild) Command2->setVisible(false);
  Command1 = Make<QPushButton>(Frame1, "Command1", "Apply", "Click to apply frequency plan");
  int r = 0;
  // The row number advances with the last widget of each row: Label1 and Text1 both land in row 0,
  // and r is 1 for the next pair. A widget added to a row has to go before the one that carries
  // r++.
  g1->addWidget(Label1, r, 0), g1->addWidget(Text1, r++, 1);
  g1->addWidget(Label2, r, 0), g1->addWidget(Text2, r++, 1);
  g1->addWidget(Label3, r, 0), g1->addWidget(Text3, r++, 1);
  g1->addWidget(Label4, r, 0), g1->addWidget(PntsCombo, r++, 1);
  g1->addWidget(Label9, r, 0);
  auto* unitRow = new QHBoxLayout;
  for (QRadioButton* o : {Option2, Option1, Option8}) unitRow->addWidget(o);
  g1->addLayout(unitRow, r++, 1);
  g1->addWidget(Check1, r++, 0, 1, 2);
  g1->addWidget(Label6, r, 0), g1->addWidget(Text6, r, 1), g1->addWidget(Label11, r++, 2);
  g1->addWidget(Label12, r, 0), g1->addWidget(Check2, r, 1), g1->addWidget(Label13, r++, 2);
  g1->addWidget(Label10, r, 0), g1->addWidget(Text7, r++, 1);
  g1->addWidget(Command2, r, 0), g1->addWidget(Command1, r++, 1);

  Frame2 = MakeFrame(this, "Frame2", "Measurement");
  auto* g2 = new QVBoxLayout(Frame2);
  Option3 = Make<QRadioButton>(Frame2, "Option3", "S11", "Reflection calibration (1 port correction)");
  Option4 = Make<QRadioButton>(Frame2, "Option4", "S21",
                               "Frequency response and isolation correction");
  Option6 = Make<QRadioButton>(
      Frame2, "Option6", "S11 + S21",
      "One port correction plus frequency response, isolation and source match correction");
  Option5 = Make<QRadioButton>(
      Frame2, "Option5", "Insertable DUT(2 cal kits)",
      "Select to carry out a full 12-term calibration (2 cal kits required)");
  Option7 = Make<QRadioButton>(Frame2, "Option7", "Non-insertable DUT (1 cal kit)");
  Option9 = Make<QRadioButton>(Frame2, "Option9", "Non-insertable DUT (unknown thru cal)");
  Label8 = Make<QLabel>(Frame2, "Label8", "All");
  // The six kinds are one exclusive choice although they are laid out in two blocks, so selecting
  // one turns the others off.
  auto* kinds = new QButtonGroup(Frame2);
  for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9}) kinds->addButton(o);
  for (QRadioButton* o : {Option3, Option4, Option6}) g2->addWidget(o);
  // The two-port options bracketed as one group, "All" beside the bracket:
  // ticks at its ends and its middle, a bar down its side.
  auto line = [&](const char* name, QFrame::Shape shape) {
    auto* l = new QFrame(Frame2);
    l->setObjectName(name);
    l->setFrameShape(shape);
    l->setFrameShadow(QFrame::Plain);
    l->setLineWidth(1);
    return l;
  };
  Line1 = line("Line1", QFrame::HLine);
  Line2 = line("Line2", QFrame::VLine);
  Line3 = line("Line3", QFrame::HLine);
  Line4 = line("Line4", QFrame::HLine);
  for (QFrame* tick : {Line1, Line3, Line4}) tick->setFixedWidth(6);
  auto* twoPort = new QGridLayout;
  twoPort->setHorizontalSpacing(0);
  twoPort->setVerticalSpacing(g2->spacing());
  twoPort->addWidget(Option5, 0, 0);
  twoPort->addWidget(Option7, 1, 0);
  twoPort->addWidget(Option9, 2, 0);
  twoPort->addWidget(Line1, 0, 1, Qt::AlignVCenter);
  twoPort->addWidget(Line3, 2, 1, Qt::AlignVCenter);
  twoPort->addWidget(Line2, 0, 2, 3, 1);
  twoPort->addWidget(Line4, 1, 3, Qt::AlignVCenter);
  twoPort->addWidget(Label8, 1, 4);
  twoPort->setColumnStretch(0, 1);
  g2->addLayout(twoPort);

  Frame3 = MakeFrame(this, "Frame3", "Cal Kit Loaded");
  auto* g3 = new QGridLayout(Frame3);
  Label5 = Make<QLabel>(Frame3, "Label5", "Port 1 / Port 2");
  Text4 = Make<QLineEdit>(Frame3, "Text4", {}, "Kit used on port 1 / 2");
  Text4->setReadOnly(true);
  Label7 = Make<QLabel>(Frame3, "Label7", "Port 2");
  Text5 = Make<QLineEdit>(Frame3, "Text5", {}, "Kit used on port 2");
  g3->addWidget(Label5, 0, 0), g3->addWidget(Text4, 0, 1);
  g3->addWidget(Label7, 1, 0), g3->addWidget(Text5, 1, 1);

  Frame4 = MakeFrame(this, "Frame4", "Reflection");
  auto* g4 = new QVBoxLayout(Frame4);
  M_Cal = Make<QPushButton>(Frame4, "M_Cal", "Load", "Click to measure matched load Standard");
  S_Cal = Make<QPushButton>(Frame4, "S_Cal", "Short",
                            "Click to measure short (and open) circuit Standard");
  O_Cal = Make<QPushButton>(Frame4, "O_Cal", "Open", "Click to measure open circuit Standard");
  for (QWidget* b : {M_Cal, S_Cal, O_Cal}) g4->addWidget(b);

  Frame5 = MakeFrame(this, "Frame5", "Transmission");
  auto* g5 = new QVBoxLayout(Frame5);
  Iso_Cal = Make<QPushButton>(Frame5, "Iso_Cal", "Isolation", "Click to measure isolation");
  Thru_Cal = Make<QPushButton>(Frame5, "Thru_Cal", "Through", "Click to measure through connection");
  Check3 = Make<QCheckBox>(Frame5, "Check3", "Enhanced isolation",
                           "Check for enhanced isolation calibration for  DUTs with poor match - "
                           "best when using  IF bandwidth < 1 kHz");
  Command3 = Make<QPushButton>(
      Frame5, "Command3", "Info",
      "Click to see further information about enhanced isolation calibration");
  for (QWidget* b : {static_cast<QWidget*>(Iso_Cal), static_cast<QWidget*>(Thru_Cal),
                     static_cast<QWidget*>(Check3), static_cast<QWidget*>(Command3)})
    g5->addWidget(b);

  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  // The bar counts in percent; the steps, the point-table download and the term interpolation all
  // report on this scale.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  App_Cal = Make<QPushButton>(this, "App_Cal", "Apply Cal", "Click to apply calibration");
  Cls_Cal = Make<QPushButton>(this, "Cls_Cal", "Close", "Click to exit");
  // The window has no default button: Return in a box must not open a
  // dialog or start a step.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  top->addWidget(Frame1, 0, 0, 3, 1);
  top->addWidget(Frame2, 0, 1);
  top->addWidget(Frame3, 1, 1);
  top->addWidget(Frame4, 0, 2);
  top->addWidget(Frame5, 1, 2);
  top->addWidget(ProgressBar1, 3, 0, 1, 3);
  top->addWidget(App_Cal, 4, 1);
  top->addWidget(Cls_Cal, 4, 2);
}

// Takes the " *" marks off by rewriting the texts, leaving colours and done flags alone. It writes
// the plain "Short", so for a non-insertable kind the caller has to put "Short/Open" back
// afterwards.
void Calibration::StandardCaptions() {
  M_Cal->setText(QStringLiteral("Load"));
  S_Cal->setText(QStringLiteral("Short"));
  O_Cal->setText(QStringLiteral("Open"));
  Iso_Cal->setText(QStringLiteral("Isolation"));
  Thru_Cal->setText(QStringLiteral("Through"));
}

// These flags are the record of measured standards kept outside the window. The captions are
// separate, so a full reset needs both this and StandardCaptions.
void Calibration::ClearDoneFlags() {
  auto& w = CalWindow();
  w.LoadDone = w.ShortDone = w.OpenDone = w.IsoDone = w.ThruDone = false;
}

// Sets the step buttons up for the selected kind as a new start: colours go back to plain and, for
// the four kinds without port pairings, so do captions and done flags. SetCalButtons enables the
// buttons in much the same way but keeps the colours and the flags. Both prompts and the through
// window are created here if they do not exist yet.
void Calibration::SetCalTypeButtons() {
  const platform::OleColor plain = DisplayColours().ButtonColour;
  MatchCal& match = MatchCalWindow();
  ShortCal& shortOpen = ShortCalWindow();
  ThruCalForm& thru = ThruCalFormWindow();
  for (QPushButton* b : {Thru_Cal, M_Cal, S_Cal, O_Cal, Iso_Cal, shortOpen.Command1,
                         shortOpen.Command2, match.Command1, match.Command2, thru.Command1})
    SetButtonBackColour(*b, plain);
  // Reset for every kind, as these captions decide whether the load standard counts as complete.
  // Marks left from an earlier kind would let an unmeasured load pass.
  match.Command1->setText(match.NotDone1());
  match.Command2->setText(match.NotDone2());

  auto nonInsertable = [&](bool unknownThru) {
    // With enhanced isolation ticked, the separate isolation step is switched off for these kinds,
    // the same rule that Check3_Click applies. O_Cal stays off because the opens are measured in
    // the short/open pairs.
    Enable(Iso_Cal, !Check3->isChecked());
    Enable(Thru_Cal, true), Enable(M_Cal, true), Enable(S_Cal, true), Enable(O_Cal, false);
    Enable(Check3, true);
    Enable(Text5, false);
    S_Cal->setText(QStringLiteral("Short/Open"));
    Thru_Cal->setText(QStringLiteral("Through"));
    if (unknownThru) thru.Command1->setText(QStringLiteral("Through"));
    shortOpen.Command1->setText(shortOpen.NotDone1());
    shortOpen.Command2->setText(shortOpen.NotDone2());
  };
  // The four kinds without port pairings start their standards afresh.
  auto freshKind = [&](bool iso, bool thruOn, bool reflect, bool check3Enabled, int check3,
                       bool text5) {
    Enable(Iso_Cal, iso), Enable(Thru_Cal, thruOn);
    Enable(M_Cal, reflect), Enable(S_Cal, reflect), Enable(O_Cal, reflect);
    // A negative value leaves the box as the user set it, 0 unticks it and 1 ticks it. A change
    // runs Check3_Click, which may set Iso_Cal again, but it agrees with the rows used here:
    // unticking under Option3 disables the button and under Option4 enables it.
    if (check3 >= 0) Check3->setChecked(check3 == 1);
    Enable(Check3, check3Enabled);
    Enable(Text5, text5);
    StandardCaptions();
    ClearDoneFlags();
  };
  if (Option9->isChecked())
    nonInsertable(true);
  else if (Option7->isChecked())
    nonInsertable(false);
  else if (Option5->isChecked())
    freshKind(true, true, true, true, -1, true);
  else if (Option3->isChecked())
    freshKind(false, false, true, false, 0, false);
  else if (Option4->isChecked())
    freshKind(true, true, false, false, 0, false);
  else if (Option6->isChecked())
    freshKind(false, true, true, false, 1, false);
  else
    return;
  // Each new set-up arms the impedance warning again, so the next step warns once more if the
  // system impedance is not 50 ohms. With no kind selected the function has already returned.
  CalWindow().SysZoWarningArmed = true;
}

// The set-up used when a state file is read. Unlike SetCalTypeButtons it leaves the done flags,
// the button colours and the load prompt's captions as they are.
void Calibration::SetCalButtons() {
  auto row = [&](bool iso, bool thruOn, bool reflect, bool check3Enabled, int check3,
                 bool text5) {
    Enable(Iso_Cal, iso), Enable(Thru_Cal, thruOn);
    Enable(M_Cal, reflect), Enable(S_Cal, reflect), Enable(O_Cal, reflect);
    // Same convention as in SetCalTypeButtons: -1 keeps the box, 0 unticks it, 1 ticks it.
    if (check3 >= 0) Check3->setChecked(check3 == 1);
    Enable(Check3, check3Enabled);
    Enable(Text5, text5);
    StandardCaptions();
  };
  if (Option3->isChecked()) {
    row(false, false, true, false, 0, false);
  } else if (Option4->isChecked()) {
    row(true, true, false, false, 0, false);
  } else if (Option5->isChecked()) {
    row(true, true, true, true, -1, true);
  } else if (Option6->isChecked()) {
    // The file's (or the user's) box stays as it was.
    row(false, true, true, true, -1, false);
  } else if (Option7->isChecked() || Option9->isChecked()) {
    ShortCal& shortOpen = ShortCalWindow();
    Enable(Iso_Cal, !Check3->isChecked());
    Enable(Thru_Cal, true), Enable(M_Cal, true), Enable(S_Cal, true), Enable(O_Cal, false);
    Enable(Check3, true);
    Enable(Text5, false);
    S_Cal->setText(QStringLiteral("Short/Open"));
    Thru_Cal->setText(QStringLiteral("Through"));
    shortOpen.Command1->setText(shortOpen.NotDone1());
    shortOpen.Command2->setText(shortOpen.NotDone2());
    CalWindow().SysZoWarningArmed = true;
  }
}

// Shows the plan in force in the unit stored with it, always as start and stop. Text typed but not
// applied is lost.
void Calibration::UpdateCalFreqParameters() {
  // The format box first: its own rewrite would otherwise replace the
  // texts written below.
  Check1->setChecked(false);
  const auto& p = Plan();
  // A plan without points, or with a count that is not in the list, leaves the selection as it is.
  if (p.NumPoints != 0)
    if (const int idx = sweepplan::PointCountIndex(p.NumPoints); idx >= 0)
      PntsCombo->setCurrentIndex(idx);
  // The unit button goes first because turning it on runs UnitClicked, which rewrites the same
  // boxes in its own formats; the texts written here must come after that. A start of 300 kHz
  // shown in MHz is 3e5 / 1e6 = 0.3, written "0.30000".
  auto show = [&](QRadioButton* unit, const char* startStop, const char* step) {
    unit->setChecked(true);
    Text1->setText(Q(rt::Format(p.FreqStart / p.FreqUnit, startStop)));
    Text2->setText(Q(rt::Format(p.FreqStop / p.FreqUnit, startStop)));
    Text3->setText(Q(rt::Format(p.FreqStep / p.FreqUnit, step)));
  };
  // The exact comparison holds because this window stores only the literals 1e3, 1e6 and 1e9 as
  // the unit. With another value the frequency boxes are left alone.
  if (p.FreqUnit == 1e9)
    show(Option8, "###0.00000", "###0.00000");
  else if (p.FreqUnit == 1e6)
    show(Option1, "###0.00000", "###0.00000");
  else if (p.FreqUnit == 1e3)
    show(Option2, "#######.00", "#######0.00");
}

// ---------------------------------------------------------------------------
// Load, handlers and hooks.

void Calibration::ConnectHandlers() {
  // The kind options set their buttons up when chosen, from code as well.
  for (QRadioButton* o : {Option3, Option4, Option5, Option6, Option7, Option9})
    connect(o, &QRadioButton::toggled, this, [this, o](bool on) {
      // toggled is also raised by the option that goes off; testing on keeps the set-up to one run
      // per change of kind.
      if (on) Guarded("Calibration", [&] { KindClicked(o); });
    });
  connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) UnitClicked(1e6);
  });
  connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) UnitClicked(1e3);
  });
  connect(Option8, &QRadioButton::toggled, this, [this](bool on) {
    if (on) UnitClicked(1e9);
  });
  connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
  connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
  connect(Check3, &QCheckBox::toggled, this, [this] { Check3_Click(); });
  connect(M_Cal, &QPushButton::clicked, this, [this] { M_Cal_Click(); });
  connect(S_Cal, &QPushButton::clicked, this, [this] { S_Cal_Click(); });
  connect(O_Cal, &QPushButton::clicked, this, [this] { O_Cal_Click(); });
  connect(Iso_Cal, &QPushButton::clicked, this, [this] { Iso_Cal_Click(); });
  connect(Thru_Cal, &QPushButton::clicked, this, [this] { Thru_Cal_Click(); });
  connect(App_Cal, &QPushButton::clicked, this, [this] { App_Cal_Click(); });
  connect(Cls_Cal, &QPushButton::clicked, this, [this] { Cls_Cal_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  // Enter in a plan box enters the plan, as "Apply" does.
  for (QLineEdit* box : {Text1, Text2, Text6, Text7})
    connect(box, &QLineEdit::returnPressed, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

// The hooks are stored in shared state and could outlive the window, so each lambda that touches
// it captures a QPointer and tests it first instead of capturing this.
void Calibration::InstallHooks() {
  QPointer<Calibration> self(this);
  auto& w = CalWindow();
  // The bar takes whole numbers, so the fraction is cut off: 99.9 shows as 99.
  w.SetProgress = [self](float v) {
    if (self) self->ProgressBar1->setValue(static_cast<int>(v));
  };
  w.EnhancedIsolationTicked = [self] { return self && self->Check3->isChecked(); };
  // A point-table download shows its progress on this window's bar.
  PointTableDownload().OnDownloadProgress = [](int32_t percent) {
    SetCalProgress(static_cast<float>(percent));
  };

  auto& kinds = CalWindowHooks();
  kinds.OneKitKindSelected = [self] { return self && self->Option7->isChecked(); };
  kinds.SelectInsertableKind = [self] {
    if (self) self->Option5->setChecked(true);
  };
  kinds.ShowKitNames = [self](const std::string& port1, const std::string& port2) {
    if (!self) return;
    self->Text4->setText(Q(port1));
    self->Text5->setText(Q(port2));
    // Painted at once, without waiting for the event loop, so the names are visible even if the
    // caller goes on with long work.
    self->repaint();
  };

  auto& apply = ApplyCalHooks();
  // The kind passed in is not used; the reset reads the selected option itself.
  apply.ResetWindow = [self](CalKind) {
    if (self) self->ResetAfterApplyCal();
  };
  // Goes through the Close handler, so a request from outside is also refused while a step runs.
  apply.CloseCalibrationWindow = [self] {
    if (self) self->Cls_Cal_Click();
  };

  auto& td = TDWindowHooks();
  td.SetCalPlanTexts = [self](const std::string& a, const std::string& b, const std::string& c) {
    if (!self) return;
    self->Text1->setText(Q(a));
    self->Text2->setText(Q(b));
    self->Text3->setText(Q(c));
  };
  td.SetCalPointsList = [self](int index) {
    if (self) self->PntsCombo->setCurrentIndex(index);
  };

  auto& files = StateFileHost();
  files.SelectCalKind = [self](int option) {
    if (!self) return;
    // The numbers match the digits in the names of the kind options. Any other number, such as 1,
    // 2 or 8 of the unit options, selects nothing.
    QRadioButton* o = option == 3   ? self->Option3
                      : option == 4 ? self->Option4
                      : option == 5 ? self->Option5
                      : option == 6 ? self->Option6
                      : option == 7 ? self->Option7
                      : option == 9 ? self->Option9
                                    : nullptr;
    if (o) o->setChecked(true);
  };
  files.SetCalButtons = [self] {
    if (self) self->SetCalButtons();
  };
  files.RepaintCalibration = [self] {
    if (self) self->repaint();
  };

  auto& refresh = StateRefreshHost().Calibration;
  refresh.ShowEnhancedIsolation = [self](bool enhanced) {
    if (!self) return;
    // Unticking a ticked box runs Check3_Click, which enables the isolation button again where the
    // kind has one. Ticking disables it only for the non-insertable kinds, so it is switched off
    // explicitly for the others.
    self->Check3->setChecked(false);
    if (enhanced) {
      self->Check3->setChecked(true);
      self->Iso_Cal->setEnabled(false);
    }
  };
  refresh.ShowKitName = [self](int port, const std::string& name) {
    if (!self) return;
    if (port == 1) self->Text4->setText(Q(name));
    if (port == 2) self->Text5->setText(Q(name));
  };
  refresh.SelectUnknownThruKind = [self] {
    if (self) self->Option9->setChecked(true);
  };
  refresh.ShowTestLevel = [self](const std::string& level) {
    if (self) self->Text6->setText(Q(level));
  };
  refresh.SelectPointCount = [self](int index) {
    if (self) self->PntsCombo->setCurrentIndex(index);
  };
  // Takes the function assigned to td.SetCalPlanTexts above, so this line has to stay after that
  // assignment.
  refresh.ShowPlanFrequencies = td.SetCalPlanTexts;
  refresh.ShowCwMode = [self](bool cw) {
    if (!self) return;
    self->Text7->setEnabled(cw);
    self->Check2->setChecked(cw);
  };
  CwTimingHost().ShowCalCwTime = [self](const std::string& ms) {
    if (self) self->Text7->setText(Q(ms));
  };
}

// Fills the window from the shared state. It runs once, from the constructor; since the window is
// kept and only hidden, later changes reach it through the hooks and ShowStateInForce.
void Calibration::Form_Load() {
  auto& w = CalWindow();
  const auto& p = Plan();
  const CalibrationState& cal = Cal();
  w.CalStepRunning = false;
  w.CalAbortRequested = false;

  PntsCombo->setCurrentIndex(sweepplan::PointCountIndex(p.NumPoints));
  // A start of 0 stands for no plan. The texts are in MHz because the constructor has selected
  // that unit: 300 kHz is shown as "0.300" and 6 GHz as "6000.000".
  if (p.FreqStart != 0) {
    Text1->setText(Q(rt::Format(p.FreqStart / 1e6, "###0.000")));
    Text2->setText(Q(rt::Format(p.FreqStop / 1e6, "###0.000")));
    Text3->setText(Q(rt::Format(p.FreqStep / 1e6, "##0.000")));
  } else {
    // No plan yet: the instrument's whole range, which "Apply" takes as it
    // stands (a stop above FreqMax would be refused by the window's own
    // check), and the step that range gives in the listed count.
    constexpr double kDefaultStartHz = 300e3, kDefaultStopHz = 6e9;
    // A point count that is not listed leaves the box without a selection, index -1. The step is
    // then worked out with list entry 1 so that the boxes still show a usable range.
    const int listed = PntsCombo->currentIndex();
    const sweepplan::PlanGrid g = sweepplan::MakeGrid(
        kDefaultStartHz, kDefaultStopHz, sweepplan::PointCountAt(listed >= 0 ? listed : 1),
        p.FreqMax);
    Text1->setText(Q(rt::Format(kDefaultStartHz / 1e6, "###0.000")));
    Text2->setText(Q(rt::Format(kDefaultStopHz / 1e6, "###0.000")));
    Text3->setText(Q(rt::Format(g.FreqStep / 1e6, "##0.000")));
  }

  // Later matches win: the word selects a kind first and the flags after it can override that.
  // With the word "both" and CalS21 set, Option6 is selected and then replaced by Option4.
  if (cal.CalTypeWord == "both") Option6->setChecked(true);
  if (cal.CalTypeWord == "S21") Option4->setChecked(true);
  if (cal.CalTypeWord == "S11") Option3->setChecked(true);
  if (cal.CalTypeWord == "All") Option5->setChecked(true);
  if (cal.CalS21) Option4->setChecked(true);
  if (cal.CalS11) Option3->setChecked(true);
  if (cal.CalS11S21) Option6->setChecked(true);
  if (cal.Cal12Term) Option5->setChecked(true);
  // An option already selected runs no click; its set-up is due all the same.
  SetCalTypeButtons();

  StandardCaptions();
  if (Option3->isChecked()) Enable(Thru_Cal, false), Enable(Iso_Cal, false);
  if (Option5->isChecked()) Enable(Thru_Cal, true), Enable(Iso_Cal, false);
  ClearDoneFlags();

  Text7->setEnabled(p.CWMode);
  if (p.CWMode) Text7->setText(Q(rt::CStr(p.CWTimePerPoint)));
  Check2->setChecked(p.CWMode);

  if (Sweep().AverChangePending) {
    Sweep().NumAverages = Sweep().AveragesSetting;
    ShowAveragesCount();
  }
  Text4->setText(Q(CalKit().Kit1Name));
  Text5->setText(Q(CalKit().Kit2Name));
  w.SysZoWarningArmed = true;
  w.IsoMethodChoice = 0;
  // The load's own setting of the CW box is not a click of the user.
  w.CWToggleArmed = true;
}

// S21 is the answer for Option4 and also when no kind is selected, so callers always receive a
// valid kind.
CalKind Calibration::SelectedKind() const {
  if (Option3->isChecked()) return CalKind::S11;
  if (Option6->isChecked()) return CalKind::S11S21;
  if (Option5->isChecked()) return CalKind::Insertable;
  if (Option7->isChecked()) return CalKind::NonInsertable;
  if (Option9->isChecked()) return CalKind::UnknownThru;
  return CalKind::S21;
}

bool Calibration::NonInsertableKind() const {
  return Option7->isChecked() || Option9->isChecked();
}

void Calibration::KindClicked(QRadioButton* option) {
  ui::DoEvents();
  // This kind relies on a through whose data comes with the kit. Without it the selection moves to
  // Option5, whose own KindClicked has finished by the time setChecked returns, so going on here
  // would only repeat the set-up.
  if (option == Option7 && !CalKit().KitThruData) {
    ui::MsgBox("Cal kit (Port 1/2) does not have calibrated Thru Standard.", ui::vbExclamation,
               "Calibration");
    Option5->setChecked(true);  // its own click sets the buttons up
    return;
  }
  SetCalTypeButtons();
  // The unknown-thru kind needs the factory correction on the points of the plan. With no plan
  // loaded there is no grid to compute it for; ApplyFrequencyPlan does it after the download.
  if (option == Option9 && Plan().SweepLoaded) {
    const auto& p = Plan();
    InterpolateFactoryCorrection(p.FreqStart, p.FreqStep, p.NumPoints);
  }
}

// The texts are rewritten from the plan and not converted from what was typed, so an entry that
// was not applied is replaced. A plan of 1000 to 3000 MHz changes between 1000 / 3000 and centre
// 2000 / span 2000.
void Calibration::Check1_Click() {
  const bool cs = Check1->isChecked();
  Label1->setText(cs ? QStringLiteral("Centre") : QStringLiteral("Start"));
  Label2->setText(cs ? QStringLiteral("Span") : QStringLiteral("Stop"));
  RewritePlanBoxes();
}

void Calibration::Check2_Click() {
  auto& w = CalWindow();
  const bool ticked = Check2->isChecked();
  // The time per point only has a meaning in CW mode, so its box can be edited only while the tick
  // is on.
  Text7->setEnabled(ticked);
  // Warned on every click that would change the CW mode of a calibration
  // in force; a box set to match the mode (the load, a state file) is silent.
  if (w.CWToggleArmed && Cal().CalInForce() && ticked != Plan().CWMode)
    ui::MsgBox(ticked ? planentry::kCwOnWarning : planentry::kCwOffWarning, ui::vbOKOnly);
  w.CWToggleArmed = true;
}

void Calibration::Check3_Click() {
  if (Check3->isChecked()) {
    if (NonInsertableKind()) Enable(Iso_Cal, false);
  } else {
    // An S11 calibration has no transmission part, so unticking the box must not make the
    // isolation step available there.
    Enable(Iso_Cal, !Option3->isChecked());
  }
}

// The unit changes how the plan is shown and how the boxes are read, not the plan itself, which is
// held in Hz. A start of 1000 MHz becomes 1 in GHz.
void Calibration::UnitClicked(double freqUnit) {
  Plan().FreqUnit = freqUnit;
  RewritePlanBoxes();
}

// Writes the three frequency boxes from the plan. After an applied entry in start/stop format the
// caller asks for a different set of formats; in centre/span format that request has no effect.
void Calibration::RewritePlanBoxes(bool afterApply) {
  const auto& p = Plan();
  // Written as a negated comparison so that a unit of zero, a negative one and a NaN all stop
  // here, before the divisions below.
  if (!(p.FreqUnit > 0)) return;
  const bool cs = Check1->isChecked();
  const planentry::BoxFormats f = planentry::BoxFormatsFor(p.FreqUnit, afterApply && !cs);
  Guarded("Sweep Freq Set", [&] {
    Text1->setText(Q(rt::Format((cs ? p.FreqCentre : p.FreqStart) / p.FreqUnit, f.startStop)));
    Text2->setText(Q(rt::Format((cs ? p.FreqSpan : p.FreqStop) / p.FreqUnit, f.startStop)));
    Text3->setText(Q(rt::Format(p.FreqStep / p.FreqUnit, f.step)));
  });
}

void Calibration::ResetAfterApplyCal() {
  SetCalTypeButtons();
  // This puts the plain "Short" on S_Cal, undoing the "Short/Open" that SetCalTypeButtons gave a
  // non-insertable kind; the end of the function restores it.
  StandardCaptions();
  // A later single port pair must not complete its pair from the
  // calibration just applied.
  ShortP1Done = ShortP2Done = OpenP1Done = OpenP2Done = LoadP1Done = LoadP2Done = false;
  if (!NonInsertableKind()) return;
  // The prompt captions decide whether the pairs count as measured, so they return to not done
  // together with the marks on the main buttons.
  ShortCal& shortOpen = ShortCalWindow();
  shortOpen.Command1->setText(shortOpen.NotDone1());
  shortOpen.Command2->setText(shortOpen.NotDone2());
  ThruCalFormWindow().Command1->setText(QStringLiteral("Measure"));
  Enable(O_Cal, false);
  Enable(Iso_Cal, !Check3->isChecked());
  S_Cal->setText(QStringLiteral("Short/Open"));
}

// ---------------------------------------------------------------------------
// The step buttons.

void Calibration::M_Cal_Click() { StandardClick(Standard::Load); }
void Calibration::S_Cal_Click() { StandardClick(Standard::Short); }
void Calibration::O_Cal_Click() { StandardClick(Standard::Open); }
void Calibration::Iso_Cal_Click() { StandardClick(Standard::Isolation); }

namespace {

// The checks before any step: false when the step is not to run. Demo
// mode is the caller's.
bool StepMayRun(const char* title) {
  // A missing plan and a trigger that is not free running refuse the step, each with its own
  // message; the first that fails is the only one shown.
  if (!Plan().SweepLoaded) {
    ui::MsgBox("Set Freq Sweep First", ui::vbExclamation, title);
    return false;
  }
  if (Sweep().TriggerMode != 0) {
    ui::MsgBox("Set Trigger to Free Run First", ui::vbExclamation, title);
    return false;
  }
  auto& w = CalWindow();
  // The impedance message informs and does not refuse. It appears once and then stays silent until
  // a kind is set up again, which arms it.
  if (w.SysZoWarningArmed && Enhancement().SysZo != 50) {
    ui::MsgBox("System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.",
               ui::vbInformation, "Calibration");
    w.SysZoWarningArmed = false;
  }
  return true;
}

void DemoProgress() {
  // A hundred steps of 5 ms each let the bar run through in roughly half a second, with nothing
  // measured.
  for (int v = 1; v <= 100; ++v) {
    SetCalProgress(static_cast<float>(v));
    DelayMs(5);
  }
}

}  // namespace

// The common path of the load, short, open and isolation buttons. It refuses a second step, picks
// the button and its texts, runs the checks, locks the window, runs the engine step for the kind,
// records the outcome and unlocks again. Everything after the lock has to reach the unlocking at
// the end, so the work is wrapped in Guarded and there is no early return past that point.
void Calibration::StandardClick(Standard which) {
  auto& w = CalWindow();
  // One step at a time: the event pump between points would let a second
  // step interleave with the running one on the instrument stream.
  if (w.CalStepRunning || w.StepInProgress) return;
  const bool nonInsertable = NonInsertableKind();
  QPushButton* button = nullptr;
  const char* title = nullptr;
  QString caption;
  switch (which) {
    case Standard::Load:
      button = M_Cal, title = "Load Cal", caption = QStringLiteral("Load");
      break;
    case Standard::Short:
      button = S_Cal, title = "Short Cal";
      caption = nonInsertable ? QStringLiteral("Short/Open") : QStringLiteral("Short");
      break;
    case Standard::Open:
      button = O_Cal, title = "Open Cal", caption = QStringLiteral("Open");
      break;
    case Standard::Isolation:
      button = Iso_Cal, title = "Isolation Cal", caption = QStringLiteral("Isolation");
      break;
  }
  bool mayRun = false;
  Guarded(title, [&] {
    if (Link().DemoActive) {
      // Demo mode shows the progress and the mark only. mayRun stays false, so the click ends
      // below without running an engine step or setting a done flag.
      DemoProgress();
      button->setText(caption + QStringLiteral(" *"));
      return;
    }
    mayRun = StepMayRun(title);
  });
  if (!mayRun) return;

  // An abort request left from earlier is cleared before the button offers "Abort Cal"; otherwise
  // the new step would count as aborted at once.
  w.CalAbortRequested = false;
  App_Cal->setText(QStringLiteral("Abort Cal"));
  // While this is set, further steps, a plan entry and closing the window are all refused. It is
  // cleared at the end of this function whatever the step's outcome.
  w.CalStepRunning = true;
  StepStarted();
  // The main window's timer is off for the length of the step, so that its work does not fall
  // between the step's sweeps. It is turned on again at the end.
  Timer1(false);
  // Read once, before events are processed during the step, so the outcome is recorded for the
  // kind that was measured even if the selection changes meanwhile.
  const CalKind kind = SelectedKind();
  // Stays false if the step raises an error, which sends the bookkeeping below down the
  // not-measured branch.
  bool completed = false;
  Guarded(title, [&] {
    ApplyCalCwTime();
    switch (which) {
      case Standard::Load:
        // The three kinds without prompts run one engine step directly; the two non-insertable
        // ones show the prompt and are judged by its captions. S21 has no reflection standards and
        // gives false.
        completed = kind == CalKind::S11            ? Ran(Match_Cal)
                    : kind == CalKind::S11S21       ? Ran(Match_Cal3)
                    : kind == CalKind::Insertable   ? Ran(Match_Cal2)
                    : nonInsertable                 ? PromptComplete(MatchCalWindow())
                                                    : false;
        break;
      case Standard::Short:
        completed = kind == CalKind::S11            ? Ran(Short_Cal)
                    : kind == CalKind::S11S21       ? Ran(Short_Cal3)
                    : kind == CalKind::Insertable   ? Ran(Short_Cal2)
                    : nonInsertable                 ? PromptComplete(ShortCalWindow())
                                                    : false;
        break;
      case Standard::Open:
        // The non-insertable kinds have no open step here, as their opens are taken in the
        // short/open pairs and the button is disabled for them.
        completed = kind == CalKind::S11            ? Ran(Open_Cal)
                    : kind == CalKind::S11S21       ? Ran(Open_Cal3)
                    : kind == CalKind::Insertable   ? Ran(Open_Cal2)
                                                    : false;
        break;
      case Standard::Isolation:
        // The isolation step needs no port pairing, so it runs without a prompt even for the
        // non-insertable kinds. The one-kit kind shares IsoCal2 with the insertable kind; S11 has
        // no isolation and gives false.
        completed = kind == CalKind::S21            ? Ran(IsoCal)
                    : kind == CalKind::S11S21       ? Ran(IsoCal3)
                    : kind == CalKind::Insertable   ? Ran(IsoCal2)
                    : kind == CalKind::NonInsertable ? Ran(IsoCal2)
                    : kind == CalKind::UnknownThru  ? Ran(IsoCal5)
                                                    : false;
        break;
    }
  });
  // An abort overrides the step's own result, so a standard does not count as measured even if its
  // last sweep had just finished.
  if (w.CalAbortRequested) completed = false;

  if (!completed) {
    button->setText(caption);
    SetCalProgress(0);
    if (which == Standard::Short) SetButtonBackColour(*S_Cal, kButtonFace);
  } else {
    // The mark, the colour and the done flag are set together. The flag is what remains for code
    // outside this window; the caption and colour are only shown.
    button->setText(caption + QStringLiteral(" *"));
    SetButtonBackColour(*button, DisplayColours().ButtonActiveColour);
    switch (which) {
      case Standard::Load: w.LoadDone = true; break;
      case Standard::Short:
        w.ShortDone = true;
        if (nonInsertable) w.OpenDone = true;  // the short/open pairs hold the opens
        break;
      case Standard::Open: w.OpenDone = true; break;
      case Standard::Isolation: w.IsoDone = true; break;
    }
  }
  // The S11 + S21 load step measures the isolation with it.
  if (which == Standard::Load && kind == CalKind::S11S21) w.IsoDone = true;

  App_Cal->setText(QStringLiteral("Apply Cal"));
  w.CalAbortRequested = false;
  w.CalStepRunning = false;
  // Guarded on its own, so that an error while the CW time is put back cannot leave the timer off
  // and the Close button disabled.
  Guarded(title, [] { RestoreCwTime(); });
  Timer1(true);
  StepEnded();
}

// Follows the same sequence of checks, lock, step and unlock as StandardClick, so a change to the
// locking belongs in both. The difference is the unknown-thru kind, which measures from a prompt.
void Calibration::Thru_Cal_Click() {
  auto& w = CalWindow();
  if (w.CalStepRunning || w.StepInProgress) return;
  const char* title = "Through Cal";
  bool mayRun = false;
  Guarded(title, [&] {
    if (Link().DemoActive) {
      DemoProgress();
      // As with the other standards, demo mode shows the mark without setting ThruDone.
      Thru_Cal->setText(QStringLiteral("Through *"));
      return;
    }
    mayRun = StepMayRun(title);
  });
  if (!mayRun) return;

  w.CalAbortRequested = false;
  App_Cal->setText(QStringLiteral("Abort Cal"));
  w.CalStepRunning = true;
  StepStarted();
  Timer1(false);
  bool completed = false;
  Guarded(title, [&] {
    ApplyCalCwTime();
    if (Option5->isChecked()) {
      completed = Ran(ThruCal2);
    } else if (Option4->isChecked()) {
      completed = Ran(ThruCal);
    } else if (Option6->isChecked()) {
      completed = Ran(ThruCal3);
    } else if (Option7->isChecked()) {
      completed = Ran(ThruCal4);
    } else if (Option9->isChecked()) {
      ThruCalForm& form = ThruCalFormWindow();
      // Has to come before the window is shown. The window is kept between showings, and without
      // this a through measured at an earlier showing would count for this one.
      form.BeginShowing();
      ShowPromptModal(form);
      // Closing the prompt without a completed measurement leaves the
      // through unmeasured.
      completed = form.MeasuredThisShowing();
    }
  });

  if (!completed || w.CalAbortRequested) {
    Thru_Cal->setText(QStringLiteral("Through"));
    SetCalProgress(0);
  } else {
    Thru_Cal->setText(QStringLiteral("Through *"));
    SetButtonBackColour(*Thru_Cal, DisplayColours().ButtonActiveColour);
    // Set only for a completed step that was not aborted; an unsuccessful repeat leaves the flag
    // of an earlier through as it was.
    w.ThruDone = true;
  }

  App_Cal->setText(QStringLiteral("Apply Cal"));
  w.CalAbortRequested = false;
  w.CalStepRunning = false;
  Guarded(title, [] { RestoreCwTime(); });
  Timer1(true);
  StepEnded();
}

// ---------------------------------------------------------------------------
// The small buttons.

void Calibration::App_Cal_Click() {
  // The selections are read from the window at the moment of the click. During a step the same
  // button reads "Abort Cal" and its click arrives here too, so ApplyCal is called in both
  // situations.
  Guarded(applycal::kTitle,
          [&] { ApplyCal(SelectionsFromCalWindow(SelectedKind(), Check3->isChecked())); });
}

void Calibration::Cls_Cal_Click() {
  // A hidden window would leave its step running unseen and its result
  // unshown: the window stays until the step has ended.
  if (CalWindow().CalStepRunning) return;
  // The main window's calibration button goes back to its plain colour when this window closes;
  // without a hook installed that is left out.
  if (auto& h = CalibrationHost(); h.SetMainCalButtonColour)
    h.SetMainCalButtonColour(static_cast<int>(DisplayColours().ButtonColour));
  hide();
}

// The disabled button shows the user what Cls_Cal_Click enforces through CalStepRunning. StepEnded
// has to follow each call.
void Calibration::StepStarted() { Cls_Cal->setEnabled(false); }

void Calibration::StepEnded() { Cls_Cal->setEnabled(true); }

void Calibration::Command2_Click() {
#if !KX_CAL_LINK_BUILD
  Guarded("TDR Opts", [] { ShowPromptModal(TDRFreqSettingsDialog()); });
#endif
}

void Calibration::Command3_Click() {
  Guarded("Calibration", [] { ShowPromptModal(Iso_InfoWindow()); });
}

// The close button of the window frame takes the same way as "Close", so it too is refused during
// a step, and the window is hidden and never destroyed by it.
void Calibration::closeEvent(QCloseEvent* event) {
  event->ignore();
  Cls_Cal_Click();
}

// QDialog calls this for the Escape key. Its own version would hide the window even during a
// running step.
void Calibration::reject() { Cls_Cal_Click(); }

// ---------------------------------------------------------------------------
// The frequency-plan entry.

void Calibration::Command1_Click() {
  // A plan download between two points of a running step would mix with the
  // step's sweeps and leave its standard measured over two plans.
  if (CalWindow().CalStepRunning) return;
  Guarded("Sweep Freq Set", [this] { ApplyFrequencyPlan(); });
}

namespace {
// Each point at the same frequency (or, in CW mode, time) as before.
bool SamePointGrid(const SweepPlanState& a, const SweepPlanState& b) {
  // The stop is not compared, as it follows from start, step and count. The time per point matters
  // only when both plans are in CW mode; between two swept plans a different stored time does not
  // make the grid new.
  return a.NumPoints == b.NumPoints && a.FreqStart == b.FreqStart && a.FreqStep == b.FreqStep &&
         a.CWMode == b.CWMode && (!a.CWMode || a.CWTimePerPoint == b.CWTimePerPoint);
}
}  // namespace

// Enters the typed plan in this order: read and check the boxes, ask about the calibration in
// force, save the old state, write the new plan, fit the calibration to it, set the CW mode, and
// download. Only after a successful download are the old plan's standards, memory traces and
// limits dropped and a refused calibration deleted; a failed one restores the saved state. Changes
// to the plan or the error terms therefore belong after the saved copies, and irreversible ones
// after the download.
void Calibration::ApplyFrequencyPlan() {
  SweepPlanState& plan = Plan();
  CalibrationState& cal = Cal();
  // TavrinLink's window enters a plan in every mode.
  if (!platform::kTavrinLinkBuild && Link().DemoActive) {
    // The entry is refused and the boxes return to the plan in force, so the window does not show
    // values that were not taken.
    ui::MsgBox(planentry::kDemoText, ui::vbOKOnly);
    UpdateCalFreqParameters();
    return;
  }

  // GHz is what remains when neither MHz nor kHz is selected.
  const double unit = Option1->isChecked() ? 1e6 : Option2->isChecked() ? 1e3 : 1e9;

  const auto previousCount = static_cast<int16_t>(plan.NumPoints);
  const int listIndex = PntsCombo->currentIndex();
  const int32_t newCount = sweepplan::PointCountAt(listIndex);
  std::array<bool, 4> graphIsTD{};
  for (int g = 1; g <= 4; ++g) graphIsTD[static_cast<size_t>(g - 1)] = Graphs().GraphSetup(g).Format == "TD";
  // Checked with both the new and the previous count while nothing has changed, because a graph
  // showing time domain may not allow the new one. The refusal leaves the typed values in the
  // boxes.
  if (auto refusal = sweepplan::CheckTimeDomainDisplay(newCount, previousCount, graphIsTD)) {
    sweepplan::ShowPlanMessages({*refusal});
    return;
  }

  // Every field is read and checked before anything changes: a value that
  // overflows (a start of 1e308, say) raises here, with the plan, the
  // calibration and the instrument still in agreement.
  sweepplan::PlanEntry entry;
  // The numbers go in as typed, along with the unit and the format tick; scaling them and sorting
  // out centre/span is left to NormaliseEntry.
  entry.Text1 = rt::Val(Text(Text1));
  entry.Text2 = rt::Val(Text(Text2));
  entry.CentreSpan = Check1->isChecked();
  entry.FreqUnit = unit;
  entry.PointsListIndex = listIndex;
  entry.Level = rt::Val(Text(Text6));
  // The CW switch comes after the grid, which the boxes show swept.
  entry.CW = false;
  const double freqMax = plan.FreqMax;
  sweepplan::NormalisedPlan r = sweepplan::NormaliseEntry(entry, freqMax);
  const bool cw = Check2->isChecked();
  // With CW off the box is not read at all, so text left in the disabled box cannot cause a
  // message or an error.
  const float cwTime = cw ? sweepplan::NormaliseCwTime(rt::Val(Text(Text7))) : kCwTimeOffMs;
  sweepplan::ShowPlanMessages(r.messages);
  // The entry is normalised twice when the step needs a decision: the first pass finds the
  // problem, the second applies the answer. An answer other than Yes takes fewer points, which can
  // change the list entry, so the box is set to match.
  if (r.stepQuestionAsked) {
    const sweepplan::PlanMessage q = sweepplan::StepQuestion();
    const auto choice = ui::MsgBox(q.text, q.style, q.title) == ui::vbYes
                            ? sweepplan::StepChoice::WiderSpan
                            : sweepplan::StepChoice::FewerPoints;
    r = sweepplan::NormaliseEntry(entry, freqMax, choice);
    PntsCombo->setCurrentIndex(r.PointsListIndex);
  }
  // The stop before any widening is kept because DecideKeptCal needs it next to the plan's stop,
  // which the wider span may have moved beyond what the user entered.
  const double stopAsEntered = r.stopBeforeWidening;

  // What becomes of the calibration in force, asked once the boxes have
  // been checked and corrected (the user answers for the plan that will be
  // entered, not for the text typed). The deletion waits for the download
  // (below).
  bool keep = false, deleteCal = false;
  if (cal.CalInForce()) {
    // Keeping is offered only if the CW mode stays the same. Changing the mode deletes the
    // calibration without a question here; ticking the box has already warned about it.
    if (cw == plan.CWMode) {
      keep = ui::MsgBox(planentry::kKeepQuestion, ui::vbYesNo, planentry::kKeepTitle) == ui::vbYes;
      deleteCal = !keep;
    } else {
      deleteCal = true;
    }
    if (deleteCal) Sweep().SweepRunning = false;
  }

  // A download that fails puts back what the entry changed (below).
  const auto planBefore = std::make_unique<const SweepPlanState>(plan);
  const bool interpolatedBefore = cal.CalInterpolated;
  std::unique_ptr<const ErrorTermTable> termsBefore;
  // Copied only when the calibration is kept, as that is the only path on which the terms change
  // before the download. On the other path they are not touched until DelCal, after the download
  // has succeeded.
  if (keep) termsBefore = std::make_unique<const ErrorTermTable>(cal.ErrorTerms);

  // A first assumption: a kept calibration counts as interpolated until DecideKeptCal finds that
  // it fits exactly or does not cover the new range, and both of those clear it again.
  cal.CalInterpolated = keep;
  plan.FreqUnit = unit;
  plan.TestLevel = r.TestLevel;
  repaint();
  plan.NumPoints = r.NumPoints;
  plan.FreqStart = r.grid.FreqStart;
  plan.FreqStop = r.grid.FreqStop;
  plan.FreqStep = r.grid.FreqStep;
  plan.FreqSpan = r.grid.FreqSpan;
  plan.FreqCentre = r.grid.FreqCentre;
  RewritePlanBoxes(true);

  if (cal.CalInterpolated) {
    // Decides between three treatments: return to the calibration's own plan when the new range
    // leaves it, interpolate the terms onto the new points, or use the measured terms as they are.
    const planentry::KeptCal kept = planentry::DecideKeptCal(
        cal.CalPlan, plan.FreqStart, plan.FreqStop, plan.NumPoints, stopAsEntered);
    switch (kept) {
      case planentry::KeptCal::RestoredStartOutside:
      case planentry::KeptCal::RestoredStopOutside: {
        ui::MsgBox(kept == planentry::KeptCal::RestoredStartOutside ? planentry::kStartOutsideText
                                                                    : planentry::kStopOutsideText,
                   ui::vbOKOnly);
        cal.CalInterpolated = false;
        RestoreTerms();
        // The calibration's own plan, whole: span and centre follow it.
        const int32_t n = plan.NumPoints;
        plan.FreqSpan = plan.FreqStep * (n - 1);
        // The centre is taken at a point of the grid. For 201 points, 201 / 2 - 0.5 = 100, so it
        // lies 100 steps above the start, on the middle point; for 1024 points, 511.5 is cut to
        // 511, the lower of the two middle points.
        plan.FreqCentre = plan.FreqStart + plan.FreqStep * rt::Int(n / 2.0 - 0.5);
        plan.FreqUnit = 1e6;
        Option1->setChecked(true);
        // Called explicitly because selecting MHz rewrites the boxes only if another unit was on
        // before.
        RewritePlanBoxes();
        if (const int idx = sweepplan::PointCountIndex(n); idx >= 0) PntsCombo->setCurrentIndex(idx);
        break;
      }
      case planentry::KeptCal::Interpolated:
        AllNewTerms([](int percent) { SetCalProgress(static_cast<float>(percent)); });
        break;
      case planentry::KeptCal::Exact:
        cal.CalInterpolated = false;
        RestoreTerms();
        break;
    }
  }

  SetCwTimePerPoint(cw, cwTime);
  // In CW mode every point is at the start frequency, so the step is 0. This has to wait until
  // here: the boxes and the fitting of the calibration above work with the swept step.
  if (plan.CWMode) plan.FreqStep = 0;
  // After the CW switch, so that leaving CW mode shows the step again.
  SetPanel(6, sweepplan::StepPanelText(plan.CWMode, plan.FreqStep));

  if (planentry::LevelNoteApplies(plan.TestLevel, plan.CWMode, plan.FreqStart, plan.FreqStop))
    ui::MsgBox(planentry::kLevelNoteText, ui::vbOKOnly);

  // CW mode is left out because its step is 0 and the time axis is derived from the frequency
  // grid.
  const bool timeAxisShown = sweepplan::IsTimeDomainCount(plan.NumPoints) && !plan.CWMode;
  if (timeAxisShown) {
    const sweepplan::TimeAxis t = sweepplan::TimeDomainAxis(
        {plan.FreqStart, plan.FreqStop, plan.FreqStep, plan.FreqSpan, plan.FreqCentre},
        plan.NumPoints);
    plan.TimeStart = t.TimeStart;
    plan.TimeStop = t.TimeStop;
    plan.TimeStep = t.TimeStep;
    plan.TDSpan = t.TDSpan;
    ShowTimeAxis();
  }

  // The instrument holds the new plan only once the download went through.
  Timer1(false);
  // Cleared before the download, so that a plan the instrument received only in part is not taken
  // as loaded by the steps, which test this flag.
  plan.SweepLoaded = false;
  const PlanDownload download = LoadFreqSweep();
  if (download != PlanDownload::Loaded) {
    // The download has said "No Response". The program's plan and the
    // calibration go back to what they were before the entry; the instrument
    // still holds that plan only when nothing reached it (and the CW setting
    // it was sent is the one before), else START refuses until a plan loads.
    const bool instrumentUnchanged = download == PlanDownload::NotReached &&
                                     planBefore->SweepLoaded &&
                                     plan.CWMode == planBefore->CWMode &&
                                     plan.CWTimeLoaded == planBefore->CWTimeLoaded;
    // The comparison above needs the new CW values, so it must be made before this assignment
    // replaces them. SweepLoaded is set afterwards because the saved copy brings back its old
    // value.
    plan = *planBefore;
    plan.SweepLoaded = instrumentUnchanged;
    cal.CalInterpolated = interpolatedBefore;
    if (termsBefore) cal.ErrorTerms = *termsBefore;
    InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
    Timer1(true);
    ShowPlanInForce();
    // ShowPlanInForce writes the time axis only if the restored plan has one. The failed entry has
    // already written its own, so the boxes are set back here in the other case as well.
    if (timeAxisShown) ShowTimeAxis();
    Redraw();
    return;
  }
  InterpolateFactoryCorrection(plan.FreqStart, plan.FreqStep, plan.NumPoints);
  // What belongs to the plan before: the standards measured on it, the
  // memory traces and the limit test. Kept when the entry fails.
  ResetForNewPlan(!SamePointGrid(*planBefore, plan));
  // By now the new plan is in the instrument, so a deletion can no longer leave the user with
  // neither the old plan nor its calibration.
  if (deleteCal) DelCal();
  SendYNCount();
  Timer1(true);
  SetBandwidth();
  Redraw();
  ShowLevelAndPoints();
}

// Works in two parts. The marks, memory traces and limit test are reset for every entered plan;
// measured data, limit points and per-point tables go only if the points have moved. Entering the
// same grid with another level, for example, keeps the sweep data and the limit values but
// switches the limit test off.
void Calibration::ResetForNewPlan(bool gridChanged) {
  StandardCaptions();
  ClearDoneFlags();
  // Comes after StandardCaptions, so that a non-insertable kind gets its "Short/Open" caption
  // back.
  SetCalTypeButtons();
  GraphState& graphs = Graphs();
  graphs.MemoryHasData = false;
  // With the memory gone, a display that uses it would have nothing to show, so the display mode
  // returns to plain data in the graph state, the file controls and the main window's control.
  graphs.DisplayData = "Data";
  FileControls().DisplayMode = 0;
  if (auto& h = FileControlHost()[FileControlWindow::Form1]; h.Push)
    h.Push(FileControl::DisplayMode, 0);
  if (auto& h = PlanEntryHost(); h.SelectMemoryHoldOff) h.SelectMemoryHoldOff();
  for (int g = 1; g <= 4; ++g) graphs.GraphSetup(g).MemoryValid = false;
  // TavrinLink's memory traces too.
  if constexpr (platform::kTavrinLinkBuild) RemoteShared().MemoryValid = false;
  LimitState& lim = Limits();
  lim.LimitsActive = false;
  if (auto& h = PlanEntryHost(); h.ClearShowLimits) h.ClearShowLimits();
  if (auto& h = PlanEntryHost(); h.ClearEnableLimits) h.ClearEnableLimits();
  if (!gridChanged) return;
  // The sweep's data and the limits are points of the plan before, which lie
  // at other frequencies now: they go with it, the editor's applied segments
  // too, so that neither the graphs, the markers nor a state file written
  // later show them there.
  ForgetCorrectedData(CorrectedData());
  // A fixed reference holds a value measured at a point of the plan before:
  // it reads the new data again, as a plain reference.
  for (auto& graphMarkers : Markers().MarkerTable.Items)
    for (GraphMarker& r : graphMarkers)
      if (r.State == 4) r.State = 3;
  // The limit values are stored by point, so they cannot be carried over to another grid. Each
  // graph's switch is turned off with them.
  lim.LimitData.Clear();
  for (int g = 1; g <= 4; ++g) graphs.GraphSetup(g).LimitsOn = false;
  if (lim.LimitFail) ShowCalStatus();  // no fail mark or alarm of the old test
  if (auto& h = PlanEntryHost(); h.ClearLimitLines) h.ClearLimitLines();
  // The per-point tables of an enhanced Auto Ref are of the old points; the
  // extension's length, delay and loss stand.
  Enhancement().RefPlaneMode = 0;
  if (auto& h = PlanEntryHost(); h.ResampleFixtures) h.ResampleFixtures();
}

void Calibration::ShowTimeAxis() {
#if !KX_CAL_LINK_BUILD
  const SweepPlanState& plan = Plan();
  TDR_Opts& opts = TDROptsDialog();
  opts.Text1->setText(Q(rt::Format(plan.TimeStart, "0.00")));
  opts.Text2->setText(Q(rt::Format(plan.TimeStop, "0.00")));
#endif
}

// Shows the level as it was entered into the plan, which may differ from the typed one after
// checking. A level of -5 appears as "-5.0" in the boxes and as "P1 Level: -5.0dBm" in the status
// panel.
void Calibration::ShowLevelAndPoints() {
  const SweepPlanState& plan = Plan();
  const std::string level = rt::Format(plan.TestLevel, "#0.0");
  Text6->setText(Q(level));
  if (auto& h = StateRefreshHost().EnhancePara; h.ShowTestLevel) h.ShowTestLevel(level);
  SetPanel(4, "P1 Level: " + level + "dBm");
  SetPanel(7, "Pts: " + rt::CStr(plan.NumPoints));
}

// Brings a window that already exists up to date with the plan and the kits. Form_Load cannot
// serve for this, as it would also reset the kind's buttons and the done flags.
void Calibration::ShowStateInForce() {
  const SweepPlanState& plan = Plan();
  Check2->setChecked(plan.CWMode);  // matches the mode: no CW warning
  Text7->setEnabled(plan.CWMode);
  ShowPlanInForce();
  Text4->setText(Q(CalKit().Kit1Name));
  Text5->setText(Q(CalKit().Kit2Name));
}

// Also used after a failed download, once the old plan is back. This window's CW time is written
// only in CW mode, while the enhancement window receives it in either mode.
void Calibration::ShowPlanInForce() {
  const SweepPlanState& plan = Plan();
  UpdateCalFreqParameters();
  if (plan.CWMode) Text7->setText(Q(rt::CStr(plan.CWTimePerPoint)));
  if (auto& h = CwTimingHost(); h.ShowEnhanceCwTime) h.ShowEnhanceCwTime(rt::CStr(plan.CWTimePerPoint));
  SetPanel(6, sweepplan::StepPanelText(plan.CWMode, plan.FreqStep));
  if (sweepplan::IsTimeDomainCount(plan.NumPoints) && !plan.CWMode) ShowTimeAxis();
  ShowLevelAndPoints();
}

// ---------------------------------------------------------------------------
// The window's place and showing.

void Calibration::PlaceAbove(const QWidget& b) {
  platform::controls::PlaceAbove(*this, b);
  // Remembered so that ShowCalibrationWindow places the window only once; after that it stays
  // where the user has moved it.
  placed_ = true;
}

namespace {
struct CalibrationWindowSlot {
  QPointer<Calibration> window;
};
}  // namespace

// The slot is filled only when the constructor has returned. Code that runs during construction
// must therefore not call this function, as it would find the slot empty and start building
// another window.
Calibration& CalibrationWindow() {
  QPointer<Calibration>& window = platform::ModuleState<CalibrationWindowSlot>().window;
  if (!window) window = new Calibration;
  return *window;
}

void ShowCalibrationWindow(QWidget* mainButton) {
  Calibration& c = CalibrationWindow();
  // Without a main button the window is shown where it is and remains unplaced, so a later call
  // with a button still positions it.
  if (mainButton && !c.Placed()) c.PlaceAbove(*mainButton);
  ShowPromptModal(c);
}

// True means the window was shown, and the call returns after it has been closed. False means a
// sweep was still active: it is asked to stop, and CalStepState passes the request on to the sweep
// loop.
bool ShowCalibrationFromMain(QWidget* mainButton) {
  SweepState& sweep = Sweep();
  if (!sweep.SweepIdle || sweep.SweepRunning) {
    // The sweep loop ends its pass and then shows the window.
    sweep.SweepRunning = false;
    sweep.CalStepState = true;
    return false;
  }
  ShowCalibrationWindow(mainButton);
  return true;
}
