/*
 * Turns numbers into text and back by BASIC's rules, rounds them, and converts text between UTF-8
 * and Windows-1252. Numbers going out pass through ToDigits, which yields decimal digits and a
 * power of ten; AppendGeneralText lays these out for Str and CStr, Render for Format. Numbers
 * coming in pass through ScanNumber, leniently for Val and strictly for ParseNumber, and
 * StrRoundTrip joins both directions by reading its own text back. Failures leave as rt::Error
 * through Raise. The table of parsed patterns and the fixed time used by the date texts are kept
 * per thread, so neither needs a lock.
 */
#include "platform/runtime.h"

#include <langinfo.h>

#include <cctype>
#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/kepttable.h"
#include "platform/rterror.h"

namespace rt {
namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a magnitude: d[0] d[1] ... d[n-1] with the decimal point
// after d[0], times 10^exp10. Trailing zeros removed; zero is "0" x 10^0.
struct Digits {
  char d[40];
  int n;
  int exp10;
};

// Expects a finite, non-negative value; callers take off the sign and refuse infinities first.
// 1234.5 at 7 digits is printed as "1.234500e+03", which gives d = "12345", n = 5, exp10 = 3.
// Rounding happens here, so a carry already shows in exp10 when a caller chooses its layout.
template <typename F>
Digits ToDigits(F a, int significant) {
  Digits out{};
  if (a == 0) {
    out.d[0] = '0';
    out.n = 1;
    out.exp10 = 0;
    return out;
  }
  // to_chars is locale-independent and rounds the exact binary value.
  char buf[64];
  auto res =
      std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, significant - 1);
  const char* p = buf;
  const char* end = res.ptr;
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') out.d[n++] = *p;
  int e = 0;
  if (p < end) {
    ++p;  // 'e'
    bool negExp = *p == '-';
    ++p;  // sign, always present
    for (; p < end; ++p) e = e * 10 + (*p - '0');
    if (negExp) e = -e;
  }
  while (n > 1 && out.d[n - 1] == '0') --n;
  out.n = n;
  out.exp10 = e;
  return out;
}

