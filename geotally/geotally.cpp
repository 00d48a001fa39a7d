// GEOTALLY: reads a map data file in one pass and writes a report to a
// print file or device: the number of line segments, the records at each
// level of detail, their total and the extremes of latitude and longitude.
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "mapdata/map_reader.h"

namespace {

constexpr size_t kNameLength = 14;

// True when `fd` is the very file (or pipe, or terminal) that standard
// output is.
bool IsStandardOutput(int fd) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Opens the print file for writing: created, or emptied if it exists. A
// name that leads to the map data file itself is refused before anything
// is emptied, so that nothing read is ever written. A name that leads to
// the file standard output is (/dev/stdout, or the console's own file)
// gives nullptr: the report then goes through standard output, after the
// console's lines, instead of over them through a descriptor of its own.
FILE* OpenPrintFile(const std::string& typed, const MapReader& map) {
  std::string name = MapTrimName(typed);
  if (name.find('\0') != std::string::npos) {
    ConFail("cannot open print file", typed, std::strerror(EINVAL));
  }
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ConFail("cannot open print file", typed, std::strerror(errno));
  if (MapIsSameFile(map, fd)) {
    ::close(fd);
    ConFail("cannot open print file", typed, "it is the map data file");
  }
  if (IsStandardOutput(fd)) {
    ::close(fd);
    return nullptr;
  }
  struct stat ps {};
  if (::fstat(fd, &ps) == 0 && S_ISREG(ps.st_mode) && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    ConFail("cannot open print file", typed, std::strerror(err));
  }
  FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) ConFail("cannot open print file", typed, std::strerror(errno));
  return f;
}

// The console echo of the segment headers, collected and written in large
// pieces; each line takes 6 characters.
constexpr size_t kEchoSize = 1 << 16;
char g_echo[kEchoSize + 16];
char* g_echo_end = g_echo;

void FlushEcho() {
  ConWrite(std::string_view(g_echo, static_cast<size_t>(g_echo_end - g_echo)));
  g_echo_end = g_echo;
}

