#include "program/mainstate.h"

#include <cstdlib>
#include <exception>

#include "link/demo.h"
#include "platform/ui.h"

void EndProgram() { throw ProgramEnd{}; }

std::function<void()>& ProgramTerminator() {
  static std::function<void()> terminator;
  return terminator;
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const ProgramEnd&) {
    // Every handler that sees the end finishes it: a handler that runs from
    // inside another one's event loop must not throw through the toolkit.
    if (const auto& terminate = ProgramTerminator()) {
      terminate();
    } else {
      std::exit(0);
    }
  } catch (const std::exception& e) {
    platform::ui::MsgBox(e.what(), platform::ui::vbExclamation);
  }
}

void CloseAllFiles() {
  EmulatorState& d = Emulator();
  d.EepromFile.close();
  d.DemoEepromOpen = false;
  d.DataFile.close();
  d.DemoDataOpen = false;
}
