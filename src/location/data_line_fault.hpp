#pragma once
// The fault of a data line that cannot give a location its estimate and
// variance, with a detail that says where and what.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/free_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

// `status` is what reading the line's items up to column `count` gave, and
// `fault.item` the item (from 1) where it stopped, or the wanted column that
// holds a null value.
text::FaultMessage data_line_fault(std::string_view file, std::uint64_t line_number,
                                   std::string_view line, int count, text::RecordStatus status,
                                   const text::RecordFault& fault);

}  // namespace tavrine
