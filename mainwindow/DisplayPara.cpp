#include "mainwindow/DisplayPara.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <string>

#include "state/graphsettings.h"
#include "platform/runtime.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::BoxState;
using platform::controls::SetBoxState;

namespace {

constexpr const char* kParameters[] = {"S11", "S21", "S12", "S22"};
constexpr const char* kFormats[] = {
    "LogMag", "Phase", "Smith (S11, S22)", "SWR", "Group Delay", "LinMag", "Real",
    "Imag",   "TD",    "Polar linear"};
constexpr const char* kUnits[] = {"ps", "ns", "us", "U", "mU", "dB", "deg"};
constexpr const char* kLayouts[] = {"all", "one", "one-two", "three-four"};
constexpr int kSmithIndex = 2;

// The entry whose text is `text`; with none the list keeps its selection.
void SelectText(QComboBox* list, const std::string& text) {
  const int i =
      list->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) list->setCurrentIndex(i);
}

}  // namespace

DisplayPara::DisplayPara(QWidget* parent) : QDialog(parent) {
  setObjectName("DisplayPara");
  setWindowTitle("Display Set Up");
  BuildControls();
  InstallHooks();
}

DisplayPara::~DisplayPara() { RemoveHooks(); }

void DisplayPara::BuildControls() {
  auto* top = new QVBoxLayout(this);

  SelectCH = MakeFrame(this, "SelectCH", "Select ");
  auto* channels = new QHBoxLayout(SelectCH);
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "CH" + std::to_string(n) + "Select";
    const std::string caption = "CH" + std::to_string(n);
    const std::string tip = "Check to set channel " + std::to_string(n) + " parameters";
    QRadioButton* b = Make<QRadioButton>(SelectCH, name.c_str(), caption.c_str(), tip.c_str());
    CHSelect[static_cast<size_t>(n - 1)] = b;
    channels->addWidget(b);
  }
  CHSelect[0]->setChecked(true);
  top->addWidget(SelectCH);

  auto labelled = [](QGridLayout* grid, int r, const char* label, QWidget* w) {
    grid->addWidget(new QLabel(label, grid->parentWidget()), r, 0);
    grid->addWidget(w, r, 1);
  };

  SetGraph = MakeFrame(this, "SetGraph", "Parameter / Graph Type");
  auto* graph = new QGridLayout(SetGraph);
  ListParameters =
      Make<QComboBox>(SetGraph, "ListParameters", nullptr, "Select parameter to display");
  for (const char* p : kParameters) ListParameters->addItem(p);
  ListGraphType =
      Make<QComboBox>(SetGraph, "ListGraphType", nullptr, "Select graph type to display");
  for (const char* f : kFormats) ListGraphType->addItem(f);
  labelled(graph, 0, "Parameter", ListParameters);
  labelled(graph, 1, "Graph", ListGraphType);
  top->addWidget(SetGraph);

  SetScale = MakeFrame(this, "SetScale", "Vertical Axis");
  auto* scale = new QGridLayout(SetScale);
  ListUnits = Make<QComboBox>(SetScale, "ListUnits", nullptr, "Select units for vertical axis");
  for (const char* u : kUnits) ListUnits->addItem(u);
  ListRefPos = Make<QComboBox>(SetScale, "ListRefPos", nullptr,
                               "Select reference position (1 is at the top)");
  for (int k = 1; k <= 10; ++k) ListRefPos->addItem(QString::number(k));
  SensInput = Make<QLineEdit>(SetScale, "SensInput", nullptr, "Enter vertical scale value");
  REFinput = Make<QLineEdit>(SetScale, "REFinput", nullptr, "Enter reference value");
  labelled(scale, 0, "Units", ListUnits);
  labelled(scale, 1, "Ref Position", ListRefPos);
  labelled(scale, 2, "Sensitivity", SensInput);
  labelled(scale, 3, "Reference", REFinput);
  top->addWidget(SetScale);

  DisplayChannels = MakeFrame(this, "DisplayChannels", "Display Channels");
  auto* layouts = new QHBoxLayout(DisplayChannels);
  Option1 = Make<QRadioButton>(DisplayChannels, "Option1", "ALL", "Check to select all 4 channels");
  Option2 = Make<QRadioButton>(DisplayChannels, "Option2", "CH1", "Check to select single channel");
  Option3 =
      Make<QRadioButton>(DisplayChannels, "Option3", "CH1, CH2", "Check to select 2 channels");
  Option4 =
      Make<QRadioButton>(DisplayChannels, "Option4", "CH3, CH4", "Check to select 2 channels");
  for (QRadioButton* b : {Option1, Option2, Option3, Option4}) layouts->addWidget(b);
  top->addWidget(DisplayChannels);

  auto* misc = new QGridLayout;
  ActChSel = Make<QComboBox>(this, "ActChSel", nullptr, "Select channel for marker readout");
  for (int k = 1; k <= 4; ++k) ActChSel->addItem(QString::number(k));
  misc->addWidget(new QLabel("Active Channel", this), 0, 0);
  misc->addWidget(ActChSel, 0, 1);
  Check2 = Make<QCheckBox>(this, "Check2", "Convert marker readout",
                           "Enable alternative marker readouts on reflection measurements");
  Check1 = Make<QCheckBox>(this, "Check1", "Display values on graph",
                           "Select to display vertical values on left hand side of graph");
  misc->addWidget(Check2, 1, 0, 1, 2);
  misc->addWidget(Check1, 2, 0, 1, 2);
  top->addLayout(misc);

  SelectAutoscale = Make<QPushButton>(this, "SelectAutoscale", "Autoscale");
  ApplyDisplay = Make<QPushButton>(this, "ApplyDisplay", "Apply", "Click to apply settings");
  CloseDisplayPara = Make<QPushButton>(this, "CloseDisplayPara", "Close");
  for (QPushButton* b : {SelectAutoscale, ApplyDisplay, CloseDisplayPara}) top->addWidget(b);

  // The selections the dialog starts from.
  ListGraphType->setCurrentIndex(0);
  ActChSel->setCurrentIndex(0);
  ListParameters->setCurrentIndex(0);
  ListRefPos->setCurrentIndex(4);
  ListUnits->setCurrentIndex(5);
  Option2->setChecked(true);
  ApplyReadoutRule();

  connect(Check1, &QCheckBox::stateChanged, this, [this](int) { Check1_Click(); });
}

