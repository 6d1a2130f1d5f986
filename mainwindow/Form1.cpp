/*
 * Builds the program's main window and ties the other subsystems to it: controls, status panels,
 * menus, timers, start-up, restart and exit. The constructor makes the widgets, then fills global
 * hook tables with lambdas that capture the window, so the sweep engine, state files, graphs and
 * dialogs reach it without depending on its class; the destructor empties those hooks again.
 * Form_Load then runs the long start-up, which finds an instrument or enters demo mode, reads its
 * tables and identity and restores the last calibration. Sweeping itself runs in another module,
 * and the two sides meet in shared state such as SweepRunning, SweepIdle and the pending flags. A
 * handler that cannot act during a sweep therefore sets a flag or returns, and the sweep loop
 * deals with the rest.
 */
#include "mainwindow/Form1.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "calibration/CalKitForm.h"
#include "calibration/Calibration.h"
#include "state/enhancement.h"
#include "calibration/applycal.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "graph/displaycolours.h"
#include "state/graphsettings.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "graph/scaleeditor.h"
#include "link/DemoSelect.h"
#include "link/cwtiming.h"
#include "link/demo.h"
#include "link/exchange.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "graph/LabelGraphics.h"
#include "limits/LimitsSet.h"
#include "limits/NewLimitsSet.h"
#include "mainwindow/MemoryPara.h"
#include "measfiles/LoadMeas.h"
#include "measfiles/SaveMeas.h"
#include "markers/AdjMarkers.h"
#include "markers/MarkersSet.h"
#include "markers/drawing.h"
#include "markers/markers.h"
#include "markers/picking.h"
#include "mainwindow/DisplayPara.h"
#include "mainwindow/EnhancePara.h"
#include "mainwindow/programwindows.h"
#include "mainwindow/windowregistry.h"
#include "platform/formcontrols.h"
#include "mainwindow/colourscheme.h"
#include "mainwindow/graphicsoutput.h"
#include "graph/Colours.h"
#include "program/identity.h"
#include "program/logfile.h"
#include "program/mainstate.h"
#include "platform/textfile.h"
#include "mainwindow/notices.h"
#include "program/shipped.h"
#include "platform/folderlock.h"
#include "platform/paths.h"
#include "platform/formcontrols.h"
#include "platform/picturebox_qt.h"
#include "platform/closepath.h"
#include "platform/screenfit.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "state/hooks.h"
#include "statefile/faccal.h"
#include "statefile/loadsave.h"
#include "trace/TDR_Freq_settings.h"
#include "trace/TDR_Opts.h"
#include "trace/tdwindowhooks.h"
#include "trace/trace.h"
#include "state/filecontrols.h"
#include "service/ServiceWindows.h"
#include "sweep/sweeploops.h"
#include "state/sweepstate.h"

namespace {

namespace ui = platform::ui;

constexpr char kCaption[] = "KX52-86-17R ZID Idirazu";
// Start-up looks for the instrument by this USB description, so it must match the bridge's
// descriptor exactly.
constexpr char kBridgeDescription[] = "FT240X USB FIFO";

struct PanelSpec {
  const char* text;
  const char* tooltip;
};
// Entry 0 is panel 1, because SetPanelText and PanelText count from 1. The order is therefore
// fixed by the numbers used elsewhere: 3 is the calibration status, 5 the sweep status and 10 the
// temperature. With fewer entries than kPanelCount the rest would have null texts, and the
// compiler would not object.
constexpr PanelSpec kPanels[Form1::kPanelCount] = {
    {"0000", "Instrument S/N:"},
    {"USB, 500 Kb/s", "USB port, data rate"},
    {"UNCAL", "Cal Status"},
    {"P1 Level: 0dBm", "Test Signal Level"},
    {"Sweep Off", "Sweep Status"},
    {"29.9700 MHz", "Frequency sweep step size"},
    {"Pts: 201", "Number of sweep points"},
    {"BW: 10kHz", "Receiver bandwidth"},
    {"Aver: 1", "Number of averages in use"},
    {"20 degC", "Internal temperature"},
};

// Runs a hook that may not be installed. Calling an empty std::function throws
// std::bad_function_call, so start-up goes through this test for its optional steps.
template <class F>
void Call(const std::function<F>& service) {
  if (service) service();
}

// Tool tips of the sweep controls.
struct ToolTipSpec {
  layout::Control control;
  const char* tip;
};
constexpr ToolTipSpec kToolTips[] = {
    {layout::StartMeasurement, "Click to start sweep measurements"},
    {layout::StopMeasurement, "Click to stop sweep measurements"},
    {layout::AverOn, "Turn averaging on"},
    {layout::AverOff, "Turn averaging off"},
    {layout::SmoothOn, "Turn smoothing on"},
    {layout::SmoothOff, "Turn smoothing off"},
    {layout::DisplayData, "Display data only"},
    {layout::DisplayMem_Data, "Display data and memory"},
    {layout::MemoryMath, "Display result of vector math"},
    {layout::FreeRun, "Normal free running mode"},
    {layout::PosTrigger, "Sweep triggers on + edge of ext trig signal"},
    {layout::NegTrigger, "Sweep triggers on - edge of ext trig signal"},
};

// The fixed controls' font size: "Smoothing" fits its frame at design size.
constexpr int kControlsFontPixels = 9;

// Smoothing a sweep of more points than this is refused while it runs.
constexpr int32_t kMaxSmoothedSweepPoints = 2001;
// LoadSteps starts Timer1 at 10 s, so 60 ticks last about ten minutes. After that Timer1_Timer
// slows the timer to one tick a minute.
constexpr int kTimer1Ticks = 60;          // ticks at the start-up interval
constexpr int kTimer1LateIntervalMs = 60000;

void PaintButton(QPushButton& button, OleColor colour) {
  platform::controls::PaintBackColour(button, colour);
}

// A panel never narrower than its text, so the bar shares out only the room
// the texts leave.
void FitPanel(QLabel& panel) {
  // A text that needs 45 pixels still gets 60, and one that needs 110 gets 110. SetPanelText calls
  // this after each change, so the minimum also shrinks again when a shorter text follows.
  constexpr int kPanelMinWidth = 60;
  panel.setMinimumWidth(std::max(kPanelMinWidth, panel.sizeHint().width()));
}

// Whole pixels, halves to even; held inside the 16-bit range the marker
// code takes, so a drag far outside the picture stays a plain number.
int16_t Pixel(float v) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(static_cast<double>(v));
  // The clamp must come before the cast, since converting a floating value outside the range of
  // int16_t is undefined: 40000 becomes 32767. NaN would pass through the clamp unchanged, so it
  // is turned into 0 first.
  return static_cast<int16_t>(std::clamp(std::isnan(r) ? 0.0 : r, -32768.0, 32767.0));
}

void ShowNotice(QWidget& window) { ui::ShowPainted(window); }

// The busy pointer from start-up's step 11 to its end, also on the early exits.
class BusyPointer {
 public:
  // The scope sits in an optional so that Restore can end it before the object dies. The
  // destructor then finds it empty and does nothing, while an early return or an exception still
  // gives the pointer back.
  BusyPointer() { scope_.emplace(); }
  void Restore() { scope_.reset(); }

 private:
  std::optional<ui::BusyPointerScope> scope_;
};

}  // namespace

// The order matters. BuildControls fills controls_, which ApplyLayout reads; CreateWindows
// registers the windows, whose entries BuildMenus turns into menu actions; InstallWindowHooks
// comes last because it writes into the dialogs and the set-up buttons. Timer4 is named here but
// gets its handler in BuildMenus.
Form1::Form1(QWidget* parent) : QMainWindow(parent), layout_(layout::DesignLayout()) {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  // Every window the program opens fits the screen, from 1024 x 768 up, and
  // ends one way, whether by its Close button, Escape or the close box.
  platform::controls::InstallScreenFit();
  platform::controls::InstallClosePath();
  BuildControls();
  BuildStatusBar();
  const std::pair<QTimer*, const char*> timers[] = {
      {&Timer1, "Timer1"}, {&Timer2, "Timer2"}, {&Timer4, "Timer4"},
      {&Timer5, "Timer5"}};
  for (auto [timer, name] : timers) timer->setObjectName(name);
  Beep = [] { QApplication::beep(); };
  connect(&Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1_Timer(); }); });
  connect(&Timer2, &QTimer::timeout, this, [this] { RunHandler([this] { Timer2_Timer(); }); });
  Timer3.SetTimeout([this] { RunHandler([this] { Timer3_Timer(); }); });
  // Timer5 blinks the scale editor's caret; the editor connects its tick.
  UseTimer5(&Timer5);
  ApplyLayout();
  statefile::InstallMainWindowServices();
  InstallHooks();
  CreateWindows();
  BuildMenus();
  InstallWindowHooks();
}

