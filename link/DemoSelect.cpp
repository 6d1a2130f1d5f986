/*
 * Offers four demo devices and stores the chosen number, 1 to 4, in Emulator().DemoSelection.
 * Creating the dialog already sets that number to 2, even if it is never shown. Both access
 * functions work on one shared window pointer.
 */
#include "link/DemoSelect.h"

#include <QPointer>
#include <QVBoxLayout>

#include "link/demo.h"
#include "platform/formcontrols.h"

namespace {
// Two spaces before the parenthesis, as the program has always shown it.
constexpr const char* kCaptions[4] = {"1: Attenuator", "2: Bandpass filter", "3: Lowpass filter",
                                      "4: Stepped impedance line  (time domain)"};

void Paint(QWidget* w, const QColor& colour) {
  if (colour.isValid()) platform::controls::PaintBackColour(*w, platform::RgbToOle(colour.rgb()));
}
}  // namespace

DemoSelect::DemoSelect(const QColor& backgroundColour, const QColor& buttonColour,
                       QWidget* parent)
    : QDialog(parent) {
  setObjectName("DemoSelect");
  setWindowTitle("Select Demo");
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  Frame1 = new QGroupBox("Available demonstrations", this);
  Frame1->setObjectName("Frame1");
  auto* frameLayout = new QVBoxLayout(Frame1);
  for (int i = 0; i < 4; ++i) {
    // Radio buttons with the same parent exclude each other, so ticking one clears the rest.
    auto* option = new QRadioButton(kCaptions[i], Frame1);
    option->setObjectName(QString("Option1_%1").arg(i + 1));
    frameLayout->addWidget(option);
    Option1[static_cast<size_t>(i)] = option;
  }
  layout->addWidget(Frame1);
  Command1 = new QPushButton("Select value and click", this);
  Command1->setObjectName("Command1");
  layout->addWidget(Command1);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

  // Load: the second device is the default choice, also when the dialog is
  // closed some other way.
  Emulator().DemoSelection = 2;
  Option(2)->setChecked(true);
  Paint(this, backgroundColour);
  Paint(Frame1, backgroundColour);
  for (auto* option : Option1) Paint(option, backgroundColour);
  Paint(Command1, buttonColour);
}

// Options count from 1 and the array from 0, so option 4 is at index 3.
QRadioButton* DemoSelect::Option(int k) const {
  return (k >= 1 && k <= 4) ? Option1[static_cast<size_t>(k - 1)] : nullptr;
}

// The choice is stored before accept() ends the dialog, so code waiting on it reads the new value.
void DemoSelect::Command1_Click() {
  for (int k = 1; k <= 4; ++k)
    if (Option(k)->isChecked()) Emulator().DemoSelection = static_cast<int16_t>(k);
  accept();
}

namespace {
QPointer<DemoSelect>& TheDemoSelect() {
  // Becomes null when the window is deleted, for instance by its parent.
  static QPointer<DemoSelect>& window = *new QPointer<DemoSelect>;
  return window;
}
}  // namespace

DemoSelect& DemoSelectWindow() {
  QPointer<DemoSelect>& window = TheDemoSelect();
  if (!window) window = new DemoSelect;
  return *window;
}

DemoSelect& NewDemoSelectWindow(QWidget* parent) {
  QPointer<DemoSelect>& window = TheDemoSelect();
  // References obtained earlier are invalid after this. Deleting a null pointer does nothing, so a
  // first call works too.
  delete window.data();
  window = new DemoSelect(QColor(), QColor(), parent);
  return *window;
}