// Ticked or not, also when code sets the box.
void DisplayPara::Check1_Click() { Graphs().ShowGraphValues = Check1->checkState() == Qt::Checked; }

// The alternative readouts exist only for reflection on a linear scale.
void DisplayPara::ApplyReadoutRule() {
  const QString p = ListParameters->currentText();
  const QString f = ListGraphType->currentText();
  const bool on = (p == "S11" || p == "S22") && (f == "LinMag" || f == "Real" || f == "Imag");
  Check2->setEnabled(on);
  if (!on) Check2->setChecked(false);
}

void DisplayPara::ShowChannelDisplaySettings(int channel) {
  if (channel < 1 || channel > 4) return;
  const GraphSettings& s = Graphs().GraphSetup(channel);
  SelectText(ListUnits, s.Units);
  SelectText(ListParameters, s.Parameter);
  if (s.Format == "Smith")
    ListGraphType->setCurrentIndex(kSmithIndex);
  else
    SelectText(ListGraphType, s.Format);
  REFinput->setText(QString::fromStdString(rt::CStr(s.RefValue)));
  // A position from a file that no entry shows leaves the list as it was.
  if (s.RefPosition >= 0 && s.RefPosition < ListRefPos->count())
    ListRefPos->setCurrentIndex(s.RefPosition);
  SensInput->setText(QString::fromStdString(rt::CStr(s.Scale)));
  QRadioButton* const layout[] = {Option1, Option2, Option3, Option4};
  for (int k = 0; k < 4; ++k)
    if (Graphs().DisplayLayout == kLayouts[k]) layout[k]->setChecked(true);
  ApplyReadoutRule();
}

void DisplayPara::InstallHooks() {
  StateRefreshHooks::DisplayParaSteps& r = StateRefreshHost().DisplayPara;
  r.SelectActiveChannel = [this](int index) {
    if (index >= 0 && index < ActChSel->count()) ActChSel->setCurrentIndex(index);
  };
  r.ShowChannelDisplaySettings = [this](int channel) { ShowChannelDisplaySettings(channel); };

  FileControlHooks& files = FileControlHost()[FileControlWindow::DisplayPara];
  files.Push = [this](FileControl control, int) {
    if (control != FileControl::DisplayParaCheck1) return;
    const int16_t state = FileControls().DisplayParaCheck1;
    SetBoxState(Check1, state);
  };
  files.Pull = [this](FileControlsState& s) {
    s.DisplayParaCheck1 = BoxState(Check1);
  };
}

void DisplayPara::RemoveHooks() {
  StateRefreshHost().DisplayPara = {};
  FileControlHost()[FileControlWindow::DisplayPara] = {};
}

DisplayPara& DisplayParaWindow() {
  static QPointer<DisplayPara> window;
  if (!window) window = new DisplayPara;
  return *window;
}

void ShowChannelDisplaySettings(int channel) {
  DisplayParaWindow().ShowChannelDisplaySettings(channel);
}
