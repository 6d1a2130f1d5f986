// Every caption of the main window's fixed controls fits its control, in the
// font the window uses, at the smallest and at a large screen size of the
// layout scaling. The room is what the style gives the text of each kind of
// control; the text is measured with the font's own metrics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <memory>
#include <vector>

#include "mainwindow/Form1.h"
#include "mainwindow/windowregistry.h"
#include "program/layoutscale.h"
#include "tests/qt_app.h"

namespace {

struct Screen {
  const char* name;
  int width, height;  // pixels
};
const Screen kScreens[] = {{"1024x768", 1024, 768},
                           {"1280x800", 1280, 800},
                           {"1600x1000", 1600, 1000},
                           {"1920x1080", 1920, 1080}};

// The rectangle the style draws the control's text in, in the control's
// own coordinates.
QRect TextRoom(QWidget* w) {
  QStyle* style = w->style();
  if (auto* b = qobject_cast<QRadioButton*>(w)) {
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    return style->subElementRect(QStyle::SE_RadioButtonContents, &o, b);
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    return style->subElementRect(QStyle::SE_PushButtonContents, &o, b);
  }
  auto* g = qobject_cast<QGroupBox*>(w);
  QStyleOptionGroupBox o;
  o.initFrom(g);
  o.text = g->title();
  o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  // The frame's inner width, less the indent the style gives the title.
  const QRect label = style->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
  const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxFrame, g);
  return QRect(label.left(), label.top(), frame.right() - label.left() - 1, label.height());
}

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return qobject_cast<QGroupBox*>(w)->title();
}

class CaptionsFit : public ::testing::TestWithParam<Screen> {};

TEST_P(CaptionsFit, EveryCaptionInItsControl) {
  kxtest::App();
  const Screen& screen = GetParam();
  auto form = std::make_unique<Form1>();
  form->ScaleMainWindow(screen.width * layout::kTwipsPerPixel, screen.height * layout::kTwipsPerPixel);
  form->show();
  int checked = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QGroupBox*>(w)) continue;
    const QString text = TextOf(w);
    if (text.isEmpty()) continue;
    EXPECT_EQ(QFontInfo(w->font()).family(), "DejaVu Sans") << w->objectName().toStdString();
    const QFontMetrics metrics(w->font());
    const QRect room = TextRoom(w);
    const QRect ink = metrics.boundingRect(text);
    EXPECT_LE(metrics.horizontalAdvance(text), room.width())
        << screen.name << ": " << w->objectName().toStdString() << " \"" << text.toStdString() << "\"";
    EXPECT_LE(ink.height(), w->height()) << screen.name << ": " << w->objectName().toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 20);

  // Every control inside its frame, and the frames of the window's bottom
  // row apart from each other.
  std::vector<QGroupBox*> frames;
  for (QGroupBox* frame : form->findChildren<QGroupBox*>()) {
    for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isVisibleTo(frame)) continue;
      EXPECT_TRUE(frame->rect().contains(w->geometry()))
          << screen.name << ": " << w->objectName().toStdString() << " "
          << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x"
          << w->height() << " in " << frame->objectName().toStdString() << " " << frame->width()
          << "x" << frame->height();
    }
    if (frame->parentWidget() == form->centralWidget() || frame->parentWidget() == form.get())
      frames.push_back(frame);
  }
  EXPECT_GE(frames.size(), 6u);
  for (size_t a = 0; a < frames.size(); ++a)
    for (size_t b = a + 1; b < frames.size(); ++b)
      EXPECT_FALSE(frames[a]->geometry().intersects(frames[b]->geometry()))
          << screen.name << ": " << frames[a]->objectName().toStdString() << " and "
          << frames[b]->objectName().toStdString();

  // The status panels with the longest texts the program writes there.
  const char* longest[Form1::kPanelCount] = {"17R23/00101", "USB, 4 Mb/s",   "12 Term Cal*",
                                             "P1 Level: -20.0dBm", "Computing TD", "29.9700 MHz",
                                             "Pts: 10001", "BW: 140kHz", "Averages: 100",
                                             "35.0 degC"};
  for (int n = 1; n <= Form1::kPanelCount; ++n) form->SetPanelText(n, longest[n - 1]);
  form->StatusBar1->layout()->activate();
  for (int n = 1; n <= Form1::kPanelCount; ++n) {
    QLabel* panel = form->Panel(n);
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->text()), panel->contentsRect().width())
        << screen.name << ": panel " << n << " \"" << panel->text().toStdString() << "\"";
  }
}

// Every window of the program fits on a 1280 x 800 screen with its title
// bar; the main window at its smallest layout too.
TEST(WindowsFit, OnA1280By800Screen) {
  kxtest::App();
  auto form = std::make_unique<Form1>();
  form->ScaleMainWindow(1280 * layout::kTwipsPerPixel, 800 * layout::kTwipsPerPixel);
  constexpr int kTitleBar = 30;
  int checked = 0;
  windows::WindowRegistry().ForEachWindow([&](const windows::Window& w, QWidget& window) {
    window.ensurePolished();
    if (!window.testAttribute(Qt::WA_Resized) && window.layout()) window.adjustSize();
    const QSize size = window.size().expandedTo(window.minimumSizeHint());
    EXPECT_LE(size.width(), 1280) << w.name;
    EXPECT_LE(size.height() + kTitleBar, 800) << w.name;
    ++checked;
  });
  EXPECT_GT(checked, 30);
}

INSTANTIATE_TEST_SUITE_P(Screens, CaptionsFit, ::testing::ValuesIn(kScreens),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           return n.replace(n.find('x'), 1, "by");
                         });

}  // namespace
