// Micro-benchmarks of the routines on the per-location path.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "integration/exact_integration.hpp"
#include "integration/local_distribution.hpp"
#include "location/batch_accumulate.hpp"
#include "location/fast_loctrans.hpp"
#include "location/loctrans.hpp"
#include "normal/gcum.hpp"
#include "normal/normal_quantile.hpp"
#include "table/grid_placement.hpp"
#include "table/tabkelmor.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/number_format.hpp"

namespace tavrine {
namespace {

// The engine is reseeded with 42 on each call, so a benchmark sees the same inputs in each run.
// Two calls with the same count also draw the same underlying sequence, merely scaled to their own
// ranges.
std::vector<float> random_floats(std::size_t count, double low, double high) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> uniform(low, high);
  std::vector<float> values(count);
  for (float& v : values) v = static_cast<float>(uniform(random));
  return values;
}

void BM_Gcum(benchmark::State& state) {
  const std::vector<float> ys = random_floats(4096, -7.0, 7.0);
  std::size_t i = 0;
  // 4096 is a power of two, so the mask wraps the index without a division: i = 4096 gives 0
  // again. DoNotOptimize keeps the otherwise unused result from being removed.
  for (auto _ : state) benchmark::DoNotOptimize(GCUM(ys[i++ & 4095]));
}
BENCHMARK(BM_Gcum);

// A table of one class shaped like the "mv3" workload: three variables,
// five classes, 101 values per row.
TransformTable mv3_table() {
  TransformTable table;
  table.table_variable_count = 3;
  table.class_count = 5;
  table.quantile_count = 101;
  // One row for the first variable, 5 for the second by class of the first, and 25 for the third
  // by pair of classes: 1 + 5 + 25 = 31.
  table.row_count = 31;
  table.value_count = 31 * 101;
  table.values.reset(static_cast<float*>(std::calloc(table.value_count, sizeof(float))));
  for (int r = 0; r < 31; ++r) {
    // Rows lie one after another, 101 values each, and rise by 0.1 per step. Row 2, value 10 is
    // stored at 2 * 101 + 10 = 212 and holds 2 + 1.0 = 3.
    for (int k = 0; k < 101; ++k) table.values[r * 101 + k] = static_cast<float>(r + k * 0.1);
  }
  // Four ascending limits separate five classes; the same list serves each variable.
  for (auto& limits : table.class_limits) limits = {-0.8416f, -0.2533f, 0.2533f, 0.8416f};
  return table;
}

void BM_Tabkelmor(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const std::vector<float> ys = random_floats(4096, -3.0, 3.0);
  std::size_t i = 0;
  for (auto _ : state) {
    // Row numbers are passed counting from 1, so i % 31 is shifted to run from 1 to 31. Row and
    // score advance together, which spreads the lookups over the whole table.
    benchmark::DoNotOptimize(
        TABKELMOR(1 + static_cast<int>(i % 31), 101, ys[i & 4095], table.values.get()));
    ++i;
  }
}
BENCHMARK(BM_Tabkelmor);

void BM_FormatG14_8(benchmark::State& state) {
  const std::vector<float> values = random_floats(4096, -50.0, 5000.0);
  char field[16];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::format_g14_8(values[i++ & 4095], field));
    // Makes the compiler assume the characters in field are read, so the stores into it cannot be
    // dropped as dead.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatG14_8);

// The same values through the straightforward G14.8 writer.
void BM_FormatG14_8Reference(benchmark::State& state) {
  const std::vector<float> values = random_floats(4096, -50.0, 5000.0);
  char field[16];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::internal::format_g14_8_reference(values[i++ & 4095], field));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatG14_8Reference);

void BM_PlaceOnGrid(benchmark::State& state) {
  const std::vector<float> ys = random_floats(4096, -3.0, 3.0);
  // Built once before the loop, so that only the placement is timed.
  const ProbabilityGrid grid = probability_grid(101);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(place_on_grid(ys[i++ & 4095], grid));
}
BENCHMARK(BM_PlaceOnGrid);

