/*
 * Raises the runtime errors for the inline arithmetic of complex.h; no call returns, so outputs
 * assigned after a failed check stay unwritten.
 */
#include "rfmath/complex.h"

#include "platform/rterror.h"

namespace rfmath::detail {

void RaiseArithmetic(bool nanInput) { rt::Raise(nanInput ? rt::ErrInvalidCall : rt::ErrOverflow); }
void RaiseInvalidCall() { rt::Raise(rt::ErrInvalidCall); }
void RaiseDivByZero() { rt::Raise(rt::ErrDivByZero); }
void RaiseSubscript() { rt::Raise(rt::ErrSubscript); }

}  // namespace rfmath::detail
