#pragma once
// A set of samples of one variable, sorted by value, with the position of
// every distinct value among the set's weights: the quantiles and normal
// scores of the set follow from it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrine::table_maker {

// The row values at probabilities 0 and 1.
struct Tails {
  double low = 0.0;
  double high = 0.0;
};

// Equal values (-0.0 and 0.0 too) are one value carrying the sum of their
// weights; x_j sits at P_j = (w_1 + ... + w_{j-1} + w_j / 2) / W.
struct WeightedSet {
  std::vector<float> values;         // the distinct values, ascending
  std::vector<double> positions;     // P_j of each
  std::vector<std::uint32_t> order;  // the members by value, then by sample index
  std::vector<std::uint32_t> ends;   // end in `order` of each distinct value's members
};

// Sorts `members` (sample indices) of `column` and weighs them; `weights`
// empty means a weight of 1 each. The sums run in the sorted order, so the
// positions do not depend on the order of `members`.
WeightedSet weigh_set(std::span<const float> column, std::span<const float> weights,
                      std::span<const std::uint32_t> members);

// The set's quantile at probability p: linear between neighbouring
// (P_j, x_j); below P_1 x_1, or the line from (0, tails->low); above P_m
// x_m, or the line to (1, tails->high). In 64 bits.
double quantile_at(const WeightedSet& set, double p, const std::optional<Tails>& tails);

// The row of the set: its quantiles at (k - 1) / (row.size() - 1), each
// rounded to 32 bits.
void quantile_row(const WeightedSet& set, const std::optional<Tails>& tails, std::span<float> row);

// The normal score of each member, at scores[sample * stride] (the score of
// the member's distinct value's position).
void score_members(const WeightedSet& set, std::span<double> scores, std::size_t stride);

// The normal score that the set gives to the value x, one of its values.
double score_of_value(const WeightedSet& set, float x);

namespace internal {

// -0.0 as 0.0: both are one value.
inline float merged_zero(float x) { return x == 0.0f ? 0.0f : x; }

}  // namespace internal
}  // namespace tavrine::table_maker
