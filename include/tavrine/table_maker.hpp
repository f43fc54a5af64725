#pragma once
// Making a conditional transformation table from sample data: the
// conditional normal-score transform of up to three variables.
//
//   std::vector<float> grade = ..., copper = ...;
//   const std::span<const float> columns[] = {grade, copper};
//   tavrine::MadeTable made = tavrine::make_table(columns, {}, {});
//   // made.values, made.limits: the table; made.scores: n x 2 normal scores
//
// The program tavrine-table does the same from a data file and writes the
// table file and a scores file; both give the same table, bit for bit.
//
// The method. A sample is used when every one of its variables lies
// strictly between trim_low and trim_high and its weight is above zero.
// Within a set of used samples, equal values form one value carrying the sum
// of their weights; with the distinct values x_1 < ... < x_m, their weights
// w_j and the total W, x_j sits at position
// P_j = (w_1 + ... + w_{j-1} + w_j / 2) / W. The quantile at probability p
// interpolates linearly between neighbouring (P_j, x_j); below P_1 it is x_1
// (with tails, the line from (0, low tail) to (P_1, x_1)), above P_m it is
// x_m (with tails, the line to (1, high tail)). A sample's normal score is
// the standard normal quantile of its position. The class limits are the
// normal quantiles of j / classes, j = 1 .. classes - 1, the same list for
// every variable; a sample's class is that of its score rounded to 32 bits,
// the first limit it does not exceed. Row 1 holds variable 1's quantiles
// over all used samples at p = (k - 1) / (quantiles - 1); variable 2 has a
// row per class of variable 1, over the samples of that class, or over all
// samples when the class has fewer than min_class; variable 3 has a row per
// pair of classes of variables 1 and 2, over the samples of the pair, else
// of the class of variable 1, else all samples, the first set that has
// min_class samples. Every score is taken within the set that made the row
// it is back-transformed through.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tavrine/tavrine.hpp"

