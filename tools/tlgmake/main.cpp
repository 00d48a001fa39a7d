// tlgmake: makes map data files from line data (multi-segment text or any
// vector data set OGR reads) and writes map data files back out as text or
// through OGR.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/map_reader.h"
#include "tools/tlgmake/byte_sink.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/line_sink.h"
#include "tools/tlgmake/output_file.h"
#include "tools/tlgmake/read_gmt_text.h"
#include "tools/tlgmake/read_ogr.h"
#include "tools/tlgmake/tlg_to_text.h"
#include "tools/tlgmake/write_ogr.h"

namespace {

constexpr const char* kHelp =
    R"(usage: tlgmake -o OUT.tlg [options] INPUT...     make a map data file
       tlgmake --to-text MAP.tlg [-o OUT.txt]      write it as text
       tlgmake --to FORMAT OUT MAP.tlg             write it through OGR
       tlgmake --help | --version

A map data file holds 6-byte records: detail code, latitude and longitude in
whole minutes of arc. A line's first point is its segment header (code 6 to
32767), its other points carry their level of detail (1 to 5).

Inputs, read in the order given:
  multi-segment text  ">" begins a segment ("> 2003" sets its code), "#" a
                      comment; other lines "lon lat [level]" in decimal
                      degrees, blanks, tabs or commas between; "-" is
                      standard input
  any vector data set OGR opens (Shapefile, GeoPackage, GeoJSON, GeoJSONSeq,
                      KML, FlatGeobuf, a folder, ...): line strings and each
                      ring of polygons, multi forms too, transformed to
                      WGS 84 longitude/latitude; points and empty geometries
                      are skipped and counted; an M value 1 to 5 is the level
Positions are rounded to whole minutes, half away from zero; a point equal to
the one before it in its line is dropped.

Options for the inputs that follow them:
  --code N            header code of each line (default 1000)
  --level N           level of each point, 1 to 5 (default 1)
  --code-field FIELD  integer attribute giving each feature's header code
  --level-field FIELD integer attribute giving each feature's point level
  --layer NAME        read this layer (repeatable; default all layers)
  --where SQL         only the features that pass this OGR attribute filter

Options:
  -o, --output FILE   the file to write (a link's target is replaced; its
                      mode is kept; never an input, never a device or FIFO)
  --levels auto       each point's level from simplifying its line (keeping
                      its topology) at 32, 16, 8 and 4 minutes of arc: level
                      1 survives 32, level 2 survives 16, ..., level 5 the
                      rest; a line's ends are level 1
  --max-level N       leave out points above level N (ends are kept)
  --to-text MAP.tlg   write MAP.tlg as text: "> CODE" and "lon lat" for each
                      header, "lon lat level" for each point
  --to FORMAT OUT     write the map data file as OGR's FORMAT (GPKG, "ESRI
                      Shapefile", FlatGeobuf, ...): a line feature per
                      segment, field "code", the levels as M values
  --force             write records that are no map data (a code below 1, a
                      latitude beyond 90 or longitude beyond 180 degrees)
                      instead of refusing the file at the first of them
  -h, --help          this text
  --version           the version

Example: Shapefile to map data file and back, levels kept:
  tlgmake -o coast.tlg --code 1001 --levels auto coast.shp
  tlgmake --to GPKG coast.gpkg coast.tlg
  tlgmake -o again.tlg --code-field code coast.gpkg    # same bytes

Exit status: 0 done, 1 bad input or output (the message names the file and
line, layer or feature; nothing is written), 2 wrong usage.
Environment: no settings of its own; GDAL's and PROJ's (such as GDAL_DATA and
PROJ_DATA) apply to OGR's reading and writing.
More: README.md, section tlgmake; man page tlgmake(1).
)";

[[noreturn]] void Usage(const std::string& message) {
  std::fprintf(stderr, "tlgmake: %s (try --help)\n", Shown(message).c_str());
  std::exit(2);
}

void Print(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tlgmake: standard output: %s\n", std::strerror(errno));
    std::exit(1);
  }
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

// One input and the settings that apply to it.
struct Input {
  OgrSettings settings;  // name, code, level and the OGR settings
};

// Writes records into an output file.
class RecordWriter : public RecordOutput {
 public:
  explicit RecordWriter(FdWriter& w) : w_(w) {}
  void Put(const MapRecord& r) override {
    EncodeMapRecord(r, reinterpret_cast<unsigned char*>(w_.Reserve(kMapRecordSize)));
    w_.Commit(kMapRecordSize);
  }

