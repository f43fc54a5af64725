// The estimate and variance columns of a data line read in one pass against
// the whole-line reading that converts every item, on arbitrary bytes.
// Input: 2 bytes for the estimate and variance columns (1 .. 32 each), then
// the line. Status, fault item and both values must agree bit for bit, and
// the values must be left alone unless the line is sound.
#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "fuzz_support.hpp"
#include "text/free_format.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

constexpr std::size_t kHeader = 2;
constexpr std::uint32_t kUntouched = 0x7fc01234;  // a NaN no read can produce

struct Outcome {
  text::RecordStatus status;
  int item;
  std::uint32_t estimate;
  std::uint32_t variance;
};

// parse_record_line over the first max(columns) items, then the test that
// both wanted columns were filled; a null reported at the first of them
// that holds one.
Outcome by_whole_line(std::string_view line, int estimate_column, int variance_column) {
  const int count = std::max(estimate_column, variance_column);
  const auto size = static_cast<std::size_t>(count);
  std::vector<float> values(size, std::bit_cast<float>(kUntouched));
  std::unique_ptr<bool[]> filled(new bool[size]());
  text::RecordFault fault;
  Outcome outcome{text::parse_record_line(line, count, values, std::span(filled.get(), size), fault),
                  fault.item, kUntouched, kUntouched};
  if (outcome.status != text::RecordStatus::ok) return outcome;
  const auto e = static_cast<std::size_t>(estimate_column - 1);
  const auto v = static_cast<std::size_t>(variance_column - 1);
  if (!filled[e] || !filled[v]) {
    const std::size_t first = std::min(e, v);
    outcome.status = text::RecordStatus::null_value;
    outcome.item = static_cast<int>((filled[first] ? std::max(e, v) : first) + 1);
    return outcome;
  }
  outcome.estimate = std::bit_cast<std::uint32_t>(values[e]);
  outcome.variance = std::bit_cast<std::uint32_t>(values[v]);
  return outcome;
}

Outcome in_one_pass(std::string_view line, int estimate_column, int variance_column) {
  float estimate = std::bit_cast<float>(kUntouched);
  float variance = std::bit_cast<float>(kUntouched);
  text::RecordFault fault;
  const text::RecordStatus status =
      text::parse_record_columns(line, estimate_column, variance_column, estimate, variance, fault);
  return {status, fault.item, std::bit_cast<std::uint32_t>(estimate),
          std::bit_cast<std::uint32_t>(variance)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const int estimate_column = 1 + data[0] % 32;
  const int variance_column = 1 + data[1] % 32;
  // The line in a buffer of its own size, so that a read past its end is
  // caught.
  const std::unique_ptr<char[]> bytes(new char[size - kHeader]);
  std::copy(data + kHeader, data + size, bytes.get());
  const std::string_view line(bytes.get(), size - kHeader);
  const Outcome expected = by_whole_line(line, estimate_column, variance_column);
  const Outcome actual = in_one_pass(line, estimate_column, variance_column);
  require(actual.status == expected.status, "status");
  require(actual.item == expected.item, "fault item");
  require(actual.estimate == expected.estimate, "estimate");
  require(actual.variance == expected.variance, "variance");
  return 0;
}
