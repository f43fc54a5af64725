/*
 * Turns the arguments into a checked CommandLine, and also supplies the help texts and writes
 * table options back as text. parse_command_line walks the arguments once: option_with_value
 * settles the option's name, then set_option stores the value or passes it on to set_block_option.
 * Small readers convert the values and throw a UsageError that quotes the bad text. Rules that tie
 * several options together wait for check_complete after the last argument, so options may come in
 * any order. The --support option switches to the block action, which has its own set of rules in
 * check_block.
 */
#include "table_maker/command_line.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <array>

#include "text/closest_word.hpp"

namespace tavrine::table_maker {

namespace {

// Bounds a column given by number; a column given by name is not held to it here.
constexpr int kLastColumn = 512;
// As many classes as make_table takes.
constexpr int kMostClasses = 512;

UsageError usage_error(std::string text) { return {std::move(text)}; }

// Without a precision, to_chars writes the fewest digits that read back as the same double, so
// 1e21 becomes "1e+21". It adds no terminating zero, which is why the string is built from the two
// pointers.
std::string shortest(double x) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// The comma-separated parts of a value, without the blanks around each
// ("10, 50" as "10,50").
std::vector<std::string_view> split(std::string_view value) {
  // There is always at least one part: an empty value gives one empty part, and "a," gives "a" and
  // an empty one. tail_model reads parts[0] without a check because of this.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t comma = value.find(',');
    std::string_view part = value.substr(0, comma);
    // A part of nothing but blanks has no first character to find and becomes empty, which the
    // number readers then refuse.
    const std::size_t first = part.find_first_not_of(" \t");
    part = first == std::string_view::npos
               ? std::string_view{}
               : part.substr(first, part.find_last_not_of(" \t") - first + 1);
    parts.push_back(part);
    if (comma == std::string_view::npos) return parts;
    value.remove_prefix(comma + 1);
  }
}

// The whole text must be the number. from_chars skips no blanks and takes no plus sign, so " 5",
// "+5" and "12x" all give no value, as does a number too large for int.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

std::optional<double> real_number(std::string_view text) {
  // from_chars does not accept a leading plus, so it is removed here to let "+2.5" through.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" without an error; the test for a finite value keeps them
  // out of the options. A number beyond the range of double, such as 1e999, already fails with an
  // error code.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
      !std::isfinite(value)) {
    return {};
  }
  return value;
}

int column(std::string_view option, std::string_view text) {
  const std::optional<int> value = whole_number(text);
  if (!value || *value < 1 || *value > kLastColumn) {
    throw usage_error(std::string(option) + ": a column in 1 .. " + std::to_string(kLastColumn) +
                      " wanted, got '" + std::string(text) + "'");
  }
  return *value;
}

// A column by its number, or by its name when it is not written as a number.
ColumnRef column_ref(std::string_view option, std::string_view text) {
  // Text made only of digits and signs is meant as a number, so "-3" gets the message about the
  // column range instead of being looked up as a name. "4a" counts as a name. Empty text also goes
  // to column, which throws.
  const bool number = !text.empty() && text.find_first_not_of("+-0123456789") == std::string_view::npos;
  if (number || text.empty()) return {column(option, text), {}};
  // Number 0 marks a reference by name, since column never returns less than 1; describe_options
  // relies on this to tell the two apart.
  return {0, std::string(text)};
}

int at_least(std::string_view option, std::string_view text, int lowest) {
  const std::optional<int> value = whole_number(text);
  if (!value || *value < lowest) {
    throw usage_error(std::string(option) + ": a whole number of " + std::to_string(lowest) +
                      " or more wanted, got '" + std::string(text) + "'");
  }
  return *value;
}

int in_range(std::string_view option, std::string_view text, int lowest, int highest) {
  const std::optional<int> value = whole_number(text);
  if (!value || *value < lowest || *value > highest) {
    throw usage_error(std::string(option) + ": a whole number in " + std::to_string(lowest) +
                      " .. " + std::to_string(highest) + " wanted, got '" + std::string(text) +
                      "'");
  }
  return *value;
}

