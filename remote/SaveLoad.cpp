/*
 * Lets the user load or save the calibration through file dialogs, and connects the remote
 * engine's hooks to the windows that serve them. The button handlers and RemoteLoadCal pass a file
 * name to RemLoadCalFile or RemSaveCalFile, whose answer is "OK" or a text to show. The window is
 * made on first use, held in module state, and only hidden by its Exit button. The hooks set here
 * fetch their window when they are called, not when they are installed.
 */
#include "remote/SaveLoad.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "calibration/CalKitForm.h"
#include "calibration/LinkCalibration.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/state.h"
#include "remote/remotefiles.h"
#include "remote/remotestate.h"
#include "service/LinkDiagnosticsTests.h"

namespace ui = platform::ui;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;

namespace {
constexpr char kCalFilter[] = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";

// The QPointer turns null when the window is destroyed, so SaveLoadWindow then makes a new one
// instead of returning a dangling reference.
struct SaveLoadSlot {
  QPointer<SaveLoad> window;
};

// Ends the modal frame the kit window is lent to when the window hides
// itself (its Close button, Escape, the frame's close box).
class EndsWhenHidden : public QObject {
 public:
  // The frame is held by reference and must outlive this filter.
  explicit EndsWhenHidden(QDialog& frame) : frame_(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Closing the frame also hides the kit window inside it. The frame no longer counts as visible
    // by then, so done is not called a second time.
    if (event->type() == QEvent::Hide && frame_.isVisible()) frame_.done(QDialog::Accepted);
    return QObject::eventFilter(watched, event);
  }

 private:
  QDialog& frame_;
};
}  // namespace

SaveLoad::SaveLoad(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveLoad");
  setWindowTitle(QStringLiteral("Save / Load calibration"));
  auto* top = new QVBoxLayout(this);
  Frame1 = MakeFrame(this, "Frame1", "Select");
  auto* inner = new QVBoxLayout(Frame1);
  Command1 = Make<QPushButton>(Frame1, "Command1", "Load Calibration");
  Command2 = Make<QPushButton>(Frame1, "Command2", "Save Calibration");
  Command3 = Make<QPushButton>(Frame1, "Command3", "Exit");
  for (QPushButton* b : {Command1, Command2, Command3}) {
    // Push buttons in a QDialog are auto-default, so without this the Enter key could start a load
    // or a save.
    b->setAutoDefault(false);
    inner->addWidget(b);
  }
  top->addWidget(Frame1);
  CommonDialog1.filter = kCalFilter;
  // Counted from 1: the second pair of kCalFilter, "*.cal", is the one preselected.
  CommonDialog1.filterIndex = 2;
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  update();  // the load handler: a redraw
}

void SaveLoad::Command1_Click() {
  try {
    // Both handlers share CommonDialog1, so what one of them sets is still there when the other
    // runs.
    CommonDialog1.initialDir = platform::paths::DriveCText();
    CommonDialog1.title.clear();
    // A cancelled dialog ends the handler silently.
    const auto chosen = ui::OpenFileDialog(CommonDialog1);
    if (!chosen) return;
    const std::string answer = RemLoadCalFile(*chosen);
    if (answer != "OK") ui::MsgBox(answer, ui::vbExclamation, "Load Cal1");
  } catch (const std::exception& e) {
    // The title tells the two failures apart: "Load Cal1" shows the reader's answer, "Load Cal2"
    // an exception.
    ui::MsgBox(e.what(), ui::vbExclamation, "Load Cal2");
  }
}

void SaveLoad::Command2_Click() {
  try {
    CommonDialog1.initialDir = platform::paths::DriveCText();
    CommonDialog1.overwritePrompt = true;  // flag 2: ask before overwriting
    const auto chosen = ui::SaveFileDialog(CommonDialog1);
    if (!chosen) return;
    const std::string answer = RemSaveCalFile(*chosen);
    if (answer != "OK") ui::MsgBox(answer, ui::vbExclamation, "Save Cal");
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Save Cal");
  }
}

void SaveLoad::Command3_Click() { hide(); }

// An exception is swallowed without a box, while a bad answer is shown first; the caller gets
// "Error" for both.
std::string SaveLoad::RemoteLoadCal(const std::string& file) {
  try {
    const std::string answer = RemLoadCalFile(file);
    if (answer == "OK") return "OK";
    ui::MsgBox(answer, ui::vbExclamation, "Load Cal");
  } catch (const std::exception&) {
  }
  return "Error";
}

SaveLoad& SaveLoadWindow() {
  QPointer<SaveLoad>& w = platform::ModuleState<SaveLoadSlot>().window;
  if (!w) w = new SaveLoad;
  return *w;
}

void InstallRemoteWindows() {
  tavrinlink::InstallCalibrationHooks();
  RemoteWindowHooks& h = RemoteWindows();
  h.ShowCalLevel = [](const std::string& text) {
    tavrinlink::CalibrationWindow().Text6->setText(Q(text));
  };
  // The accessors are called only for their side effects; the references they return are dropped.
  h.TouchCalWindows = [] {
    tavrinlink::CalibrationWindow();
    CalKitFormWindow();
  };
  InstallUtilityWindows();
  h.RemoteMCal = [](const std::string& kind, const std::string& standard) {
    return tavrinlink::RemoteMCal(kind, standard);
  };
  h.RemoteApp = [](const std::string& kind) { return tavrinlink::RemoteApp(kind); };
  h.RemLoadKit = [](const std::string& file, int port) {
    return CalKitFormWindow().RemLoadKit(file, port);
  };
  h.StoreKit = [](const std::string& file, int port) {
    return CalKitFormWindow().StoreKit(file, port);
  };
  h.RemoteLoadCal = [](const std::string& file) { return SaveLoadWindow().RemoteLoadCal(file); };
  h.ShowCalibration = [] {
    tavrinlink::Calibration& w = tavrinlink::CalibrationWindow();
    // Has to come before ShowModal, which does not return until the window is closed.
    w.ShowPlan();
    platform::controls::ShowModal(w);
  };
  h.ShowCalKit = [] {
    // The kit window is a plain widget: it is lent to a dialog for the
    // modal showing and taken back, hidden, when the user closes it.
    CalKitForm& kits = CalKitFormWindow();
    // Adding the window to the layout makes it a child of the frame, which loses its top-level
    // flags, so they are kept for the way back.
    const Qt::WindowFlags flags = kits.windowFlags();
    QDialog frame;
    frame.setObjectName("CalKitFormDialog");
    frame.setWindowTitle(kits.windowTitle());
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&kits);
    // A child that was explicitly hidden does not appear with its parent, and each showing ends
    // with a hide, so it needs its own show.
    kits.show();
    EndsWhenHidden ends(frame);
    kits.installEventFilter(&ends);
    platform::controls::ShowModal(frame);
    kits.removeEventFilter(&ends);
    layout->removeWidget(&kits);
    // The window must leave the frame before the frame goes out of scope, because a QWidget
    // deletes its children and the next CalKitFormWindow call would meet a destroyed window.
    kits.setParent(nullptr, flags);
    kits.hide();
  };
  h.ShowSaveLoad = [] { platform::controls::ShowModal(SaveLoadWindow()); };
  // Unattended, InsDiag runs the tests before the window closes.
  h.ShowSelfTest = [] {
    platform::controls::ShowModal(tavrinlink::DiagnosticsTestsWindow(), {.presses = "Start Tests"});
  };
}
