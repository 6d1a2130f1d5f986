// Tavrin: the desktop program.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "apps/tavrin/components.h"
#include "apps/tavrin/device_choice.h"
#include "mainwindow/Form1.h"
#include "program/mainstate.h"
#include "platform/qtmessages.h"
#include "platform/ui_qt.h"

int main(int argc, char** argv) {
  platform::FilterQtWindowHintWarnings();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tavrin");
  QApplication::setOrganizationName("KX52-86-17R");
  // The bundled DejaVu Sans keeps text metrics, and so layouts, the same on
  // every machine.
  QFont font("DejaVu Sans", 9);
  QApplication::setFont(font);
  platform::ui::InstallQtBackend();
  const bool demo = tavrin::InstallDeviceFromEnvironment() == "demo";
  // Synthan's generator class, when it is chosen as the LO source.
  tavrin::InstallComponentLoader();

  // The main window's Load handler is the start-up: it shows the window, or
  // ends the program (Abort, a wrong model).
  Form1 form;
  MainWin().DemoRequested = demo;
  form.Form_Load();
  return QApplication::exec();
}
