#include "service/ServiceWindows.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "link/exchange.h"
#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/ui.h"
#include "program/identity.h"
#include "program/mainstate.h"
#include "service/calterms.h"
#include "service/eeprom.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::ShowModal;

namespace {

constexpr char kNotInDemo[] = "This function is not available in demo mode.";
constexpr char kUnexpected[] = "Unexpected error. Aborting.";

void Timer1(bool on) {
  if (const auto& set = Form1Host().SetTimer1Enabled) set(on);
}


bool Confirmed(const std::string& question) {
  return ui::MsgBox(question, ui::vbYesNo + ui::vbQuestion) == ui::vbYes;
}

ui::FileDialogOptions ServiceFileOptions(const char* filter) {
  ui::FileDialogOptions o;
  o.filter = filter;
  o.filterIndex = 2;
  o.overwritePrompt = true;
  return o;
}

// The service files' dialog starts in the data folder, which is also made
// current.
ui::FileDialogOptions DataFileOptions() {
  auto o = ServiceFileOptions("All Files (*.*)|*.*|data_files(*.dat)|*.dat|");
  std::error_code ec;
  std::filesystem::current_path(platform::paths::DataFolder(), ec);
  o.initialDir = platform::paths::DataFolderText();
  return o;
}

constexpr char kBakFilter[] = "All Files (*.*)|*.*|bak_files(*.bak)|*.bak|";

// The information lines are "label", one or two tabs, "value": the labels
// differ in width, so the tab stop is chosen to bring every value into one
// column in the box's font (the smallest distance that does).
void AlignInfoColumns(QPlainTextEdit& box) {
  const QFontMetricsF metrics(box.font());
  struct Line {
    double labelWidth;
    int tabs;
  };
  std::vector<Line> lines;
  for (const QString& line : box.toPlainText().split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab < 0) continue;
    qsizetype end = tab;
    while (end < line.size() && line[end] == '\t') ++end;
    lines.push_back({metrics.horizontalAdvance(line.left(tab)), static_cast<int>(end - tab)});
  }
  if (lines.empty()) return;
  const double widest = std::max_element(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
                          return a.labelWidth < b.labelWidth;
                        })->labelWidth;
  for (int T = 8; T <= static_cast<int>(widest) + 8; ++T) {
    auto column = [T](const Line& l) { return (static_cast<int>(l.labelWidth) / T + l.tabs) * T; };
    const int first = column(lines.front());
    if (std::all_of(lines.begin(), lines.end(), [&](const Line& l) { return column(l) == first; })) {
      box.setTabStopDistance(T);
      return;
    }
  }
}

void ShowInfoText(QPlainTextEdit& box, const QString& text) {
  box.setPlainText(text);
  AlignInfoColumns(box);
}

}  // namespace

// ---------------------------------------------------------------------------
// HardwareInfo

HardwareInfo::HardwareInfo(QWidget* parent) : QDialog(parent) {
  setObjectName("HardwareInfo");
  setWindowTitle("Hardware Information");
  Text1 = Make<QPlainTextEdit>(this, "Text1");
  Text1->setPlainText(
      "This window will display hardware information after the Refresh button is pressed");
  Command1 = Make<QPushButton>(this, "Command1", "Close");
  Command2 = Make<QPushButton>(this, "Command2", "Refresh");
  Command2->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Command2);
  buttons->addWidget(Command1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text1);
  layout->addLayout(buttons);
  resize(460, 300);
  connect(Command1, &QPushButton::clicked, this, [this] { hide(); });
  connect(Command2, &QPushButton::clicked, this, [this] {
    Guarded("Hardware Info", [this] {
      // The window stays open while sweeps run; its reads would take the
      // sweep's point records as identity and break the sweep off.
      if (!Sweep().SweepIdle) {
        ui::MsgBox("Stop Sweep First", ui::vbExclamation, "VNA Hardware Info");
        return;
      }
      LoadHardwareInfo();
    });
  });
  MainServices().SetHardwareInfoText = [this](const std::string& text) {
    ShowInfoText(*Text1, QString::fromLatin1(text));
  };
}

HardwareInfo::~HardwareInfo() { MainServices().SetHardwareInfoText = nullptr; }