std::pair<double, double> number_pair(std::string_view option, std::string_view text) {
  const std::vector<std::string_view> parts = split(text);
  std::optional<double> low;
  std::optional<double> high;
  // With any other count of parts both numbers stay unset, so a wrong count and an unreadable
  // number end in the same message.
  if (parts.size() == 2) {
    low = real_number(parts[0]);
    high = real_number(parts[1]);
  }
  if (!low || !high) {
    throw usage_error(std::string(option) + ": two numbers LOW,HIGH wanted, got '" +
                      std::string(text) + "'");
  }
  // Equal ends are refused too: "10,10" throws.
  if (!(*low < *high)) {
    throw usage_error(std::string(option) + ": LOW must be below HIGH, got '" + std::string(text) +
                      "'");
  }
  return {*low, *high};
}

// "linear,BOUND", "power,BOUND,OMEGA" (lower tail) or
// "hyperbolic,BOUND,OMEGA" (upper tail).
TailModel tail_model(std::string_view option, std::string_view text) {
  // The option's name alone decides the side, and with it which curved shape is allowed: power
  // below, hyperbolic above.
  const bool lower = option == "--lower-tail";
  const std::vector<std::string_view> parts = split(text);
  const std::string_view curved = lower ? "power" : "hyperbolic";
  TailModel model;
  std::optional<double> bound = parts.size() >= 2 ? real_number(parts[1]) : std::nullopt;
  // The linear form has no OMEGA, so 1.0 fills its place and passes the check below. With three
  // parts the third must be a number.
  std::optional<double> omega = parts.size() == 3 ? real_number(parts[2]) : 1.0;
  if (parts[0] == "linear" && parts.size() == 2) {
    model.shape = TailModel::Shape::linear;
  } else if (parts[0] == curved && parts.size() == 3) {
    model.shape = lower ? TailModel::Shape::power : TailModel::Shape::hyperbolic;
  } else {
    // An unknown shape, or a known one with the wrong count of parts, clears the bound so that one
    // check reports every malformed value. For example "linear,5,2" ends here, as does "power,0,2"
    // given for the upper tail.
    bound.reset();
  }
  if (!bound || !omega || !(*omega > 0.0)) {
    throw usage_error(std::string(option) + ": linear," + (lower ? "ZMIN" : "ZMAX") + " or " +
                      std::string(curved) + "," + (lower ? "ZMIN" : "ZMAX") +
                      ",OMEGA (OMEGA above 0) wanted, got '" + std::string(text) + "'");
  }
  model.bound = *bound;
  model.omega = *omega;
  return model;
}

std::vector<ColumnRef> column_list(std::string_view text) {
  const std::vector<std::string_view> parts = split(text);
  // split never returns an empty list, so only the upper count needs a check; an empty value fails
  // in column_ref.
  if (parts.size() > 3) {
    throw usage_error("--columns: 1 to 3 columns wanted, got '" + std::string(text) + "'");
  }
  std::vector<ColumnRef> columns;
  for (std::string_view part : parts) columns.push_back(column_ref("--columns", part));
  return columns;
}

double real(std::string_view option, std::string_view text) {
  const std::optional<double> value = real_number(text);
  if (!value) {
    throw usage_error(std::string(option) + ": a number wanted, got '" + std::string(text) + "'");
  }
  return *value;
}

// The values of a per-axis option, x first: one to three (`form` says how
// they are written, for the message).
std::vector<std::string_view> axis_parts(std::string_view option, std::string_view text,
                                         std::string_view form) {
  // Only the upper count is checked here. An empty part, as in "10,,5", is kept and refused by the
  // caller's number reader, so just trailing axes can be left out.
  std::vector<std::string_view> parts = split(text);
  if (parts.size() > 3) {
    throw usage_error(std::string(option) + ": " + std::string(form) + " wanted, got '" +
                      std::string(text) + "'");
  }
  return parts;
}

