#pragma once
// Small helpers the windows share to create their named controls, to read
// and set check boxes the way the program's files store them, and to set
// captions bold and clear option groups as the program does.
//
// Every control carries the name the program's procedures use as its
// objectName, so tests and the state files find it.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/picturebox.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"

namespace platform::controls {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A control of type W named `name`; `text` becomes its caption where the
// control has one (an empty text leaves the caption alone), `tip` its tool tip.
template <class W>
W* Make(QWidget* parent, const QString& name, const QString& text = {}, const QString& tip = {}) {
  auto* w = new W(parent);
  w->setObjectName(name);
  if constexpr (requires { w->setText(text); })
    if (!text.isEmpty()) w->setText(text);
  if (!tip.isEmpty()) w->setToolTip(tip);
  if constexpr (std::is_base_of_v<QLineEdit, W>) {
    // A text put in by the program shows from its start, as a box that is
    // not being typed in does; Qt leaves the cursor, and the view, at its end.
    QObject::connect(w, &QLineEdit::textChanged, w, [w] {
      if (!w->hasFocus()) w->setCursorPosition(0);
    });
  }
  return w;
}

// A frame ("Frame1", ...) with its caption; `bold` sets the caption in bold
// over plain contents.
inline QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption,
                            bool bold = false) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  if (bold) frame->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
  return frame;
}

// A box the program writes results into, made wide enough for the longest
// of them (at least as wide as its layout makes it). The texts are kept as
// the property kLongestTexts, where the checks of the windows read them.
inline constexpr char kLongestTexts[] = "kxLongestTexts";
// The width a line edit's text has inside its frame and margins.
inline int LineEditTextWidth(const QLineEdit& box) {
  const QMargins m = box.textMargins();
  const int frame = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box) : 0;
  return box.width() - 2 * frame - 4 - m.left() - m.right();  // Qt keeps 2 pixels each side
}
inline void HoldLongestTexts(QLineEdit* box, std::initializer_list<const char*> texts) {
  QStringList list;
  int widest = 0;
  for (const char* t : texts) {
    list << QString::fromUtf8(t);
    widest = std::max(widest, box->fontMetrics().horizontalAdvance(list.back()));
  }
  const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
  box->setMinimumWidth(std::max(box->minimumWidth(), widest + 2 * frame + 4 + 2));
  box->setProperty(kLongestTexts, list);
}

// A box for one number such as "-1234.56" and no more (nine digits' width):
// the windows of many such boxes then fit a screen of 1024 pixels.
inline void HoldOneNumber(QLineEdit* box) {
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(9, QChar('0'))) + 10);
}

// Check-box states as the files keep them: 0 clear, 1 ticked, 2 grey (any
// other value clears the box).
inline int16_t BoxState(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}
inline void SetBoxState(QCheckBox* box, int state) {
  box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// An OLE colour on the screen. A system colour (0x80000000 + index) is the
// desktop palette's colour of that role, so the default window background
// 0x80000005 follows the desktop's theme; an index with no counterpart falls
// back to the standard Windows value.
inline QColor ScreenColour(OleColor colour) {
  const auto u = static_cast<uint32_t>(colour);
  if (u & 0x80000000u) {
    // Windows system colour indices 0..24 and the palette role of each.
    static constexpr QPalette::ColorRole kRoles[] = {
        QPalette::Button,          QPalette::Window,     QPalette::Highlight,
        QPalette::Mid,             QPalette::Window,     QPalette::Base,
        QPalette::Shadow,          QPalette::WindowText, QPalette::Text,
        QPalette::HighlightedText, QPalette::Mid,        QPalette::Mid,
        QPalette::Dark,            QPalette::Highlight,  QPalette::HighlightedText,
        QPalette::Button,          QPalette::Dark,       QPalette::PlaceholderText,
        QPalette::ButtonText,      QPalette::WindowText, QPalette::Light,
        QPalette::Shadow,          QPalette::Midlight,   QPalette::ToolTipText,
        QPalette::ToolTipBase};
    const uint32_t index = u & 0xFFFFFFu;
    if (index < std::size(kRoles)) return QGuiApplication::palette().color(kRoles[index]);
  }
  return QColor::fromRgb(OleToRgb(colour));
}

// The one painter of back colours: the value stays in the control's
// "BackColor" property, as the program reads it back, and the control and
// its background show it (a button its face).
inline void PaintBackColour(QWidget& w, OleColor colour) {
  w.setProperty("BackColor", static_cast<int>(colour));
  const QColor c = ScreenColour(colour);
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, c);
  if (qobject_cast<QAbstractButton*>(&w)) pal.setColor(QPalette::Button, c);
  w.setPalette(pal);
  w.setAutoFillBackground(true);
}
inline OleColor BackColour(const QWidget& w) {
  return static_cast<OleColor>(w.property("BackColor").toInt());
}

