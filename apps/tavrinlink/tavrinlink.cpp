// libTavrinLink.so entry points. The automation class and its C functions
// are added here as the remote engine lands.
#include <QApplication>
#include <QThread>

#include "measfiles/SaveMeas.h"
#include "platform/ui.h"
#include "platform/ui_qt.h"

namespace {

// The windows need an application object. A client without Qt of its own
// gets one, made on the thread of its first call; Qt shows windows on that
// thread only, so calls from other threads show nothing.
bool WindowsAvailable() {
  if (!qApp) {
    static int argc = 1;
    static char arg0[] = "TavrinLink";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
  }
  if (QThread::currentThread() != qApp->thread()) return false;
  if (!platform::ui::HasBackend()) platform::ui::InstallQtBackend();
  return true;
}

}  // namespace

extern "C" const char* TavrinLink_Version() { return "0.1"; }

// VNA_17R.SelectSaveMeas: the measurement file window, shown modally, with
// no readiness condition; returns when the user closes it.
extern "C" void TavrinLink_SelectSaveMeas() {
  if (WindowsAvailable()) SaveMeasurements_Click();
}
