/*
 * Turns the pairing of a transformation table with the option for its estimation files into text
 * for an error report or the console. block_input_problem tests the three pairings that do not
 * fit, one after another, and its empty answer is what block_support_line relies on, since that
 * function reads the recorded block covariance without testing for it.
 */
#include "run/block_input.hpp"

#include <cstdio>

#include "text/significant_digits.hpp"

namespace tavrine {

namespace {

std::string number(double x) { return text::with_digits(x, 8); }

}  // namespace

std::string block_input_problem(const std::string& table_file,
                                const std::optional<BlockSupportRecord>& record, BlockInput input) {
  if (record && input == BlockInput::none) {
    return table_file + " is a block-support table: say what the estimation files hold, "
                        "--block-gaussian (the estimate and variance of the block's Gaussian "
                        "value Y_v, from kriging with the block covariances of the model) or "
                        "--block-kriging (the block kriging estimate and variance of the normal "
                        "scores' block average, converted with the table's r)";
  }
  if (!record && input != BlockInput::none) {
    return std::string(input == BlockInput::gaussian ? "--block-gaussian" : "--block-kriging") +
           " needs a block-support table (tavrine-table --support); " + table_file +
           " is a point table";
  }
  // A record gets this far only with one of the two options given. Without a recorded covariance
  // the table still serves --block-gaussian, whose estimates need no conversion.
  if (record && input == BlockInput::kriging && !record->kriging_covariance) {
    return "--block-kriging needs the kriging's block covariance, which " + table_file +
           " does not record: make the block table with --variogram and --block, or give "
           "--block-gaussian with estimates of Y_v itself";
  }
  return {};
}

std::string block_support_line(const BlockSupportRecord& record, BlockInput input) {
  std::string line = " Block support: r = " + number(record.coefficient);
  if (input == BlockInput::kriging) {
    // Precondition: the covariance is present, as reading an empty optional is undefined.
    // block_input_problem reports that case, so it has to be asked first.
    line += ", block kriging converted (block covariance " + number(*record.kriging_covariance) +
            ")";
  } else {
    line += ", block Gaussian estimates";
  }
  return line;
}

std::string block_kriging_warning(std::uint64_t rejected) {
  return "warning: " + std::to_string(rejected) +
         (rejected == 1 ? " location was" : " locations were") +
         " rejected (-999.0): their block kriging variance lies beyond the block covariance the "
         "table records (or leaves a negative variance of Y_v); was the kriging's block "
         "discretized as the table says (tavrine-table --kriging-points, --kriging-nugget)?";
}

}  // namespace tavrine
