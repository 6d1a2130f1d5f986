// The widget only shows the surface: what is drawn on the surface between
// full redraws appears on the next paint, and resizing resizes the surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "platform/picturebox_qt.h"
#include "tests/qt_app.h"

namespace {

QRgb Shown(platform::PictureBoxWidget& w, int x, int y) {
  return w.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(x, y);
}

TEST(PictureBoxWidget, PaintsThePersistentImage) {
  kxtest::App();
  platform::PictureBox surface(10, 10);
  platform::PictureBoxWidget widget(surface);
  widget.resize(120, 80);
  widget.show();
  EXPECT_EQ(surface.ScaleWidth(), 120);
  EXPECT_EQ(surface.ScaleHeight(), 80);

  surface.Line(10, 10, 60, 10, 0x0000FF);
  surface.SetPictureFromImage();
  EXPECT_EQ(Shown(widget, 30, 10), qRgb(255, 0, 0));

  // A live drawing after a clear: the widget shows it as it stands.
  surface.Cls();
  surface.Line(10, 40, 60, 40, 0x00FF00);
  EXPECT_EQ(Shown(widget, 30, 40), qRgb(0, 255, 0));
  EXPECT_EQ(Shown(widget, 30, 10), qRgb(255, 0, 0));

  int refreshed = 0;
  surface.RefreshListener = [&] { ++refreshed; };
  surface.Refresh();
  EXPECT_EQ(refreshed, 1);
}

TEST(PictureBoxWidget, KeyCodesAreVirtualKeyCodes) {
  using W = platform::PictureBoxWidget;
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_Delete), 46);
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_Left), 37);
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_Right), 39);
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_Return), 13);
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_A), 65);
  EXPECT_EQ(W::VirtualKeyCode(Qt::Key_F1), 112);
}

}  // namespace
