#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "location/estimation_files.hpp"
#include "location/location.hpp"
#include "text/name_field.hpp"

namespace tavrine {

// A name line of the parameter file as it stood, and the file the name rule
// made of it: what a message needs to explain a name that was cut.
struct NameLine {
  std::string role;  // "the output file name"
  std::string file;
  text::NameField text = text::blank_name_field();
};

// Everything the parameter file sets, filled by READPAR and read-only after.
struct RunParameters {
  std::int32_t variable_count = 0;
  std::array<EstimationInput, kMaxVariables> estimation{};
  text::NameField transform_file = text::blank_name_field();
  std::int32_t discretization = 0;
  text::NameField output_file = text::blank_name_field();
  // Derived from discretization as soon as it is read.
  DiscretisationCounts counts;
  // Every name line read, in the order of the file.
  std::vector<NameLine> name_lines;
};

}  // namespace tavrine
