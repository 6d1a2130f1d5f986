#pragma once
// Run-time errors raised to the caller, numbered as the BASIC runtime numbers
// them, so that handlers and messages can tell an overflow from a subscript
// error as the program's own texts do.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

enum ErrorNumber : int {
  ErrInvalidCall = 5,    // "Invalid procedure call or argument"
  ErrOverflow = 6,       // "Overflow"
  ErrSubscript = 9,      // "Subscript out of range"
  ErrDivByZero = 11,     // "Division by zero"
  ErrTypeMismatch = 13,  // "Type mismatch"
  ErrBadFileMode = 54,   // "Bad file mode"
  ErrPastEnd = 62,       // "Input past end of file"
  ErrFileNotFound = 53,  // "File not found"
  ErrPathAccess = 75,    // "Path/File access error"
};

class Error : public std::runtime_error {
 public:
  Error(int number, std::string source, const std::string& description)
      : std::runtime_error(description), number_(number), source_(std::move(source)) {}
  int Number() const { return number_; }
  const std::string& Source() const { return source_; }
  std::string Description() const { return what(); }

 private:
  int number_;
  std::string source_;
};

// The runtime's own description of an error number ("Overflow", ...).
const char* ErrorText(int number);

// A piece of a file's content as an error message may quote it: control
// characters (a binary file's bytes, line ends) become "?", and a long piece
// is cut to `max` characters followed by "...".
std::string Excerpt(std::string_view raw, std::size_t max = 40);

// A message that adds `detail` to the system's own text, one blank between
// them (none when either is empty).
std::string WithDetail(std::string_view text, std::string_view detail);

[[noreturn]] inline void Raise(int number, const std::string& source = {},
                               const std::string& description = {}) {
  throw Error(number, source, description.empty() ? ErrorText(number) : description);
}

}  // namespace rt
