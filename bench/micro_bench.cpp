// Micro-benchmarks of the routines on the per-location path.
#include <benchmark/benchmark.h>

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
    for (Location& location : locations) LOCTRANS(3, counts, table, location, weights);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransReference)->ArgName("equal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoctransFast(benchmark::State& state) {
  const TransformTable table = mv3_table();
  const DiscretisationCounts counts = discretisation_counts(3, 10);
  const FastLoctransPlan plan(3, counts, table, weights_of(state));
  FastLoctrans engine(plan);
  std::vector<Location> locations = mv3_locations(16);
  for (auto _ : state) engine.transform(locations);
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_LoctransFast)->ArgName("equal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrine
