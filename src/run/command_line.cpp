/*
 * Turns the program's arguments into one CommandLine: the settings, the parameter file's name, and
 * an action such as help or a usage error. parse_command_line walks the arguments with a single
 * ArgumentList and hands each option to read_option, which draws a separate value from the same
 * list and so moves the walk on. Settings gather in the line as they are met. A reader that fails
 * puts a usage error in the line's place and returns false, which ends the walk at once.
 */
#include "run/command_line.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "text/closest_word.hpp"
#include "text/number_parse.hpp"

namespace tavrine {

namespace {

using Action = CommandLine::Action;

// Every long option, and the spellings taken for one: an option added to
// read_option is added here, for the "did you mean" hint.
struct LongOption {
  // Held with its leading hyphens, because option_named compares it whole with the name in front
  // of any '='.
  std::string_view name;
  std::string_view spelling_of;  // empty: none, the name is the option's own
};
constexpr LongOption kLongOptions[] = {
    {"--help", {}},   {"--version", {}},
    {"--threads", {}}, {"--weights", {}},
    {"--integration", {}}, {"--cutoffs", {}}, {"--percentiles", {}},
    {"--keep-columns", {}}, {"--block-gaussian", {}}, {"--block-kriging", {}},
    {"--no-coordinate-check", {}},
    // tavrine-table's spelling of its own weight option.
    {"--weight", "--weights"},
};

// The option a long name stands for: itself, or the option it is another
// spelling of.
std::string_view option_named(std::string_view name) {
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return option.spelling_of.empty() ? option.name : option.spelling_of;
  }
  // An unlisted name, the short options included, comes back unchanged; read_option then either
  // knows it or reports it as unknown.
  return name;
}

// "unknown option '--treads'", with the closest long option when there is one.
std::string unknown_option(std::string_view argument, std::string_view name);

// The arguments not yet read.
class ArgumentList {
 public:
  // Keeps a view of the caller's array, not a copy, so that array must outlive the list.
  explicit ArgumentList(std::span<const char* const> arguments) : arguments_(arguments) {}
  bool done() const { return next_ == arguments_.size(); }
  // Precondition: done() is false. Nothing is tested here; each caller asks first.
  std::string_view take() { return arguments_[next_++]; }
  std::span<const char* const> rest() const { return arguments_.subspan(next_); }

 private:
  std::span<const char* const> arguments_;
  std::size_t next_ = 0;
};

// Starts from a fresh CommandLine, so assigning the result over a line in progress drops the
// settings read until then.
CommandLine usage_error(std::string error) {
  CommandLine line;
  line.action = Action::usage_error;
  line.error = std::move(error);
  return line;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// An item of a list without the blanks around it ("10, 50" as "10,50").
std::string_view without_blanks(std::string_view item) {
  const std::size_t first = item.find_first_not_of(" \t");
  // An item of nothing but blanks has no first character, and substr from npos would throw.
  if (first == std::string_view::npos) return {};
  // Blanks inside the item stay. For " 50 " first is 1 and the last non-blank is 2, so 2
  // characters are kept.
  return item.substr(first, item.find_last_not_of(" \t") - first + 1);
}

// The value of an option: after '=' in "--name=value", glued to a short
// option ("-j4"), or the next argument. False when there is none.
bool option_value(std::string_view glued, bool has_glued, ArgumentList& arguments,
                  std::string_view& value) {
  // A glued value counts as given even when it is empty: "--cutoffs=" passes on an empty text and
  // leaves the next argument alone.
  if (has_glued) {
    value = glued;
    return true;
  }
  if (arguments.done()) return false;
  // Whatever comes next is the value, even if it begins with '-': in "--threads --help" the text
  // "--help" is refused as a thread count, and no help is shown.
  value = arguments.take();
  return true;
}

// The numbers of a comma-separated list, each in any form the program
// reads; an error text when the list is empty or an item is not a number.
std::optional<std::vector<float>> number_list(std::string_view text, std::string_view option,
                                              std::string& error) {
  std::vector<float> numbers;
  if (text.empty()) {
    error = "option " + quoted(option) + " needs a list of numbers separated by commas";
    return std::nullopt;
  }
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma, substr(0, npos) is the whole remaining text, so the last item takes the
    // same path as the others.
    const std::string_view item = without_blanks(text.substr(0, comma));
    float value = 0.0f;
    if (!text::parse_float(item, value)) {
      error = "option " + quoted(option) + ": " + quoted(item) + " is not a number";
      return std::nullopt;
    }
    numbers.push_back(value);
    if (comma == std::string_view::npos) return numbers;
    text = text.substr(comma + 1);
  }
}

// --cutoffs [K:]c1,c2,...: K a variable from 1 to 3 (the run's own count is
// checked once the parameter file is read), or a variable's name.
bool read_cutoffs(std::string_view value, CommandLine& line) {
  // Traced: "2:0.5,1" gives variable 2, an empty name and the values 0.5 and 1; "zinc:0.5" gives
  // variable 0, the name "zinc" and the value 0.5. Without a colon, list.variable keeps the
  // default of CutoffList and the whole text is the list.
  integration::CutoffList list;
  std::string name;
  const std::size_t colon = value.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view variable = without_blanks(value.substr(0, colon));
    // Text made only of digits, signs and points counts as a number, so "4", "-1" and "1.0" are
    // refused below and are not kept as names to look up.
    const bool number = !variable.empty() && variable.find_first_not_of("0123456789+-.") ==
                                                 std::string_view::npos;
    if (number || variable.empty()) {
      if (variable != "1" && variable != "2" && variable != "3") {
        line = usage_error("option '--cutoffs': variable " + quoted(variable) +
                           " is not 1, 2 or 3");
        return false;
      }
      // The test above leaves just the one character '1', '2' or '3', so its distance from '0' is
      // the number.
      list.variable = variable[0] - '0';
    } else {
      // A name, looked up among the table's variable names once it is read.
      list.variable = 0;
      name = std::string(variable);
    }
    value = value.substr(colon + 1);
  }
  std::string error;
  auto numbers = number_list(value, "--cutoffs", error);
  if (!numbers) {
    line = usage_error(error);
    return false;
  }
  list.values = std::move(*numbers);
  // The two vectors grow together, with an empty name where none was given, so the same index in
  // both means the same option. Both are appended to only after the whole list was read, which
  // keeps them equally long.
  line.distribution.cutoffs.push_back(std::move(list));
  line.cutoff_names.push_back(std::move(name));
  return true;
}