double RoundHalfEven(double x) {
  double f = std::floor(x);
  double diff = x - f;  // exact: x and f share the binade below 2^52
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// ---------------------------------------------------------------------------
// Number scanning shared by Val (lenient) and ParseNumber (whole text).

bool IsValBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Returns -1 both for a character that is no digit and for one too large for the radix, so "&O18"
// stops before the 8 and reads as 1.
int DigitValue(char c, int radix) {
  int v;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else
    return -1;
  return v < radix ? v : -1;
}

// end stays at 0 until a digit has been used, and it never counts blanks after the last digit.
// ParseNumber relies on this to tell whether the whole text was a number.
struct ScanResult {
  bool hasNumber = false;  // at least one digit
  size_t end = 0;          // index after the last character used
  double value = 0;
};

// The width follows from the value, not from how many digits were written: &H8000 is -32768 and
// &H10000 is 65536, while &HFFFFFFFF wraps to -1. The caller must already have limited v to 32
// bits.
double FromRadixValue(uint64_t v) {
  // The BASIC rule: up to 16 bits the digits are an Integer, up to 32 a Long.
  if (v <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// The largest Double written with 15 significant digits, as Str and Write #
// write it, is "1.79769313486232E+308": above the largest Double by its
// rounding. Such a text, anything below 0.1797693134862325e309 (half a unit
// of the 15th digit above), stands for the largest Double, so that whatever
// the writers write reads back. sig: the digits from the first non-zero one;
// the value is 0.sig x 10^magnitude.
bool WrittenTopOfRange(std::string_view sig, long magnitude) {
  constexpr std::string_view kLimit = "1797693134862325";
  if (magnitude != 309) return false;
  // Compares digit by digit as if the shorter text were padded with zeros. For "179769313486232"
  // the first 15 digits agree and the padded 0 is below the limit's final 5, so the text is
  // accepted.
  for (size_t k = 0; k < std::max(sig.size(), kLimit.size()); ++k) {
    const char a = k < sig.size() ? sig[k] : '0';
    const char b = k < kLimit.size() ? kLimit[k] : '0';
    if (a != b) return a < b;
  }
  return false;  // the limit itself rounds beyond
}

// Reads one number from the start of s and reports how far it got instead of failing on what
// follows. skipBlanks is Val's mode and allows blanks between any two characters; without it a
// blank ends the number. Only a value out of range raises; a text without digits returns hasNumber
// false and value 0.
ScanResult ScanNumber(std::string_view s, bool skipBlanks) {
  ScanResult r;
  size_t i = 0;
  auto skip = [&] {
    if (skipBlanks)
      while (i < s.size() && IsValBlank(s[i])) ++i;
  };
  skip();
  if (i < s.size() && s[i] == '&') {
    ++i;
    skip();
    if (i >= s.size()) return r;
    int radix = 0;
    if (s[i] == 'H' || s[i] == 'h') radix = 16;
    if (s[i] == 'O' || s[i] == 'o') radix = 8;
    if (radix == 0) return r;
    ++i;
    uint64_t v = 0;
    for (;;) {
      skip();
      if (i >= s.size()) break;
      int d = DigitValue(s[i], radix);
      if (d < 0) break;
      v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
      // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
      // the 64-bit arithmetic cannot wrap, however many digits follow. Leading zeros do no harm.
      if (v > 0xFFFFFFFFu) Raise(ErrOverflow);
      r.hasNumber = true;
      ++i;
      r.end = i;
    }
    r.value = FromRadixValue(v);
    return r;
  }

  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // The mantissa digits without the point, and where the point stood.
  std::string digits;
  // -1 means no point seen yet; a second point ends the number, so "1.2.3" reads as 1.2. For ".5"
  // this becomes 0, and for "12" it is set to 2 after the loop.
  int pointAt = -1;
  for (;;) {
    skip();
    if (i >= s.size()) break;
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && pointAt < 0) {
      pointAt = static_cast<int>(digits.size());
    } else {
      break;
    }
    ++i;
    // A sign or point alone does not move end, but a point after a digit does, so "5." is a
    // complete number while "-." is none.
    if (!digits.empty()) r.end = i;
  }
  if (digits.empty()) return r;
  r.hasNumber = true;
  if (pointAt < 0) pointAt = static_cast<int>(digits.size());

  // Exponent: E or D, optional sign, at least one digit; otherwise it is not
  // part of the number.
  long exponent = 0;
  {
    // The exponent is read with its own index, since an E without digits must not be consumed:
    // "1E+" leaves end after the 1, so Val gives 1 and ParseNumber refuses the text.
    size_t j = i;
    if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
      ++j;
      auto skipJ = [&] {
        if (skipBlanks)
          while (j < s.size() && IsValBlank(s[j])) ++j;
      };
      skipJ();
      bool negExp = false;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
        negExp = s[j] == '-';
        ++j;
      }
      bool any = false;
      for (;;) {
        skipJ();
        if (j >= s.size() || s[j] < '0' || s[j] > '9') break;
        // Further digits are still consumed but no longer counted once the exponent is this large.
        // That keeps it within a long, and the value is far out of range by then unless the
        // mantissa is zero.
        if (exponent < 100000000) exponent = exponent * 10 + (s[j] - '0');
        any = true;
        ++j;
        r.end = j;
      }
      if (any) {
        if (negExp) exponent = -exponent;
        i = j;
      } else {
        exponent = 0;
      }
    }
  }

  // Position of the first significant digit, for telling overflow from
  // underflow when the conversion is out of range.
  size_t firstNonZero = digits.find_first_not_of('0');
  // A zero mantissa is settled before the conversion, so "0E999" is 0 and not an overflow, and the
  // code below may rely on a non-zero digit.
  if (firstNonZero == std::string::npos) {
    r.value = 0.0;
    return r;
  }
  const size_t point = static_cast<size_t>(pointAt);
  // The number is rebuilt in the one form from_chars takes: no blanks, no plus sign, and E
  // whatever letter was typed. ".5D3" becomes "0.5e3", and "12" becomes "12.e0".
  std::string text;
  text.reserve(digits.size() + 16);
  if (point == 0) text.push_back('0');
  text.append(digits, 0, point);
  text.push_back('.');
  text.append(digits, point, std::string::npos);
  text.push_back('e');
  text.append(std::to_string(exponent));
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range || std::isinf(v)) {
    // The power of ten when the value is written as 0.ddd with a non-zero first digit. "1E-400"
    // gives 1 - 0 - 400 = -399 and becomes 0; "0.001E400" gives 1 - 3 + 400 = 398 and is an
    // overflow. The sign is enough to decide, because only values far from 1 get here.
    long magnitude = static_cast<long>(pointAt) - static_cast<long>(firstNonZero) + exponent;
    if (magnitude <= 0) {
      v = 0.0;  // below the smallest Double
    } else if (WrittenTopOfRange(std::string_view(digits).substr(firstNonZero), magnitude)) {
      v = std::numeric_limits<double>::max();
    } else {
      Raise(ErrOverflow);
    }
  } else if (res.ec != std::errc()) {
    v = 0.0;
  }
  // A zero never takes the minus sign, so neither "-0" nor a negative underflow produces a
  // negative zero.
  r.value = negative && v != 0.0 ? -v : v;
  return r;
}

