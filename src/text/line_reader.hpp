#pragma once
// Line-by-line reading of a text file or of bytes in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tavrine::text {

enum class LineStatus { line, end_of_file, failed };

namespace internal {

// A line's text from its first byte to its line feed (or the end of the
// file): a carriage return right before it is not part of the line.
inline std::string_view without_carriage_return(const char* begin, const char* end) {
  if (end != begin && end[-1] == '\r') --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace internal

// Hands out the lines of a file one at a time. A line ends at a line feed;
// a carriage return right before the line feed (or right before the end of
// the file) is not part of it; a last line without a line feed is still a
// line; lines may be of any length. The view given by next() stays valid
// until the following call.
class LineReader {
 public:
  // Reads the bytes in memory (they must outlive the reader).
  explicit LineReader(std::string_view bytes);
  // Reads an open descriptor, which the reader does not own or close.
  explicit LineReader(int fd, std::size_t buffer_size = 256 * 1024);

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or the end of the data, or a failed read (see error()).
  LineStatus next(std::string_view& line);

  // The system error number of the read that failed.
  int error() const { return error_; }

  // How many lines next() has handed out: the number (from 1) of the last
  // one, 0 before the first. For messages that say where a fault is.
  std::int64_t line_number() const { return line_number_; }
  // The last line handed out; valid until the following call of next().
  std::string_view last_line() const { return last_line_; }
  // How many bytes the lines handed out took, line ends included.
  std::uint64_t bytes_read() const { return bytes_read_; }

  // For whoever reads the descriptor on from here: the bytes read from it
  // but not handed out as lines, and whether its reads have ended (at its
  // end, or failed: see error()).
  std::string_view unread() const { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }
  bool reads_ended() const { return at_end_; }

  // For whoever reads whole lines straight from unread(): hands them out
  // as next() would have, the first `bytes` of unread() (ending right
  // after a line feed), `lines` lines of which `last` was the last.
  void take_lines(std::size_t bytes, std::int64_t lines, std::string_view last) {
    pos_ += bytes;
    bytes_read_ += bytes;
    line_number_ += lines;
    last_line_ = last;
  }

 private:
  bool refill();
  LineStatus handed_out(std::string_view line);

  int fd_ = -1;
  // Not zero-filled: only the bytes read into it are ever looked at.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  const char* pos_ = nullptr;  // first unread byte
  const char* end_ = nullptr;  // end of the bytes read so far
  bool at_end_ = false;        // nothing more can come in
  int error_ = 0;
  std::int64_t line_number_ = 0;
  std::string_view last_line_;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace tavrine::text
