#include "location/fast_loctrans.hpp"

#include <algorithm>

#include "location/loctrans.hpp"

namespace tavrine {

namespace {

// Bounds on the tables the engine keeps: the weights of every point, and per
// lane the x(3) values of every pair of classes in use.
constexpr std::int64_t kMostPoints = std::int64_t{1} << 22;
constexpr std::int64_t kMostLaneValues = std::int64_t{1} << 20;

std::int64_t classes_in_use(std::int32_t points, std::int32_t class_count) {
  return std::min<std::int64_t>(points, class_count);
}

}  // namespace

bool FastLoctrans::serves(std::int32_t variable_count, const DiscretisationCounts& counts,
                          const TransformTable& table) {
  if (variable_count < 1 || variable_count > 3) return false;
  const std::int64_t points = std::int64_t{counts.n1} * counts.n2 * counts.n3;
  const std::int64_t pairs =
      classes_in_use(counts.n1, table.class_count) * classes_in_use(counts.n2, table.class_count);
  return points <= kMostPoints && pairs * counts.n3 <= kMostLaneValues;
}

FastLoctrans::FastLoctrans(std::int32_t variable_count, const DiscretisationCounts& counts,
                           const TransformTable& table)
    : variable_count_(variable_count),
      counts_(counts),
      table_(table),
      grid_(probability_grid(table.quantile_count)) {
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  for (int d = 0; d < 3; ++d) {
    for (std::int32_t i = 1; i <= n[d]; ++i) deviates_[d].push_back(internal::deviate_at(i, n[d]));
  }
  for (float y1 : deviates_[0]) {
    for (float y2 : deviates_[1]) {
      for (float y3 : deviates_[2]) {
        const float w = internal::point_weight(y1, y2, y3);
        weights_.push_back(w);
        weight_sum_ = internal::add_rounded(weight_sum_, w);
      }
    }
  }
  for (int list = 0; list < 2; ++list) {
    limits_sorted_[list] =
        std::is_sorted(table.class_limits[list].begin(), table.class_limits[list].end());
  }
  slot_of_class_.assign(static_cast<std::size_t>(table.class_count) + 1, -1);

  values_per_lane_ =
      counts.n1 + (variable_count >= 2 ? counts.n2 : 0) + (variable_count >= 3 ? counts.n3 : 0);
  z_.resize(static_cast<std::size_t>(values_per_lane_) * kLanes);
  placement_.resize(z_.size());
  const std::int64_t classes1 = classes_in_use(counts.n1, table.class_count);
  const std::int64_t classes2 = classes_in_use(counts.n2, table.class_count);
  lanes_.resize(kLanes);
  for (LaneTables& lane : lanes_) {
    lane.x1.resize(counts.n1);
    lane.slot1.assign(counts.n1, 0);
    lane.slot2.assign(counts.n2, 0);
    if (variable_count >= 2) lane.x2.resize(classes1 * counts.n2);
    if (variable_count >= 3) lane.x3.resize(classes1 * classes2 * counts.n3);
  }
  column_.resize(2 * (static_cast<std::size_t>(counts.n2) + counts.n3) * kLanes);
}

// The class slot of every Gaussian value of a dimension; `classes` is
// refilled with the class of each slot, a class getting the next slot on
// first use. With ascending limits the class is found by walking up from the
// class of the value before, since along a dimension the values mostly
// ascend too; this gives the same first qualifying limit as the scan.
void FastLoctrans::class_slots(const float* z, std::int32_t count, int list, std::int32_t* slots,
                               std::vector<std::int32_t>& classes) {
  const std::vector<float>& limits = table_.class_limits[list];
  const std::int32_t cc = table_.class_count;
  classes.clear();
  std::int32_t c = 1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!limits_sorted_[list]) {
      c = internal::class_of(z[i], limits, cc);
    } else if (i > 0 && z[i] >= z[i - 1]) {
      while (c < cc && !(z[i] <= limits[c - 1])) ++c;
    } else {
      c = static_cast<std::int32_t>(std::lower_bound(limits.begin(), limits.end(), z[i]) -
                                    limits.begin()) +
          1;
    }
    std::int32_t& slot = slot_of_class_[c];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(classes.size());
      classes.push_back(c);
    }
    slots[i] = slot;
  }
  release_slots(classes);
}

void FastLoctrans::release_slots(const std::vector<std::int32_t>& classes) {
  for (std::int32_t c : classes) slot_of_class_[c] = -1;
}