 private:
  FdWriter& w_;
};

// Whether an input is read as multi-segment text (else through OGR): standard
// input, anything that is not a regular file or folder (a FIFO, a device)
// and a regular file that is empty or whose first character (after a byte
// order mark and blanks) can begin that text: a digit, sign, point, '>' or
// '#'. Every binary format OGR reads begins otherwise.
bool IsText(const std::string& name) {
  if (name == "-") return true;
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT && (name.rfind("/vsi", 0) == 0 || name.find(':') != std::string::npos))
      return false;  // one of OGR's own names
    throw Failure{Shown(name) + ": " + std::strerror(errno)};
  }
  if (S_ISDIR(st.st_mode)) return false;
  if (!S_ISREG(st.st_mode)) return true;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) throw Failure{Shown(name) + ": " + std::strerror(errno)};
  char head[4096];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  std::string_view s(head, n);
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  const size_t first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return true;
  return std::string_view("0123456789+-.>#").find(s[first]) != std::string_view::npos;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Skipped(const OgrCounts& c) {
  std::string s;
  if (c.points) s = Plural(c.points, "point", "points");
  if (c.empty) s += (s.empty() ? "" : " and ") + Plural(c.empty, "empty geometry", "empty geometries");
  return s;
}

int Make(const std::string& out, const std::vector<Input>& inputs, LevelOptions levels) {
  const OutputTarget target = ResolveOutput(out);
  for (const Input& in : inputs) CheckNotInput(target, in.settings.name);
  bool ogr_started = false;
  OutputFile file(target);
  RecordWriter records(file.writer());
  LineSink sink(levels, records);
  for (const Input& in : inputs) {
    const uint64_t before = sink.lines();
    std::string skipped;
    if (IsText(in.settings.name)) {
      TextSettings settings{in.settings.name, in.settings.code, in.settings.level};
      std::FILE* f = in.settings.name == "-" ? stdin : std::fopen(in.settings.name.c_str(), "rb");
      if (!f) throw Failure{Shown(in.settings.name) + ": " + std::strerror(errno)};
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f == stdin ? nullptr : f, std::fclose);
      ReadTextStream(f, settings, sink);
    } else {
      if (!ogr_started) StartOgr();
      ogr_started = true;
      OgrInput data(in.settings);
      for (const std::string& name : data.Files()) CheckNotInput(target, name);
      skipped = Skipped(data.Read(sink));
    }
    if (sink.lines() == before)
      throw Failure{InputName(in.settings.name) + ": no lines in it" +
                    (skipped.empty() ? "" : " (" + skipped + " skipped)") + "; nothing written"};
    if (!skipped.empty())
      std::fprintf(stderr, "tlgmake: %s: note: %s skipped\n", Shown(in.settings.name).c_str(),
                   skipped.c_str());
  }
  file.Commit();
  return 0;
}

// Opens the map data file to write out; `st` gets what it is.
void OpenMap(MapReader& r, const std::string& name, struct stat& st) {
  if (!MapOpen(r, name)) throw Failure{Shown(name) + ": " + std::strerror(errno)};
  if (fstat(r.fd, &st) != 0) throw Failure{Shown(name) + ": " + std::strerror(errno)};
}

// A regular file is checked whole before anything is written; anything
// else (a pipe) as it is written.
void CheckFirst(MapReader& r, const std::string& name, const struct stat& st, bool force) {
  if (force || !S_ISREG(st.st_mode)) return;
  CheckMapFile(r, name);
  if (!Rewind(r)) throw Failure{Shown(name) + ": " + std::strerror(errno)};
}

void WarnFragment(const std::string& name, const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_size % kMapRecordSize != 0)
    std::fprintf(stderr, "tlgmake: %s: warning: last %lld bytes are not a whole record; ignored\n",
                 Shown(name).c_str(), static_cast<long long>(st.st_size % kMapRecordSize));
}

int ToText(const std::string& map, const std::string& out, bool force) {
  MapReader r;
  struct stat st {};
  OpenMap(r, map, st);
  if (out.empty()) {
    struct stat so {};
    if (fstat(1, &so) == 0 && so.st_dev == st.st_dev && so.st_ino == st.st_ino)
      throw Failure{"standard output is " + Shown(map) + ", the map data file; not overwritten"};
    CheckFirst(r, map, st, force);
    FdWriter w(1, "standard output");
    TlgToText(r, map, !force, w);
    w.Flush();
  } else {
    const OutputTarget target = ResolveOutput(out);
    if (IsTarget(target, st)) throw Failure{Shown(out) + ": is also an input; not overwritten"};
    CheckFirst(r, map, st, force);
    OutputFile file(target);
    TlgToText(r, map, !force, file.writer());
    file.Commit();
  }
  WarnFragment(map, st);
  return 0;
}

