#pragma once
// A file read on in chunks of whole lines, for readers that find the lines
// of a chunk later, elsewhere (on another thread), rather than one at a time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/free_format.hpp"
#include "text/line_reader.hpp"

namespace tavrine::text {

// Bytes of a file as read, kept in a buffer that grows but is never cleared
// or zero-filled, so that one chunk after another reuses it.
class LineChunk {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  // The number (from 1) of the chunk's first line in its file.
  std::int64_t first_line() const { return first_line_; }

  void clear() { size_ = 0; }
  void append(std::string_view bytes);
  // Room for at least `more` bytes after the ones held.
  char* room(std::size_t more);
  void grow_by(std::size_t added) { size_ += added; }
  void set_first_line(std::int64_t number) { first_line_ = number; }
  // Gives the bytes from `from` on to `rest` (cleared first) and keeps
  // the ones before.
  void cut(std::size_t from, LineChunk& rest);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::int64_t first_line_ = 1;
};

namespace internal {

// A bit for every line feed among the 64 bytes at `at`, the first byte's
// lowest.
inline std::uint64_t line_feed_bits(const char* at) {
  std::uint64_t feeds = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
    feeds |= std::uint64_t{bits} << (16 * part);
  }
#else
  for (int k = 0; k < 64; ++k) feeds |= std::uint64_t{at[k] == '\n'} << k;
#endif
  return feeds;
}

}  // namespace internal

// Calls `visit` with each line of `bytes` in order, without its line end,
// as LineReader would hand them out, until it returns false.
template <class Visit>
void for_each_line(std::string_view bytes, Visit&& visit) {
  const char* line = bytes.data();
  const char* const end = line + bytes.size();
  const auto ends_at = [&](const char* feed) {
    const std::string_view text = internal::without_carriage_return(line, feed);
    line = feed + 1;
    return visit(text);
  };
  const char* at = line;
  for (; end - at >= 64; at += 64) {
    for (std::uint64_t feeds = internal::line_feed_bits(at); feeds != 0; feeds &= feeds - 1) {
      if (!ends_at(at + std::countr_zero(feeds))) return;
    }
  }
  for (; at != end; ++at) {
    if (*at == '\n' && !ends_at(at)) return;
  }
  if (line != end) visit(internal::without_carriage_return(line, end));
}

// What a chunk's limit counts: its lines, blank or not, or only the lines
// with something other than blanks and tabs on them.
enum class ChunkLimit { lines, data_lines };

// Reads a descriptor on from where a LineReader stopped, starting with the
// bytes it had read but not handed out. Each chunk holds whole lines, line
// ends included, up to a given number of them: the last line of the file
// may lack its line feed; a failed read ends the chunks after the whole
// lines read before it, as LineReader's lines end there.
class LineChunkReader {
 public:
  // Takes over `reader`, which must outlive this reader and is not to be
  // read any more.
  LineChunkReader(LineReader& reader, int fd);

  // The next chunk into `chunk`, replacing what it held: `most` lines, or
  // data lines (a chunk then ends right after the last one), or fewer at
  // the end of the file or at a failed read. `line`: a chunk (maybe of
  // blank lines only); `end_of_file` or `failed` (see error()) when no
  // bytes are left.
  LineStatus next(LineChunk& chunk, std::size_t most, ChunkLimit limit);

  // The data lines of the last chunk, when they were its limit.
  std::size_t data_lines() const { return data_lines_; }
  int error() const { return error_; }
  // The bytes handed out so far, the reader's lines included.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  bool read_more(LineChunk& chunk, std::size_t wanted);

  int fd_;
  // Read, not yet handed out: the start of the next chunk, in the header
  // reader's buffer or in pending_.
  std::string_view ahead_;
  LineChunk pending_;
  bool at_end_ = false;
  int error_ = 0;
  std::int64_t next_line_ = 1;
  std::uint64_t bytes_read_ = 0;
  std::size_t data_lines_ = 0;
  std::size_t bytes_per_line_ = 64;  // the last chunk's, to size the reads
};

}  // namespace tavrine::text
