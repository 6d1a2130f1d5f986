#include "calibration/LinkCalibration.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <optional>

#include "calibration/applycal.h"
#include "calibration/calkit.h"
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
  // A new window's marks are all clear.
  CalWindowState& marks = CalWindow();
  marks.LoadDone = marks.ShortDone = marks.OpenDone = marks.IsoDone = marks.ThruDone = false;
  marks.SysZoWarningArmed = false;
}

void Calibration::SetCalTypeButtons() {
  const bool s11 = Option3->isChecked(), s21 = Option4->isChecked();
  const bool oneKit = Option7->isChecked() || Option9->isChecked();
  M_Cal->setEnabled(!s21);
  S_Cal->setEnabled(!s21);
  O_Cal->setEnabled(!s21 && !oneKit);
  Iso_Cal->setEnabled(!s11);
  Thru_Cal->setEnabled(!s11);
  S_Cal->setText(oneKit ? "Short/Open" : "Short");
  CalWindowState& marks = CalWindow();
  marks.LoadDone = marks.ShortDone = marks.OpenDone = marks.IsoDone = marks.ThruDone = false;
  marks.SysZoWarningArmed = true;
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

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// What a completed step marks.
enum class Marks { Load, Short, Open, Iso, Thru, Short1Open2, Open1Short2, Load1, Load2 };
enum class Box { Keep, Tick, Untick };

struct MeasureRow {
  const char* kind;
  const char* standard;
  StepResult (*step)();
  Marks marks;
  Box box;  // "Enhanced isolation" and EnhancedIsolation before the step
};

// The unknown-thru kind's short/open is its own kind's step (ShortOpen_Cal2):
// its reader is the one of the kind's other steps and of its measurements.
const MeasureRow kMeasureRows[] = {
    {"S11", "OPEN", Open_Cal, Marks::Open, Box::Keep},
    {"S11", "SHORT", Short_Cal, Marks::Short, Box::Keep},
    {"S11", "LOAD", Match_Cal, Marks::Load, Box::Keep},
    {"S21", "THRU", ThruCal, Marks::Thru, Box::Keep},
    {"S21", "ISOLATION", IsoCal, Marks::Iso, Box::Keep},
    {"S11+S21", "OPEN", Open_Cal3, Marks::Open, Box::Keep},
    {"S11+S21", "SHORT", Short_Cal3, Marks::Short, Box::Keep},
    {"S11+S21", "LOAD", Match_Cal3, Marks::Load, Box::Keep},
    {"S11+S21", "THRU", ThruCal3, Marks::Thru, Box::Keep},
    {"S11+S21", "ISOLATION", IsoCal3, Marks::Iso, Box::Keep},
    {"ALL", "OPEN", Open_Cal2, Marks::Open, Box::Keep},
    {"ALL", "SHORT", Short_Cal2, Marks::Short, Box::Keep},
    {"ALL", "LOAD", Match_Cal2, Marks::Load, Box::Keep},
    {"ALL", "THRU", ThruCal2, Marks::Thru, Box::Keep},
    {"ALL", "ISOLATION0", IsoCal2, Marks::Iso, Box::Untick},
    {"ALL", "ISOLATION1", IsoCal2, Marks::Iso, Box::Tick},
    {"ALLN", "SHORTP1OPENP2", [] { return ShortOpen_Cal(true); }, Marks::Short1Open2, Box::Keep},
    {"ALLN", "OPENP1SHORTP2", [] { return ShortOpen_Cal(false); }, Marks::Open1Short2, Box::Keep},
    {"ALLN", "LOADP1SHORTP2", [] { return Match_Cal4(true); }, Marks::Load1, Box::Keep},
    {"ALLN", "LOADP2SHORTP1", [] { return Match_Cal4(false); }, Marks::Load2, Box::Keep},
    {"ALLN", "THRU", ThruCal4, Marks::Thru, Box::Keep},
    {"ALLUT", "SHORTP1OPENP2", [] { return ShortOpen_Cal2(true); }, Marks::Short1Open2, Box::Keep},
    {"ALLUT", "OPENP1SHORTP2", [] { return ShortOpen_Cal2(false); }, Marks::Open1Short2, Box::Keep},
    {"ALLUT", "LOADP1SHORTP2", [] { return Match_Cal5(true); }, Marks::Load1, Box::Keep},
    {"ALLUT", "LOADP2SHORTP1", [] { return Match_Cal5(false); }, Marks::Load2, Box::Keep},
    {"ALLUT", "THRU", ThruCal5, Marks::Thru, Box::Keep},
};

void SetEnhancedIsolation(Calibration& w, bool on) {
  w.Check3->setChecked(on);
  Cal().EnhancedIsolation = on ? 1 : 0;
}

void SetMarks(Calibration& w, Marks m) {
  CalWindowState& s = CalWindow();
  switch (m) {
    case Marks::Load: s.LoadDone = true; break;
    case Marks::Short: s.ShortDone = true; break;
    case Marks::Open: s.OpenDone = true; break;
    case Marks::Iso: s.IsoDone = true; break;
    case Marks::Thru: s.ThruDone = true; break;
    case Marks::Short1Open2: w.ShortP1Done = w.OpenP2Done = true; break;
    case Marks::Open1Short2: w.ShortP2Done = w.OpenP1Done = true; break;
    case Marks::Load1: w.LoadP1Done = true; break;
    case Marks::Load2: w.LoadP2Done = true; break;
  }
  if (m == Marks::Short1Open2 || m == Marks::Open1Short2) {
    if (w.ShortP1Done && w.ShortP2Done) s.ShortDone = true;
    if (w.OpenP1Done && w.OpenP2Done) s.OpenDone = true;
  }
  // The two loads with the short opposite also give the isolation.
  if ((m == Marks::Load1 || m == Marks::Load2) && w.LoadP1Done && w.LoadP2Done)
    s.LoadDone = s.IsoDone = true;
}

std::optional<CalKind> KindOfWord(const std::string& kind) {
  if (kind == "S11") return CalKind::S11;
  if (kind == "S21") return CalKind::S21;
  if (kind == "S11+S21") return CalKind::S11S21;
  if (kind == "ALL") return CalKind::Insertable;
  if (kind == "ALLN") return CalKind::NonInsertable;
  if (kind == "ALLUT") return CalKind::UnknownThru;
  return std::nullopt;
}

bool Complete(CalKind kind) {
  const CalWindowState& s = CalWindow();
  const bool reflections = s.LoadDone && s.ShortDone && s.OpenDone;
  switch (kind) {
    case CalKind::S11: return reflections;
    case CalKind::S21: return s.ThruDone;
    default: return reflections && s.ThruDone;
  }
}

// The step windows' and buttons' captions after an apply.
void ResetCaptions(CalKind kind) {
  Calibration& w = CalibrationWindow();
  w.M_Cal->setText("Load");
  w.S_Cal->setText("Short");
  w.O_Cal->setText("Open");
  w.Iso_Cal->setText("Isolation");
  w.Thru_Cal->setText("Through");
  StepWindow& open = OpenCalWindow();
  open.Command1->setText("Port 1 Open");
  open.Command2->setText("Port 2 Open");
  StepWindow& shortCal = ShortCalWindow();
  shortCal.Command1->setText("Port 1 Short");
  shortCal.Command2->setText("Port 2 Short");
  StepWindow& match = MatchCalWindow();
  match.Command1->setText("Port 1 Load / Port 2 Short");
  match.Command2->setText("Port 2 Load / Port 1 Short");
  if (kind != CalKind::NonInsertable && kind != CalKind::UnknownThru) return;
  shortCal.Command1->setText("Port 1 Short, Port 2 Open");
  shortCal.Command2->setText("Port 1 Open, Port 2 Short");
  ThruCalFormWindow().Command1->setText("Measure");
  w.O_Cal->setEnabled(false);
  w.Iso_Cal->setEnabled(true);
  w.S_Cal->setText("Short/Open");
}

}  // namespace

