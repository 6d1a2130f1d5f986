#pragma once
// User-interaction services: message and input boxes, file and printer
// dialogs, and "let pending window events run". Code of every subsystem calls
// these; nothing here includes a widget header, so math and file code that
// must ask the user (a Yes/No prompt of a solver, say) stays widget-free.
//
// The program installs the Qt back end (ui_qt.h) at start-up. Tests install a
// ScriptedBackend: the replies are queued in advance, every dialog shown is
// recorded, and a dialog with no queued reply fails the test at once instead
// of waiting for a user who is not there.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace platform::ui {

// How a dialog, a window and the event runs wait. A component library's
// window thread installs its own (platform/apartments.h: a client's call
// waits on its own stack, handing the thread to the one event loop); unset,
// they run a nested event loop as Qt runs one. One for the library.
struct WaitHooks {
  int (*ExecDialog)(QDialog& dialog) = nullptr;     // as QDialog::exec
  void (*ShowUntilHidden)(QWidget& window) = nullptr;
  void (*LetEventsRun)() = nullptr;                 // as processEvents
  void (*WaitEvents)(uint32_t ms) = nullptr;        // at most ms
};
WaitHooks& Waits();

// Button sets, icons and default-button flags, combined by addition, with the
// values the message-box convention gives them.
enum MsgBoxStyle : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
};

enum MsgBoxResult : int {
  vbOK = 1,
  vbCancel = 2,
  vbAbort = 3,
  vbRetry = 4,
  vbIgnore = 5,
  vbYes = 6,
  vbNo = 7,
};

// The screen pointer's shapes, numbered as the platform numbers them.
enum MousePointerShape : int {
  vbDefault = 0,
  vbHourglass = 11,
};

struct FileDialogOptions {
  std::string title;
  // "Cal files (*.cal)|*.cal|All files (*.*)|*.*": description|pattern pairs.
  std::string filter;
  std::string initialDir;
  std::string fileName;     // proposed name
  std::string defaultExt;   // without the dot, added when the user types none
  bool overwritePrompt = true;  // save dialogs only
  int filterIndex = 1;          // the filter entry preselected, from 1
};

struct PrinterChoice {
  std::string printerName;
  int copies = 1;
  bool landscape = true;
  std::string outputFile;  // printing to a PDF file when not empty
  // The paper, portrait width and height in points; 0: the printer's own.
  double paperWidthPt = 0, paperHeightPt = 0;
};

// The outcome of the colour selection dialog.
struct ColourPick {
  enum Outcome { Chosen, Cancelled, Failed } outcome = Cancelled;
  int32_t colour = 0;        // Chosen: an RGB colour 0x00BBGGRR
  int error = 0;             // Failed: the error's number
  std::string description;   // Failed: its description
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // nullopt when the user cancels.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
  virtual std::optional<std::string> OpenFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogOptions& options) = 0;
  // The save dialog, also telling which filter entry (from 1) the user left
  // chosen; a back end that cannot tell leaves the one preselected.
  virtual std::optional<std::string> SaveFileWithFilter(const FileDialogOptions& options,
                                                        int& chosenFilter) {
    chosenFilter = options.filterIndex;
    return SaveFile(options);
  }
  virtual std::optional<PrinterChoice> ChoosePrinter(const PrinterChoice& initial) = 0;
  // The modal colour selection dialog, opened on `initial` (0x00BBGGRR).
  virtual ColourPick ChooseColour(int32_t initial) = 0;
  virtual void DoEvents() = 0;
  // Lets the pending events run and waits for the next one, at most ms of
  // platform::clock. This default runs DoEvents after the clock has moved
  // on by ms (a virtual clock advances; the real one sleeps): a back end
  // without an event queue has nothing to wake it sooner.
  virtual void WaitForEvents(uint32_t ms);
  // Hands a document to the desktop's handler for its type; false when the
  // handler could not be started.
  virtual bool OpenDocument(const std::string& path) = 0;
  // True when no person is at the screen (ui_auto.h): a modal window is then
  // answered at once by its own buttons (platform::controls::ShowModal),
  // and UnattendedWindow tells its caption and the buttons pressed.
  virtual bool Unattended() const { return false; }
  virtual void UnattendedWindow(const std::string& caption, const std::string& pressed) {
    (void)caption;
    (void)pressed;
  }
  // The screen pointer (MousePointerShape) over the program's windows.
  virtual int MousePointer() { return pointer_; }
  virtual void SetMousePointer(int shape) { pointer_ = shape; }

 private:
  int pointer_ = vbDefault;
};

// The installed back end; the process starts with a ScriptedBackend that has
// nothing queued, so an unexpected dialog in a headless run is reported.
Backend& Current();
// Installs a back end (not owned); nullptr restores the default.
void SetBackend(Backend* backend);
// A back end was installed on this thread (TavrinLink installs the Qt one
// only where its client has none).
bool HasBackend();

