/*
 * Cuts lines as views out of a window from pos_ to end_ over the bytes read. When next() finds no
 * line feed there, refill() brings more and the search repeats. After a failed read, the whole
 * lines before it still come out first.
 */
#include "text/line_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrine::text {

// With at_end_ set from the start, next() never reaches refill(), which needs a descriptor.
LineReader::LineReader(std::string_view bytes)
    : pos_(bytes.data()), end_(bytes.data() + bytes.size()), at_end_(true) {}

// At least one byte, since refill() grows by doubling and zero would stay zero.
LineReader::LineReader(int fd, std::size_t buffer_size)
    : fd_(fd),
      buffer_(new char[std::max<std::size_t>(buffer_size, 1)]),
      capacity_(std::max<std::size_t>(buffer_size, 1)) {
  pos_ = end_ = buffer_.get();
}

LineStatus LineReader::handed_out(std::string_view line) {
  ++line_number_;
  last_line_ = line;
  return LineStatus::line;
}

LineStatus LineReader::next(std::string_view& line) {
  for (;;) {
    if (pos_ != end_) {
      const void* lf = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
      if (lf != nullptr) {
        const char* stop = static_cast<const char*>(lf);
        line = internal::without_carriage_return(pos_, stop);
        bytes_read_ += static_cast<std::uint64_t>(stop + 1 - pos_);
        pos_ = stop + 1;
        return handed_out(line);
      }
    }
    if (at_end_) {
      if (error_ != 0) return LineStatus::failed;
      if (pos_ == end_) return LineStatus::end_of_file;
      line = internal::without_carriage_return(pos_, end_);
      bytes_read_ += static_cast<std::uint64_t>(end_ - pos_);
      pos_ = end_;
      return handed_out(line);
    }
    // At a clean end the loop goes round again, to hand out a last line without a line feed.
    if (!refill() && error_ != 0) return LineStatus::failed;
  }
}

// Moves the unfinished line to the front of the buffer, grows the buffer when
// that line fills it, and reads more. Returns false at the end of the file or
// on a failed read.
bool LineReader::refill() {
  char* base = buffer_.get();
  const std::size_t kept = static_cast<std::size_t>(end_ - pos_);
  if (pos_ != base) std::memmove(base, pos_, kept);
  // With 4 bytes kept in a 4-byte buffer, capacity becomes 8; otherwise read() would be asked for
  // zero bytes and its 0 taken for the end of the file.
  if (kept == capacity_) {
    std::unique_ptr<char[]> larger(new char[2 * capacity_]);
    std::memcpy(larger.get(), base, kept);
    buffer_ = std::move(larger);
    capacity_ *= 2;
    base = buffer_.get();
  }
  pos_ = base;
  end_ = base + kept;
  for (;;) {
    const ssize_t got = ::read(fd_, base + kept, capacity_ - kept);
    if (got > 0) {
      end_ += got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    at_end_ = true;
    if (got < 0) error_ = errno;
    return false;
  }
}

}  // namespace tavrine::text
