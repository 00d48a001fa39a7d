#pragma once
// The emulated PC that the display driver programs: a 1 MB real-mode
// address space, I/O ports with the two CRT controllers' register files,
// the BIOS video services (interrupt 10h) and the console functions of
// interrupt 21h, and the monitor that turns all of it into a picture. One
// instance for the whole run; Reset() puts it back to power-on state for
// tests.
// What the machine is shown in, and typed on, is the host's: see the host
// below and view/view.h.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace terminput {
struct Event;
class Parser;
}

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

// Writes a port; the CRT controller data ports write the register their
// index port names. Logged.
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
// Modes: 0, 1 (40 x 25 text), 2, 3 (80 x 25 text) at B800, 7 (80 x 25
// monochrome text) at B000; 4, 5 (320 x 200, 4 colours) and 6 (640 x 200,
// 2 colours) in the colour graphics adapter's memory at B800; 0Dh
// (320 x 200), 0Eh (640 x 200) and 10h (640 x 350), 16 colours, two pages
// each, in the enhanced adapter's own store. A mode number this BIOS lacks
// is ignored. The BIOS keeps its own registers: it writes no ports.

// 00h: sets the mode (bit 7 set: video memory kept) and clears the screen,
// selects page 0.
void BiosSetMode(uint8_t mode);
// 05h: selects the displayed page; a page the mode lacks is ignored.
void BiosSetPage(uint8_t page);
// 0Ch: writes a dot; colour bit 7 set: combined by exclusive or. Dots off
// the screen, on a page the mode lacks or in a text mode are ignored.
void BiosWriteDot(uint8_t colour, uint8_t page, uint16_t column, uint16_t row);
// The same without the clock hook (Tick below), for the threads that write
// dots beside the drawing thread: the hook is the drawing thread's alone.
void BiosPutDot(uint8_t colour, uint8_t page, uint16_t column, uint16_t row);
// 0Dh: the dot's colour; 0 off the screen.
uint8_t BiosReadDot(uint8_t page, uint16_t column, uint16_t row);
// Page `page` of the current mode's 16-colour store (modes 0Dh, 0Eh, 10h):
// one byte per dot, row 0 at the top, `width` bytes a row, `height` rows.
// Writing colour c & 0Fh there, or (byte ^ c) & 0Fh for a colour with bit 7
// set, is what 0Ch does for a dot on the screen, minus the checks, for a
// writer of many dots. Null memory in any other mode or for a page the mode
// lacks. Valid until the next mode set or Reset.
struct BiosDotStore {
  uint8_t* dots;
  uint16_t width, height;
};
BiosDotStore BiosEgaDots(uint8_t page);
uint8_t BiosMode();  // the mode last set (3 at power-on)
uint8_t BiosPage();  // the page last selected

// ---- console functions (interrupt 21h) ----------------------------------
// They share C stdio's stdin and stdout with the dialogues, so no byte typed
// ahead is lost between a dialogue and the keyboard. A line end (10) reads
// as RETURN (13); from a terminal, Backspace (127) reads as 8 and cursor
// and function keys as 0 followed by their second code. At the end of
// standard input the keyboard gives RETURN and reports a key waiting, unless
// a window or terminal view is open: then the user's keys are awaited.
uint8_t DosReadKey();                // 08h: one byte, no echo, waits
bool DosInputWaiting();              // 0Bh: true if a byte is waiting; after 64 empty
                                     // answers in a row it waits up to 1 ms, so a
                                     // polling loop does not use a whole core
void DosWriteString(const char* s);  // 09h: writes up to the '$' to stdout

// Keys from the host: one key byte from a window or terminal view; a key
// or answer parsed from a terminal's bytes (terminput/terminput.h): a key
// is queued, an answer goes to the answer sink (the terminal view, which
// learns from answers whenever they come), else it is dropped. Never an
// answer as keys.
void QueueKey(uint8_t byte);
void QueueTerminalEvent(const terminput::Event& e);
void SetTerminalAnswerSink(void (*sink)(const terminput::Event&));
// A raw terminal stdin goes on from `parser`'s state (the host read the
// same terminal up to there).
void ContinueTerminalInput(const terminput::Parser& parser);
// Standard input is a terminal the host has made raw: its bytes are read as
// a terminal's keys (Backspace, escape sequences).
void SetStdinRaw(bool raw);

// ---- the monitor --------------------------------------------------------
// RGBI colours 0-15 as 0xRRGGBB.
inline constexpr uint32_t kRgbi[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The display whose picture the monitor shows: the one last programmed into
// a mode (a BIOS mode set; a write to 3D8h or 3DFh; a write to D8h).
enum class Display { Bios, Cga, Z100 };
Display ShownDisplay();

struct Picture {
  int width = 0, height = 0;
  bool graphics = false;     // false: a text screen, shown roughly
  int colours = 0;           // how many colours the display's mode shows
  std::vector<uint8_t> rgb;  // width x height x 3 bytes, row 0 = top line
};

// Fills `out` (reusing its storage) with what the screen shows now.
void MonitorPicture(Picture& out);

// Sets out's size and storage for a picture of width x height dots in
// `colours` colours.
void SizePicture(Picture& out, int width, int height, bool graphics, int colours);
inline void PutRgb(uint8_t* p, uint32_t rgb) {
  p[0] = static_cast<uint8_t>(rgb >> 16);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb);
}

// Shape of one dot of a width x height picture on the 4:3 screen, as
// dots per unit along x and y (the PNG pHYs values), in lowest terms:
// 320 x 200 gives 6 : 5 (a dot is 5 wide and 6 high).
struct DotDensity {
  uint32_t x, y;
};
DotDensity DotShape(int width, int height);

// ---- the display side ---------------------------------------------------
// The driver tells the PC when a device has been started (DrvStart, after
// the device type check) and when the display is about to go back to text
// (DrvClose, before the device's close routine runs), so that the host
// can show the picture, take its snapshot and hand the keyboard over.
// Both may be called more than once.
void EnteringGraphics();
void LeavingGraphics();
bool InGraphics();

// The host: what shows the picture and hands the keyboard over while the
// PC is in graphics. The views install theirs (view::Install); without a
// host nothing is shown, no snapshot is taken and keys come from stdin.
struct HostOps {
  void (*entering_graphics)();
  void (*leaving_graphics)();
  void (*reset)();             // back to text at once, nothing kept
  void (*pump)(bool keys);     // refresh if due (and take keys), or always take keys
  bool (*view_open)();         // a view is open and gives keys
  int (*key_fd)();             // a view's key stream fd to wait on, or -1
  void (*console_written)();   // the console functions wrote to stdout
};
void SetHost(const HostOps* host);
const HostOps* Host();  // nullptr without one

// Cheap hook for the shown picture to follow the drawing: every few
// thousand calls it has the host look at the clock, to refresh its view at
// most 60 times a second. The BIOS and port calls run it; drawing
// that only writes video memory may call it once per line or dot.
namespace detail {
// Written on every drawing call: a cache line of its own, so that threads
// reading the PC's other state (the dot writers beside the drawing thread)
// do not share it.
struct alignas(64) TickCountdown {
  uint32_t left;
};
extern TickCountdown tick_countdown;
void TickSlow();
}  // namespace detail
inline void Tick() {
  if (--detail::tick_countdown.left == 0) detail::TickSlow();
}

// ---- tests --------------------------------------------------------------
// Power-on state: memory, ports, BIOS, keyboard; leaves graphics without a
// snapshot and gives the terminal back.
void Reset();

}  // namespace pc