// Whoever stands at the bench: sees each message box before it is shown and
// each session begin and end (sim mode's simulated operator,
// simulator/operator.h). One for the process; unset members: nobody.
//
// A session is what a prompt's set-up serves: a modal window, a calibration
// step (its prompt, then the measurement of the standard), a call of a
// library's method. What a prompt asked for stays connected until the
// session it came in is over.
struct BenchWatcher {
  std::function<void(const std::string& prompt, int style)> Prompt;
  std::function<void()> SessionBegan, SessionEnded;
  // A step about to run on the set-up one of the window's pictures shows,
  // named by the picture's description: the step's prompt says only "as
  // shown", or the step has no prompt (a measurement of the window's own
  // device).
  std::function<void(const std::string& setup)> Setup;
};
BenchWatcher& Bench();
inline void ShowSetup(const std::string& setup) {
  if (const auto& bench = Bench().Setup) bench(setup);
}
// A session for the lifetime of the scope.
class BenchSession {
 public:
  BenchSession() {
    if (const auto& began = Bench().SessionBegan) began();
  }
  ~BenchSession() {
    if (const auto& ended = Bench().SessionEnded) ended();
  }
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;
};

// The title of a box that names none, while a library's method runs on this
// thread: the library's own name, not that of the program that loaded it
// first. Empty: the back end's (the program's name).
inline std::string& DefaultTitle() {
  thread_local std::string title;
  return title;
}
class DefaultTitleScope {
 public:
  explicit DefaultTitleScope(std::string title) : kept_(std::move(DefaultTitle())) {
    DefaultTitle() = std::move(title);
  }
  ~DefaultTitleScope() { DefaultTitle() = std::move(kept_); }
  DefaultTitleScope(const DefaultTitleScope&) = delete;
  DefaultTitleScope& operator=(const DefaultTitleScope&) = delete;

 private:
  std::string kept_;
};

inline int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = {}) {
  if (const auto& bench = Bench().Prompt) bench(prompt, style);
  return Current().MsgBox(prompt, style, title.empty() ? DefaultTitle() : title);
}
inline std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                           const std::string& defaultText = {}) {
  return Current().InputBox(prompt, title.empty() ? DefaultTitle() : title, defaultText);
}
inline std::optional<std::string> OpenFileDialog(const FileDialogOptions& o) {
  return Current().OpenFile(o);
}
// The save dialog of every writer. A name typed without an extension takes
// that of the filter entry left chosen ("*.s2p" gives ".s2p"; "*.*" and
// patterns with wildcards give none, then defaultExt when set), so that the
// open dialogs, which list by extension, find what was written. A name so
// completed that exists already is confirmed first, as the dialog confirms
// the name typed. nullopt when the user cancels.
std::optional<std::string> SaveFileDialog(const FileDialogOptions& o);
// The extension (without the dot) of filter entry `index` (from 1), or "".
std::string FilterExtension(const std::string& filter, int index);
inline std::optional<PrinterChoice> PrinterDialog(const PrinterChoice& initial = {}) {
  return Current().ChoosePrinter(initial);
}
inline ColourPick ChooseColour(int32_t initial) { return Current().ChooseColour(initial); }
inline void DoEvents() { Current().DoEvents(); }
// For a loop that waits on the instrument: the events run while it waits,
// at most ms (0: once, as DoEvents), and it goes on at the first of them.
inline void WaitForEvents(uint32_t ms) {
  if (ms == 0)
    Current().DoEvents();
  else
    Current().WaitForEvents(ms);
}
inline bool OpenDocument(const std::string& path) { return Current().OpenDocument(path); }

// Shows a window the caller then blocks behind (a notice before a table
// load, a redraw, the shut-down) and returns once the window system shows it
// painted: an X server maps a new window a moment after show(), and what is
// painted before that is lost, so the window would stand black until the
// work is done. The wait lets the window system's events run (not the
// user's input), at most kPaintWaitMs of platform::clock; a window shown and
// painted already is only raised. Where no window system maps windows
// (offscreen) nothing is waited for. In platform_qt (ui_qt.cpp).
inline constexpr uint32_t kPaintWaitMs = 1000;
void ShowPainted(QWidget& window);
// Hands a document to the desktop; where no program for its kind is
// registered, the user learns which file it is, to open it another way:
// "No program is registered to show <kind>. The <name> is <path>"
// (kind "PDF files", name "file"; the log: "text files", "log file").
inline void OpenDocumentOrSayWhere(const std::string& path, const std::string& kind,
                                   const std::string& name, const std::string& title) {
  if (!OpenDocument(path))
    MsgBox("No program is registered to show " + kind + ". The " + name + " is " + path, vbInformation,
           title);
}

// The busy (hourglass) pointer while the scope lives; it puts back the
// pointer it found on every way out, an exception included, so nested
// scopes restore in turn.
class BusyPointerScope {
 public:
  BusyPointerScope() : previous_(Current().MousePointer()) { Current().SetMousePointer(vbHourglass); }
  ~BusyPointerScope() { Current().SetMousePointer(previous_); }
  BusyPointerScope(const BusyPointerScope&) = delete;
  BusyPointerScope& operator=(const BusyPointerScope&) = delete;

 private:
  int previous_;
};

