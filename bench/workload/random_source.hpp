// Seeded random numbers whose every bit is the same on every machine: raw
// std::mt19937_64 output, never the std distributions.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "deterministic_math.hpp"

namespace tavrine_workload {

// SplitMix64 finaliser: derives independent seeds and hashes indices.
inline std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// One engine per purpose, so that, for instance, the grid field stays the
// same whatever the table's sizes are.
enum class Stream : std::uint64_t { table = 1, field = 2, drillholes = 3, anomalies = 4 };

inline std::uint64_t stream_seed(std::uint64_t seed, Stream stream) {
  return mix64(seed ^ mix64(static_cast<std::uint64_t>(stream)));
}

class UniformSource {
 public:
  explicit UniformSource(std::uint64_t seed) : engine_(seed) {}

  // [0, 1) from the top 53 bits.
  double next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  // (0, 1], safe to take the logarithm of.
  double next_positive() { return static_cast<double>((engine_() >> 11) + 1) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// Box-Muller: each pair of uniforms gives two independent normal deviates.
class GaussianSource {
 public:
  explicit GaussianSource(std::uint64_t seed) : uniform_(seed) {}

  double next() {
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2.0 * log_det(uniform_.next_positive()));
    const double turn = uniform_.next();
    spare_ = radius * sin_turns(turn);
    has_spare_ = true;
    return radius * cos_turns(turn);
  }

 private:
  UniformSource uniform_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

}  // namespace tavrine_workload
