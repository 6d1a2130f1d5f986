#include "mainwindow/Form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <cmath>
#include <filesystem>

#include "calibration/calstate.h"
#include "calibration/sweepplan.h"
#include "graph/displaycolours.h"
#include "graph/graphsettings.h"
#include "graph/graphhooks.h"
#include "graph/plotting.h"
#include "graph/redraw.h"
#include "link/DemoSelect.h"
#include "link/cwtiming.h"
#include "link/demo.h"
#include "link/link.h"
#include "link/pointreaders.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "link/tables.h"
#include "mainwindow/identity.h"
#include "mainwindow/logfile.h"
#include "mainwindow/mainstate.h"
#include "mainwindow/notices.h"
#include "mainwindow/shipped.h"
#include "platform/paths.h"
#include "platform/picturebox_qt.h"
#include "platform/ui.h"
#include "statefile/hooks.h"
#include "statefile/loadsave.h"
#include "rfmath/trace.h"
#include "sweep/sweeploops.h"
#include "sweep/sweepstate.h"

namespace {

namespace ui = platform::ui;

constexpr char kCaption[] = "KX52-86-17R ZID Idirazu";
constexpr char kBridgeDescription[] = "FT240X USB FIFO";
constexpr char kFactoryCalFile[] = "FacCal.cal";
constexpr char kFactoryCalFirmware[] = "3.0";  // first firmware holding the factory cal in flash

struct PanelSpec {
  const char* text;
  const char* tooltip;
};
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

template <class F>
void Call(const std::function<F>& service) {
  if (service) service();
}

QColor SchemeColour(OleColor colour) { return QColor::fromRgb(platform::OleToRgb(colour)); }

// The busy pointer from start-up's step 11 to its end, also on the early exits.
class BusyPointer {
 public:
  BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { Restore(); }
  void Restore() {
    if (active_) QGuiApplication::restoreOverrideCursor();
    active_ = false;
  }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  bool active_ = true;
};

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent), layout_(layout::DesignLayout()) {
  setObjectName("Form1");
  setWindowTitle(kCaption);
  BuildControls();
  BuildMenus();
  BuildStatusBar();
  const std::pair<QTimer*, const char*> timers[] = {
      {&Timer1, "Timer1"}, {&Timer2, "Timer2"}, {&Timer3, "Timer3"}, {&Timer4, "Timer4"},
      {&Timer5, "Timer5"}};
  for (auto [timer, name] : timers) timer->setObjectName(name);
  ApplyLayout();
  statefile::InstallMainWindowServices();
  InstallHooks();
}

Form1::~Form1() { RemoveHooks(); }

void Form1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("Form1Client");
  setCentralWidget(central);

  for (int i = 0; i < layout::kControlCount; ++i) {
    const layout::ControlInfo& info = layout::kControls[static_cast<size_t>(i)];
    QWidget* parent = info.frame < 0 ? central : controls_[static_cast<size_t>(info.frame)];
    QWidget* w = nullptr;
    const auto c = static_cast<layout::Control>(i);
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
  AverOff->setChecked(true);
  SmoothOff->setChecked(true);
  DisplayData->setChecked(true);
  FreeRun->setChecked(true);
  connect(AverOff, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RunHandler([this] { AverOff_Click(); });
  });
}

void Form1::BuildMenus() {
  FileMenu = menuBar()->addMenu("&File");
  FileMenu->setObjectName("FileMenu");
  Exit = FileMenu->addAction("Exit");
  Exit->setObjectName("Exit");
  connect(Exit, &QAction::triggered, this, [this] { RunHandler([this] { Exit_Click(); }); });

  ToolsMenu = menuBar()->addMenu("&Tools");
  ToolsMenu->setObjectName("ToolsMenu");
  ViewLog = ToolsMenu->addAction("View Log");
  ViewLog->setObjectName("ViewLog");
  connect(ViewLog, &QAction::triggered, this, [this] { RunHandler([this] { ViewLog_Click(); }); });
  ReStart = ToolsMenu->addAction("Re-Start Program");
  ReStart->setObjectName("ReStart");
  connect(StartMeasurement, &QPushButton::clicked, this,
          [] { RunHandler([] { StartMeasurement_Click(); }); });
  connect(StopMeasurement, &QPushButton::clicked, this,
          [] { RunHandler([] { StopMeasurement_Click(); }); });
  connect(&Timer4, &QTimer::timeout, this, [] { RunHandler([] { Timer4_Timer(); }); });
  connect(ReStart, &QAction::triggered, this, [this] { RunHandler([this] { ReStart_Click(); }); });

  HelpMenu = menuBar()->addMenu("&Help");
  HelpMenu->setObjectName("HelpMenu");
}

