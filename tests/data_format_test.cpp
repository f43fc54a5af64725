// The layout of a data file told from its first lines, and the names of a
// header row.
#include "table_maker/data_format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrine::table_maker {
namespace {

TEST(DataFormat, ToldFromTheFirstLines) {
  struct Case {
    std::vector<std::string_view> lines;
    DataFormat format;
  };
  const DataFormat geoeas = DataFormat::geoeas, header_row = DataFormat::header_row;
  const Case cases[] = {
      {{"title", "3", "x", "y", "grade", "1 2 3"}, geoeas},
      {{"title", "3 names follow", "x", "y", "grade"}, geoeas},
      {{"title", "", "2", "x", "y"}, geoeas},
      {{"title", "0", "1 2"}, geoeas},
      {{"title", "three"}, geoeas},
      {{"title"}, geoeas},
      {{}, geoeas},
      {{"x,y,grade", "10.0,20.0,1.5"}, header_row},
      {{"x y grade", "10 20 1.5"}, header_row},
      {{"grade", "0.52", "1.7", "2.2"}, header_row},
      // One column: the first value 3 would count three names, all numbers.
      {{"grade", "3", "1", "2", "x", "4"}, header_row},
      {{"grade", "3", "1", "a", "b"}, geoeas},
      // A count beyond the lines looked at: only the lines there count.
      {{"title", "100", "a", "b"}, geoeas},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.size() > 1 ? std::string(c.lines[1]) : "short");
    EXPECT_EQ(detect_format(c.lines), c.format);
  }
}

TEST(DataFormat, HeaderRowNames) {
  struct Case {
    std::string_view row;
    std::vector<std::string> names;
    char separator;
  };
  const Case cases[] = {
      {"x,y,Au", {"x", "y", "Au"}, ','},
      {" x , \"y\" ,Au ppm", {"x", "y", "Au ppm"}, ','},
      {"x,,z", {"x", "", "z"}, ','},
      {"x\ty  Au", {"x", "y", "Au"}, ' '},
      {"  x y ", {"x", "y"}, ' '},
      {"", {}, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(header_row_names(c.row), c.names);
    EXPECT_EQ(header_row_separator(c.row), c.separator);
  }
}

}  // namespace
}  // namespace tavrine::table_maker
