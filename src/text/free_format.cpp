#include "text/free_format.hpp"

#include <algorithm>
#include <cstring>

#include "text/number_parse.hpp"

namespace tavrine::text {
namespace internal {

// The repeat form r*v or r*, once the token is known to hold a star.
Item ItemScanner::take_repeat(std::string_view token, std::size_t star) {
  std::int32_t count = 0;
  const std::string_view count_text = token.substr(0, star);
  const bool unsigned_digits =
      !count_text.empty() && std::all_of(count_text.begin(), count_text.end(),
                                         [](char d) { return d >= '0' && d <= '9'; });
  if (!unsigned_digits || !parse_integer(count_text, count) || count < 1) {
    return {Item::Kind::bad, token};
  }
  const std::string_view value = token.substr(star + 1);
  repeated_ = value.empty() ? Item{Item::Kind::null, {}} : Item{Item::Kind::value, value};
  repeats_left_ = count - 1;
  return repeated_;
}

ReadStatus status_of(LineStatus s) {
  return s == LineStatus::end_of_file ? ReadStatus::end_of_file : ReadStatus::failed;
}

// The common loop of every multi-line free-format read; `store(i, token)`
// converts one value into destination i and says whether it could.
template <class Store>
ReadStatus read_items(LineReader& reader, std::size_t count, Store store) {
  std::string_view line;
  LineStatus got = reader.next(line);
  if (got != LineStatus::line) return status_of(got);
  if (count == 0) return ReadStatus::ok;
  ItemScanner scanner;
  scanner.start_line(line);
  std::size_t filled = 0;
  while (filled < count) {
    const Item item = scanner.next();
    switch (item.kind) {
      case Item::Kind::value:
        if (!store(filled, item.token)) return ReadStatus::bad_value;
        ++filled;
        break;
      case Item::Kind::null:
        ++filled;
        break;
      case Item::Kind::slash:
        return ReadStatus::ok;
      case Item::Kind::bad:
        return ReadStatus::bad_value;
      case Item::Kind::end_of_line:
        got = reader.next(line);
        if (got != LineStatus::line) return status_of(got);
        scanner.start_line(line);
        break;
    }
  }
  return ReadStatus::ok;
}

}  // namespace internal

ReadStatus read_integers(LineReader& reader, std::span<std::int32_t> destinations) {
  return internal::read_items(reader, destinations.size(), [&](std::size_t i, std::string_view t) {
    return parse_integer(t, destinations[i]);
  });
}

ReadStatus read_floats(LineReader& reader, std::span<float> destinations) {
  return internal::read_items(reader, destinations.size(), [&](std::size_t i, std::string_view t) {
    return parse_float(t, destinations[i]);
  });
}

ReadStatus skip_line(LineReader& reader) {
  return internal::read_items(reader, 0, [](std::size_t, std::string_view) { return true; });
}

ReadStatus read_text_field(LineReader& reader, std::span<char> field) {
  std::string_view line;
  const LineStatus got = reader.next(line);
  if (got != LineStatus::line) return internal::status_of(got);
  const std::size_t taken = std::min(line.size(), field.size());
  if (taken > 0) std::memcpy(field.data(), line.data(), taken);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(taken), field.end(), ' ');
  return ReadStatus::ok;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

RecordStatus parse_record_line(std::string_view line, int count, std::span<float> values,
                               std::span<bool> filled, RecordFault& fault) {
  internal::ItemScanner scanner;
  scanner.start_line(line);
  for (int i = 0; i < count; ++i) {
    fault.item = i + 1;
    if (scanner.next_simple_value(values[i])) {
      filled[i] = true;
      continue;
    }
    const internal::Item item = scanner.next();
    switch (item.kind) {
      case internal::Item::Kind::value:
        if (!parse_float(item.token, values[i])) return RecordStatus::bad_value;
        filled[i] = true;
        break;
      case internal::Item::Kind::null:
        filled[i] = false;
        break;
      case internal::Item::Kind::bad:
        return RecordStatus::bad_value;
      case internal::Item::Kind::slash:
      case internal::Item::Kind::end_of_line:
        return RecordStatus::short_line;
    }
  }
  return RecordStatus::ok;
}

RecordStatus read_record(LineReader& reader, int count, std::span<float> values,
                         std::span<bool> filled) {
  std::string_view line;
  // A line of blanks and tabs holds no item: pass it over.
  do {
    const LineStatus got = reader.next(line);
    if (got == LineStatus::end_of_file) return RecordStatus::end_of_file;
    if (got == LineStatus::failed) return RecordStatus::failed;
  } while (is_blank_line(line));
  RecordFault fault;
  return parse_record_line(line, count, values, filled, fault);
}

}  // namespace tavrine::text