// A location's Gaussian values, dimension after dimension, into z; false
// when the location is rejected.
bool FastLoctrans::gaussian_values(const Location& location, float* z) const {
  float s[kMaxVariables] = {};
  if (!internal::accept_location(variable_count_, location, s)) return false;
  for (std::int32_t d = 0; d < variable_count_; ++d) {
    for (float y : deviates_[d]) *z++ = internal::gaussian_value(y, s[d], location.estimate[d]);
  }
  return true;
}

// A location's x(1), class slots, and x(2) and x(3) for the classes in use,
// from its Gaussian values and their placements on the probability grid.
void FastLoctrans::build_tables(const float* z, const GridPlacement* at, LaneTables& lane) {
  const std::int32_t n = table_.quantile_count;
  const std::int32_t cc = table_.class_count;
  const float* values = table_.values.get();
  auto row = [&](std::int64_t r) { return values + (r - 1) * n; };

  // Variable 1 and the classes of z(1).
  for (std::int32_t i1 = 0; i1 < counts_.n1; ++i1) {
    lane.x1[i1] = table_.first_variable_passthrough ? z[i1] : interpolate_row(at[i1], row(1));
  }
  if (variable_count_ < 2) return;
  class_slots(z, counts_.n1, 0, lane.slot1.data(), classes_[0]);
  z += counts_.n1;
  at += counts_.n1;

  // Variable 2, one row per class of z(1) in use, and the classes of z(2).
  for (std::size_t slot = 0; slot < classes_[0].size(); ++slot) {
    const float* r = row(1 + classes_[0][slot]);
    float* x2 = lane.x2.data() + slot * counts_.n2;
    for (std::int32_t i2 = 0; i2 < counts_.n2; ++i2) x2[i2] = interpolate_row(at[i2], r);
  }
  if (variable_count_ < 3) return;
  class_slots(z, counts_.n2, 1, lane.slot2.data(), classes_[1]);
  lane.classes2 = static_cast<std::int32_t>(classes_[1].size());
  at += counts_.n2;

  // Variable 3, one row per pair of classes in use.
  float* x3 = lane.x3.data();
  for (std::int32_t c1 : classes_[0]) {
    for (std::int32_t c2 : classes_[1]) {
      const float* r = row(1 + cc + static_cast<std::int64_t>(c1 - 1) * cc + c2);
      for (std::int32_t i3 = 0; i3 < counts_.n3; ++i3) *x3++ = interpolate_row(at[i3], r);
    }
  }
}

void FastLoctrans::transform(std::span<Location> batch) {
  internal::BatchInput input{};
  input.variable_count = variable_count_;
  input.n1 = counts_.n1;
  input.n2 = counts_.n2;
  input.n3 = counts_.n3;
  input.weights = weights_.data();
  input.column = column_.data();

  // The Gaussian values of every accepted location, placed on the grid all
  // at once so that the vectors are full however few points a dimension has.
  int accepted[kLanes];
  int used = 0;
  for (std::size_t b = 0; b < batch.size(); ++b) {
    if (gaussian_values(batch[b], z_.data() + used * values_per_lane_)) {
      accepted[used++] = static_cast<int>(b);
    }
  }
  if (used == 0) return;
  internal::place_values(z_.data(), used * values_per_lane_, grid_, placement_.data());

  for (int l = 0; l < used; ++l) {
    LaneTables& lane = lanes_[l];
    build_tables(z_.data() + l * values_per_lane_, placement_.data() + l * values_per_lane_, lane);
    input.lanes[l] = {lane.x1.data(), lane.slot1.data(), lane.slot2.data(),
                      lane.x2.data(), lane.x3.data(),    lane.classes2};
  }
  // Idle lanes repeat the first one; their sums are not used.
  for (int l = used; l < kLanes; ++l) input.lanes[l] = input.lanes[0];

  internal::BatchSums sums;
  internal::accumulate_batch(input, sums);
  for (int l = 0; l < used; ++l) {
    Location& location = batch[accepted[l]];
    for (std::int32_t k = 0; k < variable_count_; ++k) {
      const float m = static_cast<float>(static_cast<double>(sums.s1[k][l]) / weight_sum_);
      location.mean[k] = m;
      location.result_variance[k] = static_cast<float>(
          static_cast<double>(sums.s2[k][l]) / weight_sum_ - static_cast<double>(m) * m);
    }
  }
}

}  // namespace tavrine
