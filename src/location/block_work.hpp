#pragma once
// The work on one block of records, which any thread may do: each data line
// parsed, every location back-transformed, every output line formatted.
#include <cstdint>
#include <vector>

#include "location/block_kriging.hpp"
#include "location/coordinate_check.hpp"
#include "location/estimation_files.hpp"
#include "location/location.hpp"
#include "location/location_engine.hpp"
#include "location/location_tally.hpp"
#include "location/record_block.hpp"

namespace tavrine {

// What every block of a run shares: per variable, its file's name and the
// columns wanted from its lines.
struct BlockContext {
  struct FileColumns {
    std::string name;
    std::int32_t estimate_column;
    std::int32_t variance_column;
  };
  std::vector<FileColumns> files;
  std::int32_t variable_count = 0;
  // Columns of variable 1's lines written in front of each output line.
  std::vector<std::int32_t> kept_columns;
  // Variable 1's block kriging (estimate and variance of the normal scores'
  // block average) turned into the block Gaussian value's, when set.
  const BlockKrigingConversion* block_kriging = nullptr;
  // How far the density grid reaches, for the tally of the records.
  GridReach reach;
  // Coordinate columns whose values must agree from file to file, and
  // per later file whose pairs sit in the same columns on both sides, the
  // last of them (see coordinate_prefixes).
  std::vector<CoordinatePair> coordinates;
  std::vector<CoordinatePrefix> coordinate_prefixes;

  BlockContext(const EstimationFiles& estimation, std::int32_t variables,
               std::vector<std::int32_t> kept = {});
};

// One thread's means of working on blocks.
class BlockWorker {
 public:
  BlockWorker(const BlockContext& context, const LocationEngine& engine);

  // Parses, back-transforms and formats the block's records in order, up to
  // the first that stops the run (a faulty line, the stop of LOCTRANS), then
  // turns the block's ending into what stops the run there, if anything.
  void work(RecordBlock& block);

 private:
  bool parse_record(const RecordBlock& block, std::size_t record, std::size_t files,
                    Location& location, std::exception_ptr& stop) const;
  char* write_kept_columns(std::string_view line, char* at) const;
  bool check_kept_columns(const RecordBlock& block, std::size_t record,
                          std::exception_ptr& stop) const;
  bool check_coordinates(const RecordBlock& block, std::size_t record,
                         std::exception_ptr& stop) const;
  std::exception_ptr with_detail(std::exception_ptr stop, const RecordBlock& block,
                                 std::size_t record) const;

  const BlockContext& context_;
  LocationEngine::Worker engine_;
  std::vector<Location> locations_;
  std::vector<float> further_;  // the local distributions' columns, location after location
  std::vector<float> line_values_;  // the values of the block's lines, line after line
  std::vector<char> fields_;        // their G14.8 fields
};

}  // namespace tavrine
