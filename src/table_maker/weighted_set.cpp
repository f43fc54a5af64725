/*
 * Turns the samples of one set into a weighted distribution and reads quantiles and normal scores
 * from it. weigh_set has to come first: it sorts the members, merges equal values and gives each
 * distinct value a cumulative position between 0 and 1. Quantiles go from a probability to a
 * value, by interpolation between positions or by a tail rule beyond them; scores go from a
 * value's position to a normal quantile. The set also keeps the sorted sample order and where each
 * value's run ends, so that scores find their way back to the samples.
 */
#include "table_maker/weighted_set.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>

#include "normal/normal_quantile.hpp"
#include "tavrine/tavrine.hpp"

namespace tavrine::table_maker {

namespace {

// Unsigned keys in the order of the floats they come from.
std::uint32_t ordered_bits(float x) {
  // Negative floats have larger bits the further they lie below 0, so their bits are inverted; the
  // others get the top bit, which puts them above all negatives. So -2, -1 and 1 become
  // 0x3fffffff, 0x407fffff and 0xbf800000, in rising order.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(internal::merged_zero(x));
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float from_ordered_bits(std::uint32_t key) {
  const std::uint32_t bits = (key & 0x80000000u) != 0 ? key & 0x7fffffffu : ~key;
  return std::bit_cast<float>(bits);
}

// (value, sample index) in one 64-bit key, sorted as a pair.
std::vector<std::uint64_t> sorted_keys(std::span<const float> column,
                                       std::span<const std::uint32_t> members) {
  std::vector<std::uint64_t> keys(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The value is in the high half, so it decides the order; equal values then follow by sample
    // index, which makes the result the same on every run.
    keys[i] = (static_cast<std::uint64_t>(ordered_bits(column[members[i]])) << 32) | members[i];
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Below the first value x_1 at P_1, at p < P_1.
double lower_tail(double first, double position, double p, const Tail& tail) {
  switch (tail.shape) {
    case TailShape::linear:
      // Runs from the bound at p = 0 to the first value at its position. With bound 0, first value
      // 2 and position 0.1, p = 0.05 gives 1.
      return tail.bound + (first - tail.bound) * (p / position);
    case TailShape::power:
      // An omega of 1 gives the linear rule again. With omega 2, a quarter of the way in p is
      // already half of the way in value.
      return tail.bound + (first - tail.bound) * std::pow(p / position, 1.0 / tail.omega);
    default:
      return first;
  }
}

// Above the last value x_m at P_m, at p > P_m.
double upper_tail(double last, double position, double p, const Tail& tail) {
  switch (tail.shape) {
    case TailShape::linear:
      return last + (tail.bound - last) * ((p - position) / (1.0 - position));
    case TailShape::hyperbolic:
      // The rule scales the last value by a factor, which leads upward only from a value above 0.
      // The negated test also catches NaN.
      if (!(last > 0.0)) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, last);
        throw Error("a hyperbolic upper tail needs the largest value of every row's samples "
                    "above 0, not " + std::string(text, written.ptr));
      }
      // Has to come before the power, where 1 - p would be a zero divisor. Short of that, the
      // curve is cut at the bound: last value 10 at 0.9 with omega 1 gives 20 at p = 0.95, or the
      // bound if that is lower.
      if (p >= 1.0) return tail.bound;
      return std::min(tail.bound,
                      last * std::pow((1.0 - position) / (1.0 - p), 1.0 / tail.omega));
    default:
      return last;
  }
}

}  // namespace

WeightedSet weigh_set(std::span<const float> column, std::span<const float> weights,
                      std::span<const std::uint32_t> members) {
  const std::vector<std::uint64_t> keys = sorted_keys(column, members);
  WeightedSet set;
  set.order.resize(keys.size());
  std::vector<double> value_weights;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::uint32_t sample = static_cast<std::uint32_t>(keys[i]);
    const std::uint32_t key = static_cast<std::uint32_t>(keys[i] >> 32);
    set.order[i] = sample;
    const double w = weights.empty() ? 1.0 : static_cast<double>(weights[sample]);
    // A new value starts where the high half changes. Equal values share one entry, so they get
    // one position and one score.
    if (i == 0 || key != static_cast<std::uint32_t>(keys[i - 1] >> 32)) {
      set.values.push_back(from_ordered_bits(key));
      set.ends.push_back(0);
      value_weights.push_back(0.0);
    }
    set.ends.back() = static_cast<std::uint32_t>(i + 1);
    value_weights.back() += w;
  }
  double total = 0.0;
  for (double w : value_weights) total += w;
  set.positions.resize(value_weights.size());
  double below = 0.0;
  for (std::size_t j = 0; j < value_weights.size(); ++j) {
    // Each value sits in the middle of its own share of the weight: weights 1, 1 and 2 give 0.125,
    // 0.375 and 0.75. With positive weights this stays strictly between 0 and 1, where the normal
    // quantile is finite. The total must not be 0.
    set.positions[j] = (below + value_weights[j] / 2.0) / total;
    below += value_weights[j];
  }
  return set;
}

double quantile_at(const WeightedSet& set, double p, const std::optional<Tails>& tails) {
  const std::vector<double>& P = set.positions;
  const std::vector<float>& x = set.values;
  const std::size_t m = x.size();
  assert(m > 0);
  if (p < P.front()) return lower_tail(x.front(), P.front(), p, tails ? tails->low : Tail{});
  if (p > P.back()) return upper_tail(x.back(), P.back(), p, tails ? tails->high : Tail{});
  // P[j] <= p < P[j + 1], or p = P[m - 1].
  const std::size_t j =
      static_cast<std::size_t>(std::upper_bound(P.begin(), P.end(), p) - P.begin()) - 1;
  // Also needed for p at the last position, where x[j + 1] below would be past the end.
  if (p == P[j]) return x[j];
  const double low = x[j];
  const double high = x[j + 1];
  // Linear between neighbours: values 2 and 4 at 0.125 and 0.375 give 3 for p = 0.25.
  return low + (high - low) * ((p - P[j]) / (P[j + 1] - P[j]));
}

void quantile_row(const WeightedSet& set, const std::optional<Tails>& tails, std::span<float> row) {
  // The row spans p from 0 to 1 with both ends included, so 5 cells stand for 0, 0.25, 0.5, 0.75
  // and 1. It needs at least 2 cells, or the divisor is 0.
  const double cells = static_cast<double>(row.size() - 1);
  for (std::size_t k = 0; k < row.size(); ++k) {
    const double p = static_cast<double>(k) / cells;
    row[k] = static_cast<float>(quantile_at(set, p, tails));
  }
}

void score_members(const WeightedSet& set, std::span<double> scores, std::size_t stride) {
  std::size_t begin = 0;
  for (std::size_t j = 0; j < set.values.size(); ++j) {
    const double score = normal_quantile(set.positions[j]);
    // ends[j] is one past the run of value j in the sorted order, so the runs join without gaps.
    // The sample index times the stride picks one column of a row-major array, whose span must
    // begin at that column.
    for (std::size_t i = begin; i < set.ends[j]; ++i) scores[set.order[i] * stride] = score;
    begin = set.ends[j];
  }
}

double score_of_value(const WeightedSet& set, float x) {
  // The stored values went through the same merging, so the search has to as well. x must be one
  // of the set's values; the assert below is the sole check on that.
  const float value = internal::merged_zero(x);
  const auto at = std::lower_bound(set.values.begin(), set.values.end(), value);
  assert(at != set.values.end() && *at == value);
  return normal_quantile(set.positions[static_cast<std::size_t>(at - set.values.begin())]);
}

}  // namespace tavrine::table_maker
