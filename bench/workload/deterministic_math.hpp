// Transcendental functions computed from +, -, *, / and sqrt only, so that
// their last bits are the same on every machine (the C library's exp, log
// and sin differ between implementations).
#pragma once

namespace tavrine_workload {

// exp(x) for moderate x.
double exp_det(double x);

// log(x) for x > 0.
double log_det(double x);

// sin(2 pi t) and cos(2 pi t): the angle in turns.
double sin_turns(double t);
double cos_turns(double t);

// Normal quantile at probability k / n, 0 < k < n, exactly antisymmetric
// about the median.
double normal_quantile_at(int k, int n);

}  // namespace tavrine_workload