// ---------------------------------------------------------------------------
// Str / CStr

void AppendExponent(std::string& out, int e) {
  // The exponent has at least two digits, as in "E-05", and takes a third when it needs one, as in
  // "E+308".
  out += 'E';
  out += e < 0 ? '-' : '+';
  int a = e < 0 ? -e : e;
  if (a < 10) out += '0';
  out += std::to_string(a);
}

// Lays out digits that are already rounded, so the choice of form follows the rounded value:
// 999999999999999.9 at 15 digits has become 1 x 10^15 and is written "1E+15". signBlank is what
// separates Str from CStr.
void AppendGeneralText(std::string& out, const Digits& dg, bool negative, int maxExp,
                       bool signBlank) {
  if (negative)
    out += '-';
  else if (signBlank)
    out += ' ';
  if (dg.n == 1 && dg.d[0] == '0') {
    out += '0';
    return;
  }
  int e = dg.exp10;
  if (e >= maxExp || e < -4) {
    out += dg.d[0];
    if (dg.n > 1) {
      out += '.';
      out.append(dg.d + 1, static_cast<size_t>(dg.n - 1));
    }
    AppendExponent(out, e);
  } else if (e >= 0) {
    // Positions beyond the stored digits are filled with zeros, because ToDigits removed the
    // trailing ones: 100 arrives as "1" with exponent 2.
    for (int k = 0; k <= e; ++k) out += k < dg.n ? dg.d[k] : '0';
    if (dg.n > e + 1) {
      out += '.';
      out.append(dg.d + e + 1, static_cast<size_t>(dg.n - e - 1));
    }
  } else {
    out += '.';
    // The exponent is between -4 and -1 here, so at most three zeros follow the point: 0.00025 has
    // exponent -4 and gives ".00025".
    out.append(static_cast<size_t>(-e - 1), '0');
    out.append(dg.d, static_cast<size_t>(dg.n));
  }
}

template <typename F>
void AppendStrOf(std::string& out, F x, int significant, int maxExp, bool signBlank) {
  if (!std::isfinite(x)) Raise(ErrOverflow);
  // Negative zero does not compare below zero, so it is written as plain 0 without a minus.
  bool negative = x < 0;
  AppendGeneralText(out, ToDigits(negative ? -x : x, significant), negative, maxExp, signBlank);
}

template <typename F>
std::string StrOf(F x, int significant, int maxExp, bool signBlank) {
  std::string out;
  AppendStrOf(out, x, significant, maxExp, signBlank);
  return out;
}

// ---------------------------------------------------------------------------
// Format

enum class Tok : unsigned char { Zero, Hash, Point, Literal, Percent, Exponent };

// text is a view into the pattern that was parsed, so that pattern must outlive the token.
struct Token {
  Tok kind;
  std::string_view text;  // Literal: the characters; Exponent: "E"/"e"
  bool expPlus = false;   // Exponent: "+" shows the sign of a positive exponent
};

struct Section {
  std::vector<Token> tokens;
  // The placeholders are kept by region besides being in tokens, since Render has to know how many
  // digits each region takes before it can emit the first one.
  std::vector<char> intPh, fracPh, expPh;  // '0' or '#', left to right
  bool hasPoint = false;
  bool scientific = false;
  bool grouping = false;
  int scale1000 = 0;  // commas right after the last integer placeholder
  int percents = 0;
  bool HasPlaceholders() const { return !intPh.empty() || !fracPh.empty(); }
};

// Splits a pattern at ';' outside quotes and escapes.
std::vector<std::string_view> SplitSections(std::string_view p) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\\') {
      // Steps over the escaped character, so "\;" does not split. Inside quotes a backslash has no
      // such effect.
      ++i;
    } else if (c == ';') {
      out.push_back(p.substr(start, i - start));
      start = i + 1;
      // Semicolons after the second are left in the third section, where ParseSection turns them
      // into literals.
      if (out.size() == 2) break;  // a third section runs to the end
    }
  }
  out.push_back(p.substr(start));
  return out;
}

