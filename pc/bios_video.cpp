// BIOS video services (interrupt 10h) of the emulated PC.
//
// The colour graphics adapter's modes (text, 4, 5, 6) keep their screens in
// its memory at B800 (the monochrome text mode 7 at B000), laid out as the
// adapter has them, so the monitor shows them like the directly programmed
// adapter. The enhanced adapter's 16-colour modes keep a private store of
// one byte per dot, two pages.
#include <array>
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

constexpr uint16_t kCgaSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint32_t kCgaBytes = 0x4000;   // 16 KB at B800
constexpr uint32_t kCgaBankOffset = 0x2000;
constexpr int kEgaPages = 2;
// A page is as large as the biggest mode, 640 x 350 = 224000 dots, so page 1 starts at the same
// place in each 16-colour mode; the smaller modes leave the end of a page unused.
constexpr uint32_t kEgaPageDots = 640 * 350;

constexpr BiosModeInfo kModes[] = {
    {.mode = 0x00, .layout = BiosLayout::Text40, .width = 320, .height = 200, .pages = 8},
    {.mode = 0x01, .layout = BiosLayout::Text40, .width = 320, .height = 200, .pages = 8},
    {.mode = 0x02, .layout = BiosLayout::Text80, .width = 640, .height = 200, .pages = 4},
    {.mode = 0x03, .layout = BiosLayout::Text80, .width = 640, .height = 200, .pages = 4},
    {.mode = 0x04, .layout = BiosLayout::Cga4, .width = 320, .height = 200, .pages = 1},
    {.mode = 0x05, .layout = BiosLayout::Cga4, .width = 320, .height = 200, .pages = 1},
    {.mode = 0x06, .layout = BiosLayout::Cga2, .width = 640, .height = 200, .pages = 1},
    {.mode = 0x07, .layout = BiosLayout::Mono80, .width = 640, .height = 200, .pages = 1},
    {.mode = 0x0D, .layout = BiosLayout::Ega16, .width = 320, .height = 200, .pages = kEgaPages},
    {.mode = 0x0E, .layout = BiosLayout::Ega16, .width = 640, .height = 200, .pages = kEgaPages},
    {.mode = 0x10, .layout = BiosLayout::Ega16, .width = 640, .height = 350, .pages = kEgaPages},
};
// An index, not a mode number: it gives mode 03h because entries 0 to 7 of the table are modes 00h
// to 07h in order. An entry inserted before it would change the power-on mode.
constexpr const BiosModeInfo& kPowerOnMode = kModes[3];

// Points into kModes and is never null: BiosSetMode stores an entry only after finding it, so the
// other functions use it unchecked.
const BiosModeInfo* g_mode = &kPowerOnMode;
// The page on show. Drawing and reading take their own page argument, so a hidden page can be
// filled before BiosSetPage shows it.
uint8_t g_page = 0;
std::array<uint8_t, kEgaPages * kEgaPageDots> g_ega{};

