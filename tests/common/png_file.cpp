/*
 * Reads and writes PNG files as vectors of 0xRRGGBB dots. Both directions pass through packed
 * 8-bit RGB bytes, three per dot with no padding between rows. libpng reports errors by a long
 * jump: OnError stores the message in the string given when the png structure was made, then
 * control lands in the setjmp branch of ReadPng or WritePng, which frees the structures and
 * reports failure.
 */
#include "tests/common/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace testing_support {
namespace {

struct File {
  std::FILE* f;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
};

// Must not return, as libpng cannot go on after an error. The message is copied before the jump.
void OnError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
// An empty handler keeps libpng from printing its warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

PngPicture ReadPng(const std::string& path) {
  PngPicture p;
  File file{std::fopen(path.c_str(), "rb")};
  if (file.f == nullptr) {
    p.error = "cannot open " + path;
    return p;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &p.error, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  // Declared before setjmp, so that a jump back does not skip their destructors.
  std::vector<png_byte> bytes;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    // A fresh result, so that header fields already read do not come back with a failure.
    PngPicture failed;
    failed.error = path + ": " + p.error;
    return failed;
  }
  png_init_io(png, file.f);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  // Depth and colour type are taken before the conversions below, so they describe the file as
  // stored.
  png_get_IHDR(png, info, &width, &height, &p.bit_depth, &p.colour_type, nullptr, nullptr,
               nullptr);
  png_uint_32 px = 0, py = 0;
  int unit = -1;
  if (png_get_pHYs(png, info, &px, &py, &unit) != 0) {
    p.phys_x = px;
    p.phys_y = py;
    p.phys_unit = unit;
  }
  // Expanding turns palette and low-depth grey into 8-bit samples and transparency into alpha,
  // which is then dropped. The update call must follow the conversions, or the row size checked
  // next would still be the stored one.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 3) png_error(png, "not 8-bit RGB after conversion");
  bytes.resize(size_t{width} * height * 3);
  // The pointers lead into bytes, which must not be resized after this. With a width of 4, row 2
  // starts at byte 24.
  for (png_uint_32 y = 0; y < height; ++y) rows.push_back(bytes.data() + size_t{y} * width * 3);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.rgb = RgbDots(bytes);
  p.ok = true;
  return p;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb,
              std::string& error) {
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height)) {
    error = "picture of the wrong size";
    return false;
  }
  File file{std::fopen(path.c_str(), "wb")};
  if (file.f == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  std::vector<png_byte> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[3 * i] = static_cast<png_byte>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<png_byte>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<png_byte>(rgb[i]);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, bytes.data() + size_t(y) * size_t(width) * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only here, so a full disk can first show at the flush.
  if (std::fflush(file.f) != 0 || std::ferror(file.f)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// Bytes 12 34 56 (hex) become 0x123456. One or two bytes left over at the end are ignored.
std::vector<uint32_t> RgbDots(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> dots(bytes.size() / 3);
  for (size_t i = 0; i < dots.size(); ++i)
    dots[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return dots;
}

}  // namespace testing_support