// "DX,DY[,DZ]" or "NX,NY[,NZ]": the axes left out have size 0 (sizes) or
// 1 point (points).
std::array<double, 3> block_sizes(std::string_view option, std::string_view text) {
  const std::vector<std::string_view> parts = axis_parts(option, text, "DX[,DY[,DZ]]");
  // Axes that are not given keep size 0: "20,10" becomes 20, 10, 0. Three zeros mean to
  // check_block that no block was given.
  std::array<double, 3> sizes{0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    sizes[k] = real(option, parts[k]);
    if (sizes[k] < 0.0) {
      throw usage_error(std::string(option) + ": sizes of 0 or more wanted, got '" +
                        std::string(text) + "'");
    }
  }
  return sizes;
}

std::array<int, 3> point_counts(std::string_view option, std::string_view text) {
  const std::vector<std::string_view> parts = axis_parts(option, text, "NX[,NY[,NZ]]");
  // Axes that are not given keep a single point: "4,4" becomes 4, 4, 1.
  std::array<int, 3> counts{1, 1, 1};
  for (std::size_t k = 0; k < parts.size(); ++k) counts[k] = in_range(option, parts[k], 1, 100);
  return counts;
}

// "gauss:N" (N Gauss points per axis) or "NX,NY[,NZ]" (a regular grid).
KrigingDiscretization kriging_points(std::string_view text, bool nugget_in) {
  KrigingDiscretization kriging;
  // The result is a new object that replaces the stored one, so the nugget choice has to be
  // carried over or an earlier --kriging-nugget would be lost.
  kriging.nugget_in_block = nugget_in;
  if (text.starts_with("gauss:")) {
    // The same count applies to each axis: "gauss:4" gives 4, 4, 4. This branch leaves the gauss
    // flag at the default of KrigingDiscretization, while the regular grid below clears it.
    const int n = in_range("--kriging-points", text.substr(6), 3, 6);
    kriging.points = {n, n, n};
    return kriging;
  }
  kriging.gauss = false;
  kriging.points = point_counts("--kriging-points", text);
  return kriging;
}

std::vector<double> cutoff_list(std::string_view text) {
  std::vector<double> cutoffs;
  for (std::string_view part : split(text)) {
    while (part.starts_with(' ')) part.remove_prefix(1);
    // The order given is kept and duplicates are not merged, so the report has one row per value
    // typed. An empty list item throws.
    cutoffs.push_back(real("--cutoffs", part));
  }
  return cutoffs;
}

DataFormat data_format(std::string_view text) {
  if (text == "geoeas") return DataFormat::geoeas;
  if (text == "csv") return DataFormat::header_row;
  throw usage_error("--format: geoeas or csv wanted, got '" + std::string(text) + "'");
}

// Hands out the arguments, and the values of the options that take one.
class ArgumentList {
 public:
  // Only a reference is kept, so the argument vector must outlive this object.
  explicit ArgumentList(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}
  bool done() const { return next_ == arguments_.size(); }
  // There is no bounds check: call it only while done() is false, as the parsing loop and value_of
  // do.
  std::string_view take() { return arguments_[next_++]; }
  // The next argument is taken whatever it begins with, so that "--trim -998,1e21" works although
  // the value starts with a dash.
  std::string_view value_of(std::string_view option) {
    if (done()) throw usage_error("option " + std::string(option) + " needs a value");
    return take();
  }

 private:
  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
};

