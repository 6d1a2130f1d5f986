/*
 * Carries out the print, save, label and help commands of the main window. Printing and saving
 * both draw the user label onto the live graph picture, hand that picture on, and redraw the
 * graphs afterwards so that the screen shows its normal state again. Errors raised as rt::Error on
 * the way are turned into message boxes. The picture saver is held in module state and shared by
 * the save commands.
 */
#include "mainwindow/graphicsoutput.h"

#include <QLineEdit>
#include <filesystem>
#include <memory>

#include "graph/LabelGraphics.h"
#include "graph/displaycolours.h"
#include "graph/plotting.h"
#include "graph/printpic.h"
#include "graph/redraw.h"
#include "platform/paths.h"
#include "platform/printer.h"
#include "platform/rterror.h"
#include "platform/state.h"
#include "platform/ui.h"

namespace {

namespace ui = platform::ui;

struct GraphicsOutputState {
  std::unique_ptr<platform::cGdiPlus> gdip;
};
GraphicsOutputState& Output() { return platform::ModuleState<GraphicsOutputState>(); }


// The user label onto the picture when "Show" is ticked.
void DrawLabelWhenShown() {
  LabelGraphics& label = LabelGraphicsWindow();
  if (!label.Check3->isChecked()) return;
  DrawUserLabel(label.Text1->text().toStdString());
  PicGraph().Refresh();
}

std::string DataFolderWithoutSlash() {
  // The length test keeps a folder that is just "/" from becoming empty.
  std::string folder = platform::paths::DataFolder().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void CreatePictureSaver() {
  // A second call keeps the existing object, so Gdip() can call this each time and works whether
  // or not start-up has done so.
  if (!Output().gdip) Output().gdip = std::make_unique<platform::cGdiPlus>();
}

platform::cGdiPlus& Gdip() {
  CreatePictureSaver();
  return *Output().gdip;
}

void Printgraphics_Click() {
  DisplayColourState& colours = DisplayColours();
  // Read once, so that the swap back matches the swap made here even if the setting changes while
  // the dialog is open.
  const bool swapped = colours.PrintWithDefaultColours;
  // The screen's own colours come back on every way out, then the graphs.
  bool restored = false;
  // Can be reached twice: if the redraw after a cancelled dialog raises, the catch below leads on
  // to the second call, which the flag turns into nothing.
  auto restore = [&] {
    if (restored) return;
    restored = true;
    if (swapped) SwapPrintColours(0);
  };
  std::string failure;
  {
    // The busy pointer until the dialog is cancelled or the print ends,
    // put back on every way out.
    auto busy = std::make_unique<ui::BusyPointerScope>();
    try {
      if (swapped) {
        SwapPrintColours(1);
        RedrawGraphs(true);
      }
      ui::PrinterChoice initial;
      const std::optional<ui::PrinterChoice> choice = ui::PrinterDialog(initial);
      if (!choice) {
        busy.reset();
        restore();
        // Without a colour swap nothing has been drawn yet, so a cancelled dialog needs no redraw.
        if (swapped) RedrawGraphs(true);
        return;
      }
      DrawLabelWhenShown();
      platform::PrintJob job(*choice);
      if (!job.Begin()) {
        failure = job.ErrorText();
      } else {
        job.PrintLine(" ");
        PrintGraphPicture(job.Painter());
        if (!job.End()) failure = job.ErrorText();
      }
    } catch (const rt::Error& e) {
      failure = e.Description();
    }
    restore();
  }
  try {
    // Needed even without a colour swap, because the label may have been drawn onto the picture.
    // An error here is reported only if the print itself gave none, so the first cause is the one
    // shown.
    RedrawGraphs(true);
  } catch (const rt::Error& e) {
    if (failure.empty()) failure = e.Description();
  }
  if (!failure.empty())
    ui::MsgBox("The graphics were not printed: " + failure, ui::vbExclamation, "Print Graphics");
}

void SaveGraphics_Click() {
  ui::FileDialogOptions o;
  o.title = "Save Graphics";
  o.filter = kSaveGraphicsFilter;
  // Counted from 1, the fifth pair in kSaveGraphicsFilter is JPEG.
  o.filterIndex = 5;
  o.initialDir = DataFolderWithoutSlash();
  o.overwritePrompt = true;
  const std::optional<std::string> name = ui::SaveFileDialog(o);
  if (!name) return;

  platform::cGdiPlus& gdip = Gdip();
  std::string why;
  // The callback refers to the local variable why, while gdip outlives this call. It must
  // therefore be cleared on both the normal and the error path.
  gdip.Error = [&why](int32_t, const std::string& text) { why = text; };
  bool saved = false;
  try {
    DrawLabelWhenShown();
    PicGraph().SetPictureFromImage();
    saved = gdip.PictureBoxToFile(PicGraph(), *name, kSaveGraphicsJpegQuality);
    gdip.Error = nullptr;
    RedrawGraphs(true);
  } catch (const rt::Error& e) {
    gdip.Error = nullptr;
    ui::MsgBox(e.Description(), ui::vbExclamation, "Save Graphics");
    return;
  }
  if (saved) return;
  // A name without a known extension fails without an encoder error.
  if (why.empty()) why = platform::cGdiPlus::GdiErrorString(13);
  ui::MsgBox("The graphics were not saved to \"" + *name + "\": " + why, ui::vbExclamation,
             "Save Graphics");
}

void AddGraphicsLabel_Click() {
  LabelGraphics& window = LabelGraphicsWindow();
  window.show();
  window.raise();
}

void UsersGuide_Click() {
  try {
    const std::filesystem::path path = platform::paths::DataFolder() / kUsersManual;
    std::error_code ec;
    // With an error code, a folder that cannot be examined counts as a missing guide instead of
    // raising.
    if (!std::filesystem::exists(path, ec)) {
      ui::MsgBox("The user guide \"" + path.string() + "\" is not there.", ui::vbExclamation,
                 "Users Manual");
      return;
    }
    ui::OpenDocumentOrSayWhere(path.string(), "PDF files", "file", "Users Manual");
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbExclamation, "Users Manual");
  }
}

void About_Click() {
  // Lines 3 and 4 are left empty: no invented web address.
  ui::MsgBox("KX52-86-17R ZID Idirazu\nV2.0 Jul 21\n\n", ui::vbInformation, "ZID Idirazu");
}
