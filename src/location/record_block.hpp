#pragma once
// A run of consecutive records, as read from the estimation files, on its
// way to being parsed, back-transformed and written.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "location/location_tally.hpp"
#include "text/line_chunks.hpp"

namespace tavrine {

struct RecordBlock {
  // One estimation file's data lines in the block, one per record, plus one
  // for an unfinished last record when this file was read before the one
  // that ended.
  struct Lines {
    struct Span {
      std::size_t begin;
      std::size_t end;
    };
    text::LineChunk text;             // the lines' bytes
    std::vector<Span> spans;          // line i is text[spans[i].begin, spans[i].end)
    std::vector<std::uint64_t> numbers;  // each line's number in its file
    // Whether `text` is a chunk of the file as read, line ends and blank
    // lines included, whose data lines are still to be listed.
    bool unlisted = false;

    std::size_t count() const { return numbers.size(); }
    std::string_view line(std::size_t i) const {
      return {text.data() + spans[i].begin, spans[i].end - spans[i].begin};
    }
    void add(std::string_view line, std::uint64_t number);
    // Lists the chunk's data lines (the lines not blank).
    void list_data_lines();
    void clear();
  };

  // How the reading of this block stopped: after `records` complete
  // records, or at record `records` in file `ending_file` (from 0), whose
  // data ended or could not be read.
  enum class Ending { none, end_of_data, read_failure };

  std::size_t records = 0;
  bool records_from_lines = false;  // `records` is known once the lines are listed
  std::vector<Lines> files;
  Ending ending = Ending::none;
  std::size_t ending_file = 0;
  int read_error = 0;
  std::uint64_t bytes_read = 0;  // of variable 1's file, once this block was read

  // Filled by the work on the block: the output lines of the first
  // `written` records, how many of them were rejected, and what stopped the
  // run at record `written`, if anything did.
  std::vector<char> output;
  std::size_t output_size = 0;
  std::size_t written = 0;
  std::uint64_t rejected = 0;
  LocationTally tally;  // of the records written
  std::exception_ptr stop;

  // Lists the data lines of every file's chunk; a single file's block then
  // has a record per data line.
  void list_chunk_lines() {
    for (Lines& lines : files) {
      if (lines.unlisted) lines.list_data_lines();
    }
    if (records_from_lines) records = files[0].count();
    records_from_lines = false;
  }

  void clear(std::size_t file_count) {
    files.resize(file_count);
    for (Lines& lines : files) lines.clear();
    records = 0;
    records_from_lines = false;
    ending = Ending::none;
    ending_file = 0;
    read_error = 0;
    output_size = 0;
    written = 0;
    rejected = 0;
    tally = LocationTally{};
    stop = nullptr;
  }
};

}  // namespace tavrine
