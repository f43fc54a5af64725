#include "location/record_splitter.hpp"

#include "text/free_format.hpp"
#include "text/item_count.hpp"

namespace tavrine {

namespace {

RecordBlock::Ending ending_of(const text::LineChunkReader& reader) {
  return reader.error() != 0 ? RecordBlock::Ending::read_failure
                             : RecordBlock::Ending::end_of_data;
}

}  // namespace

RecordSplitter::RecordSplitter(EstimationFiles& files)
    : files_(files), first_line_seen_(files.size(), false) {
  chunks_.reserve(files.size());
  for (const auto& input : files) chunks_.emplace_back(input->reader, input->file.fd());
}

// A header that announces more column names than the file has pushes data
// lines into the names: the first line left then has fewer values than the
// names announced.
void RecordSplitter::check_first_line(std::size_t file, std::string_view line,
                                      std::int64_t number) {
  first_line_seen_[file] = true;
  const EstimationFile& input = *files_[file];
  // A file that looks like a CSV file has had its own warning.
  if (input.header_names <= 0 || !input.csv_sign.empty() || input.csv) return;
  const text::LineItems items = text::count_items(line, input.header_names);
  if (items.count >= input.header_names) return;
  warnings_.push_back("warning: " + input.file.name() + ":" + std::to_string(number) +
                      ": the first data line has " + std::to_string(items.count) +
                      (items.count == 1 ? " value" : " values") + ", but the header announces " +
                      std::to_string(input.header_names) +
                      " column names: is the header's count right?");
}

// The first data line of every file that has it in the block, in variable
// order; a file whose data ended in the block's first record was not read
// past that, nor were the files after it.
void RecordSplitter::check_first_lines(const RecordBlock& block) {
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (block.records == 0 && block.ending != RecordBlock::Ending::none && k > block.ending_file) {
      return;
    }
    const RecordBlock::Lines& lines = block.files[k];
    if (first_line_seen_[k] || !lines.unlisted) continue;
    std::int64_t number = lines.text.first_line();
    text::for_each_line(lines.text.view(), [&](std::string_view line) {
      if (!text::is_blank_line(line)) check_first_line(k, line, number);
      ++number;
      return !first_line_seen_[k];
    });
  }
}

// One file: a chunk of lines, which the reading thread needs not look into
// beyond counting line feeds.
void RecordSplitter::fill_single(RecordBlock& block, std::size_t most) {
  text::LineChunkReader& reader = chunks_[0];
  RecordBlock::Lines& lines = block.files[0];
  lines.unlisted = reader.next(lines.text, most, text::ChunkLimit::lines) == text::LineStatus::line;
  block.records_from_lines = true;
  block.bytes_read = reader.bytes_read();
  if (!lines.unlisted) {
    block.ending = ending_of(reader);
    block.read_error = reader.error();
  }
}

// Several files: every file's chunk ends after `most` data lines, so that
// their records pair up, unless its data end or a read fails first; the
// first file with the fewest data lines ends the block there.
void RecordSplitter::fill(RecordBlock& block, std::size_t most) {
  block.clear(files_.size());
  if (files_.size() == 1) {
    fill_single(block, most);
  } else {
    block.records = most;
    for (std::size_t k = 0; k < files_.size(); ++k) {
      text::LineChunkReader& reader = chunks_[k];
      RecordBlock::Lines& lines = block.files[k];
      lines.unlisted = reader.next(lines.text, most, text::ChunkLimit::data_lines) ==
                       text::LineStatus::line;
      const std::size_t data_lines = lines.unlisted ? reader.data_lines() : 0;
      if (data_lines < block.records) {
        block.records = data_lines;
        block.ending = ending_of(reader);
        block.ending_file = k;
        block.read_error = reader.error();
      }
    }
    block.bytes_read = chunks_[0].bytes_read();
  }
  check_first_lines(block);
}

int RecordSplitter::file_with_more_data(std::size_t ended, const RecordBlock& last) {
  for (std::size_t k = 0; k < last.files.size(); ++k) {
    if (k != ended && last.files[k].count() > last.records) return static_cast<int>(k);
  }
  return -1;
}

std::vector<std::string> RecordSplitter::take_warnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

}  // namespace tavrine
