#pragma once
// An allocator that starts every block on a 64-byte cache line, for arrays
// the vector kernels read whole vectors of from their start: an unaligned
// 64-byte load straddles two lines, and the per-location kernels read
// the same coefficients once per row.
#include <cstddef>
#include <new>

namespace tavrine::integration {

template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};

  LineAligned() = default;
  template <class U>
  LineAligned(const LineAligned<U>&) noexcept {}

  T* allocate(std::size_t count) {
    return static_cast<T*>(::operator new(count * sizeof(T), kLine));
  }
  void deallocate(T* block, std::size_t) noexcept { ::operator delete(block, kLine); }
  template <class U>
  bool operator==(const LineAligned<U>&) const noexcept {
    return true;
  }
};

}  // namespace tavrine::integration
