/*
 * Runs the dialog that edits the display record of one of four graphs. Fill copies a record into
 * the controls and keeps a snapshot of it; Apply checks the controls, writes them back with the
 * shared layout and active channel, and redraws. Choosing a channel refills the controls, and
 * showing the dialog does so when the snapshot no longer matches the record. Two flags, userEdit_
 * and loaded_, let the signal handlers tell a user's change from one made by code. Hooks let the
 * state file's refresh drive the same controls while the dialog exists.
 */
#include "mainwindow/DisplayPara.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "graph/plotting.h"
#include "graph/redraw.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/autoscale.h"
#include "platform/ui.h"
#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "trace/trace.h"
#include "platform/runtime.h"
#include "state/filecontrols.h"
#include "state/hooks.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::BoxState;
using platform::controls::SetBoxState;
using platform::controls::Guarded;
namespace ui = platform::ui;

namespace {

constexpr const char* kParameters[] = {"S11", "S21", "S12", "S22"};
// The captions are also the keys that UnitsSuit, PreselectedUnits and the handlers compare, and
// records store them as they stand except the Smith one, so changing a caption means changing
// those comparisons too.
constexpr const char* kFormats[] = {
    "LogMag", "Phase", "Smith (S11, S22)", "SWR", "Group Delay", "LinMag", "Real",
    "Imag",   "TD",    "Polar linear"};
constexpr const char* kUnits[] = {"ps", "ns", "us", "U", "mU", "dB", "deg"};
// Entry k belongs to radio button Option(k + 1): Apply stores the text by that index and Fill
// searches for it, so both orders must stay in step.
constexpr const char* kLayouts[] = {"all", "one", "one-two", "three-four"};
// Position of the Smith caption in kFormats. It must move with that entry, since Apply and Fill
// recognise the chart by index.
constexpr int kSmithIndex = 2;

constexpr char kTitle[] = "Display setup";

// The units a format accepts at Apply; every unit for the Smith chart.
bool UnitsSuit(const std::string& format, const std::string& units) {
  if (format == "LogMag") return units == "dB";
  if (format == "Phase") return units == "deg";
  if (format == "Group Delay") return units == "ps" || units == "ns" || units == "us";
  if (format == "Smith (S11, S22)") return true;
  // The remaining formats, SWR, LinMag, Real, Imag, TD and Polar linear, end here and take plain
  // or milli units.
  return units == "U" || units == "mU";
}

// The units a format picked by hand preselects; none for the Smith chart.
const char* PreselectedUnits(const std::string& format) {
  // Each unit returned here must also pass UnitsSuit, or picking a format and pressing Apply at
  // once would be refused.
  if (format == "LogMag") return "dB";
  if (format == "Phase") return "deg";
  if (format == "Group Delay") return "ns";
  if (format == "Smith (S11, S22)") return nullptr;
  return "U";
}

// Clears the user-edit flag while the controls are filled from a record.
class Filling {
 public:
  // The old value is saved before the flag is cleared, and the destructor puts that value back
  // rather than true. Nested fillings therefore stay quiet until the outermost ends, and an
  // exception during filling restores the flag as well.
  explicit Filling(bool& userEdit) : flag_(userEdit), was_(userEdit) { flag_ = false; }
  ~Filling() { flag_ = was_; }
  Filling(const Filling&) = delete;
  Filling& operator=(const Filling&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// The entry whose text is `text`; with none the list keeps its selection.
void SelectText(QComboBox* list, const std::string& text) {
  const int i =
      list->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // findText gives -1 for an unknown text; passing that on would empty the selection, and Apply
  // would then read an empty string.
  if (i >= 0) list->setCurrentIndex(i);
}

}  // namespace

// The order matters: the controls must exist before hooks or RestoreDisplay touch them, and
// loaded_ is set last so that the format and parameter handlers do nothing during the first fill.
DisplayPara::DisplayPara(QWidget* parent) : QDialog(parent) {
  setObjectName("DisplayPara");
  setWindowTitle("Display Set Up");
  BuildControls();
  InstallHooks();
  // The load: graph 1's record in the controls, then the handlers react.
  RestoreDisplay(1);
  // Filling has only put back the value it found, so the flag is raised explicitly once the
  // controls hold graph 1.
  userEdit_ = true;
  loaded_ = true;
}

// The installed hooks capture this, so they must be gone before the object is.
DisplayPara::~DisplayPara() { RemoveHooks(); }

// Selections are set before any signal is connected, so building the controls runs no handler and
// touches no graph record.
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
  // The list shows 1 to 10 but records hold the index 0 to 9: the entry "5" is stored as 4.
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
  // Index 4 shows position 5. Index 5 on the next line is "dB", which suits the LogMag format
  // selected above, so the starting state is consistent.
  ListRefPos->setCurrentIndex(4);
  ListUnits->setCurrentIndex(5);
  Option2->setChecked(true);
  // Called directly because the signals that would otherwise trigger it are not connected yet.
  ApplyReadoutRule();