// ---------------------------------------------------------------------------
// Scripted back end for tests.
struct ShownDialog {
  enum Kind { Message, Input, OpenFile, SaveFile, Printer, Document, Colour } kind;
  std::string prompt;  // message or input prompt; dialog title for file dialogs; document path
  std::string title;
  int style = 0;       // message boxes: the style passed; colour dialogs: the starting colour
  FileDialogOptions file;  // file dialogs: what they were opened with
};

class ScriptedBackend : public Backend {
 public:
  struct Reply {
    ShownDialog::Kind kind;
    int button = vbOK;
    std::optional<std::string> text;  // input text or file name; nullopt = Cancel
    std::optional<PrinterChoice> printer;
    ColourPick colour;
    int filterIndex = 0;  // save dialogs: the filter chosen, 0 the preselected
  };

  // Queue replies in the order the dialogs will appear.
  ScriptedBackend& AnswerMsgBox(int button) {
    replies_.push_back({ShownDialog::Message, button, std::nullopt, std::nullopt, {}});
    return *this;
  }
  ScriptedBackend& AnswerInput(std::optional<std::string> text) {
    replies_.push_back({ShownDialog::Input, vbOK, std::move(text), std::nullopt, {}});
    return *this;
  }
  ScriptedBackend& AnswerOpenFile(std::optional<std::string> path) {
    replies_.push_back({ShownDialog::OpenFile, vbOK, std::move(path), std::nullopt, {}});
    return *this;
  }
  // chosenFilter: the filter entry (from 1) the user picks; 0 leaves the one
  // preselected.
  ScriptedBackend& AnswerSaveFile(std::optional<std::string> path, int chosenFilter = 0) {
    replies_.push_back({ShownDialog::SaveFile, vbOK, std::move(path), std::nullopt, {}});
    replies_.back().filterIndex = chosenFilter;
    return *this;
  }
  ScriptedBackend& AnswerPrinter(std::optional<PrinterChoice> choice) {
    replies_.push_back({ShownDialog::Printer, vbOK, std::nullopt, std::move(choice), {}});
    return *this;
  }
  // A colour chosen (0x00BBGGRR), or nullopt for Cancel.
  ScriptedBackend& AnswerColour(std::optional<int32_t> colour) {
    ColourPick pick;
    pick.outcome = colour ? ColourPick::Chosen : ColourPick::Cancelled;
    pick.colour = colour.value_or(0);
    replies_.push_back({ShownDialog::Colour, vbOK, std::nullopt, std::nullopt, pick});
    return *this;
  }
  // The dialog failing with an error number and description.
  ScriptedBackend& AnswerColourError(int error, std::string description) {
    ColourPick pick;
    pick.outcome = ColourPick::Failed;
    pick.error = error;
    pick.description = std::move(description);
    replies_.push_back({ShownDialog::Colour, vbOK, std::nullopt, std::nullopt, pick});
    return *this;
  }
  // Message boxes with only an OK button need no queued reply when this is set.
  void AutoAcknowledgeOkOnly(bool on) { autoOk_ = on; }
  // Whether the desktop has a program for the documents opened (default: yes).
  void SetDocumentViewer(bool present) { documentViewer_ = present; }

  const std::vector<ShownDialog>& Shown() const { return shown_; }
  std::vector<std::string> ShownMessages() const;
  size_t PendingReplies() const { return replies_.size(); }
  void Clear() {
    shown_.clear();
    replies_.clear();
  }

  // Called with a description when a dialog appears that has no queued reply
  // of its kind. The default prints it and aborts the process, which fails
  // the test run loudly rather than blocking it.
  std::function<void(const std::string&)> onUnscripted;
  // Called by DoEvents(); tests use it to act "while the loop runs".
  std::function<void()> onDoEvents;

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> OpenFile(const FileDialogOptions& options) override;
  std::optional<std::string> SaveFile(const FileDialogOptions& options) override;
  std::optional<std::string> SaveFileWithFilter(const FileDialogOptions& options,
                                                int& chosenFilter) override;
  std::optional<PrinterChoice> ChoosePrinter(const PrinterChoice& initial) override;
  ColourPick ChooseColour(int32_t initial) override;
  void DoEvents() override;
  // Recorded as shown; needs no queued reply and reports success.
  bool OpenDocument(const std::string& path) override;
  // The documents handed to the desktop so far.
  std::vector<std::string> OpenedDocuments() const;
  // Every pointer set, in order; needs no queued reply.
  void SetMousePointer(int shape) override;
  const std::vector<int>& PointerChanges() const { return pointers_; }

 private:
  std::optional<Reply> Take(ShownDialog::Kind kind, const std::string& what);
  std::deque<Reply> replies_;
  std::vector<ShownDialog> shown_;
  std::vector<int> pointers_;
  bool autoOk_ = false;
  bool documentViewer_ = true;
};

// Installs a ScriptedBackend for the lifetime of the scope.
class ScriptedScope {
 public:
  ScriptedScope() { SetBackend(&backend); }
  ~ScriptedScope() { SetBackend(nullptr); }
  ScriptedScope(const ScriptedScope&) = delete;
  ScriptedScope& operator=(const ScriptedScope&) = delete;
  ScriptedBackend backend;
};

}  // namespace platform::ui
