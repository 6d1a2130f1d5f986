#include "mainwindow/MemoryPara.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "calibration/planentry.h"
#include "platform/formcontrols.h"

using platform::controls::Make;
using platform::controls::MakeFrame;

MemoryPara::MemoryPara(QWidget* parent) : QDialog(parent) {
  setObjectName("MemoryPara");
  setWindowTitle("Memory Set Up");
  BuildControls();
  InstallHooks();
}

MemoryPara::~MemoryPara() { RemoveHooks(); }

void MemoryPara::BuildControls() {
  auto* top = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;

  // Each frame is its own option group: a button is exclusive among its siblings.
  Frame1 = MakeFrame(this, "Frame1", "Math");
  auto* math = new QVBoxLayout(Frame1);
  PlusSelect = Make<QRadioButton>(Frame1, "PlusSelect", "Data + Memory",
                                  "Check to set math function to vector addition");
  SubtractSelect = Make<QRadioButton>(Frame1, "SubtractSelect", "Data - Memory",
                                      "Check to set math function to vector subtraction");
  DivideSelect = Make<QRadioButton>(Frame1, "DivideSelect", "Data / Memory",
                                    "Check to set math function to vector division");
  for (QRadioButton* b : {PlusSelect, SubtractSelect, DivideSelect}) math->addWidget(b);
  groups->addWidget(Frame1);

  Frame2 = MakeFrame(this, "Frame2", "Channel");
  auto* channel = new QVBoxLayout(Frame2);
  for (int c = 0; c < 4; ++c) {
    const QString n = QString::number(c + 1);
    MCHSelect[static_cast<size_t>(c)] =
        Make<QRadioButton>(Frame2, "MCH" + n + "Select", "CH" + n,
                           "Check to select display channel " + n);
    channel->addWidget(MCHSelect[static_cast<size_t>(c)]);
  }
  MAllSelect =
      Make<QRadioButton>(Frame2, "MAllSelect", "All", "Check to select all display channels");
  channel->addWidget(MAllSelect);
  groups->addWidget(Frame2);

  Frame3 = MakeFrame(this, "Frame3", "Trace Hold");
  auto* hold = new QVBoxLayout(Frame3);
  Holdoff = Make<QRadioButton>(Frame3, "Holdoff", "Off", "Check to disable memory trace hold");
  Holdmax = Make<QRadioButton>(Frame3, "Holdmax", "Max ", "Check to hold memory trace at peak values");
  Holdmin =
      Make<QRadioButton>(Frame3, "Holdmin", "Min", "Check to hold memory trace at minimum values");
  for (QRadioButton* b : {Holdoff, Holdmax, Holdmin}) hold->addWidget(b);
  Holdoff->setChecked(true);
  groups->addWidget(Frame3);
  top->addLayout(groups);

  auto* buttons = new QHBoxLayout;
  StoreData = Make<QPushButton>(this, "StoreData", "Store Data", "Click to store data to memory");
  Command2 = Make<QPushButton>(this, "Command2", "Erase All", "Erase all memory");
  Command1 = Make<QPushButton>(this, "Command1", "Close");
  for (QPushButton* b : {StoreData, Command2, Command1}) buttons->addWidget(b);
  top->addLayout(buttons);
}

MemoryHoldOption MemoryPara::HoldOption() const {
  if (Holdmax->isChecked()) return MemoryHoldOption::Max;
  if (Holdmin->isChecked()) return MemoryHoldOption::Min;
  return MemoryHoldOption::Off;
}

void MemoryPara::InstallHooks() {
  GraphHooks().MemoryHold = [this] { return HoldOption(); };
  PlanEntryHost().SelectMemoryHoldOff = [this] { Holdoff->setChecked(true); };
}

void MemoryPara::RemoveHooks() {
  GraphHooks().MemoryHold = nullptr;
  PlanEntryHost().SelectMemoryHoldOff = nullptr;
}

MemoryPara& MemoryParaWindow() {
  static QPointer<MemoryPara> window;
  if (!window) window = new MemoryPara;
  return *window;
}
