// GEOLIST: lists every record of a map data file on the console, one line
// per record, marks the segment header records and ends with the number of
// points.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "mapdata/map_reader.h"

namespace {

constexpr size_t kNameLength = 14;

const char* const kIntroduction =
    "GEOLIST lists the contents of the selected TLG file as follows :\n"
    "\n"
    "DETAIL-CODE  LATITUDE  LONGITUDE.\n"
    "\n"
    "The header record for line segments and point records are marked\n"
    "  with a trailing  *****.\n"
    "\n"
    "Negative values are West and South coordinates.\n"
    "Coordinates are expressed in integer minutes.\n"
    "\n"
    "Depress CTRL-C to terminate the program.\n"
    "\n";

// Every 16-bit value in its field of 5 (6 characters for -10000 and below),
// so that a record line is three table copies and the separators.
struct Field {
  char text[7];
  unsigned char length;
};
static_assert(sizeof(Field) == 8, "PutField copies a whole Field in one 8-byte move");
Field g_fields[65536];

void MakeFields() {
  for (int v = -32768; v <= 32767; ++v) {
    Field& f = g_fields[static_cast<uint16_t>(v)];
    std::memset(f.text, ' ', sizeof f.text);
    f.length = static_cast<unsigned char>(AppendInt(f.text, v, 5) - f.text);
  }
}

// Copies the field of v to `out` and returns the end of the field. The
// whole Field is copied, 8 bytes; what lies past the text (blanks and the
// length byte) is written over by what follows.
inline char* PutField(char* out, int16_t v) {
  const Field& f = g_fields[static_cast<uint16_t>(v)];
  std::memcpy(out, &f, sizeof f);
  return out + f.length;
}

// The listing is formatted into one large buffer and written in large
// pieces; a record line takes at most 6 + 2 + 6 + 2 + 6 + 6 + 1 characters.
constexpr size_t kBufferSize = 1 << 18;
constexpr size_t kLineRoom = 40;
char g_buffer[kBufferSize + kLineRoom];

void WriteOut(const char* from, const char* to) {
  size_t n = static_cast<size_t>(to - from);
  if (n > 0 && std::fwrite(from, 1, n, stdout) != n) {
    ConWriteFailed("standard output", errno);
  }
}

const ConUsage kUsage = {
    .command = "geolist",
    .purpose = "Lists every record of a TLG map data file and counts its points.",
    .asks = "  the map data file (14 characters at most)\n",
    .example = "world.tlg\\n",
    .draws = false,
};

}  // namespace

int main(int argc, char** argv) {
  ConSetProgram("geolist");
  ConArguments(argc, argv, kUsage);
  ConWrite(kIntroduction);
  ConPrompt("Enter name of the TLG input file > ");
  std::string typed;
  std::string name = ConReadField(kNameLength, true, "the file name", &typed);
  ConEndLine();

  MapReader reader;
  ConOpenMap(reader, name, typed.size() > kNameLength ? kNameLength : 0);
  MakeFields();

  long long points = 0;  // true count, beyond what 16 bits hold
  char* const full = g_buffer + kBufferSize;
  char* p = g_buffer;
  MapRecord rec;
  while (MapNext(reader, rec)) {
    p = PutField(p, rec.code);
    std::memcpy(p, "  ", 2);
    p = PutField(p + 2, rec.lat);
    std::memcpy(p, "  ", 2);
    p = PutField(p + 2, rec.lon);
    if (IsSegmentHeader(rec)) {
      std::memcpy(p, " *****", 6);
      p += 6;
    } else {
      ++points;
    }
    *p++ = '\n';
    if (p >= full) {
      WriteOut(g_buffer, p);
      p = g_buffer;
    }
  }
  WriteOut(g_buffer, p);
  if (reader.error != 0) ConMapReadFailed(reader, reader.error);
  MapClose(reader);

  std::string closing = "\n";
  closing += name;
  closing += "contains ";
  closing += FormatInt(points, 14);
  closing += "points.\n\n";
  ConWrite(closing);
  ConFlush();
  return 0;
}
