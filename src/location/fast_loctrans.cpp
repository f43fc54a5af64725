#include "location/fast_loctrans.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "location/loctrans.hpp"

namespace tavrine {

namespace {

// Bounds on the tables the engine keeps: the rows stored by position, and
// per lane the x(2) or x(3) values of the classes a location meets (1 MB
// each, so at most 64 MB for all lanes). A location that would need more
// goes through LOCTRANS.
constexpr std::int64_t kMostRowValues = std::int64_t{1} << 26;
constexpr std::int64_t kMostLaneValues = std::int64_t{1} << 18;
// Room past the end of a lane's x(2) and x(3) for a vector's overrun.
constexpr std::size_t kSlack = 16;

// Blocks of rows stored by position: variable 2's, then variable 3's per
// class of z(1).
std::int64_t block_count(std::int32_t variable_count, std::int32_t class_count) {
  if (variable_count < 2) return 0;
  return variable_count < 3 ? 1 : 1 + std::int64_t{class_count};
}

// Non-decreasing and free of not-a-number values, so that the values a
// Gaussian value exceeds form a prefix of the list.
bool ascending(const std::vector<float>& limits) {
  for (std::size_t k = 1; k < limits.size(); ++k) {
    if (!(limits[k - 1] <= limits[k])) return false;
  }
  return limits.size() != 1 || !std::isnan(limits[0]);
}

// One more than the number of limits each value exceeds (not-a-number
// values exceed them all), four values at a time.
void count_exceeded(const float* z, std::int32_t count, const std::vector<float>& limits,
                    std::int32_t* classes) {
  using Floats = float __attribute__((vector_size(16)));
  using Counts = std::int32_t __attribute__((vector_size(16)));
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Floats y;
    std::memcpy(&y, z + i, sizeof y);
    Counts c = {1, 1, 1, 1};
    for (float limit : limits) c -= ~(y <= limit);  // adds 1 where y is not <= limit
    std::memcpy(classes + i, &c, sizeof c);
  }
  for (; i < count; ++i) {
    classes[i] = 1;
    for (float limit : limits) classes[i] += !(z[i] <= limit);
  }
}

// Whether every value interpolated in a row passes sums_round_exactly: its
// values do, and neighbours share their sign and are both zero or both not,
// since a value between two neighbours lies between them.
bool row_keeps_sums_normal(const float* row, std::int32_t count) {
  if (!internal::sums_round_exactly(row, count)) return false;
  for (std::int32_t k = 1; k < count; ++k) {
    const float low = row[k - 1];
    const float high = row[k];
    if ((low == 0.0f) != (high == 0.0f) || std::signbit(low) != std::signbit(high)) {
      if (low != 0.0f || high != 0.0f) return false;
    }
  }
  return true;
}

void ensure_size(std::vector<float>& values, std::int64_t size) {
  const std::size_t wanted = static_cast<std::size_t>(size) + kSlack;
  if (values.size() < wanted) values.resize(wanted);
}

// The nested sums of variable k (from 0) of one lane with equal weights,
// the same operations in the same order as LOCTRANS: an inner sum depends
// on the point only through the classes of z(1) (and z(2)), so it is formed
// once per class slot (and pair of slots) and added wherever it recurs.
template <class Sums>
Sums own_dimension_sums(int k, const internal::LaneView& lane, const std::int32_t* n,
                        const Sums& empty, std::vector<Sums>& by_slot, std::vector<Sums>& by_pair) {
  Sums all = empty;
  if (k == 0) {
    for (std::int32_t i1 = 0; i1 < n[0]; ++i1) all.add(lane.x1[i1]);
    return all;
  }
  // Per class slot of z(1), the sum along i2.
  by_slot.assign(lane.classes1, empty);
  if (k == 1) {
    for (std::int32_t slot1 = 0; slot1 < lane.classes1; ++slot1) {
      for (std::int32_t i2 = 0; i2 < n[1]; ++i2) {
        by_slot[slot1].add(lane.x2[std::int64_t{slot1} * n[1] + i2]);
      }
    }
  } else {
    // Per pair of slots, the sum along i3; then per slot of z(1), those of
    // the pairs met along i2.
    by_pair.assign(std::int64_t{lane.classes1} * lane.classes2, empty);
    for (std::int32_t slot1 = 0; slot1 < lane.classes1; ++slot1) {
      for (std::int32_t slot2 = 0; slot2 < lane.classes2; ++slot2) {
        Sums& along_i3 = by_pair[std::int64_t{slot1} * lane.classes2 + slot2];
        for (std::int32_t i3 = 0; i3 < n[2]; ++i3) {
          along_i3.add(lane.x3[(std::int64_t{slot1} * lane.classes2 + slot2) * n[2] + i3]);
        }
      }
    }
    for (std::int32_t slot1 = 0; slot1 < lane.classes1; ++slot1) {
      for (std::int32_t i2 = 0; i2 < n[1]; ++i2) {
        by_slot[slot1].add(by_pair[std::int64_t{slot1} * lane.classes2 + lane.slot2[i2]]);
      }
    }
  }
  for (std::int32_t i1 = 0; i1 < n[0]; ++i1) all.add(by_slot[lane.slot1[i1]]);
  return all;
}

}  // namespace

