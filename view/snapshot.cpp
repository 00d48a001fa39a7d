// PNG snapshots of the monitor's picture: one pixel per dot, 8-bit RGB,
// row 0 the top screen line, the dots' shape on the 4:3 screen in pHYs.
// A picture is written whole into a new file beside its target and then
// takes the target's name, so a failed write leaves the old file as it was;
// it is never written over a file the program reads. The same encoder
// makes the terminal view's pictures, in memory.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/input_files.h"
#include "settings/settings.h"
#include "view/internal.h"

namespace view {
namespace {

struct PngError {
  char message[200];
};

void OnPngError(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "%s", msg);
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// How a PNG is made: a snapshot is kept, so it is compressed well and says
// its dots' shape; a live view's picture is made anew on every change, so
// it takes zlib's fastest level, and rows that repeat the one above (a
// picture scaled by a whole factor) filter to zeros that run-length coding
// packs at once.
struct Image {
  const uint8_t* rgb;
  int width, height;
  bool live;
};

void AppendToString(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void NoFlush(png_structp) {}

// The libpng part, apart so no C++ object lives across its longjmp. The
// PNG goes to `f`, or else onto the end of `bytes`.
bool Encode(std::FILE* f, std::string* bytes, const Image& image, PngError& err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(err.message, sizeof err.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (f != nullptr)
    png_init_io(png, f);
  else
    png_set_write_fn(png, bytes, AppendToString, NoFlush);
  if (image.live) {
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.live) {
    const DotDensity d = DotShape(image.width, image.height);
    png_set_pHYs(png, info, d.x, d.y, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.rgb + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// One way of getting the finished picture into place.
struct Target {
  std::string path;  // the file to replace: the path, links followed
  bool in_place;     // an existing device or FIFO: written as it stands
};

bool Report(const char* path, const char* reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: cannot write snapshot \"%s\": %s\n", program_invocation_short_name,
               settings::Shown(path).c_str(), reason);
  return false;
}

// Where `path` leads, or false with errno / `reason` set.
bool Resolve(const char* path, Target& t, const char*& reason) {
  t.path = path;
  t.in_place = false;
  struct stat st {};
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path, nullptr)) {
      t.path = real;
      std::free(real);
    }
  }
  if (::stat(t.path.c_str(), &st) != 0) {
    reason = nullptr;
    return errno == ENOENT;  // a new file
  }
  if (fileio::IsInputFile(st.st_dev, st.st_ino)) {
    reason = "the program reads that file";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    reason = nullptr;
    return false;
  }
  t.in_place = !S_ISREG(st.st_mode);
  return true;
}

// A new unnamed file in the folder of `target`, with the target's mode if
// it exists. `named` receives the temporary name when the file system
// cannot make unnamed files.
int OpenBeside(const std::string& target, std::string& named) {
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  named.clear();
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  int fd = -1;
#endif
  if (fd < 0) {  // a named one then; a folder that is not there fails here too
    named = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".snapshot-XXXXXX";
    fd = ::mkostemp(named.data(), O_CLOEXEC);
    if (fd < 0) return -1;
#ifdef __EMSCRIPTEN__
    // The browser's file system has no umask to speak of (it reports 0777,
    // which would leave the picture unreadable): a plain file's mode.
    ::fchmod(fd, 0644);
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
#endif
  }
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  return fd;
}

// Gives the written file `fd` the name `target`, replacing what was there.
bool PutInPlace(int fd, const std::string& named, const std::string& target) {
  if (!named.empty()) return ::rename(named.c_str(), target.c_str()) == 0;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  // A name beside the target for a moment, then renamed over it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[32];
    std::snprintf(tail, sizeof tail, ".snapshot-%d-%d", static_cast<int>(::getpid()), attempt);
    const size_t slash = target.rfind('/');
    const std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + tail;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

bool WritePng(const char* path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
    return Report(path, "no picture");
  Target target;
  const char* reason = nullptr;
  if (!Resolve(path, target, reason)) return Report(path, reason != nullptr ? reason : std::strerror(errno));
  std::string named;
  const int fd = target.in_place ? ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)
                                 : OpenBeside(target.path, named);
  if (fd < 0) return Report(path, std::strerror(errno));
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    if (!named.empty()) ::unlink(named.c_str());
    return Report(path, std::strerror(err));
  }
  PngError err{};
  bool ok = Encode(f, nullptr, {picture.rgb.data(), picture.width, picture.height, false}, err);
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (ok) std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (ok && !target.in_place && !PutInPlace(fd, named, target.path)) {
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (std::fclose(f) != 0 && ok) {
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (!ok && !named.empty()) ::unlink(named.c_str());
  if (!ok) return Report(path, err.message);
  return true;
}

bool AppendLivePng(std::string& out, const uint8_t* rgb, int width, int height) {
  const size_t before = out.size();
  PngError err{};
  if (width > 0 && height > 0 && Encode(nullptr, &out, {rgb, width, height, true}, err)) return true;
  out.resize(before);
  return false;
}

bool TakeSnapshot() {
  const char* path = std::getenv("TERRALOG_SNAPSHOT");
  if (path == nullptr || *path == '\0') return true;
  Picture picture;
  MonitorPicture(picture);
  if (!picture.graphics) {
    std::fprintf(stderr, "%s: no snapshot written to \"%s\": the screen shows text\n",
                 program_invocation_short_name, settings::Shown(path).c_str());
    return true;
  }
  return WritePng(path, picture);
}

}  // namespace view
