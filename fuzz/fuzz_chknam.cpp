// Name cleaning and the file name of a name field, over arbitrary lines.
// Input: 2 bytes giving the length CHKNAM looks at (-8 .. 512), then lines,
// each read into a 512-character field as a name line of the parameter
// file is. CHKNAM may only blank a tail of the first `length` characters:
// no character moves, none beyond `length` changes, nothing but blanks is
// introduced; what it leaves holds no pair of blanks followed by more text,
// no "-fi" and no "\fi"; a second cleaning changes nothing. The note that
// explains a cut is one line, and it is empty only when the cleaned name
// names the same file as the line as written. The warning is one line too,
// and there exactly when a rule cut more than a remark.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "run/chknam.hpp"
#include "run/name_cut.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/name_field.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

bool has_marker_fi(const text::NameField& field, std::int32_t length, char marker) {
  for (std::int32_t i = 0; i + 2 < length; ++i) {
    if (field[i] == marker && field[i + 1] == 'f' && field[i + 2] == 'i') return true;
  }
  return false;
}

// Whether a pair of blanks is followed by anything but blanks.
bool text_after_two_blanks(const text::NameField& field, std::int32_t length) {
  for (std::int32_t i = 0; i + 1 < length; ++i) {
    if (field[i] == ' ' && field[i + 1] == ' ') {
      return std::any_of(field.begin() + i, field.begin() + length,
                         [](char c) { return c != ' '; });
    }
  }
  return false;
}

bool needs_cleaning(const text::NameField& field, std::int32_t length) {
  for (std::int32_t i = 0; i + 1 < length; ++i) {
    if (field[i] == ' ' && field[i + 1] == ' ') return true;
  }
  return has_marker_fi(field, length, '-') || has_marker_fi(field, length, '\\');
}

void check_cleaning(const text::NameField& before, std::int32_t length) {
  text::NameField after = before;
  CHKNAM(after.data(), length);
  const std::int32_t looked_at = std::max(length, 0);

  require(std::equal(before.begin() + looked_at, before.end(), after.begin() + looked_at),
          "CHKNAM changed a character beyond its length");
  const auto first_change =
      std::mismatch(before.begin(), before.begin() + looked_at, after.begin()).second;
  require(std::all_of(first_change, after.begin() + looked_at, [](char c) { return c == ' '; }),
          "CHKNAM did more than blank a tail");
  // Every cut keeps the blank, hyphen or backslash that starts it.
  require(looked_at == 0 || after[0] == before[0], "CHKNAM blanked the first character");
  require(!text_after_two_blanks(after, length), "text left after two blanks");
  require(!has_marker_fi(after, length, '-'), "-fi left");
  require(!has_marker_fi(after, length, '\\'), "\\fi left");
  if (!needs_cleaning(before, length)) require(after == before, "a clean name changed");

  text::NameField again = after;
  CHKNAM(again.data(), length);
  require(again == after, "a second cleaning changed the name");
}

// The file name: the first 256 characters without leading or trailing
// blanks, taken by a plain loop.
void check_file_name(const text::NameField& field) {
  std::size_t first = 0;
  std::size_t last = 256;
  while (first < last && field[first] == ' ') ++first;
  while (last > first && field[last - 1] == ' ') --last;
  const std::string expected(field.data() + first, last - first);
  require(text::file_name_of(field) == expected, "file name");
}

void check_cut_note(const text::NameField& line) {
  const std::string note = name_cut_note(line);
  require(std::none_of(note.begin(), note.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
          "the note is more than one line");
  text::NameField cleaned = line;
  CHKNAM(cleaned.data(), static_cast<std::int32_t>(cleaned.size()));
  if (note.empty()) {
    require(text::file_name_of(cleaned) == text::file_name_of(line), "a cut without a note");
  }
  // The warning: one line; none without a note; one for every cut beyond a
  // remark, which leaves a name other than the line's up to two blanks.
  const std::string warning = name_cut_warning(line, "the output file name", true);
  require(std::none_of(warning.begin(), warning.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
          "the warning is more than one line");
  require(note.empty() <= warning.empty(), "a warning without a note");
  text::NameField remark_cut = line;
  internal::cut_at_two_blanks(remark_cut.data(), static_cast<std::int32_t>(remark_cut.size()));
  const bool cut_beyond_remark = std::string_view(cleaned.data(), cleaned.size()) !=
                                 std::string_view(remark_cut.data(), remark_cut.size()) ||
                                 remark_cut.end() != std::find_if(remark_cut.begin() + 256,
                                                                  remark_cut.end(),
                                                                  [](char c) { return c != ' '; });
  require(warning.empty() != cut_beyond_remark, "a warning that does not match the cut");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t length = ((data[0] << 8) | data[1]) % 521 - 8;
  text::LineReader reader(fuzzing::as_text(data + 2, size - 2));
  text::NameField field;
  while (text::read_text_field(reader, field) == text::ReadStatus::ok) {
    check_cleaning(field, length);
    check_cut_note(field);
    CHKNAM(field.data(), static_cast<std::int32_t>(field.size()));
    check_file_name(field);
  }
  return 0;
}