std::string RemoteMCal(const std::string& kindText, const std::string& standardText) {
  Calibration& w = CalibrationWindow();
  w.Check3->setChecked(true);
  const std::string kind = Upper(kindText), standard = Upper(standardText);
  if (kind == "ALLN") {
    if (!CalKit().KitThruData) return "Error";
    SetEnhancedIsolation(w, true);
  } else if (kind == "ALLUT") {
    SetEnhancedIsolation(w, true);
  }
  const auto row = std::find_if(std::begin(kMeasureRows), std::end(kMeasureRows),
                                [&](const MeasureRow& r) { return kind == r.kind && standard == r.standard; });
  if (row == std::end(kMeasureRows)) return "Error";
  if (row->box != Box::Keep) SetEnhancedIsolation(w, row->box == Box::Tick);
  // A step that did not complete has told the user why and committed
  // nothing: marking it would let an apply solve from missing data.
  if (row->step() != StepResult::Completed) return "Error";
  SetMarks(w, row->marks);
  return "OK";
}

std::string RemoteApp(const std::string& kindText) {
  const std::optional<CalKind> kind = KindOfWord(kindText);
  if (!kind) return "Error";
  if (!Complete(*kind)) return "Error (incomplete cal)";
  Calibration& w = CalibrationWindow();
  ApplyCalSelections s = SelectionsFromCalWindow(*kind, w.Check3->isChecked());
  s.isolationOptional = true;
  if (*kind == CalKind::S11S21) s.enhancedIsolationTicked = true;
  if (ApplyCal(s) != ApplyCalResult::Applied) return "Error";
  if (*kind == CalKind::S11S21) w.Check3->setChecked(true);
  w.SetCalTypeButtons();
  ResetCaptions(*kind);
  // Cleared with the kind marks, so a later single one-kit step does not
  // complete its pair from the calibration just applied.
  w.ShortP1Done = w.ShortP2Done = w.OpenP1Done = w.OpenP2Done = w.LoadP1Done = w.LoadP2Done = false;
  return "OK";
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
