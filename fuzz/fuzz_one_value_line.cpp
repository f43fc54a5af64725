// The one-pass reads of a table's values over arbitrary bytes: read one
// value at a time with the general free-format read, then with
// read_one_float, then in runs of common lines (read_value_lines) with
// read_one_float between them. Every read must give the same status and
// bits and leave the reader at the same line. The bytes sit in a block of
// exactly their size, so that a look past them is caught.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/one_value_line.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

constexpr std::uint32_t kUntouched = 0x7fc01234;  // a NaN no read can produce

struct ReadState {
  text::ReadStatus status;
  std::uint32_t bits;
  std::int64_t line;
  std::size_t unread;
};

ReadState state_after(text::ReadStatus status, float value, const text::LineReader& reader) {
  return {status, std::bit_cast<std::uint32_t>(value), reader.line_number(),
          reader.unread().size()};
}

void require_same(const ReadState& got, const ReadState& expected) {
  require(got.status == expected.status, "status");
  require(got.bits == expected.bits, "value bits");
  require(got.line == expected.line, "line number");
  require(got.unread == expected.unread, "bytes left");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::string_view text(bytes.get(), size);

  std::vector<ReadState> general;
  {
    text::LineReader reader{text};
    do {
      float value = std::bit_cast<float>(kUntouched);
      const text::ReadStatus status = text::read_floats(reader, std::span(&value, 1));
      general.push_back(state_after(status, value, reader));
    } while (general.back().status != text::ReadStatus::end_of_file);
  }

  text::LineReader one_by_one{text};
  for (const ReadState& expected : general) {
    float value = std::bit_cast<float>(kUntouched);
    const text::ReadStatus status = text::read_one_float(one_by_one, value);
    require_same(state_after(status, value, one_by_one), expected);
  }

  text::LineReader in_runs{text};
  std::vector<float> values(general.size(), std::bit_cast<float>(kUntouched));
  for (std::size_t read = 0; read < general.size();) {
    const std::size_t taken = text::read_value_lines(in_runs, std::span(values).subspan(read));
    for (std::size_t k = 0; k < taken; ++k, ++read) {
      require(general[read].status == text::ReadStatus::ok, "run status");
      require(std::bit_cast<std::uint32_t>(values[read]) == general[read].bits, "run bits");
    }
    if (taken > 0) {
      require_same(state_after(text::ReadStatus::ok, values[read - 1], in_runs), general[read - 1]);
    }
    if (read == general.size()) break;
    float value = std::bit_cast<float>(kUntouched);
    const text::ReadStatus status = text::read_one_float(in_runs, value);
    require_same(state_after(status, value, in_runs), general[read]);
    ++read;
  }
  return 0;
}