// Works in two steps: the loop collects tokens and placeholders, and what the commas mean is
// decided afterwards. The region only moves forward, from integer to fraction to exponent, so a
// point met after the first one is a literal.
Section ParseSection(std::string_view p) {
  Section s;
  enum { Int, Frac, Exp } region = Int;
  std::vector<int> commasAfter;  // integer placeholders seen before each comma
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    switch (c) {
      case '0':
      case '#':
        s.tokens.push_back({c == '0' ? Tok::Zero : Tok::Hash, {}});
        (region == Int ? s.intPh : region == Frac ? s.fracPh : s.expPh).push_back(c);
        break;
      case '.':
        if (region == Int) {
          s.tokens.push_back({Tok::Point, {}});
          s.hasPoint = true;
          region = Frac;
        } else {
          s.tokens.push_back({Tok::Literal, p.substr(i, 1)});
        }
        break;
      case ',':
        if (region == Int)
          commasAfter.push_back(static_cast<int>(s.intPh.size()));
        else
          s.tokens.push_back({Tok::Literal, p.substr(i, 1)});
        break;
      case '%':
        s.tokens.push_back({Tok::Percent, p.substr(i, 1)});
        ++s.percents;
        break;
      case 'E':
      case 'e':
        // An E is an exponent only with a sign right after it and a digit placeholder before it;
        // otherwise it is an ordinary letter, as in a unit or a word. The sign is consumed
        // together with it.
        if (region != Exp && i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-') &&
            s.HasPlaceholders()) {
          s.tokens.push_back({Tok::Exponent, p.substr(i, 1), p[i + 1] == '+'});
          s.scientific = true;
          region = Exp;
          ++i;
        } else {
          s.tokens.push_back({Tok::Literal, p.substr(i, 1)});
        }
        break;
      case '\\':
        if (i + 1 < p.size()) {
          s.tokens.push_back({Tok::Literal, p.substr(i + 1, 1)});
          ++i;
        }
        break;
      case '"': {
        size_t close = p.find('"', i + 1);
        // A quote that is never closed takes the rest of the section as its text.
        if (close == std::string_view::npos) close = p.size();
        s.tokens.push_back({Tok::Literal, p.substr(i + 1, close - i - 1)});
        i = close;
        break;
      }
      default:
        s.tokens.push_back({Tok::Literal, p.substr(i, 1)});
        break;
    }
  }
  const int nInt = static_cast<int>(s.intPh.size());
  // A comma's meaning depends on the placeholders after it, so it can be judged only now. In
  // "#,##0,," the first comma stands after 1 of 4 placeholders and turns on grouping; the other
  // two stand after all 4 and each divides by 1000. A comma before the first placeholder does
  // nothing.
  for (int before : commasAfter) {
    if (before > 0 && before < nInt) s.grouping = true;
    if (before > 0 && before == nInt) ++s.scale1000;
  }
  if (s.scientific) s.scale1000 = 0;
  return s;
}

// Fewest digits an integer field shows: from the leftmost '0' onwards.
int MinDigits(const std::vector<char>& ph) {
  for (size_t k = 0; k < ph.size(); ++k)
    if (ph[k] == '0') return static_cast<int>(ph.size() - k);
  return 0;
}

// Adds one to a string of decimal digits; returns false when it carries out.
bool Increment(std::string& ds) {
  // Walks from the last digit while nines turn to zero: "199" becomes "200". "99" becomes "00" and
  // returns false, and the caller must then put the 1 in front.
  for (size_t k = ds.size(); k-- > 0;) {
    if (ds[k] != '9') {
      ++ds[k];
      return true;
    }
    ds[k] = '0';
  }
  return false;
}

// Emits the integer digits `digits` into the placeholders `ph`, the tokens
// being walked by the caller. Excess digits go with the leftmost placeholder.
struct IntEmitter {
  std::string digits;  // already padded to the minimum
  int nPh;
  bool grouping;
  // Writes the digits that belong to placeholder k. With "12345" under the four placeholders of
  // "#,##0" the shift is 1, so the first placeholder writes "12," and the others one digit each,
  // giving "12,345". With fewer digits than placeholders the shift is negative and the leftmost
  // ones write nothing.
  void EmitAt(int k, std::string& out) const {
    const int len = static_cast<int>(digits.size());
    const int shift = len - nPh;  // digit index of placeholder k is k + shift
    int from = k == 0 ? 0 : k + shift;
    int to = k + shift;
    for (int idx = from < 0 ? 0 : from; idx <= to; ++idx) {
      out += digits[static_cast<size_t>(idx)];
      int remaining = len - 1 - idx;
      if (grouping && remaining > 0 && remaining % 3 == 0) out += ',';
    }
  }
  // For a region without placeholders, which has no token to hang the digits on: under ".00" the
  // value 12.5 still shows its 12.
  void EmitAll(std::string& out) const {
    for (int idx = 0; idx < static_cast<int>(digits.size()); ++idx) {
      out += digits[static_cast<size_t>(idx)];
      int remaining = static_cast<int>(digits.size()) - 1 - idx;
      if (grouping && remaining > 0 && remaining % 3 == 0) out += ',';
    }
  }
};