// --percentiles p1,p2,...: each strictly between 0 and 100.
bool read_percentiles(std::string_view value, CommandLine& line) {
  std::string error;
  auto numbers = number_list(value, "--percentiles", error);
  if (!numbers) {
    line = usage_error(error);
    return false;
  }
  for (float p : *numbers) {
    // Written as a negated range so that a not-a-number, which fails both comparisons, is refused
    // as well. The ends 0 and 100 are refused too.
    if (!(p > 0.0f && p < 100.0f)) {
      line = usage_error("option '--percentiles': " + integration::shortest_text(p) +
                         " is not between 0 and 100");
      return false;
    }
  }
  // Appended once all values have passed, so several --percentiles options add up in the order
  // given, duplicates included.
  line.distribution.percentiles.insert(line.distribution.percentiles.end(), numbers->begin(),
                                       numbers->end());
  return true;
}

// The comma-separated columns of --keep-columns: none empty, the numbers
// among them 1 to 512.
bool column_list(std::string_view text, std::vector<std::string>& columns) {
  // A second --keep-columns therefore replaces the first, whereas cut-offs and percentiles add up.
  // After a false return the list may be half filled; the caller then replaces the whole line.
  columns.clear();
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view part = without_blanks(text.substr(0, comma));
    // This also refuses a trailing comma: "1,2," leaves an empty text for a third round.
    if (part.empty()) return false;
    // Only text made of digits alone is held to the range; "2a" or "-1" is kept as a name.
    if (part.find_first_not_of("0123456789") == std::string_view::npos) {
      int column = 0;
      const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), column);
      // A number too large for int sets the error and is refused like 0 or 513. An accepted number
      // is stored as it was written, so "007" stays "007".
      if (error != std::errc() || column < 1 || column > 512) return false;
    }
    columns.emplace_back(part);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Reads one option (an argument that begins with '-', not "--"); false with
