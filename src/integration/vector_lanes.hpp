#pragma once
// Eight doubles in one GCC vector, with unaligned loads and stores: what
// the vector kernel bodies (vector_kernel_body.hpp,
// percentile_kernel_body.hpp) are written in. Internal to each file that
// includes it, so that each instruction set's file compiles a copy of its
// own.
#include <cstring>

namespace tavrine::integration::lanes {
namespace {

using V = double __attribute__((vector_size(64)));

inline V splat(double x) { return V{} + x; }
inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, V v) { std::memcpy(p, &v, sizeof v); }

}  // namespace
}  // namespace tavrine::integration::lanes
