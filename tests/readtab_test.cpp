// The values of a table file as READTAB reads them: the same bits as the
// general free-format read of one value at a time, and the same faults.
#include "table/readtab.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "run_helper.hpp"
#include "table_file.hpp"
#include "text/console.hpp"
#include "text/file_access.hpp"
#include "text/free_format.hpp"
#include "text/line_reader.hpp"
#include "text/run_failure.hpp"

namespace tavrine::testing {
namespace {

// One variable, one class, so the values start on line 7.
std::string one_class_table(int quantiles, const std::string& value_lines) {
  return "title\nnames\nsettings\n1\n1\n" + std::to_string(quantiles) + "\n" + value_lines;
}

// The values the general read takes, one at a time, from line 7 on.
std::vector<float> values_read_one_by_one(const std::string& file_text, int count) {
  text::LineReader reader{std::string_view(file_text)};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(text::skip_line(reader), text::ReadStatus::ok);
  std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
  for (float& value : values) {
    EXPECT_EQ(text::read_floats(reader, std::span(&value, 1)), text::ReadStatus::ok);
  }
  return values;
}

TEST(ReadTab, ValuesHaveTheBitsOfTheGeneralRead) {
  // Every kind of line a table may hold, and enough common lines around
  // them that the values are read both from the middle of a buffer and
  // right at its end.
  const std::vector<std::string> edge_lines = {
      "0",
      "-0",
      "0.09494545",
      "-1.6448536",
      "121.33",
      "1e-45",
      "-1e-50",
      "3.4028235e38",
      "16777217",
      "1.5d3",
      "+2.5",
      "  2.5  ",
      "\t7",
      "1.5 junk",
      "1.5,2",
      "2*3.5",
      ",",
      "/",
      "",
      "4",
      "1.2345678e-05",
      "0.000012345678",
      "1234567.123456789",
      "8\r",
  };
  std::string lines;
  int count = 0;
  for (int round = 0; round < 3000; ++round) {
    for (const std::string& line : edge_lines) {
      lines += line + "\n";
      if (!line.empty()) ++count;  // an empty line only passes to the next
    }
    for (int k = 0; k < 20; ++k, ++count)
      lines += std::to_string(round) + "." + std::to_string(k * 37) + "\n";
  }
  const std::string file_text = one_class_table(count, lines);
  TempFolder folder;
  folder.write("table.trn", file_text);
  const TransformTable table = load_table_file((folder.path() / "table.trn").string(), 1);
  const std::vector<float> expected = values_read_one_by_one(file_text, count);
  ASSERT_EQ(table.value_count, count);
  for (int j = 0; j < count; ++j) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(table.values[j]),
              std::bit_cast<std::uint32_t>(expected[static_cast<std::size_t>(j)]))
        << "value " << j + 1;
  }
}

// A fault among the values names the same value and line whichever way the
// line before it was read.
TEST(ReadTab, FaultsAmongTheValues) {
  struct Case {
    std::string value_lines;
    std::string detail;
  };
  const std::string common = "0.5\n-1.25\n3\n";
  const Case cases[] = {
      {common + "abc\n5\n",
       "table.trn:10: wanted value 4 of row 1 (of 1 rows of 5 values), found 'abc'"},
      {common + "1e39\n5\n",
       "table.trn:10: wanted value 4 of row 1 (of 1 rows of 5 values), found '1e39'"},
      {common + "inf\n5\n",
       "table.trn:10: wanted value 4 of row 1 (of 1 rows of 5 values), found 'inf'"},
      {common + "  1..5 x\n5\n",
       "table.trn:10: wanted value 4 of row 1 (of 1 rows of 5 values), found '1..5 x'"},
      {common + "0*2\n5\n",
       "table.trn:10: wanted value 4 of row 1 (of 1 rows of 5 values), found '0*2'"},
      {common + "4\n\n\n",
       "table.trn: the file ends after line 12; wanted value 5 of row 1 (of 1 rows of 5 values)"},
      {common + "4",
       "table.trn: the file ends after line 10; wanted value 5 of row 1 (of 1 rows of 5 values)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_lines);
    TempFolder folder;
    folder.write("table.trn", one_class_table(5, c.value_lines));
    const std::string name = (folder.path() / "table.trn").string();
    try {
      load_table_file(name, 1);
      ADD_FAILURE() << "the table was read";
    } catch (const text::FaultMessage& fault) {
      EXPECT_EQ(fault.console_text, " error in data file ");
      const std::string folder_prefix =
          name.substr(0, name.size() - std::string("table.trn").size());
      EXPECT_EQ(fault.detail, folder_prefix + c.detail);
    }
  }
}

}  // namespace
}  // namespace tavrine::testing
