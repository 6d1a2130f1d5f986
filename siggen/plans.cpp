#include "siggen/plans.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link.h"
#include "link/protocol.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "siggen/planvalues.h"

namespace siggen {

std::string PlanReadFailure(const std::string& failure, const std::exception& why) {
  const auto* e = dynamic_cast<const rt::Error*>(&why);
  if (e && e->Number() == 32755) return failure;  // the dialog's Cancel
  const std::string reason = e ? e->Description() : why.what();
  return reason.empty() ? failure : failure + "\n" + reason;
}

namespace {

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, what.size(), what) == 0) {
      out += with;
      i += what.size();
    } else {
      out += s[i++];
    }
  }
  s.swap(out);
}

int32_t Dwell(double us, int32_t low) {
  const int32_t d = rt::CLng(rt::Int(us));
  return std::clamp(d, low, int32_t{65500});
}

double FixedFrequency(double mhz, double maxMHz) { return std::clamp(mhz, 0.3, maxMHz) * 1e6; }

float LimitedLevel(double level, double f) {
  float l = rt::CSng(level);
  if (l < -20) l = -20;
  if (f <= 3e9 && l > 10) l = 10;
  if (f > 3e9 && l > 6) l = 6;
  return l;
}

}  // namespace

std::vector<std::string> PlanRowFields(std::string_view line) {
  std::vector<std::string> fields;
  if (line.empty()) return fields;
  std::string s(line);
  ReplaceAll(s, ",", " ");
  for (std::string_view run : {"     ", "    ", "   ", "  "}) ReplaceAll(s, run, " ");
  ReplaceAll(s, " ", ",");
  ReplaceAll(s, "\t", ",");
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    fields.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

PlanRead ReadPlan(rt::TextReader& reader, PlanKind kind, SigGenPlan& plan, double maxMHz) {
  namespace pv = planvalues;
  const char* ownKey = kind == PlanKind::Frequency ? "[FREQUENCYSWEEP]"
                       : kind == PlanKind::Level   ? "[LEVELSWEEP]"
                                                   : "[COMPLEXSWEEP]";
  const size_t rowFields = kind == PlanKind::Complex ? 3 : 2;
  // What the file holds, stored only once it is read: a refused file leaves
  // the plan in force as it was.
  std::optional<float> level;
  std::optional<double> fixedHz;
  std::optional<int32_t> dwell;
  struct Row {
    double a;   // Hz, dBm or phase
    float b;    // a complex row's level
  };
  std::vector<Row> rows;
  bool valid = false;
  bool negativePhase = false;
  // The first value that refuses the file, raised once the file shows
  // itself of this kind.
  pv::Problem problem;
  // A field that must be wholly a number; nullopt (and the problem noted)
  // when it is not. Ranges are held afterwards, as specified.
  auto number = [&](const filevalues::Rule& rule, std::string_view text, int line) {
    std::string why;
    std::optional<double> v = pv::NumberField(rule, text, &why);
    if (v && rule.form == filevalues::Form::Single) why = pv::SingleProblem(rule, *v);
    if (!why.empty()) {
      problem.Note(line, why);
      v.reset();
    }
    return v;
  };
  auto head = [&](const filevalues::Rule& rule) {
    const int line = reader.Line();
    return number(rule, reader.InputItem().text, line);
  };
  while (!reader.Eof()) {
    const std::string key = rt::UCase(reader.InputItem().text);
    if (key == ownKey) {
      valid = true;
    } else if (key == "[FREQUENCYSWEEP]" || key == "[LEVELSWEEP]") {
      valid = false;  // the other of the two sweep kinds
    } else if (key == "[LEVEL]" && kind == PlanKind::Frequency) {
      if (const auto v = head(pv::FreqPlanLevel)) level = std::clamp(rt::CSng(*v), -20.0f, 10.0f);
    } else if (key == "[FREQUENCY]" && kind != PlanKind::Frequency) {
      // A fixed frequency is held to the source's range; a negative one is
      // no frequency.
      const int line = reader.Line();
      if (const auto v = head(pv::FixedFrequency)) {
        if (*v < 0)
          problem.Note(line, std::string(pv::FixedFrequency.item) + " " + rt::CStr(*v) + " is negative");
        else
          fixedHz = FixedFrequency(*v, maxMHz);
      }
    } else if (key == "[DWELL]") {
      if (const auto v = head(kind == PlanKind::Complex ? pv::ComplexDwell : pv::PlanDwell))
        dwell = Dwell(*v, kind == PlanKind::Complex ? 20 : 26);
    } else if (key == "[PLAN]") {
      while (!reader.Eof()) {
        const int line = reader.Line();
        const std::string text = reader.LineInput();
        if (text.empty()) continue;
        // A row of other fields is a damaged row, never one to pass over.
        const auto f = PlanRowFields(text);
        if (f.size() != rowFields) {
          problem.Note(line, "Plan row of " + std::to_string(f.size()) + " fields, not " +
                                 std::to_string(rowFields));
          continue;
        }
        // The lists hold 9001 points: the next one fails before it is stored.
        if (rows.size() >= static_cast<size_t>(kPlanPoints))
          rt::Raise(rt::ErrSubscript, reader.Name(),
                    "More than 9001 plan rows (" + reader.Name() + ", line " + std::to_string(line) + ")");
        number(pv::RowIndex, f[0], line);
        Row row{0, 0};
        if (kind == PlanKind::Frequency) {
          // A frequency the source cannot make is a broken plan, not a
          // point to send.
          std::string why;
          if (const std::optional<double> mhz = pv::RowFrequencyField(f[1], &why))
            row.a = *mhz * 1e6;
          else
            problem.Note(line, why);
        } else if (kind == PlanKind::Level) {
          if (const auto v = number(pv::RowLevel, f[1], line)) row.a = *v;
        } else {
          const auto phase = number(pv::RowPhase, f[1], line);
          if (phase && *phase < 0) negativePhase = true;
          if (phase) row.a = rt::CSng(*phase);
          if (const auto v = number(pv::RowLevel, f[2], line)) row.b = static_cast<float>(*v);
        }
        rows.push_back(row);
      }
    }
  }
  if (negativePhase) valid = false;
  if (valid) problem.Raise(reader.Name());
  // Stored as a file of another kind leaves them too: its kind decides only
  // the count.
  if (level) plan.FreqPlanLevel = *level;
  if (fixedHz) (kind == PlanKind::Level ? plan.LevelPlanFreq : plan.ComplexPlanFreq) = *fixedHz;
  if (dwell)
    (kind == PlanKind::Frequency ? plan.FreqPlanDwell
     : kind == PlanKind::Level   ? plan.LevelPlanDwell
                                 : plan.ComplexPlanDwell) = *dwell;
  const auto n = static_cast<int32_t>(rows.size());
  for (int32_t i = 0; i < n; ++i) {
    const Row& r = rows[static_cast<size_t>(i)];
    if (kind == PlanKind::Frequency) plan.FreqList[i] = r.a;
    if (kind == PlanKind::Level) plan.LevelList[i] = LimitedLevel(r.a, plan.LevelPlanFreq);
    if (kind == PlanKind::Complex)
      plan.ComplexList[i] = {static_cast<float>(r.a), LimitedLevel(r.b, plan.ComplexPlanFreq)};
  }
  if (!valid) return PlanRead::NotThisKind;
  if (kind == PlanKind::Frequency) plan.FreqCount = n;
  if (kind == PlanKind::Level) plan.LevelCount = n;
  if (kind == PlanKind::Complex) plan.ComplexCount = n;
  return n < 2 ? PlanRead::TooFew : PlanRead::Valid;
}

int16_t SourceBand(double f) {
  if (f >= 4e9) return 6;
  if (f >= 2e9) return 5;
  if (f >= 1e9) return 4;
  if (f >= 5e8) return 3;
  if (f >= 1.25e8) return 2;
  if (f >= 3e5) return 1;
  return 0;
}

namespace {

void BandRecord(int32_t address, int32_t entry, bool endOnly, ByteString& command) {
  uint8_t data[4];
  size_t n = 0;
  if (!endOnly) {
    data[n++] = static_cast<uint8_t>(entry >> 8);
    data[n++] = static_cast<uint8_t>(entry & 0xFF);
  }
  data[n++] = 0xFF;
  data[n++] = 0xFF;
  protocol::MemoryWrite(address, std::span<const uint8_t>(data, n), command);
  UsbWrite(command);
  ReadAck();
}

}  // namespace

bool WriteBandChangeList(const SigGenPlan& plan) {
  return WriteBandChangeList(plan.FreqList.data(), plan.FreqCount);
}

bool WriteBandChangeList(const double* freqs, int32_t count) {
  ByteString command;
  int32_t address = kBandChangeAddress;
  const int32_t n = std::clamp(count, int32_t{0}, kPlanPoints);
  if (n == 0) {
    BandRecord(address, 0, true, command);
    return true;
  }
  std::array<int16_t, kPlanPoints> band;
  for (int32_t i = 0; i < n; ++i) band[i] = SourceBand(freqs[i]);
  bool written = false;
  if (band[0] != band[n - 1]) {
    BandRecord(address, 0, false, command);
    address += 2;
    written = true;
  }
  for (int32_t j = 1; j < n; ++j) {
    if (band[j - 1] == band[j]) continue;
    BandRecord(address, j, false, command);
    written = true;
    address += 2;
    if (address > kBandChangeLast) {
      BandRecord(address - 2, 0, true, command);
      return false;
    }
  }
  // A table without band changes still ends the list here, so that the
  // list of an earlier table is not run with this one.
  if (!written) BandRecord(address, 0, true, command);
  return true;
}

int32_t ComplexPhaseWord(double degrees, double f) {
  const double p = std::min(degrees, 360.0);
  const auto raw = static_cast<int32_t>(rt::Round(p * 16384 / 360));
  if (!(f > 125e6)) return raw;
  const double divisor = f >= 4e9   ? 200
                         : f >= 2e9 ? 100
                         : f >= 1e9 ? 50
                         : f >= 5e8 ? 25
                         : f >= 2.5e8 ? 12.5
                                      : 6.25;
  return static_cast<int32_t>(std::floor(raw / divisor + 0.5));
}

}  // namespace siggen
