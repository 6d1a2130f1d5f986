#include "calibration/LinkCalibration.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "calibration/calsteps.h"
#include "link/cwtiming.h"
#include "link/pointtable.h"
#include "platform/formcontrols.h"
#include "platform/state.h"
#include "state/calstate.h"
#include "state/hooks.h"
#include "state/sweepplan.h"

using platform::controls::Make;
using platform::controls::Q;

namespace tavrinlink {

Calibration::Calibration(QWidget* parent) : QDialog(parent) {
  setObjectName("Calibration");
  setWindowTitle(QStringLiteral("Calibration"));
  auto* g = new QGridLayout(this);
  Text1 = Make<QLineEdit>(this, "Text1");
  Text2 = Make<QLineEdit>(this, "Text2");
  Text3 = Make<QLineEdit>(this, "Text3");
  PntsCombo = Make<QComboBox>(this, "PntsCombo");
  for (const auto& e : sweepplan::kPointCounts) PntsCombo->addItem(QString::fromUtf8(e.text));
  Text6 = Make<QLineEdit>(this, "Text6");
  Check2 = Make<QCheckBox>(this, "Check2", "CW mode");
  Text7 = Make<QLineEdit>(this, "Text7");
  Text7->setEnabled(false);
  Option3 = Make<QRadioButton>(this, "Option3", "S11");
  Option4 = Make<QRadioButton>(this, "Option4", "S21");
  Option6 = Make<QRadioButton>(this, "Option6", "S11 + S21");
  Option5 = Make<QRadioButton>(this, "Option5", "Insertable DUT(2 cal kits)");
  Option7 = Make<QRadioButton>(this, "Option7", "Non-insertable DUT (1 cal kit)");
  Option9 = Make<QRadioButton>(this, "Option9", "Non-insertable DUT (unknown thru cal)");
  auto* kinds = new QButtonGroup(this);
  for (QRadioButton* o : {Option3, Option4, Option6, Option5, Option7, Option9}) kinds->addButton(o);
  Option4->setChecked(true);
  Text4 = Make<QLineEdit>(this, "Text4");
  Text5 = Make<QLineEdit>(this, "Text5");
  M_Cal = Make<QPushButton>(this, "M_Cal", "Load");
  S_Cal = Make<QPushButton>(this, "S_Cal", "Short");
  O_Cal = Make<QPushButton>(this, "O_Cal", "Open");
  Iso_Cal = Make<QPushButton>(this, "Iso_Cal", "Isolation");
  Thru_Cal = Make<QPushButton>(this, "Thru_Cal", "Through");
  Check3 = Make<QCheckBox>(this, "Check3", "Enhanced isolation");
  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1");
  ProgressBar1->setRange(0, 100);
  int row = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{
           Text1, Text2, Text3, PntsCombo, Text6, Check2, Text7, Option3, Option4, Option6,
           Option5, Option7, Option9, Text4, Text5, M_Cal, S_Cal, O_Cal, Iso_Cal, Thru_Cal, Check3,
           ProgressBar1})
    g->addWidget(w, row++, 0);
}

StepWindow::StepWindow(const char* objectName, const QString& caption, const QString& first,
                       const QString& second) {
  setObjectName(objectName);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  Command1 = Make<QPushButton>(this, "Command1", first);
  Command2 = Make<QPushButton>(this, "Command2", second);
  layout->addWidget(Command1);
  layout->addWidget(Command2);
}

namespace {

struct LinkCalibrationWindows {
  QPointer<Calibration> calibration;
  QPointer<StepWindow> open, shortCal, match, thru;
};
LinkCalibrationWindows& Windows() { return platform::ModuleState<LinkCalibrationWindows>(); }

StepWindow& Step(QPointer<StepWindow>& slot, const char* name, const char* caption,
                 const char* first, const char* second) {
  if (!slot) slot = new StepWindow(name, caption, first, second);
  return *slot;
}

}  // namespace

Calibration& CalibrationWindow() {
  QPointer<Calibration>& w = Windows().calibration;
  if (!w) w = new Calibration;
  return *w;
}
StepWindow& OpenCalWindow() {
  return Step(Windows().open, "OpenCal", "Open Calibration", "Port 1 Open", "Port 2 Open");
}
StepWindow& ShortCalWindow() {
  return Step(Windows().shortCal, "ShortCal", "Short/Open Cal", "Port 1 Short, Port 2 Open",
              "Port 1 Open, Port 2 Short");
}
StepWindow& MatchCalWindow() {
  return Step(Windows().match, "MatchCal", "Load Cal", "Port 1 Load, Port 2 Short",
              "Port 1 Short, Port 2 Load");
}
StepWindow& ThruCalFormWindow() {
  return Step(Windows().thru, "ThruCalForm", "Through Cal (unknown thru calibration)", "Measure",
              "Close");
}

void InstallCalibrationHooks() {
  PointTableDownload().OnDownloadProgress = [](int32_t percent) {
    CalibrationWindow().ProgressBar1->setValue(percent);
  };
  auto& w = CalWindow();
  w.SetProgress = [](float v) { CalibrationWindow().ProgressBar1->setValue(static_cast<int>(v)); };
  w.EnhancedIsolationTicked = [] { return CalibrationWindow().Check3->isChecked(); };

  auto& kinds = CalWindowHooks();
  kinds.OneKitKindSelected = [] { return CalibrationWindow().Option7->isChecked(); };
  kinds.SelectInsertableKind = [] { CalibrationWindow().Option5->setChecked(true); };
  kinds.ShowKitNames = [](const std::string& port1, const std::string& port2) {
    Calibration& c = CalibrationWindow();
    c.Text4->setText(Q(port1));
    c.Text5->setText(Q(port2));
  };

  auto& refresh = StateRefreshHost().Calibration;
  refresh.ShowEnhancedIsolation = [](bool enhanced) {
    Calibration& c = CalibrationWindow();
    c.Check3->setChecked(false);
    if (!enhanced) return;
    c.Check3->setChecked(true);
    c.Iso_Cal->setEnabled(false);
  };
  refresh.ShowKitName = [](int port, const std::string& name) {
    Calibration& c = CalibrationWindow();
    (port == 1 ? c.Text4 : c.Text5)->setText(Q(name));
  };
  refresh.SelectUnknownThruKind = [] { CalibrationWindow().Option9->setChecked(true); };
  refresh.ShowTestLevel = [](const std::string& level) {
    CalibrationWindow().Text6->setText(Q(level));
  };
  refresh.SelectPointCount = [](int index) { CalibrationWindow().PntsCombo->setCurrentIndex(index); };
  refresh.ShowPlanFrequencies = [](const std::string& a, const std::string& b,
                                   const std::string& c) {
    Calibration& w = CalibrationWindow();
    w.Text1->setText(Q(a));
    w.Text2->setText(Q(b));
    w.Text3->setText(Q(c));
  };
  refresh.ShowCwMode = [](bool cw) {
    Calibration& c = CalibrationWindow();
    c.Text7->setEnabled(cw);
    c.Check2->setChecked(cw);
  };
  CwTimingHost().ShowCalCwTime = [](const std::string& ms) {
    CalibrationWindow().Text7->setText(Q(ms));
  };
}

}  // namespace tavrinlink
