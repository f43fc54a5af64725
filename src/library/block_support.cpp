// The change of support as the library offers it: the block table of a
// point table's variable 1, its record, and tonnage and metal above
// cut-offs.
#include <cmath>
#include <fstream>
#include <map>

#include "location/block_kriging.hpp"
#include "support/block_table.hpp"
#include "support/block_variance.hpp"
#include "support/discrete_gaussian.hpp"
#include "support/grade_tonnage.hpp"
#include "support/support_record.hpp"
#include "table/transform_table.hpp"
#include "table/variable_names.hpp"
#include "table/writetab.hpp"
#include "tavrine/support.hpp"
#include "text/run_failure.hpp"
#include "text/significant_digits.hpp"

namespace tavrine {

namespace {

// Points along an axis when the options leave its count at 0 and its size is above 0.
constexpr int kDefaultPoints = 5;
// A block variance this close above the point variance is the point
// variance (a block of one point), not an error.
constexpr double kVarianceSlack = 1e-12;

// The span points into the table's own values, so the table must outlive it. Row 1 comes first in
// storage, which is why the leading quantile_count values are the ones taken.
std::span<const float> first_row(const Table& table, std::string_view name) {
  if (table.first_variable_passthrough()) {
    throw Error(std::string(name) +
                ": variable 1 is passed through (its Gaussian value is its own): it has no "
                "row to change the support of");
  }
  return table.values().subspan(0, static_cast<std::size_t>(table.quantile_count()));
}

std::string number(double x) { return text::with_digits(x, 10); }

// Variable 1's name, as the point table records it, for the block table's
// second free line.
std::string first_name(const Table& point) {
  // Without recorded names nothing is appended, and the second title line ends after the block
  // variance.
  if (point.variable_names().empty()) return {};
  return variable_names_text({point.variable_names().front()});
}
std::string triple(const std::array<double, 3>& values) { return text::joined(values, ",", 10); }
std::string triple(const std::array<int, 3>& values) { return text::joined(values, ","); }

// Checks the sizes and settles one count per axis. A block of 10,10,0 with no counts given gets
// 5,5,1 points; a count above 0 is kept as given.
std::array<int, 3> block_points(const BlockSupportOptions& options) {
  std::array<int, 3> points{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double size = options.block[axis];
    // The comparison is negated so that a size that is not a number fails as well; infinity needs
    // the second test.
    if (!(size >= 0.0) || !std::isfinite(size)) {
      throw Error("block sizes must be 0 or more, not " + number(size));
    }
    const int given = options.points[axis];
    if (given < 0) throw Error("block points must be 1 or more per axis");
    points[axis] = given > 0 ? given : (size > 0.0 ? kDefaultPoints : 1);
  }
  // One axis above 0 is enough, so a line or a flat panel is accepted as a block.
  if (options.block[0] <= 0.0 && options.block[1] <= 0.0 && options.block[2] <= 0.0) {
    throw Error("the block has no size: give --block DX,DY[,DZ] with at least one above 0");
  }
  return points;
}

// The block's own mean covariance of the normal scores as the kriging
// computed it.
double kriging_covariance(const Variogram& model, const std::array<double, 3>& block,
                          const KrigingDiscretization& kriging) {
  support::BlockPoints points;
  points.size = block;
  points.gauss = kriging.gauss;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const int count = kriging.points[axis];
    // The Gauss range is checked only on axes that have a size, since the others are cut to one
    // point below. A count under 1 is refused on every axis, flat or not.
    if (kriging.gauss && (count < 3 || count > 6) && block[axis] > 0.0) {
      throw Error("Gauss points per axis of the kriging's block: 3 to 6, not " +
                  std::to_string(count));
    }
    if (count < 1) throw Error("the kriging's block points must be 1 or more per axis");
    points.count[axis] = block[axis] > 0.0 ? count : 1;
  }
  if (kriging.nugget_in_block) {
    return support::block_mean(points, [&](double dx, double dy, double dz) {
      return 1.0 - model.at(dx, dy, dz);
    });
  }
  // The nugget left out of the block covariance altogether.
  const double nugget = model.nugget();
  // At zero lag the nugget takes the place of the model's value: with a nugget of 0.2, a point
  // paired with itself contributes 0.8.
  return support::block_mean(points, [&](double dx, double dy, double dz) {
    const double gamma = dx == 0.0 && dy == 0.0 && dz == 0.0 ? nugget : model.at(dx, dy, dz);
    return 1.0 - gamma;
  });
}

// Fills the variogram part of the facts and the block variance, from which the caller then derives
// the coefficient. The variogram is dereferenced without a test, so it must be set;
// make_block_support comes here only when it is the one input given.
void from_variogram(const support::DiscreteGaussianModel& model,
                    const BlockSupportOptions& options, BlockSupportFacts& block) {
  const Variogram given = parse_variogram(*options.variogram);
  block.variogram_sill = given.sill();
  // The sill is recorded from the model as given, before this rescaling. Everything below uses the
  // rescaled model, in which 1 minus its value serves as the correlation.
  const Variogram unit = given.rescaled();
  block.variogram = unit.text();
  block.block = options.block;
  block.points = block_points(options);
  support::BlockPoints points;
  points.size = options.block;
  points.count = block.points;
  // Many pairs of block points share a correlation, so model.covariance runs once per distinct
  // rho. The key is the exact double: values that differ in the last bit are computed separately.
  std::map<double, double> covariances;
  block.block_variance = support::block_mean(points, [&](double dx, double dy, double dz) {
    const double rho = 1.0 - unit.at(dx, dy, dz);
    const auto [at, made] = covariances.try_emplace(rho, 0.0);
    if (made) at->second = model.covariance(rho);
    return at->second;
  });
  block.mean_correlation = support::block_mean(points, [&](double dx, double dy, double dz) {
    return 1.0 - unit.at(dx, dy, dz);
  });
  block.kriging = options.kriging;
  // The recorded facts show one point on a flat axis. The call below still gets the options
  // unchanged, because kriging_covariance checks the counts and makes the same reduction itself.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (!(options.block[axis] > 0.0)) block.kriging.points[axis] = 1;
  }
  block.kriging_covariance = kriging_covariance(unit, options.block, options.kriging);
}

