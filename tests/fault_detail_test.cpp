// Every fault message of the program's own, with the detail line it puts on
// standard error: the console keeps its bytes, the detail names the file
// (and the line where there is one) and says what was wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run_helper.hpp"
#include "table/readtab.hpp"
#include "text/console.hpp"
#include "text/run_failure.hpp"

namespace tavrine::testing {
namespace {

// Every case in the table below ends with this line, directly after its own message. The example
// test holds its own copy of the text, so a change to the wording has to be made in both.
const std::string kStop = "Stop - Program terminated.\n";

// A parameter file for two variables.
std::string parameters(const std::string& est1 = "est1.dat", const std::string& est2 = "est2.dat",
                       const std::string& table = "table.trn") {
  return "Fault run\nSTAR\n2\n" + est1 + "\n4 5\n" + est2 + "\n4 5\n" + table + "\n1\nout.dat\n";
}

// Two variables, two classes, three values per row; the limits agree.
const std::string kTable = "t\nt\nt\n2\n2\n3\n0.0\n0.0\n1\n5\n9\n2\n3\n4\n6\n7\n8\n";
// The 5 has to equal the number of column-name lines after it, here x to variance. The single data
// row then has -6.5 in column 4 and 0.5 in column 5, the columns that parameters() asks for.
const std::string kEstimates = "title\n5\nx\ny\nz\nestimate\nvariance\n0 0 0 -6.5 0.5\n";

// One run that must fail: the files to lay out, the way the program is called, and what it must
// print. The cases fill the members by position, so a new member belongs at the end with a
// default, or every case has to change.
struct FaultCase {
  const char* title;
  std::string parameter_text;  // written as run.par
  // For this field, as for the other file texts, an empty string means that the file is not
  // created. A case therefore cannot ask for a file that exists but has no content.
  std::string table;           // empty: no table file
  std::string est1;            // empty: no file
  std::string est2;
  // Written without its line end but with its leading and trailing blanks, which count in the
  // comparison.
  std::string message;  // the console line before the stop line
  // A case where a name is cut after '-fi' or '\fi' expects two lines here, first the warning and
  // then the fault. An unexpected extra line fails the case.
  std::string err;      // standard error, whole
  // A case that writes {} replaces this default with an empty list, so the program gets no file
  // name and asks for one at its prompt.
  std::vector<std::string> arguments{"run.par"};
  // The answer typed at the prompt, line end included. It is set in just the cases that pass no
  // arguments.
  std::optional<std::string> input = std::nullopt;
};

// Adds the line end that a detail has on standard error. Cases that expect two lines join two
// calls with +.
std::string line(const std::string& text) { return text + "\n"; }

// Each case breaks one thing and leaves the files around it sound: a table fault comes with two
// good estimation files, an estimation fault with a good table. The message then cannot come from
// some other fault met first. The cases with a faulty parameter file have no data files at all, so
// they also show that its content is checked before those files are needed.
TEST(FaultDetail, EveryFaultMessageHasItsDetailLine) {
  const std::string p = parameters();
  // Shared by the table and estimation cases, so the console does not tell which file is at fault;
  // the detail line does. A missing first estimation file has a message of its own, while a
  // missing second one ends up here.
  const std::string data_error = "  error in data file ";
  const std::string parameter_error = "  error in parameter file ";
  // With this message the console must end in a line holding one blank, followed by the stop line.
  const std::string no_parameter_file = " ";  // the last of the three lines
  const FaultCase cases[] = {
      // The parameter file.
      {"parameter file named on the command line",
       "",
       "",
       "",
       "",
       no_parameter_file,
       line("tavrine: no parameter file 'none.par'"),
       {"none.par"}},
      {"parameter file typed at the prompt",
       "",
       "",
       "",
       "",
       no_parameter_file,
       line("tavrine: no parameter file 'typed.par'"),
       {},
       "typed.par\n"},
      {"empty answer at the prompt",
       "",
       "",
       "",
       "",
       no_parameter_file,
       line("tavrine: no parameter file 'tavrine.par' (the default name, taken for the empty "
            "answer at the prompt)"),
       {},
       "\n"},
      {"answer that begins with a blank",
       "",
       "",
       "",
       "",
       no_parameter_file,
       line("tavrine: no parameter file 'tavrine.par         x' (an answer that begins with a "
            "blank counts as none: the default name was written over its first 20 "
            "characters)"),
       {},
       std::string(20, ' ') + "x\n"},
      // The parameter file's content.
      {"no STAR line", "Fault run\nstart\n", "", "", "", parameter_error,
       line("tavrine: run.par: no line begins with STAR (in capitals, as its first four "
            "characters; 2 lines read); the parameters follow that line")},
      {"count that is not a number", "STAR\ntwo\n", "", "", "", parameter_error,
       line("tavrine: run.par:2: wanted the number of variables, found 'two'")},
      {"more than ten variables", "STAR\n\n12\n", "", "", "", parameter_error,
       line("tavrine: run.par:3: 12 variables; at most 10 are accepted, and 1 to 3 are "
            "computed")},
      {"file ends at a name line", "STAR\n2\nest1.dat\n4 5\n", "", "", "", parameter_error,
       line("tavrine: run.par: the file ends after line 4; wanted the estimation file name of "
            "variable 2")},
      {"columns on a semicolon line", "STAR\n1\nest1.dat\n4;5\n", "", "", "", parameter_error,
       line("tavrine: run.par:4: wanted the estimate and variance columns of variable 1, found "
            "'4;5'")},
      {"column past the value buffer", "STAR\n1\nest1.dat\n600 5\n", "", "", "", parameter_error,
       line("tavrine: run.par:4: the estimate column of variable 1 is 600; a column must be "
            "1 .. 512 (counted from 1)")},
      {"discretization that is not a number", "STAR\n1\ne.dat\n4 5\nt.trn\nten\n", "", "", "",
       parameter_error, line("tavrine: run.par:6: wanted the discretization, found 'ten'")},
      {"discretization below 1", "STAR\n1\ne.dat\n4 5\nt.trn\n-3\n", "", "", "", parameter_error,
       line("tavrine: run.par:6: discretization -3; it must be 1 or more")},
      // The transformation table file.
      {"no table file", p, "", kEstimates, kEstimates, "  you require a transformation table ",
       line("tavrine: no transformation table file 'table.trn'")},
      {"table name cut after -fi", parameters("est1.dat", "est2.dat", "tables/gold-final.trn"), "",
       kEstimates, kEstimates, "  you require a transformation table ",
       line("tavrine: warning: run.par: the transformation table file name "
            "'tables/gold-final.trn' is cut to 'tables/gold-': a '-' followed by 'fi' ends a "
            "name; to keep it whole, rename the file (or link it: ln -s 'tables/gold-final.trn' "
            "'tables/gold_final.trn') and write 'tables/gold_final.trn'") +
       line("tavrine: no transformation table file 'tables/gold-' (the name line "
            "'tables/gold-final.trn' is cut after the '-' of '-fi', since a '-' followed by "
            "'fi' ends a name; rename the file, e.g. 'tables/gold_final.trn')")},
      {"table for another variable count", p, "t\nt\nt\n3\n2\n3\n", kEstimates, kEstimates,
       "  mismatch in # of variables: input/file ",
       line("tavrine: table.trn: made for 3 variables, the parameter file has 2")},
      {"table ends in its title", p, "t\nt\n", kEstimates, kEstimates, data_error,
       line("tavrine: table.trn: the file ends after line 2; wanted three title lines, then the "
            "counts")},
      {"table count that is not a number", p, "t\nt\nt\n2\ntwo\n3\n", kEstimates, kEstimates,
       data_error, line("tavrine: table.trn:5: wanted the class count, found 'two'")},
      {"table ends in its limits", p, "t\nt\nt\n2\n3\n3\n-1\n1\n-1\n", kEstimates, kEstimates,
       data_error,
       line("tavrine: table.trn: the file ends after line 9; wanted class limit 2 of variable 2 "
            "(2 per variable)")},
      {"table limit that is not a number", p, "t\nt\nt\n2\n2\n3\n0,5\n#0.5\n", kEstimates,
       kEstimates, data_error,
       line("tavrine: table.trn:8: wanted class limit 1 of variable 2 (1 per variable), found "
            "'#0.5'")},
      {"table class count 0", p, "t\nt\nt\n2\n0\n3\n", kEstimates, kEstimates, data_error,
       line("tavrine: table.trn:5: class count 0; a table needs 1 or more classes")},
      {"table with one value per row", p, "t\nt\nt\n2\n1\n1\n", kEstimates, kEstimates, data_error,
       line("tavrine: table.trn:6: 1 value per row; a row needs 2 or more (probabilities 0 to "
            "1)")},
      {"table ends in its values", p, "t\nt\nt\n2\n2\n3\n0\n0\n1\n5\n9\n2\n", kEstimates,
       kEstimates, data_error,
       line("tavrine: table.trn: the file ends after line 12; wanted value 2 of row 2 (of 3 rows "
            "of 3 values)")},
      {"table value that is not a number", p, "t\nt\nt\n2\n2\n3\n0\n0\n1\n5\nnine\n", kEstimates,
       kEstimates, data_error,
       line("tavrine: table.trn:11: wanted value 3 of row 1 (of 3 rows of 3 values), found "
            "'nine'")},
      {"table too large to hold", p, "t\nt\nt\n2\n2\n2000000000\n0\n0\n", kEstimates, kEstimates,
       " ERROR: Allocation failed",
       line("tavrine: table.trn: class count 2 and 2000000000 values per row for 2 variables "
            "make more than 2147483647 values, the most a table can hold")},
      // The estimation files.
      {"no estimation file", p, kTable, "", kEstimates, "  you need some data ",
       line("tavrine: no estimation file 'est1.dat' for variable 1")},
      {"estimation name cut after -fi", parameters("gold-field.dat"), kTable, "", kEstimates,
       "  you need some data ",
       line("tavrine: warning: run.par: the estimation file name of variable 1 'gold-field.dat' "
            "is cut to 'gold-': a '-' followed by 'fi' ends a name; to keep it whole, rename the "
            "file (or link it: ln -s 'gold-field.dat' 'gold_field.dat') and write "
            "'gold_field.dat'") +
       line("tavrine: no estimation file 'gold-' for variable 1 (the name line "
            "'gold-field.dat' is cut after the '-' of '-fi', since a '-' followed by 'fi' ends "
            "a name; rename the file, e.g. 'gold_field.dat')")},
      {"estimation name cut at two blanks", parameters("my  est.dat"), kTable, "", kEstimates,
       "  you need some data ",
       line("tavrine: no estimation file 'my' for variable 1 (the name line 'my  est.dat' ends "
            "the name at its first two blanks, since what follows two blanks is a remark; a "
            "name cannot hold two blanks in a row)")},
      {"estimation name line that begins with two blanks", parameters("  est1.dat"), kTable, "",
       kEstimates, "  you need some data ",
       line("tavrine: no estimation file '' for variable 1 (the name line '  est1.dat' begins "
            "with two blanks, which end the name before it starts)")},
      {"second estimation file missing", p, kTable, kEstimates, "", data_error,
       line("tavrine: no estimation file 'est2.dat' for variable 2")},
      {"second estimation name cut after \\fi", parameters("est1.dat", "data\\final\\est2.dat"),
       kTable, kEstimates, "", data_error,
       line("tavrine: warning: run.par: the estimation file name of variable 2 "
            "'data\\final\\est2.dat' is cut to 'data\\': a '\\' followed by 'fi' ends a "
            "name; to keep it whole, write '/' between folders: 'data/final/est2.dat'") +
       line("tavrine: no estimation file 'data\\' for variable 2 (the name line "
            "'data\\final\\est2.dat' is cut after the '\\' of '\\fi', since a '\\' followed by "
            "'fi' ends a name; write '/' between folders: 'data/final/est2.dat')")},
      {"estimation file without a count line", p, kTable, kEstimates, "title only\n", data_error,
       line("tavrine: est2.dat: the file ends after line 1; wanted the count of column-name "
            "lines (line 2 of the header)")},
      {"CSV header for a count", p, kTable, "Kriged\nx,y,z,estimate,variance\n1,2,3,0.5,0.5\n",
       kEstimates, data_error,
       line("tavrine: est1.dat:2: wanted the count of column-name lines (line 2 of the header), "
            "found 'x,y,z,estimate,variance'")},
      {"header shorter than its count", p, kTable, "title\n4\nx\ny\n", kEstimates, data_error,
       line("tavrine: est1.dat: the file ends after line 4; wanted column-name line 3 of the 4 "
            "that line 2 announces")},
  };
  for (const FaultCase& c : cases) {
    // The checks in this loop do not stop the test, so one run can report several failing cases;
    // the title tells them apart.
    SCOPED_TRACE(c.title);
    // A new folder for each case keeps a file from an earlier case from standing in for one that
    // this case leaves out.
    TempFolder folder;
    if (!c.parameter_text.empty()) folder.write("run.par", c.parameter_text);
    if (!c.table.empty()) folder.write("table.trn", c.table);
    if (!c.est1.empty()) folder.write("est1.dat", c.est1);
    if (!c.est2.empty()) folder.write("est2.dat", c.est2);
    const RunResult result = folder.run(c.arguments, c.input);
    // The line end put before the message makes it match a whole line, so a missing or added
    // leading blank is noticed. What the console shows earlier, such as the prompt, is not
    // compared, but is printed on failure.
    EXPECT_TRUE(result.out.ends_with("\n" + c.message + "\n" + kStop)) << result.out;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
    // The name comes from parameters(). A run that stops on a fault must not leave an output file
    // that could be taken for a result.
    EXPECT_FALSE(folder.exists("out.dat"));
  }
}

// Calls READTAB directly, because the file has to vanish in the middle of the read, which a case
// in the table above cannot arrange.
TEST(FaultDetail, TableGoneBeforeItsValues) {
  TempFolder folder;
  // The full path is needed because this test does not run inside the temporary folder. The same
  // string goes into the expected detail.
  const std::string name = (folder.path() / "table.trn").string();
  // The table is sound and made for 2 variables, the count passed to READTAB, so its removal is
  // the only cause for a fault.
  folder.write("table.trn", kTable);
  text::Console console(-1, false);
  TransformTable table;
  text::FileIdentity identity;
  try {
    // The callback removes the file while READTAB is at work. The expected fault shows that the
    // file is wanted again by name after that point, when the values are to be read.
    READTAB(2, name, console, table, identity, [&] { std::filesystem::remove(name); });
    // Reached only when READTAB returns normally; without it the test would pass although no fault
    // was thrown.
    FAIL() << "the table was read";
  } catch (const text::FaultMessage& fault) {
    EXPECT_EQ(fault.console_text, " you are missing a trans table ");
    // The fault carries the bare detail. The 'tavrine: ' in front and the line end, which the
    // cases above expect on standard error, are not part of it.
    EXPECT_EQ(fault.detail, "the transformation table file '" + name +
                                "' is gone before its values could be read");
  }
}

}  // namespace
}  // namespace tavrine::testing
