#pragma once
// What a run's locations say about its input, counted as they are written:
// how many were rejected and why, and how many the density grid takes past
// the Gaussian values a table row back-transforms. Read once at the end of
// the run, for its warnings; the output is the same with or without it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "location/location.hpp"

namespace tavrine {

// The outermost deviates of every variable's grid dimension, for the
// density integration only (the other integrations never meet the
// missing value of a row).
struct GridReach {
  bool active = false;
  int first_variable = 0;  // 1 when variable 1 is passed through, not back-transformed
  std::array<float, 3> lowest{};
  std::array<float, 3> highest{};
};

GridReach grid_reach(const DiscretisationCounts& counts, IntegrationMode integration,
                     bool first_variable_passthrough);

struct LocationTally {
  // Per variable, the values of rejected locations (those marked missing
  // aside) that fail their range.
  struct Causes {
    std::uint64_t estimate_beyond = 0;     // beyond -9 .. 9 (or not a number)
    std::uint64_t estimate_far = 0;        // of them, 100 or more from 0, as coordinates are
    std::uint64_t variance_above = 0;      // above 2
    std::uint64_t variance_below = 0;      // below 0
  };
  std::uint64_t written = 0;
  std::uint64_t rejected = 0;
  std::uint64_t marked_missing = 0;  // of them, with a missing-value code among their values
  std::uint64_t past_grid = 0;       // accepted, with a grid point past -7 .. 7
  std::array<Causes, kMaxVariables> causes{};

  void add(std::int32_t variable_count, const Location& location, const GridReach& reach);
  void merge(const LocationTally& other);
};

// Whether a value is one of the usual missing-value codes (-999, -99,
// -9999, -99999, or -1e20 and below) rather than a misread value.
bool missing_code(float value);

// Rejected locations, missing codes aside, are warned about when they are
// more than half of the locations, or at least 10 and more than 1 % of
// them; a run whose every location was rejected is always warned about.
// (A few rejected locations in a short file are most often meant.)
inline constexpr double kRejectedShare = 0.01;
inline constexpr std::uint64_t kRejectedCount = 10;

// One variable's file as the warnings name it.
struct TalliedFile {
  std::string name;
  std::int32_t estimate_column = 0;
  std::int32_t variance_column = 0;
};

// The warnings the tally calls for ("warning: ..."), none for a clean run.
std::vector<std::string> tally_warnings(const LocationTally& tally,
                                        const std::vector<TalliedFile>& files);

}  // namespace tavrine
