#include "run/name_cut.hpp"

#include <string_view>
#include <vector>

#include "run/chknam.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

constexpr std::int32_t kNameLength = 256;

std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Whether anything but blanks stands from `from` on: a cut that removed it.
bool removes_text(const text::NameField& field, std::int32_t from) {
  if (from < 0) return false;
  const std::string_view rest(field.data() + from, field.size() - static_cast<std::size_t>(from));
  return rest.find_first_not_of(' ') != std::string_view::npos;
}

// The name a field holds before the later rules cut it: its first 256
// characters without leading and trailing blanks.
std::string name_of(const text::NameField& field) { return text::file_name_of(field); }

// `name` with every "-fi" written "_fi": a name the rule leaves whole.
std::string without_hyphen_fi(std::string name) {
  for (std::size_t i = 0; i + 2 < name.size(); ++i) {
    if (name.compare(i, 3, "-fi") == 0) name[i] = '_';
  }
  return name;
}

// `name` with '/' for every '\'.
std::string with_slashes(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

}  // namespace

std::string name_cut_note(const text::NameField& line) {
  const std::int32_t length = static_cast<std::int32_t>(line.size());
  const std::string_view written =
      without_trailing_blanks(std::string_view(line.data(), line.size()));
  text::NameField field = line;
  std::vector<std::string> parts;

  const std::int32_t blanks = internal::cut_at_two_blanks(field.data(), length);
  if (removes_text(line, blanks)) {
    parts.push_back(blanks == 1 ? "begins with two blanks, which end the name before it starts"
                                : "ends the name at its first two blanks, since what follows "
                                  "two blanks is a remark; a name cannot hold two blanks in a "
                                  "row");
  }
  const text::NameField before_hyphen = field;
  const std::int32_t hyphen = internal::cut_after_marker_fi(field.data(), length, '-');
  if (removes_text(before_hyphen, hyphen)) {
    parts.push_back(
        "is cut after the '-' of '-fi', since a '-' followed by 'fi' ends a name; rename the "
        "file, e.g. " +
        text::quoted_name(without_hyphen_fi(name_of(before_hyphen))));
  }
  const text::NameField before_backslash = field;
  const std::int32_t backslash = internal::cut_after_marker_fi(field.data(), length, '\\');
  if (removes_text(before_backslash, backslash)) {
    parts.push_back(
        "is cut after the '\\' of '\\fi', since a '\\' followed by 'fi' ends a name; write "
        "'/' between folders: " +
        text::quoted_name(with_slashes(name_of(before_backslash))));
  }
  if (removes_text(field, kNameLength)) {
    parts.push_back("counts only up to its 256th character");
  }
  if (parts.empty()) return {};
  std::string note = "the name line " + text::quoted_name(written);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    note += k == 0 ? " " : "; and it ";
    note += parts[k];
  }
  return note;
}

}  // namespace tavrine
