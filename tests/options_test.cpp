// The command line and the environment on the real executable: options,
// usage errors, TAVRINE_THREADS, warnings, and standard error on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "run/command_line.hpp"
#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

// The names in here are relative, so a run has to start in the folder that lay_out filled. Columns
// 4 and 5 of est1.dat are the ones kEstimates heads estimate and variance. Tests that expect
// particular file names or columns in messages depend on this text.
const std::string kParameters = "Options run\nSTAR\n1\nest1.dat\n4 5\ntable.trn\n2\nout.dat\n";
const std::string kEstimates =
    "title\n5\nx\ny\nz\nestimate\nvariance\n"
    "0 0 0 -6.5 0.5\n0 0 0 9.5 0.5\n0 0 0 0.25 0.5\n";

// A folder ready for a complete one-variable run from `parameter_file`.
void lay_out(const TempFolder& folder, const std::string& parameter_file = "run.par") {
  // Just the parameter file's name varies; its contents still name table.trn and est1.dat. No
  // out.dat is laid down, so a test can tell whether a run created one, or can put its own there
  // first and check that it survives.
  folder.write(parameter_file, kParameters);
  folder.write("table.trn", one_class_table(1));
  folder.write("est1.dat", kEstimates);
}

// What a run without options writes: the reference for every option that
// must not change the results.
struct Reference {
  std::string out;
  std::string output_file;
};

// Runs in a folder of its own, so nothing it writes can be mistaken for the output of the run
// under test. The checks are EXPECT rather than ASSERT because an ASSERT returns without a value,
// which a function returning Reference cannot do.
Reference reference_run() {
  TempFolder folder;
  lay_out(folder);
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  return {result.out, folder.read("out.dat")};
}