// Hooks go in the reverse order of their installation. Most of them capture this window, and the
// hosts and dialogs they sit in can outlive it, so one left behind would call into a destroyed
// object.
Form1::~Form1() {
  RemoveWindowHooks();
  RemoveHooks();
}

// Calls each accessor once so that the dialogs exist before anything writes into them: the
// state-file refresh, the demo start-up and InstallWindowHooks all set boxes or callbacks in
// windows the user may not have opened yet. The registration at the end must precede BuildMenus,
// which reads the registry's entries.
void Form1::CreateWindows() {
  CalibrationWindow();
  EnhanceParaWindow();
  DisplayParaWindow();
  NewLimitsSetWindow();
  TDROptsDialog();
  TDRFreqSettingsDialog();
  LimitsSetWindow();
  LabelGraphicsWindow();
  MemoryParaWindow();
  SaveMeasWindow();
  LoadMeasWindow();
  MarkersSetWindow();
  AdjMarkersWindow();
  HardwareInfoWindow();  // demo start-up writes the identity into it
  RegisterProgramWindows(windows::WindowRegistry(), *this);
}

namespace {
// The "Set Parameters" buttons.
struct SetupButton {
  // Pointers to members keep the table independent of a window instance; InstallWindowHooks
  // applies them to the window it runs on.
  QPushButton* Form1::*button;
  const char* caption;
  const char* tip;
  void (Form1::*click)();
};
const SetupButton kSetupButtons[] = {
    {&Form1::SetCal, "Calibration", "Click to set calibration parameters", &Form1::SetCal_Click},
    {&Form1::SetMemory, "Memory", "Click to set memory options", &Form1::SetMemory_Click},
    {&Form1::SetEnhancement, "Enhancement", "Click to set measurement enhancement paramaters",
     &Form1::SetEnhancement_Click},
    {&Form1::SetDisplay, "Display", "Click to set display parameters", &Form1::SetDisplay_Click},
    {&Form1::Cursors, "Markers", "Click to set markers", &Form1::Cursors_Click},
    {&Form1::LimiLines, "Limit Lines", "Click to set limit lines", &Form1::LimiLines_Click},
    {&Form1::SetDomain, "TD Options", "Click to set time domain parameters",
     &Form1::SetDomain_Click},
};
}  // namespace

// Shows the active channel in the enhancement and marker dialogs. A DisplayOption outside
// 1..kChannels leaves the parameter name empty instead of indexing a channel that does not exist.
// rt::Str puts a space before a positive number, so channel 1 measuring S11 reads "Ch 1, measuring
// S11".
void ShowActiveChannel() {
  const GraphState& g = Graphs();
  const int n = g.DisplayOption;
  const std::string parameter =
      n >= 1 && n <= graph::kChannels ? g.GraphSetup(n).Parameter : std::string();
  EnhanceParaWindow().Label4->setText(
      QString::fromStdString("Ch" + rt::Str(n) + ", measuring " + parameter));
  MarkersSetWindow().ShowActiveChannel();
}

// Connects the set-up buttons and installs the callbacks through which dialogs, markers,
// calibration and state files act on this window. It needs the dialogs from CreateWindows. A hook
// added here that captures this window also needs its line in RemoveWindowHooks.
void Form1::InstallWindowHooks() {
  for (const SetupButton& b : kSetupButtons) {
    QPushButton* button = this->*b.button;
    button->setText(b.caption);
    button->setToolTip(b.tip);
    const auto click = b.click;
    connect(button, &QPushButton::clicked, this,
            [this, click] { RunHandler([this, click] { (this->*click)(); }); });
  }
  EnhanceParaWindow().OnHide = [this] {
    PaintButton(*SetEnhancement, DisplayColours().ButtonColour);
  };
  // Besides restoring the button colour this restarts Timer1, which SetDisplay_Click stopped when
  // it opened the dialog. Without it the temperature reading would stay stopped.
  DisplayParaWindow().OnHide = [this] {
    PaintButton(*SetDisplay, DisplayColours().ButtonColour);
    Timer1.start();
  };
  MemoryPara& memory = MemoryParaWindow();
  memory.OnHide = [this] { PaintButton(*SetMemory, DisplayColours().ButtonColour); };
  // Goes through SelectOption, so the data display is set and redrawn even when its button is
  // selected already.
  memory.SelectDisplayData = [this] { SelectOption(DisplayData, &Form1::DisplayData_Click); };

  InstallMarkerRecords();
  markers::InstallMarkerDrawing();
  InstallMarkerServices();
  MarkerPickHost().ShowChannelRefPlane = [](int n) { EnhanceParaWindow().ShowChannelRefPlane(n); };
  // Restores the ticked channels only. CHSelect counts from 0 and the channels from 1, hence n -
  // 1.
  MarkerPickHost().RestoreDisplay = [] {
    DisplayPara& d = DisplayParaWindow();
    for (int n = 1; n <= 4; ++n)
      if (d.CHSelect[static_cast<size_t>(n - 1)]->isChecked()) d.RestoreDisplay(n);
  };
  MarkersSetHost().SetCursorsButtonColour = [this](OleColor colour) {
    PaintButton(*Cursors, colour);
  };
  MarkersSetHost().EnableTimer1 = [this] { Timer1.start(); };
  StateRefreshHost().Markers.ShowActiveChannel = [] { ShowActiveChannel(); };

  // The sweep loop uses this hook to open the calibration window after SetCal_Click has ended a
  // sweep, since the window cannot open while the loop still runs.
  SweepHost().ShowCalibrationWindow = [this] { ShowCalibrationWindow(SetCal); };
  CalibrationHost().SetMainCalButtonColour = [this](int colour) {
    PaintButton(*SetCal, static_cast<OleColor>(colour));
  };
  ApplyCalHooks().RedrawGraphs = [] { RedrawGraphs(true); };

  TDWindowHooksState& td = TDWindowHooks();
  td.RestoreTDOptionsButton = [this] { PaintButton(*SetDomain, DisplayColours().ButtonColour); };
  td.EnableTimer1 = [this] { Timer1.start(); };
  td.RedrawGraphs = [] { RedrawGraphs(true); };

  // The time-domain dialogs lie below the state files; their refresh lands here.
  StateRefreshHooks& refresh = StateRefreshHost();
  // The option is looked up by its object name, so those names are part of the interface with the
  // state files. A name that matches no radio button changes nothing.
  refresh.TDR_Opts.SelectTDOption = [](const std::string& name) {
    if (auto* option = TDROptsDialog().findChild<QRadioButton*>(QString::fromStdString(name)))
      option->setChecked(true);
  };
  refresh.TDR_Opts.ShowKaiserOrder = [](const std::string& order) {
    TDROptsDialog().Text4->setText(QString::fromStdString(order));
  };
  refresh.TDR_Opts.ShowTermination = [](const std::string& ohms) {
    TDROptsDialog().Text3->setText(QString::fromStdString(ohms));
  };
  refresh.TDR_Opts.ShowTimeAxis = [](const std::string& start, const std::string& stop) {
    TDROptsDialog().Text1->setText(QString::fromStdString(start));
    TDROptsDialog().Text2->setText(QString::fromStdString(stop));
  };
  refresh.TDR_Freq_settings.ShowDielectric = [](const std::string& velocity,
                                                const std::string& er) {
    TDRFreqSettingsDialog().Text7->setText(QString::fromStdString(velocity));
    TDRFreqSettingsDialog().Text3->setText(QString::fromStdString(er));
  };

  FileControlHooks& controls = FileControlHost()[FileControlWindow::Form1];
  // Carries one stored setting from a state file into its control. SelectOption is used because
  // the handler must run even if the button already has the wanted state; a plain setChecked would
  // then do nothing and leave the display as it was before the load. Controls this window does not
  // own fall through to the default.
  controls.Push = [this](FileControl control, int) {
    const FileControlsState& store = FileControls();
    switch (control) {
      case FileControl::SmoothOn:
        store.SmoothOn ? SelectOption(SmoothOn, &Form1::SmoothOn_Click)
                       : SelectOption(SmoothOff, &Form1::SmoothOff_Click);
        break;
      case FileControl::AverOn:
        store.AverOn ? SelectOption(AverOn, &Form1::AverOn_Click)
                     : SelectOption(AverOff, &Form1::AverOff_Click);
        break;
      case FileControl::DisplayMode:
        // DisplayMode 1 is data with memory, 2 is memory math, and any other value falls back to
        // data alone.
        if (store.DisplayMode == 1)
          SelectOption(DisplayMem_Data, &Form1::DisplayMem_Data_Click);
        else if (store.DisplayMode == 2)
          SelectOption(MemoryMath, &Form1::MemoryMath_Click);
        else
          SelectOption(DisplayData, &Form1::DisplayData_Click);
        break;
      default:
        break;
    }
  };
  // The reverse of Push, with the same codes 1, 2 and 0 for the display mode, so a value that is
  // saved and loaded again selects the same button. Change both together.
  controls.Pull = [this](FileControlsState& store) {
    store.SmoothOn = SmoothOn->isChecked();
    store.AverOn = AverOn->isChecked();
    store.DisplayMode = DisplayMem_Data->isChecked() ? 1 : MemoryMath->isChecked() ? 2 : 0;
  };

  NewLimitsSetHost().SetLimiLinesButtonColour = [this](OleColor colour) {
    PaintButton(*LimiLines, colour);
  };
  NewLimitsSetHost().RedrawGraphs = [](bool keepMarkers) { RedrawGraphs(keepMarkers); };
  StateFileHost().Timer1Tick = [this] { Timer1_Timer(); };
  LabelGraphicsHost().PanelText = [this](int panel) { return PanelText(panel).toStdString(); };
  StateFileHost().SetDefaultScheme = [this] { SetDefaultScheme(); };
  ColoursHost().SetDefaultScheme = [this] { SetDefaultScheme(); };
}

