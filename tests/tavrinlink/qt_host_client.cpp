// The window client inside a Qt program that made its own QApplication
// before its first call: the libraries' windows then live on the program's
// GUI thread, and a call from that thread runs there at once, its modal
// windows in nested event loops.
#include <QApplication>
#include <cstdio>

#include "window_client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <scenario>\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  return RunWindowScenario(argv[1]);
}
