// Core of the emulated PC: memory, ports with the CRT controllers' register
// files, the port log, and which display was last programmed into a mode.
#include "pc/pc.h"

#include <array>
#include <cstring>

#include "pc/internal.h"

namespace pc {
namespace {
// Holds the machine's state in file-level storage that the functions below share. A port write is
// logged first, then may set a CRT register or the shown display, and last lands in the port
// table, where In reads it back. ResetCore clears all of it.
alignas(64) uint8_t g_memory[kMemSize];
std::array<uint8_t, 0x10000> g_ports{};
std::array<uint8_t, 32> g_crtc_cga{};
std::array<uint8_t, 32> g_crtc_z100{};
std::vector<PortWrite> g_log;
Display g_shown = Display::Bios;
}  // namespace

uint8_t* Memory() { return g_memory; }

void Out(uint16_t port, uint8_t value) {
  g_log.push_back({port, value});
  switch (port) {
    case kCrtcData:
      // The register number is the last value written to the index port, cut to five bits: after
      // Out(0x3D0, 33), Out(0x3D1, 80) sets register 1.
      g_crtc_cga[g_ports[kCrtcIndex] & 31] = value;
      break;
    case kZ100CrtcData:
      g_crtc_z100[g_ports[kZ100CrtcIndex] & 31] = value;
      break;
    case kModeControl:
    case kIdsControl:
      g_shown = Display::Cga;
      break;
    case kZ100VideoControl:
      g_shown = Display::Z100;
      break;
    default:
      break;
  }
  g_ports[port] = value;
  // Last, so that a refresh started from here sees this write complete.
  Tick();
}

uint8_t In(uint16_t port) { return g_ports[port]; }

uint8_t CrtcRegister(Crtc which, int reg) {
  return (which == Crtc::Cga ? g_crtc_cga : g_crtc_z100)[static_cast<size_t>(reg & 31)];
}

const std::vector<PortWrite>& PortLog() { return g_log; }
void ClearPortLog() { g_log.clear(); }

Display ShownDisplay() { return g_shown; }
void NoteDisplay(Display d) { g_shown = d; }

void ResetCore() {
  std::memset(g_memory, 0, sizeof g_memory);
  g_ports.fill(0);
  g_crtc_cga.fill(0);
  g_crtc_z100.fill(0);
  g_log.clear();
  g_shown = Display::Bios;
}

}  // namespace pc
