/*
 * Makes text fit for messages byte by byte; bytes from 0x80 up, as in UTF-8, stay.
 */
#include "tools/tlgmake/errors.h"

std::string Shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  return out;
}

std::string InputName(const std::string& name) {
  return name == "-" ? "standard input" : Shown(name);
}
