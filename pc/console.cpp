// Console functions of interrupt 21h over C stdio's stdin and stdout.
#include <cstdio>

#include "pc/pc.h"

namespace pc {

uint8_t DosReadKey() {
  std::fflush(stdout);
  int c = std::getchar();
  if (c == EOF) return 13;  // end of input stands for RETURN
  return static_cast<uint8_t>(c);
}

bool DosInputWaiting() { return true; }

void DosWriteString(const char* s) {
  for (; *s != '$'; ++s) std::putchar(*s);
}

}  // namespace pc
