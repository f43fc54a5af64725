// The values of a long transformation table read from text: the general
// free-format read of one value at a time against the one-pass reads of
// the common line, on the same bytes in memory (no file, no page faults of
// the table's block: the reading alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/one_value_line.hpp"

namespace tavrine {
namespace {

constexpr std::size_t kValues = 1 << 20;

// One value a line, as the table maker writes them: up to 8 significant
// digits, mostly small, some large, a few with an exponent.
const std::string& table_text() {
  static const std::string text = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    std::string out;
    char field[32];
    for (std::size_t k = 0; k < kValues; ++k) {
      const double x = k % 64 == 0 ? uniform(random) * 1e-9 : std::exp(uniform(random) * 2.0);
      std::snprintf(field, sizeof field, "%.8g\n", x);
      out += field;
    }
    return out;
  }();
  return text;
}

// The general read of one value at a time (0), the one-pass read of one
// line at a time (1), and runs of common lines with the one-pass read
// between them (2), as READTAB reads.
void BM_TableValues(benchmark::State& state) {
  const std::string& text = table_text();
  const auto way = state.range(0);
  std::vector<float> values(kValues);
  for (auto _ : state) {
    text::LineReader reader{std::string_view(text)};
    for (std::size_t k = 0; k < kValues; ++k) {
      if (way == 2) {
        k += text::read_value_lines(reader, std::span(values).subspan(k));
        if (k == kValues) break;
      }
      const text::ReadStatus status = way == 0 ? text::read_floats(reader, std::span(&values[k], 1))
                                               : text::read_one_float(reader, values[k]);
      if (status != text::ReadStatus::ok) state.SkipWithError("a value did not read");
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TableValues)->ArgName("way")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrine
