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

// The whole text of a field without leading and trailing blanks, past its
// 256th character too.
std::string whole_text_of(const text::NameField& field) {
  const std::string_view text(field.data(), field.size());
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(without_trailing_blanks(text.substr(first)));
}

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

enum class Rule { two_blanks, hyphen_fi, backslash_fi, length };

// One rule that removed text from a name line, with the name the rule
// found before it cut.
struct Cut {
  Rule rule;
  std::int32_t at;  // the first position blanked (from 0)
  std::string name_before;
};

// The rules of CHKNAM one after the other, then the 256 characters of a
// name: every one that removed text, and the field they leave.
std::vector<Cut> cuts_of(const text::NameField& line, text::NameField& field) {
  const std::int32_t length = static_cast<std::int32_t>(line.size());
  field = line;
  std::vector<Cut> cuts;
  const std::int32_t blanks = internal::cut_at_two_blanks(field.data(), length);
  if (removes_text(line, blanks)) cuts.push_back({Rule::two_blanks, blanks, name_of(line)});
  for (const auto& [rule, marker] : {std::pair{Rule::hyphen_fi, '-'}, {Rule::backslash_fi, '\\'}}) {
    const text::NameField before = field;
    const std::int32_t at = internal::cut_after_marker_fi(field.data(), length, marker);
    if (removes_text(before, at)) cuts.push_back({rule, at, name_of(before)});
  }
  if (removes_text(field, kNameLength)) cuts.push_back({Rule::length, kNameLength, {}});
  return cuts;
}

std::string note_part(const Cut& cut) {
  switch (cut.rule) {
    case Rule::two_blanks:
      return cut.at == 1 ? "begins with two blanks, which end the name before it starts"
                         : "ends the name at its first two blanks, since what follows two blanks "
                           "is a remark; a name cannot hold two blanks in a row";
    case Rule::hyphen_fi:
      return "is cut after the '-' of '-fi', since a '-' followed by 'fi' ends a name; rename "
             "the file, e.g. " +
             text::quoted_name(without_hyphen_fi(cut.name_before));
    case Rule::backslash_fi:
      return "is cut after the '\\' of '\\fi', since a '\\' followed by 'fi' ends a name; write "
             "'/' between folders: " +
             text::quoted_name(with_slashes(cut.name_before));
    case Rule::length:
      return "counts only up to its 256th character";
  }
  return {};
}

// Why the rule changed the name and how to keep it whole, for the warning.
std::string warning_part(const Cut& cut, bool written_file) {
  switch (cut.rule) {
    case Rule::two_blanks:
      return {};
    case Rule::hyphen_fi: {
      const std::string whole = text::quoted_name(without_hyphen_fi(cut.name_before));
      return "a '-' followed by 'fi' ends a name; to keep it whole, " +
             (written_file ? "write " + whole + " instead"
                           : "rename the file (or link it: ln -s " +
                                 text::quoted_name(cut.name_before) + " " + whole +
                                 ") and write " + whole);
    }
    case Rule::backslash_fi:
      return "a '\\' followed by 'fi' ends a name; to keep it whole, write '/' between folders: " +
             text::quoted_name(with_slashes(cut.name_before));
    case Rule::length:
      return "only the first 256 characters of a name line count; to keep it whole, give a "
             "shorter name (relative to the folder of the run, or through a symbolic link)";
  }
  return {};
}

}  // namespace

// A tab is no blank to the name rule: "est1.dat<tab>cu" names a file of
// that whole text. What to write instead: the remark behind two blanks.
std::string tab_part(const std::string& name) {
  const std::size_t tab = name.find('\t');
  if (tab == std::string::npos) return {};
  const std::size_t after = name.find_first_not_of(" \t", tab);
  const std::string remark = after == std::string::npos ? "" : "  " + name.substr(after);
  return "holds a tab, which is part of a name: only two blanks set a remark off; write " +
         text::quoted_name(name.substr(0, tab) + remark);
}

std::string name_cut_note(const text::NameField& line) {
  text::NameField field;
  const std::vector<Cut> cuts = cuts_of(line, field);
  const std::string tab = tab_part(name_of(field));
  if (cuts.empty() && tab.empty()) return {};
  std::string note = "the name line " +
                     text::quoted_name(without_trailing_blanks(std::string_view(line.data(), line.size())));
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    note += k == 0 ? " " : "; and it ";
    note += note_part(cuts[k]);
  }
  if (!tab.empty()) note += (cuts.empty() ? " " : "; and it ") + tab;
  return note;
}

std::string name_cut_warning(const text::NameField& line, const std::string& role,
                             bool written_file) {
  text::NameField field;
  const std::vector<Cut> cuts = cuts_of(line, field);
  std::string reasons;
  for (const Cut& cut : cuts) {
    const std::string part = warning_part(cut, written_file);
    if (part.empty()) continue;
    reasons += reasons.empty() ? part : "; and " + part;
  }
  if (reasons.empty()) return {};
  text::NameField remark_cut = line;
  internal::cut_at_two_blanks(remark_cut.data(), static_cast<std::int32_t>(remark_cut.size()));
  return role + " " + text::quoted_name(whole_text_of(remark_cut)) + " is cut to " +
         text::quoted_name(name_of(field)) + ": " + reasons;
}

}  // namespace tavrine