  connect(Check1, &QCheckBox::stateChanged, this, [this](int) { Check1_Click(); });
  for (int n = 1; n <= 4; ++n)
    connect(CHSelect[static_cast<size_t>(n - 1)], &QRadioButton::toggled, this, [this, n](bool on) {
      // Changing channel emits toggled twice, once for the button going off and once for the one
      // going on; only the latter may refill the controls.
      if (on) Guarded(kTitle, [this, n] { RestoreDisplay(n); });
    });
  // currentIndexChanged fires for changes made by code too, which is why the handler has to
  // consult userEdit_.
  connect(ListGraphType, &QComboBox::currentIndexChanged, this,
          [this](int) { Guarded(kTitle, [this] { ListGraphType_Click(); }); });
  connect(ListParameters, &QComboBox::currentIndexChanged, this, [this](int) {
    if (loaded_) ApplyReadoutRule();
  });
  connect(Check2, &QCheckBox::toggled, this,
          [this](bool on) { Guarded(kTitle, [this, on] { Check2_Click(on); }); });
  connect(ApplyDisplay, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { ApplyDisplay_Click(); }); });
  connect(SelectAutoscale, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { SelectAutoscale_Click(); }); });
  connect(CloseDisplayPara, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { CloseDisplayPara_Click(); }); });
}

void DisplayPara::ListGraphType_Click() {
  if (!loaded_) return;
  // Fill selects the record's units before its format. Without this test, a LinMag record in "mU"
  // would have its units replaced by the preselected "U" as soon as the format was set.
  if (userEdit_)
    if (const char* units = PreselectedUnits(ListGraphType->currentText().toStdString()))
      SelectText(ListUnits, units);
  ApplyReadoutRule();
}

// Only a tick by the user tells what the readout will show.
void DisplayPara::Check2_Click(bool ticked) {
  // This also drops the untick that ApplyReadoutRule makes and the tick that RestoreDisplay copies
  // from the record, so neither opens a message box.
  if (!ticked || !userEdit_ || !loaded_) return;
  const QString f = ListGraphType->currentText();
  const char* notice =
      f == "LinMag" ? "Main panel marker readout will be Impedance (ohms) and Admittance (mho)"
      : f == "Real" ? "Main panel marker readout will be Resistance (ohms) and Conductance (mho)"
      : f == "Imag" ? "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)"
                    : nullptr;
  if (notice) ui::MsgBox(notice, ui::vbOKOnly, kTitle);
}

int DisplayPara::SelectedChannel() const {
  for (int n = 1; n <= 4; ++n)
    if (CHSelect[static_cast<size_t>(n - 1)]->isChecked()) return n;
  return 1;
}

