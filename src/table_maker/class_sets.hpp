#pragma once
// The classes of normal scores and the sets of samples that make the rows
// of variables 2 and 3.
#include <cstdint>
#include <span>
#include <vector>

namespace tavrine::table_maker {

// The class of a score as the back-transformation finds it: the score
// rounded to 32 bits, the first limit it does not exceed (counted from 1),
// else class_count.
std::int32_t class_of(double score, std::span<const float> limits, std::int32_t class_count);

// Samples sorted into groups 0 .. group_count - 1, each group's samples in
// the order they were given.
struct Grouping {
  std::vector<std::uint32_t> samples;
  std::vector<std::uint32_t> starts;  // group g is samples[starts[g] .. starts[g + 1])

  std::span<const std::uint32_t> group(std::size_t g) const {
    return std::span(samples).subspan(starts[g], starts[g + 1] - starts[g]);
  }
  std::size_t size(std::size_t g) const { return starts[g + 1] - starts[g]; }
};

// Groups `samples` by group_of[sample], a number in 0 .. group_count - 1.
Grouping group_samples(std::span<const std::uint32_t> samples,
                       std::span<const std::uint32_t> group_of, std::size_t group_count);

}  // namespace tavrine::table_maker
