// The exact integration against closed forms and against a slow, plain
// quadrature of the test's own, on random tables of one, two and three
// variables.
#include "integration/exact_integration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "integration/vector_kernel_body.hpp"
#include "location/loctrans.hpp"
#include "memory_table.hpp"
#include "normal/normal_quantile.hpp"
#include "slow_quadrature.hpp"

namespace tavrine::testing {
namespace {

double normal_cdf(double x) { return reference_cdf(x); }

struct Result {
  std::vector<float> mean, variance;
};

Result integrate(const TransformTable& table, int variables, const std::vector<float>& e,
                 const std::vector<float>& v) {
  const integration::ExactIntegration exact(variables, table);
  integration::ExactIntegration::Workspace work;
  Result result{std::vector<float>(e.size(), -999.0f), std::vector<float>(e.size(), -999.0f)};
  exact.transform({e, v, result.mean, result.variance}, work);
  return result;
}

void expect_close(float mean, float variance, const Expected& expected) {
  // The accuracy promised, plus the rounding of the results to 32 bits.
  const double mean_error = 1e-6 * expected.range + 1.2e-7 * std::fabs(expected.mean);
  const double variance_error =
      std::max(1e-5 * expected.variance, 1e-10 * expected.range * expected.range) +
      1.2e-7 * expected.variance;
  EXPECT_NEAR(mean, expected.mean, mean_error);
  EXPECT_NEAR(variance, expected.variance, variance_error);
}

// The quadrature's own exponentials against the C library's, over every
// exponent the weights meet (-u^2 / 2 for |u| <= 8) and beyond: the quick
// one within 1e-11, the cell rule's within a few units in the last place.
TEST(ExactIntegration, VectorExponentialWithin1e11) {
  using integration::kernel::V;
  double worst = 0.0, worst_accurate = 0.0;
  for (int i = 0; i <= 400000; i += 8) {
    V x;
    for (int lane = 0; lane < 8; ++lane) x[lane] = -40.0 * (i + lane) / 400000.0;
    const V y = integration::kernel::exp_of_negative(x);
    const V accurate = integration::kernel::exp_accurate(x);
    for (int lane = 0; lane < 8; ++lane) {
      worst = std::max(worst, std::fabs(y[lane] / std::exp(x[lane]) - 1.0));
      worst_accurate =
          std::max(worst_accurate, std::fabs(accurate[lane] / std::exp(x[lane]) - 1.0));
    }
  }
  EXPECT_LT(worst, 1e-11);
  EXPECT_LT(worst_accurate, 1e-15);
}

// Every instruction set's vector routines, on the same random inputs, give
// the same bits (the results must not depend on the processor).
TEST(ExactIntegration, VectorRoutinesGiveTheSameBitsOnEveryInstructionSet) {
  __builtin_cpu_init();
  std::vector<integration::NodeKernels> sets = {integration::sse2_node_kernels()};
  if (__builtin_cpu_supports("avx2")) sets.push_back(integration::avx2_node_kernels());
  if (__builtin_cpu_supports("avx512f")) sets.push_back(integration::avx512_node_kernels());
  std::mt19937 random(17);
  std::uniform_real_distribution<double> any(-3.0, 3.0), positive(0.5, 50.0);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t count = 1 + random() % 60;
    // Room for two node slots of `whole` lanes (group_moments) and a vector more.
    const std::size_t whole = (count + 7) / 8 * 8, size = 2 * whole + 8;
    std::vector<double> y(size), stretch(size, 0.0), weight(size), offset(size), square(size);
    const double start = any(random);
    for (std::size_t i = 0; i < size; ++i) {
      y[i] = start + 0.01 * static_cast<double>(std::min(i, count));
      if (i <= count) stretch[i] = positive(random);
      weight[i] = i < count ? positive(random) : 0.0;
      offset[i] = positive(random) * 1e-3;
      square[i] = offset[i] * offset[i];
    }
    std::vector<float> values(3 * (whole + 1));
    for (float& value : values) value = static_cast<float>(positive(random));
    const std::vector<double> row_weights = {1.0, 1e-20, 0.5};
    const double e = any(random), inverse_s = 1.0 / (0.1 + 0.02 * (random() % 100));
    std::vector<double> cell_moments(2 * 2 * integration::kCellTerms * size);
    for (double& moment : cell_moments) moment = any(random);
    std::vector<double> knot_values(3 * count);
    for (double& value : knot_values) value = any(random);
    // Eight pieces of a cell near their segments' starts: middles, widths, starts.
    std::vector<double> middle(8), width(8), segment_start(8);
    for (int lane = 0; lane < 8; ++lane) {
      middle[lane] = any(random);
      width[lane] = positive(random) * 1e-5;
      segment_start[lane] = middle[lane] - positive(random) * 1e-5;
    }
    std::vector<std::vector<double>> results;
    for (const integration::NodeKernels& kernels : sets) {
      std::vector<double> m(size, 0.5), d(size, 0.5), q(size, 0.5), sums(3), rows(6);
      kernels.narrow_moments(y.data(), stretch.data(), count, 0, whole, e, inverse_s, 0.3, 0.01,
                             m.data(), d.data(), q.data());
      kernels.group_moments(y.data(), weight.data(), offset.data(), square.data(), whole, 2, 0,
                            whole, e, inverse_s, 0.3, m.data(), d.data(), q.data());
      kernels.run_moments(y.data(), weight.data(), offset.data(), square.data(), count, e,
                          inverse_s, sums.data());
      const double* const moments[3] = {m.data(), d.data(), q.data()};
      kernels.rows_sums(values.data(), whole + 1, row_weights.data(), 3, 1e-17, 7.0, 100.0, moments,
                        whole, rows.data(), rows.data() + 3);
      // The cell rule: coefficients for `count` cells, then two rows' sums
      // over them.
      std::vector<double> term_mass(integration::kCellTerms);
      for (std::size_t k = 0; k < term_mass.size(); ++k) {
        term_mass[k] = k % 2 ? 0.0 : 0.5 / static_cast<double>(k + 1);
      }
      std::vector<double> density(integration::kCellTerms * whole), cell_rows(4);
      const double cell_mass =
          kernels.cell_density(e, 0.8, term_mass.data(), count, whole, density.data());
      kernels.cell_rows_sums(cell_moments.data(), 2 * integration::kCellTerms * size, size,
                             density.data(), whole, row_weights.data(), 2, 1e-17, cell_rows.data(),
                             cell_rows.data() + 2);
      std::vector<double> cells(whole);
      kernels.cell_firsts(cell_moments.data(), size, density.data(), whole, cells.data());
      // `count` pieces gathered per knot (two segments a piece, the last
      // past the axis' end), then three rows over the knots (two together,
      // one alone).
      std::vector<int> segments(count);
      for (std::size_t p = 0; p < count; ++p) segments[p] = static_cast<int>(p / 2) + 5;
      segments[count - 1] = -1;
      const int last_knot = static_cast<int>((count - 1) / 2) + 6;
      const std::size_t knot_count = static_cast<std::size_t>(last_knot - 5) + 1;
      std::vector<double> knots(knot_count * 3 * integration::kCellSlots,
                                7.0);  // set by the kernel
      kernels.knot_sums(cell_moments.data(), segments.data(), count, 40.0, 5, last_knot,
                        knots.data());
      std::vector<double> piece_out(3 * 2 * integration::kCellSlots, 0.25);
      std::vector<const double*> knot_rows;
      for (std::size_t r = 0; r < 9; ++r) knot_rows.push_back(knot_values.data() + r % 3 * count);
      double* const piece_sums[3] = {piece_out.data(),
                                     piece_out.data() + 2 * integration::kCellSlots,
                                     piece_out.data() + 4 * integration::kCellSlots};
      kernels.knot_rows_sums(knots.data(), knot_rows.data(), knot_rows.data() + 3,
                             knot_rows.data() + 6, 3, std::min(knot_count, count), piece_sums);
      // Eight pieces' node sums near their segments' starts, by rules of 3 and 4 nodes.
      std::vector<double> near_start(2 * 8 * 3 * integration::kCellSlots);
      for (const std::size_t nodes : {3u, 4u}) {
        const double node[4] = {-0.86, -0.34, 0.34, 0.86}, weight[4] = {0.35, 0.65, 0.65, 0.35};
        double* out[8];
        for (std::size_t lane = 0; lane < 8; ++lane) {
          out[lane] = near_start.data() + ((nodes - 3) * 8 + lane) * 3 * integration::kCellSlots;
        }
        kernels.near_start_sums(middle.data(), width.data(), segment_start.data(), nodes, node,
                                weight, e, 0.02, out);
      }
      std::vector<double> all = m;
      all.push_back(cell_mass);
      for (const auto* part :
           {&d, &q, &sums, &rows, &density, &cell_rows, &cells, &knots, &piece_out, &near_start})
        all.insert(all.end(), part->begin(), part->end());
      results.push_back(all);
    }
    for (std::size_t set = 1; set < results.size(); ++set) {
      ASSERT_EQ(
          std::memcmp(results[0].data(), results[set].data(), results[0].size() * sizeof(double)),
          0)
          << "trial " << trial << ", instruction set " << set;
    }
  }
}

// ---------------------------------------------------------------------------
// Closed forms.

// A row linear in Φ: the uniform distribution on 0 .. 10. With e = 0 the
// variance is 100 asin(v / (1 + v)) / (2 pi); for any e the mean is
// 10 Φ(e / sqrt(1 + v)). As two values, and as 1001 (the cell rule; the
// values' rounding to 32 bits within the tolerance).
TEST(ExactIntegration, UniformRowClosedForms) {
  struct Case {
    float e, v;
  };
  const Case cases[] = {{0.0f, 1.0f},  {0.0f, 0.25f}, {0.0f, 2.0f},  {0.0f, 1e-8f},
                        {-3.0f, 0.5f}, {0.7f, 1.7f},  {8.9f, 0.01f}, {-9.0f, 2.0f}};
  for (int q : {2, 1001}) {
    std::vector<float> row;
    for (int j = 0; j < q; ++j) row.push_back(static_cast<float>(10.0 * j / (q - 1)));
    const TransformTable table = memory_table(1, 1, q, {}, row);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(q) + " values: " + std::to_string(c.e) + " " +
                   std::to_string(c.v));
      const Result r = integrate(table, 1, {c.e}, {c.v});
      const double v = c.v;
      EXPECT_NEAR(r.mean[0], 10.0 * normal_cdf(c.e / std::sqrt(1.0 + v)), 1e-6);
      if (c.e == 0.0f) {
        EXPECT_NEAR(r.variance[0], 100.0 * std::asin(v / (1.0 + v)) / (2.0 * std::numbers::pi),
                    1e-6 * 100.0 * std::asin(v / (1.0 + v)) + 1e-10);
      }
    }
  }
  const TransformTable table = memory_table(1, 1, 2, {}, {0.0f, 10.0f});
  const Result standard = integrate(table, 1, {0.0f}, {1.0f});
  EXPECT_EQ(standard.mean[0], 5.0f);
  EXPECT_EQ(standard.variance[0], static_cast<float>(100.0 / 12.0));
}