// Only lengthens; a text already longer than minLen is never cut, so no leading digit is lost.
std::string PadLeft(std::string s, int minLen) {
  if (static_cast<int>(s.size()) < minLen) s.insert(0, static_cast<size_t>(minLen) - s.size(), '0');
  return s;
}

// Expects a as a magnitude; the sign comes only from minus, which is written even if the digits
// round to zero. All digits are worked out first, then the tokens are walked once to place them
// among the literals.
std::string Render(const Section& s, double a, bool minus) {
  for (int k = 0; k < s.percents; ++k) a *= 100.0;
  for (int k = 0; k < s.scale1000; ++k) a /= 1000.0;
  // Checked after the scaling, because a percent sign can push a finite value beyond the Double
  // range.
  if (!std::isfinite(a)) Raise(ErrOverflow);
  // Taking 15 digits first removes binary noise before the pattern's own rounding. 1.005 is stored
  // slightly below that value but becomes the digits "1005", so "0.00" gives 1.01 and not 1.00.
  const Digits dg = ToDigits(a, 15);
  const bool zero = dg.n == 1 && dg.d[0] == '0';
  const int nInt = static_cast<int>(s.intPh.size());
  const int nFrac = static_cast<int>(s.fracPh.size());

  std::string intDigits, fracDigits;
  int exponent = 0;
  if (s.scientific) {
    // The mantissa has as many integer digits as the pattern has '0'
    // placeholders before the point, at least one.
    int mantInt = 0;
    for (char c : s.intPh) mantInt += c == '0';
    if (mantInt == 0) mantInt = 1;
    const int total = mantInt + nFrac;
    std::string ds(dg.d, static_cast<size_t>(dg.n));
    int e = dg.exp10;
    // Digits beyond the mantissa are rounded half up. With "0.0E+00", 9999 keeps "99", the next 9
    // carries it to "00", and the 1 put in front with the last digit dropped gives "10" and a
    // raised exponent: "1.0E+04".
    if (static_cast<int>(ds.size()) > total) {
      bool up = ds[static_cast<size_t>(total)] >= '5';
      ds.resize(static_cast<size_t>(total));
      if (up && !Increment(ds)) {
        ds.insert(ds.begin(), '1');
        ds.pop_back();
        ++e;
      }
    }
    ds.resize(static_cast<size_t>(total), '0');
    intDigits = ds.substr(0, static_cast<size_t>(mantInt));
    fracDigits = ds.substr(static_cast<size_t>(mantInt));
    // Each mantissa digit before the point beyond the first lowers the exponent by one: 1234.5
    // under "00.0E+00" is "12.3E+02".
    exponent = zero ? 0 : e - (mantInt - 1);
    if (zero && MinDigits(s.intPh) == 0) intDigits.clear();
  } else {
    // Digits at the powers hi .. -nFrac, rounded half away from zero at the
    // last one shown.
    const int hi = dg.exp10 > 0 ? dg.exp10 : 0;
    auto digitAt = [&](int power) {
      int idx = dg.exp10 - power;
      return idx >= 0 && idx < dg.n ? dg.d[idx] : '0';
    };
    std::string ds;
    for (int power = hi; power >= -nFrac; --power) ds += digitAt(power);
    if (digitAt(-nFrac - 1) >= '5' && !Increment(ds)) ds.insert(ds.begin(), '1');
    // Measured from the right, so a digit gained by a carry goes to the integer part: 9.99 under
    // "0.0" has "99" carried to "100" and splits into "10" and "0".
    const size_t intLen = ds.size() - static_cast<size_t>(nFrac);
    intDigits = ds.substr(0, intLen);
    fracDigits = ds.substr(intLen);
    size_t nz = intDigits.find_first_not_of('0');
    // Leading zeros are dropped here and put back by PadLeft only as far as the pattern's '0'
    // placeholders ask, so 0.5 gives "0.5" under "0.0" but ".5" under "#.0".
    intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
  }

  // Trailing fraction digits under '#' that are zero are not shown.
  int fracShown = nFrac;
  while (fracShown > 0 && s.fracPh[static_cast<size_t>(fracShown - 1)] == '#' &&
         fracDigits[static_cast<size_t>(fracShown - 1)] == '0')
    --fracShown;

  IntEmitter ints{PadLeft(intDigits, MinDigits(s.intPh)), nInt, s.grouping};

  std::string expDigits;
  if (s.scientific) {
    expDigits = PadLeft(std::to_string(exponent < 0 ? -exponent : exponent), MinDigits(s.expPh));
  }
  IntEmitter exps{expDigits, static_cast<int>(s.expPh.size()), false};

  std::string out;
  if (minus) out += '-';
  int intK = 0, fracK = 0, expK = 0;
  bool intDone = nInt > 0;  // with no integer placeholders the digits go before the fraction
  enum { Int, Frac, Exp } region = Int;
  // Literals come out where the pattern has them, even between digits. Without any digit
  // placeholder or point the number itself is not shown, only the literals and a possible minus.
  for (const Token& t : s.tokens) {
    switch (t.kind) {
      case Tok::Zero:
      case Tok::Hash:
        if (region == Int) {
          ints.EmitAt(intK++, out);
        } else if (region == Frac) {
          if (!intDone) {
            ints.EmitAll(out);
            intDone = true;
          }
          if (fracK < fracShown) out += fracDigits[static_cast<size_t>(fracK)];
          ++fracK;
        } else {
          exps.EmitAt(expK++, out);
        }
        break;
      case Tok::Point:
        if (!intDone) {
          ints.EmitAll(out);
          intDone = true;
        }
        // The point is written whether or not a fraction digit follows, so 2 under "0.##" gives
        // "2.".
        out += '.';
        region = Frac;
        break;
      case Tok::Exponent:
        if (!intDone) {
          ints.EmitAll(out);
          intDone = true;
        }
        out += t.text;
        if (exponent < 0)
          out += '-';
        else if (t.expPlus)
          out += '+';
        // With no placeholder after the sign there is no later token to write the exponent, so it
        // is written here in full.
        if (s.expPh.empty()) exps.EmitAll(out);
        region = Exp;
        break;
      case Tok::Literal:
      case Tok::Percent:
        out += t.text;
        break;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Windows-1252: the codes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Does not check cp for surrogates or the upper limit; FromCp1252 passes only table entries and
// single byte values. 0x20AC becomes the three bytes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at s[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  // Bytes are read as unsigned, since a signed char of 0x80 or more would spoil the mask tests and
  // shifts. i must be below s.size(); cp is written only on success.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len;
  char32_t v, min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, v = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, v = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, v = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  // min refuses a character coded in more bytes than it needs, such as C0 80 for zero. Surrogates
  // and values above 0x10FFFF are refused as well, so each accepted character has exactly one
  // spelling.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

}  // namespace

// --- Rounding ---------------------------------------------------------------

int16_t CInt(double x) {
  // The range is tested after rounding, because rounding can leave or re-enter it: 32767.5 goes to
  // 32768 and overflows, while -32768.5 goes to -32768 and fits. The test is written as a negation
  // so that NaN fails it too.
  double r = RoundHalfEven(x);
  if (!(r >= -32768.0 && r <= 32767.0)) Raise(ErrOverflow);
  return static_cast<int16_t>(r);
}

int32_t CLng(double x) {
  double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) Raise(ErrOverflow);
  return static_cast<int32_t>(r);
}

float CSng(double x) {
  if (!std::isfinite(x)) Raise(ErrOverflow);
  float f = static_cast<float>(x);
  // A finite Double can still become infinite as a float, so the result needs its own test. Values
  // too small for a float pass quietly and become zero.
  if (std::isinf(f)) Raise(ErrOverflow);
  return f;
}

double Round(double x, int digits) {
  if (digits < 0) Raise(ErrInvalidCall);
  if (digits == 0) return RoundHalfEven(x);
  double scale = std::pow(10.0, digits);
  double y = x * scale;
  // Already whole at this scale (or too large to scale): nothing to round.
  if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) return x;
  return RoundHalfEven(y) / scale;
}