void Form1::SetDefaultScheme() { ApplyColourScheme(windows::WindowRegistry()); }

// Undoes InstallWindowHooks. Hosts assigned {} lose every hook they hold, while those with single
// members set to null keep the others, because RemoveHooks or another module looks after them.
void Form1::RemoveWindowHooks() {
  windows::Registry& registry = windows::WindowRegistry();
  // Emptied before Clear, so that no change notice can call UpdateMenuEntries on a window that is
  // being destroyed.
  registry.Changed = nullptr;
  registry.Clear();  // its commands reach this window
  DisplayParaWindow().OnHide = nullptr;
  MemoryParaWindow().OnHide = nullptr;
  MemoryParaWindow().SelectDisplayData = nullptr;
  RemoveMarkerRecords();
  markers::RemoveMarkerDrawing();
  RemoveMarkerServices();
  MarkerPickHost() = {};
  MarkersSetHost() = {};
  StateRefreshHost().Markers = {};
  SweepHost().ShowCalibrationWindow = nullptr;
  CalibrationHost().SetMainCalButtonColour = nullptr;
  ApplyCalHooks().RedrawGraphs = nullptr;
  TDWindowHooksState& td = TDWindowHooks();
  td.RestoreTDOptionsButton = nullptr;
  EnhanceParaWindow().OnHide = nullptr;
  td.EnableTimer1 = nullptr;
  td.RedrawGraphs = nullptr;
  StateRefreshHost().TDR_Opts = {};
  StateRefreshHost().TDR_Freq_settings = {};
  FileControlHost()[FileControlWindow::Form1] = {};
  NewLimitsSetHost() = {};
  StateFileHost().Timer1Tick = nullptr;
  LabelGraphicsHost() = {};
  StateFileHost().SetDefaultScheme = nullptr;
  ColoursHost() = {};
}

// A sweep counts as active here when it is not idle or still marked as running, and then the
// trigger options are enabled again. Stop is painted as the active button at once, even though a
// running loop ends a little later. The Cal button gets its normal colour back through the
// SetMainCalButtonColour hook.
void Form1::SetCal_Click() {
  const SweepState& sweep = Sweep();
  if (!sweep.SweepIdle || sweep.SweepRunning) SetTriggerOptionsEnabled(true);
  PaintSweepButtons(false);
  PaintButton(*SetCal, DisplayColours().ButtonActiveColour);
  // During a sweep this only ends it; the loop opens the window at its end.
  ShowCalibrationFromMain(SetCal);
}

// Shared by the set-up buttons. The button keeps its active colour while the dialog is open, and
// the dialog gives it back through a hook when it hides. The window argument must be the name
// under which the registry knows the dialog; with an unknown name nothing opens.
void Form1::OpenSetupWindow(QPushButton* button, const char* window) {
  PaintButton(*button, DisplayColours().ButtonActiveColour);
  const windows::Registry& registry = windows::WindowRegistry();
  const windows::Window* w = registry.FindWindow(window);
  if (!w || !w->accessor) return;
  QWidget& dialog = w->accessor();
  registry.Open(window);
  // Placed once, as its load does, then it stays where the user puts it;
  // placed when shown, so its frame counts in its size.
  if (!dialog.property("PlacedAboveButton").toBool()) {
    platform::controls::PlaceAbove(dialog, *button);
    // The mark is a dynamic property on the dialog itself. Before it is set, property() returns an
    // invalid QVariant, whose toBool is false, so only the first opening places the window.
    dialog.setProperty("PlacedAboveButton", true);
  }
}

void Form1::SetDomain_Click() { OpenSetupWindow(SetDomain, "TDR_Opts"); }
void Form1::Cursors_Click() { OpenSetupWindow(Cursors, "MarkersSet"); }
void Form1::SetEnhancement_Click() { OpenSetupWindow(SetEnhancement, "EnhancePara"); }
void Form1::SetMemory_Click() { OpenSetupWindow(SetMemory, "MemoryPara"); }
void Form1::LimiLines_Click() { OpenSetupWindow(LimiLines, "NewLimitsSet"); }
// Timer1 rests while the display dialog is open; the dialog's OnHide hook starts it again.
void Form1::SetDisplay_Click() {
  Timer1.stop();
  OpenSetupWindow(SetDisplay, "DisplayPara");
}

// Creates the widgets in the order of the layout table, then gives the named members their
// pointers into controls_. Sizes and positions come later, from ApplyLayout.
void Form1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("Form1Client");
  setCentralWidget(central);
  // The layout table gives the controls their design sizes in twips at any
  // screen of 1024 x 768 or less; the captions fit those only in a small
  // face, which stays the same on larger screens as the layout's fonts do.
  QFont controlsFont(QStringLiteral("DejaVu Sans"));
  controlsFont.setPixelSize(kControlsFontPixels);
  central->setFont(controlsFont);

  for (int i = 0; i < layout::kControlCount; ++i) {
    const layout::ControlInfo& info = layout::kControls[static_cast<size_t>(i)];
    // The frame's widget is read from controls_ in the same pass that fills it, so a frame needs a
    // lower index in the table than the controls inside it. A negative frame number puts the
    // control straight on the central widget.
    QWidget* parent = info.frame < 0 ? central : controls_[static_cast<size_t>(info.frame)];
    QWidget* w = nullptr;
    const auto c = static_cast<layout::Control>(i);
    // A control that is not listed becomes a push button. A new frame or option must be added to
    // its case, because the static_casts below trust the widget type chosen here and do not check
    // it.
    switch (c) {
      case layout::Measurement: case layout::AveragingCtrl: case layout::SmootCtrl:
      case layout::DisplaySelect: case layout::TriggerSelect: case layout::SetParameters:
        w = new QGroupBox(info.caption, parent);
        break;
      case layout::AverOff: case layout::AverOn: case layout::SmoothOff: case layout::SmoothOn:
      case layout::DisplayData: case layout::DisplayMem_Data: case layout::MemoryMath:
      case layout::FreeRun: case layout::PosTrigger: case layout::NegTrigger:
      case layout::ManTrigger:
        w = new QRadioButton(info.caption, parent);
        break;
      case layout::PicGraph:
        // The graph picture: drawing goes to its surface, the widget only shows it.
        w = new platform::PictureBoxWidget(::PicGraph(), parent);
        w->setCursor(Qt::CrossCursor);
        break;
      default:
        w = new QPushButton(info.caption, parent);
        break;
    }
    w->setObjectName(info.name);
    controls_[static_cast<size_t>(i)] = w;
  }
  auto box = [this](layout::Control c) { return static_cast<QGroupBox*>(controls_[c]); };
  auto option = [this](layout::Control c) { return static_cast<QRadioButton*>(controls_[c]); };
  auto button = [this](layout::Control c) { return static_cast<QPushButton*>(controls_[c]); };
  Measurement = box(layout::Measurement);
  StartMeasurement = button(layout::StartMeasurement);
  StopMeasurement = button(layout::StopMeasurement);
  AveragingCtrl = box(layout::AveragingCtrl);
  AverOff = option(layout::AverOff);
  AverOn = option(layout::AverOn);
  SmootCtrl = box(layout::SmootCtrl);
  SmoothOff = option(layout::SmoothOff);
  SmoothOn = option(layout::SmoothOn);
  DisplaySelect = box(layout::DisplaySelect);
  DisplayData = option(layout::DisplayData);
  DisplayMem_Data = option(layout::DisplayMem_Data);
  MemoryMath = option(layout::MemoryMath);
  TriggerSelect = box(layout::TriggerSelect);
  FreeRun = option(layout::FreeRun);
  PosTrigger = option(layout::PosTrigger);
  NegTrigger = option(layout::NegTrigger);
  ManTrigger = option(layout::ManTrigger);
  ManTrigButton = button(layout::ManTrigButton);
  SetParameters = box(layout::SetParameters);
  SetDisplay = button(layout::SetDisplay);
  SetEnhancement = button(layout::SetEnhancement);
  SetCal = button(layout::SetCal);
  SetMemory = button(layout::SetMemory);
  SetDomain = button(layout::SetDomain);
  Cursors = button(layout::Cursors);
  LimiLines = button(layout::LimiLines);
  PicGraph = controls_[layout::PicGraph];

  // The window's own set-up buttons lie over the "Set Parameters" frame.
  for (QWidget* w : {static_cast<QWidget*>(SetDisplay), static_cast<QWidget*>(SetEnhancement),
                     static_cast<QWidget*>(SetCal), static_cast<QWidget*>(SetMemory)})
    w->raise();
  // The initial choices are made before ConnectSweepControls connects the options, so no click
  // handler runs and nothing is redrawn while the window is still being built.
  AverOff->setChecked(true);
  SmoothOff->setChecked(true);
  DisplayData->setChecked(true);
  FreeRun->setChecked(true);
  for (const ToolTipSpec& t : kToolTips) controls_[t.control]->setToolTip(t.tip);
  ConnectSweepControls();
}

