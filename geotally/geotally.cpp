// GEOTALLY: reads a map data file in one pass and writes a report to a
// print file or device: the number of line segments, the records at each
// level of detail, their total and the extremes of latitude and longitude.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "mapdata/map_reader.h"

namespace {

constexpr size_t kNameLength = 14;

// Opens the print file for writing: created, or emptied if it exists. A
// name that leads to the map data file itself is refused before anything
// is emptied, so that nothing read is ever written.
FILE* OpenPrintFile(const std::string& typed, const MapReader& map) {
  std::string name = MapTrimName(typed);
  if (name.find('\0') != std::string::npos) {
    ConFail("cannot open print file", typed, std::strerror(EINVAL));
  }
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ConFail("cannot open print file", typed, std::strerror(errno));
  struct stat ps {}, ms {};
  if (::fstat(fd, &ps) == 0 && ::fstat(map.fd, &ms) == 0 && ps.st_dev == ms.st_dev &&
      ps.st_ino == ms.st_ino) {
    ::close(fd);
    ConFail("cannot open print file", typed, "it is the map data file");
  }
  if (S_ISREG(ps.st_mode) && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    ConFail("cannot open print file", typed, std::strerror(err));
  }
  FILE* f = ::fdopen(fd, "w");
  if (f == nullptr) ConFail("cannot open print file", typed, std::strerror(errno));
  return f;
}

// The console echo of the segment headers, collected and written in large
// pieces; each line takes at most 7 characters.
constexpr size_t kEchoSize = 1 << 16;
char g_echo[kEchoSize + 16];

struct Tally {
  long long lines = 0;        // segment header records (true count)
  long long level[6] = {};    // level[1..5]; headers count at level 5
  long long no_level = 0;     // point records with a detail code of 0 or below
  int16_t min_lat = 5400, max_lat = -5400;
  int16_t min_lon = 10800, max_lon = -10800;
};

void Pass(MapReader& reader, Tally& t) {
  char* const full = g_echo + kEchoSize;
  char* p = g_echo;
  MapRecord rec;
  while (MapNext(reader, rec)) {
    if (IsSegmentHeader(rec)) {
      ++t.lines;
      ++t.level[5];
      p = AppendInt(p, rec.code, 5);
      *p++ = '\n';
      if (p >= full) {
        ConWrite(std::string_view(g_echo, static_cast<size_t>(p - g_echo)));
        p = g_echo;
      }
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
  ConWrite(std::string_view(g_echo, static_cast<size_t>(p - g_echo)));
}

std::string Report(const std::string& name, const Tally& t) {
  std::string r;
  r += "GEOTALLY for  " + name + " :\n";
  r += "Total number of lines and points is :  " + FormatInt(t.lines, 14) + "\n";
  r += "The number of points at each level of detail is :\n";
  long long total = 0;
  for (int level = 1; level <= 5; ++level) {
    r += "      " + FormatInt(level, 14) + "  " +
         FormatFixed(static_cast<double>(t.level[level]), 10, 0) + "\n";
    total += t.level[level];
  }
  r += "  Total =" + FormatFixed(static_cast<double>(total), 10, 0) + "\n";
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

}  // namespace

int main() {
  ConSetProgram("geotally");
  ConPrompt("Enter name of the input file ? > ");
  std::string name = ConReadField(kNameLength, false, "the input file name");
  ConEndLine();

  MapReader reader;
  if (!MapOpen(reader, name)) {
    ConFail("cannot open map data file", name, std::strerror(errno));
  }
  ConPrompt("Enter the name of the print file or device >");
  std::string print_name = ConReadField(kNameLength, false, "the print file name");
  FILE* print = OpenPrintFile(print_name, reader);

  Tally tally;
  Pass(reader, tally);
  ConEndLine();
  if (reader.error != 0) {
    ConFail("cannot read map data file", name, std::strerror(reader.error));
  }

  std::string report = Report(name, tally);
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
