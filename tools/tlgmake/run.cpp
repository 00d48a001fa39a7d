/*
 * Runs one tlgmake command. RunTlgmake picks the mode: Make turns data sets and text into a map
 * data file, while ToText and ToOgr write one out again. Faults below it travel as a thrown
 * Failure, which it prints before returning 1. With a named output, the three share an order: work
 * out the target, refuse it when it is also an input, read and write, then Commit, so a Failure on
 * the way skips the Commit. Modes that use OGR call StartGdal before anything else.
 */
#include "tools/tlgmake/run.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "tools/tlgmake/progress.h"
#include "tools/tlgmake/read_gmt_text.h"
#include "tools/tlgmake/read_ogr.h"
#include "tools/tlgmake/tlg_to_text.h"
#include "tools/tlgmake/write_ogr.h"

namespace {

// Flushes within the call, so that a full disk or a closed output becomes a Failure and an exit
// status of 1 instead of going unnoticed at exit.
void Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    throw Failure{std::string("standard output: ") + std::strerror(errno)};
}

// Writes records into an output file.
class RecordWriter : public RecordOutput {
 public:
  // Keeps only a reference: the FdWriter must outlive this object.
  explicit RecordWriter(FdWriter& w) : w_(w) {}
  void Put(const MapRecord& r) override {
    // Encodes straight into the writer's buffer: room for one record is reserved first, and Commit
    // then counts the same number of bytes.
    EncodeMapRecord(r, reinterpret_cast<unsigned char*>(w_.Reserve(kMapRecordSize)));
    w_.Commit(kMapRecordSize);
  }

 private:
  FdWriter& w_;
};

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Builds the text of the "skipped" note; one empty geometry and one table give "1 empty geometry
// and 1 table without geometry (NAME)". The result is "" when nothing was skipped, and Make tests
// for that.
std::string Skipped(const OgrCounts& c) {
  std::string s;
  if (c.empty) s = Plural(c.empty, "empty geometry", "empty geometries");
  if (!c.tables.empty()) {
    std::string names;
    for (const std::string& t : c.tables) names += (names.empty() ? "" : ", ") + Shown(t);
    s += (s.empty() ? "" : " and ") +
         Plural(c.tables.size(), "table without geometry", "tables without geometry") + " (" +
         names + ")";
  }
  return s;
}

void StartGdal(const TlgmakeOptions& o) {
  // The options go in before StartOgr, so that they are already set when the drivers are made
  // ready.
  for (const auto& [key, value] : o.config) CPLSetConfigOption(key.c_str(), value.c_str());
  StartOgr(o.allow_remote);
}

// Reads standard input, which OGR did not open, as text: through GDAL's
// /vsistdin/, which kept what OGR's look at it took.
void ReadStdinText(const TextSettings& settings, LineSink& sink) {
  VSILFILE* f = VSIFOpenL("/vsistdin/", "rb");
  if (!f) throw Failure{"standard input: cannot be read again after OGR's look at it"};
  std::unique_ptr<VSILFILE, int (*)(VSILFILE*)> closer(f, VSIFCloseL);
  TextReader reader(settings, sink);
  std::vector<char> buf(1 << 16);
  size_t n;
  uint64_t done = 0;
  while ((n = VSIFReadL(buf.data(), 1, buf.size(), f)) > 0) {
    reader.Feed({buf.data(), n});
    // The total is passed as 0 because the length of standard input is not known beforehand.
    if (Progress* p = Progress::Current()) p->Show("standard input", done += n, 0);
  }
  reader.Finish();
}