// Connects the options, the manual trigger button and the picture's mouse and keyboard events.
// Start and Stop are connected in BuildMenus, the set-up buttons in InstallWindowHooks.
void Form1::ConnectSweepControls() {
  // Options run their click when they become selected, from code as well.
  const std::pair<QRadioButton*, void (Form1::*)()> options[] = {
      {AverOn, &Form1::AverOn_Click},
      {AverOff, &Form1::AverOff_Click},
      {SmoothOn, &Form1::SmoothOn_Click},
      {SmoothOff, &Form1::SmoothOff_Click},
      {DisplayData, &Form1::DisplayData_Click},
      {DisplayMem_Data, &Form1::DisplayMem_Data_Click},
      {MemoryMath, &Form1::MemoryMath_Click},
      {FreeRun, &Form1::FreeRun_Click},
      {PosTrigger, &Form1::PosTrigger_Click},
      {NegTrigger, &Form1::NegTrigger_Click},
      {ManTrigger, &Form1::ManTrigger_Click},
  };
  for (const auto& entry : options) {
    // A structured binding cannot be captured by every compiler we build with.
    const auto click = entry.second;
    connect(entry.first, &QRadioButton::toggled, this, [this, click](bool on) {
      // A change of selection emits toggled twice, once from the button that goes off and once
      // from the one that comes on. Only the second runs a click.
      if (on) RunHandler([this, click] { (this->*click)(); });
    });
  }
  connect(ManTrigButton, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ManTrigButton_Click(); }); });

  auto* picture = static_cast<platform::PictureBoxWidget*>(PicGraph);
  // The inner lambdas capture by reference, which is sound only because RunHandler finishes before
  // the event's arguments go out of scope.
  picture->MouseDown = [this](int b, int s, float x, float y) {
    RunHandler([&] { PicGraph_MouseDown(b, s, x, y); });
  };
  picture->MouseMove = [this](int b, int s, float x, float y) {
    RunHandler([&] { PicGraph_MouseMove(b, s, x, y); });
  };
  picture->MouseUp = [this](int b, int s, float x, float y) {
    RunHandler([&] { PicGraph_MouseUp(b, s, x, y); });
  };
  picture->KeyPress = [this](int k) { RunHandler([&] { PicGraph_KeyPress(k); }); };
  picture->KeyDown = [this](int k, int s) { RunHandler([&] { PicGraph_KeyDown(k, s); }); };
}

// Turns the registry's entries into menu actions. Each action takes its entry's name as object
// name, and both the find calls below and UpdateMenuEntries rely on that to get from an entry to
// its action.
void Form1::BuildMenus() {
  Files = menuBar()->addMenu("&File");
  Files->setObjectName("Files");
  ToolItems = menuBar()->addMenu("&Tools");
  ToolItems->setObjectName("ToolItems");
  Utilities = menuBar()->addMenu("&Utilities");
  Utilities->setObjectName("Utilities");
  UserHelp = menuBar()->addMenu("&Help");
  UserHelp->setObjectName("UserHelp");
  QMenu* const menus[] = {Files, ToolItems, Utilities, UserHelp};
  windows::Registry& registry = windows::WindowRegistry();
  for (const windows::Entry& e : registry.Entries()) {
    // The entry's menu value indexes the array above, so File, Tools, Utilities and Help must stay
    // in the order of that enumeration.
    QAction* action = menus[static_cast<int>(e.menu)]->addAction(QString::fromStdString(e.caption));
    action->setObjectName(QString::fromStdString(e.name));
    // Looked up when chosen: a window registered later is found.
    connect(action, &QAction::triggered, this,
            [name = e.name] { RunHandler([&name] { windows::WindowRegistry().Run(name); }); });
  }
  // findChild returns null for a name that was not registered, so a misspelt or removed entry
  // leaves its member null without any message.
  auto find = [this](const char* name) { return findChild<QAction*>(name); };
  LoadCal = find("LoadCal");
  LoadFacCal = find("LoadFacCal");
  SaveCal = find("SaveCal");
  SaveStatus = find("SaveStatus");
  SaveMeasurements = find("SaveMeasurements");
  LoadMeasFile = find("LoadMeasFile");
  CalKit = find("CalKit");
  Exit = find("Exit");
  ReStart = find("ReStart");
  ViewLog = find("ViewLog");
  Printgraphics = find("Printgraphics");
  SaveGraphics = find("SaveGraphics");
  UserLabel = find("UserLabel");
  SetColour = find("SetColour");
  UsersGuide = find("UsersGuide");
  About = find("About");
  HardwareID = find("HardwareID");
  Diagnostics = find("Diagnostics");
  SaveEEPROM = find("SaveEEPROM");
  RestoreEEPROM = find("RestoreEEPROM");
  UpdateMenuEntries();
  // Runs after the first UpdateMenuEntries and keeps the enabled states current when the registry
  // later reports a change.
  registry.Changed = [this] { UpdateMenuEntries(); };

  connect(StartMeasurement, &QPushButton::clicked, this,
          [] { RunHandler([] { StartMeasurement_Click(); }); });
  connect(StopMeasurement, &QPushButton::clicked, this,
          [] { RunHandler([] { StopMeasurement_Click(); }); });
  connect(&Timer4, &QTimer::timeout, this, [] { RunHandler([] { Timer4_Timer(); }); });
}

// Enables each action according to whether its command is available now. An entry registered after
// BuildMenus has no action here and is skipped.
void Form1::UpdateMenuEntries() {
  const windows::Registry& registry = windows::WindowRegistry();
  for (const windows::Entry& e : registry.Entries())
    if (auto* action = findChild<QAction*>(QString::fromStdString(e.name)))
      action->setEnabled(registry.Available(e));
}

void Form1::BuildStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  for (int i = 0; i < kPanelCount; ++i) {
    auto* label = new QLabel(kPanels[i].text, StatusBar1);
    label->setObjectName(QString("Panel%1").arg(i + 1));
    label->setToolTip(kPanels[i].tooltip);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FitPanel(*label);
    // The calibration status, index 2, gets stretch 2 and the others 1, so it takes a double share
    // of the spare width; texts such as "12 Term Cal (U/T)?" are the longest of the changing ones.
    StatusBar1->addWidget(label, i == 2 ? 2 : 1);
    panels_[static_cast<size_t>(i)] = label;
  }
}