bool FastLoctransPlan::serves(std::int32_t variable_count, const DiscretisationCounts& counts,
                              const TransformTable& table) {
  if (variable_count < 1 || variable_count > 3) return false;
  // Beyond this many classes the rows of variable 3 alone pass the bound
  // (and their count the 64-bit range).
  if (variable_count == 3 && table.class_count > (1 << 13)) return false;
  // A class is found among the table's classes only.
  for (const std::vector<float>& limits : table.class_limits) {
    if (std::cmp_greater_equal(limits.size(), table.class_count)) return false;
  }
  const std::int64_t row_values =
      block_count(variable_count, table.class_count) * table.class_count * table.quantile_count;
  return counts.n1 >= 0 && counts.n2 >= 0 && counts.n3 >= 0 && row_values <= kMostRowValues;
}

FastLoctransPlan::FastLoctransPlan(std::int32_t variable_count, const DiscretisationCounts& counts,
                                   const TransformTable& table, PointWeights weights)
    : variable_count_(variable_count),
      counts_(counts),
      table_(table),
      point_weights_(weights),
      grid_(probability_grid(table.quantile_count)) {
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  for (int d = 0; d < 3; ++d) {
    for (std::int32_t i = 1; i <= n[d]; ++i) deviates_[d].push_back(internal::deviate_at(i, n[d]));
  }
  // Equal weights need no weight of their own.
  if (weights == PointWeights::density) {
    for (float y : deviates_[0]) factor1_.push_back(internal::density_factor(y));
    for (float y : deviates_[1]) {
      factor2_.push_back(static_cast<float>(internal::density_factor(y)));
    }
    for (float y : deviates_[2]) factor3_.push_back(internal::density_factor(y));
    const std::int64_t rows = 1 + block_count(variable_count, table.class_count) * table.class_count;
    rows_outside_before_.push_back(0);
    for (std::int64_t r = 0; r < rows; ++r) {
      const bool inside = r < table.row_count &&
                          row_keeps_sums_normal(table.values.get() + r * table.quantile_count,
                                                table.quantile_count);
      rows_outside_before_.push_back(rows_outside_before_.back() + (inside ? 0 : 1));
    }
    for (double factor1 : factor1_) {
      for (double factor2 : factor2_) {
        const double w12 = internal::weight12(static_cast<float>(factor2), factor1);
        for (double factor3 : factor3_) {
          weight_sum_ = internal::add_rounded(weight_sum_, internal::weight_of(w12, factor3));
        }
      }
    }
    // Room for the vector routines to read past the end.
    factor2_.resize(factor2_.size() + kSlack, 0.0);
    factor3_.resize(factor3_.size() + kSlack, 0.0);
  }
  for (int list = 0; list < 2; ++list) {
    limits_ascending_[list] = ascending(table.class_limits[list]);
  }

  const std::int64_t quantiles = table.quantile_count;
  const std::int64_t cc = table.class_count;
  by_position_.resize(block_count(variable_count, table.class_count) * quantiles * cc);
  for (std::int64_t block = 0; block < block_count(variable_count, table.class_count); ++block) {
    float* out = by_position_.data() + block * quantiles * cc;
    for (std::int64_t c = 1; c <= cc; ++c) {
      const std::int64_t row = block == 0 ? 1 + c : 1 + cc + (block - 1) * cc + c;
      const float* in = table.values.get() + (row - 1) * quantiles;
      for (std::int64_t k = 0; k < quantiles; ++k) out[k * cc + c - 1] = in[k];
    }
  }

  values_per_location_ =
      counts.n1 + (variable_count >= 2 ? counts.n2 : 0) + (variable_count >= 3 ? counts.n3 : 0);
}

