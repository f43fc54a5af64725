// The library interface: tables read or made in memory, back-transformation
// of arrays bit for bit as the program writes it, and clear errors on
// misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.hpp"
#include "tavrine/tavrine.hpp"
#include "text/number_format.hpp"

namespace tavrine::testing {
namespace {

// Ends in a slash, so a file name can be added directly. TAVRINE_SOURCE_DIR must be defined for
// the build.
const std::string kExamples = std::string(TAVRINE_SOURCE_DIR) + "/examples/";

// One inner vector per variable: estimates[k][i] and variances[k][i] belong to location i of
// variable k.
struct Columns {
  std::vector<std::vector<float>> estimates, variances;
};

// Columns 4 and 5 of the data lines of estimation files with five names.
Columns read_estimates(const std::vector<std::string>& texts) {
  Columns columns;
  for (const std::string& text : texts) {
    std::istringstream in(text);
    std::string line;
    // Skips the title, the count and the five names. A header with another number of names would
    // shift the data.
    for (int k = 0; k < 7; ++k) std::getline(in, line);
    std::vector<float> e, v;
    while (std::getline(in, line)) {
      // Read straight to 32 bits, as the program reads them.
      std::istringstream values(line);
      // Taken as text first, so that strtof rounds the decimal number once; going through a double
      // could round twice and change the last bit. A field that is missing stays empty and reads
      // as 0.
      std::string x, y, z, estimate, variance;
      values >> x >> y >> z >> estimate >> variance;
      e.push_back(std::strtof(estimate.c_str(), nullptr));
      v.push_back(std::strtof(variance.c_str(), nullptr));
    }
    columns.estimates.push_back(e);
    columns.variances.push_back(v);
  }
  return columns;
}

// Binary mode keeps the "\r\n" line ends that the comparisons need. A file that cannot be opened
// gives an empty text and no error, so it shows only where the text is compared.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The data lines the program would write for the library's results.
std::string output_lines(const std::vector<std::vector<float>>& means,
                         const std::vector<std::vector<float>>& variances) {
  std::string text;
  // format_g14_8 fills this buffer and its result is used as the length to append, so no
  // terminating zero is needed.
  char field[16];
  // The first variable sets the number of lines, so there must be at least one variable and all
  // columns must be equally long.
  for (std::size_t i = 0; i < means[0].size(); ++i) {
    for (std::size_t k = 0; k < means.size(); ++k) {
      // One blank between fields and none at either end of the line: mean, variance, then the next
      // variable's pair.
      if (k != 0) text += ' ';
      text.append(field, text::format_g14_8(means[k][i], field));
      text += ' ';
      text.append(field, text::format_g14_8(variances[k][i], field));
    }
    text += "\r\n";
  }
  return text;
}

std::string library_output(const Table& table, const Columns& in, int discretization,
                           int threads, Weights weights = Weights::density,
                           std::optional<Integration> integration = std::nullopt) {
  const std::size_t k = in.estimates.size();
  // The result columns get their full size here, because back_transform is handed spans, which
  // cannot grow.
  std::vector<std::vector<float>> means(k, std::vector<float>(in.estimates[0].size()));
  std::vector<std::vector<float>> variances = means;
  // Spans only view the vectors of this function and of in; none of these is resized before the
  // call below is over.
  std::vector<std::span<const float>> e, v;
  std::vector<std::span<float>> m, r;
  for (std::size_t j = 0; j < k; ++j) {
    e.emplace_back(in.estimates[j]);
    v.emplace_back(in.variances[j]);
    m.emplace_back(means[j]);
    r.emplace_back(variances[j]);
  }
  BackTransformOptions options;
  options.discretization = discretization;
  options.threads = threads;
  options.weights = weights;
  // Without a value the integration stays unset, and the options leave the choice to the weights
  // and the library.
  options.integration = integration;
  back_transform(table, e, v, m, r, options);
  return output_lines(means, variances);
}

std::string data_lines_of(const std::string& output, int variables) {
  std::size_t at = 0;
  // Skips two lines and two more for each variable, 8 lines for three variables. The output must
  // hold that many line ends: when find meets none, npos + 1 is 0 and the search starts from the
  // beginning again.
  for (int k = 0; k < 2 + 2 * variables; ++k) at = output.find('\n', at) + 1;
  return output.substr(at);
}

TEST(Library, ExampleMatchesTheProgramsOutput) {
  const Table table = Table::read(kExamples + "table.trn");
  // The sizes are checked first, so a table read wrongly shows here and not as a long difference
  // of texts.
  EXPECT_EQ(table.variable_count(), 3);
  EXPECT_EQ(table.class_count(), 5);
  EXPECT_EQ(table.quantile_count(), 51);
  const Columns in = read_estimates({read_file(kExamples + "est1.dat"),
                                     read_file(kExamples + "est2.dat"),
                                     read_file(kExamples + "est3.dat")});
  const std::string expected = data_lines_of(read_file(kExamples + "expected_tavrine.out"), 3);
  // Work shared among several threads must give the same text as one thread; 3 and 7 are there
  // besides the even split.
  for (int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(library_output(table, in, 10, threads), expected);
  }
}

// The exact integration: the program's file with --integration exact, the
// library's arrays, at every thread count (the discretization not used).
TEST(Library, ExactIntegrationMatchesTheProgramsOutput) {
  // The expected text comes from running the program here, on copies of the example files.
  TempFolder folder;
  for (const char* name : {"table.trn", "est1.dat", "est2.dat", "est3.dat", "tavrine.par"}) {
    folder.write(name, read_file(kExamples + name));
  }
  const RunResult run = folder.run({"--integration", "exact", "tavrine.par"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string expected = data_lines_of(folder.read("tavrine.out"), 3);
  // Shows that the option has an effect: had it been ignored, the program would have written the
  // stored output, and the comparisons below would prove little.
  EXPECT_NE(expected, data_lines_of(read_file(kExamples + "expected_tavrine.out"), 3));
  const Table table = Table::read(kExamples + "table.trn");
  const Columns in = read_estimates({read_file(kExamples + "est1.dat"),
                                     read_file(kExamples + "est2.dat"),
                                     read_file(kExamples + "est3.dat")});
  for (int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(threads);
    // The discretization changes with the thread count, 2, 3, 4 and 8, so any influence it had on
    // the exact integration would show as a difference.
    EXPECT_EQ(library_output(table, in, 1 + threads, threads, Weights::density,
                             Integration::exact),
              expected);
  }
}

// A NaN or an infinity anywhere among a location's estimates and variances
// rejects that location (-999.0 throughout), and only that one: the others
// keep their bits, whatever the integration and the thread count.
TEST(Library, NanAndInfinitiesRejectOnlyTheirOwnLocation) {
  const Table table = Table::read(kExamples + "table.trn");
  const Columns clean = read_estimates({read_file(kExamples + "est1.dat"),
                                        read_file(kExamples + "est2.dat"),
                                        read_file(kExamples + "est3.dat")});
  const float poisons[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  // The line of one rejected location: three means and three variances, all kMissingValue.
  const std::string rejected =
      output_lines(std::vector<std::vector<float>>(3, std::vector<float>{kMissingValue}),
                   std::vector<std::vector<float>>(3, std::vector<float>{kMissingValue}));
  for (Integration integration : {Integration::density, Integration::equal, Integration::exact}) {
    // The output for the untouched estimates on one thread; only the lines of poisoned locations
    // are replaced in it below.
    std::string expected = library_output(table, clean, 10, 1, Weights::density, integration);
    Columns poisoned = clean;
    // Each poisoned value gets a location of its own. Three variables, two kinds of column and
    // three values make 18, at rows 2, 9, 16 and so on to 121, so the example files must hold at
    // least 122 locations.
    std::size_t row = 2;
    for (int k = 0; k < 3; ++k) {
      for (auto* columns : {&poisoned.estimates, &poisoned.variances}) {
        for (float poison : poisons) {
          (*columns)[k][row] = poison;
          const std::size_t line = expected.find('\n', 0) + 1;  // one line's length
          // Counts on every line having the same length, the rejected one too: row 2 then starts
          // at twice the length of a line, and each replacement leaves the later positions valid.
          expected.replace(row * line, line, rejected);
          row += 7;
        }
      }
    }
    for (int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(library_output(table, poisoned, 10, threads, Weights::density, integration),
                expected);
    }
  }
}

// Random tables and estimates of one, two and three variables, run through
// the program and through the library.
// The local distributions are exact integrals whatever gives the means:
// their columns are the same bits with the grids and with the exact
// integration (which integrate the rows' whole means only where a
// cut-off's means need them), at every thread count.
TEST(Library, DistributionColumnsAreTheSameWhateverGivesTheMeans) {
  const Table table = Table::read(kExamples + "table.trn");
  const Columns in = read_estimates({read_file(kExamples + "est1.dat"),
                                     read_file(kExamples + "est2.dat"),
                                     read_file(kExamples + "est3.dat")});
  const std::size_t size = in.estimates[0].size();
  BackTransformOptions options;
  // Each entry is a variable's number, counted from 1, with its cut-offs: five cut-offs over the
  // three variables.
  options.cutoffs = {{1, {0.5f, 2.0f}}, {2, {0.3f}}, {3, {0.1f, 0.4f}}};
  options.percentiles = {10.0f, 90.0f};
  // The library is asked for the number of columns, so the test does not repeat how they follow
  // from cut-offs and percentiles.
  const std::size_t columns = distribution_column_names(table, options).size();
  std::vector<float> expected;
  for (Integration integration : {Integration::exact, Integration::density, Integration::equal}) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(integration)) + ", threads " +
                   std::to_string(threads));
      // Three means, three variances, then the distribution columns from index 6. New vectors each
      // time, so values of an earlier pass cannot hide a column left unwritten.
      std::vector<std::vector<float>> out(6 + columns, std::vector<float>(size));
      std::vector<Column> e, v;
      std::vector<OutputColumn> m, r, d;
      for (std::size_t k = 0; k < 3; ++k) {
        e.push_back({in.estimates[k].data(), size});
        v.push_back({in.variances[k].data(), size});
        m.push_back({out[k].data(), size});
        r.push_back({out[3 + k].data(), size});
      }
      for (std::size_t c = 0; c < columns; ++c) d.push_back({out[6 + c].data(), size});
      options.integration = integration;
      options.threads = threads;
      back_transform(table, e, v, m, r, d, options);
      std::vector<float> got;
      // Only the distribution columns are collected; the means and variances may differ between
      // the integrations.
      for (std::size_t c = 0; c < columns; ++c) got.insert(got.end(), out[6 + c].begin(), out[6 + c].end());
      // The first pass, exact integration on one thread, becomes the reference, and the five later
      // passes are held against it.
      if (expected.empty()) expected = got;
      // Compares bits, not values: 0 and -0 would count as different, and a NaN with the same bits
      // as equal.
      ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
    }
  }
}

TEST(Library, GeneratedRunsMatchTheProgramsOutput) {
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int variables = 1; variables <= 3; ++variables) {
    for (int discretization : {1, 7}) {
      SCOPED_TRACE(std::to_string(variables) + " variables, discretization " +
                   std::to_string(discretization));
      const int classes = 4, quantiles = 9;
      int rows = 1;
      // One row for the first variable, then one for each combination of classes of the variables
      // before: 1 row for one variable, 1 + 4 = 5 for two, 1 + 4 + 16 = 21 for three.
      for (int k = 1, power = classes; k < variables; ++k, power *= classes) rows += power;
      std::string table_text = "t\nt\nt\n" + std::to_string(variables) + "\n" +
                               std::to_string(classes) + "\n" + std::to_string(quantiles) + "\n";
      // Four classes need three limits, written in rising order, one list for each variable.
      for (int list = 0; list < variables; ++list) table_text += "-0.6\n0.0\n0.7\n";
      for (int r = 0; r < rows; ++r) {
        double value = uniform(random);
        for (int q = 0; q < quantiles; ++q) {
          // Adds a step that is never negative, so the quantiles of a row never fall.
          value += uniform(random) * 3.0;
          table_text += std::to_string(value) + "\n";
        }
      }
      TempFolder folder;
      folder.write("table.trn", table_text);
      std::string parameters = "p\nSTAR\n" + std::to_string(variables) + "\n";
      std::vector<std::string> files;
      for (int k = 1; k <= variables; ++k) {
        // Five names again, since read_estimates skips seven lines.
        std::string est = "e\n5\na\nb\nc\nd\ne\n";
        for (int i = 0; i < 500; ++i) {
          // The coordinates are the same throughout, so the files agree line by line. Estimates
          // lie in -4 to 4 and variances in 0 to 2.1; the few above 2 bring rejected locations
          // into the comparison.
          est += "1 2 3 " + std::to_string(uniform(random) * 8.0 - 4.0) + " " +
                 std::to_string(uniform(random) * 2.1) + "\n";
        }
        files.push_back(est);
        folder.write("est" + std::to_string(k) + ".dat", est);
        parameters += "est" + std::to_string(k) + ".dat\n4 5\n";
      }
      folder.write("run.par", parameters + "table.trn\n" + std::to_string(discretization) +
                                  "\nout.dat\n");
      ASSERT_EQ(folder.run({"run.par"}).status, 0);
      const Table table = Table::read((folder.path() / "table.trn").string());
      // The library's numbers are read from the very texts written to the files, so both sides
      // start from the same decimals.
      EXPECT_EQ(library_output(table, read_estimates(files), discretization, 2),
                data_lines_of(folder.read("out.dat"), variables));
    }
  }
}

