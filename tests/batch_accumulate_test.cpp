// The rounded sums of a batch: rounding by multiplies and adds against the
// conversion to 32 bits, the range where it may be used, and the sums of
// every instruction set against the straightforward loop, bit for bit.
#include "location/batch_accumulate.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "location/batch_kernel.hpp"
#include "location/loctrans.hpp"

namespace tavrine::internal {
namespace {

constexpr float kLowest = 0x1p-54f;                // the smallest magnitude allowed
constexpr float kBelowHighest = 0x1.fffffep+49f;  // the largest one, below 2^50

TEST(SumsRoundExactly, AcceptsZeroAndMagnitudesFromTwoToTheMinus54BelowTwoToThe50) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    bool accepted;
  };
  const Case cases[] = {
      {0.0f, true},
      {-0.0f, true},
      {kLowest, true},
      {-kLowest, true},
      {std::nextafter(kLowest, 0.0f), false},
      {-std::nextafter(kLowest, 0.0f), false},
      {kBelowHighest, true},
      {-kBelowHighest, true},
      {0x1p50f, false},
      {-0x1p50f, false},
      {-999.0f, true},
      {1.0f, true},
      {1.0e38f, false},
      {std::numeric_limits<float>::min(), false},
      {std::numeric_limits<float>::denorm_min(), false},
      {inf, false},
      {-inf, false},
      {nan, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sums_round_exactly(&c.x, 1), c.accepted) << std::hexfloat << c.x;
    // One value out of range anywhere among good ones decides.
    std::vector<float> values(37, 2.5f);
    values[29] = c.x;
    EXPECT_EQ(sums_round_exactly(values.data(), 37), c.accepted) << std::hexfloat << c.x;
    EXPECT_TRUE(sums_round_exactly(values.data(), 29));
  }
}

// The values of one lane along each dimension, one class per variable.
struct LaneValues {
  std::vector<float> x1, x2, x3;
};

// S1 and S2 of each variable of one lane, the straightforward way.
void reference_sums(std::int32_t variables, const DiscretisationCounts& counts,
                    const LaneValues& lane, float* s1, float* s2) {
  std::vector<float> y[3];
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  for (int d = 0; d < 3; ++d) {
    for (std::int32_t i = 1; i <= n[d]; ++i) y[d].push_back(deviate_at(i, n[d]));
  }
  for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
    for (std::int32_t i2 = 0; i2 < counts.n2; ++i2) {
      for (std::int32_t i3 = 0; i3 < counts.n3; ++i3) {
        const float w = point_weight(y[0][i1], y[1][i2], y[2][i3]);
        const float x[3] = {lane.x1[i1], variables >= 2 ? lane.x2[i2] : 0.0f,
                            variables >= 3 ? lane.x3[i3] : 0.0f};
        for (int k = 0; k < variables; ++k) {
          const double xk = x[k];
          s1[k] = add_rounded(s1[k], static_cast<double>(w) * xk);
          s2[k] = add_rounded(s2[k], xk * xk * w);
        }
      }
    }
  }
}

// The batch's sums through accumulate_batch, rounded as `exact` says.
BatchSums kernel_sums(std::int32_t variables, const DiscretisationCounts& counts,
                      const std::vector<LaneValues>& lanes, bool exact) {
  std::vector<double> factor1, factor2, factor3;
  for (std::int32_t i = 1; i <= counts.n1; ++i) {
    factor1.push_back(density_factor(deviate_at(i, counts.n1)));
  }
  for (std::int32_t i = 1; i <= counts.n2; ++i) {
    factor2.push_back(static_cast<float>(density_factor(deviate_at(i, counts.n2))));
  }
  for (std::int32_t i = 1; i <= counts.n3; ++i) {
    factor3.push_back(density_factor(deviate_at(i, counts.n3)));
  }
  factor2.resize(factor2.size() + 16, 0.0);
  factor3.resize(factor3.size() + 16, 0.0);
  std::vector<double> weight_rows(static_cast<std::size_t>(counts.n2) + counts.n3 + 32);
  std::vector<double> x1(static_cast<std::size_t>(counts.n1) * kLanes);
  std::vector<const float*> x2_runs(x1.size()), x3_blocks(x1.size());
  std::vector<std::int32_t> x3_offsets(static_cast<std::size_t>(counts.n2) * kLanes, 0);
  for (int l = 0; l < kLanes; ++l) {
    for (std::int32_t i1 = 0; i1 < counts.n1; ++i1) {
      x1[i1 * kLanes + l] = lanes[l].x1[i1];
      x2_runs[i1 * kLanes + l] = lanes[l].x2.data();
      x3_blocks[i1 * kLanes + l] = lanes[l].x3.data();
    }
  }
  const BatchInput input{variables,      counts.n1,      counts.n2, counts.n3,
                         factor1.data(), factor2.data(), factor3.data(), x1.data(),
                         x2_runs.data(), x3_blocks.data(), x3_offsets.data(), exact,
                         weight_rows.data()};
  BatchSums sums;
  accumulate_batch(input, sums);
  return sums;
}

