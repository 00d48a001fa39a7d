#include "console/mapfile.h"

#include "mapdata/map_pass.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console/console.h"

namespace {

struct FileId {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
FileId g_map;  // the map data file opened

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
  const std::string path = ConFindMap(MapTrimName(typed));
  if (!MapOpen(r, path)) {
    const int err = errno;
    struct stat st {};
    // A file that is there but cannot be read may still be standard output.
    if (path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && StdoutIs(st)) {
      RefuseStdout(path);
    }
    std::string reason = std::strerror(err);
    if (cut_to > 0) reason += " (names are cut to " + std::to_string(cut_to) + " characters)";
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