FastLoctrans::FastLoctrans(const FastLoctransPlan& plan) : plan_(plan) {
  const DiscretisationCounts& counts = plan.counts_;
  z_.resize(static_cast<std::size_t>(plan.values_per_location_) * kLanes);
  placement_.resize(z_.size());
  lanes_.resize(kLanes);
  for (LaneTables& lane : lanes_) {
    lane.x1.resize(counts.n1);
    lane.slot1.assign(counts.n1, 0);
    lane.slot2.assign(counts.n2, 0);
  }
  x1_.resize(static_cast<std::size_t>(counts.n1) * kLanes);
  x2_runs_.resize(x1_.size());
  x3_blocks_.resize(x1_.size());
  x3_offsets_.resize(static_cast<std::size_t>(counts.n2) * kLanes);
  weight_rows_.resize(static_cast<std::size_t>(counts.n2) + counts.n3 + 32);
}

const float* FastLoctransPlan::rows_by_position(std::int32_t block) const {
  return by_position_.data() +
         std::int64_t{block} * table_.quantile_count * std::int64_t{table_.class_count};
}

// The class of every Gaussian value of a dimension, as LOCTRANS finds it,
// counted from the lowest class met (`first`); returns how many classes
// there are from the lowest to the highest met. With ascending limits the
// class is one more than the number of limits the value exceeds.
std::int32_t FastLoctransPlan::class_slots(const float* z, std::int32_t count, int list,
                                           std::int32_t* slots, std::int32_t& first) const {
  const std::vector<float>& limits = table_.class_limits[list];
  const std::int32_t cc = table_.class_count;
  const auto size = static_cast<std::int32_t>(limits.size());
  constexpr std::int32_t kMostCounted = 32;
  if (!limits_ascending_[list]) {
    for (std::int32_t i = 0; i < count; ++i) slots[i] = internal::class_of(z[i], limits, cc);
  } else if (size <= kMostCounted) {
    count_exceeded(z, count, limits, slots);
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      const float y = z[i];
      slots[i] = 1 + static_cast<std::int32_t>(
                         std::partition_point(limits.begin(), limits.end(),
                                              [y](float limit) { return !(y <= limit); }) -
                         limits.begin());
    }
  }
  // Above every limit: the last class, also when the list is short.
  if (limits_ascending_[list] && size + 1 != cc) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (slots[i] == size + 1) slots[i] = cc;
    }
  }
  const auto [lowest, highest] = std::minmax_element(slots, slots + count);
  first = *lowest;
  const std::int32_t width = *highest - first + 1;
  for (std::int32_t i = 0; i < count; ++i) slots[i] -= first;
  return width;
}

// A location's Gaussian values, dimension after dimension, into z; false
// when the location is rejected.
bool FastLoctrans::gaussian_values(const Location& location, float* z) const {
  float s[kMaxVariables] = {};
  if (!internal::accept_location(plan_.variable_count_, location, s)) return false;
  for (std::int32_t d = 0; d < plan_.variable_count_; ++d) {
    for (float y : plan_.deviates_[d])
      *z++ = internal::gaussian_value(y, s[d], location.estimate[d]);
  }
  return true;
}

// A location's x(1), classes, and x(2) and x(3) for the classes it meets,
// from its Gaussian values and their placements on the probability grid;
// false when they would take more room than a lane is given.
bool FastLoctrans::build_tables(const float* z, const GridPlacement* at, LaneTables& lane) {
  const DiscretisationCounts& counts = plan_.counts_;
  const TransformTable& table = plan_.table_;
  const std::int32_t cc = table.class_count;
  for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
    lane.x1[i1] =
        table.first_variable_passthrough ? z[i1] : interpolate_row(at[i1], table.values.get());
  }
  if (plan_.variable_count_ < 2) return true;

  // Variable 2: the rows of the classes of z(1) side by side.
  std::int32_t& first1 = lane.first1;
  lane.classes1 = plan_.class_slots(z, counts.n1, 0, lane.slot1.data(), first1);
  const std::int64_t values2 = std::int64_t{lane.classes1} * counts.n2;
  if (values2 > kMostLaneValues) return false;
  ensure_size(lane.x2, values2);
  internal::interpolate_rows(at + counts.n1, counts.n2, plan_.rows_by_position(0) + (first1 - 1),
                             cc, lane.classes1, lane.x2.data());
  if (plan_.variable_count_ < 3) return true;

  // Variable 3: per class of z(1), the rows of the classes of z(2).
  std::int32_t& first2 = lane.first2;
  lane.classes2 = plan_.class_slots(z + counts.n1, counts.n2, 1, lane.slot2.data(), first2);
  const std::int64_t per_class1 = std::int64_t{lane.classes2} * counts.n3;
  if (per_class1 * lane.classes1 > kMostLaneValues) return false;
  ensure_size(lane.x3, per_class1 * lane.classes1);
  for (std::int32_t slot = 0; slot < lane.classes1; ++slot) {
    internal::interpolate_rows(at + counts.n1 + counts.n2, counts.n3,
                               plan_.rows_by_position(first1 + slot) + (first2 - 1), cc,
                               lane.classes2, lane.x3.data() + slot * per_class1);
  }
  return true;
}

