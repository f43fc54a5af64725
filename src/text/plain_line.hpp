#pragma once
// The common data line read a whole window at a time: plain numbers
// separated by blanks and tabs, classified 64 characters at once into bit
// masks, so that finding the items and checking them takes a handful of
// operations instead of a branch per character.
#include <string_view>

namespace tavrine::text::internal {

// Reads the estimate and variance columns (counted from 1) of a line whose
// first 64 characters hold every item up to the last wanted one, each a
// plain decimal ([sign] digits [. digits]) separated by blanks or tabs only.
// True, with both values set, exactly when parse_record_columns would give
// ok with the same two values; false (values unchanged) for every other
// line, which the general reading then takes.
bool read_plain_columns(std::string_view line, int estimate_column, int variance_column,
                        float& estimate, float& variance);

// Whether read_plain_columns may use its AVX-512 version where the
// processor has it (the default); tests turn it off to check the other.
void use_wide_text(bool allowed);

}  // namespace tavrine::text::internal
