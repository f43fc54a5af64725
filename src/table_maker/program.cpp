/*
 * Runs the program from the parsed command line to the exit status. table_maker_main picks the
 * action: make turns a data file into a table, and a scores file if one is named, while make_block
 * derives a block table from a point table that exists already. Both write their files first and
 * print the report last, so a report on standard output means that the writing calls have
 * returned. Failures travel up as exceptions and end as one line on standard error, with the
 * status that stopped returns.
 */
#include "table_maker/program.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <string>

#include "table_maker/block_report.hpp"
#include "table_maker/command_line.hpp"
#include "table_maker/data_error.hpp"
#include "table_maker/report.hpp"
#include "table_maker/sample_file.hpp"
#include "table_maker/sample_summary.hpp"
#include "table_maker/scores_file.hpp"
#include "table/variable_names.hpp"
#include "table_maker/table_output.hpp"
#include "text/run_failure.hpp"

namespace tavrine::table_maker {

namespace {

// The version of tavrine it belongs to.
constexpr std::string_view kVersion = "1.500";
constexpr int kDone = 0;
constexpr int kStopped = 1;
constexpr int kUsage = 2;

// Writes by length, since a string_view need not end in a null character.
void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Returns the status so that a caller can report and leave in one statement.
int stopped(std::string_view text) {
  print(stderr, "tavrine-table: " + std::string(text) + "\n");
  return kStopped;
}

// Device and inode together identify a file, so two different paths or hard links to the same file
// compare equal.
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileKey&) const = default;
};

// Empty when stat fails, as for an output file that does not exist yet.
std::optional<FileKey> key_of(const std::string& name) {
  struct stat info;
  if (::stat(name.c_str(), &info) != 0) return {};
  return FileKey{info.st_dev, info.st_ino};
}

// A file written must be neither the data file nor the other file written.
void check_outputs(const CommandLine& command) {
  const std::optional<FileKey> data = key_of(command.data_file);
  const std::optional<FileKey> table = key_of(command.table_file);
  const std::optional<FileKey> scores =
      command.scores_file.empty() ? std::nullopt : key_of(command.scores_file);
  auto refuse = [](const std::string& name, std::string_view why) {
    return text::ErrorReport{"cannot open " + text::quoted_name(name) +
                             " for writing: " + std::string(why)};
  };
  // The test of `data` itself matters: two empty optionals compare equal, so without it two files
  // that cannot be looked up would pass for the same one.
  if (data && table == data) throw refuse(command.table_file, "it is the data file");
  if (data && scores == data) throw refuse(command.scores_file, "it is the data file");
  if (table && scores == table) throw refuse(command.scores_file, "it is the table file");
}

std::vector<std::string> variable_names(const ColumnChoice& columns, const DataHeader& header) {
  std::vector<std::string> names;
  for (int column : columns.variables) names.push_back(column_name(header, column));
  return names;
}

