#pragma once
#include <optional>
#include <string>

#include "text/console.hpp"

namespace tavrine {

// Finds the parameter file: the name given on the command line, else one
// line typed at the prompt "Which parameter file do you want to use?",
// else (an empty answer, or one that begins with a blank) "tavrine.par"
// written over the first 20 characters. The file name is the first 256
// characters without leading and trailing blanks. Returns true with `name`
// when such a file exists; otherwise writes the console lines of the fault
// and returns false with `detail`, the line for standard error, which names
// the file tried and how its name came about. Throws ErrorReport when the
// prompt's answer cannot be read or the console cannot be written.
bool find_parameter_file(const std::optional<std::string>& argument, text::Console& console,
                         std::string& name, std::string& detail);

}  // namespace tavrine
