#include "run/run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "location/output_file.hpp"
#include "location/recloop.hpp"
#include "run/block_input.hpp"
#include "run/command_line.hpp"
#include "run/kept_columns.hpp"
#include "run/name_cut.hpp"
#include "run/parameter_file_name.hpp"
#include "run/passthrough_warning.hpp"
#include "tavrine/support.hpp"
#include "tavrine/tavrine.hpp"
#include "run/progress.hpp"
#include "run/readpar.hpp"
#include "run/run_parameters.hpp"
#include "table/readtab.hpp"
#include "text/diagnostic.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/number_format.hpp"
#include "text/read_fault.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

constexpr float kVersion = 1.5f;
constexpr int kCompleteRun = 0;
constexpr int kFaultMessage = 1;
constexpr int kErrorReport = 2;
constexpr int kUsageError = 2;

// What the command line and the environment choose for the record loop.
struct RunOptions {
  int threads = 1;
  IntegrationMode integration = IntegrationMode::density;
  const integration::DistributionRequest* distribution = nullptr;
  // Per list of cut-offs, the variable's name when it was given by name.
  const std::vector<std::string>* cutoff_names = nullptr;
  std::vector<std::string> keep_columns;  // as --keep-columns gives them
  BlockInput block_input = BlockInput::none;
  bool check_coordinates = true;
};

// The three records of a banner: an empty line, the text with the version
// in F5.3, an empty line.
void banner(text::Console& console, std::string_view before, std::string_view after) {
  char version[5];
  text::format_fixed(kVersion, 5, 3, version);
  std::string line(before);
  line.append(version, 5);
  line.append(after);
  console.line("");
  console.line(line);
  console.line("");
}

// A fault about a file that does not exist: when the name rule cut the
// name line that named it, say how.
void explain_missing_file(const RunParameters& parameters, text::FaultMessage& fault) {
  if (!fault.missing_file) return;
  for (const NameLine& line : parameters.name_lines) {
    if (line.file != *fault.missing_file) continue;
    const std::string note = name_cut_note(line.text);
    if (!note.empty()) fault.detail += " (" + note + ")";
    return;
  }
}

// A warning for every name line that the name rule cut to another name
// than the one written (a remark behind two blanks is no such cut).
void warn_of_cut_names(const std::string& parameter_file, const RunParameters& parameters,
                       text::Console& console) {
  for (const NameLine& line : parameters.name_lines) {
    const bool written = &line == &parameters.name_lines.back();  // the output file
    const std::string warning = name_cut_warning(line.text, line.role, written);
    if (warning.empty()) continue;
    console.flush();  // the warning after the parameter echo on a terminal
    text::diagnostic_line("warning: " + text::plain_name(parameter_file) + ": " + warning);
  }
}

// The record loop, with the progress display when standard error is a
// terminal; the display is cleared before anything else is written.
void record_loop(const RunParameters& parameters, const TransformTable& table,
                 const RunOptions& options, const KeptColumns& kept, text::Console& console,
                 RecordLoopFiles& files, const BlockKrigingConversion* block_kriging) {
  LoopOptions loop_options;
  loop_options.block_kriging = block_kriging;
  loop_options.threads = options.threads;
  loop_options.integration = options.integration;
  loop_options.distribution = options.distribution;
  loop_options.kept_columns = kept.columns;
  loop_options.check_coordinates = options.check_coordinates;
  std::optional<ProgressDisplay> display;
  if (::isatty(STDERR_FILENO) == 1) {
    display.emplace(standard_error_progress());
    loop_options.progress = [&display](const LoopProgress& progress) { display->update(progress); };
  }
  loop_options.warning = [&display](const std::string& warning) {
    if (display) display->clear();
    text::diagnostic_line(warning);
  };
  try {
    RECLOOP(parameters.variable_count, parameters.counts, table, console, files, loop_options);
  } catch (...) {
    if (display) display->clear();
    throw;
  }
  if (display) display->finish();
}

// Cut-offs on a variable the run does not have: an error before the table
// is read or the output file opened.
void check_cutoff_variables(const integration::DistributionRequest& request,
                            std::int32_t variable_count) {
  for (const integration::CutoffList& list : request.cutoffs) {
    if (list.variable == 0) continue;  // a name, checked once the table's names are read
    if (list.variable > variable_count) {
      throw text::ErrorReport{"option '--cutoffs': variable " + std::to_string(list.variable) +
                              " is not one of the run's " + std::to_string(variable_count) +
                              (variable_count == 1 ? " variable" : " variables")};
    }
  }
}

