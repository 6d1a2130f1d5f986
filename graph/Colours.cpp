/*
 * Shows ten colour slots as clickable swatches and lets the user change them, restore the defaults
 * or choose how printing is coloured. The colours live in shared state reached through ColourSlot
 * and DisplayColours, not in the dialog, which only mirrors them. A click runs through the picker,
 * repaints the swatch, stores the colour and then redraws the graphs. When the shared state is
 * changed from elsewhere, ColourFormUpdate has to run to bring the swatches and the check box back
 * in step. One window at most is tracked, and it is created on first request.
 */
#include "graph/Colours.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "graph/displaycolours.h"
#include "graph/redraw.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/ui.h"

using platform::controls::Guarded;
using platform::controls::Make;
namespace ui = platform::ui;

namespace {
// Entry n - 1 belongs to slot n, and the same numbering indexes the swatches, the labels and the
// default colours, so reordering one list means reordering them all.
constexpr const char* kCaptions[10] = {
    "Graphics background", "Grid lines",          "Data trace / mkr readout",
    "Memory trace",        "General text",        "Outlines",
    "Limit lines",         "General background",  "Command buttons",
    "Highlight button"};
constexpr char kTitle[] = "Set Main Display Colours";
}  // namespace

void ColourSwatch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && Click) Click();
  QFrame::mousePressEvent(event);
}

// Builds the widgets, connects them, and fills them from the shared state last, since that step
// needs every swatch and the check box to exist.
Colours::Colours(QWidget* parent) : QDialog(parent) {
  setObjectName("Colours");
  setWindowTitle(kTitle);
  setAttribute(Qt::WA_DeleteOnClose);  // the close box unloads it
  auto* top = new QVBoxLayout(this);
  Frame1 = platform::controls::MakeFrame(this, "Frame1", "Click on preview boxes to set colours");
  auto* grid = new QGridLayout(Frame1);
  for (int slot = 1; slot <= 10; ++slot) {
    auto* swatch = new ColourSwatch(Frame1);
    swatch->setObjectName(QString("Picture%1").arg(slot));
    swatch->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    swatch->setFixedSize(40, 20);
    // Slots 8 to 10 get no tooltip but still take clicks, as the handler is set for every slot.
    if (slot <= 7) swatch->setToolTip("Click here to set colour");
    swatch->Click = [this, slot] { Guarded(kTitle, [this, slot] { Picture_Click(slot); }); };
    auto* label = Make<QLabel>(Frame1, QString("Label%1").arg(slot), kCaptions[slot - 1]);
    // Five rows with a swatch and label pair per column: slot 7 gives row 1 and column 2, with its
    // label in column 3.
    const int row = (slot - 1) % 5, column = (slot - 1) / 5 * 2;
    grid->addWidget(swatch, row, column);
    grid->addWidget(label, row, column + 1);
    Pictures[static_cast<size_t>(slot - 1)] = swatch;
    Labels[static_cast<size_t>(slot - 1)] = label;
  }
  top->addWidget(Frame1);
  Check1 = Make<QCheckBox>(this, "Check1", "Print using default colours",
                           "Uncheck to print using current colours");
  top->addWidget(Check1);
  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Set defaults", "Reset colours to default settings");
  Command2 = Make<QPushButton>(this, "Command2", "Close", "Close and exit");
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);
  // A toggle made by ColourFormUpdate is ignored; only one made by the user is written back.
  connect(Check1, &QCheckBox::toggled, this, [this] {
    if (!loading_) Check1_Click();
  });
  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  ColourFormUpdate();
}

// Gives null outside 1 to 10. PaintSwatch dereferences the result, so its callers must pass a slot
// in that range.
ColourSwatch* Colours::Picture(int slot) const {
  return slot >= 1 && slot <= 10 ? Pictures[static_cast<size_t>(slot - 1)] : nullptr;
}

void Colours::PaintSwatch(int slot, platform::OleColor colour) {
  ColourSwatch* swatch = Picture(slot);
  platform::controls::PaintBackColour(*swatch, colour);
  swatch->repaint();
}