void Form1::BuildStatusBar() {
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  for (int i = 0; i < kPanelCount; ++i) {
    auto* label = new QLabel(kPanels[i].text, StatusBar1);
    label->setObjectName(QString("Panel%1").arg(i + 1));
    label->setToolTip(kPanels[i].tooltip);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(60);
    StatusBar1->addWidget(label, i == 2 ? 2 : 1);
    panels_[static_cast<size_t>(i)] = label;
  }
}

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
  overload.StartTimer2 = [this] { Timer2.start(5000); };
  overload.Beep = [] { QApplication::beep(); };
  InstrumentTables().OnLoadProgress = [](double percent) {
    EEPROMdata().ProgressBar1->setValue(static_cast<int>(std::lround(percent)));
  };
  GraphHost().WinScaleY = [] { return MainWin().WinScaleY; };
  StateFileHooks& files = StateFileHost();
  files.FlashProgress = [](int percent) { EEPROMdata().ProgressBar1->setValue(percent); };
  files.SetHourglass = [this](bool busy) {
    if (busy) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      ++hourglass_;
    } else if (hourglass_ > 0) {
      QGuiApplication::restoreOverrideCursor();
      --hourglass_;
    }
  };
  files.EndProgram = [] { EndProgram(); };
  files.RedrawGraphs = [](bool keepMarkers) { RedrawGraphs(keepMarkers); };
  CwTimingHost().Timer1Enabled = [this] { return Timer1.isActive(); };
  SweepHostHooks& sweep = SweepHost();
  // The START handler calls it after its loop, from inside its own handler.
  sweep.ShutDownProgram = [this] { RunHandler([this] { ShutDownProgram(); }); };
  sweep.HideUpdating = [] {
    Updating().hide();
    Updating().repaint();
  };
  sweep.HideShuttingDown = [] { ShuttingDown().hide(); };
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
  sweep.SetTriggerOptionsEnabled = [this](bool on) {
    for (QWidget* w : {static_cast<QWidget*>(FreeRun), static_cast<QWidget*>(PosTrigger),
                       static_cast<QWidget*>(NegTrigger), static_cast<QWidget*>(ManTrigger)})
      w->setEnabled(on);
  };
  TraceHost().Plot = &GraphPlotSink();
  // Until the markers land, the marker drawing only repaints the traces from
  // their pixel caches, so the data stay on screen between redraws.
  GraphEngineHooks& graph = GraphHooks();
  if (!graph.DrawMarkers) graph.DrawMarkers = [](platform::PictureBox& d) { RepaintTracesFromCache(d); };
  if (!graph.RepaintCachedTraces)
    graph.RepaintCachedTraces = [](platform::PictureBox& d) { RepaintTracesFromCache(d); };
}

void Form1::RemoveHooks() {
  MainStatusPanels() = {};
  Form1Hooks& host = Form1Host();
  host.SetTimer1Enabled = nullptr;
  host.SetTimer3Enabled = nullptr;
  host.SelectTriggerOption = nullptr;
  OverloadHost() = {};
  InstrumentTables().OnLoadProgress = nullptr;
  GraphHost().WinScaleY = nullptr;
  StateFileHooks& files = StateFileHost();
  files.FlashProgress = nullptr;
  files.SetHourglass = nullptr;
  files.EndProgram = nullptr;
  files.RedrawGraphs = nullptr;
  CwTimingHost().Timer1Enabled = nullptr;
  SweepHost() = {};  // the main window is the sweep engine's only host
  if (TraceHost().Plot == &GraphPlotSink()) TraceHost().Plot = nullptr;
  for (; hourglass_ > 0; --hourglass_) QGuiApplication::restoreOverrideCursor();
}

void Form1::SelectTriggerOption(int mode) {
  switch (mode) {
    case 0: FreeRun->setChecked(true); break;
    case 1: PosTrigger->setChecked(true); break;
    case 2: NegTrigger->setChecked(true); break;
    case 4: ManTrigger->setChecked(true); break;
    default: break;
  }
}

QLabel* Form1::Panel(int n) const {
  if (n < 1 || n > kPanelCount) return nullptr;
  return panels_[static_cast<size_t>(n - 1)];
}

void Form1::SetPanelText(int n, const QString& text) {
  if (QLabel* p = Panel(n)) p->setText(text);
}

QString Form1::PanelText(int n) const {
  const QLabel* p = Panel(n);
  return p ? p->text() : QString();
}

// ---------------------------------------------------------------- layout

