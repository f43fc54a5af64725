#pragma once
// One location's values: an estimate and an estimation variance per
// variable in Gaussian units, and the back-transformed mean and variance.
#include <array>
#include <cstdint>

namespace tavrine {

inline constexpr int kMaxVariables = 10;
inline constexpr float kMissing = -999.0f;

struct Location {
  std::array<float, kMaxVariables> estimate{};
  std::array<float, kMaxVariables> variance{};
  std::array<float, kMaxVariables> mean{};
  std::array<float, kMaxVariables> result_variance{};
};

// How the discretisation points are weighted: by the normal density of
// their deviates (the program's own integration), or all alike.
enum class PointWeights { density, equal };

// How a location is integrated: over the grid of discretisation points,
// weighted by the density or all alike, or exactly, without a grid.
enum class IntegrationMode { density, equal, exact };

inline PointWeights grid_weights(IntegrationMode integration) {
  return integration == IntegrationMode::equal ? PointWeights::equal : PointWeights::density;
}

// The grid of discretisation points: n1 x n2 x n3 points, one dimension per
// variable; the third dimension only exists for three variables.
struct DiscretisationCounts {
  std::int32_t n1 = 0;
  std::int32_t n2 = 0;
  std::int32_t n3 = 0;
};

inline DiscretisationCounts discretisation_counts(std::int32_t variable_count,
                                                  std::int32_t discretization) {
  return {discretization, discretization, variable_count == 3 ? discretization : 1};
}

}  // namespace tavrine
