// The run from start-up through the transformation table, on the real
// executable: console, error report and exit status byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helper.hpp"

namespace tavrine::testing {
namespace {

// Every test here fills a TempFolder with hand-written parameter and table files, starts tavrine
// in it and compares the captured text. The expected console is put together from the constants
// below in the order the program prints: kBanner, a prompt if there is one, kParameterEcho,
// kTableEcho, the closing message, kStop. No test writes est1.dat, so even the longest run stops
// at the first estimation file. A run that ends with status 1 closes its console with kStop; one
// with status 2 leaves that line out and reports on standard error.
const std::string kBanner = lines({"", " TAVRINE Version: 1.500", ""});
const std::string kStop = "Stop - Program terminated.\n";
// The blank before the line break is part of the expected bytes, as it is in several messages
// below.
const std::string kParameterError = "  error in parameter file \n";

// Pads a name with blanks to the 40 characters of the echo. The name must not be longer than that:
// 40 - size is unsigned and would wrap to a huge count.
std::string name40(const std::string& name) { return name + std::string(40 - name.size(), ' '); }

// Sets a number right-aligned in 12 characters, as the echoes print integers: 2 gets 11 blanks
// before it, 2000000000 gets two. As in name40, longer text would wrap the count.
std::string integer12(long value) {
  std::string text = std::to_string(value);
  return std::string(12 - text.size(), ' ') + text;
}

// The example parameter file for two variables.
const std::string kParameters =
    "Parameters for the back-transformation\n"
    "STAR\n"
    "2\n"
    "est1.dat\n"
    "3 4\n"
    "est2.dat\n"
    "3 4\n"
    "table.trn\n"
    "10\n"
    "result.out\n";

// What the console shows for kParameters, so the two must change together. The numbers stand 12
// wide after a blank, and the names are padded to 40, which leaves trailing blanks on those lines.
const std::string kParameterEcho = lines({
    " ",
    "  Starting to Read Parameters",
    "  number of variables =            2",
    "  estimation input file " + name40("est1.dat"),
    "  columns =            3           4",
    "  estimation input file " + name40("est2.dat"),
    "  columns =            3           4",
    "  transformation file " + name40("table.trn"),
    "  discretization =           10",
    "  output file " + name40("result.out"),
});

// Two variables, two classes, three values per row.
const std::string kTable =
    "table\nfor two\nvariables\n2\n2\n3\n0.0\n0.0\n1.0\n5.0\n9.0\n2.0\n3.0\n4.0\n6.0\n7.0\n8.0\n";

// The echo of kTable. Two variables with two classes take 1 + 2 = 3 rows, and 3 rows of 3 values
// make the 9. The two numbered lines show the 1st and 3rd values of the table, 1.0 and 9.0, and
// must follow kTable if it changes.
const std::string kTableEcho = lines({
    " ",
    "  Dimensioning of transformation            2           2           3",
    "  Number of values            3           9",
    "           1        1.000000",
    "           3        9.000000",
    " ",
    "  Finished reading transformation tables",
});

// The same parameter text is stored under a different name per case, so the full echo appears only
// if the program settled on that very name.
TEST(StartUp, FindsTheParameterFile) {
  struct Case {
    const char* title;
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    std::string file;  // the parameter file's name in the folder
    std::string prompt;
  };
  const std::string prompt = " Which parameter file do you want to use?\n";
  // An argument that is empty or begins with a blank counts as none: the prompt appears and the
  // answer decides. So " run.par" with an empty answer opens tavrine.par, not run.par. Arguments
  // after the first are ignored.
  const Case cases[] = {
      {"argument", {"run.par"}, std::nullopt, "run.par", ""},
      {"argument with more after it", {"run.par", "ignored"}, std::nullopt, "run.par", ""},
      {"empty answer uses the default", {}, "\n", "tavrine.par", prompt},
      {"typed answer", {}, "typed.par\n", "typed.par", prompt},
      {"argument that begins with a blank", {" run.par"}, "\n", "tavrine.par", prompt},
      {"empty argument", {""}, "other.par\n", "other.par", prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write(c.file, kParameters);
    folder.write("table.trn", kTable);
    const RunResult result = folder.run(c.arguments, c.input);
    // The table is read to its end before the first estimation file is looked for, so kTableEcho
    // comes before the message about missing data.
    EXPECT_EQ(result.out,
              kBanner + c.prompt + kParameterEcho + kTableEcho + "  you need some data \n" + kStop);
    EXPECT_EQ(result.err, "tavrine: no estimation file 'est1.dat' for variable 1\n");
    EXPECT_EQ(result.status, 1);
    // A run that stops for lack of data must not leave an output file behind.
    EXPECT_FALSE(folder.exists("result.out"));
  }
}

// A missing file gets its message on standard output and status 1, unlike a file that exists but
// cannot be opened, which ends with status 2 further down.
TEST(StartUp, MissingParameterFile) {
  TempFolder folder;
  const RunResult result = folder.run({"nothing.par"});
  EXPECT_EQ(result.out, kBanner +
                            lines({" ERROR - the parameter file does not exist,",
                                   "         check for the file and try again  ", " "}) +
                            kStop);
  EXPECT_EQ(result.status, 1);
}

TEST(StartUp, BlankAnswerKeepsWhatFollowsTheDefault) {
  // A typed line that begins with a blank: the default overwrites its first
  // 20 characters and the rest stays part of the name.
  TempFolder folder;
  // The name is "tavrine.par" (11 characters), nine blanks to fill the first 20, then the "xyz"
  // left over from the typed line.
  folder.write("tavrine.par         xyz", kParameters);
  const RunResult result = folder.run({}, std::string(20, ' ') + "xyz\n");
  // Reaching the parameter echo is proof enough that the odd name was opened; the folder holds no
  // table, so the rest of the console is left unchecked.
  EXPECT_NE(result.out.find("Starting to Read Parameters"), std::string::npos);
}

TEST(StartUp, StandardInputAtItsEndIsAnErrorReport) {
  TempFolder folder;
  // The default file is there on purpose: end of input must not be taken for an empty answer,
  // which would open it and print the echo.
  folder.write("tavrine.par", kParameters);
  const RunResult result = folder.run({});
  EXPECT_EQ(result.out, kBanner + " Which parameter file do you want to use?\n");
  EXPECT_EQ(result.err,
            "tavrine: cannot read the parameter file name from standard input: end of input\n");
  EXPECT_EQ(result.status, 2);
}

TEST(StartUp, ParameterFileThatIsAFolder) {
  TempFolder folder;
  // The name exists but cannot be read as a file. The reason in the expected report is the
  // system's own error text.
  std::filesystem::create_directory(folder.path() / "dir.par");
  const RunResult result = folder.run({"dir.par"});
  EXPECT_EQ(result.out, kBanner);
  EXPECT_EQ(result.err, "tavrine: cannot open 'dir.par' for reading: Is a directory\n");
  EXPECT_EQ(result.status, 2);
}

// One faulty or complete parameter file with its expected results. The status also decides whether
// the test expects kStop after the echo.
struct ParameterCase {
  const char* title;
  std::string file;
  std::string echo;  // console after the banner and the two opening lines
  int status;
  std::string err;
};

TEST(ParameterFile, FaultsAndEchoes) {
  // Builds the report for a file without a STAR line; `read` is the number of lines gone through,
  // already worded, such as "2 lines".
  auto star = [](const std::string& read) {
    return "tavrine: p.par: no line begins with STAR (in capitals, as its first four "
           "characters; " +
           read + " read); the parameters follow that line\n";
  };
  const std::string opening = lines({" ", "  Starting to Read Parameters"});
  // The pieces from here to `disc` are the echo lines in reading order. A case joins those read
  // before its fault, which pins down how far the program got.
  const std::string one = lines({"  number of variables =            1"});
  const std::string est = "  estimation input file " + name40("e.dat") + "\n";
  const std::string cols = "  columns =            4           5\n";
  const std::string trn = "  transformation file " + name40("t.trn") + "\n";
  const std::string disc = "  discretization =            5\n";
  // Numbers are echoed before their range is checked, so 11 variables, column 513 and
  // discretization 0 show up ahead of the error, while text that is no integer does not. The last
  // case also shows that STARTING passes as a STAR line and that the two columns may stand on
  // separate lines.
  const ParameterCase cases[] = {
      {"no STAR line", "a\nb\n", kParameterError, 1, star("2 lines")},
      {"lower-case star", "star\n1\n", kParameterError, 1, star("2 lines")},
      {"blank before STAR", " STAR\n1\n", kParameterError, 1, star("2 lines")},
      {"count not an integer", "STAR\nx\n", kParameterError, 1,
       "tavrine: p.par:2: wanted the number of variables, found 'x'\n"},
      {"count missing", "STAR\n", kParameterError, 1,
       "tavrine: p.par: the file ends after line 1; wanted the number of variables\n"},
      {"eleven variables", "STAR\n11\n", "  number of variables =           11\n" + kParameterError,
       1, "tavrine: p.par:2: 11 variables; at most 10 are accepted, and 1 to 3 are computed\n"},
      {"name line missing", "STAR\n1\n", one + kParameterError, 1,
       "tavrine: p.par: the file ends after line 2; wanted the estimation file name of "
       "variable 1\n"},
      {"columns missing", "STAR\n1\ne.dat\n", one + est + kParameterError, 1,
       "tavrine: p.par: the file ends after line 3; wanted the estimate and variance columns "
       "of variable 1\n"},
      {"column not an integer", "STAR\n1\ne.dat\n4 x\n", one + est + kParameterError, 1,
       "tavrine: p.par:4: wanted the estimate and variance columns of variable 1, found "
       "'4 x'\n"},
      {"column above 512", "STAR\n1\ne.dat\n4 513\n",
       one + est + "  columns =            4         513\n" + kParameterError, 1,
       "tavrine: p.par:4: the variance column of variable 1 is 513; a column must be 1 .. 512 "
       "(counted from 1)\n"},
      {"column zero", "STAR\n1\ne.dat\n0 5\n",
       one + est + "  columns =            0           5\n" + kParameterError, 1,
       "tavrine: p.par:4: the estimate column of variable 1 is 0; a column must be 1 .. 512 "
       "(counted from 1)\n"},
      {"transform line missing", "STAR\n1\ne.dat\n4 5\n", one + est + cols + kParameterError, 1,
       "tavrine: p.par: the file ends after line 4; wanted the transformation table file "
       "name\n"},
      {"discretization missing", "STAR\n1\ne.dat\n4 5\nt.trn\n",
       one + est + cols + trn + kParameterError, 1,
       "tavrine: p.par: the file ends after line 5; wanted the discretization\n"},
      {"discretization zero", "STAR\n1\ne.dat\n4 5\nt.trn\n0\n",
       one + est + cols + trn + "  discretization =            0\n" + kParameterError, 1,
       "tavrine: p.par:6: discretization 0; it must be 1 or more\n"},
      {"file ends before the output line", "STAR\n1\ne.dat\n4 5\nt.trn\n5\n",
       one + est + cols + trn + disc, 2,
       "tavrine: cannot read 'p.par': end of file before the output file line\n"},
      {"complete, no table", "STARTING\n1\ne.dat\n4\n5\nt.trn\n5\no.out\n",
       one + est + cols + trn + disc + "  output file " + name40("o.out") + "\n" +
           "  you require a transformation table \n",
       1, "tavrine: no transformation table file 't.trn'\n"},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("p.par", c.file);
    const RunResult result = folder.run({"p.par"});
    // Status 2 marks the file that ends before its output line: the console breaks off after the
    // discretization, with neither the parameter error nor the stop line.
    EXPECT_EQ(result.out, kBanner + opening + c.echo + (c.status == 2 ? "" : kStop));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(ParameterFile, NamesAreCleanedAndEchoedIn40Characters) {
  struct Case {
    const char* line;
    std::string echo;  // 40 characters
  };
  // Two blanks in a row end a name, while a single blank stays in it; two leading blanks therefore
  // leave nothing. A "-fi" or "\fi" cuts the name after its first character, so "est.dat -file
  // remark" becomes "est.dat -". The match is case-sensitive, as "-Fi" survives. The last name has
  // 45 characters and is echoed as its first 40.
  const Case cases[] = {
      {"est.dat    remark", name40("est.dat")},
      {"my est.dat", name40("my est.dat")},
      {"  est.dat", name40("")},
      {"est.dat -file remark", name40("est.dat -")},
      {"C:\\data\\final\\e.dat", name40("C:\\data\\")},
      {"est.dat-Fi", name40("est.dat-Fi")},
      {"a23456789012345678901234567890123456789012345", "a234567890123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempFolder folder;
    // The file ends after the columns, so the run fails later on; the name has been echoed by
    // then.
    folder.write("p.par", std::string("STAR\n1\n") + c.line + "\n3 4\n");
    const RunResult result = folder.run({"p.par"});
    // The line break directly after the 40 characters makes the search fail for an echo that is
    // longer or shorter.
    EXPECT_NE(result.out.find("  estimation input file " + c.echo + "\n"), std::string::npos)
        << result.out;
  }
}

// With a count of 0 no name and column lines are expected, and 0 is not refused as out of range.
// The run goes through the whole parameter file and stops at the missing table.
TEST(ParameterFile, ZeroVariablesTakeTheNextLineAsTheTableName) {
  TempFolder folder;
  folder.write("p.par", "STAR\n0\nt.trn\n3\no.out\n");
  const RunResult result = folder.run({"p.par"});
  EXPECT_EQ(
      result.out,
      kBanner +
          lines({" ", "  Starting to Read Parameters", "  number of variables =            0",
                 "  transformation file " + name40("t.trn"), "  discretization =            3",
                 "  output file " + name40("o.out"), "  you require a transformation table "}) +
          kStop);
}

TEST(ParameterFile, ANameIsUsedUpToIts256thCharacter) {
  TempFolder folder;
  const std::string folder_name(200, 'd');
  std::filesystem::create_directory(folder.path() / folder_name);
  // 200 + 1 + 55 = 256 characters exactly. The name is split by a folder because common file
  // systems limit a single name to 255 bytes.
  const std::string long_name = folder_name + "/" + std::string(55, 'p');
  folder.write(long_name, kParameters);
  folder.write("table.trn", kTable);
  // The argument is 263 characters long; the run succeeds in finding the file only if the last
  // seven are dropped.
  const RunResult result = folder.run({long_name + "ignored"});
  EXPECT_EQ(result.out, kBanner + kParameterEcho + kTableEcho + "  you need some data \n" + kStop);
}

struct TableCase {
  const char* title;
  std::string table;
  std::string echo;  // console after the parameter echo
  // The cases below all keep this default.
  int status = 1;
};

TEST(TransformationTable, FaultsAndEchoes) {
  const std::string dim = " \n  Dimensioning of transformation ";
  // The place of the fault decides how much is echoed. Counts and class limits come first, so a
  // file that ends there shows no dimension line; zero classes or one value per row are refused
  // after it. One class with 2000000000 values makes 2 rows, or 4000000000 values, and is reported
  // as a failed allocation. With 2147483647 classes the row count, 1 + 2147483647, no longer fits
  // a 32-bit int.
  const TableCase cases[] = {
      {"variable count mismatch", "a\nb\nc\n3\n2\n3\n",
       "  mismatch in # of variables: input/file \n"},
      {"ends in the counts", "a\nb\nc\n2\n2\n", "  error in data file \n"},
      {"count not a number", "a\nb\nc\n2\nx\n3\n", "  error in data file \n"},
      {"ends in the limits", "a\nb\nc\n2\n2\n3\n0.0\n", "  error in data file \n"},
      {"ends in the values", "a\nb\nc\n2\n2\n3\n0.0\n0.0\n1.0\n5.0\n9.0\n2.0\n",
       dim + integer12(2) + integer12(2) + integer12(3) + "\n" +
           "  Number of values            3           9\n" +
           "           1        1.000000\n           3        9.000000\n" +
           "  error in data file \n"},
      {"class count zero", "a\nb\nc\n2\n0\n3\n",
       dim + integer12(2) + integer12(0) + integer12(3) + "\n  error in data file \n"},
      {"one value per row", "a\nb\nc\n2\n2\n1\n0.0\n0.0\n",
       dim + integer12(2) + integer12(2) + integer12(1) + "\n  error in data file \n"},
      {"too many rows", "a\nb\nc\n2\n2147483647\n3\n", "  error in data file \n"},
      {"too many values", "a\nb\nc\n2\n1\n2000000000\n",
       dim + integer12(2) + integer12(1) + integer12(2000000000) + "\n ERROR: Allocation failed\n"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("run.par", kParameters);
    folder.write("table.trn", c.table);
    const RunResult result = folder.run({"run.par"});
    // The estimation files are missing here too, so these messages also show that the table is
    // dealt with first.
    EXPECT_EQ(result.out, kBanner + kParameterEcho + c.echo + kStop);
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(TransformationTable, ExampleTableWithItsEchoLines) {
  TempFolder folder;
  folder.write("run.par", kParameters);
  // Reading stops with the ninth value, so text after it must not count as a fault.
  folder.write("table.trn", kTable + "extra lines\nare never read\n");
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(result.out, kBanner + kParameterEcho + kTableEcho + "  you need some data \n" + kStop);
}

// The output file name is echoed before the table is looked for, and the table is looked for
// before the estimation files, which are missing as well.
TEST(TransformationTable, MissingTableFile) {
  TempFolder folder;
  folder.write("run.par", kParameters);
  const RunResult result = folder.run({"run.par"});
  EXPECT_EQ(result.out,
            kBanner + kParameterEcho + "  you require a transformation table \n" + kStop);
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace tavrine::testing
