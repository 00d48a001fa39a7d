// tlgmake: makes map data files from line data (multi-segment text or
// GeoJSON) and writes map data files back out as multi-segment text.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/map_reader.h"
#include "tools/tlgmake/map_builder.h"
#include "tools/tlgmake/read_geojson.h"
#include "tools/tlgmake/read_gmt_text.h"
#include "tools/tlgmake/tlg_to_text.h"
#include "tools/tlgmake/write_file_safely.h"

namespace {

constexpr const char* kHelp =
    R"(usage: tlgmake -o OUT.tlg [--code N] [--level N] INPUT...
       tlgmake --to-text FILE.tlg [-o OUT.txt]
       tlgmake --help

Makes a map data file (6-byte records: detail code, latitude, longitude in
whole minutes of arc) from line data, or writes one back out as text.

Inputs, each read whole and in the order given ("-" is standard input):
  multi-segment text  a line starting with ">" begins a segment, "#" starts a
                      comment, other lines hold "lon lat" in decimal degrees
                      (blanks, tabs or commas between; more columns ignored);
                      points before the first ">" are a segment of their own
  GeoJSON             recognised by its leading "{": FeatureCollection,
                      Feature, GeometryCollection or a bare geometry; each
                      LineString, line of a MultiLineString and ring of a
                      (Multi)Polygon is a segment, each Point one header

Options (--code and --level apply to the inputs that follow them):
  -o, --output FILE   the file to write; written to FILE.tmp.XXXXXX in the
                      same directory, flushed, then renamed over FILE, so it
                      is never seen half written; never one of the inputs
  --code N            detail code of each segment's header record, 6..32767
                      (default 1000; group N/1000: 1 shorelines, 2 rivers,
                      4 borders); a text segment line holding only a whole
                      number from 6 to 32767 ("> 2003") uses that instead
  --level N           detail code of the other points, 1..5 (default 1)
  --to-text FILE.tlg  write FILE.tlg as multi-segment text (to standard output,
                      or to -o's file): "> CODE" per header, "lon lat" in
                      degrees with six decimals; point levels are not kept
  -h, --help          this text

Coordinates are rounded to whole minutes, half away from zero, from their
exact decimal value. Latitudes must lie within -90..90 and longitudes within
-360..360 degrees; longitudes are brought into -180..180 by whole turns
(180 stays 180, -180 stays -180). A point equal, after rounding, to the one
before it in the same segment is dropped; a segment left with one point is
still written as its header record.

Exit status: 0 done, 1 an input is bad or the output cannot be written (the
message names the file and line; nothing is written then), 2 wrong usage.
)";

[[noreturn]] void Usage(const std::string& message) {
  std::fprintf(stderr, "tlgmake: %s\ntry 'tlgmake --help'\n", message.c_str());
  std::exit(2);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "tlgmake: %s\n", message.c_str());
  std::exit(1);
}

int Number(std::string_view opt, std::string_view text, int lo, int hi) {
  long v = 0;
  bool ok = !text.empty() && text.size() <= 6;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
    else v = v * 10 + (c - '0');
  }
  if (!ok || v < lo || v > hi)
    Usage(std::string(opt) + " wants a whole number from " + std::to_string(lo) + " to " +
          std::to_string(hi) + ", not \"" + std::string(text) + "\"");
  return static_cast<int>(v);
}

// The whole content of an input, or a report naming it.
std::string ReadAll(const std::string& name) {
  std::FILE* f = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!f) Fail(name + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) Fail(name + ": is a directory");
  std::string data;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  if (std::ferror(f)) Fail(name + ": " + std::strerror(errno));
  if (f != stdin) std::fclose(f);
  return data;
}

bool LooksLikeJson(std::string_view data) {
  for (char c : data) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

std::string Where(const InputError& e) {
  const std::string file = e.file == "-" ? "standard input" : e.file;
  return e.line > 0 ? file + ":" + std::to_string(e.line) + ": " + e.message
                    : file + ": " + e.message;
}

int ToText(const std::string& tlg, const std::string& out) {
  if (!out.empty() && SameFile(tlg, out)) Fail(out + ": is the input; not overwritten");
  MapReader r;
  if (!MapOpen(r, tlg)) Fail(tlg + ": " + std::strerror(errno));
  std::string text;
  if (!TlgToText(r, text)) Fail(tlg + ": " + std::strerror(r.error));
  MapClose(r);
  struct stat st {};
  if (stat(tlg.c_str(), &st) == 0 && st.st_size % kMapRecordSize != 0)
    std::fprintf(stderr, "tlgmake: %s: warning: last %lld bytes are not a whole record; ignored\n",
                 tlg.c_str(), static_cast<long long>(st.st_size % kMapRecordSize));
  if (out.empty()) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0)
      Fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  std::string error;
  if (!WriteFileSafely(out, text, error)) Fail(out + ": " + error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, to_text;
  std::vector<InputSpec> inputs;
  int code = 1000, level = 1;
  bool options_done = false;

  auto value = [&](int& i, std::string_view arg, std::string_view opt) -> std::string {
    if (arg.size() > opt.size() && arg[opt.size()] == '=') return std::string(arg.substr(opt.size() + 1));
    if (i + 1 >= argc) Usage(std::string(opt) + " needs a value");
    return argv[++i];
  };
  auto is = [](std::string_view arg, std::string_view opt) {
    return arg == opt || (arg.size() > opt.size() && arg.substr(0, opt.size()) == opt &&
                          arg[opt.size()] == '=');
  };

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      inputs.push_back(InputSpec{std::string(arg), code, level});
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (arg == "-o") {
      out = value(i, arg, "-o");
    } else if (is(arg, "--output")) {
      out = value(i, arg, "--output");
    } else if (is(arg, "--code")) {
      code = Number("--code", value(i, arg, "--code"), 6, 32767);
    } else if (is(arg, "--level")) {
      level = Number("--level", value(i, arg, "--level"), 1, 5);
    } else if (is(arg, "--to-text")) {
      to_text = value(i, arg, "--to-text");
    } else {
      Usage("unknown option " + std::string(arg));
    }
  }
  if (out == "-") Usage("-o wants a file name, not standard output");

  if (!to_text.empty()) {
    if (!inputs.empty()) Usage("--to-text takes one map data file and no other inputs");
    return ToText(to_text, out);
  }
  if (out.empty()) Usage("no output file (-o FILE)");
  if (inputs.empty()) Usage("no input files");
  int stdin_uses = 0;
  for (const InputSpec& in : inputs) {
    if (in.name == "-") {
      if (++stdin_uses > 1) Usage("standard input (\"-\") given twice");
    } else if (in.name == out || SameFile(in.name, out)) {
      Fail(out + ": is also an input; not overwritten");
    }
  }

  MapBuilder b;
  try {
    for (const InputSpec& in : inputs) {
      const std::string all = ReadAll(in.name);
      std::string_view data = all;
      if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);  // UTF-8 byte order mark
      if (LooksLikeJson(data)) ReadGeoJson(data, in, b);
      else ReadGmtText(data, in, b);
    }
  } catch (const InputError& e) {
    Fail(Where(e));
  }
  std::string error;
  if (!WriteFileSafely(out, EncodeRecords(b.records), error)) Fail(out + ": " + error);
  return 0;
}