const BiosModeInfo* FindMode(uint8_t mode) {
  // Searched rather than indexed, since the mode numbers jump from 07h to 0Dh and from 0Eh to 10h.
  for (const BiosModeInfo& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// Byte offset in B800 of the dot at column x, screen row y (0 = top) and its
// shift in that byte, for `bits` bits per dot.
inline uint32_t CgaOffset(uint16_t x, uint16_t y, int bits) {
  // Even rows lie in the first bank, odd rows 2000h further on, 80 bytes a row in both. With 2
  // bits per dot, x = 5, y = 3 gives 2000h + 1 x 80 + (10 >> 3) = 2000h + 81.
  return (y & 1u) * kCgaBankOffset + (y >> 1) * 80u + (static_cast<uint32_t>(x) * bits >> 3);
}
// The leftmost dot sits in the highest bits: with 2 bits per dot, x = 0 gives shift 6 and x = 5
// gives 8 - 2 - 2 = 4.
inline int CgaShift(uint16_t x, int bits) { return 8 - bits - (x * bits & 7); }

void ClearScreen(const BiosModeInfo& m) {
  uint8_t* mem = Memory();
  switch (m.layout) {
    case BiosLayout::Text40:
    case BiosLayout::Text80:
    case BiosLayout::Mono80: {
      uint8_t* p = mem + Linear(m.layout == BiosLayout::Mono80 ? kMonoSegment : kCgaSegment, 0);
      // Mono text clears its one screen, 80 x 25 cells of 2 bytes; the colour text modes clear the
      // whole 16 KB and so all their pages.
      uint32_t bytes = m.layout == BiosLayout::Mono80 ? 4000 : kCgaBytes;
      for (uint32_t i = 0; i < bytes; i += 2) {
        // A blank cell is a space with attribute 07h, not zeros: text written later without
        // touching the attribute shows in colour 7 on black.
        p[i] = 0x20;
        p[i + 1] = 0x07;
      }
      break;
    }
    case BiosLayout::Cga4:
    case BiosLayout::Cga2:
      std::memset(mem + Linear(kCgaSegment, 0), 0, kCgaBytes);
      break;
    case BiosLayout::Ega16:
      g_ega.fill(0);
      break;
  }
}

}  // namespace

// Bit 7 of the mode asks for the screen to be kept: 84h selects mode 4 without clearing. An
// unknown mode changes nothing, not even the page or the display shown.
void BiosSetMode(uint8_t mode) {
  const BiosModeInfo* m = FindMode(mode & 0x7F);
  if (m == nullptr) return;
  g_mode = m;
  g_page = 0;
  if ((mode & 0x80) == 0) ClearScreen(*m);
  NoteDisplay(Display::Bios);
  Tick();
}

void BiosSetPage(uint8_t page) {
  // A page the mode does not have leaves the shown page as it was.
  if (page < g_mode->pages) g_page = page;
  Tick();
}

uint8_t BiosMode() { return g_mode->mode; }
uint8_t BiosPage() { return g_page; }
const BiosModeInfo& BiosCurrentMode() { return *g_mode; }
// The page is not checked: it must be below kEgaPages.
const uint8_t* BiosEgaPage(uint8_t page) { return g_ega.data() + page * kEgaPageDots; }

BiosDotStore BiosEgaDots(uint8_t page) {
  const BiosModeInfo& m = *g_mode;
  // Outside the 16-colour modes there is no byte-per-dot store to hand out, so the caller gets a
  // null pointer and a size of 0 x 0.
  if (m.layout != BiosLayout::Ega16 || page >= m.pages) return BiosDotStore{nullptr, 0, 0};
  return BiosDotStore{g_ega.data() + page * kEgaPageDots, m.width, m.height};
}

void BiosWriteDot(uint8_t colour, uint8_t page, uint16_t column, uint16_t row) {
  Tick();
  BiosPutDot(colour, page, column, row);
}

// Draws without the Tick that BiosWriteDot adds. Bit 7 of the colour asks for XOR with the dot
// already there, so drawing the same dot twice restores the screen.
void BiosPutDot(uint8_t colour, uint8_t page, uint16_t column, uint16_t row) {
  const BiosModeInfo& m = *g_mode;
  // Dots off the screen are dropped. The test also keeps the index inside g_ega: the last dot of
  // page 1 in mode 10h is 224000 + 349 x 640 + 639 = 447999, the store's last byte.
  if (column >= m.width || row >= m.height || page >= m.pages) return;
  const bool xor_dot = (colour & 0x80) != 0;
  switch (m.layout) {
    case BiosLayout::Ega16: {
      // Rows are packed at the width of the current mode, so column 10 of row 2 is at 650 in mode
      // 0Dh but at 1290 in mode 0Eh.
      uint8_t& d = g_ega[page * kEgaPageDots + static_cast<uint32_t>(row) * m.width + column];
      // The mask removes the XOR flag from the result: 0Ch with colour 8Ah gives 86h, stored as
      // 06h.
      d = xor_dot ? static_cast<uint8_t>((d ^ colour) & 0x0F) : static_cast<uint8_t>(colour & 0x0F);
      return;
    }
    case BiosLayout::Cga4:
    case BiosLayout::Cga2: {
      const int bits = m.layout == BiosLayout::Cga4 ? 2 : 1;
      const uint8_t field = static_cast<uint8_t>((1u << bits) - 1);
      uint8_t& b = Memory()[Linear(kCgaSegment, 0) + CgaOffset(column, row, bits)];
      const int shift = CgaShift(column, bits);
      // Masking the colour to the dot's width keeps the XOR flag and excess bits off the
      // neighbouring dots. Colour 2 at column 5 in mode 4 becomes 20h, and a plain write first
      // clears 30h.
      const uint8_t v = static_cast<uint8_t>((colour & field) << shift);
      b = xor_dot ? static_cast<uint8_t>(b ^ v)
                  : static_cast<uint8_t>((b & ~(field << shift)) | v);
      return;
    }
    default:
      return;  // text modes have no dots
  }
}

uint8_t BiosReadDot(uint8_t page, uint16_t column, uint16_t row) {
  const BiosModeInfo& m = *g_mode;
  // Reads off the screen give 0, the same as a black dot.
  if (column >= m.width || row >= m.height || page >= m.pages) return 0;
  switch (m.layout) {
    case BiosLayout::Ega16:
      return g_ega[page * kEgaPageDots + static_cast<uint32_t>(row) * m.width + column];
    case BiosLayout::Cga4:
    case BiosLayout::Cga2: {
      const int bits = m.layout == BiosLayout::Cga4 ? 2 : 1;
      const uint8_t b = Memory()[Linear(kCgaSegment, 0) + CgaOffset(column, row, bits)];
      return static_cast<uint8_t>((b >> CgaShift(column, bits)) & ((1u << bits) - 1));
    }
    default:
      return 0;
  }
}

void ResetBios() {
  // Restores the mode and page without clearing the text memory or noting a display, unlike
  // BiosSetMode.
  g_mode = &kPowerOnMode;
  g_page = 0;
  g_ega.fill(0);
}

}  // namespace pc

