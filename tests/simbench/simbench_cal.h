#pragma once
// A calibration of one kind in sim mode, as a user makes it: the calibration
// window from the main window's button, the plan typed and applied, the kind
// chosen, every standard's button clicked (and the measure buttons of the
// port-pair prompt windows), "Apply Cal", then START. The simulated operator
// connects what each prompt asks for and, when the window closes, puts the
// device under test (the default band-pass filter) back between the ports.
// The corrected S-parameters must equal the simulator's truth of that
// device.
//
// Tolerance. The bench's kit is what the program's built-in kit describes
// (the open's fringing capacitance polynomial, a flush short, a matched
// load), so the kit leaves no model error. With the noise off what remains
// is the receivers' quantisation at bandwidth index 3: a few 1e-5 in the
// corrected parameters, so kFloor = 1e-4 in linear magnitude, as in the
// end-to-end tests of the calibration window. The response and enhanced
// response kinds add their model error, bounded per point from the
// simulator's error terms (tests/calbounds.h).
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/CalStepPrompts.h"
#include "calibration/Calibration.h"
#include "calibration/applycal.h"
#include "calibration/calkit.h"
#include "calibration/kitfile.h"
#include "link/senders.h"
#include "platform/paths.h"
#include "simbench_fixture.h"
#include "state/calstate.h"
#include "state/sweepplan.h"
#include "state/sweepstate.h"
#include "tests/calbounds.h"
#include "tests/stepwindows.h"