// Every check comes before the first write, so a refused Apply leaves the graph records unchanged.
// The order of checks decides which message appears when several would fail.
void DisplayPara::ApplyDisplay_Click() {
  const int n = SelectedChannel();
  // Controls filled from another graph would be written into this one.
  if (shownChannel_ != n) RestoreDisplay(n);
  GraphState& g = Graphs();
  const std::string parameter = ListParameters->currentText().toStdString();
  const std::string format = ListGraphType->currentText().toStdString();
  const std::string units = ListUnits->currentText().toStdString();
  const bool smith = ListGraphType->currentIndex() == kSmithIndex;
  const bool transmission = parameter == "S21" || parameter == "S12";
  // A refusal ends Apply before anything is written.
  auto refuse = [&](const char* message, bool restore) {
    // With restore true the record's values replace the rejected edits; with false the entries
    // stay so that the user can correct them.
    ui::MsgBox(message, ui::vbOKOnly);
    if (restore) RestoreDisplay(n);
  };

  if (smith && transmission) return refuse("Smith only available with Reflection Parameter", true);
  const GraphSettings& record = g.GraphSetup(n);
  // This is a warning, not a refusal: Apply carries on after the message.
  if (g.DisplayData != "Data" && record.MemoryValid && parameter != record.MemoryParameter)
    ui::MsgBox("Warning: Parameter changed, memory trace cannot be displayed.", ui::vbOKOnly);
  if (format == "SWR" && transmission)
    return refuse("SWR only available with Reflection Parameter", true);
  if (format == "TD") {
    // Another channel already holding TD blocks it here, but channel n itself may be applied again
    // as TD.
    for (int k = 1; k <= 4; ++k)
      if (k != n && g.GraphSetup(k).Format == "TD")
        return refuse("TD only allowed on one channel", true);
    const int32_t points = Plan().NumPoints;
    // Accepted counts are the powers of two from 512 to 4096; 1000 or 8192 points are refused.
    if (points != 512 && points != 1024 && points != 2048 && points != 4096)
      return refuse("Warning: TD Only with calibration using even number of Sweep points", true);
  }
  const double scale = rt::Val(SensInput->text().toStdString());
  if (!smith && (scale <= 0 || !ScaleFitsGraph(scale)))
    return refuse("Invalid Y-axis Scale", false);
  // The reference is judged together with scale and position, so the scale has to pass first.
  const double reference = rt::Val(REFinput->text().toStdString());
  if (!smith && !ReferenceFitsGraph(reference, scale, ListRefPos->currentIndex()))
    return refuse("Invalid Reference Value", false);
  if (!UnitsSuit(format, units)) return refuse("Invalid Units Selection", false);
  // The list index is zero-based and channels count from 1. With CH1, CH2 displayed, index 2 means
  // channel 3 and is refused below.
  const int active = ActChSel->currentIndex() + 1;
  const bool shown = Option1->isChecked() || (Option2->isChecked() && active == 1) ||
                     (Option3->isChecked() && (active == 1 || active == 2)) ||
                     (Option4->isChecked() && (active == 3 || active == 4));
  if (!shown) return refuse("Active channel must be Displayed", false);

  GraphSettings& r = g.GraphSetup(n);
  r.Units = units;
  // A Smith chart draws neither: the boxes' values are kept only where the
  // graph can hold them, so what it saves loads back.
  const bool fits = ScaleFitsGraph(scale) && scale > 0 &&
                    ReferenceFitsGraph(reference, scale, ListRefPos->currentIndex());
  if (!smith || fits) {
    r.RefValue = reference;
    r.Scale = scale;
  }
  r.RefPosition = static_cast<int16_t>(ListRefPos->currentIndex());
  r.Parameter = parameter;
  // Records hold the short name "Smith" instead of the list caption; Fill translates it back
  // through kSmithIndex.
  r.Format = smith ? "Smith" : format;
  QRadioButton* const layout[] = {Option1, Option2, Option3, Option4};
  for (int k = 0; k < 4; ++k)
    if (layout[k]->isChecked()) g.DisplayLayout = kLayouts[k];
  // All four flags are cleared first so that exactly one channel ends up active.
  for (int k = 1; k <= 4; ++k) g.GraphSetup(k).ActiveChannel = false;
  g.GraphSetup(active).ActiveChannel = true;
  EnhanceParaWindow().ShowChannelRefPlane(active);
  // The readout choice belongs to the edited graph n, while DisplayOption on the next line takes
  // the active channel, which may be a different one.
  g.ConvertMarkerReadout(n) = Check2->isChecked();
  g.DisplayOption = static_cast<int16_t>(active);
  if (const auto& show = StateRefreshHost().Markers.ShowActiveChannel) show();
  // Without a fresh snapshot, the next show would see the record differ and refill the controls,
  // losing any edits made since.
  filled_ = Of(n);  // the controls are what the record now holds
  RedrawGraphs(true);
}

