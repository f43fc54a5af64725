#include "transformation_table.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "deterministic_math.hpp"
#include "output_file.hpp"
#include "random_source.hpp"

namespace tavrine_workload {
namespace {

constexpr int sample_count = 200000;
constexpr std::size_t min_class_samples = 2;

// Correlations between the Gaussian scores of the three variables.
constexpr double rho12 = 0.70;
constexpr double rho13 = 0.60;
constexpr double rho23 = 0.65;

struct Sample {
  double g1, g2, g3;  // Gaussian scores
  double v1, v2, v3;  // the variables in their own units
};

// Correlated scores through the Cholesky factor of the correlation matrix;
// the variables are lognormal, hence skewed like real grades.
std::vector<Sample> draw_samples(std::uint64_t seed) {
  const double l22 = std::sqrt(1.0 - rho12 * rho12);
  const double l32 = (rho23 - rho12 * rho13) / l22;
  const double l33 = std::sqrt(1.0 - rho13 * rho13 - l32 * l32);
  GaussianSource gaussian(stream_seed(seed, Stream::table));
  std::vector<Sample> samples(sample_count);
  for (Sample& s : samples) {
    const double z1 = gaussian.next();
    const double z2 = gaussian.next();
    const double z3 = gaussian.next();
    s.g1 = z1;
    s.g2 = rho12 * z1 + l22 * z2;
    s.g3 = rho13 * z1 + l32 * z2 + l33 * z3;
    s.v1 = exp_det(0.8 * s.g1 + 0.5);   // grade
    s.v2 = 0.3 * exp_det(0.6 * s.g2);   // first by-product
    s.v3 = 10.0 * exp_det(0.5 * s.g3);  // second by-product
  }
  return samples;
}

// Equal-probability limits, kept as they read back from the file so that
// the samples are classified with exactly the numbers the reader will see.
std::vector<double> equal_probability_limits(int class_count) {
  std::vector<double> limits;
  for (int k = 1; k < class_count; ++k) {
    const std::string text = format_g6(normal_quantile_at(k, class_count));
    limits.push_back(std::strtod(text.c_str(), nullptr));
  }
  return limits;
}

// Class counted from 0: the first limit that the score does not exceed,
// or the last class above every limit.
std::size_t class_of(double score, const std::vector<double>& limits) {
  return static_cast<std::size_t>(std::lower_bound(limits.begin(), limits.end(), score) -
                                  limits.begin());
}

// Value of a sorted sample at probability k / steps, interpolating linearly
// between neighbouring order statistics; the position is split in integers
// so that k = steps lands exactly on the maximum.
double quantile_of(const std::vector<double>& sorted, std::uint64_t k, std::uint64_t steps) {
  const std::uint64_t position = k * (sorted.size() - 1);
  const std::uint64_t low = position / steps;
  const std::uint64_t rest = position % steps;
  if (rest == 0) {
    return sorted[low];
  }
  const double fraction = static_cast<double>(rest) / static_cast<double>(steps);
  return sorted[low] + fraction * (sorted[low + 1] - sorted[low]);
}

// One table row; a class with too few samples takes the unconditional row.
void write_row(OutputFile& out, const std::vector<double>& sorted,
               const std::vector<double>& fallback, int quantile_count) {
  const std::vector<double>& source = sorted.size() >= min_class_samples ? sorted : fallback;
  const auto steps = static_cast<std::uint64_t>(quantile_count - 1);
  double previous = source.front();
  for (std::uint64_t k = 0; k <= steps; ++k) {
    // Rounding must never make a row descend.
    const double value = std::max(quantile_of(source, k, steps), previous);
    previous = value;
    out.write(format_g6(value));
    out.write("\n");
  }
}

void sort_all(std::vector<std::vector<double>>& groups) {
  for (std::vector<double>& group : groups) {
    std::sort(group.begin(), group.end());
  }
}

// Sorted values of the three variables: all samples, variable 2 by class
// of g1, variable 3 by class pair (c1, c2) with c2 running fastest.
struct GroupedSamples {
  std::vector<double> all_v1, all_v2, all_v3;
  std::vector<std::vector<double>> v2_by_class;
  std::vector<std::vector<double>> v3_by_pair;
};

GroupedSamples group_samples(const std::vector<Sample>& samples, const std::vector<double>& limits,
                             int class_count) {
  const auto classes = static_cast<std::size_t>(class_count);
  GroupedSamples groups;
  groups.v2_by_class.resize(classes);
  groups.v3_by_pair.resize(classes * classes);
  for (const Sample& s : samples) {
    const std::size_t c1 = class_of(s.g1, limits);
    const std::size_t c2 = class_of(s.g2, limits);
    groups.all_v1.push_back(s.v1);
    groups.all_v2.push_back(s.v2);
    groups.all_v3.push_back(s.v3);
    groups.v2_by_class[c1].push_back(s.v2);
    groups.v3_by_pair[c1 * classes + c2].push_back(s.v3);
  }
  std::sort(groups.all_v1.begin(), groups.all_v1.end());
  std::sort(groups.all_v2.begin(), groups.all_v2.end());
  std::sort(groups.all_v3.begin(), groups.all_v3.end());
  sort_all(groups.v2_by_class);
  sort_all(groups.v3_by_pair);
  return groups;
}

void write_table_header(OutputFile& out, const Arguments& args, const std::vector<double>& limits) {
  out.write("Conditional transformation table\n");
  out.write("synthetic lognormal grade with two correlated by-products\n");
  out.write("built from " + std::to_string(sample_count) + " samples, seed " +
            std::to_string(args.seed) + "\n");
  out.write(std::to_string(args.variables) + "\n");
  out.write(std::to_string(args.class_count) + "\n");
  out.write(std::to_string(args.quantile_count) + "\n");
  // One list per variable, the same limits for each.
  for (int variable = 0; variable < args.variables; ++variable) {
    for (double limit : limits) {
      out.write(format_g6(limit) + "\n");
    }
  }
}

}  // namespace

void write_table(const Arguments& args) {
  const std::vector<double> limits = equal_probability_limits(args.class_count);
  const GroupedSamples groups = group_samples(draw_samples(args.seed), limits, args.class_count);
  OutputFile out(args.folder / "table.trn");
  write_table_header(out, args, limits);
  write_row(out, groups.all_v1, groups.all_v1, args.quantile_count);
  if (args.variables >= 2) {
    for (const std::vector<double>& row : groups.v2_by_class) {
      write_row(out, row, groups.all_v2, args.quantile_count);
    }
  }
  if (args.variables >= 3) {
    for (const std::vector<double>& row : groups.v3_by_pair) {
      write_row(out, row, groups.all_v3, args.quantile_count);
    }
  }
  out.close();
}

}  // namespace tavrine_workload
