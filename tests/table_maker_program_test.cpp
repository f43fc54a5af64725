// Whole runs of the real tavrine-table: command line, messages, exit status,
// the table and scores files byte for byte, and the round trip of the
// scores back through tavrine.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.hpp"
#include "table_file.hpp"
#include "table_maker/class_sets.hpp"
#include "tavrine/table_maker.hpp"

namespace tavrine::testing {
namespace {

// Usage errors are compared with this text whole, right after the message line, so a change to the
// program's short usage has to be repeated here. The first line that --help prints is a different
// one.
const std::string kShortUsage =
    "Usage: tavrine-table [options] --columns A[,B[,C]] -o TABLE DATA_FILE\n"
    "       tavrine-table --support TABLE (--support-coefficient R | --block-variance V |\n"
    "                     --variogram MODEL --block DX,DY[,DZ]) -o BLOCK_TABLE\n"
    "Try 'tavrine-table --help' for more information.\n";

// Two lines here are special cases: the blank one is no sample but must survive into the scores
// file, and sample 4 has a grade of -999, at or below the default trim limit of -998. The weight
// is column 4.
const std::string kSmallData =
    crlf_lines({"small samples", "4", "x", "grade", "copper", "weight", "1 3.0 30 1", "2 1.0 10 1",
                "", "3 2.0 20 2", "4 -999 5 1"});

// Help and version win over an incomplete command line: neither -o nor a data file is given here,
// which would otherwise end with status 2.
TEST(TableMakerProgram, HelpAndVersionOnStandardOutput) {
  TempFolder folder;
  for (const std::string option : {"--help", "-h"}) {
    const RunResult run = folder.run_table_maker({"--columns", "1", option});
    EXPECT_EQ(run.status, 0);
    // The expected first line is 41 characters long with its newline, so the substr length has to
    // follow any change to that text.
    EXPECT_EQ(run.out.substr(0, 41), "Usage: tavrine-table [options] DATA_FILE\n");
    EXPECT_NE(run.out.find("  --tails ZMIN,ZMAX"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  for (const std::string option : {"--version", "-V"}) {
    const RunResult run = folder.run_table_maker({option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "tavrine-table 1.500\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(TableMakerProgram, UsageErrorsGiveAShortUsageAndStatus2) {
  // The message is stored without the program's name in front and the short usage behind; the loop
  // below adds both.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<std::string> ok{"--columns", "2", "-o", "t.trn", "data.dat"};
  // Puts the extra arguments in front of a complete, valid command line, so that the extra ones
  // are the sole cause of the error. The valid --columns 2 then comes after a bad --columns, which
  // shows that a later good value does not hide an earlier bad one. It also makes other.dat the
  // first of the two data files in its message.
  auto plus = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = ok;
    arguments.insert(arguments.begin(), more.begin(), more.end());
    return arguments;
  };
  // Some cases hang on details of the parsing. An unknown option is quoted without its =value
  // part. "2," splits into "2" and an empty column, hence the quoted ''. The -1 after --weight is
  // taken as its value, not as an option. --tails and --upper-tail clash even where both say 9.
  // The case with a trailing --classes is written out in full because plus() would put a word
  // behind it.
  const std::vector<Case> cases{
      {{}, "--columns is required"},
      {{"--columns", "2", "data.dat"}, "-o/--table is required"},
      {{"--columns", "2", "-o", "t.trn"}, "a data file is required"},
      {plus({"--bogus"}), "unknown option '--bogus'"},
      {plus({"--colums", "2"}), "unknown option '--colums'; did you mean '--columns'?"},
      {plus({"--quantile=11"}), "unknown option '--quantile'; did you mean '--quantiles'?"},
      {plus({"--helpp"}), "unknown option '--helpp'; did you mean '--help'?"},
      {plus({"--bogus=3"}), "unknown option '--bogus'"},
      {plus({"-x"}), "unknown option '-x'"},
      {plus({"--classes", "0"}), "--classes: a whole number in 1 .. 512 wanted, got '0'"},
      {plus({"--classes=2.5"}), "--classes: a whole number in 1 .. 512 wanted, got '2.5'"},
      {plus({"--quantiles", "1"}), "--quantiles: a whole number of 2 or more wanted, got '1'"},
      {plus({"--min-class", "0"}), "--min-class: a whole number of 1 or more wanted, got '0'"},
      {plus({"--columns", "1,2,3,4"}), "--columns: 1 to 3 columns wanted, got '1,2,3,4'"},
      {plus({"--columns", "0"}), "--columns: a column in 1 .. 512 wanted, got '0'"},
      {plus({"--columns", "2,"}), "--columns: a column in 1 .. 512 wanted, got ''"},
      {plus({"--weight", "-1"}), "--weight: a column in 1 .. 512 wanted, got '-1'"},
      {plus({"--format", "excel"}), "--format: geoeas or csv wanted, got 'excel'"},
      {plus({"--trim", "5"}), "--trim: two numbers LOW,HIGH wanted, got '5'"},
      {plus({"--trim", "1,nan"}), "--trim: two numbers LOW,HIGH wanted, got '1,nan'"},
      {plus({"--tails", "10,1"}), "--tails: LOW must be below HIGH, got '10,1'"},
      {plus({"--lower-tail", "hyperbolic,0,2"}),
       "--lower-tail: linear,ZMIN or power,ZMIN,OMEGA (OMEGA above 0) wanted, got "
       "'hyperbolic,0,2'"},
      {plus({"--upper-tail", "hyperbolic,50,0"}),
       "--upper-tail: linear,ZMAX or hyperbolic,ZMAX,OMEGA (OMEGA above 0) wanted, got "
       "'hyperbolic,50,0'"},
      {plus({"--upper-tail=linear"}),
       "--upper-tail: linear,ZMAX or hyperbolic,ZMAX,OMEGA (OMEGA above 0) wanted, got 'linear'"},
      {plus({"--tails", "0,9", "--upper-tail", "linear,9"}),
       "--tails and --lower-tail or --upper-tail: give one or the other"},
      {{"--columns", "2", "-o", "t.trn", "data.dat", "--classes"},
       "option --classes needs a value"},
      {plus({"other.dat"}), "one data file wanted, got 'other.dat' and 'data.dat'"},
      {plus({"--scores", "t.trn"}), "the table and the scores file must be two files"},
  };
  // One folder serves all cases, as none of them may create t.trn. A table left by one case would
  // therefore also fail the existence check of those after it.
  TempFolder folder;
  folder.write("data.dat", kSmallData);
  for (const Case& c : cases) {
    const RunResult run = folder.run_table_maker(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "tavrine-table: " + c.message + "\n" + kShortUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(folder.exists("t.trn")) << c.message;
  }
}

TEST(TableMakerProgram, BadDataIsNamedWithItsFileAndLine) {
  // The options include the data file's name, so that a case can name a file that does not exist.
  struct Case {
    std::string data;
    std::vector<std::string> options;
    std::string message;
  };
  const std::string header = lines({"title", "3", "a", "b", "w"});
  // Several cases fix which check comes first or what a number counts. 1e40 is refused as beyond
  // the 32-bit range although it also lies above the trim limit. "1 of 3" counts samples with
  // weights 0 and -1 as read but not used. "Variable 2" is the second chosen column: with --tails
  // 0,2.5 the largest value of column 1 is 2 and passes, while column 2 reaches 3. Names match by
  // case, so B is not b, and blanks and quotes around a name in a header row are dropped.
  const std::vector<Case> cases{
      {"",
       {"--columns", "2", "missing.dat"},
       "cannot open 'missing.dat' for reading: No such file or directory"},
      {header + lines({"1 2 3", "1 2"}),
       {"--columns", "3", "data.dat"},
       "data.dat:7: column 3 wanted, the line has 2 values"},
      {header + lines({"1 2 3", "", "4 5 6 7 8", "4 5"}),
       {"--columns", "1,6", "data.dat"},
       "data.dat:6: column 6 wanted, the line has 3 values"},
      {header + lines({"1 2 1", "2 3 1", "3 4 x"}),
       {"--columns", "2", "--weight", "3", "data.dat"},
       "data.dat:8: the weight in column 3 is not a number: 'x'"},
      {header + lines({"1 2 1", "2 y 1"}),
       {"--columns", "2", "--weight", "3", "data.dat"},
       "data.dat:7: column 2 is not a number: 'y'"},
      {header + lines({"1 2 1", "2 NaN 1"}),
       {"--columns", "2", "data.dat"},
       "data.dat:7: column 2 is not a number: 'NaN' (a missing value? write it as -999, which "
       "the default --trim leaves out)"},
      {header + lines({"1 2 1", "2 1e40 1"}),
       {"--columns", "2", "data.dat"},
       "data.dat:7: column 2 is beyond the 32-bit range (about -3.4e38 .. 3.4e38): '1e40'"},
      {header + lines({"1;2;1", "2;3;1"}),
       {"--columns", "2", "data.dat"},
       "data.dat:6: column 2 wanted, the line has 1 values (values are separated by blanks, "
       "tabs or commas, not semicolons)"},
      {lines({"x;cu;au", "1;0,5;1,2", "2;0,7;1,5"}),
       {"--columns", "2,3", "data.dat"},
       "data.dat:2: the count of column names is not a whole number (values separated by "
       "semicolons; values are separated by blanks, tabs or commas, with a decimal point: "
       "tr ';,' ' .' < data.dat converts such a file)"},
      {header + lines({"1 2 1", "2 ,, 1"}),
       {"--columns", "2", "data.dat"},
       "data.dat:7: column 2 has no value (write a missing sample as -999, which the default "
       "--trim leaves out)"},
      {header + lines({"1 2 1", "2 -999 1"}),
       {"--columns", "2", "data.dat"},
       "data.dat: fewer than two used samples: 1 of 2 inside the trim limits with a weight above "
       "zero"},
      {header + lines({"1 2 1", "2 3 0", "3 4 -1"}),
       {"--columns", "2", "--weight", "3", "data.dat"},
       "data.dat: fewer than two used samples: 1 of 3 inside the trim limits with a weight above "
       "zero"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "2", "--tails", "2.5,10", "data.dat"},
       "data.dat: the low tail 2.5 lies above the smallest used value of variable 1, 2"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "1,2", "--tails", "0,2.5", "data.dat"},
       "data.dat: the high tail 2.5 lies below the largest used value of variable 2, 3"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "b,B", "data.dat"},
       "data.dat: no column named 'B'; its columns are 'a', 'b', 'w'"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "a", "--weight", "x", "data.dat"},
       "data.dat: no column named 'x'; its columns are 'a', 'b', 'w'"},
      {lines({"a, b ,\"w\"", "1,2,1", "2,3,1"}),
       {"--columns", "a,c", "data.dat"},
       "data.dat: no column named 'c'; its columns are 'a', 'b', 'w'"},
      {lines({"a,b,w", "1,2,1", "2,,1"}),
       {"--columns", "b", "data.dat"},
       "data.dat:3: column 2 has no value (write a missing sample as -999, which the default "
       "--trim leaves out)"},
      {"", {"--columns", "1", "--format", "csv", "data.dat"},
       "data.dat:1: the file is empty: a header row wanted"},
      {lines({"title", "3", "a"}),
       {"--columns", "1", "data.dat"},
       "data.dat:4: the file ends before column name 2 of 3"},
      {lines({"title"}),
       {"--columns", "1", "data.dat"},
       "data.dat:2: the file ends before the count of column names"},
      {lines({"title", "three"}),
       {"--columns", "1", "data.dat"},
       "data.dat:2: the count of column names is not a whole number"},
      {"", {"--columns", "1", "data.dat"}, "data.dat:1: the file is empty: a title line wanted"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "1", "-odata.dat", "data.dat"},
       "cannot open 'data.dat' for writing: it is the data file"},
      {header + lines({"1 2 1", "2 3 1"}),
       {"--columns", "1", "--table=no/t.trn", "data.dat"},
       "cannot open 'no/t.trn' for writing: No such file or directory"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.write("data.dat", c.data);
    std::vector<std::string> arguments = c.options;
    // The two cases that bring their own table path are known by these exact words; the rest get
    // -o t.trn put in front. A new case with its own table path must be added to this condition,
    // or it will name two tables.
    if (std::find(arguments.begin(), arguments.end(), "-odata.dat") == arguments.end() &&
        std::find(arguments.begin(), arguments.end(), "--table=no/t.trn") == arguments.end()) {
      arguments.insert(arguments.begin(), {"-o", "t.trn"});
    }
    // Errors in the data or in opening files end with status 1 and one message alone, without the
    // short usage that goes with status 2.
    const RunResult run = folder.run_table_maker(arguments);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.err, "tavrine-table: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(folder.exists("t.trn")) << c.message;
    // This matters most for the -odata.dat case, where the output path is the input itself: the
    // refusal has to come before the file is opened for writing, or the samples would be lost.
    EXPECT_EQ(folder.read("data.dat"), c.data);
  }
}

// Worked by hand. Used: samples 1 .. 3 (sample 4's grade is trimmed).
// Grades 1, 2, 3 weigh 1, 2, 1: positions 1/8, 1/2, 7/8, scores -1.1503494,
// 0, 1.1503494. One limit, 0: samples 2 and 3 are class 1, sample 1 class 2.
// Copper of class 1: 10 and 20 weighing 1 and 2, positions 1/6 and 2/3
// (scores -0.96742157, 0.4307273, which round to the floats written as
// -.96742159 and 0.43072730); p = 1/2 lies 2/3 of the way from 10 to
// 20. Class 2 holds only 30, at position 1/2.
TEST(TableMakerProgram, SmallTableScoresAndReportByteForByte) {
  TempFolder folder;
  folder.write("data.dat", kSmallData);
  const RunResult run = folder.run_table_maker({"--columns", "2,3", "--weight", "4", "--classes",
                                                "2", "--quantiles=3", "--min-class", "1", "-o",
                                                "t.trn", "--scores", "s.dat", "data.dat"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The blank line is not counted among the 4 samples read. Sample 4 is left out for its grade
  // alone, yet its copper value 5 is gone as well: the copper range starts at 10. A sample is used
  // for all variables or for none.
  EXPECT_EQ(run.out,
            lines({"tavrine-table: 4 samples read from data.dat, 3 used",
                   "  grade: 3 used, 1 .. 3, mean 2; left out: 1 at or below -998 (-999)",
                   "  copper: 3 used, 10 .. 30, mean 20",
                   "variable 1 (grade): one row from all 3 samples",
                   "variable 2 (copper): 2 of 2 classes of variable 1 have a row of "
                   "their own",
                   "a class with fewer than 1 sample takes its row from a larger set",
                   "table t.trn: 2 variables, 2 classes, 3 values per row", "scores s.dat"}));
  // The last nine numbers are the three rows of three values: 1, 2, 3 for grade; 10, 16.666666, 20
  // for copper in class 1; and 30 three times for copper in class 2, whose single sample fills its
  // whole row. No tails are given, so a row starts at the smallest value of its set and ends at
  // the largest.
  EXPECT_EQ(folder.read("t.trn"),
            crlf_lines({"tavrine-table 1.500: conditional normal-score transformation table",
                        "from data.dat: 3 of 4 samples used; variables: grade, copper",
                        "--columns 2,3 --weight 4 --classes 2 --quantiles 3 --min-class 1 "
                        "--trim -998,1e+21",
                        "2", "2", "3", "0", "0", "1", "2", "3", "10", "16.666666", "20", "30", "30",
                        "30"}));
  // The input lines come back as they were, blank line and "3.0" included, with the scores
  // appended. The column count grows from 4 to 6 for the two NS: names. Sample 1 is alone in its
  // copper class, so its score there is 0, and the unused sample 4 gets -999 for both.
  EXPECT_EQ(folder.read("s.dat"),
            crlf_lines({"small samples", "6", "x", "grade", "copper", "weight", "NS:grade",
                        "NS:copper", "1 3.0 30 1  1.1503494         0.00000000",
                        "2 1.0 10 1 -1.1503494     -.96742159    ", "",
                        "3 2.0 20 2     0.00000000 0.43072730    ",
                        "4 -999 5 1 -999.00000     -999.00000    "}));
}

// Missing-value codes taken for grades and values far beyond the rest are
// named, with the option that leaves them out; what the trim left out is
// in the report.
TEST(TableMakerProgram, MissingCodesAndOutliersAreNamed) {
  struct Case {
    const char* title;
    std::string data;
    std::vector<std::string> out;  // words of standard output
    std::vector<std::string> err;  // words of standard error; none: it stays empty
  };
  std::string clean = "hole,cu,au\n";
  std::string coded = clean;
  std::string wild = clean;
  // In coded, every eighth au becomes -99: samples 8, 16, 24, 32 and 40, five in all. That leaves
  // 39 * 0.02 = 0.78 as the largest au. In wild, sample 7 holds 1e20, still inside the trim limit
  // of 1e21 and so used, while sample 9 holds 5e21 and is left out, which leaves 39 used.
  for (int i = 1; i <= 40; ++i) {
    const std::string cu = std::to_string(0.1 * i), au = std::to_string(0.02 * i);
    clean += "DH1," + cu + "," + au + "\n";
    coded += "DH1," + cu + "," + (i % 8 == 0 ? "-99" : au) + "\n";
    wild += "DH1," + (i == 7 ? "1e20" : i == 9 ? "5e21" : cu) + "," + au + "\n";
  }
  // -99 lies above the low trim limit of -998, so these samples are used and show up in the range;
  // the warning is what points them out. The words are looked up as parts of the output, so the
  // text around them may change freely.
  const Case cases[] = {
      {"clean samples", clean, {"  cu: 40 used, 0.1 .. 4, mean 2.05"}, {}},
      {"a missing-value code as a grade", coded, {"  au: 40 used, -99 .. 0.78"},
       {"variable 2 (au): 5 samples hold -99, the only negative values",
        "leave it out with --trim -99,1e+21"}},
      {"an outlier and a value beyond the trim", wild,
       {"39 used", "left out: 1 at or above 1e+21 (5e+21)"},
       {"variable 1 (cu): 1 sample more than 1e6 times the median size", "1e+20 (sample 7)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("data.csv", c.data);
    const RunResult run =
        folder.run_table_maker({"--columns", "cu,au", "--min-class", "1", "-o", "t.trn", "data.csv"});
    // A warning does not fail the run: the status is 0 in the suspicious cases too, and the table
    // is still made.
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& word : c.out) EXPECT_NE(run.out.find(word), std::string::npos) << run.out;
    // The clean samples must give no warning at all, which guards against limits that are set too
    // tight.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    for (const std::string& word : c.err) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
  }
}

TEST(TableMakerProgram, ReportNamesTheThinClasses) {
  TempFolder folder;
  std::string data = lines({"samples", "3", "a", "b", "c"});
  // Variable a is 1 .. 12, so classes 1 and 2 of it are samples 1 .. 6 and 7 .. 12. In the second
  // half b is 2, 3, 4, 0, 1, 2: the two 2s share position 1/2, get score 0 and fall in class 1
  // with 0 and 1. That is why pairs 2,1 and 2,2 hold 4 and 2 samples, while the first half splits
  // into 3 and 3.
  for (int j = 1; j <= 12; ++j) {
    data +=
        std::to_string(j) + " " + std::to_string(j % 5) + " " + std::to_string(j * j % 7) + "\n";
  }
  folder.write("data.dat", data);
  // With a minimum of 5, the classes of variable 1, with 6 samples each, keep their own rows, and
  // the four pairs, with 3, 3, 4 and 2, do not. No --quantiles is given, so the report ends with
  // the default of 1001 values per row.
  const RunResult run = folder.run_table_maker(
      {"--columns", "1,2,3", "--classes", "2", "--min-class", "5", "-o", "t.trn", "data.dat"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            lines({"tavrine-table: 12 samples read from data.dat, 12 used",
                   "  a: 12 used, 1 .. 12, mean 6.5", "  b: 12 used, 0 .. 4, mean 1.91667",
                   "  c: 12 used, 0 .. 4, mean 2.25",
                   "variable 1 (a): one row from all 12 samples",
                   "variable 2 (b): 2 of 2 classes of variable 1 have a row of their own",
                   "variable 3 (c): 0 of 4 pairs of classes of variables 1 and 2 have a row of "
                   "their own",
                   "  classes 1,1 (3 samples): row from the 6 samples of class 1 of variable 1",
                   "  classes 1,2 (3 samples): row from the 6 samples of class 1 of variable 1",
                   "  classes 2,1 (4 samples): row from the 6 samples of class 2 of variable 1",
                   "  classes 2,2 (2 samples): row from the 6 samples of class 2 of variable 1",
                   "a class with fewer than 5 samples takes its row from a larger set",
                   "table t.trn: 3 variables, 2 classes, 1001 values per row"}));
}

// ---- The round trip through tavrine ----

// A repeatable stream of numbers in [0, 1).
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  double next() {
    // The product and sum wrap around modulo 2^64, which is defined for unsigned integers, so a
    // seed gives the same stream on every platform. The state is stepped before it is used, so the
    // seed itself is never returned.
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2^53. The
    // largest result is therefore (2^53 - 1) / 2^53, just below 1.
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

std::string shortest(float x) {
  char text[32];
  // to_chars without a format writes the fewest digits that read back as the same float, so values
  // survive the way through a text file bit for bit. It adds no terminating null, hence the end
  // pointer.
  return std::string(text, std::to_chars(text, text + sizeof text, x).ptr);
}

// Samples of three skewed, related variables (x, y, zero, v1, v2, v3,
// weight); with `ties` the values are rounded so that many repeat. Every
// 25th sample has a missing v2.
std::string sample_data(int count, bool ties, std::uint64_t seed) {
  Numbers numbers(seed);
  std::string text = lines({"round trip samples", "7", "x", "y", "zero", "v1", "v2", "v3", "w"});
  for (int i = 0; i < count; ++i) {
    // Each sample takes four draws, these three and the weight, whatever the flags say. The same
    // seed thus gives the same underlying samples with and without ties.
    const double a = numbers.next(), b = numbers.next(), c = numbers.next();
    double v1 = std::exp(2.0 * a) - 0.5;
    double v2 = 3.0 * a + 2.0 * b * b;
    double v3 = 10.0 * (a + b) * c + 1.0;
    // The steps are chosen per variable: v1 runs from 0.5 to about 6.9 and goes to quarters, v2
    // stays within 0 .. 5 and goes to halves, and v3 lies within 1 .. 21 and goes to whole
    // numbers. Hundreds of samples then share at most a few dozen values.
    if (ties) {
      v1 = std::round(v1 * 4.0) / 4.0;
      v2 = std::round(v2 * 2.0) / 2.0;
      v3 = std::round(v3);
    }
    // This comes after the rounding, so that the code is exactly -999. It hits i = 7, 32, 57 and
    // so on: 16 of 400 samples, 12 of 300. The tests below count on these numbers.
    if (i % 25 == 7) v2 = -999.0;
    // The weight lies in 0.25 .. 2.25, above zero for each sample, so no sample is left out
    // because of its weight.
    const double w = 0.25 + 2.0 * numbers.next();
    text += std::to_string(i) + " " + std::to_string(i * 3) + " 0 " +
            shortest(static_cast<float>(v1)) + " " + shortest(static_cast<float>(v2)) + " " +
            shortest(static_cast<float>(v3)) + " " + shortest(static_cast<float>(w)) + "\n";
  }
  return text;
}

// The numbers of every line after a header of `header_lines` lines.
std::vector<std::vector<float>> numbers_after(const std::string& text, int header_lines) {
  std::istringstream stream(text);
  std::string line;
  std::vector<std::vector<float>> rows;
  for (int n = 0; std::getline(stream, line); ++n) {
    // Blank lines are skipped but still counted in n, so header_lines is a number of lines in the
    // file. The \r is in the list because a blank line of a CRLF file still holds one.
    if (n < header_lines || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(line);
    std::vector<float> row;
    // strtof turns the text straight into a float, without a double in between, and so gives back
    // the value that shortest() wrote. Text that is no number becomes 0 and does not end the row,
    // so the columns keep their places.
    for (std::string field; fields >> field;) row.push_back(std::strtof(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The widest gap between neighbouring row values that enclose x.
float enclosing_gap(const float* row, int quantiles, float x) {
  // -1 stays if no pair of neighbours encloses x, which tells "outside the row" apart from a true
  // gap of 0 between equal values.
  float gap = -1.0f;
  for (int k = 0; k + 1 < quantiles; ++k) {
    // An x equal to a row value belongs to the intervals on both sides, and the wider one counts:
    // in a row 2, 2, 5 an x of 2 gives 3, not 0. The row must not decrease for this to work.
    if (row[k] <= x && x <= row[k + 1]) gap = std::max(gap, row[k + 1] - row[k]);
  }
  return gap;
}

// Writes the parameter file for the run of tavrine. The score of variable k + 1 is column 8 + k of
// s.dat, as sample_data writes seven columns in front of the scores; column 3 is the one it fills
// with 0. The names s.dat and t.trn must be those given to --scores and -o.
std::string round_trip_parameters(int variables) {
  std::string text = "Round trip\nSTAR\n" + std::to_string(variables) + "\n";
  for (int k = 0; k < variables; ++k) text += "s.dat\n" + std::to_string(8 + k) + " 3\n";
  return text + "t.trn\n1\nout.dat\n";
}

struct RoundTrip {
  int variables;
  bool weights;
  bool ties;
};

TEST(TableMakerProgram, ScoresBackTransformToTheSamples) {
  constexpr int kSamples = 400;
  constexpr int kClasses = 3;
  constexpr int kQuantiles = 41;
  std::vector<RoundTrip> cases;
  // All 12 combinations of one to three variables, with and without weights and ties.
  for (int variables = 1; variables <= 3; ++variables) {
    for (bool weights : {false, true}) {
      for (bool ties : {false, true}) cases.push_back({variables, weights, ties});
    }
  }
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.variables << " variables, weights " << c.weights << ", ties " << c.ties);
    TempFolder folder;
    const std::string data = sample_data(kSamples, c.ties, 17 + c.variables);
    folder.write("data.dat", data);
    // One digit per column and a comma between them: 1, 3 or 5 characters give "4", "4,5" or
    // "4,5,6".
    const std::string columns = std::string("4,5,6").substr(0, 2 * c.variables - 1);
    // With three variables, 384 used samples spread over 9 pairs of classes, about 43 a pair on
    // average. At least one pair thus falls below the minimum of 60 and takes its row from a
    // larger set, so the run covers borrowed rows too.
    std::vector<std::string> arguments{"--columns",   columns,
                                       "--classes",   std::to_string(kClasses),
                                       "--quantiles", std::to_string(kQuantiles),
                                       "--min-class", "60",
                                       "-o",          "t.trn",
                                       "--scores",    "s.dat",
                                       "data.dat"};
    if (c.weights) arguments.insert(arguments.begin(), {"--weight", "7"});
    const RunResult made = folder.run_table_maker(arguments);
    ASSERT_EQ(made.status, 0) << made.err;

    folder.write("run.par", round_trip_parameters(c.variables));
    const RunResult run = folder.run({"run.par"});
    // This one is an ASSERT because the rest of the loop reads the files that both runs leave
    // behind.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("error"), std::string::npos);

    const TransformTable table = load_table_file((folder.path() / "t.trn").string(), c.variables);
    EXPECT_FALSE(table.first_variable_passthrough);
    const auto samples = numbers_after(data, 9);
    // The scores file has one more header line per variable, for its NS: name, and the output of
    // tavrine has two per variable. A wrong count here would turn header lines into rows and fail
    // the size checks below.
    const auto scored = numbers_after(folder.read("s.dat"), 9 + c.variables);
    const auto means = numbers_after(folder.read("out.dat"), 2 + 2 * c.variables);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kSamples));
    ASSERT_EQ(scored.size(), samples.size());
    ASSERT_EQ(means.size(), samples.size());
    const std::span<const float> limits(table.class_limits[0]);
    int used = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Index 4 is v2, the one column with missing values. With a single variable v2 is not among
      // the chosen columns, so its -999 does not matter and all samples are used.
      const bool is_used = samples[i][3 + 1] != -999.0f || c.variables == 1;
      if (!is_used) {
        // An unused sample has scores of -999, and tavrine must pass that on as -999 and not
        // transform it back.
        EXPECT_EQ(means[i][0], -999.0f) << "sample " << i;
        continue;
      }
      ++used;
      const std::vector<float>& z = scored[i];
      // Indexes 0 .. 6 are the columns of the data, so z[7] is the first score. Classes count from
      // 1.
      const int c1 = table_maker::class_of(z[7], limits, kClasses);
      // With one variable there is no z[8] to read; the 1 just fills in, and the row number built
      // from it is not used.
      const int c2 = c.variables >= 2 ? table_maker::class_of(z[8], limits, kClasses) : 1;
      // Rows count from 1: row 1 belongs to variable 1, rows 2 .. 4 to the classes of variable 1,
      // and rows 5 .. 13 to the pairs, with the class of variable 2 running fastest. For c1 = 2
      // and c2 = 3 the rows are 1, 3 and 1 + 3 + 3 + 3 = 10.
      const int rows[3] = {1, 1 + c1, 1 + kClasses + (c1 - 1) * kClasses + c2};
      for (int k = 0; k < c.variables; ++k) {
        const float x = samples[i][3 + static_cast<std::size_t>(k)];
        // The rows lie one behind the other in a flat array, so row 10 starts at index 9 * 41 =
        // 369.
        const float* row = table.values.get() + (rows[k] - 1) * kQuantiles;
        const float gap = enclosing_gap(row, kQuantiles, x);
        // The sample belongs to the set its row was made from, also where the row is borrowed from
        // a larger set, so its value has to lie within the row.
        ASSERT_GE(gap, 0.0f) << "sample " << i << " variable " << k + 1 << " outside its row";
        const float mean = means[i][2 * static_cast<std::size_t>(k)];
        // A row keeps 41 values, not every sample, so a value comes back exactly only by luck; it
        // must stay within the interval that encloses it. The relative 1e-6 allows for float
        // rounding, which matters where ties make the gap 0.
        EXPECT_LE(std::fabs(mean - x), gap + 1e-6f * std::fabs(x))
            << "sample " << i << " variable " << k + 1 << ": " << x << " came back as " << mean;
      }
    }
    // Guards against a loop that skips too much and so checks nothing: 400 samples for one
    // variable, 400 - 16 = 384 otherwise.
    EXPECT_EQ(used, c.variables == 1 ? kSamples : kSamples - kSamples / 25);
  }
}

// The program and the library make the same table from the same floats,
// with tails of either form and with the default quantile count.
TEST(TableMakerProgram, SameTableAsTheLibraryBitForBit) {
  TempFolder folder;
  const std::string data = sample_data(300, true, 5);
  folder.write("data.dat", data);
  const auto samples = numbers_after(data, 9);
  // Columns 0 .. 2 take v1, v2 and v3, and column 3 the weights, from indexes 3 .. 6 of a sample.
  std::vector<std::vector<float>> columns(4);
  for (const auto& sample : samples) {
    for (std::size_t k = 0; k < 4; ++k) columns[k].push_back(sample[3 + k]);
  }
  struct Case {
    std::vector<std::string> arguments;
    TableMakerOptions options;
    std::string title;  // the options as the table's third line gives them
  };
  TableMakerOptions ends, models, by_default;
  // These settings repeat --classes 4 and --min-class 10 of the command line below and must change
  // with them. by_default keeps its own quantile count and tails, so that the defaults of the
  // library and the program are compared as well.
  for (TableMakerOptions* options : {&ends, &models, &by_default}) {
    options->classes = 4;
    options->min_class = 10;
  }
  ends.quantiles = models.quantiles = 31;
  // The ends -1 and 40 enclose the used values of all three variables, which lie within 0 .. 21; a
  // tail inside that range would be refused.
  ends.tails = std::pair{-1.0, 40.0};
  models.lower_tail = TailModel{TailModel::Shape::power, -1.0, 2.0};
  models.upper_tail = TailModel{TailModel::Shape::hyperbolic, 40.0, 1.5};
  // The title line lists the options in a fixed order with defaults filled in, such as --trim,
  // although the command line below puts the case's own options first.
  const std::string common = "--columns 4,5,6 --weight 7 --classes 4 --quantiles ";
  const Case cases[] = {
      {{"--quantiles", "31", "--tails", "-1,40"}, ends,
       common + "31 --min-class 10 --trim -998,1e+21 --tails -1,40"},
      {{"--quantiles", "31", "--lower-tail", "power,-1,2", "--upper-tail=hyperbolic,40,1.5"},
       models,
       common + "31 --min-class 10 --trim -998,1e+21 --lower-tail power,-1,2 --upper-tail "
                "hyperbolic,40,1.5"},
      {{}, by_default, common + "1001 --min-class 10 --trim -998,1e+21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> arguments{"--columns", "4,5,6", "--weight", "7", "--classes", "4",
                                       "--min-class", "10", "-o", "t.trn", "data.dat"};
    arguments.insert(arguments.begin(), c.arguments.begin(), c.arguments.end());
    const RunResult run = folder.run_table_maker(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The spans point into columns, which therefore must stay alive and unchanged until make_table
    // is done. The weights go in separately and are not among the variables.
    const std::vector<std::span<const float>> variables(columns.begin(), columns.begin() + 3);
    const MadeTable made = make_table(variables, columns[3], c.options);
    const TransformTable table = load_table_file((folder.path() / "t.trn").string(), 3);
    // An ASSERT, since the comparison below reads as many floats through a bare pointer as the
    // library made; with a shorter table it would run past the end.
    ASSERT_EQ(static_cast<std::size_t>(table.value_count), made.values.size());
    EXPECT_TRUE(std::equal(made.values.begin(), made.values.end(), table.values.get(),
                           [](float a, float b) {
                             // Comparing bits is stricter than ==, which takes 0 and -0 for equal.
                             return std::bit_cast<std::uint32_t>(a) ==
                                    std::bit_cast<std::uint32_t>(b);
                           }));
    EXPECT_EQ(table.class_limits[0], made.limits);
    // The longest of the three headings ends at about character 280, so 300 are enough and keep a
    // failure message short. A longer title would need more.
    const std::string titles = folder.read("t.trn").substr(0, 300);
    // 288 is 300 less the 12 samples without v2. The 3 and 4 after the titles are the counts of
    // variables and classes.
    EXPECT_NE(titles.find("\r\nfrom data.dat: 288 of 300 samples used; variables: v1, v2, v3\r\n" + c.title +
                          "\r\n3\r\n4\r\n"),
              std::string::npos)
        << titles;
  }
}

// Every option combination gives a table that tavrine reads and uses.
TEST(TableMakerProgram, TavrineReadsEveryTableItMakes) {
  // The list goes to the edges: a single class, the least number of quantiles, a minimum of 1000
  // that no class of 200 samples can reach, 100 pairs of classes for fewer than 200 used samples,
  // columns in reverse order with a trim that drops samples, and one column used twice. Each entry
  // must start with --columns and its list, as the loop counts the variables from the second word.
  const std::vector<std::vector<std::string>> combinations{
      {"--columns", "4"},
      {"--columns", "4", "--classes", "1", "--quantiles", "2"},
      {"--columns", "4,5", "--classes", "1"},
      {"--columns", "4,5,6", "--classes", "1", "--quantiles", "2"},
      {"--columns", "4,5", "--classes", "7", "--min-class", "1000"},
      {"--columns", "4,5,6", "--weight", "7", "--classes", "10", "--quantiles", "1001"},
      {"--columns", "6,5,4", "--trim", "2,30", "--tails", "-5,100", "--min-class", "1"},
      {"--columns", "4,4", "--classes", "2", "--quantiles", "3", "--min-class", "1"},
  };
  const std::string data = sample_data(200, true, 9);
  for (const auto& combination : combinations) {
    std::string described;
    for (const auto& word : combination) described += word + " ";
    SCOPED_TRACE(described);
    TempFolder folder;
    folder.write("data.dat", data);
    std::vector<std::string> arguments = combination;
    arguments.insert(arguments.end(), {"-o", "t.trn", "--scores", "s.dat", "data.dat"});
    const RunResult made = folder.run_table_maker(arguments);
    ASSERT_EQ(made.status, 0) << made.err;
    // One more than the commas in the column list: "4,5,6" has two and gives 3.
    const int variables =
        static_cast<int>(std::count(combination[1].begin(), combination[1].end(), ',')) + 1;
    folder.write("run.par", round_trip_parameters(variables));
    const RunResult run = folder.run({"run.par"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("error"), std::string::npos) << run.out;
    // Samples that were left out still have their line in the output, so there are 200 whatever
    // the trim did.
    EXPECT_EQ(numbers_after(folder.read("out.dat"), 2 + 2 * variables).size(), 200u);
  }
}

// The same samples as a CSV file, as a file with a header row separated by
// blanks, and as a GEO-EAS file: told apart from their first lines, read
// alike, and made into the same table; columns by number or by name.
TEST(TableMakerProgram, CsvAndHeaderRowFilesGiveTheGeoEasTable) {
  const std::string header = "x y zero v1 v2 v3 w";
  std::string blanks = header + "\n", commas = "x,y,zero,v1,v2,v3,w\n";
  // A hole ID in front: text in a column that is not used is passed over.
  std::string holes = "hole,x,y,zero,v1,v2,v3,w\n";
  std::string geoeas = lines({"samples", "7", "x", "y", "zero", "v1", "v2", "v3", "w"});
  for (const std::vector<float>& row : numbers_after(sample_data(300, true, 11), 9)) {
    std::string line;
    for (float value : row) line += (line.empty() ? "" : " ") + shortest(value);
    // The order matters: blanks and geoeas take the line as it is before the replacement below
    // turns its blanks into commas for the other two. The GEO-EAS data lines also end in \r\n, so
    // that both line ends are read.
    blanks += line + "\n";
    geoeas += line + "\r\n";
    std::replace(line.begin(), line.end(), ' ', ',');
    commas += line + "\n";
    holes += "DH-07A," + line + "\n";
  }
  struct Case {
    const char* title;
    std::string data;
    std::vector<std::string> options;
    const char* format_line;  // the report's first line, or none
  };
  const char* read_as_csv = "samples: read as a table with a header row of 7 column names (CSV)";
  // The first case sets the table that the others are compared with, so it should stay the plain
  // GEO-EAS one. The file with a hole ID is read by name, since its column numbers are one higher.
  const Case cases[] = {
      {"GEO-EAS", geoeas, {"--columns", "v1,v2,v3", "--weight", "w"}, nullptr},
      {"GEO-EAS by number", geoeas, {"--columns", "4,5,6", "--weight", "7"}, nullptr},
      {"CSV", commas, {"--columns", "v1,v2,v3", "--weight", "w"}, read_as_csv},
      {"CSV by number", commas, {"--columns", "4,5,6", "--weight", "7"}, read_as_csv},
      {"blanks after the commas", commas, {"--columns", "v1, v2, v3", "--weight", "w"},
       read_as_csv},
      {"blanks", blanks, {"--columns", "v1,v2,v3", "--weight", "w"}, read_as_csv},
      {"a hole ID in front", holes, {"--columns", "v1,v2,v3", "--weight", "w"},
       "samples: read as a table with a header row of 8 column names (CSV)"},
      {"CSV told", commas, {"--columns", "v1,v2,v3", "--weight", "w", "--format", "csv"},
       read_as_csv},
  };
  std::string expected_values;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("samples", c.data);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-o", "t.trn", "--scores", "s.out", "samples"});
    const RunResult run = folder.run_table_maker(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // For a GEO-EAS file the report must begin with the sample count itself, so a line about the
    // format would fail here.
    EXPECT_EQ(run.out.starts_with(c.format_line ? std::string(c.format_line) + "\n" +
                                                      "tavrine-table: 300 samples"
                                                : "tavrine-table: 300 samples"),
              true)
        << run.out;
    const std::string table = folder.read("t.trn");
    // The titles name the columns as they were given, by name or by number, so they differ from
    // case to case and are cut off. Were the count of 3 not found, substr would throw and fail the
    // test.
    const std::string values = table.substr(table.find("\r\n3\r\n"));  // from the counts on
    if (expected_values.empty()) expected_values = values;
    EXPECT_EQ(values, expected_values);
    const std::string scores = folder.read("s.out");
    if (c.data == commas) {
      // The scores file keeps the form of its input: one header row, commas, and no blanks to pad
      // the numbers, as the next check shows. The leading 0,0,0 are x, y and zero of the first
      // sample.
      EXPECT_TRUE(scores.starts_with("x,y,zero,v1,v2,v3,w,NS:v1,NS:v2,NS:v3\r\n0,0,0,"));
      EXPECT_EQ(scores.find(' '), std::string::npos);
    } else if (c.data == blanks) {
      // Where the header row is separated by blanks, the scores file is too.
      EXPECT_TRUE(scores.starts_with(header + " NS:v1 NS:v2 NS:v3\r\n0 0 0 "));
    }
  }
  // Told to read the CSV file as GEO-EAS, tavrine-table does: its first
  // data line is taken for the count.
  TempFolder folder;
  folder.write("samples", commas);
  const RunResult run = folder.run_table_maker(
      {"--columns", "4", "--format", "geoeas", "-o", "t.trn", "samples"});
  // This gives no error because the first data line starts with 0: a count of no column names. The
  // header row becomes the title, and the 299 lines left are the samples.
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("tavrine-table: 299 samples read from samples")) << run.out;
}

}  // namespace
}  // namespace tavrine::testing
