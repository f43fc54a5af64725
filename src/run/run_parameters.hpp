#pragma once
#include <array>
#include <cstdint>

#include "location/estimation_files.hpp"
#include "location/location.hpp"
#include "text/name_field.hpp"

namespace tavrine {

// Everything the parameter file sets, filled by READPAR and read-only after.
struct RunParameters {
  std::int32_t variable_count = 0;
  std::array<EstimationInput, kMaxVariables> estimation{};
  text::NameField transform_file = text::blank_name_field();
  std::int32_t discretization = 0;
  text::NameField output_file = text::blank_name_field();
  // Derived from discretization as soon as it is read.
  DiscretisationCounts counts;
};

}  // namespace tavrine
