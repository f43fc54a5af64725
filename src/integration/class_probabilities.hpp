#pragma once
// The probability of each class of a Gaussian value Y = e + s U against a
// list of class limits, classes found as the program finds them: the first
// limit L(k) with y <= L(k), else the last class. Class k is therefore the
// interval (max(L(1) .. L(k - 1)), L(k)], empty when L(k) is not above
// every earlier limit, and the last class lies above every limit; unsorted
// and repeated limits need no other rule. With s = 0 the class of e has
// probability 1.
#include <span>
#include <vector>

namespace tavrine::integration {

// `probability` gets limits.size() + 1 entries, one per class.
void class_probabilities(std::span<const float> limits, double e, double s,
                         std::vector<double>& probability);

}  // namespace tavrine::integration
