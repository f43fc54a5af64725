// Whole runs of the real executable: console, exit status and output file
// byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

const std::string kStop = "Stop - Program terminated.\n";
const std::string kLoopStart = " \n  Starting main loop over the input data\n";
// Must stay below kStop: strings at namespace scope are initialised in the order they are defined
// in the file.
const std::string kClosing = "\n KELMOR Version: 1.500 Finished\n\n" + kStop;

// Builds run.par line by line. For two variables the name lines are est1.dat and est2.dat, each
// followed by "4 5", the columns where estimates() puts the estimate and the variance; then come
// the table, the discretization and the output name.
std::string parameters(int variables, int discretization, const std::string& output = "out.dat") {
  std::string text = "Test run\nSTAR\n" + std::to_string(variables) + "\n";
  for (int k = 1; k <= variables; ++k) text += "est" + std::to_string(k) + ".dat\n4 5\n";
  return text + "table.trn\n" + std::to_string(discretization) + "\n" + output + "\n";
}

std::string estimates(const std::vector<std::string>& data) {
  std::string text = "Kriged values\n5\nx\ny\nz\nestimate\nvariance\n";
  for (const auto& line : data) text += line + "\n";
  return text;
}

// 29 characters, as wide as a pair(): 14 for the value, a blank and 14 for kZero. Columns
// therefore stay aligned whether or not a location has a result.
const std::string kMissingPair = "-999.00000     -999.00000    ";
const std::string kZero = "    0.00000000";

// The value a far-out estimate back-transforms to, then its zero variance.
std::string pair(const std::string& value) { return value + " " + kZero; }

struct RunOutcome {
  RunResult result;
  std::string output;
  bool output_exists;
};

// The parameter file and the table of a run of `variables` variables.
void lay_out(const TempFolder& folder, int variables) {
  folder.write("run.par", parameters(variables, 1));
  folder.write("table.trn", one_class_table(variables));
}

// Runs the program in a fresh folder with data[k] written as the file of variable k + 1, so data
// needs one entry per variable. An empty old_output means that no out.dat exists beforehand.
RunOutcome run_case(int variables, const std::vector<std::vector<std::string>>& data,
                    const std::string& old_output = "") {
  TempFolder folder;
  lay_out(folder, variables);
  for (std::size_t k = 0; k < data.size(); ++k) {
    folder.write("est" + std::to_string(k + 1) + ".dat", estimates(data[k]));
  }
  if (!old_output.empty()) folder.write("out.dat", old_output);
  // Braced initializers are evaluated from left to right, so the program has finished before
  // out.dat is read. The order of the members of RunOutcome matters for this reason.
  RunOutcome run{folder.run({"run.par"}), folder.read("out.dat"), folder.exists("out.dat")};
  return run;
}

// Drops the console text up to and including the line searched for, which is 41 characters long
// with its line end. If a run stopped before that line, the whole text is returned, so a failed
// comparison shows everything that was printed.
std::string console_tail(const std::string& out) {
  const auto at = out.find("  Finished reading transformation tables\n");
  return at == std::string::npos ? out : out.substr(at + 41);
}

TEST(WholeRun, NoDataLines) {
  const RunOutcome run = run_case(2, {{}, {}});
  EXPECT_EQ(console_tail(run.result.out), kLoopStart + kClosing);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.output, output_header(2));
}

// Estimates this far out land on an end of the variable's row: -6.5 gives 10 and 6.5 gives 20,
// both with variance zero. The estimate 9.5 is rejected, which costs only that location and leaves
// the status at 0.
TEST(WholeRun, OneVariable) {
  const RunOutcome run = run_case(1, {{"0 0 0 -6.5 0.5", "0 0 0 6.5 0.5", "1 2 3 9.5 0.5"}});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.output, output_header(1) + crlf_lines({pair(" 10.000000    "),
                                                       pair(" 20.000000    "), kMissingPair}));
  // The pair's 29 characters plus CR and LF.
  EXPECT_EQ(crlf_lines({kMissingPair}).size(), 29u + 2u);
}

// Variable k runs from 10k to 10(k + 1) here, so each column shows which variable it came from. In
// the first location the estimates -6.5, 6.5 and -6.5 give 10, 30 and 30; in the second the
// opposite signs give 20, 20 and 40.
TEST(WholeRun, ThreeVariables) {
  const RunOutcome run = run_case(3, {{"0 0 0 -6.5 0.5", "0 0 0 6.5 0.1"},
                                      {"0 0 0 6.5 0.5", "0 0 0 -6.5 0.1"},
                                      {"0 0 0 -6.5 0.5", "0 0 0 6.5 2"}});
  EXPECT_EQ(run.result.status, 0);
  const std::string first =
      pair(" 10.000000    ") + " " + pair(" 30.000000    ") + " " + pair(" 30.000000    ");
  const std::string second =
      pair(" 20.000000    ") + " " + pair(" 20.000000    ") + " " + pair(" 40.000000    ");
  // Three pairs of 29 characters and the two blanks between them, without the line end.
  EXPECT_EQ(first.size(), 89u);
  EXPECT_EQ(run.output, output_header(3) + crlf_lines({first, second}));
}