// Settings that only OGR honours are refused here, not ignored: a dropped "--where" would quietly
// let in lines the user meant to leave out. Only the first of them is named.
void ReadText(const OgrSettings& in, LineSink& sink) {
  const std::vector<std::string> ogr_only = OgrOnlySettings(in);
  if (!ogr_only.empty())
    throw Failure{InputName(in.name) + ": multi-segment text (OGR opens no data set there); " +
                  ogr_only[0] + " applies only to data sets OGR reads"};
  const TextSettings settings{in.name, in.code, in.level};
  if (in.name == "-") {
    ReadStdinText(settings, sink);
    return;
  }
  std::FILE* f = std::fopen(in.name.c_str(), "rb");
  if (!f) throw Failure{Shown(in.name) + ": " + std::strerror(errno)};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  struct stat st {};
  // The size serves the progress display alone; a FIFO, a device or a failed fstat gives 0.
  const uint64_t size = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  TextReader reader(settings, sink);
  std::vector<char> buf(1 << 16);
  size_t n;
  uint64_t done = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
    reader.Feed({buf.data(), n});
    if (Progress* p = Progress::Current()) p->Show(in.name, done += n, size);
  }
  // fread returns 0 at the end and on an error alike. This test must come before Finish, or input
  // cut short by a read error would be taken as complete.
  if (std::ferror(f)) throw Failure{InputName(in.name) + ": " + std::strerror(errno)};
  reader.Finish();
}

int Make(const TlgmakeOptions& o) {
  StartGdal(o);
  const OutputTarget target = ResolveOutput(o.output);
  InputFiles named;
  // The inputs known by name are compared with the target before the output is opened; what a data
  // set turns out to consist of is compared later, once OGR has opened it.
  for (const OgrSettings& in : o.inputs)
    for (const std::string& f : FilesBehind(in.name == "-" ? "/vsistdin/" : in.name)) named.AddName(f);
  named.CheckNot(target);
  OutputFile file(target);
  RecordWriter records(file.writer());
  LineSink sink(o.levels, records);
  for (const OgrSettings& in : o.inputs) {
    // One sink serves all inputs, so the count before this one shows afterwards whether it added
    // any lines.
    const uint64_t before = sink.lines();
    std::string skipped;
    struct stat st {};
    const bool exists = in.name != "-" && stat(in.name.c_str(), &st) == 0;
    // A FIFO or device is read once, as text: OGR's look would use it up.
    const bool stream = exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    std::string why;
    std::unique_ptr<OgrInput> data = stream ? nullptr : OgrInput::Open(in, &why);
    if (data) {
      // A driver may list more files than the name given, so the target is checked against them
      // too, before any feature is read.
      InputFiles files;
      for (const std::string& name : data->Files())
        for (const std::string& f : FilesBehind(name)) files.AddName(f);
      files.CheckNot(target);
      skipped = Skipped(data->Read(sink));
    } else if (in.name == "-" || stream || (exists && LooksLikeText(in.name))) {
      // Text is the fallback for standard input that OGR did not open, for a FIFO or device, and
      // for a regular file that begins like text.
      ReadText(in, sink);
    } else if (!exists && in.name.rfind("/vsi", 0) != 0 && in.name.find(':') == std::string::npos &&
               why.empty()) {
      // This plain message is for ordinary names. A name that starts with "/vsi" or holds a colon
      // may mean something only to GDAL, so it gets the message below, as does a failure for which
      // OGR gave a reason.
      throw Failure{Shown(in.name) + ": " + std::strerror(errno ? errno : ENOENT)};
    } else {
      throw Failure{Shown(in.name) +
                    ": not line data that tlgmake reads (neither multi-segment text nor a vector " +
                    "data set OGR opens" + (why.empty() ? "" : ": " + Shown(why)) + ")"};
    }
    // One input without lines ends the whole run, even when earlier inputs had some; the output is
    // then not committed.
    if (sink.lines() == before)
      throw Failure{InputName(in.name) + ": no lines in it" +
                    (skipped.empty() ? "" : " (" + skipped + " skipped)") + "; nothing written"};
    if (Progress* p = Progress::Current()) p->Finish();
    if (!skipped.empty())
      std::fprintf(stderr, "tlgmake: %s: note: %s skipped\n", InputName(in.name).c_str(),
                   skipped.c_str());
  }
  file.Commit();
  return 0;
}

