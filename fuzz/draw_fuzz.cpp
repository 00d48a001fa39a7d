// A whole ORBVIEW or BOXMAP run, in the build this file is compiled into
// (coprocessor or software floating point), from accepted answers made of
// the fuzzer's first bytes and a map data file made of the rest. Nothing
// may crash, hang or trip a sanitizer, and every run must end normally:
// the answers are in range and the map is readable, whatever its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "fuzz/fuzz_support.h"
#include "pc/pc.h"

#if TERRALOG_FUZZ_BOXMAP
#include "boxmap/boxmap.h"
#else
#include "orbview/orbview.h"
#endif

namespace {

// A value in [lo, hi] with three decimals, written as a person types it.
std::string Answer(fuzz::Bytes& b, double lo, double hi) {
  const double f = b.Take(2) / 65535.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", lo + f * (hi - lo));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::DrawQuietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes b{data, size};
  const uint32_t flags = b.Take(1);
  std::string answers = std::to_string(1 + flags % 5) + "\n";
#if TERRALOG_FUZZ_BOXMAP
  answers += "m.tlg\n";
  if (flags & 0x80) {
    answers += "90\n-90\n180\n-180\n";  // the whole world, drawn unclipped
  } else {
    // Any box, also reversed or flat ones and limits beyond the poles.
    answers += Answer(b, -100, 100) + "\n" + Answer(b, -100, 100) + "\n";
    answers += Answer(b, -200, 200) + "\n" + Answer(b, -200, 200) + "\n";
  }
#else
  answers += Answer(b, -90, 90) + "\n" + Answer(b, -180, 180) + "\n";
  answers += Answer(b, 1, 30000) + "\nm.tlg\n";
#endif
  // A few keys for the line editor, then the end of input gives RETURN.
  const uint32_t keys = b.Take(1) % 8;
  for (uint32_t i = 0; i < keys; ++i) answers += static_cast<char>(32 + b.Take(1) % 95);
  fuzz::WriteFile("m.tlg", b.data, b.size);
  fuzz::SetStdin(answers);

  pc::Reset();
  char name[] = "fuzz";
  char* argv[] = {name, nullptr};
  int status = 0;
  try {
#if TERRALOG_FUZZ_BOXMAP
    BoxmapReset();
    status = BoxmapMain(1, argv);
#else
    OrbReset();
    status = OrbviewMain(1, argv);
#endif
  } catch (const ConsoleExit& e) {
    status = e.status;
  }
  if (status != 0) {
    std::fprintf(stderr, "draw_fuzz: the run ended with status %d\n", status);
    std::abort();
  }
  return 0;
}
