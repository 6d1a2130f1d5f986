#include "siggen/FreqGen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "link/exchange.h"
#include "link/link.h"
#include "link/pointtable.h"
#include "link/protocol.h"
#include "link/senders.h"
#include "platform/formcontrols.h"
#include "platform/runtime.h"
#include "platform/state.h"
#include "platform/ui.h"
#include "siggen/siggen_ui.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"

namespace ui = platform::ui;
using platform::controls::Guarded;
using platform::controls::Make;
using platform::controls::MakeFrame;
using platform::controls::Q;
using siggen_window::kCwStepHz;
using siggen_window::kLinkBuild;
using siggen_window::kMinHz;
using siggen_window::kTitle;

namespace {

constexpr double kTrapHz = 6.0e9;  // what an entry above FreqMax becomes (below FreqMax)

// TavrinLink's window leaves the temperature timer alone.
void Timer1OutsideLink(bool on) {
  if constexpr (!kLinkBuild) EnableTimer1(on);
}

// Refused in demo mode, where the emulator ignores the generator commands.
bool DemoRefused() {
  if (kLinkBuild || !Link().DemoActive) return false;
  ui::MsgBox(kNotInDemoMode);
  return true;
}

// The probe after a download, the end of the exchange `exchange` guards
// from before the download: a probe that failed, or replies that did not
// frame (a stray or lost byte among the acknowledgements and the probe's
// reply), show "No Response" and the output is not switched.
bool NoResponseShown(const CountedReply& exchange) {
  CheckInstrument();
  if (!Link().InstrumentNotFound && exchange.Framed()) return false;
  ui::MsgBox("No Response", ui::vbCritical, kTitle);
  return true;
}

// The shortest plain decimal form of a level of one decimal: -10, 5.5, 0.
std::string LevelText(float level) {
  std::string s = rt::Format(level, "0.0");
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

FreqGen::FreqGen(QWidget* parent) : QDialog(parent) {
  setObjectName("FreqGen");
  setWindowTitle("Signal Generator");
  BuildControls();
  Form_Load();
}

void FreqGen::BuildControls() {
  auto* top = new QVBoxLayout(this);
  Frame1 = MakeFrame(this, "Frame1", "Frequency and Level");
  auto* grid = new QGridLayout(Frame1);
  Label1 = Make<QLabel>(Frame1, "Label1", "Freq (MHz)");
  Text1 = Make<QLineEdit>(Frame1, "Text1", "1000.0000");
  Label2 = Make<QLabel>(Frame1, "Label2", "Level (dBm)");
  Label3 = Make<QLabel>(Frame1, "Label3", "(+6 to -20)");
  Text2 = Make<QLineEdit>(Frame1, "Text2", "0.0");
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Text1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(Text2, 1, 1);
  grid->addWidget(Label3, 1, 2);
  top->addWidget(Frame1);

  auto* buttons = new QHBoxLayout;
  Command1 = Make<QPushButton>(this, "Command1", "Apply");
  Command2 = Make<QPushButton>(this, "Command2", "Close");
  Command3 = Make<QPushButton>(this, "Command3", "ON");
  Command1->setDefault(true);
  Command2->setAutoDefault(false);
  Command3->setAutoDefault(false);
  for (QPushButton* b : {Command1, Command3, Command2}) buttons->addWidget(b);
  top->addLayout(buttons);

  connect(Command1, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { Command2_Click(); }); });
  connect(Command3, &QPushButton::clicked, this,
          [this] { Guarded(kTitle, [this] { Command3_Click(); }); });
  // The close box unloads the window; Close only hides it.
  setAttribute(Qt::WA_DeleteOnClose);
}

void FreqGen::Form_Load() {
  GeneratorOutputOn = 1;
  Sweep().RestartTimer1 = true;
}

