// tlgmake: makes map data files from line data (multi-segment text or any
// vector data set OGR reads) and writes map data files back out as text or
// through OGR.
#include <cstdio>
#include <string>
#include <vector>

#include "console/mapfile.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/options.h"
#include "tools/tlgmake/run.h"

int main(int argc, char** argv) {
  TlgmakeOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tlgmake: %s (try --help)\n", e.message.c_str());
    return 2;
  }
  // A map data file named bare is looked for as the programs look for it.
  if ((options.mode == TlgmakeOptions::Mode::kToText ||
       options.mode == TlgmakeOptions::Mode::kToOgr) &&
      options.map != "-")
    options.map = ConFindMap(options.map);
  return RunTlgmake(options);
}
