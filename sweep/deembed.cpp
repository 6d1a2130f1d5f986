/*
 * Strips stored fixture networks from corrected S-parameters, overwriting them in place. The
 * public routines check their indices, then hand each one to an At helper, which fills a TwoPort,
 * passes it through Remove and writes back only the parameters its loop measures. Networks and
 * port switches come from the shared DeembedState. DeembedOn is not consulted here, so the caller
 * decides whether to call at all. Each index must be processed once per fresh correction, because
 * a second call would remove the fixture again.
 */
#include "sweep/deembed.h"

#include "platform/rterror.h"
#include "state/sweepstate.h"
#include "rfmath/twoport.h"

namespace {

// A two-port of one point, in the argument order of the conversions.
struct TwoPort {
  double p11Re = 0, p11Im = 0, p12Re = 0, p12Im = 0, p21Re = 0, p21Im = 0, p22Re = 0, p22Im = 0;
};

void CheckIndex(int k) {
  if (k < 0 || k >= rfmath::kMaxTracePoints) rt::Raise(rt::ErrSubscript);
}

void CheckRange(int first, int count) {
  // Subtracting first from the limit, instead of adding count to it, keeps huge arguments from
  // overflowing. With 10001 points, first = 10000 allows a count of at most 1, and first = 10001
  // passes only with count 0.
  if (first < 0 || count < 0 || count > rfmath::kMaxTracePoints - first)
    rt::Raise(rt::ErrSubscript);
}

// The cascade matrix of one stored network at k. The storage order is S11,
// S21, S12, S22; SToT wants S11, S12, S21, S22.
TwoPort NetworkT(const DeembedState& s, int base, int k) {
  const auto& n = s.FixtureNet;
  TwoPort t;
  // The base selects the network: base 8 with S12Re = 4 reads array 12.
  SToT(n[base + fixture::S11Re][k], n[base + fixture::S11Im][k], n[base + fixture::S12Re][k],
       n[base + fixture::S12Im][k], n[base + fixture::S21Re][k], n[base + fixture::S21Im][k],
       n[base + fixture::S22Re][k], n[base + fixture::S22Im][k], t.p11Re, t.p11Im, t.p12Re,
       t.p12Im, t.p21Re, t.p21Im, t.p22Re, t.p22Im);
  return t;
}

TwoPort Inverse(const TwoPort& t) {
  TwoPort i;
  CMatInverse2x2(t.p11Re, t.p11Im, t.p12Re, t.p12Im, t.p21Re, t.p21Im, t.p22Re, t.p22Im, i.p11Re,
                 i.p11Im, i.p12Re, i.p12Im, i.p21Re, i.p21Im, i.p22Re, i.p22Im);
  return i;
}

TwoPort Product(const TwoPort& x, const TwoPort& y) {
  TwoPort z;
  CMatMul2x2(x.p11Re, x.p11Im, x.p12Re, x.p12Im, x.p21Re, x.p21Im, x.p22Re, x.p22Im, y.p11Re,
             y.p11Im, y.p12Re, y.p12Im, y.p21Re, y.p21Im, y.p22Re, y.p22Im, z.p11Re, z.p11Im,
             z.p12Re, z.p12Im, z.p21Re, z.p21Im, z.p22Re, z.p22Im);
  return z;
}

// S of the measured two-port with the enabled networks removed.
TwoPort Remove(const TwoPort& s, bool port1, bool port2, int k) {
  const DeembedState& st = Deembedding();
  TwoPort tm;
  SToT(s.p11Re, s.p11Im, s.p12Re, s.p12Im, s.p21Re, s.p21Im, s.p22Re, s.p22Im, tm.p11Re, tm.p11Im,
       tm.p12Re, tm.p12Im, tm.p21Re, tm.p21Im, tm.p22Re, tm.p22Im);
  // The measured matrix is T1 * Tdevice * T2, and matrix products do not commute, so each inverse
  // must stay on its own network's side. With both flags false the data still goes through T and
  // back, which can leave rounding differences.
  if (port1) tm = Product(Inverse(NetworkT(st, fixture::kPort1, k)), tm);
  if (port2) tm = Product(tm, Inverse(NetworkT(st, fixture::kPort2, k)));
  TwoPort out;
  TToS(tm.p11Re, tm.p11Im, tm.p12Re, tm.p12Im, tm.p21Re, tm.p21Im, tm.p22Re, tm.p22Im, out.p11Re,
       out.p11Im, out.p12Re, out.p12Im, out.p21Re, out.p21Im, out.p22Re, out.p22Im);
  return out;
}

void S11At(CorrectedDataState& d, int k) {
  const DeembedState& st = Deembedding();
  if (!st.DeembedPort1) return;
  TwoPort m;
  m.p11Re = d.S11Re[k];
  m.p11Im = d.S11Im[k];
  // The conversion to T divides by S21, so a zero here would spoil the result. S11 does not depend
  // on the value chosen, since S22 = 0. For a reflectionless fixture with S21 = S12 = 0.8, a
  // measured 0.32 becomes 0.32 / 0.64 = 0.5.
  m.p21Re = 1;
  const TwoPort r = Remove(m, true, false, k);
  d.S11Re[k] = r.p11Re;
  d.S11Im[k] = r.p11Im;
}

void S21At(CorrectedDataState& d, int k) {
  const DeembedState& st = Deembedding();
  TwoPort m;
  m.p21Re = d.S21Re[k];
  m.p21Im = d.S21Im[k];
  const TwoPort r = Remove(m, st.DeembedPort1, st.DeembedPort2, k);
  d.S21Re[k] = r.p21Re;
  d.S21Im[k] = r.p21Im;
}

void S11S21At(CorrectedDataState& d, int k) {
  const DeembedState& st = Deembedding();
  TwoPort m;
  m.p11Re = d.S11Re[k];
  m.p11Im = d.S11Im[k];
  m.p21Re = d.S21Re[k];
  m.p21Im = d.S21Im[k];
  const TwoPort r = Remove(m, st.DeembedPort1, st.DeembedPort2, k);
  d.S11Re[k] = r.p11Re;
  d.S11Im[k] = r.p11Im;
  d.S21Re[k] = r.p21Re;
  d.S21Im[k] = r.p21Im;
}

void AllAt(CorrectedDataState& d, int k) {
  const DeembedState& st = Deembedding();
  // The initialisers follow the field order of TwoPort, so S12 comes before S21.
  const TwoPort m{d.S11Re[k], d.S11Im[k], d.S12Re[k], d.S12Im[k],
                  d.S21Re[k], d.S21Im[k], d.S22Re[k], d.S22Im[k]};
  const TwoPort r = Remove(m, st.DeembedPort1, st.DeembedPort2, k);
  d.S11Re[k] = r.p11Re;
  d.S11Im[k] = r.p11Im;
  d.S12Re[k] = r.p12Re;
  d.S12Im[k] = r.p12Im;
  d.S21Re[k] = r.p21Re;
  d.S21Im[k] = r.p21Im;
  d.S22Re[k] = r.p22Re;
  d.S22Im[k] = r.p22Im;
}

}  // namespace

DeembedState::DeembedState() : FixtureNet{} {
  // Together with the zeroed reflections this makes each network invertible, so enabling a port
  // before a fixture is loaded changes nothing beyond rounding.
  FixtureNet[fixture::kPort1 + fixture::S21Re].fill(1.0);
  FixtureNet[fixture::kPort1 + fixture::S12Re].fill(1.0);
  FixtureNet[fixture::kPort2 + fixture::S21Re].fill(1.0);
  FixtureNet[fixture::kPort2 + fixture::S12Re].fill(1.0);
}

DeembedState& Deembedding() { return platform::ModuleState<DeembedState>(); }

void DeembedS11(int k) {
  CheckIndex(k);
  S11At(CorrectedData(), k);
}
void DeembedS21(int k) {
  CheckIndex(k);
  S21At(CorrectedData(), k);
}
void DeembedS11S21(int k) {
  CheckIndex(k);
  S11S21At(CorrectedData(), k);
}
void DeembedAll(int k) {
  CheckIndex(k);
  AllAt(CorrectedData(), k);
}

void DeembedS11(int first, int count) {
  // Checking the whole range up front also guarantees that first + count cannot overflow in the
  // loop.
  CheckRange(first, count);
  CorrectedDataState& d = CorrectedData();
  for (int k = first; k < first + count; ++k) S11At(d, k);
}
void DeembedS21(int first, int count) {
  CheckRange(first, count);
  CorrectedDataState& d = CorrectedData();
  for (int k = first; k < first + count; ++k) S21At(d, k);
}
void DeembedS11S21(int first, int count) {
  CheckRange(first, count);
  CorrectedDataState& d = CorrectedData();
  for (int k = first; k < first + count; ++k) S11S21At(d, k);
}
void DeembedAll(int first, int count) {
  CheckRange(first, count);
  CorrectedDataState& d = CorrectedData();
  // Each index uses only its own values, so blocks 0..99 and 100..199 give the same result as one
  // call over 200 points.
  for (int k = first; k < first + count; ++k) AllAt(d, k);
}