// `line` set to a usage error or to the action it decides.
bool read_option(std::string_view argument, ArgumentList& arguments, CommandLine& line) {
  // Splits the argument first, then tests the name. "--threads=4" becomes the name "--threads"
  // with "4" glued, and so does "-j4" with the name "-j"; "--threads" alone has nothing glued and
  // option_value turns to the next argument.
  std::string_view name = argument;
  std::string_view glued;
  bool has_glued = false;
  if (argument.starts_with("--")) {
    // Only the first '=' splits, so the value may itself contain one.
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      glued = argument.substr(equals + 1);
      has_glued = true;
    }
  } else if (argument.size() > 2 && argument.starts_with("-j")) {
    name = "-j";
    glued = argument.substr(2);
    has_glued = true;
  }
  // Kept for the error texts, so that whoever typed --weight reads about --weight and not about
  // --weights.
  const std::string_view written = name;
  name = option_named(name);

  // A short option other than -j never has a glued value, so the refusal below concerns
  // "--help=..." and "--version=...".
  if (name == "-h" || name == "--help" || name == "-V" || name == "--version") {
    if (has_glued) {
      line = usage_error("option " + quoted(name) + " takes no value");
    } else {
      line.action = name == "-h" || name == "--help" ? Action::help : Action::version;
    }
    // False here is no error: it makes parse_command_line return at once, and the arguments behind
    // this one are neither read nor checked.
    return false;
  }
  if (name == "-j" || name == "--threads") {
    std::string_view value;
    if (!option_value(glued, has_glued, arguments, value)) {
      line = usage_error("option " + quoted(name) + " needs a thread count");
      return false;
    }
    const std::optional<int> threads = parse_thread_count(value);
    if (!threads) {
      line = usage_error("option " + quoted(name) + ": " + quoted(value) +
                         " is not a thread count from 1 to " + std::to_string(kMaxThreads));
      return false;
    }
    line.threads = threads;
    return true;
  }
  if (name == "--weights" || name == "--integration") {
    // The name is already mapped, so --weight, like --weights, refuses "exact". All three
    // spellings write the same field, and the last one given decides.
    const bool exact_allowed = name == "--integration";
    const std::string choices =
        exact_allowed ? "'density', 'equal' or 'exact'" : "'density' or 'equal'";
    const std::string refusal =
        exact_allowed ? "is not 'density', 'equal' or 'exact'" : "is neither 'density' nor 'equal'";
    std::string_view value;
    if (!option_value(glued, has_glued, arguments, value)) {
      line = usage_error("option " + quoted(written) + " needs " + choices);
      return false;
    }
    if (value == "density") {
      line.integration = IntegrationMode::density;
    } else if (value == "equal") {
      line.integration = IntegrationMode::equal;
    } else if (value == "exact" && exact_allowed) {
      line.integration = IntegrationMode::exact;
    } else {
      line = usage_error("option " + quoted(written) + ": " + quoted(value) + " " + refusal);
      return false;
    }
    return true;
  }
  if (name == "--cutoffs" || name == "--percentiles") {
    std::string_view value;
    if (!option_value(glued, has_glued, arguments, value)) {
      line = usage_error("option " + quoted(name) + " needs a list of numbers separated by commas");
      return false;
    }
    return name == "--cutoffs" ? read_cutoffs(value, line) : read_percentiles(value, line);
  }
  if (name == "--block-gaussian" || name == "--block-kriging") {
    const BlockInput input = name == "--block-gaussian" ? BlockInput::gaussian : BlockInput::kriging;
    if (has_glued) {
      line = usage_error("option " + quoted(name) + " takes no value");
      return false;
    }
    // Giving the same option twice passes. The other one after it is refused here, because both
    // write block_input and the later would silently replace the earlier.
    if (line.block_input != BlockInput::none && line.block_input != input) {
      line = usage_error("options '--block-gaussian' and '--block-kriging': give one or the other");
      return false;
    }
    line.block_input = input;
    return true;
  }
  if (name == "--keep-columns") {
    std::string_view value;
    // The order matters: column_list may look at the value only after option_value has set it. A
    // missing value and a bad list share one message.
    if (!option_value(glued, has_glued, arguments, value) || !column_list(value, line.keep_columns)) {
      line = usage_error("option '--keep-columns' needs a list of columns, numbers from 1 to 512 "
                         "or names, such as 1,2,3 or X,Y,Z");
      return false;
    }
    return true;
  }
  if (name == "--no-coordinate-check") {
    if (has_glued) {
      line = usage_error("option '--no-coordinate-check' takes no value");
      return false;
    }
    line.check_coordinates = false;
    return true;
  }
  // The argument is quoted as typed, with any "=value", while the name without it is what the hint
  // is searched for.
  line = usage_error(unknown_option(argument, name));
  return false;
}

std::string unknown_option(std::string_view argument, std::string_view name) {
  std::string text = "unknown option " + quoted(argument);
  // The candidates are all long names, so an unknown short option gets no hint.
  if (!name.starts_with("--")) return text;
  std::vector<std::string_view> names;
  for (const LongOption& option : kLongOptions) names.push_back(option.name);
  const std::string_view hint = text::closest_word(name, names);
  if (!hint.empty()) text += "; did you mean " + quoted(hint) + "?";
  return text;
}

}  // namespace

// Options come first, then one name. The loop ends when the arguments run out, at "--", at the
// first argument without a leading hyphen, or when read_option returns false, in which case the
// line is returned as it stands. In "-j 4 run.par" read_option takes "4" from the list itself, so
// the next argument the loop sees is "run.par".
CommandLine parse_command_line(std::span<const char* const> arguments) {
  ArgumentList list(arguments);
  CommandLine line;
  bool options_ended = false;
  while (!list.done()) {
    const std::string_view argument = list.take();
    if (argument == "--") {
      options_ended = true;
      break;
    }
    // An empty argument lands here too and gives an empty name. A lone "-" does not: it goes to
    // read_option and ends as an unknown option.
    if (!argument.starts_with('-')) {
      line.parameter_file = std::string(argument);
      break;
    }
    if (!read_option(argument, list, line)) return line;
  }
  // Arguments can be left without a name only behind "--". The next one is then the name, even if
  // it begins with '-'. With none left the name stays unset, which differs from an empty one.
  if (!line.parameter_file && !list.done()) line.parameter_file = std::string(list.take());
  // An option behind the name would be ignored without a word.
  if (options_ended) return line;
  for (const char* later : list.rest()) {
    if (std::string_view(later).starts_with('-')) {
      return usage_error("option " + quoted(later) +
                         " after the parameter file's name; options come first");
    }
  }
  return line;
}

// Takes plain decimal digits and nothing else: from_chars accepts no leading blank or '+', and
// stop must reach the end, so "4x" is refused. A number too large for int sets the error. Empty
// means not a valid count, whatever the cause.
std::optional<int> parse_thread_count(std::string_view text) {
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The test for an empty text has to stand before front(), which needs a character to read.
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end) return {};
  if (value < 1 || value > kMaxThreads) return {};
  return value;
}

std::string usage_text() {
  return "Usage: tavrine [OPTION]... [PARAMETER-FILE]\n"
         "Try 'tavrine --help' for more information.\n";
}

// A fixed text, built neither from kLongOptions nor from kMaxThreads: a new option, or another
// limit than the 1 to 1024 and 1 to 512 stated or checked here, has to be carried over by hand.
std::string help_text() {
  return "Usage: tavrine [OPTION]... [PARAMETER-FILE]\n"
         "Back-transforms kriged estimates and estimation variances in Gaussian units\n"
         "through a conditional transformation table, as the parameter file says.\n"
         "Without PARAMETER-FILE, tavrine asks for its name; an empty answer means\n"
         "tavrine.par.\n"
         "\n"
         "  -j, --threads N          back-transform with N threads (1 to 1024); the\n"
         "                           default is TAVRINE_THREADS, else every processor\n"
         "                           tavrine may run on; the results never depend on it\n"
         "      --weights density    weight each discretisation point by the normal\n"
         "                           density (the default, as tavrine has always done);\n"
         "                           the default density weighting underestimates the\n"
         "                           spread; use --integration exact\n"
         "      --weights equal      give every point the same weight (the mean and\n"
         "                           variance of the back-transformed points)\n"
         "      --integration exact  the conditional mean and variance themselves,\n"
         "                           integrated without a grid (the discretization is\n"
         "                           not used); also --integration density|equal,\n"
         "                           the same as --weights\n"
         "      --cutoffs [K:]C,...  add, per cut-off C on variable K (default 1; a\n"
         "                           number, or a name the table records), the\n"
         "                           probability that it is reached and every\n"
         "                           variable's mean above it (repeatable)\n"
         "      --percentiles P,...  add every variable's P-th percentiles (0 < P < 100)\n"
         "      --keep-columns LIST  write these columns of variable 1's estimation file\n"
         "                           (numbers or names, such as 1,2,3 or X,Y,Z) in front\n"
         "                           of the results on every output line\n"
         "      --no-coordinate-check  read estimation files whose coordinate columns\n"
         "                           of the same name (x, y, z ...) differ, without\n"
         "                           stopping\n"
         "      --weight             the same as --weights\n"
         "      --block-gaussian     with a block table (tavrine-table --support): the\n"
         "                           estimation files hold the estimate and variance\n"
         "                           of the block's Gaussian value Y_v itself\n"
         "      --block-kriging      with a block table: they hold the block kriging\n"
         "                           estimate and variance of the normal scores' block\n"
         "                           average, converted with the table's r and block\n"
         "                           covariance\n"
         "  -h, --help               show this help and end\n"
         "  -V, --version            show the version and end\n"
         "      --                   end of the options (for a name that begins with '-')\n"
         "\n"
         "Exit status: 0 every location was written; 1 the run stopped on one of its\n"
         "own messages; 2 a file could not be opened, read or written, or a usage error.\n";
}

}  // namespace tavrine
