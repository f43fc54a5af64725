#pragma once
// Console lines with a carriage-control first position.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrine::text {

// Writes console lines to a descriptor through a buffer. Every line has a
// carriage-control first character: on an interactive terminal it is not
// shown, in a file or a pipe the line is written whole. Write failures are
// remembered and reported by flush().
class Console {
 public:
  Console(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}

  // Writes a line whose first character is its carriage-control position.
  void line(std::string_view text);
  // Writes a line exactly as given, whatever the console is.
  void plain_line(std::string_view text);

  // Writes out what is pending; false (with errno set) when a write failed.
  bool flush();

 private:
  void append(std::string_view text);

  int fd_;
  bool terminal_;
  std::string pending_;
  int error_ = 0;
};

// Lays out one free-format console line: a text item as it stands (the
// first item of the line gets a blank in front of it), an integer in 12
// characters, a float in 16, with no separator between items.
class FreeFormatLine {
 public:
  FreeFormatLine& text(std::string_view item);
  FreeFormatLine& integer(std::int32_t value);
  FreeFormatLine& real(float value);
  // A line with no item holds one blank.
  std::string_view view();

 private:
  std::string line_;
};

}  // namespace tavrine::text
