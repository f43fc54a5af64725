// The library's back-transformation of arrays against the program's own
// record loop on the same values. Input: 3 bytes, then 4 bytes per variable
// per location.
//   0       variable count (1 .. 3) and table shape (0 .. 3): b % 3, b / 3 % 4;
//           shape 3 holds values whose weighted sums leave the normal
//           32-bit range (subnormals, squares beyond the largest float)
//   1       discretization (1 .. 4)
//   2       point weights (density, equal) and thread count (1 .. 4):
//           b % 2, b / 2 % 4 + 1
//   then    per location and variable: the estimate, a signed 16-bit number
//           over 3000, and the variance, an unsigned one over 30000 (so
//           that most fall inside the accepted ranges); the highest
//           sixteen codes of each stand for NaN, infinities and -0.
// Every location's results must have the bits LOCTRANS gives. Then the
// locations the program can read (NaN and infinities are not numbers to
// it) are written to estimation files with enough digits to read back to
// the same floats, the program's loop writes its output file, and the
// library's results, written the same way, must be the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "location/estimation_files.hpp"
#include "location/location.hpp"
#include "location/loctrans.hpp"
#include "location/output_file.hpp"
#include "location/recloop.hpp"
#include "table/transform_table.hpp"
#include "tavrine/tavrine.hpp"
#include "text/number_format.hpp"
#include "text/run_failure.hpp"

namespace {

using namespace tavrine;
using fuzzing::require;

constexpr std::size_t kHeader = 3;

// Shape 3's values: zeros, -999, and values whose sums run into 32-bit
// subnormals or past the largest float, so that the fast engine's sums take
// their conversions.
constexpr const char* kWideValues[8] = {"1e-40", "-1e-30", "0", "-999", "3e37", "-3e37", "1e-20", "2"};

std::string table_text(int variables, int shape) {
  const int classes[4] = {1, 3, 4, 2};
  const int quantiles[4] = {2, 5, 3, 4};
  const char* lists[4] = {"", "-0.5\n0.5\n", "0.3\n-1.0\n1.0\n", "0.0\n"};
  const int cc = classes[shape];
  std::string text = "fuzz table\n-\n-\n" + std::to_string(variables) + "\n" +
                     std::to_string(cc) + "\n" + std::to_string(quantiles[shape]) + "\n";
  for (int k = 0; k < variables; ++k) text += lists[shape];
  int rows = 0;
  for (int k = 0, power = 1; k < variables; ++k, power *= cc) rows += power;
  for (int r = 1; r <= rows; ++r) {
    for (int q = 0; q < quantiles[shape]; ++q) {
      text += shape == 3 ? kWideValues[(r * 3 + q) % 8] : std::to_string(10 * r + q * r);
      text += "\n";
    }
  }
  return text;
}

const Table& table_for(int variables, int shape) {
  static std::vector<Table> tables = [] {
    std::vector<Table> loaded;
    const fuzzing::ScratchFile file("library-table");
    for (int v = 1; v <= 3; ++v) {
      for (int s = 0; s < 4; ++s) {
        file.write(table_text(v, s));
        loaded.push_back(Table::read(file.path()));
      }
    }
    return loaded;
  }();
  return tables[static_cast<std::size_t>((variables - 1) * 4 + shape)];
}

float special_or(std::uint16_t code, float value) {
  constexpr float kSpecial[4] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), -0.0f};
  return code >= 0xFFF0 ? kSpecial[code % 4] : value;
}