TEST(Options, HelpAndVersionTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // In the fourth case --help comes before the unknown --bogus and still wins: the help text is
  // printed with status 0, and no usage error is reported.
  const Case cases[] = {
      {{"-h"}, help_text()},
      {{"--help"}, help_text()},
      {{"--help", "run.par"}, help_text()},
      {{"-j", "2", "--help", "--bogus"}, help_text()},
      {{"-V"}, "tavrine 1.500\n"},
      {{"--version"}, "tavrine 1.500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TempFolder folder;
    lay_out(folder);
    // Two parameter files and a complete set of input are in place, so a run that went on after
    // printing its text would have something to work on. The missing out.dat at the end shows that
    // it stopped.
    folder.write("tavrine.par", kParameters);
    const RunResult result = folder.run(c.arguments, "run.par\n");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(folder.exists("out.dat"));
  }
}

TEST(Options, OptionsThatLeaveTheResultsAsTheyAre) {
  const Reference reference = reference_run();
  // Values are given both as a separate argument and after an equals sign, and -j also with the
  // number joined to it. Naming density must give what the reference run gives without the option,
  // and an argument after the parameter file's name must change nothing.
  const std::vector<std::vector<std::string>> cases = {
      {"run.par"},
      {"-j", "2", "run.par"},
      {"-j1", "run.par"},
      {"--threads", "3", "run.par"},
      {"--threads=2", "run.par"},
      {"--weights", "density", "run.par"},
      {"--weights=density", "-j", "2", "--", "run.par"},
      {"run.par", "ignored"},
  };
  for (const auto& arguments : cases) {
    // Brackets keep the arguments apart in a failure message: [-j][2][run.par] reads differently
    // from [-j2][run.par].
    std::string title;
    for (const auto& a : arguments) title += "[" + a + "]";
    SCOPED_TRACE(title);
    TempFolder folder;
    lay_out(folder);
    const RunResult result = folder.run(arguments);
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(folder.read("out.dat"), reference.output_file);
  }
}

// Standard output must match the reference, but out.dat is deliberately left out of the comparison
// here: this test asks for a complete run with equal weights, not for the same values.
TEST(Options, EqualWeightsRunToTheEnd) {
  const Reference reference = reference_run();
  for (const std::string option : {"--weights=equal", "--weights"}) {
    SCOPED_TRACE(option);
    TempFolder folder;
    lay_out(folder);
    std::vector<std::string> arguments{option};
    // The second spelling needs its value as an argument of its own, in front of the parameter
    // file's name.
    if (option == "--weights") arguments.push_back("equal");
    arguments.push_back("run.par");
    const RunResult result = folder.run(arguments);
    EXPECT_EQ(result.out, reference.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

// --keep-columns writes variable 1's columns, by number or by name, as they
// stand in front of the results; the results and the rest of the header are
// as without it, whatever the thread count.
TEST(Options, KeptColumnsStandInFrontOfTheResults) {
  const Reference reference = reference_run();
  // Only the columns after the estimate and the variance may hold text.
  const std::string estimates = "title\n6\n x \ny\nz\nestimate\nvariance\nid\n"
                                "1005.000 2005.5 0 -6.5 0.5 ABC-17\n"
                                "1e3,2,0 9.5 0.5 a_rather_long_identifier\n"
                                "   7 8 9 0.25 0.5 9\n";
  // Cutting the standard header for one variable off the reference file leaves the data lines
  // alone, which are then expected unchanged behind the kept columns.
  const std::string header = output_header(1);
  const std::string results = reference.output_file.substr(header.size());
  std::vector<std::string> result_lines;
  // Splits at the carriage return and line feed and stores the lines without them; the next line
  // starts two bytes after end.
  for (std::size_t at = 0; at < results.size();) {
    const std::size_t end = results.find("\r\n", at);
    result_lines.push_back(results.substr(at, end - at));
    at = end + 2;
  }
  // An ASSERT, since result_lines is indexed from 0 to 2 below and a shorter list would be read
  // past its end.
  ASSERT_EQ(result_lines.size(), 3u);
  for (const std::string threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    TempFolder folder;
    lay_out(folder);
    // Replaces the estimates that lay_out wrote. Columns 4 and 5 hold the same numbers as in
    // kEstimates, although the second line mixes commas with blanks, so the results must equal the
    // reference's.
    folder.write("est1.dat", estimates);
    // The list mixes names and a number, out of file order: id is column 6, while x and 1 both
    // mean column 1. The column is written twice, and the header name ' x ' is matched without its
    // blanks.
    const RunResult result = folder.run({"-j", threads, "--keep-columns", "id,x,1", "run.par"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, reference.out);
    // The column count is 5: three kept columns and the two results. Kept values are copied as
    // spelled, so 1005.000 keeps its zeros and 1e3 its exponent. They are set to the right in 14
    // places with a blank between them; the 24-character identifier is not cut but pushes the rest
    // of its line along.
    EXPECT_EQ(folder.read("out.dat"),
              "TAVRINE back transformed values\r\n  5\r\nid\r\nx\r\nx\r\n" +
                  header.substr(header.find("TAVRINE Est")) +
                  crlf_lines({"        ABC-17       1005.000       1005.000 " + result_lines[0],
                              "a_rather_long_identifier            1e3            1e3 " +
                                  result_lines[1],
                              "             9              7              7 " + result_lines[2]}));
  }

  struct Fault {
    const char* title;
    std::string keep;
    std::string estimates;
    std::string err;
    int status;
  };
  const Fault faults[] = {
      {"a name the header does not have", "ID", kEstimates,
       "tavrine: --keep-columns: est1.dat has no column named 'ID'; its column names are 'x', "
       "'y', 'z', 'estimate', 'variance'\n",
       2},
      {"a line without the column", "6",
       "title\n5\nx\ny\nz\nestimate\nvariance\n0 0 0 -6.5 0.5 1\n0 0 0 9.5 0.5\n",
       "tavrine: est1.dat:9: column 6 wanted, the line has 5 values\n", 1},
      {"a null value in the column", "2",
       "title\n5\nx\ny\nz\nestimate\nvariance\n0,,0,-6.5,0.5\n",
       "tavrine: est1.dat:8: column 2 is a null value (nothing between commas; write a missing value as -999)\n", 1},
  };
  for (const Fault& c : faults) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    lay_out(folder);
    folder.write("est1.dat", c.estimates);
    const RunResult result = folder.run({"--keep-columns", c.keep, "run.par"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(Options, ANameThatBeginsWithAHyphenAfterTheEndOfTheOptions) {
  const Reference reference = reference_run();
  TempFolder folder;
  lay_out(folder, "-odd.par");
  const RunResult result = folder.run({"--", "-odd.par"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.read("out.dat"), reference.output_file);

  // The same file name without -- in front is taken for an option and refused, with the usage text
  // after the message.
  TempFolder unended;
  lay_out(unended, "-odd.par");
  const RunResult refused = unended.run({"-odd.par"});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "tavrine: unknown option '-odd.par'\n" + usage_text());
  EXPECT_EQ(refused.status, 2);
}

TEST(Options, UsageErrorsTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string first_line;
  };
  // Where the edges lie: percentiles exclude both 0 and 100, and -5 after --percentiles is read as
  // its value, not as another option. The value exact belongs to --integration and is refused by
  // --weights. A cut-off list may name its variable before a colon, so '2:' has an empty list and
  // ':1' an empty variable. Several cases give no parameter file and must still report the
  // option's error.
  const Case cases[] = {
      {{"-x", "run.par"}, "tavrine: unknown option '-x'"},
      {{"--threads", "0", "run.par"},
       "tavrine: option '--threads': '0' is not a thread count from 1 to 1024"},
      {{"--weights", "kriging", "run.par"},
       "tavrine: option '--weights': 'kriging' is neither 'density' nor 'equal'"},
      {{"run.par", "--weights=equal"},
       "tavrine: option '--weights=equal' after the parameter file's name; options come first"},
      {{"-j"}, "tavrine: option '-j' needs a thread count"},
      {{"--integration", "grid", "run.par"},
       "tavrine: option '--integration': 'grid' is not 'density', 'equal' or 'exact'"},
      {{"--weights", "exact", "run.par"},
       "tavrine: option '--weights': 'exact' is neither 'density' nor 'equal'"},
      {{"--integration"}, "tavrine: option '--integration' needs 'density', 'equal' or 'exact'"},
      {{"--cutoffs", "4:1", "run.par"}, "tavrine: option '--cutoffs': variable '4' is not 1, 2 or 3"},
      {{"--cutoffs", "0:1"}, "tavrine: option '--cutoffs': variable '0' is not 1, 2 or 3"},
      {{"--cutoffs", ":1"}, "tavrine: option '--cutoffs': variable '' is not 1, 2 or 3"},
      {{"--cutoffs", "1,abc", "run.par"}, "tavrine: option '--cutoffs': 'abc' is not a number"},
      {{"--cutoffs", "2:"}, "tavrine: option '--cutoffs' needs a list of numbers separated by commas"},
      {{"--cutoffs=0.5,,1"}, "tavrine: option '--cutoffs': '' is not a number"},
      {{"--cutoffs"}, "tavrine: option '--cutoffs' needs a list of numbers separated by commas"},
      {{"--percentiles", "0,50"}, "tavrine: option '--percentiles': 0 is not between 0 and 100"},
      {{"--percentiles=10,100"}, "tavrine: option '--percentiles': 100 is not between 0 and 100"},
      {{"--percentiles", "-5"}, "tavrine: option '--percentiles': -5 is not between 0 and 100"},
      {{"--percentiles", "5%"}, "tavrine: option '--percentiles': '5%' is not a number"},
      {{"--keep-columns", "1,,3", "run.par"},
       "tavrine: option '--keep-columns' needs a list of columns, numbers from 1 to 512 or names, "
       "such as 1,2,3 or X,Y,Z"},
      {{"--keep-columns=0", "run.par"},
       "tavrine: option '--keep-columns' needs a list of columns, numbers from 1 to 512 or names, "
       "such as 1,2,3 or X,Y,Z"},
      {{"--keep-column", "1", "run.par"},
       "tavrine: unknown option '--keep-column'; did you mean '--keep-columns'?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    TempFolder folder;
    lay_out(folder);
    // A marker in the place of earlier results: if a refused run opened the output file for
    // writing, the text would be gone.
    folder.write("out.dat", "precious");
    const RunResult result = folder.run(c.arguments, "run.par\n");
    EXPECT_EQ(result.out, "");
    // The whole of standard error is compared, so a second message or a missing usage text fails
    // as well.
    EXPECT_EQ(result.err, c.first_line + "\n" + usage_text());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(folder.read("out.dat"), "precious");
  }
}

TEST(Options, ThreadsFromTheEnvironment) {
  const Reference reference = reference_run();
  struct Case {
    std::string setting;
    std::vector<std::string> arguments;
    std::string err;  // empty: a complete run
  };
  // A thread count on the command line wins over the environment, and a bad setting is then not
  // even reported: 'many' with -j 2 is a complete run. Without -j, an empty setting is an error
  // rather than the same as no setting, and the blank after 4 is not trimmed.
  const Case cases[] = {
      {"TAVRINE_THREADS=2", {"run.par"}, ""},
      {"TAVRINE_THREADS=1", {"-j", "2", "run.par"}, ""},
      {"TAVRINE_THREADS=many", {"-j", "2", "run.par"}, ""},
      {"TAVRINE_THREADS=many",
       {"run.par"},
       "tavrine: TAVRINE_THREADS='many': not a thread count from 1 to 1024\n"},
      {"TAVRINE_THREADS=0",
       {"run.par"},
       "tavrine: TAVRINE_THREADS='0': not a thread count from 1 to 1024\n"},
      {"TAVRINE_THREADS=",
       {"run.par"},
       "tavrine: TAVRINE_THREADS='': not a thread count from 1 to 1024\n"},
      {"TAVRINE_THREADS=4 ",
       {},
       "tavrine: TAVRINE_THREADS='4 ': not a thread count from 1 to 1024\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TempFolder folder;
    lay_out(folder);
    folder.write("out.dat", "precious");
    const RunResult result = folder.run(c.arguments, "run.par\n", {c.setting});
    EXPECT_EQ(result.err, c.err);
    // An expected message also means status 2, nothing on standard output and an untouched
    // out.dat. Unlike an error in the options, it is not followed by the usage text, since err is
    // compared whole.
    if (c.err.empty()) {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, reference.out);
      EXPECT_EQ(folder.read("out.dat"), reference.output_file);
    } else {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(folder.read("out.dat"), "precious");
    }
  }
}

TEST(Warnings, ATableThatLeavesVariableOneInGaussianUnits) {
  struct Case {
    const char* limits;  // variable 1's, then variable 2's
    std::string err;
  };
  // The difference is the sum of the gaps at both ends: -1 against -0.5 and 1 against 0.5 give 0.5
  // + 0.5 = 1. A gap of 0.0005 stays under the limit of 0.001 and gives no warning. The third case
  // shows 0.00199997 and not 0.002 because 1.002 held as a float is about 1.00199997.
  const Case cases[] = {
      {"-1\n1\n-0.5\n0.5\n",
       "tavrine: warning: table.trn: variable 1 is averaged in Gaussian units, not "
       "back-transformed: its class limits (-1 .. 1) and those of variable 2 (-0.5 .. 0.5) "
       "differ by 1 at their ends, more than 0.001\n"},
      {"-1\n1\n-1\n1.0005\n", ""},
      {"-1\n1\n-1\n1.002\n",
       "tavrine: warning: table.trn: variable 1 is averaged in Gaussian units, not "
       "back-transformed: its class limits (-1 .. 1) and those of variable 2 (-1 .. 1.002) "
       "differ by 0.00199997 at their ends, more than 0.001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    TempFolder folder;
    // Unlike kParameters, this one starts with STAR and has no title line before it. It lists two
    // variables, each with its own estimates file and columns.
    folder.write("run.par", "STAR\n2\nest1.dat\n4 5\nest2.dat\n4 5\ntable.trn\n2\nout.dat\n");
    std::string table = "t\nt\nt\n2\n3\n2\n" + std::string(c.limits);
    // One value to a line, two lines per row: row 1 adds 1 and 11, row 4 adds 4 and 14. The limits
    // under test go in just before these rows.
    for (int row = 1; row <= 4; ++row)
      table += std::to_string(row) + "\n" + std::to_string(row + 10) + "\n";
    folder.write("table.trn", table);
    folder.write("est1.dat", kEstimates);
    folder.write("est2.dat", kEstimates);
    const RunResult result = folder.run({"run.par"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 0);
    // The warning must not cut the run short: with or without one, status is 0 and the closing
    // lines are printed.
    EXPECT_TRUE(
        result.out.ends_with(" KELMOR Version: 1.500 Finished\n\nStop - Program terminated.\n"));
  }
}

// A run whose standard error is a pseudo-terminal: standard output goes to
// a file, and whatever reaches the terminal is returned.
struct TerminalRun {
  std::string out;
  std::string terminal;
  // Stays -1 until the child has been waited for; afterwards the exit status, or 128 plus the
  // signal number if a signal ended it.
  int status = -1;
};

// None when the machine has no pseudo-terminal to give.
std::optional<TerminalRun> run_with_terminal(const TempFolder& folder,
                                             const std::vector<std::string>& arguments) {
  TerminalRun run;
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return std::nullopt;
  // The terminal's other end can be opened only once access has been granted and it has been
  // unlocked, in that order. A failure at either step gives -1, as a failed open does, so one
  // check below covers all three.
  const int terminal = ::grantpt(master) == 0 && ::unlockpt(master) == 0
                           ? ::open(::ptsname(master), O_RDWR | O_NOCTTY)
                           : -1;
  if (terminal < 0) {
    ::close(master);
    return std::nullopt;
  }
  // With the usual settings the terminal would turn each line feed into a carriage return and a
  // line feed. The caller looks for the last carriage return to find the summary, so an added one
  // would mislead it.
  termios raw;
  ::tcgetattr(terminal, &raw);
  ::cfmakeraw(&raw);  // no translation of line feeds
  ::tcsetattr(terminal, TCSANOW, &raw);

  std::vector<std::string> argv_text{TAVRINE_EXE};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of argv_text, which must neither change nor go away
  // before execv. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Both paths are made into strings before the fork, so the child has nothing left to allocate
  // and makes only system calls up to execv.
  const std::string out_path = (folder.path() / ".stdout").string();
  const std::string here = folder.path().string();

  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 127 marks a child that never became the program under test. _exit leaves without
    // running the exit handlers and buffer flushes that belong to the test process.
    if (in < 0 || out < 0 || ::chdir(here.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(terminal, 2);
    ::close(master);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(terminal);
  // The parent has closed its own copy of the terminal by now; while it held one, the read below
  // would go on waiting after the child was gone. Reading also comes before waitpid, since a child
  // that fills the terminal's buffer blocks until someone reads.
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the run has closed the terminal
    run.terminal.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  // For example, a child that calls exit(2) gives 2, and one ended by signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = folder.read(".stdout");
  return run;
}

TEST(Progress, SummaryOnATerminalOnly) {
  const Reference reference = reference_run();  // standard error a file: empty
  TempFolder folder;
  lay_out(folder);
  const std::optional<TerminalRun> terminal_run = run_with_terminal(folder, {"run.par"});
  // A machine that cannot provide a pseudo-terminal skips the test instead of failing it.
  if (!terminal_run) GTEST_SKIP() << "no pseudo-terminal on this machine";
  const TerminalRun& run = *terminal_run;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, reference.out);
  EXPECT_EQ(folder.read("out.dat"), reference.output_file);
  ASSERT_NE(run.terminal.find("locations written"), std::string::npos) << run.terminal;
  // The summary after the progress line, if one was drawn and cleared.
  const std::size_t cleared = run.terminal.rfind('\r');
  // A progress line is redrawn after a carriage return, so the summary is what follows the last
  // one, or the whole text if there is none.
  const std::string summary =
      cleared == std::string::npos ? run.terminal : run.terminal.substr(cleared + 1);
  // If there is any carriage return, the output must start with one: nothing may be printed ahead
  // of the progress line.
  EXPECT_TRUE(cleared == std::string::npos || run.terminal.starts_with("\r")) << run.terminal;
  const std::string head = "tavrine: 3 locations written (1 rejected as -999.0) in ";
  ASSERT_TRUE(summary.starts_with(head) && summary.ends_with(" s\n")) << run.terminal;
  // Takes off the head and the three characters ' s' and line feed: an ending of '0.01 s' leaves
  // 0.01. The time varies from run to run, so just its characters are checked.
  const std::string time = summary.substr(head.size(), summary.size() - head.size() - 3);
  EXPECT_EQ(time.find_first_not_of("0123456789."), std::string::npos) << run.terminal;
}

}  // namespace
}  // namespace tavrine::testing

namespace tavrine::testing {
namespace {

// Cut-offs and percentiles add their columns after the means and
// variances; the means and variances stay as they are.
TEST(Options, CutoffsAndPercentilesAddColumns) {
  const Reference reference = reference_run();
  TempFolder folder;
  lay_out(folder);
  // The cut-offs name no variable and are taken for variable 1, as the column names below show.
  const RunResult result =
      folder.run({"--cutoffs", "5,2.5E1", "--percentiles=10,50.5", "run.par"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, reference.out);
  const std::string output = folder.read("out.dat");
  // Eight columns: mean and variance, a probability and a mean for each of two cut-offs, and two
  // percentiles. The cut-off given as 2.5E1 appears as 25 in the names.
  const std::string names =
      "TAVRINE back transformed values\r\n  8\r\nTAVRINE Est:   1\r\nTAVRINE Var:   1\r\n"
      "TAVRINE Prob: 1 >= 5\r\nTAVRINE Mean: 1 | 1 >= 5\r\nTAVRINE Prob: 1 >= 25\r\n"
      "TAVRINE Mean: 1 | 1 >= 25\r\nTAVRINE P10: 1\r\nTAVRINE P50.5: 1\r\n";
  ASSERT_EQ(output.substr(0, names.size()), names);
  // Every data line: the reference's means and variances, then six values.
  std::size_t at = names.size();
  // 18 is the length of the text searched for, its carriage return and line feed included, so
  // reference_at is the start of the first data line.
  std::size_t reference_at = reference.output_file.find("TAVRINE Var:   1\r\n") + 18;
  while (at < output.size()) {
    const std::size_t end = output.find("\r\n", at);
    const std::size_t reference_end = reference.output_file.find("\r\n", reference_at);
    const std::string line = output.substr(at, end - at);
    const std::string old = reference.output_file.substr(reference_at, reference_end - reference_at);
    // Both files are walked line by line in step. The old line must be the start of the new one,
    // and what follows must be six fields of 15 characters, 90 in all.
    EXPECT_EQ(line.substr(0, old.size()), old);
    EXPECT_EQ(line.size(), old.size() + 6 * 15);
    at = end + 2;
    reference_at = reference_end + 2;
  }
  // Makes sure that no reference line is left over; without it, an output that lost its last lines
  // would pass.
  EXPECT_EQ(reference_at, reference.output_file.size());
}

// A cut-off on a variable the parameter file does not have: an error report
// before the table is read or the output file touched.
TEST(Options, CutoffOnAVariableTheRunLacks) {
  TempFolder folder;
  lay_out(folder);
  folder.write("out.dat", "precious");
  // The text 2:1 is well formed, unlike 4:1 or 0:1, so it can be refused only once the number of
  // variables in the run is known. The message therefore comes without the usage text, though the
  // status is 2 as well.
  const RunResult result = folder.run({"--cutoffs", "2:1", "run.par"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "tavrine: option '--cutoffs': variable 2 is not one of the run's 1 variable\n");
  EXPECT_EQ(folder.read("out.dat"), "precious");
  // Standard output need not be empty here, as the run has already begun; it just must not have
  // got as far as mentioning the table.
  EXPECT_EQ(result.out.find("transformation table"), std::string::npos);
}

}  // namespace
}  // namespace tavrine::testing
