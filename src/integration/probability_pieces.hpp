#pragma once
// The Gaussian axis as the rows of a table see it. A row of Q values
// interpolates linearly in the probability p = Φ(y) between values that
// stand at p = j / (Q - 1), so it is linear in Φ(y) on each of its Q - 1
// segments [b(j), b(j + 1)], b(j) = Φ^-1(j / (Q - 1)) (j from 0), and every
// row of the table shares these segments.
//
// Each segment is cut into pieces short enough that the offset of Φ within
// the segment, δ(y) = Φ(y) - j / (Q - 1), is a Taylor polynomial about the
// piece's centre to within 1e-14 on the whole piece (the degree is chosen
// per piece from a bound on the derivatives of Φ). Beyond ±kOuterLimit
// (where Φ is within 7e-16 of 0 or 1) the two outer pieces take δ constant.
// Built once per table shape; read only afterwards.
#include <array>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

namespace tavrine::integration {

inline constexpr int kMaxPieceDegree = 10;
inline constexpr double kOuterLimit = 8.0;
// Rows of more segments than this are long: they are read where the table
// holds them, their cell rule's levels come from its two finest, and a
// point on them takes δ from the normal distribution. Shorter rows keep
// the ways that were first built, byte for byte.
inline constexpr int kLongRowSegments = 4096;

struct ProbabilityPiece {
  double lo = 0.0;  // -infinity for the first piece
  double hi = 0.0;  // +infinity for the last piece
  double centre = 0.0;
  int segment = 0;  // from 0
  int degree = 0;
  // δ(y) = sum of coefficient[n] (y - centre)^n, n = 0 .. degree.
  std::array<double, kMaxPieceDegree + 1> coefficient{};

  double offset(double y) const {
    const double t = y - centre;
    double sum = coefficient[static_cast<std::size_t>(degree)];
    for (int n = degree - 1; n >= 0; --n) sum = sum * t + coefficient[static_cast<std::size_t>(n)];
    return sum;
  }
};

class ProbabilityPieces {
 public:
  // quantile_count >= 2.
  explicit ProbabilityPieces(int quantile_count);

  int segment_count() const { return segment_count_; }
  // Segment j (from 0) spans [segment_start(j), segment_start(j + 1)];
  // segment_start(0) is -infinity and segment_start(Q - 1) +infinity.
  double segment_start(int segment) const { return starts_[static_cast<std::size_t>(segment)]; }
  // The segment that holds y (the lower one at a shared end).
  int segment_at(double y) const;
  // δ(y) on segment j from the C library's erfc (to about 1e-16), not the
  // piece's polynomial: for tables of nodes made once.
  double exact_offset(double y, int segment) const;
  // The pieces are made when first asked for: a run whose locations all
  // take the cell rule never needs them (for rows of many values they take
  // more memory than the rows).
  std::span<const ProbabilityPiece> pieces() const;
  // The first piece whose upper end is at or above y.
  std::size_t piece_at(double y) const;
  // y's segment and δ(y) there, for a point: from its piece on short rows,
  // from exact_offset on long ones (so that the pieces are not made for it).
  double point_offset(double y, int& segment) const;

 private:
  void make_pieces() const;

  int segment_count_;
  std::vector<double> starts_;
  mutable std::once_flag pieces_made_;
  mutable std::vector<ProbabilityPiece> pieces_;
};

}  // namespace tavrine::integration
