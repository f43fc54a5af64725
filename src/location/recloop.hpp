#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/local_distribution.hpp"
#include "location/block_kriging.hpp"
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

// How far the record loop has come, for a progress display.
struct LoopProgress {
  std::uint64_t written = 0;   // locations written
  std::uint64_t rejected = 0;  // of them, rejected (-999.0 throughout)
  std::uint64_t bytes_read = 0;   // of variable 1's estimation file
  std::uint64_t bytes_total = 0;  // its size, 0 when not known
};

struct LoopOptions {
  int threads = 1;  // 1 or more
  IntegrationMode integration = IntegrationMode::density;
  // Cut-offs and percentiles every location also gets (none when null).
  const integration::DistributionRequest* distribution = nullptr;
  // Columns (from 1) of variable 1's data lines written, as they stand, in
  // front of the results of every output line.
  std::vector<std::int32_t> kept_columns;
  // Variable 1's block kriging converted, when set (block support).
  const BlockKrigingConversion* block_kriging = nullptr;
  // Whether coordinate columns of the same name must agree from file to
  // file (see coordinate_check.hpp).
  bool check_coordinates = true;
  // Called from the thread that writes, now and then and once at the end.
  std::function<void(const LoopProgress&)> progress;
  // Called with each warning ("est2.dat: warning: ..."), from the thread
  // that reads and writes.
  std::function<void(const std::string&)> warning;
};

// Announces the loop, then reads, back-transforms and writes every location
// in input order until an estimation file ends; then closes the output file
// and the estimation files, variable 1 first. Faults propagate as
// FaultMessage or ErrorReport with the files still open.
void RECLOOP(std::int32_t variable_count, const DiscretisationCounts& counts,
             const TransformTable& table, text::Console& console, RecordLoopFiles& files,
             const LoopOptions& options = {});

}  // namespace tavrine
