/*
 * Turns the text of a Touchstone file into rows of re/im pairs, or into a description of why it
 * was refused. ReadTouchstoneFile fetches the bytes and ReadTouchstone runs a Parser over them,
 * which cuts the lines, finds the option line and then reads version 1 rows or version 2 sections;
 * both paths pass each row through Store. The option line must come before the data, since it sets
 * the frequency factor and value format that the rows are converted with. Problems travel as a
 * thrown Refusal, so a half-filled table never reaches the caller.
 */
#include "measfiles/touchstone.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/rterror.h"
#include "platform/textfile.h"
#include "platform/runtime.h"

namespace measfiles {

namespace {
// To single precision; a value beyond its range becomes an infinity, which
// the reader refuses (a plain conversion would be undefined).
float ToSingle(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  // A NaN fails both comparisons above and stays a NaN, which Store refuses too.
  return static_cast<float>(x);
}
}  // namespace

void MagDegToReIm(double magnitude, double angleDeg, double& re, float& im) {
  constexpr double pi = 3.1415927;
  // Beyond +-90 degrees the angle is taken from +-180 and the signs set to
  // match, which keeps the cosine's argument small.
  double a = angleDeg;
  double reSign = 1;
  // At 120 degrees a becomes 60 and the sign -1, so magnitude 1 gives re = -0.5 and im = 0.866.
  // The sine needs no sign of its own, because sin(180 - a) equals sin(a), and likewise for -180 -
  // a.
  if (a > 90) {
    a = 180 - a;
    reSign = -1;
  } else if (a < -90) {
    a = -180 - a;
    reSign = -1;
  }
  const double t = a * pi / 180;
  re = reSign * magnitude * std::cos(t);
  im = ToSingle(magnitude * std::sin(t));
}

void DbDegToReIm(double dB, double angleDeg, double& re, float& im) {
  constexpr double pi = 3.141593;
  // -20 dB gives 0.1. A very large dB value makes the power infinite, and Store then refuses the
  // row.
  const double m = std::pow(10.0, dB / 20);
  const double t = angleDeg * pi / 180;
  re = m * std::cos(t);
  im = ToSingle(m * std::sin(t));
}

namespace {

// The carriage return counts as blank, so lines ending in CR LF lose it when they are trimmed or
// split. A newline cannot occur here, as the lines were cut at it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Trailing blanks end in an empty run, which this test drops. The fields are views into the
    // line, not copies.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A refusal: unwinds to ReadTouchstone, which turns it into the description.
struct Refusal {
  std::string text;
};

// How a pair of data values is read: magnitude and degrees, dB and degrees, or real and imaginary.
enum class ValueFormat { MA, DB, RI };

// Keeps views into the caller's bytes, so these must outlive it. Run moves the table out, so a
// Parser serves for one call.
class Parser {
 public:
  Parser(std::string_view bytes, std::string name) : name_(std::move(name)) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t start = 0;
    // The <= lets the piece after the last newline through: "a" plus a newline gives two lines,
    // the second empty, and an empty file gives one empty line. Blank lines are kept so that index
    // + 1 remains the line number in messages.
    while (start <= bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view line = bytes.substr(start, end - start);
      if (const size_t bang = line.find('!'); bang != std::string_view::npos)
        line = line.substr(0, bang);
      lines_.push_back(line);
      start = end + 1;
    }
  }

  TouchstoneData Run() {
    // A picture or other binary file: said so, rather than quoting its bytes.
    for (const std::string_view line : lines_)
      for (const char ch : line) {
        // The cast keeps bytes from 0x80 up from comparing as negative where char is signed, so
        // accented letters pass. Text after "!" is already cut off and is not checked.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\f')
          throw Refusal{name_ + ": not a text file"};
      }
    size_t i = 0;
    // Before the option line everything is passed over (a title, notes a
    // program put there), but a keyword: a [Version] line starts a 2.x
    // file, and any other keyword there is out of its place.
    for (; i < lines_.size(); ++i) {
      const std::string_view t = Trim(lines_[i]);
      if (t.empty()) continue;
      if (t.front() == '#') break;
      if (t.front() != '[') continue;
      // ReadVersion changes both values tested here, so a second [Version] falls through to the
      // refusal below.
      if (data_.Version == 1 && !sawVersion_) {
        ReadVersion(i, t);
        continue;
      }
      Fail(i,
           "the option line (\"#\") must come before \"" + std::string(Fields(t).front()) + "\"");
    }
    if (i == lines_.size()) throw Refusal{name_ + ": no option line (\"#\") was found"};
    ReadOptionLine(i, Trim(lines_[i]));
    ++i;
    if (data_.Version == 1)
      ReadVersion1Rows(i);
    else
      ReadVersion2(i);
    return std::move(data_);
  }

