#pragma once
// Looking at the items of a free-format line for a message: how many there
// are, and the text of one of them.
#include <cstdint>
#include <string_view>

namespace tavrine::text {

struct LineItems {
  std::int64_t count = 0;  // values and nulls, repeat forms counted out
  bool slash = false;      // a slash ended the line's items
};

// The items of one line, counted up to `most` at most (a repeat count can
// stand for more items than are worth counting).
LineItems count_items(std::string_view line, std::int64_t most);

// How many of the first `most` items of a line are numbers (null values,
// words and the like are not).
std::int64_t count_numbers(std::string_view line, std::int64_t most);

// The text of item `index` (from 1) as written on the line (the value of a
// repeat form), or an empty view when there is no such value item.
std::string_view item_text(std::string_view line, std::int64_t index);

}  // namespace tavrine::text
