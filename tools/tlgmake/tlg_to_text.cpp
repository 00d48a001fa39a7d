#include "tools/tlgmake/tlg_to_text.h"

#include "tools/tlgmake/degrees.h"

bool TlgToText(MapReader& r, std::string& out) {
  MapRecord rec{};
  bool first = true;
  while (MapNext(r, rec)) {
    if (IsSegmentHeader(rec)) {
      out += "> ";
      out += std::to_string(rec.code);
      out += '\n';
    } else if (first) {
      out += ">\n";
    }
    first = false;
    out += MinutesToDegreesText(rec.lon);
    out += ' ';
    out += MinutesToDegreesText(rec.lat);
    out += '\n';
  }
  return r.error == 0;
}
