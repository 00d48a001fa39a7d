// BIOS video services (interrupt 10h) of the emulated PC.
// First cut: a dot store per mode; the monitor shows it.
#include <array>
#include <cstring>

#include "pc/pc.h"

namespace pc {
namespace {
uint8_t g_mode = 3;
uint8_t g_page = 0;
std::array<uint8_t, 640 * 480> g_dots{};  // one byte per dot, row 0 at the top
}  // namespace

void BiosSetMode(uint8_t mode) {
  g_mode = mode & 0x7F;
  g_page = 0;
  g_dots.fill(0);
}
void BiosSetPage(uint8_t page) { g_page = page; }
uint8_t BiosMode() { return g_mode; }

void BiosWriteDot(uint8_t colour, uint8_t /*page*/, uint16_t column, uint16_t row) {
  if (column >= 640 || row >= 480) return;
  uint8_t& d = g_dots[static_cast<size_t>(row) * 640 + column];
  d = (colour & 0x80) ? static_cast<uint8_t>(d ^ (colour & 0x7F)) : colour;
}

uint8_t BiosReadDot(uint8_t /*page*/, uint16_t column, uint16_t row) {
  if (column >= 640 || row >= 480) return 0;
  return g_dots[static_cast<size_t>(row) * 640 + column];
}

void ResetBios() {
  g_mode = 3;
  g_page = 0;
  g_dots.fill(0);
}
}  // namespace pc
