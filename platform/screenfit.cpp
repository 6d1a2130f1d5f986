#include "platform/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QObject>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace platform::controls {
namespace {

constexpr char kScrollName[] = "kxScreenFit";

// A dialog that sizes itself when shown (Qt's message box wraps its text to
// the screen then, the input and file dialogs lay themselves out): it is
// placed on the screen, never given a scroll area, which would take its own
// layout apart before it had sized.
bool SelfSizing(const QWidget& window) {
  if (window.property("kxSelfSizing").toBool() || IsQtDialog(window)) return true;
  const QLayout* layout = window.layout();
  return layout && (layout->sizeConstraint() == QLayout::SetFixedSize ||
                    layout->sizeConstraint() == QLayout::SetMinAndMaxSize);
}

QRect FreeArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The window decorations around the client area: known once the window has
// been shown; before that none are counted.
QSize Decorations(const QWidget& window) {
  return window.frameGeometry().size() - window.geometry().size();
}

// The window's contents moved into a scroll area that fills the window.
// False when the window has nothing a scroll area could carry.
bool WrapInScrollArea(QWidget& window) {
  if (window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly)) return false;
  auto* scroll = new QScrollArea;
  scroll->setObjectName(kScrollName);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  if (auto* main = qobject_cast<QMainWindow*>(&window)) {
    QWidget* central = main->takeCentralWidget();
    if (!central) {
      delete scroll;
      return false;
    }
    scroll->setWidget(central);
    main->setCentralWidget(scroll);
    return true;
  }
  QLayout* layout = window.layout();
  if (!layout) {
    delete scroll;
    return false;
  }
  QWidget* menu = layout->menuBar();
  if (menu) layout->setMenuBar(nullptr);
  auto* content = new QWidget;
  // The layout goes over to the contents with the controls it holds; the
  // window's other controls (placed by hand) go with it.
  const QList<QWidget*> others = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  content->setLayout(layout);
  for (QWidget* w : others) {
    if (w == menu || w->isWindow() || w->parentWidget() != &window) continue;
    const bool shown = !w->isHidden();
    const QPoint at = w->pos();
    w->setParent(content);
    w->move(at);
    w->setVisible(shown);
  }
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(&window);
  outer->setContentsMargins(0, 0, 0, 0);
  if (menu) outer->setMenuBar(menu);
  outer->addWidget(scroll);
  return true;
}

// A message taller than the screen (a list of hundreds of files): its text
// scrolls in a pane as tall as the room leaves, its buttons stay in view
// below it. The box keeps its own layout; only the text's place changes.
// False when the box has no such text.
bool ScrollLongMessage(QWidget& box, const QSize& room) {
  const int over = box.height() - room.height();
  if (auto* pane = box.findChild<QScrollArea*>(QStringLiteral("kxLongMessage"))) {
    // Fitted again with the window's frame known: the pane gives up the rest.
    pane->setFixedHeight(std::max(pane->fontMetrics().height() * 3, pane->height() - over));
    box.layout()->activate();
    box.setFixedSize(box.sizeHint().boundedTo(room));
    return true;
  }
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!label || !grid || label->parentWidget() != &box) return false;
  const int index = grid->indexOf(label);
  if (index < 0) return false;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int width = label->width(), height = label->height();
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(&box);
  scroll->setObjectName(QStringLiteral("kxLongMessage"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  label->setFixedSize(width, height);
  scroll->setWidget(label);
  scroll->setFixedSize(width + bar, std::max(label->fontMetrics().height() * 3, height - over));
  grid->addWidget(scroll, row, column, rows, columns);
  box.setMinimumSize(0, 0);
  box.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  grid->activate();
  box.setFixedSize(box.sizeHint().boundedTo(room));
  return true;
}

class ScreenFitFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    // A window manager adds its decorations after the window is mapped: once
    // they are known, the window is fitted again with them, so that a window
    // placed at the screen's edge keeps its border on the screen.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        object->isWidgetType()) {
      auto* w = static_cast<QWidget*>(object);
      if (w->isWindow() && w->isVisible() && w->property("kxScreenFitted").toBool() &&
          !w->property("kxFrameFitted").toBool() && Decorations(*w) != QSize(0, 0)) {
        w->setProperty("kxFrameFitted", true);
        FitToScreen(*w);
      }
      return false;
    }
    if (event->type() == QEvent::Show && object->isWidgetType()) {
      auto* w = static_cast<QWidget*>(object);
      const Qt::WindowType type = w->windowType();
      // At its first showing only: later the user's own place and size stand.
      if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
          !w->property("kxScreenFitted").toBool()) {
        w->setProperty("kxScreenFitted", true);
        if (!SelfSizing(*w)) {
          FitToScreen(*w);
          return false;
        }
        // The dialog sizes and centres itself in its own show handler,
        // which runs first here; then it is kept on the screen, before the
        // window system maps it.
        QCoreApplication::sendEvent(w, event);
        FitToScreen(*w);
        return true;
      }
    }
    return false;
  }
};

}  // namespace

bool IsQtDialog(const QWidget& window) {
  static const char* const kQtDialogs[] = {
      "QMessageBox",      "QInputDialog",        "QFileDialog",  "QColorDialog",
      "QFontDialog",      "QProgressDialog",     "QErrorMessage", "QAbstractPrintDialog",
      "QPageSetupDialog", "QPrintPreviewDialog", "QWizard"};
  for (const char* name : kQtDialogs)
    if (window.inherits(name)) return true;
  return false;
}

void FitToScreen(QWidget& window) {
  if (window.objectName() == QLatin1String("Form1")) return;
  const QRect area = FreeArea(window);
  if (area.isEmpty()) return;
  const QSize room = area.size() - Decorations(window);
  QSize want = window.size().expandedTo(window.minimumSizeHint());
  if (SelfSizing(window)) {
    // Its own size stands; one larger than the room shrinks as far as the
    // dialog lets it, a message box by scrolling its text.
    if (window.height() > room.height() && window.inherits("QMessageBox"))
      ScrollLongMessage(window, room);
    if (window.width() > room.width() || window.height() > room.height())
      window.resize(window.size().boundedTo(room));
  } else if (want.width() > room.width() || want.height() > room.height()) {
    // What the contents ask for; with a scroll area the window can be as
    // small as the room, showing scroll bars where it is cut.
    const QSize asked = window.sizeHint().expandedTo(window.minimumSizeHint());
    if (WrapInScrollArea(window)) {
      const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      window.setMinimumSize(0, 0);
      want = QSize(std::min(asked.width() + bar, room.width()),
                   std::min(asked.height() + bar, room.height()));
    } else {
      want = want.boundedTo(room);
    }
    window.resize(want);
  } else if (window.width() > room.width() || window.height() > room.height()) {
    window.resize(window.size().boundedTo(room));
  }
  const QSize frame = window.size() + Decorations(window);
  const QPoint at = window.frameGeometry().topLeft();
  const int left = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  const int top = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  if (left != at.x() || top != at.y()) window.move(left, top);
}

void InstallScreenFit() {
  static ScreenFitFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new ScreenFitFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace platform::controls