// Opens the map data file to write out; `st` gets what it is.
void OpenMap(MapReader& r, const std::string& name, struct stat& st) {
  if (!MapOpen(r, name)) throw Failure{Shown(name) + ": " + std::strerror(errno)};
  // Examines the open descriptor and not the name, so that the identity and size in `st` belong to
  // the file that is read.
  if (fstat(r.fd, &st) != 0) throw Failure{Shown(name) + ": " + std::strerror(errno)};
}

// A regular file is checked whole before anything is written; anything
// else (a pipe) as it is written.
void CheckFirst(MapReader& r, const std::string& name, const struct stat& st, bool force) {
  if (force || !S_ISREG(st.st_mode)) return;
  CheckMapFile(r, name);
  // The check has read to the end; without going back, the pass that writes would find no records.
  if (!Rewind(r)) throw Failure{Shown(name) + ": " + std::strerror(errno)};
}

void WarnFragment(const std::string& name, const struct stat& st) {
  if (S_ISREG(st.st_mode) && st.st_size % kMapRecordSize != 0)
    std::fprintf(stderr, "tlgmake: %s: warning: last %lld bytes are not a whole record; ignored\n",
                 Shown(name).c_str(), static_cast<long long>(st.st_size % kMapRecordSize));
}

int ToText(const TlgmakeOptions& o) {
  MapReader r;
  struct stat st {};
  OpenMap(r, o.map, st);
  if (o.output.empty()) {
    struct stat so {};
    // Device and inode identify a file whatever its name, so a shell redirection that appends to
    // the map data file itself is caught before any text goes out.
    if (fstat(1, &so) == 0 && so.st_dev == st.st_dev && so.st_ino == st.st_ino)
      throw Failure{"standard output is " + Shown(o.map) + ", the map data file; not overwritten"};
    CheckFirst(r, o.map, st, o.force);
    FdWriter w(1, "standard output");
    // Without --force the records are checked again as they are written. For a pipe this is the
    // only check, so text for the records before a bad one may already be out.
    TlgToText(r, o.map, !o.force, w);
    w.Flush();
  } else {
    const OutputTarget target = ResolveOutput(o.output);
    if (IsTarget(target, st)) throw Failure{Shown(o.output) + ": is also an input; not overwritten"};
    CheckFirst(r, o.map, st, o.force);
    OutputFile file(target);
    TlgToText(r, o.map, !o.force, file.writer());
    file.Commit();
  }
  WarnFragment(o.map, st);
  return 0;
}

// The side files of a Shapefile `path` (its .shp) that a new set replaces
// or leaves stale: index, code page, projection and metadata files.
std::vector<std::string> ShapefileSideFiles(const std::string& path) {
  // For "out/a.shp" the list runs "out/a.shx", "out/a.SHX", "out/a.dbf", "out/a.DBF" and so on;
  // whether the files exist is not looked at. A path needs at least one character before ".shp",
  // in either case, or the list is empty.
  std::vector<std::string> out;
  if (path.size() < 5 || strcasecmp(path.c_str() + path.size() - 4, ".shp") != 0) return out;
  const std::string stem = path.substr(0, path.size() - 4);
  for (const char* ext : {"shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "fbn", "fbx", "ain",
                          "aih", "atx", "ixs", "mxs", "qpj", "shp.xml"}) {
    out.push_back(stem + "." + ext);
    std::string upper = ext;
    // Only a to z change, so the point in "shp.xml" stays and gives "SHP.XML".
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    out.push_back(stem + "." + upper);
  }
  return out;
}

