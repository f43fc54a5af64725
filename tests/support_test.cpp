// The change of support: the discrete Gaussian model against slow
// quadrature and against the lognormal's closed forms, the block table's
// promises, variogram models, the block means over points, the block
// kriging conversion, and both programs' block-support options.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "location/block_kriging.hpp"
#include "normal/normal_quantile.hpp"
#include "run_helper.hpp"
#include "slow_quadrature.hpp"
#include "support/block_table.hpp"
#include "support/block_variance.hpp"
#include "support/discrete_gaussian.hpp"
#include "tavrine/support.hpp"

namespace tavrine::testing {
namespace {

// Expected values are worked out a second way, by slow quadrature, closed formulas or hand
// arithmetic, and compared with the support code from the inside out. The model's covariance at a
// correlation comes first, since block variance, support coefficient and block table build on it;
// variograms, grade-tonnage curves and the kriging conversion follow. The last tests chain both
// programs: tavrine-table writes a block table, its record is read back to convert kriged values
// here, and tavrine must give the same file for both forms of input. Random rows come from fixed
// seeds, so a failure repeats.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Cov(T(Y1), T(Y2)) at correlation rho the slow way: ∫ T(y) M(rho y, s)
// φ(y) dy, M from the tests' slow row integral, the outer integral on
// pieces of at most 1/16 split at every segment end.
double slow_covariance(const std::vector<float>& row, double rho) {
  const int q = static_cast<int>(row.size());
  // Given Y1 = y, Y2 is normal with mean rho y and this standard deviation. The correlation must
  // lie strictly between -1 and 1: at 1, s is 0 and the piece count below would divide by it.
  const double s = std::sqrt(1.0 - rho * rho);
  // The centre is 0, so `first` is the plain conditional mean of T(Y2), not a difference from a
  // reference value.
  auto smoothed = [&](double y) { return slow_row(row.data(), q, 0.0, rho * y, s, -kInfinity, kInfinity).first; };
  // The normal mass beyond ±9 is about 2e-19, far below the tolerance. The segment ends are added
  // in rising order between the two, so the cuts need no sorting.
  std::vector<double> cuts{-9.0};
  for (int j = 1; j + 1 < q; ++j) cuts.push_back(normal_quantile(static_cast<double>(j) / (q - 1)));
  cuts.push_back(9.0);
  double product = 0.0, mean = 0.0;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    // Pieces shrink with s because the smoothed row bends more sharply as s falls. At rho = 0.999,
    // s is about 0.045 and a piece is at most 0.0028 wide.
    const int parts = static_cast<int>(std::ceil((cuts[c + 1] - cuts[c]) * 16.0 / std::min(s, 1.0)));
    const double width = (cuts[c + 1] - cuts[c]) / parts;
    for (int p = 0; p < parts; ++p) {
      for (int n = 0; n < 8; ++n) {
        const double y = cuts[c] + (p + 0.5) * width + 0.5 * width * kNode[n];
        const double w = 0.5 * width * kWeight[n] * reference_density(y);
        const double t = row_value(row.data(), q, y);
        product += w * t * smoothed(y);
        mean += w * t;
      }
    }
  }
  // Y1 and Y2 have the same distribution, so one mean, taken at the same nodes, stands for both.
  return product - mean * mean;
}

// With one variable and one class there are no limits to give, and the row is the whole table.
Table one_row_table(const std::vector<float>& row) {
  return Table::from_values(1, 1, static_cast<int>(row.size()), {}, {}, row);
}

// Makes a row that never falls and starts at 0.2 or more, so its mean is positive and can scale a
// tolerance. With `flat_stretch`, the values strictly between q / 3 and q / 2 repeat the one
// before: for q = 21, entries 8 and 9 equal entry 7.
std::vector<float> random_row(std::mt19937_64& random, int q, bool flat_stretch) {
  std::uniform_real_distribution<double> step(0.0, 1.0);
  std::vector<float> row(static_cast<std::size_t>(q));
  double value = 0.2;
  for (int j = 0; j < q; ++j) {
    if (!(flat_stretch && j > q / 3 && j < q / 2)) value += step(random) * step(random) * 3.0;
    row[static_cast<std::size_t>(j)] = static_cast<float>(value);
  }
  return row;
}

TEST(DiscreteGaussian, CovarianceAtACorrelationIsTheSlowDoubleIntegral) {
  std::mt19937_64 random(29);
  // Two values give a single segment with no inner break, five give a few, and 21 add a flat
  // stretch where the row does not change.
  for (const auto& [q, flat] : {std::pair{2, false}, {5, false}, {21, true}}) {
    const std::vector<float> row = random_row(random, q, flat);
    const support::DiscreteGaussianModel model(row);
    for (double rho : {0.05, 0.5, 0.9, 0.999}) {
      // The error is measured against the point variance, not the covariance itself, which gets
      // small at rho = 0.05.
      EXPECT_NEAR(model.covariance(rho), slow_covariance(row, rho), 1e-9 * model.point_variance())
          << "q " << q << " rho " << rho;
    }
    // The two ends must be exact, not merely close: full correlation returns the point variance
    // itself and none returns 0.
    EXPECT_EQ(model.covariance(1.0), model.point_variance());
    EXPECT_EQ(model.covariance(0.0), 0.0);
  }
}

// A fine row of the lognormal T(y) = exp(σ y), ends at p = 1/4 of a step:
// its closed forms hold within the row's own tabulation error, which its
// variance shows.
TEST(DiscreteGaussian, LognormalRowFollowsItsClosedForms) {
  const double sigma = 0.5;
  for (int q : {4097, 10001}) {
    std::vector<float> row(static_cast<std::size_t>(q));
    // At p = 0 and p = 1 the normal quantile is infinite, which would put 0 and infinity into the
    // row. For q = 4097 the ends move to 0.25 / 4096, about 0.00006.
    const double quarter = 0.25 / (q - 1);
    for (int j = 0; j < q; ++j) {
      const double p = std::clamp(static_cast<double>(j) / (q - 1), quarter, 1.0 - quarter);
      row[static_cast<std::size_t>(j)] = static_cast<float>(std::exp(sigma * normal_quantile(p)));
    }
    const support::DiscreteGaussianModel model(row);
    const double s2 = sigma * sigma;
    // The relative error of the row's variance against exp(σ²)(exp(σ²) - 1) becomes the tolerance
    // for the checks that follow. The assertion caps it, so a poor row cannot loosen them
    // unnoticed.
    const double tabulation = std::fabs(model.point_variance() / (std::exp(s2) * std::expm1(s2)) - 1);
    ASSERT_LT(tabulation, 3e-3);
    for (double rho : {0.2, 0.5, 0.8, 0.999}) {
      const double expected = std::exp(s2) * std::expm1(s2 * rho);
      EXPECT_NEAR(model.covariance(rho) / expected, 1.0, tabulation) << q << " rho " << rho;
    }
    for (double r : {0.5, 0.8, 0.95}) {
      // The block variance is the covariance at correlation r², so the formula above applies with
      // rho = r².
      const double variance = std::exp(s2) * std::expm1(s2 * r * r);
      EXPECT_NEAR(model.block_variance(r) / variance, 1.0, tabulation);
      // Tonnage and metal above cut-offs of the block table: Z(v) is
      // lognormal, exp(σ r Y + σ²(1 - r²) / 2).
      BlockSupportOptions options;
      options.support_coefficient = r;
      const BlockSupport block = make_block_support(Table::from_values(1, 1, q, {}, {}, row), options);
      // Mean and standard deviation of log Z(v). For r = 0.8 they are 0.25 · 0.36 / 2 = 0.045 and
      // 0.4. The mean of Z(v), exp(shift + spread² / 2), comes to exp(σ² / 2) for every r.
      const double shift = s2 * (1 - r * r) / 2, spread = sigma * r;
      const double cutoffs[] = {0.8, 1.2, 2.0};
      const std::vector<GradeTonnage> curve = global_grade_tonnage(block.table, cutoffs);
      for (std::size_t k = 0; k < 3; ++k) {
        // The cut-off as a standard normal value; tonnage is the probability above it. With r =
        // 0.8 and cut-off 1.2, z = (0.1823 - 0.045) / 0.4 = 0.343 and the tonnage is about 0.366.
        const double z = (std::log(cutoffs[k]) - shift) / spread;
        const double tonnage = 0.5 * std::erfc(z / std::sqrt(2.0));
        // For a lognormal, the mean above a cut-off is the full mean times the normal probability
        // above z - spread.
        const double metal = std::exp(shift + spread * spread / 2) * 0.5 * std::erfc((z - spread) / std::sqrt(2.0));
        EXPECT_NEAR(curve[k].tonnage, tonnage, 1e-4) << r << " " << cutoffs[k];
        // In units of the mean: far above it the metal is a thin tail.
        EXPECT_NEAR(curve[k].metal, metal, 2 * tabulation * model.mean()) << r << " " << cutoffs[k];
      }
      // The block function is checked point by point as well, within ±2, away from the row's end
      // values that were moved inwards.
      for (double y = -2.0; y <= 2.0; y += 0.5) {
        const double expected = std::exp(sigma * r * y + s2 * (1 - r * r) / 2);
        EXPECT_NEAR(model.block_anamorphosis(r, y) / expected, 1.0, 2 * tabulation) << y;
      }
    }
  }
}

TEST(DiscreteGaussian, BlockTableKeepsTheMeanAndTheBlockVariance) {
  std::mt19937_64 random(7);
  const std::vector<float> row = random_row(random, 1001, true);
  const support::DiscreteGaussianModel model(row);
  // The list ends with 1.0, where block and point support are the same.
  for (double r : {0.3, 0.7, 0.95, 1.0}) {
    const double variance = model.block_variance(r);
    EXPECT_NEAR(model.block_mean(r), model.mean(), 1e-9 * model.mean()) << r;
    // Solving for r must undo block_variance, and the public support_coefficient must return the
    // very same double as the model.
    const double solved = model.support_coefficient(variance);
    EXPECT_NEAR(solved, r, 1e-9);
    EXPECT_EQ(support_coefficient(one_row_table(row), variance), solved);
    const support::BlockRow written = support::block_row(model, r, variance);
    // Measures the mean and variance of the finished table as it will be read. Its values are
    // floats, hence wider tolerances than for the model's own mean.
    const support::SmoothedRow table(written.values);
    EXPECT_NEAR(table.mean(), model.mean(), 1e-7 * model.mean()) << r;
    EXPECT_NEAR(table.variance(), variance, 1e-6 * variance) << r;
    // At r = 1 the point row is handed on unchanged, with its own 1001 values. For a smaller r the
    // block row has kBlockQuantiles values, whatever the length of the point row.
    if (r == 1.0) EXPECT_EQ(written.values, row);
    else EXPECT_EQ(written.values.size(), static_cast<std::size_t>(support::kBlockQuantiles));
  }
}

TEST(BlockSupport, VariogramPathIsTheDoubleSumOverTheBlocksPoints) {
  std::mt19937_64 random(3);
  const std::vector<float> row = random_row(random, 51, false);
  const Table point = one_row_table(row);
  const support::DiscreteGaussianModel model(row);
  BlockSupportOptions options;
  // The sills add up to 2, so the model in use is 0.1 Nug + 0.9 Exp(30, 15); the checks on the
  // sill and the printed variogram below rely on this.
  options.variogram = "0.2 Nug + 1.8 Exp(30, 15)";  // rescaled to a sill of 1
  options.block = {20.0, 10.0, 0.0};
  options.points = {4, 3, 1};
  const BlockSupport block = make_block_support(point, options);
  // Every pair of the 12 points at the centres of equal sub-cells.
  std::vector<std::array<double, 2>> points;
  // The centres lie at x = 2.5, 7.5, 12.5 and 17.5, with y at 10/6, 5 and 50/6, which gives 12
  // points and 144 ordered pairs.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) points.push_back({20.0 * (i + 0.5) / 4, 10.0 * (j + 0.5) / 3});
  double variance = 0.0, correlation = 0.0;
  for (const auto& a : points) {
    for (const auto& b : points) {
      const double hx = (a[0] - b[0]) / 30.0, hy = (a[1] - b[1]) / 15.0;
      const double h = std::sqrt(hx * hx + hy * hy);
      // The nugget counts from the smallest distance on, but a point with itself has correlation
      // 1. The exponential part is 1 - exp(-h), with the ranges used as plain divisors and no
      // factor of 3.
      const double rho = h == 0.0 ? 1.0 : 1.0 - 0.1 - 0.9 * -std::expm1(-h);
      // The covariance is averaged over the pairs, rather than taken at the mean correlation,
      // because it is not linear in rho. The mean correlation is checked on its own.
      variance += model.covariance(rho) / 144.0;
      correlation += rho / 144.0;
    }
  }
  EXPECT_NEAR(block.block_variance, variance, 1e-12 * variance);
  EXPECT_NEAR(*block.mean_correlation, correlation, 1e-14);
  EXPECT_EQ(block.variogram_sill, 2.0);
  EXPECT_EQ(*block.variogram, "0.1 Nug + 0.9 Exp(30, 15)");
  // The coefficient is the r at which the model's block variance equals this average over pairs.
  EXPECT_NEAR(block.block_variance, model.block_variance(block.coefficient), 1e-9 * variance);

  // A block of one point: the point variance, r = 1, the point row itself.
  options.points = {1, 1, 1};
  const BlockSupport one = make_block_support(point, options);
  EXPECT_EQ(one.coefficient, 1.0);
  EXPECT_EQ(one.block_variance, model.point_variance());
  // Compares the table with the point row value by value, with no tolerance.
  EXPECT_TRUE(std::equal(row.begin(), row.end(), one.table.values().begin()));
}

TEST(BlockSupport, KrigingsBlockCovarianceByGaussPointsWithAndWithoutTheNugget) {
  const std::vector<float> row{0.0f, 1.0f, 3.0f};
  BlockSupportOptions options;
  options.variogram = "0.3 Nug + 0.7 Sph(50)";
  options.block = {10.0, 10.0, 0.0};
  // The 4-point Gauss-Legendre rule on [-1, 1], used along both sides of the block, makes 16
  // points. The expected covariance depends on the variogram and the block alone, not on the row.
  const double node[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                          0.8611363115940526};
  const double weight[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                            0.3478548451374538};
  double with_nugget = 0.0, squares = 0.0;
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      // Half of the 10-unit side scales the nodes. Index / 4 picks the x node and index % 4 the y
      // node; the block's centre cancels in the differences.
      const double dx = 5.0 * (node[a / 4] - node[b / 4]), dy = 5.0 * (node[a % 4] - node[b % 4]);
      const double h = std::sqrt(dx * dx + dy * dy) / 50.0;
      const double gamma = h == 0.0 ? 0.0 : 0.3 + 0.7 * (h >= 1 ? 1.0 : 1.5 * h - 0.5 * h * h * h);
      // The weights of one axis sum to 2, so the products of four sum to 16, and dividing by 16
      // makes the total weight 1.
      const double w = weight[a / 4] * weight[a % 4] * weight[b / 4] * weight[b % 4] / 16.0;
      with_nugget += w * (1.0 - gamma);
      if (a == b) squares += w;
    }
  }
  const BlockSupport out = make_block_support(one_row_table(row), options);
  // By default the nugget is left out of the covariance. It enters the double sum only where a
  // point meets itself, so what has to go is 0.3 times the sum of the squared point weights.
  EXPECT_NEAR(*out.kriging_covariance, with_nugget - 0.3 * squares, 1e-14);
  options.kriging.nugget_in_block = true;
  const BlockSupport in = make_block_support(one_row_table(row), options);
  EXPECT_NEAR(*in.kriging_covariance, with_nugget, 1e-14);
}

