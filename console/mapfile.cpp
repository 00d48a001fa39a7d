#include "console/mapfile.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "fileio/safe_write.h"
#include "mapdata/map_pass.h"

namespace {

struct FileId {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
FileId g_map;  // the map data file opened

bool Same(const struct stat& a, const struct stat& b) { return fileio::SameFile(a, b); }

bool StdoutIs(const struct stat& st) {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && Same(out, st);
}

// True when `path` names something (a file that may still fail to open);
// false only when nothing by that name is there.
bool Present(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// True when the map folder's `path` is known to be there. A folder that
// cannot be looked into (a name too long, a loop of links, no search
// permission) holds nothing this program can open, and the search goes on.
bool InFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno == EOVERFLOW;
}

// The folder of this program's executable; empty when it cannot be found.
std::string ProgramFolder() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return {};
  dir.resize(slash);
  return dir;
}

// The data folder beside this program's own installation: the programs'
// folder, then the way from an installed bin/ to the installed data folder.
// Empty when the executable cannot be found.
std::string DataBesideProgram() {
#ifdef TERRALOG_DATA_FROM_BIN
  const std::string dir = ProgramFolder();
  return dir.empty() ? dir : dir + "/" + TERRALOG_DATA_FROM_BIN;
#else
  return {};
#endif
}

// How far apart two names are: the edits (a character added, dropped,
// changed, or two neighbours swapped) that make one the other, letters of
// either case being the same.
size_t Distance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const size_t n = a.size(), m = b.size();
  std::vector<size_t> prev2(m + 1), prev(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        row[j] = std::min(row[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, row);
  }
  return prev[m];
}

// True when `entry` is near enough to the name sought to be what was meant:
// a few slips for its length, or the name with ".tlg" left off.
bool Near(std::string_view sought, std::string_view entry, size_t& distance) {
  if (entry.size() == sought.size() + 4 && Distance(entry.substr(0, sought.size()), sought) == 0 &&
      Distance(entry.substr(sought.size()), ".tlg") == 0) {
    distance = 1;
    return true;
  }
  const size_t most = std::min<size_t>(3, std::max<size_t>(1, sought.size() / 3));
  const size_t gap = entry.size() > sought.size() ? entry.size() - sought.size()
                                                   : sought.size() - entry.size();
  if (gap > most) return false;
  distance = Distance(sought, entry);
  return distance <= most && entry != sought;
}

// Bounds on what a failed open looks into and shows: the folders come from
// the environment and their entries from the disk.
constexpr size_t kMostEntriesLooked = 10000;
constexpr size_t kMostFoldersShown = 12;
constexpr size_t kLongestFolderShown = 120;

// The nearest name to `sought` among the files of `folder` that is nearer
// than `best` (its distance); empty when none is.
std::string NearestIn(const std::string& folder, std::string_view sought, size_t& best) {
  std::string nearest;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return nearest;
  size_t looked = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (++looked > kMostEntriesLooked) break;
    const std::string_view entry = d->d_name;
    if (d->d_type == DT_DIR || (entry[0] == '.' && sought[0] != '.')) continue;
    size_t distance = 0;
    if (Near(sought, entry, distance) && distance < best) {
      best = distance;
      nearest.assign(entry);
    }
  }
  ::closedir(dir);
  return nearest;
}

std::string ShownFolder(const std::string& folder) {
  if (folder.size() <= kLongestFolderShown) return ConShown(folder);
  return ConShown(folder.substr(0, kLongestFolderShown)) + "...";
}

// What follows the reason when the map data file `path` (found from the
// bare or written name `name`) is not there: the folders looked in, in
// order, for a bare name, and the nearest name found there.
std::string MissingNote(const std::string& name, const std::string& path) {
  std::string note;
  std::string nearest;
  size_t best = SIZE_MAX;
  const bool bare = path == name && name.find('/') == std::string::npos;
  if (bare && !name.empty()) {
    const std::vector<std::string> folders = ConMapFolders();
    note = "looked in the current directory";
    nearest = NearestIn(".", name, best);
    for (size_t i = 0; i < folders.size(); ++i) {
      if (i == kMostFoldersShown) {
        note += " and " + std::to_string(folders.size() - i) + " more";
        break;
      }
      note += ", " + ShownFolder(folders[i]);
      if (std::string found = NearestIn(folders[i], name, best); !found.empty())
        nearest = std::move(found);
    }
  } else if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash + 1 < path.size()) {
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string found = NearestIn(folder, path.substr(slash + 1), best);
    if (!found.empty()) nearest = path.substr(0, slash + 1) + found;
  }
  if (!nearest.empty()) {
    if (!note.empty()) note += "; ";
    note += "did you mean " + ConShown(nearest) + "?";
  }
  return note;
}