// With equal weights, a Gaussian value beyond [-7, 7] takes its row's end
// value where the rows gave -999.0, in every row of the classes met.
void FastLoctrans::take_row_ends(const float* z, LaneTables& lane) const {
  using internal::beyond_end;
  using internal::row_end_value;
  const DiscretisationCounts& counts = plan_.counts_;
  const TransformTable& table = plan_.table_;
  const std::int32_t q = table.quantile_count;
  const std::int32_t cc = table.class_count;
  const float* values = table.values.get();
  if (q < 2) return;  // such a row has no probability grid, nor ends
  if (!table.first_variable_passthrough) {
    for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
      const int end = beyond_end(z[i1]);
      if (end >= 0) lane.x1[i1] = row_end_value(values, 1, q, end);
    }
  }
  if (plan_.variable_count_ < 2) return;
  const float* z2 = z + counts.n1;
  for (std::int32_t i2 = 0; i2 < counts.n2; ++i2) {
    const int end = beyond_end(z2[i2]);
    if (end < 0) continue;
    for (std::int32_t slot1 = 0; slot1 < lane.classes1; ++slot1) {
      lane.x2[std::int64_t{slot1} * counts.n2 + i2] =
          row_end_value(values, 1 + lane.first1 + slot1, q, end);
    }
  }
  if (plan_.variable_count_ < 3) return;
  const float* z3 = z2 + counts.n2;
  for (std::int32_t i3 = 0; i3 < counts.n3; ++i3) {
    const int end = beyond_end(z3[i3]);
    if (end < 0) continue;
    for (std::int32_t slot1 = 0; slot1 < lane.classes1; ++slot1) {
      for (std::int32_t slot2 = 0; slot2 < lane.classes2; ++slot2) {
        const std::int32_t row = 1 + cc + (lane.first1 + slot1 - 1) * cc + lane.first2 + slot2;
        lane.x3[(std::int64_t{slot1} * lane.classes2 + slot2) * counts.n3 + i3] =
            row_end_value(values, row, q, end);
      }
    }
  }
}

// Every variable's mean and variance of one lane with equal weights.
void FastLoctrans::equal_weight_moments(const internal::LaneView& lane, Location& location) {
  using namespace internal;
  const DiscretisationCounts& counts = plan_.counts_;
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  for (std::int32_t k = 0; k < plan_.variable_count_; ++k) {
    const double count = own_point_count(k, n);
    const float mean = equal_weight_mean(
        own_dimension_sums(k, lane, n, ValueSum{}, value_sums_[0], value_sums_[1]), count);
    const DeviationSums spread =
        own_dimension_sums(k, lane, n, DeviationSums{mean}, deviation_sums_[0], deviation_sums_[1]);
    location.mean[k] = mean;
    location.result_variance[k] = equal_weight_variance(spread, count);
  }
}

// Whether the sums of this lane may be rounded without conversions: the
// rows it meets keep them in range (and with the first variable passed
// through, its Gaussian values do).
bool FastLoctrans::sums_round_exactly(const LaneTables& lane) const {
  const DiscretisationCounts& counts = plan_.counts_;
  const std::vector<std::int64_t>& outside = plan_.rows_outside_before_;
  // Whether rows first .. end - 1 (from 0) all keep the sums in range.
  const auto inside = [&outside](std::int64_t first, std::int64_t end) {
    return outside[end] == outside[first];
  };
  const bool x1_inside = plan_.table_.first_variable_passthrough
                             ? internal::sums_round_exactly(lane.x1.data(), counts.n1)
                             : inside(0, 1);
  if (!x1_inside || plan_.variable_count_ < 2) return x1_inside;
  // Variable 2's rows 1 + c1 (from 1) of the classes met.
  if (!inside(lane.first1, lane.first1 + lane.classes1)) return false;
  if (plan_.variable_count_ < 3) return true;
  // Per class of z(1), variable 3's rows of the classes of z(2) met.
  const std::int64_t cc = plan_.table_.class_count;
  for (std::int64_t c1 = lane.first1; c1 < lane.first1 + lane.classes1; ++c1) {
    const std::int64_t first = cc + (c1 - 1) * cc + lane.first2;
    if (!inside(first, first + lane.classes2)) return false;
  }
  return true;
}

