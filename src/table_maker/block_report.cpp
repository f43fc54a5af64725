/*
 * Builds, as one string, the text that tells what a block table was made from and how block
 * support changed its statistics. block_report_text writes the lines in a fixed order: source
 * table, variogram details when there is one, support coefficient, variances, the optional cut-off
 * comparison and the written table. Single numbers and sizes go through number and axes, the
 * cut-off rows through column. Nothing is computed here but one variance ratio; tonnage, metal and
 * grade come from global_grade_tonnage, run once on the point table and once on the block table.
 */
#include "table_maker/block_report.hpp"

#include <cstdio>

#include "text/significant_digits.hpp"

namespace tavrine::table_maker {

namespace {

std::string number(double x) { return text::with_digits(x, 7); }
std::string axes(const std::array<double, 3>& sizes) { return text::joined(sizes, " x ", 7); }
std::string axes(const std::array<int, 3>& counts) { return text::joined(counts, " x "); }

// A field is always 15 characters, because the longest text of %.7g, such as -1.234567e-308, has
// just 14. The heading in grade_tonnage_lines pads its titles to the same 15, so a change of width
// must be made in both.
std::string column(double x) {
  char text[32];
  std::snprintf(text, sizeof text, " %14.7g", x);
  return text;
}

std::string grade_tonnage_lines(const Table& point, const BlockSupport& block,
                                std::span<const double> cutoffs) {
  // Both results are read below with the index of the cut-off, so row k pairs the point and block
  // figures of cutoffs[k].
  const std::vector<GradeTonnage> at_point = global_grade_tonnage(point, cutoffs);
  const std::vector<GradeTonnage> at_block = global_grade_tonnage(block.table, cutoffs);
  std::string text =
      "above cut-off (share of the deposit T, metal Q = mean of Z above, mean grade M = Q / T):\n"
      "        cut-off        T point        Q point        M point        T block        Q block"
      "        M block\n";
  for (std::size_t k = 0; k < cutoffs.size(); ++k) {
    text += column(cutoffs[k]) + column(at_point[k].tonnage) + column(at_point[k].metal) +
            column(at_point[k].grade) + column(at_block[k].tonnage) +
            column(at_block[k].metal) + column(at_block[k].grade) + "\n";
  }
  return text;
}

}  // namespace

std::string block_report_text(const BlockReportInput& input, const Table& point,
                              const BlockSupport& block) {
  std::string text = "tavrine-table: block support of variable 1 of " + input.point_table;
  if (input.point_variables > 1) {
    text += " (a table of " + std::to_string(input.point_variables) +
            " variables: the block table is of variable 1 alone)";
  }
  text += "\n";
  // Without a variogram this part is left out. With one, mean_correlation and kriging_covariance
  // are dereferenced unchecked, so whoever fills BlockSupport must set both together with the
  // variogram.
  if (block.variogram) {
    text += "variogram " + *block.variogram;
    // The comparison is exact: the remark on rescaling is dropped only for a sill of precisely 1.
    if (block.variogram_sill != 1.0) {
      text += " (rescaled to a sill of 1 from " + number(block.variogram_sill) + ")";
    }
    text += "\nblock " + axes(block.block) + ", " + axes(block.points) +
            " points: mean correlation of the normal scores " + number(*block.mean_correlation) +
            "\n";
    const KrigingDiscretization& k = block.kriging;
    text += "block kriging's own block covariance " + number(*block.kriging_covariance) + " (" +
            (k.gauss ? "Gauss points " : "regular points ") + axes(k.points) + ", nugget " +
            (k.nugget_in_block ? "counted" : "left out") + "), for tavrine --block-kriging\n";
  }
  text += "support coefficient r " + number(block.coefficient) + "\n";
  // The ratio shows how much variance is left at block support: a point variance of 4 and a block
  // variance of 3 print 0.75.
  text += "variance: point " + number(block.point_variance) + ", block " +
          number(block.block_variance) + " (" +
          number(block.block_variance / block.point_variance) + " of the point variance); mean " +
          number(block.mean) + "\n";
  if (!input.cutoffs.empty()) text += grade_tonnage_lines(point, block, input.cutoffs);
  text += "table " + input.block_table + ": 1 variable, " +
          std::to_string(block.table.quantile_count()) + " values per row, block support\n";
  return text;
}

}  // namespace tavrine::table_maker
