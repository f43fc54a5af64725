/*
 * Passes the arguments on and returns the result as exit status.
 */
#include "run/run.hpp"

int main(int argc, char** argv) { return tavrine::MAIN(argc, argv); }
