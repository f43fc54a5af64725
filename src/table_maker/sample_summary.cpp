/*
 * Reports which samples the trim limits and the weights leave in use, and looks for values that
 * may be codes or unit slips. One pass gathers counts, ranges and means into a summary, which
 * summary_lines turns into text. The warnings go back to the samples themselves, since they need a
 * median and the distinct negative values, which the summary does not hold. Both passes decide
 * through used(), so they agree on the samples that count. The names passed in run parallel to the
 * variables and are indexed without a check.
 */
#include "table_maker/sample_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tavrine::table_maker {

namespace {

// Bounds three things: the left-out values kept for the report, the distinct negative values that
// still look like codes, and the outliers listed in a warning.
constexpr std::size_t kValuesShown = 3;
// A used value this many times the median magnitude of its variable is an
// outlier worth a word.
constexpr double kOutlierFactor = 1e6;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string list_of(const std::vector<float>& values, std::int64_t count) {
  std::string text;
  for (float value : values) text += (text.empty() ? "" : ", ") + number(value);
  if (count > static_cast<std::int64_t>(values.size())) text += ", ...";
  return text;
}

// Both limits are themselves outside. A NaN fails both comparisons and is outside too.
bool inside_trim(float x, const TableMakerOptions& options) {
  return options.trim_low < x && x < options.trim_high;
}

// Whether sample i is used: every variable inside the trim, a weight above 0.
bool used(const SampleColumns& samples, std::size_t i, const TableMakerOptions& options) {
  // Written as a negated "above 0" so that a NaN weight also leaves the sample out. Below, one
  // variable outside the trim drops the sample for all variables.
  if (!samples.weights.empty() && !(samples.weights[i] > 0.0f)) return false;
  for (const std::vector<float>& column : samples.variables) {
    if (!inside_trim(column[i], options)) return false;
  }
  return true;
}

// Keeps the smallest distinct values: when the list holds -999, -99 and -9, a new -1000 goes in
// and -9 drops out.
void note_value(std::vector<float>& shown, float value) {
  if (std::find(shown.begin(), shown.end(), value) != shown.end()) return;
  shown.push_back(value);
  std::sort(shown.begin(), shown.end());
  if (shown.size() > kValuesShown) shown.pop_back();
}

std::string samples_text(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

}  // namespace

SampleSummary summarize_samples(const SampleColumns& samples, const TableMakerOptions& options) {
  SampleSummary summary;
  summary.variables.resize(samples.variables.size());
  const std::size_t n = samples.variables.empty() ? 0 : samples.variables[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool taken = used(samples, i, options);
    // Counted whatever the trim says, so a sample can appear both here and in the trim counts of
    // its variables.
    if (!samples.weights.empty() && !(samples.weights[i] > 0.0f)) ++summary.without_weight;
    for (std::size_t k = 0; k < samples.variables.size(); ++k) {
      const float x = samples.variables[k][i];
      VariableSummary& v = summary.variables[k];
      // Whatever is neither at or below the low limit nor inside the trim lands in the second
      // branch, which includes NaN.
      if (x <= options.trim_low) {
        ++v.below_trim;
        note_value(v.below_values, x);
      } else if (!inside_trim(x, options)) {
        ++v.above_trim;
        note_value(v.above_values, x);
      }
      // The trim counts above come before this test on purpose: they cover each variable's own
      // values, even in samples dropped for another reason. The range and mean below take used
      // samples only.
      if (!taken) continue;
      // The first used value sets both ends. Starting from the 0 in the fields would report a
      // lowest value of 0 for the values 2 and 5.
      v.lowest = v.used == 0 ? x : std::min(v.lowest, x);
      v.highest = v.used == 0 ? x : std::max(v.highest, x);
      // Holds the plain sum until the loop after this one divides it by the count. The weights
      // play no part: 1 and 3 give a mean of 2 whatever they weigh.
      v.mean += x;
      ++v.used;
    }
  }
  for (VariableSummary& v : summary.variables) {
    if (v.used > 0) v.mean /= static_cast<double>(v.used);
  }
  return summary;
}

std::string summary_lines(const SampleSummary& summary, const std::vector<std::string>& names,
                          const TableMakerOptions& options) {
  std::string text;
  for (std::size_t k = 0; k < summary.variables.size(); ++k) {
    const VariableSummary& v = summary.variables[k];
    text += "  " + names[k] + ": " + std::to_string(v.used) + " used";
    if (v.used > 0) {
      text += ", " + number(v.lowest) + " .. " + number(v.highest) + ", mean " + number(v.mean);
    }
    if (v.below_trim > 0) {
      text += "; left out: " + std::to_string(v.below_trim) + " at or below " +
              number(options.trim_low) + " (" + list_of(v.below_values, v.below_trim) + ")";
    }
    if (v.above_trim > 0) {
      text += "; left out: " + std::to_string(v.above_trim) + " at or above " +
              number(options.trim_high) + " (" + list_of(v.above_values, v.above_trim) + ")";
    }
    text += "\n";
  }
  if (summary.without_weight > 0) {
    text += "  left out: " + samples_text(summary.without_weight) + " with a weight of 0 or less\n";
  }
  return text;
}

std::vector<std::string> summary_warnings(const SampleColumns& samples,
                                          const std::vector<std::string>& names,
                                          const TableMakerOptions& options) {
  std::vector<std::string> warnings;
  const std::size_t n = samples.variables.empty() ? 0 : samples.variables[0].size();
  for (std::size_t k = 0; k < samples.variables.size(); ++k) {
    const std::vector<float>& column = samples.variables[k];
    std::set<float> negative;
    std::int64_t negatives = 0;
    std::int64_t others = 0;
    std::vector<double> magnitudes;
    for (std::size_t i = 0; i < n; ++i) {
      if (!used(samples, i, options)) continue;
      const float x = column[i];
      magnitudes.push_back(std::fabs(static_cast<double>(x)));
      if (x < 0.0f) {
        negative.insert(x);
        ++negatives;
      } else {
        ++others;
      }
    }
    const std::string variable = "variable " + std::to_string(k + 1) + " (" + names[k] + ")";
    // Many distinct negative values suggest real data, so the warning needs few of them beside at
    // least one value of 0 or more. The set is sorted, so its last element is the negative value
    // nearest 0. With -99 and -1 the advice is a low limit of -1, and as the limit itself is left
    // out, both go.
    if (negatives > 0 && others > 0 && negative.size() <= kValuesShown) {
      std::string values;
      for (float x : negative) values += (values.empty() ? "" : ", ") + number(x);
      warnings.push_back("warning: " + variable + ": " + samples_text(negatives) + " hold " +
                         values + ", the only negative values of a variable otherwise 0 or "
                         "more: if that is a missing-value code, leave it out with --trim " +
                         number(*negative.rbegin()) + "," + number(options.trim_high));
    }
    // Without a used sample there is no median to dereference.
    if (magnitudes.empty()) continue;
    // For an even number of values this is the upper of the two middle ones: index 2, the third
    // smallest, of 4. nth_element reorders the magnitudes, so the outlier scan returns to the
    // column, where the index still gives the sample number.
    auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
    std::nth_element(magnitudes.begin(), middle, magnitudes.end());
    // The floor of 1 keeps a median of 0 from turning every other value into an outlier. A median
    // of 0.002 gives a limit of 2000.
    const double limit = std::max(1.0, kOutlierFactor * *middle);
    std::string outliers;
    std::int64_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!used(samples, i, options) || !(std::fabs(column[i]) > limit)) continue;
      // The count goes on past the values shown, because the message gives the full number and
      // adds dots when some are not listed.
      if (++count <= static_cast<std::int64_t>(kValuesShown)) {
        outliers += (outliers.empty() ? "" : ", ") + number(column[i]) + " (sample " +
                    std::to_string(i + 1) + ")";
      }
    }
    if (count > 0) {
      warnings.push_back("warning: " + variable + ": " + samples_text(count) +
                         " more than 1e6 times the median size " + number(*middle) + ": " +
                         outliers + (count > static_cast<std::int64_t>(kValuesShown) ? ", ..." : "") +
                         "; a missing-value code or a unit slip? --trim LOW,HIGH leaves values "
                         "out");
    }
  }
  return warnings;
}

}  // namespace tavrine::table_maker