double Int(double x) { return std::floor(x); }
double Fix(double x) { return std::trunc(x); }

// --- Numbers from text ------------------------------------------------------

double Val(std::string_view text) { return ScanNumber(text, true).value; }

// Val's scanner with blanks not allowed, so callers must trim first. The end test refuses "12abc",
// "12 " and "1E", all of which Val would read as a number.
std::optional<double> ParseNumber(std::string_view text) {
  ScanResult r = ScanNumber(text, false);
  if (!r.hasNumber || r.end != text.size()) return std::nullopt;
  return r.value;
}

// --- Numbers to text --------------------------------------------------------

std::string Str(double x) { return StrOf(x, 15, 15, true); }
std::string Str(float x) { return StrOf(x, 7, 7, true); }

namespace {
// Adds one digit at a time until the text reads back as x. The sum 0.1 + 0.2 gives ".3" at 15 and
// 16 digits, which reads back as another value, and ".30000000000000004" at 17, which matches. If
// no length matches, the longest text is returned.
template <typename F>
std::string RoundTripOf(F x, int digits, int most) {
  std::string s;
  for (; digits <= most; ++digits) {
    s = StrOf(x, digits, sizeof(F) == 8 ? 15 : 7, true);  // Str's exponent rule
    // ParseNumber accepts no blank, so the one standing for the sign has to come off before
    // reading back.
    const std::string_view text = std::string_view(s).substr(s[0] == ' ' ? 1 : 0);
    if (const std::optional<double> v = ParseNumber(text); v && static_cast<F>(*v) == x) break;
  }
  return s;
}
}  // namespace

