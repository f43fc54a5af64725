#include "table/value_block.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace tavrine {

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Asks for large pages over the whole large pages inside the block; a
// refusal (no such pages, an older system) changes nothing but the speed.
void prefer_large_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace

float* allocate_value_block(std::size_t count) {
  void* block = std::calloc(count, sizeof(float));
  if (block != nullptr && count >= 4 * kLargePage / sizeof(float)) {
    prefer_large_pages(block, count * sizeof(float));
  }
  return static_cast<float*>(block);
}

}  // namespace tavrine
