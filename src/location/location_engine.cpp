#include "location/location_engine.hpp"

#include "location/loctrans.hpp"

namespace tavrine {

LocationEngine::LocationEngine(std::int32_t variable_count, const DiscretisationCounts& counts,
                               const TransformTable& table, PointWeights weights, bool fast)
    : variable_count_(variable_count), counts_(counts), table_(table), weights_(weights) {
  if (fast && FastLoctransPlan::serves(variable_count, counts, table)) {
    plan_.emplace(variable_count, counts, table, weights);
  }
}

LocationEngine::Worker::Worker(const LocationEngine& engine) : engine_(engine) {
  if (engine.plan_) fast_.emplace(*engine.plan_);
}

std::size_t LocationEngine::Worker::transform(std::span<Location> locations,
                                              std::exception_ptr& stop) {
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
