// Hostile conditions on the real executable: folders where files are
// expected, closed standard streams, a table that vanishes between its
// passes, a run killed midway, and inputs of hostile sizes. Every case
// asserts the exact console tail or error report and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_helper.hpp"
#include "table/readtab.hpp"
#include "text/console.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/run_failure.hpp"

namespace tavrine::testing {
namespace {

// Runs the built program in temporary folders under bad conditions and compares its console, error
// text, exit status and output file. A test describes its run in a Files, lay_out() writes the
// matching inputs, and the folder's own run() or, for closed streams and kills, start() with
// wait_for() launches the program. Two tests stay in this process: one calls READTAB with a hook
// that alters the table between its passes, the other calls read_text_field() directly. The
// console texts defined first are milestones that tell how far a run came.
const std::string kStop = "Stop - Program terminated.\n";
const std::string kDataError = "  error in data file \n";
const std::string kTableRead = " \n  Finished reading transformation tables\n";
const std::string kLoopStart = " \n  Starting main loop over the input data\n";

// Console lines show a name in a field of exactly 40 characters: a longer name is cut, a shorter
// one padded with blanks.
std::string name40(const std::string& name) {
  return name.size() >= 40 ? name.substr(0, 40) : name + std::string(40 - name.size(), ' ');
}

struct Files {
  std::vector<std::string> estimation{"est1.dat"};
  std::string table = "table.trn";
  std::string output = "out.dat";
  int discretization = 1;
};

// The line "4 5" after each file name picks columns 4 and 5, the estimate and the variance of
// kEstimationHeader. The parameters have to follow the STAR line in this order.
std::string parameter_file(const Files& files) {
  std::string text = "Robustness run\nSTAR\n" + std::to_string(files.estimation.size()) + "\n";
  for (const std::string& name : files.estimation) text += name + "\n4 5\n";
  return text + files.table + "\n" + std::to_string(files.discretization) + "\n" + files.output +
         "\n";
}

// The console line that echoes the output file: the last one of READPAR.
std::string output_echo(const Files& files) {
  return "  output file " + name40(files.output) + "\n";
}

const std::string kEstimationHeader = "Kriged values\n5\nx\ny\nz\nestimate\nvariance\n";

// The last `size` characters of a console, or all of it when shorter.
std::string tail(const std::string& text, std::size_t size) {
  // Where a caller asks for one character more than the text it expects and compares with a
  // newline in front, it also proves that the text starts a line.
  return text.size() <= size ? text : text.substr(text.size() - size);
}

// A folder set up for one run: parameter file, table and estimation files.
void lay_out(const TempFolder& folder, const Files& files, const std::string& table_text,
             const std::string& estimation_text) {
  // Every estimation file gets the same text. The output file is not made here, so its presence
  // later shows that the run opened it.
  folder.write("run.par", parameter_file(files));
  folder.write(files.table, table_text);
  for (const std::string& name : files.estimation) folder.write(name, estimation_text);
}

// ---------------------------------------------------------------------------
// A child run of tavrine with standard streams of our choosing, for what
// TempFolder::run cannot do: closed streams and a kill midway.

struct Streams {
  bool close_input = false;
  bool close_output = false;
};

// Starts the program in the folder and returns at once; the caller must pass the child to
// wait_for() to collect it. Console and error text go to .stdout and .stderr in the folder, which
// are emptied at each start.
pid_t start(const TempFolder& folder, const std::vector<std::string>& arguments, Streams streams) {
  std::vector<std::string> argv_text{TAVRINE_EXE};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // The pointers refer into argv_text, which therefore must not change after this point. execv
  // needs the closing null.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (folder.path() / ".stdout").string();
  const std::string err = (folder.path() / ".stderr").string();
  const std::string here = folder.path().string();

  // The strings are all built before the fork, so the child makes only system calls until execv
  // replaces it.
  const pid_t child = ::fork();
  if (child == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process. Status 127 marks a child that never became the program.
    if (out_fd < 0 || err_fd < 0 || ::chdir(here.c_str()) != 0) ::_exit(127);
    ::dup2(err_fd, 2);
    // The descriptor is closed, not sent to /dev/null, so that a write to it fails with "Bad file
    // descriptor".
    if (streams.close_output) {
      ::close(1);
    } else {
      ::dup2(out_fd, 1);
    }
    if (streams.close_input) ::close(0);
    ::close(out_fd);
    ::close(err_fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  // A signal is reported as 128 plus its number, the way shells do: SIGKILL, number 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult run_with(const TempFolder& folder, const std::vector<std::string>& arguments,
                   Streams streams) {
  RunResult result;
  result.status = wait_for(start(folder, arguments, streams));
  result.out = folder.read(".stdout");
  result.err = folder.read(".stderr");
  return result;
}

// ---------------------------------------------------------------------------
// Folders where files are expected.

TEST(FaultInjection, FoldersWhereFilesAreExpected) {
  struct Case {
    const char* title;
    Files files;
    std::string folder;  // the name that is made a folder
    std::string console_tail;
  };
  Files two;
  two.estimation = {"est1.dat", "est2.dat"};
  Files out_folder;
  out_folder.output = "outdir";
  const Case cases[] = {
      {"table file", Files{}, "table.trn", output_echo(Files{})},
      {"estimation file of variable 1", Files{}, "est1.dat", kTableRead},
      {"estimation file of variable 2", two, "est2.dat", kTableRead},
      {"output file", out_folder, "outdir", kTableRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    // The table is made for as many variables as there are estimation files, so that the folder is
    // the run's only fault.
    lay_out(folder, c.files, one_class_table(static_cast<int>(c.files.estimation.size())),
            kEstimationHeader + "0 0 0 -6.5 0.5\n");
    // The plain file from lay_out() must go before a folder can take its name. For "outdir" there
    // is none, and remove() then does nothing.
    std::filesystem::remove(folder.path() / c.folder);
    std::filesystem::create_directory(folder.path() / c.folder);
    const RunResult result = folder.run({"run.par"});
    const std::string purpose = c.folder == "outdir" ? "writing" : "reading";
    EXPECT_EQ(result.err,
              "tavrine: cannot open '" + c.folder + "' for " + purpose + ": Is a directory\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(tail(result.out, c.console_tail.size() + 1), "\n" + c.console_tail);
    // The output is opened after the inputs, so a faulty input leaves no output file, not even an
    // empty one.
    EXPECT_FALSE(c.folder != "outdir" && folder.exists("out.dat"));
  }
}

// ---------------------------------------------------------------------------
// Closed standard streams.

TEST(FaultInjection, StandardInputClosedAtThePrompt) {
  TempFolder folder;
  // Without arguments the program asks for the name of its parameter file. A parameter file
  // exists, so the fault comes from reading the answer.
  folder.write("tavrine.par", parameter_file(Files{}));
  const RunResult result = run_with(folder, {}, {.close_input = true});
  EXPECT_EQ(result.out, lines({"", " TAVRINE Version: 1.500", "",
                               " Which parameter file do you want to use?"}));
  EXPECT_EQ(result.err,
            "tavrine: cannot read the parameter file name from standard input: "
            "Bad file descriptor\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(folder.exists("out.dat"));
}

TEST(FaultInjection, StandardOutputClosed) {
  TempFolder folder;
  lay_out(folder, Files{}, one_class_table(1), kEstimationHeader + "0 0 0 -6.5 0.5\n");
  const RunResult result = run_with(folder, {"run.par"}, {.close_output = true});
  EXPECT_EQ(result.err, "tavrine: cannot write 'standard output': Bad file descriptor\n");
  EXPECT_EQ(result.status, 2);
  // Losing the console does not cost the results: the output file holds its header and its one
  // line, and only the message and the status report the failed write.
  EXPECT_EQ(folder.read("out.dat"),
            output_header(1) + crlf_lines({" 10.000000         0.00000000"}));
}

TEST(FaultInjection, StandardInputAndOutputClosed) {
  // With descriptors 0 and 1 both closed, the output file must not be
  // opened as descriptor 1 and receive the console lines.
  TempFolder folder;
  lay_out(folder, Files{}, one_class_table(1), kEstimationHeader + "0 0 0 -6.5 0.5\n");
  // open() returns the lowest free number, so the first files opened after such a start could get
  // 0 and 1.
  const RunResult result =
      run_with(folder, {"run.par"}, {.close_input = true, .close_output = true});
  EXPECT_EQ(result.err, "tavrine: cannot write 'standard output': Bad file descriptor\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(folder.read("out.dat"),
            output_header(1) + crlf_lines({" 10.000000         0.00000000"}));
}

// ---------------------------------------------------------------------------
// The table changes between its two passes (in-process, through READTAB's
// seam): the console up to the fault and the fault itself.

struct ConsoleFile {
  // Members are built in the order of their declaration, so file must stay above console, which
  // takes its descriptor.
  ConsoleFile() : file(std::tmpfile()), console(::fileno(file), false) {}
  ~ConsoleFile() { std::fclose(file); }
  std::string text() {
    // The flush has to come before the seek, or the pending text would be written over the start
    // of the file. Reading to the end leaves the offset there again, ready for more text.
    console.flush();
    std::string bytes;
    ::lseek(::fileno(file), 0, SEEK_SET);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(::fileno(file), buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
  }
  std::FILE* file;
  text::Console console;
};

TEST(FaultInjection, TableChangesBetweenItsPasses) {
  struct Case {
    const char* title;
    std::function<void(const std::filesystem::path&)> change;
    std::string fault;  // console text of a FaultMessage, or the report
  };
  const Case cases[] = {
      {"removed", [](const auto& path) { std::filesystem::remove(path); },
       " you are missing a trans table "},
      {"replaced by a folder",
       [](const auto& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       "report: cannot open '<table>' for reading: Is a directory"},
      {"cut after its counts",
       [](const auto& path) {
         // find() gives the offset of the first "10\n", and the file keeps only the bytes before
         // it.
         std::filesystem::resize_file(path, one_class_table(2).find("10\n"));
       },
       " error in data file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("table.trn", one_class_table(2));
    const std::filesystem::path path = folder.path() / "table.trn";
    ConsoleFile console;
    TransformTable loaded;
    text::FileIdentity identity;
    std::string fault = "no fault";
    try {
      // The hook runs inside READTAB, between the passes, and changes the file that the second
      // pass will open.
      READTAB(2, path.string(), console.console, loaded, identity, [&] { c.change(path); });
    } catch (const text::FaultMessage& message) {
      fault = std::string(message.console_text);
    } catch (const text::ErrorReport& report) {
      fault = "report: " + report.text;
    }
    std::string expected = c.fault;
    const auto at = expected.find("<table>");
    if (at != std::string::npos) expected.replace(at, 7, path.string());
    EXPECT_EQ(fault, expected);
    // The same lines in all three cases, because the first pass had finished before the file
    // changed.
    EXPECT_EQ(console.text(), lines({" ",
                                     "  Dimensioning of transformation            2           1"
                                     "           2",
                                     "  Number of values            2           4"}));
  }
}

// ---------------------------------------------------------------------------
// A run killed at a random moment keeps, up to its last complete line, a
// prefix of what the complete run writes.

std::string random_estimates(int locations, std::uint32_t seed) {
  std::string text = kEstimationHeader;
  std::uint32_t state = seed;
  // A linear congruential generator whose 32-bit product wraps, which is well defined for unsigned
  // numbers. The same seed gives the same sequence each time.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  char line[64];
  for (int i = 0; i < locations; ++i) {
    // The shift keeps the upper 24 bits, 0 to 16777215, so the estimate lies in [-3, 3) and the
    // variance in [0, 1.5). A draw of 8388608 gives 8388608 * 6 / 16777216 - 3 = 0.
    const double estimate = (next() >> 8) * (6.0 / 16777216.0) - 3.0;
    const double variance = (next() >> 8) * (1.5 / 16777216.0);
    std::snprintf(line, sizeof line, "%d 0 0 %.4f %.4f\n", i, estimate, variance);
    text += line;
  }
  return text;
}

std::string complete_lines(const std::string& text) {
  // A kill can cut a line anywhere, even between its two end characters: "a\r\nbc\r" keeps
  // "a\r\n". Without a complete line nothing is kept, and the empty text counts as a prefix.
  const std::size_t end = text.rfind("\r\n");
  return end == std::string::npos ? "" : text.substr(0, end + 2);
}

TEST(FaultInjection, KilledRunKeepsAPrefixOfTheFullOutput) {
  TempFolder folder;
  Files files;
  files.estimation = {"est1.dat", "est2.dat", "est3.dat"};
  files.discretization = 10;
  folder.write("run.par", parameter_file(files));
  folder.write("table.trn", one_class_table(3));
  for (std::uint32_t k = 0; k < 3; ++k) {
    folder.write(files.estimation[k], random_estimates(200000, 17 + k));
  }
  ASSERT_EQ(folder.run({"run.par"}).status, 0);
  const std::string full = folder.read("out.dat");
  // 200000 lines of 91 bytes, 18200000 in all, follow the header. This makes sure the reference is
  // complete before any killed run is held against it.
  ASSERT_EQ(full.size(), output_header(3).size() + 200000u * 91u);

  // Seeded anew each time the test runs, so the kills fall at other moments; the trace below names
  // the thread count and delay of a failure.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay(50, 300);
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Every thread count writes the same bytes, so the same prefix rule.
    const std::string threads = std::to_string(std::array{1, 2, 3, 7}[attempt % 4]);
    ::setenv("TAVRINE_THREADS", threads.c_str(), 1);
    const int milliseconds = delay(random);
    SCOPED_TRACE("threads " + threads + ", killed after " + std::to_string(milliseconds) + " ms");
    // Without this, a run killed before it opened its output would be judged by the file of the
    // attempt before.
    std::filesystem::remove(folder.path() / "out.dat");
    const pid_t child = start(folder, {"run.par"}, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    ::kill(child, SIGKILL);
    const int status = wait_for(child);
    // 137 means that the kill hit the run, 0 that the run had finished first. Any other status is
    // a failure of the run itself.
    EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status;
    const std::string kept = complete_lines(folder.read("out.dat"));
    EXPECT_EQ(full.compare(0, kept.size(), kept), 0) << kept.size() << " bytes kept";
  }
  ::unsetenv("TAVRINE_THREADS");
}

// ---------------------------------------------------------------------------
// The hostile sizes that take seconds are skipped under the sanitizers,
// where they take far longer, unless TAVRINE_HEAVY_TESTS=1 asks for them
// (TAVRINE_HEAVY_TESTS=0 skips them everywhere).

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer) || \
    __has_feature(thread_sanitizer)
  // __has_feature gets an #if of its own, because a compiler without it could not parse the call
  // even behind a defined() test in the same condition.
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

bool heavy_tests_wanted() {
  const char* wanted = std::getenv("TAVRINE_HEAVY_TESTS");
  // When the variable is set, only "1" turns the tests on; "0", an empty value or any other text
  // turns them off.
  if (wanted != nullptr) return std::string(wanted) == "1";
  return !sanitized();
}

// ---------------------------------------------------------------------------
// Hostile sizes that finish quickly.

struct HostileCase {
  const char* title;
  std::string parameters;  // empty: the usual parameter file
  std::string table_text;
  std::string estimation_text;
  std::vector<std::string> arguments{"run.par"};
  std::string console_tail;
  int status;
  std::string err;  // the detail line on standard error
};

// A clean run says nothing on standard error; a faulty one says where and
// what in short lines of its own, whatever the input's size.
void expect_details(const std::string& err, int status) {
  if (status == 0) {
    EXPECT_EQ(err, "");
    return;
  }
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    // Checked before use: npos + 1 wraps to 0, and the loop would start over without end. It also
    // demands that the last line is ended.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(err.compare(start, 9, "tavrine: "), 0) << err;
    EXPECT_LT(end - start, 300u);
    start = end + 1;
  }
}

void run_hostile(const HostileCase& c) {
  SCOPED_TRACE(c.title);
  TempFolder folder;
  // lay_out() goes first because it writes the usual run.par, which the case's own text then
  // replaces. Files that only that text names are not created.
  lay_out(folder, Files{}, c.table_text, c.estimation_text);
  if (!c.parameters.empty()) folder.write("run.par", c.parameters);
  const RunResult result = folder.run(c.arguments);
  EXPECT_EQ(tail(result.out, c.console_tail.size() + 1), "\n" + c.console_tail);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

TEST(HostileSizes, NulBytes) {
  const std::string nul(1 << 20, '\0');
  std::string escaped_nuls;
  // The message shows the first 40 bytes of the item, each as four characters, and then dots.
  for (int k = 0; k < 40; ++k) escaped_nuls += "\\x00";
  const std::string est = kEstimationHeader + "0 0 0 -6.5 0.5\n";
  const std::string echo = output_echo(Files{});
  const HostileCase cases[] = {
      {"parameter file",
       nul,
       one_class_table(1),
       est,
       {"run.par"},
       "  Starting to Read Parameters\n  error in parameter file \n" + kStop,
       1,
       "tavrine: run.par: no line begins with STAR (in capitals, as its first four "
       "characters; 1 line read); the parameters follow that line\n"},
      {"table file",
       "",
       nul,
       est,
       {"run.par"},
       echo + kDataError + kStop,
       1,
       "tavrine: table.trn: the file ends after line 1; wanted three title lines, then the "
       "counts\n"},
      {"estimation file",
       "",
       one_class_table(1),
       nul,
       {"run.par"},
       kTableRead + kDataError + kStop,
       1,
       "tavrine: est1.dat: the file ends after line 1; wanted the count of column-name lines "
       "(line 2 of the header)\n"},
      {"estimation data line",
       "",
       one_class_table(1),
       kEstimationHeader + nul + "\n",
       {"run.par"},
       kLoopStart + kDataError + kStop,
       1,
       // The item is shown cut, its bytes escaped.
       "tavrine: est1.dat:8: value 1 is not a number: '" + escaped_nuls + "'...\n"},
  };
  for (const HostileCase& c : cases) run_hostile(c);
}

TEST(HostileSizes, NamesOfTenThousandCharacters) {
  const std::string name(10000, 'a');
  // Only the parameter file carries the long name; the table itself is still written as table.trn,
  // so the lookup must fail.
  Files long_table;
  long_table.table = name;
  std::string echo = "  transformation file " + name40(name) + "\n" +
                     "  discretization =            1\n" + output_echo(long_table);
  const HostileCase cases[] = {
      {"command line",
       "",
       one_class_table(1),
       "",
       {name},
       lines({" ERROR - the parameter file does not exist,",
              "         check for the file and try again  ", " "}) +
           kStop,
       1,
       "tavrine: no parameter file '" + name.substr(0, 256) +
           "' (only the first 256 characters of a name count)\n"},
      {"parameter file",
       parameter_file(long_table),
       one_class_table(1),
       "",
       {"run.par"},
       echo + "  you require a transformation table \n" + kStop,
       1,
       "tavrine: warning: run.par: the transformation table file name '" + name.substr(0, 512) +
           "' is cut to '" + name.substr(0, 256) +
           "': only the first 256 characters of a name line count; to keep it whole, give a "
           "shorter name (relative to the folder of the run, or through a symbolic link)\n"
           "tavrine: no transformation table file '" + name.substr(0, 256) + "' (the name line '" +
           name.substr(0, 512) + "' counts only up to its 256th character)\n"},
  };
  for (const HostileCase& c : cases) run_hostile(c);
}

TEST(HostileSizes, CountsNearTheIntegerLimits) {
  // Only est1.dat is written. The absent est2.dat and est3.dat do not matter here, as the table is
  // read first and stops the run.
  Files three;
  three.estimation = {"est1.dat", "est2.dat", "est3.dat"};
  Files two;
  two.estimation = {"est1.dat", "est2.dat"};
  const std::string est = kEstimationHeader + "0 0 0 -6.5 0.5\n";
  const std::string dimensioning = " \n  Dimensioning of transformation ";
  const HostileCase cases[] = {
      // 99999 limits per list announced, three there: the file ends.
      {"class count 100000",
       parameter_file(three),
       "t\nt\nt\n3\n100000\n2\n0\n0\n0\n",
       est,
       {"run.par"},
       output_echo(three) + kDataError + kStop,
       1,
       "tavrine: table.trn: the file ends after line 9; wanted class limit 4 of variable 1 "
       "(99999 per variable)\n"},
      // Two rows of 2147483647 values do not fit a 32-bit count.
      {"quantile count 2147483647",
       parameter_file(two),
       "t\nt\nt\n2\n1\n2147483647\n1.5\n",
       est,
       {"run.par"},
       output_echo(two) + dimensioning + "           2           1  2147483647\n" +
           " ERROR: Allocation failed\n" + kStop,
       1,
       "tavrine: table.trn: class count 1 and 2147483647 values per row for 2 variables make "
       "more than 2147483647 values, the most a table can hold\n"},
      {"header count 2147483647",
       "",
       one_class_table(1),
       "title\n2147483647\nname\n",
       {"run.par"},
       kTableRead + kDataError + kStop,
       1,
       "tavrine: est1.dat: the file ends after line 3; wanted column-name line 2 of the "
       "2147483647 that line 2 announces\n"},
  };
  for (const HostileCase& c : cases) run_hostile(c);
}

TEST(HostileSizes, OneRowOf2147483647Values) {
  // The block of 8 GB is only reserved: where the machine grants it, the
  // file ends at its second value; elsewhere the block is refused. Under the
  // sanitizers the block's shadow costs a gigabyte and seconds.
  if (!heavy_tests_wanted()) GTEST_SKIP() << "set TAVRINE_HEAVY_TESTS=1 to run";
  TempFolder folder;
  lay_out(folder, Files{}, "t\nt\nt\n1\n1\n2147483647\n1.5\n", kEstimationHeader);
  const RunResult result = folder.run({"run.par"});
  const std::string dimensioning = output_echo(Files{}) + " \n" +
                                   "  Dimensioning of transformation            1           1"
                                   "  2147483647\n";
  const std::string granted = dimensioning + "  Number of values            1  2147483647\n" +
                              "           1        1.500000\n" + kDataError + kStop;
  const std::string refused = dimensioning + " ERROR: Allocation failed\n" + kStop;
  // The console itself shows which way the machine went; the comparison below then still demands
  // the exact text of that way.
  const std::string& expected = result.out.ends_with(refused) ? refused : granted;
  EXPECT_EQ(tail(result.out, expected.size()), expected);
  EXPECT_EQ(result.status, 1);
}

TEST(HostileSizes, DataLineOf100MegabytesOfDigits) {
  if (!heavy_tests_wanted()) GTEST_SKIP() << "set TAVRINE_HEAVY_TESTS=1 to run";
  const std::string closing = "\n KELMOR Version: 1.500 Finished\n\n" + kStop;
  struct Case {
    const char* title;
    const char* before_digits;
    const char* after_digits;
    std::string same_as;  // a short estimate with the same output, or none
    std::string console_tail;
    int status;
  };
  const Case cases[] = {
      // 1e-100000001 is a number: it rounds to 0, as the estimate 0 does.
      {"a tiny number", "0.", "1", "0", kLoopStart + closing, 0},
      // 1e100000000 is too large for a 32-bit float.
      {"a number too large", "1", "", "", kLoopStart + kDataError + kStop, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    std::string estimation = kEstimationHeader + "0 0 0 " + c.before_digits;
    estimation.append(100'000'000, '0');
    estimation += std::string(c.after_digits) + " 0.5\n";
    lay_out(folder, Files{}, one_class_table(1), estimation);
    // Assigning an empty string gives the 100 MB back before the child runs; clear() could keep
    // them.
    estimation = std::string();
    const RunResult result = folder.run({"run.par"});
    EXPECT_EQ(tail(result.out, c.console_tail.size() + 1), "\n" + c.console_tail);
    // Only the form of the error lines is checked: each stays below 300 characters although the
    // item has 100 million.
    expect_details(result.err, c.status);
    EXPECT_EQ(result.status, c.status);
    // A faulty run leaves just the header; otherwise the output must equal that of a short line
    // with the same value.
    std::string expected = output_header(1);
    if (!c.same_as.empty()) {
      TempFolder short_line;
      lay_out(short_line, Files{}, one_class_table(1),
              kEstimationHeader + "0 0 0 " + c.same_as + " 0.5\n");
      ASSERT_EQ(short_line.run({"run.par"}).status, 0);
      expected = short_line.read("out.dat");
    }
    EXPECT_EQ(folder.read("out.dat"), expected);
  }
}

TEST(HostileSizes, TenMillionLocations) {
  if (!heavy_tests_wanted()) GTEST_SKIP() << "set TAVRINE_HEAVY_TESTS=1 to run";
  constexpr std::size_t kLocations = 10'000'000;
  TempFolder folder;
  lay_out(folder, Files{}, one_class_table(1), "");
  {
    std::ofstream est(folder.path() / "est1.dat", std::ios::binary);
    est << kEstimationHeader;
    const std::string block = [] {
      std::string text;
      for (int i = 0; i < 10000; ++i) text += "0 0 0 -6.5 0.5\n";
      return text;
    }();
    for (std::size_t i = 0; i < kLocations / 10000; ++i) est << block;
  }
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(tail(result.out, kStop.size()), kStop);
  std::filesystem::remove(folder.path() / "est1.dat");

  // Every line the same: compare the file block by block.
  const std::string line = " 10.000000         0.00000000\r\n";
  std::ifstream out(folder.path() / "out.dat", std::ios::binary);
  std::string head(output_header(1).size(), '\0');
  // The header is read by its length, so the stream then stands at the first data line and the
  // blocks line up.
  out.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, output_header(1));
  std::string expected_block;
  for (int i = 0; i < 10000; ++i) expected_block += line;
  std::string block(expected_block.size(), '\0');
  std::size_t same = 0;
  // read() succeeds only for a full block. After exactly 1000 blocks the next read finds nothing,
  // so the gcount() of 0 below rules out extra or cut lines at the end.
  while (out.read(block.data(), static_cast<std::streamsize>(block.size()))) {
    same += block == expected_block ? 1 : 0;
  }
  EXPECT_EQ(same, kLocations / 10000);
  EXPECT_EQ(out.gcount(), 0);
}

// ---------------------------------------------------------------------------
// Found by fuzzing.

TEST(FuzzFindings, AnEmptyTextFieldWithoutStorage) {
  // A field with no storage: nothing may be copied into it, not even zero
  // characters through a null pointer.
  text::LineReader reader(std::string_view("abc\nde\n"));
  // The line is used up even with no room for it: the next read gets "de", not "ab".
  EXPECT_EQ(text::read_text_field(reader, std::span<char>()), text::ReadStatus::ok);
  char field[2];
  EXPECT_EQ(text::read_text_field(reader, field), text::ReadStatus::ok);
  EXPECT_EQ(std::string(field, 2), "de");
}

}  // namespace
}  // namespace tavrine::testing
