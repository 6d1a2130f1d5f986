#pragma once
// The widget that shows a PictureBox surface. Its paint event only copies the
// surface's persistent image to the screen: live traces and markers are drawn
// on the surface between full redraws, and repainting from anything else
// would lose them. Resizing the widget resizes the surface.
//
// Mouse and key events are handed on with the conventions the program's
// handlers expect: buttons 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl,
// 4 Alt; x and y in the surface's pixels; key codes as the virtual-key codes
// (Enter 13, Left 37, Right 39, Delete 46, ...), typed characters as their
// character code.
#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/picturebox.h"

namespace platform {

class PictureBoxWidget : public QWidget {
 public:
  explicit PictureBoxWidget(PictureBox& surface, QWidget* parent = nullptr);
  ~PictureBoxWidget() override;

  PictureBox& Surface() { return surface_; }

  std::function<void(int button, int shift, float x, float y)> MouseDown;
  std::function<void(int button, int shift, float x, float y)> MouseMove;
  std::function<void(int button, int shift, float x, float y)> MouseUp;
  std::function<void(int keyAscii)> KeyPress;
  std::function<void(int keyCode, int shift)> KeyDown;

  // While held, the screen keeps the picture it showed when the hold began,
  // whatever is drawn on the surface meanwhile (a start-up that draws the
  // default settings before it restores the saved ones); released, it shows
  // the surface again.
  void HoldPicture(bool hold);
  // What the widget paints: the held picture, else the surface's image.
  const QImage& Shown() const { return holding_ ? held_ : surface_.Image(); }

  // Virtual-key code of a Qt key; 0 for a key without one.
  static int VirtualKeyCode(int qtKey);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PictureBox& surface_;
  bool holding_ = false;
  QImage held_;
};

}  // namespace platform