TEST(Library, TableFromValuesFollowsTheTableFilesRules) {
  const Table read = Table::read(kExamples + "table.trn");
  const Table made = Table::from_values(3, 5, 51, read.limits(1), read.limits(2), read.values());
  // Three variables of five classes: 1 + 5 + 25 rows.
  EXPECT_EQ(made.row_count(), 31);
  EXPECT_FALSE(made.first_variable_passthrough());
  // Two variables of two classes need 1 + 2 = 3 rows of two quantiles, six values in all.
  const std::vector<float> values(2 * 3, 1.0f);
  const std::vector<float> list1{0.0f}, list2{0.5f};
  EXPECT_TRUE(Table::from_values(2, 2, 2, list1, list2, values).first_variable_passthrough());
  // One variable needs a single row, hence the first two values, and no second list of limits. The
  // same constant values do not make a one-variable table a passthrough.
  EXPECT_FALSE(Table::from_values(1, 2, 2, list1, {}, std::span(values).first(2))
                   .first_variable_passthrough());
}

TEST(Library, AWrittenTableReadsBackToTheSameBits) {
  const Table read = Table::read(kExamples + "table.trn");
  TempFolder folder;
  const std::string path = (folder.path() / "copy.trn").string();
  read.write(path, "a copy");
  const Table copy = Table::read(path);
  EXPECT_EQ(copy.variable_count(), 3);
  // Bits and not values, so a number written with too few digits would fail.
  EXPECT_EQ(std::memcmp(copy.values().data(), read.values().data(), read.values().size_bytes()), 0);
  EXPECT_TRUE(std::equal(copy.limits(2).begin(), copy.limits(2).end(), read.limits(2).begin()));
  // The given title is the file's first line; with its line end it has 8 characters.
  EXPECT_EQ(folder.read("copy.trn").substr(0, 8), "a copy\r\n");
}

