#pragma once
// The command line: options first, then the parameter file's name.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "integration/local_distribution.hpp"
#include "location/location.hpp"

namespace tavrine {

enum class BlockInput { none, gaussian, kriging };

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  // The first argument after the options, taken as the parameter file's
  // name (empty or blank-led, it counts as none and the run asks).
  std::optional<std::string> parameter_file;
  // -j / --threads; none when not given.
  std::optional<int> threads;
  // --weights or --integration, the later of them when both are given.
  IntegrationMode integration = IntegrationMode::density;
  // --cutoffs (each in the order given) and --percentiles.
  integration::DistributionRequest distribution;
  // Per list of cut-offs, the variable's name as given ("cu:0.5"), to be
  // looked up among the table's names (its `variable` is 0 until then);
  // empty for a list given on a number.
  std::vector<std::string> cutoff_names;
  // --keep-columns: columns of variable 1's estimation file, each a number
  // (from 1) or a column name, written in front of the results.
  std::vector<std::string> keep_columns;
  // --block-gaussian or --block-kriging: what the estimation files hold
  // for a block table's variable 1.
  BlockInput block_input = BlockInput::none;
  // --no-coordinate-check: estimation files whose coordinate columns differ
  // are read all the same.
  bool check_coordinates = true;
  // What is wrong, for a usage error ("unknown option '-x'").
  std::string error;
};

// Reads the arguments after the program's name. Options come before the
// parameter file's name: -h/--help, -V/--version, -j N/-jN/--threads N/
// --threads=N, --weights density|equal, --integration density|equal|exact
// (each also as --name=value), --cutoffs [K:]c1,c2,... (repeatable),
// --percentiles p1,p2,..., --keep-columns LIST, --no-coordinate-check; "--" ends them.
// Any other argument that begins with '-' before the name, and any
// argument after the name that begins with '-' (an option out of place),
// is a usage error; other arguments after the name are ignored. The first
// --help or --version met decides the action at once.
CommandLine parse_command_line(std::span<const char* const> arguments);

// A thread count as -j or TAVRINE_THREADS give it: a whole number from 1
// to kMaxThreads, nothing else around it.
inline constexpr int kMaxThreads = 1024;
std::optional<int> parse_thread_count(std::string_view text);

// The text of --help (standard output) and the short usage of a usage error
// (standard error, after the line that says what was wrong).
std::string help_text();
std::string usage_text();

}  // namespace tavrine
