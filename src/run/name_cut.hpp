#pragma once
#include <string>

#include "text/name_field.hpp"

namespace tavrine {

// Says how the name rule (CHKNAM, and the 256 characters of a name) made a
// file name of the name line `line` as it stood in the parameter file: for
// the message about a file that does not exist, where the user must see
// that the name tried is not the one written. Empty when the name is the
// line's text as written; otherwise, for example, "the name line
// 'gold-field.dat' is cut after the '-' of '-fi' (a '-' followed by 'fi'
// ends a name); rename the file, e.g. 'gold_field.dat'".
std::string name_cut_note(const text::NameField& line);

}  // namespace tavrine