void HardwareInfo::LoadHardwareInfo() {
  if (Link().DemoActive) return;
  CheckInstrument();
  Timer1(false);
  // The records and the version are counted replies: a stream that did not
  // frame (a byte inserted or lost, a recovery) would show shifted bytes as
  // the model and serial number. Each is checked before the presence probe
  // that follows it can empty the link.
  // Temperature polling must not stop for good over one failed read.
  auto noResponse = [] {
    ui::MsgBox("No Response", ui::vbCritical, "Hardware Info");
    Timer1(true);
  };
  CountedReply exchange;
  identity::Records records;
  for (int k = 1; k <= identity::kRecords; ++k) {
    if (k > 1) exchange.Restart();
    UsbWrite(protocol::EepromRead(identity::kRecordChars, identity::kRecordChars * (k - 1)));
    records[static_cast<size_t>(k - 1)] = UsbRead(identity::kRecordChars);
    const bool framed = exchange.Framed();
    CheckInstrument();
    if (Link().InstrumentNotFound || !framed) return noResponse();
  }
  exchange.Restart();
  UsbWrite(protocol::Version());
  const ByteString version = UsbRead(3);
  if (!exchange.Framed()) return noResponse();
  // Records are shown as read; the text box takes them as Latin-1 bytes.
  ShowInfoText(*Text1, QString::fromLatin1(identity::HardwareInfoText(records, version)));
  Timer1(true);
}

void HardwareInfo::ShowWindow() {
  show();
  raise();
  if (!loaded_) {
    loaded_ = true;
    LoadHardwareInfo();
  }
}

HardwareInfo& HardwareInfoWindow() {
  static QPointer<HardwareInfo> window;
  if (!window) window = new HardwareInfo;
  return *window;
}

// ---------------------------------------------------------------------------
// DiagnosticsTests

DiagnosticsTests::DiagnosticsTests(QWidget* parent) : QDialog(parent) {
  setObjectName("DiagnosticsTests");
  setWindowTitle("Hardware Diagnostics");
  auto* frame1 = MakeFrame(this, "Frame1", "Tests");
  auto* grid = new QGridLayout(frame1);
  auto row = [&](QLineEdit*& box, const char* name, const char* label, const char* caption,
                 int r) {
    grid->addWidget(Make<QLabel>(frame1, label, caption), r, 0);
    box = Make<QLineEdit>(frame1, name, service::kNotRun);
    box->setReadOnly(true);
    grid->addWidget(box, r, 1);
  };
  row(Text1, "Text1", "Label1", "Synthesiser Range", 0);
  row(Text3, "Text3", "Label3", "Test Signal Levels", 1);
  row(Text4, "Text4", "Label5", "Receiver Levels", 2);
  row(Text5, "Text5", "Label4", "Receiver Crosstalk", 3);

  Command1 = Make<QPushButton>(this, "Command1", "Start Tests", "Click to begin diagnostic tests");
  Command1->setDefault(true);
  Command2 =
      Make<QPushButton>(this, "Command2", "Close", "Click to close the daignostic tests form");
  Command3 = Make<QPushButton>(this, "Command3", "Cal Terms",
                               "Click to save current calibration terms to disk");
  Command4 = Make<QPushButton>(
      this, "Command4", "Receiver data",
      "Click to perform a sweep and save all receiver raw data to a hardisk file");

  auto* frame = MakeFrame(this, "Frame", "Miscellaneous corrections");
  Option1 = Make<QRadioButton>(frame, "Option1", "ON",
                               "Select to enable software enhancements to know hardware errors");
  Option2 = Make<QRadioButton>(
      frame, "Option2", "OFF",
      "Select to disable software enhancements to know hardware errors (not recommended)");
  auto* f1 = new QHBoxLayout(frame);
  f1->addWidget(Option1);
  f1->addWidget(Option2);
  auto* frame2 = MakeFrame(this, "Frame2", "Return to start after sweep");
  Option3 = Make<QRadioButton>(frame2, "Option3", "Yes",
                               "Select to force a return to start at the end of the sweep");
  Option4 = Make<QRadioButton>(frame2, "Option4", "No",
                               "Select to leave test signal frequency at the last test frequency");
  auto* f2 = new QHBoxLayout(frame2);
  f2->addWidget(Option3);
  f2->addWidget(Option4);
  // Design-time selections, set before the handlers are connected: they do
  // not read the flags back.
  Option1->setChecked(true);
  Option4->setChecked(true);

  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  auto* buttons = new QGridLayout;
  buttons->addWidget(Command1, 0, 0);
  buttons->addWidget(Command2, 0, 1);
  buttons->addWidget(Command3, 1, 0);
  buttons->addWidget(Command4, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame1);
  layout->addWidget(ProgressBar1);
  layout->addLayout(buttons);
  layout->addWidget(frame);
  layout->addWidget(frame2);

  boxes_.Changed = [this] {
    Text1->setText(QString::fromStdString(boxes_.Text1));
    Text3->setText(QString::fromStdString(boxes_.Text3));
    Text4->setText(QString::fromStdString(boxes_.Text4));
    Text5->setText(QString::fromStdString(boxes_.Text5));
    // The stages run without the event loop between their points: the rows
    // are painted now, not when the run has ended.
    repaint();
  };
  boxes_.Progress = [this](int percent) {
    ProgressBar1->setValue(percent);
    ProgressBar1->repaint();
  };
  boxes_.Beep = [] { QApplication::beep(); };

  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("Diagnostics", [this] { RunDiagnosticsTests(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Close(); });
  connect(Command3, &QPushButton::clicked, this,
          [this] { Guarded("Save Cal terms", [this] { ExportCalTerms(); }); });
  connect(Command4, &QPushButton::clicked, this,
          [this] { Guarded("Diagnostics", [this] { CaptureReceiverData(); }); });
  connect(Option1, &QRadioButton::toggled, this, [](bool on) {
    if (on) Link().CorrectionsOff = false;
  });
  connect(Option2, &QRadioButton::toggled, this, [](bool on) {
    if (on) Link().CorrectionsOff = true;
  });
  connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ReturnToStartChosen(1);
  });
  connect(Option4, &QRadioButton::toggled, this, [this](bool on) {
    if (on) ReturnToStartChosen(0);
  });
}