// One rejected variable makes the whole location missing. Location 1 fails on variable 2's
// estimate of -9.5 and location 2 on variable 1's variance of 3, although the other variable is
// fine in both. A variance of 0 is accepted, as location 3 shows.
TEST(WholeRun, RejectedLocationsAreWrittenAsMissing) {
  const RunOutcome run = run_case(2, {{"0 0 0 -6.5 0.5", "0 0 0 -6.5 3", "0 0 0 -6.5 0.5"},
                                      {"0 0 0 -9.5 0.5", "0 0 0 -6.5 0.5", "0 0 0 -6.5 0"}});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.output,
            output_header(2) +
                crlf_lines({kMissingPair + " " + kMissingPair, kMissingPair + " " + kMissingPair,
                            pair(" 10.000000    ") + " " + pair(" 20.000000    ")}));
}

TEST(WholeRun, FaultyDataLineKeepsTheLinesBeforeIt) {
  // The first four lack a readable estimate or variance: a letter, a missing value, a slash that
  // ends the line too early, and nothing between blank and comma. The last is the counterexample,
  // since its slash comes after both values were read.
  const std::vector<std::string> bad_lines{"0 0 0 x 0.5", "0 0 0 -6.5", "0 0 0 -6.5 /",
                                           "0 0 0 , 0.5", "0 0 0 -6.5 0.5 /"};
  for (const std::string& bad : bad_lines) {
    SCOPED_TRACE(bad);
    const RunOutcome run = run_case(1, {{"0 0 0 -6.5 0.5", bad, "0 0 0 6.5 0.5"}});
    const bool faulty = bad != "0 0 0 -6.5 0.5 /";
    EXPECT_EQ(run.result.status, faulty ? 1 : 0);
    if (faulty) {
      // The result of the line before the fault is kept, while the good line after it is never
      // reached.
      EXPECT_EQ(console_tail(run.result.out), kLoopStart + "  error in data file \n" + kStop);
      EXPECT_EQ(run.output, output_header(1) + crlf_lines({pair(" 10.000000    ")}));
    }
  }
}

// Four lines give two results: the empty line and the one of blanks and a tab are skipped, values
// past column 5 are ignored, and commas separate values as blanks do.
TEST(WholeRun, BlankLinesAndExtraColumnsAreFine) {
  const RunOutcome run = run_case(1, {{"", "0 0 0 -6.5 0.5 7 8 9", "  \t ", "0,0,0,6.5,0.5"}});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.output,
            output_header(1) + crlf_lines({pair(" 10.000000    "), pair(" 20.000000    ")}));
}

// The limit of three variables is met only when a location is to be transformed. Location 1 is
// rejected for its estimate of 9.5 and still gets its four missing pairs; location 2 is accepted
// and stops the run with status 1.
TEST(WholeRun, FourVariablesStopAtTheFirstAcceptedLocation) {
  const std::vector<std::string> data{"0 0 0 -6.5 0.5", "0 0 0 -6.5 0.5"};
  const RunOutcome run = run_case(4, {{"0 0 0 9.5 0.5", "0 0 0 -6.5 0.5"}, data, data, data});
  EXPECT_EQ(console_tail(run.result.out),
            kLoopStart + "  more than three not implemented \n" + kStop);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.output, output_header(4) + crlf_lines({kMissingPair + " " + kMissingPair + " " +
                                                       kMissingPair + " " + kMissingPair}));
}

// The old file is far longer than the new output, so any of it left behind would show up after the
// new lines.
TEST(WholeRun, AnExistingLongerOutputFileIsReplaced) {
  const RunOutcome run = run_case(1, {{"0 0 0 -6.5 0.5"}}, std::string(10000, 'x'));
  EXPECT_EQ(run.output, output_header(1) + crlf_lines({pair(" 10.000000    ")}));
}

// Lines of the files are paired by position, so the second file's single line allows one location.
// Running out of lines in one file is a normal end, with the usual closing text and status 0.
TEST(WholeRun, TheShortestFileEndsTheRun) {
  const RunOutcome run =
      run_case(2, {{"0 0 0 -6.5 0.5", "0 0 0 -6.5 0.5", "0 0 0 -6.5 0.5"}, {"0 0 0 6.5 0.5"}});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(console_tail(run.result.out), kLoopStart + kClosing);
  EXPECT_EQ(run.output,
            output_header(2) + crlf_lines({pair(" 10.000000    ") + " " + pair(" 30.000000    ")}));
}