std::string StrRoundTrip(double x) { return RoundTripOf(x, 15, 17); }
std::string StrRoundTrip(float x) { return RoundTripOf(x, 7, 9); }
std::string CStr(double x) { return StrOf(x, 15, 15, false); }
std::string CStr(float x) { return StrOf(x, 7, 7, false); }
void AppendCStr(std::string& out, double x) { AppendStrOf(out, x, 15, 15, false); }
void AppendCStr(std::string& out, float x) { AppendStrOf(out, x, 7, 7, false); }

std::string StrInteger(long long x) {
  std::string s = std::to_string(x);
  if (x >= 0) s.insert(s.begin(), ' ');
  return s;
}
std::string CStrInteger(long long x) { return std::to_string(x); }

// A pattern's sections, parsed: the tokens refer into the entry's own copy
// of the pattern, so an entry stays where it is once made.
struct ParsedPattern {
  std::string pattern;
  // Only the first count entries belong to this pattern; SplitSections returns one to three.
  std::array<Section, 3> sections;
  std::array<bool, 3> empty{};
  std::size_t count = 0;
  // The clock value of the entry's last parse or use; 0 marks an entry that must not be matched.
  uint64_t used = 0;
};

// The captions format the same few patterns on every redraw: each is parsed
// once into a small table per thread, least recently used entry replaced.
const ParsedPattern& Parsed(std::string_view pattern) {
  constexpr std::size_t kPatterns = 16;
  thread_local std::vector<ParsedPattern> table;
  thread_local uint64_t clock = 0;
  if (const ParsedPattern* e = platform::FindKept(table, clock, [&](const ParsedPattern& p) {
        return p.used != 0 && p.pattern == pattern;
      }))
    return *e;
  ParsedPattern& e = platform::ClaimKept(table, kPatterns, clock);
  // If copying or parsing throws, the entry stays at 0 and the lookup passes over it, so
  // half-parsed sections are never used.
  e.used = 0;  // not an entry until parsed
  e.pattern.assign(pattern);
  // Splits the entry's own copy and not the argument, whose characters may be gone by the next
  // call while the tokens still point at them.
  const std::vector<std::string_view> sections = SplitSections(e.pattern);
  e.count = sections.size();
  for (std::size_t k = 0; k < e.count; ++k) {
    e.sections[k] = ParseSection(sections[k]);
    e.empty[k] = sections[k].empty();
  }
  e.used = ++clock;
  return e;
}

std::string Format(double value, std::string_view pattern) {
  if (!std::isfinite(value)) Raise(ErrOverflow);
  if (pattern.empty()) return CStr(value);
  const ParsedPattern& p = Parsed(pattern);
  // The first section serves whatever has no section of its own. -5 under "0;(0)" gives "(5)", but
  // under "0;" the second section is empty and the result is "-5". The choice looks at the value
  // before rounding, so 0.001 does not select the zero section.
  const Section* chosen = &p.sections[0];
  bool minus = value < 0;
  if (value < 0 && p.count >= 2 && !p.empty[1]) {
    chosen = &p.sections[1];  // the negative section shows its own sign
    minus = false;
  } else if (value == 0 && p.count >= 3 && !p.empty[2]) {
    chosen = &p.sections[2];
  }
  return Render(*chosen, std::fabs(value), minus);
}

// --- Booleans ---------------------------------------------------------------

