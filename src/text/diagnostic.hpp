#pragma once
// Lines on standard error: the detail after a fault message, a warning, an
// error report. Each is one line that starts with "tavrine: ".
#include <string_view>

namespace tavrine::text {

// Writes "tavrine: <text>" and a line feed on standard error in one write,
// so that lines of different threads do not mix. A failure to write is
// ignored: standard error is the last place a failure could be told.
void diagnostic_line(std::string_view text);

}  // namespace tavrine::text