// Rows of variables 2 and 3 that are the uniform row shifted by their class
// (pair): Z(2) = shift(c1) + 10 Φ(Y(2)), so with e(2) = 0 the mean and the
// variance split into the shifts' and the uniform row's.
TEST(ExactIntegration, ShiftedRowsMixAsTheirClasses) {
  const std::vector<float> limits = {-0.5f, 0.8f};
  const std::vector<float> limits2 = {0.2f, 1.0f};
  std::vector<float> values = {0.0f, 10.0f};
  for (int c = 0; c < 3; ++c) values.insert(values.end(), {3.0f * c, 3.0f * c + 10.0f});
  for (int pair = 0; pair < 9; ++pair)
    values.insert(values.end(), {5.0f * pair, 5.0f * pair + 10.0f});
  const TransformTable table = memory_table(3, 3, 2, limits, values, limits2);
  const std::vector<float> e = {0.3f, -0.4f, 0.0f};
  const std::vector<float> v = {0.6f, 1.3f, 0.9f};
  const Result r = integrate(table, 3, e, v);

  auto classes = [](const std::vector<float>& l, double e1, double v1) {
    const double s = std::sqrt(v1);
    const double a = normal_cdf((l[0] - e1) / s);
    const double b = normal_cdf((l[1] - e1) / s);
    return std::array<double, 3>{a, b - a, 1.0 - b};
  };
  const auto p1 = classes(limits, e[0], v[0]);
  const auto p2 = classes(limits2, e[1], v[1]);
  // Variable 2: shift 3 c1, uniform part with mean 10 Φ(e2 / sqrt(1 + v2)).
  double shift = 0.0, shift_square = 0.0;
  for (int c = 0; c < 3; ++c) {
    shift += p1[c] * 3.0 * c;
    shift_square += p1[c] * 9.0 * c * c;
  }
  const double uniform2 = 10.0 * normal_cdf(e[1] / std::sqrt(1.0 + v[1]));
  EXPECT_NEAR(r.mean[1], shift + uniform2, 1e-5);
  // Variable 3: shift 5 (3 c1 + c2), uniform part centred (e3 = 0).
  double shift3 = 0.0, shift3_square = 0.0;
  for (int c1 = 0; c1 < 3; ++c1) {
    for (int c2 = 0; c2 < 3; ++c2) {
      const double s = 5.0 * (3 * c1 + c2);
      shift3 += p1[c1] * p2[c2] * s;
      shift3_square += p1[c1] * p2[c2] * s * s;
    }
  }
  const double rho = v[2] / (1.0 + v[2]);
  const double uniform_variance = 100.0 * std::asin(rho) / (2.0 * std::numbers::pi);
  EXPECT_NEAR(r.mean[2], shift3 + 5.0, 4e-5);
  const double variance3 = shift3_square - shift3 * shift3 + uniform_variance;
  EXPECT_NEAR(r.variance[2], variance3, 1e-5 * variance3);
  (void)shift_square;
}

