// read_geoeas: a GEO-EAS file read line by line with the program's own
// reader and free-format rules.
#include "tavrine/geoeas.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>

#include "text/free_format.hpp"
#include "text/line_reader.hpp"

namespace tavrine {
namespace {

// Closes the descriptor however reading ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

class Reader {
 public:
  explicit Reader(const std::string& path)
      : path_(path), descriptor_{::open(path.c_str(), O_RDONLY | O_CLOEXEC)} {
    if (descriptor_.fd < 0) {
      const int error = errno;
      if (error == ENOENT) throw Error("no file '" + path + "'");
      throw Error("cannot open '" + path + "': " + std::strerror(error));
    }
    lines_ = std::make_unique<text::LineReader>(descriptor_.fd);
  }

  // The next line; false at the end of the file.
  bool next(std::string_view& line) {
    switch (lines_->next(line)) {
      case text::LineStatus::line:
        ++line_number_;
        return true;
      case text::LineStatus::end_of_file:
        return false;
      case text::LineStatus::failed:
        break;
    }
    throw Error("cannot read '" + path_ + "': " + std::strerror(lines_->error()));
  }

  std::string_view required_line(const char* what) {
    std::string_view line;
    if (!next(line)) fail(std::string("the file ends before ") + what);
    return line;
  }

  // The column count: the first value of the next line that holds one, read
  // as the program reads a whole number (free format; 3.9 is 3).
  std::int32_t count() {
    for (;;) {
      const std::string_view line = required_line("the column count");
      text::LineReader one_line(line);
      std::int32_t count = 0;
      switch (text::read_integers(one_line, std::span(&count, 1))) {
        case text::ReadStatus::ok:
          if (count < 1) fail("the column count must be 1 or more, not " + std::to_string(count));
          return count;
        case text::ReadStatus::end_of_file:
          continue;  // an empty line: the read goes on to the next one
        default:
          fail("the column count is not a whole number");
      }
    }
  }

  // Every data line, lines of blanks passed over; a value left empty
  // between two commas is NaN.
  void data(int count, std::vector<float>& values) {
    std::vector<float> row(static_cast<std::size_t>(count));
    std::unique_ptr<bool[]> filled(new bool[static_cast<std::size_t>(count)]);
    std::string_view line;
    while (next(line)) {
      if (text::is_blank_line(line)) continue;
      std::fill(row.begin(), row.end(), std::numeric_limits<float>::quiet_NaN());
      text::RecordFault fault;
      const auto status = text::parse_record_line(
          line, count, row, std::span(filled.get(), static_cast<std::size_t>(count)), fault);
      if (status == text::RecordStatus::short_line)
        fail(std::to_string(count) + " values wanted, the line has " +
             std::to_string(fault.item - 1));
      if (status != text::RecordStatus::ok)
        fail("value " + std::to_string(fault.item) + " is not a number");
      values.insert(values.end(), row.begin(), row.end());
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw Error(path_ + ":" + std::to_string(line_number_) + ": " + what);
  }

 private:
  std::string path_;
  Descriptor descriptor_;
  std::unique_ptr<text::LineReader> lines_;
  int line_number_ = 0;
};

}  // namespace

GeoEasFile read_geoeas(const std::string& path) {
  Reader reader(path);
  GeoEasFile file;
  file.title = trimmed(reader.required_line("the title"));
  const std::int32_t count = reader.count();
  for (std::int32_t k = 0; k < count; ++k)
    file.names.push_back(trimmed(reader.required_line("the column names")));
  reader.data(count, file.values);
  return file;
}

}  // namespace tavrine
