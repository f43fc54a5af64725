#pragma once
// The line a block table keeps of its support among its free text lines:
//   support block r=0.8314 block-variance=... kriging-covariance=... ...
// (numbers to 17 significant digits), and its reading back.
#include <optional>
#include <string>
#include <string_view>

namespace tavrine::support {

inline constexpr std::string_view kSupportPrefix = "support block ";

struct SupportFields {
  double coefficient = 1.0;
  double block_variance = 0.0;
  std::optional<double> kriging_covariance;
  std::string rest;  // the block, points, model and discretization, as text
};

std::string support_line(const SupportFields& fields);
// None for a line that is not a support record; a record whose r cannot be
// read is none too.
std::optional<SupportFields> parse_support_line(std::string_view line);

}  // namespace tavrine::support
