/*
 * Builds three dialogs over the instrument link: one shows its identity text, one copies its
 * EEPROM to a file and one writes such a file back. A button click runs a method that asks what it
 * needs to, turns the temperature timer off, exchanges data with the instrument and turns the
 * timer on again. The EEPROM dialogs leave the transfer and its checks to the service functions,
 * whose result code becomes a message here. Accessor functions make a window when first asked for
 * and hand out the same one afterwards, so closing means hiding.
 */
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


// The setter is optional: with none installed this does nothing. Code that passes false has to
// pass true again on its own ways out.
void Timer1(bool on) {
  if (const auto& set = Form1Host().SetTimer1Enabled) set(on);
}


bool Confirmed(const std::string& question) {
  return ui::MsgBox(question, ui::vbYesNo + ui::vbQuestion) == ui::vbYes;
}

ui::FileDialogOptions ServiceFileOptions(const char* filter) {
  ui::FileDialogOptions o;
  o.filter = filter;
  // The index counts from 1, so 2 preselects the .bak pair of kBakFilter.
  o.filterIndex = 2;
  o.overwritePrompt = true;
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
  // max_element is dereferenced below, which an empty list would not allow.
  if (lines.empty()) return;
  const double widest = std::max_element(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
                          return a.labelWidth < b.labelWidth;
                        })->labelWidth;
  // Once T exceeds the widest label, the labels all end before the first stop, so lines with equal
  // tab counts are sure to agree within the range. With unequal counts there may be no match, and
  // the box keeps the tab distance it had.
  for (int T = 8; T <= static_cast<int>(widest) + 8; ++T) {
    // A tab jumps to the next multiple of T, so a value lands at (width / T + tabs) * T. Labels 50
    // and 30 wide with one and two tabs give 56 and 40 at T = 8, and first agree at T = 13, both
    // at 52.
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
  // Lets other code fill the window without a read from the instrument. The function holds this
  // window's pointer, so the destructor has to clear it.
  MainServices().SetHardwareInfoText = [this](const std::string& text) {
    ShowInfoText(*Text1, QString::fromLatin1(text));
  };
}

// A hook left in place would write into a destroyed window.
HardwareInfo::~HardwareInfo() { MainServices().SetHardwareInfoText = nullptr; }

// Gathers the records and the version first and shows them together at the end, so a failed read
// leaves the former text in place.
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
    const bool framed = exchange.Whole(records[static_cast<size_t>(k - 1)].size(), identity::kRecordChars);
    CheckInstrument();
    if (Link().InstrumentNotFound || !framed) return noResponse();
  }
  exchange.Restart();
  UsbWrite(protocol::Version());
  const ByteString version = UsbRead(3);
  if (!exchange.Whole(version.size(), 3)) return noResponse();
  // Records are shown as read; the text box takes them as Latin-1 bytes.
  ShowInfoText(*Text1, QString::fromLatin1(identity::HardwareInfoText(records, version)));
  Timer1(true);
}

// The window is visible before the first read begins. loaded_ is set ahead of that read, so a
// failed one is not repeated on the next showing; Refresh is the way to try again.
void HardwareInfo::ShowWindow() {
  show();
  raise();
  if (!loaded_) {
    loaded_ = true;
    LoadHardwareInfo();
  }
}

// The QPointer becomes null when the window is deleted, and the next call then makes a new one.
// The pointer itself is allocated and not freed, so no destructor of it runs at program exit, when
// Qt may already be gone.
HardwareInfo& HardwareInfoWindow() {
  static QPointer<HardwareInfo>& window = *new QPointer<HardwareInfo>;
  if (!window) window = new HardwareInfo;
  return *window;
}

// ---------------------------------------------------------------------------
// EepromBk, EepromRest

namespace {

// Fills the caller's own button and bar members through the references. Clicks are left to the
// caller, because closing differs: the backup window hides at once, the restore window may refuse.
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

// Reads the whole image into memory before the file is written, so a failed or wrong read creates
// no backup file.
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
    // absolute reports failure through ec instead of throwing; the path is then shown as chosen.
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(file, ec);
    ui::MsgBox("EEPROM data backed up to " + (ec ? file : shown).string(), ui::vbInformation,
               "Eeprom Backup");
  }
  // Reached after a failed file write too; the failed reads above leave the window open for
  // another try.
  hide();
}

EepromBk& EepromBkWindow() {
  static QPointer<EepromBk>& window = *new QPointer<EepromBk>;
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

// WriteEepromImage raises the flag when it starts and clears it before it returns a result, so
// closing is refused while the contents are part old, part new.
void EepromRest::CloseAbort() {
  if (EepromWriting) {
    ui::MsgBox("Writing to EEPROM. Cannot Interrupt", ui::vbOKOnly);
    return;
  }
  hide();
}

// Asks twice: before the file is chosen and again once its contents have passed the checks.
// Nothing is sent to the instrument until the second Yes.
void EepromRest::RestoreEeprom() {
  if (!Confirmed("This will restore the EEPROM data in your VNA from data in your hard disk. "
                 "Continue?"))
    return;
  auto o = ServiceFileOptions(kBakFilter);
  o.initialDir = platform::paths::DataFolderText();
  const auto name = ui::OpenFileDialog(o);
  repaint();
  // A cancelled dialog is the user's answer, not a bad file.
  if (!name) {
    EepromWriting = false;
    return;
  }
  const std::optional<std::vector<uint8_t>> image =
      service::ReadEepromBackup(platform::paths::Native(*name));
  if (!image) {
    ui::MsgBox("Invalid data or file. Aborting.", ui::vbOKOnly);
    EepromWriting = false;
    return;
  }
  if (!Confirmed("Data appears valid. Writing to EEPROM will take several minutes. Are you sure "
                 "you want to continue?"))
    return;
  Timer1(false);
  // The image is known to have 65536 bytes here, which WriteEepromImage demands. The flag goes in
  // by reference so that CloseAbort sees it change during the write.
  const auto result = service::WriteEepromImage(
      *image, [this](int p) { ProgressBar1->setValue(p); }, EepromWriting);
  Timer1(true);
  // NoResponse is the one failure the write returns, so a single message is enough. The window
  // stays open and the restore can be started again.
  if (result != service::EepromResult::Done) {
    ui::MsgBox("No Response", ui::vbOKOnly);
    return;
  }
  hide();
}

EepromRest& EepromRestWindow() {
  static QPointer<EepromRest>& window = *new QPointer<EepromRest>;
  if (!window) window = new EepromRest;
  return *window;
}

// ---------------------------------------------------------------------------
// Tools menu

