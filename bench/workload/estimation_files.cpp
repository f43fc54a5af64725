#include "estimation_files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deterministic_math.hpp"
#include "output_file.hpp"
#include "random_source.hpp"

namespace tavrine_workload {
namespace {

// A regular grid of 10 m cells, 100 x 100 per level, levels stacked upwards.
constexpr std::uint64_t grid_nx = 100;
constexpr std::uint64_t grid_ny = 100;
constexpr double cell_size = 10.0;
constexpr double origin_x = 1005.0;  // cell centres
constexpr double origin_y = 2005.0;
constexpr double origin_z = 205.0;

struct GridPoint {
  double x, y, z;
};

// The estimates are smooth fields: sums of a few plane sine waves.
struct Wave {
  double fx, fy, fz;  // cycles per metre
  double phase;       // turns
  double amplitude;
};

constexpr int waves_per_field = 4;
using Field = std::array<Wave, waves_per_field>;

// Variance of one field; the mixture below keeps it for the estimates, so
// that they stay mostly inside [-2.5, 2.5] as smoothed kriging estimates do.
constexpr double field_variance = 0.64;
constexpr double shared_weight = 0.8;  // correlation 0.64 between variables

Field draw_field(UniformSource& uniform) {
  Field field{};
  double power = 0.0;
  for (Wave& wave : field) {
    const double azimuth = uniform.next();
    const double wavelength = 200.0 + 600.0 * uniform.next();
    wave.fx = cos_turns(azimuth) / wavelength;
    wave.fy = sin_turns(azimuth) / wavelength;
    wave.fz = (2.0 * uniform.next() - 1.0) / 150.0;
    wave.phase = uniform.next();
    wave.amplitude = 0.5 + uniform.next();
    power += 0.5 * wave.amplitude * wave.amplitude;
  }
  const double scale = std::sqrt(field_variance / power);
  for (Wave& wave : field) {
    wave.amplitude *= scale;
  }
  return field;
}

double field_value(const Field& field, const GridPoint& p) {
  double sum = 0.0;
  for (const Wave& w : field) {
    sum += w.amplitude * sin_turns(w.fx * p.x + w.fy * p.y + w.fz * p.z + w.phase);
  }
  return sum;
}

// Field 0 is shared by all variables, fields 1..3 are their own parts.
// All four are always drawn, so a variable's estimates do not depend on
// how many variables are asked for.
std::array<Field, max_variables + 1> draw_fields(std::uint64_t seed) {
  UniformSource uniform(stream_seed(seed, Stream::field));
  std::array<Field, max_variables + 1> fields{};
  for (Field& field : fields) {
    field = draw_field(uniform);
  }
  return fields;
}

// Kriging variance: small near the vertical drillholes, rising with the
// horizontal distance to the nearest one like a spherical variogram.
constexpr int drillhole_count = 40;
constexpr std::array<double, 3> nugget = {0.05, 0.07, 0.09};
constexpr std::array<double, 3> variogram_range = {220.0, 180.0, 160.0};
constexpr double variance_sill = 0.95;

double kriging_variance(double distance, std::size_t variable) {
  const double h = std::min(distance / variogram_range[variable], 1.0);
  const double spherical = 1.5 * h - 0.5 * h * h * h;
  return nugget[variable] + (variance_sill - nugget[variable]) * spherical;
}

// Variances per grid column (ix, iy) and variable: the same on every level.
std::vector<double> column_variances(std::uint64_t seed) {
  UniformSource uniform(stream_seed(seed, Stream::drillholes));
  std::vector<GridPoint> holes(drillhole_count);
  for (GridPoint& hole : holes) {
    hole.x = origin_x - 0.5 * cell_size + grid_nx * cell_size * uniform.next();
    hole.y = origin_y - 0.5 * cell_size + grid_ny * cell_size * uniform.next();
  }
  std::vector<double> variances;
  for (std::uint64_t iy = 0; iy < grid_ny; ++iy) {
    for (std::uint64_t ix = 0; ix < grid_nx; ++ix) {
      const double x = origin_x + cell_size * static_cast<double>(ix);
      const double y = origin_y + cell_size * static_cast<double>(iy);
      double nearest = INFINITY;
      for (const GridPoint& hole : holes) {
        const double dx = x - hole.x;
        const double dy = y - hole.y;
        nearest = std::min(nearest, dx * dx + dy * dy);
      }
      for (std::size_t k = 0; k < max_variables; ++k) {
        variances.push_back(kriging_variance(std::sqrt(nearest), k));
      }
    }
  }
  return variances;
}

// About one location in 500 carries what a kriging program writes where it
// found no samples: -999 throughout, a wild estimate, or a huge variance.
enum class Fault { none, unestimated, wild_estimate, large_variance };

struct LocationFault {
  Fault kind = Fault::none;
  std::size_t variable = 0;
  double value = 0.0;
};

LocationFault fault_at(std::uint64_t index, std::uint64_t salt, int variables) {
  LocationFault fault;
  const std::uint64_t hash = mix64(index ^ salt);
  if (hash % 500 != 0) {
    return fault;
  }
  const std::uint64_t detail = mix64(hash);
  const double fraction = static_cast<double>(detail >> 11) * 0x1.0p-53;
  fault.variable = static_cast<std::size_t>((detail >> 4) % static_cast<std::uint64_t>(variables));
  switch (detail % 3) {
    case 0:
      fault.kind = Fault::unestimated;
      break;
    case 1:
      fault.kind = Fault::wild_estimate;
      fault.value = ((detail >> 8) & 1) != 0 ? 9.5 + fraction : -9.5 - fraction;
      break;
    default:
      fault.kind = Fault::large_variance;
      fault.value = 2.1 + fraction;
      break;
  }
  return fault;
}

void apply_fault(const LocationFault& fault, std::array<double, 3>& estimates,
                 std::array<double, 3>& variances) {
  switch (fault.kind) {
    case Fault::none:
      break;
    case Fault::unestimated:
      estimates.fill(-999.0);
      variances.fill(-999.0);
      break;
    case Fault::wild_estimate:
      estimates[fault.variable] = fault.value;
      break;
    case Fault::large_variance:
      variances[fault.variable] = fault.value;
      break;
  }
}

std::string coordinate_text(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.3f", value);
  return std::string(text, static_cast<std::size_t>(length));
}

// Coordinates repeat along the grid: their text is formatted once.
std::vector<std::string> axis_texts(double origin, std::uint64_t count) {
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; i < count; ++i) {
    texts.push_back(coordinate_text(origin + cell_size * static_cast<double>(i)));
  }
  return texts;
}

void write_estimation_header(OutputFile& out, std::size_t variable) {
  out.write(std::string("Kriging estimates of the ") + variable_names[variable] + "\n");
  out.write("5\nx\ny\nz\nestimate\nvariance\n");
}

// Grid position of a location: x runs fastest, then y, then the level.
struct GridIndex {
  std::uint64_t ix, iy, iz;
};

GridIndex grid_index_of(std::uint64_t index) {
  return {index % grid_nx, (index / grid_nx) % grid_ny, index / (grid_nx * grid_ny)};
}

GridPoint grid_point_of(const GridIndex& cell) {
  return {origin_x + cell_size * static_cast<double>(cell.ix),
          origin_y + cell_size * static_cast<double>(cell.iy),
          origin_z + cell_size * static_cast<double>(cell.iz)};
}

struct LocationValues {
  std::array<double, 3> estimates{};
  std::array<double, 3> variances{};
};

// Everything that decides the estimates and variances of a location.
class EstimateModel {
 public:
  EstimateModel(std::uint64_t seed, int variables)
      : fields_(draw_fields(seed)),
        variances_(column_variances(seed)),
        fault_salt_(stream_seed(seed, Stream::anomalies)),
        variables_(variables) {}

