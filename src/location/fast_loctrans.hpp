#pragma once
// The fast back-transformation of locations, bit for bit the same as LOCTRANS.
//
// Three facts make it fast. The deviates and weights, and so the weight sum,
// depend only on the point, not on the location: they are computed once per
// run, the weights as the product of one factor per dimension, so that no
// table grows with the number of points. Variable k's Gaussian value depends only on the point's k-th index,
// and the row of variable 2 (3) only on the class of z(1) (and z(2)), so a
// location needs GCUM for n1 + n2 + n3 values and one row interpolation per
// value and class it meets, not one per point and variable; with the rows
// stored by position, the classes of one value are interpolated side by
// side. What is left, the 32-bit rounded sums over every point in order,
// runs for several locations side by side in SIMD lanes: the same IEEE
// operations give the same bits in a lane. The lanes read x(2) and x(3)
// where their tables hold them, and where every value of a batch keeps the
// sums in the normal 32-bit range the sums are rounded without conversions. With equal weights the sums are
// nested (equal_weights.hpp), and each inner sum is formed once per class of
// z(1) (and z(2)) a location meets instead of once per point.
#include <cstdint>
#include <span>
#include <vector>

#include "location/batch_accumulate.hpp"
#include "location/equal_weights.hpp"
#include "location/location.hpp"
#include "table/grid_placement.hpp"
#include "table/transform_table.hpp"

namespace tavrine {

// Built once per run and shared, read only, by every thread: the deviates,
// the weights and their sum, the probability grid, whether each list of
// class limits ascends, and the rows of variables 2 and 3 stored by position.
class FastLoctransPlan {
 public:
  // Whether the engine serves this run: one to three variables, any grid,
  // and a table whose per-run copies stay small. Otherwise LOCTRANS.
  static bool serves(std::int32_t variable_count, const DiscretisationCounts& counts,
                     const TransformTable& table);

  // Keeps a reference to `table`, which must outlive the plan.
  FastLoctransPlan(std::int32_t variable_count, const DiscretisationCounts& counts,
                   const TransformTable& table, PointWeights weights = PointWeights::density);

 private:
  friend class FastLoctrans;

  // The class slots of one dimension's Gaussian values; see FastLoctrans.
  std::int32_t class_slots(const float* z, std::int32_t count, int list, std::int32_t* slots,
                           std::int32_t& first) const;
  const float* rows_by_position(std::int32_t block) const;

  std::int32_t variable_count_;
  DiscretisationCounts counts_;
  const TransformTable& table_;
  PointWeights point_weights_;
  ProbabilityGrid grid_;
  bool limits_ascending_[2] = {false, false};

  // Per table row r (from 0), how many of the rows before it have a value
  // interpolated in them that would take the sums out of the range where
  // they are rounded without conversions; one more entry for the end.
  std::vector<std::int64_t> rows_outside_before_;

  std::vector<float> deviates_[3];
  // The density factors of the deviates of each dimension (see weight_of),
  // the second's rounded to 32 bits.
  std::vector<double> factor1_;
  std::vector<double> factor2_;
  std::vector<double> factor3_;
  float weight_sum_ = 0.0f;

  // The rows of variable 2 (block 0) and, per class of z(1), of variable 3
  // (blocks 1 ..), each block stored by position: all its rows' values at
  // one position side by side.
  std::vector<float> by_position_;

  // Gaussian values per location: n1, plus n2 and n3 where they are used.
  std::int32_t values_per_location_ = 0;
};

// One per thread: the scratch of a batch, over a plan that it only reads.
class FastLoctrans {
 public:
  static constexpr int kLanes = internal::kLanes;

  // Keeps a reference to `plan`, which must outlive the engine.
  explicit FastLoctrans(const FastLoctransPlan& plan);

  // Back-transforms up to kLanes locations, each exactly as LOCTRANS would.
  void transform(std::span<Location> batch);

 private:
  // One location's values along each dimension, ready for the sums; see
  // internal::LaneView for the layout.
  struct LaneTables {
    std::vector<float> x1;            // x(1) at each i1
    std::vector<std::int32_t> slot1;  // class of z(1) at each i1, from the lowest met
    std::vector<std::int32_t> slot2;  // the same for z(2) at each i2
    std::vector<float> x2;            // per class of z(1), x(2) at each i2
    std::vector<float> x3;            // per class of z(1) and of z(2), x(3) at each i3
    std::int32_t classes1 = 0;        // classes from the lowest to the highest met
    std::int32_t classes2 = 0;
    std::int32_t first1 = 1;  // the lowest class met, of z(1) and of z(2)
    std::int32_t first2 = 1;
  };

  bool gaussian_values(const Location& location, float* z) const;
  bool build_tables(const float* z, const GridPlacement* at, LaneTables& lane);
  void take_row_ends(const float* z, LaneTables& lane) const;
  void equal_weight_moments(const internal::LaneView& lane, Location& location);
  bool sums_round_exactly(const LaneTables& lane) const;
  void set_lane(int l, const LaneTables& lane);
  void density_moments(int in_lanes, const int* accepted, std::span<Location> batch);

  const FastLoctransPlan& plan_;

  // Every lane's Gaussian values, dimension after dimension, and where each
  // falls on the grid.
  std::vector<float> z_;
  std::vector<GridPlacement> placement_;

  std::vector<LaneTables> lanes_;
  const LaneTables* in_lanes_[kLanes] = {};

  // What the sums read, lane by lane (see internal::BatchInput).
  std::vector<double> x1_;
  std::vector<const float*> x2_runs_;
  std::vector<const float*> x3_blocks_;
  std::vector<std::int32_t> x3_offsets_;
  std::vector<double> weight_rows_;  // the kernel's scratch

  // With equal weights, a lane's inner sums per class slot of z(1) and per
  // pair of slots of z(1) and z(2), for each of the two passes.
  std::vector<internal::ValueSum> value_sums_[2];
  std::vector<internal::DeviationSums> deviation_sums_[2];
};

}  // namespace tavrine
