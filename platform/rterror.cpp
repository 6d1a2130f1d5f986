/*
 * Words run-time errors: a fixed text for each known number, with helpers that make raw input
 * printable and join a detail to a text. The functions keep no state and return new strings or
 * literals.
 */
#include "platform/rterror.h"

#include <algorithm>

namespace rt {

const char* ErrorText(int number) {
  switch (number) {
    case ErrInvalidCall: return "Invalid procedure call or argument";
    case ErrOverflow: return "Overflow";
    case ErrSubscript: return "Subscript out of range";
    case ErrDivByZero: return "Division by zero";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrBadFileMode: return "Bad file mode";
    case ErrPastEnd: return "Input past end of file";
    case ErrFileNotFound: return "File not found";
    case ErrPathAccess: return "Path/File access error";
    case 429: return "ActiveX component can't create object";
    case 438: return "Object doesn't support this property or method";
    case 445: return "Object doesn't support this action";
    case 450: return "Wrong number of arguments or invalid property assignment";
    default: return "Application-defined or object-defined error";
  }
}

std::string Excerpt(std::string_view raw, std::size_t max) {
  std::string out;
  // The limit counts bytes of the input, and the dots come on top: "abcdef" with max 4 gives
  // "abcd...".
  const std::size_t n = std::min(raw.size(), max);
  out.reserve(n + 3);
  for (std::size_t i = 0; i < n; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative, count as below 0x20 and turn
    // UTF-8 letters into question marks.
    const auto c = static_cast<unsigned char>(raw[i]);
    out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (raw.size() > max) out += "...";
  return out;
}

std::string WithDetail(std::string_view text, std::string_view detail) {
  std::string out(text);
  // "Overflow" and "x" give "Overflow x"; an empty part adds no stray space.
  if (!out.empty() && !detail.empty() && out.back() != ' ') out += ' ';
  out += detail;
  return out;
}

}  // namespace rt
