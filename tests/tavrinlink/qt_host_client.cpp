// The window client inside a Qt program that made its own QApplication
// before its first call: the libraries' windows then live on the program's
// GUI thread, and a call from that thread runs there at once, its modal
// windows in nested event loops. A program whose Qt application has no
// widgets (QCoreApplication) is refused at the first call, not aborted.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kx52/tavrinlink.h"
#include "window_client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <scenario>\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "core-application") == 0) {
    QCoreApplication app(argc, argv);
    kx52_object* vna = nullptr;
    kx52_error error{};
    const int32_t rc = TavrinLink_CreateObject(TAVRINLINK_PROGID, &vna, &error);
    std::fprintf(stderr, "%d %d %s\n", rc, error.number, error.description);
    return rc == KX52_E_EXCEPTION && error.number == 429 && !vna ? 0 : 1;
  }
  QApplication app(argc, argv);
  if (std::strcmp(argv[1], "quit-with-window-open") == 0) {
    // The program quits while a call's window waits on its GUI thread: its
    // loop ends all the same (an alarm ends a loop that never does).
    int rc = 1;
    std::thread driver([&] {
      rc = RunWindowScenario("exit-with-window-open");
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    return rc;
  }
  if (std::strcmp(argv[1], "two-clients") == 0) {
    // Worker threads of the program call while its GUI thread runs its loop.
    int rc = 1;
    std::thread driver([&] {
      rc = RunWindowScenario(argv[1]);
      QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    driver.join();
    return rc;
  }
  return RunWindowScenario(argv[1]);
}
