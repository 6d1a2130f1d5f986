/*
 * Measures and applies a calibration for the automation interface by driving the calibration
 * window's controls. A measurement turns two words into a table row, runs that row's step function
 * and, once the step completed, sets the row's marks in CalWindow() and on the window. The apply
 * reads the marks in CalWindow() to decide whether the kind is complete, then hands its selections
 * to ApplyCal. The measurements have to come before the apply, and the marks carry the progress
 * from one call to the next.
 */
#include "calibration/CalibrationRemote.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "calibration/calsteps.h"
#include "state/calstate.h"

namespace {

// Converts byte by byte. The unsigned char parameter matters: toupper is undefined for negative
// values other than EOF, which a plain char of 0x80 or above can give.
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// What a completed step marks.
enum class Marks { Load, Short, Open, Iso, Thru, Short1Open2, Open1Short2, Load1, Load2 };
enum class Box { Keep, Tick, Untick };

// One accepted pair of words. The step is a plain function pointer, so a row that has to pass a
// port choice wraps the call in a lambda without captures, as "ALLN" with "LOADP2SHORTP1" does for
// Match_Cal4(false).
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

// Writes the box and the stored number together, because RemoteApp takes its selection from the
// box while the setting in Cal() is kept as 1 or 0.
void SetEnhancedIsolation(Calibration& w, bool on) {
  w.Check3->setChecked(on);
  Cal().EnhancedIsolation = on ? 1 : 0;
}

// A one-kit step marks half of two standards. Short1Open2 sets ShortP1Done and OpenP2Done, which
// completes neither; Open1Short2 then adds ShortP2Done and OpenP1Done, and ShortDone and OpenDone
// both become true. The two steps may come in either order.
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

// The default case serves the kinds that need both reflections and the through. IsoDone is not
// asked for by any kind, which fits the isolationOptional that RemoteApp sets.
bool Complete(CalKind kind) {
  const CalWindowState& s = CalWindow();
  const bool reflections = s.LoadDone && s.ShortDone && s.OpenDone;
  switch (kind) {
    case CalKind::S11: return reflections;
    case CalKind::S21: return s.ThruDone;
    default: return reflections && s.ThruDone;
  }
}

}  // namespace

std::string RemoteMCal(const std::string& kindText, const std::string& standardText) {
  Calibration& w = CalibrationWindow();
  // Ticked before the pair is looked up, so that the row has the last word: "ALL" with
  // "ISOLATION0" ends unticked with EnhancedIsolation 0, and with "ISOLATION1" ticked with 1.
  w.Check3->setChecked(true);
  const std::string kind = Upper(kindText), standard = Upper(standardText);
  if (kind == "ALLN") {
    // Refuses the kind for every standard, not just the through, so that no step runs for a
    // calibration whose thru data the kit lacks.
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
  // Tested before the window is touched or ApplyCal is called, so an early apply leaves the marks
  // as they were and the remaining standards can still be measured.
  if (!Complete(*kind)) return "Error (incomplete cal)";
  Calibration& w = CalibrationWindow();
  ApplyCalSelections s = SelectionsFromCalWindow(*kind, w.Check3->isChecked());
  s.isolationOptional = true;
  // This kind is applied with enhanced isolation whatever the box shows; ticking the box again
  // after the apply keeps it in agreement with that.
  if (*kind == CalKind::S11S21) s.enhancedIsolationTicked = true;
  // Apply Cal resets the window's buttons, its prompt windows and its
  // marks for the kind the window shows (ApplyCalHooks().ResetWindow).
  if (ApplyCal(s) != ApplyCalResult::Applied) return "Error";
  if (*kind == CalKind::S11S21) w.Check3->setChecked(true);
  if (*kind == CalKind::NonInsertable || *kind == CalKind::UnknownThru) {
    // The one-kit kinds' buttons, whichever kind the hidden window shows.
    ShortCal& shortOpen = ShortCalWindow();
    shortOpen.Command1->setText(shortOpen.NotDone1());
    shortOpen.Command2->setText(shortOpen.NotDone2());
    ThruCalFormWindow().Command1->setText(QStringLiteral("Measure"));
    // The one-kit steps measure the open of one port together with the short of the other, so this
    // kind has no use for a separate "Open" button.
    w.O_Cal->setEnabled(false);
    w.Iso_Cal->setEnabled(true);
    w.S_Cal->setText(QStringLiteral("Short/Open"));
  }
  return "OK";
}

void InstallCalibrationHooks() { CalibrationWindow(); }
