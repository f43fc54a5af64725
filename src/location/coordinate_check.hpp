#pragma once
// The estimation files of a run list the same locations in the same order.
// Where variable 1's file and a later one both have a coordinate column of
// the same name (x, y, z, easting and the like, or a column kept in the
// output), their values are compared line by line, as numbers, so that
// files in different orders stop the run instead of pairing the wrong
// locations.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "location/estimation_files.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

// A column of a later file compared with the column of the same name in
// variable 1's file.
struct CoordinatePair {
  std::size_t file = 0;             // the later file, from 0
  std::int32_t first_column = 0;    // in variable 1's file, from 1
  std::int32_t column = 0;          // in the later file, from 1
  std::string name;                 // as variable 1's header writes it
};

// The pairs of the run's files: every column of variable 1's file that has
// a coordinate name, or is one of `kept_columns`, paired with the column
// of the same name (blanks around it and letter case aside) in each later
// file that has one.
std::vector<CoordinatePair> coordinate_pairs(const EstimationFiles& files,
                                             std::span<const std::int32_t> kept_columns);

// A later file whose coordinate columns are those of variable 1's file, at
// the same places: its lines agree where they begin with the same bytes up
// to the end of the last of them.
struct CoordinatePrefix {
  std::size_t file = 0;
  std::int32_t last_column = 0;
};

// The prefixes of the pairs' files, for those files whose every pair has
// the same column on both sides; empty when some file's pairs do not.
std::vector<CoordinatePrefix> coordinate_prefixes(const std::vector<CoordinatePair>& pairs);

// Whether `other` begins with the bytes of `first` up to the end of its
// item `last_column`, followed by a separator or the end of the line. False
// says nothing: the items are then compared one by one.
bool same_prefix(std::string_view first, std::string_view other, std::int32_t last_column);

// Whether two values of a coordinate column are the same number (1005 and
// 1005.000 are); values that are not numbers must be the same text.
bool same_coordinate(std::string_view first, std::string_view other);

// The fault of a record whose coordinates differ: the run stops there.
text::FaultMessage coordinate_mismatch(const std::string& first_file, std::uint64_t first_line,
                                       const std::string& other_file, std::uint64_t other_line,
                                       const CoordinatePair& pair, std::string_view first_value,
                                       std::string_view other_value);

}  // namespace tavrine
