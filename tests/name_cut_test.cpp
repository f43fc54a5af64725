// The note that explains how the name rule made a file name of a name line.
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
      {"tab\there", ""},  // a tab is no blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(name_cut_note(field_of(c.line)), c.note);
  }
}

}  // namespace
}  // namespace tavrine
