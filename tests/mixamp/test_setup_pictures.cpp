// The set-up pictures of the mixer windows, every one the program draws
// (kSetupPictures), read from their parts: each text whole inside its box
// and the picture, no two texts over each other, no cable or lead over a
// text, through another box or across another cable, and every picture
// label of the mixer and help windows showing one of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPathStroker>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "mixamp/MixerForm2.h"
#include "mixamp/instruments_help.h"
#include "tests/qt_app.h"

namespace {

std::string Name(SetupPicture p) { return "picture " + std::to_string(static_cast<int>(p)); }

// Where a text's glyphs go: the text drawn alone as the picture draws it,
// and the box round its ink.
QRect Ink(const SetupParts& s, const SetupParts::Text& t) {
  QImage alone(s.size, QImage::Format_ARGB32);
  alone.fill(Qt::transparent);
  {
    QPainter p(&alone);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(SetupFont(s));
    p.setPen(Qt::black);
    p.drawText(SetupTextRect(t), t.flags, t.text);
  }
  QRect ink;
  for (int y = 0; y < alone.height(); ++y)
    for (int x = 0; x < alone.width(); ++x)
      if (qAlpha(alone.pixel(x, y)) > 0) ink |= QRect(x, y, 1, 1);
  return ink;
}

// The area a cable's line covers, with a pixel to spare.
QPainterPath Stroke(const SetupParts::Cable& c) {
  QPainterPathStroker stroker;
  stroker.setWidth(c.width + 2);
  stroker.setCapStyle(Qt::RoundCap);
  return stroker.createStroke(CablePath(c));
}
QPainterPath Stroke(const SetupParts::Lead& l) {
  QPainterPath line(l.from);
  line.lineTo(l.to);
  QPainterPathStroker stroker;
  stroker.setWidth(1.5 + 2);
  return stroker.createStroke(line);
}

class SetupPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kxtest::App(); }
};

TEST_F(SetupPictures, TextsStayClearOfEachOtherAndOfTheCables) {
  const char* look = std::getenv("KX_SAVE_PICTURES");
  for (const SetupPicture picture : kSetupPictures) {
    SCOPED_TRACE(Name(picture));
    const SetupParts s = SetupPartsOf(picture);
    if (look) DrawSetupPicture(picture).save(QString("%1/setup_%2.png").arg(look).arg(static_cast<int>(picture)));
    const QRect whole(QPoint(0, 0), s.size);
    ASSERT_FALSE(s.texts.empty());
    std::vector<QPainterPath> lines;
    for (const SetupParts::Cable& c : s.cables) lines.push_back(Stroke(c));
    for (const SetupParts::Lead& l : s.leads) lines.push_back(Stroke(l));
    for (std::size_t i = 0; i < s.texts.size(); ++i) {
      const SetupParts::Text& t = s.texts[i];
      const std::string text = t.text.toStdString();
      const QRect ink = Ink(s, t);
      EXPECT_TRUE(whole.contains(t.rect)) << "\"" << text << "\" leaves the picture";
      ASSERT_FALSE(ink.isEmpty()) << "\"" << text << "\" draws nothing";
      EXPECT_TRUE(SetupTextRect(t).contains(ink)) << "\"" << text << "\" is wider or taller than its place";
      for (std::size_t j = i + 1; j < s.texts.size(); ++j)
        EXPECT_FALSE(ink.adjusted(-1, -1, 1, 1).intersects(Ink(s, s.texts[j])))
            << "\"" << text << "\" over \"" << s.texts[j].text.toStdString() << "\"";
      for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_FALSE(lines[k].intersects(QRectF(ink))) << "line " << k << " over \"" << text << "\"";
      // A cable ends on a box's edge and goes no further into it.
      if (t.boxed)
        for (std::size_t k = 0; k < lines.size(); ++k)
          EXPECT_FALSE(lines[k].intersects(QRectF(t.rect.adjusted(4, 4, -4, -4))))
              << "line " << k << " through the box \"" << text << "\"";
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_TRUE(QRectF(whole).contains(lines[k].boundingRect())) << "line " << k << " leaves the picture";
      for (std::size_t m = k + 1; m < s.cables.size(); ++m)
        EXPECT_FALSE(lines[k].intersects(lines[m])) << "cables " << k << " and " << m << " cross";
    }
  }
}

// The two windows' labels that show a picture show one of these, each
// drawn from its parts, and together they show every one of them.
TEST_F(SetupPictures, EveryPictureTheWindowsShowIsOneOfThem) {
  std::set<int> shown;
  std::vector<QWidget*> windows = {&MixerForm2Window(), &IFCableLossWindow(), &MixPwrCal_Help(),
                                   &MixMeas_mismatch_help(), &MixMeas_overview(), &MixIso_Overview()};
  for (QWidget* w : windows)
    for (QLabel* l : w->findChildren<QLabel*>()) {
      if (l->pixmap().isNull()) continue;
      SCOPED_TRACE(w->objectName().toStdString() + "." + l->objectName().toStdString());
      const QVariant p = l->property(kSetupPictureProperty);
      ASSERT_TRUE(p.isValid()) << "a picture not drawn from its parts";
      const auto picture = static_cast<SetupPicture>(p.toInt());
      EXPECT_EQ(l->pixmap().toImage(), DrawSetupPicture(picture).toImage());
      shown.insert(p.toInt());
    }
  for (const SetupPicture picture : kSetupPictures)
    EXPECT_TRUE(shown.count(static_cast<int>(picture))) << Name(picture) << " is shown by no window";
}

}  // namespace