// Gives the message of an Error thrown by f. The text "no error" turns a call that succeeds into a
// readable mismatch; an exception of another type is not caught and fails the test.
template <typename F>
std::string error_of(F f) {
  try {
    f();
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

TEST(Library, MisuseIsAClearError) {
  const Table table = Table::read(kExamples + "table.trn");
  // Columns of four and three values: three_in differs from three_ok only in its short third
  // column, which the message must name.
  const std::vector<float> four(4, 0.5f), three(3, 0.5f);
  std::vector<float> out4(4), out4b(4);
  const std::vector<std::span<const float>> one_in{four};
  const std::vector<std::span<float>> one_out{out4};
  const std::vector<std::span<const float>> three_in{four, four, three};
  const std::vector<std::span<const float>> three_ok{four, four, four};
  const std::vector<std::span<float>> three_out{out4, out4, out4b};
  BackTransformOptions options;
  // Holds the message received and the one wanted. The calls are made while the array below is
  // being filled, before any comparison.
  struct Misuse {
    std::string error;
    std::string expected;
  };
  // Some calls break several rules at once: a table for 4 variables also lacks limits and values.
  // The expected text therefore fixes the order of the checks too: variables, quantiles, limits,
  // then the values.
  const Misuse cases[] = {
      {error_of([&] { back_transform(table, one_in, one_in, one_out, one_out, options); }),
       "the table is made for 3 variables: 3 columns of estimates expected, not 1"},
      {error_of([&] { back_transform(table, three_in, three_ok, three_out, three_out, options); }),
       "estimates of variable 3 hold 3 values; every column must hold 4, as many as the "
       "estimates of variable 1"},
      {error_of([&] {
         // Options of its own, with one field changed, so no other case sees the bad value.
         BackTransformOptions bad;
         bad.discretization = 0;
         back_transform(table, three_ok, three_ok, three_out, three_out, bad);
       }),
       "the discretization must be 1 or more, not 0"},
      {error_of([&] {
         BackTransformOptions bad;
         bad.threads = -1;
         back_transform(table, three_ok, three_ok, three_out, three_out, bad);
       }),
       "the thread count must be 0 (every processor) or more, not -1"},
      {error_of([] { Table::read("no-such-table.trn"); }), "no table file 'no-such-table.trn'"},
      {error_of([] { Table::from_values(4, 2, 2, {}, {}, {}); }),
       "a table is made for 1 to 3 variables, not 4"},
      {error_of([] { Table::from_values(1, 2, 1, {}, {}, {}); }),
       "quantile_count must be 2 or more, not 1"},
      {error_of([] { Table::from_values(1, 3, 2, std::vector<float>{0.0f}, {}, {}); }),
       "variable 1 needs 2 class limits, not 1"},
      {error_of([] { Table::from_values(1, 1, 2, {}, {}, std::vector<float>{1.0f}); }),
       "the table needs 1 rows of 2 values (2 in all), not 1"},
  };
  // The complete message is compared, so any change to the library's wording has to be made here
  // as well.
  for (const Misuse& c : cases) EXPECT_EQ(c.error, c.expected);
}

}  // namespace
}  // namespace tavrine::testing