// A block table needs to be told what the estimation files hold, and a
// point table must not be; the support goes to the console. The block
// kriging's conversion, when the files hold block kriging.
std::unique_ptr<BlockKrigingConversion> block_support(const std::string& table_file,
                                                    BlockInput input, text::Console& console) {
  std::optional<BlockSupportRecord> record;
  try {
    record = read_block_support(table_file);
  } catch (const Error& error) {
    throw text::ErrorReport{error.what()};
  }
  if (const std::string problem = block_input_problem(table_file, record, input); !problem.empty()) {
    throw text::ErrorReport{problem};
  }
  if (!record) return {};
  console.line(block_support_line(*record, input));
  if (input == BlockInput::gaussian) return {};
  return std::make_unique<BlockKrigingConversion>(record->coefficient,
                                                  *record->kriging_covariance);
}

// Cut-offs and percentiles always come from the exact integration: beside
// the means and variances of a grid integration they belong to another
// model, and the run says so.
void warn_of_mixed_integrations(const RunOptions& options, text::Console& console) {
  if (options.distribution->empty() || options.integration == IntegrationMode::exact) return;
  const char* grid = options.integration == IntegrationMode::equal ? "equal" : "density";
  console.flush();
  text::diagnostic_line(std::string("warning: the --cutoffs and --percentiles columns are "
                                    "integrated exactly, but the means and variances beside "
                                    "them over the ") + grid +
                        "-weighted grid, so the two do not agree; add --integration exact for "
                        "means and variances of the same model");
}

// Cut-offs given on a variable's name ("cu:0.5"): its number among the
// names the table records. An error report before the output file is
// opened when the table does not name it.
integration::DistributionRequest with_named_cutoffs(const integration::DistributionRequest& given,
                                                    const std::vector<std::string>& given_names,
                                                    const TransformTable& table,
                                                    const std::string& table_file,
                                                    std::int32_t variable_count) {
  integration::DistributionRequest request = given;
  for (std::size_t k = 0; k < request.cutoffs.size() && k < given_names.size(); ++k) {
    integration::CutoffList& list = request.cutoffs[k];
    const std::string& name = given_names[k];
    if (name.empty()) continue;
    const auto& names = table.variable_names;
    const auto found = std::find(names.begin(), names.end(), name);
    const auto used = static_cast<std::ptrdiff_t>(std::max(variable_count, 0));
    if (found == names.end() || found - names.begin() >= used) {
      std::string known;
      for (std::ptrdiff_t k = 0; k < std::min<std::ptrdiff_t>(used, std::ssize(names)); ++k) {
        known += (known.empty() ? "" : ", ") + text::quoted_name(names[static_cast<std::size_t>(k)]);
      }
      throw text::ErrorReport{
          "option '--cutoffs': " + text::plain_name(table_file) + " names no variable " +
          text::quoted_name(name) + " of the run; " +
          (known.empty() ? "it records no names (a table made by tavrine-table records them): "
                           "give the variable's number, 1 to 3"
                         : "its variables are " + known)};
    }
    list.variable = static_cast<int>(found - names.begin()) + 1;
  }
  return request;
}

// The phases after READPAR.
void later_phases(const RunParameters& parameters, const RunOptions& options,
                  text::Console& console, RecordLoopFiles& files) {
  const std::int32_t variable_count = parameters.variable_count;
  TransformTable table;
  text::FileIdentity table_identity;
  const std::string table_file = text::file_name_of(parameters.transform_file);
  READTAB(variable_count, table_file, console, table, table_identity);
  if (table.first_variable_passthrough) {
    console.flush();  // the warning after the table's lines on a terminal
    text::diagnostic_line(passthrough_warning(table_file, table));
  }

  const integration::DistributionRequest request =
      with_named_cutoffs(*options.distribution, *options.cutoff_names, table, table_file,
                         variable_count);
  RunOptions resolved = options;
  resolved.distribution = &request;

  const std::unique_ptr<BlockKrigingConversion> block_kriging =
      block_support(table_file, options.block_input, console);

  const std::size_t used = static_cast<std::size_t>(std::max(variable_count, 0));
  OPENEST(std::span(parameters.estimation.data(), used), files.estimation);
  for (const auto& input : files.estimation) {
    const std::string warning = csv_header_warning(*input);
    if (warning.empty()) continue;
    console.flush();
    text::diagnostic_line(warning);
  }

  std::vector<text::FileIdentity> inputs{table_identity};
  for (const auto& input : files.estimation) {
    inputs.push_back(input->file.identity());
  }
  KeptColumns kept;
  if (!options.keep_columns.empty() && !files.estimation.empty()) {
    kept = resolve_kept_columns(options.keep_columns, *files.estimation.front());
  }
  const std::vector<std::string> further = integration::column_names(request, variable_count);
  files.output = OPENOUT(text::file_name_of(parameters.output_file), variable_count, inputs,
                         kept.names, further);

  record_loop(parameters, table, resolved, kept, console, files,
              block_kriging.get());
  if (block_kriging && block_kriging->rejected() > 0) {
    console.flush();
    text::diagnostic_line(block_kriging_warning(block_kriging->rejected()));
  }
  banner(console, " KELMOR Version: ", " Finished");
}

