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

namespace internal {

// The rules of CHKNAM one at a time, for a message that says which of them
// cut a name. Each returns the position (from 0) of the first character it
// blanked, or -1 when it found nothing to cut.
std::int32_t cut_at_two_blanks(char* name, std::int32_t length);
std::int32_t cut_after_marker_fi(char* name, std::int32_t length, char marker);

}  // namespace internal
}  // namespace tavrine