namespace tavrine {

// The quantile count used when none is given: two per used sample, at least
// 1001 and at most 200001. A row interpolates linearly between its values,
// so its last step runs from the value at 1 - 1 / (quantiles - 1) to the
// largest sample: with a skewed variable and far fewer values than samples
// that step alone adds much to the mean and variance (101 values for 3000
// lognormal samples of sigma 1 give a variance three times the data's). With
// two values per sample the row's mean and variance are within 0.1 % of
// what ever more values would give (bench/quantile_count.py).
inline constexpr int kFewestDefaultQuantiles = 1001;
inline constexpr int kMostDefaultQuantiles = 200001;
int default_quantile_count(std::int64_t samples_used);

// The class count used when none is given. A conditioning variable's class
// stands for all its Gaussian values in one row of the next variable, so
// too few classes bias a variable's mean above a cut-off on another (the
// mean of variable 2 where variable 1 reaches its percentiles 51 to 97,
// from 100,000 lognormal samples of correlation 0.5 to 0.9, is off by 7 to
// 11 % on average with 5 classes, 2.6 to 4.3 % with 10 and 0.9 to 2.2 %
// with 20: bench/class_count.py); too many leave classes too thin for rows
// of their own. So: about 80 used
// samples per class of variable 1 for two variables, from 5 to 20 classes;
// about 80 per pair of classes for three (their rows number C * C), from 5
// to 10; 5 for one variable, which has no classes to use.
inline constexpr int kFewestDefaultClasses = 5;
inline constexpr int kMostDefaultClasses2 = 20;
inline constexpr int kMostDefaultClasses3 = 10;
inline constexpr std::int64_t kSamplesPerDefaultClass = 80;
int default_class_count(std::int64_t samples_used, int variables);

// A tail model: how a row goes on beyond its set's smallest value x_1 at
// position P_1 (lower) or largest value x_m at P_m (upper), up to `bound`,
// the row's value at probability 0 or 1 (outside every variable's used
// values). At probability p:
//   linear, lower:     bound + (x_1 - bound) p / P_1
//   power, lower:      bound + (x_1 - bound) (p / P_1)^(1 / omega),
//                      the cumulative probability P_1 ((x - bound) / (x_1 - bound))^omega
//   linear, upper:     x_m + (bound - x_m) (p - P_m) / (1 - P_m)
//   hyperbolic, upper: min(bound, x_m ((1 - P_m) / (1 - p))^(1 / omega)),
//                      the cumulative probability 1 - (1 - P_m) (x_m / x)^omega,
//                      cut at bound; x_m must be above 0
// omega is a finite number above 0; power with omega 1 is linear.
struct TailModel {
  enum class Shape { linear, power, hyperbolic } shape = Shape::linear;
  double bound = 0.0;
  double omega = 1.0;
};

struct TableMakerOptions {
  int classes = 0;    // class_count, 1 or more; 0: default_class_count of the used samples
  int quantiles = 0;  // quantile_count, 2 or more; 0: default_quantile_count of the used samples
  int min_class = 20;   // fewest samples of a set with a row of its own, 1 or more
  // A value is used only when trim_low < value < trim_high.
  double trim_low = -998.0;
  double trim_high = 1e21;
  // The row values at probabilities 0 and 1, reached by straight lines;
  // without them the smallest and largest value of the row's set. Must not
  // lie inside any variable's range of used values.
  std::optional<std::pair<double, double>> tails;
  // Tail models, instead of `tails`: a straight line or a power law below
  // the smallest value, a straight line or a hyperbola above the largest
  // (TailModel). Either may be given alone; the other end is then held.
  std::optional<TailModel> lower_tail;
  std::optional<TailModel> upper_tail;
};

// Which set of samples a row was made from.
enum class RowSet {
  own,          // the samples of its class (variable 2) or pair of classes (variable 3)
  first_class,  // variable 3 only: the samples of its class of variable 1
  all_samples,  // every used sample
};

// One row of the table: the class (variable 2) or pair of classes
// (variable 3) it serves, the samples that fell in it, and the set it was
// made from. Variable 1's single row has class1 = class2 = 0.
struct RowReport {
  int class1 = 0;
  int class2 = 0;
  std::int64_t samples = 0;  // used samples of the class or pair itself
  RowSet set = RowSet::all_samples;
  std::int64_t set_samples = 0;  // samples of the set the row was made from
};

struct MadeTable {
  int variable_count = 0;
  int class_count = 0;
  int quantile_count = 0;
  // class_count - 1 limits in Gaussian units: every variable's list.
  std::vector<float> limits;
  // row_count x quantile_count values, row after row (row_count = 1,
  // 1 + class_count or 1 + class_count + class_count^2).
  std::vector<float> values;
  // n x variable_count normal scores, row-major (sample i's score of
  // variable k at i * variable_count + k); -999.0 for a sample not used.
  std::vector<double> scores;
  std::int64_t samples_used = 0;
  // Per variable, its rows in table order.
  std::vector<std::vector<RowReport>> rows;
};

// Makes the table of 1 to 3 variables from `variables` (one column of n
// values each, all of the same length) and `weights` (n declustering
// weights, or empty for a weight of 1 each), with the method above. The
// result is the same, bit for bit, for the same float values, whatever the
// caller. Throws Error on misuse: no column or more than three, columns of
// different lengths, weights of another length, classes outside 1 .. 512,
// quantiles 1 or below 0, min_class < 1, a table of more than 2,147,483,647 values,
// tails that are not finite or lie inside a variable's range, tails given
// both ways, a power on the wrong end or a hyperbola on the lower one, an
// omega that is not above 0, a hyperbolic tail over values not above 0,
// fewer than two used samples.
MadeTable make_table(std::span<const std::span<const float>> variables,
                     std::span<const float> weights, const TableMakerOptions& options);

}  // namespace tavrine
