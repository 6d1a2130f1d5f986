#pragma once
// The unattended back end of platform/ui.h (KX52_UI=auto): every dialog takes
// its default answer at once and its text goes to stderr, so a library run by
// a script without a person at the screen neither blocks nor hides what it
// would have asked. Message boxes answer their default button (never Retry:
// a Retry/Cancel box answers Cancel, Abort/Retry/Ignore Abort), input boxes
// their proposed text (one that proposes none is cancelled); file and printer dialogs cancel; documents are not
// opened. A modal window is closed at once as its Close or Exit button does
// (after the button its call runs, InsDiag's Start Tests), its caption on
// stderr (platform::controls::ShowModal).
#include <string>
#include <utility>

#include "platform/ui.h"

namespace platform::ui {

// The button a message box of this style answers by default.
int DefaultButton(int style);

class AutoBackend : public Backend {
 public:
  AutoBackend() = default;
  // `note` ends every line told (the no-display back end's hint).
  explicit AutoBackend(std::string note) : note_(std::move(note)) {}
  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> OpenFile(const FileDialogOptions& options) override;
  std::optional<std::string> SaveFile(const FileDialogOptions& options) override;
  std::optional<PrinterChoice> ChoosePrinter(const PrinterChoice& initial) override;
  ColourPick ChooseColour(int32_t initial) override;
  void DoEvents() override;  // lets the Qt events of this thread run
  void WaitForEvents(uint32_t ms) override;
  bool OpenDocument(const std::string& path) override;
  bool Unattended() const override { return true; }
  void UnattendedWindow(const std::string& caption, const std::string& pressed) override;

 private:
  void Tell(const std::string& what, const std::string& title, const std::string& text) const;
  std::string note_;
};

// A library's back end where nothing can be seen (no display) and KX52_UI is
// not set: a prompt or window would wait for ever for a person who cannot
// see it. Every one is answered as KX52_UI=auto answers it (its default),
// and its line on stderr says so and what to set.
class NoDisplayBackend : public AutoBackend {
 public:
  // unanswered: the display that was set but did not answer ("DISPLAY=:3"),
  // empty when none was set.
  explicit NoDisplayBackend(const std::string& unanswered = {});
};

// True when KX52_UI is "auto".
bool UnattendedFromEnvironment();

}  // namespace platform::ui
