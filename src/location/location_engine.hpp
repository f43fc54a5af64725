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
#include "integration/local_distribution.hpp"
#include "location/fast_loctrans.hpp"
#include "location/location.hpp"
#include "table/transform_table.hpp"

namespace tavrine {

class LocationEngine {
 public:
  // Keeps references to `table` and `request`, which must outlive the
  // engine. `fast` false: every location through LOCTRANS (the reference).
  // `request`: the cut-offs and percentiles every location also gets (none
  // when null or empty). `threads`: how many the run works on, which the
  // exact integration's one-off set-up may share (never its results).
  LocationEngine(std::int32_t variable_count, const DiscretisationCounts& counts,
                 const TransformTable& table, IntegrationMode integration, bool fast = true,
                 const integration::DistributionRequest* request = nullptr, int threads = 1);

  std::int32_t variable_count() const { return variable_count_; }
  // The local distribution's columns of every location (0 without a request).
  std::size_t extra_columns() const { return extra_columns_; }

  class Worker {
   public:
    explicit Worker(const LocationEngine& engine);

    std::size_t extra_columns() const { return engine_.extra_columns(); }

    // Back-transforms the locations in order. Returns how many are done:
    // all of them, or, when LOCTRANS stops the run at a location (four or
    // more variables), the ones before it, with the stop in `stop` so that
    // the caller can write those first. `extras` gets extra_columns()
    // values per location done (-999.0 for a rejected one).
    std::size_t transform(std::span<Location> locations, std::exception_ptr& stop,
                          float* extras = nullptr);

   private:
    bool exact(std::span<Location> locations, std::size_t at, std::exception_ptr& stop);
    void distribution(const Location& location, float* columns);
    std::size_t grid(std::span<Location> locations, std::exception_ptr& stop);

    const LocationEngine& engine_;
    std::optional<FastLoctrans> fast_;
    integration::ExactIntegration::Workspace exact_work_;
    integration::LocalDistribution::Workspace distribution_work_;
  };

 private:
  std::int32_t variable_count_;
  DiscretisationCounts counts_;
  const TransformTable& table_;
  PointWeights weights_;
  std::optional<FastLoctransPlan> plan_;
  std::optional<integration::ExactIntegration> exact_;
  bool exact_means_ = false;  // the means and variances from exact_ too
  std::optional<integration::LocalDistribution> distribution_;
  std::size_t extra_columns_ = 0;
};

}  // namespace tavrine
