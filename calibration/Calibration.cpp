#include "calibration/Calibration.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "calibration/CalStepPrompts.h"
#include "calibration/calsteps.h"
#include "calibration/enhancement.h"
#include "calibration/sweepplan.h"
#include "graph/displaycolours.h"
#include "link/cwtiming.h"
#include "link/link.h"
#include "link/senders.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "sweep/sweepstate.h"

namespace ui = platform::ui;

CalibrationHostHooks& CalibrationHost() {
  static CalibrationHostHooks hooks;
  return hooks;
}

namespace {

template <class W>
W* Make(QWidget* parent, const char* name, const QString& text = {}, const char* tip = nullptr) {
  auto* w = new W(parent);
  w->setObjectName(name);
  if constexpr (requires { w->setText(text); })
    if (!text.isEmpty()) w->setText(text);
  if (tip) w->setToolTip(QString::fromUtf8(tip));
  return w;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const char* caption) {
  auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
  f->setObjectName(name);
  return f;
}

void Enable(QWidget* w, bool on) { w->setEnabled(on); }

}  // namespace

Calibration::Calibration(QWidget* parent) : QWidget(parent) {
  setObjectName("Calibration");
  setWindowTitle(QStringLiteral("Calibration"));
  BuildControls();

  QPointer<Calibration> self(this);
  auto& w = CalWindow();
  w.SetProgress = [self](float v) {
    if (self) self->ProgressBar1->setValue(static_cast<int>(v));
  };
  w.EnhancedIsolationTicked = [self] { return self && self->Check3->isChecked(); };
  auto& hooks = CalWindowHooks();
  hooks.OneKitKindSelected = [self] { return self && self->Option7->isChecked(); };
  hooks.SelectInsertableKind = [self] {
    if (self) self->Option5->setChecked(true);
  };
  hooks.ShowKitNames = [self](const std::string& port1, const std::string& port2) {
    if (!self) return;
    self->Text4->setText(QString::fromStdString(port1));
    self->Text5->setText(QString::fromStdString(port2));
    self->repaint();
  };

  // The kind options set their buttons up when chosen, from code as well.
  for (QRadioButton* o : {Option3, Option4, Option5, Option6, Option7, Option9})
    connect(o, &QRadioButton::toggled, this, [this](bool on) {
      if (on) SetCalTypeButtons();
    });
  connect(Thru_Cal, &QPushButton::clicked, this, [this] { Thru_Cal_Click(); });
  connect(Command3, &QPushButton::clicked, this, [] { ShowPromptModal(Iso_InfoWindow()); });

  Option1->setChecked(true);
  Option4->setChecked(true);
  StandardCaptions();
}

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
  Command1 = Make<QPushButton>(Frame1, "Command1", "Apply", "Click to apply frequency plan");
  int r = 0;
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
  auto* kinds = new QButtonGroup(Frame2);
  for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9}) {
    kinds->addButton(o);
    g2->addWidget(o);
  }
  g2->addWidget(Label8);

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
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  App_Cal = Make<QPushButton>(this, "App_Cal", "Apply Cal", "Click to apply calibration");
  Cls_Cal = Make<QPushButton>(this, "Cls_Cal", "Close", "Click to exit");

  top->addWidget(Frame1, 0, 0, 3, 1);
  top->addWidget(Frame2, 0, 1);
  top->addWidget(Frame3, 1, 1);
  top->addWidget(Frame4, 0, 2);
  top->addWidget(Frame5, 1, 2);
  top->addWidget(ProgressBar1, 3, 0, 1, 3);
  top->addWidget(App_Cal, 4, 1);
  top->addWidget(Cls_Cal, 4, 2);
}

void Calibration::StandardCaptions() {
  M_Cal->setText(QStringLiteral("Load"));
  S_Cal->setText(QStringLiteral("Short"));
  O_Cal->setText(QStringLiteral("Open"));
  Iso_Cal->setText(QStringLiteral("Isolation"));
  Thru_Cal->setText(QStringLiteral("Through"));
}

void Calibration::ClearDoneFlags() {
  auto& w = CalWindow();
  w.LoadDone = w.ShortDone = w.OpenDone = w.IsoDone = w.ThruDone = false;
}

