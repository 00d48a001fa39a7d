#pragma once
// The map data file as all four programs open it: a bare name is looked for
// in the map folders, standard output may never be that file, and a file
// that cannot be opened ends the program with one report.
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "mapdata/map_reader.h"

// The link that a build tree holds beside its bin/ folder, to the checkout
// it was built from.
inline constexpr const char* kCheckoutLink = "terralog-checkout";

// The checkout this program was built from (the link kCheckoutLink beside
// its folder, resolved), when it runs from its build tree and the checkout
// has its data/ folder; empty otherwise, as for an installed program. Found
// at run time, so that no build path is compiled into the programs.
std::string ConCheckout();

// Where a bare name (one without a '/') that names nothing in the current
// directory is looked for, in order: each folder of TERRALOG_MAPS
// (colon-separated; empty entries are skipped), the installed data folder,
// the data folder of an installation moved elsewhere (share/terralog beside
// the program's bin/), and, for a program run from its build tree, the
// checkout's data folder.
std::vector<std::string> ConMapFolders();

// The path under which the map data file `name` is opened: the name itself,
// unless it is bare and names nothing in the current directory; then the
// first of the map folders that holds it, or the name itself when none does.
std::string ConFindMap(std::string_view name);

// As soon as the file name is known, before anything else is written:
// standard output being the map data file `typed` (as ConFindMap finds it)
// ends the program with the error report, and nothing held back is written;
// otherwise the output held back is written (ConReleaseOutput). A name that
// names no file passes; opening it reports that later.
void ConCheckMapName(std::string_view typed);

// Opens the map data file `typed` (trailing blanks removed) where ConFindMap
// finds it, or ends the program with the error report
//   <program>: cannot open map data file "<path>": <reason>
// followed by " (names are cut to <cut_to> characters)" when the typed name
// was longer than the program keeps (`cut_to` is then what it keeps, else
// 0). Standard output being that file is refused as ConCheckMapName does;
// then the output held back is written. The file's identity is kept for
// ConIsMapFile.
void ConOpenMap(MapReader& r, std::string_view typed, size_t cut_to = 0);

// The number of threads for the drawing programs' map pass over `r`, from
// TERRALOG_THREADS (MapPassThreads); a value that is not a whole number
// from 1 to 64 ends the program with the error report.
int ConMapPassThreads(const MapReader& r);

// The report of a failed read of the open map data file (errno `errnum`).
[[noreturn]] void ConMapReadFailed(const MapReader& r, int errnum);

// True when `st` (from stat or fstat) is the map data file ConOpenMap
// opened: the same device and inode. Outputs such as a snapshot use it to
// refuse writing over the file being read.
bool ConIsMapFile(const struct stat& st);
