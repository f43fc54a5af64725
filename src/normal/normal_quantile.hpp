#pragma once

namespace tavrine {

// The standard normal deviate x with P(X <= x) = p, in 64 bits: a rational
// first guess refined by one Halley step on the complementary error
// function, about 1e-15 absolute for p in [1e-300, 1 - 1e-16]. The lower
// half is computed directly and the upper half as -normal_quantile(1 - p),
// so that q(p) = -q(1 - p) holds exactly. p = 0.5 gives 0; p <= 0 gives
// -infinity, p >= 1 +infinity; not-a-number gives not-a-number.
double normal_quantile(double p);

}  // namespace tavrine
