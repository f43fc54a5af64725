// The conditional normal-score transform: the public make_table.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "normal/normal_quantile.hpp"
#include "table_maker/class_sets.hpp"
#include "table_maker/weighted_set.hpp"
#include "tavrine/table_maker.hpp"

namespace tavrine {

namespace {

using table_maker::Grouping;
using table_maker::Tail;
using table_maker::Tails;
using table_maker::TailShape;
using table_maker::WeightedSet;

// Stands in the scores of every sample that is not used: make_table fills the whole array with it,
// and only used samples are written over.
constexpr double kMissingScore = -999.0;
// The pairs of classes of variable 3 are counted in one array.
constexpr int kMostClasses = 512;

// to_chars without a precision writes the fewest digits that read back as the same double, which
// fit well within 32 characters, so its error code needs no look. A float passed in is widened
// first: 0.1f comes out as 0.10000000149011612.
std::string shortest(double x) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// Has to run before the rest of make_table, which reads variables[0] without asking and uses one
// sample number to index every column and the weights.
void check_shape(std::span<const std::span<const float>> variables,
                 std::span<const float> weights) {
  if (variables.empty() || variables.size() > 3) {
    throw Error("1 to 3 variables wanted, got " + std::to_string(variables.size()));
  }
  const std::size_t n = variables[0].size();
  for (std::size_t k = 1; k < variables.size(); ++k) {
    if (variables[k].size() != n) {
      throw Error("every variable needs the same number of samples: variable 1 has " +
                  std::to_string(n) + ", variable " + std::to_string(k + 1) + " has " +
                  std::to_string(variables[k].size()));
    }
  }
  // Empty weights are allowed; weight_of then gives each sample the weight 1.
  if (!weights.empty() && weights.size() != n) {
    throw Error("one weight per sample wanted (" + std::to_string(n) + "), got " +
                std::to_string(weights.size()));
  }
  // Sample numbers are stored as std::uint32_t from used_samples on, so a larger n would wrap in
  // that cast.
  if (n >= std::numeric_limits<std::uint32_t>::max()) {
    throw Error("too many samples: " + std::to_string(n));
  }
}

// row_count x quantile_count, or -1 past what a table file can hold.
std::int64_t value_count_of(int variables, int classes, int quantiles) {
  // The product is formed in 64 bits so that it can be compared with the limit at all. The most
  // rows are 1 + 512 + 512 * 512 = 262,657, and that times the largest int still fits.
  const std::int64_t c = classes;
  std::int64_t rows = 1;
  if (variables >= 2) rows += c;
  if (variables >= 3) rows += c * c;
  const std::int64_t values = rows * quantiles;
  return values > std::numeric_limits<std::int32_t>::max() ? -1 : values;
}

// Looks at the options alone, before any sample is examined. A 0 for classes or quantiles passes,
// because the default depends on how many samples are used.
void check_options(int variables, const TableMakerOptions& options) {
  if ((options.classes < 1 && options.classes != 0) || options.classes > kMostClasses) {
    throw Error("classes must lie in 1 .. " + std::to_string(kMostClasses) +
                " (or be 0 for the default), got " + std::to_string(options.classes));
  }
  if (options.quantiles < 2 && options.quantiles != 0) {
    throw Error("quantiles must be 2 or more (or 0 for the default), got " +
                std::to_string(options.quantiles));
  }
  if (options.min_class < 1) {
    throw Error("min_class must be 1 or more, got " + std::to_string(options.min_class));
  }
  // With the class count still open, 1 class gives the smallest table it could become. make_table
  // repeats the test once the default class count is known.
  if (options.quantiles != 0 &&
      value_count_of(variables, std::max(options.classes, 1), options.quantiles) < 0) {
    throw Error("the table would hold more than 2,147,483,647 values");
  }
  if (options.tails && (options.lower_tail || options.upper_tail)) {
    throw Error("tails are given both as the two ends and as tail models; give one or the other");
  }
  // Gathers the bounds from whichever form was given, so that one loop below tests them all.
  std::vector<double> bounds;
  if (options.tails) bounds = {options.tails->first, options.tails->second};
  for (const auto& [model, lower] : {std::pair{options.lower_tail, true}, {options.upper_tail, false}}) {
    if (!model) continue;
    bounds.push_back(model->bound);
    if (model->shape == TailModel::Shape::power && !lower) {
      throw Error("a power-law tail is a lower tail; the upper tail is linear or hyperbolic");
    }
    if (model->shape == TailModel::Shape::hyperbolic && lower) {
      throw Error("a hyperbolic tail is an upper tail; the lower tail is linear or a power law");
    }
    // Written as a negated condition so that NaN fails too; omega is tested for every shape, also
    // the linear one.
    if (!(model->omega > 0.0 && std::isfinite(model->omega))) {
      throw Error("a tail's omega must be a finite number above 0, got " + shortest(model->omega));
    }
  }
  constexpr double kLargest = std::numeric_limits<float>::max();
  for (double bound : bounds) {
    // Infinity and NaN both fail this comparison.
    if (!(std::fabs(bound) <= kLargest)) {
      throw Error("a tail must be a finite 32-bit value, got " + shortest(bound));
    }
  }
}

// The tails of every row, from either form of the options.
std::optional<Tails> tails_of(const TableMakerOptions& options) {
  // The two plain ends are shorthand for two linear tails with omega 1.
  if (options.tails) {
    return Tails{{TailShape::linear, options.tails->first, 1.0},
                 {TailShape::linear, options.tails->second, 1.0}};
  }
  // Without tails make_table skips check_tails, and the rows are made with an empty optional.
  if (!options.lower_tail && !options.upper_tail) return std::nullopt;
  auto tail_of = [](const std::optional<TailModel>& model) {
    if (!model) return Tail{};
    const TailShape shape = model->shape == TailModel::Shape::linear  ? TailShape::linear
                            : model->shape == TailModel::Shape::power ? TailShape::power
                                                                      : TailShape::hyperbolic;
    return Tail{shape, model->bound, model->omega};
  };
  return Tails{tail_of(options.lower_tail), tail_of(options.upper_tail)};
}

// The quantile count: as given, or the default for the used samples, as
// large as a table can hold at most.
int quantile_count_of(int variables, const TableMakerOptions& options, std::size_t used) {
  // A given count has already passed the size test in check_options or, with default classes, in
  // make_table.
  if (options.quantiles != 0) return options.quantiles;
  // The class count must be settled by now, for 0 would count too few rows. One quantile per row
  // makes the value count equal the row count, which can never reach the -1 case.
  const std::int64_t rows = value_count_of(variables, options.classes, 1);
  // With 3 variables and 512 classes there are 262,657 rows, so at most 8,176 quantiles fit in
  // each, whatever the default asks for.
  const std::int64_t fits = std::numeric_limits<std::int32_t>::max() / rows;
  return static_cast<int>(
      std::min<std::int64_t>(default_quantile_count(static_cast<std::int64_t>(used)), fits));
}

float weight_of(std::span<const float> weights, std::size_t sample) {
  return weights.empty() ? 1.0f : weights[sample];
}

// Samples whose every variable lies inside the trim limits and whose weight
// is above zero.
std::vector<std::uint32_t> used_samples(std::span<const std::span<const float>> variables,
                                        std::span<const float> weights,
                                        const TableMakerOptions& options) {
  std::vector<std::uint32_t> used;
  const std::size_t n = variables[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    // A NaN weight compares false and leaves the sample out, as does a NaN value below.
    bool inside = weight_of(weights, i) > 0.0f;
    for (const std::span<const float>& column : variables) {
      const double x = column[i];
      // Both comparisons are strict: a value equal to a trim limit is not used. One variable
      // outside drops the sample for all of them.
      inside = inside && options.trim_low < x && x < options.trim_high;
    }
    // The numbers come out in ascending order and without duplicates.
    if (inside) used.push_back(static_cast<std::uint32_t>(i));
  }
  return used;
}

// The tails must not cut into any variable's range of used values.
void check_tails(std::span<const std::span<const float>> variables,
                 std::span<const std::uint32_t> used, const Tails& tails) {
  for (std::size_t k = 0; k < variables.size(); ++k) {
    // Needs at least one used sample; make_table has refused fewer than two before it calls this.
    float smallest = variables[k][used[0]];
    float largest = smallest;
    for (std::uint32_t sample : used) {
      smallest = std::min(smallest, variables[k][sample]);
      largest = std::max(largest, variables[k][sample]);
    }
    const std::string variable = "variable " + std::to_string(k + 1);
    // A bound equal to the smallest value is accepted. The same tails serve each variable, so a
    // bound that suits one may still be refused for another.
    if (tails.low.shape != TailShape::hold && tails.low.bound > smallest) {
      throw Error("the low tail " + shortest(tails.low.bound) +
                  " lies above the smallest used value of " + variable + ", " + shortest(smallest));
    }
    if (tails.high.shape != TailShape::hold && tails.high.bound < largest) {
      throw Error("the high tail " + shortest(tails.high.bound) +
                  " lies below the largest used value of " + variable + ", " + shortest(largest));
    }
  }
}

// The limits cut the standard normal distribution into classes of equal probability, in ascending
// order. For 4 classes they are the quantiles of 0.25, 0.5 and 0.75, about -0.674, 0 and 0.674;
// for 1 class there are none.
std::vector<float> class_limits(int classes) {
  std::vector<float> limits;
  for (int j = 1; j < classes; ++j) {
    limits.push_back(static_cast<float>(normal_quantile(static_cast<double>(j) / classes)));
  }
  return limits;
}

// What the rows of one variable are made from and where they go.
struct RowMaker {
  // The column and the variable number must always change together: the first says which values
  // are read, the second where their scores go.
  std::span<const float> column;
  std::span<const float> weights;
  std::optional<Tails> tails;
  int min_class = 1;
  // A reference, so a RowMaker passed by value still writes into the one table that make_table
  // returns.
  MadeTable& made;
  int variable = 0;  // from 0

