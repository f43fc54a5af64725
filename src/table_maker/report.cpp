/*
 * Builds the report as one string and leaves the printing to the caller. report_text goes from the
 * samples read, through a section for each variable, to the files written; the helpers turn single
 * RowReports into words. The first line must stay a single line about the samples, because the
 * caller splits the text at the first line feed to insert its summary there.
 */
#include "table_maker/report.hpp"

namespace tavrine::table_maker {

namespace {

std::string samples(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " sample" : " samples");
}

// class2 is 0 for the rows of variable 2, which depend on one class only; real classes count from
// 1.
std::string row_name(const RowReport& row) {
  if (row.class2 == 0) return "class " + std::to_string(row.class1);
  return "classes " + std::to_string(row.class1) + "," + std::to_string(row.class2);
}

// Called only for rows without a set of their own, so what is not first_class is all used samples.
std::string set_name(const RowReport& row) {
  if (row.set == RowSet::first_class) {
    return "the " + samples(row.set_samples) + " of class " + std::to_string(row.class1) +
           " of variable 1";
  }
  return "all " + samples(row.set_samples);
}

// "variable 2 (Cu): 4 of 5 classes of variable 1 have a row of their own" and
// one line per row made from a larger set.
std::string conditional_lines(int variable, const std::string& name,
                              const std::vector<RowReport>& rows) {
  std::int64_t own = 0;
  // Counted ahead of the listing because the heading states the number. Empty classes count in the
  // total too, as each has a row.
  for (const RowReport& row : rows) own += row.set == RowSet::own ? 1 : 0;
  std::string text =
      "variable " + std::to_string(variable) + " (" + name + "): " + std::to_string(own) + " of " +
      std::to_string(rows.size()) +
      (variable == 2 ? " classes of variable 1" : " pairs of classes of variables 1 and 2") +
      " have a row of their own\n";
  for (const RowReport& row : rows) {
    if (row.set == RowSet::own) continue;
    text +=
        "  " + row_name(row) + " (" + samples(row.samples) + "): row from " + set_name(row) + "\n";
  }
  return text;
}

}  // namespace

std::string report_text(const ReportInput& input, const MadeTable& made) {
  std::string text = "tavrine-table: " + samples(input.samples_read) + " read from " +
                     input.data_file + ", " + std::to_string(made.samples_used) + " used\n";
  text += "variable 1 (" + input.variable_names[0] + "): one row from all " +
          samples(made.samples_used) + "\n";
  // made.rows holds one list per variable, from 0. Variable 1's single row was covered above, so k
  // starts at 2 and reads entry k - 1.
  for (int k = 2; k <= made.variable_count; ++k) {
    text += conditional_lines(k, input.variable_names[static_cast<std::size_t>(k - 1)],
                              made.rows[static_cast<std::size_t>(k - 1)]);
  }
  if (made.variable_count >= 2) {
    text += "a class with fewer than " + samples(input.min_class) +
            " takes its row from a larger set\n";
  }
  text += "table " + input.table_file + ": " + std::to_string(made.variable_count) +
          (made.variable_count == 1 ? " variable, " : " variables, ") +
          std::to_string(made.class_count) + (made.class_count == 1 ? " class, " : " classes, ") +
          std::to_string(made.quantile_count) + " values per row\n";
  if (!input.scores_file.empty()) text += "scores " + input.scores_file + "\n";
  return text;
}

}  // namespace tavrine::table_maker