std::string support_details(const BlockSupportFacts& block) {
  // The variogram text is set only by from_variogram, which also sets the mean correlation, so
  // past this test both may be dereferenced. A coefficient or variance given directly leaves the
  // details empty.
  if (!block.variogram) return {};
  const KrigingDiscretization& k = block.kriging;
  return "block=" + triple(block.block) + " points=" + triple(block.points) +
         " mean-correlation=" + number(*block.mean_correlation) + " kriging=" +
         (k.gauss ? "gauss:" : "regular:") + triple(k.points) +
         (k.nugget_in_block ? ",nugget-in" : ",nugget-out") + " variogram=\"" + *block.variogram +
         "\"";
}

double coefficient_of(const support::DiscreteGaussianModel& model, double variance) {
  const double point = model.point_variance();
  // A variance that is not a number fails the first test. With a point variance of 2, values up to
  // 2.000000000002 are accepted, and std::min then brings them down to 2.
  if (!(variance > 0.0) || variance > point * (1.0 + kVarianceSlack)) {
    throw Error("the block variance must lie in (0, " + number(point) +
                "] (the point variance of variable 1), not " + number(variance));
  }
  return model.support_coefficient(std::min(variance, point));
}

}  // namespace

BlockSupport make_block_support(const Table& point, const BlockSupportOptions& options,
                                std::string_view point_name) {
  // Each has_value adds 0 or 1, so giving nothing and giving two inputs are both refused. The
  // branches below rely on exactly one being set.
  const int inputs = options.support_coefficient.has_value() +
                     options.block_variance.has_value() + options.variogram.has_value();
  if (inputs != 1) {
    throw Error("give exactly one of a support coefficient, a block variance, or a variogram "
                "model with a block size");
  }
  const std::span<const float> row = first_row(point, point_name);
  const support::DiscreteGaussianModel model(row);
  BlockSupportFacts block;
  block.mean = model.mean();
  block.point_variance = model.point_variance();
  // Must come before the branches: a constant row has no spread, so no support coefficient could
  // be told from its variance.
  if (!(block.point_variance > 0.0)) {
    throw Error(std::string(point_name) + ": variable 1's row is constant: its block values are "
                "its point values");
  }
  // Coefficient and block variance follow from each other through the model. A given r yields the
  // variance; a variance, given or computed from the variogram, yields r. Both are set before the
  // block row is made.
  if (options.support_coefficient) {
    const double r = *options.support_coefficient;
    if (!(r > 0.0 && r <= 1.0)) {
      throw Error("the support coefficient r must lie in (0, 1], not " + number(r));
    }
    block.coefficient = r;
    block.block_variance = model.block_variance(r);
  } else {
    if (options.block_variance) {
      block.block_variance = *options.block_variance;
    } else {
      from_variogram(model, options, block);
    }
    block.coefficient = coefficient_of(model, block.block_variance);
  }
  const support::BlockRow written =
      support::block_row(model, block.coefficient, block.block_variance);
  // One variable and one class need no class limits, hence the two empty spans, and the table is a
  // single row as long as the block row.
  Table table = Table::from_values(1, 1, static_cast<int>(written.values.size()), {}, {},
                                   written.values);
  support::SupportFields fields;
  fields.coefficient = block.coefficient;
  fields.block_variance = block.block_variance;
  fields.kriging_covariance = block.kriging_covariance;
  fields.rest = support_details(block);
  // The third title carries the record that read_block_support later looks for among a file's
  // first three lines, so it must stay within them.
  std::array<std::string, 3> titles = {"tavrine-table: block-support transformation table of variable 1",
                  "from " + std::string(point_name) + ": r " + number(block.coefficient) +
                      ", point variance " + number(block.point_variance) + ", block variance " +
                      number(block.block_variance) + first_name(point),
                  support::support_line(fields)};
  return BlockSupport{block, std::move(table), std::move(titles)};
}

