/*
 * Offers three mixer measurements as buttons and opens the chosen measurement window. A click runs
 * its handler through Guarded, and the handlers share one path, Open(), which closes a connected
 * LO generator and searches for it again, shows the window modally and then hides the chooser. The
 * connection flags live in ExternalInstruments(), outside this window.
 */
#include "mixamp/MixerForm0.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "graph/displaycolours.h"
#include "mixamp/MixerForm1.h"
#include "mixamp/MixerForm2.h"
#include "mixamp/MixerForm3.h"
#include "mixamp/SelectInstrument.h"
#include "mixamp/instrumentstate.h"
#include "mixamp/windowinstance.h"
#include "platform/formcontrols.h"
#include "platform/state.h"
#include "platform/ui.h"

namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;

namespace {
constexpr char kCaption0[] = "Mixer measurements selection";
// The system colours of a button's face and of its shadow (OLE system
// colour indexes 15 and 16).
constexpr OleColor kSystemButtonFace = static_cast<OleColor>(0x8000000F);
constexpr OleColor kSystemButtonShadow = static_cast<OleColor>(0x80000010);
}  // namespace

MixerForm0::MixerForm0(QWidget* parent, SelectInstrument* instruments)
    : QDialog(parent), instruments_(instruments) {
  setObjectName("MixerForm0");
  setWindowTitle(kCaption0);
  auto* top = new QVBoxLayout(this);
  auto* frame = MakeFrame(this, "Frame1", "Measurement selection");
  auto* v = new QVBoxLayout(frame);
  Command1 = Make<QPushButton>(frame, "Command1", "1. Comnersion loss and RF and IF port match");
  Command3 = Make<QPushButton>(frame, "Command3", "2. Port to port isolation                   ");
  Command2 = Make<QPushButton>(frame, "Command2", "3. Conversion loss output compression       ");
  v->addWidget(Command1);
  // Command3 sits second and Command2 third, following the numbers in the captions; Command3 opens
  // MixerForm2 and Command2 opens MixerForm3.
  v->addWidget(Command3);
  v->addWidget(Command2);
  top->addWidget(frame);
  auto click = [this](QPushButton* b, void (MixerForm0::*h)()) {
    connect(b, &QPushButton::clicked, this, [this, h] { Guarded(kCaption0, [&] { (this->*h)(); }); });
  };
  click(Command1, &MixerForm0::Command1_Click);
  click(Command2, &MixerForm0::Command2_Click);
  click(Command3, &MixerForm0::Command3_Click);
  // The measurement windows' Exit hides the chooser.
  QPointer<MixerForm0> self(this);
  // The hook is kept outside this window and may be called after the chooser is gone; the QPointer
  // is then null and the call does nothing. A chooser built later replaces the hook.
  MixerForm1Host().HideChooser = [self] {
    if (self) self->hide();
  };
  Form_Load();
}

MixerForm0::~MixerForm0() = default;

void MixerForm0::Form_Load() {
  if constexpr (platform::kTavrinLinkBuild) {
    DisplayColourState& c = DisplayColours();
    c.ButtonColour = kSystemButtonFace;
    c.ButtonActiveColour = kSystemButtonShadow;
  }
}

void MixerForm0::Open(QDialog& window) {
  SelectInstrument& inst = instruments_ ? *instruments_ : SelectInstrumentWindow();
  ExternalInstrumentState& ex = ExternalInstruments();
  // -1 stands for connected; with another value the search is skipped and the window opens
  // straight away. A failed search does not stop the window from opening either.
  if (ex.LOSourceConnected == -1) {
    // The source opened by the last Apply is closed first, so the search
    // opens it afresh rather than a second time.
    inst.CloseLOSigGen();
    if (inst.FindLOSigGen() == 1) {
      ex.LOSourceConnected = -1;
    } else {
      // Nothing is connected now: the windows refuse to measure until the
      // instruments are chosen again.
      ex.LOSourceConnected = 0;
      ex.LOSourceFound = 0;
      ui::MsgBox("External LO signal generator and power meter not re-connected. Please re-select.");
    }
  }
  // Modal, so hide() runs once the measurement window has closed. If its Exit already hid the
  // chooser through HideChooser, hiding again changes nothing.
  platform::controls::ShowModal(window);
  hide();
}

void MixerForm0::Command1_Click() { Open(MixerForm1Window()); }
void MixerForm0::Command3_Click() { Open(MixerForm2Window()); }
void MixerForm0::Command2_Click() { Open(MixerForm3Window()); }

MixerForm0& MixerForm0Window() { return mixamp_window::TheWindow<MixerForm0>(); }
MixerForm1& MixerForm1Window() { return mixamp_window::TheWindow<MixerForm1>(); }
