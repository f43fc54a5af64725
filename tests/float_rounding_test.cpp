// Rounding a double to 32 bits by multiplies and adds against the
// conversion, bit for bit.
#include "location/float_rounding.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

namespace tavrine::internal {
namespace {

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// A double with the given sign, binade and 52 fraction bits.
double make_double(bool negative, int exponent, std::uint64_t fraction) {
  return from_bits((std::uint64_t{negative} << 63) |
                   (static_cast<std::uint64_t>(exponent + 1023) << 52) | fraction);
}

TEST(RoundToFloatBits, GivesTheConversionsBitsInsideTheNormalRange) {
  std::mt19937_64 random(29);
  constexpr std::uint64_t kCut = (std::uint64_t{1} << 29) - 1;  // the bits a float drops
  auto check = [](double d) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(round_to_float_bits(d)),
              std::bit_cast<std::uint64_t>(static_cast<double>(static_cast<float>(d))))
        << std::hexfloat << d;
  };
  check(0.0);
  for (int n = 0; n < 4000000; ++n) {
    const bool negative = random() & 1;
    const int exponent = -126 + static_cast<int>(random() % 253);  // 2^-126 .. below 2^127
    std::uint64_t fraction = random() >> 12;
    switch (n % 5) {
      case 1:  // halfway between two floats: ties go to the even one
        fraction = (fraction & ~kCut) | (kCut + 1) / 2;
        break;
      case 2:  // one step either side of halfway
        fraction = (fraction & ~kCut) | ((kCut + 1) / 2 + (random() & 1 ? 1 : -1));
        break;
      case 3:  // the top of a binade, which rounds up into the next
        fraction = ((std::uint64_t{1} << 52) - 1) & ~(random() & 0xFFFFFFF);
        break;
      case 4:  // a float exactly
        fraction &= ~kCut;
        break;
      default:
        break;
    }
    check(make_double(negative, exponent, fraction));
  }
}

}  // namespace
}  // namespace tavrine::internal
