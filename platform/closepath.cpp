#include "platform/closepath.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include "platform/formcontrols.h"
#include "platform/screenfit.h"

namespace platform::controls {
namespace {

// A window of the program's own making, as opposed to the main window and
// the dialogs Qt builds whole.
bool OwnWindow(const QWidget& w) {
  if (!w.isWindow() || w.objectName() == QLatin1String("Form1")) return false;
  const Qt::WindowType type = w.windowType();
  return (type == Qt::Window || type == Qt::Dialog) && !IsQtDialog(w);
}

class ClosePathFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!object->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(object);
    switch (event->type()) {
      case QEvent::KeyPress: {
        // Reaching the dialog itself, Escape was not taken by the control
        // with the focus: the dialog would reject() now, bypassing its Close.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) ||
            !qobject_cast<QDialog*>(w) || !OwnWindow(*w))
          return false;
        if (QPushButton* close = CloseButton(*w)) {
          if (close->isEnabled()) close->click();
        } else {
          w->close();
        }
        return true;
      }
      case QEvent::Close: {
        // The close box (the window system's request); a close from code is
        // the window's own business.
        if (!event->spontaneous() || !OwnWindow(*w) || !w->isVisible()) return false;
        QPushButton* close = CloseButton(*w);
        if (!close) return false;
        const QPointer<QWidget> alive(w);
        if (close->isEnabled()) close->click();
        // The handler kept the window (a question answered No, a run going
        // on): so does the close box.
        if (alive && alive->isVisible()) event->ignore();
        return true;
      }
      default:
        return false;
    }
  }
};

}  // namespace

void InstallClosePath() {
  static ClosePathFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new ClosePathFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace platform::controls
