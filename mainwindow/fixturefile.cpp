#include "mainwindow/fixturefile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "state/sweepplan.h"
#include "platform/rterror.h"
#include "platform/runtime.h"
#include "rfmath/cspline.h"
#include "rfmath/twoport.h"
#include "sweep/deembed.h"

namespace fixturefile {
namespace {

[[noreturn]] void Fail(const std::string& why) { rt::Raise(rt::ErrInvalidCall, "Load Data", why); }

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The option line as Touchstone defines it: its words in any order, each
// missing one at its default (GHz, S, MA, R 50).
struct Options {
  double unit = 1e9;
  std::string format = "MA";
  double zref = 50;
};

Options ReadOptions(std::string_view line) {
  Options o;
  const std::vector<std::string> w = Words(line.substr(1));
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string u = Upper(w[k]);
    if (u == "GHZ") o.unit = 1e9;
    else if (u == "MHZ") o.unit = 1e6;
    else if (u == "KHZ") o.unit = 1e3;
    else if (u == "HZ") o.unit = 1;
    else if (u == "MA" || u == "DB" || u == "RI") o.format = u;
    else if (u == "R" && k + 1 < w.size()) o.zref = rt::Val(w[++k]);
  }
  return o;
}

// A header record begins with "#": the line is also split at commas and a
// record's enclosing quotes are dropped.
bool OptionRecord(const std::string& line, std::string& record) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(',', start);
    if (end == std::string::npos) end = line.size();
    std::string r = line.substr(start, end - start);
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    if (!r.empty() && r[0] == '#') {
      record = r;
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool GetLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

struct Table {
  std::vector<double> freq;
  std::vector<std::array<float, kMaxFields>> col;
  int lastFields = 0;
};

Table ReadData(std::istream& in, double unit) {
  Table t;
  std::string line;
  while (GetLine(in, line)) {
    // A "!" starts a comment also behind the numbers.
    if (const size_t bang = line.find('!'); bang != std::string::npos) line.erase(bang);
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    const std::vector<std::string> f = Words(line);
    if (f.empty()) continue;
    const double freq = rt::Val(f[0]) * unit;
    // Network data end where the frequencies start again lower (noise data).
    if (!t.freq.empty() && freq < t.freq.back()) break;
    const int fields = static_cast<int>(f.size()) - 1;
    if (fields > kMaxFields)
      Fail("Line " + std::to_string(t.freq.size() + 1) + " has more than " +
           std::to_string(kMaxFields) + " data fields.");
    if (static_cast<int>(t.freq.size()) == kMaxLines)
      Fail("More than " + std::to_string(kMaxLines) + " data lines.");
    std::array<float, kMaxFields> values{};
    for (int k = 0; k < fields; ++k) {
      const double v = rt::Val(f[static_cast<size_t>(k) + 1]);
      if (!(std::abs(v) <= std::numeric_limits<float>::max()) || !std::isfinite(freq))
        Fail("Line " + std::to_string(t.freq.size() + 1) + " holds a number out of range.");
      values[static_cast<size_t>(k)] = static_cast<float>(v);
    }
    t.freq.push_back(freq);
    t.col.push_back(values);
    t.lastFields = fields;
  }
  if (t.freq.empty()) Fail("No data lines.");
  return t;
}

void ToRealImaginary(Table& t, const std::string& format) {
  if (format == "RI") return;
  for (auto& v : t.col)
    for (int k = 0; k < t.lastFields && k + 1 < kMaxFields; k += 2) {
      double m = v[static_cast<size_t>(k)];
      if (format == "DB") m = std::pow(10.0, m / 20);
      const double a = static_cast<double>(v[static_cast<size_t>(k) + 1]) * M_PI / 180;
      v[static_cast<size_t>(k)] = static_cast<float>(m * std::cos(a));
      v[static_cast<size_t>(k) + 1] = static_cast<float>(m * std::sin(a));
    }
}

// The de-embedding works in 50 ohms.
void RenormaliseTo50(Table& t, double zref) {
  if (zref == 50 || zref <= 0) return;
  const bool twoPort = t.lastFields == kMaxFields;
  for (auto& v : t.col) {
    auto d = [&](int k) { return static_cast<double>(v[static_cast<size_t>(k)]); };
    // File order S11, S21, S12, S22.
    const double s21Re = twoPort ? d(2) : 0, s21Im = twoPort ? d(3) : 0;
    const double s12Re = twoPort ? d(4) : 0, s12Im = twoPort ? d(5) : 0;
    const double s22Re = twoPort ? d(6) : 0, s22Im = twoPort ? d(7) : 0;
    double o[8];
    RenormaliseZ0(static_cast<float>(zref), 50, d(0), d(1), s12Re, s12Im, s21Re, s21Im, s22Re,
                  s22Im, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    v[0] = static_cast<float>(o[0]);
    v[1] = static_cast<float>(o[1]);
    if (!twoPort) continue;
    v[2] = static_cast<float>(o[4]);
    v[3] = static_cast<float>(o[5]);
    v[4] = static_cast<float>(o[2]);
    v[5] = static_cast<float>(o[3]);
    v[6] = static_cast<float>(o[6]);
    v[7] = static_cast<float>(o[7]);
  }
}

}  // namespace

void LoadNetwork(const std::string& path, int port, NetworkSpline& spline) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("The file " + path + " cannot be opened.");
  std::string line, record;
  bool found = false;
  while (GetLine(in, line))
    if (OptionRecord(line, record)) {
      found = true;
      break;
    }
  if (!found) Fail("The file ends before its option line (\"#\").");
  const Options o = ReadOptions(record);
  Table t = ReadData(in, o.unit);
  ToRealImaginary(t, o.format);
  RenormaliseTo50(t, o.zref);

  const int c = t.lastFields;
  const int columns = c == 8 ? 8 : (c == 4 || c == 6) ? 4 : 2;
  const int n = static_cast<int>(t.freq.size());
  if (n > spline.Capacity()) Fail("More than " + std::to_string(spline.Capacity()) + " data lines.");
  const SweepPlanState& plan = Plan();
  const int points = std::clamp<int>(plan.NumPoints, 1, kMaxPoints);
  std::vector<DeembedArray> out(static_cast<size_t>(columns));
  for (int j = 0; j < columns; ++j) {
    for (int i = 0; i < n; ++i) {
      spline.SplineX[static_cast<size_t>(i) + 1] = t.freq[static_cast<size_t>(i)];
      spline.SplineY[static_cast<size_t>(i) + 1] =
          t.col[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    spline.spline2(static_cast<int16_t>(n));
    DeembedArray& a = out[static_cast<size_t>(j)];
    for (int p = 1; p <= points; ++p)
      a[static_cast<size_t>(p) - 1] =
          spline.splint2(plan.FreqStart + plan.FreqStep * (p - 1), static_cast<int16_t>(n));
  }
  const int base = port == 0 ? fixture::kPort1 : fixture::kPort2;
  DeembedState& d = Deembedding();
  for (int j = 0; j < columns; ++j)
    std::copy_n(out[static_cast<size_t>(j)].begin(), points,
                d.FixtureNet[static_cast<size_t>(base + j)].begin());
}

}  // namespace fixturefile
