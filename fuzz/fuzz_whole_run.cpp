// The record loop on arbitrary estimation-file bytes, with small valid
// tables. Input: 14 bytes, then the estimation file.
//   0       variable count (1 .. 3), table shape (0 .. 2) and the instruction
//           set of the vector routines (SSE2, AVX2, AVX-512, no wider than
//           the processor's): b % 3, b / 3 % 3, b / 9 % 3
//   1       discretization (1 .. 4) and point weights (density, equal):
//           b % 4 + 1, b / 4 % 2
//   2 - 13  estimate and variance column of variables 1 .. 3, 16 bits
//           each, big-endian, taken into 1 .. 512
// Every variable names the same file, each with its own reading position.
// The loop runs twice, through RECLOOP (the fast engine) and through READLOC,
// LOCTRANS and WRITLOC one location at a time; both must end the same way
// and leave byte-identical output files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "location/batch_accumulate.hpp"
#include "location/estimation_files.hpp"
#include "location/loctrans.hpp"
#include "location/output_file.hpp"
#include "location/recloop.hpp"
#include "table/readtab.hpp"
#include "text/run_failure.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

constexpr std::size_t kHeader = 14;
constexpr int kShapes = 3;

struct Shape {
  std::int32_t classes;
  std::int32_t quantiles;
  std::vector<float> limits[3];  // lists of variables 1, 2, 3
};

// One class; three classes with sorted, equal lists; four classes with
// unsorted lists whose ends differ (variable 1 then passes through).
const Shape kTableShapes[kShapes] = {
    {1, 2, {}},
    {3, 5, {{-0.5f, 0.5f}, {-0.5f, 0.5f}, {0.0f, 0.0f}}},
    {4, 3, {{0.3f, -1.0f, 1.0f}, {0.0f, 2.0f, -2.0f}, {1.0f, 2.0f, 3.0f}}},
};

std::string table_text(std::int32_t variables, const Shape& shape) {
  std::string text = "fuzz table\n-\n-\n" + std::to_string(variables) + "\n" +
                     std::to_string(shape.classes) + "\n" + std::to_string(shape.quantiles) + "\n";
  for (std::int32_t k = 0; k < variables; ++k) {
    for (std::int32_t c = 0; c + 1 < shape.classes; ++c)
      text += std::to_string(shape.limits[k][c]) + "\n";
  }
  std::int64_t rows = 0;
  for (std::int64_t k = 0, power = 1; k < variables; ++k, power *= shape.classes) rows += power;
  for (std::int64_t r = 1; r <= rows; ++r) {
    for (std::int32_t q = 0; q < shape.quantiles; ++q) text += std::to_string(10 * r + q) + "\n";
  }
  return text;
}

// The tables of every variable count and shape, loaded once through READTAB.
const TransformTable& table_for(std::int32_t variables, int shape) {
  static std::array<TransformTable, 3 * kShapes> tables = [] {
    std::array<TransformTable, 3 * kShapes> loaded;
    const fuzzing::ScratchFile file("table");
    for (std::int32_t v = 1; v <= 3; ++v) {
      for (int s = 0; s < kShapes; ++s) {
        file.write(table_text(v, kTableShapes[s]));
        text::FileIdentity identity;
        READTAB(v, file.path(), fuzzing::null_console(), loaded[(v - 1) * kShapes + s], identity);
      }
    }
    fuzzing::null_console().flush();
    return loaded;
  }();
  return tables[(variables - 1) * kShapes + shape];
}

struct RunSetup {
  std::int32_t variables;
  int shape;
  internal::InstructionSet instruction_set;
  PointWeights weights;
  DiscretisationCounts counts;
  std::array<EstimationInput, 3> inputs;
};

