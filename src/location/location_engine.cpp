/*
 * Sends locations down one of three paths settled at construction: the exact integration, the fast
 * grid engine, or LOCTRANS one location at a time. The engine holds the tables and plans, while a
 * Worker holds the scratch that a transform overwrites. Means and variances come first, then the
 * extra columns, which are computed from the moments held in exact_work_; that workspace must
 * therefore belong to the same location when the columns are formed.
 */
#include "location/location_engine.hpp"

#include <algorithm>

#include "location/loctrans.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

LocationEngine::LocationEngine(std::int32_t variable_count, const DiscretisationCounts& counts,
                               const TransformTable& table, IntegrationMode integration, bool fast,
                               const integration::DistributionRequest* request, int threads)
    : variable_count_(variable_count),
      counts_(counts),
      table_(table),
      weights_(grid_weights(integration)) {
  exact_means_ = integration == IntegrationMode::exact;
  const bool distribution = request && !request->empty();
  // Set for whatever number of variables, so that rejected locations of a run without a
  // distribution_ still get their columns, filled with -999.0.
  if (distribution) extra_columns_ = request->column_count(variable_count);
  // A distribution needs the exact integration even when a grid gives the means. exact_ has to be
  // emplaced first, since distribution_ is constructed from it.
  if ((exact_means_ || distribution) && variable_count >= 1 && variable_count <= 3) {
    exact_.emplace(variable_count, table, threads);
    if (distribution) distribution_.emplace(*exact_, *request);
  }
  if (!exact_means_ && fast && FastLoctransPlan::serves(variable_count, counts, table)) {
    plan_.emplace(variable_count, counts, table, weights_);
  }
}

LocationEngine::Worker::Worker(const LocationEngine& engine) : engine_(engine) {
  // fast_ keeps a reference into the engine's plan, so the engine must outlive the worker and stay
  // where it is.
  if (engine.plan_) fast_.emplace(*engine.plan_);
}

// One location through the exact integration; false, with the stop in
// `stop`, for an accepted location of four or more variables (as LOCTRANS).
bool LocationEngine::Worker::exact(std::span<Location> locations, std::size_t at,
                                   std::exception_ptr& stop) {
  Location& location = locations[at];
  const std::int32_t variables = engine_.variable_count_;
  // A rejected location counts as done. Testing the range before the number of variables lets a
  // four-variable run go on until its first accepted location: with locations 0 and 1 rejected and
  // 2 accepted, transform returns 2.
  if (!internal::location_in_range(variables, location)) return true;
  if (variables >= 4) {
    stop = std::make_exception_ptr(text::FaultMessage{" more than three not implemented "});
    return false;
  }
  if (!engine_.exact_) return true;  // no variable: no result
  const std::size_t k = static_cast<std::size_t>(variables);
  engine_.exact_->transform({std::span(location.estimate).first(k),
                             std::span(location.variance).first(k),
                             std::span(location.mean).first(k),
                             std::span(location.result_variance).first(k)},
                            exact_work_);
  return true;
}

// The cut-off and percentile columns of a location whose means and
// variances are done: -999.0 throughout for a rejected one.
void LocationEngine::Worker::distribution(const Location& location, float* columns) {
  const std::size_t count = engine_.extra_columns_;
  const std::int32_t variables = engine_.variable_count_;
  // Four or more variables stop at the first accepted location: only
  // rejected ones come here.
  if (!engine_.distribution_ || !internal::location_in_range(variables, location)) {
    std::fill(columns, columns + count, kMissing);
    return;
  }
  const std::size_t k = static_cast<std::size_t>(variables);
  // After exact() the workspace already holds this location's moments, so nothing is prepared
  // again.
  if (!engine_.exact_means_) {
    // The grid gave the means: the moments are the exact integration's own.
    engine_.exact_->prepare(std::span(location.estimate).first(k),
                            std::span(location.variance).first(k), exact_work_);
    // Called for what it leaves in exact_work_; the two local arrays are dropped and the location
    // keeps the grid's means. Three entries are enough, as distribution_ exists for one to three
    // variables only.
    if (engine_.distribution_->reads_row_means()) {
      float mean[3], variance[3];
      engine_.exact_->results(exact_work_, std::span(mean, k), std::span(variance, k));
    }
  }
  engine_.distribution_->compute(exact_work_, distribution_work_, std::span(columns, count));
}

std::size_t LocationEngine::Worker::transform(std::span<Location> locations,
                                              std::exception_ptr& stop, float* extras) {
  if (engine_.exact_means_) {
    for (std::size_t i = 0; i < locations.size(); ++i) {
      if (!exact(locations, i, stop)) return i;
      // Must follow exact() before the next location overwrites exact_work_. With 5 extra columns,
      // location 2 writes from extras[10].
      if (engine_.extra_columns_ > 0) distribution(locations[i], extras + i * engine_.extra_columns_);
    }
    return locations.size();
  }
  const std::size_t done = grid(locations, stop);
  if (engine_.extra_columns_ > 0) {
    // Can wait until the whole grid is done, because distribution() prepares the moments itself on
    // this path.
    for (std::size_t i = 0; i < done; ++i) distribution(locations[i], extras + i * engine_.extra_columns_);
  }
  return done;
}

std::size_t LocationEngine::Worker::grid(std::span<Location> locations,
                                         std::exception_ptr& stop) {
  if (fast_) {
    for (std::size_t at = 0; at < locations.size(); at += FastLoctrans::kLanes) {
      // The last batch takes what is left: kLanes + 3 locations make two calls, the second with 3.
      fast_->transform(locations.subspan(at, std::min<std::size_t>(FastLoctrans::kLanes,
                                                                   locations.size() - at)));
    }
    return locations.size();
  }
  for (std::size_t i = 0; i < locations.size(); ++i) {
    try {
      LOCTRANS(engine_.variable_count_, engine_.counts_, engine_.table_, locations[i],
               engine_.weights_);
    } catch (...) {
      stop = std::current_exception();
      return i;
    }
  }
  return locations.size();
}

}  // namespace tavrine