void Calibration::SetCalTypeButtons() {
  const platform::OleColor plain = DisplayColours().ButtonColour;
  MatchCal& match = MatchCalWindow();
  ShortCal& shortOpen = ShortCalWindow();
  ThruCalForm& thru = ThruCalFormWindow();
  for (QPushButton* b : {Thru_Cal, M_Cal, S_Cal, O_Cal, Iso_Cal, shortOpen.Command1,
                         shortOpen.Command2, match.Command1, match.Command2, thru.Command1})
    SetButtonBackColour(*b, plain);
  match.Command1->setText(match.NotDone1());
  match.Command2->setText(match.NotDone2());

  auto nonInsertable = [&](bool unknownThru) {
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
  CalWindow().SysZoWarningArmed = true;
}

void Calibration::SetCalButtons() {
  auto row = [&](bool iso, bool thruOn, bool reflect, bool check3Enabled, int check3,
                 bool text5) {
    Enable(Iso_Cal, iso), Enable(Thru_Cal, thruOn);
    Enable(M_Cal, reflect), Enable(S_Cal, reflect), Enable(O_Cal, reflect);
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

void Calibration::UpdateCalFreqParameters() {
  const auto& p = Plan();
  if (p.NumPoints != 0)
    if (const int idx = sweepplan::PointCountIndex(p.NumPoints); idx >= 0)
      PntsCombo->setCurrentIndex(idx);
  auto show = [&](QRadioButton* unit, const char* startStop, const char* step) {
    unit->setChecked(true);
    Text1->setText(QString::fromStdString(rt::Format(p.FreqStart / p.FreqUnit, startStop)));
    Text2->setText(QString::fromStdString(rt::Format(p.FreqStop / p.FreqUnit, startStop)));
    Text3->setText(QString::fromStdString(rt::Format(p.FreqStep / p.FreqUnit, step)));
  };
  if (p.FreqUnit == 1e9)
    show(Option8, "###0.00000", "###0.00000");
  else if (p.FreqUnit == 1e6)
    show(Option1, "###0.00000", "###0.00000");
  else if (p.FreqUnit == 1e3)
    show(Option2, "#######.00", "#######0.00");
  Check1->setChecked(false);
}

void Calibration::Thru_Cal_Click() {
  auto& w = CalWindow();
  // One step at a time: the event pump between points would let a second
  // step interleave with the running one on the instrument stream.
  if (w.CalStepRunning || w.StepInProgress) return;
  const char* title = "Through Cal";
  try {
    if (Link().DemoActive) {
      for (int v = 1; v <= 100; ++v) {
        SetCalProgress(static_cast<float>(v));
        DelayMs(5);
      }
      Thru_Cal->setText(QStringLiteral("Through *"));
      return;
    }
    if (!Plan().SweepLoaded) {
      ui::MsgBox("Set Freq Sweep First", ui::vbExclamation, title);
      return;
    }
    if (Sweep().TriggerMode != 0) {
      ui::MsgBox("Set Trigger to Free Run First", ui::vbExclamation, title);
      return;
    }
    if (w.SysZoWarningArmed && Enhancement().SysZo != 50) {
      ui::MsgBox("System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.",
                 ui::vbInformation, "Calibration");
      w.SysZoWarningArmed = false;
    }
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbCritical, title);
    return;
  }

  w.CalAbortRequested = false;
  App_Cal->setText(QStringLiteral("Abort Cal"));
  w.CalStepRunning = true;
  if (auto& h = Form1Host(); h.SetTimer1Enabled) h.SetTimer1Enabled(false);
  StepResult result = StepResult::Refused;
  try {
    ApplyCalCwTime();
    if (Option5->isChecked()) {
      result = ThruCal2();
    } else if (Option4->isChecked()) {
      result = ThruCal();
    } else if (Option6->isChecked()) {
      result = ThruCal3();
    } else if (Option7->isChecked()) {
      result = ThruCal4();
    } else if (Option9->isChecked()) {
      ThruCalForm& form = ThruCalFormWindow();
      form.BeginShowing();
      ShowPromptModal(form);
      // Closing the prompt without a completed measurement leaves the
      // through unmeasured.
      result = form.MeasuredThisShowing() ? StepResult::Completed : StepResult::Aborted;
    }
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbCritical, title);
    result = StepResult::Failed;
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbCritical, title);
    result = StepResult::Failed;
  }

  if (result != StepResult::Completed || w.CalAbortRequested) {
    Thru_Cal->setText(QStringLiteral("Through"));
    SetCalProgress(0);
  } else {
    Thru_Cal->setText(QStringLiteral("Through *"));
    SetButtonBackColour(*Thru_Cal, DisplayColours().ButtonActiveColour);
    w.ThruDone = true;
  }

  App_Cal->setText(QStringLiteral("Apply Cal"));
  w.CalAbortRequested = false;
  w.CalStepRunning = false;
  try {
    RestoreCwTime();
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbCritical, title);
  }
  if (auto& h = Form1Host(); h.SetTimer1Enabled) h.SetTimer1Enabled(true);
}

void Calibration::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (auto& h = CalibrationHost(); h.SetMainCalButtonColour)
    h.SetMainCalButtonColour(DisplayColours().ButtonColour);
  hide();
}

Calibration& CalibrationWindow() {
  static QPointer<Calibration> window;
  if (!window) window = new Calibration;
  return *window;
}
