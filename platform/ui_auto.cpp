/*
 * Answers each dialog request without showing anything and writes one line about it to stderr. The
 * overrides that answer a dialog settle the reply first, then hand its text to Tell, which adds
 * the back end's note and prints it. Message boxes get their reply from DefaultButton, a function
 * of the style alone, so the same box is answered the same way each time. The event calls are the
 * exception: they print nothing and pass straight to the Qt event helpers.
 */
#include "platform/ui_auto.h"

#include <QCoreApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qtevents.h"
#include "platform/runtime.h"

namespace platform::ui {
namespace {
const char* ButtonName(int button) {
  switch (button) {
    case vbOK: return "OK";
    case vbCancel: return "Cancel";
    case vbAbort: return "Abort";
    case vbRetry: return "Retry";
    case vbIgnore: return "Ignore";
    case vbYes: return "Yes";
    case vbNo: return "No";
  }
  return "?";
}
}  // namespace

void AutoBackend::Tell(const std::string& what, const std::string& title, const std::string& text) const {
  // The program's texts are UTF-8, as the terminal reads them; a stray byte
  // is shown as Windows-1252 rather than left to garble the line.
  const std::string line = "[" + what + "] " + (title.empty() ? "" : rt::Utf8Repaired(title) + ": ") +
                           rt::Utf8Repaired(text) + note_ + "\n";
  std::fputs(line.c_str(), stderr);
}

// The note is chosen once, here, and begins with a space because Tell appends it directly to the
// text of each line.
NoDisplayBackend::NoDisplayBackend(const std::string& unanswered)
    : AutoBackend(unanswered.empty()
                      ? " (no display to show it on, so answered at once as KX52_UI=auto answers it; "
                        "set DISPLAY to answer it at the screen, or KX52_UI=auto)"
                      : " (the display " + unanswered +
                            " did not answer, so answered at once as KX52_UI=auto answers it; start "
                            "that display or set another to answer it at the screen, or "
                            "KX52_UI=auto)") {}

// The low three bits of the style pick the row and bits 8 and 9 the column, so the rows must stay
// in the numeric order of the button sets. Style 292 (vbYesNo + vbQuestion + vbDefaultButton2)
// gives row 4, column 1: vbNo. A set with fewer than three buttons repeats its last one, which
// keeps every column valid.
int DefaultButton(int style) {
  static constexpr std::array<std::array<int, 3>, 6> kButtons = {{
      {vbOK, vbOK, vbOK},
      {vbOK, vbCancel, vbCancel},
      {vbAbort, vbRetry, vbIgnore},
      {vbYes, vbNo, vbCancel},
      {vbYes, vbNo, vbNo},
      {vbRetry, vbCancel, vbCancel},
  }};
  // The mask can yield 6 or 7, which have no row; the range check below answers those with vbOK
  // before the table is read.
  const int set = style & 7;
  const int which = (style >> 8) & 3;
  if (set >= static_cast<int>(kButtons.size())) return vbOK;
  // Both default-button flags together give 3, past the last column, and count as the first
  // button.
  const int answer = kButtons[static_cast<size_t>(set)][static_cast<size_t>(which > 2 ? 0 : which)];
  // Nobody can mend what failed, so a retry would fail again, and forever:
  // the box is left the way that gives up.
  if (answer == vbRetry) return set == vbRetryCancel ? vbCancel : vbAbort;
  return answer;
}

int AutoBackend::MsgBox(const std::string& prompt, int style, const std::string& title) {
  const int answer = DefaultButton(style);
  Tell("message", title, prompt + " -> " + ButtonName(answer));
  return answer;
}

std::optional<std::string> AutoBackend::InputBox(const std::string& prompt, const std::string& title,
                                                 const std::string& defaultText) {
  // A box that proposes nothing asks for what only a person knows; an empty
  // answer would only be refused and asked again.
  if (defaultText.empty()) {
    Tell("input, cancelled", title, prompt);
    return std::nullopt;
  }
  Tell("input", title, prompt + " -> " + defaultText);
  return defaultText;
}

std::optional<std::string> AutoBackend::OpenFile(const FileDialogOptions& options) {
  Tell("open file, cancelled", {}, options.title);
  return std::nullopt;
}

std::optional<std::string> AutoBackend::SaveFile(const FileDialogOptions& options) {
  Tell("save file, cancelled", {}, options.title);
  return std::nullopt;
}

std::optional<PrinterChoice> AutoBackend::ChoosePrinter(const PrinterChoice&) {
  Tell("printer, cancelled", {}, {});
  return std::nullopt;
}

// A value-initialised ColourPick has the outcome Cancelled, so the starting colour is not handed
// back as a choice.
ColourPick AutoBackend::ChooseColour(int32_t) {
  Tell("colour, cancelled", {}, {});
  return {};
}

void AutoBackend::DoEvents() { RunQtEvents(); }

void AutoBackend::WaitForEvents(uint32_t ms) { WaitForQtEvents(ms); }

bool AutoBackend::OpenDocument(const std::string& path) {
  Tell("document not opened", {}, path);
  return false;
}

void AutoBackend::UnattendedWindow(const std::string& caption, const std::string& pressed) {
  Tell("window", {}, caption + " -> " + pressed);
}

// The comparison is exact and case-sensitive; an unset variable gives false.
bool UnattendedFromEnvironment() {
  const char* env = std::getenv("KX52_UI");
  return env && std::strcmp(env, "auto") == 0;
}

}  // namespace platform::ui
