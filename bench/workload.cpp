// tavrine_workload: writes a complete, realistic input set for tavrine.
//
//   usage: tavrine_workload <folder> <variables 1..3> <class_count>
//          <quantile_count> <discretization> <locations> <seed>
//
// Into <folder> (created when missing) it writes
//   table.trn           a conditional transformation table built from
//                       synthetic skewed data (a lognormal grade and two
//                       by-products with correlated Gaussian scores),
//   est1.dat .. estN.dat one kriging-style estimation file per variable,
//                       the same regular 3-D grid of locations in each,
//   tavrine.par         a parameter file that ties them together.
//
// The output is byte-identical for the same arguments on every machine:
// every random number is the raw output of a seeded std::mt19937_64, and
// every transcendental function is computed here from +, -, *, / and sqrt,
// which IEEE double arithmetic (SSE2, ARM64, ...) rounds the same way
// everywhere; snprintf prints a given double exactly.  The library's exp,
// log and sin, and the std distributions, are not used: their last bits
// differ between implementations.  Build with -ffp-contract=off so that no
// multiply-add is fused behind our back.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ------------------------------------------------------------------ limits

constexpr std::uint64_t max_variables = 3;
constexpr std::uint64_t max_class_count = 513;  // 512 limits per list at most
constexpr std::uint64_t max_quantile_count = 1000000;
constexpr std::uint64_t max_discretization = 1000;
constexpr std::uint64_t max_locations = 1000000000;
constexpr std::int64_t max_value_count = 2147483647;  // 32-bit positions

// --------------------------------------------------------------- arguments

struct Arguments {
  std::filesystem::path folder;
  int variables = 0;
  int class_count = 0;
  int quantile_count = 0;
  int discretization = 0;
  std::uint64_t locations = 0;
  std::uint64_t seed = 0;
};

void print_usage() {
  std::fputs(
      "usage: tavrine_workload <folder> <variables 1..3> <class_count> "
      "<quantile_count> <discretization> <locations> <seed>\n",
      stderr);
}

