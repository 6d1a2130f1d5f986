#pragma once
// The full two-port (12-term) correction of measured points, as the sweep
// applies it to a block of points and as the correction benchmark times it.
//
//   a = (S11m - ED) / ERT     b = (S22m - ED') / ERT'
//   c = (S21m - EX) / ETT     d = (S12m - EX') / ETT'
//   D = (1 + a ES)(1 + b ES') - c d EL EL'
//   S21 = c (1 + b (ES' - EL)) / D     S11 = (a (1 + b ES') - c d EL) / D
//   S12 = d (1 + a (ES - EL')) / D     S22 = (b (1 + a ES) - c d EL') / D
//
// Every product and quotient is CMul's and CDiv's (CDiv's divisor floor
// included), in this order, so the results are the same bits either way.
#include "state/calstate.h"

namespace correction {

// Twelve complex terms per point: index k of each array is point k + 1.
struct Terms12 {
  const double *edRe, *edIm, *ertRe, *ertIm, *esRe, *esIm, *elRe, *elIm, *ettRe, *ettIm, *exRe,
      *exIm;
  const double *edRevRe, *edRevIm, *ertRevRe, *ertRevIm, *esRevRe, *esRevIm, *elRevRe, *elRevIm,
      *ettRevRe, *ettRevIm, *exRevRe, *exRevIm;
};
Terms12 TermsOf(const ErrorTermTable& t);

// Four complex parameters per point, in the order S11, S21, S12, S22.
struct TwoPortIn {
  const double *s11Re, *s11Im, *s21Re, *s21Im, *s12Re, *s12Im, *s22Re, *s22Im;
};
struct TwoPortOut {
  double *s11Re, *s11Im, *s21Re, *s21Im, *s12Re, *s12Im, *s22Re, *s22Im;
};

// Corrects points k0 .. k0 + count - 1 (array indices). A result that is not
// finite raises rt::Error at that point, after the points before it were
// written and with the points after it untouched.
void Correct12Term(const Terms12& t, const TwoPortIn& m, const TwoPortOut& s, int k0, int count);

// The same point by point through CMul and CDiv: the form Correct12Term is
// tested against, and what it falls back to for a block that raises.
void Correct12TermPerPoint(const Terms12& t, const TwoPortIn& m, const TwoPortOut& s, int k0,
                           int count);

}  // namespace correction
