// The Qt message box shows its buttons in the program's order, left to right,
// and answers with the button pressed; Escape gives the cancelling button.
// Long names and paths in a box or an input box's prompt are shown whole,
// broken where the line ends, and copied as they were given; a notice is
// shown offscreen without a wait.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QKeyEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/screenfit.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;

struct BoxRow {
  const char* name;
  int style;
  QStringList order;
  int press;  // index into order, -1 for Escape
  int result;
};

const BoxRow kBoxes[] = {
    {"abortRetryIgnore", ui::vbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, 2, ui::vbIgnore},
    {"abortByEscape", ui::vbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, -1, ui::vbAbort},
    {"yesNoCancel", ui::vbYesNoCancel, {"Yes", "No", "Cancel"}, 0, ui::vbYes},
    {"okCancelByEscape", ui::vbOKCancel, {"OK", "Cancel"}, -1, ui::vbCancel},
    {"retryCancel", ui::vbRetryCancel, {"Retry", "Cancel"}, 0, ui::vbRetry},
};

class QtMsgBox : public ::testing::TestWithParam<BoxRow> {};

TEST_P(QtMsgBox, ButtonsInTheProgramsOrder) {
  kxtest::App();
  ui::InstallQtBackend();
  const BoxRow& row = GetParam();
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    for (QAbstractButton* b : buttons) shown << b->text();
    if (row.press >= 0) {
      buttons[row.press]->click();
    } else {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &escape);
    }
  });
  EXPECT_EQ(ui::MsgBox("No instrument found.", row.style, "ZID Idirazu"), row.result);
  EXPECT_EQ(shown, row.order);
}

INSTANTIATE_TEST_SUITE_P(Styles, QtMsgBox, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// The Qt save dialog tells which filter the user left chosen, and a name
// typed without an extension takes that filter's.
TEST(QtSaveDialog, BareNameTakesTheChosenFiltersExtension) {
  kxtest::App();
  ui::InstallQtBackend();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->selectNameFilter("PNG_files(*.png)");
    dlg->selectFile(dir.filePath("pic1"));
    static_cast<QDialog*>(dlg)->accept();  // QFileDialog::accept, as the Save button
  });
  ui::FileDialogOptions o;
  o.filter = "Bitmat (*.bmp)|*.bmp|PNG_files(*.png)|*.png|JPEG_files(*.jpg)|*.jpg|";
  o.filterIndex = 3;
  o.initialDir = dir.path().toStdString();
  const std::optional<std::string> name = ui::SaveFileDialog(o);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, dir.filePath("pic1.png").toStdString());
}

// A loop waiting on the instrument sleeps in Qt's event loop: the first event
// (a click, a timer) runs and ends the wait at once, and with none the wait
// lasts its time rather than returning at once (which would spin the loop).
TEST(QtWait, EndsAtTheFirstEventElseLastsItsTime) {
  kxtest::App();
  ui::InstallQtBackend();
  using Clock = std::chrono::steady_clock;
  bool ran = false;
  QTimer::singleShot(5, [&] { ran = true; });
  Clock::time_point t0 = Clock::now();
  while (!ran && Clock::now() - t0 < std::chrono::seconds(5)) ui::WaitForEvents(10000);
  EXPECT_TRUE(ran);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));

  // Nothing pending: 30 ms pass (the timer tolerates a millisecond early).
  QCoreApplication::processEvents();
  t0 = Clock::now();
  ui::WaitForEvents(30);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(29));
}

// Offscreen no window system maps the window later: a notice is shown and
// painted at once, without a wait and without running any event (a posted
// call stays posted, the clock stands).
TEST(QtShowPainted, OffscreenShowsAtOnceWithoutRunningEvents) {
  kxtest::App();
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  platform::clock::VirtualScope clock(0, 0);
  QWidget notice;
  notice.resize(200, 80);
  bool ran = false;
  QTimer::singleShot(0, &notice, [&] { ran = true; });
  ui::ShowPainted(notice);
  EXPECT_TRUE(notice.isVisible());
  EXPECT_FALSE(ran);
  EXPECT_EQ(platform::clock::Now(), 0u);
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

// ---------------------------------------------------------- long texts

// A name of n characters cycling through `alphabet`, so that a cut shows.
std::string LongName(const std::u16string& alphabet, int n) {
  std::u16string name;
  for (int k = 0; k < n; ++k) name += alphabet[static_cast<size_t>(k) % alphabet.size()];
  return QString::fromStdU16String(name).toStdString();
}

struct LongText {
  const char* name;
  std::string text;
  bool unbroken;  // a plain sentence: shown exactly as it is, lines broken at spaces only
};

void PrintTo(const LongText& t, std::ostream* o) { *o << t.name; }

std::vector<LongText> LongTexts() {
  const std::u16string latin = u"abcdefghijklmnopqrstuvwxyz0123456789";
  const std::u16string cyrillic = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  return {
      {"folder_and_name",
       "The graphics were not saved to \"/home/user/Documents/KX52-86-17R/no such folder/" +
           LongName(latin, 240) + ".png\": The folder does not exist.",
       false},
      {"cyrillic",
       "The graphics were not saved to \"/home/пользователь/Документы/" + LongName(cyrillic, 240) +
           ".png\": The folder does not exist.",
       false},
      {"one_long_word", LongName(u"Measurement", 300), false},
      {"windows_path", "Could not open C:\\" + LongName(latin, 100) + "\\" + LongName(latin, 150) + ".cal",
       false},
      {"sentence",
       "This will re-start the program and any Cal data will be lost. Continue? The instrument is "
       "reset and its tables are read again from its memory, as at the start of the program.",
       true},
  };
}

// Where label `l` draws its plain text: every character of `shown` lies
// inside the label's text rectangle, laid out as Qt lays out a word-wrapped
// plain label (QTextLayout, word wrap, the label's font and width). Empty
// when all is inside; else what lies outside.
std::string OutsideOfLabel(const QLabel& l, const QString& shown, std::vector<int>* lineStarts) {
  const QRect r = l.contentsRect().adjusted(l.margin(), l.margin(), -l.margin(), -l.margin());
  QTextLayout layout(shown, l.font());
  QTextOption option(l.alignment());
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  std::string outside;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(r.width());
    line.setPosition(QPointF(0, y));
    y += line.height();
    if (lineStarts) lineStarts->push_back(line.textStart());
    // A word longer than the line stands out beyond it (cut by the label).
    // Half a pixel: Qt places the glyphs on whole pixels.
    if (line.naturalTextWidth() > r.width() + 0.5)
      outside += " characters " + std::to_string(line.textStart()) + ".." +
                 std::to_string(line.textStart() + line.textLength() - 1) + " in a line " +
                 std::to_string(static_cast<int>(line.naturalTextWidth())) + " px long, of " +
                 std::to_string(r.width()) + ";";
  }
  layout.endLayout();
  if (y > r.height() + 0.5)
    outside += " lines below the label (" + std::to_string(static_cast<int>(y)) + " of " +
               std::to_string(r.height()) + " px)";
  return outside;
}

