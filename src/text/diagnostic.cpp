/*
 * Puts the whole line together in memory first, so that one write call can take it.
 */
#include "text/diagnostic.hpp"

#include <unistd.h>

#include <string>

namespace tavrine::text {

void diagnostic_line(std::string_view text) {
  std::string line = "tavrine: ";
  line.append(text);
  line += '\n';
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tavrine::text
