#pragma once
// The emulated PC that the display driver programs: a 1 MB real-mode
// address space, I/O ports with the two CRT controllers' register files,
// the BIOS video services (interrupt 10h) and the console functions of
// interrupt 21h. One instance for the whole run; Reset() puts it back to
// power-on state for tests.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// ---- memory -------------------------------------------------------------
inline constexpr uint32_t kMemSize = 1u << 20;

// The whole address space; video memory lives where the hardware puts it
// (B000, B800, the Z-100 planes at C000, D000, E000).
uint8_t* Memory();

// Linear address of segment:offset, wrapped at 1 MB as on the 8086.
inline constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return ((static_cast<uint32_t>(seg) << 4) + off) & (kMemSize - 1);
}
inline uint8_t Peek(uint16_t seg, uint16_t off) { return Memory()[Linear(seg, off)]; }
inline void Poke(uint16_t seg, uint16_t off, uint8_t v) { Memory()[Linear(seg, off)] = v; }

// ---- I/O ports ----------------------------------------------------------
// Port numbers used by the adapters.
enum Port : uint16_t {
  kZ100CrtcIndex = 0xDC,  // Z-100 CRT controller index
  kZ100CrtcData = 0xDD,   // Z-100 CRT controller data
  kZ100VideoControl = 0xD8,
  kCrtcIndex = 0x3D0,     // colour graphics adapter CRT controller index
  kCrtcData = 0x3D1,
  kModeControl = 0x3D8,
  kColourSelect = 0x3D9,
  kIdsControl = 0x3DF,    // IDS 440 extended mode register
};

void Out(uint16_t port, uint8_t value);
uint8_t In(uint16_t port);  // what was last written (0 if never)

// Register files of the two CRT controllers (32 registers each).
enum class Crtc { Cga, Z100 };
uint8_t CrtcRegister(Crtc which, int reg);

struct PortWrite {
  uint16_t port;
  uint8_t value;
};
const std::vector<PortWrite>& PortLog();
void ClearPortLog();

// ---- BIOS video services (interrupt 10h) --------------------------------
void BiosSetMode(uint8_t mode);                       // 00h
void BiosSetPage(uint8_t page);                       // 05h
void BiosWriteDot(uint8_t colour, uint8_t page, uint16_t column, uint16_t row);  // 0Ch
uint8_t BiosReadDot(uint8_t page, uint16_t column, uint16_t row);                // 0Dh
uint8_t BiosMode();  // the mode last set (3 at power-on)

// ---- console functions (interrupt 21h) ----------------------------------
// They share C stdio's stdin and stdout with the dialogues, so no byte typed
// ahead is lost between a dialogue and the keyboard.
uint8_t DosReadKey();           // 08h: one byte, no echo
bool DosInputWaiting();         // 0Bh: true if a byte is waiting
void DosWriteString(const char* s);  // 09h: writes up to the '$'

// ---- the display side ---------------------------------------------------
// The driver tells the PC when a device has been started (DrvStart, after
// the device type check) and when the display is about to go back to text
// (DrvClose, before the device's close routine runs), so that the monitor
// can show the picture, take its snapshot and hand the keyboard over.
void EnteringGraphics();
void LeavingGraphics();

// ---- tests --------------------------------------------------------------
void Reset();

}  // namespace pc
