// Free-format reads, line skips, data records and text fields over arbitrary
// bytes. Input: 13 bytes of counts and read order, then the text.
//   0      integers per read (0 .. 7)
//   1      floats per read (0 .. 7)
//   2, 3   values per data record (0 .. 512)
//   4      text field width (0 .. 254, 255 means 512)
//   5      buffer size of the descriptor reader (1 .. 64); its bit 6 picks
//          what limits the chunks of lines (all lines or data lines only)
//   6 - 12 the order of the reads, one read kind per byte, used in a cycle
// Every destination is allocated at its exact size so that a read past it
// is caught. Then the same text is split into lines by a plain loop, and
// the line readers, the chunks of whole lines (after as many lines read one
// at a time as byte 0 says, of at most the buffer size in lines) and the
// text fields must agree with it.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "fuzz_support.hpp"
#include "text/free_format.hpp"
#include "text/line_chunks.hpp"
#include "text/line_reader.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

constexpr std::size_t kHeader = 13;
constexpr std::uint32_t kUntouched = 0x7fc01234;  // a NaN no read can produce

float untouched() { return std::bit_cast<float>(kUntouched); }
bool is_untouched(float value) { return std::bit_cast<std::uint32_t>(value) == kUntouched; }

// A float read leaves a destination as it was or puts a finite number in it:
// a value too large for a float is refused.
void check_floats(const std::vector<float>& values) {
  for (float value : values) require(is_untouched(value) || std::isfinite(value), "float read");
}

void read_some_integers(text::LineReader& reader, std::size_t count) {
  std::vector<std::int32_t> values(count, 0);
  text::read_integers(reader, values);
}

void read_some_floats(text::LineReader& reader, std::size_t count) {
  std::vector<float> values(count, untouched());
  if (text::read_floats(reader, values) == text::ReadStatus::ok) check_floats(values);
}

void read_one_record(text::LineReader& reader, int count) {
  const std::size_t size = static_cast<std::size_t>(count);
  std::vector<float> values(size, untouched());
  std::unique_ptr<bool[]> filled(new bool[size > 0 ? size : 1]());
  const text::RecordStatus status =
      text::read_record(reader, count, values, std::span(filled.get(), size));
  if (status != text::RecordStatus::ok) return;
  for (std::size_t i = 0; i < size; ++i) {
    require(filled[i] ? std::isfinite(values[i]) : is_untouched(values[i]), "record value");
  }
}

void read_field(text::LineReader& reader, std::size_t width) {
  std::unique_ptr<char[]> field(new char[width > 0 ? width : 1]);
  text::read_text_field(reader, std::span(field.get(), width));
}

struct Counts {
  std::size_t integers;
  std::size_t floats;
  int record;
  std::size_t width;
  std::size_t buffer;
};

Counts counts_of(const std::uint8_t* data) {
  return {data[0] % 8u, data[1] % 8u, ((data[2] << 8) | data[3]) % 513,
          data[4] == 255 ? 512u : data[4], data[5] % 64u + 1};
}

// Runs the reads in the order the header gives until the text is used up.
// Every read that does not meet the end consumes at least one line.
void run_reads(const Counts& counts, const std::uint8_t* order, std::string_view text) {
  text::LineReader reader(text);
  std::string_view probe;
  for (std::size_t step = 0; step <= text.size() + 1; ++step) {
    switch (order[step % 7] % 5) {
      case 0:
        read_some_integers(reader, counts.integers);
        break;
      case 1:
        read_some_floats(reader, counts.floats);
        break;
      case 2:
        read_one_record(reader, counts.record);
        break;
      case 3:
        text::skip_line(reader);
        break;
      case 4:
        read_field(reader, counts.width);
        break;
    }
  }
  require(reader.next(probe) == text::LineStatus::end_of_file, "reads stop short of the end");
}

// The lines of `text` by the plain rule: a line ends at a line feed, one
// carriage return before it (or before the end) is dropped, and a last line
// without a line feed is still a line.
std::vector<std::string_view> plain_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    const std::size_t next = stop == std::string_view::npos ? text.size() : stop + 1;
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