 private:
  // Lines count from 0 inside the parser and from 1 in the message. As this never returns, code
  // after a failed check can rely on the check, as Number does when it reads *v.
  [[noreturn]] void Fail(size_t lineIndex, const std::string& what) const {
    throw Refusal{"Line " + std::to_string(lineIndex + 1) + " of " + name_ + ": " + rt::Excerpt(what, 160)};
  }

  double Number(size_t lineIndex, std::string_view token) const {
    std::optional<double> v;
    try {
      // The parse can fail in two ways: an rt::Error is reported as out of range, an empty result
      // as not a number.
      v = rt::ParseNumber(token);
    } catch (const rt::Error&) {
      Fail(lineIndex, "\"" + std::string(token) + "\" is out of range");
    }
    if (!v) Fail(lineIndex, "\"" + std::string(token) + "\" is not a number");
    return *v;
  }

  void ReadVersion(size_t i, std::string_view t) {
    const auto [key, arg] = Keyword(i, t);
    if (key != "VERSION") Fail(i, "\"[" + key + "]\" before the option line (\"#\")");
    const std::vector<std::string_view> f = Fields(arg);
    // The comparison is on the text, so "2" or "2.00" is refused. Both accepted versions are
    // stored as 2.
    if (f.size() != 1 || (f[0] != "2.0" && f[0] != "2.1"))
      Fail(i, "[Version] must be 2.0 or 2.1, not \"" + std::string(Trim(arg)) + "\"");
    data_.Version = 2;
    sawVersion_ = true;
  }

  // "[Name] argument": the name upper-cased, the rest of the line.
  std::pair<std::string, std::string_view> Keyword(size_t i, std::string_view t) const {
    const size_t close = t.find(']');
    if (close == std::string_view::npos) Fail(i, "\"" + std::string(t) + "\" has no closing \"]\"");
    std::string key = rt::UCase(Trim(t.substr(1, close - 1)));
    // "Number of  Ports" and "Number of Ports" name the same keyword.
    std::string squeezed;
    // A space is kept only after a character that is not a space, which shrinks each run to one.
    for (char c : key)
      if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    return {squeezed, t.substr(close + 1)};
  }

  void ReadOptionLine(size_t i, std::string_view t) {
    t.remove_prefix(1);  // "#"
    const std::vector<std::string_view> f = Fields(t);
    // The flags serve only to refuse a kind of token given twice. A missing token leaves factor_,
    // format_ or Reference at its initial value.
    bool unit = false, param = false, format = false, ref = false;
    for (size_t k = 0; k < f.size(); ++k) {
      const std::string u = rt::UCase(f[k]);
      auto once = [&](bool& seen, const char* what) {
        if (seen)
          Fail(i, std::string("the option line gives the ") + what + " twice (\"" +
                      std::string(f[k]) + "\")");
        seen = true;
      };
      if (u == "HZ" || u == "KHZ" || u == "MHZ" || u == "GHZ") {
        once(unit, "frequency unit");
        // Takes the file's unit to Hz: with MHZ, a field of 100 becomes 1e8 in Frequency.
        factor_ = u == "GHZ" ? 1e9 : u == "MHZ" ? 1e6 : u == "KHZ" ? 1e3 : 1;
      } else if (u == "S") {
        once(param, "parameter");
      } else if (u == "Y" || u == "Z" || u == "H" || u == "G") {
        Fail(i, "only S-parameters can be loaded, not \"" + std::string(f[k]) + "\"");
      } else if (u == "DB" || u == "MA" || u == "RI") {
        once(format, "data format");
        format_ = u == "DB" ? ValueFormat::DB : u == "MA" ? ValueFormat::MA : ValueFormat::RI;
      } else if (u == "R") {
        once(ref, "reference");
        // Stays empty when "R" is the last token or its number cannot be parsed, so these cases
        // share one message with zero and negative values.
        std::optional<double> z;
        if (k + 1 < f.size()) {
          try {
            z = rt::ParseNumber(f[k + 1]);
          } catch (const rt::Error&) {
          }
        }
        if (!z || !(*z > 0) || !std::isfinite(*z))
          Fail(i, "\"R\" must be followed by a positive reference impedance");
        // Both ports take this value; a version 2 [Reference] replaces it later.
        data_.Reference = {*z, *z};
        // Steps over the number, which would otherwise be refused as an unknown token.
        ++k;
      } else {
        Fail(i, "\"" + std::string(f[k]) + "\" is not an option line token");
      }
    }
  }