// The phases after start-up; a fault leaves files open in `files` for the
// stop step to close.
void run_phases(const std::string& parameter_file, const RunOptions& options,
                text::Console& console, RecordLoopFiles& files) {
  RunParameters parameters;
  READPAR(parameter_file, console, parameters);
  warn_of_cut_names(parameter_file, parameters, console);
  check_cutoff_variables(*options.distribution, parameters.variable_count);
  warn_of_mixed_integrations(options, console);
  try {
    later_phases(parameters, options, console, files);
  } catch (text::FaultMessage& fault) {
    explain_missing_file(parameters, fault);
    throw;
  }
}

// Closes what a fault left open, the output file first.
void close_files(RecordLoopFiles& files) {
  if (files.output) {
    auto output = std::move(files.output);
    output->close();
  }
  files.estimation.clear();
}

// The stop step: the stop line, then every file still open is closed.
int stop(text::Console& console, RecordLoopFiles& files, int status) {
  console.plain_line("Stop - Program terminated.");
  close_files(files);
  if (!console.flush()) throw text::write_failure("standard output", errno);
  return status;
}

// After a fault message: its detail line on standard error, then the stop
// step. The console goes out first, so that a terminal shows them in order.
int stop_with_detail(text::Console& console, RecordLoopFiles& files, const std::string& detail) {
  if (!detail.empty()) {
    console.flush();
    text::diagnostic_line(detail);
  }
  return stop(console, files, kFaultMessage);
}

int report(text::Console& console, RecordLoopFiles& files, const text::ErrorReport& failure) {
  try {
    close_files(files);
  } catch (const text::ErrorReport&) {
    // The first failure is the one reported.
  }
  console.flush();
  text::diagnostic_line(failure.text);
  return kErrorReport;
}

// A standard descriptor that was closed when the run started is taken by
// /dev/null, opened the wrong way round so that its reads and writes still
// fail as on a closed descriptor: otherwise the first file the run opens
// would get its number, and console lines would be written into it.
void reserve_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
  }
}

// Writes all of `text` on a descriptor; false when it cannot.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// --help, --version and usage errors end the run before anything else.
int answer_without_run(const CommandLine& command) {
  switch (command.action) {
    case CommandLine::Action::help:
      return write_all(STDOUT_FILENO, help_text()) ? kCompleteRun : kErrorReport;
    case CommandLine::Action::version: {
      char version[5];
      text::format_fixed(kVersion, 5, 3, version);
      const std::string line = "tavrine " + std::string(version, 5) + "\n";
      return write_all(STDOUT_FILENO, line) ? kCompleteRun : kErrorReport;
    }
    default:
      write_all(STDERR_FILENO, "tavrine: " + command.error + "\n" + usage_text());
      return kUsageError;
  }
}

// The thread count: -j, else TAVRINE_THREADS, else every processor the
// process may run on. None when TAVRINE_THREADS holds something else than
// a thread count.
std::optional<int> thread_count_of(const CommandLine& command) {
  if (command.threads) return command.threads;
  const char* setting = std::getenv("TAVRINE_THREADS");
  if (setting == nullptr) return thread_count(0);  // every processor the process may run on
  const std::optional<int> threads = parse_thread_count(setting);
  if (!threads) {
    text::diagnostic_line("TAVRINE_THREADS=" + text::quoted_name(setting) +
                          ": not a thread count from 1 to " + std::to_string(kMaxThreads));
  }
  return threads;
}

}  // namespace

int MAIN(int argc, char** argv) {
  reserve_standard_descriptors();
  // Floating-point exceptions stay masked: overflows give infinities and
  // invalid operations NaN, never a stop. A closed pipe is a write failure.
  fedisableexcept(FE_ALL_EXCEPT);
  std::signal(SIGPIPE, SIG_IGN);

  const CommandLine command = parse_command_line(std::span<const char* const>(
      argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(std::max(argc - 1, 0))));
  if (command.action != CommandLine::Action::run) return answer_without_run(command);
  const std::optional<int> threads = thread_count_of(command);
  if (!threads) return kErrorReport;
  const RunOptions options{*threads, command.integration, &command.distribution,
                           &command.cutoff_names, command.keep_columns, command.block_input,
                           command.check_coordinates};

  text::Console console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  RecordLoopFiles files;
  try {
    banner(console, " TAVRINE Version: ", "");
    std::string parameter_file;
    std::string detail;
    if (!find_parameter_file(command.parameter_file, console, parameter_file, detail)) {
      return stop_with_detail(console, files, detail);
    }
    try {
      run_phases(parameter_file, options, console, files);
    } catch (const text::FaultMessage& fault) {
      console.line(text::FreeFormatLine().text(fault.console_text).view());
      return stop_with_detail(console, files, fault.detail);
    }
    if (!console.flush()) throw text::write_failure("standard output", errno);
    return stop(console, files, kCompleteRun);
  } catch (const text::ErrorReport& failure) {
    return report(console, files, failure);
  } catch (const std::bad_alloc&) {
    return report(console, files, text::ErrorReport{"out of memory"});
  }
}

}  // namespace tavrine