// The same placements, 4096 at a time through the vector path.
void BM_PlaceValues(benchmark::State& state) {
  const std::vector<float> ys = random_floats(4096, -3.0, 3.0);
  const ProbabilityGrid grid = probability_grid(101);
  std::vector<GridPlacement> out(ys.size());
  for (auto _ : state) {
    internal::place_values(ys.data(), static_cast<std::int32_t>(ys.size()), grid, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // One iteration places 4096 values, so the items rate, not the time per iteration, is what
  // compares with the one-value benchmark above.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ys.size()));
}
BENCHMARK(BM_PlaceValues);

// One data line of an estimation file: x, y, z, estimate, variance.
void BM_ReadRecord(benchmark::State& state) {
  std::string data;
  const std::vector<float> values = random_floats(5 * 1000, -3.0, 3.0);
  for (std::size_t i = 0; i < values.size(); i += 5) {
    // Only the last two of each group of five random values are used; the coordinates are constant
    // text. Squaring the fifth keeps the variance from being negative.
    data += "1005.000 2015.000 205.000 " + std::to_string(values[i + 3]) + " " +
            std::to_string(values[i + 4] * values[i + 4]) + "\n";
  }
  std::array<float, 8> out{};
  std::array<bool, 8> filled{};
  for (auto _ : state) {
    // A new reader starts at the first byte again in each iteration. The inner loop then runs
    // until read_record reports anything but ok, which for this text is expected after 1000
    // records, the count given to SetItemsProcessed.
    text::LineReader reader{std::string_view(data)};
    while (text::read_record(reader, 5, out, filled) == text::RecordStatus::ok) {
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ReadRecord);

// Data lines as estimation files hold them: three coordinates, the
// estimate and the variance, read at columns 4 and 5. Shape 0 in fixed
// columns ("   1234.5   2345.5   310.0   -0.1234567   0.4567891"), shape 1
// as the benchmark workloads write them ("1234.567 2345.678 310.123
// -1.23457 0.45679").
std::vector<std::string> typical_data_lines(std::size_t count, int shape) {
  const std::vector<float> coordinates = random_floats(3 * count, 0.0, 5000.0);
  const std::vector<float> estimates = random_floats(count, -3.0, 3.0);
  const std::vector<float> variances = random_floats(count, 0.0, 1.0);
  // Shape 0 relies on its widths to keep the items apart: a coordinate takes at most 6 characters
  // ("5000.0") in a field of 8 or 9, and an estimate at most 10 ("-3.0000000") in 13, so blanks
  // always remain between them. Such a line has 9 + 9 + 8 + 13 + 12 = 51 characters, well within
  // the 128 of the buffer.
  const char* const format = shape == 0 ? "%9.1f%9.1f%8.1f%13.7f%12.7f" : "%.3f %.3f %.3f %.5f %.5f";
  std::vector<std::string> lines(count);
  for (std::size_t i = 0; i < count; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, format, coordinates[3 * i], coordinates[3 * i + 1],
                  coordinates[3 * i + 2], estimates[i], variances[i]);
    lines[i] = line;
  }
  return lines;
}

// Every item converted, then the two wanted columns taken.
void BM_DataLineWholeLine(benchmark::State& state) {
  const std::vector<std::string> lines = typical_data_lines(1024, static_cast<int>(state.range(0)));
  std::array<float, 5> values{};
  std::array<bool, 5> filled{};
  text::RecordFault fault;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 1023];
    // The flags are shared by all lines, so they are cleared first; otherwise a flag set by an
    // earlier line could pass for an item that this line did not fill.
    filled.fill(false);
    const text::RecordStatus status = text::parse_record_line(line, 5, values, filled, fault);
    benchmark::DoNotOptimize(status);
    // Includes the check a caller has to make before using columns 4 and 5, which are elements 3
    // and 4 of the arrays.
    benchmark::DoNotOptimize(filled[3] && filled[4]);
    benchmark::DoNotOptimize(values[3]);
    benchmark::DoNotOptimize(values[4]);
  }
}
BENCHMARK(BM_DataLineWholeLine)->Arg(0)->Arg(1);

// Only the two wanted columns converted, the items before them checked.
void BM_DataLineColumns(benchmark::State& state) {
  const std::vector<std::string> lines = typical_data_lines(1024, static_cast<int>(state.range(0)));
  float estimate = 0.0f;
  float variance = 0.0f;
  text::RecordFault fault;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 1023];
    // The columns are counted from 1 here, so 4 and 5 name the same items as values[3] and
    // values[4] in the whole-line benchmark.
    const text::RecordStatus status =
        text::parse_record_columns(line, 4, 5, estimate, variance, fault);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(estimate);
    benchmark::DoNotOptimize(variance);
  }
}
BENCHMARK(BM_DataLineColumns)->Arg(0)->Arg(1);

// The text side of a run of one variable: an estimation file in memory
// read line by line, each location's two values written back as a line of
// two G14.8 fields (the back-transformation itself left out). The former
// way: read_record over five items and the reference G14.8 writer.
std::string estimation_text(int shape) {
  std::string text;
  for (const std::string& line : typical_data_lines(4096, shape)) text += line + "\n";
  return text;
}

