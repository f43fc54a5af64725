#include "location/record_splitter.hpp"

#include "text/free_format.hpp"
#include "text/line_chunks.hpp"
#include "text/item_count.hpp"

namespace tavrine {

RecordSplitter::RecordSplitter(EstimationFiles& files)
    : files_(files), first_line_seen_(files.size(), false) {
  if (files.size() == 1) chunks_.emplace(files[0]->reader, files[0]->file.fd());
}

RecordSplitter::Next RecordSplitter::next_data_line(std::size_t file, std::string_view& line) {
  text::LineReader& reader = files_[file]->reader;
  for (;;) {
    switch (reader.next(line)) {
      case text::LineStatus::end_of_file:
        return Next::end;
      case text::LineStatus::failed:
        return Next::failed;
      case text::LineStatus::line:
        if (!text::is_blank_line(line)) return Next::line;
    }
  }
}

// A header that announces more column names than the file has pushes data
// lines into the names: the first line left then has fewer values than the
// names announced.
void RecordSplitter::check_first_line(std::size_t file, std::string_view line,
                                      std::int64_t number) {
  first_line_seen_[file] = true;
  const EstimationFile& input = *files_[file];
  // A file that looks like a CSV file has had its own warning.
  if (input.header_names <= 0 || !input.csv_sign.empty()) return;
  const text::LineItems items = text::count_items(line, input.header_names);
  if (items.count >= input.header_names) return;
  warnings_.push_back("warning: " + input.file.name() + ":" +
                      std::to_string(number) + ": the first data line has " + std::to_string(items.count) +
                      (items.count == 1 ? " value" : " values") + ", but the header announces " +
                      std::to_string(input.header_names) +
                      " column names: is the header's count right?");
}

void RecordSplitter::fill_chunk(RecordBlock& block, std::size_t most) {
  RecordBlock::Lines& lines = block.files[0];
  const text::LineStatus got = chunks_->next(lines.text, most);
  block.bytes_read = chunks_->bytes_read();
  if (got != text::LineStatus::line) {
    block.ending = got == text::LineStatus::end_of_file ? RecordBlock::Ending::end_of_data
                                                        : RecordBlock::Ending::read_failure;
    block.read_error = chunks_->error();
    return;
  }
  lines.unlisted = true;
  if (first_line_seen_[0]) return;
  std::int64_t number = lines.text.first_line();
  text::for_each_line(lines.text.view(), [&](std::string_view line) {
    if (!text::is_blank_line(line)) check_first_line(0, line, number);
    ++number;
    return !first_line_seen_[0];
  });
}

void RecordSplitter::fill(RecordBlock& block, std::size_t most) {
  block.clear(files_.size());
  if (chunks_) {
    fill_chunk(block, most);
    return;
  }
  for (; block.records < most; ++block.records) {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      std::string_view line;
      const Next got = next_data_line(k, line);
      if (got != Next::line) {
        block.ending =
            got == Next::end ? RecordBlock::Ending::end_of_data : RecordBlock::Ending::read_failure;
        block.ending_file = k;
        block.read_error = files_[k]->reader.error();
        block.bytes_read = files_[0]->reader.bytes_read();
        return;
      }
      const std::int64_t number = files_[k]->reader.line_number();
      if (!first_line_seen_[k]) check_first_line(k, line, number);
      block.files[k].add(line, static_cast<std::uint64_t>(number));
    }
  }
  block.bytes_read = files_[0]->reader.bytes_read();
}

int RecordSplitter::file_with_more_data(std::size_t ended, const RecordBlock& last) {
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (k == ended) continue;
    if (k < ended && last.files[k].count() > last.records) return static_cast<int>(k);
    std::string_view line;
    if (k > ended && next_data_line(k, line) == Next::line) return static_cast<int>(k);
  }
  return -1;
}

std::vector<std::string> RecordSplitter::take_warnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

}  // namespace tavrine
