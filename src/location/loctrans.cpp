#include "location/loctrans.hpp"

#include <cmath>

#include "normal/gauinv.hpp"
#include "table/tabkelmor.hpp"
#include "text/run_failure.hpp"

namespace tavrine {
namespace internal {

bool accept_location(std::int32_t variable_count, const Location& location, float* deviation) {
  for (std::int32_t k = 0; k < variable_count; ++k) {
    const float e = location.estimate[k];
    const float v = location.variance[k];
    if (e < -9.0f || e > 9.0f || v < 0.0f || v > 2.0f) return false;
    deviation[k] = static_cast<float>(std::sqrt(static_cast<double>(v)));
  }
  return true;
}

std::int32_t class_of(float z, const std::vector<float>& limits, std::int32_t class_count) {
  for (std::size_t k = 0; k < limits.size(); ++k) {
    if (z <= limits[k]) return static_cast<std::int32_t>(k) + 1;
  }
  return class_count;
}

double density_factor(float y) {
  const double yd = y;
  return std::exp(-yd * yd / 2.0);
}

float point_weight(float y1, float y2, float y3) {
  constexpr float kWeightFloor = 1.0e-5f;
  float w = static_cast<float>(density_factor(y2));
  w = static_cast<float>(static_cast<double>(w) * density_factor(y1));
  w = static_cast<float>(static_cast<double>(w) * density_factor(y3));
  return w < kWeightFloor ? kWeightFloor : w;
}

float deviate_at(std::int32_t index, std::int32_t count) {
  const double p = (index - 0.5) / count;
  float deviate = 0.0f;
  std::int32_t error_flag = 0;
  GAUINV(p, deviate, error_flag);
  return deviate;
}
}  // namespace internal

void LOCTRANS(std::int32_t variable_count, const DiscretisationCounts& counts,
              const TransformTable& table, Location& location, PointWeights weights) {
  using namespace internal;
  (void)weights;
  if (variable_count < 1) return;
  float s[kMaxVariables] = {};
  if (!accept_location(variable_count, location, s)) return;

  const std::int32_t n = table.quantile_count;
  const std::int32_t cc = table.class_count;
  const float* values = table.values.get();
  float weight_sum = 0.0f;
  float sum[3] = {};
  float sum_of_squares[3] = {};
  const int used = variable_count < 3 ? variable_count : 3;

  for (std::int32_t i1 = 1; i1 <= counts.n1; ++i1) {
    for (std::int32_t i2 = 1; i2 <= counts.n2; ++i2) {
      for (std::int32_t i3 = 1; i3 <= counts.n3; ++i3) {
        const float y1 = deviate_at(i1, counts.n1);
        const float y2 = deviate_at(i2, counts.n2);
        const float y3 = deviate_at(i3, counts.n3);
        const float w = point_weight(y1, y2, y3);

        float z[3] = {};
        float x[3] = {};
        z[0] = gaussian_value(y1, s[0], location.estimate[0]);
        if (variable_count >= 2) z[1] = gaussian_value(y2, s[1], location.estimate[1]);
        if (variable_count >= 3) z[2] = gaussian_value(y3, s[2], location.estimate[2]);

        x[0] = table.first_variable_passthrough ? z[0] : TABKELMOR(1, n, z[0], values);
        std::int32_t c1 = 0;
        if (variable_count >= 2) {
          c1 = class_of(z[0], table.class_limits[0], cc);
          x[1] = TABKELMOR(1 + c1, n, z[1], values);
        }
        if (variable_count >= 3) {
          const std::int32_t c2 = class_of(z[1], table.class_limits[1], cc);
          x[2] = TABKELMOR(1 + cc + (c1 - 1) * cc + c2, n, z[2], values);
        }
        if (variable_count >= 4) throw text::FaultMessage{" more than three not implemented "};

        weight_sum = add_rounded(weight_sum, w);
        for (int k = 0; k < used; ++k) {
          const double xk = x[k];
          sum[k] = add_rounded(sum[k], static_cast<double>(w) * xk);
          sum_of_squares[k] = add_rounded(sum_of_squares[k], xk * xk * w);
        }
      }
    }
  }

  for (int k = 0; k < used; ++k) {
    const float m = static_cast<float>(static_cast<double>(sum[k]) / weight_sum);
    location.mean[k] = m;
    location.result_variance[k] = static_cast<float>(
        static_cast<double>(sum_of_squares[k]) / weight_sum - static_cast<double>(m) * m);
  }
}

}  // namespace tavrine