TEST(BlockSupport, VariogramModelsAsSpelt) {
  // The text mixes lower case, missing blanks and extra ones, all of which must be accepted. A
  // single range holds for every direction; three are given for the Gaussian structure.
  const Variogram model = parse_variogram(" 0.1 nug+0.5 Sph(100) + 0.4 Gau(20, 10,5)");
  EXPECT_EQ(model.structures.size(), 3u);
  // The variogram is 0 at distance 0 even though the model has a nugget.
  EXPECT_EQ(model.at(0, 0, 0), 0.0);
  // At 50 along x the spherical part has h = 50/100 = 0.5, giving 1.5 · 0.5 - 0.5 · 0.125. The
  // Gaussian part has (50/20)² = 6.25 in its exponent.
  EXPECT_NEAR(model.at(50, 0, 0), 0.1 + 0.5 * (0.75 - 0.0625) + 0.4 * -std::expm1(-6.25), 1e-15);
  // Along z the Gaussian range is 5, so its exponent is 1, while the spherical range is still 100
  // and h is 0.05.
  EXPECT_NEAR(model.at(0, 0, 5), 0.1 + 0.5 * (0.075 - 0.5 * 0.05 * 0.05 * 0.05) + 0.4 * -std::expm1(-1.0), 1e-15);
  const struct {
    const char* text;
    const char* words;
  } faults[] = {
      {"0.9 Sph", "its range in brackets"},    {"0.9 Cir(10)", "Nug, Sph, Exp or Gau"},
      {"Sph(10)", "a sill"},                   {"0.9 Sph(0)", "ranges above 0"},
      {"0.9 Sph(1, 2, 3, 4)", "at most three"}, {"0.5 Nug +", "a sill"},
      {"0 Nug", "total sill is 0"},            {"0.9 Sph(10) 0.1 Nug", "'+' or the end"},
  };
  for (const auto& fault : faults) {
    try {
      parse_variogram(fault.text);
      // Reached only if the text was accepted, which counts as a failure. The message is searched
      // for a telling fragment, so its other wording may change.
      ADD_FAILURE() << fault.text;
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(fault.words), std::string::npos) << error.what();
    }
  }
}