// Decimal digits only: a sign, a blank or an overflow makes it fail.
bool parse_unsigned(const char* text, std::uint64_t max, std::uint64_t& value) {
  if (*text == '\0') {
    return false;
  }
  std::uint64_t result = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (digit > max || result > (max - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

bool parse_count(const char* text, const char* name, std::uint64_t low, std::uint64_t high,
                 std::uint64_t& value) {
  if (parse_unsigned(text, high, value) && value >= low) {
    return true;
  }
  std::fprintf(stderr, "tavrine_workload: %s must be a whole number from %llu to %llu\n", name,
               static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
  return false;
}

// Rows of the table: 1, 1 + c, 1 + c + c^2 for one, two, three variables.
std::int64_t row_count_of(int variables, int class_count) {
  std::int64_t rows = 0;
  std::int64_t power = 1;
  for (int k = 0; k < variables; ++k) {
    rows += power;
    power *= class_count;
  }
  return rows;
}

bool parse_arguments(int argc, char** argv, Arguments& args) {
  if (argc != 8 || argv[1][0] == '\0') {
    return false;
  }
  std::uint64_t variables = 0;
  std::uint64_t class_count = 0;
  std::uint64_t quantile_count = 0;
  std::uint64_t discretization = 0;
  if (!parse_count(argv[2], "variables", 1, max_variables, variables) ||
      !parse_count(argv[3], "class_count", 1, max_class_count, class_count) ||
      !parse_count(argv[4], "quantile_count", 2, max_quantile_count, quantile_count) ||
      !parse_count(argv[5], "discretization", 1, max_discretization, discretization) ||
      !parse_count(argv[6], "locations", 0, max_locations, args.locations) ||
      !parse_count(argv[7], "seed", 0, UINT64_MAX, args.seed)) {
    return false;
  }
  args.folder = argv[1];
  args.variables = static_cast<int>(variables);
  args.class_count = static_cast<int>(class_count);
  args.quantile_count = static_cast<int>(quantile_count);
  args.discretization = static_cast<int>(discretization);
  // The reader counts table positions in 32 bits.
  const std::int64_t value_count =
      row_count_of(args.variables, args.class_count) * args.quantile_count;
  if (value_count > max_value_count) {
    std::fputs("tavrine_workload: the table would hold more than 2147483647 values\n", stderr);
    return false;
  }
  return true;
}

// ------------------------------------------------- deterministic functions

constexpr double ln2_hi = 6.93147180369123816490e-01;  // trailing zero bits
constexpr double ln2_lo = 1.90821492927058770002e-10;
constexpr double inv_ln2 = 1.44269504088896338700e+00;
constexpr double half_pi = 1.57079632679489661923;
constexpr double inv_sqrt_two_pi = 0.39894228040143267794;

// Taylor coefficients, worked out by the compiler: 1/n! for exp, and
// (-1)^k / (2k + offset)! for sin (offset 1) and cos (offset 0).
constexpr std::array<double, 18> exp_coefficients() {
  std::array<double, 18> c{};
  c[0] = 1.0;
  for (std::size_t n = 1; n < c.size(); ++n) {
    c[n] = c[n - 1] / static_cast<double>(n);
  }
  return c;
}

constexpr std::array<double, 9> alternating_coefficients(int offset) {
  std::array<double, 9> c{};
  double factorial = 1.0;
  for (std::size_t k = 0; k < c.size(); ++k) {
    const double power = static_cast<double>(2 * static_cast<int>(k) + offset);
    if (power > 1.0) {
      factorial *= power * (power - 1.0);
    }
    c[k] = (k % 2 == 0 ? 1.0 : -1.0) / factorial;
  }
  return c;
}

constexpr std::array<double, 18> exp_series = exp_coefficients();
constexpr std::array<double, 9> sin_series = alternating_coefficients(1);
constexpr std::array<double, 9> cos_series = alternating_coefficients(0);

// Horner evaluation of sum c[k] x^k.
template <std::size_t N>
double polynomial(const std::array<double, N>& c, double x) {
  double sum = c[N - 1];
  for (std::size_t k = N - 1; k > 0; --k) {
    sum = sum * x + c[k - 1];
  }
  return sum;
}

// exp(x) for moderate x: x = k ln2 + r with |r| <= ln2 / 2, a Taylor
// polynomial for exp(r), then an exact scaling by 2^k.
double exp_det(double x) {
  const double k = std::floor(x * inv_ln2 + 0.5);
  const double r = (x - k * ln2_hi) - k * ln2_lo;
  return std::ldexp(polynomial(exp_series, r), static_cast<int>(k));
}

// log(x) for x > 0: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172, as an odd series.
double log_det(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);
  if (m < 0.70710678118654752440) {
    m *= 2.0;
    --exponent;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double series = 0.0;
  for (int n = 27; n >= 1; n -= 2) {
    series = 1.0 / n + s2 * series;
  }
  const double e = exponent;
  return e * ln2_hi + (e * ln2_lo + 2.0 * s * series);
}

// Accurate to the last bit or two for |a| <= pi / 4.
double sin_poly(double a) { return a * polynomial(sin_series, a * a); }

double cos_poly(double a) { return polynomial(cos_series, a * a); }

// sin and cos of u quarter turns, u in [0, 1], folded to at most 1/8 turn.
// 1 - u is exact for u >= 1/2, so the fold adds no rounding.
double quarter_sin(double u) {
  return u <= 0.5 ? sin_poly(u * half_pi) : cos_poly((1.0 - u) * half_pi);
}

double quarter_cos(double u) {
  return u < 0.5 ? cos_poly(u * half_pi) : sin_poly((1.0 - u) * half_pi);
}

// sin(2 pi t).  Angles are kept in turns so that the reduction to a
// quarter turn is exact: no multiple of pi is ever subtracted.
double sin_turns(double t) {
  const double quarters = (t - std::floor(t)) * 4.0;  // [0, 4]
  const int whole = static_cast<int>(quarters);
  const double u = quarters - whole;  // exact
  switch (whole & 3) {
    case 0:
      return quarter_sin(u);
    case 1:
      return quarter_cos(u);
    case 2:
      return -quarter_sin(u);
    default:
      return -quarter_cos(u);
  }
}

double cos_turns(double t) { return sin_turns(t + 0.25); }

double normal_density(double x) { return inv_sqrt_two_pi * exp_det(-0.5 * x * x); }

// Standard normal cumulative probability by its power series,
// 1/2 + density(x) (x + x^3/3 + x^5/(3 5) + ...); ample for |x| <= 4.
double normal_cumulative(double x) {
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n < 400; ++n) {
    term *= x2 / (2.0 * n + 1.0);
    sum += term;
    if (std::fabs(term) <= 1e-17 * std::fabs(sum)) {
      break;
    }
  }
  return 0.5 + normal_density(x) * sum;
}

// Normal quantile for 0 < p <= 1/2: a rational approximation with a
// relative error near 1e-9, then two Newton steps on the series above.
double lower_normal_quantile(double p) {
  static constexpr std::array<double, 6> a = {-3.969683028665376e+01, 2.209460984245205e+02,
                                              -2.759285104469687e+02, 1.383577518672690e+02,
                                              -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr std::array<double, 5> b = {-5.447609879822406e+01, 1.615858368580409e+02,
                                              -1.556989798598866e+02, 6.680131188771972e+01,
                                              -1.328068155288572e+01};
  static constexpr std::array<double, 6> c = {-7.784894002430293e-03, -3.223964580411365e-01,
                                              -2.400758277161838e+00, -2.549732539343734e+00,
                                              4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr std::array<double, 4> d = {7.784695709041462e-03, 3.224671290700398e-01,
                                              2.445134137142996e+00, 3.754408661907416e+00};
  double x = 0.0;
  if (p < 0.02425) {
    const double q = std::sqrt(-2.0 * log_det(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
  }
  for (int step = 0; step < 2; ++step) {
    x -= (normal_cumulative(x) - p) / normal_density(x);
  }
  return x;
}

// Normal quantile at k / n, exactly antisymmetric about the median.
double normal_quantile_at(int k, int n) {
  if (2 * k == n) {
    return 0.0;
  }
  if (2 * k > n) {
    return -lower_normal_quantile(static_cast<double>(n - k) / n);
  }
  return lower_normal_quantile(static_cast<double>(k) / n);
}

// ------------------------------------------------------------ random input

// SplitMix64 finaliser: derives independent seeds and hashes indices.
std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// One engine per purpose, so that, for instance, the grid field stays the
// same whatever the table's sizes are.
enum class Stream : std::uint64_t { table = 1, field = 2, drillholes = 3, anomalies = 4 };

std::uint64_t stream_seed(std::uint64_t seed, Stream stream) {
  return mix64(seed ^ mix64(static_cast<std::uint64_t>(stream)));
}

class UniformSource {
 public:
  explicit UniformSource(std::uint64_t seed) : engine_(seed) {}

  // [0, 1) from the top 53 bits.
  double next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // (0, 1], safe to take the logarithm of.
  double next_positive() { return static_cast<double>((engine_() >> 11) + 1) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// Box-Muller: each pair of uniforms gives two independent normal deviates.
class GaussianSource {
 public:
  explicit GaussianSource(std::uint64_t seed) : uniform_(seed) {}

  double next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2.0 * log_det(uniform_.next_positive()));
    const double turn = uniform_.next();
    spare_ = radius * sin_turns(turn);
    has_spare_ = true;
    return radius * cos_turns(turn);
  }

 private:
  UniformSource uniform_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// ------------------------------------------------------------------ output

// Collects text in a large buffer and hands it to fwrite in big blocks.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path)
      : name_(path.string()), file_(std::fopen(name_.c_str(), "wb")) {
    if (file_ == nullptr) {
      throw std::runtime_error("cannot create " + name_);
    }
    buffer_.reserve(buffer_capacity);
  }

  ~OutputFile() {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view text) {
    if (buffer_.size() + text.size() > buffer_capacity) {
      flush();
    }
    buffer_.append(text);
  }

  void close() {
    flush();
    const int status = std::fclose(file_);
    file_ = nullptr;
    if (status != 0) {
      throw std::runtime_error("cannot write " + name_);
    }
  }

 private:
  static constexpr std::size_t buffer_capacity = std::size_t{1} << 22;

  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("cannot write " + name_);
    }
    buffer_.clear();
  }

  std::string name_;
  std::FILE* file_;
  std::string buffer_;
};

// Table values and limits: six significant digits.
std::string format_g6(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.6g", value);
  return std::string(text, static_cast<std::size_t>(length));
}

// ------------------------------------------------------ transformation table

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

// -------------------------------------------------------- estimation files

const std::array<const char*, 3> variable_names = {"grade", "first by-product",
                                                   "second by-product"};

// A regular grid of 10 m cells, 100 x 100 per level, levels stacked upwards.
constexpr std::uint64_t grid_nx = 100;
constexpr std::uint64_t grid_ny = 100;
constexpr double cell_size = 10.0;
constexpr double origin_x = 1005.0;  // cell centres
constexpr double origin_y = 2005.0;
constexpr double origin_z = 205.0;

struct GridPoint {
  double x, y, z;
};

// The estimates are smooth fields: sums of a few plane sine waves.
struct Wave {
  double fx, fy, fz;  // cycles per metre
  double phase;       // turns
  double amplitude;
};

constexpr int waves_per_field = 4;
using Field = std::array<Wave, waves_per_field>;

// Variance of one field; the mixture below keeps it for the estimates, so
// that they stay mostly inside [-2.5, 2.5] as smoothed kriging estimates do.
constexpr double field_variance = 0.64;
constexpr double shared_weight = 0.8;  // correlation 0.64 between variables

Field draw_field(UniformSource& uniform) {
  Field field{};
  double power = 0.0;
  for (Wave& wave : field) {
    const double azimuth = uniform.next();
    const double wavelength = 200.0 + 600.0 * uniform.next();
    wave.fx = cos_turns(azimuth) / wavelength;
    wave.fy = sin_turns(azimuth) / wavelength;
    wave.fz = (2.0 * uniform.next() - 1.0) / 150.0;
    wave.phase = uniform.next();
    wave.amplitude = 0.5 + uniform.next();
    power += 0.5 * wave.amplitude * wave.amplitude;
  }
  const double scale = std::sqrt(field_variance / power);
  for (Wave& wave : field) {
    wave.amplitude *= scale;
  }
  return field;
}

double field_value(const Field& field, const GridPoint& p) {
  double sum = 0.0;
  for (const Wave& w : field) {
    sum += w.amplitude * sin_turns(w.fx * p.x + w.fy * p.y + w.fz * p.z + w.phase);
  }
  return sum;
}

// Field 0 is shared by all variables, fields 1..3 are their own parts.
// All four are always drawn, so a variable's estimates do not depend on
// how many variables are asked for.
std::array<Field, max_variables + 1> draw_fields(std::uint64_t seed) {
  UniformSource uniform(stream_seed(seed, Stream::field));
  std::array<Field, max_variables + 1> fields{};
  for (Field& field : fields) {
    field = draw_field(uniform);
  }
  return fields;
}

// Kriging variance: small near the vertical drillholes, rising with the
// horizontal distance to the nearest one like a spherical variogram.
constexpr int drillhole_count = 40;
constexpr std::array<double, 3> nugget = {0.05, 0.07, 0.09};
constexpr std::array<double, 3> variogram_range = {220.0, 180.0, 160.0};
constexpr double variance_sill = 0.95;

double kriging_variance(double distance, std::size_t variable) {
  const double h = std::min(distance / variogram_range[variable], 1.0);
  const double spherical = 1.5 * h - 0.5 * h * h * h;
  return nugget[variable] + (variance_sill - nugget[variable]) * spherical;
}

// Variances per grid column (ix, iy) and variable: the same on every level.
std::vector<double> column_variances(std::uint64_t seed) {
  UniformSource uniform(stream_seed(seed, Stream::drillholes));
  std::vector<GridPoint> holes(drillhole_count);
  for (GridPoint& hole : holes) {
    hole.x = origin_x - 0.5 * cell_size + grid_nx * cell_size * uniform.next();
    hole.y = origin_y - 0.5 * cell_size + grid_ny * cell_size * uniform.next();
  }
  std::vector<double> variances;
  for (std::uint64_t iy = 0; iy < grid_ny; ++iy) {
    for (std::uint64_t ix = 0; ix < grid_nx; ++ix) {
      const double x = origin_x + cell_size * static_cast<double>(ix);
      const double y = origin_y + cell_size * static_cast<double>(iy);
      double nearest = INFINITY;
      for (const GridPoint& hole : holes) {
        const double dx = x - hole.x;
        const double dy = y - hole.y;
        nearest = std::min(nearest, dx * dx + dy * dy);
      }
      for (std::size_t k = 0; k < max_variables; ++k) {
        variances.push_back(kriging_variance(std::sqrt(nearest), k));
      }
    }
  }
  return variances;
}

// About one location in 500 carries what a kriging program writes where it
// found no samples: -999 throughout, a wild estimate, or a huge variance.
enum class Fault { none, unestimated, wild_estimate, large_variance };

struct LocationFault {
  Fault kind = Fault::none;
  std::size_t variable = 0;
  double value = 0.0;
};

LocationFault fault_at(std::uint64_t index, std::uint64_t salt, int variables) {
  LocationFault fault;
  const std::uint64_t hash = mix64(index ^ salt);
  if (hash % 500 != 0) {
    return fault;
  }
  const std::uint64_t detail = mix64(hash);
  const double fraction = static_cast<double>(detail >> 11) * 0x1.0p-53;
  fault.variable = static_cast<std::size_t>((detail >> 4) % static_cast<std::uint64_t>(variables));
  switch (detail % 3) {
    case 0:
      fault.kind = Fault::unestimated;
      break;
    case 1:
      fault.kind = Fault::wild_estimate;
      fault.value = ((detail >> 8) & 1) != 0 ? 9.5 + fraction : -9.5 - fraction;
      break;
    default:
      fault.kind = Fault::large_variance;
      fault.value = 2.1 + fraction;
      break;
  }
  return fault;
}

void apply_fault(const LocationFault& fault, std::array<double, 3>& estimates,
                 std::array<double, 3>& variances) {
  switch (fault.kind) {
    case Fault::none:
      break;
    case Fault::unestimated:
      estimates.fill(-999.0);
      variances.fill(-999.0);
      break;
    case Fault::wild_estimate:
      estimates[fault.variable] = fault.value;
      break;
    case Fault::large_variance:
      variances[fault.variable] = fault.value;
      break;
  }
}

std::string coordinate_text(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.3f", value);
  return std::string(text, static_cast<std::size_t>(length));
}

// Coordinates repeat along the grid: their text is formatted once.
std::vector<std::string> axis_texts(double origin, std::uint64_t count) {
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; i < count; ++i) {
    texts.push_back(coordinate_text(origin + cell_size * static_cast<double>(i)));
  }
  return texts;
}

void write_estimation_header(OutputFile& out, std::size_t variable) {
  out.write(std::string("Kriging estimates of the ") + variable_names[variable] + "\n");
  out.write("5\nx\ny\nz\nestimate\nvariance\n");
}

std::string estimation_file_name(std::size_t variable) {
  return "est" + std::to_string(variable + 1) + ".dat";
}

// Grid position of a location: x runs fastest, then y, then the level.
struct GridIndex {
  std::uint64_t ix, iy, iz;
};

GridIndex grid_index_of(std::uint64_t index) {
  return {index % grid_nx, (index / grid_nx) % grid_ny, index / (grid_nx * grid_ny)};
}

GridPoint grid_point_of(const GridIndex& cell) {
  return {origin_x + cell_size * static_cast<double>(cell.ix),
          origin_y + cell_size * static_cast<double>(cell.iy),
          origin_z + cell_size * static_cast<double>(cell.iz)};
}

struct LocationValues {
  std::array<double, 3> estimates{};
  std::array<double, 3> variances{};
};

// Everything that decides the estimates and variances of a location.
class EstimateModel {
 public:
  EstimateModel(std::uint64_t seed, int variables)
      : fields_(draw_fields(seed)),
        variances_(column_variances(seed)),
        fault_salt_(stream_seed(seed, Stream::anomalies)),
        variables_(variables) {}

  // Each estimate mixes the shared field with the variable's own one,
  // which correlates the variables like co-located kriging results.
  LocationValues at(std::uint64_t index) const {
    const GridIndex cell = grid_index_of(index);
    const GridPoint point = grid_point_of(cell);
    const double shared = field_value(fields_[0], point);
    const std::size_t column = (cell.iy * grid_nx + cell.ix) * max_variables;
    LocationValues values;
    for (std::size_t k = 0; k < static_cast<std::size_t>(variables_); ++k) {
      values.estimates[k] =
          shared_weight * shared + own_weight_ * field_value(fields_[k + 1], point);
      values.variances[k] = variances_[column + k];
    }
    apply_fault(fault_at(index, fault_salt_, variables_), values.estimates, values.variances);
    return values;
  }

 private:
  std::array<Field, max_variables + 1> fields_;
  std::vector<double> variances_;
  std::uint64_t fault_salt_;
  int variables_;
  double own_weight_ = std::sqrt(1.0 - shared_weight * shared_weight);
};

// "x y z " of a location; only the level's text is formatted anew.
class CoordinateTexts {
 public:
  CoordinateTexts()
      : x_texts_(axis_texts(origin_x, grid_nx)), y_texts_(axis_texts(origin_y, grid_ny)) {}

  const std::string& prefix_of(std::uint64_t index) {
    const GridIndex cell = grid_index_of(index);
    if (index % (grid_nx * grid_ny) == 0 || z_text_.empty()) {
      z_text_ = coordinate_text(grid_point_of(cell).z);
    }
    prefix_ = x_texts_[cell.ix];
    prefix_ += ' ';
    prefix_ += y_texts_[cell.iy];
    prefix_ += ' ';
    prefix_ += z_text_;
    prefix_ += ' ';
    return prefix_;
  }

 private:
  std::vector<std::string> x_texts_;
  std::vector<std::string> y_texts_;
  std::string z_text_;
  std::string prefix_;
};

void write_estimate_line(OutputFile& out, const std::string& prefix, double estimate,
                         double variance) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.5f %.5f\n", estimate, variance);
  out.write(prefix);
  out.write(std::string_view(text, static_cast<std::size_t>(length)));
}

// Writes every location, in grid order, to each variable's file; line j of
// every file belongs to the same point.
void write_estimates(const Arguments& args) {
  const auto variables = static_cast<std::size_t>(args.variables);
  const EstimateModel model(args.seed, args.variables);
  CoordinateTexts coordinates;
  std::vector<std::unique_ptr<OutputFile>> files;
  for (std::size_t k = 0; k < variables; ++k) {
    files.push_back(std::make_unique<OutputFile>(args.folder / estimation_file_name(k)));
    write_estimation_header(*files.back(), k);
  }
  for (std::uint64_t index = 0; index < args.locations; ++index) {
    const LocationValues values = model.at(index);
    const std::string& prefix = coordinates.prefix_of(index);
    for (std::size_t k = 0; k < variables; ++k) {
      write_estimate_line(*files[k], prefix, values.estimates[k], values.variances[k]);
    }
  }
  for (const std::unique_ptr<OutputFile>& file : files) {
    file->close();
  }
}

// ---------------------------------------------------------- parameter file

// A value, then a remark at least two blanks behind it, as users write them.
void write_entry(OutputFile& out, const std::string& value, const std::string& remark) {
  std::string line = value;
  line.resize(std::max<std::size_t>(value.size() + 4, 24), ' ');
  out.write(line + remark + "\n");
}

void write_parameters(const Arguments& args) {
  OutputFile out(args.folder / "tavrine.par");
  out.write("Parameters for tavrine\n");
  out.write("STAR\n");
  write_entry(out, std::to_string(args.variables), "number of variables");
  for (std::size_t k = 0; k < static_cast<std::size_t>(args.variables); ++k) {
    write_entry(out, estimation_file_name(k), std::string(variable_names[k]) + " estimates");
    write_entry(out, "4 5", "columns of estimate and variance");
  }
  write_entry(out, "table.trn", "transformation table");
  write_entry(out, std::to_string(args.discretization), "discretization");
  write_entry(out, "tavrine.out", "output file");
  out.close();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parse_arguments(argc, argv, args)) {
    print_usage();
    return 2;
  }
  try {
    std::filesystem::create_directories(args.folder);
    write_table(args);
    write_estimates(args);
    write_parameters(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrine_workload: %s\n", error.what());
    return 1;
  }
  return 0;
}