// Installs the hooks that need only this window and its timers, for the link, sweep, trace, graph
// and state-file modules. RemoveHooks is the counterpart and must follow every change made here.
void Form1::InstallHooks() {
  StatusPanels& panels = MainStatusPanels();
  panels.SetText = [this](int panel, const std::string& text) {
    SetPanelText(panel, QString::fromStdString(text));
  };
  panels.Refresh = [this] { StatusBar1->repaint(); };
  Form1Hooks& host = Form1Host();
  host.SetTimer1Enabled = [this](bool on) { on ? Timer1.start() : Timer1.stop(); };
  host.SetTimer3Enabled = [this](bool on) { on ? Timer3.start() : Timer3.stop(); };
  host.SelectTriggerOption = [this](int mode) { SelectTriggerOption(mode); };
  OverloadHooks& overload = OverloadHost();
  overload.Timer2Enabled = [this] { return Timer2.isActive(); };
  // Timer2 acts as a one-shot: after 5 s its handler writes the calibration status back into panel
  // 3 and stops the timer.
  overload.StartTimer2 = [this] { Timer2.start(5000); };
  overload.Beep = [this] {
    if (Beep) Beep();
  };
  InstrumentTables().OnLoadProgress = [](double percent) {
    EEPROMdata().ProgressBar1->setValue(static_cast<int>(std::lround(percent)));
  };
  // Table reads that fail are only collected here. LoadSteps reports them once the identity has
  // been read, so a dead instrument gives one message and not one for each table.
  InstrumentTables().OnEepromShortRead = [this](const EepromReadReport& r) {
    // Implausible values take precedence over the other two causes. A framed reply that is too
    // short names its counts, for example "40 of 64 bytes"; one that was not framed is called out
    // of step, since a count would mean nothing there.
    const std::string what = !r.plausible ? "values no instrument holds"
                             : r.framed   ? rt::CStr(r.received) + " of " + rt::CStr(r.requested) +
                                              " bytes"
                                          : "reply out of step";
    shortTableReads_.push_back(r.table + " (EEPROM address " + rt::CStr(r.address) + ": " +
                               what + ")");
  };
  // Hooks that return the value are used, not copies of it, so the graphs see a later change of
  // scaling or system impedance.
  GraphHost().WinScaleY = [] { return MainWin().WinScaleY; };
  GraphHost().SysZo = [] { return Enhancement().SysZo; };
  StateFileHooks& files = StateFileHost();
  files.FlashProgress = [](int percent) { EEPROMdata().ProgressBar1->setValue(percent); };
  // Each true pushes a scope and each false pops the newest, so busy sections can nest: true,
  // true, false still leaves the busy pointer on. A false without a matching true is ignored.
  files.SetHourglass = [this](bool busy) {
    if (busy)
      hourglass_.push_back(std::make_unique<ui::BusyPointerScope>());
    else if (!hourglass_.empty())
      hourglass_.pop_back();
  };
  files.EndProgram = [] { EndProgram(); };
  files.RedrawGraphs = [](bool keepMarkers) { RedrawGraphs(keepMarkers); };
  // The kit window's boxes are filled at start-up without showing it.
  files.ShowCalKitValues = [] {
    CalKitFormWindow().ShowKits();
    CalKitFormWindow().update();
  };
  CwTimingHost().Timer1Enabled = [this] { return Timer1.isActive(); };
  SweepHostHooks& sweep = SweepHost();
  // The START handler calls it after its loop, from inside its own handler.
  sweep.ShutDownProgram = [this] { RunHandler([this] { ShutDownProgram(); }); };
  sweep.HideUpdating = [] {
    Updating().hide();
    Updating().repaint();
  };
  sweep.HideShuttingDown = [] { ShuttingDown().hide(); };
  sweep.RestartProgram = [this] { RunHandler([this] { RestartNow(); }); };
  sweep.RedrawGraphs = [](bool keepMarkers) { RedrawGraphs(keepMarkers); };
  sweep.DrawMarkers = [] {
    platform::PictureBox& d = ::PicGraph();
    d.Cls();
    if (GraphHooks().DrawMarkers) GraphHooks().DrawMarkers(d);
    d.Refresh();
  };
  sweep.SetTimer4Interval = [this](int ms) { Timer4.setInterval(ms); };
  sweep.SetTimer4Enabled = [this](bool on) { on ? Timer4.start() : Timer4.stop(); };
  sweep.AverOnSelected = [this] { return AverOn->isChecked(); };
  sweep.PaintSweepButtons = [this](bool sweeping) { PaintSweepButtons(sweeping); };
  // Without an installed MemoryHold hook the answer is false, the same as for the Off setting.
  sweep.MemoryHoldActive = [] {
    const auto& hold = GraphHooks().MemoryHold;
    return hold && hold() != MemoryHoldOption::Off;
  };
  sweep.SetTriggerOptionsEnabled = [this](bool on) { SetTriggerOptionsEnabled(on); };
  sweep.WriteLogLine = [](const std::string& text) { WriteSweepLogLine(text); };
  TraceHostHooks& trace = TraceHost();
  // This pointer also marks the trace hooks as belonging to this window; RemoveHooks compares it
  // before it clears them.
  trace.Plot = &GraphPlotSink();
  // The button itself is the smoothing state. The trace code asks it at each use, so a handler
  // only has to redraw after a change.
  trace.SmoothOn = [this] { return SmoothOn->isChecked(); };
  trace.SweepRunning = [] { return Sweep().SweepRunning; };
  trace.IFBWIndexSet = [] { return static_cast<int>(Senders().IFBWIndexSet); };
  trace.SweepStatusText = [] { return Sweep().SweepStatusText; };
  trace.SetStatusPanel = [this](int panel, const std::string& text) {
    SetPanelText(panel, QString::fromStdString(text));
    StatusBar1->repaint();
  };
  trace.LimitAlarmTimerEnabled = [this] { return Timer3.isActive(); };
  // Started only when it is not running: a restart at every failing sweep
  // would hold off its first beep for as long as sweeps keep failing.
  trace.EnableLimitAlarmTimer = [this] {
    if (!Timer3.isActive()) Timer3.start();
  };
  trace.Beep = [this] {
    if (Beep) Beep();
  };
  trace.ShowCalStatus = [] { ShowCalStatus(); };
}

// Undoes InstallHooks, and runs after RemoveWindowHooks. Some tables are emptied whole and others
// member by member, so that hooks installed by other modules stay in place.
void Form1::RemoveHooks() {
  MainStatusPanels() = {};
  Form1Hooks& host = Form1Host();
  host.SetTimer1Enabled = nullptr;
  host.SetTimer3Enabled = nullptr;
  host.SelectTriggerOption = nullptr;
  OverloadHost() = {};
  InstrumentTables().OnLoadProgress = nullptr;
  InstrumentTables().OnEepromShortRead = nullptr;
  GraphHost().WinScaleY = nullptr;
  GraphHost().SysZo = nullptr;
  StateFileHooks& files = StateFileHost();
  files.FlashProgress = nullptr;
  files.SetHourglass = nullptr;
  files.EndProgram = nullptr;
  files.RedrawGraphs = nullptr;
  files.ShowCalKitValues = nullptr;
  CwTimingHost().Timer1Enabled = nullptr;
  SweepHost() = {};  // the main window is the sweep engine's only host
  // Cleared only while the trace code still draws to the sink installed here. If another host has
  // taken over, its hooks are left alone; the caption timer below is tested in the same way.
  if (TraceHost().Plot == &GraphPlotSink()) TraceHost() = {};
  if (CaptionEditor().Timer5 == &Timer5) UseTimer5(nullptr);
  while (!hourglass_.empty()) hourglass_.pop_back();  // innermost first
}

void Form1::SetTriggerOptionsEnabled(bool on) {
  for (QRadioButton* option : {FreeRun, PosTrigger, NegTrigger, ManTrigger}) option->setEnabled(on);
}

// Shows a trigger mode without sending it to the instrument. setChecked runs the option's click
// handler, and TriggerOption_Click returns at once while selectingTrigger_ is set. The modes are
// 0, 1, 2 and 4; any other value changes no button.
void Form1::SelectTriggerOption(int mode) {
  selectingTrigger_ = true;
  // Clears the flag on every way out, an exception included. If it stayed set, the user's later
  // trigger clicks would be ignored.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{selectingTrigger_};
  switch (mode) {
    case 0: FreeRun->setChecked(true); break;
    case 1: PosTrigger->setChecked(true); break;
    case 2: NegTrigger->setChecked(true); break;
    case 4: ManTrigger->setChecked(true); break;
    default: break;
  }
}

// Panel numbers run from 1 to kPanelCount. Outside that range the result is null, so SetPanelText
// does nothing and PanelText returns an empty string.
QLabel* Form1::Panel(int n) const {
  if (n < 1 || n > kPanelCount) return nullptr;
  return panels_[static_cast<size_t>(n - 1)];
}

void Form1::SetPanelText(int n, const QString& text) {
  if (QLabel* p = Panel(n)) {
    p->setText(text);
    FitPanel(*p);
  }
}

QString Form1::PanelText(int n) const {
  const QLabel* p = Panel(n);
  return p ? p->text() : QString();
}

