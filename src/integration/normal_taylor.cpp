#include "integration/normal_taylor.hpp"

#include <vector>

#include "integration/normal_distribution.hpp"

namespace tavrine::integration {

namespace {

// Φ's Taylor coefficients about u: Φ(u), then φ(u) He_{n-1}(u) (-1)^(n-1) / n!.
NormalTaylorCoefficients taylor_at(double u) {
  NormalTaylorCoefficients c{};
  c[0] = normal_cdf(u);
  const double density = normal_density(u);
  double before = 0.0, hermite = 1.0, factorial = 1.0;  // He_{-1}, He_0
  for (int n = 1; n <= kTaylorDegree; ++n) {
    factorial *= n;
    const double sign = (n - 1) % 2 == 0 ? 1.0 : -1.0;
    c[static_cast<std::size_t>(n)] = sign * density * hermite / factorial;
    const double next = u * hermite - (n - 1) * before;  // He_n
    before = hermite;
    hermite = next;
  }
  return c;
}

std::vector<NormalTaylorCoefficients> make_table() {
  std::vector<NormalTaylorCoefficients> made;
  for (int k = 0; k < kTaylorPoints; ++k) {
    made.push_back(taylor_at(-kTaylorReach + k * kTaylorStep));
  }
  return made;
}

// Made when the program starts: about 20 kB.
const std::vector<NormalTaylorCoefficients> table = make_table();

}  // namespace

const NormalTaylorCoefficients* const kNormalTaylorTable = table.data();

}  // namespace tavrine::integration
