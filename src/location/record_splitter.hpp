#pragma once
// Cuts the estimation files into blocks of records: one data line of every
// file per record, in variable order, passing over blank lines, exactly as
// reading location by location would meet them. A single file is cut into
// chunks of whole lines instead, whose data lines the work on the block
// lists: the reading thread then only reads and counts line feeds.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "location/estimation_files.hpp"
#include "location/record_block.hpp"

namespace tavrine {

class RecordSplitter {
 public:
  explicit RecordSplitter(EstimationFiles& files);

  // Reads up to `most` records into `block` (cleared first); stops early
  // where a file's data end or a read fails, noting it in the block. A
  // single file's block is a chunk of up to `most` lines, blank ones
  // included, to be listed (RecordBlock::list_chunk_lines) before its
  // records are counted.
  void fill(RecordBlock& block, std::size_t most);

  // After the data ended in file `ended`: the first other file that still
  // has a data line (those read before it in the last record had one), or
  // -1 when none has.
  int file_with_more_data(std::size_t ended, const RecordBlock& last);

  // Warnings met while reading (a first data line with fewer values than its
  // header announced names); taken by the caller.
  std::vector<std::string> take_warnings();

 private:
  enum class Next { line, end, failed };
  Next next_data_line(std::size_t file, std::string_view& line);
  void fill_chunk(RecordBlock& block, std::size_t most);
  void check_first_line(std::size_t file, std::string_view line, std::int64_t number);

  EstimationFiles& files_;
  std::optional<text::LineChunkReader> chunks_;  // for a single file
  std::vector<bool> first_line_seen_;
  std::vector<std::string> warnings_;
};

}  // namespace tavrine
