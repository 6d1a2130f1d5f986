/*
 * Builds the notice windows and makes showing one wait until it is painted. Each accessor creates
 * its window on first use and returns the same one until that window is destroyed, after which it
 * makes another. Showing goes through Notice::setVisible, which hands over to ShowPainted and is
 * entered again from there.
 */
#include "mainwindow/notices.h"

#include <QPointer>
#include <QVBoxLayout>

#include "platform/ui.h"

Notice::Notice(const char* name, const char* caption) : QWidget(nullptr, Qt::Dialog) {
  setObjectName(name);
  setWindowTitle(caption);
}

// A call to show() arrives here with showing_ false and goes to ShowPainted, whose own showing
// comes back with showing_ true and reaches QWidget. Without the flag the two would call each
// other endlessly. Hiding goes straight to QWidget in either state.
void Notice::setVisible(bool visible) {
  // ShowPainted shows the window itself: that showing is the plain one.
  if (!visible || showing_) {
    QWidget::setVisible(visible);
    return;
  }
  // The window may be destroyed while ShowPainted runs; the guarded pointer then turns null and
  // the member is not touched.
  const QPointer<Notice> alive(this);
  showing_ = true;
  platform::ui::ShowPainted(*this);
  if (alive) showing_ = false;
}

NoticeWindow::NoticeWindow(const char* name, const char* caption, const char* message)
    : Notice(name, caption) {
  auto* layout = new QVBoxLayout(this);
  Frame1 = new QGroupBox(this);
  // The colour scheme finds the frame by this object name, so the two must agree.
  Frame1->setObjectName("Frame1");
  auto* inner = new QVBoxLayout(Frame1);
  Label1 = new QLabel(message, Frame1);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  inner->addWidget(Label1);
  layout->addWidget(Frame1);
  resize(300, 100);
}

EEPROMdataWindow::EEPROMdataWindow() : Notice("EEPROMdata", "Initialising") {
  auto* layout = new QVBoxLayout(this);
  LoadEEPROM = new QLabel("Loading Data from ROM", this);
  LoadEEPROM->setObjectName("LoadEEPROM");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  layout->addWidget(LoadEEPROM);
  layout->addWidget(ProgressBar1);
  resize(320, 90);
}

// The windows live as long as the program, or until a library's client
// apartment that made them ends: then the next use makes them again.
EEPROMdataWindow& EEPROMdata() {
  // The QPointer is allocated and never freed, so no destructor runs on it at program exit. It
  // turns null when its window is destroyed, which the next line relies on.
  static QPointer<EEPROMdataWindow>& window = *new QPointer<EEPROMdataWindow>;
  if (!window) window = new EEPROMdataWindow;
  return *window;
}

NoticeWindow& Updating() {
  static QPointer<NoticeWindow>& window = *new QPointer<NoticeWindow>;
  if (!window) window = new NoticeWindow("Updating", "Enhancement Update", "Updating at end of sweep");
  return *window;
}

NoticeWindow& Updating2() {
  static QPointer<NoticeWindow>& window = *new QPointer<NoticeWindow>;
  if (!window) window = new NoticeWindow("Updating2", "Enhancement Updating", "Updating, please wait");
  return *window;
}

NoticeWindow& ShuttingDown() {
  static QPointer<NoticeWindow>& window = *new QPointer<NoticeWindow>;
  if (!window) window = new NoticeWindow("ShuttingDown", "Closing", "Shutting Down. Please Wait.");
  return *window;
}

const std::vector<NoticeEntry>& NoticeWindows() {
  // Holds functions, not windows, so reading the table creates no window.
  static const std::vector<NoticeEntry>& table = *new std::vector<NoticeEntry>{
      {"EEPROMdata", []() -> Notice& { return EEPROMdata(); }},
      {"Updating", []() -> Notice& { return Updating(); }},
      {"Updating2", []() -> Notice& { return Updating2(); }},
      {"ShuttingDown", []() -> Notice& { return ShuttingDown(); }},
  };
  return table;
}
