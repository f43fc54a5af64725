/*
 * Pins GCUM, the 32-bit normal distribution function, and GAUINV, its approximate inverse, to
 * exact bit patterns as well as to readable decimals. Further tests cover the tails, the symmetry
 * and rise of GCUM, the stored constants of GAUINV, and its limits. A last one runs GAUINV's
 * result back through GCUM.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "normal/gauinv.hpp"
#include "normal/gcum.hpp"

namespace tavrine {
namespace {

// Comparing bits tells 0.0 from -0.0, which == does not, and catches a change of one unit in the
// last place.
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Smallest float from which GCUM is exactly 1 (and, mirrored, exactly 0).
constexpr float kLowestCertainX = std::bit_cast<float>(std::uint32_t{0x40ad73e2});  // 5.42039585

// The decimal and its tolerance check the bit pattern independently, so a mistyped pattern does
// not go unnoticed.
struct KnownProbability {
  float x;
  std::uint32_t expected_bits;
  double decimal;     // the value as usually quoted
  double half_digit;  // half a unit in the quoted last digit
};

TEST(Gcum, KnownValuesToTheBit) {
  const std::array<KnownProbability, 7> cases{{
      {0.0f, 0x3efffffe, 0.49999994, 0.5e-8},   // not 0.5
      {-0.0f, 0x3efffffe, 0.49999994, 0.5e-8},  // -0.0 counts as not negative
      {1.0f, 0x3f57625f, 0.8413448, 0.5e-7},
      {-1.0f, 0x3e227684, 0.1586552, 0.5e-7},
      {1.959964f, 0x3f79999b, 0.9750001, 0.5e-7},
      {-1.959964f, 0x3ccccca0, 0.02499992, 0.5e-8},
      {0.5f, 0x3f3103af, 0.6914625, 0.5e-7},
  }};
  for (const auto& c : cases) {
    const float p = GCUM(c.x);
    EXPECT_EQ(bits_of(p), c.expected_bits) << "x = " << c.x;
    EXPECT_NEAR(p, c.decimal, c.half_digit) << "x = " << c.x;
  }
}

// The lower tail must be +0.0, not -0.0, hence the comparison of bits.
TEST(Gcum, ExactlyZeroOrOneInTheTails) {
  const std::array<float, 9> magnitudes{kLowestCertainX, 5.4204f, 5.5f,    5.999999f, 6.0f,
                                        6.0000005f,      7.0f,    1.0e30f, kInfinity};
  for (const float z : magnitudes) {
    EXPECT_EQ(bits_of(GCUM(z)), bits_of(1.0f)) << "x = " << z;
    EXPECT_EQ(bits_of(GCUM(-z)), bits_of(0.0f)) << "x = " << -z;
  }
}

TEST(Gcum, TailsStartAtTheThreshold) {
  // The nearest float below the threshold must still give less than 1, and its mirror more than 0;
  // together with the scan below this fixes the threshold to the exact float.
  const float just_below = std::nextafter(kLowestCertainX, 0.0f);
  EXPECT_LT(GCUM(just_below), 1.0f);
  EXPECT_GT(GCUM(-just_below), 0.0f);
  for (float z = kLowestCertainX; z <= 8.0f; z += 0.001f) {
    ASSERT_EQ(GCUM(z), 1.0f) << "x = " << z;
    ASSERT_EQ(bits_of(GCUM(-z)), bits_of(0.0f)) << "x = " << -z;
  }
}

TEST(Gcum, NegativeArgumentIsTheRoundedComplement) {
  // Every 4099th float pattern above 0 up to 8, subnormals included. Zero
  // is left out: -0.0 takes the non-negative branch.
  const std::uint32_t last = bits_of(8.0f);
  // About 266,000 samples. The odd step varies the low mantissa bits as well as the exponent.
  for (std::uint32_t pattern = 1; pattern <= last; pattern += 4099) {
    const float x = std::bit_cast<float>(pattern);
    // For example, GCUM(1) is 0.8413448 and GCUM(-1) is 0.1586552.
    const float complement = static_cast<float>(1.0 - static_cast<double>(GCUM(x)));
    ASSERT_EQ(bits_of(GCUM(-x)), bits_of(complement)) << "x = " << x;
  }
}

TEST(Gcum, StaysWithinZeroAndOneAndRises) {
  float previous = GCUM(-8.0f);
  // The step is a power of two, so x carries no rounding error and meets 0 and 8 exactly. The rise
  // is not strict, because the tails are flat.
  for (float x = -8.0f; x <= 8.0f; x += 0.0625f) {
    const float p = GCUM(x);
    ASSERT_GE(p, 0.0f);
    ASSERT_LE(p, 1.0f);
    ASSERT_GE(p, previous) << "x = " << x;
    previous = p;
  }
}

struct GauinvConstant {
  double stored;
  double seventeen_digits;
};

// The constants are doubles that hold 32-bit values. Writing them as plain double decimals would
// shift the results: kLimit is 1.000000013351432e-10, not 1e-10.
TEST(Gauinv, ConstantsAreTheStoredFloatValues) {
  using namespace gauinv_constants;
  const std::array<GauinvConstant, 11> cases{{
      {kLimit, 1.000000013351432e-10},
      {kP0, -0.32223242521286011},
      {kP1, -1.0},
      {kP2, -0.34224209189414978},
      {kP3, -0.020423121750354767},
      {kP4, -4.536422056844458e-05},
      {kQ0, 0.099348463118076324},
      {kQ1, 0.58858156204223633},
      {kQ2, 0.53110349178314209},
      {kQ3, 0.10353775322437286},
      {kQ4, 0.0038560701068490744},
  }};
  // A double has 52 fraction bits and a float 23, so the lowest 29 must be zero in a widened
  // float.
  constexpr std::uint64_t kBitsBeyondFloat = (std::uint64_t{1} << 29) - 1;
  for (const auto& c : cases) {
    EXPECT_EQ(bits_of(c.stored), bits_of(c.seventeen_digits)) << c.seventeen_digits;
    EXPECT_EQ(bits_of(c.stored) & kBitsBeyondFloat, 0u) << c.seventeen_digits;
  }
}

// A half_digit of 0.0 asks for the decimal exactly, which works for 0 and for 1e10, both exact as
// floats.
struct KnownDeviate {
  double p;
  std::uint32_t expected_bits;
  double decimal;
  double half_digit;
  std::int32_t expected_flag;
};

// Covers both sides of each limit. A probability below kLimit or above 1 - kLimit sets the flag to
// 1 and returns -1e10 or 1e10 in place of a deviate.
TEST(Gauinv, KnownDeviatesToTheBit) {
  const double limit = gauinv_constants::kLimit;
  const std::array<KnownDeviate, 12> cases{{
      {0.5, 0x00000000, 0.0, 0.0, 0},
      {0.975, 0x3ffae01a, 1.959964, 0.5e-6, 0},
      {0.025, 0xbffae01a, -1.959964, 0.5e-6, 0},
      {0.75, 0x3f2cab5d, 0.6744898, 0.5e-7, 0},
      {0.1, 0xbfa409e2, -1.281552, 0.5e-6, 0},
      {limit, 0xc0cb901b, -6.361341, 0.5e-6, 0},  // the limit itself is accepted
      {1.0 - limit, 0x40cb901b, 6.361341, 0.5e-6, 0},
      // The residual near 0.5; both sides get the negative sign from the
      // 32-bit comparison. The two differ by one unit in the last place,
      // because 1 - (0.5 + 1e-9) and 0.5 - 1e-9 are different doubles.
      {0.5 + 1.0e-9, 0xb329e79b, -3.96e-8, 0.5e-10, 0},
      {0.5 - 1.0e-9, 0xb329e79c, -3.96e-8, 0.5e-10, 0},
      {1.0e-11, 0xd01502f9, -1.0e10, 0.0, 1},
      {std::nextafter(limit, 0.0), 0xd01502f9, -1.0e10, 0.0, 1},
      {1.0 - 1.0e-11, 0x501502f9, 1.0e10, 0.0, 1},
  }};
  for (const auto& c : cases) {
    float deviate = 123.0f;  // both outputs must be written on every call
    std::int32_t flag = -7;
    GAUINV(c.p, deviate, flag);
    EXPECT_EQ(bits_of(deviate), c.expected_bits) << "p = " << c.p;
    EXPECT_NEAR(deviate, c.decimal, c.half_digit) << "p = " << c.p;
    EXPECT_EQ(flag, c.expected_flag) << "p = " << c.p;
  }
}

TEST(Gauinv, JustAboveTheUpperLimitIsRejected) {
  float deviate = 0.0f;
  std::int32_t flag = 0;
  // One double above 1 - kLimit, which is itself accepted in the test above.
  GAUINV(std::nextafter(1.0 - gauinv_constants::kLimit, 2.0), deviate, flag);
  EXPECT_EQ(bits_of(deviate), bits_of(1.0e10f));
  EXPECT_EQ(flag, 1);
}

TEST(Gauinv, RoughlyInvertsGcum) {
  const std::array<double, 7> probabilities{0.001, 0.02, 0.3, 0.45, 0.6, 0.9, 0.999};
  for (const double p : probabilities) {
    float deviate = 0.0f;
    // Starts at 1 so that the check below proves a successful call clears it.
    std::int32_t flag = 1;
    GAUINV(p, deviate, flag);
    EXPECT_EQ(flag, 0);
    // The tolerance reflects two approximations in a row, so this is a check of agreement and not
    // of exact inversion.
    EXPECT_NEAR(GCUM(deviate), p, 1.0e-6) << "p = " << p;
  }
}

}  // namespace
}  // namespace tavrine
