/*
 * Fills and clears the memory traces in the shared graph state, and picks the operation that
 * combines them with live data. Storing copies the corrected samples of the chosen channels, sets
 * their flags and redraws; a math option changes only the operation and redraws. Erasing clears
 * flags and hands the choice of display to a callback. The hold choice is not written to the graph
 * state here: it lives in the radio buttons and is read through a hook, so the hooks must not
 * outlive the dialog.
 */
#include "mainwindow/MemoryPara.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <string>

#include "calibration/planentry.h"
#include "graph/redraw.h"
#include "platform/formcontrols.h"
#include "platform/ui.h"
#include "state/graphsettings.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
namespace ui = platform::ui;

namespace {

constexpr char kMemoryTitle[] = "Memory Set Up";

// The corrected trace of `parameter`; null parts for any other name.
struct Corrected {
  // Both pointers are borrowed from CorrectedData() and index from 0. They show the live arrays,
  // so samples that must last have to be copied, as StoreData_Click does.
  const double* re = nullptr;
  const double* im = nullptr;
};
Corrected CorrectedOf(const std::string& parameter) {
  const CorrectedDataState& d = CorrectedData();
  if (parameter == "S11") return {d.S11Re.data(), d.S11Im.data()};
  if (parameter == "S21") return {d.S21Re.data(), d.S21Im.data()};
  if (parameter == "S12") return {d.S12Re.data(), d.S12Im.data()};
  if (parameter == "S22") return {d.S22Re.data(), d.S22Im.data()};
  return {};
}

}  // namespace

// The controls come before the hooks, because the hooks dereference Holdoff, Holdmax and Holdmin.
MemoryPara::MemoryPara(QWidget* parent) : QDialog(parent) {
  setObjectName("MemoryPara");
  setWindowTitle("Memory Set Up");
  BuildControls();
  InstallHooks();
}

// This body runs before Qt deletes the child widgets, so no hook is left pointing at a destroyed
// radio button.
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

  connect(StoreData, &QPushButton::clicked, this,
          [this] { Guarded(kMemoryTitle, [this] { StoreData_Click(); }); });
  connect(Command2, &QPushButton::clicked, this,
          [this] { Guarded(kMemoryTitle, [this] { Command2_Click(); }); });
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded(kMemoryTitle, [this] { Command1_Click(); }); });
  // Switching options emits toggled twice, once for the button going off and once for the one
  // coming on; the test of `on` lets only the new choice act. Unlike clicked, toggled also fires
  // when code changes the selection.
  const std::pair<QRadioButton*, const char*> mathOptions[] = {
      {PlusSelect, "Plus"}, {SubtractSelect, "Subtract"}, {DivideSelect, "Divide"}};
  for (const auto& [option, op] : mathOptions) {
    // A lambda cannot capture a structured binding before C++20, hence the plain copy. It points
    // at a string literal, so it stays valid as long as the connection.
    const char* name = op;
    connect(option, &QRadioButton::toggled, this, [this, name](bool on) {
      if (on) Guarded(kMemoryTitle, [this, name] { MathOption_Click(name); });
    });
  }
}

void MemoryPara::StoreData_Click() {
  int first = 0, last = 0;
  // With CH3 checked, first and last are both 3 and the copy loop runs once; "All" gives 1 to 4.
  // If no button is checked, first stays 0 and nothing is stored.
  for (int c = 1; c <= 4; ++c)
    if (MCHSelect[static_cast<size_t>(c - 1)]->isChecked()) first = last = c;
  if (MAllSelect->isChecked()) {
    first = 1;
    last = 4;
  }
  if (first == 0) {
    ui::MsgBox("No Channel Selected.", ui::vbExclamation);
    return;
  }
  GraphState& g = Graphs();
  // The corrected arrays hold 10001 points; the memory's points 1..10001.
  const int points = std::clamp<int>(Plan().NumPoints, 0, 10001);
  for (int c = first; c <= last; ++c) {
    GraphSettings& s = g.GraphSetup(c);
    s.MemoryValid = true;
    s.MemoryParameter = s.Parameter;
    // Infinite limits put every finite frequency inside the memory's range.
    s.MemoryFromHz = -std::numeric_limits<double>::infinity();  // a sweep's, at every point
    s.MemoryToHz = std::numeric_limits<double>::infinity();
    const Corrected t = CorrectedOf(s.Parameter);
    // A null pointer means the parameter is none of the four names, so there are no samples to
    // copy and the loop moves to the next channel.
    if (!t.re) continue;
    // Memory points count from 1 and the corrected arrays from 0: with 201 points, point 1 takes
    // t.re[0] and point 201 takes t.re[200]. The last index is 1 for the real part and 2 for the
    // imaginary part. Points past the current count keep their earlier values.
    for (int i = 1; i <= points; ++i) {
      g.MemoryData(c, i, 1) = t.re[i - 1];
      g.MemoryData(c, i, 2) = t.im[i - 1];
    }
  }
  g.MemoryHasData = true;
  // If no math button is checked, the operation already in the graph state stays.
  if (PlusSelect->isChecked()) g.MemoryMathOp = "Plus";
  if (SubtractSelect->isChecked()) g.MemoryMathOp = "Subtract";
  if (DivideSelect->isChecked()) g.MemoryMathOp = "Divide";
  RedrawGraphs(true);
}

void MemoryPara::MathOption_Click(const char* op) {
  Graphs().MemoryMathOp = op;
  RedrawGraphs(true);
}

// The samples stay; only the flags say there is no memory.
void MemoryPara::Command2_Click() {
  GraphState& g = Graphs();
  for (int c = 1; c <= 4; ++c) g.GraphSetup(c).MemoryValid = false;
  g.MemoryHasData = false;
  // The flags are cleared first, so the handler this runs already finds no valid memory. The test
  // matters because calling an empty std::function throws.
  if (SelectDisplayData) SelectDisplayData();
  Holdoff->setChecked(true);
}

void MemoryPara::Command1_Click() {
  if (OnHide) OnHide();
  hide();
}

// The close box only hides the dialog, as Close does.
void MemoryPara::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the dialog itself; going through Command1_Click makes
  // the close box run OnHide too.
  event->ignore();
  Guarded(kMemoryTitle, [this] { Command1_Click(); });
}

// Off is also the answer when none of the three buttons is checked.
MemoryHoldOption MemoryPara::HoldOption() const {
  if (Holdmax->isChecked()) return MemoryHoldOption::Max;
  if (Holdmin->isChecked()) return MemoryHoldOption::Min;
  return MemoryHoldOption::Off;
}

// Both lambdas capture this window, and each hook holds one function, so a second MemoryPara would
// take over the hooks of the first.
void MemoryPara::InstallHooks() {
  GraphHooks().MemoryHold = [this] { return HoldOption(); };
  PlanEntryHost().SelectMemoryHoldOff = [this] { Holdoff->setChecked(true); };
}

void MemoryPara::RemoveHooks() {
  GraphHooks().MemoryHold = nullptr;
  PlanEntryHost().SelectMemoryHoldOff = nullptr;
}

MemoryPara& MemoryParaWindow() {
  // The QPointer turns null when the dialog is destroyed, so a later call builds a new one instead
  // of returning a dangling reference. It is allocated and never freed, which keeps it usable
  // during static destruction at exit.
  static QPointer<MemoryPara>& window = *new QPointer<MemoryPara>;
  if (!window) window = new MemoryPara;
  return *window;
}
