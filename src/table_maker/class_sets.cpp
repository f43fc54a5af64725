/*
 * Assigns scores to classes and sorts sample numbers into groups by a counting sort that keeps
 * their order.
 */
#include "table_maker/class_sets.hpp"

namespace tavrine::table_maker {

std::int32_t class_of(double score, std::span<const float> limits, std::int32_t class_count) {
  // Rounding comes first, so a double just above a limit that rounds to it still falls in that
  // limit's class.
  const float z = static_cast<float>(score);
  for (std::size_t k = 0; k < limits.size(); ++k) {
    if (z <= limits[k]) return static_cast<std::int32_t>(k) + 1;
  }
  return class_count;
}

Grouping group_samples(std::span<const std::uint32_t> samples,
                       std::span<const std::uint32_t> group_of, std::size_t group_count) {
  Grouping grouping;
  grouping.starts.assign(group_count + 1, 0);
  // Counts go one place up, so the running sum turns them into starts. Samples 4, 7, 9 in groups
  // 1, 0, 1 give starts 0, 1, 3 and the order 7, 4, 9.
  for (std::uint32_t sample : samples) ++grouping.starts[group_of[sample] + 1];
  for (std::size_t g = 0; g < group_count; ++g) grouping.starts[g + 1] += grouping.starts[g];
  grouping.samples.resize(samples.size());
  std::vector<std::uint32_t> next(grouping.starts.begin(), grouping.starts.end() - 1);
  for (std::uint32_t sample : samples) grouping.samples[next[group_of[sample]]++] = sample;
  return grouping;
}

}  // namespace tavrine::table_maker