// ---------------------------------------------------------------- layout

void Form1::ScaleMainWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the design size of 1024 x 768 is assumed.
  const QSize pixels = screen ? screen->size() : QSize(1024, 768);
  ScaleMainWindow(pixels.width() * layout::kTwipsPerPixel,
                  pixels.height() * layout::kTwipsPerPixel);
}

// Scales layout_ itself and not a copy of the design layout, so the step belongs to the first
// start-up only; RestartNow sets SkipWindowScaling to keep a Re-Start from coming here again. The
// factors are also kept in MainWin for the graph code.
void Form1::ScaleMainWindow(double screenWidthTwips, double screenHeightTwips) {
  const layout::ScreenFactors f = layout::ScreenFactorsOf(screenWidthTwips, screenHeightTwips);
  MainWin().WinScaleX = f.WinScaleX;
  MainWin().WinScaleY = f.WinScaleY;
  layout::ScaleLayout(layout_, f);
  ApplyLayout();
}

// Left and Top are relative to the parent widget, which for a framed control is its group box and
// not the window.
void Form1::ApplyLayout() {
  resize(layout::ToPixels(layout_.window.Width), layout::ToPixels(layout_.window.Height));
  for (int i = 0; i < layout::kControlCount; ++i) {
    const layout::Geometry& g = layout_.controls[static_cast<size_t>(i)];
    controls_[static_cast<size_t>(i)]->setGeometry(layout::ToPixels(g.Left), layout::ToPixels(g.Top),
                                                   layout::ToPixels(g.Width),
                                                   layout::ToPixels(g.Height));
  }
}

// ---------------------------------------------------------------- start-up

void Form1::Form_Load() {
  RunHandler([this] { LoadSteps(); });
}

namespace {
// A start-up over a window already on screen (Re-Start) draws the graphs
// with the default settings, and again as the state file is read, before
// the saved state is whole: the screen keeps the picture it had until the
// start-up ends, and then shows the restored one.
class PictureHold {
 public:
  // Holds the picture only if it is visible. At the first start the window is not shown yet, so
  // picture_ stays null and the graphs draw normally.
  explicit PictureHold(QWidget* picture)
      : picture_(picture && picture->isVisible()
                     ? dynamic_cast<platform::PictureBoxWidget*>(picture)
                     : nullptr) {
    if (picture_) picture_->HoldPicture(true);
  }
  ~PictureHold() {
    if (picture_) picture_->HoldPicture(false);
  }
  PictureHold(const PictureHold&) = delete;
  PictureHold& operator=(const PictureHold&) = delete;

 private:
  // A QPointer turns null when the widget is destroyed, so the destructor does not touch a picture
  // that went away during start-up.
  QPointer<platform::PictureBoxWidget> picture_;
};
}  // namespace

// The start-up proper, also run again by Re-Start. It goes from local preparation (defaults,
// folder lock, shipped files) to finding the instrument or demo mode, then to reading tables and
// identity, and last to restoring the saved state. Each stage depends on the one before. The
// picture hold is declared first, so it is released last, on the early return too.
void Form1::LoadSteps() {
  MainWindowState& state = MainWin();
  LinkState& link = Link();
  const MainWindowServices& services = MainServices();
  const StateFileHooks& host = StateFileHost();
  const PictureHold hold(PicGraph);

  CreatePictureSaver();
  state.SmoothingActive = false;
  Plan().FreqMax = 6.02e9;
  if (!state.SkipWindowScaling) ScaleMainWindow();
  Call(services.SetDefaultSettings);
  // One instance a data folder: two would each save their state at Exit,
  // the last one over the other's. Re-Start keeps the lock it holds.
  {
    std::error_code ec;
    const std::filesystem::path folder = platform::paths::DataFolder();
    std::filesystem::create_directories(folder, ec);
    std::string why;
    const platform::FolderLockResult lock = platform::LockFolder(folder, &why);
    const bool taken = lock == platform::FolderLockResult::Taken;
    // Set before the message boxes below, so the answer for this start is already in place while
    // they are open. ShutDownProgram reads it and skips the save when another instance holds the
    // folder.
    state.SaveStateAtExit = !taken;
    // Refused unopened, said by its name: the start would otherwise wait on it.
    if (lock == platform::FolderLockResult::NotAFile)
      ui::MsgBox(why + "\n\nAnother Tavrin on the data folder " + folder.string() +
                     " cannot be seen while it stands there; remove it.",
                 ui::vbExclamation, "ZID Idirazu");
    if (taken) {
      if (ui::MsgBox("Another Tavrin uses the data folder " + folder.string() +
                         " and saves its state and calibration there at Exit.\n\nOK goes on "
                         "without saving this one's state at Exit; Cancel quits.",
                     ui::vbOKCancel + ui::vbExclamation, "ZID Idirazu") != ui::vbOK)
        EndProgram();
      state.SaveStateAtExit = false;
    }
  }
  // As an installer would: the demo data and default kits the program ships
  // go into the data folder where they are missing (or were cut short).
  if (const std::string failed =
          ShippedCopyMessage(CopyMissingShippedFiles(), platform::paths::DataFolder());
      !failed.empty())
    ui::MsgBox(failed, ui::vbExclamation, "ZID Idirazu");
  // Saves killed mid-way leave their temporary files; the files themselves
  // are whole (old or new).
  for (const auto& folder : {platform::paths::DataFolder(), platform::paths::SupportFolder(),
                             platform::paths::CalKitsFolder()})
    rt::RemoveStaleTemporaries(folder);

  // Asked for at the program's start, demo mode is the answer the question
  // below would have been given.
  bool demo = state.DemoRequested;
  // Runs until the bridge opens, the user chooses Ignore for demo mode, or Abort ends the program.
  // Retry simply tries UsbOpen again.
  while (!demo) {
    ui::DoEvents();
    link.InstrumentConnected = UsbOpen(kBridgeDescription) == "OK";
    if (link.InstrumentConnected) break;
    const int answer =
        ui::MsgBox("No instrument found. Check USB and power leads. Click ignore for demo mode.",
                   ui::vbAbortRetryIgnore, "ZID Idirazu");
    if (answer == ui::vbAbort) EndProgram();
    if (answer == ui::vbIgnore) {
      demo = true;
      break;
    }
  }

  if (demo) {
    ui::MsgBox("Going into demo mode.", ui::vbOKOnly);
    link.DemoActive = true;
    DemoSelect& chooser = NewDemoSelectWindow(this);
    PaintSchemeOn("DemoSelect", chooser);
    chooser.exec();
    ApplyDemoSelection();
    DemoInit();
    // In demo mode the instrument also counts as connected, so the steps that follow run the same
    // way for both.
    link.InstrumentConnected = true;
  } else {
    link.DemoActive = false;
    // Bytes still on the link (a sweep cut by an unplug, or by the Re-Start
    // itself) would be read as the model: the exchange empties the link
    // first, and only a reply that framed tells another model; one out of
    // step is asked once more, and left to the identity read when it fails
    // again.
    bool wrongModel = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      CountedReply exchange(CountedReply::Empty::kPurge);
      UsbWrite(protocol::EepromRead(identity::kRecordChars, 0));
      const ByteString model = UsbRead(identity::kRecordChars);
      // A reply that is not whole is never compared with the model. If both attempts fail,
      // wrongModel stays false and start-up goes on; an instrument that is really silent is then
      // caught by the serial number test further down.
      if (!exchange.Whole(model.size(), identity::kRecordChars)) continue;
      wrongModel = model != identity::kModel;
      break;
    }
    if (wrongModel) {
      ui::MsgBox(
          "Wrong instrument connected. This software operates with the KX52-86-17R instrument. "
          "Aborting.",
          ui::vbOKOnly);
      UsbClose();
      EndProgram();
    }
  }

  SetPanelText(2, "USB, 4 Mb/s");
  // The purge comes after the pause, so late bytes that arrive within the half second are thrown
  // away as well.
  DelayMs(500);
  UsbPurge();

  BusyPointer busy;
  Call(host.SetDefaultScheme);
  show();
  // The notice paints before the blocking table load, not after it, and
  // starts from nothing loaded (a Re-Start's bar stood at the last load's end).
  EEPROMdata().ProgressBar1->setValue(0);
  ShowNotice(EEPROMdata());
  ui::DoEvents();

  // Emptied before InitInstrument, so the messages after the identity read name only the tables
  // that failed in this start.
  shortTableReads_.clear();
  InitInstrument();
  UsbWrite(protocol::Reset());
  // Takes the answer to the reset off the link, so that the identity read that follows does not
  // begin with it.
  ReadAck();

  // All three intervals are set on every start, which also returns Timer1 to 10 s after a long run
  // had slowed it. Only Timer1 starts here; Timer2 and Timer3 wait for the overload, status and
  // limit alarm hooks.
  Timer1.setInterval(10000);
  Timer1.start();
  Timer2.setInterval(5000);
  Timer2.stop();
  Timer3.setInterval(2000);
  Timer3.stop();

  // Cleared first, so that an instrument that gives no identity after a
  // Re-Start is not logged under the serial number of the one before.
  state.SerialNumber = 0;
  ReadInstrumentIdentity(state.SerialNumber);
  ReadFirmwareVersion(state.FirmwareVersion);

  // Serial number 0 means that no identity was read. The window stays open with "No Instrument!"
  // in panel 2, and the last calibration is not restored. The notice and the busy pointer must be
  // taken down here, since the normal end is not reached.
  if (state.SerialNumber == 0) {
    ui::MsgBox("Instrument Failed to Respond", ui::vbCritical, "VNA Initialisation");
    SetPanelText(2, "No Instrument!");
    EEPROMdata().hide();
    busy.Restore();
    return;
  }
  SetPanelText(1, QString::fromStdString(state.SerialNumberText));
  SetTriggerMode();
  WriteStartLogLine(PanelText(5).toStdString());
  // A table that did not come leaves zeros (VCO bands) or nothing
  // (levelling, sensor, factory correction): sweeps and levels would be
  // wrong without a word.
  for (const std::string& table : shortTableReads_) {
    ui::MsgBox("Could not read the " + table +
                   " from the instrument. Check the USB connection and restart the program.",
               ui::vbExclamation, "VNA Initialisation");
    WriteTableReadLogLine(table);
  }
  shortTableReads_.clear();

  // The factory calibration lives in the flash of newer instruments; it is
  // copied once.
  if (statefile::FactoryCalDownloadDue() && services.ReadFactoryCalFromFlash)
    services.ReadFactoryCalFromFlash(true);
  EEPROMdata().hide();

  // Selecting a button that is selected already emits no toggled signal, so in that case the
  // handler is called directly. Either way averaging ends up off.
  if (AverOff->isChecked()) {
    AverOff_Click();
  } else {
    AverOff->setChecked(true);  // its handler runs on the change
  }

  SweepState& sweep = Sweep();
  sweep.SweepStatusText = "Sweep Off";
  SetPanelText(5, QString::fromStdString(sweep.SweepStatusText));

  Graphs().GraphsInitialised = false;
  sweep.CalStepState = false;
  CalibrationState& cal = Cal();
  // The calibration flags are cleared before RestoreLastCal, so after a Re-Start none of the
  // earlier flags can survive beside what the saved state brings in.
  cal.CalUnknownThru = false;
  cal.CalOn = false;
  cal.CalS21 = false;
  cal.CalS11 = false;
  cal.CalS11S21 = false;
  cal.Cal12Term = false;

  Call(services.RestoreLastCal);
  InitFreqLevel();
  Call(host.MarkersSetFormLoad);
  Call(host.SetDefaultScheme);
  busy.Restore();
}

