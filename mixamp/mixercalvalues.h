#pragma once
// Every value of page 1 of the mixer calibration file, one row each, in the
// order the writer puts them. The reader checks each value it takes against
// its row: frequencies the analyser measures at lie inside 300 kHz..100 GHz,
// the LO source's and the plan's are finite and not negative, levels and
// indices what the windows take, readings and calibration arrays finite and
// bounded (their products stay finite).
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/rterror.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "state/filevalues.h"

namespace mixamp::values {

using filevalues::Form;
using filevalues::Rule;
namespace fv = filevalues;

inline constexpr double kFreqTop = 1e11;  // Hz, above any LO source or analyser
inline constexpr double kData = 1e12;

// [instruments]
inline constexpr Rule LoRow{"LO source row", Form::Integer, 0, 6};
inline constexpr Rule MeterRow{"Power meter row", Form::Integer, 0, 4};
inline constexpr Rule GpibAddress{"GPIB address", Form::Integer, 0, 30};
// [sweepplan]
inline constexpr Rule PointCount{"Number of points", Form::Integer, 2, 201};
// Written as 1 or 0; any other number reads as 0, as specified.
inline constexpr Rule PlanFlag{"plan flag", Form::Integer, -32768, 32767, fv::kClamped};
inline constexpr Rule PlanFreq{"plan frequency", Form::Double, 0, kFreqTop};
inline constexpr Rule LoLevel{"LO level", Form::Single, -100, 30};
inline constexpr Rule LoFreq{"LO frequency", Form::Double, 0, kFreqTop};
inline constexpr Rule Spare{"plan spare", Form::Integer, -32768, 32767};
inline constexpr Rule PortVolts{"port volts", Form::Double, 0, 1000};
inline constexpr Rule LowFlag{"low-side flag", Form::Integer, 0, 1};
inline constexpr Rule MeasuredFreq{"measured frequency", Form::Double, 300000, kFreqTop};
inline constexpr Rule ThruRefMag{"ThruRefMag", Form::Double, 0, kData};
inline constexpr Rule CalRef{"CalRef", Form::Double, -kData, kData};
inline constexpr Rule TestLevel{"Test level", Form::Single, -20, 6};
inline constexpr Rule IfbwIndex{"IF bandwidth index", Form::Integer, 0, 10};
// Pages 2 and 3 beyond page 1's values
inline constexpr Rule SideFlag{"side flag", Form::Integer, -1, 1};
inline constexpr Rule StepCount{"Number of steps", Form::Integer, 1, 201};
inline constexpr Rule StepLevel{"step level", Form::Double, -100, 30};
// [options]
inline constexpr Rule OptionState{"option state", Form::Integer, 0, 1};
inline constexpr Rule CheckValue{"Check box value", Form::Integer, 0, 1};
// [measvalues], [errterms], [scale]
inline constexpr Rule Measured{"measured value", Form::Double, -kData, kData};
inline constexpr Rule CalReading{"calibration reading", Form::Double, -kData, kData};
inline constexpr Rule ChartRange{"chart range", Form::Double, -kData, kData};
// [calkit], [P2Cable]
inline constexpr Rule KitName{"kit name", Form::Name};
inline constexpr Rule CableLoss{"cable loss", Form::Double, -100, 100};

// The rows of page 1.
inline constexpr const Rule* kPage1[] = {
    &LoRow,        &MeterRow,   &GpibAddress, &PointCount, &PlanFlag,   &PlanFreq,
    &LoLevel,      &LoFreq,     &Spare,       &PortVolts,  &LowFlag,    &MeasuredFreq,
    &ThruRefMag,   &CalRef,     &TestLevel,   &IfbwIndex,  &OptionState, &CheckValue,
    &Measured,     &CalReading, &ChartRange,  &KitName,    &CableLoss};
// The rows pages 2 and 3 add.
inline constexpr const Rule* kPages23[] = {&SideFlag, &StepLevel, &StepCount};

// A value refused for its row: the reason, then the file and line.
[[noreturn]] inline void Refuse(const rt::TextReader& r, int line, const std::string& why) {
  rt::Raise(rt::ErrSubscript, r.Name(), why + " (" + r.Name() + ", line " + std::to_string(line) + ")");
}

// A value of a page, checked against its row.
inline double Value(rt::TextReader& r, const Rule& rule) {
  const int line = r.Line();
  filevalues::NoteItem(r.Name(), line);
  const double v = r.InputDouble();
  filevalues::NoteRule(rule);
  if (std::string why = filevalues::NumberProblem(rule, v); !why.empty()) Refuse(r, line, why);
  return v;
}
inline int16_t IntValue(rt::TextReader& r, const Rule& rule) {
  const int line = r.Line();
  const double v = Value(r, rule);
  if (!(std::abs(v) <= 32767))
    Refuse(r, line, std::string(rule.item) + " " + rt::CStr(v) + " is no 16-bit integer");
  return rt::CInt(v);
}
inline float SingleValue(rt::TextReader& r, const Rule& rule) { return rt::CSng(Value(r, rule)); }
// Written as 1 or 0; read as -1 for 1, else 0.
inline int16_t FlagValue(rt::TextReader& r) { return IntValue(r, PlanFlag) == 1 ? -1 : 0; }
// A section word: the reader's structure.
inline std::string SectionWord(rt::TextReader& r) {
  filevalues::NoteItem(r.Name(), r.Line());
  std::string s = r.InputString();
  filevalues::NoteStructure();
  return s;
}

}  // namespace mixamp::values
