#pragma once
// Run-time errors raised to the caller, numbered as the BASIC runtime numbers
// them, so that handlers and messages can tell an overflow from a subscript
// error the way the Parts describe.
#include <stdexcept>
#include <string>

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

[[noreturn]] inline void Raise(int number, const std::string& source = {},
                               const std::string& description = {}) {
  throw Error(number, source, description.empty() ? ErrorText(number) : description);
}

}  // namespace rt
