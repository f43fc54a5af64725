#pragma once
// Cuts the estimation files into blocks of records: one data line of every
// file per record, in variable order, passing over blank lines, exactly as
// reading location by location would meet them. The reading thread only
// reads each file's chunk of the block and counts its lines; the work on
// the block lists the data lines (RecordBlock::list_chunk_lines).
#include <cstddef>
#include <string>
#include <vector>

#include "location/estimation_files.hpp"
#include "location/record_block.hpp"
#include "text/line_chunks.hpp"

namespace tavrine {

class RecordSplitter {
 public:
  explicit RecordSplitter(EstimationFiles& files);

  // Reads up to `most` records into `block` (cleared first); stops early
  // where a file's data end or a read fails, noting it in the block. A
  // single file's block is a chunk of up to `most` lines, blank ones
  // included, whose records are counted once its lines are listed.
  void fill(RecordBlock& block, std::size_t most);

  // After the data ended in file `ended`: the first other file that still
  // has a data line (those read before it in the last record had one), or
  // -1 when none has. `last` is the last block, its lines listed.
  static int file_with_more_data(std::size_t ended, const RecordBlock& last);

  // Warnings met while reading (a first data line with fewer values than its
  // header announced names); taken by the caller.
  std::vector<std::string> take_warnings();

 private:
  void fill_single(RecordBlock& block, std::size_t most);
  void check_first_lines(const RecordBlock& block);
  void check_first_line(std::size_t file, std::string_view line, std::int64_t number);

  EstimationFiles& files_;
  std::vector<text::LineChunkReader> chunks_;  // one per file
  std::vector<bool> first_line_seen_;
  std::vector<std::string> warnings_;
};

}  // namespace tavrine
