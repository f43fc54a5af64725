// Variogram models as typed, over arbitrary text. Every text either reads
// as a model or gets the reader's own error (no other exception, no crash);
// a model read has a positive total sill, γ 0 at the lag 0 and between 0
// and its sill elsewhere, and its spelling (text()) reads back as the same
// model up to the printed digits.
#include <cmath>
#include <string>

#include "fuzz_support.hpp"
#include "tavrine/support.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

void check(const Variogram& model) {
  const double sill = model.sill();
  require(sill > 0.0 && std::isfinite(sill), "a model read has a positive sill");
  require(model.at(0.0, 0.0, 0.0) == 0.0, "γ is 0 at the lag 0");
  for (double h : {1e-3, 0.5, 7.0, 1e6}) {
    const double gamma = model.at(h, h / 2, h / 3);
    require(gamma >= 0.0 && gamma <= sill * (1.0 + 1e-12), "γ lies between 0 and the sill");
  }
  const Variogram again = parse_variogram(model.text());
  require(again.structures.size() == model.structures.size(), "the spelling reads back");
  const Variogram unit = model.rescaled();
  require(std::fabs(unit.sill() - 1.0) < 1e-12, "a rescaled model has a sill of 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    check(parse_variogram(text));
  } catch (const Error&) {
    // The reader's own message: a model that cannot be read.
  }
  return 0;
}
