#pragma once
// Text fields that hold a file name.
#include <array>
#include <string>
#include <string_view>

namespace tavrine::text {

// A name as read from a line: 512 characters, padded with blanks.
using NameField = std::array<char, 512>;

inline NameField blank_name_field() {
  NameField field;
  field.fill(' ');
  return field;
}

// The file a name field names: its first 256 characters without their
// leading and trailing blanks.
inline std::string file_name_of(const NameField& field) {
  std::string_view name(field.data(), 256);
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = name.find_last_not_of(' ');
  return std::string(name.substr(first, last - first + 1));
}

}  // namespace tavrine::text
