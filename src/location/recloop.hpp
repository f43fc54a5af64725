#pragma once
#include <cstdint>
#include <memory>

#include "location/estimation_files.hpp"
#include "location/location.hpp"
#include "table/transform_table.hpp"
#include "text/console.hpp"
#include "text/file_access.hpp"

namespace tavrine {

// What the record loop works with; the files are closed by the loop at the
// normal end of the data.
struct RecordLoopFiles {
  EstimationFiles estimation;
  std::unique_ptr<text::OutputFile> output;
};

// Announces the loop, then reads, back-transforms and writes every location
// in input order until an estimation file ends; then closes the output file
// and the estimation files, variable 1 first. Faults propagate as
// FaultMessage or ErrorReport with the files still open.
void RECLOOP(std::int32_t variable_count, const DiscretisationCounts& counts,
             const TransformTable& table, text::Console& console, RecordLoopFiles& files);

}  // namespace tavrine