void BlockSupport::write(const std::string& path) const {
  try {
    WRITETAB(table.internal(), {titles[0], titles[1], titles[2]}, path);
  } catch (const text::ErrorReport& failure) {
    throw Error(failure.text);
  }
}

double block_anamorphosis(const Table& point, double r, double y) {
  double value = 0.0;
  // Spans of length 1 send the single value through the same checks as the longer form.
  block_anamorphosis(point, r, {&y, 1}, {&value, 1});
  return value;
}

void block_anamorphosis(const Table& point, double r, std::span<const double> y,
                        std::span<double> values) {
  if (!(r > 0.0 && r <= 1.0)) throw Error("the support coefficient r must lie in (0, 1]");
  if (y.size() != values.size()) {
    throw Error("block_anamorphosis: " + std::to_string(y.size()) +
                " Gaussian values but room for " + std::to_string(values.size()) + " results");
  }
  // The smoothed row is built once and the workspace is reused from value to value, so a long span
  // costs far less than repeated single calls.
  const support::SmoothedRow row(first_row(point, "the table"));
  integration::ExactIntegration::Workspace work;
  for (std::size_t i = 0; i < y.size(); ++i) {
    values[i] = support::block_anamorphosis(row, r, y[i], work);
  }
}

// Works in place: each estimate and its variance are overwritten by their converted values or by
// the missing value.
std::size_t block_gaussian(double r, double block_covariance, std::span<float> estimates,
                           std::span<float> variances) {
  if (estimates.size() != variances.size()) {
    throw Error("block_gaussian: " + std::to_string(estimates.size()) + " estimates but " +
                std::to_string(variances.size()) + " variances");
  }
  const BlockKrigingConversion conversion(r, block_covariance);
  for (std::size_t i = 0; i < estimates.size(); ++i) {
    float& estimate = estimates[i];
    float& variance = variances[i];
    // One missing half makes the whole pair missing, and such a pair is not handed to the
    // conversion.
    const bool missing = std::isnan(estimate) || std::isnan(variance) ||
                         estimate == kMissingValue || variance == kMissingValue;
    if (!missing) conversion.convert(estimate, variance);
    // A variance below 0 after the conversion marks a pair without a usable result, so both halves
    // become missing together.
    if (missing || variance < 0.0f) estimate = variance = kMissingValue;
  }
  return conversion.rejected();
}

double support_coefficient(const Table& point, double block_variance) {
  const support::DiscreteGaussianModel model(first_row(point, "the table"));
  return coefficient_of(model, block_variance);
}

std::optional<BlockSupportRecord> read_block_support(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw Error("cannot read the table file " + path);
  std::string line;
  for (int k = 0; k < 3 && std::getline(file, line); ++k) {
    // The file is opened in binary mode, so a line ended by CR LF keeps its CR, which would
    // otherwise reach the parser and the returned line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<support::SupportFields> fields = support::parse_support_line(line);
    if (!fields) continue;
    return BlockSupportRecord{fields->coefficient, fields->kriging_covariance, line};
  }
  // A table without a record in its first three lines, or a shorter file, gives an empty result
  // and not an error.
  return {};
}

std::vector<GradeTonnage> global_grade_tonnage(const Table& table,
                                               std::span<const double> cutoffs) {
  const std::span<const float> row = first_row(table, "the table");
  std::vector<GradeTonnage> curve;
  for (double cutoff : cutoffs) {
    const support::RowTonnage part = support::row_tonnage(row, cutoff);
    // The grade is the mean above the cut-off: tonnage 0.25 and metal 0.5 give 2. With nothing
    // above the cut-off the division has no meaning, and the grade is the missing value.
    const double grade = part.tonnage > 0.0 ? part.metal / part.tonnage : kMissingValue;
    curve.push_back({cutoff, part.tonnage, part.metal, grade});
  }
  return curve;
}

}  // namespace tavrine