namespace simbench::calkinds {

using simulator::Complex;
using simulator::PointTruth;
using Bound = std::array<double, 4> (*)(const PointTruth&);

inline constexpr double kFloor = 1e-4;
inline constexpr int16_t kIfbwIndex = 3;

enum class Std { Load, Short, Open, Thru, Isolation };

inline QPushButton* Calibration::*ButtonOf(Std s) {
  switch (s) {
    case Std::Load: return &Calibration::M_Cal;
    case Std::Short: return &Calibration::S_Cal;
    case Std::Open: return &Calibration::O_Cal;
    case Std::Isolation: return &Calibration::Iso_Cal;
    case Std::Thru: return &Calibration::Thru_Cal;
  }
  return nullptr;
}

struct KindRow {
  const char* name;
  QRadioButton* Calibration::*option;
  std::vector<Std> standards;
  std::array<bool, 4> reported;  // S11, S21, S12, S22
  const char* panel3;
  Bound bound = kxtest::bounds::Exact;
  bool thruStandard = false;  // the kind needs the kit's characterised through
  // "Enhanced isolation" as the user sets it where the kind leaves the box
  // to the user (the S11 + S21 kind ticks it itself). An earlier kind of
  // the session may have left it ticked.
  bool enhancedIsolation = false;
};

inline const KindRow kRows[] = {
    // The one-port correction sees the two-port device loaded by the port-2
    // match: the enhanced response's S11 bound.
    {"S11", &Calibration::Option3, {Std::Load, Std::Short, Std::Open}, {true, false, false, false},
     "S11 Cal", kxtest::bounds::EnhancedResponseBound},
    {"S21", &Calibration::Option4, {Std::Isolation, Std::Thru}, {false, true, false, false}, "S21 Cal",
     kxtest::bounds::ResponseBound},
    {"S11S21", &Calibration::Option6, {Std::Load, Std::Short, Std::Open, Std::Thru},
     {true, true, false, false}, "S11+S21 Cal", kxtest::bounds::EnhancedResponseBound},
    {"Insertable", &Calibration::Option5,
     {Std::Load, Std::Short, Std::Open, Std::Thru, Std::Isolation}, {true, true, true, true},
     "12 Term Cal"},
    {"NonInsertable", &Calibration::Option7, {Std::Load, Std::Short, Std::Isolation, Std::Thru},
     {true, true, true, true}, "12 Term Cal", kxtest::bounds::Exact, true},
    {"UnknownThru", &Calibration::Option9, {Std::Load, Std::Short, Std::Thru},
     {true, true, true, true}, "12 Term Cal (U/T)"},
    // Its isolation measured: the device's stopband then leaves nothing of
    // the transmission once the leakage is taken off.
    {"UnknownThruIsolated", &Calibration::Option9,
     {Std::Load, Std::Short, Std::Isolation, Std::Thru}, {true, true, true, true},
     "12 Term Cal (U/T)"},
};

inline const KindRow& Row(const std::string& name) {
  for (const KindRow& r : kRows)
    if (name == r.name) return r;
  ADD_FAILURE() << "no calibration kind " << name;
  return kRows[0];
}

inline void PrintTo(const KindRow& row, std::ostream* os) { *os << row.name; }

// START, and STOP once `sweeps` whole sweeps have come in, counted by the
// loop's point counter (the one-port and response loops count on their own).
inline void Sweep(int sweeps, int16_t SweepState::*counter) {
  Form1& form = *Program().form;
  int completed = 0;
  int16_t last = -1;
  Program().dialogs.onDoEvents = [&] {
    const SweepState& s = ::Sweep();
    const int16_t now = s.*counter;
    if (now == Plan().NumPoints && last != now) ++completed;
    last = now;
    if (completed >= sweeps && s.SweepRunning) form.StopMeasurement->click();
  };
  form.StartMeasurement->click();
  Program().dialogs.onDoEvents = nullptr;
  EXPECT_GE(completed, sweeps);
}

// The kind calibrated through the windows, two sweeps of the device under
// test, and every reported parameter of the last one against the truth.
// `where` names the calibration in the failures (the session's step).
inline void CalibrateAndCompare(const KindRow& row, const std::string& where) {
  SCOPED_TRACE(where);
  Form1& form = *Program().form;
  simulator::Instrument& bench = Program().Bench();
  // The bound is the receivers' quantisation; the noise would sit on it.
  bench.SetNoise(false);
  Senders().IFBWIndexSet = kIfbwIndex;

  // The kit in force is the one the bench connects.
  const simulator::SimulatedKitValues v;
  const CalKitState& kits = CalKit();
  for (double cf : {kits.Kit1CF0, kits.Kit2CF0}) EXPECT_DOUBLE_EQ(cf, v.CF0);
  for (double cf : {kits.Kit1CF1, kits.Kit2CF1}) EXPECT_DOUBLE_EQ(cf, v.CF1);
  for (double cf : {kits.Kit1CF2, kits.Kit2CF2}) EXPECT_DOUBLE_EQ(cf, v.CF2);
  for (double cf : {kits.Kit1CF3, kits.Kit2CF3}) EXPECT_DOUBLE_EQ(cf, v.CF3);
  // The kinds that measure the kit's through take its data from the shipped
  // kit of the bench's standards.
  if (row.thruStandard)
    LoadKitIntoPort(CalKit(), 1, platform::paths::CalKitsFolder() / "Simulator.kit");

  bool applied = false;
  Program().atModal = [&](QDialog& d) {
    if (auto* c = dynamic_cast<Calibration*>(&d)) {
      c->Option1->click();
      c->Text1->setText("10");
      c->Text2->setText("5990");
      c->PntsCombo->setCurrentIndex(0);  // 51 points
      c->Text6->setText("0");
      c->Command1->click();
      ASSERT_TRUE(Plan().SweepLoaded);
      ASSERT_EQ(Plan().NumPoints, 51);
      (c->*row.option)->click();
      ASSERT_TRUE((c->*row.option)->isChecked());
      if (c->Check3->isEnabled() && c->Check3->isChecked() != row.enhancedIsolation)
        c->Check3->click();
      for (Std s : row.standards) {
        QPushButton* button = c->*ButtonOf(s);
        const QString caption = button->text();
        button->click();
        EXPECT_EQ(button->text(), caption + " *") << caption.toStdString() << " not measured";
      }
      c->App_Cal->click();
      applied = !c->isVisible();
      if (c->isVisible()) c->Cls_Cal->click();
      return;
    }
    kxtest::PressStepWindowButtons(d);
  };
  form.SetCal->click();
  Program().atModal = nullptr;
  if (::testing::Test::HasFatalFailure()) return;

  for (const std::string& m : Program().dialogs.acknowledged)
    EXPECT_TRUE(simulator::SetupForPrompt(m)) << "no arrangement for the prompt: " << m;
  EXPECT_TRUE(applied) << "Apply Cal left the window open";
  // Good standards are never taken for standards measured alike.
  for (const std::string& m : Program().dialogs.messages)
    EXPECT_NE(m, applycal::kAlikeQuestion);
  EXPECT_EQ(form.PanelText(3).toStdString(), row.panel3);
  // The window closed, the device under test is back.
  EXPECT_EQ(bench.CurrentConnection(), simulator::Connection::kDut);

  Sweep(2, row.option == &Calibration::Option3   ? &SweepState::PointsReceived
           : row.option == &Calibration::Option4 ? &SweepState::SweepPointIndex
                                                 : &SweepState::SweepDrawPos);
  const auto& truth = bench.SweepTruth();
  ASSERT_EQ(truth.size(), static_cast<size_t>(Plan().NumPoints));
  const CorrectedDataState& d = CorrectedData();
  const std::array<const PointArray*, 8> arrays = {&d.S11Re, &d.S11Im, &d.S21Re, &d.S21Im,
                                                   &d.S12Re, &d.S12Im, &d.S22Re, &d.S22Im};
  static constexpr const char* kNames[] = {"S11", "S21", "S12", "S22"};
  const simulator::Dut& dut = Program().Operator().DeviceUnderTest();
  int failures = 0;
  // The largest excess over the tolerance, for the summary: the failures
  // printed one by one are only the first few.
  double worst = 0;
  std::string worstAt;
  for (size_t k = 0; k < truth.size(); ++k) {
    const simulator::SParams& s = truth[k].dut;
    const simulator::SParams bp = dut.at(truth[k].setting.fHz);
    EXPECT_EQ(s.s21, bp.s21) << "not the device under test at point " << k + 1;
    const Complex want[4] = {s.s11, s.s21, s.s12, s.s22};
    const std::array<double, 4> bound = row.bound(truth[k]);
    for (int p = 0; p < 4; ++p) {
      if (!row.reported[p]) continue;
      const Complex got((*arrays[2 * p])[k], (*arrays[2 * p + 1])[k]);
      const double err = std::isfinite(std::abs(got - want[p])) ? std::abs(got - want[p]) : HUGE_VAL;
      const double tol = kFloor + bound[p];
      if (err - tol > worst) {
        worst = err - tol;
        worstAt = std::string(kNames[p]) + " at " + std::to_string(truth[k].setting.fHz / 1e6) +
                  " MHz, error " + std::to_string(err) + " for " + std::to_string(tol);
      }
      if (err > tol && ++failures <= 5)
        ADD_FAILURE() << kNames[p] << " at point " << k + 1 << " (" << truth[k].setting.fHz / 1e6
                      << " MHz): " << got << ", truth " << want[p] << ", error " << err << " > "
                      << tol;
    }
  }
  EXPECT_EQ(failures, 0) << "worst: " << worstAt;
}

}  // namespace simbench::calkinds