// Only the reference position goes into the record at once. Units, scale and reference value are
// proposals in the controls and take effect with Apply.
void DisplayPara::SelectAutoscale_Click() {
  const int n = SelectedChannel();
  GraphSettings& record = Graphs().GraphSetup(n);
  // The points the trace shows of the plan in force: the rest hold another
  // plan's values, or none, until the sweep reaches them.
  const int points = std::clamp<int>(DataPointsShown(n - 1, Plan().NumPoints), 0,
                                     graph::kChannelPoints - 1);
  // With no point to show there is nothing to scale, and record and controls stay as they are.
  if (points < 1) return;
  std::vector<double> values(static_cast<size_t>(points));
  const TraceState& t = Traces();
  // Trace points count from 1 and the vector from 0, hence the shift; points also stays below
  // kChannelPoints through the clamp above.
  for (int i = 1; i <= points; ++i) values[static_cast<size_t>(i - 1)] = t.TraceData(n, i, 1);
  const auto p = autoscale::SelectAutoscale(values, Graphs().GraphYDivisions, record.Units);
  if (!p) return;
  record.RefPosition = p->refPosition;
  ListRefPos->setCurrentIndex(p->refPosition);
  // The dialog wrote this itself: its other proposals stay unapplied edits.
  if (shownChannel_ == n) filled_.refPosition = p->refPosition;
  if (p->units != record.Units) SelectText(ListUnits, p->units);
  SensInput->setText(QString::fromStdString(p->scaleText));
  REFinput->setText(QString::fromStdString(p->refText));
}

void DisplayPara::CloseDisplayPara_Click() {
  hide();
  if (OnHide) OnHide();
}

// The close box only hides the dialog, as Close does.
void DisplayPara::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window itself, so the controls and their
  // unapplied edits survive until the next show.
  event->ignore();
  Guarded(kTitle, [this] { CloseDisplayPara_Click(); });
}

// The state file's refresh fills the controls from every graph in turn;
// shown, they belong to the selected channel again. Edits made on that
// channel stay.
void DisplayPara::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const int n = SelectedChannel();
  if (shownChannel_ != n || !(filled_ == Of(n)))
    Guarded(kTitle, [this, n] { RestoreDisplay(n); });
}

// Refills only when the record or the channel differs from the snapshot. A scale changed elsewhere
// from 10 to 5 discards pending edits; with no change they stay.
void DisplayPara::ShowChangedGraph() {
  const int n = SelectedChannel();
  if (shownChannel_ != n || !(filled_ == Of(n))) RestoreDisplay(n);
}

// The snapshot is filled by position, so the order must follow the members of Filled; swapped
// strings would still compile. The marker readout setting and active channel are not included, so
// a change to those alone causes no refill.
DisplayPara::Filled DisplayPara::Of(int channel) {
  const GraphState& g = Graphs();
  const GraphSettings& s = g.GraphSetup(channel);
  return {s.Units, s.Parameter, s.Format, g.DisplayLayout, s.RefValue, s.Scale, s.RefPosition};
}

// Ticked or not, also when code sets the box.
void DisplayPara::Check1_Click() { Graphs().ShowGraphValues = Check1->checkState() == Qt::Checked; }

