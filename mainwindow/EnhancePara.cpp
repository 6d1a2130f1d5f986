#include "mainwindow/EnhancePara.h"

#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <array>

#include "calibration/applycal.h"
#include "state/enhancement.h"
#include "link/cwtiming.h"
#include "link/senders.h"
#include "trace/tdwindowhooks.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::SetBoxState;
using platform::controls::BoxState;
using platform::controls::Q;

namespace {

constexpr std::array<const char*, 11> kBandwidths = {
    "140kHz", "70kHz", "35kHz", "15kHz", "10kHz", "5kHz", "1kHz", "500Hz", "100Hz", "50Hz", "10Hz"};
constexpr std::array<const char*, 4> kRefPlaneUnits = {"cm", "mm", "ns", "ps"};

}  // namespace

EnhancePara::EnhancePara(QWidget* parent) : QDialog(parent) {
  setObjectName("EnhancePara");
  setWindowTitle("Enhancement Set Up");
  BuildControls();
  InstallHooks();
}

EnhancePara::~EnhancePara() { RemoveHooks(); }

void EnhancePara::BuildControls() {
  auto* top = new QVBoxLayout(this);

  Frame1 = MakeFrame(this, "Frame1", "Set Values");
  auto* values = new QGridLayout(Frame1);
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
  top->addWidget(Frame1);

  Frame2 = MakeFrame(this, "Frame2", "Ref Plane (applies to active channel)");
  auto* ref = new QGridLayout(Frame2);
  TimeInput =
      Make<QLineEdit>(Frame2, "TimeInput", "0", "Value of measurement reference plane extension");
  ListRefPlaneInput =
      Make<QComboBox>(Frame2, "ListRefPlaneInput", nullptr, "Select units of reference plane");
  for (const char* u : kRefPlaneUnits) ListRefPlaneInput->addItem(u);
  ListRefPlaneInput->setCurrentIndex(1);  // "mm"
  Option3 = Make<QRadioButton>(Frame2, "Option3", "Eff dielectric");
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
  top->addWidget(Frame2);

  Frame3 = MakeFrame(this, "Frame3", "De-embedding");
  auto* deembed = new QGridLayout(Frame3);
  Check3 = Make<QCheckBox>(Frame3, "Check3", "Convert to System Zo",
                           "Check to force impedance conversion from 50 ohms to value in box ");
  Text1 =
      Make<QLineEdit>(Frame3, "Text1", "Text1", "System impedance (real, 10 to 200) to convert to");
  Check4 = Make<QCheckBox>(Frame3, "Check4", "External Zo match",
                           "If checked, use external matching networks");
  Command2 = Make<QPushButton>(Frame3, "Command2", "Help");
  deembed->addWidget(Check3, 0, 0);
  deembed->addWidget(Text1, 0, 1);
  deembed->addWidget(Check4, 1, 0);
  deembed->addWidget(Command2, 1, 1);
  top->addWidget(Frame3);

  Frame4 = MakeFrame(this, "Frame4", "Current active channel",
                     "You can set the active channel by clicking on a marker or in the Display "
                     "set up menu");
  auto* active = new QVBoxLayout(Frame4);
  Label4 = Make<QLabel>(Frame4, "Label4", "Ch 1, measuring S11");
  active->addWidget(Label4);
  top->addWidget(Frame4);

  ApplyEnhance = Make<QPushButton>(this, "ApplyEnhance", "Apply", "Click to apply settings");
  CloseEnhance = Make<QPushButton>(this, "CloseEnhance", "Close");
  top->addWidget(ApplyEnhance);
  top->addWidget(CloseEnhance);

  // Code that sets the box runs its Click as a user's tick would.
  connect(Check5, &QCheckBox::stateChanged, this, [this](int) { Check5_Click(); });
}

// Unticking drops the per-point tables of the last enhanced Auto Ref;
// ticking alone changes nothing until the next Auto Ref.
void EnhancePara::Check5_Click() {
  if (Check5->checkState() == Qt::Unchecked) Enhancement().RefPlaneMode = 0;
}

void EnhancePara::InstallHooks() {
  StateRefreshHooks::EnhanceParaSteps& r = StateRefreshHost().EnhancePara;
  r.ShowSmoothingAndAverages = [this](const std::string& smoothing, const std::string& averages) {
    InputSmoothing->setText(Q(smoothing));
    InputAverages->setText(Q(averages));
  };
  r.SelectBandwidth = [this](int index) {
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
}

void EnhancePara::RemoveHooks() {
  StateRefreshHost().EnhancePara = {};
  FileControlHost()[FileControlWindow::EnhancePara] = {};
  TDWindowHooks().SetEnhancementErTexts = nullptr;
  ApplyCalHooks().SetTimeInputText = nullptr;
  Form1Host().SetSettlingText = nullptr;
  CwTimingHost().ShowEnhanceCwTime = nullptr;
}

EnhancePara& EnhanceParaWindow() {
  static QPointer<EnhancePara> window;
  if (!window) window = new EnhancePara;
  return *window;
}
