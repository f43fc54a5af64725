#pragma once
#include <cstdint>

namespace tavrine {

// Cleans a file name read from the parameter file, in place, looking at its
// first `length` characters. Three rules, each applied to the result of the
// one before: the name ends at its first pair of blanks (a remark two or
// more blanks behind it goes); after the first "-fi" everything behind the
// hyphen goes; after the first "\fi" everything behind the backslash goes.
// Cut characters become blanks; nothing moves.
void CHKNAM(char* name, std::int32_t length);

}  // namespace tavrine
