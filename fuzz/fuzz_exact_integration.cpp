// The exact integration on random tables and locations. Input: a header of
// 6 bytes, then the table's limits and values and the location's values.
//   0       variable count (1 .. 3): b % 3 + 1
//   1       class count (1 .. 6): b % 6 + 1
//   2       values per row: one of 1, 2, 3, 5, 11, 51, 201
//   3       row kind: ascending, descending, as they come; b % 3
//   4       pass-through of variable 1 (b % 2, for two or more variables)
//   5       value scale: 1, 1e3, 1e-3, 1e30
//   then    limits (int8 over 40), values (int16 over 300 times the
//           scale), per variable an estimate (int16 over 3500) and a
//           variance (uint16 over 32000), missing bytes read as 0;
//           then a cut-off's variable (b % variables + 1) and value (int16
//           over 300 times the scale) and a percentile (b / 2.56, at
//           least 0.1), beside the fixed 10, 50 and 90.
// The means and variances are the same bits whether the segment moments
// are kept for the local distributions or not. No result may be NaN, and none infinite unless the variance itself lies
// beyond the 32-bit range (rows 1e31 apart); the variances not below zero, the means within the range of the rows the variable uses; and
// for values of moderate scale, within the promised accuracy of the slow
// reference quadrature (1e-6 of the range for means; 1e-5 relative or 1e-10
// of the range squared for variances, plus the 32-bit rounding). The
// cut-off and percentile columns: no NaN, probabilities within [0, 1],
// means above a cut-off -999.0 or within their rows' range, percentiles
// within it and not decreasing in p.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "../tests/memory_table.hpp"
#include "../tests/slow_quadrature.hpp"
#include "fuzz_support.hpp"
#include "integration/exact_integration.hpp"
#include "integration/local_distribution.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int16_t int16() {
    const std::uint16_t low = byte();
    return static_cast<std::int16_t>(low | static_cast<std::uint16_t>(byte() << 8));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int variables = in.byte() % 3 + 1;
  const int classes = in.byte() % 6 + 1;
  static const int kQuantiles[] = {1, 2, 3, 5, 11, 51, 201};
  const int q = kQuantiles[in.byte() % 7];
  const int kind = in.byte() % 3;
  const bool passthrough = variables >= 2 && in.byte() % 2 == 1;
  static const double kScales[] = {1.0, 1e3, 1e-3, 1e30};
  const double scale = kScales[in.byte() % 4];

  std::vector<float> limits1, limits2;
  for (int c = 1; c < classes; ++c) limits1.push_back(static_cast<std::int8_t>(in.byte()) / 40.0f);
  for (int c = 1; c < classes; ++c) limits2.push_back(static_cast<std::int8_t>(in.byte()) / 40.0f);
  int rows = 1;
  if (variables >= 2) rows += classes;
  if (variables >= 3) rows += classes * classes;
  std::vector<float> values;
  for (int r = 0; r < rows; ++r) {
    std::vector<float> row;
    for (int j = 0; j < q; ++j) row.push_back(static_cast<float>(in.int16() / 300.0 * scale));
    if (kind == 0) std::sort(row.begin(), row.end());
    if (kind == 1) std::sort(row.rbegin(), row.rend());
    values.insert(values.end(), row.begin(), row.end());
  }
  const TransformTable table =
      testing::memory_table(variables, classes, q, limits1, values, limits2, passthrough);
  std::vector<float> e, v;
  for (int k = 0; k < variables; ++k) {
    e.push_back(std::clamp(in.int16() / 3500.0f, -9.0f, 9.0f));
    v.push_back(static_cast<float>(static_cast<std::uint16_t>(in.int16())) / 32000.0f);
  }

  const int cutoff_variable = in.byte() % variables + 1;
  const float cutoff = static_cast<float>(in.int16() / 300.0 * scale);
  const float percentile = std::max(0.1f, in.byte() / 2.56f);

  const integration::ExactIntegration exact(variables, table);
  integration::ExactIntegration::Workspace work;
  std::vector<float> mean(static_cast<std::size_t>(variables)), variance = mean;
  exact.transform({e, v, mean, variance}, work);

  // The range of the rows each variable uses.
  const std::size_t first_row[3] = {0, 1, 1 + static_cast<std::size_t>(classes)};
  const std::size_t row_count[3] = {1, static_cast<std::size_t>(classes),
                                    static_cast<std::size_t>(classes * classes)};
  const auto range_of = [&](int k) {
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first_row[k] * q);
    const auto [low, high] =
        std::minmax_element(begin, begin + static_cast<std::ptrdiff_t>(row_count[k] * q));
    const double slack = 1e-6 * (static_cast<double>(*high) - *low) + 1e-7 * std::fabs(*high);
    return std::pair<double, double>{*low - slack, *high + slack};
  };

  integration::DistributionRequest request;
  request.cutoffs.push_back({cutoff_variable, {cutoff}});
  request.percentiles = {10.0f, 50.0f, 90.0f};
  request.percentiles.push_back(percentile);
  std::sort(request.percentiles.begin(), request.percentiles.end());
  const integration::LocalDistribution distribution(exact, request);
  std::vector<float> columns(distribution.column_count());
  distribution.compute(work, columns);
  for (float value : columns) require(!std::isnan(value), "a cut-off or percentile column is NaN");
  require(columns[0] >= 0.0f && columns[0] <= 1.0f, "a probability is outside [0, 1]");
  for (int k = 0; k < variables; ++k) {
    const bool anywhere = (k == 0 && passthrough) || scale > 1e6;
    const auto [low, high] = range_of(k);
    const float above = columns[static_cast<std::size_t>(1 + k)];
    require(above == -999.0f || anywhere || (above >= low && above <= high),
            "a mean above a cut-off is outside its rows");
    float before = -INFINITY;
    for (std::size_t i = 0; i < request.percentiles.size(); ++i) {
      const float value =
          columns[static_cast<std::size_t>(1 + variables) + i * static_cast<std::size_t>(variables) +
                  static_cast<std::size_t>(k)];
      require(value >= before, "a percentile falls as p rises");
      require(anywhere || (value >= low && value <= high), "a percentile is outside its rows");
      before = value;
    }
  }

  for (int k = 0; k < variables; ++k) {
    require(!std::isnan(mean[k]) && !std::isnan(variance[k]), "a result is NaN");
    require(std::isfinite(mean[k]), "a mean is not finite");
    require(std::isfinite(variance[k]) || scale > 1e6, "a variance is not finite");
    require(variance[k] >= 0.0f, "a variance is below zero");
    if (k == 0 && passthrough) continue;
    const auto [low, high] = range_of(k);
    require(mean[k] >= low && mean[k] <= high, "a mean is outside its rows");
    if (scale > 1e6) continue;  // the reference loses digits to the squares there
    const testing::Expected expected = testing::slow_variable(table, k, e, v);
    const double mean_error = 1e-6 * expected.range + 1.2e-7 * std::fabs(expected.mean);
    const double variance_error =
        std::max(1e-5 * expected.variance, 1e-10 * expected.range * expected.range) +
        1.2e-7 * expected.variance + 1e-30;
    require(std::fabs(mean[k] - expected.mean) <= mean_error, "a mean is off the reference");
    require(std::fabs(variance[k] - expected.variance) <= variance_error,
            "a variance is off the reference");
  }
  return 0;
}
