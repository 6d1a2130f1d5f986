#include "siggen/plans.h"

#include <algorithm>
#include <cctype>
#include <cmath>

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

int32_t Dwell(std::string_view field, int32_t low) {
  const int32_t d = rt::CLng(rt::Int(rt::Val(field)));
  return std::clamp(d, low, int32_t{65500});
}

double FixedFrequency(std::string_view field, double maxMHz) {
  const double mhz = std::clamp(std::fabs(rt::Val(field)), 0.3, maxMHz);
  return mhz * 1e6;
}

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
  const char* ownKey = kind == PlanKind::Frequency ? "[FREQUENCYSWEEP]"
                       : kind == PlanKind::Level   ? "[LEVELSWEEP]"
                                                   : "[COMPLEXSWEEP]";
  const size_t rowFields = kind == PlanKind::Complex ? 3 : 2;
  bool valid = false;
  bool negativePhase = false;
  int32_t rows = 0;
  int badLine = 0;  // first row with a frequency outside the source's range
  auto nextField = [&] { return reader.InputItem().text; };
  while (!reader.Eof()) {
    const std::string key = rt::UCase(nextField());
    if (key == ownKey) {
      valid = true;
    } else if (key == "[FREQUENCYSWEEP]" || key == "[LEVELSWEEP]") {
      valid = false;  // the other of the two sweep kinds
    } else if (key == "[LEVEL]" && kind == PlanKind::Frequency) {
      plan.FreqPlanLevel = std::clamp(rt::CSng(rt::Val(nextField())), -20.0f, 10.0f);
    } else if (key == "[FREQUENCY]" && kind == PlanKind::Level) {
      plan.LevelPlanFreq = FixedFrequency(nextField(), maxMHz);
    } else if (key == "[FREQUENCY]" && kind == PlanKind::Complex) {
      plan.ComplexPlanFreq = FixedFrequency(nextField(), maxMHz);
    } else if (key == "[DWELL]") {
      const std::string v = nextField();
      if (kind == PlanKind::Frequency) plan.FreqPlanDwell = Dwell(v, 26);
      if (kind == PlanKind::Level) plan.LevelPlanDwell = Dwell(v, 26);
      if (kind == PlanKind::Complex) plan.ComplexPlanDwell = Dwell(v, 20);
    } else if (key == "[PLAN]") {
      while (!reader.Eof()) {
        const auto f = PlanRowFields(reader.LineInput());
        if (f.size() != rowFields) continue;
        // The lists hold 9001 points: the next one fails before it is stored.
        if (rows >= kPlanPoints)
          rt::Raise(rt::ErrSubscript, reader.Name(), "More than 9001 plan rows (" + reader.Name() + ")");
        switch (kind) {
          case PlanKind::Frequency: {
            const double mhz = std::fabs(rt::Val(f[1]));
            if (!filevalues::NumberProblem(planvalues::RowFrequency, mhz).empty() && badLine == 0)
              badLine = reader.Line() - 1;
            plan.FreqList[rows] = mhz * 1e6;
            break;
          }
          case PlanKind::Level:
            plan.LevelList[rows] = LimitedLevel(rt::Val(f[1]), plan.LevelPlanFreq);
            break;
          case PlanKind::Complex: {
            const float phase = rt::CSng(rt::Val(f[1]));
            if (phase < 0) negativePhase = true;
            plan.ComplexList[rows][0] = phase;
            plan.ComplexList[rows][1] = LimitedLevel(rt::Val(f[2]), plan.ComplexPlanFreq);
            break;
          }
        }
        ++rows;
      }
    }
  }
  if (negativePhase) valid = false;
  if (!valid) return PlanRead::NotThisKind;
  // A frequency the source cannot make is a broken plan, not a point to send.
  if (badLine != 0)
    rt::Raise(rt::ErrInvalidCall, reader.Name(),
              "Plan frequency outside 0.3 to 8192 MHz (" + reader.Name() + ", line " +
                  std::to_string(badLine) + ")");
  if (kind == PlanKind::Frequency) plan.FreqCount = rows;
  if (kind == PlanKind::Level) plan.LevelCount = rows;
  if (kind == PlanKind::Complex) plan.ComplexCount = rows;
  return rows < 2 ? PlanRead::TooFew : PlanRead::Valid;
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