// Echoes a segment header's detail code (6 to 32767: at most 5 digits, no
// sign) right-aligned in 5. Kept out of the scanning loop, which it would
// otherwise crowd out of registers.
[[gnu::noinline]] void EchoHeader(int16_t code) {
  unsigned v = static_cast<uint16_t>(code);
  char* p = g_echo_end;
  std::memcpy(p, "     \n", 6);
  int i = 4;
  do {
    p[i--] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  g_echo_end = p + 6;
  if (g_echo_end >= g_echo + kEchoSize) FlushEcho();
}

struct Tally {
  long long lines = 0;        // segment header records (true count)
  long long level[6] = {};    // level[1..5]; headers count at level 5
  long long no_level = 0;     // point records with a detail code of 0 or below
  int16_t min_lat = 5400, max_lat = -5400;
  int16_t min_lon = 10800, max_lon = -10800;
};

// Adds one record to the tally: a segment header counts as a line and at
// level 5 and is echoed; a point record counts at its level, or at no level
// for a detail code of 0 or below; every record enters the extremes, each
// with a strict comparison.
void TallyRecord(const MapRecord& rec, Tally& t) {
  if (IsSegmentHeader(rec)) {
    ++t.lines;
    ++t.level[5];
    EchoHeader(rec.code);
  } else if (rec.code >= 1) {
    ++t.level[rec.code];
  } else {
    ++t.no_level;
  }
  if (rec.lat < t.min_lat) t.min_lat = rec.lat;
  if (rec.lat > t.max_lat) t.max_lat = rec.lat;
  if (rec.lon < t.min_lon) t.min_lon = rec.lon;
  if (rec.lon > t.max_lon) t.max_lon = rec.lon;
}

// The same for `groups` groups of 8 records from `data`, eight at a time
// (little-endian hosts only: the stored words are loaded as they are).
//
// Eight records are 24 words, loaded as three vectors v0, v1, v2 of 8
// words. Word w = 8j + i (vector j, lane i) is field (2j + i) mod 3 of its
// record (0 code, 1 latitude, 2 longitude), so with M[r] the lanes i where
// i mod 3 = r, field f of all eight records is
//   (v0 & M[f]) | (v1 & M[f + 1]) | (v2 & M[f + 2])   (indices mod 3),
// in an order that counting and extremes do not care about. Counts are
// kept per lane in 16 bits and summed after each run of groups, well before
// a lane can overflow. The loop makes no call (a call would push every
// vector out of the registers): it marks the groups that hold a segment
// header, and these are echoed record by record, in file order, after the
// run.
using Words = int16_t __attribute__((vector_size(16)));
using Lanes = uint16_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

long long SumLanes(Lanes v) {
  long long sum = 0;
  for (int i = 0; i < 8; ++i) sum += v[i];
  return sum;
}

Words Load(const unsigned char* p) {
  Words v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void TallyGroups(const unsigned char* data, size_t groups, Tally& t) {
  constexpr size_t kRun = 4096;
  const Words M0 = {-1, 0, 0, -1, 0, 0, -1, 0};
  const Words M1 = {0, -1, 0, 0, -1, 0, 0, -1};
  const Words M2 = {0, 0, -1, 0, 0, -1, 0, 0};
  Words min_lat = Words{} + t.min_lat, max_lat = Words{} + t.max_lat;
  Words min_lon = Words{} + t.min_lon, max_lon = Words{} + t.max_lon;
  unsigned char has_header[kRun];
  while (groups > 0) {
    size_t run = groups < kRun ? groups : kRun;
    groups -= run;
    const unsigned char* first = data;
    Lanes headers{}, at1{}, at2{}, at3{}, at4{}, at5{};
    for (size_t g = 0; g < run; ++g, data += 8 * kMapRecordSize) {
      Words v0 = Load(data), v1 = Load(data + 16), v2 = Load(data + 32);
      Words code = (v0 & M0) | (v1 & M1) | (v2 & M2);
      Words lat = (v0 & M1) | (v1 & M2) | (v2 & M0);
      Words lon = (v0 & M2) | (v1 & M0) | (v2 & M1);
      Words header = code > 5;
      Halves h = reinterpret_cast<Halves>(header);
      has_header[g] = (h[0] | h[1]) != 0;
      headers -= reinterpret_cast<Lanes>(header);
      at1 -= reinterpret_cast<Lanes>(code == 1);
      at2 -= reinterpret_cast<Lanes>(code == 2);
      at3 -= reinterpret_cast<Lanes>(code == 3);
      at4 -= reinterpret_cast<Lanes>(code == 4);
      at5 -= reinterpret_cast<Lanes>(code == 5);
      min_lat = lat < min_lat ? lat : min_lat;
      max_lat = lat > max_lat ? lat : max_lat;
      min_lon = lon < min_lon ? lon : min_lon;
      max_lon = lon > max_lon ? lon : max_lon;
    }
    for (size_t g = 0; g < run; ++g) {
      if (!has_header[g]) continue;
      for (size_t k = 0; k < 8; ++k) {
        MapRecord rec = DecodeMapRecord(first + (8 * g + k) * kMapRecordSize);
        if (IsSegmentHeader(rec)) EchoHeader(rec.code);
      }
    }
    long long lines = SumLanes(headers);
    long long level[6] = {0, SumLanes(at1), SumLanes(at2), SumLanes(at3), SumLanes(at4),
                          SumLanes(at5)};
    t.lines += lines;
    t.level[5] += lines;
    long long points = 0;
    for (int i = 1; i <= 5; ++i) {
      t.level[i] += level[i];
      points += level[i];
    }
    t.no_level += static_cast<long long>(8 * run) - lines - points;
  }
  for (int i = 0; i < 8; ++i) {
    t.min_lat = min_lat[i] < t.min_lat ? min_lat[i] : t.min_lat;
    t.max_lat = max_lat[i] > t.max_lat ? max_lat[i] : t.max_lat;
    t.min_lon = min_lon[i] < t.min_lon ? min_lon[i] : t.min_lon;
    t.max_lon = max_lon[i] > t.max_lon ? max_lon[i] : t.max_lon;
  }
}

// One pass over the file, a buffer of records at a time.
void Pass(MapReader& reader, Tally& t) {
  const unsigned char* data = nullptr;
  while (size_t n = MapNextRecords(reader, data)) {
    size_t grouped = 0;
    if constexpr (std::endian::native == std::endian::little) {
      grouped = n / 8 * 8;
      TallyGroups(data, n / 8, t);
    }
    for (size_t i = grouped; i < n; ++i) {
      TallyRecord(DecodeMapRecord(data + i * kMapRecordSize), t);
    }
  }
  FlushEcho();
}

std::string Report(const std::string& name, const Tally& t) {
  std::string r;
  r += "GEOTALLY for  " + name + " :\n";
  r += "Total number of lines and points is :  " + FormatInt(t.lines, 14) + "\n";
  r += "The number of points at each level of detail is :\n";
  long long total = 0;
  for (int level = 1; level <= 5; ++level) {
    r += "      " + FormatInt(level, 14) + "  " + FormatCount(t.level[level], 10) + "\n";
    total += t.level[level];
  }
  r += "  Total = " + FormatCount(total, 9) + "\n";
  r += "\n";
  r += "The min and max coordinates in this file are :\n";
  auto extreme = [&r](const char* label, int16_t minutes) {
    auto degrees = static_cast<float>(minutes / 60.0);
    r += label + FormatFixed(degrees, 10, 4) + "   " + FormatInt(minutes, 6) + "\n";
  };
  extreme("      min lat = ", t.min_lat);
  extreme("      max lat = ", t.max_lat);
  extreme("      min lon = ", t.min_lon);
  extreme("      max lon = ", t.max_lon);
  r += "\n\n\n";
  return r;
}

const ConUsage kUsage = {
    .command = "geotally",
    .purpose = "Writes a statistics report of a TLG map data file to a print file.",
    .asks = "  the map data file and the print file or device (14 characters at most\n"
            "  each; a longer print file name is refused)\n",
    .example = "world.tlg\\nreport.txt\\n",
    .draws = false,
};

}  // namespace

int main(int argc, char** argv) {
  ConSetProgram("geotally");
  ConArguments(argc, argv, kUsage);
  ConPrompt("Enter name of the input file ? > ");
  std::string typed;
  std::string name = ConReadField(kNameLength, false, "the input file name", &typed);
  ConEndLine();

  MapReader reader;
  ConOpenMap(reader, name, typed.size() > kNameLength ? kNameLength : 0);
  ConPrompt("Enter the name of the print file or device >");
  std::string print_typed;
  std::string print_name = ConReadField(kNameLength, false, "the print file name", &print_typed);
  // A longer name would be cut onto some other file, which would then be
  // emptied: it is refused before any print file is opened.
  if (print_typed.size() > kNameLength) {
    ConFail("cannot open print file", print_typed,
            "the name is longer than " + std::to_string(kNameLength) + " characters");
  }
  FILE* print = OpenPrintFile(print_name, reader);

  Tally tally;
  Pass(reader, tally);
  ConEndLine();
  if (reader.error != 0) ConMapReadFailed(reader, reader.error);

  std::string report = Report(name, tally);
  if (print == nullptr) {
    ConWrite(report);
    MapClose(reader);
    ConFlush();
    return 0;
  }
  std::string where = "the print file \"" + print_name + "\"";
  if (std::fwrite(report.data(), 1, report.size(), print) != report.size()) {
    ConWriteFailed(where, errno);
  }
  MapClose(reader);
  if (std::fflush(print) != 0 || std::ferror(print)) ConWriteFailed(where, errno);
  if (std::fclose(print) != 0) ConWriteFailed(where, errno);
  ConFlush();
  return 0;
}