// Every instruction set's sums, rounded either way where the values allow
// rounding without conversions, have the bits of the straightforward loop.
void expect_reference_sums(std::int32_t variables, std::int32_t discretization,
                           const std::function<float(int lane)>& value) {
  const DiscretisationCounts counts = discretisation_counts(variables, discretization);
  std::vector<LaneValues> lanes(kLanes);
  bool in_range = true;
  for (int l = 0; l < kLanes; ++l) {
    LaneValues& lane = lanes[l];
    for (std::int32_t i = 0; i < counts.n1; ++i) lane.x1.push_back(value(l));
    for (std::int32_t i = 0; i < counts.n2; ++i) lane.x2.push_back(value(l));
    for (std::int32_t i = 0; i < counts.n3; ++i) lane.x3.push_back(value(l));
    in_range = in_range && sums_round_exactly(lane.x1.data(), counts.n1) &&
               sums_round_exactly(lane.x2.data(), counts.n2) &&
               sums_round_exactly(lane.x3.data(), counts.n3);
    // Runs are followed by readable floats.
    lane.x2.resize(lane.x2.size() + 16, 0.0f);
    lane.x3.resize(lane.x3.size() + 16, 0.0f);
  }
  float s1[kLanes][3] = {}, s2[kLanes][3] = {};
  for (int l = 0; l < kLanes; ++l) reference_sums(variables, counts, lanes[l], s1[l], s2[l]);

  const InstructionSet widest = widest_instruction_set();
  for (InstructionSet set : {InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512}) {
    if (set > widest) break;
    use_instruction_set(set);
    for (bool exact : {false, true}) {
      if (exact && !in_range) continue;
      SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(set)
                                      << (exact ? ", rounded exactly" : ", converted"));
      const BatchSums sums = kernel_sums(variables, counts, lanes, exact);
      for (int l = 0; l < kLanes; ++l) {
        for (int k = 0; k < variables; ++k) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(sums.s1[k][l]),
                    std::bit_cast<std::uint32_t>(s1[l][k]))
              << "lane " << l << " variable " << k + 1;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(sums.s2[k][l]),
                    std::bit_cast<std::uint32_t>(s2[l][k]))
              << "lane " << l << " variable " << k + 1;
        }
      }
    }
  }
  use_instruction_set(widest);
}

// Values that the guard lets through: its edges, -999.0, zeros, random bit
// patterns of every allowed binade and ordinary table values; every lane
// draws its own mixture.
TEST(AccumulateBatch, RoundsExactlyAsTheStraightforwardLoop) {
  std::mt19937_64 random(18);
  const float edges[] = {kLowest,       -kLowest, kBelowHighest, -kBelowHighest, -999.0f,
                         0.0f,          -0.0f,    1.0f,          0x1.000002p-54f, -0x1.fffffcp+49f};
  auto value = [&](int) -> float {
    switch (random() % 4) {
      case 0:
        return edges[random() % std::size(edges)];
      case 1: {  // any allowed binade, any significand, either sign
        const auto exponent = static_cast<std::uint32_t>(127 - 54 + random() % 104);
        return std::bit_cast<float>(static_cast<std::uint32_t>(random() & 0x807FFFFF) |
                                    exponent << 23);
      }
      case 2:  // from the upper part only, where the squares are large
        return std::bit_cast<float>(static_cast<std::uint32_t>(random() & 0x807FFFFF) |
                                    static_cast<std::uint32_t>(127 + 40 + random() % 10) << 23);
      default:
        return static_cast<float>(static_cast<double>(random() >> 11) * 0x1p-53 * 40.0 - 5.0);
    }
  };
  struct Case {
    std::int32_t variables, discretization;
  };
  for (const Case c : {Case{1, 1}, Case{1, 33}, Case{2, 7}, Case{2, 60}, Case{3, 2}, Case{3, 19},
                       Case{2, 1447}}) {  // the last with floored weights at the corners
    SCOPED_TRACE(testing::Message() << c.variables << " variables, discretization "
                                    << c.discretization);
    expect_reference_sums(c.variables, c.discretization, value);
  }
}

// Outside the guard the sums run into 32-bit subnormals (lanes of tiny
// values, whose S2 never leaves them) and past the largest float and back
// (lanes of huge values of both signs), which only the conversions get
// right; some lanes mix such values with ordinary ones.
TEST(AccumulateBatch, ConvertsWhereTheSumsLeaveTheNormalRange) {
  std::mt19937_64 random(19);
  const float outside[] = {0x1p-60f, -0x1p-70f, 1.0e-40f, 0x1p50f, 0x1p60f, -3.0e37f, 1.0e-30f};
  auto value = [&](int lane) -> float {
    const float sign = random() & 1 ? 1.0f : -1.0f;
    const float significand = 1.0f + static_cast<float>(random() % 8388608) * 0x1p-23f;
    switch (lane % 3) {
      case 0:
        return sign * significand * 0x1p-70f;
      case 1:
        return sign * significand * 0x1.8p127f;
      default:
        return random() % 3 == 0 ? outside[random() % std::size(outside)] : 1.5f;
    }
  };
  expect_reference_sums(3, 9, value);
  expect_reference_sums(2, 40, value);
}

}  // namespace
}  // namespace tavrine::internal
