#pragma once
#include <string>

#include "run/run_parameters.hpp"
#include "text/console.hpp"

namespace tavrine {

// Reads the parameter file `name`: any lines up to one whose first four
// characters are "STAR", then the variable count, per variable its
// estimation file and its two columns, the transformation file, the
// discretization and the output file. Echoes every parameter as it is read.
// Throws FaultMessage " error in parameter file " for a fault of the file's
// content (also a column outside 1 .. 512 or a discretization below 1), its
// detail naming the file, the line and what was wrong there; ErrorReport
// when the file cannot be opened or read, or ends before the output-file
// line. `parameters.name_lines` keeps every name line as it stood, for the
// messages about a name that the name rule cut.
void READPAR(const std::string& name, text::Console& console, RunParameters& parameters);

}  // namespace tavrine
