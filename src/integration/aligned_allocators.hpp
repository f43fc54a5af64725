#pragma once
// Allocators for the exact integration's large and hot arrays.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tavrine::integration {

// Every block starts on a 64-byte cache line: for arrays the vector
// kernels read whole vectors of from their start (an unaligned 64-byte
// load straddles two lines, and the per-location kernels read the same
// coefficients once per row).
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

// Blocks of a large page (2 MB) or more start on one, and ask the system
// for large pages over the whole ones they hold: a long row's cell levels
// (megabytes each) then fill with a few faults instead of hundreds, and
// the part past the last whole large page keeps small pages, so the
// memory taken is the same. A refusal changes nothing but the speed.
template <class T>
struct LargePages {
  using value_type = T;
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;

  LargePages() = default;
  template <class U>
  LargePages(const LargePages<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
    void* block = nullptr;
    if (::posix_memalign(&block, kLargePage, bytes) != 0) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    ::madvise(block, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    if (count * sizeof(T) < kLargePage) {
      ::operator delete(block);
    } else {
      std::free(block);
    }
  }
  template <class U>
  bool operator==(const LargePages<U>&) const noexcept {
    return true;
  }
};

}  // namespace tavrine::integration
