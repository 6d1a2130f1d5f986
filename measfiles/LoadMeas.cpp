/*
 * Lets the user pick a Touchstone file and puts its data into the graphs. LoadMeasFile_Click opens
 * the one window, and Command1_Click then does the whole load in order: choose, read, place,
 * redraw, and last the note about sweep points the file does not cover. Errors caught on the way
 * are shown under the common invalid-data text.
 */
#include "measfiles/LoadMeas.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <filesystem>

#include "state/enhancement.h"
#include "graph/redraw.h"
#include "measfiles/measload.h"
#include "measfiles/touchstone.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace ui = platform::ui;
using platform::controls::Make;
using platform::controls::MakeFrame;

namespace {
constexpr const char* kLoadTitle = "Load Data";
constexpr const char* kInvalid = "Invalid data. Check data is in Touchstone format.";
}  // namespace

LoadMeas::LoadMeas(QWidget* parent) : QDialog(parent) {
  setObjectName("LoadMeas");
  setWindowTitle("Load Touchstone Data");
  auto* top = new QVBoxLayout(this);
  Frame1 = MakeFrame(this, "Frame1", "Load Data  ");
  auto* options = new QVBoxLayout(Frame1);
  Option1 = Make<QRadioButton>(Frame1, "Option1", "Load to memory");
  Option2 = Make<QRadioButton>(Frame1, "Option2", "Load to live trace");
  options->addWidget(Option1);
  options->addWidget(Option2);
  // The two options share Frame1 as parent, which makes them exclusive; this gives the pair a
  // defined choice before the first load.
  Option1->setChecked(true);
  top->addWidget(Frame1);

  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Select Data File");
  Command2 = Make<QPushButton>(this, "Command2", "Close");
  Command1->setDefault(true);
  // Enter then goes to Command1 even while Command2 has the focus.
  Command2->setAutoDefault(false);
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void LoadMeas::Command2_Click() { hide(); }

void LoadMeas::Command1_Click() {
  try {
    const std::filesystem::path folder = platform::paths::DataFolder();
    std::error_code ec;
    // The error code is not looked at: if the folder cannot be entered, the dialog still opens.
    std::filesystem::current_path(folder, ec);
    ui::FileDialogOptions o;
    o.initialDir = folder.string();
    o.filter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";
    o.filterIndex = 2;
    o.overwritePrompt = false;
    const std::optional<std::string> chosen = ui::OpenFileDialog(o);
    if (!chosen) return;

    const measfiles::TouchstoneRead read = measfiles::ReadTouchstoneFile(*chosen);
    // A file that yields no data stops here, before LoadIntoGraphs, so the traces keep what they
    // hold.
    if (!read.Data) {
      ui::MsgBox(rt::WithDetail(kInvalid, read.Error), ui::vbExclamation, kLoadTitle);
      return;
    }
    const measfiles::LoadOutcome out = measfiles::LoadIntoGraphs(*read.Data, Option1->isChecked());
    // Nothing was placed, so there is neither a redraw nor a range note.
    if (out.Loads == 0) return;
    RedrawGraphs(true);
    if (out.OutsideRange)
      ui::MsgBox("The file holds data from " + rt::Format(out.FirstHz / 1e6, "0.000###") +
                     " MHz to " + rt::Format(out.LastHz / 1e6, "0.000###") +
                     " MHz. Sweep points outside that range show values extended from its ends.",
                 ui::vbInformation, kLoadTitle);
  } catch (const rt::Error& e) {
    ui::MsgBox(rt::WithDetail(kInvalid, e.Description()), ui::vbExclamation, kLoadTitle);
  } catch (const std::exception& e) {
    ui::MsgBox(rt::WithDetail(kInvalid, e.what()), ui::vbExclamation, kLoadTitle);
  }
}

LoadMeas& LoadMeasWindow() {
  // Deleting the window resets the pointer to null and the next call builds another; the QPointer
  // itself is left alive at program exit.
  static QPointer<LoadMeas>& window = *new QPointer<LoadMeas>;
  if (!window) window = new LoadMeas;
  return *window;
}

void LoadMeasFile_Click() {
  if (Enhancement().ConvertToSysZo) {
    ui::MsgBox("Switch off System Zo Conversion (Enhancement) before loading data.",
               ui::vbInformation, kLoadTitle);
    return;
  }
  LoadMeas& w = LoadMeasWindow();
  w.show();
  // show changes nothing for a window that is already visible, so raise is what brings it in
  // front.
  w.raise();
}
