#pragma once
// A set of samples of one variable, sorted by value, with the position of
// every distinct value among the set's weights: the quantiles and normal
// scores of the set follow from it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrine::table_maker {

// How a row goes on beyond its set's smallest or largest value: held at it,
// or, up to `bound` (the row's value at probability 0 or 1), a straight
// line, a power law (lower tail) or a hyperbola (upper tail) of power omega.
enum class TailShape { hold, linear, power, hyperbolic };
struct Tail {
  TailShape shape = TailShape::hold;
  double bound = 0.0;
  double omega = 1.0;
};
struct Tails {
  Tail low;
  Tail high;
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
// (P_j, x_j). Below P_1: x_1 held; linear, bound + (x_1 - bound) p / P_1;
// power, bound + (x_1 - bound) (p / P_1)^(1 / omega). Above P_m: x_m held;
// linear, x_m + (bound - x_m) (p - P_m) / (1 - P_m); hyperbolic,
// min(bound, x_m ((1 - P_m) / (1 - p))^(1 / omega)), bound at p = 1. In 64
// bits. Throws Error for a hyperbolic tail when x_m is not above 0.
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