// Special shapes: pass-through, a variance of 0 (the row's value at e), a
// row of one value, and unsorted and repeated limits, whose classes that
// cannot occur get no weight.
TEST(ExactIntegration, SpecialShapes) {
  {
    SCOPED_TRACE("variable 1 passed through");
    const TransformTable table =
        memory_table(2, 2, 2, {0.0f}, {0.0f, 1.0f, 0.0f, 10.0f, 100.0f, 110.0f}, {}, true);
    const Result r = integrate(table, 2, {0.4f, 0.0f}, {0.7f, 1.0f});
    EXPECT_EQ(r.mean[0], 0.4f);
    EXPECT_EQ(r.variance[0], 0.7f);
    const double p = normal_cdf(-0.4 / std::sqrt(0.7));  // class 1
    EXPECT_NEAR(r.mean[1], 5.0 + (1.0 - p) * 100.0, 1e-4);
  }
  {
    SCOPED_TRACE("variance 0");
    const TransformTable table = memory_table(1, 1, 3, {}, {0.0f, 10.0f, 30.0f});
    const Result r = integrate(table, 1, {0.3f}, {0.0f});
    const double x = normal_cdf(double{0.3f}) * 2.0;
    EXPECT_EQ(r.mean[0], static_cast<float>(10.0 + (x - 1.0) * 20.0));
    EXPECT_EQ(r.variance[0], 0.0f);
  }
  {
    SCOPED_TRACE("rows of one value");
    const TransformTable table = memory_table(2, 2, 1, {0.0f}, {7.5f, 1.0f, 2.0f});
    const Result r = integrate(table, 2, {0.0f, 1.0f}, {1.0f, 0.5f});
    EXPECT_EQ(r.mean[0], 7.5f);
    EXPECT_EQ(r.variance[0], 0.0f);
    EXPECT_NEAR(r.mean[1], 1.5, 1e-7);
    EXPECT_NEAR(r.variance[1], 0.25, 1e-7);
  }
  {
    SCOPED_TRACE("unsorted and repeated limits");
    // Classes 2 ((0.5, -0.5]) and 3 ((0.5, 0.5]) are empty.
    const std::vector<float> limits = {0.5f, -0.5f, 0.5f};
    const std::vector<float> values = {0, 1, 0, 1, 1000, 1001, 1000, 1001, 3, 4};
    const TransformTable table = memory_table(2, 4, 2, limits, values);
    const Result r = integrate(table, 2, {0.5f, 0.0f}, {1.0f, 1.0f});
    EXPECT_NEAR(r.mean[1], 0.5 * 0.5 + 0.5 * 3.5, 1e-6);
  }
}

