#pragma once
// The main window's small notice windows. None has code of its own: the
// start-up, the sweep controls, the enhancement Apply and File > Exit show and
// hide them. Each is created, hidden, on first use.
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <vector>

// A notice is shown just before work that blocks the window thread: however
// it is shown (show(), setVisible), the call returns once the window system
// shows it painted (platform::ui::ShowPainted), so it never stands black
// or empty over the work it announces.
class Notice : public QWidget {
 public:
  Notice(const char* name, const char* caption);
  void setVisible(bool visible) override;

 private:
  bool showing_ = false;
};

// A window with a frame and one message label.
class NoticeWindow : public Notice {
 public:
  NoticeWindow(const char* name, const char* caption, const char* message);
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
};

// "Initialising": shown while start-up loads the instrument's tables; the
// table load reports its progress on ProgressBar1 (0..100).
class EEPROMdataWindow : public Notice {
 public:
  EEPROMdataWindow();
  QLabel* LoadEEPROM = nullptr;  // "Loading Data from ROM"
  QProgressBar* ProgressBar1 = nullptr;
};

EEPROMdataWindow& EEPROMdata();
NoticeWindow& Updating();      // "Updating at end of sweep"
NoticeWindow& Updating2();     // "Updating, please wait"
NoticeWindow& ShuttingDown();  // "Shutting Down. Please Wait."

// Every notice window, by its name: a test walks it.
struct NoticeEntry {
  const char* name;
  Notice& (*window)();
};
const std::vector<NoticeEntry>& NoticeWindows();