void DiagnosticsTests::ReturnToStartChosen(int16_t flag) {
  PointTableDownload().DownloadModeFlags[1] = flag;
  ui::MsgBox("You will need to generate the sweep plan again for changes to take effect",
             ui::vbOKOnly);
}

void DiagnosticsTests::Close() {
  Timer1(true);
  hide();
}

void DiagnosticsTests::RunDiagnosticsTests() {
  // The run lets clicks through at its level steps: Start Tests waits for
  // its end instead of starting a second run inside the first.
  Command1->setEnabled(false);
  repaint();  // the run shows at once that it runs
  struct Enable {
    QPushButton* button;
    ~Enable() { button->setEnabled(true); }
  } enable{Command1};
  service::RunDiagnosticsTests(boxes_);
}

void DiagnosticsTests::ExportCalTerms() {
  service::ExportCalTerms([this] { hide(); });
}

void DiagnosticsTests::CaptureReceiverData() {
  if (!Confirmed("This will perform a sweep and save a copy of the measured output from all 4 "
                 "receivers to your hard disk. Continue?"))
    return;
  if (Plan().NumPoints < 1) {
    ui::MsgBox("No calibration!", ui::vbOKOnly);
    return;
  }
  if (Link().DemoActive) {
    ui::MsgBox(kNotInDemo, ui::vbOKOnly);
    return;
  }
  const auto name = ui::SaveFileDialog(DataFileOptions());
  if (!name) {
    ui::MsgBox(kUnexpected, ui::vbOKOnly);
    return;
  }
  rt::TextWriter w;
  service::ReceiverDataHeader(w);
  const bool whole = service::CaptureReceiverLines(w, [] {
    ui::MsgBox("Click to perform sweep and capture results", ui::vbOKOnly);
  });
  // The points that did arrive are kept in the file either way.
  const bool saved = w.Commit(platform::paths::Native(*name));
  ui::MsgBox(whole && saved ? "Data saved to disk." : kUnexpected, ui::vbOKOnly);
}

void DiagnosticsTests::ShowWindow() {
  if (!loaded_) {
    loaded_ = true;
    Timer1(false);
  }
  ShowModal(*this);
}

DiagnosticsTests& DiagnosticsTestsWindow() {
  static QPointer<DiagnosticsTests> window;
  if (!window) window = new DiagnosticsTests;
  return *window;
}

// ---------------------------------------------------------------------------
// EepromBk, EepromRest

