// PNG snapshots of the monitor's picture: one pixel per dot, 8-bit RGB,
// row 0 the top screen line, the dots' shape on the 4:3 screen in pHYs.
// A picture is written through fileio's safe writer: whole into a new file
// beside its target that then takes the target's name (a device or FIFO is
// written as it stands), so a failed write leaves the old file as it was;
// it is never written over a file the program reads. The same encoder
// makes the terminal view's pictures, in memory.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/input_files.h"
#include "fileio/safe_write.h"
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
  const uint8_t* rgb;  // or with `palette`, one index a dot
  int width, height;
  bool live;
  const std::vector<uint32_t>* palette = nullptr;
  uint8_t* packed = nullptr;  // up to 16 colours: room for a row of 4-bit dots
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
  if (image.palette != nullptr) {
    // Up to 16 colours take 4 bits a dot, which libpng packs from a byte each.
    const size_t n = image.palette->size();
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 n <= 16 ? 4 : 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (size_t k = 0; k < n; ++k) {
      const uint32_t c = (*image.palette)[k];
      colours[k] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
    }
    png_set_PLTE(png, info, colours, static_cast<int>(n));
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  if (!image.live) {
    const DotDensity d = DotShape(image.width, image.height);
    png_set_pHYs(png, info, d.x, d.y, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(png, info);
  if (image.palette != nullptr && image.palette->size() <= 16) {
    // Two dots a byte, the first in the high half.
    const size_t n = static_cast<size_t>(image.width);
    png_bytep row = image.packed;
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* src = image.rgb + static_cast<size_t>(y) * n;
      for (size_t x = 0; x + 1 < n; x += 2) row[x / 2] = static_cast<png_byte>(src[x] << 4 | (src[x + 1] & 15));
      if (n % 2 != 0) row[n / 2] = static_cast<png_byte>(src[n - 1] << 4);
      png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
  }
  const size_t stride = static_cast<size_t>(image.width) * (image.palette != nullptr ? 1 : 3);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(image.rgb + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Report(const char* path, const char* reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: cannot write snapshot \"%s\": %s\n", program_invocation_short_name,
               settings::Shown(path).c_str(), reason);
  return false;
}

}  // namespace

bool WritePng(const char* path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
    return Report(path, "no picture");
  // A device or FIFO (a pipe to another program) is written as it stands.
  fileio::WriteTarget target;
  fileio::ResolveOptions options;
  options.special = fileio::Special::kWriteInPlace;
  if (!fileio::ResolveTarget(path, options, target)) {
    if (target.problem == fileio::Problem::kIsInput) return Report(path, "the program reads that file");
    return Report(path, std::strerror(target.error != 0 ? target.error : EINVAL));
  }
  fileio::SafeWriter file;
  if (!file.Open(target)) return Report(path, std::strerror(errno));
  const int fd = ::dup(file.fd());  // the stream's own; the writer keeps its
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return Report(path, std::strerror(err));
  }
  PngError err{};
  bool ok = Encode(f, nullptr, {picture.rgb.data(), picture.width, picture.height, false}, err);
  // A failed write says why (a full disk, the file size limit), not the
  // encoder's "Write Error".
  const int write_errno = errno;
  if (!ok && std::ferror(f)) std::snprintf(err.message, sizeof err.message, "%s", std::strerror(write_errno));
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (ok) std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (std::fclose(f) != 0 && ok) {
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
  if (ok && !file.Commit()) {
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
    ok = false;
  }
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

bool AppendLivePngIndexed(std::string& out, const uint8_t* index, const std::vector<uint32_t>& palette, int width,
                          int height) {
  const size_t before = out.size();
  PngError err{};
  std::vector<uint8_t> packed(static_cast<size_t>(std::max(width, 0)) / 2 + 1);
  if (width > 0 && height > 0 && !palette.empty() && palette.size() <= 256 &&
      Encode(nullptr, &out, {index, width, height, true, &palette, packed.data()}, err))
    return true;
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
