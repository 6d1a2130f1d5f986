// A mouse event sent to a widget as Qt delivers it: the buttons held do not
// include the one just released.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mainwindow_test {

inline void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPointF at) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace mainwindow_test
