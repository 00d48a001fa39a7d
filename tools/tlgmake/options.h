#pragma once
// tlgmake's command line, parsed into one struct that says what to do; the
// run (run.h) works from that struct alone, so the parsing is tested in
// process and a caller can build the struct itself.
//
// Options stand anywhere among the inputs. An input option (--code, --level,
// --code-field, --level-field, --layer, --where, --sql, --spat, --s_srs,
// --a_srs, --oo) applies to the inputs that follow it; one given after the
// last input applies to every input that no earlier one of its kind
// covers, and is refused when that leaves it applying to none.
#include <string>
#include <utility>
#include <vector>

#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/read_ogr.h"

struct TlgmakeOptions {
  enum class Mode {
    kMake,     // inputs -> the map data file `output`
    kToText,   // the map data file `map` -> text on `output` (or standard output)
    kToOgr,    // the map data file `map` -> `to_out` as OGR's `to_format`
    kHelp,     // print the usage text
    kVersion,  // print the version
    kFormats,  // list the OGR formats --to writes
  };
  Mode mode = Mode::kMake;
  std::string output;                // -o: the file made (kMake, kToText)
  std::vector<OgrSettings> inputs;   // kMake: each input and its settings
  LevelOptions levels;               // kMake: --levels auto, --max-level
  std::string map;                   // kToText, kToOgr: the map data file read
  std::string to_format;             // kToOgr: OGR's driver name
  std::string to_out;                // kToOgr: the data set written
  std::string layer_name;            // kToOgr: --nln, else from `to_out`'s name
  std::vector<std::string> layer_options;    // kToOgr: --lco KEY=VALUE
  std::vector<std::string> dataset_options;  // kToOgr: --dsco KEY=VALUE
  std::vector<std::pair<std::string, std::string>> config;  // --config KEY VALUE
  bool force = false;         // write records that are no map data
  bool allow_remote = false;  // let GDAL reach the network (/vsicurl/, URLs)
  // Progress on standard error: -1 on a terminal for runs over a second
  // (the default), 0 never (--quiet), 1 always (--progress).
  int progress = -1;
};

// A command line that says nothing sensible; `message` is the reason
// (printed as "tlgmake: MESSAGE (try --help)", exit status 2).
struct UsageError {
  std::string message;
};

// Parses the arguments after the program name. Throws UsageError.
TlgmakeOptions ParseOptions(const std::vector<std::string>& args);

// The --help text.
extern const char* const kTlgmakeHelp;
