// The command line: options before the parameter file's name.
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrine {
namespace {

using Action = CommandLine::Action;

// The list holds only what follows the program's name, so an empty vector stands for a call with
// no arguments and gives a span of size 0. The span borrows the vector's pointers, so the vector
// has to outlive the call.
CommandLine parse(const std::vector<const char*>& arguments) {
  return parse_command_line(std::span<const char* const>(arguments.data(), arguments.size()));
}

// Each row is a whole command line that must be accepted, with the fields it should leave behind.
// Parsing stops at the first argument that is not an option: that one is the file, and what
// follows it is ignored.
TEST(CommandLine, OptionsAndTheParameterFile) {
  struct Case {
    std::vector<const char*> arguments;
    Action action;
    // No name and an empty name are different results: no arguments give nullopt, while a single
    // empty argument gives "".
    std::optional<std::string> file;
    // Stays nullopt unless a thread option is given, so the parser itself picks no default count.
    std::optional<int> threads;
    IntegrationMode integration;
  };
  const auto density = IntegrationMode::density;
  const auto equal = IntegrationMode::equal;
  const auto exact = IntegrationMode::exact;
  // A repeated option takes its last value: "-j 2 -j 3" gives 3. The --weights and --integration
  // options set the same field, so the later of the two wins, whichever it is. After "--" a name
  // may begin with a dash, as "-odd.par" does. Help leaves the file unset even when a name follows
  // it.
  const Case cases[] = {
      {{}, Action::run, std::nullopt, std::nullopt, density},
      {{"run.par"}, Action::run, "run.par", std::nullopt, density},
      {{"run.par", "ignored", "more"}, Action::run, "run.par", std::nullopt, density},
      {{""}, Action::run, "", std::nullopt, density},
      {{" run.par"}, Action::run, " run.par", std::nullopt, density},
      {{"-h"}, Action::help, std::nullopt, std::nullopt, density},
      {{"--help", "run.par"}, Action::help, std::nullopt, std::nullopt, density},
      {{"-V"}, Action::version, std::nullopt, std::nullopt, density},
      {{"--version"}, Action::version, std::nullopt, std::nullopt, density},
      {{"-j", "4", "run.par"}, Action::run, "run.par", 4, density},
      {{"-j4", "run.par"}, Action::run, "run.par", 4, density},
      {{"--threads", "2", "run.par"}, Action::run, "run.par", 2, density},
      {{"--threads=16"}, Action::run, std::nullopt, 16, density},
      {{"-j", "2", "-j", "3", "a.par"}, Action::run, "a.par", 3, density},
      {{"--weights", "equal", "run.par"}, Action::run, "run.par", std::nullopt, equal},
      {{"--weight", "equal", "run.par"}, Action::run, "run.par", std::nullopt, equal},
      {{"--weight=equal"}, Action::run, std::nullopt, std::nullopt, equal},
      {{"--weights=equal", "--weights=density"}, Action::run, std::nullopt, std::nullopt, density},
      {{"--weights=equal", "-j1", "--", "-odd.par"}, Action::run, "-odd.par", 1, equal},
      {{"--", "-odd.par", "-x"}, Action::run, "-odd.par", std::nullopt, density},
      {{"--integration", "exact", "run.par"}, Action::run, "run.par", std::nullopt, exact},
      {{"--integration=equal"}, Action::run, std::nullopt, std::nullopt, equal},
      {{"--integration=exact", "--weights", "density"}, Action::run, std::nullopt, std::nullopt,
       density},
      {{"--weights=equal", "--integration", "exact"}, Action::run, std::nullopt, std::nullopt, exact},
      {{"--"}, Action::run, std::nullopt, std::nullopt, density},
  };
  for (const Case& c : cases) {
    std::string title;
    // Brackets around each argument make empty ones and leading blanks visible in a failure's
    // trace: "[ run.par]" against "[run.par]".
    for (const char* a : c.arguments) title += std::string("[") + a + "]";
    SCOPED_TRACE(title);
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.parameter_file, c.file);
    EXPECT_EQ(line.threads, c.threads);
    EXPECT_EQ(line.integration, c.integration);
    EXPECT_EQ(line.error, "");
  }
}

// The messages are compared whole, so a change of wording in the parser must be repeated here. An
// option is quoted as it was typed, "-j" or "--threads".
TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<const char*> arguments;
    std::string error;
  };
  // An unknown option is quoted with its value, but the suggestion names the option alone:
  // "--treads=2" leads to '--threads'. Short options cannot be joined, so "-hV" is unknown as a
  // whole. In the last row the unknown option wins over the --help after it.
  const Case cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"-"}, "unknown option '-'"},
      {{"--thread", "2"}, "unknown option '--thread'; did you mean '--threads'?"},
      {{"--treads=2"}, "unknown option '--treads=2'; did you mean '--threads'?"},
      {{"--wieghts", "equal"}, "unknown option '--wieghts'; did you mean '--weights'?"},
      {{"--vers"}, "unknown option '--vers'; did you mean '--version'?"},
      {{"--equal"}, "unknown option '--equal'"},
      {{"--weight"}, "option '--weight' needs 'density' or 'equal'"},
      {{"-hV"}, "unknown option '-hV'"},
      {{"-odd.par"}, "unknown option '-odd.par'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"-j"}, "option '-j' needs a thread count"},
      {{"--threads"}, "option '--threads' needs a thread count"},
      {{"-j", "0"}, "option '-j': '0' is not a thread count from 1 to 1024"},
      {{"-jx"}, "option '-j': 'x' is not a thread count from 1 to 1024"},
      {{"--threads=-2"}, "option '--threads': '-2' is not a thread count from 1 to 1024"},
      {{"--threads=2000"}, "option '--threads': '2000' is not a thread count from 1 to 1024"},
      {{"--weights"}, "option '--weights' needs 'density' or 'equal'"},
      {{"--weights", "uniform"}, "option '--weights': 'uniform' is neither 'density' nor 'equal'"},
      {{"run.par", "-j", "2"}, "option '-j' after the parameter file's name; options come first"},
      {{"-x", "--help"}, "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const CommandLine line = parse(c.arguments);
    // For a usage error only the action and the message are checked; the other fields are left
    // open.
    EXPECT_EQ(line.action, Action::usage_error);
    EXPECT_EQ(line.error, c.error);
  }
}