  // One frequency's values as re/im pairs, refused when they would not fit
  // the single-precision spline they are resampled through.
  void Store(size_t i, double f, const double* v, int count, std::array<double, 8>& out) {
    // Slots from count on stay 0, the mark of parameters the row lacks.
    out.fill(0);
    constexpr double kSingleMax = std::numeric_limits<float>::max();
    for (int p = 0; p < count; p += 2) {
      double re = v[p];
      double im = v[p + 1];
      float imSingle = 0;
      if (format_ == ValueFormat::MA) {
        MagDegToReIm(v[p], v[p + 1], re, imSingle);
        // The imaginary part is rounded to single precision on the way, while re stays a double.
        // RI values are stored as they were read.
        im = imSingle;
      } else if (format_ == ValueFormat::DB) {
        DbDegToReIm(v[p], v[p + 1], re, imSingle);
        im = imSingle;
      }
      // Written as a negated <= so that a NaN, which fails every comparison, is refused along with
      // the infinities from ToSingle.
      if (!(std::abs(re) <= kSingleMax && std::abs(im) <= kSingleMax))
        Fail(i, "a value is out of range");
      out[static_cast<size_t>(p)] = re;
      out[static_cast<size_t>(p) + 1] = im;
    }
    // Equal frequencies are refused as well as falling ones. The resampling in measload.cpp
    // depends on this order, since it takes the first and last rows as the limits of the range.
    if (!data_.FreqHz.empty() && !(f > data_.FreqHz.back()))
      Fail(i, "the frequency is not above the previous row's");
    if (data_.FreqHz.size() == kMaxTouchstoneRows)
      Fail(i, "more than " + std::to_string(kMaxTouchstoneRows) + " data rows");
    // The callers append to S before calling, so this push brings the two vectors back to equal
    // length. If a check above throws, S is one row longer, but the Refusal discards the whole
    // table.
    data_.FreqHz.push_back(f);
  }

  double Frequency(size_t i, std::string_view token) const {
    // Scaling comes before the checks, so 1e300 in GHz, finite as written, becomes infinite in Hz
    // and is refused. Zero is accepted.
    const double f = Number(i, token) * factor_;
    if (!std::isfinite(f)) Fail(i, "the frequency \"" + std::string(token) + "\" is out of range");
    if (f < 0) Fail(i, "the frequency \"" + std::string(token) + "\" is negative");
    return f;
  }

  // One line is one row here. The first row fixes the value count and the number of ports, and
  // firstRowLine is kept so that a later mismatch can name the line it disagrees with.
  void ReadVersion1Rows(size_t i) {
    size_t firstRowLine = 0;
    for (; i < lines_.size(); ++i) {
      const std::vector<std::string_view> f = Fields(lines_[i]);
      if (f.empty() || f[0].front() == '#') continue;
      // The frequency is not counted, so a line with a frequency alone has a count of 0 and is
      // refused.
      const int count = static_cast<int>(f.size()) - 1;
      const double freq = Frequency(i, f[0]);
      if (data_.FreqHz.empty()) {
        if (count != 2 && count != 4 && count != 6 && count != 8)
          Fail(i, "a data row holds 2, 4, 6 or 8 values, this one " + std::to_string(count));
        data_.ValuesPerRow = count;
        // Rows of 4 or 6 values count as two ports, with the absent parameters left at 0 by Store.
        data_.Ports = count == 2 ? 1 : 2;
        firstRowLine = i;
      } else if (count != data_.ValuesPerRow) {
        // The noise parameters of a two-port start again at or below the
        // last frequency, four values a row.
        if (data_.ValuesPerRow == 8 && count == 4 && freq <= data_.FreqHz.back()) {
          // After a last frequency of 18, the row "2 1.5 0.3 40 0.2" lands here: four values at a
          // lower frequency. Its fields must be numbers, but none is stored, and reading ends with
          // this row.
          for (size_t k = 1; k < f.size(); ++k) Number(i, f[k]);
          break;
        }
        Fail(i, "the row holds " + std::to_string(count) + " values where line " +
                    std::to_string(firstRowLine + 1) + " holds " +
                    std::to_string(data_.ValuesPerRow));
      }
      double v[8];
      // By now count is 2, 4, 6 or 8, so v cannot overrun.
      for (int k = 0; k < count; ++k) v[k] = Number(i, f[static_cast<size_t>(k) + 1]);
      data_.S.emplace_back();
      Store(i, freq, v, count, data_.S.back());
    }
    if (data_.FreqHz.empty()) throw Refusal{name_ + ": the file holds no data rows"};
  }

