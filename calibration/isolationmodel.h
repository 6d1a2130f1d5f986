#pragma once
// The isolation (crosstalk) terms of the two-port corrections.
//
// With enhanced isolation the leakage is modelled per point as linear in the
// raw reflections x (port 1) and y (port 2) measured in the same sweep:
//   EX  = C1  x + D  + C2  y     (terms 6-7, 4-5, 8-9)
//   EX' = C1' x + D' + C2' y     (terms 24-25, 22-23, 26-27)
// The solvers fit the model per point from the leakage read while the
// reflection standards terminate the ports: an exact solve from three cases,
// then above 100 MHz a search that fits it to all four cases of the kind.
//
// Everything here works on an IsolationContext, so that a solver can work on
// a copy of the terms and commit only when it completes; the overloads
// without one work on the live state.
#include <cstdint>
#include <string_view>

#include "calibration/calstepdata.h"
#include "state/calstate.h"

struct IsolationContext {
  ErrorTermTable& terms;
  MeasuredStandardsArrays& standards;
  CalStepDataState& steps;
  int16_t EnhancedIsolation;  // the model is in force only when this is 1
  bool FixedIsolation;        // without the model: keep the measured EX, EX'
  double FreqStart;           // Hz; point p lies at FreqStart + (p - 1) FreqStep
  double FreqStep;
};

// Cal(), CalSteps() and Plan() with the flags as they stand.
IsolationContext LiveIsolationContext();

// The per-point update of the in-use terms EX, EX' of point (from 1) from
// the model (EnhancedIsolation = 1), else from D, D' unless FixedIsolation is
// set. A point outside 1..10001 is a subscript error before anything is
// written. The sweep applies the same rule to every measured point.
void UpdateIsolationTerms(ErrorTermTable& terms, int16_t EnhancedIsolation, bool FixedIsolation,
                          double xRe, double xIm, double yRe, double yIm, int16_t point);
// Forward only: EX = C1 x + D with the model, else D (whatever FixedIsolation holds).
void UpdateForwardIsolationTerm(ErrorTermTable& terms, int16_t EnhancedIsolation, double xRe,
                                double xIm, int16_t point);

// The exact solves of point p (from 1), per calibration kind. The insertable
// and non-insertable solves refine the model above 1e8 Hz.
void SolveIsolationModelInsertable(IsolationContext& c, int16_t p);
void SolveIsolationModelNonInsertable(IsolationContext& c, int16_t p);
void SolveIsolationModelResponse(IsolationContext& c, int16_t p);  // forward only, no refinement

// kind: "insertable" selects the short/short, open/open, load/load,
// short/open cases; any other word the short/open, open/short, load/short,
// short/load cases.
void RefineIsolationModel(IsolationContext& c, int16_t p, std::string_view kind);
// term: one real value of one model array at point p.
void RefineIsolationTerm(IsolationContext& c, double& term, int16_t p, std::string_view kind);
// Mean magnitude of the eight residuals of the four cases; leaves EX, EX' of
// point p at the values of case 4.
void IsolationModelCost(IsolationContext& c, int16_t p, std::string_view kind, double& cost);

// Vertex of the parabola through three points; the divisors are kept at
// least 1e-21 in magnitude, so equal abscissas give finite values.
void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv,
                    double& yv);

// The same on the live state.
void SolveIsolationModelInsertable(int16_t p);
void SolveIsolationModelNonInsertable(int16_t p);
void SolveIsolationModelResponse(int16_t p);