// Each formatter returns the position just behind its field, which is where the next character
// goes. A line takes 14 + 1 + 14 + 2 = 31 characters, so callers that reserve 32 per line have
// room. Taking the formatter as a pointer lets both text benchmarks share this code.
char* write_two_fields(float mean, float variance, char* (*format)(float, char*), char* at) {
  at = format(mean, at);
  *at++ = ' ';
  at = format(variance, at);
  *at++ = '\r';
  *at++ = '\n';
  return at;
}

void BM_TextRecordsBefore(benchmark::State& state) {
  const std::string text = estimation_text(static_cast<int>(state.range(0)));
  // Holds 4096 lines of up to 32 characters. Writing restarts at the beginning for each pass, so
  // the buffer never has to grow inside the timed loop.
  std::vector<char> output(4096 * 32);
  std::array<float, 5> values{};
  std::array<bool, 5> filled{};
  for (auto _ : state) {
    text::LineReader reader{std::string_view(text)};
    char* at = output.data();
    for (;;) {
      filled.fill(false);
      // The end of the text also leaves the loop here, as any status other than ok does.
      if (text::read_record(reader, 5, values, filled) != text::RecordStatus::ok) break;
      if (!filled[3] || !filled[4]) break;
      at = write_two_fields(values[3], values[4], text::internal::format_g14_8_reference, at);
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_TextRecordsBefore)->Arg(0)->Arg(1);

// The same with the two columns read in one pass and the faster G14.8.
void BM_TextRecordsAfter(benchmark::State& state) {
  const std::string text = estimation_text(static_cast<int>(state.range(0)));
  std::vector<char> output(4096 * 32);
  for (auto _ : state) {
    text::LineReader reader{std::string_view(text)};
    char* at = output.data();
    std::string_view line;
    while (reader.next(line) == text::LineStatus::line) {
      // Blank lines are skipped here because this loop takes raw lines from the reader and hands
      // them straight to the column parser.
      if (text::is_blank_line(line)) continue;
      float estimate = 0.0f;
      float variance = 0.0f;
      text::RecordFault fault;
      // A line that does not parse ends the pass early, while the item count below still assumes
      // 4096 lines.
      if (text::parse_record_columns(line, 4, 5, estimate, variance, fault) !=
          text::RecordStatus::ok) {
        break;
      }
      at = write_two_fields(estimate, variance, text::format_g14_8, at);
    }
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_TextRecordsAfter)->Arg(0)->Arg(1);

// Three estimates and three variances per location, grouped by location. Both lists come from the
// same seeded sequence, so they move together: a draw of 0.5 gives an estimate of 0 and a variance
// of 0.525. The lower bound of 0.05 keeps each variance above zero.
std::vector<Location> mv3_locations(std::size_t count) {
  const std::vector<float> e = random_floats(3 * count, -2.5, 2.5);
  const std::vector<float> v = random_floats(3 * count, 0.05, 1.0);
  std::vector<Location> locations(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      locations[i].estimate[k] = e[3 * i + k];
      locations[i].variance[k] = v[3 * i + k];
    }
  }
  return locations;
}

// The mv3 shape with each kind of point weights (argument 0: density, 1:
// equal), the straightforward way and the fast engine.
PointWeights weights_of(const benchmark::State& state) {
  return state.range(0) == 0 ? PointWeights::density : PointWeights::equal;
}

void BM_LoctransReference(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const DiscretisationCounts counts = discretisation_counts(3, 10);
  const PointWeights weights = weights_of(state);
  std::vector<Location> locations = mv3_locations(16);
  for (auto _ : state) {
    // One iteration transforms all 16 locations one at a time, matching the batch that the fast
    // engine gets in a single call, so times and item rates compare directly.
    for (Location& location : locations) LOCTRANS(3, counts, table, location, weights);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransReference)->ArgName("equal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoctransFast(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const DiscretisationCounts counts = discretisation_counts(3, 10);
  // The plan and the engine are made once, outside the loop; their set-up cost is not part of the
  // measured time.
  const FastLoctransPlan plan(3, counts, table, weights_of(state));
  FastLoctrans engine(plan);
  std::vector<Location> locations = mv3_locations(16);
  for (auto _ : state) engine.transform(locations);
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransFast)->ArgName("equal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The mv3 shape with rows like a table maker's: smooth, steeper in the
// tails, each class's rows shifted and spread, every third decreasing.
TransformTable percentile_table() {
  TransformTable table = mv3_table();
  for (int r = 0; r < 31; ++r) {
    for (int k = 0; k < 101; ++k) {
      // The half step keeps the probability strictly between 0 and 1, where the normal quantile is
      // finite. The middle value, k = 50, has probability 0.5 and z = 0, so row 1 holds 1.3 + 0.5
      // = 1.8 there.
      const double z = normal_quantile((k + 0.5) / 101.0);
      const double value = (1.0 + 0.3 * r) * std::exp(0.7 * z) + 0.5 * r;
      // The value rises with k, so storing it at 100 - k turns rows 2, 5, 8 and so on into
      // decreasing ones: their smallest value lands at index 100.
      table.values[r * 101 + (r % 3 == 2 ? 100 - k : k)] = static_cast<float>(value);
    }
  }
  return table;
}

// The percentiles 10, 50 and 90 of the three variables of 64 locations
// (argument 0: the straightforward search, 1: the fast one).
void BM_Percentiles(benchmark::State& state) {
  const TransformTable table = percentile_table();
  const integration::ExactIntegration exact(3, table);
  integration::DistributionRequest request;
  request.percentiles = {10.0f, 50.0f, 90.0f};
  integration::LocalDistribution distribution(exact, request);
  // The reference search has to be chosen before the timed loop; argument 1 keeps the default
  // search.
  if (state.range(0) == 0) distribution.use_reference_percentiles();
  const std::vector<Location> locations = mv3_locations(64);
  std::vector<integration::ExactIntegration::Workspace> works(locations.size());
  std::array<float, 3> mean{}, variance{};
  // Each location is prepared and its mean and variance worked out before timing starts. Its
  // workspace is kept, so the loop below measures only compute on workspaces that are already
  // filled.
  for (std::size_t i = 0; i < locations.size(); ++i) {
    exact.prepare(std::span(locations[i].estimate.data(), 3),
                  std::span(locations[i].variance.data(), 3), works[i]);
    exact.results(works[i], mean, variance);
  }
  integration::LocalDistribution::Workspace scratch;
  // Sized by the distribution itself, so the request and the buffer agree; each location
  // overwrites the columns of the one before.
  std::vector<float> columns(distribution.column_count());
  for (auto _ : state) {
    for (integration::ExactIntegration::Workspace& work : works) {
      distribution.compute(work, scratch, columns);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(locations.size()));
}
BENCHMARK(BM_Percentiles)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sums alone, 32 lanes of the mv3 shape (one class per variable):
// rounded through conversions (argument 0) or by multiplies and adds (1).
void BM_AccumulateBatch(benchmark::State& state) {
  using namespace internal;
  std::vector<double> factor1, factor2, factor3;
  for (std::int32_t i = 1; i <= 10; ++i) {
    const double factor = density_factor(deviate_at(i, 10));
    factor1.push_back(factor);
    // Only the second list is rounded to float and widened back to double; the first and third
    // keep the full double value.
    factor2.push_back(static_cast<float>(factor));
    factor3.push_back(factor);
  }
  const std::vector<float> runs = random_floats(kLanes * 32, 0.1, 30.0);
  std::vector<double> x1(10 * kLanes);
  std::vector<const float*> at(10 * kLanes);
  // Each of the 10 * kLanes entries gets its own x1 value, but entries with the same i % kLanes
  // share one pointer. Starts lie 16 floats apart, so the last is (kLanes - 1) * 16, in the first
  // half of the kLanes * 32 floats.
  for (std::size_t i = 0; i < at.size(); ++i) {
    x1[i] = runs[i];
    at[i] = runs.data() + (i % kLanes) * 16;
  }
  const std::vector<std::int32_t> offsets(10 * kLanes, 0);
  // Pads the 10 factors with 16 zeros, so that reading up to 16 elements past the last one stays
  // inside the vector and finds zeros. The resizes must come before input is built, because they
  // may move the storage whose address it takes.
  factor2.resize(26, 0.0);
  factor3.resize(26, 0.0);
  std::vector<double> weight_rows(64);
  // The members are filled by position, so this list must follow the order in which BatchInput
  // declares them. It takes raw pointers, so the vectors must stay alive and unresized until the
  // loop ends. Argument 1 passes true for the flag and argument 0 false.
  const BatchInput input{3,         10,        10,        10,         factor1.data(),
                         factor2.data(), factor3.data(), x1.data(), at.data(), at.data(),
                         offsets.data(), state.range(0) == 1, weight_rows.data()};
  BatchSums sums;
  for (auto _ : state) {
    accumulate_batch(input, sums);
    benchmark::DoNotOptimize(sums);
  }
  // Each lane sums over 10 * 10 * 10 = 1000 combinations of points, so an item is one combination
  // in one lane.
  state.SetItemsProcessed(state.iterations() * kLanes * 1000);
}
BENCHMARK(BM_AccumulateBatch)->ArgName("exact")->Arg(0)->Arg(1);

}  // namespace
}  // namespace tavrine