// Every long option that takes a value, and the spellings taken for one;
// with --help and --version, the options of the "did you mean" hint.
struct LongOption {
  std::string_view name;
  std::string_view spelling_of;  // empty: none, the name is the option's own
};
// A name listed here is only recognised; its value is stored by a branch in set_option or
// set_block_option. A new option needs both, because a name without a branch ends in
// unknown_option.
constexpr LongOption kLongOptions[] = {
    {"--columns", {}},  {"--weight", {}},    {"--format", {}}, {"--classes", {}},
    {"--quantiles", {}}, {"--min-class", {}}, {"--trim", {}},   {"--tails", {}},
    {"--table", {}},    {"--scores", {}},     {"--lower-tail", {}}, {"--upper-tail", {}},
    // tavrine's spelling of its own weight option.
    {"--weights", "--weight"},
    // A block table from a point table.
    {"--support", {}}, {"--support-coefficient", {}}, {"--block-variance", {}},
    {"--variogram", {}}, {"--block", {}}, {"--block-points", {}}, {"--kriging-points", {}},
    {"--kriging-nugget", {}}, {"--cutoffs", {}},
};
constexpr std::string_view kLongOptionsWithoutValue[] = {"--help", "--version"};

// The option a name that takes a value stands for, or empty when none.
std::string_view option_with_value(std::string_view name) {
  // -o is passed on under its own name, and set_option treats it like --table.
  if (name == "-o") return name;
  for (const LongOption& option : kLongOptions) {
    // Names must match in full, with no abbreviations. An alternative spelling is replaced here,
    // so "--weights" reaches set_option as "--weight".
    if (option.name == name) return option.spelling_of.empty() ? option.name : option.spelling_of;
  }
  return {};
}

UsageError unknown_option(std::string_view option) {
  std::string text = "unknown option '" + std::string(option) + "'";
  // Short options get no hint, as the words to compare with are all long names.
  if (option.starts_with("--")) {
    std::vector<std::string_view> names(std::begin(kLongOptionsWithoutValue),
                                        std::end(kLongOptionsWithoutValue));
    for (const LongOption& known : kLongOptions) names.push_back(known.name);
    const std::string_view hint = text::closest_word(option, names);
    if (!hint.empty()) text += "; did you mean '" + std::string(hint) + "'?";
  }
  return usage_error(text);
}

void set_block_option(CommandLine& command, std::string_view option, std::string_view value) {
  BlockSupportOptions& block = command.block;
  if (option == "--support") {
    if (value.empty()) throw usage_error("option --support needs a table file");
    command.point_table = value;
    // --support is what selects the block action. The other block options leave the action alone,
    // and check_complete uses that to refuse several of them when --support is absent.
    command.action = CommandLine::Action::block;
  } else if (option == "--support-coefficient") {
    block.support_coefficient = real(option, value);
  } else if (option == "--block-variance") {
    block.block_variance = real(option, value);
  } else if (option == "--variogram") {
    block.variogram = value;
  } else if (option == "--block") {
    block.block = block_sizes(option, value);
  } else if (option == "--block-points") {
    block.points = point_counts(option, value);
    // The flag records that the option was typed, which the stored counts cannot show when they
    // equal the defaults. check_block needs to know.
    command.block_points_given = true;
  } else if (option == "--kriging-points") {
    // Passing in the present nugget choice lets --kriging-points and --kriging-nugget come in
    // either order.
    block.kriging = kriging_points(value, block.kriging.nugget_in_block);
    command.kriging_given = true;
  } else if (option == "--kriging-nugget") {
    if (value != "in" && value != "out") {
      throw usage_error("--kriging-nugget: in or out wanted, got '" + std::string(value) + "'");
    }
    block.kriging.nugget_in_block = value == "in";
    command.kriging_given = true;
  } else if (option == "--cutoffs") {
    command.cutoffs = cutoff_list(value);
  } else {
    throw unknown_option(option);
  }
}

// Expects the name that option_with_value returned, not the spelling typed. A repeated option
// overwrites the earlier value, so the last one counts, unlike a second data file, which is an
// error. Names not handled here fall through to set_block_option.
void set_option(CommandLine& command, std::string_view option, std::string_view value) {
  TableMakerOptions& options = command.options;
  if (option == "--columns") {
    command.columns.variables = column_list(value);
  } else if (option == "--weight") {
    command.columns.weight = column_ref(option, value);
  } else if (option == "--format") {
    command.format = data_format(value);
  } else if (option == "--classes") {
    options.classes = in_range(option, value, 1, kMostClasses);
  } else if (option == "--quantiles") {
    options.quantiles = at_least(option, value, 2);
  } else if (option == "--min-class") {
    options.min_class = at_least(option, value, 1);
  } else if (option == "--trim") {
    std::tie(options.trim_low, options.trim_high) = number_pair(option, value);
  } else if (option == "--tails") {
    options.tails = number_pair(option, value);
  } else if (option == "--lower-tail" || option == "--upper-tail") {
    (option == "--lower-tail" ? options.lower_tail : options.upper_tail) =
        tail_model(option, value);
  } else if (option == "--table" || option == "-o") {
    // An empty name must be refused now, because later checks take an empty table_file to mean
    // that the option was not given. The same holds for scores_file.
    if (value.empty()) throw usage_error("option " + std::string(option) + " needs a file name");
    command.table_file = value;
  } else if (option == "--scores") {
    if (value.empty()) throw usage_error("option --scores needs a file name");
    command.scores_file = value;
  } else {
    set_block_option(command, option, value);
  }
}

void set_data_file(CommandLine& command, std::string_view name) {
  // A non-empty data_file means one was already given; the check for an empty name below keeps
  // that true.
  if (!command.data_file.empty()) {
    throw usage_error("one data file wanted, got '" + command.data_file + "' and '" +
                      std::string(name) + "'");
  }
  if (name.empty()) throw usage_error("the data file's name is empty");
  command.data_file = name;
}

// A block table: from a table, with exactly one of the three inputs.
void check_block(const CommandLine& command) {
  const BlockSupportOptions& block = command.block;
  if (command.table_file.empty()) throw usage_error("-o/--table is required");
  if (!command.data_file.empty() || !command.columns.variables.empty() ||
      !command.scores_file.empty()) {
    throw usage_error("--support makes a block table from the table it names: give no data "
                      "file, --columns or --scores with it");
  }
  if (command.table_file == command.point_table) {
    throw usage_error("the block table must not replace the point table");
  }
  // Each has_value() adds 0 or 1, so the sum counts the inputs given. None, or two at once such as
  // a coefficient and a variance, is refused.
  const int inputs = block.support_coefficient.has_value() + block.block_variance.has_value() +
                     block.variogram.has_value();
  if (inputs != 1) {
    throw usage_error("--support needs exactly one of --support-coefficient R, --block-variance V "
                      "or --variogram MODEL with --block DX,DY[,DZ]");
  }
  // One size above 0 is enough: "0,0,5" is a block along z only.
  const bool has_block = block.block != std::array<double, 3>{0.0, 0.0, 0.0};
  if (block.variogram && !has_block) {
    throw usage_error("--variogram needs the block's size: --block DX,DY[,DZ]");
  }
  // With a coefficient or a variance given directly, the block's geometry would have no effect, so
  // it is refused instead of being passed over silently.
  if (!block.variogram && (has_block || command.block_points_given || command.kriging_given)) {
    throw usage_error("--block, --block-points and --kriging-points/--kriging-nugget go with "
                      "--variogram");
  }
}

