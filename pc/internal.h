#pragma once
// What the parts of the emulated PC share among themselves; not for the
// programs.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

// ---- core (pc.cpp) --------------------------------------------------------
void ResetCore();
void NoteDisplay(Display d);  // the display just programmed into a mode

// ---- BIOS (bios_video.cpp) --------------------------------------------------
// How a BIOS mode lays out its screen.
enum class BiosLayout : uint8_t { Text40, Text80, Mono80, Cga4, Cga2, Ega16 };
struct BiosModeInfo {
  uint8_t mode;
  BiosLayout layout;
  uint16_t width, height;  // dots; text modes: 8 x 8 dots per cell
  uint8_t pages;
};
const BiosModeInfo& BiosCurrentMode();
// The enhanced adapter's store of one page: one byte per dot, row 0 at the
// top, width x height of the current mode.
const uint8_t* BiosEgaPage(uint8_t page);
void ResetBios();

// ---- monitor (monitor.cpp, cga.cpp, z100.cpp, ids440.cpp) -----------------
// A display as its monitor shows it.
struct DisplayOps {
  const char* name;
  void (*render)(Picture& out);
};
extern const DisplayOps kBiosDisplay;
extern const DisplayOps kCgaDisplay;  // with the IDS 440's 400-line mode
extern const DisplayOps kZ100Display;
void RenderIds440(Picture& out);  // the IDS 440's 400-line mode

// 25 rows of `columns` character cells from `seg`:0, 8 x 8 dots each: blank
// cells (0, 20h, FFh) in the background, others as a block of the
// foreground. `mono`: attributes of the monochrome display.
void RenderText(Picture& out, uint16_t seg, uint16_t offset, int columns, bool mono);
// The colour graphics adapter's mode control register (3D8h) bits.
inline constexpr uint8_t kMode80Columns = 0x01;
inline constexpr uint8_t kModeGraphics = 0x02;
inline constexpr uint8_t kModeColourBurstOff = 0x04;  // black and white
inline constexpr uint8_t kModeVideoEnable = 0x08;
inline constexpr uint8_t kMode640Dots = 0x10;
// Its colour select register (3D9h): the colour of value 0 (of value 1 in
// 640-dot graphics), the intensity and the palette of values 1-3.
inline constexpr uint8_t kSelectColour = 0x0F;
inline constexpr uint8_t kSelectIntense = 0x10;
inline constexpr uint8_t kSelectPalette1 = 0x20;
// The IDS 440's mode switch (3DFh) value for its 400-line mode.
inline constexpr uint8_t kIds400Lines = 0x16;
// The colour graphics adapter's 4-colour palette as RGBI numbers for the
// values 0-3, from the mode control and colour select registers.
void CgaPalette4(uint8_t mode_control, uint8_t colour_select, uint32_t rgb[4]);

// ---- console (dos_console.cpp) ----------------------------------------------
void ResetConsole();

}  // namespace pc