namespace {

void MakeTransferWindow(QDialog& w, const char* name, const char* caption, QPushButton*& start,
                        const char* startCaption, const char* tip, QPushButton*& close,
                        QProgressBar*& bar) {
  w.setObjectName(name);
  w.setWindowTitle(caption);
  start = Make<QPushButton>(&w, "Command1", startCaption, tip);
  close = Make<QPushButton>(&w, "Command2", "Close / Abort");
  bar = Make<QProgressBar>(&w, "ProgressBar1");
  bar->setRange(0, 100);
  bar->setValue(0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(&w);
  layout->addWidget(bar);
  layout->addLayout(buttons);
}

}  // namespace

EepromBk::EepromBk(QWidget* parent) : QDialog(parent) {
  MakeTransferWindow(*this, "EepromBk", "EEPROM Back Up", Command1, "Back Up",
                     "Click to save internal EEPROM data to disk", Command2, ProgressBar1);
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("Eeprom Backup", [this] { BackupEeprom(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
}

void EepromBk::BackupEeprom() {
  if (!Confirmed("This will create a copy of EEPROM data to your hard disk. Continue?")) return;
  // The dialog opens in the data folder: a backup belongs with the
  // instrument's other files, not wherever the last dialog was.
  auto options = ServiceFileOptions(kBakFilter);
  options.initialDir = platform::paths::DataFolderText();
  const auto name = ui::SaveFileDialog(options);
  if (!name) {
    hide();
    return;
  }
  repaint();
  ProgressBar1->setValue(0);
  std::vector<uint8_t> image;
  uint8_t sum = 0;
  Timer1(false);
  const auto result =
      service::ReadEepromImage(image, [this](int p) { ProgressBar1->setValue(p); }, &sum);
  Timer1(true);
  switch (result) {
    case service::EepromResult::NoResponse:
      ui::MsgBox("No Response", ui::vbOKOnly);
      return;
    case service::EepromResult::LinkError:
      ui::MsgBox("Link Error. Re-start Program.", ui::vbCritical, "Eeprom Backup");
      return;
    case service::EepromResult::BadChecksum:
      ui::MsgBox("Incorrect CheckSum. Cannot Continue." + std::to_string(sum), ui::vbOKOnly);
      return;
    case service::EepromResult::Done:
      break;
  }
  std::string error;
  const std::filesystem::path file = platform::paths::Native(*name);
  if (!service::EepromBackupLines(image).Commit(file, &error)) {
    ui::MsgBox(error, ui::vbExclamation, "Eeprom Backup");
  } else {
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(file, ec);
    ui::MsgBox("EEPROM data backed up to " + (ec ? file : shown).string(), ui::vbInformation,
               "Eeprom Backup");
  }
  hide();
}

EepromBk& EepromBkWindow() {
  static QPointer<EepromBk> window;
  if (!window) window = new EepromBk;
  return *window;
}

EepromRest::EepromRest(QWidget* parent) : QDialog(parent) {
  MakeTransferWindow(*this, "EepromRest", "Restore EEPROM", Command1, "Start",
                     "Click to restore EEPROM data from disk", Command2, ProgressBar1);
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded("Restore EEPROM", [this] { RestoreEeprom(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { CloseAbort(); });
}

void EepromRest::CloseAbort() {
  if (EepromWriting) {
    ui::MsgBox("Writing to EEPROM. Cannot Interrupt", ui::vbOKOnly);
    return;
  }
  hide();
}

void EepromRest::RestoreEeprom() {
  if (!Confirmed("This will restore the EEPROM data in your VNA from data in your hard disk. "
                 "Continue?"))
    return;
  auto o = ServiceFileOptions(kBakFilter);
  o.initialDir = platform::paths::DataFolderText();
  const auto name = ui::OpenFileDialog(o);
  repaint();
  std::optional<std::vector<uint8_t>> image;
  if (name) image = service::ReadEepromBackup(platform::paths::Native(*name));
  if (!image) {
    ui::MsgBox("Invalid data or file. Aborting.", ui::vbOKOnly);
    EepromWriting = false;
    return;
  }
  if (!Confirmed("Data appears valid. Writing to EEPROM will take several minutes. Are you sure "
                 "you want to continue?"))
    return;
  Timer1(false);
  const auto result = service::WriteEepromImage(
      *image, [this](int p) { ProgressBar1->setValue(p); }, EepromWriting);
  Timer1(true);
  if (result != service::EepromResult::Done) {
    ui::MsgBox("No Response", ui::vbOKOnly);
    return;
  }
  hide();
}

EepromRest& EepromRestWindow() {
  static QPointer<EepromRest> window;
  if (!window) window = new EepromRest;
  return *window;
}

// ---------------------------------------------------------------------------
// Tools menu

