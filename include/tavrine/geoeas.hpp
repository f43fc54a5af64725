#pragma once
// Reading a GEO-EAS file (a title line, a line starting with the column
// count n, n column-name lines, then free-format data lines) with the
// program's own line reader and free-format rules, so that a caller holds
// exactly the 32-bit values the program would take from the same text.
//
//   tavrine::GeoEasFile file = tavrine::read_geoeas("est1.dat");
//   // file.names.size() columns; file.values row after row
#include <string>
#include <vector>

#include "tavrine/tavrine.hpp"

namespace tavrine {

struct GeoEasFile {
  std::string title;               // the first line, blanks and tabs trimmed
  std::vector<std::string> names;  // one per column, trimmed
  std::vector<float> values;       // row after row, names.size() per row
};

// Reads the whole file. Lines of blanks are passed over; CR LF or LF line
// ends; blanks, tabs or commas between values (a value left empty between
// two commas is NaN), `2*4.0` for two copies, exponents with E, D or Q.
// Throws Error when the file is missing ("no file 'PATH'") or unreadable,
// or when the count is not a whole number of 1 or more, the file ends
// before the names, or a data line is short or holds something that is not
// a number ("PATH:LINE: what was wrong").
GeoEasFile read_geoeas(const std::string& path);

}  // namespace tavrine
