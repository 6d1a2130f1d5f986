/*
 * Writes page 1 of the mixer calibration file as text and reads its sections back into a
 * MixerCalPage1. Within a section the values carry no labels, so each is known only by its
 * position: writer and reader must list the same fields in the same order and change together. The
 * writer puts out the frame itself, while the reader expects it to be consumed already. The point
 * count in [sweepplan] sets the length of [measvalues] and [errterms], so that section has to come
 * before them. On reading, the values pass through range rules on their way into the page.
 */
#include "mixamp/mixercalpage1.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "state/filevalues.h"

#include "calibration/calkit.h"
#include "mixamp/mixercalfile.h"
#include "mixamp/mixercalvalues.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace {

// Any nonzero flag goes out as 1, so a flag held as -1 is written as 1.
void Flag(rt::TextWriter& w, int16_t flag) { w.Print(flag != 0 ? 1 : 0).EndLine(); }
void Pair(rt::TextWriter& w, double a, double b) {
  PrintExact(w, a);
  PrintExact(w, b);
  w.EndLine();
}
void One(rt::TextWriter& w, double a) {
  PrintExact(w, a);
  w.EndLine();
}
void Three(rt::TextWriter& w, double a, double b, double c) {
  PrintExact(w, a);
  PrintExact(w, b);
  PrintExact(w, c);
  w.EndLine();
}
// Real part first, then imaginary, the order ReadComplex takes them in.
void Complex(rt::TextWriter& w, const MixComplexArray& a, int k) { Pair(w, a.re[k], a.im[k]); }
// Lines of one error-term set: the real parts, then the imaginary parts.
void TermSet(rt::TextWriter& w, const MixErrTermSet& s, int k) {
  Three(w, s.e11.re[k], s.e121.re[k], s.e22.re[k]);
  Three(w, s.e11.im[k], s.e121.im[k], s.e22.im[k]);
}

namespace mv = mixamp::values;

using mv::Refuse;
using mv::Value;
int16_t ReadInt(rt::TextReader& r, const filevalues::Rule& rule) { return mv::IntValue(r, rule); }
int16_t ReadFlag(rt::TextReader& r) { return mv::FlagValue(r); }
float ReadSingle(rt::TextReader& r, const filevalues::Rule& rule) { return mv::SingleValue(r, rule); }
// Two statements rather than two arguments of one call, since C++ leaves the order of argument
// evaluation open and the real part must be read first.
void ReadComplex(rt::TextReader& r, MixComplexArray& a, int k, const filevalues::Rule& rule) {
  a.re[k] = Value(r, rule);
  a.im[k] = Value(r, rule);
}
void ReadTermSet(rt::TextReader& r, MixErrTermSet& s, int k) {
  // The list runs in the order TermSet writes: three real parts, then three imaginary ones.
  // Sorting it by term would put values in the wrong places without any read error.
  for (double* v : {&s.e11.re[k], &s.e121.re[k], &s.e22.re[k], &s.e11.im[k], &s.e121.im[k], &s.e22.im[k]})
    *v = Value(r, mv::CalReading);
}
// Just 1 counts as ticked; another value that the rule lets through reads as false.
bool ReadCheck(rt::TextReader& r) { return ReadInt(r, mv::CheckValue) == 1; }

}  // namespace

// The digits are meant to read back as the same number, so saving and loading does not round a
// calibration. The trailing space separates this value from the next one on the line.
void PrintExact(rt::TextWriter& w, double x) { w.Print(rt::StrRoundTrip(x) + ' '); }
void PrintExact(rt::TextWriter& w, float x) { w.Print(rt::StrRoundTrip(x) + ' '); }