// A box or an input dialog as it stands on the screen: its text label and
// where it lies.
struct Seen {
  bool seen = false;
  QString shown;        // the label's text as it draws it
  std::string outside;  // of the label: what of the text lies outside it
  std::string cut;      // of the dialog or the label: what lies off the screen or the dialog
  std::vector<int> lineStarts;
};

Seen LookAt(const char* labelName, const std::function<void()>& open) {
  Seen seen;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d) return;
    QLabel* label = labelName ? d->findChild<QLabel*>(labelName) : nullptr;
    if (!label)
      for (QLabel* l : d->findChildren<QLabel*>())
        if (!l->text().isEmpty()) label = l;
    if (label) {
      seen.seen = true;
      seen.shown = label->text();
      seen.outside = OutsideOfLabel(*label, seen.shown, &seen.lineStarts);
      const QRect screen = d->screen()->availableGeometry();
      if (!screen.contains(d->frameGeometry())) seen.cut += " the dialog off the screen";
      if (!d->rect().contains(QRect(label->mapTo(d, QPoint(0, 0)), label->size())))
        seen.cut += " the label outside the dialog";
    }
    if (const char* dir = std::getenv("KX_SCREENSHOTS")) {
      static int shot = 0;
      d->grab().save(QString("%1/longtext_%2.png").arg(dir).arg(++shot));
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d, &escape);
  });
  open();
  return seen;
}

class LongTextsShown : public ::testing::TestWithParam<LongText> {
 protected:
  void SetUp() override {
    kxtest::App();
    platform::controls::InstallScreenFit();
    ui::InstallQtBackend();
  }
  void Expect(const Seen& seen, const std::string& text, bool unbroken) {
    ASSERT_TRUE(seen.seen) << "no dialog came up";
    const QSize screen = QGuiApplication::primaryScreen()->size();
    SCOPED_TRACE(std::to_string(screen.width()) + " x " + std::to_string(screen.height()));
    EXPECT_EQ(seen.outside, "");
    EXPECT_EQ(seen.cut, "");
    // The breaks are for the eye only: without them the text is the text.
    QString without = seen.shown;
    without.remove(QChar(0x200B));
    EXPECT_EQ(without.toStdString(), text);
    if (!unbroken) return;
    EXPECT_EQ(seen.shown.toStdString(), text);
    for (const int start : seen.lineStarts)
      if (start > 0) EXPECT_EQ(seen.shown[start - 1], QChar(' ')) << "a line starts inside a word at " << start;
  }
};

// Each text in the message box, in every button set's box, and as an input
// box's prompt: all of it inside the label and on the screen (the screens
// from 1024 x 768 up are the test's runs, tests/platform/CMakeLists.txt).
TEST_P(LongTextsShown, WholeInTheMessageBox) {
  const LongText& t = GetParam();
  for (const int style : {ui::vbOKOnly | ui::vbExclamation, ui::vbAbortRetryIgnore | ui::vbCritical}) {
    SCOPED_TRACE(style);
    Expect(LookAt("qt_msgbox_label", [&] { ui::MsgBox(t.text, style, "Save Graphics"); }), t.text,
           t.unbroken);
  }
}

TEST_P(LongTextsShown, WholeAsAnInputBoxPrompt) {
  const LongText& t = GetParam();
  Expect(LookAt(nullptr, [&] { ui::InputBox(t.text, "Input", "50"); }), t.text, t.unbroken);
}

// The box's text, selected and copied, is the text as the program gave it,
// without the breaks the label shows.
TEST_P(LongTextsShown, CopiedAsItWasGiven) {
  const LongText& t = GetParam();
  QGuiApplication::clipboard()->clear();
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    label->setSelection(0, static_cast<int>(label->text().size()));
    label->setFocus();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(label, &copy);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
  });
  ui::MsgBox(t.text, ui::vbOKOnly, "Save Graphics");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), t.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, LongTextsShown, ::testing::ValuesIn(LongTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