// A button's caption in bold or plain (the generator's running Stop
// buttons); the font says which, for whoever reads it back.
inline void SetBold(QAbstractButton* button, bool on) {
  QFont f = button->font();
  f.setBold(on);
  button->setFont(f);
}

// Leaves none of the options selected and runs none of their handlers: an
// exclusive group would otherwise keep one checked, and a change from code
// would fire its toggled signal.
inline void ClearOptions(std::initializer_list<QRadioButton*> options) {
  for (QRadioButton* o : options) {
    if (!o->isChecked()) continue;
    const QSignalBlocker block(o);
    QButtonGroup* group = o->group();
    const QSignalBlocker blockGroup(group);
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = o->autoExclusive();
    if (group) group->setExclusive(false);
    o->setAutoExclusive(false);
    o->setChecked(false);
    o->setAutoExclusive(autoExclusive);
    if (group) group->setExclusive(groupExclusive);
  }
}

// Runs a window's handler so that no error escapes into the event loop: a
// failure shows its description, titled `title`, with the critical icon.
template <class F>
void Guarded(const char* title, F&& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    ui::MsgBox(e.Description(), ui::vbCritical, title);
  } catch (const std::exception& e) {
    ui::MsgBox(e.what(), ui::vbCritical, title);
  }
}

// What an unattended run (a back end with no person at the screen,
// KX52_UI=auto) does with a modal window in place of a person: it presses
// the button of the caption `presses` (a window whose call asks it to run
// something, as InsDiag's Start Tests), then closes the window as its own
// Close or Exit button does, or, for a window without one, as its title
// bar's close box does. Buttons are found by their captions, so the run
// holds for whichever window of that kind a call shows.
struct UnattendedRun {
  const char* presses = nullptr;
};

namespace unattended {
inline QString Caption(const QAbstractButton& b) {
  QString text = b.text();
  text.remove(QLatin1Char('&'));
  return text.trimmed();
}
// The window's own shown and enabled button of one of the captions.
inline QPushButton* Button(QWidget& window, std::initializer_list<const char*> captions) {
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->window() != &window || !b->isVisibleTo(&window) || !b->isEnabled()) continue;
    for (const char* c : captions)
      if (Caption(*b).compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return b;
  }
  return nullptr;
}
}  // namespace unattended

// The window's own button that ends it ("Close", "Exit", "Close window"),
// shown in the window, enabled or not; null for a window without one. Escape,
// the close box and an unattended run all end the window through it.
inline QPushButton* CloseButton(QWidget& window) {
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->window() != &window || !b->isVisibleTo(&window)) continue;
    for (const char* c : {"Close", "Exit", "Close window"})
      if (unattended::Caption(*b).compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return b;
  }
  return nullptr;
}

namespace unattended {
// Shows the window, tells its caption and what is pressed (stderr), presses
// it, and returns with the window closed.
inline void Run(QWidget& window, const UnattendedRun& run) {
  window.setWindowModality(Qt::ApplicationModal);
  window.show();
  if (const auto run = ui::Waits().LetEventsRun)
    run();
  else
    QCoreApplication::processEvents();
  QPushButton* first = run.presses ? Button(window, {run.presses}) : nullptr;
  QStringList pressed;
  if (first) pressed << Caption(*first);
  QPushButton* close = CloseButton(window);
  if (close && !close->isEnabled()) close = nullptr;
  pressed << (close ? Caption(*close) : QStringLiteral("the close box"));
  ui::Current().UnattendedWindow(window.windowTitle().toStdString(),
                                 pressed.join(QStringLiteral(", ")).toStdString());
  if (first) first->click();
  // The run may have closed the window, or disabled or hidden its Close.
  if (window.isVisible() && (close = CloseButton(window)) && close->isEnabled()) close->click();
  if (window.isVisible()) window.close();
  if (window.isVisible()) window.hide();
}
}  // namespace unattended

// The one way a window is shown modally: as exec() (a library's call waits
// on its own stack, ui::Waits), unless a test has put its
// scripted action in its place (a modal loop would block it), or nobody is
// at the screen (ui::Backend::Unattended): then `run` answers it at once.
struct ModalHost {
  std::function<void(QDialog&)> ShowModal;  // unset: exec()
};
inline ModalHost& ModalWindowHost() { return ModuleState<ModalHost>(); }
inline void ShowModal(QDialog& window, const UnattendedRun& run = {}) {
  // The bench's operator follows the window (platform::ui::Bench()).
  const ui::BenchSession session;
  if (const auto& show = ModalWindowHost().ShowModal)
    show(window);
  else if (ui::Current().Unattended())
    unattended::Run(window, run);
  else if (const auto exec = ui::Waits().ExecDialog)
    exec(window);
  else
    window.exec();
}