// The help says, where it names the default integration, what is wrong
// with it and what to use instead.
TEST(CommandLine, HelpWarnsOfTheDefaultIntegration) {
  // Runs of blanks and line breaks are folded into one blank before the search, so the help may be
  // wrapped or indented differently without failing the test.
  const std::string help = help_text();
  std::string joined;  // the help's words, one blank between them
  bool blank = false;
  for (char c : help) {
    if (c == ' ' || c == '\n') {
      // A blank is only noted here and written before the next word, so leading and trailing ones
      // vanish: "\n a \n  b\n" becomes "a b".
      blank = !joined.empty();
      continue;
    }
    if (blank) joined += ' ';
    blank = false;
    joined += c;
  }
  EXPECT_NE(joined.find("the default density weighting underestimates the spread; use "
                        "--integration exact"),
            std::string::npos)
      << help;
}

// Calls the number parser directly, without an option around it. The whole text has to be digits
// with a value from 1 to 1024: signs, blanks and decimals are refused, leading zeros are not.
TEST(CommandLine, ThreadCounts) {
  struct Case {
    const char* text;
    std::optional<int> threads;
  };
  // Both ends of the range stand beside their first refused neighbours, 0 and 1025. The twenty
  // nines exceed even 64 bits and must be refused, not wrapped round to some smaller number.
  const Case cases[] = {
      {"1", 1},
      {"8", 8},
      {"0008", 8},
      {"1024", 1024},
      {"0", std::nullopt},
      {"1025", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"2.0", std::nullopt},
      {"two", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_thread_count(c.text), c.threads);
  }
}

}  // namespace
}  // namespace tavrine

namespace tavrine {
namespace {

// Lists take blanks after (and around) their commas.
TEST(CommandLine, ListsTakeBlanksAroundTheirCommas) {
  // Each list is a single argument with its blanks inside, as a shell passes it when quoted. In "
  // 2 : 0.5, 1" the number before the colon is the variable and those after it are its cut-offs.
  const std::vector<const char*> arguments{"--percentiles", "10, 50 ,90", "--cutoffs", " 2 : 0.5, 1",
                                           "--keep-columns", "x, y", "--no-coordinate-check",
                                           "run.par"};
  const CommandLine line =
      parse_command_line(std::span<const char* const>(arguments.data(), arguments.size()));
  ASSERT_EQ(line.action, CommandLine::Action::run) << line.error;
  // Comparing floats for equality works here because 10, 50, 90, 0.5 and 1 are all exact in
  // binary.
  EXPECT_EQ(line.distribution.percentiles, (std::vector<float>{10.0f, 50.0f, 90.0f}));
  // Has to be an ASSERT: the lines below index the first element, which must exist.
  ASSERT_EQ(line.distribution.cutoffs.size(), 1u);
  EXPECT_EQ(line.distribution.cutoffs[0].variable, 2);
  EXPECT_EQ(line.distribution.cutoffs[0].values, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(line.keep_columns, (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(line.check_coordinates);
}

}  // namespace
}  // namespace tavrine
