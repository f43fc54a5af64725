#pragma once
// Change of support: the discrete Gaussian model of variable 1 (one row of
// a table), and tonnage, metal and mean grade above cut-offs.
//
// A point value is Z = T(Y), T the table's row 1, Y standard normal. A
// block (selective mining unit) value is Z(v) = T_v(Y_v) with the block
// anamorphosis T_v(y) = E[T(r y + sqrt(1 - r^2) U)], U standard normal,
// and the support coefficient r in (0, 1] set so that Var T_v(Y_v) is the
// block variance. The block variance comes from r itself, from the
// variance itself, or from the normal scores' variogram and the block's
// size: the mean of Cov(Z(x_i), Z(x_j)) over a regular grid of points in
// the block, with the correlation of the scores 1 - γ(x_i - x_j).
//
//   tavrine::BlockSupportOptions options;
//   options.variogram = "0.1 Nug + 0.9 Sph(600)";
//   options.block = {10, 10, 5};
//   tavrine::BlockSupport block = tavrine::make_block_support(table, options);
//   block.write("block.trn");
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavrine/tavrine.hpp"

namespace tavrine {

// One nested structure of a variogram, in the spelling "0.9 Sph(600)" or
// "0.7 Exp(200, 100)": its sill and its range (a scale parameter for Exp
// and Gau, as gstat takes them) along x, y and z.
struct VariogramStructure {
  enum class Kind { nugget, spherical, exponential, gaussian };
  Kind kind = Kind::nugget;
  double sill = 0.0;
  std::array<double, 3> ranges{1.0, 1.0, 1.0};
};

struct Variogram {
  std::vector<VariogramStructure> structures;
  double sill() const;
  double nugget() const;
  // γ at the lag (dx, dy, dz); 0 at the lag 0, the nugget counting at every
  // other lag.
  double at(double dx, double dy, double dz) const;
  // The same model with a total sill of 1.
  Variogram rescaled() const;
  // The model as it is spelt: "0.1 Nug + 0.9 Sph(600)".
  std::string text() const;
};

// Reads "0.1 Nug + 0.9 Sph(600)", "0.3 Nug + 0.7 Exp(200, 100)", ... (Nug,
// Sph, Exp, Gau; one range for every axis, or one per axis, a missing one
// repeating the last). Throws Error naming what could not be read.
Variogram parse_variogram(std::string_view text);

// How the kriging that made a block's estimate discretized the block: n x n
// (x n) Gauss-Legendre points (gstat's default, n = 4), or a regular grid of
// points at the centres of equal sub-cells; and whether its block's own
// mean covariance counts the nugget between distinct points.
struct KrigingDiscretization {
  bool gauss = true;
  std::array<int, 3> points{4, 4, 4};
  bool nugget_in_block = false;
};

struct BlockSupportOptions {
  // Exactly one of the three inputs.
  std::optional<double> support_coefficient;
  std::optional<double> block_variance;
  std::optional<std::string> variogram;
  // With the variogram: the block's size along x, y, z (0 for an axis the
  // block does not extend along) and its points per axis (0: 5 on an axis
  // of non-zero size, 1 on the others).
  std::array<double, 3> block{0.0, 0.0, 0.0};
  std::array<int, 3> points{0, 0, 0};
  KrigingDiscretization kriging;
};

// What a block table is made from.
struct BlockSupportFacts {
  double coefficient = 1.0;     // r
  double mean = 0.0;            // of T and of T_v
  double point_variance = 0.0;  // Var T(Y)
  double block_variance = 0.0;  // Var T_v(Y)
  // With a variogram: the model as used (sill 1), whether it was rescaled
  // from another sill, the points, the mean correlation of the normal
  // scores within the block (γ(0) = 0, the nugget counting between
  // distinct points), and the block's own mean covariance as the kriging
  // computed it (the block kriging conversion's C(v, v)).
  std::optional<std::string> variogram;
  double variogram_sill = 1.0;
  std::array<double, 3> block{0.0, 0.0, 0.0};
  std::array<int, 3> points{1, 1, 1};
  std::optional<double> mean_correlation;
  std::optional<double> kriging_covariance;
  KrigingDiscretization kriging;
};

struct BlockSupport : BlockSupportFacts {
  // The block table: T_v at 4097 probabilities (the point row itself when
  // r = 1), one variable.
  Table table;
  // Its free text lines: a title, the point table's description and the
  // support record that read_block_support() reads back.
  std::array<std::string, 3> titles;

  void write(const std::string& path) const;
};

// The block table of `point`'s variable 1. Throws Error for no input or
// more than one, r outside (0, 1], a block variance outside (0, the point
// variance], a model that does not parse, a block of no size, points below 1.
BlockSupport make_block_support(const Table& point, const BlockSupportOptions& options,
                                std::string_view point_name = "the point table");

// T_v(y) of `point`'s variable 1 at support coefficient r.
double block_anamorphosis(const Table& point, double r, double y);
// T_v at every y into `values` (of the same size), the row prepared once:
// what many calls of the one above give. Throws Error for r outside (0, 1]
// or sizes that differ.
void block_anamorphosis(const Table& point, double r, std::span<const double> y,
                        std::span<double> values);

// The support coefficient r in (0, 1] of `point`'s variable 1 whose block
// variance is `block_variance`, to 1e-10. Throws Error for a variance
// outside (0, the point variance].
double support_coefficient(const Table& point, double block_variance);

// Block kriging of the normal scores (the estimate ȳ and variance σ²_BK of
// their block average, per location) turned in place into the block
// Gaussian value's estimate ȳ / r and variance 1 - (C - σ²_BK) / r², each
// rounded to 32 bits once, as tavrine --block-kriging converts them (r and
// C from the block table's record). A location whose ȳ or σ²_BK is the
// missing value or not a number gets -999.0 for both; so does one whose
// σ²_BK lies beyond C, or leaves a variance below 0, beyond rounding (1e-6:
// the kriging did not discretize the block as the table says), and the
// return value counts those. Throws Error for spans of different lengths.
std::size_t block_gaussian(double r, double block_covariance, std::span<float> estimates,
                           std::span<float> variances);

// What a block table records of its support: r and, when the table was made
// from a variogram, the kriging's block covariance.
struct BlockSupportRecord {
  double coefficient = 1.0;
  std::optional<double> kriging_covariance;
  std::string text;  // the record line as written
};

// The record of a table file, none for a point table. Throws Error when the
// file cannot be read.
std::optional<BlockSupportRecord> read_block_support(const std::string& path);

// Tonnage (the share above the cut-off), metal (the mean of Z 1{Z >= c})
// and mean grade (metal / tonnage; -999.0 when the tonnage is 0) of
// variable 1 over the whole deposit, Y standard normal: exact for the row
// as the table gives it.
struct GradeTonnage {
  double cutoff = 0.0;
  double tonnage = 0.0;
  double metal = 0.0;
  double grade = 0.0;
};
std::vector<GradeTonnage> global_grade_tonnage(const Table& table,
                                               std::span<const double> cutoffs);

}  // namespace tavrine
