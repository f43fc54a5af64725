/*
 * Checks that WRITETAB writes a transform table as text that reads back to the same float bits.
 * Tables are built in memory by table_of, written into a temporary folder, and then compared
 * either with the exact expected lines or, after loading, with the original values. The last test
 * covers tables and paths that must be refused with an ErrorReport.
 */
#include "table/writetab.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "run_helper.hpp"
#include "table_file.hpp"
#include "text/run_failure.hpp"

namespace tavrine {
namespace {

using testing::TempFolder;

TransformTable table_of(std::int32_t variables, std::int32_t classes, std::int32_t quantiles,
                        const std::vector<float>& limits, const std::vector<float>& values) {
  TransformTable table;
  table.table_variable_count = variables;
  table.class_count = classes;
  table.quantile_count = quantiles;
  table.value_count = static_cast<std::int32_t>(values.size());
  // The row count follows from the number of values and is not checked here, so callers must pass
  // whole rows that suit the variables and classes.
  table.row_count = table.value_count / quantiles;
  table.class_limits[0] = limits;
  table.class_limits[1] = limits;
  // Memory from calloc must be released with free, so another allocation here would need a
  // matching deleter. The extra element keeps the request above zero bytes, for which calloc may
  // return null.
  table.values.reset(static_cast<float*>(std::calloc(values.size() + 1, sizeof(float))));
  std::copy(values.begin(), values.end(), table.values.get());
  return table;
}

// Bit patterns tell -0 from 0, which a float comparison treats as equal.
std::vector<std::uint32_t> bits(const float* values, std::size_t count) {
  std::vector<std::uint32_t> result;
  for (std::size_t i = 0; i < count; ++i) result.push_back(std::bit_cast<std::uint32_t>(values[i]));
  return result;
}

TEST(Writetab, FileBytes) {
  TempFolder folder;
  // Two variables with two classes need 1 + 2 = 3 rows, here of three values each. The line breaks
  // inside the second title must come out as spaces, or the lines after it would shift.
  const TransformTable table =
      table_of(2, 2, 3, {-0.25f}, {1.0f, 5.5f, 9.0f, 0.1f, 3e-7f, 4.0f, -0.0f, 1e21f, 123456.79f});
  WRITETAB(table, {"made by a test", "second\rline\n", ""}, (folder.path() / "t.trn").string());
  EXPECT_EQ(
      folder.read("t.trn"),
      testing::crlf_lines({"made by a test", "second line ", "", "2", "2", "3", "-0.25", "-0.25",
                           "1", "5.5", "9", "0.1", "3e-07", "4", "-0", "1e+21", "123456.79"}));
}

TEST(Writetab, ReadBackToTheSameBits) {
  // Values whose shortest text needs every digit, the extremes of the
  // float range, and a subnormal.
  const std::vector<float> awkward{1.0f / 3.0f,
                                   std::numeric_limits<float>::max(),
                                   -std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::min(),
                                   0.1f,
                                   -1.2345678e-20f,
                                   16777217.0f,
                                   2.7182817f};
  struct Case {
    std::int32_t variables, classes, quantiles;
  };
  for (const Case c : {Case{1, 1, 9}, Case{1, 4, 9}, Case{2, 3, 2}, Case{3, 2, 3}, Case{3, 3, 4}}) {
    // One row for the first variable, one per class for the second and one per pair of classes for
    // the third: 1 + 3 + 9 = 13 rows for three variables and three classes.
    std::int32_t rows = 1;
    if (c.variables >= 2) rows += c.classes;
    if (c.variables >= 3) rows += c.classes * c.classes;
    std::vector<float> values;
    for (std::int32_t j = 0; j < rows * c.quantiles; ++j) {
      values.push_back(awkward[static_cast<std::size_t>(j) % awkward.size()] *
                       (j % 2 == 0 ? 1.0f : -1.0f));
    }
    // One limit fewer than there are classes. The limits are not in ascending order, so they must
    // be written and read exactly as given.
    const std::vector<float> limits(awkward.begin(), awkward.begin() + (c.classes - 1));
    TempFolder folder;
    const std::string path = (folder.path() / "t.trn").string();
    WRITETAB(table_of(c.variables, c.classes, c.quantiles, limits, values), {"a", "b", "c"}, path);
    const TransformTable back = testing::load_table_file(path, c.variables);
    EXPECT_EQ(back.class_count, c.classes);
    EXPECT_EQ(back.quantile_count, c.quantiles);
    EXPECT_EQ(bits(back.values.get(), static_cast<std::size_t>(back.value_count)),
              bits(values.data(), values.size()));
    EXPECT_EQ(bits(back.class_limits[0].data(), back.class_limits[0].size()),
              bits(limits.data(), limits.size()));
    EXPECT_FALSE(back.first_variable_passthrough);
  }
}

TEST(Writetab, RefusesWhatTheReaderCouldNotTakeBack) {
  TempFolder folder;
  const std::string path = (folder.path() / "t.trn").string();
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_THROW(WRITETAB(table_of(1, 1, 2, {}, {1.0f, infinity}), {"", "", ""}, path),
               text::ErrorReport);
  // Three classes need two limits but one is given. The eight values do make the right 1 + 3 = 4
  // rows, so the missing limit is the reason for the refusal.
  EXPECT_THROW(WRITETAB(table_of(2, 3, 2, {0.0f}, std::vector<float>(8, 1.0f)), {"", "", ""}, path),
               text::ErrorReport);
  // Neither refused table may leave a file behind, not even a partial one.
  EXPECT_FALSE(folder.exists("t.trn"));
  // This table is valid; the write fails because the folder "no" does not exist.
  EXPECT_THROW(WRITETAB(table_of(1, 1, 2, {}, {1.0f, 2.0f}), {"", "", ""},
                        (folder.path() / "no" / "t.trn").string()),
               text::ErrorReport);
}

}  // namespace
}  // namespace tavrine
