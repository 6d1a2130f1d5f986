#include "mixamp/mixercalpage1.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "mixamp/mixercalfile.h"
#include "platform/rterror.h"
#include "platform/runtime.h"

namespace {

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
void Complex(rt::TextWriter& w, const MixComplexArray& a, int k) { Pair(w, a.re[k], a.im[k]); }
// Lines of one error-term set: the real parts, then the imaginary parts.
void TermSet(rt::TextWriter& w, const MixErrTermSet& s, int k) {
  Three(w, s.e11.re[k], s.e121.re[k], s.e22.re[k]);
  Three(w, s.e11.im[k], s.e121.im[k], s.e22.im[k]);
}

[[noreturn]] void OutOfBounds(const rt::TextReader& r, const char* what, double value, const char* range) {
  rt::Raise(rt::ErrSubscript, "MixerForm1",
            std::string(what) + " out of range (" + range + "): " + rt::CStr(value) + " (" + r.Name() +
                ", line " + std::to_string(r.Line()) + ")");
}

int16_t ReadInt(rt::TextReader& r, const char* what, int lo, int hi, const char* range) {
  const double v = r.InputDouble();
  if (!(v >= lo - 0.5 && v <= hi + 0.5)) OutOfBounds(r, what, v, range);
  const int16_t n = rt::CInt(v);
  if (n < lo || n > hi) OutOfBounds(r, what, v, range);
  return n;
}
int16_t ReadFlag(rt::TextReader& r) { return r.InputInt() == 1 ? -1 : 0; }
float ReadSingle(rt::TextReader& r) { return rt::CSng(r.InputDouble()); }
void ReadComplex(rt::TextReader& r, MixComplexArray& a, int k) {
  a.re[k] = r.InputDouble();
  a.im[k] = r.InputDouble();
}
void ReadTermSet(rt::TextReader& r, MixErrTermSet& s, int k) {
  s.e11.re[k] = r.InputDouble();
  s.e121.re[k] = r.InputDouble();
  s.e22.re[k] = r.InputDouble();
  s.e11.im[k] = r.InputDouble();
  s.e121.im[k] = r.InputDouble();
  s.e22.im[k] = r.InputDouble();
}
bool ReadCheck(rt::TextReader& r) { return ReadInt(r, "Check box value", 0, 1, "0 to 1") == 1; }

}  // namespace

void PrintExact(rt::TextWriter& w, double x) { w.Print(rt::StrRoundTrip(x) + ' '); }
void PrintExact(rt::TextWriter& w, float x) { w.Print(rt::StrRoundTrip(x) + ' '); }

void WriteMixerCalPage1(rt::TextWriter& w, const MixerCalPage1& page) {
  const MixerForm1Data& d = page.data;
  const int P = d.MixPointCount;
  mixamp::WriteMixerCalFrame(w, 1);

  w.LinePrint("[instruments]");
  w.Print(page.loRow).Zone().Print(page.meterRow).EndLine();
  w.Print(page.gpibAddress).EndLine();

  w.LinePrint("[sweepplan]");
  w.Print(d.MixPointCount).EndLine();
  for (int16_t f : {d.MixPlanSet, d.MixReflApplied, d.MixPowerCalDone, d.MixThruDone, d.MixModeVarLO,
                    d.MixModeFixedIF, d.MixModeFixedLO})
    Flag(w, f);
  Pair(w, d.MixRFStart, d.MixRFStop);
  Pair(w, d.MixLOStart, d.MixLOStop);
  Pair(w, d.MixIFStart, d.MixIFStop);
  One(w, d.MixStep);
  PrintExact(w, d.MixLOLevel);
  w.EndLine();
  for (int k = 0; k < P; ++k) {
    const MixPlanPoint& p = d.MixPlan[static_cast<size_t>(k)];
    One(w, p.LOFreq);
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
  for (int k = 0; k < P; ++k) {
    for (const MixArray* a : {&d.MixF1, &d.MixF2, &d.MixIFMag, &d.MixF3, &d.MixF4, &d.MixConvLoss})
      One(w, (*a)[static_cast<size_t>(k)]);
    for (const MixComplexArray* a : {&d.MixPwrCalRFGamma, &d.MixPwrCalIFGamma, &d.MixRFGamma, &d.MixIFGamma})
      Complex(w, *a, k);
  }

  w.LinePrint("[errterms]");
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
    TermSet(w, d.ErrP2IF, k);
    Complex(w, d.ErrP2IF.A, k);
    Complex(w, d.ErrP2IF.B, k);
  }

  w.LinePrint("[scale]");
  Pair(w, d.Graph1XMin, d.Graph2XMin);
  Pair(w, d.Graph1XMax, d.Graph2XMax);
  Pair(w, d.Graph1YMin, d.Graph2YMin);
  Pair(w, d.Graph1YMax, d.Graph2YMax);

  w.LinePrint("[calkit]");
  w.LinePrint(page.kitName);

  w.LinePrint("[P2Cable]");
  One(w, page.cableLoss);
}

