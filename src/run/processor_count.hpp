#pragma once

namespace tavrine {

// How many processors this process may run on (its CPU affinity set, which
// taskset and container limits narrow); 1 when that cannot be told.
int available_processors();

}  // namespace tavrine
