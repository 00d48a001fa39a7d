// Minimal core of the emulated PC: memory and ports. The BIOS, console and
// monitor live in their own files.
#include "pc/pc.h"

#include <array>
#include <cstring>

namespace pc {
namespace {
alignas(64) uint8_t g_memory[kMemSize];
std::array<uint8_t, 0x10000> g_ports{};
std::array<uint8_t, 32> g_crtc_cga{};
std::array<uint8_t, 32> g_crtc_z100{};
std::vector<PortWrite> g_log;
}  // namespace

uint8_t* Memory() { return g_memory; }

void Out(uint16_t port, uint8_t value) {
  g_log.push_back({port, value});
  switch (port) {
    case kCrtcData:
      g_crtc_cga[g_ports[kCrtcIndex] & 31] = value;
      break;
    case kZ100CrtcData:
      g_crtc_z100[g_ports[kZ100CrtcIndex] & 31] = value;
      break;
    default:
      break;
  }
  g_ports[port] = value;
}

uint8_t In(uint16_t port) { return g_ports[port]; }

uint8_t CrtcRegister(Crtc which, int reg) {
  return (which == Crtc::Cga ? g_crtc_cga : g_crtc_z100)[static_cast<size_t>(reg & 31)];
}

const std::vector<PortWrite>& PortLog() { return g_log; }
void ClearPortLog() { g_log.clear(); }

void ResetCore() {
  std::memset(g_memory, 0, sizeof g_memory);
  g_ports.fill(0);
  g_crtc_cga.fill(0);
  g_crtc_z100.fill(0);
  g_log.clear();
}

}  // namespace pc
