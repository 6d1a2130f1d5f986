#pragma once
// The runtime error number a call raises, 0 when it returns normally.
#include <functional>

#include "platform/rterror.h"

inline int RaisedNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const rt::Error& e) {
    return e.Number();
  }
  return 0;
}
