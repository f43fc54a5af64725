/*
 * Settles which parameter file to open and checks that it exists. The name travels in one
 * blank-padded field: the argument fills it, the prompt refills it if its first character is
 * blank, and the default overwrites its start if it still is. Alongside, a phrase records how the
 * name came about, used only when the file is missing.
 */
#include "run/parameter_file_name.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/name_field.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

// Characters of a name field that name a file.
constexpr std::size_t kNameLength = 256;

// The name field from the first argument, cut or padded to 512 characters.
text::NameField name_from_argument(const std::optional<std::string>& argument) {
  text::NameField field = text::blank_name_field();
  if (argument) {
    const std::size_t length = std::min(argument->size(), field.size());
    std::copy_n(argument->begin(), length, field.begin());
  }
  return field;
}

void ask_for_name(text::Console& console, text::NameField& field) {
  console.line(text::FreeFormatLine().text("Which parameter file do you want to use?").view());
  // The prompt must be out before the read blocks.
  if (!console.flush()) throw text::write_failure("standard output", errno);
  text::LineReader input(STDIN_FILENO, 4096);
  const text::ReadStatus status = text::read_text_field(input, field);
  // End of input is an error, unlike an empty line, which selects the default.
  if (status == text::ReadStatus::end_of_file) {
    throw text::ErrorReport{
        "cannot read the parameter file name from standard input: end of input"};
  }
  if (status != text::ReadStatus::ok) {
    throw text::ErrorReport{"cannot read the parameter file name from standard input: " +
                            std::string(std::strerror(input.error()))};
  }
}

bool blank(const text::NameField& field) {
  return std::all_of(field.begin(), field.end(), [](char c) { return c == ' '; });
}

// The detail for a parameter file that does not exist: its name, and how
// the name came about when the user did not type it as it stands.
std::string missing_parameter_file(const std::string& name, std::string_view how) {
  std::string detail = "no parameter file " + text::quoted_name(name);
  if (!how.empty()) detail.append(" (").append(how).append(")");
  return detail;
}

}  // namespace

// `name` is set on both outcomes, `detail` only when false is returned.
bool find_parameter_file(const std::optional<std::string>& argument, text::Console& console,
                         std::string& name, std::string& detail) {
  text::NameField field = name_from_argument(argument);
  std::string how;
  // True for no argument, an empty one and one that begins with a blank.
  if (field[0] == ' ') {
    ask_for_name(console, field);
    if (blank(field)) {
      how = "the default name, taken for the empty answer at the prompt";
    } else if (field[0] == ' ') {
      how =
          "an answer that begins with a blank counts as none: the default name was written "
          "over its first 20 characters";
    }
  } else if (argument && argument->size() > kNameLength &&
             argument->find_first_not_of(' ', kNameLength) != std::string::npos) {
    // Blanks alone past character 256 lose nothing, so they give no note.
    how = "only the first 256 characters of a name count";
  }
  if (field[0] == ' ') {
    // Exactly 20 characters, blanks included. Whatever the answer holds from its 21st on stays: a
    // blank followed by a to z leaves "tuvwxyz" behind the default name and its blanks, and that
    // whole text is the name tried.
    constexpr std::string_view kDefault = "tavrine.par         ";
    std::copy(kDefault.begin(), kDefault.end(), field.begin());
  }
  name = text::file_name_of(field);
  if (text::file_exists(name)) return true;
  console.line(text::FreeFormatLine().text("ERROR - the parameter file does not exist,").view());
  console.line(text::FreeFormatLine().text("        check for the file and try again  ").view());
  console.line(text::FreeFormatLine().view());
  detail = missing_parameter_file(name, how);
  return false;
}

}  // namespace tavrine
