#include "text/free_format.hpp"

#include <algorithm>
#include <cstring>

#include "text/number_parse.hpp"
#include "text/plain_line.hpp"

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

// The common loop of every multi-line free-format read, from `line`, the
// first line of the read, already taken from `reader`; `store(i, token)`
// converts one value into destination i and says whether it could.
template <class Store>
ReadStatus read_items_from(LineReader& reader, std::string_view line, std::size_t count,
                           Store store) {
  if (count == 0) return ReadStatus::ok;
  LineStatus got = LineStatus::line;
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

template <class Store>
ReadStatus read_items(LineReader& reader, std::size_t count, Store store) {
  std::string_view line;
  const LineStatus got = reader.next(line);
  if (got != LineStatus::line) return status_of(got);
  return read_items_from(reader, line, count, store);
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

ReadStatus read_floats_from(LineReader& reader, std::string_view first_line,
                            std::span<float> destinations) {
  return internal::read_items_from(
      reader, first_line, destinations.size(),
      [&](std::size_t i, std::string_view t) { return parse_float(t, destinations[i]); });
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

namespace {

// Where the reading of a data line's columns stands: the items before `p`
// are read, and the last of them was a value when a comma now closes it.
struct ColumnCursor {
  const char* p;
  const char* end;
  bool comma_closes_item;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether a number scanned up to `stop` is a whole item: the item that the
// general reading would take ends at a blank, a tab, a comma or a slash.
bool ends_item(const char* stop, const char* end) {
  if (stop == nullptr) return false;
  if (stop == end) return true;
  const char c = *stop;
  return is_blank(c) || c == ',' || c == '/';
}

// The common item, a short number, in one pass: passes over blanks, tabs
// and the comma that closes the item before, as the general reading does,
// then converts the number (`value` not null) or only checks it. False
// when the item is not such a number; the general reading then goes on
// from where this one stopped.
bool plain_item(ColumnCursor& at, float* value) {
  const char* p = at.p;
  const char* const end = at.end;
  while (p != end && is_blank(*p)) ++p;
  if (at.comma_closes_item && p != end && *p == ',') {
    at.comma_closes_item = false;
    ++p;
    while (p != end && is_blank(*p)) ++p;
  }
  at.p = p;
  const char* const stop = value != nullptr ? internal::scan_float_via_double(p, end, *value)
                                            : internal::check_simple_float(p, end);
  if (!ends_item(stop, end)) return false;
  at.p = stop;
  at.comma_closes_item = true;
  return true;
}

// What one item of a data line gave.
enum class ItemOutcome { number, null, stop };

// Any other item, read and converted (into `value`) exactly as
// parse_record_line reads it.
ItemOutcome general_item(internal::ItemScanner& scanner, float& value, RecordStatus& status) {
  const internal::Item item = scanner.next();
  switch (item.kind) {
    case internal::Item::Kind::value:
      if (parse_float(item.token, value)) return ItemOutcome::number;
      status = RecordStatus::bad_value;
      return ItemOutcome::stop;
    case internal::Item::Kind::null:
      return ItemOutcome::null;
    case internal::Item::Kind::bad:
      status = RecordStatus::bad_value;
      return ItemOutcome::stop;
    case internal::Item::Kind::slash:
    case internal::Item::Kind::end_of_line:
      break;
  }
  status = RecordStatus::short_line;
  return ItemOutcome::stop;
}

}  // namespace

RecordStatus parse_record_columns(std::string_view line, int estimate_column, int variance_column,
                                  float& estimate, float& variance, RecordFault& fault) {
  const int last = std::max(estimate_column, variance_column);
  if (internal::read_plain_columns(line, estimate_column, variance_column, estimate, variance)) {
    fault.item = last;
    return RecordStatus::ok;
  }
  ColumnCursor at{line.data(), line.data() + line.size(), false};
  // Holds the reading only while a repeat form has copies to give.
  internal::ItemScanner scanner;
  bool in_scanner = false;
  RecordStatus status = RecordStatus::ok;
  float wanted[2] = {0.0f, 0.0f};
  bool filled[2] = {false, false};
  for (int column = 1; column <= last; ++column) {
    const bool is_estimate = column == estimate_column;
    const bool is_variance = column == variance_column;
    float value = 0.0f;
    ItemOutcome outcome = ItemOutcome::number;
    if (in_scanner || !plain_item(at, is_estimate || is_variance ? &value : nullptr)) {
      if (!in_scanner) {
        scanner.resume(line, static_cast<std::size_t>(at.p - line.data()), at.comma_closes_item);
      }
      outcome = general_item(scanner, value, status);
      in_scanner = scanner.repeating();
      at.p = line.data() + scanner.position();
      at.comma_closes_item = scanner.comma_closes_item();
    }
    if (outcome == ItemOutcome::stop) {
      fault.item = column;
      return status;
    }
    const bool number = outcome == ItemOutcome::number;
    if (is_estimate) {
      wanted[0] = value;
      filled[0] = number;
    }
    if (is_variance) {
      wanted[1] = value;
      filled[1] = number;
    }
  }
  if (!filled[0] || !filled[1]) {
    // The first wanted column, in the order of the line, that holds a null.
    const int first = std::min(estimate_column, variance_column);
    const bool first_is_null = !filled[first == estimate_column ? 0 : 1];
    fault.item = first_is_null ? first : last;
    return RecordStatus::null_value;
  }
  fault.item = last;
  estimate = wanted[0];
  variance = wanted[1];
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
