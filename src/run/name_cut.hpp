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

// The warning for a name that the rule changed beyond its remark: the name
// as written (without the remark that two blanks start), the name used,
// which rule made it and how to keep the name whole. `role` says what the
// name is ("the output file name"); `written_file` is true for a file the
// run writes, which is kept whole by another name in the parameter file
// rather than by renaming it. Empty when the name is used as written, a
// remark cut off by two blanks included. For example, "the output file
// name 'blocks-final.out' is cut to 'blocks-': a '-' followed by 'fi' ends
// a name; to keep it whole, write 'blocks_final.out' instead".
std::string name_cut_warning(const text::NameField& line, const std::string& role,
                             bool written_file);

}  // namespace tavrine