void Form1::ScaleMainWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize pixels = screen ? screen->size() : QSize(1024, 768);
  ScaleMainWindow(pixels.width() * layout::kTwipsPerPixel,
                  pixels.height() * layout::kTwipsPerPixel);
}

void Form1::ScaleMainWindow(double screenWidthTwips, double screenHeightTwips) {
  const layout::ScreenFactors f = layout::ScreenFactorsOf(screenWidthTwips, screenHeightTwips);
  MainWin().WinScaleX = f.WinScaleX;
  MainWin().WinScaleY = f.WinScaleY;
  layout::ScaleLayout(layout_, f);
  ApplyLayout();
}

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

void Form1::LoadSteps() {
  MainWindowState& state = MainWin();
  LinkState& link = Link();
  const MainWindowServices& services = MainServices();
  const StateFileHooks& host = StateFileHost();

  state.SmoothingActive = false;
  Plan().FreqMax = 6.02e9;
  if (!state.SkipWindowScaling) ScaleMainWindow();
  Call(services.SetDefaultSettings);
  // As an installer would: the demo data and default kits the program ships
  // go into the data folder where they are missing.
  CopyMissingShippedFiles();

  bool demo = false;
  for (;;) {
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
    {
      const DisplayColourState& colours = DisplayColours();
      DemoSelect chooser(SchemeColour(colours.BackgroundColour), SchemeColour(colours.ButtonColour),
                         this);
      chooser.exec();
    }
    ApplyDemoSelection();
    DemoInit();
    link.InstrumentConnected = true;
  } else {
    link.DemoActive = false;
    UsbWrite(protocol::EepromRead(identity::kRecordChars, 0));
    if (UsbRead(identity::kRecordChars) != identity::kModel) {
      ui::MsgBox(
          "Wrong instrument connected. This software operates with the KX52-86-17R instrument. "
          "Aborting.",
          ui::vbOKOnly);
      UsbClose();
      EndProgram();
    }
  }

  SetPanelText(2, "USB, 4 Mb/s");
  DelayMs(500);
  UsbPurge();

  BusyPointer busy;
  Call(host.SetDefaultScheme);
  show();
  EEPROMdata().show();
  ui::DoEvents();

  InitInstrument();
  UsbWrite(protocol::Reset());
  ReadAck();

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

  // The factory calibration lives in the flash of newer instruments; it is
  // copied once. Versions compare as numbers, so "10.0" follows "3.0".
  if (!link.DemoActive && senders::FirmwareAtLeast(state.FirmwareVersion, kFactoryCalFirmware)) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::paths::DataFolder() / kFactoryCalFile, ec) &&
        services.ReadFactoryCalFromFlash)
      services.ReadFactoryCalFromFlash(true);
  }
  EEPROMdata().hide();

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

void Form1::AverOff_Click() {
  SweepState& sweep = Sweep();
  if (sweep.SweepIdle) {
    sweep.NumAverages = 1;
    ShowAveragesCount();
  } else {
    sweep.AverOffPending = true;
    Updating().show();
  }
}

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
  ShuttingDown().show();
  ShuttingDown().repaint();
  // A running sweep loop ends at its next test of SweepRunning; its START
  // handler then calls ShutDownProgram.
  if (sweep.SweepIdle) ShutDownProgram();
}

void Form1::ShutDownProgram() {
  Sweep().SweepStatusText = "Sweep Off";
  if (!Link().DemoActive) {
    UsbClose();
    // The end goes on whatever the save reports.
    try {
      Call(MainServices().SaveDefaultCal);
    } catch (const std::exception&) {
    }
  }
  WriteShutdownLogLine(PanelText(5).toStdString());
  CloseAllFiles();
  EndProgram();
}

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
    ui::MsgBox("This function is not available in demo mode.", ui::vbOKOnly);
    return;
  }
  if (ui::MsgBox("This will re-start the program and any Cal data will be lost. Continue?",
                 ui::vbYesNo, "Re-Start Program") != ui::vbYes)
    return;
  Timer1.stop();
  Timer2.stop();
  if (ui::MsgBox("Disconnect and re-connect the USB lead. Click OK when Ready", ui::vbOKCancel,
                 "Re-Start Program") != ui::vbOK) {
    Timer1.start();
    Timer2.start();
    return;
  }
  StopMeasurement_Click();
  UsbClose();
  MainWin().SkipWindowScaling = true;
  Form_Load();
}

void Form1::ViewLog_Click() {
  try {
    const std::filesystem::path path = logfile::FullName(MainWin().SerialNumber);
    std::error_code ec;
    // The shell's answer is not looked at; a missing file shows nothing.
    if (std::filesystem::exists(path, ec))
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "System Log");
  }
}