// ---------------------------------------------------------------- sweep controls

void Form1::SelectOption(QRadioButton* option, void (Form1::*click)()) {
  if (option->isChecked())
    (this->*click)();
  else
    option->setChecked(true);  // its click runs on the change
}

void Form1::Redraw() { RedrawGraphs(true); }

// One of the two buttons always has the active colour: Start during a sweep, Stop otherwise.
void Form1::PaintSweepButtons(bool sweeping) {
  const DisplayColourState& c = DisplayColours();
  PaintButton(*StartMeasurement, sweeping ? c.ButtonActiveColour : c.ButtonColour);
  PaintButton(*StopMeasurement, sweeping ? c.ButtonColour : c.ButtonActiveColour);
}

// When idle, the average count takes effect at once. During a sweep NumAverages is left alone,
// because the loop is using it; the pending flag passes the request on, and the Updating notice
// stays up until the HideUpdating hook takes it down. With a setting of 1 there is nothing to wait
// for, and a message says so instead.
void Form1::AverOn_Click() {
  SweepState& sweep = Sweep();
  if (sweep.SweepIdle) {
    sweep.NumAverages = sweep.AveragesSetting;
    ShowAveragesCount();
    return;
  }
  sweep.AverChangePending = true;
  if (sweep.AveragesSetting == 1)
    ui::MsgBox("Averages currently set to 1", ui::vbExclamation, "Set Averages");
  else
    ShowNotice(Updating());
}

// Like AverOn_Click, but during a sweep it also sets AverOffPending, which tells the two requests
// apart because both set AverChangePending.
void Form1::AverOff_Click() {
  SweepState& sweep = Sweep();
  if (sweep.SweepIdle) {
    sweep.NumAverages = 1;
    ShowAveragesCount();
    return;
  }
  sweep.AverOffPending = true;
  sweep.AverChangePending = true;
  ShowNotice(Updating());
}

// While a sweep runs, 2001 points are still smoothed and 2002 are refused. A refusal moves the
// selection back to SmoothOff; an accepted request redraws under a notice, and the trace code
// finds smoothing on by asking the button.
void Form1::SmoothOn_Click() {
  MainWindowState& state = MainWin();
  const SweepState& sweep = Sweep();
  // A refusal's own redraw is still running: a second click is ignored.
  if (state.SmoothingActive && sweep.SweepRunning) return;
  if (sweep.SweepRunning && Plan().NumPoints > kMaxSmoothedSweepPoints) {
    ui::MsgBox("Using a large number of sweep points, please stop sweep first.", ui::vbOKOnly);
    // Must be set before SmoothOff is selected: that runs SmoothOff_Click and its redraw within
    // this call, and SmoothOff_Click clears the flag when the redraw is done.
    state.SmoothingActive = true;
    SelectOption(SmoothOff, &Form1::SmoothOff_Click);
    return;
  }
  // The notice is shown and events are processed first, because the redraw blocks and the notice
  // would otherwise not be seen.
  ShowNotice(Updating2());
  ui::DoEvents();
  Redraw();
  Updating2().hide();
  state.SmoothingActive = false;
}

void Form1::SmoothOff_Click() {
  Redraw();
  MainWin().SmoothingActive = false;
}

namespace {
void ResetMarkerTraceCaptions() {
  if (auto& f = MarkerServices().ResetMarkerTraceCaptions) f();
}
void EnableApplyMemoryMath(bool enabled) {
  if (auto& f = SweepControls().EnableApplyMemoryMath) f(enabled);
}
void SetDisplayData(const char* mode) { Graphs().DisplayData = mode; }
}  // namespace

// The mode is stored before Redraw, which reads it. Applying memory math is disabled, as it has a
// meaning only in the "Memory+" display.
void Form1::DisplayData_Click() {
  SetDisplayData("Data");
  ResetMarkerTraceCaptions();
  Redraw();
  EnableApplyMemoryMath(false);
}

// Needs a stored trace. Without one the user is told and the selection moves back to DisplayData,
// whose own click sets the mode and redraws.
void Form1::DisplayMem_Data_Click() {
  if (Graphs().MemoryHasData) {
    SetDisplayData("Data+");
    Redraw();
    EnableApplyMemoryMath(false);
    return;
  }
  ui::MsgBox("No Data in Memory", ui::vbExclamation, "Display Memory");
  SelectOption(DisplayData, &Form1::DisplayData_Click);
  SetDisplayData("Data");
}

// The only display mode that enables applying memory math. With an empty memory it falls back to
// DisplayData, which disables it again.
void Form1::MemoryMath_Click() {
  if (Graphs().MemoryHasData) {
    SetDisplayData("Memory+");
    ResetMarkerTraceCaptions();
    Redraw();
    EnableApplyMemoryMath(true);
    return;
  }
  ui::MsgBox("No Data in Memory", ui::vbExclamation, "Memory Math");
  SelectOption(DisplayData, &Form1::DisplayData_Click);
}

// Ignored in two cases: when SelectTriggerOption is only showing a mode, and while a sweep is not
// idle, since the instrument is then busy. The modes are those of SelectTriggerOption, where
// manual is 4 and not 3.
void Form1::TriggerOption_Click(int16_t mode) {
  SweepState& sweep = Sweep();
  if (selectingTrigger_ || !sweep.SweepIdle) return;
  sweep.TriggerModeNew = mode;
  SetTriggerMode();
}

void Form1::FreeRun_Click() { TriggerOption_Click(0); }
void Form1::PosTrigger_Click() { TriggerOption_Click(1); }
void Form1::NegTrigger_Click() { TriggerOption_Click(2); }
void Form1::ManTrigger_Click() { TriggerOption_Click(4); }

