#pragma once
// Helpers shared by the fuzz targets: a scratch folder in memory, files
// written there, and standard input pointed at one of them (a real file, so
// the console and keyboard layer polls its descriptor as it does in a run).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// The scratch folder, made once per process and made the current directory
// so that the programs can be given short file names.
inline const std::string& Scratch() {
  static const std::string dir = [] {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string t = std::string(base) + "/terralog-fuzz-XXXXXX";
    if (::mkdtemp(t.data()) == nullptr) std::abort();
    if (::chdir(t.c_str()) != 0) std::abort();
    return t;
  }();
  return dir;
}

inline void WriteFile(const char* name, const void* data, size_t size) {
  Scratch();
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// For a fuzz target that runs the emulated PC: no view and no snapshot, and
// the scratch folder as the current directory.
inline void DrawQuietly() {
  ::setenv("TERRALOG_SCREEN", "none", 1);
  ::unsetenv("TERRALOG_SNAPSHOT");
  Scratch();
}

// Makes `text` the whole of standard input.
inline void SetStdin(const std::string& text) {
  WriteFile("stdin.txt", text.data(), text.size());
  if (std::freopen("stdin.txt", "rb", stdin) == nullptr) std::abort();
}

// Takes little-endian values off the front of the fuzzer's bytes; zeros
// once they run out.
struct Bytes {
  const uint8_t* data;
  size_t size;
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t b = 0;
      if (size > 0) {
        b = *data++;
        --size;
      }
      v |= b << (8 * i);
    }
    return v;
  }
};

}  // namespace fuzz
