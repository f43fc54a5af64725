#pragma once
// The command line of tavrine-table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table_maker/sample_file.hpp"
#include "tavrine/support.hpp"
#include "tavrine/table_maker.hpp"

namespace tavrine::table_maker {

struct CommandLine {
  // make: a table from samples; block: a block table from a point table.
  enum class Action { make, block, help, version } action = Action::make;
  std::string data_file;
  std::string table_file;
  std::string scores_file;  // empty: no scores file
  ColumnRequest columns;
  std::optional<DataFormat> format;  // none: told from the data file's first lines
  TableMakerOptions options;
  // --support: the point table, and the block's options.
  std::string point_table;
  BlockSupportOptions block;
  bool block_points_given = false;
  bool kriging_given = false;
  std::vector<double> cutoffs;
};

// A command line that cannot be followed: the message for standard error,
// followed by the short usage.
struct UsageError {
  std::string text;
};

// Reads the arguments after the program's name. Options may come before or
// after the data file; "--" ends them; a long option takes its value as
// the next argument or after "=", -o as the next argument or joined to it.
// Throws UsageError for an unknown option, a missing or malformed value,
// a value out of range, a missing --columns, -o or data file, or a second
// data file.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The usage text for --help.
std::string_view help_text();
// The short usage after a usage error.
std::string_view short_usage();

// The options as a command line would give them, for the table's title:
// "--columns 4,5 --weight 6 --classes 5 --quantiles 101 --min-class 20 --trim -998,1e+21".
std::string describe_options(const CommandLine& command);

}  // namespace tavrine::table_maker
