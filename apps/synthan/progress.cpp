#include "apps/synthan/progress.h"

#include <cmath>

#include "mainwindow/notices.h"
#include "synthan/siggenlink.h"

namespace synthan {
void InstallProgressWindow() {
  SigGenProgressHost().Progress = [](float value) {
    // The bar takes whole percent; the load computes in single precision.
    EEPROMdata().ProgressBar1->setValue(static_cast<int>(std::lround(value)));
  };
  SigGenProgressHost().ShowProgress = [](bool shown) { EEPROMdata().setVisible(shown); };
}
}  // namespace synthan
