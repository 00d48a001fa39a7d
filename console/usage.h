#pragma once
// The command line of the four programs, which take their answers from the
// dialogue: `--help` and `--version`, and nothing else.

struct ConUsage {
  const char* command;  // the build's own name: "orbview-softfp"
  const char* purpose;  // one line: what the program does
  const char* asks;     // what the dialogue asks, lines ending in "\n"
  const char* example;  // answers for an example run, as printf writes them
  bool draws;           // a drawing program: also the screen's settings
  const char* live = nullptr;  // its live view's options and keys, lines ending in "\n"
  const char* limits = nullptr;  // the known limits, lines ending in "\n"
};

// Handles the arguments before the dialogue. None: returns. `--help`
// writes the usage (what the program asks, its environment, where the
// manual and README are) and `--version` writes
// "<command> (terralog) <version>", each on standard output, then the
// program ends with status 0 (a failed write is reported, status 1). Any
// other argument: "<command>: unknown argument '<arg>' (try --help)" on
// standard error and status 2. Arguments are taken in order; the first
// decides.
void ConArguments(int argc, char** argv, const ConUsage& usage);