  // Rows lie one after another in made.values: row 0 for variable 1, then one per class for
  // variable 2, then one per pair of classes for variable 3.
  std::span<float> row(std::size_t r) {
    const std::size_t q = static_cast<std::size_t>(made.quantile_count);
    return std::span(made.values).subspan(r * q, q);
  }
  // The scores are interleaved by sample: that of sample s for variable v is at s * variable_count
  // + v. With 3 variables, sample 5 has its score for variable 1 (from 0) at 16. The span starts
  // at the variable's first score and stride() leads to the next sample's.
  std::span<double> scores() { return std::span(made.scores).subspan(variable); }
  std::size_t stride() const { return static_cast<std::size_t>(made.variable_count); }

  // A row from the members themselves, each scored within them.
  void own_row(std::span<const std::uint32_t> members, std::size_t r) {
    // The one set gives both the row and the scores, so the two agree. Members must not be empty;
    // the callers see to that through min_class, which is at least 1.
    const WeightedSet set = table_maker::weigh_set(column, weights, members);
    table_maker::quantile_row(set, tails, row(r));
    table_maker::score_members(set, scores(), stride());
  }

  // A row from a larger set, made once: the members are scored within it.
  void shared_row(std::span<const std::uint32_t> members,
                  std::span<const std::uint32_t> set_samples, std::optional<WeightedSet>& set,
                  std::vector<float>& set_row, std::size_t r) {
    // `set` and `set_row` are the caller's cache, filled by the first thin class that needs them.
    // The caller must pass the same pair only with the same set_samples and the same variable, as
    // a filled cache is not compared with either.
    if (!set) {
      set = table_maker::weigh_set(column, weights, set_samples);
      set_row.resize(static_cast<std::size_t>(made.quantile_count));
      table_maker::quantile_row(*set, tails, set_row);
    }
    // The row is written even when there are no members, so an empty class still gets a usable
    // row; the loop below then has nothing to score.
    std::copy(set_row.begin(), set_row.end(), row(r).begin());
    for (std::uint32_t sample : members) {
      made.scores[sample * stride() + static_cast<std::size_t>(variable)] =
          table_maker::score_of_value(*set, column[sample]);
    }
  }
};

// Classes are numbered from 1 here, and 0 means that the row has no such condition: variable 1's
// row has two zeros, variable 2's rows have class2 0. `from` is the size of the set the row was
// made from, `samples` that of the class itself.
RowReport report_row(int class1, int class2, std::size_t samples, RowSet set, std::size_t from) {
  return {class1, class2, static_cast<std::int64_t>(samples), set, static_cast<std::int64_t>(from)};
}

// Each used sample's class of `variable`, from 0.
void find_classes(const MadeTable& made, std::span<const std::uint32_t> used, int variable,
                  std::vector<std::uint32_t>& class_of_sample) {
  const std::size_t k = static_cast<std::size_t>(made.variable_count);
  for (std::uint32_t sample : used) {
    // The class comes from the score, not from the value, so this variable's scores must already
    // be in made.scores for every used sample.
    const double score = made.scores[sample * k + static_cast<std::size_t>(variable)];
    // class_of counts from 1, the groups from 0. Entries of unused samples are left as they were;
    // group_samples is given only the used ones.
    class_of_sample[sample] =
        static_cast<std::uint32_t>(table_maker::class_of(score, made.limits, made.class_count) - 1);
  }
}

// Makes one row per class of variable 1. The maker must already point to variable 2's column. A
// class with fewer than min_class samples shares the row of all used samples, though its report
// keeps its own small count.
void make_variable2(RowMaker maker, std::span<const std::uint32_t> used, const Grouping& by_class) {
  const int classes = maker.made.class_count;
  std::optional<WeightedSet> all;
  std::vector<float> all_row;
  std::vector<RowReport>& report = maker.made.rows.emplace_back();
  for (int c = 0; c < classes; ++c) {
    const std::span<const std::uint32_t> members = by_class.group(static_cast<std::size_t>(c));
    // Row 0 belongs to variable 1.
    const std::size_t r = 1 + static_cast<std::size_t>(c);
    // As min_class is at least 1, an empty class always takes the other branch.
    if (members.size() >= static_cast<std::size_t>(maker.min_class)) {
      maker.own_row(members, r);
      report.push_back(report_row(c + 1, 0, members.size(), RowSet::own, members.size()));
    } else {
      maker.shared_row(members, used, all, all_row, r);
      report.push_back(report_row(c + 1, 0, members.size(), RowSet::all_samples, used.size()));
    }
  }
}

// Makes one row per pair of classes, from the narrowest set that is large enough: the pair itself,
// else all samples of its class of variable 1, else all used samples. With min_class 10, a pair of
// 4 samples in a class of 60 gets the row of those 60, and its 4 samples are scored within them.
void make_variable3(RowMaker maker, std::span<const std::uint32_t> used, const Grouping& by_class,
                    const Grouping& by_pair) {
  const std::size_t classes = static_cast<std::size_t>(maker.made.class_count);
  const std::size_t min_class = static_cast<std::size_t>(maker.min_class);
  // Lives across both loops because the set of all used samples is the same for every pair.
  std::optional<WeightedSet> all;
  std::vector<float> all_row;
  std::vector<RowReport>& report = maker.made.rows.emplace_back();
  for (std::size_t c1 = 0; c1 < classes; ++c1) {
    // Begins empty for each c1: kept any longer, it would hand one class the row of the class
    // before it.
    std::optional<WeightedSet> first_class;
    std::vector<float> first_class_row;
    const std::span<const std::uint32_t> class_members = by_class.group(c1);
    for (std::size_t c2 = 0; c2 < classes; ++c2) {
      const std::span<const std::uint32_t> members = by_pair.group(c1 * classes + c2);
      // Skips variable 1's row and variable 2's rows. With 4 classes, c1 = 2 and c2 = 1 give 1 + 4
      // + 8 + 1 = row 14.
      const std::size_t r = 1 + classes + c1 * classes + c2;
      const int class1 = static_cast<int>(c1) + 1;
      const int class2 = static_cast<int>(c2) + 1;
      if (members.size() >= min_class) {
        maker.own_row(members, r);
        report.push_back(report_row(class1, class2, members.size(), RowSet::own, members.size()));
      } else if (class_members.size() >= min_class) {
        maker.shared_row(members, class_members, first_class, first_class_row, r);
        report.push_back(
            report_row(class1, class2, members.size(), RowSet::first_class, class_members.size()));
      } else {
        maker.shared_row(members, used, all, all_row, r);
        report.push_back(
            report_row(class1, class2, members.size(), RowSet::all_samples, used.size()));
      }
    }
  }
}

}  // namespace

// With one variable no row depends on a class, so the fewest classes do. Otherwise the samples are
// shared out over the classes for two variables, and over the pairs of classes for three.
int default_class_count(std::int64_t samples_used, int variables) {
  if (variables < 2) return kFewestDefaultClasses;
  const std::int64_t per_class = samples_used / kSamplesPerDefaultClass;
  if (variables == 2) {
    return static_cast<int>(
        std::clamp<std::int64_t>(per_class, kFewestDefaultClasses, kMostDefaultClasses2));
  }
  // The largest C with C * C pairs of about 80 samples each.
  std::int64_t classes = kFewestDefaultClasses;
  while (classes < kMostDefaultClasses3 && (classes + 1) * (classes + 1) <= per_class) ++classes;
  return static_cast<int>(classes);
}

// Asks for two quantiles per used sample and one more, 201 for 100 samples, before the limits on
// either side apply.
int default_quantile_count(std::int64_t samples_used) {
  return static_cast<int>(std::clamp<std::int64_t>(2 * samples_used + 1, kFewestDefaultQuantiles,
                                                   kMostDefaultQuantiles));
}

// Works through the variables in order, because each needs the scores of the one before: variable
// 1's scores give the classes for variable 2's rows, and variable 2's scores, made within those
// classes, give the pairs for variable 3's. Input that cannot be followed is refused with an Error
// before any row is made.
MadeTable make_table(std::span<const std::span<const float>> variables,
                     std::span<const float> weights, const TableMakerOptions& given) {
  check_shape(variables, weights);
  const int k = static_cast<int>(variables.size());
  check_options(k, given);
  const std::size_t n = variables[0].size();

  const std::vector<std::uint32_t> used = used_samples(variables, weights, given);
  if (used.size() < 2) {
    throw Error("fewer than two used samples: " + std::to_string(used.size()) + " of " +
                std::to_string(n) + " inside the trim limits with a weight above zero");
  }
  // A copy, in which the default class count can be filled in.
  TableMakerOptions options = given;
  if (options.classes == 0) {
    options.classes = default_class_count(static_cast<std::int64_t>(used.size()), k);
    // check_options counted only one class when the class count was left open, so the size is
    // tested again with the real one.
    if (options.quantiles != 0 && value_count_of(k, options.classes, options.quantiles) < 0) {
      throw Error("the table would hold more than 2,147,483,647 values");
    }
  }
  const std::optional<Tails> tails = tails_of(options);
  if (tails) check_tails(variables, used, *tails);

  const int quantiles = quantile_count_of(k, options, used.size());
  MadeTable made;
  made.variable_count = k;
  made.class_count = options.classes;
  made.quantile_count = quantiles;
  made.limits = class_limits(options.classes);
  // The count cannot be -1 here: given quantiles have been tested against this class count, and
  // default ones are cut to what fits.
  made.values.assign(static_cast<std::size_t>(value_count_of(k, options.classes, quantiles)),
                     0.0f);
  made.scores.assign(n * static_cast<std::size_t>(k), kMissingScore);
  made.samples_used = static_cast<std::int64_t>(used.size());

  RowMaker maker{variables[0], weights, tails, options.min_class, made, 0};
  // Must come before find_classes, which reads the scores written here.
  maker.own_row(used, 0);
  made.rows.push_back({report_row(0, 0, used.size(), RowSet::all_samples, used.size())});
  if (k == 1) return made;

  const std::size_t classes = static_cast<std::size_t>(options.classes);
  // Indexed by sample number, hence n entries and not used.size().
  std::vector<std::uint32_t> class1(n, 0);
  find_classes(made, used, 0, class1);
  const Grouping by_class = table_maker::group_samples(used, class1, classes);
  maker.column = variables[1];
  maker.variable = 1;
  make_variable2(maker, used, by_class);
  if (k == 2) return made;

  // The pair of classes, variable 2's running fastest.
  std::vector<std::uint32_t> pair(n, 0);
  // Reads the scores that make_variable2 has just written, so a sample's class of variable 2 is
  // its place within the set its row came from.
  find_classes(made, used, 1, pair);
  for (std::uint32_t sample : used)
    pair[sample] += class1[sample] * static_cast<std::uint32_t>(classes);
  const Grouping by_pair = table_maker::group_samples(used, pair, classes * classes);
  // by_class is still needed beside by_pair, for the pairs too thin for a row of their own.
  maker.column = variables[2];
  maker.variable = 2;
  make_variable3(maker, used, by_class, by_pair);
  return made;
}

}  // namespace tavrine