bool CBool(std::string_view text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string_view::npos) Raise(ErrTypeMismatch);
  size_t e = text.find_last_not_of(" \t");
  std::string_view t = text.substr(b, e - b + 1);
  // Only the text is folded to upper case, so word must be given in capitals.
  auto equalsNoCase = [&](std::string_view word) {
    if (t.size() != word.size()) return false;
    for (size_t k = 0; k < t.size(); ++k) {
      char c = t[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[k]) return false;
    }
    return true;
  };
  if (equalsNoCase("TRUE") || equalsNoCase("#TRUE#")) return true;
  if (equalsNoCase("FALSE") || equalsNoCase("#FALSE#")) return false;
  // Reached only when no Boolean word matched. A number too large for a Double raises an overflow
  // here and not a type mismatch.
  std::optional<double> n = ParseNumber(t);
  if (!n) Raise(ErrTypeMismatch);
  return *n != 0.0;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

// --- Windows-1252 -----------------------------------------------------------

std::string ToCp1252(std::string_view utf8) {
  std::string out;
  // Each character or malformed byte gives exactly one output byte, so the result is never longer
  // than the input.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(utf8, i, &cp);
    if (len == 0) {
      out += '?';
      // Moves on by one byte only, so a valid character right after a broken one is still found.
      ++i;
      continue;
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else if (cp >= 0x80 && cp <= 0x9F) {
      // Only the unassigned codes stand for themselves.
      out += kCp1252High[cp - 0x80] == 0 ? static_cast<char>(cp) : '?';
    } else {
      char c = '?';
      // cp is above 0xFF here, so it cannot match the zeros that mark unassigned codes.
      for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp) c = static_cast<char>(0x80 + k);
      out += c;
    }
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Accepts what ToCp1252 can write without a substitute, so the two must change together. Malformed
// input gives false, an empty text true.
bool FitsCp1252(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, i, &cp);
    if (len == 0) return false;
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) continue;
    // U+0081 passes because its code is unassigned and stands for itself. U+0080 does not, since
    // that code belongs to another character.
    bool found = false;
    for (int k = 0; k < 32 && !found; ++k)
      found = kCp1252High[k] == cp || (kCp1252High[k] == 0 && cp == static_cast<char32_t>(0x80 + k));
    if (!found) return false;
  }
  return true;
}

std::string Utf8Repaired(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, &cp);
    if (len == 0) {
      // Converts one byte and tries again at the next. The bytes E9 74 are no valid sequence, so
      // E9 becomes C3 A9 and the letter 74 is kept as it is.
      out += FromCp1252(text.substr(i, 1));
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Returns a view into the caller's text, not a copy. The result can be empty when the first
// character alone is longer than maxBytes.
std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  size_t end = maxBytes;
  // Back over continuation bytes to the start of the character cut.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

std::string UCase(std::string_view text) {
  std::string u(text);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string FromCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b <= 0x9F && kCp1252High[b - 0x80] != 0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      // From 0xA0 the Windows-1252 code equals the Unicode code point. The unassigned codes also
      // come here, so 0x81 becomes U+0081, which ToCp1252 turns back into 0x81.
      AppendUtf8(out, b);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Date and time

namespace {

// Returns the thread's slot by reference, so FixedNowScope writes the same object that Now reads.
// An empty slot means the system clock is used.
std::optional<std::tm>& FixedNow() {
  thread_local std::optional<std::tm> fixed;
  return fixed;
}

std::string Now(const char* pattern) {
  std::tm local{};
  if (FixedNow()) {
    local = *FixedNow();
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &local);
  }
  char text[128];
  // strftime returns 0 when the text does not fit the buffer, and the result is then an empty
  // string.
  const size_t n = std::strftime(text, sizeof text, pattern, &local);
  return std::string(text, n);
}

}  // namespace

std::string DateText() { return Now("%x"); }
std::string TimeText() { return Now("%X"); }
std::string DateTimeText() { return Now("%x %X"); }
std::string FullYearDateText() {
  // Takes the locale's own date pattern and widens its year, so "%m/%d/%y" becomes "%m/%d/%Y". A
  // pattern without "%y" is used as it is.
  std::string pattern = nl_langinfo(D_FMT);
  for (size_t at = pattern.find("%y"); at != std::string::npos; at = pattern.find("%y", at + 2))
    pattern[at + 1] = 'Y';
  return Now(pattern.c_str());
}

// The previous value is saved before the slot is overwritten, so scopes can be nested. They must
// end in reverse order and on the thread that made them, since the destructor restores that
// thread's slot.
FixedNowScope::FixedNowScope(const std::tm& local) : previous_(FixedNow()) { FixedNow() = local; }
FixedNowScope::~FixedNowScope() { FixedNow() = previous_; }

}  // namespace rt
