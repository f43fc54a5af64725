/*
 * Each function walks one free-format line with its own ItemScanner until a limit, the line's end
 * or a slash stops it, keeping nothing between calls.
 */
#include "text/item_count.hpp"

#include "text/free_format.hpp"
#include "text/number_parse.hpp"

namespace tavrine::text {

LineItems count_items(std::string_view line, std::int64_t most) {
  internal::ItemScanner scanner;
  scanner.start_line(line);
  LineItems items;
  // Tested before fetching, so a slash right after the last counted item goes unseen: `1 2 /` with
  // most 2 leaves slash false.
  while (items.count < most) {
    const internal::Item item = scanner.next();
    if (item.kind == internal::Item::Kind::end_of_line) break;
    if (item.kind == internal::Item::Kind::slash) {
      items.slash = true;
      break;
    }
    ++items.count;
  }
  return items;
}

std::int64_t count_numbers(std::string_view line, std::int64_t most) {
  internal::ItemScanner scanner;
  scanner.start_line(line);
  std::int64_t numbers = 0;
  float ignored = 0.0f;
  // Nulls and words use up `most` too, though they add nothing.
  for (std::int64_t k = 0; k < most; ++k) {
    const internal::Item item = scanner.next();
    if (item.kind == internal::Item::Kind::end_of_line ||
        item.kind == internal::Item::Kind::slash) {
      break;
    }
    numbers += item.kind == internal::Item::Kind::value && parse_float(item.token, ignored);
  }
  return numbers;
}

std::string_view item_text(std::string_view line, std::int64_t index) {
  internal::ItemScanner scanner;
  scanner.start_line(line);
  // No index below 1 ever matches; the walk then ends in an empty view.
  for (std::int64_t k = 1;; ++k) {
    const internal::Item item = scanner.next();
    if (item.kind == internal::Item::Kind::end_of_line ||
        item.kind == internal::Item::Kind::slash) {
      return {};
    }
    if (k == index) return item.token;
  }
}

}  // namespace tavrine::text