// A skewed row: 1001 values of a lognormal, exp(Φ^-1(p)) at p = j / 1000
// held within [0.0005, 0.9995]. With e = 0 and v = 1, Φ(Y) is uniform, so
// the exact mean and variance are the trapezoid sums of the row itself.
std::vector<float> lognormal_row() {
  std::vector<float> row;
  for (int j = 0; j <= 1000; ++j) {
    const double p = std::clamp(j / 1000.0, 0.0005, 0.9995);
    row.push_back(static_cast<float>(std::exp(normal_quantile(p))));
  }
  return row;
}

// A passed-through variable 1 keeps its estimate and variance as read, a
// tiny variance far from the row's centre included.
TEST(ExactIntegration, PassThroughKeepsTheEstimateAndVarianceAsRead) {
  const int classes = 4;
  const int q = 21;
  std::vector<float> values;
  for (int row = 0; row < 1 + classes; ++row) {
    for (int i = 0; i < q; ++i) values.push_back(static_cast<float>(100 * row + 50 * i));
  }
  const TransformTable table = memory_table(2, classes, q, {-0.5f, 0.0f, 0.5f}, values, {}, true);
  const float cases[][2] = {{1.7215397f, 1e-7f}, {-8.9f, 2.0f}, {0.0f, 0.0f}, {3.25f, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const Result r = integrate(table, 2, {c[0], 0.1f}, {c[1], 0.5f});
    EXPECT_EQ(r.mean[0], c[0]);
    EXPECT_EQ(r.variance[0], c[1]);
  }
}

TEST(ExactIntegration, LognormalRowAndTheGridsThatConvergeToIt) {
  const std::vector<float> row = lognormal_row();
  double mean = 0.0, square = 0.0;
  for (std::size_t j = 0; j + 1 < row.size(); ++j) {
    const double a = row[j], b = row[j + 1];
    mean += (a + b) / 2.0 / 1000.0;
    square += (a * a + a * b + b * b) / 3.0 / 1000.0;
  }
  const double variance = square - mean * mean;
  const TransformTable table = memory_table(1, 1, 1001, {}, row);
  const Result exact = integrate(table, 1, {0.0f}, {1.0f});
  EXPECT_NEAR(exact.mean[0], mean, 1e-6 * mean);
  EXPECT_NEAR(exact.variance[0], variance, 1e-6 * variance);

  // Equal point weights converge to the same numbers: within the grid's own
  // error at n = 200 (a heavy tail needs a fine grid), far closer at 1000.
  struct Grid {
    int n;
    double mean_error, variance_error;
  };
  for (const Grid grid : {Grid{200, 0.005, 0.07}, Grid{1000, 2e-5, 2e-3}}) {
    SCOPED_TRACE(grid.n);
    Location location;
    location.estimate[0] = 0.0f;
    location.variance[0] = 1.0f;
    LOCTRANS(1, discretisation_counts(1, grid.n), table, location, PointWeights::equal);
    EXPECT_LT(location.mean[0], exact.mean[0]);
    EXPECT_NEAR(location.mean[0], exact.mean[0], grid.mean_error * exact.mean[0]);
    EXPECT_NEAR(location.result_variance[0], exact.variance[0],
                grid.variance_error * exact.variance[0]);
  }
}

// ---------------------------------------------------------------------------
// Random tables against the slow reference.

struct RandomTable {
  TransformTable table;
  int variables;
};

// Kinds 0 ascending, 1 descending, 2 as they come, 3 smooth, rising and
// falling with flat stretches.
std::vector<float> random_row(std::mt19937& random, int q, int kind) {
  std::uniform_real_distribution<double> base(-50.0, 50.0), span(0.1, 100.0), unit(0.0, 1.0);
  const double low = base(random), width = span(random);
  std::vector<float> row(static_cast<std::size_t>(q));
  if (kind == 3) {
    const double turns = 1.0 + 4.0 * unit(random);
    for (int j = 0; j < q; ++j) {
      const double wave = std::sin(turns * std::numbers::pi * j / (q - 1));
      row[static_cast<std::size_t>(j)] =
          static_cast<float>(low + width * 0.5 * (1.0 + std::clamp(1.3 * wave, -1.0, 1.0)));
    }
    return row;
  }
  for (float& x : row) x = static_cast<float>(low + width * unit(random));
  if (kind == 0) std::sort(row.begin(), row.end());
  if (kind == 1) std::sort(row.rbegin(), row.rend());
  return row;
}

RandomTable random_table(std::mt19937& random, int variables, int classes, int q, int kinds = 3) {
  std::uniform_real_distribution<double> limit(-2.5, 2.5);
  std::uniform_int_distribution<int> kind(0, kinds - 1);
  std::vector<float> limits1, limits2;
  for (int c = 1; c < classes; ++c) {
    limits1.push_back(static_cast<float>(limit(random)));
    limits2.push_back(static_cast<float>(limit(random)));
  }
  // Mostly sorted, as tables are; now and then as they come.
  if (kind(random) % 3 != 2) {
    std::sort(limits1.begin(), limits1.end());
    std::sort(limits2.begin(), limits2.end());
  }
  int rows = 1;
  if (variables >= 2) rows += classes;
  if (variables >= 3) rows += classes * classes;
  std::vector<float> values;
  for (int r = 0; r < rows; ++r) {
    const auto row = random_row(random, q, kind(random));
    values.insert(values.end(), row.begin(), row.end());
  }
  return {memory_table(variables, classes, q, limits1, values, limits2), variables};
}

TEST(ExactIntegration, RandomTablesAgreeWithTheSlowQuadrature) {
  std::mt19937 random(20261216);
  const int quantiles[] = {2, 3, 5, 11, 51, 101, 201, 1001};
  const float estimates[] = {-9.0f, -8.99f, 9.0f, 8.99f, 0.0f};
  const float variances[] = {0.0f, 1e-12f, 1e-6f, 1e-3f, 2.0f, 1.999f};
  std::uniform_real_distribution<float> any_estimate(-9.0f, 9.0f), any_variance(0.0f, 2.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int trial = 0; trial < 90; ++trial) {
    const int variables = 1 + trial % 3;
    const int q = quantiles[trial % 8];
    const int classes = 1 + (trial / 3) % (q > 300 && variables == 3 ? 3 : 10);
    const RandomTable t = random_table(random, variables, classes, q);
    std::vector<float> e, v;
    for (int k = 0; k < variables; ++k) {
      const int which = pick(random);
      e.push_back(which < 5 ? estimates[which] : any_estimate(random) / (which < 8 ? 3.0f : 1.0f));
      const int spread = pick(random);
      v.push_back(spread < 6 ? variances[spread] : any_variance(random));
    }
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(variables) +
                 " variables, " + std::to_string(classes) + " classes, " + std::to_string(q) +
                 " values per row");
    const Result r = integrate(t.table, variables, e, v);
    for (int k = 0; k < variables; ++k) {
      SCOPED_TRACE("variable " + std::to_string(k + 1) + ": e " + std::to_string(e[k]) + ", v " +
                   std::to_string(v[k]));
      expect_close(r.mean[k], r.variance[k], slow_variable(t.table, k, e, v));
    }
  }
}