void WriteMixerCalPage1(rt::TextWriter& w, const MixerCalPage1& page) {
  const MixerForm1Data& d = page.data;
  // Bounds every per-point loop below. With a count of 0 the per-point sections consist of their
  // name alone.
  const int P = d.MixPointCount;
  mixamp::WriteMixerCalFrame(w, 1);

  w.LinePrint("[instruments]");
  w.Print(page.loRow).Zone().Print(page.meterRow).EndLine();
  w.Print(page.gpibAddress).EndLine();

  w.LinePrint("[sweepplan]");
  w.Print(d.MixPointCount).EndLine();
  // The reader walks the same seven flags in the same order; a new one must be added to both
  // lists.
  for (int16_t f : {d.MixPlanSet, d.MixReflApplied, d.MixPowerCalDone, d.MixThruDone, d.MixModeVarLO,
                    d.MixModeFixedIF, d.MixModeFixedLO})
    Flag(w, f);
  Pair(w, d.MixRFStart, d.MixRFStop);
  Pair(w, d.MixLOStart, d.MixLOStop);
  Pair(w, d.MixIFStart, d.MixIFStop);
  One(w, d.MixStep);
  PrintExact(w, d.MixLOLevel);
  w.EndLine();
  // Each point takes 15 values on 14 lines, the last line holding CalRefRe and CalRefIm.
  for (int k = 0; k < P; ++k) {
    const MixPlanPoint& p = d.MixPlan[static_cast<size_t>(k)];
    One(w, p.LOFreq);
    // The two spare fields are written although nothing here uses them: the reader expects a value
    // at this place, and leaving one out would shift all that follow.
    w.Print(p.PlanSpare1).EndLine();
    One(w, p.LOFreq2);
    One(w, p.SweepFreq);
    One(w, p.RFPortVolts);
    w.Print(p.RFLowFlag).EndLine();
    One(w, p.RFFreq);
    w.Print(p.PlanSpare2).EndLine();
    One(w, p.IFPortVolts);
    w.Print(p.IFLowFlag).EndLine();
    One(w, p.IFFreq);
    One(w, p.ThruRefMag);
    One(w, p.RxFreq);
    PrintExact(w, p.CalRefRe);
    w.Zone();
    PrintExact(w, p.CalRefIm);
    w.EndLine();
  }
  PrintExact(w, page.testLevel);
  w.Zone().Print(page.ifbwIndex).EndLine();

  w.LinePrint("[options]");
  for (bool o : page.option) w.Print(o ? 1 : 0).EndLine();
  w.Print(page.check1 ? 1 : 0).EndLine();
  w.Print(page.check2 ? 1 : 0).EndLine();

  w.LinePrint("[measvalues]");
  // Each point gives 6 real and 4 complex values, 14 numbers in all, so a plan of 3 points writes
  // 42.
  for (int k = 0; k < P; ++k) {
    for (const MixArray* a : {&d.MixF1, &d.MixF2, &d.MixIFMag, &d.MixF3, &d.MixF4, &d.MixConvLoss})
      One(w, (*a)[static_cast<size_t>(k)]);
    for (const MixComplexArray* a : {&d.MixPwrCalRFGamma, &d.MixPwrCalIFGamma, &d.MixRFGamma, &d.MixIFGamma})
      Complex(w, *a, k);
  }

  w.LinePrint("[errterms]");
  // Each point gives 54 numbers: 24 from the twelve complex standard readings, then 10 for each of
  // the three error models (A, B and a term set).
  for (int k = 0; k < P; ++k) {
    for (const MixComplexArray* a : {&d.P1RFLoad, &d.P1RFThru, &d.P1IFThru, &d.P1IFLoad, &d.P2IFThru,
                                     &d.P2IFLoad, &d.P1RFShort, &d.P1IFShort, &d.P2IFOpen, &d.P1RFOpen,
                                     &d.P1IFOpen, &d.P2IFShort})
      Complex(w, *a, k);
    Complex(w, d.ErrP1RF.A, k);
    Complex(w, d.ErrP1RF.B, k);
    TermSet(w, d.ErrP1RF, k);
    Complex(w, d.ErrP1IF.A, k);
    Complex(w, d.ErrP1IF.B, k);
    TermSet(w, d.ErrP1IF, k);
    // For ErrP2IF the term set comes before A and B, unlike the two port-1 models. The reader
    // repeats this order.
    TermSet(w, d.ErrP2IF, k);
    Complex(w, d.ErrP2IF.A, k);
    Complex(w, d.ErrP2IF.B, k);
  }

  w.LinePrint("[scale]");
  // Paired by limit, not by graph: both X minima, both X maxima, then the same for Y.
  Pair(w, d.Graph1XMin, d.Graph2XMin);
  Pair(w, d.Graph1XMax, d.Graph2XMax);
  Pair(w, d.Graph1YMin, d.Graph2YMin);
  Pair(w, d.Graph1YMax, d.Graph2YMax);

  w.LinePrint("[calkit]");
  w.LinePrint(page.kitName);

  w.LinePrint("[P2Cable]");
  One(w, page.cableLoss);
}