  // --- Version 2 ---------------------------------------------------------

  long Count(size_t i, std::string_view arg, const char* key, long lo, long hi) const {
    const std::vector<std::string_view> f = Fields(arg);
    std::optional<double> v;
    if (f.size() == 1) {
      try {
        v = rt::ParseNumber(f[0]);
      } catch (const rt::Error&) {
      }
    }
    // An empty v covers a missing argument, several fields and an unreadable number. The floor
    // test refuses 2.5 and a NaN and the bounds refuse infinities, so the cast below fits.
    if (!v || *v != std::floor(*v) || *v < lo || *v > hi)
      Fail(i, std::string("[") + key + "] must be a whole number from " + std::to_string(lo) +
                  " to " + std::to_string(hi) + ", not \"" + std::string(Trim(arg)) + "\"");
    return static_cast<long>(*v);
  }

  // Works as a state machine: keyword lines switch the state, and data lines go where inReference,
  // inNetwork or inNoise says. Network values form a stream that may wrap over lines; pending
  // collects them until perFrequency is reached, and finishFrequency makes them a row. Order
  // between keywords is enforced where a later step depends on it, and the totals are checked
  // after the loop.
  void ReadVersion2(size_t i) {
    long ports = 0, frequencies = 0, noiseFrequencies = 0;
    std::optional<bool> order1221;
    enum class Matrix { Full, Lower, Upper } matrix = Matrix::Full;
    std::vector<double> reference;
    size_t referenceLine = 0;
    bool inReference = false, inNetwork = false, inNoise = false, sawNoise = false;
    bool sawNetwork = false, sawEnd = false;
    std::vector<double> pending;  // the values of the frequency being read
    // Where the current frequency began, so that an error in a row wrapped over several lines
    // names its first line.
    size_t pendingLine = 0;
    size_t perFrequency = 0;

    // Runs when enough values have arrived, at the next keyword and after the loop. It does
    // nothing unless a [Reference] is open, and refuses too many values as well as too few.
    auto endReference = [&](size_t at) {
      if (inReference && reference.size() != static_cast<size_t>(ports))
        Fail(at, "[Reference] gives " + std::to_string(reference.size()) + " values for " +
                     std::to_string(ports) + " ports");
      inReference = false;
    };
    auto finishFrequency = [&]() {
      const size_t line = pendingLine;
      double v[8];
      if (ports == 1) {
        v[0] = pending[1];
        v[1] = pending[2];
      } else if (matrix == Matrix::Full) {
        // 21_12: S11 S21 S12 S22 as stored; 12_21: S11 S12 S21 S22.
        const int map[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const int swap[8] = {1, 2, 5, 6, 3, 4, 7, 8};
        // pending[0] is the frequency, so both maps start at 1. With 12_21 the real part of S21 is
        // the fifth value, so v[2] takes pending[5]. The order is known here, as [Network Data]
        // refuses a two-port without it.
        for (int k = 0; k < 8; ++k)
          v[k] = pending[static_cast<size_t>((*order1221 ? swap : map)[k])];
      } else {
        // Lower: S11; S21 S22. Upper: S11 S12; S22. The matrix is symmetric.
        const double s11r = pending[1], s11i = pending[2], xr = pending[3], xi = pending[4];
        const double s22r = pending[5], s22i = pending[6];
        // Both triangles list S11, the shared term and S22, so one layout serves for both, with
        // the shared pair copied to S21 and S12.
        const double tmp[8] = {s11r, s11i, xr, xi, xr, xi, s22r, s22i};
        for (int k = 0; k < 8; ++k) v[k] = tmp[k];
      }
      const double freq = pending[0];
      data_.S.emplace_back();
      Store(line, freq, v, ports == 1 ? 2 : 8, data_.S.back());
      // An empty pending makes the next field count as a new frequency.
      pending.clear();
    };

    for (; i < lines_.size() && !sawEnd; ++i) {
      const std::string_view t = Trim(lines_[i]);
      if (t.empty()) continue;
      if (t.front() == '[') {
        endReference(i);
        if (inNetwork && !pending.empty()) Fail(i, "the last frequency's data are incomplete");
        // Any keyword closes the data section, even one that only declares something; data lines
        // after it are refused unless it opens a section of its own.
        inNetwork = inNoise = false;
        const auto [key, arg] = Keyword(i, t);
        if (key == "NUMBER OF PORTS") {
          ports = Count(i, arg, "Number of Ports", 1, 2);
        } else if (key == "TWO-PORT DATA ORDER") {
          const std::string a = rt::UCase(Trim(arg));
          if (a != "12_21" && a != "21_12")
            Fail(i, "[Two-Port Data Order] must be 12_21 or 21_12, not \"" +
                        std::string(Trim(arg)) + "\"");
          order1221 = a == "12_21";
        } else if (key == "NUMBER OF FREQUENCIES") {
          frequencies = Count(i, arg, "Number of Frequencies", 1, kMaxTouchstoneRows);
        } else if (key == "NUMBER OF NOISE FREQUENCIES") {
          noiseFrequencies = Count(i, arg, "Number of Noise Frequencies", 1, 1000000);
        } else if (key == "REFERENCE") {
          if (ports == 0) Fail(i, "[Reference] before [Number of Ports]");
          inReference = true;
          referenceLine = i;
          for (std::string_view tok : Fields(arg)) reference.push_back(Number(i, tok));
          // The values may stand on the keyword's line or on the lines after it, so inReference
          // stays set until there is one for each port.
          if (reference.size() >= static_cast<size_t>(ports)) endReference(i);
        } else if (key == "MATRIX FORMAT") {
          const std::string a = rt::UCase(Trim(arg));
          if (a == "FULL")
            matrix = Matrix::Full;
          else if (a == "LOWER")
            matrix = Matrix::Lower;
          else if (a == "UPPER")
            matrix = Matrix::Upper;
          else
            Fail(i, "[Matrix Format] must be Full, Lower or Upper, not \"" +
                        std::string(Trim(arg)) + "\"");
        } else if (key == "MIXED-MODE ORDER") {
          Fail(i, "mixed-mode data cannot be loaded");
        } else if (key == "BEGIN INFORMATION") {
          // Advances the outer loop's index, so that nothing inside the block is taken as a
          // keyword or as data. A line in it that starts with "[" still needs its "]", since
          // Keyword examines it.
          while (++i < lines_.size()) {
            const std::string_view u = Trim(lines_[i]);
            if (!u.empty() && u.front() == '[' && Keyword(i, u).first == "END INFORMATION") break;
          }
          if (i == lines_.size()) throw Refusal{name_ + ": [Begin Information] has no end"};
        } else if (key == "NETWORK DATA") {
          if (sawNetwork) Fail(i, "a second [Network Data]");
          if (ports == 0) Fail(i, "[Network Data] before [Number of Ports]");
          if (frequencies == 0) Fail(i, "[Network Data] before [Number of Frequencies]");
          if (ports == 2 && !order1221) Fail(i, "[Two-Port Data Order] is missing");
          sawNetwork = inNetwork = true;
          // The frequency plus its pairs: 1 + 2 for one port, 1 + 8 for a full two-port and 1 + 6
          // for a triangle, where the shared term stands once.
          perFrequency = ports == 1 ? 3 : matrix == Matrix::Full ? 9 : 7;
        } else if (key == "NOISE DATA") {
          if (!sawNetwork) Fail(i, "[Noise Data] before [Network Data]");
          if (noiseFrequencies == 0) Fail(i, "[Noise Data] without [Number of Noise Frequencies]");
          sawNoise = inNoise = true;
        } else if (key == "END") {
          sawEnd = true;
        } else {
          // Quotes the name as the file wrote it, not the upper-cased key. Keyword has already
          // made sure that the "]" exists.
          Fail(i, "\"[" + std::string(Trim(t.substr(1, t.find(']') - 1))) +
                      "]\" is not a keyword of this reader");
        }
        continue;
      }
      if (t.front() == '#') continue;  // a later option line
      const std::vector<std::string_view> f = Fields(t);
      if (inReference) {
        for (std::string_view tok : f) reference.push_back(Number(i, tok));
        if (reference.size() >= static_cast<size_t>(ports)) endReference(i);
      } else if (inNetwork) {
        for (std::string_view tok : f) {
          if (pending.empty()) {
            pendingLine = i;
            // The first field of each group is the frequency, so it is scaled to Hz and must not
            // be negative.
            pending.push_back(Frequency(i, tok));
          } else {
            pending.push_back(Number(i, tok));
          }
          if (pending.size() == perFrequency) finishFrequency();
        }
      } else if (inNoise) {
        // Noise values must be numbers but are not kept.
        for (std::string_view tok : f) Number(i, tok);
      } else {
        Fail(i, "\"" + std::string(f.front()) + "\" stands outside [Network Data]");
      }
    }
    const size_t last = lines_.empty() ? 0 : lines_.size() - 1;
    // Catches a file that ends inside an incomplete [Reference].
    endReference(referenceLine);
    if (inNetwork && !pending.empty()) Fail(last, "the last frequency's data are incomplete");
    if (ports == 0) throw Refusal{name_ + ": [Number of Ports] is missing"};
    if (!sawNetwork) throw Refusal{name_ + ": [Network Data] is missing"};
    if (noiseFrequencies > 0 && !sawNoise)
      throw Refusal{name_ + ": [Noise Data] is declared but missing"};
    if (!sawEnd) throw Refusal{name_ + ": [End] is missing"};
    // Store adds one frequency per finished row, so this compares the declared count with the rows
    // actually read.
    if (static_cast<long>(data_.FreqHz.size()) != frequencies)
      throw Refusal{name_ + ": [Number of Frequencies] is " + std::to_string(frequencies) +
                    " but the data hold " + std::to_string(data_.FreqHz.size())};
    data_.Ports = static_cast<int>(ports);
    data_.ValuesPerRow = ports == 1 ? 2 : 8;
    if (!reference.empty()) {
      for (double z : reference)
        if (!(z > 0) || !std::isfinite(z))
          Fail(referenceLine, "[Reference] values must be positive");
      // With one port the single value fills both slots. The option line's R no longer counts once
      // [Reference] is given.
      data_.Reference = {reference[0], reference.back()};
    } else {
      data_.Reference[1] = data_.Reference[0];
    }
  }

  std::string name_;
  std::vector<std::string_view> lines_;
  TouchstoneData data_;
  // Holds when the option line names no unit: frequencies are then in GHz.
  double factor_ = 1e9;
  ValueFormat format_ = ValueFormat::MA;
  bool sawVersion_ = false;
};

}  // namespace

// Data is assigned only once Run has returned, so the result holds either a complete table or an
// Error text. Exceptions other than Refusal pass through to the caller.
TouchstoneRead ReadTouchstone(std::string_view bytes, const std::string& name) {
  TouchstoneRead r;
  try {
    r.Data = Parser(bytes, name).Run();
  } catch (const Refusal& e) {
    r.Error = e.text;
  }
  return r;
}

TouchstoneRead ReadTouchstoneFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::string name = path.filename().string();
  // With an error code the test does not throw for a path it cannot examine; it gives false, so a
  // missing file and a directory get the same answer.
  if (!std::filesystem::is_regular_file(path, ec)) {
    TouchstoneRead r;
    r.Error = std::string(rt::ErrorText(rt::ErrFileNotFound)) + ": " + path.string();
    return r;
  }
  std::string bytes;
  try {
    // 10001 points of four parameters are well under a megabyte a port pair.
    bytes = rt::ReadRegularFile(path, rt::kMaxTextFileBytes);
  } catch (const rt::Error&) {
    // Whatever its number, an rt::Error from the read is reported as a path access error.
    TouchstoneRead r;
    r.Error = std::string(rt::ErrorText(rt::ErrPathAccess)) + ": " + path.string();
    return r;
  }
  return ReadTouchstone(bytes, name);
}

}  // namespace measfiles