int make(const CommandLine& command) {
  check_outputs(command);
  const DataFormat format = command.format ? *command.format
                                           : detect_file_format(command.data_file);
  // The header is read on its own first, because the column choice must be resolved before
  // read_samples can be told which columns to take.
  const ColumnChoice chosen =
      resolve_columns(command.columns, read_file_header(command.data_file, format),
                      command.data_file);
  SampleColumns samples = read_samples(command.data_file, chosen, format);
  const std::vector<std::string> names = variable_names(chosen, samples.header);
  const SampleSummary summary = summarize_samples(samples, command.options);
  // Printed before make_table runs, so the warnings appear even if it then refuses the samples.
  for (const std::string& warning : summary_warnings(samples, names, command.options)) {
    print(stderr, "tavrine-table: " + warning + "\n");
  }
  // These spans only view the data in `samples` and must not be used after it is released below.
  std::vector<std::span<const float>> columns(samples.variables.begin(), samples.variables.end());
  MadeTable made;
  try {
    made = make_table(columns, samples.weights, command.options);
  } catch (const Error& error) {
    // make_table knows nothing of files, so the data file's name is put before its message here.
    return stopped(command.data_file + ": " + error.what());
  }
  // Has to be taken before the columns are cleared.
  const std::int64_t samples_read = static_cast<std::int64_t>(samples.variables[0].size());
  samples.variables.clear();
  // Swapping with an empty vector gives the memory back, which clear() alone would not do for the
  // weights. The samples are no longer needed once the table is made.
  std::vector<float>().swap(samples.weights);

  const std::string made_by =
      "tavrine-table " + std::string(kVersion) + ": conditional normal-score transformation table";
  const std::string made_from = "from " + command.data_file + ": " +
                                std::to_string(made.samples_used) + " of " +
                                std::to_string(samples_read) + " samples used" +
                                variable_names_text(names);
  // The title names the class and quantile counts used, also the defaults.
  CommandLine used = command;
  // `command` may still hold 0 for a default; the copy gets the counts the table really has.
  used.options.quantiles = made.quantile_count;
  used.options.classes = made.class_count;
  const std::string options = describe_options(used);
  write_table(made, {made_by, made_from, options}, command.table_file);

  if (!command.scores_file.empty()) {
    write_scores_file(command.data_file, format, command.scores_file, names, made.scores);
  }
  ReportInput report{command.data_file,  samples_read,        names,
                     command.table_file, command.scores_file, command.options.min_class};
  if (format == DataFormat::header_row) {
    print(stdout, command.data_file + ": read as a table with a header row of " +
                      std::to_string(samples.header.names.size()) + " column names (CSV)\n");
  }
  const std::string report_lines = report_text(report, made);
  // report_text always ends its first line with a line feed, so find succeeds. The summary goes in
  // right after that line, ahead of the lines on the variables.
  const std::size_t first_line = report_lines.find('\n') + 1;
  print(stdout, report_lines.substr(0, first_line) +
                    summary_lines(summary, names, command.options) +
                    report_lines.substr(first_line));
  return kDone;
}

int make_block(const CommandLine& command) {
  // The lambda lets `point` be initialized from a call that may throw while staying in scope
  // below. Its Error is passed on as an ErrorReport, which table_maker_main turns into the status
  // 1.
  Table point = [&] {
    try {
      return Table::read(command.point_table);
    } catch (const Error& error) {
      throw text::ErrorReport{error.what()};
    }
  }();
  try {
    const BlockSupport block = make_block_support(point, command.block, command.point_table);
    block.write(command.table_file);
    const BlockReportInput report{command.point_table, point.variable_count(), command.table_file,
                                  command.cutoffs};
    print(stdout, block_report_text(report, point, block));
  } catch (const Error& error) {
    return stopped(error.what());
  }
  return kDone;
}

}  // namespace

// Usage errors are settled before any file is touched; only they also print the short usage.
int table_maker_main(const std::vector<std::string_view>& arguments) {
  CommandLine command;
  try {
    command = parse_command_line(arguments);
  } catch (const UsageError& error) {
    print(stderr, "tavrine-table: " + error.text + "\n");
    print(stderr, short_usage());
    return kUsage;
  }
  switch (command.action) {
    case CommandLine::Action::help:
      print(stdout, help_text());
      return kDone;
    case CommandLine::Action::version:
      print(stdout, "tavrine-table " + std::string(kVersion) + "\n");
      return kDone;
    case CommandLine::Action::make:
      // Leaves the switch for the try block below, which handles the failures of make.
      break;
    case CommandLine::Action::block:
      try {
        return make_block(command);
      } catch (const text::ErrorReport& error) {
        return stopped(error.text);
      }
  }
  try {
    return make(command);
  } catch (const DataError& error) {
    return stopped(error.text);
  } catch (const text::ErrorReport& error) {
    return stopped(error.text);
  } catch (const std::bad_alloc&) {
    // Samples, table and scores are all held in memory, so a large data file can end here.
    return stopped("not enough memory for " + command.data_file);
  }
}

}  // namespace tavrine::table_maker
