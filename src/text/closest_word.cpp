/*
 * Looks for a known word near the given one by edit distance, and only when none is close enough
 * tries the word as an abbreviation. Both passes return a view into the strings behind `known`,
 * valid only while those live.
 */
#include "text/closest_word.hpp"

#include <algorithm>
#include <vector>

namespace tavrine::text {

namespace {

// The optimal string alignment distance: Levenshtein's, with a swap of two
// neighbouring characters as one edit.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
      // The last two characters are crossed: "ab" against "ba" costs at(0, 0) + 1 = 1 here, where
      // changes alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, at(i - 2, j - 2) + 1);
      }
      at(i, j) = best;
    }
  }
  return at(a.size(), b.size());
}

}  // namespace

std::string_view closest_word(std::string_view word, std::span<const std::string_view> known) {
  constexpr std::size_t kMostEdits = 2;
  // Words far longer than any option are no slip; their table would only cost.
  constexpr std::size_t kLongestWord = 64;
  if (word.empty() || word.size() > kLongestWord) return {};
  std::string_view best;
  std::size_t best_distance = kMostEdits + 1;
  for (std::string_view candidate : known) {
    const std::size_t distance = edit_distance(word, candidate);
    // The length test is on the typed word: 4 characters allow 1 edit, as 2 * 2 < 4 fails, and 5
    // allow 2.
    if (distance < best_distance && 2 * distance < word.size()) {
      best = candidate;
      best_distance = distance;
    }
  }
  if (!best.empty()) return best;
  std::string_view only;
  for (std::string_view candidate : known) {
    if (!candidate.starts_with(word)) continue;
    // A second match makes the abbreviation ambiguous, so there is no answer.
    if (!only.empty()) return {};
    only = candidate;
  }
  return only;
}

}  // namespace tavrine::text
