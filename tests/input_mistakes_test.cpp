// The usual input mistakes on whole runs of the real executable: each is
// caught with a warning or an error that says what is wrong, and a correct
// run's console, output file and standard error stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

const std::string kHeader = "title\n5\nx\ny\nz\nestimate\nvariance\n";

// `count` data lines of location k at x = 1005 + 10 k, estimate and
// variance as given.
std::string located_lines(int count, const std::string& estimate, const std::string& variance) {
  // Every call starts again at x = 1005, so blocks joined in one file repeat coordinates. A count
  // of 0 gives an empty text.
  std::string text;
  for (int k = 0; k < count; ++k) {
    text += std::to_string(1005 + 10 * k) + ".000 2005.000 205.000 " + estimate + " " + variance +
            "\n";
  }
  return text;
}

// Writes the file names the tests rely on: est1.dat, est2.dat and so on, table.trn and out.dat.
// Each variable adds two lines, its file and its columns, so parameters(2, "4 5") has ten lines:
// title, STAR, 2, est1.dat, 4 5, est2.dat, 4 5, table.trn, 1, out.dat.
std::string parameters(int variables, const std::string& columns, int discretization = 1) {
  std::string text = "Mistakes\nSTAR\n" + std::to_string(variables) + "\n";
  for (int k = 1; k <= variables; ++k) text += "est" + std::to_string(k) + ".dat\n" + columns + "\n";
  return text + "table.trn\n" + std::to_string(discretization) + "\nout.dat\n";
}

// One run of the executable and what it must give. The cases are filled in by position, so a new
// or moved field means changing every entry.
struct MistakeCase {
  const char* title;
  // The whole text and not just its settings, so that a case can hold a line parameters() would
  // not write, such as a name followed by a tab.
  std::string parameter_text;
  // Their number is also the number of variables the table is made for, so it must agree with the
  // count in parameter_text.
  std::vector<std::string> estimation_files;  // est1.dat, est2.dat ...
  std::vector<std::string> options;
  std::vector<std::string> words;  // each must appear on standard error; none: it stays empty
  // In these cases a warning leaves the status at 0, while an error that stops the run gives 1.
  int status;
};

