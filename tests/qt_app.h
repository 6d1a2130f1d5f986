#pragma once
// The one QApplication the widget tests of a run share: created on first use
// and kept to the end, since Qt allows only one per process.
#include <QApplication>

namespace kxtest {

inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!qApp) new QApplication(argc, argv);
  return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace kxtest
