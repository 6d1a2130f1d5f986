// The window thread and apartments of a component library: every client
// thread's calls run on one window thread, each in its own apartment; a
// call that waits holds no other apartment's call, and calls of one
// apartment run in turn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/apartments.h"
#include "platform/state.h"

namespace {
namespace apartments = platform::apartments;

TEST(Apartments, EachClientThreadHasItsOwnAndAllRunOnTheWindowThread) {
  platform::ApartmentState* first[2] = {};
  platform::ApartmentState* again[2] = {};
  std::thread::id ranOn[2];
  auto client = [&](int k) {
    apartments::Run([&] {
      first[k] = &platform::CurrentApartmentState();
      ranOn[k] = std::this_thread::get_id();
    });
    apartments::Run([&] { again[k] = &platform::CurrentApartmentState(); });
  };
  std::thread a(client, 0), b(client, 1);
  a.join();
  b.join();
  EXPECT_NE(first[0], first[1]);
  EXPECT_EQ(first[0], again[0]);
  EXPECT_EQ(first[1], again[1]);
  EXPECT_EQ(ranOn[0], ranOn[1]);
  EXPECT_NE(ranOn[0], std::this_thread::get_id());
  // Outside a call the thread is in its own apartment again.
  std::thread([&] {
    apartments::Run([] {});
  }).join();
}

// A thread that starts after another has ended may get the ended one's
// thread id (the C library reuses their records): it still gets an
// apartment of its own, not the other client's state.
TEST(Apartments, AThreadAfterAnEndedOneHasItsOwn) {
  platform::ApartmentState* seen[2] = {};
  std::thread::id ids[2];
  for (int k = 0; k < 2; ++k)
    std::thread([&, k] {
      ids[k] = std::this_thread::get_id();
      apartments::Run([&] { seen[k] = &platform::CurrentApartmentState(); });
    }).join();
  EXPECT_NE(seen[0], seen[1]) << (ids[0] == ids[1] ? "the second thread had the first's id" : "");
}

// A's call waits (as in a window) until B's call has run and ended: B's
// call is never held behind A's wait, and A's goes on after it in its own
// apartment. With nested loops A could not end before B's wait did.
TEST(Apartments, ACallThatWaitsHoldsNoOtherApartmentsCall) {
  std::atomic<bool> aWaiting{false}, bDone{false}, aSawB{false};
  platform::ApartmentState* aBefore = nullptr;
  platform::ApartmentState* aAfter = nullptr;
  std::thread a([&] {
    apartments::Run([&] {
      aBefore = &platform::CurrentApartmentState();
      aWaiting = true;
      for (int i = 0; i < 2000 && !bDone; ++i) apartments::WaitEvents(5);
      aSawB = bDone.load();
      aAfter = &platform::CurrentApartmentState();
    });
  });
  while (!aWaiting) std::this_thread::yield();
  std::thread b([&] {
    apartments::Run([&] {
      // B waits too, while A waits: each goes on after its own wait.
      apartments::WaitEvents(20);
      bDone = true;
    });
  });
  b.join();
  a.join();
  EXPECT_TRUE(aSawB);
  EXPECT_EQ(aBefore, aAfter);
}

// Two calls of one apartment run one after the other, even when the first
// waits: the second never sees the first's state mid-way.
TEST(Apartments, CallsOfOneApartmentRunInTurn) {
  apartments::Apartment* mine = apartments::Callers();
  std::atomic<bool> firstInside{false}, secondRanInsideFirst{false}, secondRan{false};
  std::thread first([&] {
    apartments::Run(mine, [&] {
      firstInside = true;
      for (int i = 0; i < 20; ++i) apartments::WaitEvents(5);
      firstInside = false;
    });
  });
  while (!firstInside) std::this_thread::yield();
  std::thread second([&] {
    apartments::Run(mine, [&] {
      secondRanInsideFirst = firstInside.load();
      secondRan = true;
    });
  });
  first.join();
  second.join();
  EXPECT_TRUE(secondRan);
  EXPECT_FALSE(secondRanInsideFirst);
}

TEST(Apartments, AnExceptionOfTheCallReachesTheCaller) {
  EXPECT_THROW(apartments::Run([] { throw std::runtime_error("x"); }), std::runtime_error);
  int ran = 0;
  apartments::Run([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

// A call on a thread of its own that shows the window `fill` lays out and
// waits until it is hidden, then runs `after` on the window. Returns once
// the window is made: another call then runs while this one waits.
std::thread WaitingWindowCall(QWidget*& shown, std::function<void(QWidget&)> fill,
                              std::function<void(QWidget&)> after = {}) {
  std::atomic<bool> made{false};
  std::thread call([&shown, &made, fill, after] {
    apartments::Run([&] {
      QWidget window;
      new QVBoxLayout(&window);
      fill(window);
      shown = &window;
      made = true;
      apartments::ShowUntilHidden(window);
      if (after) after(window);
    });
  });
  while (!made) std::this_thread::yield();
  return call;
}

// Keys typed faster than the window thread takes them (a quick hand, a busy
// machine) reach a waiting call's window together, each sent to the widget
// that had the keyboard when it came. Each must reach the one that has it
// when it is delivered: the Tab moves the keys after it to the second box.
TEST(Apartments, KeysTypedAheadFollowTheFocus) {
  std::string first, second;
  QWidget* shown = nullptr;
  QLineEdit* one = nullptr;
  QLineEdit* two = nullptr;
  std::thread a = WaitingWindowCall(
      shown,
      [&](QWidget& window) {
        one = new QLineEdit;
        two = new QLineEdit;
        window.layout()->addWidget(one);
        window.layout()->addWidget(two);
        for (QLineEdit* box : {one, two})
          QObject::connect(box, &QLineEdit::returnPressed, &window, &QWidget::hide);
        one->setFocus();
      },
      [&](QWidget&) {
        first = one->text().toStdString();
        second = two->text().toStdString();
      });
  std::thread b([&] {
    apartments::Run([&] {
      // As the loop sends the window system's keys: to the focus as it is,
      // before the waiting call has taken any of them.
      const std::pair<int, QString> keys[] = {
          {Qt::Key_1, "1"}, {Qt::Key_Tab, ""}, {Qt::Key_2, "2"}, {Qt::Key_Return, "\r"}};
      for (const auto& [key, text] : keys) {
        QWidget* to = shown->focusWidget();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(to, &release);
      }
    });
  });
  b.join();
  a.join();
  EXPECT_EQ(first, "1");
  EXPECT_EQ(second, "2");
}

// Two clicks on a button come together, the first opening the button's
// prompt: the loop gives the second to no window under that prompt, so the
// handler runs once, not a second time under its own prompt.
TEST(Apartments, AClickQueuedBehindOneThatOpensAPromptReachesNoWindowUnderIt) {
  int entered = 0, inside = 0, mostInside = 0;
  QPushButton* button = nullptr;
  QWidget* shown = nullptr;
  std::thread a = WaitingWindowCall(shown, [&](QWidget& window) {
    button = new QPushButton("Apply");
    window.layout()->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [&] {
      ++entered;
      mostInside = std::max(mostInside, ++inside);
      QDialog prompt;
      apartments::ExecDialog(prompt);
      --inside;
    });
  });
  std::thread([&] {
    apartments::Run([&] {
      const QPointF at(button->width() / 2.0, button->height() / 2.0);
      for (int click = 0; click < 2; ++click)
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QMouseEvent e(type, at, button->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
          QCoreApplication::sendEvent(button, &e);
        }
    });
  }).join();
  // Every prompt answered, then the window closed.
  for (int round = 0; round < 200; ++round) {
    bool promptsLeft = false;
    std::thread([&] {
      apartments::Run([&] {
        apartments::WaitEvents(10);
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
            dialog->reject();
            promptsLeft = true;
          }
        if (!promptsLeft && inside == 0) shown->hide();
      });
    }).join();
    if (!promptsLeft && inside == 0) break;
  }
  a.join();
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(mostInside, 1);
}

}  // namespace
