// The normal scores' variogram model: nested structures in gstat's
// spelling, each with a range (or scale) per axis.
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

#include "tavrine/support.hpp"

namespace tavrine {

namespace {

struct KindName {
  VariogramStructure::Kind kind;
  std::string_view name;
};
// text() indexes this table by the enumerator's value, so the entries must stand in the
// enumerators' order. The reader compares the second and third letters in lower case, so they must
// be lower case here.
constexpr KindName kKinds[] = {{VariogramStructure::Kind::nugget, "Nug"},
                               {VariogramStructure::Kind::spherical, "Sph"},
                               {VariogramStructure::Kind::exponential, "Exp"},
                               {VariogramStructure::Kind::gaussian, "Gau"}};

// γ of one structure of sill 1 at the lag h in units of its ranges.
double unit_gamma(VariogramStructure::Kind kind, double h) {
  switch (kind) {
    case VariogramStructure::Kind::nugget:
      return h > 0.0 ? 1.0 : 0.0;
    case VariogramStructure::Kind::spherical:
      // Meets the sill smoothly at h = 1 and stays there; h = 0.5 gives 0.5 * (1.5 - 0.125) =
      // 0.6875.
      return h >= 1.0 ? 1.0 : h * (1.5 - 0.5 * h * h);
    case VariogramStructure::Kind::exponential:
      // expm1 keeps the digits that 1 - exp(-h) would lose at short lags. The range is a scale
      // here, not the distance where the sill is reached: h = 1 gives about 0.632.
      return -std::expm1(-h);
    case VariogramStructure::Kind::gaussian:
      return -std::expm1(-h * h);
  }
  return 0.0;
}

// Reads the text from left to right with at_ as the one position: structures joined by '+', each a
// sill, a name and optional ranges in brackets. A mismatch throws through fail(), so read()
// returns a complete model or nothing. The text is held as a view and must outlive the reader.
class ModelReader {
 public:
  explicit ModelReader(std::string_view text) : text_(text) {}

  Variogram read() {
    Variogram model;
    do {
      model.structures.push_back(structure());
      blanks();
    } while (take('+'));
    if (at_ < text_.size()) fail("'+' or the end of the model");
    return model;
  }

 private:
  VariogramStructure structure() {
    VariogramStructure part;
    part.sill = number("a sill (a number)");
    blanks();
    const std::size_t start = at_;
    while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_]))) ++at_;
    const std::string_view name = text_.substr(start, at_ - start);
    bool known = false;
    for (const KindName& kind : kKinds) {
      if (name.size() == 3 && std::tolower(name[0]) == std::tolower(kind.name[0]) &&
          std::tolower(name[1]) == kind.name[1] && std::tolower(name[2]) == kind.name[2]) {
        part.kind = kind.kind;
        known = true;
      }
    }
    if (!known) {
      // Steps back so that the message points at the start of the name, not past it.
      at_ = start;
      fail("a model name: Nug, Sph, Exp or Gau");
    }
    blanks();
    // Ranges written after a nugget are read but not stored.
    std::vector<double> ranges;
    if (take('(')) {
      do ranges.push_back(number("a range (a number)")); while (take(','));
      if (!take(')')) fail("')'");
    }
    if (part.kind != VariogramStructure::Kind::nugget) {
      if (ranges.empty()) fail("its range in brackets, as in Sph(600)");
      if (ranges.size() > 3) fail("at most three ranges (x, y, z)");
      for (double range : ranges) {
        // from_chars accepts "inf" and "nan" as well; the negated comparison catches NaN and
        // isfinite the infinities.
        if (!(range > 0.0) || !std::isfinite(range)) fail("ranges above 0");
      }
      for (std::size_t axis = 0; axis < 3; ++axis) {
        // The last range given serves the remaining axes: Sph(600, 200) becomes 600, 200, 200.
        part.ranges[axis] = ranges[std::min(axis, ranges.size() - 1)];
      }
    }
    if (!(part.sill >= 0.0) || !std::isfinite(part.sill)) fail("sills of 0 or more");
    return part;
  }

  double number(std::string_view what) {
    blanks();
    double value = 0.0;
    // from_chars skips no blanks itself, hence the call above, and takes a leading minus but no
    // plus.
    const char* first = text_.data() + at_;
    const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), value);
    if (error != std::errc()) fail(what);
    at_ += static_cast<std::size_t>(end - first);
    blanks();
    return value;
  }

  bool take(char c) {
    blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      blanks();
      return true;
    }
    return false;
  }

  void blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  [[noreturn]] void fail(std::string_view expected) const {
    throw Error("variogram model \"" + std::string(text_) + "\": expected " +
                std::string(expected) + " at character " + std::to_string(at_ + 1) +
                " (a model reads like \"0.1 Nug + 0.9 Sph(600)\")");
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

double Variogram::sill() const {
  double sum = 0.0;
  for (const VariogramStructure& part : structures) sum += part.sill;
  return sum;
}

double Variogram::nugget() const {
  double sum = 0.0;
  for (const VariogramStructure& part : structures) {
    if (part.kind == VariogramStructure::Kind::nugget) sum += part.sill;
  }
  return sum;
}

double Variogram::at(double dx, double dy, double dz) const {
  double gamma = 0.0;
  for (const VariogramStructure& part : structures) {
    // Dividing by each axis's range turns the lag into one reduced distance: ranges 600, 200, 200
    // and the lag (300, 100, 0) give sqrt(0.25 + 0.25), about 0.707.
    const double hx = dx / part.ranges[0];
    const double hy = dy / part.ranges[1];
    const double hz = dz / part.ranges[2];
    gamma += part.sill * unit_gamma(part.kind, std::sqrt(hx * hx + hy * hy + hz * hz));
  }
  return gamma;
}

Variogram Variogram::rescaled() const {
  Variogram model = *this;
  // Taken once before the loop, so that every structure is divided by the same total, which must
  // not be 0; parse_variogram() turns such models away.
  const double total = sill();
  for (VariogramStructure& part : model.structures) part.sill /= total;
  return model;
}

std::string Variogram::text() const {
  std::ostringstream out;
  out.precision(10);
  for (std::size_t k = 0; k < structures.size(); ++k) {
    const VariogramStructure& part = structures[k];
    if (k > 0) out << " + ";
    out << part.sill << ' ' << kKinds[static_cast<int>(part.kind)].name;
    if (part.kind == VariogramStructure::Kind::nugget) continue;
    out << '(' << part.ranges[0];
    // Writes the shortest list that the reader expands to the same three ranges: 600, 200, 200 is
    // written as (600, 200), and three equal ranges as one.
    if (part.ranges[1] != part.ranges[0] || part.ranges[2] != part.ranges[0]) {
      out << ", " << part.ranges[1];
      if (part.ranges[2] != part.ranges[1]) out << ", " << part.ranges[2];
    }
    out << ')';
  }
  return out.str();
}

Variogram parse_variogram(std::string_view text) {
  Variogram model = ModelReader(text).read();
  // Single sills of 0 pass the reader, so only the sum can show that nothing is left to rescale
  // by.
  if (!(model.sill() > 0.0)) {
    throw Error("variogram model \"" + std::string(text) + "\": its total sill is 0");
  }
  return model;
}

}  // namespace tavrine