void FreqGen::Command1_Click() {
  if (DemoRefused()) return;
  Timer1OutsideLink(false);
  SweepPlanState& plan = Plan();
  double f = std::floor(rt::Val(Text1->text().toStdString()) * 1e6 / 100 + 0.5) * 100;
  if (f < kMinHz) {
    ui::MsgBox("Value < 0.3MHz not allowed", ui::vbExclamation, kTitle);
    f = kMinHz;
  } else if (f > plan.FreqMax) {
    if constexpr (kLinkBuild) {
      ui::MsgBox("Freq exceeds maximum allowed.", ui::vbExclamation, kTitle);
      f = plan.FreqMax;
    } else {
      ui::MsgBox("Value > maximum allowed", ui::vbExclamation, kTitle);
      f = kTrapHz;
    }
  }
  Text1->setText(Q(rt::Format(f / 1e6, "###0.0000")));

  float level = std::clamp(rt::HeldSingle(rt::Round(rt::Val(Text2->text().toStdString()), 1)), -20.0f, 6.0f);
  if (level > 3 && f > 4e9) {
    ui::MsgBox("Maximum level is +3 dBm above 4GHz");
    level = 3;
  }
  Text2->setText(Q(LevelText(level)));

  // The receiver LO parked away from the output: 10 MHz from 3 GHz up, else 6 GHz.
  const double ifOffset = f >= 3e9 ? -(f - 1e7) : 6e9 - f;
  const float keptLevel = plan.TestLevel;
  const int16_t keptFlag = plan.PointLowFreq[0];
  plan.TestLevel = level;
  // The link's past is unknown here: what an earlier exchange left on it
  // must not be read as this one's acknowledgements and probe reply.
  const CountedReply exchange;
  const bool loaded = DownloadPointTable(protocol::kCwOutputAddress, 1, f, kCwStepHz, ifOffset,
                                         plan.TestLevel, kTitle);
  if constexpr (!kLinkBuild) plan.PointLowFreq[0] = keptFlag;
  plan.TestLevel = keptLevel;
  // A download that lost its acknowledgement has said "No Response" already.
  if (!loaded || NoResponseShown(exchange)) return;
  UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
  Command3->setText("ON");
  GeneratorOutputOn = 1;
}

void FreqGen::Command3_Click() {
  if (DemoRefused()) return;
  SweepPlanState& plan = Plan();
  const int16_t keptFlag = plan.PointLowFreq[0];
  if (GeneratorOutputOn == 1) {
    GeneratorOutputOn = 0;
    Command3->setText("OFF");
    // The RF-off point: 6 GHz at -100 dBm, the LO at 100 MHz.
    const CountedReply exchange;
    if (DownloadPointTable(protocol::kCwOutputAddress, 1, 6.0e9, kCwStepHz, -5.9e9, kRfOffLevel,
                           kTitle) &&
        !NoResponseShown(exchange))
      UsbWrite(protocol::OutputPoint(protocol::kCwOutputAddress));
  } else {
    GeneratorOutputOn = 1;
    Command3->setText("ON");
    Command1_Click();
  }
  if constexpr (!kLinkBuild) plan.PointLowFreq[0] = keptFlag;
}

void FreqGen::Command2_Click() {
  Sweep().RestartTimer1 = false;
  Timer1OutsideLink(true);
  hide();
}

void FreqGen::closeEvent(QCloseEvent* event) {
  // The close box ends the window as Close does (the timer back, the
  // restart flag cleared), and unloads it (deleted on close).
  Guarded(kTitle, [this] { Command2_Click(); });
  event->accept();
}

void FreqGen::reject() {
  Guarded(kTitle, [this] { Command2_Click(); });
}

namespace {
struct FreqGenLinkSlot {
  QPointer<FreqGen> window;
};
}  // namespace

FreqGen& FreqGenWindow() {
  if constexpr (kLinkBuild) {
    // Module state is the apartment's: a thread_local would be the window
    // thread's, shared by every client and never deleted.
    QPointer<FreqGen>& window = platform::ModuleState<FreqGenLinkSlot>().window;
    if (!window) window = new FreqGen;
    return *window;
  }
  static QPointer<FreqGen>& window = *new QPointer<FreqGen>;
  if (!window) window = new FreqGen;
  return *window;
}
