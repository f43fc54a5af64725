#pragma once
#include <cstdint>
#include <vector>

#include "location/location.hpp"
#include "table/transform_table.hpp"

namespace tavrine {

// Back-transforms one location, the straightforward way: every
// discretisation point is visited in order and computed from scratch. This
// is the reference that faster paths must match bit for bit.
//
// The location is rejected, keeping -999.0 for every mean and variance,
// when an estimate lies outside [-9, 9] or a variance outside [0, 2] (a NaN
// lies outside every range); otherwise every mean and variance of its variable_count variables is
// overwritten. With `weights` density (the program's own integration) every
// point is weighted by the normal density of its deviates and the sums are
// rounded to 32 bits; with equal, the results are the plain mean and
// population variance of the back-transformed values (equal_weights.hpp),
// and a Gaussian value beyond [-7, 7] takes its row's end value instead of
// -999.0. Throws FaultMessage (" more than three not implemented ") for an
// accepted location with four or more variables.
void LOCTRANS(std::int32_t variable_count, const DiscretisationCounts& counts,
              const TransformTable& table, Location& location,
              PointWeights weights = PointWeights::density);

namespace internal {

// Whether every variable's estimate lies in [-9, 9] and its variance in
// [0, 2]; a location that is not (a NaN or an infinity anywhere among them
// included) is rejected.
bool location_in_range(std::int32_t variable_count, const Location& location);

// Checks every variable's estimate and variance, filling the standard
// deviations; false when the location must be rejected.
bool accept_location(std::int32_t variable_count, const Location& location, float* deviation);

// The class (1 .. class_count) of a Gaussian value: the first limit that is
// not below it, else the last class.
std::int32_t class_of(float z, const std::vector<float>& limits, std::int32_t class_count);

// The deviate of point `index` (from 1) of a dimension of `count` points.
float deviate_at(std::int32_t index, std::int32_t count);

// A point's Gaussian value of one variable.
inline float gaussian_value(float deviate, float deviation, float estimate) {
  return static_cast<float>(static_cast<double>(deviate) * deviation + estimate);
}

// exp(-y y / 2), the normal density factor of one deviate, in double.
double density_factor(float y);

// The weight of a point from its three deviates, floored at 1e-5.
float point_weight(float y1, float y2, float y3);

// One step of a 32-bit sum: sum + term, formed in double, rounded to 32 bits.
inline float add_rounded(float sum, double term) {
  return static_cast<float>(static_cast<double>(sum) + term);
}

}  // namespace internal
}  // namespace tavrine
