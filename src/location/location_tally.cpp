/*
 * Sorts locations into counts as they pass, then turns the totals into warning text. An accepted
 * location can raise past_grid; a rejected one goes either to marked_missing or to the causes of
 * its variables, so a coded gap is not mistaken for a misread column. The outermost deviates are
 * worked out beforehand by grid_reach and handed to add with each location. Tallies kept apart are
 * summed by merge before tally_warnings reads them.
 */
#include "location/location_tally.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "location/loctrans.hpp"

namespace tavrine {

namespace {

// Estimates this far from 0 are not Gaussian values: easting, northing and
// elevation are.
constexpr float kCoordinateLike = 100.0f;
// The tests against these limits are strict, so a value of exactly -7 or 7 still counts as inside
// the row.
constexpr float kLowestGaussian = -7.0f;
constexpr float kHighestGaussian = 7.0f;

std::string count_of(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// `whole` must not be 0. The caller gets here only with at least one rejected location, hence at
// least one written. 3 of 8 gives "37.5 %".
std::string percent(std::uint64_t part, std::uint64_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) /
                                                   static_cast<double>(whole));
  return text;
}

// Looks at the two outermost points of each dimension, not at those between. Variables after the
// third have no grid dimension, hence the cap at 3. add() checks the location's range before
// calling this, as the square root needs a variance that is not negative.
bool grid_leaves_row(const Location& location, std::int32_t variable_count,
                     const GridReach& reach) {
  const int used = variable_count < 3 ? variable_count : 3;
  for (int k = reach.first_variable; k < used; ++k) {
    const float s = static_cast<float>(std::sqrt(static_cast<double>(location.variance[k])));
    const float low = internal::gaussian_value(reach.lowest[k], s, location.estimate[k]);
    const float high = internal::gaussian_value(reach.highest[k], s, location.estimate[k]);
    if (low < kLowestGaussian || high > kHighestGaussian) return true;
  }
  return false;
}

void add_causes(const Location& location, std::int32_t variable_count,
                std::array<LocationTally::Causes, kMaxVariables>& causes) {
  for (std::int32_t k = 0; k < variable_count && k < kMaxVariables; ++k) {
    const float e = location.estimate[k];
    const float v = location.variance[k];
    LocationTally::Causes& c = causes[static_cast<std::size_t>(k)];
    // Written as a negated range so that NaN, which fails both comparisons, counts as beyond. An
    // estimate of 12 raises estimate_beyond alone, 431250 raises estimate_far too, and NaN is
    // beyond but not far.
    if (!(e >= -9.0f && e <= 9.0f)) {
      ++c.estimate_beyond;
      c.estimate_far += std::fabs(e) >= kCoordinateLike;
    }
    c.variance_above += v > 2.0f;
    c.variance_below += v < 0.0f;
  }
}

// One variable's causes, with what they most likely mean; empty when none.
std::string causes_of(const LocationTally::Causes& c, const TalliedFile& file) {
  std::string text;
  const auto add = [&text](const std::string& part) {
    text += (text.empty() ? "" : ", ") + part;
  };
  if (c.estimate_beyond > 0) add(count_of(c.estimate_beyond, "estimate", "estimates") + " beyond -9 .. 9");
  if (c.variance_above > 0) add(count_of(c.variance_above, "variance", "variances") + " above 2");
  if (c.variance_below > 0) add(count_of(c.variance_below, "variance", "variances") + " below 0");
  if (text.empty()) return text;
  const std::string columns =
      std::to_string(file.estimate_column) + " " + std::to_string(file.variance_column);
  std::string hint;
  // Far estimates take precedence. The swapped-columns hint needs every estimate in range with
  // variances outside: an estimate of -1.3 read as a variance is below 0, while a variance of 0.4
  // passes as an estimate. Estimates beyond 9 with none as far as 100 fit neither pattern and get
  // no hint.
  if (c.estimate_far > 0) {
    hint = "estimates of 100 or more look like coordinates: are columns " + columns +
           " the estimate and the variance?";
  } else if (c.estimate_beyond == 0) {
    hint = "are the estimate and variance columns (" + columns + ") the wrong way round?";
  }
  return file.name + " (columns " + columns + "): " + text + (hint.empty() ? "" : " (" + hint + ")");
}

}  // namespace

