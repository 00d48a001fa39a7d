#pragma once
// What the parts of the emulated PC share among themselves; not for the
// programs.
#include <cstdint>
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

// Sets out's size and storage for a picture of width x height dots in
// `colours` colours.
void SizePicture(Picture& out, int width, int height, bool graphics, int colours);
inline void PutRgb(uint8_t* p, uint32_t rgb) {
  p[0] = static_cast<uint8_t>(rgb >> 16);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb);
}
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

// ---- console (console.cpp) -------------------------------------------------
void ResetConsole();
// Keyboard hand-over at the start and end of graphics: raw terminal on a
// terminal stdin.
void ConsoleEnterGraphics();
void ConsoleLeaveGraphics();
// Queues one key byte from a window or terminal view.
void QueueKey(uint8_t byte);
// Queues a terminal's bytes as keys, translating its escape sequences.
// `next(timeout_ms)` gives the next byte or -1 when none came in time.
void QueueTerminalKey(int first, int (*next)(int timeout_ms));

// ---- terminal modes (terminal.cpp) -----------------------------------------
// Saves fd's modes and makes it raw (no echo, no line editing, Enter as 13,
// the interrupt key still breaks). `leave` is written to fd before the
// modes are restored (e.g. leaving the alternate screen). Slot 0: stdin,
// slot 1: the terminal view.
bool TermRaw(int slot, int fd, const char* leave);
void TermRestore(int slot);
// Changes what is written to the slot's terminal before its modes are
// restored (a string that lives as long as the program).
void TermSetLeave(int slot, const char* leave);
// Runs `fn` at exit and restores the terminals on exit and on every signal
// whose default action ends the program (then re-raised).
void TermInstallHandlers(void (*at_exit)());
// The break: the terminals restored, the program ended by SIGINT (status
// 130 to a shell) whatever that signal's disposition is. No exit handlers
// run.
[[noreturn]] void TermBreak();
// Ends the program at once with `status` from where exit() may not be
// called again (an exit handler): stdio flushed, the terminals restored.
[[noreturn]] void TermExitNow(int status);
// While the picture covers the controlling terminal (its alternate
// screen), what is written to a standard error that is this terminal is
// held back, and it is written out when the terminal is given back
// (TermReleaseStderr, also at exit and on the signals above), so an error
// report stays readable.
void TermHoldStderr();
void TermReleaseStderr();

// ---- the presenter (presenter.cpp) -----------------------------------------
// Open while the program is in graphics and a window or terminal view was
// chosen and could be opened.
void PresenterOpen();
void PresenterClose();
bool PresenterActive();
// Refreshes the view if a refresh is due (at most 60 a second, and at most
// about 1% of the time) and takes its keys then, or always with `keys`.
void PresenterPump(bool keys);
void PresenterRefresh();  // refreshes now
// The console functions wrote to stdout: a view on the same terminal takes
// the screen back at its next refresh.
void PresenterConsoleWritten();
const char* PresenterName();  // "window", "terminal" or "none"
long long PresenterBusyNs();  // time spent opening, refreshing, closing views
// The window's whole output as last shown, for tests; false without a
// window.
bool WindowReadBack(Picture& out);
// Why the window could not be opened.
const char* WindowFailure();
// The window's pixels (0xRRGGBB, row 0 at the top) for a picture in a
// width x height window: the picture in the largest area of its shape
// (square dots, or 4:3) centred in black; each dot a whole number of
// pixels along each axis, as many as fit, and that image stretched
// linearly to the area.
void ComposeWindowFrame(const Picture& p, int width, int height, Aspect aspect,
                        std::vector<uint32_t>& out);
// The terminal view's key stream fd (-1 if none) for waiting on it.
int PresenterKeyFd();

// ---- snapshots (snapshot.cpp) ----------------------------------------------
// Writes the shown picture to TERRALOG_SNAPSHOT if set and it is graphics.
// False when it could not be written (reported on stderr).
bool TakeSnapshot();

}  // namespace pc