// Names that the name rule cuts are used as cut, as always, each with a
// warning; the run and its output are as with the cut names written.
TEST(WholeRun, CutNamesAreUsedWithAWarning) {
  TempFolder folder;
  folder.write("run.par", "Cut names\nSTAR\n1\nest1.dat\n4 5\nau-fine.trn   the table\n1\n"
                          "blocks-final.out\n");
  // The table exists only under the cut name, so a successful run shows that this name was the one
  // opened.
  folder.write("au-", one_class_table(1));
  folder.write("est1.dat", estimates({"0 0 0 -6.5 0.5"}));
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(result.status, 0);
  // The advice differs by role: an input file already exists and has to be renamed or linked,
  // while for an output file writing another name is enough.
  EXPECT_EQ(result.err,
            lines({"tavrine: warning: run.par: the transformation table file name 'au-fine.trn' "
                   "is cut to 'au-': a '-' followed by 'fi' ends a name; to keep it whole, "
                   "rename the file (or link it: ln -s 'au-fine.trn' 'au_fine.trn') and write "
                   "'au_fine.trn'",
                   "tavrine: warning: run.par: the output file name 'blocks-final.out' is cut to "
                   "'blocks-': a '-' followed by 'fi' ends a name; to keep it whole, write "
                   "'blocks_final.out' instead"}));
  EXPECT_EQ(folder.read("blocks-"), output_header(1) + crlf_lines({pair(" 10.000000    ")}));
}

