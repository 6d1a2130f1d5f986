#pragma once
// Boundary cases made from a row of a file kind's value table
// (state/filevalues.h), and the items of a file's line, for the tests that
// damage saved files value by value.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
#include "state/filecontrols.h"
#include "state/filevalues.h"

namespace filevaluecases {

namespace fv = filevalues;

// The items of a line, split at the commas outside quotes.
inline std::vector<std::string> Items(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}
inline std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (size_t k = 0; k < items.size(); ++k) s += (k ? "," : "") + items[k];
  return s;
}

// The lines with the value taken at `at` replaced by `text`; a passive
// standard's magnitude is its pair's, so the pair's other part is made 0.
// The caller has checked that the line holds the field.
inline std::vector<std::string> WithValue(std::vector<std::string> lines, const fv::Taken& at,
                                          const fv::Rule& rule, const std::string& text) {
  std::string& line = lines.at(static_cast<size_t>(at.line - 1));
  auto items = Items(line);
  items.at(static_cast<size_t>(at.field)) = text;
  if (rule.relations & fv::kPassive)
    items.at(static_cast<size_t>(at.field % 2 ? at.field + 1 : at.field - 1)) = "0";
  line = Joined(items);
  return lines;
}

// A file's CR LF lines, and back.
inline std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
inline std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  std::string s;
  s.reserve(size);
  for (const std::string& l : lines) s.append(l).append("\r\n");
  return s;
}


struct Mutation {
  std::string text;  // the item as the file holds it
  bool namesItem;    // the refusal names the row's item (a value of the right form)
};

// What "just outside" means for the row: a whole unit for integers, a
// hundredth of the range's larger bound for the rest.
inline double Outside(const fv::Rule& r) {
  if (r.form == fv::Form::Integer || r.form == fv::Form::Long || r.form == fv::Form::Box) return 1;
  return std::max(std::abs(r.lo), std::abs(r.hi)) * 0.01;
}
inline std::string Number(double v, double fileScale) { return rt::CStr(v / fileScale); }

inline bool Inside(const fv::Rule& r, double v) { return fv::NumberProblem(r, v).empty(); }

// The boundary cases of a row, each outside what it takes.
inline std::vector<Mutation> Mutations(const fv::Rule& r) {
  std::vector<Mutation> out;
  // Table frequencies and band edges are rows in Hz that the file holds in MHz.
  const double scale =
      r.item == std::string_view("table frequency") || r.item == std::string_view("band edge") ? 1e6 : 1;
  switch (r.form) {
    case fv::Form::Flag:
      out.push_back({"\"maybe\"", false});
      out.push_back({"\"\"", false});
      break;
    case fv::Form::Word:
      for (const char* w : {"\"\"", "\"nonsense\"", "1E+308", "\"S11 \""}) {
        const std::string bare = std::string(w).substr(w[0] == '"' ? 1 : 0,
                                                       std::string(w).size() - (w[0] == '"' ? 2 : 0));
        if (fv::WordProblem(r, bare).empty()) continue;
        out.push_back({w, true});
      }
      break;
    case fv::Form::Text:
      out.push_back({'"' + std::string(kTextBoxChars + 1, 't') + '"', false});
      break;
    case fv::Form::Name:
      for (const char* n : {"\"D:evilkit\"", "\"C:\"", "\"../x\"", "\"..\""}) out.push_back({n, true});
      break;
    default: {
      if (r.relations & fv::kClamped) {
        // A number is held to the range, as specified; what is no number
        // has no place in it.
        out.push_back({"NaN", false});
        out.push_back({"\"x\"", false});
        break;
      }
      std::vector<double> numbers = {r.lo - Outside(r), r.hi + Outside(r), 0, -1, 1e308, -1e308};
      if (r.relations & fv::kTriggerModes) numbers.push_back(3);
      if (r.relations & fv::kUnits) numbers.push_back(7);
      if (r.relations & fv::kOleColour) numbers.push_back(-99999999);
      for (double v : numbers) {
        if (Inside(r, v)) continue;
        // A Single beyond its range and a 16-bit integer beyond its are the
        // runtime's overflow, which names line, not item.
        const bool fits = (r.form != fv::Form::Integer || std::abs(v) <= 32767) &&
                          (r.form != fv::Form::Long || std::abs(v) <= 2147483647.0) &&
                          (r.form != fv::Form::Single || std::abs(v) <= 3.4e38);
        out.push_back({Number(v, scale), fits});
      }
      // A number the format cannot hold, nothing, and a word.
      out.push_back({"NaN", false});
      if (!Inside(r, 0)) out.push_back({"", false});
      out.push_back({"\"x\"", false});
    }
  }
  return out;
}

// Values a row takes, at its edges and beside what it is checked against:
// each is one the reader must take or refuse with its reason, never one it
// takes into a state the windows cannot hold.
inline std::vector<std::string> InsideTexts(const fv::Rule& r, double top) {
  auto q = [](const std::string& s) { return '"' + s + '"'; };
  std::vector<std::string> out;
  switch (r.form) {
    case fv::Form::Flag:
      return {q("True"), q("False")};
    case fv::Form::Word:
      for (std::string_view w : fv::Words(r)) out.push_back(q(std::string(w)));
      return out;
    case fv::Form::Text:
      return {q(""), q(std::string(kTextBoxChars, 't'))};
    case fv::Form::Name:
      return {q("Edge kit")};
    default:
      break;
  }
  const double scale = r.item == std::string_view("table frequency") ? 1e6 : 1;
  std::vector<double> v;
  if (r.relations & fv::kUnits) {
    v = {1e3, 1e6, 1e9};
  } else if (r.relations & fv::kTriggerModes) {
    v = {0, 1, 2, 4};
  } else if (r.relations & fv::kOleColour) {
    v = {0, 0xFFFFFF, -2147483648.0, -2147483648.0 + 0x18};
  } else {
    const double hi = (r.relations & fv::kAtMostTop) ? std::min(r.hi, top) : r.hi;
    v = {r.lo, hi};
    if (r.form == fv::Form::Integer || r.form == fv::Form::Long || r.form == fv::Form::Box) {
      v.push_back(r.lo + 1);
      v.push_back(hi - 1);
    } else {
      // The smallest steps inside, and the values nearest 0 a divisor or
      // scale may hold.
      v.push_back(r.lo + (hi - r.lo) * 1e-6);
      v.push_back(hi - (hi - r.lo) * 1e-6);
      if (r.relations & (fv::kDivisor | fv::kNotZero)) v.push_back(1e-12);
    }
    if (r.relations & fv::kClamped) {  // held to the range as read
      v.push_back(r.lo / 2);
      v.push_back(r.hi * 20);
    }
  }
  for (double x : v) {
    if (!(r.relations & fv::kClamped) && !filevaluecases::Inside(r, x)) continue;
    out.push_back(rt::CStr(x / scale));
  }
  return out;
}

// A plan of n points at the edges of the instrument's range, as start,
// stop and step texts: the smallest grid at the bottom and at the top, and
// the widest of whole megahertz steps.
inline std::vector<std::array<std::string, 3>> GridEdges(int n, double top) {
  const double low = 300000, k = n - 1;
  const double wide = std::floor((top - low) / k / 1e6) * 1e6;
  auto s = [](double v) { return rt::CStr(v); };
  return {{s(low), s(low + k), s(1)}, {s(top - k), s(top), s(1)}, {s(low), s(low + k * wide), s(wide)}};
}

}  // namespace filevaluecases
