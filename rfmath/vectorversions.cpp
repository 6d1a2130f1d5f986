#include "rfmath/vectorversions.h"

#include <cstdlib>
#include <string_view>

namespace rfmath {

VectorUnit ProcessorVectorUnit() {
  static const VectorUnit unit = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    // The library's own table may not be filled yet when a static
    // initialiser gets here first. It counts a unit only where the system
    // saves its registers (XGETBV).
    __builtin_cpu_init();
    VectorUnit widest = VectorUnit::Baseline;
    // Both wide units come with fused multiply-adds, which some versions take.
    const bool fma = __builtin_cpu_supports("fma");
    if (fma && __builtin_cpu_supports("avx512f"))
      widest = VectorUnit::Avx512;
    else if (fma && __builtin_cpu_supports("avx2"))
      widest = VectorUnit::Avx2;
    // KX_VECTOR_UNIT=baseline or avx2 runs a narrower version than the
    // processor has, so that one machine measures the others' figures
    // (scripts/bench); it never picks one the processor lacks.
    if (const char* asked = std::getenv("KX_VECTOR_UNIT")) {
      const std::string_view a(asked);
      const VectorUnit u = a == "baseline" ? VectorUnit::Baseline
                           : a == "avx2"   ? VectorUnit::Avx2
                                           : VectorUnit::Avx512;
      if (static_cast<int>(u) < static_cast<int>(widest)) widest = u;
    }
    return widest;
#else
    return VectorUnit::Baseline;
#endif
  }();
  return unit;
}

}  // namespace rfmath