int ToOgr(const std::string& format, const std::string& out, const std::string& map, bool force) {
  StartOgr();
  CheckOgrFormat(format);
  MapReader r;
  struct stat st {};
  OpenMap(r, map, st);
  const OutputTarget target = ResolveOutput(out);
  if (IsTarget(target, st)) throw Failure{Shown(out) + ": is also an input; not overwritten"};
  CheckFirst(r, map, st, force);
  OutputFolder folder(target);
  WriteOgr(r, map, !force, format, folder, out);
  folder.Commit();
  WarnFragment(map, st);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, to_text, to_format, to_out;
  std::vector<Input> inputs;
  OgrSettings current;
  LevelOptions levels;
  bool force = false, options_done = false, levels_given = false;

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
      Input in{current};
      in.settings.name = std::string(arg);
      inputs.push_back(in);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      Print(kHelp);
      return 0;
    } else if (arg == "--version") {
      Print("tlgmake (terralog) " TERRALOG_VERSION "\n");
      return 0;
    } else if (arg == "-o") {
      out = value(i, arg, "-o");
    } else if (is(arg, "--output")) {
      out = value(i, arg, "--output");
    } else if (is(arg, "--code")) {
      current.code = Number("--code", value(i, arg, "--code"), 6, 32767);
    } else if (is(arg, "--level")) {
      current.level = Number("--level", value(i, arg, "--level"), 1, 5);
    } else if (is(arg, "--code-field")) {
      current.code_field = value(i, arg, "--code-field");
    } else if (is(arg, "--level-field")) {
      current.level_field = value(i, arg, "--level-field");
    } else if (is(arg, "--layer")) {
      current.layers.push_back(value(i, arg, "--layer"));
    } else if (is(arg, "--where")) {
      current.where = value(i, arg, "--where");
    } else if (is(arg, "--levels")) {
      if (value(i, arg, "--levels") != "auto") Usage("--levels takes only \"auto\"");
      levels.auto_levels = true;
      levels_given = true;
    } else if (is(arg, "--max-level")) {
      levels.max_level = Number("--max-level", value(i, arg, "--max-level"), 1, 5);
      levels_given = true;
    } else if (is(arg, "--to-text")) {
      to_text = value(i, arg, "--to-text");
    } else if (is(arg, "--to")) {
      to_format = value(i, arg, "--to");
      if (i + 1 >= argc) Usage("--to needs a format and an output file");
      to_out = argv[++i];
    } else if (arg == "--force") {
      force = true;
    } else {
      std::fprintf(stderr, "tlgmake: unknown argument '%s' (try --help)\n",
                   Shown(arg).c_str());
      return 2;
    }
  }
  if (out == "-") Usage("-o wants a file name, not standard output");
  if (!to_text.empty() && !to_format.empty()) Usage("--to-text and --to cannot go together");
  if ((!to_text.empty() || !to_format.empty()) && levels_given)
    Usage("--levels and --max-level apply when making a map data file");

  InstallOutputSignals();
  try {
    if (!to_text.empty()) {
      if (!inputs.empty()) Usage("--to-text takes one map data file and no other inputs");
      return ToText(to_text, out, force);
    }
    if (!to_format.empty()) {
      if (!out.empty()) Usage("--to names its own output; -o does not go with it");
      if (inputs.size() != 1) Usage("--to takes one map data file");
      if (to_out.empty() || to_out == "-") Usage("--to wants an output file name");
      return ToOgr(to_format, to_out, inputs[0].settings.name, force);
    }
    if (out.empty()) Usage("no output file (-o FILE)");
    if (inputs.empty()) Usage("no input files");
    int stdin_uses = 0;
    for (const Input& in : inputs)
      if (in.settings.name == "-" && ++stdin_uses > 1) Usage("standard input (\"-\") given twice");
    return Make(out, inputs, levels);
  } catch (const Failure& f) {
    std::fprintf(stderr, "tlgmake: %s\n", f.message.c_str());
    return 1;
  }
}
