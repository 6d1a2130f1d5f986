/*
 * Shows a PictureBox surface in a Qt widget and turns Qt mouse and key events into callbacks with
 * numeric codes. A Refresh of the surface runs the listener set in the constructor, which
 * schedules a repaint of the changed tiles, and paintEvent then copies those pixels to the same
 * place in the widget. Resizing the widget resizes the surface. During a hold refreshes schedule
 * nothing, and ending it repaints the whole widget.
 */
#include "platform/picturebox_qt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace platform {
namespace {

int Buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) |
         (b & Qt::MiddleButton ? 4 : 0);
}

int Shift(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
         (m & Qt::AltModifier ? 4 : 0);
}

}  // namespace

PictureBoxWidget::PictureBoxWidget(PictureBox& surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Only what changed since the last refresh: a sweep's repaint redraws its
  // traces over a small part of the picture.
  surface_.RefreshListener = [this] {
    // Leaving before TakeChangedRegion lets the changed tiles gather in the surface during a hold.
    if (holding_) return;
    const QRegion changed = surface_.TakeChangedRegion();
    if (!changed.isEmpty()) update(changed);
  };
}

// The listener captures this, so it must not outlast the widget; the surface must still exist
// here.
PictureBoxWidget::~PictureBoxWidget() { surface_.RefreshListener = nullptr; }

void PictureBoxWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  for (const QRect& r : event->region()) p.drawImage(r.topLeft(), Shown(), r);
}

void PictureBoxWidget::HoldPicture(bool hold) {
  if (hold == holding_) return;
  // A deep copy, because drawing goes on in the surface's own image.
  if (hold) held_ = surface_.Image().copy();
  holding_ = hold;
  if (!hold) {
    held_ = QImage();
    // Empties the region gathered during the hold, which the full update below covers.
    surface_.TakeChangedRegion();  // all of it is shown again
  }
  update();
}

void PictureBoxWidget::resizeEvent(QResizeEvent* event) {
  surface_.Resize(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

void PictureBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (MouseDown)
    MouseDown(Buttons(event->button()), Shift(event->modifiers()),
              static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

// Passes all buttons held, so left and right together give 1 | 2 = 3; press and release pass the
// one that changed.
void PictureBoxWidget::mouseMoveEvent(QMouseEvent* event) {
  if (MouseMove)
    MouseMove(Buttons(event->buttons()), Shift(event->modifiers()),
              static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (MouseUp)
    MouseUp(Buttons(event->button()), Shift(event->modifiers()),
            static_cast<float>(event->position().x()), static_cast<float>(event->position().y()));
}

void PictureBoxWidget::keyPressEvent(QKeyEvent* event) {
  int code = VirtualKeyCode(event->key());
  if (KeyDown && code != 0) KeyDown(code, Shift(event->modifiers()));
  QString text = event->text();
  // Only a single character below 256 is passed on, even when the key has no code for KeyDown.
  if (KeyPress && text.size() == 1 && text.at(0).unicode() < 256) KeyPress(text.at(0).unicode());
}

int PictureBoxWidget::VirtualKeyCode(int key) {
  // Qt numbers these keys by their ASCII values, so A stays 65.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  // F5 gives 112 + 4 = 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

}  // namespace platform
