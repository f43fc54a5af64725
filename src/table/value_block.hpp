#pragma once
// The block that holds a table's values.
#include <cstddef>

namespace tavrine {

// `count` zeroed floats from calloc (free them with free), or nullptr when
// there is no memory for them. A block of many megabytes asks the system
// for large pages where it offers them on request: a long table then fills
// its block with a few hundred page faults rather than thousands. The
// pages are still only taken as values arrive, so a count that the file
// does not live up to costs no memory.
float* allocate_value_block(std::size_t count);

}  // namespace tavrine