// Shows a window application-modal in a local event loop until it is hidden:
// the form of a thread that cannot hand its stack back to the loop.
inline void ShowUntilHiddenInLoop(QWidget& window) {
  // Ends the local loop when the window is hidden.
  class QuitOnHide : public QObject {
   public:
    explicit QuitOnHide(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Hide) loop_.quit();
      return QObject::eventFilter(watched, event);
    }

   private:
    QEventLoop& loop_;
  };
  window.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  QuitOnHide watcher(loop);
  window.installEventFilter(&watcher);
  window.show();
  window.raise();
  if (window.isVisible()) loop.exec();
  window.removeEventFilter(&watcher);
}

// A window that is not a dialog, shown application-modal until it is hidden
// (the cal kit window of TavrinLink); unattended as ShowModal.
inline void ShowModalWindow(QWidget& window, const UnattendedRun& run = {}) {
  const ui::BenchSession session;
  if (ui::Current().Unattended()) {
    unattended::Run(window, run);
    return;
  }
  if (const auto show = ui::Waits().ShowUntilHidden) {
    show(window);
    return;
  }
  ShowUntilHiddenInLoop(window);
}

// START, Display and Calibration of the main window ("Form1") stay within
// reach: a window at (left, top) that would cover them goes above them,
// else beside them, where the free area `a` has room for it.
inline void KeepMainControlsUncovered(const QWidget& window, const QRect& a, const QSize& frame,
                                      int& left, int& top) {
  QRect keep;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window && w->objectName() == QLatin1String("Form1") && w->isVisible())
      for (const char* name : {"StartMeasurement", "SetDisplay", "SetCal"})
        if (const QWidget* b = w->findChild<QWidget*>(QLatin1String(name)); b && b->isVisible())
          keep |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  if (keep.isEmpty() || !QRect(QPoint(left, top), frame).intersects(keep)) return;
  if (frame.height() <= keep.top() - a.top())
    top = keep.top() - frame.height();
  else if (frame.width() <= a.right() - keep.right())
    left = keep.right() + 1;
  else if (frame.width() <= keep.left() - a.left())
    left = keep.left() - frame.width();
}

// A settings window's place: centred over the main window's button that opens
// it, its bottom edge on the button's top, kept on the button's screen (the
// title bar never above the screen's top), clear of START, Display and
// Calibration where there is room.
inline void PlaceAbove(QWidget& window, const QWidget& button) {
  if (!window.isVisible()) window.adjustSize();
  const QPoint origin = button.mapToGlobal(QPoint(0, 0));
  const QSize frame = window.frameGeometry().size();
  int left = origin.x() + (button.width() - frame.width()) / 2;
  int top = origin.y() - frame.height();
  if (const QScreen* s = button.screen()) {
    const QRect a = s->availableGeometry();
    left = std::clamp(left, a.left(), std::max(a.left(), a.right() + 1 - frame.width()));
    top = std::max(top, a.top());
    KeepMainControlsUncovered(window, a, frame, left, top);
  }
  window.move(left, top);
}

// A window with no place of its own: centred over the main window (the
// top-level "Form1"), else over the screen, when it is first shown; later
// openings leave it where the user put it. Without this a desktop with no
// window manager, or one that keeps the requested place, puts it at the
// screen's top-left corner, over the main window's menu bar. It leaves the
// main window's START, Display and Calibration buttons uncovered where the
// screen has room.
inline void PlaceOverMainWindow(QWidget& window) {
  if (window.isVisible() || window.property("kxPlaced").toBool()) return;
  window.setProperty("kxPlaced", true);
  window.adjustSize();
  QRect over;
  const QScreen* screen = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window && w->objectName() == QLatin1String("Form1") && w->isVisible()) {
      over = w->frameGeometry();
      screen = w->screen();
    }
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  if (over.isEmpty()) over = a;
  const QSize frame = window.frameGeometry().size();
  int left = over.left() + (over.width() - frame.width()) / 2;
  int top = over.top() + (over.height() - frame.height()) / 2;
  left = std::clamp(left, a.left(), std::max(a.left(), a.right() + 1 - frame.width()));
  top = std::clamp(top, a.top(), std::max(a.top(), a.bottom() + 1 - frame.height()));
  KeepMainControlsUncovered(window, a, frame, left, top);
  window.move(left, top);
}

}  // namespace platform::controls
