// The steps of making a block table, timed one by one on a point table's
// variable 1: the discrete Gaussian model, one covariance, the block
// variance over a block's points, the support coefficient, the block row,
// and the whole of make_block_support. Medians of 5 runs, wall time.
// Usage: block_steps POINT_TABLE VARIOGRAM DX,DY,DZ NX,NY,NZ
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/block_table.hpp"
#include "support/block_variance.hpp"
#include "support/discrete_gaussian.hpp"
#include "tavrine/support.hpp"

namespace {

// Runs the step five times in a row, sorts the wall times and returns the third. One slow run,
// such as a first run that has to fill something later runs reuse, therefore does not move the
// result.
double median_seconds(const std::function<void()>& step) {
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

// Reads up to three comma-separated numbers as doubles, then casts them to T. A number that does
// not parse leaves itself and those after it at 0, and a cast to int drops the fraction, so "2.9"
// becomes 2. N must not exceed 3, the size of read.
template <typename T, std::size_t N>
std::array<T, N> triple(const char* text) {
  std::array<T, N> values{};
  double read[3] = {0, 0, 0};
  std::sscanf(text, "%lf,%lf,%lf", &read[0], &read[1], &read[2]);
  for (std::size_t k = 0; k < N; ++k) values[k] = static_cast<T>(read[k]);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrine;
  if (argc != 5) {
    std::fprintf(stderr, "usage: block_steps POINT_TABLE VARIOGRAM DX,DY,DZ NX,NY,NZ\n");
    return 2;
  }
  const Table point = Table::read(argv[1]);
  // The first quantile_count values are the row of variable 1; point must stay alive while this
  // view is used.
  const auto row = point.values().subspan(0, static_cast<std::size_t>(point.quantile_count()));
  const Variogram model = parse_variogram(argv[2]).rescaled();
  support::BlockPoints points;
  points.size = triple<double, 3>(argv[3]);
  points.count = triple<int, 3>(argv[4]);

  // The timed lambdas fill these two: the block step sets variance, the solve step turns it into
  // r, and the block row needs both. The steps must therefore keep this order.
  double variance = 0.0, r = 0.0;
  // Builds a new model in each run, so construction is what gets timed; the steps below share the
  // single model made next.
  const double made = median_seconds([&] { support::DiscreteGaussianModel fresh(row); });
  const support::DiscreteGaussianModel gaussian(row);
  gaussian.covariance(0.9);  // the rules of the first level made
  const double one = median_seconds([&] { gaussian.covariance(0.9); });
  const double block = median_seconds([&] {
    // The variogram value is subtracted from 1 to give the correlation passed to covariance: a
    // value of 0.1 at some lag asks for covariance(0.9).
    variance = support::block_mean(points, [&](double dx, double dy, double dz) {
      return gaussian.covariance(1.0 - model.at(dx, dy, dz));
    });
  });
  const double solve = median_seconds([&] { r = gaussian.support_coefficient(variance); });
  const double written = median_seconds([&] { support::block_row(gaussian, r, variance); });
  BlockSupportOptions options;
  options.variogram = argv[2];
  options.block = points.size;
  options.points = points.count;
  // Starts again from the table and the option texts, so it repeats the work of the steps above
  // instead of reusing variance or r.
  const double whole = median_seconds([&] { make_block_support(point, options); });
  std::printf("block table of %zu values per row, block %s, points %s, r %.6f:\n", row.size(),
              argv[3], argv[4], r);
  std::printf("  model (the row; rules on first use)%8.4f s\n", made);
  std::printf("  one covariance (rho 0.9)          %8.4f s\n", one);
  std::printf("  block variance over the points    %8.4f s (every lag, finer rules on first use)\n",
              block);
  std::printf("  support coefficient r            %8.4f s\n", solve);
  std::printf("  block row (%d values)            %8.4f s\n", support::kBlockQuantiles, written);
  std::printf("  make_block_support, all steps    %8.4f s\n", whole);
  return 0;
}