// All ten swatches: after a file load the highlight swatch shows the colour
// in force too.
void Colours::ColourFormUpdate() {
  for (int slot = 1; slot <= 10; ++slot) PaintSwatch(slot, ColourSlot(slot));
  loading_ = true;
  Check1->setChecked(DisplayColours().PrintWithDefaultColours);
  loading_ = false;
}

// Returns the chosen colour, or -1 when nothing is to change. The same value stays in the shared
// ColourPickIndex.
platform::OleColor Colours::PickColour(platform::OleColor current) {
  DisplayColourState& colours = DisplayColours();
  // The dialog opens on the colour the swatch shows: a system colour
  // (0x80000000 + index) is the desktop's colour of that role, not an RGB
  // value in its low bytes.
  const QColor shown = platform::controls::ScreenColour(current);
  // Red goes in the lowest byte and blue in the third: red 255, green 128, blue 0 gives 255 +
  // 32768 = 33023.
  const auto initial =
      static_cast<int32_t>(shown.red() | (shown.green() << 8) | (shown.blue() << 16));
  const ui::ColourPick pick = ui::ChooseColour(initial);
  switch (pick.outcome) {
    case ui::ColourPick::Chosen:
      // Clearing the top byte keeps a chosen colour from 0 to 0xFFFFFF, so it can't be mistaken
      // for the -1 that means no choice.
      colours.ColourPickIndex = pick.colour & 0xFFFFFF;
      break;
    case ui::ColourPick::Cancelled:
      colours.ColourPickIndex = -1;
      break;
    case ui::ColourPick::Failed:
      // A failed pick changes nothing: it must not apply an older colour.
      colours.ColourPickIndex = -1;
      ui::MsgBox("Error " + rt::CStr(pick.error) + " selecting color.\n" + pick.description,
                 ui::vbExclamation, "Error");
      break;
  }
  return colours.ColourPickIndex;
}

// On -1 it leaves before the swatch or the slot is touched. Slots 8 to 10 also call the host's
// scheme hook, if one is set, after the new colour is stored and before the graphs are redrawn.
void Colours::Picture_Click(int slot) {
  const platform::OleColor c = PickColour(ColourSlot(slot));
  if (c == -1) return;
  PaintSwatch(slot, c);
  ColourSlot(slot) = c;
  if (slot >= 8 && ColoursHost().SetDefaultScheme) ColoursHost().SetDefaultScheme();
  RedrawGraphs(true);
}

void Colours::Check1_Click() { DisplayColours().PrintWithDefaultColours = Check1->isChecked(); }

void Colours::Command1_Click() {
  // All ten slots are stored before the scheme hook and the redraw, so each runs once and on the
  // complete default set. The print check box is left as it is.
  for (const int slot : {1, 2, 3, 4, 5, 6, 7, 9, 10, 8}) {
    ColourSlot(slot) = kDefaultColours[static_cast<size_t>(slot - 1)];
    PaintSwatch(slot, ColourSlot(slot));
  }
  repaint();
  if (ColoursHost().SetDefaultScheme) ColoursHost().SetDefaultScheme();
  RedrawGraphs(true);
}

// Hiding keeps the object, so the next ColoursWindow call returns this same window. The close box
// deletes it instead, and a new one is built then.
void Colours::Command2_Click() { hide(); }

namespace {
// The QPointer turns null by itself when the window is deleted, which is how the accessors notice
// a closed dialog. It is allocated and never freed, so it stays usable during static destruction
// at exit.
QPointer<Colours>& Instance() {
  static QPointer<Colours>& window = *new QPointer<Colours>;
  return window;
}
}  // namespace

// Creates the window if there is none but does not show it; that is left to the caller.
Colours& ColoursWindow() {
  if (!Instance()) Instance() = new Colours;
  return *Instance();
}

// Never creates a window and returns null when none exists, so code that only wants to refresh an
// existing dialog can use it after a null check.
Colours* ColoursWindowIfLoaded() { return Instance().data(); }
