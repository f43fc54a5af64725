#pragma once
// What the samples of each variable look like before the table is made: how
// many are used, their range and mean, which were left out and why; and the
// warnings a careless file calls for (a missing-value code taken for a
// grade, a value many orders of magnitude beyond the rest).
#include <cstdint>
#include <string>
#include <vector>

#include "table_maker/sample_file.hpp"
#include "tavrine/table_maker.hpp"

namespace tavrine::table_maker {

struct VariableSummary {
  std::int64_t used = 0;  // values of the samples used
  float lowest = 0.0f;
  float highest = 0.0f;
  double mean = 0.0;
  std::int64_t below_trim = 0;   // values at or below the trim's low limit
  std::int64_t above_trim = 0;   // at or above its high limit (or not finite)
  std::vector<float> below_values;  // a few of them, distinct, smallest first
  std::vector<float> above_values;
};

struct SampleSummary {
  std::vector<VariableSummary> variables;
  std::int64_t without_weight = 0;  // samples left out for a weight of 0 or less
};

SampleSummary summarize_samples(const SampleColumns& samples, const TableMakerOptions& options);

// The report's lines about the samples, each ended by a line feed.
std::string summary_lines(const SampleSummary& summary, const std::vector<std::string>& names,
                          const TableMakerOptions& options);

// Warnings ("warning: ..."), none for clean samples:
// - negative values in a variable whose other used values are 0 or more,
//   of at most three distinct values (missing-value codes such as -99, -9
//   or -1): the values, their count and the --trim that leaves them out;
// - used values more than 1e6 times the median magnitude of their
//   variable's used values (and above 1): the values and their samples.
std::vector<std::string> summary_warnings(const SampleColumns& samples,
                                          const std::vector<std::string>& names,
                                          const TableMakerOptions& options);

}  // namespace tavrine::table_maker