// Fills the page field by field, so an error raised midway leaves it partly changed; pass a copy,
// not data in use. Sections are found by name, and a word matching none of them is passed over.
void ReadMixerCalPage1Sections(rt::TextReader& r, MixerCalPage1& page) {
  MixerForm1Data& d = page.data;
  while (!r.Eof()) {
    const std::string section = mv::SectionWord(r);
    if (section == "[instruments]") {
      page.loRow = ReadInt(r, mv::LoRow);
      page.meterRow = ReadInt(r, mv::MeterRow);
      page.gpibAddress = ReadInt(r, mv::GpibAddress);
      // Set after the section's last field, as are the other has-flags, so a section that raises
      // midway does not count as present.
      page.hasInstruments = true;
    } else if (section == "[sweepplan]") {
      // Checked by its rule before it serves as the loop bound here and in the two per-point
      // sections.
      d.MixPointCount = ReadInt(r, mv::PointCount);
      for (int16_t* f : {&d.MixPlanSet, &d.MixReflApplied, &d.MixPowerCalDone, &d.MixThruDone,
                         &d.MixModeVarLO, &d.MixModeFixedIF, &d.MixModeFixedLO})
        *f = ReadFlag(r);
      // The writer spreads these seven over four lines, but they are read one value at a time in
      // the same sequence.
      for (double* v : {&d.MixRFStart, &d.MixRFStop, &d.MixLOStart, &d.MixLOStop, &d.MixIFStart,
                        &d.MixIFStop, &d.MixStep})
        *v = Value(r, mv::PlanFreq);
      d.MixLOLevel = ReadSingle(r, mv::LoLevel);
      for (int k = 0; k < d.MixPointCount; ++k) {
        MixPlanPoint& p = d.MixPlan[static_cast<size_t>(k)];
        p.LOFreq = Value(r, mv::LoFreq);
        p.PlanSpare1 = ReadInt(r, mv::Spare);
        p.LOFreq2 = Value(r, mv::LoFreq);
        p.SweepFreq = Value(r, mv::LoFreq);
        p.RFPortVolts = Value(r, mv::PortVolts);
        p.RFLowFlag = ReadInt(r, mv::LowFlag);
        p.RFFreq = Value(r, mv::MeasuredFreq);
        p.PlanSpare2 = ReadInt(r, mv::Spare);
        p.IFPortVolts = Value(r, mv::PortVolts);
        p.IFLowFlag = ReadInt(r, mv::LowFlag);
        p.IFFreq = Value(r, mv::MeasuredFreq);
        p.ThruRefMag = Value(r, mv::ThruRefMag);
        p.RxFreq = Value(r, mv::MeasuredFreq);
        p.CalRefRe = Value(r, mv::CalRef);
        p.CalRefIm = Value(r, mv::CalRef);
      }
      page.testLevel = ReadSingle(r, mv::TestLevel);
      page.ifbwIndex = ReadInt(r, mv::IfbwIndex);
      page.hasSweepPlan = true;
    } else if (section == "[options]") {
      for (bool& o : page.option) o = ReadInt(r, mv::OptionState) == 1;
      page.check1 = ReadCheck(r);
      page.check2 = ReadCheck(r);
      page.hasOptions = true;
    } else if (section == "[measvalues]") {
      // Uses the count already in the page, which is why [sweepplan] must have been read by now.
      for (int k = 0; k < d.MixPointCount; ++k) {
        for (MixArray* a : {&d.MixF1, &d.MixF2, &d.MixIFMag, &d.MixF3, &d.MixF4, &d.MixConvLoss})
          (*a)[static_cast<size_t>(k)] = Value(r, mv::Measured);
        for (MixComplexArray* a : {&d.MixPwrCalRFGamma, &d.MixPwrCalIFGamma, &d.MixRFGamma, &d.MixIFGamma})
          ReadComplex(r, *a, k, mv::Measured);
      }
    } else if (section == "[errterms]") {
      for (int k = 0; k < d.MixPointCount; ++k) {
        for (MixComplexArray* a : {&d.P1RFLoad, &d.P1RFThru, &d.P1IFThru, &d.P1IFLoad, &d.P2IFThru,
                                   &d.P2IFLoad, &d.P1RFShort, &d.P1IFShort, &d.P2IFOpen, &d.P1RFOpen,
                                   &d.P1IFOpen, &d.P2IFShort})
          ReadComplex(r, *a, k, mv::CalReading);
        ReadComplex(r, d.ErrP1RF.A, k, mv::CalReading);
        ReadComplex(r, d.ErrP1RF.B, k, mv::CalReading);
        ReadTermSet(r, d.ErrP1RF, k);
        ReadComplex(r, d.ErrP1IF.A, k, mv::CalReading);
        ReadComplex(r, d.ErrP1IF.B, k, mv::CalReading);
        ReadTermSet(r, d.ErrP1IF, k);
        ReadTermSet(r, d.ErrP2IF, k);
        ReadComplex(r, d.ErrP2IF.A, k, mv::CalReading);
        ReadComplex(r, d.ErrP2IF.B, k, mv::CalReading);
      }
    } else if (section == "[scale]") {
      for (double* v : {&d.Graph1XMin, &d.Graph2XMin, &d.Graph1XMax, &d.Graph2XMax, &d.Graph1YMin,
                        &d.Graph2YMin, &d.Graph1YMax, &d.Graph2YMax})
        *v = Value(r, mv::ChartRange);
    } else if (section == "[calkit]") {
      // Taken before the name is read, since reading moves the reader on; a refusal then points to
      // where the name stood.
      const int line = r.Line();
      filevalues::NoteItem(r.Name(), line);
      page.kitName = r.InputString();
      filevalues::NoteRule(mv::KitName);
      // The name the window compares with the kit in force: a kit file name.
      if (const std::string why = KitNameProblem(page.kitName); !why.empty()) Refuse(r, line, why);
      page.hasKit = true;
    } else if (section == "[P2Cable]") {
      page.cableLoss = Value(r, mv::CableLoss);
      page.hasCable = true;
    }
  }
}
