// The note and the warning that explain how the name rule made a file name
// of a name line.
#include "run/name_cut.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tavrine {
namespace {

text::NameField field_of(const std::string& line) {
  text::NameField field = text::blank_name_field();
  std::copy_n(line.begin(), std::min(line.size(), field.size()), field.begin());
  return field;
}

TEST(NameCut, NotesSayWhichRuleCutTheName) {
  struct Case {
    std::string line;
    std::string note;
  };
  const Case cases[] = {
      {"est1.dat", ""},
      {"my est.dat", ""},
      {" est1.dat", ""},
      {"est1.dat   ", ""},
      {"est.dat-Fi", ""},
      {"gold-field.dat",
       "the name line 'gold-field.dat' is cut after the '-' of '-fi', since a '-' followed by "
       "'fi' ends a name; rename the file, e.g. 'gold_field.dat'"},
      {"a-fi-fi.dat",
       "the name line 'a-fi-fi.dat' is cut after the '-' of '-fi', since a '-' followed by 'fi' "
       "ends a name; rename the file, e.g. 'a_fi_fi.dat'"},
      {"data\\final\\e.dat",
       "the name line 'data\\final\\e.dat' is cut after the '\\' of '\\fi', since a '\\' "
       "followed by 'fi' ends a name; write '/' between folders: 'data/final/e.dat'"},
      {"my  est.dat",
       "the name line 'my  est.dat' ends the name at its first two blanks, since what follows "
       "two blanks is a remark; a name cannot hold two blanks in a row"},
      {"  est.dat",
       "the name line '  est.dat' begins with two blanks, which end the name "
       "before it starts"},
      // A remark behind a name that the hyphen rule cuts as well.
      {"x-fi.dat  remark",
       "the name line 'x-fi.dat  remark' ends the name at its first two blanks, since what "
       "follows two blanks is a remark; a name cannot hold two blanks in a row; and it is cut "
       "after the '-' of '-fi', since a '-' followed by 'fi' ends a name; rename the file, e.g. "
       "'x_fi.dat'"},
      {std::string(300, 'n'),
       "the name line '" + std::string(300, 'n') + "' counts only up to its 256th character"},
      // A tab is no blank: the name keeps it, and the note says so.
      {"tab\there",
       "the name line 'tab\\x09here' holds a tab, which is part of a name: only two blanks set "
       "a remark off; write 'tab  here'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(name_cut_note(field_of(c.line)), c.note);
  }
}

// The warning for a name the rule changed: a remark behind two blanks is no
// such change; every other cut says the name written, the name used and
// how to keep it whole, which differs for a file the run writes.
TEST(NameCut, WarningsNameBothNamesAndHowToKeepTheNameWhole) {
  struct Case {
    std::string line;
    bool written;
    std::string warning;
  };
  const std::string role = "the output file name";
  const Case cases[] = {
      {"est1.dat", false, ""},
      {"est1.dat    grade estimates", false, ""},
      {"my  est.dat", false, ""},
      {"  est.dat", false, ""},
      {"est.dat-Fi", false, ""},
      {"au-fine.trn", false,
       "the output file name 'au-fine.trn' is cut to 'au-': a '-' followed by 'fi' ends a name; "
       "to keep it whole, rename the file (or link it: ln -s 'au-fine.trn' 'au_fine.trn') and "
       "write 'au_fine.trn'"},
      {"blocks-final.out   results", true,
       "the output file name 'blocks-final.out' is cut to 'blocks-': a '-' followed by 'fi' ends "
       "a name; to keep it whole, write 'blocks_final.out' instead"},
      {"runs\\final\\o.out", true,
       "the output file name 'runs\\final\\o.out' is cut to 'runs\\': a '\\' followed by 'fi' "
       "ends a name; to keep it whole, write '/' between folders: 'runs/final/o.out'"},
      {" x-fi\\fi.out", true,
       "the output file name 'x-fi\\fi.out' is cut to 'x-': a '-' followed by 'fi' ends a name; "
       "to keep it whole, write 'x_fi\\fi.out' instead"},
      {std::string(300, 'n'), false,
       "the output file name '" + std::string(300, 'n') + "' is cut to '" +
           std::string(256, 'n') +
           "': only the first 256 characters of a name line count; to keep it whole, give a "
           "shorter name (relative to the folder of the run, or through a symbolic link)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(name_cut_warning(field_of(c.line), role, c.written), c.warning);
  }
}

}  // namespace
}  // namespace tavrine