RunSetup setup_of(const std::uint8_t* data, const std::string& estimation_file) {
  RunSetup setup{};
  setup.variables = data[0] % 3 + 1;
  setup.shape = data[0] / 3 % kShapes;
  setup.instruction_set = std::min(static_cast<internal::InstructionSet>(data[0] / 9 % 3),
                                   internal::widest_instruction_set());
  setup.counts = discretisation_counts(setup.variables, data[1] % 4 + 1);
  setup.weights = data[1] / 4 % 2 == 0 ? PointWeights::density : PointWeights::equal;
  for (std::size_t k = 0; k < 3; ++k) {
    EstimationInput& input = setup.inputs[k];
    std::copy(estimation_file.begin(), estimation_file.end(), input.file.begin());
    input.estimate_column = ((data[2 + 4 * k] << 8) | data[3 + 4 * k]) % 512 + 1;
    input.variance_column = ((data[4 + 4 * k] << 8) | data[5 + 4 * k]) % 512 + 1;
  }
  return setup;
}

// How a loop ended: empty after the normal end, else the fault or report.
using Ending = std::string;

void close_all(RecordLoopFiles& files, std::optional<Ending>& ending) {
  try {
    if (files.output) files.output->close();
  } catch (const text::ErrorReport& report) {
    if (!ending) ending = "report: " + report.text;
  }
  files.output.reset();
  files.estimation.clear();
}

template <class Loop>
Ending run_loop(const RunSetup& setup, const std::string& output_name, Loop loop) {
  RecordLoopFiles files;
  std::optional<Ending> ending;
  try {
    OPENEST(std::span(setup.inputs.data(), static_cast<std::size_t>(setup.variables)),
            files.estimation);
    files.output = OPENOUT(output_name, setup.variables, {});
    loop(files);
  } catch (const text::FaultMessage& fault) {
    ending = "fault:" + std::string(fault.console_text);
  } catch (const text::ErrorReport& report) {
    ending = "report: " + report.text;
  }
  close_all(files, ending);
  return ending.value_or("");
}

bool allowed_ending(const Ending& ending) {
  return ending.empty() || ending == "fault: error in data file ";
}

// The record loop's integration for the grid's point weights.
IntegrationMode integration_of(PointWeights weights) {
  return weights == PointWeights::equal ? IntegrationMode::equal : IntegrationMode::density;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static const fuzzing::ScratchFile estimation("estimation");
  static const fuzzing::ScratchFile fast_output("fast-out");
  static const fuzzing::ScratchFile reference_output("reference-out");
  estimation.write(fuzzing::as_text(data + kHeader, size - kHeader));
  // A loop that stops before OPENOUT must not leave the last input's output.
  fast_output.write("");
  reference_output.write("");
  const RunSetup setup = setup_of(data, estimation.path());
  const TransformTable& table = table_for(setup.variables, setup.shape);
  text::Console& console = fuzzing::null_console();

  internal::use_instruction_set(setup.instruction_set);
  LoopOptions options;
  options.integration = integration_of(setup.weights);
  const Ending fast = run_loop(setup, fast_output.path(), [&](RecordLoopFiles& files) {
    RECLOOP(setup.variables, setup.counts, table, console, files, options);
  });
  // The same loop with worker threads must write the same bytes.
  static const fuzzing::ScratchFile threaded_output("threaded-out");
  threaded_output.write("");
  const Ending threaded = run_loop(setup, threaded_output.path(), [&](RecordLoopFiles& files) {
    LoopOptions options;
    options.integration = integration_of(setup.weights);
    options.threads = 3;
    RECLOOP(setup.variables, setup.counts, table, console, files, options);
  });
  const Ending reference = run_loop(setup, reference_output.path(), [&](RecordLoopFiles& files) {
    Location location;
    while (READLOC(files.estimation, location)) {
      LOCTRANS(setup.variables, setup.counts, table, location, setup.weights);
      WRITLOC(*files.output, setup.variables, location);
    }
  });
  require(console.flush(), "console");
  require(allowed_ending(fast), "unexpected ending of the record loop");
  require(fast == reference, "the two loops end differently");
  require(threaded == fast, "the loop ends differently with threads");
  require(fuzzing::read_file(threaded_output.path()) == fuzzing::read_file(fast_output.path()),
          "the loop writes a different output file with threads");
  require(fuzzing::read_file(fast_output.path()) == fuzzing::read_file(reference_output.path()),
          "the two loops write different output files");
  return 0;
}
