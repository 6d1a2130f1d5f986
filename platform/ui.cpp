/*
 * Hands out the user interface backend of the calling thread: the installed one or, failing that,
 * a scripted one that answers dialogs from a queue of prepared replies. A scripted dialog is
 * recorded in shown_ before its reply is looked up through Take, so replies must be queued in the
 * order the dialogs come up. SaveFileDialog sits on top of whichever backend is current and adds
 * the missing extension and the overwrite question.
 */
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"

namespace platform::ui {
namespace {
// Returns the slot itself, so SetBackend can assign through it. The slot is per thread: a backend
// installed on one thread is not seen by another.
Backend*& Installed() {
  thread_local Backend* backend = nullptr;
  return backend;
}
ScriptedBackend& Fallback() {
  thread_local ScriptedBackend fallback;
  return fallback;
}
const char* KindName(ShownDialog::Kind k) {
  switch (k) {
    case ShownDialog::Message: return "message box";
    case ShownDialog::Input: return "input box";
    case ShownDialog::OpenFile: return "file open dialog";
    case ShownDialog::SaveFile: return "file save dialog";
    case ShownDialog::Printer: return "printer dialog";
    case ShownDialog::Document: return "document";
    case ShownDialog::Colour: return "colour dialog";
  }
  return "dialog";
}
}  // namespace

Backend& Current() {
  Backend* b = Installed();
  return b ? *b : Fallback();
}

// Null brings the fallback back. Only the pointer is kept, so the backend must outlive its time in
// the slot.
void SetBackend(Backend* backend) { Installed() = backend; }

// One object for the whole process, unlike the backend, which is per thread.
WaitHooks& Waits() {
  static WaitHooks& hooks = *new WaitHooks;  // never destroyed: see HACKING, statics
  return hooks;
}

BenchWatcher& Bench() {
  static BenchWatcher& watcher = *new BenchWatcher;  // never destroyed
  return watcher;
}

// False while the fallback serves, although Current still returns a usable backend then.
bool HasBackend() { return Installed() != nullptr; }

void ScriptedBackend::SetMousePointer(int shape) {
  pointers_.push_back(shape);
  Backend::SetMousePointer(shape);
}

std::vector<std::string> ScriptedBackend::ShownMessages() const {
  std::vector<std::string> out;
  for (const auto& d : shown_)
    if (d.kind == ShownDialog::Message) out.push_back(d.prompt);
  return out;
}

// Only the front reply is looked at, and only its kind, not the prompt. A mismatch leaves the
// queue as it is, so a reply out of turn holds back those behind it. Empty is returned only when
// onUnscripted is set and returns; without it the program aborts.
std::optional<ScriptedBackend::Reply> ScriptedBackend::Take(ShownDialog::Kind kind,
                                                            const std::string& what) {
  if (!replies_.empty() && replies_.front().kind == kind) {
    Reply r = std::move(replies_.front());
    replies_.pop_front();
    return r;
  }
  std::string text = std::string("unscripted ") + KindName(kind) + ": \"" + what + "\"";
  if (!replies_.empty())
    text += std::string(" (next queued reply is for a ") + KindName(replies_.front().kind) + ")";
  if (onUnscripted) {
    onUnscripted(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
  }
  return std::nullopt;
}

int ScriptedBackend::MsgBox(const std::string& prompt, int style, const std::string& title) {
  shown_.push_back({ShownDialog::Message, prompt, title, style, {}});
  // A queued message reply wins over the automatic OK; otherwise it would stay at the front and
  // answer a later box. The low three bits of style hold the button set: vbYesNo + vbExclamation
  // is 4 + 48 = 52, and 52 & 7 = 4.
  if (autoOk_ && (style & 7) == vbOKOnly && (replies_.empty() || replies_.front().kind != ShownDialog::Message))
    return vbOK;
  auto r = Take(ShownDialog::Message, prompt);
  if (r) return r->button;
  // Unscripted and not aborted: answer with the cancelling button of the set.
  switch (style & 7) {
    case vbOKOnly: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNo: return vbNo;
    default: return vbCancel;
  }
}

std::optional<std::string> ScriptedBackend::InputBox(const std::string& prompt,
                                                     const std::string& title,
                                                     const std::string&) {
  shown_.push_back({ShownDialog::Input, prompt, title, 0, {}});
  auto r = Take(ShownDialog::Input, prompt);
  // Empty both for a reply without text and for an unscripted dialog, so callers see either as a
  // cancel.
  return r ? r->text : std::nullopt;
}

std::optional<std::string> ScriptedBackend::OpenFile(const FileDialogOptions& o) {
  shown_.push_back({ShownDialog::OpenFile, o.title, o.title, 0, o});
  auto r = Take(ShownDialog::OpenFile, o.title);
  return r ? r->text : std::nullopt;
}

std::optional<std::string> ScriptedBackend::SaveFile(const FileDialogOptions& o) {
  shown_.push_back({ShownDialog::SaveFile, o.title, o.title, 0, o});
  auto r = Take(ShownDialog::SaveFile, o.title);
  return r ? r->text : std::nullopt;
}

std::optional<std::string> ScriptedBackend::SaveFileWithFilter(const FileDialogOptions& o,
                                                               int& chosenFilter) {
  shown_.push_back({ShownDialog::SaveFile, o.title, o.title, 0, o});
  auto r = Take(ShownDialog::SaveFile, o.title);
  // A reply that names no filter keeps the one the dialog was opened with.
  chosenFilter = r && r->filterIndex > 0 ? r->filterIndex : o.filterIndex;
  return r ? r->text : std::nullopt;
}

// With "Text|*.txt;*.log|All|*.*|", index 1 takes field 1, cuts it at the semicolon and gives
// "txt"; index 2 takes field 3, whose "*" is no usable extension, and gives an empty string.
std::string FilterExtension(const std::string& filter, int index) {
  // "desc|pattern|desc|pattern|": entry k's pattern is field 2k - 1 (from 0).
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t bar; (bar = filter.find('|', from)) != std::string::npos; from = bar + 1)
    fields.push_back(filter.substr(from, bar - from));
  if (from < filter.size()) fields.push_back(filter.substr(from));
  const size_t at = static_cast<size_t>(2 * index - 1);
  // Index 0 would have wrapped to a huge position above; the test on index also turns away
  // negative values before fields is read.
  if (index < 1 || at >= fields.size()) return {};
  std::string pattern = fields[at].substr(0, fields[at].find(';'));
  while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
  std::string ext = pattern.substr(2);
  if (ext.find_first_of("*? ") != std::string::npos) return {};
  return ext;
}

// Loops until a name is settled or the dialog is cancelled. With the filter "*.txt", "data/kit"
// becomes "data/kit.txt", while "data/kit.dat" is returned as typed, with no question asked here.
std::optional<std::string> SaveFileDialog(const FileDialogOptions& o) {
  FileDialogOptions ask = o;
  for (;;) {
    int chosen = ask.filterIndex;
    std::optional<std::string> name = Current().SaveFileWithFilter(ask, chosen);
    if (!name || name->empty()) return std::nullopt;
    std::string ext = FilterExtension(ask.filter, chosen);
    if (ext.empty()) ext = ask.defaultExt;
    const std::filesystem::path typed(*name);
    if (ext.empty() || typed.filename().empty() || !typed.extension().empty()) return name;
    std::string completed = *name + "." + ext;
    std::error_code ec;
    // The completed name is checked because it differs from the one the dialog returned. A failed
    // lookup counts as not existing, so no question comes up.
    if (!ask.overwritePrompt || !std::filesystem::exists(completed, ec)) return completed;
    const std::string shown = std::filesystem::path(completed).filename().string();
    if (MsgBox(shown + " already exists.\nDo you want to replace it?", vbYesNo + vbExclamation,
               ask.title.empty() ? "Save As" : ask.title) == vbYes)
      return completed;
    // No: the dialog again, on the same name and filter.
    ask.initialDir = std::filesystem::path(completed).parent_path().string();
    ask.fileName = shown;
    ask.filterIndex = chosen;
  }
}

std::optional<PrinterChoice> ScriptedBackend::ChoosePrinter(const PrinterChoice&) {
  shown_.push_back({ShownDialog::Printer, "", "", 0, {}});
  auto r = Take(ShownDialog::Printer, "printer");
  return r ? r->printer : std::nullopt;
}

ColourPick ScriptedBackend::ChooseColour(int32_t initial) {
  // The starting colour is kept in style.
  shown_.push_back({ShownDialog::Colour, "", "", initial, {}});
  auto r = Take(ShownDialog::Colour, "colour");
  return r ? r->colour : ColourPick{};
}

// Takes no reply from the queue; the result is the fixed documentViewer_ setting.
bool ScriptedBackend::OpenDocument(const std::string& path) {
  shown_.push_back({ShownDialog::Document, path, "", 0, {}});
  return documentViewer_;
}

std::vector<std::string> ScriptedBackend::OpenedDocuments() const {
  std::vector<std::string> out;
  for (const auto& d : shown_)
    if (d.kind == ShownDialog::Document) out.push_back(d.prompt);
  return out;
}

// Sleeps the full time first, then handles events once, so whatever arrives meanwhile waits until
// the sleep ends.
void Backend::WaitForEvents(uint32_t ms) {
  platform::clock::Sleep(ms);
  DoEvents();
}

void ScriptedBackend::DoEvents() {
  if (onDoEvents) onDoEvents();
}

}  // namespace platform::ui
