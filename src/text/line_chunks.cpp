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

namespace {

// The set bits of a word by adding them up in ever wider fields: the build
// does not assume the processor's own count, and a library call per window
// costs more than this.
std::size_t bit_count(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);
}

// How far the lines of a chunk have been scanned, across reads.
struct ChunkScan {
  std::size_t scanned = 0;     // bytes looked at
  std::size_t line_begin = 0;  // of the line not yet ended: just past the last line feed
  std::size_t lines = 0;       // line feeds met
  std::size_t data_lines = 0;  // lines not blank, when they are counted
};

// Scans the chunk's bytes from scan.scanned on; true once it holds `most`
// lines as `limit` counts them, scan.line_begin then just past the last
// one's line feed.
bool scan_lines(std::string_view chunk, std::size_t most, ChunkLimit limit, ChunkScan& scan) {
  const char* const bytes = chunk.data();
  const auto line_ends = [&](const char* feed) {
    ++scan.lines;
    if (limit == ChunkLimit::data_lines &&
        !is_blank_line(internal::without_carriage_return(bytes + scan.line_begin, feed))) {
      ++scan.data_lines;
    }
    scan.line_begin = static_cast<std::size_t>(feed + 1 - bytes);
    return (limit == ChunkLimit::lines ? scan.lines : scan.data_lines) == most;
  };
  const char* at = bytes + scan.scanned;
  const char* const end = bytes + chunk.size();
  for (; end - at >= 64; at += 64) {
    std::uint64_t feeds = internal::line_feed_bits(at);
    // Counting lines alone, a window that stays short of the limit is
    // counted whole, without a branch per line.
    if (limit == ChunkLimit::lines) {
      const std::size_t found = bit_count(feeds);
      if (scan.lines + found < most) {
        scan.lines += found;
        if (feeds != 0) {
          scan.line_begin = static_cast<std::size_t>(at + 64 - std::countl_zero(feeds) - bytes);
        }
        continue;
      }
    }
    for (; feeds != 0; feeds &= feeds - 1) {
      if (line_ends(at + std::countr_zero(feeds))) return true;
    }
  }
  for (; at != end; ++at) {
    if (*at == '\n' && line_ends(at)) return true;
  }
  scan.scanned = chunk.size();
  return false;
}

}  // namespace

LineChunkReader::LineChunkReader(LineReader& reader, int fd)
    : fd_(fd),
      ahead_(reader.unread()),
      at_end_(reader.reads_ended()),
      error_(reader.error()),
      next_line_(reader.line_number() + 1),
      bytes_read_(reader.bytes_read()) {}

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

LineStatus LineChunkReader::next(LineChunk& chunk, std::size_t most, ChunkLimit limit) {
  chunk.clear();
  chunk.set_first_line(next_line_);
  ChunkScan scan;
  // The bytes read ahead come first, only as many as the chunk takes: a
  // large read ahead (the header reader's) is not carried from chunk to
  // chunk.
  bool full = scan_lines(ahead_, most, limit, scan);
  const std::size_t taken = full ? scan.line_begin : ahead_.size();
  chunk.append(ahead_.substr(0, taken));
  ahead_.remove_prefix(taken);
  while (!full) {
    if (at_end_) {
      // At the end of the file its last line needs no line feed; after a
      // failed read, the line it cut short is not handed out.
      if (error_ != 0) {
        chunk.cut(scan.line_begin, pending_);
        pending_.clear();
        ahead_ = {};
      } else if (!is_blank_line(internal::without_carriage_return(
                     chunk.data() + scan.line_begin, chunk.data() + chunk.size()))) {
        ++scan.data_lines;
      }
      break;
    }
    const std::size_t expected = (most - std::min(most, scan.lines)) * bytes_per_line_;
    read_more(chunk, std::clamp(expected + expected / 8, kLeastRead, kMostRead));
    full = scan_lines(chunk.view(), most, limit, scan);
    // All read ahead was taken: what this read brought past the chunk is
    // the next read ahead.
    if (full) {
      chunk.cut(scan.line_begin, pending_);
      ahead_ = pending_.view();
    }
  }
  data_lines_ = scan.data_lines;
  if (chunk.size() == 0) return error_ == 0 ? LineStatus::end_of_file : LineStatus::failed;
  if (scan.lines != 0) bytes_per_line_ = std::max<std::size_t>(chunk.size() / scan.lines, 1);
  next_line_ += static_cast<std::int64_t>(scan.lines);
  bytes_read_ += chunk.size();
  return LineStatus::line;
}

}  // namespace tavrine::text
