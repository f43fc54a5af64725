#pragma once
// The transformation table: class limits and rows of back-transformed values.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tavrine {

// Row 1 serves variable 1; rows 2 .. class_count + 1 serve variable 2, one
// per class of variable 1; the next class_count^2 rows serve variable 3, one
// per pair of classes (variable 2's class running fastest). Every row holds
// quantile_count values, value k at cumulative probability
// (k - 1) / (quantile_count - 1). Built once by READTAB, read-only after.
struct TransformTable {
  std::int32_t table_variable_count = 0;
  std::int32_t class_count = 0;
  std::int32_t quantile_count = 0;
  std::int32_t row_count = 0;
  std::int32_t value_count = 0;
  // Upper class limits (Gaussian units) of variable 1 and of variable 2.
  std::vector<float> class_limits[2];
  // Set when the two lists differ at their ends: variable 1's Gaussian
  // value is then its own back-transformed value.
  bool first_variable_passthrough = false;
  // The variables' names, when the table's second free line records them
  // (see variable_names.hpp); empty otherwise.
  std::vector<std::string> variable_names;

  struct FreeBlock {
    void operator()(float* block) const { std::free(block); }
  };
  // value_count values, row after row, in one block.
  std::unique_ptr<float[], FreeBlock> values;
};

}  // namespace tavrine