void check_reader(text::LineReader& reader, const std::vector<std::string_view>& lines) {
  std::string_view line;
  for (std::string_view expected : lines) {
    require(reader.next(line) == text::LineStatus::line && line == expected, "line");
  }
  require(reader.next(line) == text::LineStatus::end_of_file, "end after the last line");
  require(reader.next(line) == text::LineStatus::end_of_file, "end stays the end");
}

// A descriptor holding `text`, read from its start.
int descriptor_of(std::string_view text) {
  static const int fd = ::memfd_create("fuzz-free-format", MFD_CLOEXEC);
  require(fd >= 0, "memfd");
  require(::ftruncate(fd, 0) == 0 &&
              ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()),
          "memfd write");
  require(::lseek(fd, 0, SEEK_SET) == 0, "memfd seek");
  return fd;
}

// The same bytes read from a descriptor through a small buffer, so that
// lines straddle refills and outgrow the buffer.
void check_descriptor_reader(std::string_view text, std::size_t buffer,
                             const std::vector<std::string_view>& lines) {
  text::LineReader reader(descriptor_of(text), buffer);
  check_reader(reader, lines);
}

// The same bytes as `before` lines read one at a time, then chunks of whole
// lines of at most `most` lines (or data lines): the chunks' lines are the
// rest, numbered on, and a chunk short of its data lines is the last.
void check_chunks(std::string_view text, std::size_t buffer, std::size_t before,
                  text::ChunkLimit limit, const std::vector<std::string_view>& lines) {
  const int fd = descriptor_of(text);
  text::LineReader reader(fd, buffer);
  std::string_view line;
  std::size_t read = 0;
  for (; read < before && reader.next(line) == text::LineStatus::line; ++read) {
    require(line == lines[read], "line before the chunks");
  }
  text::LineChunkReader chunks(reader, fd);
  text::LineChunk chunk;
  std::size_t joined = reader.bytes_read();
  const std::size_t most = buffer;
  while (chunks.next(chunk, most, limit) == text::LineStatus::line) {
    require(chunk.first_line() == static_cast<std::int64_t>(read) + 1, "chunk's first line");
    std::size_t in_chunk = 0;
    std::size_t data_lines = 0;
    text::for_each_line(chunk.view(), [&](std::string_view listed) {
      require(read < lines.size() && listed == lines[read], "chunk line");
      ++read;
      ++in_chunk;
      data_lines += !text::is_blank_line(listed);
      return true;
    });
    joined += chunk.size();
    require(chunks.bytes_read() == joined, "chunk bytes");
    if (limit == text::ChunkLimit::lines) {
      require(in_chunk <= most, "lines in a chunk");
    } else {
      require(chunks.data_lines() == data_lines && data_lines <= most, "data lines in a chunk");
      require(data_lines == most || joined == text.size(), "a short chunk is the last");
    }
  }
  require(read == lines.size() && joined == text.size(), "chunks reach the end");
}

void check_text_fields(std::string_view text, std::size_t width,
                       const std::vector<std::string_view>& lines) {
  text::LineReader reader(text);
  // Exactly `width` characters: an empty field has no storage at all.
  std::vector<char> field(width);
  for (std::string_view line : lines) {
    require(text::read_text_field(reader, field) == text::ReadStatus::ok, "text field");
    const std::size_t taken = std::min(width, line.size());
    require(
        std::equal(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(taken), line.begin()),
        "text field characters");
    for (std::size_t i = taken; i < width; ++i) require(field[i] == ' ', "text field padding");
  }
  require(text::read_text_field(reader, field) == text::ReadStatus::end_of_file, "field at end");
  text::LineReader skipper(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    require(text::skip_line(skipper) == text::ReadStatus::ok, "skip");
  }
  require(text::skip_line(skipper) == text::ReadStatus::end_of_file, "skip at end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const Counts counts = counts_of(data);
  const std::string_view text = fuzzing::as_text(data + kHeader, size - kHeader);
  run_reads(counts, data + 6, text);

  const std::vector<std::string_view> lines = plain_lines(text);
  text::LineReader memory_reader(text);
  check_reader(memory_reader, lines);
  check_descriptor_reader(text, counts.buffer, lines);
  check_chunks(text, counts.buffer, counts.integers,
               (data[5] & 64) != 0 ? text::ChunkLimit::data_lines : text::ChunkLimit::lines, lines);
  check_text_fields(text, counts.width, lines);
  return 0;
}
