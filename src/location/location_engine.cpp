#include "location/location_engine.hpp"

#include "location/loctrans.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

LocationEngine::LocationEngine(std::int32_t variable_count, const DiscretisationCounts& counts,
                               const TransformTable& table, IntegrationMode integration, bool fast)
    : variable_count_(variable_count),
      counts_(counts),
      table_(table),
      weights_(grid_weights(integration)) {
  if (integration == IntegrationMode::exact) {
    if (variable_count >= 1) exact_.emplace(variable_count, table);
  } else if (fast && FastLoctransPlan::serves(variable_count, counts, table)) {
    plan_.emplace(variable_count, counts, table, weights_);
  }
}

LocationEngine::Worker::Worker(const LocationEngine& engine) : engine_(engine) {
  if (engine.plan_) fast_.emplace(*engine.plan_);
}

// One location through the exact integration; false, with the stop in
// `stop`, for an accepted location of four or more variables (as LOCTRANS).
bool LocationEngine::Worker::exact(std::span<Location> locations, std::size_t at,
                                   std::exception_ptr& stop) {
  Location& location = locations[at];
  const std::int32_t variables = engine_.variable_count_;
  if (!internal::location_in_range(variables, location)) return true;
  if (variables >= 4) {
    stop = std::make_exception_ptr(text::FaultMessage{" more than three not implemented "});
    return false;
  }
  const std::size_t k = static_cast<std::size_t>(variables);
  engine_.exact_->transform({std::span(location.estimate).first(k),
                             std::span(location.variance).first(k),
                             std::span(location.mean).first(k),
                             std::span(location.result_variance).first(k)},
                            exact_work_);
  return true;
}

std::size_t LocationEngine::Worker::transform(std::span<Location> locations,
                                              std::exception_ptr& stop) {
  if (engine_.exact_) {
    for (std::size_t i = 0; i < locations.size(); ++i) {
      if (!exact(locations, i, stop)) return i;
    }
    return locations.size();
  }
  if (fast_) {
    for (std::size_t at = 0; at < locations.size(); at += FastLoctrans::kLanes) {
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
