/*
 * Records where each data line of a block lies in its text, either as single lines are added or
 * from a whole chunk at once.
 */
#include "location/record_block.hpp"

#include "text/free_format.hpp"

namespace tavrine {

void RecordBlock::Lines::add(std::string_view line, std::uint64_t number) {
  const std::size_t begin = text.size();
  text.append(line);
  spans.push_back({begin, text.size()});
  numbers.push_back(number);
}

void RecordBlock::Lines::list_data_lines() {
  const char* const start = text.data();
  auto number = static_cast<std::uint64_t>(text.first_line());
  text::for_each_line(text.view(), [&](std::string_view line) {
    if (!text::is_blank_line(line)) {
      const auto begin = static_cast<std::size_t>(line.data() - start);
      spans.push_back({begin, begin + line.size()});
      numbers.push_back(number);
    }
    // Blank lines are counted too, so that the numbers recorded stay those of the file.
    ++number;
    return true;
  });
  unlisted = false;
}

void RecordBlock::Lines::clear() {
  text.clear();
  spans.clear();
  numbers.clear();
  unlisted = false;
}

}  // namespace tavrine
