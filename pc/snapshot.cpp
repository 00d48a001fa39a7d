// PNG snapshots of the monitor's picture: one pixel per dot, 8-bit RGB,
// row 0 the top screen line, the dots' shape on the 4:3 screen in pHYs.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

// Writes the monitor's picture to a PNG file through libpng when an environment variable names a
// path. TakeSnapshot fetches the picture and hands it to WritePng, which checks it and opens and
// closes the file. Encode makes the libpng calls in between; an error there leaves its text in
// PngError and comes back as false, which WritePng reports on stderr.
struct PngError {
  char message[200];
};

void OnPngError(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->message, sizeof e->message, "%s", msg);
  // libpng requires that its error handler not return; this jump lands at the setjmp in Encode.
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part, apart so no C++ object lives across its longjmp.
bool Encode(std::FILE* f, const Picture& picture, PngError& err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(err.message, sizeof err.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call resumes here with a nonzero result, so one cleanup serves both
  // cases. png and info are set before setjmp, so they still hold their values after the jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const DotDensity d = DotShape(picture.width, picture.height);
  png_set_pHYs(png, info, d.x, d.y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, const_cast<png_bytep>(picture.rgb.data() + y * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const char* path, const Picture& picture) {
  // Encode reads height rows of width x 3 bytes unchecked, so the storage must match exactly: 640
  // x 200 needs 384000 bytes.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
    std::fprintf(stderr, "%s: cannot write snapshot \"%s\": no picture\n",
                 program_invocation_short_name, path);
    return false;
  }
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "%s: cannot write snapshot \"%s\": %s\n", program_invocation_short_name,
                 path, std::strerror(errno));
    return false;
  }
  PngError err{};
  bool ok = Encode(f, picture, err);
  // Saved at once, since later calls may change errno.
  int saved = errno;
  if (std::ferror(f)) {
    ok = false;
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(saved));
  }
  // Closing flushes buffered bytes, so a full disk may show only here. An earlier failure keeps
  // its own message.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    std::snprintf(err.message, sizeof err.message, "%s", std::strerror(errno));
  }
  if (!ok)
    std::fprintf(stderr, "%s: cannot write snapshot \"%s\": %s\n", program_invocation_short_name,
                 path, err.message);
  return ok;
}

void TakeSnapshot() {
  const char* path = std::getenv("TERRALOG_SNAPSHOT");
  if (path == nullptr || *path == '\0') return;
  Picture picture;
  MonitorPicture(picture);
  if (!picture.graphics) {
    std::fprintf(stderr, "%s: no snapshot written to \"%s\": the screen shows text\n",
                 program_invocation_short_name, path);
    return;
  }
  WritePng(path, picture);
}

}  // namespace pc
