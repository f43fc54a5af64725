#pragma once
// The known word a mistyped one was most likely meant to be, for a "did you
// mean" hint.
#include <span>
#include <string_view>

namespace tavrine::text {

// The word of `known` closest to `word` by edit distance (insertions,
// deletions, changes and swaps of two neighbours each count 1), when it is
// close enough to be a slip: at most 2 edits, and fewer than half the
// word's length; or a known word that begins with `word` when it is the
// only one that does (an abbreviation). Empty when none is: the first of
// equally close words wins.
std::string_view closest_word(std::string_view word, std::span<const std::string_view> known);

}  // namespace tavrine::text
