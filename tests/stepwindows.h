#pragma once
// What an operator does in the calibration's step windows: press every
// measurement button of a step prompt (its standards) or of the through
// window, then its close button.
#include <QDialog>
#include <QPushButton>

#include "calibration/CalStepPrompts.h"

namespace kxtest {

inline void PressStepWindowButtons(QDialog& d) {
  if (auto* p = dynamic_cast<StepPrompt*>(&d)) {
    p->Command1->click();
    p->Command2->click();
    p->Command3->click();
  } else if (auto* t = dynamic_cast<ThruCalForm*>(&d)) {
    t->Command1->click();
    t->Command2->click();
  }
}

}  // namespace kxtest
