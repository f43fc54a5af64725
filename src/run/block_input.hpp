#pragma once
// What a run at block support says: whether the table and the options agree
// on what the estimation files hold, the console line of the support, and
// the warning for locations whose block kriging could not be converted.
#include <cstdint>
#include <optional>
#include <string>

#include "run/command_line.hpp"
#include "tavrine/support.hpp"

namespace tavrine {

// Empty when the table (a block table when `record` is set) and the option
// agree; else the error report's text.
std::string block_input_problem(const std::string& table_file,
                                const std::optional<BlockSupportRecord>& record, BlockInput input);

std::string block_support_line(const BlockSupportRecord& record, BlockInput input);

std::string block_kriging_warning(std::uint64_t rejected);

}  // namespace tavrine
