#pragma once
// Rounding a double to the nearest 32-bit float by multiplies and adds.
namespace tavrine::internal {

// d (a double or a vector of doubles) rounded to the nearest 32-bit float
// (ties to even) in every lane, kept in a double, by Veltkamp's split: with
// g = d (2^29 + 1), g + (d - g) is d with its 53 bits cut to the nearest
// 24. Its multiply and adds run where the conversions to 32 bits and back
// would queue for their one unit. It
// gives the conversion's bits for d = 0 and 2^-126 <= |d| < 2^127, not for
// 32-bit subnormals (which have fewer bits) nor where the conversion
// overflows. The sums use it where sums_round_exactly keeps them inside
// that range, the placement on the probability grid where its quantities
// are there by construction.
template <class V>
inline V round_to_float_bits(V d) {
  const V g = d * 536870913.0;
  const V t = d - g;
  return g + t;
}

}  // namespace tavrine::internal