[[noreturn]] void RefuseStdout(const std::string& name) {
  ConDropOutput();
  ConFail("cannot read map data file", name, "standard output is that file");
}

}  // namespace

std::string ConCheckout() {
  const std::string dir = ProgramFolder();
  if (dir.empty()) return {};
  char checkout[PATH_MAX];
  if (::realpath((dir + "/../" + kCheckoutLink).c_str(), checkout) == nullptr) return {};
  struct stat st {};
  const std::string data = std::string(checkout) + "/data";
  if (::stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return checkout;
}

std::vector<std::string> ConMapFolders() {
  std::vector<std::string> folders;
  if (const char* maps = std::getenv("TERRALOG_MAPS")) {
    std::string_view rest(maps);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      if (!folder.empty()) folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
#ifdef TERRALOG_INSTALLED_DATA
  folders.emplace_back(TERRALOG_INSTALLED_DATA);
#endif
  // An installation copied or unpacked under another prefix finds its own
  // map too.
  if (std::string beside = DataBesideProgram(); !beside.empty()) {
    char a[PATH_MAX], b[PATH_MAX];
    const bool same = ::realpath(beside.c_str(), a) != nullptr &&
                      folders.size() > 0 && ::realpath(folders.back().c_str(), b) != nullptr &&
                      std::strcmp(a, b) == 0;
    if (!same) folders.push_back(std::move(beside));
  }
  if (const std::string checkout = ConCheckout(); !checkout.empty()) {
    folders.push_back(checkout + "/data");
  }
  return folders;
}

std::string ConFindMap(std::string_view name) {
  std::string path(name);
  const bool bare = !name.empty() && name.find('/') == std::string_view::npos &&
                    name.find('\0') == std::string_view::npos;
  if (!bare || Present(path)) return path;
  for (const std::string& folder : ConMapFolders()) {
    std::string candidate = folder + "/" + path;
    if (InFolder(candidate)) return candidate;
  }
  return path;
}

void ConCheckMapName(std::string_view typed) {
  const std::string path = ConFindMap(MapTrimName(typed));
  struct stat st {};
  if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && StdoutIs(st)) {
    RefuseStdout(path);
  }
  ConReleaseOutput();
}

void ConOpenMap(MapReader& r, std::string_view typed, size_t cut_to) {
  const std::string name(MapTrimName(typed));
  const std::string path = ConFindMap(name);
  if (!MapOpen(r, path)) {
    const int err = errno;
    struct stat st {};
    // A file that is there but cannot be read may still be standard output.
    if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && StdoutIs(st)) {
      RefuseStdout(path);
    }
    std::string reason = std::strerror(err);
    std::string note;
    if (cut_to > 0) {
      note = "names are cut to " + std::to_string(cut_to) +
             " characters; a long path's folder in TERRALOG_MAPS reaches its file by the name "
             "alone";
    }
    if (err == ENOENT && path.find('\0') == std::string::npos) {
      const std::string missing = MissingNote(name, path);
      if (!missing.empty()) note += (note.empty() ? "" : "; ") + missing;
    }
    if (!note.empty()) reason += " (" + note + ")";
    ConFail("cannot open map data file", path, reason);
  }
  struct stat st {};
  if (::fstat(r.fd, &st) == 0) {
    if (StdoutIs(st)) RefuseStdout(r.name);
    g_map = FileId{true, st.st_dev, st.st_ino};
  }
  ConReleaseOutput();
}

int ConMapPassThreads(const MapReader& r) {
  const char* setting = std::getenv("TERRALOG_THREADS");
  const int threads = MapPassThreads(r, setting);
  if (threads == 0) ConFail("TERRALOG_THREADS is not a whole number from 1 to 64:", setting);
  return threads;
}

void ConMapReadFailed(const MapReader& r, int errnum) {
  ConFail("cannot read map data file", r.name, std::strerror(errnum));
}

bool ConIsMapFile(const struct stat& st) {
  return g_map.known && st.st_dev == g_map.dev && st.st_ino == g_map.ino;
}
