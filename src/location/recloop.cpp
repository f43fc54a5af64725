#include "location/recloop.hpp"

#include <array>

#include "location/fast_loctrans.hpp"
#include "location/loctrans.hpp"
#include "location/output_file.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

#ifdef TAVRINE_REFERENCE_ENGINE
constexpr bool kFastEngine = false;
#else
constexpr bool kFastEngine = true;
#endif

// Every location on its own through the straightforward LOCTRANS.
void reference_loop(std::int32_t variable_count, const DiscretisationCounts& counts,
                    const TransformTable& table, PointWeights weights, RecordLoopFiles& files) {
  Location location;
  while (READLOC(files.estimation, location)) {
    LOCTRANS(variable_count, counts, table, location, weights);
    WRITLOC(*files.output, variable_count, location);
  }
}

// Locations in batches of consecutive records; a batch is written in input
// order once it is back-transformed, also when a faulty line ends the run.
void batch_loop(FastLoctrans& engine, std::int32_t variable_count, RecordLoopFiles& files) {
  std::array<Location, FastLoctrans::kLanes> batch;
  std::size_t count = 0;
  auto finish_batch = [&] {
    engine.transform(std::span(batch.data(), count));
    for (std::size_t i = 0; i < count; ++i) WRITLOC(*files.output, variable_count, batch[i]);
    count = 0;
  };
  try {
    while (READLOC(files.estimation, batch[count])) {
      if (++count == batch.size()) finish_batch();
    }
  } catch (const text::FaultMessage&) {
    finish_batch();
    throw;
  }
  finish_batch();
}

}  // namespace

void RECLOOP(std::int32_t variable_count, const DiscretisationCounts& counts,
             const TransformTable& table, text::Console& console, RecordLoopFiles& files,
             const LoopOptions& options) {
  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Starting main loop over the input data").view());
  console.flush();

  if (kFastEngine && FastLoctransPlan::serves(variable_count, counts, table)) {
    const FastLoctransPlan plan(variable_count, counts, table, options.weights);
    FastLoctrans engine(plan);
    batch_loop(engine, variable_count, files);
  } else {
    reference_loop(variable_count, counts, table, options.weights, files);
  }

  files.output->close();
  files.output.reset();
  files.estimation.clear();
}

}  // namespace tavrine
