#pragma once
// A row's first moment over part of the Gaussian axis:
// E[(T(Y) - centre) 1{Y in I}] for Y = e + s U and an interval I, from the
// segment moments of Y for the segments I covers whole, and from
// Gauss-Legendre rules on the pieces (as segment_moments.hpp does) for the
// parts of the segments at I's ends. Divided by the same total mass as the
// segment moments; with s = 0, the row's value at e when e lies in
// (lo, hi].
#include <span>
#include <vector>

#include "integration/intervals.hpp"
#include "integration/probability_pieces.hpp"
#include "integration/row_integral.hpp"
#include "integration/segment_moments.hpp"

namespace tavrine::integration {

// `running` (from running_first_moments, or empty) spares the sum over the
// segments I covers whole.
double partial_first_moment(const RowCoefficients& rows, std::size_t row,
                            const ProbabilityPieces* pieces, const SegmentMoments& moments,
                            double e, double s, const Interval& interval,
                            std::span<const double> running = {});

// The running sums of a row's first moments over the segments that have
// moments: running[j - begin] is the sum over segments begin .. j - 1, for
// j = begin .. end. For rows asked for several intervals at one location.
void running_first_moments(const RowCoefficients& rows, std::size_t row,
                           const SegmentMoments& moments, std::vector<double>& running);

// The same for Y itself (a variable passed through): E[(Y - centre) 1{Y in I}].
double identity_first_moment(double centre, double e, double s, const Interval& interval);

}  // namespace tavrine::integration