int ToOgr(const TlgmakeOptions& o) {
  StartGdal(o);
  OgrOutput output;
  // Needs the drivers that StartGdal made ready, and refuses an unknown format before the map data
  // file or the target is touched.
  output.format = ResolveOgrFormat(o.to_format, o.to_out);
  output.layer_name = o.layer_name;
  output.layer_options = o.layer_options;
  output.dataset_options = o.dataset_options;
  MapReader r;
  struct stat st {};
  OpenMap(r, o.map, st);
  const OutputTarget target = ResolveOutput(o.to_out, true);
  // The files of an old data set beside a file target that the new one may
  // not write again; a folder target is replaced whole.
  std::vector<std::string> stale;
  if (target.exists) {
    std::vector<std::string> old;
    // True only if the old target opens with the driver of the new format; a folder that does not
    // is refused, so unrelated folders are not replaced.
    const bool same_kind = IsOgrDataSet(target.path, output.format, &old);
    if (S_ISDIR(target.st.st_mode) && !same_kind)
      throw Failure{Shown(o.to_out) + ": not a regular file; not overwritten"};
    const size_t slash = target.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.path.substr(0, slash + 1);
    // Takes only files lying directly in the target's folder. For the target "out/a.gpkg", `dir`
    // is "out/": a listed "out/b" is taken, but "out/sub/b" and "else/b" are not.
    for (const std::string& f : old)
      if (!S_ISDIR(target.st.st_mode) && f.rfind(dir, 0) == 0 &&
          f.find('/', dir.size()) == std::string::npos)
        stale.push_back(f);
  }
  // Added even when no old data set could be opened, since side files can be left over without
  // their .shp.
  if (output.format == "ESRI Shapefile")
    for (const std::string& s : ShapefileSideFiles(target.path)) stale.push_back(s);
  if (IsTarget(target, st)) throw Failure{Shown(o.to_out) + ": is also an input; not overwritten"};
  CheckFirst(r, o.map, st, o.force);
  if (S_ISREG(st.st_mode)) {
    // The layer's geometry type depends on this and is fixed before the first feature is written,
    // which costs a full extra pass. A pipe cannot be read twice, so there the flag keeps its
    // default.
    output.lone_headers = HasLoneHeaders(r, o.map);
    if (!Rewind(r)) throw Failure{Shown(o.map) + ": " + std::strerror(errno)};
  }
  InputFiles inputs;
  inputs.Add(st);
  OutputFolder folder(target);
  WriteOgr(r, o.map, !o.force, output, folder, o.to_out);
  OutputFolder::Placement placement;
  // Commit works through this pointer and the lambda's references, so `inputs` and `output` must
  // live until it returns.
  placement.inputs = &inputs;
  placement.stale = stale;
  placement.folder_replaceable = [&](const std::string& path) {
    return IsOgrDataSet(path, output.format, nullptr);
  };
  folder.Commit(placement);
  WarnFragment(o.map, st);
  return 0;
}

}  // namespace

// Judges by the first 4096 bytes at most; if they hold nothing but blanks, the file counts as
// text.
bool LooksLikeText(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) throw Failure{Shown(name) + ": " + std::strerror(errno)};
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
  // A file starting "> 1000" or "-12.5 40" passes, while one starting with "{" or a letter does
  // not.
  return std::string_view("0123456789+-.>#").find(s[first]) != std::string_view::npos;
}

int RunTlgmake(const TlgmakeOptions& o) {
  InstallOutputSignals();
  // Declared outside the try block, so that the handler below can still end the display before it
  // prints the message.
  Progress progress(o.progress);
  try {
    switch (o.mode) {
      case TlgmakeOptions::Mode::kHelp:
        Print(kTlgmakeHelp);
        return 0;
      case TlgmakeOptions::Mode::kVersion:
        Print("tlgmake (terralog) " TERRALOG_VERSION "\n");
        return 0;
      case TlgmakeOptions::Mode::kFormats:
        StartGdal(o);
        Print("The formats tlgmake --to writes (name, description, extensions):\n" +
              WritableOgrFormats());
        return 0;
      case TlgmakeOptions::Mode::kToText:
        return ToText(o);
      case TlgmakeOptions::Mode::kToOgr:
        return ToOgr(o);
      case TlgmakeOptions::Mode::kMake:
        return Make(o);
    }
  } catch (const Failure& f) {
    progress.Finish();
    std::fprintf(stderr, "tlgmake: %s\n", f.message.c_str());
    return 1;
  }
  // Reached only when `mode` holds none of the values handled above.
  return 1;
}