void check_complete(const CommandLine& command) {
  // The block action leaves here, because the checks below demand --columns and a data file, which
  // check_block forbids.
  if (command.action == CommandLine::Action::block) return check_block(command);
  const BlockSupportOptions& block = command.block;
  // These options matter only for a block table. Typed without --support they would be ignored, so
  // the missing option is reported instead.
  if (block.support_coefficient || block.block_variance || block.variogram ||
      !command.cutoffs.empty()) {
    throw usage_error("--support-coefficient, --block-variance, --variogram and --cutoffs make a "
                      "block table: they need --support POINT_TABLE");
  }
  if (command.columns.variables.empty()) throw usage_error("--columns is required");
  if (command.table_file.empty()) throw usage_error("-o/--table is required");
  if (command.data_file.empty()) throw usage_error("a data file is required");
  const TableMakerOptions& options = command.options;
  // --tails sets both ends at once, so it would compete with a model for either end.
  if (options.tails && (options.lower_tail || options.upper_tail)) {
    throw usage_error("--tails and --lower-tail or --upper-tail: give one or the other");
  }
  if (!command.scores_file.empty() && command.scores_file == command.table_file) {
    throw usage_error("the table and the scores file must be two files");
  }
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
  CommandLine command;
  ArgumentList list(arguments);
  bool options_ended = false;
  while (!list.done()) {
    const std::string_view argument = list.take();
    // A lone "-" is shorter than two characters and so counts as a data file name, as does an
    // empty argument, which set_data_file refuses. After "--" even a name with a leading dash is
    // taken as the file.
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      set_data_file(command, argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      command.action = CommandLine::Action::help;
      // Help and version return at once, without check_complete, so they work with no other option
      // present. An error in an argument before them is still thrown first.
      return command;
    } else if (argument == "-V" || argument == "--version") {
      command.action = CommandLine::Action::version;
      return command;
    } else if (argument.starts_with("--") && argument.find('=') != std::string_view::npos) {
      // Only the first equals sign separates, so "--table=a=b" names the file "a=b". Options that
      // take no value are not found by option_with_value, so "--help=x" is reported as unknown.
      const std::size_t equals = argument.find('=');
      const std::string_view option = option_with_value(argument.substr(0, equals));
      if (option.empty()) throw unknown_option(argument.substr(0, equals));
      set_option(command, option, argument.substr(equals + 1));
    } else if (argument.starts_with("-o") && argument.size() > 2) {
      // The value is joined to the option: "-oout.tab" names the file "out.tab". A bare "-o" goes
      // on to the next branch and takes the following argument.
      set_option(command, "-o", argument.substr(2));
    } else if (const std::string_view option = option_with_value(argument); !option.empty()) {
      // The message for a missing value quotes the spelling typed, while set_option gets the
      // settled name.
      set_option(command, option, list.value_of(argument));
    } else {
      throw unknown_option(argument);
    }
  }
  // This must come after the loop, as the rules compare options that may stand anywhere on the
  // line.
  check_complete(command);
  return command;
}

