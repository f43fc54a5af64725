#pragma once
// The fault of a data line that cannot give a location its estimate and
// variance, with a detail that says where and what.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/free_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

// `status` is what reading the first `count` items of the line gave;
// `fault.item` where it stopped; `null_column`, when not 0, the wanted
// column that holds a null value instead.
text::FaultMessage data_line_fault(std::string_view file, std::uint64_t line_number,
                                   std::string_view line, int count, text::RecordStatus status,
                                   const text::RecordFault& fault, int null_column = 0);

}  // namespace tavrine
