#include "platform/rterror.h"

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

}  // namespace rt