// ---- what the monitor shows of the BIOS modes ------------------------------
namespace pc {
namespace {

// Mode 4: 0 black, 1-3 light cyan, light magenta, white; mode 5 (colour
// burst off): light cyan, light red, white; mode 6: black and white.
constexpr uint8_t kMode4Colours[4] = {0, 11, 13, 15};
constexpr uint8_t kMode5Colours[4] = {0, 11, 12, 15};
constexpr uint8_t kMode6Colours[2] = {0, 15};

// Colours come from fixed tables by mode, not from the adapter's colour select register as in
// RenderCga.
void RenderCgaMode(Picture& out, const BiosModeInfo& m) {
  SizePicture(out, m.width, m.height, true, m.layout == BiosLayout::Cga4 ? 4 : 2);
  const int bits = m.layout == BiosLayout::Cga4 ? 2 : 1;
  const uint8_t* colours = m.layout == BiosLayout::Cga2 ? kMode6Colours
                           : m.mode == 0x05            ? kMode5Colours
                                                       : kMode4Colours;
  const uint8_t* mem = Memory() + Linear(kCgaSegment, 0);
  uint8_t* p = out.rgb.data();
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x, p += 3) {
      const uint8_t b = mem[CgaOffset(static_cast<uint16_t>(x), static_cast<uint16_t>(y), bits)];
      const int v = (b >> CgaShift(static_cast<uint16_t>(x), bits)) & ((1 << bits) - 1);
      PutRgb(p, kRgbi[colours[v]]);
    }
}

void RenderBios(Picture& out) {
  const BiosModeInfo& m = *g_mode;
  switch (m.layout) {
    case BiosLayout::Text40:
      // A 40-column screen takes 2000 bytes and its pages start 2048 apart; an 80-column one takes
      // 4000, with pages 4096 apart. Either way the pages fill the 16 KB.
      RenderText(out, kCgaSegment, static_cast<uint16_t>(g_page * 0x800), 40, false);
      return;
    case BiosLayout::Text80:
      RenderText(out, kCgaSegment, static_cast<uint16_t>(g_page * 0x1000), 80, false);
      return;
    case BiosLayout::Mono80:
      RenderText(out, kMonoSegment, 0, 80, true);
      return;
    case BiosLayout::Cga4:
    case BiosLayout::Cga2:
      RenderCgaMode(out, m);
      return;
    case BiosLayout::Ega16: {
      SizePicture(out, m.width, m.height, true, 16);
      const uint8_t* d = BiosEgaPage(g_page);
      uint8_t* p = out.rgb.data();
      // Rows follow each other without gaps at the mode's width, so the shown page is read as one
      // run of dots.
      const size_t n = static_cast<size_t>(m.width) * m.height;
      for (size_t i = 0; i < n; ++i, p += 3) PutRgb(p, kRgbi[d[i] & 0x0F]);
      return;
    }
  }
}

}  // namespace

const DisplayOps kBiosDisplay = {
    .name = "BIOS video",
    .render = RenderBios,
};

}  // namespace pc