std::string_view help_text() {
  // Names, ranges and defaults are typed out by hand here, so a change to kLongOptions or to a
  // checked range has to be repeated in this text.
  return R"HELP(Usage: tavrine-table [options] DATA_FILE
Makes a conditional transformation table for tavrine from sample data, and
the normal scores of the samples.

  --columns A[,B[,C]]   the columns of variables 1, 2, 3 in DATA_FILE, by number
                        (from 1) or by name (required)
  --weight COLUMN       a declustering weight column, by number or name
                        (default: every sample weighs 1)
  --format geoeas|csv   the layout of DATA_FILE (default: told from its first lines)
  --classes C           classes of a conditioning variable's scores (default: about
                        80 used samples per class, 5 to 20; for three variables
                        80 per pair of classes, 5 to 10)
  --quantiles Q         values per row (default: two per used sample, at least
                        1001 and at most 200001)
  --min-class N         fewest samples for a class to have its own row (default 20)
  --trim LOW,HIGH       a value is used only when LOW < value < HIGH (default -998,1e21)
  --tails ZMIN,ZMAX     the row values at probability 0 and 1, reached by straight lines
                        (default: the smallest and largest value of the row's samples)
  --lower-tail linear,ZMIN | power,ZMIN,OMEGA
                        below the smallest value: a line, or a power law of power OMEGA
  --upper-tail linear,ZMAX | hyperbolic,ZMAX,OMEGA
                        above the largest value: a line, or a hyperbola of power OMEGA
                        cut at ZMAX
  -o, --table FILE      the table to write (required)
  --scores FILE         DATA_FILE with one normal-score column per variable appended
  -h, --help            this text

A block table (block support) from a table, instead of DATA_FILE:
  --support TABLE       the point table whose variable 1 the block table is of
  --support-coefficient R
                        the support coefficient r in (0, 1], or
  --block-variance V    the variance of the block values, or
  --variogram MODEL     the normal scores' variogram, as "0.1 Nug + 0.9 Sph(600)"
                        (Nug, Sph, Exp, Gau; ranges along x[,y[,z]]), with
  --block DX,DY[,DZ]    the block's size
  --block-points NX,NY[,NZ]
                        points per axis for the block variance (default 5 on each
                        axis of the block)
  --kriging-points gauss:N | NX,NY[,NZ]
                        how the block kriging discretized the block (default
                        gauss:4, as gstat's krige(..., block = ) does)
  --kriging-nugget out|in
                        whether the kriging's block covariance counts the nugget
                        (default out, as gstat)
  --cutoffs C1,C2,...   tonnage, metal and mean grade above these cut-offs, at
                        point and block support
  -V, --version         the version

DATA_FILE: GEO-EAS (a title line, a line with the number n of column names,
n name lines) or CSV (a header row of names, separated by commas or by
blanks), then one line of numbers per sample.
)HELP";
}

std::string_view short_usage() {
  return "Usage: tavrine-table [options] --columns A[,B[,C]] -o TABLE DATA_FILE\n"
         "       tavrine-table --support TABLE (--support-coefficient R | --block-variance V |\n"
         "                     --variogram MODEL --block DX,DY[,DZ]) -o BLOCK_TABLE\n"
         "Try 'tavrine-table --help' for more information.\n";
}

// Covers the columns, the format and the table options only; file names and block options are not
// written. Optional settings appear just when they are set, while classes, quantiles, min-class
// and trim are always written with the values now in options.
std::string describe_options(const CommandLine& command) {
  const TableMakerOptions& options = command.options;
  auto written = [](const ColumnRef& column) {
    return column.number > 0 ? std::to_string(column.number) : column.name;
  };
  std::string text = "--columns ";
  for (std::size_t k = 0; k < command.columns.variables.size(); ++k) {
    if (k > 0) text += ',';
    text += written(command.columns.variables[k]);
  }
  if (command.columns.weight) text += " --weight " + written(*command.columns.weight);
  if (command.format) {
    text += *command.format == DataFormat::geoeas ? " --format geoeas" : " --format csv";
  }
  text += " --classes " + std::to_string(options.classes);
  text += " --quantiles " + std::to_string(options.quantiles);
  text += " --min-class " + std::to_string(options.min_class);
  text += " --trim " + shortest(options.trim_low) + "," + shortest(options.trim_high);
  if (options.tails) {
    text += " --tails " + shortest(options.tails->first) + "," + shortest(options.tails->second);
  }
  // Both ends share one loop, the lower one first, and an end without a model is skipped.
  for (const auto& [name, model] :
       {std::pair{" --lower-tail ", options.lower_tail}, {" --upper-tail ", options.upper_tail}}) {
    if (!model) continue;
    text += name;
    // The text has the form tail_model reads, so a line is written without OMEGA, which tail_model
    // would refuse there. A power tail with bound 0 and omega 2.5 gives "--lower-tail
    // power,0,2.5".
    if (model->shape == TailModel::Shape::linear) {
      text += "linear," + shortest(model->bound);
    } else {
      text += (model->shape == TailModel::Shape::power ? "power," : "hyperbolic,") +
              shortest(model->bound) + "," + shortest(model->omega);
    }
  }
  return text;
}

}  // namespace tavrine::table_maker
