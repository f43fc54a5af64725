#include "run/chknam.hpp"

#include <algorithm>

namespace tavrine {

namespace internal {

namespace {

// Blanks every character from position `from` (counted from 0) on.
void blank_from(char* name, std::int32_t from, std::int32_t length) {
  std::fill(name + from, name + length, ' ');
}

}  // namespace

std::int32_t cut_at_two_blanks(char* name, std::int32_t length) {
  for (std::int32_t i = 0; i + 1 < length; ++i) {
    if (name[i] == ' ' && name[i + 1] == ' ') {
      blank_from(name, i + 1, length);
      return i + 1;
    }
  }
  return -1;
}

// Cuts the name behind the first `marker` that is followed by "fi".
std::int32_t cut_after_marker_fi(char* name, std::int32_t length, char marker) {
  for (std::int32_t i = 0; i + 2 < length; ++i) {
    if (name[i] == marker && name[i + 1] == 'f' && name[i + 2] == 'i') {
      blank_from(name, i + 1, length);
      return i + 1;
    }
  }
  return -1;
}

}  // namespace internal

void CHKNAM(char* name, std::int32_t length) {
  internal::cut_at_two_blanks(name, length);
  internal::cut_after_marker_fi(name, length, '-');
  internal::cut_after_marker_fi(name, length, '\\');
}

}  // namespace tavrine
