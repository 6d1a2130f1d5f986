/*
 * Shows a modal dialog that gathers which S-parameters to save, in which format and with what
 * comment, and writes them to a file the user picks. The constructor builds the controls, connects
 * their handlers and then sets the defaults, in that order, because the defaults work partly
 * through the handlers. Command1_Click turns the ticks into a SaveChoice, has WriteMeasurements
 * render the text in memory and commits it to the chosen path. SaveMeasWindow hands out the
 * window, creating it when there is none.
 */
#include "measfiles/SaveMeas.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>

#include "state/graphsettings.h"
#include "measfiles/measfile.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "sweep/sweeploops.h"

namespace ui = platform::ui;
using platform::controls::Make;
using platform::controls::MakeFrame;

namespace {

constexpr bool kLinkBuild = platform::kTavrinLinkBuild;

constexpr const char* kTitle = "Save Measurements";

// The folder the save starts in: the data folder; TavrinLink's build starts
// at its drive "C:\", as its Save / Load window does.
std::filesystem::path StartFolder() {
  if constexpr (kLinkBuild) return platform::paths::DriveC();
  return platform::paths::DataFolder();
}

}  // namespace

SaveMeas::SaveMeas(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveMeas");
  setWindowTitle(kTitle);
  BuildControls();
  if constexpr (!kLinkBuild) {
    // The display options keep it enabled only while memory math is shown.
    Check5->setEnabled(Graphs().DisplayData == "Memory+");
    SweepControls().EnableApplyMemoryMath = [this](bool on) { Check5->setEnabled(on); };
  }
  Form_Load();
}

// The installed callback holds `this`; leaving it set would let the sweep controls call into a
// destroyed window. TavrinLink's build installs none and so leaves it alone.
SaveMeas::~SaveMeas() {
  if constexpr (!kLinkBuild) SweepControls().EnableApplyMemoryMath = nullptr;
}

void SaveMeas::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* frames = new QHBoxLayout;

  Frame1 = MakeFrame(this, "Frame1", "Select");
  auto* select = new QVBoxLayout(Frame1);
  Check1 = Make<QCheckBox>(Frame1, "Check1", "S11", "Check to save S11 data");
  Check2 = Make<QCheckBox>(Frame1, "Check2", "S21", "Check to save S21 data");
  Check3 = Make<QCheckBox>(Frame1, "Check3", "S12", "Check to save S12 data");
  Check4 = Make<QCheckBox>(Frame1, "Check4", "S22", "Check to save S22 data");
  for (QCheckBox* b : {Check1, Check2, Check3, Check4}) select->addWidget(b);
  if constexpr (!kLinkBuild) {
    Check5 = Make<QCheckBox>(Frame1, "Check5", "Apply memory math",
                             "Check to save memory math processed data");
    Check6 = Make<QCheckBox>(Frame1, "Check6", "Save uncorrected data",
                             "Chekck to save raw measurement data");
    select->addWidget(Check5);
    select->addWidget(Check6);
  }
  frames->addWidget(Frame1);

  Frame2 = MakeFrame(this, "Frame2", "Format");
  auto* format = new QVBoxLayout(Frame2);
  // Qt makes radio buttons of one parent exclusive, so exactly one format is on once Form_Load has
  // ticked Option3. Command1_Click relies on this when it takes its last case as Touchstone.
  Option4 = Make<QRadioButton>(Frame2, "Option4", "LogMag+Phase",
                               "Check to save data in Log magnitude and phase format");
  Option1 = Make<QRadioButton>(Frame2, "Option1", "Mag + Phase",
                               "Check to save data in magnitude and phase format");
  Option2 = Make<QRadioButton>(Frame2, "Option2", "Real + Imag",
                               "Check to save data in real and imaginary format");
  Option3 = Make<QRadioButton>(Frame2, "Option3", kLinkBuild ? "Touchstone" : "Touchstone (S2p)",
                               "Checkt to save data in Touchstone format");
  for (QRadioButton* b : {Option4, Option1, Option2, Option3}) format->addWidget(b);
  if constexpr (!kLinkBuild) {
    Option5 = Make<QRadioButton>(Frame2, "Option5", "Touchstone (S1p)");
    format->addWidget(Option5);
  }
  frames->addWidget(Frame2);
  top->addLayout(frames);

  Label1 = Make<QLabel>(this, "Label1", "Touchstone  comment");
  Tcomment =
      Make<QComboBox>(this, "Tcomment", {}, "Comment entered here will be added to saved file");
  Tcomment->setEditable(true);
  Tcomment->setInsertPolicy(QComboBox::NoInsert);
  top->addWidget(Label1);
  top->addWidget(Tcomment);

  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Save ");
  Command2 = Make<QPushButton>(this, "Command2", kLinkBuild ? "Exit" : "Close");
  // Enter in the comment box must not save behind the user's back; Escape
  // closes (the cancel button), as QDialog's reject hides the window.
  for (QPushButton* b : {Command1, Command2}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);

  // Option and check handlers run on a change from code as well, as the
  // program's clicks do.
  if constexpr (!kLinkBuild) {
    // Acts only as the option comes on: the user may untick columns afterwards, and leaving the
    // option changes nothing. Form_Load's tick of Option3 arrives here too, so the window opens
    // with all four ticked; TavrinLink's build, without this handler, gets only the S11 tick.
    connect(Option3, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      for (QCheckBox* b : {Check1, Check2, Check3, Check4}) b->setChecked(true);
    });
    connect(Option5, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      Check1->setChecked(true);
      Check2->setChecked(true);
      Check3->setChecked(false);
      Check4->setChecked(false);
    });
    // Memory math and uncorrected data exclude each other. The box being cleared fires its own
    // handler with `on` false, which returns without effect, so the pair can't call each other
    // endlessly. Both may be off.
    connect(Check5, &QCheckBox::toggled, this, [this](bool on) {
      if (on && Check6->isChecked()) Check6->setChecked(false);
    });
    connect(Check6, &QCheckBox::toggled, this, [this](bool on) {
      if (on && Check5->isChecked()) Check5->setChecked(false);
    });
  }
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

