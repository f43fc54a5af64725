#pragma once
// What tavrine-table says of a block table it made: the support, the
// variances, and tonnage, metal and mean grade above the cut-offs at point
// and at block support.
#include <span>
#include <string>

#include "tavrine/support.hpp"

namespace tavrine::table_maker {

struct BlockReportInput {
  std::string point_table;
  int point_variables = 1;
  std::string block_table;
  std::span<const double> cutoffs;
};

std::string block_report_text(const BlockReportInput& input, const Table& point,
                              const BlockSupport& block);

}  // namespace tavrine::table_maker