TEST(BlockSupport, GlobalGradeTonnageOfARowWorkedByHand) {
  // T(p) = 2p on [0, 1/2], then flat at 1 and rising to 2.
  const Table table = one_row_table({0.0f, 1.0f, 1.0f, 2.0f});
  // The four values of the row sit at p = 0, 1/3, 2/3 and 1, so T rises as 3p over the first
  // third. The mean is 1/6 + 1/3 + 1/2 = 1, which is the metal at a cut-off below the whole row.
  const double cutoffs[] = {-1.0, 0.5, 1.0, 1.5, 3.0};
  const std::vector<GradeTonnage> curve = global_grade_tonnage(table, cutoffs);
  const double third = 1.0 / 3.0;
  EXPECT_NEAR(curve[0].tonnage, 1.0, 1e-15);
  EXPECT_NEAR(curve[0].metal, 1.0, 1e-15);
  // Above 0.5: p from 1/6 on; metal ∫ T dp = (0.5 + 1)/2 · 1/6 + 1/3 + 1.5/3.
  EXPECT_NEAR(curve[1].tonnage, 1.0 - 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(curve[1].metal, 0.75 / 6.0 + third + 0.5, 1e-15);
  // The flat third lies exactly on the cut-off and is counted: tonnage 2/3, not 1/3. Values equal
  // to the cut-off thus belong to the part above it.
  EXPECT_NEAR(curve[2].tonnage, 2.0 * third, 1e-15);
  EXPECT_NEAR(curve[2].metal, third + 0.5, 1e-15);
  // T passes 1.5 at p = 5/6. The remaining sixth has a mean value of 1.75, which is also the
  // grade.
  EXPECT_NEAR(curve[3].tonnage, 0.5 * third, 1e-15);
  EXPECT_NEAR(curve[3].metal, 1.75 * 0.5 * third, 1e-15);
  EXPECT_NEAR(curve[3].grade, 1.75, 1e-14);
  EXPECT_EQ(curve[4].tonnage, 0.0);
  // Nothing lies above 3, so the grade would be 0 / 0 and is given as the missing value instead.
  EXPECT_EQ(curve[4].grade, kMissingValue);
}

TEST(BlockSupport, BlockKrigingConvertedByHandAndRejectionsCounted) {
  const BlockKrigingConversion conversion(0.8, 0.7);
  float e = 0.4f, v = 0.3f;
  conversion.convert(e, v);
  // The estimate is divided by r: 0.4 / 0.8 = 0.5.
  EXPECT_EQ(e, static_cast<float>(0.4f / 0.8));
  // The variance becomes 1 - (0.7 - 0.3) / 0.8² = 1 - 0.625 = 0.375. It is worked out in double
  // and rounded to float once, so the equality is exact.
  EXPECT_EQ(v, static_cast<float>(1.0 - (0.7 - double{0.3f}) / 0.64));
  // A variance of 0.9 would convert to 1 + 0.2 / 0.64, above 1, and -0.01 is negative: both are
  // rejected. The -999 pair is a missing value and is not counted. The last variance passes 0.7 by
  // rounding alone and is set to exactly 1.
  for (const auto& [estimate, variance] :
       {std::pair{0.1f, 0.9f}, {0.1f, -0.01f}, {-999.0f, -999.0f}, {0.2f, 0.7000001f}}) {
    e = estimate;
    v = variance;
    conversion.convert(e, v);
    if (variance == 0.7000001f) EXPECT_EQ(v, 1.0f);
    else EXPECT_LT(v, 0.0f);
  }
  EXPECT_EQ(conversion.rejected(), 2u);  // not the missing value, not rounding
}

TEST(BlockSupport, LibraryConversionMarksWhatTheProgramRejects) {
  std::vector<float> e{0.4f, 0.1f, -999.0f, std::nanf(""), 0.2f};
  std::vector<float> v{0.3f, 0.9f, 0.2f, 0.2f, 0.7000001f};
  // The arrays are changed in place and the result is the number of rejected locations. Only the
  // variance of 0.9 counts; a missing or NaN estimate is set to -999 in both arrays without being
  // counted.
  EXPECT_EQ(block_gaussian(0.8, 0.7, e, v), 1u);
  EXPECT_EQ(e, (std::vector<float>{static_cast<float>(0.4f / 0.8), -999.0f, -999.0f, -999.0f,
                                   static_cast<float>(0.2f / 0.8)}));
  EXPECT_EQ(v, (std::vector<float>{static_cast<float>(1.0 - (0.7 - double{0.3f}) / 0.64), -999.0f,
                                   -999.0f, -999.0f, 1.0f}));
  // Estimates and variances belong together by position, so arrays of different length are
  // refused.
  std::vector<float> shorter(2);
  EXPECT_THROW(block_gaussian(0.8, 0.7, e, shorter), Error);
}

// One variable, one class and five values. The second title line carries the variable's name,
// which the block table has to take over.
const std::string kPointTable = "t\nt; variables: zn\nt\n1\n1\n5\n1\n2\n4\n7\n12\n";

TEST(BlockSupportPrograms, OptionsThatCannotBeFollowedSayWhatToFix) {
  TempFolder folder;
  folder.write("point.trn", kPointTable);
  // The exit status is part of the expectation: most combinations that do not fit together end
  // with 2, while a coefficient outside (0, 1] or a missing table ends with 1. The last case names
  // the input table as its output and must be refused.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* words;
  } cases[] = {
      {{"--support", "point.trn", "-o", "b.trn"}, 2, "exactly one of"},
      {{"--support", "point.trn", "--support-coefficient", "0.5", "--block-variance", "1", "-o", "b.trn"}, 2, "exactly one of"},
      {{"--support", "point.trn", "--variogram", "1 Sph(10)", "-o", "b.trn"}, 2, "--block DX,DY"},
      {{"--support", "point.trn", "--support-coefficient", "0.5", "--block", "1,1", "-o", "b.trn"}, 2, "go with --variogram"},
      {{"--support", "point.trn", "--support-coefficient", "0.5", "--columns", "1", "-o", "b.trn"}, 2, "no data file"},
      {{"--support-coefficient", "0.5", "--columns", "1", "-o", "b.trn", "data.csv"}, 2, "need --support"},
      {{"--support", "point.trn", "--support-coefficient", "1.5", "-o", "b.trn"}, 1, "(0, 1]"},
      {{"--support", "point.trn", "--support-coefficient", "0", "-o", "b.trn"}, 1, "(0, 1]"},
      {{"--support", "point.trn", "--block-variance", "1e9", "-o", "b.trn"}, 1, "the point variance"},
      {{"--support", "point.trn", "--block-variance", "-1", "-o", "b.trn"}, 1, "the point variance"},
      {{"--support", "point.trn", "--variogram", "1 Sphere(10)", "--block", "5,5", "-o", "b.trn"}, 1, "Nug, Sph, Exp or Gau"},
      {{"--support", "point.trn", "--variogram", "1 Sph(10)", "--block", "0,0", "-o", "b.trn"}, 2, "needs the block's size"},
      {{"--support", "point.trn", "--variogram", "1 Sph(10)", "--block", "5,5", "--kriging-points", "gauss:9", "-o", "b.trn"}, 2, "3 .. 6"},
      {{"--support", "missing.trn", "--support-coefficient", "0.5", "-o", "b.trn"}, 1, "missing.trn"},
      {{"--support", "point.trn", "--support-coefficient", "0.5", "-o", "point.trn"}, 2, "must not replace"},
  };
  for (const auto& c : cases) {
    const RunResult run = folder.run_table_maker(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.words << "\n" << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
  }
}

TEST(BlockSupportPrograms, BlockKrigingRunIsTheBlockGaussianRunOfTheConvertedValues) {
  TempFolder folder;
  folder.write("point.trn", kPointTable);
  // The variogram route is needed here because it puts the block kriging covariance into the
  // table's record; a table made from a coefficient alone has none, as the end of this test shows.
  const RunResult made = folder.run_table_maker({"--support", "point.trn", "--variogram",
                                                 "0.2 Nug + 0.8 Sph(40)", "--block", "10,10",
                                                 "--cutoffs", "3,6", "-o", "block.trn"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("support coefficient r "), std::string::npos);
  EXPECT_NE(made.out.find("T block"), std::string::npos);
  // The block table keeps variable 1's name.
  EXPECT_EQ(Table::read((folder.path() / "block.trn").string()).variable_names(),
            std::vector<std::string>{"zn"});
  const std::optional<BlockSupportRecord> record =
      read_block_support((folder.path() / "block.trn").string());
  // The conversion below dereferences both, so the test has to stop here if either is absent.
  ASSERT_TRUE(record && record->kriging_covariance);
  const BlockKrigingConversion conversion(record->coefficient, *record->kriging_covariance);

  std::string kriged = "k\n2\nestimate\nvariance\n";
  std::string converted = kriged;
  // The last variance, 5, is far above the kriging covariance, so exactly one location is
  // rejected. That is the one the warning counts.
  const float values[][2] = {{0.3f, 0.2f}, {-1.2f, 0.35f}, {2.0f, 0.05f}, {0.1f, 5.0f}};
  for (const auto& value : values) {
    kriged += std::to_string(value[0]) + " " + std::to_string(value[1]) + "\n";
    // The text has six decimals, so the values are read back from it before converting. The
    // conversion then starts from the same floats as the program.
    float e = std::stof(std::to_string(value[0])), v = std::stof(std::to_string(value[1]));
    conversion.convert(e, v);
    char line[64];
    // Nine significant digits bring a float back unchanged, so printing the converted values adds
    // no difference between the two runs.
    std::snprintf(line, sizeof line, "%.9g %.9g\n", e, v);
    converted += line;
  }
  folder.write("kriged.dat", kriged);
  folder.write("converted.dat", converted);
  // The two parameter files differ in nothing but the input and output names.
  auto parameters = [](const std::string& input, const std::string& output) {
    return "p\nSTAR\n1\n" + input + "\n1 2\nblock.trn\n10\n" + output + "\n";
  };
  folder.write("kriged.par", parameters("kriged.dat", "kriged.out"));
  folder.write("converted.par", parameters("converted.dat", "converted.out"));
  const RunResult by_kriging = folder.run({"--integration", "exact", "--block-kriging", "kriged.par"});
  const RunResult by_gaussian =
      folder.run({"--integration", "exact", "--block-gaussian", "converted.par"});
  EXPECT_EQ(by_kriging.status, 0);
  EXPECT_EQ(by_gaussian.status, 0);
  // The outputs must match byte for byte, including the rejected location, whose converted
  // variance is negative in the second input.
  EXPECT_EQ(folder.read("kriged.out"), folder.read("converted.out"));
  EXPECT_NE(by_kriging.out.find(" Block support: r = "), std::string::npos);
  EXPECT_NE(by_kriging.err.find("warning: 1 location was rejected"), std::string::npos) << by_kriging.err;

  // The table and the options must agree on what the files hold.
  const RunResult told_nothing = folder.run({"--integration", "exact", "kriged.par"});
  EXPECT_EQ(told_nothing.status, 2);
  EXPECT_NE(told_nothing.err.find("is a block-support table: say what"), std::string::npos);
  folder.write("point.par", "p\nSTAR\n1\nkriged.dat\n1 2\npoint.trn\n10\np.out\n");
  // The reverse mix-up: an option for block values with a table that holds point values is refused
  // too.
  const RunResult point_run = folder.run({"--block-gaussian", "point.par"});
  EXPECT_EQ(point_run.status, 2);
  EXPECT_NE(point_run.err.find("point.trn is a point table"), std::string::npos);
  // This table is made from r alone, so it lacks the covariance that --block-kriging needs for its
  // conversion.
  ASSERT_EQ(folder.run_table_maker({"--support", "point.trn", "--support-coefficient", "0.9", "-o",
                                    "by_r.trn"}).status, 0);
  folder.write("by_r.par", "p\nSTAR\n1\nkriged.dat\n1 2\nby_r.trn\n10\nr.out\n");
  const RunResult no_covariance = folder.run({"--block-kriging", "by_r.par"});
  EXPECT_EQ(no_covariance.status, 2);
  EXPECT_NE(no_covariance.err.find("does not record"), std::string::npos) << no_covariance.err;
}

}  // namespace
}  // namespace tavrine::testing
