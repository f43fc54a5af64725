#pragma once
// The short report on standard output: what was read and used, and which
// classes were too thin for a row of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "tavrine/table_maker.hpp"

namespace tavrine::table_maker {

struct ReportInput {
  std::string data_file;
  std::int64_t samples_read = 0;
  std::vector<std::string> variable_names;
  std::string table_file;
  std::string scores_file;  // empty when none was written
  int min_class = 0;
};

// The report's lines, each ended by a line feed.
std::string report_text(const ReportInput& input, const MadeTable& made);

}  // namespace tavrine::table_maker
