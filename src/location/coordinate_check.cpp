/*
 * Finds which columns of the estimation files hold the same coordinate and compares their values
 * for one record. Column names, reduced to keys, give the pairs; the pairs give one prefix per
 * later file where all columns line up, so that a byte comparison can settle most lines. Where it
 * does not, the values are compared as text and then as numbers, and a difference becomes a fault
 * message naming both lines.
 */
#include "location/coordinate_check.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "text/item_count.hpp"

namespace tavrine {

namespace {

// Coordinate names, in lower case without blanks, dashes or underscores.
constexpr std::array<std::string_view, 27> kCoordinateNames{
    "x",          "y",          "z",          "xc",         "yc",          "zc",
    "east",       "easting",    "north",      "northing",   "elev",        "elevation",
    "xcoord",     "ycoord",     "zcoord",     "xcentre",    "ycentre",     "zcentre",
    "xcenter",    "ycenter",    "zcenter",    "xlocation",  "ylocation",   "zlocation",
    "xcoordinate", "ycoordinate", "zcoordinate"};

// A name as compared: its letters and digits, in lower case.
std::string key_of(std::string_view name) {
  // "X_Coord" and "x coord" both become "xcoord"; a name of punctuation alone becomes empty. The
  // casts to unsigned char are needed because the character functions are undefined for negative
  // values.
  std::string key;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return key;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole key must match: "X (m)" gives "xm", which is not in the list, so such a column is
// compared only when it is kept in the output.
bool coordinate_name(const std::string& key) {
  return std::find(kCoordinateNames.begin(), kCoordinateNames.end(), key) != kCoordinateNames.end();
}

// The column (from 1) of `file` whose name has this key; 0 when none has,
// or when two have (which of them matches is not known).
std::int32_t column_named(const EstimationFile& file, const std::string& key) {
  std::int32_t found = 0;
  for (std::size_t k = 0; k < file.names.size(); ++k) {
    if (key_of(file.names[k]) != key) continue;
    if (found > 0) return 0;
    found = static_cast<std::int32_t>(k + 1);
  }
  return found;
}

// A value as a 64-bit number: a Fortran exponent letter (D, Q) reads as E.
bool number_of(std::string_view text, double& value) {
  std::string spelled(text);
  // std::from_chars does not accept a leading plus sign.
  if (!spelled.empty() && spelled.front() == '+') spelled.erase(0, 1);
  for (char& c : spelled) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'E';
  }
  const char* end = spelled.data() + spelled.size();
  const auto [stop, error] = std::from_chars(spelled.data(), end, value);
  // The number must take up the whole text, so "12abc" is no number; nor is one beyond the range
  // of a double.
  return error == std::errc() && stop == end;
}

}  // namespace

std::vector<CoordinatePair> coordinate_pairs(const EstimationFiles& files,
                                             std::span<const std::int32_t> kept_columns) {
  std::vector<CoordinatePair> pairs;
  if (files.size() < 2) return pairs;
  const EstimationFile& first = *files.front();
  for (std::size_t c = 0; c < first.names.size(); ++c) {
    const auto column = static_cast<std::int32_t>(c + 1);
    const std::string key = key_of(first.names[c]);
    const bool kept =
        std::find(kept_columns.begin(), kept_columns.end(), column) != kept_columns.end();
    // An empty key would match any other name without letters or digits, so it pairs with nothing,
    // even for a kept column.
    if (key.empty() || (!kept && !coordinate_name(key))) continue;
    // For a repeated name column_named gives 0, which no column equals, so every column of that
    // name is left out.
    if (column_named(first, key) != column) continue;  // a name the file repeats
    for (std::size_t k = 1; k < files.size(); ++k) {
      const std::int32_t other = column_named(*files[k], key);
      if (other > 0) pairs.push_back({k, column, other, std::string(trimmed(first.names[c]))});
    }
  }
  return pairs;
}

std::vector<CoordinatePrefix> coordinate_prefixes(const std::vector<CoordinatePair>& pairs) {
  std::vector<CoordinatePrefix> prefixes;
  for (const CoordinatePair& pair : pairs) {
    // One pair out of place gives up the prefixes of all files: with x in column 1 of both but y
    // in 2 and 3, the result is empty and the caller compares pair by pair.
    if (pair.first_column != pair.column) return {};
    auto at = std::find_if(prefixes.begin(), prefixes.end(),
                           [&pair](const CoordinatePrefix& p) { return p.file == pair.file; });
    if (at == prefixes.end()) {
      prefixes.push_back({pair.file, pair.column});
    } else {
      // Pairs of one file in columns 1, 2 and 4 leave 4, since a prefix up to the last column
      // covers those before it.
      at->last_column = std::max(at->last_column, pair.column);
    }
  }
  return prefixes;
}

bool same_prefix(std::string_view first, std::string_view other, std::int32_t last_column) {
  const std::string_view item = text::item_text(first, last_column);
  if (item.empty()) return false;
  // The item is a view into `first`, so the pointer difference is the length up to its end: for
  // "100 200 5.1" and column 2, end is 7. Columns and blanks in between count too; a difference
  // there only leads to the slower comparison.
  const auto end = static_cast<std::size_t>(item.data() + item.size() - first.data());
  if (other.size() < end || other.substr(0, end) != first.substr(0, end)) return false;
  // The other line's item must end there too: "1005.0" is not "1005.01".
  return other.size() == end || other[end] == ' ' || other[end] == '\t' || other[end] == ',' ||
         other[end] == '/' || other[end] == '\r';
}

bool same_coordinate(std::string_view first, std::string_view other) {
  // Equal text needs no parsing, and this is the only way values that are not numbers can agree.
  if (first == other) return true;
  double a = 0.0;
  double b = 0.0;
  // The comparison is exact, without a tolerance: "1.005D3" equals "1005", but 1005.01 does not.
  return number_of(first, a) && number_of(other, b) && a == b;
}

text::FaultMessage coordinate_mismatch(const std::string& first_file, std::uint64_t first_line,
                                       const std::string& other_file, std::uint64_t other_line,
                                       const CoordinatePair& pair, std::string_view first_value,
                                       std::string_view other_value) {
  // Both values are quoted as their files write them, each with its file and line, so the two
  // records can be looked up.
  return {" error in data file ",
          other_file + ":" + std::to_string(other_line) + ": " + pair.name + " is " +
              std::string(other_value) + ", but " + first_file + ":" + std::to_string(first_line) +
              " has " + pair.name + " " + std::string(first_value) +
              ": the estimation files list their locations in different orders (or not the "
              "same locations); give them in one order, or run with --no-coordinate-check"};
}

}  // namespace tavrine
