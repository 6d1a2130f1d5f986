/*
 * Builds the diagnostics dialog and hands its buttons' work to the service routines. A test run
 * fills the strings in boxes_, whose Changed and Progress callbacks copy them to the widgets and
 * paint at once. A Busy object spans each test run and receiver capture; through busy_ it holds
 * back the buttons, Escape and the close box until the run ends or throws. The window is kept in
 * the module state, hidden rather than destroyed on closing, and shown again with its last
 * verdicts. kTavrinLink settles at build time which rows, buttons and option groups exist.
 */
#include "service/DiagnosticsTests.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <system_error>

#include "link/link.h"
#include "link/pointtable.h"
#include "link/senders.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "service/calterms.h"
#include "state/sweepplan.h"

namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::ShowModal;

namespace diagnostics_window {
namespace {

constexpr bool kTavrinLink = platform::kTavrinLinkBuild;
constexpr char kUnexpected[] = "Unexpected error. Aborting.";

void Timer1(bool on) {
  if (const auto& set = Form1Host().SetTimer1Enabled) set(on);
}

bool Confirmed(const std::string& question) {
  return ui::MsgBox(question, ui::vbYesNo + ui::vbQuestion) == ui::vbYes;
}

// The service files' dialog starts in the data folder, which is also made
// current.
ui::FileDialogOptions DataFileOptions() {
  ui::FileDialogOptions o;
  o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
  o.filterIndex = 2;
  o.overwritePrompt = true;
  std::error_code ec;
  std::filesystem::current_path(platform::paths::DataFolder(), ec);
  o.initialDir = platform::paths::DataFolderText();
  return o;
}

struct DiagnosticsTestsSlot {
  QPointer<DiagnosticsTests> window;
};

}  // namespace
}  // namespace diagnostics_window

using namespace diagnostics_window;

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
  if constexpr (kTavrinLink) row(Text6, "Text6", "Label6", "Receiver DC Offset", 4);

  Command1 = Make<QPushButton>(this, "Command1", "Start Tests", "Click to begin diagnostic tests");
  Command1->setDefault(true);
  Command2 = Make<QPushButton>(this, "Command2", kTavrinLink ? "Exit" : "Close",
                               "Click to close the daignostic tests form");
  Command3 = Make<QPushButton>(this, "Command3", "Cal Terms",
                               "Click to save current calibration terms to disk");
  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame1);
  layout->addWidget(ProgressBar1);

  // Copies every row at each call, since the callback is not told which one changed. Text6 is null
  // outside TavrinLink's build, hence its test.
  boxes_.Changed = [this] {
    Text1->setText(QString::fromStdString(boxes_.Text1));
    Text3->setText(QString::fromStdString(boxes_.Text3));
    Text4->setText(QString::fromStdString(boxes_.Text4));
    Text5->setText(QString::fromStdString(boxes_.Text5));
    if (Text6) Text6->setText(QString::fromStdString(boxes_.Text6));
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

  // The early return leaves Command4 and Option1 to Option4 null in this build; code shared by
  // both builds must test them, as Busy does for Command4.
  if constexpr (kTavrinLink) {
    // No option groups and no receiver capture.
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Command1, Command2, Command3}) buttons->addWidget(b);
    layout->addLayout(buttons);
    return;
  }

  Command4 = Make<QPushButton>(
      this, "Command4", "Receiver data",
      "Click to perform a sweep and save all receiver raw data to a hardisk file");

  // Radio buttons under one parent exclude each other, so each pair needs a frame of its own: in a
  // shared frame, choosing a return to start would clear the corrections choice.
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

  auto* buttons = new QGridLayout;
  buttons->addWidget(Command1, 0, 0);
  buttons->addWidget(Command2, 0, 1);
  buttons->addWidget(Command3, 1, 0);
  buttons->addWidget(Command4, 1, 1);
  layout->addLayout(buttons);
  layout->addWidget(frame);
  layout->addWidget(frame2);

  connect(Command4, &QPushButton::clicked, this,
          [this] { Guarded("Diagnostics", [this] { CaptureReceiverData(); }); });
  connect(Option1, &QRadioButton::toggled, this, [](bool on) {
    if (on) Link().CorrectionsOff = false;
  });
  connect(Option2, &QRadioButton::toggled, this, [](bool on) {
    if (on) Link().CorrectionsOff = true;
  });
  // One click toggles both buttons of a pair: choosing Yes gives true from Option3 and false from
  // Option4. Acting only on true stores 1 and shows the message once, with no second call that
  // stores 0.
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