// Lane l of what the sums read: the lane's x(1), and where its tables hold
// the run of x(2) along i2 for each i1 and of x(3) along i3 for each i1 and
// i2.
void FastLoctrans::set_lane(int l, const LaneTables& lane) {
  const DiscretisationCounts& counts = plan_.counts_;
  const std::int64_t per_slot1 = std::int64_t{counts.n3} * lane.classes2;
  for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
    const std::size_t at = static_cast<std::size_t>(i1) * kLanes + l;
    x1_[at] = lane.x1[i1];
    if (plan_.variable_count_ >= 2) x2_runs_[at] = lane.x2.data() + lane.slot1[i1] * counts.n2;
    if (plan_.variable_count_ >= 3) x3_blocks_[at] = lane.x3.data() + lane.slot1[i1] * per_slot1;
  }
  if (plan_.variable_count_ >= 3) {
    for (std::int32_t i2 = 0; i2 < counts.n2; ++i2) {
      x3_offsets_[static_cast<std::size_t>(i2) * kLanes + l] = lane.slot2[i2] * counts.n3;
    }
  }
}

// The density-weighted means and variances of the lanes in use; idle lanes
// repeat the first one, and their sums are not used.
void FastLoctrans::density_moments(int in_lanes, const int* accepted, std::span<Location> batch) {
  internal::BatchInput input{};
  input.variable_count = plan_.variable_count_;
  input.n1 = plan_.counts_.n1;
  input.n2 = plan_.counts_.n2;
  input.n3 = plan_.counts_.n3;
  input.factor1 = plan_.factor1_.data();
  input.factor2 = plan_.factor2_.data();
  input.factor3 = plan_.factor3_.data();
  input.exact = true;
  for (int l = 0; l < kLanes; ++l) {
    const LaneTables& lane = *in_lanes_[l < in_lanes ? l : 0];
    set_lane(l, lane);
    if (l < in_lanes) input.exact = input.exact && sums_round_exactly(lane);
  }
  input.x1 = x1_.data();
  input.x2_runs = x2_runs_.data();
  input.x3_blocks = x3_blocks_.data();
  input.x3_offsets = x3_offsets_.data();
  input.weight_rows = weight_rows_.data();
  input.lanes_in_use = in_lanes;

  internal::BatchSums sums;
  internal::accumulate_batch(input, sums);
  for (int l = 0; l < in_lanes; ++l) {
    Location& location = batch[accepted[l]];
    for (std::int32_t k = 0; k < plan_.variable_count_; ++k) {
      const float m = static_cast<float>(static_cast<double>(sums.s1[k][l]) / plan_.weight_sum_);
      location.mean[k] = m;
      location.result_variance[k] = static_cast<float>(
          static_cast<double>(sums.s2[k][l]) / plan_.weight_sum_ - static_cast<double>(m) * m);
    }
  }
}

void FastLoctrans::transform(std::span<Location> batch) {
  // The Gaussian values of every accepted location, placed on the grid all
  // at once so that the vectors are full however few points a dimension has.
  int accepted[kLanes];
  int used = 0;
  for (std::size_t b = 0; b < batch.size(); ++b) {
    if (gaussian_values(batch[b], z_.data() + used * plan_.values_per_location_)) {
      accepted[used++] = static_cast<int>(b);
    }
  }
  if (used == 0) return;
  internal::place_values(z_.data(), used * plan_.values_per_location_, plan_.grid_,
                         placement_.data());

  // A location whose tables would not fit goes through LOCTRANS instead.
  int in_lanes = 0;
  for (int l = 0; l < used; ++l) {
    LaneTables& lane = lanes_[l];
    const float* z = z_.data() + l * plan_.values_per_location_;
    if (!build_tables(z, placement_.data() + l * plan_.values_per_location_, lane)) {
      LOCTRANS(plan_.variable_count_, plan_.counts_, plan_.table_, batch[accepted[l]],
               plan_.point_weights_);
      continue;
    }
    if (plan_.point_weights_ == PointWeights::equal) take_row_ends(z, lane);
    accepted[in_lanes] = accepted[l];
    in_lanes_[in_lanes++] = &lane;
  }
  if (in_lanes == 0) return;
  if (plan_.point_weights_ == PointWeights::density) {
    density_moments(in_lanes, accepted, batch);
    return;
  }
  for (int l = 0; l < in_lanes; ++l) {
    const LaneTables& lane = *in_lanes_[l];
    equal_weight_moments({lane.x1.data(), lane.slot1.data(), lane.slot2.data(), lane.x2.data(),
                          lane.x3.data(), lane.classes1, lane.classes2},
                         batch[accepted[l]]);
  }
}

}  // namespace tavrine
