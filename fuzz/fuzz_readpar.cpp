// READPAR on arbitrary parameter-file bytes. It must end in a filled
// RunParameters, the fault " error in parameter file ", or an error report
// about reading the file; a filled record holds only what the later phases
// can use.
#include <string_view>

#include "fuzz_support.hpp"
#include "run/readpar.hpp"
#include "text/run_failure.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

void check_parameters(const RunParameters& parameters) {
  require(parameters.variable_count <= kMaxVariables, "variable count above 10");
  for (std::int32_t i = 0; i < parameters.variable_count; ++i) {
    const EstimationInput& input = parameters.estimation[i];
    require(input.estimate_column >= 1 && input.estimate_column <= 512, "estimate column");
    require(input.variance_column >= 1 && input.variance_column <= 512, "variance column");
  }
  const std::int32_t d = parameters.discretization;
  require(d >= 1, "discretization below 1");
  require(parameters.counts.n1 == d && parameters.counts.n2 == d, "discretisation counts");
  require(parameters.counts.n3 == (parameters.variable_count == 3 ? d : 1), "third count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::ScratchFile file("readpar");
  file.write(fuzzing::as_text(data, size));
  text::Console& console = fuzzing::null_console();
  RunParameters parameters;
  try {
    READPAR(file.path(), console, parameters);
    check_parameters(parameters);
  } catch (const text::FaultMessage& fault) {
    require(fault.console_text == " error in parameter file ", "unexpected fault message");
  } catch (const text::ErrorReport& report) {
    require(std::string_view(report.text).starts_with("cannot read '"), "unexpected report");
  }
  require(console.flush(), "console");
  return 0;
}