  // Each estimate mixes the shared field with the variable's own one,
  // which correlates the variables like co-located kriging results.
  LocationValues at(std::uint64_t index) const {
    const GridIndex cell = grid_index_of(index);
    const GridPoint point = grid_point_of(cell);
    const double shared = field_value(fields_[0], point);
    const std::size_t column = (cell.iy * grid_nx + cell.ix) * max_variables;
    LocationValues values;
    for (std::size_t k = 0; k < static_cast<std::size_t>(variables_); ++k) {
      values.estimates[k] =
          shared_weight * shared + own_weight_ * field_value(fields_[k + 1], point);
      values.variances[k] = variances_[column + k];
    }
    apply_fault(fault_at(index, fault_salt_, variables_), values.estimates, values.variances);
    return values;
  }

 private:
  std::array<Field, max_variables + 1> fields_;
  std::vector<double> variances_;
  std::uint64_t fault_salt_;
  int variables_;
  double own_weight_ = std::sqrt(1.0 - shared_weight * shared_weight);
};

// "x y z " of a location; only the level's text is formatted anew.
class CoordinateTexts {
 public:
  CoordinateTexts()
      : x_texts_(axis_texts(origin_x, grid_nx)), y_texts_(axis_texts(origin_y, grid_ny)) {}

  const std::string& prefix_of(std::uint64_t index) {
    const GridIndex cell = grid_index_of(index);
    if (index % (grid_nx * grid_ny) == 0 || z_text_.empty()) {
      z_text_ = coordinate_text(grid_point_of(cell).z);
    }
    prefix_ = x_texts_[cell.ix];
    prefix_ += ' ';
    prefix_ += y_texts_[cell.iy];
    prefix_ += ' ';
    prefix_ += z_text_;
    prefix_ += ' ';
    return prefix_;
  }

 private:
  std::vector<std::string> x_texts_;
  std::vector<std::string> y_texts_;
  std::string z_text_;
  std::string prefix_;
};

void write_estimate_line(OutputFile& out, const std::string& prefix, double estimate,
                         double variance) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.5f %.5f\n", estimate, variance);
  out.write(prefix);
  out.write(std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace

std::string estimation_file_name(std::size_t variable) {
  return "est" + std::to_string(variable + 1) + ".dat";
}

// Writes every location, in grid order, to each variable's file; line j of
// every file belongs to the same point.
void write_estimates(const Arguments& args) {
  const auto variables = static_cast<std::size_t>(args.variables);
  const EstimateModel model(args.seed, args.variables);
  CoordinateTexts coordinates;
  std::vector<std::unique_ptr<OutputFile>> files;
  for (std::size_t k = 0; k < variables; ++k) {
    files.push_back(std::make_unique<OutputFile>(args.folder / estimation_file_name(k)));
    write_estimation_header(*files.back(), k);
  }
  for (std::uint64_t index = 0; index < args.locations; ++index) {
    const LocationValues values = model.at(index);
    const std::string& prefix = coordinates.prefix_of(index);
    for (std::size_t k = 0; k < variables; ++k) {
      write_estimate_line(*files[k], prefix, values.estimates[k], values.variances[k]);
    }
  }
  for (const std::unique_ptr<OutputFile>& file : files) {
    file->close();
  }
}

}  // namespace tavrine_workload