// The alternative readouts exist only for reflection on a linear scale.
void DisplayPara::ApplyReadoutRule() {
  const QString p = ListParameters->currentText();
  const QString f = ListGraphType->currentText();
  const bool on = (p == "S11" || p == "S22") && (f == "LinMag" || f == "Real" || f == "Imag");
  Check2->setEnabled(on);
  // For S11 with LinMag the box stays usable; switching to S21 or LogMag disables and unticks it,
  // and Apply then stores false.
  if (!on) Check2->setChecked(false);
}

// Unlike RestoreDisplay, this leaves the marker readout box without the record's value, although
// ApplyReadoutRule may still untick it.
void DisplayPara::ShowChannelDisplaySettings(int channel) {
  if (channel < 1 || channel > 4) return;
  Filling filling(userEdit_);
  Fill(channel);
}

void DisplayPara::RestoreDisplay(int channel) {
  if (channel < 1 || channel > 4) return;
  Filling filling(userEdit_);
  Fill(channel);
  // This must follow Fill: while parameter and format are set one after the other, a passing
  // combination can make ApplyReadoutRule clear the tick. Filling is still in force, so no notice
  // appears.
  Check2->setChecked(Graphs().ConvertMarkerReadout(channel));
}

void DisplayPara::Fill(int channel) {
  shownChannel_ = channel;
  filled_ = Of(channel);
  const GraphSettings& s = Graphs().GraphSetup(channel);
  SelectText(ListUnits, s.Units);
  SelectText(ListParameters, s.Parameter);
  // The stored name matches no list caption, so a text search would leave the previous format
  // selected.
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
  // Checking one button releases the others in its frame. A layout name that matches none leaves
  // the present choice.
  for (int k = 0; k < 4; ++k)
    if (Graphs().DisplayLayout == kLayouts[k]) layout[k]->setChecked(true);
  // Needed even though the list handlers call it: they do nothing before loading ends, and an
  // unchanged selection sends no signal.
  ApplyReadoutRule();
}

void DisplayPara::InstallHooks() {
  StateRefreshHooks::DisplayParaSteps& r = StateRefreshHost().DisplayPara;
  r.SelectActiveChannel = [this](int index) {
    // The index is zero-based, and one outside the list is ignored, since setting it would leave
    // the box without a channel.
    if (index >= 0 && index < ActChSel->count()) ActChSel->setCurrentIndex(index);
  };
  r.ShowChannelDisplaySettings = [this](int channel) { ShowChannelDisplaySettings(channel); };
  r.ShowSelectedChannel = [this] { RestoreDisplay(SelectedChannel()); };

  FileControlHooks& files = FileControlHost()[FileControlWindow::DisplayPara];
  files.Push = [this](FileControl control, int) {
    // The hook receives a control identifier, and anything but this check box is left alone.
    if (control != FileControl::DisplayParaCheck1) return;
    const int16_t state = FileControls().DisplayParaCheck1;
    SetBoxState(Check1, state);
  };
  files.Pull = [this](FileControlsState& s) {
    s.DisplayParaCheck1 = BoxState(Check1);
  };
}

void DisplayPara::RemoveHooks() {
  // Assigning empty values drops the callbacks set by InstallHooks, both the refresh steps and the
  // push and pull pair.
  StateRefreshHost().DisplayPara = {};
  FileControlHost()[FileControlWindow::DisplayPara] = {};
}

DisplayPara& DisplayParaWindow() {
  // The QPointer turns null when the dialog is deleted, so the next call builds a new one instead
  // of returning a dangling reference. It is itself allocated and never freed, so no destructor
  // runs on it at program exit.
  static QPointer<DisplayPara>& window = *new QPointer<DisplayPara>;
  if (!window) window = new DisplayPara;
  return *window;
}

void ShowChannelDisplaySettings(int channel) {
  // The first call creates the dialog, hidden, and thereby installs its hooks.
  DisplayParaWindow().ShowChannelDisplaySettings(channel);
}
