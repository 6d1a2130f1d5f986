// Engines that change the stored traces or the extension the next
// measurement applies: memory math with its undo, the automatic
// reference-plane extension, and the system-impedance conversion.
#include <cmath>

#include "platform/rterror.h"
#include "remote/readout.h"
#include "remote/readout_detail.h"
#include "remote/remotestate.h"
#include "rfmath/complex.h"
#include "rfmath/twoport.h"
#include "state/calstate.h"
#include "state/enhancement.h"

using readout::PlanPoints;
using readout::TraceRef;

namespace {

constexpr int kPhaseTablePoints = 1024;  // the automatic extension's phase-step table

void MarkTraceChanged(int p) {
  Remote().GroupDelayStale[static_cast<size_t>(p)] = true;
  Remote().TimeDomainStale[static_cast<size_t>(p)] = true;
}

void MarkAllTracesChanged() {
  for (int p = 0; p < 4; ++p) MarkTraceChanged(p);
}

}  // namespace

std::string DoMemoryMath(std::string_view para, std::string_view Func) {
  const int p = SParameterIndex(para);
  const bool divide = Func == "/", add = Func == "+", subtract = Func == "-";
  const bool restore = Func == "RESTORE";
  if (p < 0 || !(divide || add || subtract || restore)) return "Error";
  ReadoutState& state = Readout();
  const auto q = static_cast<size_t>(p);
  // Restoring with no operation to undo would write zeros over the trace.
  if (restore && !state.MathBackupValid[q]) return "Error";
  const TraceRef t = readout::Corrected(p);
  const TraceRef m = readout::Memory(p);
  double* backupRe = state.MathBackupRe[q].data();
  double* backupIm = state.MathBackupIm[q].data();
  const int n = PlanPoints();
  if (restore) {
    for (int k = 0; k < n; ++k) {
      t.re[k] = backupRe[k];
      t.im[k] = backupIm[k];
    }
  } else {
    for (int k = 0; k < n; ++k) {
      backupRe[k] = t.re[k];
      backupIm[k] = t.im[k];
    }
    if (divide) {
      // CDiv floors the divisor's squared magnitude, so a zero memory point
      // gives a large value, not an error.
      for (int k = 0; k < n; ++k) CDiv(t.re[k], t.im[k], m.re[k], m.im[k], t.re[k], t.im[k]);
    } else {
      const double sign = add ? 1.0 : -1.0;
      for (int k = 0; k < n; ++k) {
        t.re[k] += sign * m.re[k];
        t.im[k] += sign * m.im[k];
      }
    }
    state.MathBackupValid[q] = true;
  }
  MarkTraceChanged(p);
  return "OK";
}

std::variant<float, std::string> AutoRefExtension(std::string_view para) {
  const CalibrationState& cal = Cal();
  if (!cal.CalS11 && !cal.Cal12Term && !cal.CalS21 && !cal.CalS11S21) return std::string("No Cal");
  const int p = SParameterIndex(para);
  if (p < 0) rt::Raise(rt::ErrInvalidCall);
  const int n = PlanPoints();
  if (n > kPhaseTablePoints) rt::Raise(rt::ErrSubscript);  // nothing changed yet
  EnhancementSettings& enh = Enhancement();
  const float L0 = static_cast<float>(*enh.RefPlaneSet.Length(para));
  enh.RefPlane = L0;

  const SweepPlanState& plan = Plan();
  if (n >= 2 && plan.FreqStep == 0) rt::Raise(rt::ErrDivByZero);
  const TraceRef t = readout::Corrected(p);
  float previous = PhaseDeg(t.re[0], t.im[0]);
  double sum = 0, g2 = 0;
  for (int i = 2; i <= n; ++i) {
    const float phase = PhaseDeg(t.re[i - 1], t.im[i - 1]);
    float d = previous - phase;
    previous = phase;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    const double g = static_cast<double>(d) / 57.295775 / (plan.FreqStep * 6.2831853);
    if (i == 2) g2 = g;
    sum += g;
  }
  // Point 1 counts with the delay of point 2, as in the group-delay read-out.
  const double tau = n > 0 ? (sum + g2) / n : 0;
  double L = tau * refplane::kC;
  if (p == 0 || p == 3) L /= 2;  // a reflection passes the extension twice
  // The extension cancels the delay as measured: its length is the
  // free-space travel of that delay, whatever the line's dielectric, which
  // only turns it into the physical length shown. The trace was measured
  // with L0 applied, so its delay is the residue on top of L0.
  const float length = static_cast<float>(L) + L0;
  const float delay = static_cast<float>(length / refplane::kC);
  enh.RefPlane = length;
  enh.RefPlaneSet.ActiveDelay = delay;  // RefPlaneDelay
  *enh.RefPlaneSet.Length(para) = length;
  *enh.RefPlaneSet.Delay(para) = delay;
  return length;
}

namespace {

// Every point re-referred from `from` to `to` ohms. With `placeholders`, the
// parameters the calibration in force does not measure enter as 1e-6 + j0;
// all four results are written back.
void RenormaliseStoredData(float from, float to, bool placeholders) {
  const CalibrationState& cal = Cal();
  const TraceRef s11 = readout::Corrected(0), s21 = readout::Corrected(1);
  const TraceRef s12 = readout::Corrected(2), s22 = readout::Corrected(3);
  const bool only11 = placeholders && cal.CalS11;
  const bool only21 = placeholders && !cal.CalS11 && cal.CalS21;
  const bool both = placeholders && !cal.CalS11 && !cal.CalS21 && cal.CalS11S21;
  const bool have11 = !only21, have21 = !only11, have12 = !(only11 || only21 || both),
             have22 = have12;
  constexpr double ph = 1e-6;
  // First, so that points converted before a failure do not leave caches of
  // the old data.
  MarkAllTracesChanged();
  const int n = PlanPoints();
  for (int k = 0; k < n; ++k) {
    double o[8];
    RenormaliseZ0(from, to, have11 ? s11.re[k] : ph, have11 ? s11.im[k] : 0,
                  have12 ? s12.re[k] : ph, have12 ? s12.im[k] : 0, have21 ? s21.re[k] : ph,
                  have21 ? s21.im[k] : 0, have22 ? s22.re[k] : ph, have22 ? s22.im[k] : 0, o[0],
                  o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    s11.re[k] = o[0];
    s11.im[k] = o[1];
    s12.re[k] = o[2];
    s12.im[k] = o[3];
    s21.re[k] = o[4];
    s21.im[k] = o[5];
    s22.re[k] = o[6];
    s22.im[k] = o[7];
  }
}

}  // namespace

std::string ApplySystemZo(int16_t Z, bool ExMatch) {
  EnhancementSettings& enh = Enhancement();
  const float z = static_cast<float>(Z);
  try {
    if (Z != 50 && !ExMatch) {
      // The stored data are at 50 ohm while an external match was recorded,
      // else at SysZo.
      const float dataZo = enh.ExtZoMatch ? 50.0f : enh.SysZo;
      if (z != dataZo) RenormaliseStoredData(dataZo, z, true);
      enh.ExtZoMatch = false;
      enh.ConvertToSysZo = true;
      enh.SysZo = z;
      return "OK";
    }
    enh.ConvertToSysZo = Z != 50;
    if (!enh.ExtZoMatch && enh.SysZo != 50) RenormaliseStoredData(enh.SysZo, 50, false);
    enh.SysZo = Z == 50 ? 50.0f : z;
    enh.ExtZoMatch = Z != 50;
    return "OK";
  } catch (const rt::Error&) {
    return "Error";
  }
}