void ReadMixerCalPage1Sections(rt::TextReader& r, MixerCalPage1& page) {
  MixerForm1Data& d = page.data;
  while (!r.Eof()) {
    const std::string section = r.InputString();
    if (section == "[instruments]") {
      page.loRow = ReadInt(r, "LO source row", 0, kMixFileLoRows - 1, "0 to 6");
      page.meterRow = ReadInt(r, "Power meter row", 0, kMixFileMeterRows - 1, "0 to 4");
      page.gpibAddress = r.InputInt();
      page.hasInstruments = true;
    } else if (section == "[sweepplan]") {
      d.MixPointCount = ReadInt(r, "Number of points", kMixFileMinPoints, kMixMaxPoints, "2 to 201");
      for (int16_t* f : {&d.MixPlanSet, &d.MixReflApplied, &d.MixPowerCalDone, &d.MixThruDone,
                         &d.MixModeVarLO, &d.MixModeFixedIF, &d.MixModeFixedLO})
        *f = ReadFlag(r);
      for (double* v : {&d.MixRFStart, &d.MixRFStop, &d.MixLOStart, &d.MixLOStop, &d.MixIFStart,
                        &d.MixIFStop, &d.MixStep})
        *v = r.InputDouble();
      d.MixLOLevel = ReadSingle(r);
      for (int k = 0; k < d.MixPointCount; ++k) {
        MixPlanPoint& p = d.MixPlan[static_cast<size_t>(k)];
        p.LOFreq = r.InputDouble();
        p.PlanSpare1 = r.InputInt();
        p.LOFreq2 = r.InputDouble();
        p.SweepFreq = r.InputDouble();
        p.RFPortVolts = r.InputDouble();
        p.RFLowFlag = r.InputInt();
        p.RFFreq = r.InputDouble();
        p.PlanSpare2 = r.InputInt();
        p.IFPortVolts = r.InputDouble();
        p.IFLowFlag = r.InputInt();
        p.IFFreq = r.InputDouble();
        p.ThruRefMag = r.InputDouble();
        p.RxFreq = r.InputDouble();
        p.CalRefRe = r.InputDouble();
        p.CalRefIm = r.InputDouble();
      }
      const double level = r.InputDouble();
      if (!(level >= kMixFileMinTestLevel && level <= kMixFileMaxTestLevel))
        OutOfBounds(r, "Test level", level, "-20 to 6 dBm");
      page.testLevel = rt::CSng(level);
      page.ifbwIndex = ReadInt(r, "IF bandwidth index", 0, kMixFileMaxIfbwIndex, "0 to 10");
      page.hasSweepPlan = true;
    } else if (section == "[options]") {
      for (bool& o : page.option) o = r.InputInt() == 1;
      page.check1 = ReadCheck(r);
      page.check2 = ReadCheck(r);
      page.hasOptions = true;
    } else if (section == "[measvalues]") {
      for (int k = 0; k < d.MixPointCount; ++k) {
        for (MixArray* a : {&d.MixF1, &d.MixF2, &d.MixIFMag, &d.MixF3, &d.MixF4, &d.MixConvLoss})
          (*a)[static_cast<size_t>(k)] = r.InputDouble();
        for (MixComplexArray* a : {&d.MixPwrCalRFGamma, &d.MixPwrCalIFGamma, &d.MixRFGamma, &d.MixIFGamma})
          ReadComplex(r, *a, k);
      }
    } else if (section == "[errterms]") {
      for (int k = 0; k < d.MixPointCount; ++k) {
        for (MixComplexArray* a : {&d.P1RFLoad, &d.P1RFThru, &d.P1IFThru, &d.P1IFLoad, &d.P2IFThru,
                                   &d.P2IFLoad, &d.P1RFShort, &d.P1IFShort, &d.P2IFOpen, &d.P1RFOpen,
                                   &d.P1IFOpen, &d.P2IFShort})
          ReadComplex(r, *a, k);
        ReadComplex(r, d.ErrP1RF.A, k);
        ReadComplex(r, d.ErrP1RF.B, k);
        ReadTermSet(r, d.ErrP1RF, k);
        ReadComplex(r, d.ErrP1IF.A, k);
        ReadComplex(r, d.ErrP1IF.B, k);
        ReadTermSet(r, d.ErrP1IF, k);
        ReadTermSet(r, d.ErrP2IF, k);
        ReadComplex(r, d.ErrP2IF.A, k);
        ReadComplex(r, d.ErrP2IF.B, k);
      }
    } else if (section == "[scale]") {
      for (double* v : {&d.Graph1XMin, &d.Graph2XMin, &d.Graph1XMax, &d.Graph2XMax, &d.Graph1YMin,
                        &d.Graph2YMin, &d.Graph1YMax, &d.Graph2YMax})
        *v = r.InputDouble();
    } else if (section == "[calkit]") {
      page.kitName = r.InputString();
      page.hasKit = true;
    } else if (section == "[P2Cable]") {
      page.cableLoss = r.InputDouble();
      page.hasCable = true;
    }
  }
}
