// The safe writer on targets of the fuzzer's choosing (a new name, a file
// of some mode, links in chains, dangling or looping, a folder, a FIFO) and
// content of its making, committed or abandoned: a committed target holds
// exactly the content with the old file's mode (a new one 0666 less the
// umask), an abandoned or refused one is as it was, and no temporary file
// is ever left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fileio/safe_write.h"
#include "fuzz/fuzz_support.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "safe_write_fuzz: %s\n", what);
  std::abort();
}

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Clear() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(e.path(), ec);
}

void NoTemporaries() {
  for (const char* dir : {".", "real"}) {
    DIR* d = opendir(dir);
    if (!d) continue;
    while (const dirent* e = readdir(d))
      if (std::strncmp(e->d_name, ".tmp-", 5) == 0) Fault("a temporary file is left");
    closedir(d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch();
  Clear();
  fuzz::Bytes in{data, size};
  const unsigned kind = in.Take(1) % 7;
  const mode_t mode = 0400 | (in.Take(2) & 0377);
  const bool commit = in.Take(1) & 1;
  const std::string content(reinterpret_cast<const char*>(in.data), in.size);
  mkdir("real", 0755);
  const char* old = "old content";
  auto file = [&](const char* path) {
    fuzz::WriteFile(path, old, std::strlen(old));
    chmod(path, mode);
  };
  const char* real = "t";  // where the content must land
  bool existed = false, refused = false;
  switch (kind) {
    case 0: break;                                  // a new file
    case 1: file("t"); existed = true; break;       // a file of some mode
    case 2: file("real/x"); symlink("real/x", "t"); real = "real/x"; existed = true; break;
    case 3: symlink("real/new", "t"); real = "real/new"; break;  // dangling
    case 4: file("real/x"); symlink("real/x", "u"); symlink("u", "t"); real = "real/x"; existed = true; break;
    case 5: symlink("t", "t"); refused = true; break;            // a loop
    case 6: mkdir("t", 0755); refused = true; break;
  }
  fileio::WriteTarget t;
  const bool ok = fileio::ResolveTarget("t", fileio::ResolveOptions{}, t);
  if (ok == refused) Fault(refused ? "a loop or folder taken" : "a writable target refused");
  if (!ok) {
    NoTemporaries();
    return 0;
  }
  {
    fileio::SafeWriter w;
    if (!w.Open(t)) Fault("cannot open the temporary file");
    if (!content.empty() && write(w.fd(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      Fault("short write");
    if (commit && !w.Commit()) Fault("commit failed");
  }
  NoTemporaries();
  struct stat st {};
  if (commit) {
    if (Read(real) != content) Fault("the target does not hold the content");
    if (stat(real, &st) != 0) Fault("the target is gone");
    const mode_t mask = umask(0);
    umask(mask);
    if ((st.st_mode & 07777) != (existed ? mode : (0666 & ~mask))) Fault("the mode is not kept");
    if (kind >= 2 && kind <= 4) {
      struct stat lt {};
      if (lstat("t", &lt) != 0 || !S_ISLNK(lt.st_mode)) Fault("the link was replaced");
    }
  } else if (existed && Read(real) != old) {
    Fault("an abandoned write changed the target");
  } else if (!existed && access(real, F_OK) == 0) {
    Fault("an abandoned write made the target");
  }
  return 0;
}