std::string value_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const int variables = data[0] % 3 + 1;
  const Table& table = table_for(variables, data[0] / 3 % 4);
  BackTransformOptions options;
  options.discretization = data[1] % 4 + 1;
  options.weights = data[2] % 2 == 0 ? Weights::density : Weights::equal;
  options.threads = data[2] / 2 % 4 + 1;

  const std::size_t locations = (size - kHeader) / (4 * static_cast<std::size_t>(variables));
  std::vector<std::vector<float>> estimates(variables), variances(variables);
  const std::uint8_t* at = data + kHeader;
  for (std::size_t i = 0; i < locations; ++i) {
    for (int k = 0; k < variables; ++k, at += 4) {
      const auto e = static_cast<std::uint16_t>(at[0] << 8 | at[1]);
      const auto v = static_cast<std::uint16_t>(at[2] << 8 | at[3]);
      estimates[k].push_back(special_or(e, static_cast<float>(static_cast<std::int16_t>(e)) / 3000.0f));
      variances[k].push_back(special_or(v, static_cast<float>(v) / 30000.0f));
    }
  }

  // The library on the same values, written as the program writes them.
  std::vector<std::vector<float>> means(variables, std::vector<float>(locations));
  std::vector<std::vector<float>> results = means;
  std::vector<std::span<const float>> e(estimates.begin(), estimates.end());
  std::vector<std::span<const float>> v(variances.begin(), variances.end());
  std::vector<std::span<float>> m(means.begin(), means.end());
  std::vector<std::span<float>> r(results.begin(), results.end());
  back_transform(table, e, v, m, r, options);
  // LOCTRANS, location by location: the same bits.
  const DiscretisationCounts counts = discretisation_counts(variables, options.discretization);
  std::vector<bool> readable(locations, true);
  for (std::size_t i = 0; i < locations; ++i) {
    Location location;
    for (int k = 0; k < variables; ++k) {
      location.estimate[k] = estimates[k][i];
      location.variance[k] = variances[k][i];
      location.mean[k] = location.result_variance[k] = kMissing;
      readable[i] = readable[i] && std::isfinite(estimates[k][i]) && std::isfinite(variances[k][i]);
    }
    LOCTRANS(variables, counts, table.internal(), location,
             options.weights == Weights::equal ? PointWeights::equal : PointWeights::density);
    for (int k = 0; k < variables; ++k) {
      require(std::memcmp(&location.mean[k], &means[k][i], sizeof(float)) == 0 &&
                  std::memcmp(&location.result_variance[k], &results[k][i], sizeof(float)) == 0,
              "the library and LOCTRANS give different bits");
    }
  }

  // The program's loop, one estimation file per variable.
  static const fuzzing::ScratchFile files[3] = {fuzzing::ScratchFile("library-est1"),
                                                fuzzing::ScratchFile("library-est2"),
                                                fuzzing::ScratchFile("library-est3")};
  static const fuzzing::ScratchFile output("library-out");
  std::array<EstimationInput, 3> inputs{};
  for (int k = 0; k < variables; ++k) {
    std::string text = "fuzz\n2\nestimate\nvariance\n";
    for (std::size_t i = 0; i < locations; ++i) {
      if (readable[i]) text += value_text(estimates[k][i]) + " " + value_text(variances[k][i]) + "\n";
    }
    files[k].write(text);
    std::copy(files[k].path().begin(), files[k].path().end(), inputs[k].file.begin());
    inputs[k].estimate_column = 1;
    inputs[k].variance_column = 2;
  }
  RecordLoopFiles loop_files;
  try {
    OPENEST(std::span(inputs.data(), static_cast<std::size_t>(variables)), loop_files.estimation);
    loop_files.output = OPENOUT(output.path(), variables, {});
    LoopOptions loop;
    loop.threads = options.threads;
    loop.integration =
        options.weights == Weights::equal ? IntegrationMode::equal : IntegrationMode::density;
    RECLOOP(variables, discretisation_counts(variables, options.discretization), table.internal(),
            fuzzing::null_console(), loop_files, loop);
  } catch (const text::FaultMessage&) {
    fuzzing::broken("the program's loop refused values written from floats");
  }
  require(fuzzing::null_console().flush(), "console");

  std::string lines;
  char field[16];
  for (std::size_t i = 0; i < locations; ++i) {
    if (!readable[i]) continue;
    for (int k = 0; k < variables; ++k) {
      if (k != 0) lines += ' ';
      lines.append(field, text::format_g14_8(means[k][i], field));
      lines += ' ';
      lines.append(field, text::format_g14_8(results[k][i], field));
    }
    lines += "\r\n";
  }
  const std::string written = fuzzing::read_file(output.path());
  require(written.size() >= lines.size() &&
              written.compare(written.size() - lines.size(), lines.size(), lines) == 0,
          "the library and the program's loop give different results");
  return 0;
}
