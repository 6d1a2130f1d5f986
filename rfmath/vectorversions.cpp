#include "rfmath/vectorversions.h"

namespace rfmath {

VectorUnit ProcessorVectorUnit() {
  static const VectorUnit unit = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    // The library's own table may not be filled yet when a static
    // initialiser gets here first. It counts a unit only where the system
    // saves its registers (XGETBV).
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return VectorUnit::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorUnit::Avx2;
#endif
    return VectorUnit::Baseline;
  }();
  return unit;
}

}  // namespace rfmath