TEST(InputMistakes, EachIsCaughtAndACorrectRunStaysSilent) {
  // Thirty accepted locations. Read with columns 1 and 2, their estimates would be x = 1005 to
  // 1295, all beyond 9, which is why that case expects all 30 to be rejected.
  const std::string good = kHeader + located_lines(30, "0.5", "0.3");
  const std::string swapped_order = kHeader + "1015 2005 205 0.5 0.3\n1005 2005 205 0.5 0.3\n";
  // The counts in the words follow from the data. 120 lines with variance 0.3 and 12 with 2.5 make
  // 132 locations, and 12 / 132 is 9.1 %. Two rejected of 32 are 6.3 % and still expect silence,
  // so the share alone does not bring the warning.
  const MistakeCase cases[] = {
      {"a correct run", parameters(2, "4 5"), {good, good}, {}, {}, 0},
      {"the estimate and variance columns swapped",
       parameters(1, "4 5"),
       {kHeader + located_lines(30, "0.3", "-1.2")},
       {},
       {"30 locations were rejected", "30 variances below 0", "the wrong way round"},
       0},
      {"coordinates given as the estimate and variance columns",
       parameters(1, "1 2"),
       {good},
       {},
       {"all 30 locations were rejected", "30 estimates beyond -9 .. 9",
        "look like coordinates: are columns 1 2 the estimate and the variance?"},
       0},
      {"a few rejected of many: no word",
       parameters(1, "4 5"),
       {good + located_lines(2, "9.5", "0.3")},
       {},
       {},
       0},
      {"many rejected, a share above 1 %",
       parameters(1, "4 5"),
       {kHeader + located_lines(120, "0.5", "0.3") + located_lines(12, "0.5", "2.5")},
       {},
       {"12 of 132 locations (9.1 %) were rejected", "12 variances above 2"},
       0},
      {"unestimated locations marked -999 are not a mistake",
       parameters(1, "4 5"),
       {good + located_lines(20, "-999", "-999")},
       {},
       {},
       0},
      {"files in different orders",
       parameters(2, "4 5"),
       {kHeader + "1005 2005 205 0.5 0.3\n1015 2005 205 0.5 0.3\n", swapped_order},
       {},
       {"est2.dat:8: x is 1015, but est1.dat:8 has x 1005", "--no-coordinate-check"},
       1},
      {"a coordinate that only begins like the other",
       parameters(2, "4 5"),
       {kHeader + "1005 2005 205 0.5 0.3\n", kHeader + "1005 2005 2055 0.5 0.3\n"},
       {},
       {"est2.dat:8: z is 2055, but est1.dat:8 has z 205"},
       1},
      {"the check turned off", parameters(2, "4 5"),
       {kHeader + "1005 2005 205 0.5 0.3\n1015 2005 205 0.5 0.3\n", swapped_order},
       {"--no-coordinate-check"}, {}, 0},
      {"the same coordinates spelled differently",
       parameters(2, "4 5"),
       {kHeader + "1005 2005 205 0.5 0.3\n1015 2005.5 2.05e2 0.5 0.3\n",
        kHeader + "1005.000 2005.000 205.000 0.5 0.3\n1015.0 2005.50 205 0.5 0.3\n"},
       {},
       {},
       0},
      {"a coordinate name a file repeats is not compared (which column matches is not known)",
       parameters(2, "4 5"),
       {"title\n5\ny\ny\nz\nestimate\nvariance\n1 2 3 0.5 0.3\n",
        "title\n5\ny\ny\nz\nestimate\nvariance\n1 2 3 0.5 0.3\n"},
       {},
       {},
       0},
      {"NaN for a missing estimate", parameters(1, "4 5"), {kHeader + "1 2 3 NaN 0.5\n"}, {},
       {"est1.dat:8: value 4 is not a number: 'NaN' (a missing value? write it as -999)"}, 1},
      {"a value beyond the 32-bit range", parameters(1, "4 5"), {kHeader + "1 2 3 0.5 1e40\n"},
       {}, {"est1.dat:8: value 5 is beyond the 32-bit range"}, 1},
      {"a tab before a remark on a name line",
       "Mistakes\nSTAR\n1\nest1.dat\tcopper\n4 5\ntable.trn\n1\nout.dat\n",
       {good},
       {},
       {"no estimation file 'est1.dat\\x09copper' for variable 1",
        "holds a tab, which is part of a name: only two blanks set a remark off; write "
        "'est1.dat  copper'"},
       1},
      {"a header count one too low", parameters(1, "4 5"),
       {"title\n4\nx\ny\nz\nestimate\nvariance\n1 2 3 0.5 0.5\n"}, {},
       {"est1.dat:7: value 1 is not a number: 'variance' (a column name among the data lines? "
        "is the count of column names on the header's second line one too low?)"},
       1},
      {"a header count one too high", parameters(1, "4 5"),
       {"title\n6\nx\ny\nz\nestimate\nvariance\n1 2 3 0.5 0.5\n2 2 3 0.5 0.5\n"}, {},
       {"est1.dat:9: the first data line has 5 values, but the header announces 6 column names: "
        "is the header's count right?"},
       0},
      {"a semicolon-separated file with decimal commas", parameters(1, "4 5"),
       {"x;y;z;estimate;variance\n1005;2005;205;0,5;0,3\n"}, {},
       {"est1.dat:2: wanted the count of column-name lines",
        "(values separated by semicolons; values are separated by blanks, tabs or commas, with a "
        "decimal point: tr ';,' ' .' < est1.dat converts such a file)"},
       1},
      {"an estimation file without data lines",
       parameters(1, "4 5"),
       {kHeader},
       {},
       {"est1.dat: no data line after its header"},
       0},
      {"the default integration past the table's rows",
       parameters(1, "4 5", 10),
       {kHeader + located_lines(3, "6.5", "0.5") + located_lines(3, "0.5", "0.5")},
       {},
       {"3 locations have discretization points beyond -7 .. 7", "--integration exact"},
       0},
      {"cut-offs beside grid means", parameters(1, "4 5", 10), {good},
       {"--cutoffs", "1", "--percentiles", "50"},
       {"integrated exactly, but the means and variances beside them over the density-weighted "
        "grid", "add --integration exact"},
       0},
      {"cut-offs with the exact integration", parameters(1, "4 5", 10), {good},
       {"--integration", "exact", "--cutoffs", "1"}, {}, 0},
      {"the exact integration there", parameters(1, "4 5", 10),
       {kHeader + located_lines(3, "6.5", "0.5")}, {"--integration", "exact"}, {}, 0},
  };
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new folder for each case, so no output or estimation file of an earlier case can reach
    // this run.
    TempFolder folder;
    folder.write("run.par", c.parameter_text);
    const int variables = static_cast<int>(c.estimation_files.size());
    folder.write("table.trn", one_class_table(variables));
    // k counts from 0 but the file names from 1: the first text becomes est1.dat, as parameters()
    // names it.
    for (int k = 0; k < variables; ++k) {
      folder.write("est" + std::to_string(k + 1) + ".dat", c.estimation_files[k]);
    }
    // A copy, since the case is const; the parameter file goes last, after the options.
    std::vector<std::string> arguments = c.options;
    arguments.push_back("run.par");
    const RunResult result = folder.run(arguments);
    EXPECT_EQ(result.status, c.status);
    // With no words the loop below checks nothing, so this comparison is what makes a silent case
    // fail on an unexpected warning.
    if (c.words.empty()) {
      EXPECT_EQ(result.err, "");
    }
    // Each word is looked for on its own, in any order. The full standard error is shown on a
    // failure, since a missing word alone says little.
    for (const std::string& word : c.words) {
      EXPECT_NE(result.err.find(word), std::string::npos) << result.err;
    }
  }
}

