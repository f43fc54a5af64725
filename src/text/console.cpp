/*
 * Collects console lines in one string and writes them out once it reaches 64 KiB or on flush().
 * Destruction writes nothing, so the last call must be flush(). FreeFormatLine builds the text of
 * one line item by item.
 */
#include "text/console.hpp"

#include <unistd.h>

#include <cerrno>

#include "text/number_format.hpp"

namespace tavrine::text {

void Console::append(std::string_view text) {
  pending_.append(text);
  pending_.push_back('\n');
  if (pending_.size() >= 64 * 1024) flush();
}

void Console::line(std::string_view text) {
  if (terminal_ && !text.empty()) text.remove_prefix(1);
  append(text);
}

void Console::plain_line(std::string_view text) { append(text); }

bool Console::flush() {
  std::size_t done = 0;
  // The first error stays in error_: later calls write nothing, drop the pending text and fail
  // with the same errno.
  while (error_ == 0 && done < pending_.size()) {
    const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote == 0) {
      // A write of 0 bytes sets no errno; without an error here the loop would not end.
      error_ = EIO;
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  pending_.clear();
  if (error_ != 0) errno = error_;
  return error_ == 0;
}

FreeFormatLine& FreeFormatLine::text(std::string_view item) {
  if (line_.empty()) line_.push_back(' ');
  line_.append(item);
  return *this;
}

FreeFormatLine& FreeFormatLine::integer(std::int32_t value) {
  char field[12];
  line_.append(field, format_console_integer(value, field));
  return *this;
}

FreeFormatLine& FreeFormatLine::real(float value) {
  char field[16];
  line_.append(field, format_console_float(value, field));
  return *this;
}

std::string_view FreeFormatLine::view() {
  if (line_.empty()) line_.push_back(' ');
  return line_;
}

}  // namespace tavrine::text
