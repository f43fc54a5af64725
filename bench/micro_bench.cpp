// Micro-benchmarks of the routines on the per-location path.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "location/batch_accumulate.hpp"
#include "location/fast_loctrans.hpp"
#include "location/loctrans.hpp"
#include "normal/gcum.hpp"
#include "table/grid_placement.hpp"
#include "table/tabkelmor.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/number_format.hpp"

namespace tavrine {
namespace {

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
  table.row_count = 31;
  table.value_count = 31 * 101;
  table.values.reset(static_cast<float*>(std::calloc(table.value_count, sizeof(float))));
  for (int r = 0; r < 31; ++r) {
    for (int k = 0; k < 101; ++k) table.values[r * 101 + k] = static_cast<float>(r + k * 0.1);
  }
  for (auto& limits : table.class_limits) limits = {-0.8416f, -0.2533f, 0.2533f, 0.8416f};
  return table;
}

void BM_Tabkelmor(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const std::vector<float> ys = random_floats(4096, -3.0, 3.0);
  std::size_t i = 0;
  for (auto _ : state) {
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
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ys.size()));
}
BENCHMARK(BM_PlaceValues);

// One data line of an estimation file: x, y, z, estimate, variance.
void BM_ReadRecord(benchmark::State& state) {
  std::string data;
  const std::vector<float> values = random_floats(5 * 1000, -3.0, 3.0);
  for (std::size_t i = 0; i < values.size(); i += 5) {
    data += "1005.000 2015.000 205.000 " + std::to_string(values[i + 3]) + " " +
            std::to_string(values[i + 4] * values[i + 4]) + "\n";
  }
  std::array<float, 8> out{};
  std::array<bool, 8> filled{};
  for (auto _ : state) {
    text::LineReader reader{std::string_view(data)};
    while (text::read_record(reader, 5, out, filled) == text::RecordStatus::ok) {
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ReadRecord);

// Data lines as an estimation file holds them: three coordinates, the
// estimate and the variance ("   1234.5   2345.5   310.0   -0.1234567
// 0.4567891"), read at columns 4 and 5.
std::vector<std::string> typical_data_lines(std::size_t count) {
  const std::vector<float> coordinates = random_floats(3 * count, 0.0, 5000.0);
  const std::vector<float> estimates = random_floats(count, -3.0, 3.0);
  const std::vector<float> variances = random_floats(count, 0.0, 1.0);
  std::vector<std::string> lines(count);
  for (std::size_t i = 0; i < count; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%9.1f%9.1f%8.1f%13.7f%12.7f", coordinates[3 * i],
                  coordinates[3 * i + 1], coordinates[3 * i + 2], estimates[i], variances[i]);
    lines[i] = line;
  }
  return lines;
}

// Every item converted, then the two wanted columns taken.
void BM_DataLineWholeLine(benchmark::State& state) {
  const std::vector<std::string> lines = typical_data_lines(1024);
  std::array<float, 5> values{};
  std::array<bool, 5> filled{};
  text::RecordFault fault;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 1023];
    filled.fill(false);
    const text::RecordStatus status = text::parse_record_line(line, 5, values, filled, fault);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(filled[3] && filled[4]);
    benchmark::DoNotOptimize(values[3]);
    benchmark::DoNotOptimize(values[4]);
  }
}
BENCHMARK(BM_DataLineWholeLine);

// Only the two wanted columns converted, the items before them checked.
void BM_DataLineColumns(benchmark::State& state) {
  const std::vector<std::string> lines = typical_data_lines(1024);
  float estimate = 0.0f;
  float variance = 0.0f;
  text::RecordFault fault;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 1023];
    const text::RecordStatus status =
        text::parse_record_columns(line, 4, 5, estimate, variance, fault);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(estimate);
    benchmark::DoNotOptimize(variance);
  }
}
BENCHMARK(BM_DataLineColumns);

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

void BM_LoctransReference(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const DiscretisationCounts counts = discretisation_counts(3, 10);
  std::vector<Location> locations = mv3_locations(16);
  for (auto _ : state) {
    for (Location& location : locations) LOCTRANS(3, counts, table, location);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransReference)->Unit(benchmark::kMicrosecond);

void BM_LoctransFast(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const DiscretisationCounts counts = discretisation_counts(3, 10);
  FastLoctrans engine(3, counts, table);
  std::vector<Location> locations = mv3_locations(16);
  for (auto _ : state) engine.transform(locations);
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransFast)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrine
