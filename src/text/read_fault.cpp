#include "text/read_fault.hpp"

#include "text/run_failure.hpp"

namespace tavrine::text {

namespace {

constexpr std::size_t kQuotedLineWidth = 60;

std::string quoted_line(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "''";
  text.remove_prefix(first);
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (text.size() <= kQuotedLineWidth) return quoted_name(text);
  return quoted_name(text.substr(0, kQuotedLineWidth)) + "...";
}

}  // namespace

std::string plain_name(std::string_view file) {
  const std::string quoted = quoted_name(file);
  return quoted.substr(1, quoted.size() - 2);
}

std::string place(std::string_view file, std::int64_t line) {
  return plain_name(file) + ":" + std::to_string(line) + ": ";
}

std::string file_ends_before(std::string_view file, std::int64_t lines, std::string_view wanted) {
  std::string detail = plain_name(file);
  if (lines == 0) {
    detail += ": the file is empty; wanted ";
  } else {
    detail += ": the file ends after line " + std::to_string(lines) + "; wanted ";
  }
  return detail.append(wanted);
}

std::string not_a_number(std::string_view file, std::int64_t line, std::string_view wanted,
                         std::string_view line_text) {
  return place(file, line) + "wanted " + std::string(wanted) + ", found " + quoted_line(line_text);
}

std::string read_fault(ReadStatus status, std::string_view file, const LineReader& reader,
                       std::string_view wanted) {
  if (status == ReadStatus::end_of_file) {
    return file_ends_before(file, reader.line_number(), wanted);
  }
  return not_a_number(file, reader.line_number(), wanted, reader.last_line());
}

}  // namespace tavrine::text
