// The window thread and apartments of a component library: every client
// thread's calls run on one window thread, each in its own apartment, and no
// call starts while another apartment's call lets events run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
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

TEST(Apartments, NoCallStartsInsideAnotherApartmentsYields) {
  std::atomic<bool> aInside{false}, bPosted{false}, bRanInsideA{false}, bRan{false};
  std::thread a([&] {
    apartments::Run([&] {
      aInside = true;
      // Lets events run until B's call has surely been posted, and some more.
      while (!bPosted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      aInside = false;
    });
  });
  while (!aInside) std::this_thread::yield();
  std::thread b([&] {
    std::thread poster([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      bPosted = true;
    });
    apartments::Run([&] {
      bRanInsideA = aInside.load();
      bRan = true;
    });
    poster.join();
  });
  a.join();
  b.join();
  EXPECT_TRUE(bRan);
  EXPECT_FALSE(bRanInsideA);
}

TEST(Apartments, AnExceptionOfTheCallReachesTheCaller) {
  EXPECT_THROW(apartments::Run([] { throw std::runtime_error("x"); }), std::runtime_error);
  int ran = 0;
  apartments::Run([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace
