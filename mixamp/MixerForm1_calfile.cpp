// MixerForm1's "Save cal and plan" and "Load cal and plan": page 1 of the
// mixer calibration file (mixamp/mixercalpage1.h) from and into the window,
// the instrument selection and the instrument's bandwidth and level.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <exception>
#include <memory>

#include "calibration/calkit.h"
#include "link/link.h"
#include "link/senders.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/mixercalpage.h"
#include "mixamp/mixercalpage1.h"
#include "mixamp/mixerwindow_util.h"
#include "platform/formcontrols.h"
#include "platform/paths.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using platform::controls::Q;
using mixer_window::RefusedInDemo;

namespace {
// Settings shared by the save and load dialogs, so both start in the same folder and offer the
// same file types.
ui::FileDialogOptions CalFileDialog() {
  ui::FileDialogOptions o;
  // The public documents folder is the data folder here.
  o.initialDir = platform::paths::DataFolder().string();
  // Captions and patterns alternate between the bars. The two pairs are all files and *.cal, and
  // index 2 below picks the second.
  o.filter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
  o.filterIndex = 2;
  o.overwritePrompt = true;
  return o;
}
}  // namespace

// Gathers the window's data, the instrument choice and the sweep settings into one page object,
// which WriteMixerCalPage1 turns into text. A value added here also has to be put back in
// Mixer_load_cal_Click, or it is saved and then ignored.
void MixerForm1::Mixer_save_cal_Click() {
  if (RefusedInDemo()) return;
  const std::optional<std::string> path = ui::SaveFileDialog(CalFileDialog());
  if (!path) return;
  if (MixThruDone == 0) {
    ui::MsgBox("No calibration to save.");
    return;
  }
  try {
    auto page = std::make_unique<MixerCalPage1>();
    // Copies only the MixerForm1Data part of the window; the controls are read one by one below.
    page->data = *this;
    SelectInstrument& inst = Inst();
    page->loRow = static_cast<int16_t>(inst.LoRow());
    page->meterRow = static_cast<int16_t>(inst.MeterRow());
    page->gpibAddress = inst.Get_LO_GPIB_Add();
    page->testLevel = Plan().TestLevel;
    page->ifbwIndex = Plan().IFBWIndex;
    page->option = {Option1->isChecked(), Option2->isChecked(), Option3->isChecked()};
    page->check1 = Check1->isChecked();
    page->check2 = Check2->isChecked();
    page->kitName = CalKit().Kit1Name;
    page->cableLoss = inst.Get_P2_CableLoss();
    rt::TextWriter w;
    WriteMixerCalPage1(w, *page);
    std::string why;
    // The path is first used here, so an error while the page is being built leaves a file already
    // there untouched. A failed Commit is raised so that its reason reaches the message box below.
    if (!w.Commit(platform::paths::Native(*path), &why)) rt::Raise(rt::ErrPathAccess, "MixerForm1", why);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Save Cal");
  }
}

void MixerForm1::Mixer_load_cal_Click() {
  if (RefusedInDemo()) return;
  const std::optional<std::string> path = ui::OpenFileDialog(CalFileDialog());
  if (!path) return;
  auto page = std::make_unique<MixerCalPage1>();
  // Starts from the window's present data, so whatever the file does not supply keeps its value
  // when the page is copied back.
  page->data = *this;
  try {
    rt::TextReader r = rt::TextReader::Open(platform::paths::Native(*path));
    if (!mixer_window::MixerCalFrameAccepted(
            r, 1,
            "Data in file not as expected. May not be a mixer conversion loss file (expecting page 1). Aborting."))
      return;
    ReadMixerCalPage1Sections(r, *page);
  } catch (const std::exception& e) {
    // Read to its end or not at all: the window keeps what it had.
    ui::MsgBox(e.what(), ui::vbExclamation, "Load Cal");
    return;
  }

  // The whole file was read: it comes into force.
  SelectInstrument& inst = Inst();
  // A section absent from the file leaves the present selection alone.
  if (page->hasInstruments)
    mixer_window::SelectPageInstruments(inst, page->loRow, page->meterRow, page->gpibAddress);
  static_cast<MixerForm1Data&>(*this) = page->data;
  if (page->hasSweepPlan) {
    Plan().TestLevel = page->testLevel;
    mixer_window::ApplyPageBandwidth(page->ifbwIndex, true);
  }
  if (page->hasOptions) {
    QRadioButton* options[] = {Option1, Option2, Option3};
    for (size_t i = 0; i < 3; ++i) {
      if (page->option[i]) {
        // In Qt setChecked emits no clicked signal, so the click's work is called by hand.
        options[i]->setChecked(true);
        MixerRF_IF_Sweep();  // the button's click: the plan boxes it enables
      } else {
        options[i]->setChecked(false);
      }
    }
    Check1->setChecked(page->check1);
    Check2->setChecked(page->check2);
  }

  const std::string& kit = CalKit().Kit1Name;
  // A different kit is only reported. The loaded data stay in force and the program's kit is not
  // changed, so Text8 shows the kit in use and not the name from the file.
  if (page->kitName != kit)
    ui::MsgBox("The calibration loaded uses a different cal kit (" + page->kitName +
               ") to that currently loaded. A new calibration may not work correctly. Please load the "
               "the correct kit from main form's tools' menu.");
  Text8->setText(Q(kit));

  Populate_MixMeas1_Form();
  // The cable loss goes in as a null pointer when the file had no value for it.
  mixer_window::ConnectPageInstruments(inst, page->hasCable ? &page->cableLoss : nullptr, false);
}
