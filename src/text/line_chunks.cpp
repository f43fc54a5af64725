#include "text/line_chunks.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace tavrine::text {

namespace {

// Reads are sized for about one chunk, so that little is read past its end
// and carried over; a very long line is read this much at a time.
constexpr std::size_t kLeastRead = 4096;
constexpr std::size_t kMostRead = std::size_t{1} << 20;

}  // namespace

void LineChunk::append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  size_ += bytes.size();
}

char* LineChunk::room(std::size_t more) {
  if (capacity_ - size_ < more) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + more);
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (size_ != 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void LineChunk::cut(std::size_t from, LineChunk& rest) {
  rest.clear();
  rest.append(view().substr(from));
  size_ = from;
}

const char* past_line_feeds(const char* begin, const char* end, std::size_t most,
                            std::size_t& count) {
  const char* at = begin;
  if (count >= most) return at;
  // 64 bytes at a time, their line feeds counted.
  for (; end - at >= 64; at += 64) {
    std::uint64_t feeds = internal::line_feed_bits(at);
    const auto found = static_cast<std::size_t>(std::popcount(feeds));
    if (count + found < most) {
      count += found;
      continue;
    }
    for (std::size_t k = most - count; k > 1; --k) feeds &= feeds - 1;
    count = most;
    return at + std::countr_zero(feeds) + 1;
  }
  for (; at != end; ++at) {
    if (*at == '\n' && ++count == most) return at + 1;
  }
  return end;
}

LineChunkReader::LineChunkReader(LineReader& reader, int fd)
    : fd_(fd),
      at_end_(reader.reads_ended()),
      error_(reader.error()),
      next_line_(reader.line_number() + 1),
      bytes_read_(reader.bytes_read()) {
  pending_.append(reader.unread());
}

bool LineChunkReader::read_more(LineChunk& chunk, std::size_t wanted) {
  char* const at = chunk.room(wanted);
  for (;;) {
    const ssize_t got = ::read(fd_, at, wanted);
    if (got > 0) {
      chunk.grow_by(static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    at_end_ = true;
    if (got < 0) error_ = errno;
    return false;
  }
}

LineStatus LineChunkReader::next(LineChunk& chunk, std::size_t most) {
  chunk.clear();
  chunk.append(pending_.view());
  pending_.clear();
  chunk.set_first_line(next_line_);
  std::size_t lines = 0;
  for (std::size_t scanned = 0;;) {
    const char* const begin = chunk.data();
    const char* const past =
        past_line_feeds(begin + scanned, begin + chunk.size(), most, lines);
    if (lines == most) {
      chunk.cut(static_cast<std::size_t>(past - begin), pending_);
      break;
    }
    scanned = chunk.size();
    if (at_end_) {
      // At the end of the file its last line needs no line feed; after a
      // failed read, the line it cut short is not handed out.
      const std::string_view held = chunk.view();
      const std::size_t last_feed = held.rfind('\n');
      if (error_ != 0) chunk.cut(last_feed == std::string_view::npos ? 0 : last_feed + 1, pending_);
      pending_.clear();
      break;
    }
    const std::size_t expected = (most - lines) * bytes_per_line_;
    read_more(chunk, std::clamp(expected + expected / 8, kLeastRead, kMostRead));
  }
  if (chunk.size() == 0) return error_ == 0 ? LineStatus::end_of_file : LineStatus::failed;
  if (lines != 0) bytes_per_line_ = std::max<std::size_t>(chunk.size() / lines, 1);
  next_line_ += static_cast<std::int64_t>(lines);
  bytes_read_ += chunk.size();
  return LineStatus::line;
}

}  // namespace tavrine::text