// A mismatch stops the run where it is met: the lines before it are
// written, as before a faulty data line.
TEST(InputMistakes, FilesInDifferentOrdersKeepTheLinesBeforeTheMismatch) {
  TempFolder folder;
  folder.write("run.par", parameters(2, "4 5"));
  folder.write("table.trn", one_class_table(2));
  // Both files agree on their first location and differ in x on the second, 1015 against 1025, so
  // exactly one output line comes before the mismatch.
  folder.write("est1.dat", kHeader + "1005 2005 205 -6.5 0.5\n1015 2005 205 -6.5 0.5\n");
  folder.write("est2.dat", kHeader + "1005 2005 205 -6.5 0.5\n1025 2005 205 -6.5 0.5\n");
  const RunResult result = folder.run({"-j", "2", "run.par"});
  EXPECT_EQ(result.status, 1);
  // The console message goes to standard output and is looked for as a part of it, since other
  // text may surround it.
  EXPECT_NE(result.out.find("  error in data file \nStop - Program terminated.\n"),
            std::string::npos);
  // The one location the files share: a mean and a variance for each of the two variables.
  const std::string line = " 10.000000         0.00000000  20.000000         0.00000000";
  // The whole file is compared, so a second line, even a partly written one, would fail.
  EXPECT_EQ(folder.read("out.dat"), output_header(2) + crlf_lines({line}));
}

}  // namespace
}  // namespace tavrine::testing

namespace tavrine::testing {
namespace {

// A table made by tavrine-table records its variables' names; cut-offs may
// name the variable. A name the table does not record is an error report
// before the output file is touched.
TEST(InputMistakes, CutoffsOnAVariablesName) {
  TempFolder folder;
  std::string samples = "hole,cu,au\n";
  // cu rises from 0.01 to 2.00. 37 and 200 share no factor, so i * 37 % 200 takes each value from
  // 0 to 199 once, and au runs through 0 to 0.597 in mixed order: i = 1 gives 0.111, i = 200 gives
  // 0.
  for (int i = 1; i <= 200; ++i) {
    samples += "DH" + std::to_string(i % 7) + "," + std::to_string(0.01 * i) + "," +
               std::to_string(0.003 * ((i * 37) % 200)) + "\n";
  }
  folder.write("samples.csv", samples);
  // An assertion that ends the test, as everything below needs this table.
  ASSERT_EQ(folder.run_table_maker({"--columns", "cu,au", "-o", "table.trn", "samples.csv"}).status,
            0);
  // The order recorded here makes au variable 2, which the two forms of the cut-off below depend
  // on.
  EXPECT_NE(folder.read("table.trn").find("samples used; variables: cu, au\r\n"),
            std::string::npos);
  folder.write("run.par", parameters(2, "4 5"));
  const std::string data = kHeader + located_lines(5, "0.2", "0.4");
  // The same data for both variables, so the coordinates of the two files agree.
  folder.write("est1.dat", data);
  folder.write("est2.dat", data);
  ASSERT_EQ(folder.run({"--integration", "exact", "--cutoffs", "2:0.3", "run.par"}).status, 0);
  // Kept as the reference for the run by name and, further down, for an output file left
  // untouched.
  const std::string by_number = folder.read("out.dat");
  const RunResult named = folder.run({"--integration", "exact", "--cutoffs", "au:0.3", "run.par"});
  // Needed beside the comparison below: a run that failed before writing would leave the earlier
  // out.dat in place, and the texts would still be equal.
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(folder.read("out.dat"), by_number);

  const RunResult unknown = folder.run({"--integration=exact", "--cutoffs", "zn:1", "run.par"});
  // A wrong option ends with 2, unlike the 1 of a run stopped by its data.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "tavrine: option '--cutoffs': table.trn names no variable 'zn' of the "
                         "run; its variables are 'cu', 'au'\n");
  EXPECT_EQ(folder.read("out.dat"), by_number);
  // Replaces the table by one without recorded names, so that even au, accepted above, can no
  // longer be found.
  folder.write("table.trn", one_class_table(2));
  const RunResult unnamed = folder.run({"--integration=exact", "--cutoffs", "au:1", "run.par"});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("it records no names"), std::string::npos) << unnamed.err;
}

}  // namespace
}  // namespace tavrine::testing
