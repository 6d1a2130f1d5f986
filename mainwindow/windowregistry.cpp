/*
 * Holds menu entries and windows in two lists and turns an entry's name into an action. Run finds
 * the entry, asks its guards and then calls its command or hands its window name to Open, which
 * gets the window from its accessor and shows it. A command wins where an entry has both. Commands
 * and accessors are copied before they are called, because the call may change the lists that own
 * them.
 */
#include "mainwindow/windowregistry.h"

#include <QDialog>

#include "platform/formcontrols.h"
#include "platform/state.h"
#include "platform/ui.h"

namespace windows {

namespace ui = platform::ui;

void Registry::Add(Entry entry) { entries_.push_back(std::move(entry)); }

void Registry::Add(Window window) {
  for (Window& w : windows_)
    if (w.name == window.name) {
      // Replaced in place, so the window keeps its position in the order ForEachWindow follows.
      w = std::move(window);
      if (Changed) Changed();
      return;
    }
  windows_.push_back(std::move(window));
  if (Changed) Changed();
}

void Registry::Provide(const std::string& window, std::function<QWidget&()> accessor) {
  for (Window& w : windows_)
    if (w.name == window) {
      w.accessor = std::move(accessor);
      if (Changed) Changed();
      return;
    }
  // An unknown name becomes a modeless window without a button; Add reports the change, so Changed
  // runs once on this path too.
  Add(Window{window, std::move(accessor), Opening::Modeless, ""});
}

const Entry* Registry::FindEntry(const std::string& name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

const Window* Registry::FindWindow(const std::string& name) const {
  for (const Window& w : windows_)
    if (w.name == name) return &w;
  return nullptr;
}

bool Registry::Available(const Entry& entry) const {
  if (entry.command) return true;
  const Window* w = entry.window.empty() ? nullptr : FindWindow(entry.window);
  return w && w->accessor;
}

bool Registry::Run(const std::string& name) const {
  const Entry* entry = FindEntry(name);
  if (!entry || !Available(*entry)) return false;
  for (const Guard& g : entry->guards)
    if (g.refuses && g.refuses()) {
      ui::MsgBox(g.message, ui::vbOKOnly | g.icon, g.title);
      return false;
    }
  // Copied: a command may refill the registry (a restart of the windows).
  if (const std::function<void()> command = entry->command) {
    command();
    return true;
  }
  const std::string window = entry->window;
  return Open(window);
}

bool Registry::Open(const std::string& name) const {
  const Window* w = FindWindow(name);
  if (!w || !w->accessor) return false;
  // The accessor is copied: the window's load may register or replace windows.
  const std::function<QWidget&()> accessor = w->accessor;
  // Read before the accessor runs: w would dangle if that call made windows_ grow.
  const Opening opening = w->opening;
  QWidget& window = accessor();
  // Null for a widget that is not a QDialog, which is then shown modeless even if registered as
  // Modal.
  auto* dialog = qobject_cast<QDialog*>(&window);
  // Over the main window the first time; a window that places itself when
  // shown still does.
  platform::controls::PlaceOverMainWindow(window);
  if (opening == Opening::Modal && dialog) {
    platform::controls::ShowModal(*dialog);
  } else {
    window.show();
    window.raise();
    window.activateWindow();
  }
  return true;
}

void Registry::ForEachWindow(const std::function<void(const Window&, QWidget&)>& f,
                             const std::function<bool(const Window&)>& which) const {
  // Copied: a window's load may register or replace windows.
  const std::vector<Window> windows = windows_;
  // The filter is asked before the accessor, so a rejected window is not created by this pass.
  for (const Window& w : windows)
    if (w.accessor && (!which || which(w))) f(w, w.accessor());
}

void Registry::Clear() {
  entries_.clear();
  windows_.clear();
}

Registry& WindowRegistry() { return platform::ModuleState<Registry>(); }

}  // namespace windows