// Runs once per window, from the constructor, so later showings keep the user's choices. The
// history starts as five single blanks, and a Touchstone save with nothing typed writes such a
// blank as its comment.
void SaveMeas::Form_Load() {
  Option3->setChecked(true);
  Check1->setChecked(true);
  CommentHistory.fill(" ");
  ShowCommentHistory();
}

// Selecting index 0 puts the newest comment in the edit field. clear() wipes typed text as well,
// so a caller that needs it must read currentText() first.
void SaveMeas::ShowCommentHistory() {
  Tcomment->clear();
  for (const std::string& c : CommentHistory) Tcomment->addItem(QString::fromStdString(c));
  Tcomment->setCurrentIndex(0);
  Tcomment->update();
}

// Check5 is null in TavrinLink's build, which counts as unticked. A save does not pass through
// here; it hands the tick over in SaveChoice.
void SaveMeas::ApplyMemoryMathToPoint(const std::string& param, int16_t point, double re, double im,
                                      double& outRe, double& outIm) const {
  measfiles::ApplyMemoryMathToPoint(Check5 && Check5->isChecked(), param, point, re, im, outRe,
                                    outIm);
}

void SaveMeas::Command2_Click() { hide(); }

void SaveMeas::Command1_Click() {
  try {
    const std::filesystem::path folder = StartFolder();
    std::error_code ec;
    // The error_code form does not throw, so a folder that can't be entered leaves the current
    // directory as it was and the save goes on. On success the change holds for the whole process.
    std::filesystem::current_path(folder, ec);

    ui::FileDialogOptions o;
    o.initialDir = folder.string();
    o.overwritePrompt = true;
    o.filterIndex = 2;
    if (kLinkBuild && Option3->isChecked()) {
      o.filter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";
      // The pattern names no one extension: the ports the ticked columns need.
      o.defaultExt = Check3->isChecked() || Check4->isChecked() ? "s2p" : "s1p";
    } else if (Option3->isChecked()) {
      o.filter = "All Files (*.*)|*.*|spara_files(*.s2p)|*.s2p|";
    } else if (Option5 && Option5->isChecked())
      o.filter = "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|";
    else
      o.filter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
    const std::optional<std::string> chosen = ui::SaveFileDialog(o);
    // Cancel hides the window, while a completed save leaves it open for another.
    if (!chosen) {
      hide();
      return;
    }

    measfiles::SaveChoice c;
    c.Params = {Check1->isChecked(), Check2->isChecked(), Check3->isChecked(), Check4->isChecked()};
    c.Format = Option4->isChecked()   ? measfiles::SaveFormat::LogMag
               : Option1->isChecked() ? measfiles::SaveFormat::Mag
               : Option2->isChecked() ? measfiles::SaveFormat::Real
                                      : measfiles::SaveFormat::Touch;
    c.Uncorrected = Check6 && Check6->isChecked();
    // Disabling Check5 does not untick it, so this may be true while memory math isn't shown. The
    // writer tests DisplayData itself and then saves the plain value.
    c.ApplyMemoryMath = Check5 && Check5->isChecked();
    if (c.Format == measfiles::SaveFormat::Touch) {
      // The text is read before ShowCommentHistory refills the field. It enters the history before
      // the file is written, so it is kept even when the save fails.
      c.Comment = Tcomment->currentText().toStdString();
      measfiles::PushComment(CommentHistory, c.Comment);
      ShowCommentHistory();
      c.Date = rt::DateText();
      c.Time = rt::TimeText();
    }
    // The whole text is built before Commit gets the path, so an error raised while formatting
    // reaches the handlers with nothing committed.
    const rt::TextWriter file = measfiles::WriteMeasurements(c);
    std::string why;
    if (!file.Commit(std::filesystem::path(*chosen), &why))
      rt::Raise(rt::ErrPathAccess, "SaveMeas", why);
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbExclamation, kTitle);
    hide();
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, kTitle);
    hide();
  }
}

namespace {
struct SaveMeasLinkSlot {
  QPointer<SaveMeas> window;
};
}  // namespace

SaveMeas& SaveMeasWindow() {
  // TavrinLink keeps its windows per client thread, as its module state.
  if constexpr (kLinkBuild) {
    // Module state is the apartment's: a thread_local would be the window
    // thread's, shared by every client and never deleted.
    QPointer<SaveMeas>& window = platform::ModuleState<SaveMeasLinkSlot>().window;
    if (!window) window = new SaveMeas;
    return *window;
  }
  // QPointer turns null if the window is deleted, so the next call makes a new one. The pointer
  // itself is allocated and never freed, so no destructor runs on it at program exit.
  static QPointer<SaveMeas>& window = *new QPointer<SaveMeas>;
  if (!window) window = new SaveMeas;
  return *window;
}

void SaveMeasurements_Click() { platform::controls::ShowModal(SaveMeasWindow()); }
