#pragma once
// The columns of variable 1's estimation file that --keep-columns writes in
// front of the results.
#include <cstdint>
#include <string>
#include <vector>

#include "location/estimation_files.hpp"

namespace tavrine {

struct KeptColumns {
  std::vector<std::int32_t> columns;  // from 1
  std::vector<std::string> names;     // for the output file's header
};

// The columns `given` (numbers from 1, or names of the file's column-name
// lines without the blanks around them) of `file`, each with its name: its
// name line, or "column N" when the header has none for it. Throws
// ErrorReport for a name the header does not have, listing those it has.
KeptColumns resolve_kept_columns(const std::vector<std::string>& given, const EstimationFile& file);

}  // namespace tavrine
