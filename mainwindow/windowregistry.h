#pragma once
// The main window's menu entries and the windows they open.
//
// An entry names its menu, its objectName and caption, its guards in order
// (the first that refuses shows its message and ends the command) and either
// a command of its own or the window it opens. A window is registered by its
// form name with the accessor that creates its one instance, whether it opens
// modally (through platform::controls::ShowModal, the one modal seam) or
// beside the main window, and the main-window button it colours while open.
// A window whose accessor is not set yet leaves its entries disabled.
//
// Form1 fills the registry once, in CreateWindows (RegisterProgramWindows,
// programwindows.h), and builds its menus from the entries; a window added
// later (Provide) enables its entries at once. The colour scheme paints the
// registered windows in the order they were registered (ForEachWindow), so
// a window the program adds later takes the scheme too.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace windows {

enum class Menu { Files, ToolItems, Utilities, UserHelp };
enum class Opening { Modeless, Modal };

struct Guard {
  std::function<bool()> refuses;
  std::string message;
  std::string title;  // empty: the program's own title
  int icon = 0;       // ui::vbExclamation, ui::vbInformation or 0 (none)
};

struct Window {
  std::string name;                    // the form's name: "FreqGen"
  std::function<QWidget&()> accessor;  // the one instance, created on first use; unset: not built
  Opening opening = Opening::Modeless;
  std::string button;  // objectName of the main-window button it colours, or empty
  // The colour scheme paints it; false for a window that keeps its own colours.
  bool schemeColours = true;
};

struct Entry {
  Menu menu = Menu::Files;
  std::string name;     // the entry's objectName: "SigGen"
  std::string caption;  // "Signal Generator"
  std::vector<Guard> guards;
  std::string window;             // the registered window it opens, or empty
  std::function<void()> command;  // its own command when it opens no window
};

class Registry {
 public:
  void Add(Entry entry);
  // Registers the window, or replaces the one of the same name.
  void Add(Window window);
  // Sets the accessor of a registered window, keeping its opening and button.
  void Provide(const std::string& window, std::function<QWidget&()> accessor);

  const std::vector<Entry>& Entries() const { return entries_; }
  const Entry* FindEntry(const std::string& name) const;
  const Window* FindWindow(const std::string& name) const;
  // A command of its own, or its window's accessor set.
  bool Available(const Entry& entry) const;

  // The entry's guards, then its command or window; false when a guard
  // refused or the entry is not available.
  bool Run(const std::string& entry) const;
  // The window, modal through the seam or shown beside the main window and
  // raised; false when it is not available.
  bool Open(const std::string& window) const;

  // Every registered window whose accessor is set (creating it if needed),
  // in the order of registration; with `which`, only those it accepts.
  void ForEachWindow(const std::function<void(const Window&, QWidget&)>& f,
                     const std::function<bool(const Window&)>& which = {}) const;

  void Clear();
  // Run when a window is added or provided, so the menus can follow.
  std::function<void()> Changed;

 private:
  std::vector<Entry> entries_;
  std::vector<Window> windows_;
};

Registry& WindowRegistry();

}  // namespace windows