// A CSV file with a header row is read as one: the header row names the
// columns, the data start on line 2, and the results are those of the
// estimation file of the same data. A file that only looks like one (a
// header row of another length, names that are numbers) is read as an
// estimation file, with a warning that names it and gives the conversion.
TEST(EstimationFiles, CsvFileWithAHeaderRowIsReadAsOne) {
  const std::vector<std::string> data = {"3.0,20,5,-6.5,0.5", "4.0,21,5,6.5,0.5",
                                         "5.0,22,5,-6.5,0.5", "6.0,23,5,6.5,0.5",
                                         "7.0,24,5,6.5,0.5"};
  std::string csv = "X,Y,Z,estimate,variance\n";
  std::string short_row = "X,Y,Z,\"estimate\"\n";
  for (const std::string& line : data) {
    csv += line + "\n";
    short_row += line + "\n";
  }
  struct Case {
    const char* title;
    std::string est1;
    std::string warning;  // empty: none
  };
  // The awk program turns the first line into a title, the field count and one name per line, and
  // passes the other lines through unchanged.
  const std::string convert = "; it is read as a GEO-EAS file, which pairs the wrong lines; "
                              "convert it with: awk -F, 'NR == 1 { print \"title\"; print NF; "
                              "for (i = 1; i <= NF; i++) print $i; next } 1' est1.dat > est1.dat.geoeas";
  const Case cases[] = {
      {"CSV with a header row", csv, ""},
      {"CSV with a header row, CR LF line ends", "\"X\", \"Y\", Z, estimate, variance\r\n"
       "3.0,20,5,-6.5,0.5\r\n", ""},
      {"a header row of fewer names than values", short_row,
       "tavrine: warning: est1.dat: this looks like a CSV file with a header row, not a GEO-EAS "
       "file (line 2 holds 5 values, not the count of column-name lines)" + convert + "\n"},
      {"names that are numbers", "title\n3\n1 2 3 -6.5 0.5\n4 5 6 6.5 0.5\nz\n0 0 0 1 1\n",
       "tavrine: warning: est1.dat: this looks like a CSV file with a header row, not a GEO-EAS "
       "file (2 of its 3 column-name lines are numbers)" + convert + "\n"},
      {"estimation file", estimates(data), ""},
      {"count with a remark", "title\n2 names\nx\n7\n0 0 0 -6.5 0.5\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    lay_out(folder, 1);
    folder.write("est1.dat", c.est1);
    const RunResult result = folder.run({"run.par"});
    // A warning does not alter the exit status, even when the file is read with the wrong lines
    // paired.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.warning);
  }

  TempFolder folder;
  // A separate output name keeps the CSV results in place for the comparison with out.dat below.
  folder.write("run.par", parameters(1, 1, "csv.out"));
  folder.write("table.trn", one_class_table(1));
  folder.write("est1.dat", csv);
  ASSERT_EQ(folder.run({"--keep-columns", "X,Z", "run.par"}).err, "");
  // Copied now, because the next run writes to csv.out again, this time without the kept columns.
  const std::string kept = folder.read("csv.out");
  ASSERT_EQ(folder.run({"run.par"}).err, "");
  // The conversion needs a source under another name: the shell empties est1.dat for the
  // redirection before awk reads anything.
  folder.write("est1.csv", csv);
  const std::string command = "awk -F, 'NR == 1 { print \"title\"; print NF; for (i = 1; "
                              "i <= NF; i++) print $i; next } 1' est1.csv > est1.dat";
  ASSERT_EQ(folder.run_executable("/bin/sh", {"-c", command}, std::nullopt).status, 0);
  folder.write("run.par", parameters(1, 1));
  ASSERT_EQ(folder.run({"run.par"}).status, 0);
  EXPECT_EQ(folder.read("csv.out"), folder.read("out.dat"));
  const std::string low = pair(" 10.000000    "), high = pair(" 20.000000    ");
  EXPECT_EQ(folder.read("out.dat"), output_header(1) + crlf_lines({low, high, low, high, high}));
  // Repeats the run with kept columns on the converted file, so X and Z have to be found by name
  // in either layout.
  ASSERT_EQ(folder.run({"--keep-columns", "X,Z", "run.par"}).status, 0);
  EXPECT_EQ(kept, folder.read("out.dat"));
}

// The headers of the estimation files are checked before the output is opened, so a fault in any
// of them leaves the old contents of out.dat in place.
TEST(EstimationFiles, HeaderFaultsLeaveTheOutputFileAlone) {
  struct Case {
    const char* title;
    std::string est1;
    std::string est2;  // empty: the file does not exist
    std::string console;
  };
  const std::string ok = estimates({"0 0 0 -6.5 0.5"});
  const Case cases[] = {
      {"later file missing", ok, "", "  error in data file \n"},
      {"no count line", "title\n", ok, "  error in data file \n"},
      {"count not a number", "title\nfive\n", ok, "  error in data file \n"},
      {"header shorter than its count", "title\n9\nx\n", ok, "  error in data file \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    lay_out(folder, 2);
    folder.write("est1.dat", c.est1);
    if (!c.est2.empty()) folder.write("est2.dat", c.est2);
    folder.write("out.dat", "precious");
    const RunResult result = folder.run({"run.par"});
    EXPECT_EQ(console_tail(result.out), c.console + kStop);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(folder.read("out.dat"), "precious");
    // The run must not create a missing input file as a side effect.
    EXPECT_EQ(folder.exists("est2.dat"), !c.est2.empty());
  }
}

TEST(EstimationFiles, HeaderCountsWithPointsAndRemarks) {
  TempFolder folder;
  folder.write("run.par", parameters(1, 1));
  folder.write("table.trn", one_class_table(1));
  // The count 1.9 is taken as 1 and the words after it are ignored. Were it rounded to 2, the data
  // line would be used up as a second name and the output would hold no result.
  folder.write("est1.dat", "title\n1.9 names follow\nonly one\n0 0 0 -6.5 0.5\n");
  EXPECT_EQ(folder.run({"run.par"}).status, 0);
  EXPECT_EQ(folder.read("out.dat"), output_header(1) + crlf_lines({pair(" 10.000000    ")}));
}

// A missing first file has its own message, unlike a missing later file, which is reported as an
// error in a data file. No output file is created.
TEST(EstimationFiles, MissingFirstFile) {
  TempFolder folder;
  folder.write("run.par", parameters(1, 1));
  folder.write("table.trn", one_class_table(1));
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(console_tail(result.out), "  you need some data \n" + kStop);
  EXPECT_FALSE(folder.exists("out.dat"));
}

// Faults of the output file end with status 2 and a message on the error stream, where faults of
// the data give status 1 and a console line. The spelling "./table.trn" shows that an input file
// is recognised even when its name is written differently, and /dev/full can be opened but fails
// when written to.
TEST(OutputFile, CannotBeOneOfTheInputFilesOrUnwritable) {
  struct Case {
    std::string output;
    std::string err;
  };
  const Case cases[] = {
      {"est1.dat",
       "tavrine: cannot open 'est1.dat' for writing: it is an input file of this run\n"},
      {"./table.trn",
       "tavrine: cannot open './table.trn' for writing: it is an input file of this run\n"},
      {"no/such/out.dat",
       "tavrine: cannot open 'no/such/out.dat' for writing: No such file or directory\n"},
      {"/dev/full", "tavrine: cannot write '/dev/full': No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempFolder folder;
    folder.write("run.par", parameters(1, 1, c.output));
    folder.write("table.trn", one_class_table(1));
    const std::string est = estimates({"0 0 0 -6.5 0.5"});
    folder.write("est1.dat", est);
    const RunResult result = folder.run({"run.par"});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 2);
    // Opening an input file for writing would have emptied it, so both inputs are compared with
    // what was laid out.
    EXPECT_EQ(folder.read("est1.dat"), est);
    EXPECT_EQ(folder.read("table.trn"), one_class_table(1));
  }
}

}  // namespace
}  // namespace tavrine::testing
