#pragma once
// BASIC runtime conventions: rounding, Val, Str, Format, CBool and the
// Windows-1252 text of the program's files.
//
// Every conversion here is locale-independent: a period is the decimal
// separator whatever the user's settings, so files and texts come out
// byte-identical on every machine.
#include <concepts>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// --- Rounding ---------------------------------------------------------------

// To Integer (16 bit) / Long (32 bit), halves to even; error 6 (overflow)
// when the rounded value does not fit.
int16_t CInt(double x);
int32_t CLng(double x);
// To Single; error 6 when the value is beyond the Single range.
float CSng(double x);
// A number typed into a box, as a Single its window then holds to its own
// range: beyond the Single range it is the largest Single of its sign, so
// the window's clamp or refusal answers it rather than an overflow.
inline float HeldSingle(double x) {
  constexpr double top = 3.4028234663852886e38;
  return static_cast<float>(x > top ? top : x < -top ? -top : x);
}
// Rounds to `digits` decimals, halves to even (2.5 -> 2, 0.125 at 2 -> 0.12:
// the decision is taken on the binary value scaled by 10^digits). Negative
// digits are error 5.
double Round(double x, int digits = 0);
double Int(double x);  // floor: Int(-2.5) = -3
double Fix(double x);  // towards zero: Fix(-2.5) = -2

// --- Numbers from text ------------------------------------------------------

// The number at the start of the text: blanks, tabs and line feeds are skipped
// anywhere, "&H"/"&O" give hex/octal (a value up to &HFFFF is a 16-bit
// Integer, so "&HFFFF" is -1; up to &HFFFFFFFF a 32-bit Long), an exponent may
// use E or D, and the first character that cannot continue the number ends it.
// No leading number gives 0. Error 6 when the number exceeds the Double range.
double Val(std::string_view text);

// The whole text as one number, as an item read by Input # must be ("-.5",
// "1E-05", "&H10"); nullopt when it is not a number. Error 6 on overflow.
std::optional<double> ParseNumber(std::string_view text);

// --- Numbers to text --------------------------------------------------------

// Str: a blank stands for the sign of a non-negative number, no zero before
// the decimal point (" .5", "-.25"), 15 significant digits for a Double and
// 7 for a Single, trailing zeros dropped, exponent form ("1E+15", "1.5E-07")
// from 1E15 (Single: 1E7) upwards and below 1E-4. Error 6 for a value that
// is not finite.
std::string Str(double x);
std::string Str(float x);
// Str with as many more digits (up to 17 for a Double, 9 for a Single) as
// reading the text back to the same value needs; Str's own text when it
// already does. For files whose numbers must come back bit for bit.
std::string StrRoundTrip(double x);
std::string StrRoundTrip(float x);
std::string StrInteger(long long x);
template <std::integral T>
requires(!std::same_as<T, bool>) std::string Str(T x) {
  return StrInteger(static_cast<long long>(x));
}

// CStr: Str without the blank of a non-negative number.
std::string CStr(double x);
std::string CStr(float x);
// CStr appended to `out`, so that long answers are built in one buffer.
void AppendCStr(std::string& out, double x);
void AppendCStr(std::string& out, float x);
std::string CStrInteger(long long x);
template <std::integral T>
requires(!std::same_as<T, bool>) std::string CStr(T x) {
  return CStrInteger(static_cast<long long>(x));
}

// The Format function's numeric patterns: "0" (digit always shown), "#"
// (digit shown when significant), ".", "," (grouping between placeholders;
// before the decimal point it divides by 1000), "%", "E+"/"E-"/"e+"/"e-"
// with exponent placeholders, literal characters, "\x" and "quoted text",
// and up to three sections "positive;negative;zero". Rounding is half away
// from zero on the value's 15-digit decimal form. With one section a negative
// value gets "-" in front, even when it rounds to zero (-0.001 with "0.00"
// gives "-0.00"). An empty pattern gives CStr. Error 6 for a value that is
// not finite.
std::string Format(double value, std::string_view pattern);

// --- Booleans ---------------------------------------------------------------

// "True"/"False" in any case, "#TRUE#"/"#FALSE#", or a number (0 is False,
// any other True); surrounding blanks are ignored. Anything else is error 13.
bool CBool(std::string_view text);
// "True" / "False", as Booleans are written in the program's files.
const char* BoolText(bool value);

// --- Windows-1252 -----------------------------------------------------------

// UTF-8 to Windows-1252; characters (and malformed bytes) without a
// Windows-1252 code become '?'.
std::string ToCp1252(std::string_view utf8);
// Windows-1252 to UTF-8. The five unassigned codes map to the C1 controls of
// the same value, so that any file survives a read and rewrite.
std::string FromCp1252(std::string_view bytes);

// The program holds its texts as UTF-8; Windows-1252 is only the code of its
// files' contents. These keep texts that leave the program whole.
bool IsUtf8(std::string_view text);
// True when every character of the UTF-8 text has a Windows-1252 code, so it
// can be written into a file's contents and read back unchanged.
bool FitsCp1252(std::string_view utf8);
// Valid UTF-8 sequences as they are; any other byte read as Windows-1252
// (the code an older file or device would have used), so the result is valid
// UTF-8 and no byte is dropped.
std::string Utf8Repaired(std::string_view text);
// At most maxBytes of the UTF-8 text, cut before a character, never inside one.
std::string_view Utf8Prefix(std::string_view utf8, size_t maxBytes);

// UCase: ASCII letters to upper case, other bytes as they are.
std::string UCase(std::string_view text);

// --- Date and time ----------------------------------------------------------

// Now as the system writes it, in the user's locale (LC_TIME): the short date
// (the log file, the user label, the Touchstone header), the time, and the
// general date, the two joined by a blank (the result files).
std::string DateText();
std::string TimeText();
std::string DateTimeText();
// The short date in the locale's order with the year in four digits (the
// first line of the mixer windows' reports).
std::string FullYearDateText();

// Holds "now" at a fixed local time on this thread while it lives, so that
// tests know the texts above.
class FixedNowScope {
 public:
  explicit FixedNowScope(const std::tm& local);
  ~FixedNowScope();
  FixedNowScope(const FixedNowScope&) = delete;
  FixedNowScope& operator=(const FixedNowScope&) = delete;

 private:
  std::optional<std::tm> previous_;
};

}  // namespace rt