// Rows of 10,001 and 200,001 values (the cell rule's levels made from its
// two finest; the segment moments below them), of every kind, against the
// same slow quadrature: the accuracy of short rows.
TEST(ExactIntegration, LongRowsAgreeWithTheSlowQuadrature) {
  std::mt19937 random(20261218);
  const float variances[] = {0.0f, 1e-6f, 4e-4f, 0.05f, 0.3f, 2.0f};
  std::uniform_real_distribution<float> any_estimate(-3.0f, 3.0f);
  for (int trial = 0; trial < 8; ++trial) {
    const int variables = 1 + trial % 2;
    const int q = trial < 4 ? 10001 : 200001;
    const RandomTable t = random_table(random, variables, 3, q, 4);
    std::vector<float> e, v;
    for (int k = 0; k < variables; ++k) {
      e.push_back(any_estimate(random));
      v.push_back(variances[(trial + 3 * k) % 6]);
    }
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + std::to_string(variables) +
                 " variables, " + std::to_string(q) + " values per row");
    const Result r = integrate(t.table, variables, e, v);
    for (int k = 0; k < variables; ++k) {
      SCOPED_TRACE("variable " + std::to_string(k + 1) + ": e " + std::to_string(e[k]) + ", v " +
                   std::to_string(v[k]));
      expect_close(r.mean[k], r.variance[k], slow_variable(t.table, k, e, v));
    }
  }
}

}  // namespace
}  // namespace tavrine::testing
