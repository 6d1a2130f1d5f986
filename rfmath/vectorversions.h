#pragma once
// The block loops are built for the baseline x86-64 processor (SSE2), for
// AVX2 and for AVX-512, and each call runs the version for the widest vector
// unit the processor has, found once. Vector divisions, square roots and
// conversions round as the scalar ones do, and the sources that use this are
// built with -ffp-contract=off, so every version gives the same bits.
//
// The versions are plain functions with a target attribute, and the choice
// is our own: clang 14 builds the compiler's own clones (target_clones) as
// one AVX-512 body when a declaration lacks the attribute, and with it on
// the declaration a call from another file calls the resolver instead of
// the function.
//
//   KX_VECTOR_VERSIONS(bool, CMagBlock, (const double* re, int n), (re, n))
//
// defines CMagBlock from the always-inlined CMagBlockBody with the same
// parameters, in the namespace where it stands; the versions are file-local.

namespace rfmath {

enum class VectorUnit { Baseline, Avx2, Avx512 };

// The widest unit the versions are built for that this processor has and
// the system saves the registers of.
VectorUnit ProcessorVectorUnit();

template <class F>
F PickVersion(F avx512, F avx2, F baseline) {
  switch (ProcessorVectorUnit()) {
    case VectorUnit::Avx512:
      return avx512;
    case VectorUnit::Avx2:
      return avx2;
    case VectorUnit::Baseline:
      break;
  }
  return baseline;
}

}  // namespace rfmath

#if defined(__x86_64__) && defined(__GNUC__)
#define KX_VECTOR_VERSIONS(Ret, name, params, args)                                     \
  [[gnu::target("avx512f")]] static Ret name##Avx512 params { return name##Body args; } \
  [[gnu::target("avx2")]] static Ret name##Avx2 params { return name##Body args; }      \
  static Ret name##Baseline params { return name##Body args; }                          \
  Ret name params {                                                                     \
    static Ret(*const version) params =                                                 \
        rfmath::PickVersion(&name##Avx512, &name##Avx2, &name##Baseline);               \
    return version args;                                                                \
  }
#else
#define KX_VECTOR_VERSIONS(Ret, name, params, args) \
  Ret name params { return name##Body args; }
#endif
