#include "run/run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstring>
#include <string>

#include "location/output_file.hpp"
#include "location/recloop.hpp"
#include "run/readpar.hpp"
#include "run/run_parameters.hpp"
#include "table/readtab.hpp"
#include "tavrine/tavrine.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/number_format.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

constexpr float kVersion = 1.5f;
constexpr int kCompleteRun = 0;
constexpr int kFaultMessage = 1;
constexpr int kErrorReport = 2;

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

// The name field from the first argument, cut or padded to 512 characters.
text::NameField name_from_arguments(int argc, char** argv) {
  text::NameField field = text::blank_name_field();
  if (argc > 1) {
    const std::size_t length = std::min(std::strlen(argv[1]), field.size());
    std::copy_n(argv[1], length, field.begin());
  }
  return field;
}

void ask_for_name(text::Console& console, text::NameField& field) {
  console.line(text::FreeFormatLine().text("Which parameter file do you want to use?").view());
  if (!console.flush()) throw text::write_failure("standard output", errno);
  text::LineReader input(STDIN_FILENO, 4096);
  const text::ReadStatus status = text::read_text_field(input, field);
  if (status == text::ReadStatus::end_of_file) {
    throw text::ErrorReport{
        "cannot read the parameter file name from standard input: end of input"};
  }
  if (status != text::ReadStatus::ok) {
    throw text::ErrorReport{"cannot read the parameter file name from standard input: " +
                            std::string(std::strerror(input.error()))};
  }
}

// Finds the parameter file's name; false when no such file exists.
bool find_parameter_file(int argc, char** argv, text::Console& console, std::string& name) {
  text::NameField field = name_from_arguments(argc, argv);
  if (field[0] == ' ') ask_for_name(console, field);
  if (field[0] == ' ') {
    constexpr std::string_view kDefault = "tavrine.par         ";
    std::copy(kDefault.begin(), kDefault.end(), field.begin());
  }
  name = text::file_name_of(field);
  if (text::file_exists(name)) return true;
  console.line(text::FreeFormatLine().text("ERROR - the parameter file does not exist,").view());
  console.line(text::FreeFormatLine().text("        check for the file and try again  ").view());
  console.line(text::FreeFormatLine().view());
  return false;
}

// One line on standard error after a fault message: where and what.
void detail_line(std::string_view detail) {
  const std::string line = "tavrine: " + std::string(detail) + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

// TAVRINE_THREADS=n, else every processor the process may run on.
int threads_from_environment() {
  const char* text = std::getenv("TAVRINE_THREADS");
  if (text == nullptr) return thread_count(0);
  int threads = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, threads);
  if (error != std::errc() || stop != end || threads < 1) {
    throw text::ErrorReport{"TAVRINE_THREADS must be a whole number from 1 up, not " +
                            text::quoted_name(text)};
  }
  return threads;
}

// The phases after start-up; a fault leaves files open in `files` for the
// stop step to close.
void run_phases(const std::string& parameter_file, int threads, text::Console& console,
                RecordLoopFiles& files) {
  RunParameters parameters;
  READPAR(parameter_file, console, parameters);

  const std::int32_t variable_count = parameters.variable_count;
  TransformTable table;
  text::FileIdentity table_identity;
  READTAB(variable_count, text::file_name_of(parameters.transform_file), console, table,
          table_identity);

  const std::size_t used = static_cast<std::size_t>(std::max(variable_count, 0));
  OPENEST(std::span(parameters.estimation.data(), used), files.estimation);

  std::vector<text::FileIdentity> inputs{table_identity};
  for (const auto& input : files.estimation) {
    inputs.push_back(input->file.identity());
  }
  files.output = OPENOUT(text::file_name_of(parameters.output_file), variable_count, inputs);

  LoopOptions loop;
  loop.threads = threads;
  loop.warning = [](const std::string& warning) { detail_line(warning); };
  RECLOOP(variable_count, parameters.counts, table, console, files, loop);
  banner(console, " KELMOR Version: ", " Finished");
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

int report(text::Console& console, RecordLoopFiles& files, const text::ErrorReport& failure) {
  try {
    close_files(files);
  } catch (const text::ErrorReport&) {
    // The first failure is the one reported.
  }
  console.flush();
  const std::string line = "tavrine: " + failure.text + "\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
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

}  // namespace

int MAIN(int argc, char** argv) {
  reserve_standard_descriptors();
  // Floating-point exceptions stay masked: overflows give infinities and
  // invalid operations NaN, never a stop. A closed pipe is a write failure.
  fedisableexcept(FE_ALL_EXCEPT);
  std::signal(SIGPIPE, SIG_IGN);

  text::Console console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  RecordLoopFiles files;
  try {
    const int threads = threads_from_environment();
    banner(console, " TAVRINE Version: ", "");
    std::string parameter_file;
    if (!find_parameter_file(argc, argv, console, parameter_file)) {
      return stop(console, files, kFaultMessage);
    }
    try {
      run_phases(parameter_file, threads, console, files);
    } catch (const text::FaultMessage& fault) {
      console.line(text::FreeFormatLine().text(fault.console_text).view());
      if (!fault.detail.empty()) detail_line(fault.detail);
      return stop(console, files, kFaultMessage);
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
