#pragma once
// Free-format reading: values separated by blanks, tabs, commas or line ends.
//
// A read of n values starts at the next unread line and goes on to further
// lines (passing over empty ones) until it has n values; whatever follows
// the last value on its line is never read. Two commas with only blanks or
// tabs between them, or a comma that opens the read, give a null value,
// which leaves its destination unchanged. r*v stands for r copies of v, and
// r* for r null values. A slash ends the read at once, leaving the
// destinations not yet filled unchanged.
#include <cstdint>
#include <span>
#include <string_view>

#include "text/line_reader.hpp"
#include "text/simple_number.hpp"

namespace tavrine::text {

enum class ReadStatus {
  ok,
  end_of_file,  // the data ended before the read had all its values
  bad_value,    // a value is not a number of the destination's kind
  failed,       // the file could not be read (LineReader::error())
};

// Reads destinations.size() integers; a read of none consumes one line.
ReadStatus read_integers(LineReader& reader, std::span<std::int32_t> destinations);

// Reads destinations.size() floats; a read of none consumes one line.
ReadStatus read_floats(LineReader& reader, std::span<float> destinations);

// read_floats when its first line, `first_line`, has already been taken
// from `reader` (it must be the view reader.next() gave last): for a
// reader that looks at a line itself before it hands it over.
ReadStatus read_floats_from(LineReader& reader, std::string_view first_line,
                            std::span<float> destinations);

// Consumes one line, whatever it holds.
ReadStatus skip_line(LineReader& reader);

// Reads the next line into a text field as wide as `field`: its first
// field.size() characters as they stand, padded with blanks.
ReadStatus read_text_field(LineReader& reader, std::span<char> field);

enum class RecordStatus {
  ok,
  end_of_file,  // no data line left
  short_line,   // the line ended, or a slash came, before `count` items
  bad_value,
  failed,
  null_value,  // only from parse_record_columns: a wanted column holds a null
};

// Reads one data line: passes over lines of blanks and tabs, then takes the
// first `count` items of the next line, all from that line alone. Each
// number goes to values[i] and sets filled[i]; a null value leaves
// filled[i] false. Both spans hold at least `count` entries.
RecordStatus read_record(LineReader& reader, int count, std::span<float> values,
                         std::span<bool> filled);

// A line of blanks and tabs only: read_record passes over it. (A data
// line's first character mostly settles it: a plain loop, inlined.)
inline bool is_blank_line(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// What went wrong on a data line, for the user.
struct RecordFault {
  int item = 0;  // the item (from 1) where reading stopped
};

// read_record on one line already found (not a blank one): its first
// `count` items. On a fault other than end_of_file, `fault` says where.
RecordStatus parse_record_line(std::string_view line, int count, std::span<float> values,
                               std::span<bool> filled, RecordFault& fault);

// The estimate and the variance of a data line already found (not a blank
// one), in one pass that converts only those two columns (counted from 1,
// both at least 1; they may be the same column). The items before and
// between them are checked exactly as parse_record_line checks them, and
// the items after the last wanted one are never read.
//
// Gives what parse_record_line(line, max(columns), ...) followed by the
// test that both wanted columns were filled gives: short_line and
// bad_value as it reports them, with the same fault.item; null_value when
// it succeeds but a wanted column got a null, with fault.item the first
// such column; and on ok the same two values, with fault.item the last
// wanted column. `estimate` and `variance` change only on ok.
RecordStatus parse_record_columns(std::string_view line, int estimate_column, int variance_column,
                                  float& estimate, float& variance, RecordFault& fault);

namespace internal {

// One item of a free-format line.
struct Item {
  enum class Kind { value, null, slash, end_of_line, bad } kind;
  std::string_view token;  // the value of a `value` item
};

// Walks the items of one line after another, expanding repeat forms. The
// common items are found inline: this is the inner loop of every data line.
class ItemScanner {
 public:
  // Starts on a new line; the comma state carries over from the line before
  // because a line end counts as a blank.
  void start_line(std::string_view line) {
    line_ = line;
    pos_ = 0;
  }

  // Goes on from `pos` of a line whose items before it were read elsewhere,
  // `comma_closes_item` telling whether the last of them was a value.
  void resume(std::string_view line, std::size_t pos, bool comma_closes_item) {
    line_ = line;
    pos_ = pos;
    comma_closes_item_ = comma_closes_item;
  }
  std::size_t position() const { return pos_; }
  bool comma_closes_item() const { return comma_closes_item_; }
  // Whether a repeat form still has copies to give.
  bool repeating() const { return repeats_left_ > 0; }

  // Passes over blanks and tabs; true when nothing else is left on the line.
  bool at_end_of_line() {
    skip_blanks();
    return pos_ == line_.size() && repeats_left_ == 0;
  }

  // The common item, a short number ended by a blank, a tab or the line's
  // end, found and converted in one pass. False, with no item taken, for
  // any other item: next() then reads it.
  bool next_simple_value(float& out) {
    if (repeats_left_ > 0) return false;
    skip_blanks();
    const char* const end = line_.data() + line_.size();
    float value = 0.0f;
    const char* const stop = scan_simple_float(line_.data() + pos_, end, value);
    if (stop == nullptr || (stop != end && *stop != ' ' && *stop != '\t')) return false;
    out = value;
    pos_ = static_cast<std::size_t>(stop - line_.data());
    comma_closes_item_ = true;
    return true;
  }

  Item next() {
    if (repeats_left_ > 0) {
      --repeats_left_;
      return repeated_;
    }
    for (;;) {
      skip_blanks();
      if (pos_ == line_.size()) return {Item::Kind::end_of_line, {}};
      const char c = line_[pos_];
      if (c == '/') {
        ++pos_;
        return {Item::Kind::slash, {}};
      }
      if (c != ',') return take_token();
      ++pos_;
      if (comma_closes_item_) {
        comma_closes_item_ = false;  // the separator of the item before
        continue;
      }
      return {Item::Kind::null, {}};
    }
  }

 private:
  void skip_blanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }

  // A value, or a repeat form r*v / r*.
  Item take_token() {
    const std::size_t begin = pos_;
    std::size_t star = std::string_view::npos;
    for (; pos_ < line_.size(); ++pos_) {
      const char c = line_[pos_];
      if (c == ' ' || c == '\t' || c == ',' || c == '/') break;
      if (c == '*' && star == std::string_view::npos) star = pos_ - begin;
    }
    const std::string_view token = line_.substr(begin, pos_ - begin);
    comma_closes_item_ = true;
    if (star == std::string_view::npos) return {Item::Kind::value, token};
    return take_repeat(token, star);
  }
  Item take_repeat(std::string_view token, std::size_t star);

  std::string_view line_;
  std::size_t pos_ = 0;
  bool comma_closes_item_ = false;  // a comma now separates, not a null
  std::int64_t repeats_left_ = 0;
  Item repeated_{Item::Kind::null, {}};
};

}  // namespace internal
}  // namespace tavrine::text