GridReach grid_reach(const DiscretisationCounts& counts, IntegrationMode integration,
                     bool first_variable_passthrough) {
  GridReach reach;
  reach.active = integration == IntegrationMode::density;
  reach.first_variable = first_variable_passthrough ? 1 : 0;
  const std::int32_t n[3] = {counts.n1, counts.n2, counts.n3};
  for (int k = 0; k < 3; ++k) {
    // A dimension without points keeps 0 at both ends. Points are numbered from 1, so n = 10 takes
    // deviates 1 and 10, and n = 1 gives the same deviate twice.
    if (n[k] < 1) continue;
    reach.lowest[static_cast<std::size_t>(k)] = internal::deviate_at(1, n[k]);
    reach.highest[static_cast<std::size_t>(k)] = internal::deviate_at(n[k], n[k]);
  }
  return reach;
}

// Equality is reliable here because whole numbers of this size are exact in 32 bits. The last code
// is a threshold, so -1e30 matches as well; NaN matches none.
bool missing_code(float value) {
  return value == -999.0f || value == -99.0f || value == -9999.0f || value == -99999.0f ||
         value <= -1.0e20f;
}

void LocationTally::add(std::int32_t variable_count, const Location& location,
                        const GridReach& reach) {
  ++written;
  if (internal::location_in_range(variable_count, location)) {
    // Testing reach.active first spares the square roots when the integration is not the density
    // one.
    past_grid += reach.active && grid_leaves_row(location, variable_count, reach);
    return;
  }
  ++rejected;
  // All variables are searched before any cause is counted, because one code anywhere accounts for
  // the whole location. An estimate of 431250 beside a -999 in another variable therefore adds
  // nothing to estimate_far.
  for (std::int32_t k = 0; k < variable_count && k < kMaxVariables; ++k) {
    if (missing_code(location.estimate[k]) || missing_code(location.variance[k])) {
      ++marked_missing;
      return;
    }
  }
  add_causes(location, variable_count, causes);
}

// Plain sums, so tallies can be merged in any order. A new counter has to be added here too, or
// the merged total loses it.
void LocationTally::merge(const LocationTally& other) {
  written += other.written;
  rejected += other.rejected;
  marked_missing += other.marked_missing;
  past_grid += other.past_grid;
  for (std::size_t k = 0; k < causes.size(); ++k) {
    causes[k].estimate_beyond += other.causes[k].estimate_beyond;
    causes[k].estimate_far += other.causes[k].estimate_far;
    causes[k].variance_above += other.causes[k].variance_above;
    causes[k].variance_below += other.causes[k].variance_below;
  }
}

std::vector<std::string> tally_warnings(const LocationTally& tally,
                                        const std::vector<TalliedFile>& files) {
  std::vector<std::string> warnings;
  // Cannot wrap below 0: add() raises marked_missing only for a location it has already counted as
  // rejected.
  const std::uint64_t misread = tally.rejected - tally.marked_missing;
  const bool all = tally.written > 0 && tally.rejected == tally.written;
  const double share = static_cast<double>(misread) / static_cast<double>(std::max<std::uint64_t>(tally.written, 1));
  // The thresholds look at misread locations, though the text reports all rejected ones. With no
  // codes, 12 of 1000 (1.2 %) warns, 12 of 2000 (0.6 %) does not, and neither does 5 of 40, which
  // is under 10 locations. A run that wrote nothing has a share of 0 and stays silent.
  if (all || share > 0.5 || (misread >= kRejectedCount && share > kRejectedShare)) {
    std::string text =
        all ? "warning: all " + count_of(tally.written, "location was", "locations were") +
                  " rejected: every result in the output file is -999.0"
            : "warning: " + std::to_string(tally.rejected) + " of " +
                  count_of(tally.written, "location", "locations") + " (" +
                  percent(tally.rejected, tally.written) + ") were rejected and written as -999.0";
    if (tally.marked_missing > 0) {
      text += "; " + std::to_string(tally.marked_missing) +
              " of them hold a missing-value code (such as -999)";
    }
    // files[k] must describe variable k, as the two lists are matched by index.
    for (std::size_t k = 0; k < files.size() && k < tally.causes.size(); ++k) {
      const std::string causes = causes_of(tally.causes[k], files[k]);
      if (!causes.empty()) text += "; " + causes;
    }
    warnings.push_back(text);
  }
  // Independent of the warning above, and both may appear. It cannot join the one for an
  // all-rejected run, since past_grid counts accepted locations.
  if (tally.past_grid > 0) {
    warnings.push_back(
        "warning: " + count_of(tally.past_grid, "location has", "locations have") +
        " discretization points beyond -7 .. 7 in Gaussian units, where a table row gives "
        "-999.0, which the default integration averages into the mean and variance as it "
        "always has; use --integration exact for results in the variables' own units");
  }
  return warnings;
}

}  // namespace tavrine