// A run (the tests, the receiver capture) lets clicks through while it
// waits: the window's buttons wait for its end instead of starting another
// exchange inside the first, and the close box with Escape too.
struct DiagnosticsTests::Busy {
  // Runs must not nest: the destructor clears busy_ without counting, so an inner Busy would
  // release the window while the outer run still goes on. Disabling the buttons is what prevents
  // it.
  explicit Busy(DiagnosticsTests& w) : w_(w) {
    w_.busy_ = true;
    for (QPushButton* b : w_.Buttons())
      if (b) b->setEnabled(false);
    w_.repaint();  // the run shows at once that it runs
  }
  // Also runs when an exception leaves the service routine, so a failed run does not lock the
  // window. It enables each button that exists, whatever its state was before.
  ~Busy() {
    w_.busy_ = false;
    for (QPushButton* b : w_.Buttons())
      if (b) b->setEnabled(true);
  }
  DiagnosticsTests& w_;
};

// TavrinLink's window has no "Receiver data".
std::array<QPushButton*, 4> DiagnosticsTests::Buttons() const {
  return {Command1, Command2, Command3, Command4};
}

// Escape and the title bar reach this without a button, so disabling the buttons does not stop
// them; busy_ does. The base reject() is not called: Close hides the window itself.
void DiagnosticsTests::reject() {
  if (!busy_) Close();
}

void DiagnosticsTests::RunDiagnosticsTests() {
  // The object needs its name: an unnamed one would be destroyed at the end of the statement, and
  // the buttons freed before the run began.
  const Busy busy(*this);
#if defined(KX_TAVRINLINK_BUILD) && KX_TAVRINLINK_BUILD
  // The preprocessor chooses here because if constexpr outside a template still compiles the
  // discarded branch, so both functions would have to be declared.
  service::RunRemoteDiagnosticsTests(boxes_);
#else
  service::RunDiagnosticsTests(boxes_);
#endif
}

void DiagnosticsTests::ExportCalTerms() {
  service::ExportCalTerms([this] { hide(); });
}

void DiagnosticsTests::CaptureReceiverData() {
  if constexpr (kTavrinLink) return;  // no receiver capture
  if (!Confirmed("This will perform a sweep and save a copy of the measured output from all 4 "
                 "receivers to your hard disk. Continue?"))
    return;
  // These checks and the file dialog come before the sweep, so a refusal costs no measurement and
  // writes no file.
  if (Plan().NumPoints < 1) {
    ui::MsgBox("No calibration!", ui::vbOKOnly);
    return;
  }
  if (Link().DemoActive) {
    ui::MsgBox(kNotInDemoMode, ui::vbOKOnly);
    return;
  }
  const auto name = ui::SaveFileDialog(DataFileOptions());
  if (!name) {
    ui::MsgBox(kUnexpected, ui::vbOKOnly);
    return;
  }
  rt::TextWriter w;
  service::ReceiverDataHeader(w);
  // Declared outside the block, because the block's end destroys Busy and frees the buttons before
  // the file is written and the closing messages appear.
  bool whole = false;
  {
    const Busy busy(*this);
    whole = service::CaptureReceiverLines(w, [] {
      ui::MsgBox("Click to perform sweep and capture results", ui::vbOKOnly);
    });
  }
  // The points that did arrive are kept in the file either way.
  std::string why;
  const bool saved = w.Commit(platform::paths::Native(*name), &why);
  // A file that could not be written is named, with the reason.
  if (!saved) ui::MsgBox(why, ui::vbExclamation);
  // Success needs both: a sweep cut short but saved shows kUnexpected although the file exists,
  // and a full sweep that could not be written shows the reason first, then kUnexpected.
  ui::MsgBox(whole && saved ? "Data saved to disk." : kUnexpected, ui::vbOKOnly);
}

void DiagnosticsTests::ShowWindow() {
  // loaded_ belongs to the window object and hiding does not clear it; a new window made after the
  // old one was destroyed counts as a first showing again.
  if (!loaded_) {
    loaded_ = true;
    Timer1(false);
  }
  ShowModal(*this);
}

DiagnosticsTests& DiagnosticsTestsWindow() {
  // A reference into the module's slot, so the assignment below is kept; the QPointer turns null
  // if the window is destroyed, and the next call then makes a new one.
  QPointer<DiagnosticsTests>& window = platform::ModuleState<DiagnosticsTestsSlot>().window;
  if (!window) window = new DiagnosticsTests;
  return *window;
}

