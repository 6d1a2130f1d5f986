/*
 * Builds TavrinLink's own diagnostics dialog, with five verdict rows and three buttons.
 * RunDiagnosticsTests passes boxes_ to the service, which fills in the verdict strings; the
 * Changed and Progress callbacks copy them to the widgets and repaint before the stages go on. The
 * window is created on first request, kept in the module state and hidden, not destroyed, by Exit,
 * so its last verdicts are still there at the next showing.
 */
#include "service/LinkDiagnosticsTests.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/formcontrols.h"
#include "platform/state.h"
#include "service/calterms.h"

using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;

namespace tavrinlink {

DiagnosticsTests::DiagnosticsTests(QWidget* parent) : QDialog(parent) {
  setObjectName("DiagnosticsTests");
  setWindowTitle("Hardware Diagnostics");
  auto* frame1 = MakeFrame(this, "Frame1", "Tests");
  auto* grid = new QGridLayout(frame1);
  // box refers to the member pointer itself, so a Text member is set only once its row is made;
  // the Changed callback below uses all five untested and needs each row to exist.
  auto row = [&](QLineEdit*& box, const char* name, const char* label, const char* caption,
                 int r) {
    grid->addWidget(Make<QLabel>(frame1, label, caption), r, 0);
    box = Make<QLineEdit>(frame1, name, service::kNotRun);
    box->setReadOnly(true);
    box->setMinimumWidth(260);
    grid->addWidget(box, r, 1);
  };
  row(Text1, "Text1", "Label1", "Synthesiser Range", 0);
  row(Text3, "Text3", "Label3", "Test Signal Levels", 1);
  row(Text4, "Text4", "Label5", "Receiver Levels", 2);
  row(Text5, "Text5", "Label4", "Receiver Crosstalk", 3);
  row(Text6, "Text6", "Label6", "Receiver DC Offset", 4);

  Command1 = Make<QPushButton>(this, "Command1", "Start Tests", "Click to begin diagnostic tests");
  Command1->setDefault(true);
  Command2 = Make<QPushButton>(this, "Command2", "Exit", "Click to close the daignostic tests form");
  Command3 = Make<QPushButton>(this, "Command3", "Cal Terms",
                               "Click to save current calibration terms to disk");
  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  buttons->addWidget(Command3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame1);
  layout->addWidget(ProgressBar1);
  layout->addLayout(buttons);

  boxes_.Changed = [this] {
    Text1->setText(QString::fromStdString(boxes_.Text1));
    Text3->setText(QString::fromStdString(boxes_.Text3));
    Text4->setText(QString::fromStdString(boxes_.Text4));
    Text5->setText(QString::fromStdString(boxes_.Text5));
    Text6->setText(QString::fromStdString(boxes_.Text6));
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
  connect(Command2, &QPushButton::clicked, this, [this] { hide(); });
  connect(Command3, &QPushButton::clicked, this,
          [this] { Guarded("Save Cal terms", [this] { ExportCalTerms(); }); });
}

void DiagnosticsTests::RunDiagnosticsTests() {
  // The run lets clicks through at its level steps: Start Tests waits for
  // its end instead of starting a second run inside the first.
  Command1->setEnabled(false);
  repaint();  // the run shows at once that it runs
  // Enables the button again when the function is left, by an exception too; without it a failed
  // run would leave Start Tests disabled for as long as the window lives.
  struct Enable {
    QPushButton* button;
    ~Enable() { button->setEnabled(true); }
  } enable{Command1};
  service::RunRemoteDiagnosticsTests(boxes_);
}

void DiagnosticsTests::ExportCalTerms() {
  service::ExportCalTerms([this] { hide(); });
}

namespace {
// A type of its own in this unnamed namespace, so ModuleState is asked for a different type than a
// slot of the same name in another source.
struct DiagnosticsTestsSlot {
  QPointer<DiagnosticsTests> window;
};
}  // namespace

DiagnosticsTests& DiagnosticsTestsWindow() {
  QPointer<DiagnosticsTests>& w = platform::ModuleState<DiagnosticsTestsSlot>().window;
  // Null at the first call and again after the window was destroyed, since a QPointer clears
  // itself; w refers to the slot, so the new address is kept there.
  if (!w) w = new DiagnosticsTests;
  return *w;
}

}  // namespace tavrinlink
