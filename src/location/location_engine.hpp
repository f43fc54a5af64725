#pragma once
// Back-transforms any number of locations the way the run does: through the
// fast engine when it serves the run, else through LOCTRANS one location at
// a time. The engine is built once and shared, read only, by every thread;
// each thread has a worker of its own.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>

#include "integration/exact_integration.hpp"
#include "location/fast_loctrans.hpp"
#include "location/location.hpp"
#include "table/transform_table.hpp"

namespace tavrine {

class LocationEngine {
 public:
  // Keeps references to `table`, which must outlive the engine.
  // `fast` false: every location through LOCTRANS (the reference).
  LocationEngine(std::int32_t variable_count, const DiscretisationCounts& counts,
                 const TransformTable& table, IntegrationMode integration, bool fast = true);

  std::int32_t variable_count() const { return variable_count_; }

  class Worker {
   public:
    explicit Worker(const LocationEngine& engine);

    // Back-transforms the locations in order. Returns how many are done:
    // all of them, or, when LOCTRANS stops the run at a location (four or
    // more variables), the ones before it, with the stop in `stop` so that
    // the caller can write those first.
    std::size_t transform(std::span<Location> locations, std::exception_ptr& stop);

   private:
    bool exact(std::span<Location> locations, std::size_t at, std::exception_ptr& stop);

    const LocationEngine& engine_;
    std::optional<FastLoctrans> fast_;
    integration::ExactIntegration::Workspace exact_work_;
  };

 private:
  std::int32_t variable_count_;
  DiscretisationCounts counts_;
  const TransformTable& table_;
  PointWeights weights_;
  std::optional<FastLoctransPlan> plan_;
  std::optional<integration::ExactIntegration> exact_;
};

}  // namespace tavrine
