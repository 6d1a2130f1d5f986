#include "calibration/correction.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "rfmath/blockmath.h"
#include "rfmath/complex.h"
#include "rfmath/vectorversions.h"

namespace correction {

Terms12 TermsOf(const ErrorTermTable& t) {
  return {t.EDRe().data(),     t.EDIm().data(),     t.ERTRe().data(),    t.ERTIm().data(),
          t.ESRe().data(),     t.ESIm().data(),     t.ELRe().data(),     t.ELIm().data(),
          t.ETTRe().data(),    t.ETTIm().data(),    t.EXRe().data(),     t.EXIm().data(),
          t.EDRevRe().data(),  t.EDRevIm().data(),  t.ERTRevRe().data(), t.ERTRevIm().data(),
          t.ESRevRe().data(),  t.ESRevIm().data(),  t.ELRevRe().data(),  t.ELRevIm().data(),
          t.ETTRevRe().data(), t.ETTRevIm().data(), t.EXRevRe().data(),  t.EXRevIm().data()};
}

void Correct12TermPerPoint(const Terms12& t, const TwoPortIn& m, const TwoPortOut& s, int k0,
                           int count) {
  for (int k = k0; k < k0 + count; ++k) {
    double aRe, aIm, bRe, bIm, cRe, cIm, dRe, dIm;
    CDiv(m.s11Re[k] - t.edRe[k], m.s11Im[k] - t.edIm[k], t.ertRe[k], t.ertIm[k], aRe, aIm);
    CDiv(m.s22Re[k] - t.edRevRe[k], m.s22Im[k] - t.edRevIm[k], t.ertRevRe[k], t.ertRevIm[k], bRe,
         bIm);
    CDiv(m.s21Re[k] - t.exRe[k], m.s21Im[k] - t.exIm[k], t.ettRe[k], t.ettIm[k], cRe, cIm);
    CDiv(m.s12Re[k] - t.exRevRe[k], m.s12Im[k] - t.exRevIm[k], t.ettRevRe[k], t.ettRevIm[k], dRe,
         dIm);
    const double esRe = t.esRe[k], esIm = t.esIm[k];
    const double esrRe = t.esRevRe[k], esrIm = t.esRevIm[k];
    const double elRe = t.elRe[k], elIm = t.elIm[k];
    const double elrRe = t.elRevRe[k], elrIm = t.elRevIm[k];
    double xRe, xIm, yRe, yIm, pRe, pIm, qRe, qIm;
    // D = (1 + a ES)(1 + b ES') - c EL EL' d
    CMul(aRe, aIm, esRe, esIm, xRe, xIm);
    CMul(bRe, bIm, esrRe, esrIm, yRe, yIm);
    CMul(1 + xRe, xIm, 1 + yRe, yIm, pRe, pIm);
    double cdRe, cdIm;  // c d
    CMul(cRe, cIm, dRe, dIm, cdRe, cdIm);
    CMul(cdRe, cdIm, elRe, elIm, qRe, qIm);
    CMul(qRe, qIm, elrRe, elrIm, qRe, qIm);
    const double DRe = pRe - qRe, DIm = pIm - qIm;
    // S21 = c (1 + b (ES' - EL)) / D
    CMul(bRe, bIm, esrRe - elRe, esrIm - elIm, pRe, pIm);
    CMul(cRe, cIm, 1 + pRe, pIm, qRe, qIm);
    CDiv(qRe, qIm, DRe, DIm, s.s21Re[k], s.s21Im[k]);
    // S11 = (a (1 + b ES') - c EL d) / D
    CMul(aRe, aIm, 1 + yRe, yIm, pRe, pIm);
    CMul(cdRe, cdIm, elRe, elIm, qRe, qIm);
    CDiv(pRe - qRe, pIm - qIm, DRe, DIm, s.s11Re[k], s.s11Im[k]);
    // S12 = d (1 + a (ES - EL')) / D
    CMul(aRe, aIm, esRe - elrRe, esIm - elrIm, pRe, pIm);
    CMul(dRe, dIm, 1 + pRe, pIm, qRe, qIm);
    CDiv(qRe, qIm, DRe, DIm, s.s12Re[k], s.s12Im[k]);
    // S22 = (b (1 + a ES) - c EL' d) / D
    CMul(bRe, bIm, 1 + xRe, xIm, pRe, pIm);
    CMul(cdRe, cdIm, elrRe, elrIm, qRe, qIm);
    CDiv(pRe - qRe, pIm - qIm, DRe, DIm, s.s22Re[k], s.s22Im[k]);
  }
}

namespace {

// CMul and CDiv without their raise: the same operations in the same order,
// the results' faults collected in `bad` for the whole chunk instead.
struct V {
  double re, im;
};
inline V Mul(V a, V b, uint64_t& bad) {
  const V r{a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
  bad |= rfmath::NonFiniteBit(r.re) | rfmath::NonFiniteBit(r.im);
  return r;
}
inline V Div(V a, V b, uint64_t& bad) {
  double d = b.re * b.re + b.im * b.im;
  d = d < rfmath::kDivisorFloor ? rfmath::kDivisorFloor : d;
  const V r{(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
  bad |= rfmath::NonFiniteBit(r.re) | rfmath::NonFiniteBit(r.im);
  return r;
}

// Results of a chunk are kept on the stack until the whole chunk is known to
// be free of faults, so a raising point leaves the points after it untouched.
constexpr int kChunk = 128;
// Points from which the inputs (256 bytes a point) outgrow the caches: below
// it the third-level cache holds them, and fetching ahead only gets in the
// way of the hardware's own.
constexpr int kPrefetchFrom = 65536;
// How far ahead the inputs are fetched: 24 kB of lines for the 32 inputs,
// so they are still in the first-level cache when the arithmetic gets there,
// and several times the memory's latency ahead of it. A line of each every
// 8 points: all of a chunk's fetches issued at once stall the arithmetic
// until the memory catches up, spread out they run under it.
constexpr int kPrefetchAhead = 96;
constexpr int kStep = 8;
// Points from which the results (64 bytes a point) outgrow the second-level
// cache, so nothing the caller does next finds them there anyway.
constexpr int kStreamFrom = 20000;

// Writes a chunk's results around the caches: the whole lines with
// non-temporal stores, which spare reading each line from memory only to
// overwrite it; the partial lines at either end with ordinary stores, the
// next chunk's ordinary stores completing them.
inline void StreamOut(const double* from, double* to, int n) {
#if defined(__SSE2__)
  int j = 0;
  while (j < n && reinterpret_cast<uintptr_t>(to + j) % 64 != 0) to[j] = from[j], ++j;
  for (; j + 8 <= n; j += 8)
    for (int l = 0; l < 8; l += 2) _mm_stream_pd(to + j + l, _mm_loadu_pd(from + j + l));
  for (; j < n; ++j) to[j] = from[j];
#else
  std::copy(from, from + n, to);
#endif
}

// Makes the non-temporal stores visible to whoever reads the results next.
inline void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Point k of the run into column j of a chunk's results; returns the faults.
[[gnu::always_inline]] inline uint64_t Point(const Terms12& t, const TwoPortIn& m, int k,
                                             double (&o)[8][kChunk], int j) {
  uint64_t bad = 0;
  const V a = Div({m.s11Re[k] - t.edRe[k], m.s11Im[k] - t.edIm[k]}, {t.ertRe[k], t.ertIm[k]}, bad);
  const V b = Div({m.s22Re[k] - t.edRevRe[k], m.s22Im[k] - t.edRevIm[k]},
                  {t.ertRevRe[k], t.ertRevIm[k]}, bad);
  const V c = Div({m.s21Re[k] - t.exRe[k], m.s21Im[k] - t.exIm[k]}, {t.ettRe[k], t.ettIm[k]}, bad);
  const V d = Div({m.s12Re[k] - t.exRevRe[k], m.s12Im[k] - t.exRevIm[k]},
                  {t.ettRevRe[k], t.ettRevIm[k]}, bad);
  const V es{t.esRe[k], t.esIm[k]}, esr{t.esRevRe[k], t.esRevIm[k]};
  const V el{t.elRe[k], t.elIm[k]}, elr{t.elRevRe[k], t.elRevIm[k]};
  const V x = Mul(a, es, bad);
  const V y = Mul(b, esr, bad);
  const V p = Mul({1 + x.re, x.im}, {1 + y.re, y.im}, bad);
  const V cd = Mul(c, d, bad);
  const V q = Mul(Mul(cd, el, bad), elr, bad);
  const V D{p.re - q.re, p.im - q.im};
  const V p21 = Mul(b, {esr.re - el.re, esr.im - el.im}, bad);
  const V s21 = Div(Mul(c, {1 + p21.re, p21.im}, bad), D, bad);
  const V p11 = Mul(a, {1 + y.re, y.im}, bad);
  const V q11 = Mul(cd, el, bad);
  const V s11 = Div({p11.re - q11.re, p11.im - q11.im}, D, bad);
  const V p12 = Mul(a, {es.re - elr.re, es.im - elr.im}, bad);
  const V s12 = Div(Mul(d, {1 + p12.re, p12.im}, bad), D, bad);
  const V p22 = Mul(b, {1 + x.re, x.im}, bad);
  const V q22 = Mul(cd, elr, bad);
  const V s22 = Div({p22.re - q22.re, p22.im - q22.im}, D, bad);
  o[0][j] = s11.re, o[1][j] = s11.im, o[2][j] = s21.re, o[3][j] = s21.im;
  o[4][j] = s12.re, o[5][j] = s12.im, o[6][j] = s22.re, o[7][j] = s22.im;
  return bad;
}

[[gnu::always_inline]] inline void Correct12TermBody(const Terms12& t, const TwoPortIn& m,
                                                     const TwoPortOut& s, int k0, int count) {
  const double* const in[32] = {
      m.s11Re,   m.s11Im,   m.s21Re,   m.s21Im,   m.s12Re,    m.s12Im,    m.s22Re,    m.s22Im,
      t.edRe,    t.edIm,    t.ertRe,   t.ertIm,   t.esRe,     t.esIm,     t.elRe,     t.elIm,
      t.ettRe,   t.ettIm,   t.exRe,    t.exIm,    t.edRevRe,  t.edRevIm,  t.ertRevRe, t.ertRevIm,
      t.esRevRe, t.esRevIm, t.elRevRe, t.elRevIm, t.ettRevRe, t.ettRevIm, t.exRevRe,  t.exRevIm};
  const bool stream = count > kStreamFrom, prefetch = count > kPrefetchFrom;
  for (int c0 = k0; c0 < k0 + count; c0 += kChunk) {
    const int n = std::min(kChunk, k0 + count - c0);
    alignas(64) double o[8][kChunk];
    uint64_t bad = 0;
    if (prefetch && n == kChunk && c0 + kChunk + kPrefetchAhead <= k0 + count) {
      // A run too long for the caches: all 32 inputs fetched ahead, more
      // streams than the hardware prefetcher follows.
      for (int j0 = 0; j0 < kChunk; j0 += kStep) {
        for (const double* a : in)
          for (int l = 0; l < kStep; l += 8) __builtin_prefetch(a + c0 + j0 + kPrefetchAhead + l);
        for (int j = j0; j < j0 + kStep; ++j) bad |= Point(t, m, c0 + j, o, j);
      }
    } else {
      for (int j = 0; j < n; ++j) bad |= Point(t, m, c0 + j, o, j);
    }
    if (bad) {
      if (stream) StreamFence();
      // Raises at the faulty point, as the point-by-point form does.
      Correct12TermPerPoint(t, m, s, c0, k0 + count - c0);
      return;
    }
    double* const out[8] = {s.s11Re, s.s11Im, s.s21Re, s.s21Im, s.s12Re, s.s12Im, s.s22Re, s.s22Im};
    if (stream)
      for (int r = 0; r < 8; ++r) StreamOut(o[r], out[r] + c0, n);
    else
      for (int r = 0; r < 8; ++r) std::copy(o[r], o[r] + n, out[r] + c0);
  }
  if (stream) StreamFence();
}

}  // namespace

KX_VECTOR_VERSIONS(void, Correct12Term,
                   (const Terms12& t, const TwoPortIn& m, const TwoPortOut& s, int k0, int count),
                   (t, m, s, k0, count))

}  // namespace correction
