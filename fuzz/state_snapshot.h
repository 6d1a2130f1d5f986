#pragma once
// The program's whole calibration and state, as its own writers put it in
// a file: two equal snapshots mean nothing a file can carry has changed.
#include <exception>
#include <string>

#include "platform/textfile.h"
#include "statefile/calstatusfile.h"

namespace kxfuzz {

inline std::string StateSnapshot() {
  std::string s;
  try {
    rt::TextWriter cal;
    statefile::EmitCalFile(cal);
    s = cal.Bytes();
  } catch (const std::exception& e) {
    s = std::string("cal: ") + e.what();
  }
  try {
    rt::TextWriter status;
    statefile::EmitStatusFile(status);
    s += status.Bytes();
  } catch (const std::exception& e) {
    s += std::string("status: ") + e.what();
  }
  return s;
}

}  // namespace kxfuzz
