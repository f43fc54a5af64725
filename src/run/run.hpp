#pragma once

namespace tavrine {

// The whole run: start banner, the parameter file's name (first argument,
// else one line typed at the prompt, else "tavrine.par"), the phases in
// order, and the end. Returns the exit status: 0 after a complete run, 1
// after one of the program's own fault messages, 2 after an error report
// on standard error.
int MAIN(int argc, char** argv);

}  // namespace tavrine