void Form1::ManTrigButton_Click() {
  // One manual trigger; the instrument does not answer it.
  if (Sweep().TriggerMode == 4 && ManTrigger->isChecked()) UsbWrite(protocol::ManualTrigger());
}

// ---------------------------------------------------------------- timers

void Form1::Timer1_Timer() {
  SweepState& sweep = Sweep();
  // During a sweep the instrument is busy with the sweep.
  if (sweep.SweepIdle) {
    SenderState& s = Senders();
    if (Link().DemoActive)
      s.InstTemperature = 35.0f;
    else
      ReadTemperature();
    SetPanelText(10, QString::fromStdString(rt::Format(s.InstTemperature, "#0.0") + " degC"));
  }
  if (sweep.Timer1Ticks < kTimer1Ticks) {
    ++sweep.Timer1Ticks;
    // The equality holds once, at tick 60, since counting stops there; the interval is therefore
    // changed a single time and not at every later tick.
    if (sweep.Timer1Ticks == kTimer1Ticks) Timer1.setInterval(kTimer1LateIntervalMs);
  }
}

// Writes the calibration status into panel 3. Later tests override earlier ones, so S11+S21 wins
// over the rest, and an unknown-thru flag without a 12-term calibration leaves the text as it was.
// An interpolated calibration gets a question mark, as in "12 Term Cal?".
void Form1::Timer2_Timer() {
  const CalibrationState& cal = Cal();
  QString text = "UNCAL";
  if (cal.CalS21) text = "S21 Cal";
  if (cal.CalS11) text = "S11 Cal";
  if (cal.CalUnknownThru) {
    if (cal.Cal12Term) text = "12 Term Cal (U/T)";
  } else if (cal.Cal12Term) {
    text = "12 Term Cal";
  }
  if (cal.CalS11S21) text = "S11+S21 Cal";
  if (cal.CalInterpolated) text += "?";
  SetPanelText(3, text);
  StatusBar1->repaint();
  Timer2.stop();
}

// The limit alarm sounds only while a sweep runs; between sweeps the timer may go on ticking
// silently.
void Form1::Timer3_Timer() {
  if (Sweep().SweepRunning && Beep) Beep();
}

// ---------------------------------------------------------------- graph picture

void Form1::PicGraph_MouseDown(int button, int, float x, float y) {
  // A press on the picture ends an open caption edit, which stores its text.
  EndCaptionEdit();
  const MarkerServiceHooks& markers = MarkerServices();
  if (button == 1) {
    if (markers.PickGraphItem) markers.PickGraphItem(Pixel(x), Pixel(y));
  } else if (button == 2) {
    if (markers.UpdateTraceMarkersForm && markers.UpdateTraceMarkersForm(x, y)) return;
    EditScaleOnGraph(x, y);
    DisplayParaWindow().ShowChangedGraph();
  }
}

void Form1::PicGraph_MouseMove(int, int, float x, float y) {
  if (auto& f = MarkerServices().DragGraphItem) f(Pixel(x), Pixel(y));
}

// Only the release of button 1 ends a drag, because only that button starts one.
void Form1::PicGraph_MouseUp(int button, int, float, float) {
  if (button != 1) return;
  if (auto& f = MarkerServices().EndGraphDrag) f();
}

// The scale editor polls the keys while it is open; they do nothing else.
void Form1::PicGraph_KeyPress(int keyAscii) { EditKeyAscii(keyAscii); }
void Form1::PicGraph_KeyDown(int keyCode, int) { EditKeyCode(keyCode); }

// ---------------------------------------------------------------- ending

void Form1::Exit_Click() {
  Timer1.stop();
  if (ui::MsgBox("Close Program and Exit?", ui::vbYesNo, "ZID Idirazu Exit") != ui::vbYes) {
    Timer1.start();
    return;
  }
  SweepState& sweep = Sweep();
  sweep.SweepRunning = false;
  sweep.ShutdownRequested = true;
  Updating().hide();
  ShowNotice(ShuttingDown());
  // A running sweep loop ends at its next test of SweepRunning; its START
  // handler then calls ShutDownProgram.
  if (sweep.SweepIdle) ShutDownProgram();
}

// Reached directly from Exit_Click or, after a running sweep, from the START handler. In demo mode
// neither the link is closed nor the state saved. The log line must be written before
// CloseAllFiles, and EndProgram comes last because it does not return.
void Form1::ShutDownProgram() {
  Sweep().SweepStatusText = "Sweep Off";
  if (!Link().DemoActive) {
    UsbClose();
    if (MainWin().SaveStateAtExit) SaveStateAtExit();
  }
  WriteShutdownLogLine(PanelText(5).toStdString());
  CloseAllFiles();
  EndProgram();
}

// A save that fails says why and lets the user save elsewhere or quit
// anyway; either way the end then goes on.
void Form1::SaveStateAtExit() {
  const MainWindowServices& services = MainServices();
  if (!services.SaveDefaultCal) return;
  for (;;) {
    std::string why;
    try {
      services.SaveDefaultCal();
      return;
    } catch (const std::exception& e) {
      why = e.what();
    }
    const std::string question = "The state and calibration could not be saved: " + why +
                                 ".\n\nSave them to another file? (No quits without saving.)";
    if (ui::MsgBox(question, ui::vbYesNo + ui::vbExclamation, "ZID Idirazu Exit") != ui::vbYes)
      return;
    // If the save elsewhere does not succeed, for instance when it is cancelled, the loop tries
    // the default save once more and asks again if that fails too. It ends with a successful save
    // or with No.
    if (services.SaveCalElsewhere && services.SaveCalElsewhere()) return;
  }
}

// Closing by the window's close box, unlike Exit, does not save the state, so the user is warned
// first; demo mode asks nothing. The function returns only to refuse, with false, since EndProgram
// does not come back.
bool Form1::Form_QueryUnload() {
  if (!Link().DemoActive &&
      ui::MsgBox("This will exit the program without saving the current calibration. Continue? ",
                 ui::vbYesNo) != ui::vbYes)
    return false;
  CloseAllFiles();
  UsbClose();
  EndProgram();
}

void Form1::closeEvent(QCloseEvent* event) {
  // Starts as true and becomes false only when Form_QueryUnload returns its refusal. If the
  // handler is left because the program is ending, the close is accepted.
  bool allowed = true;
  RunHandler([&] { allowed = Form_QueryUnload(); });
  if (allowed) {
    event->accept();
  } else {
    event->ignore();
  }
}

void Form1::ReStart_Click() {
  if (Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode, ui::vbOKOnly);
    return;
  }
  if (ui::MsgBox("This will re-start the program and any Cal data will be lost. Continue?",
                 ui::vbYesNo, "Re-Start Program") != ui::vbYes)
    return;
  // Timer1 reads the temperature over the link, so it must not tick while the lead is unplugged.
  // On Cancel both timers start again; for Timer2 that means one more status update, after which
  // it stops itself.
  Timer1.stop();
  Timer2.stop();
  if (ui::MsgBox("Disconnect and re-connect the USB lead. Click OK when Ready", ui::vbOKCancel,
                 "Re-Start Program") != ui::vbOK) {
    Timer1.start();
    Timer2.start();
    return;
  }
  // Asks the sweep to stop before the test below. A loop still on the stack then has a reason to
  // return, and its START handler reaches RestartNow through the RestartProgram hook.
  StopMeasurement_Click();
  // The start-up cannot run under a sweep loop still on the stack: it would
  // reopen the link the loop reads and reset the state the loop writes, and
  // the loop would put its sweep back under the restored plan. The START
  // handler runs it once its loop has returned, as for the Calibration
  // button.
  if (sweeploops::LoopOnStack()) {
    Sweep().RestartRequested = true;
    return;
  }
  RestartNow();
}

// Runs the whole start-up again in the same window, with the controls and hooks it already has.
// The link is closed first because LoadSteps opens it anew, and scaling is skipped because layout_
// already holds scaled sizes.
void Form1::RestartNow() {
  UsbClose();
  MainWin().SkipWindowScaling = true;
  Form_Load();
}

void Form1::ViewLog_Click() {
  try {
    // The log file's name depends on the serial number, so this opens the log of the instrument
    // read at the last start-up.
    const std::filesystem::path path = logfile::FullName(MainWin().SerialNumber);
    std::error_code ec;
    // A missing file shows nothing; a desktop without a program for text
    // files at least tells where the log is.
    if (std::filesystem::exists(path, ec))
      ui::OpenDocumentOrSayWhere(path.string(), "text files", "log file", "System Log");
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "System Log");
  }
}
