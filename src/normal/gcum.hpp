#pragma once

namespace tavrine {

// Standard normal cumulative probability P(X <= x), a fixed polynomial
// approximation evaluated with 32-bit roundings at fixed points, so the
// result is the same bits on every machine. Always in [0, 1] for a number
// (not-a-number gives not-a-number): exactly 1 for x >= 5.42039585
// (0x40ad73e2) and exactly 0 for x <= -5.42039585. GCUM(0) is 0.49999994,
// not 0.5; GCUM(-x) is float(1 - GCUM(x)) for every x except zero, and -0.0
// counts as not negative.
float GCUM(float x);

}  // namespace tavrine
