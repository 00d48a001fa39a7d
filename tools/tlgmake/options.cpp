/*
 * Turns the command line into a TlgmakeOptions or throws UsageError. ParseOptions walks the
 * arguments once with `current` as the running input settings, and each input takes a copy of them
 * as they stand, so the order of arguments matters. After the walk, input options that follow the
 * last input are handed back to the inputs that lack them. Only then are combinations checked and
 * the mode settled, because an option that rules out another may come later on the line.
 */
#include "tools/tlgmake/options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tools/tlgmake/errors.h"

// One raw string, so quotes and line breaks print as they stand. Its figures repeat values held in
// code, such as the ranges passed to Number, kAutoTolerance and kAutoPiece, and have to be changed
// together with them.
const char* const kTlgmakeHelp =
    R"(usage: tlgmake -o OUT.tlg [options] INPUT...     make a map data file
       tlgmake --to-text MAP.tlg [-o OUT.txt]      write it as text
       tlgmake --to [FORMAT] OUT MAP.tlg           write it through OGR
       tlgmake --help | --version | --formats

A map data file holds 6-byte records: detail code, latitude and longitude in
whole minutes of arc. A line's first point is its segment header (code 6 to
32767), its other points carry their level of detail (1 to 5).

Inputs, read in the order given: OGR is asked first; what it does not open
is read as multi-segment text.
  any vector data set OGR opens (Shapefile, GeoPackage, GeoJSON, GeoJSONSeq,
                      KML, FlatGeobuf, GMT, DXF, a folder, ...; "-" is
                      standard input): line strings and each ring of
                      polygons, surfaces and TINs, multi forms too,
                      transformed to WGS 84 longitude/latitude; a point is
                      a line of one point (a lone header record); empty
                      geometries and tables without geometry are skipped and
                      counted; an M value 1 to 5 is the level
  multi-segment text  ">" begins a segment ("> 2003" sets its code), "#" a
                      comment; other lines "lon lat [level]" in decimal
                      degrees, blanks, tabs or commas between
A VRT file or a GDAL connection string reads whatever it names; GDAL's
network file systems (/vsicurl/, URLs, ...) stay closed unless --allow-remote.
Positions are rounded to whole minutes, half away from zero; a point at the
place of the one before it in its line is dropped.

Options for the inputs (each applies to the inputs after it; given after the
last input, to every input that none of its kind precedes):
  --code N            header code of each line (default 1000)
  --level N           level of each point, 1 to 5 (default 1)
  --code-field FIELD  attribute giving each feature's header code (an
                      integer, a real of whole numbers or a string of digits)
  --level-field FIELD attribute giving each feature's point level
  --layer NAME        read this layer (repeatable; default all layers)
  --where SQL         only the features that pass this OGR attribute filter
  --sql SQL           read the result of this SQL statement instead of layers
  --spat XMIN YMIN XMAX YMAX  only features meeting this box (in the layer's
                      coordinates)
  --s_srs SRS         the coordinate system of inputs that name none
  --a_srs SRS         the coordinate system taken for the input, whatever it
                      names (EPSG:32633, a WKT or PROJ string, ...)
  --oo NAME=VALUE     an open option for OGR's driver (repeatable)
  The OGR options (--code-field to --oo) are refused on a text input.

Options:
  -o, --output FILE   the file to write (a link's target is replaced; its
                      mode is kept; never an input, never a device or FIFO)
  --levels auto       each point's level from simplifying its line (keeping
                      its topology) at 32, 16, 8 and 4 minutes of arc: level
                      1 survives 32, level 2 survives 16, ..., level 5 the
                      rest; a line's ends are level 1; a line of more than
                      1024 points is simplified in pieces of that many
  --max-level N       leave out points above level N (ends are kept)
  --to-text MAP.tlg   write MAP.tlg as text: "> CODE" and "lon lat" for each
                      header, "lon lat level" for each point
  --to [FORMAT] OUT   write the map data file as OGR's FORMAT (GPKG, "ESRI
                      Shapefile", FlatGeobuf, CSV, ...; left out: guessed
                      from OUT's extension): a line feature per segment,
                      field "code", the levels as M values; a lone header
                      record as a point (see the man page for formats that
                      keep one geometry type to a layer)
  --nln NAME          the layer's name for --to (default OUT's name up to
                      its first dot)
  --lco NAME=VALUE    a layer creation option for --to (repeatable)
  --dsco NAME=VALUE   a data set creation option for --to (repeatable)
  --formats           list the formats --to writes
  --config KEY VALUE  set a GDAL configuration option (repeatable)
  --allow-remote      let GDAL read over the network
  --progress          show progress on standard error; --quiet: never (by
                      default it shows on a terminal after a second)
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
Environment: TERRALOG_MAPS, folders (colon-separated) where a map data file
named bare is looked for, as the programs look for it, before the installed
data; GDAL's and PROJ's settings (such as GDAL_DATA and PROJ_DATA) apply to
OGR's reading and writing.
More: README.md, section tlgmake; man page tlgmake(1).
)";

namespace {

// Being noreturn, it can end a check without a return after it. Messages quote arguments as typed,
// so they go through Shown here, once for every caller.
[[noreturn]] void Usage(const std::string& message) { throw UsageError{Shown(message)}; }

// Reads plain decimal digits and checks them against `lo` and `hi`, both included. A sign, a blank
// or an empty text is refused, and so is anything longer than six characters: "007" gives 7, "+7"
// and "0000007" are errors.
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

double Coordinate(std::string_view opt, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The empty text needs its own test, because strtod then stops at once on the closing null and
  // would look like a full match. strtod also reads "nan" and "inf" and gives an infinity for a
  // number too large; isfinite turns these away.
  if (text.empty() || *end != '\0' || !std::isfinite(v))
    Usage(std::string(opt) + " wants numbers, not \"" + text + "\"");
  return v;
}

std::string KeyValue(std::string_view opt, const std::string& text) {
  const size_t eq = text.find('=');
  // The first '=' ends the name, which may not be empty. The value may be empty or hold more '='
  // signs, so "A=" and "A=B=C" pass, and the text is returned unsplit.
  if (eq == 0 || eq == std::string::npos)
    Usage(std::string(opt) + " wants NAME=VALUE, not \"" + text + "\"");
  return text;
}

// The input options, one bit each, to tell which ones an input was given.
enum InputOption : unsigned {
  kCode = 1u << 0,
  kLevel = 1u << 1,
  kCodeField = 1u << 2,
  kLevelField = 1u << 3,
  kLayer = 1u << 4,
  kWhere = 1u << 5,
  kSql = 1u << 6,
  kSpat = 1u << 7,
  kSourceSrs = 1u << 8,
  kAssignedSrs = 1u << 9,
  kOpenOption = 1u << 10,
};

struct OptionName {
  unsigned bit;
  const char* name;
};
// Both the handing back of trailing options and the refusal of input options with --to-text and
// --to run over this table. A new input option needs a bit, an entry here, a line in Apply and a
// branch in ParseOptions; without the entry it would be skipped by both. When several options are
// at fault, the first in this order is the one named.
constexpr OptionName kInputOptionNames[] = {
    {kCode, "--code"},          {kLevel, "--level"},      {kCodeField, "--code-field"},
    {kLevelField, "--level-field"}, {kLayer, "--layer"},  {kWhere, "--where"},
    {kSql, "--sql"},            {kSpat, "--spat"},        {kSourceSrs, "--s_srs"},
    {kAssignedSrs, "--a_srs"},  {kOpenOption, "--oo"},
};

// Copies the settings of the options `bits` from `from` to `to`.
void Apply(unsigned bits, const OgrSettings& from, OgrSettings& to) {
  if (bits & kCode) to.code = from.code;
  if (bits & kLevel) to.level = from.level;
  if (bits & kCodeField) to.code_field = from.code_field;
  if (bits & kLevelField) to.level_field = from.level_field;
  // Lists are replaced whole, not merged with what `to` held.
  if (bits & kLayer) to.layers = from.layers;
  if (bits & kWhere) to.where = from.where;
  if (bits & kSql) to.sql = from.sql;
  // The flag and the box travel together, as the box means nothing without the flag.
  if (bits & kSpat) {
    to.spat = from.spat;
    for (int i = 0; i < 4; ++i) to.spat_box[i] = from.spat_box[i];
  }
  if (bits & kSourceSrs) to.source_srs = from.source_srs;
  if (bits & kAssignedSrs) to.assigned_srs = from.assigned_srs;
  if (bits & kOpenOption) to.open_options = from.open_options;
}

}  // namespace

// Throws at the first fault met, so of several mistakes only one is reported. Faults within a
// single argument come before faults of combination, which are looked for after the loop.
TlgmakeOptions ParseOptions(const std::vector<std::string>& args) {
  TlgmakeOptions o;
  std::vector<unsigned> given;  // for each positional argument, the input options before it
  OgrSettings current;
  // Bits are only added here, so that each input's entry in `given` covers all input options
  // before it. `after_last`, in contrast, starts again from zero at every input.
  unsigned current_bits = 0;
  bool options_done = false, levels_given = false, to_given = false, to_text_given = false;
  std::vector<std::string> to_values;  // --to's values
  std::string to_text;

  const size_t n = args.size();
  // Gives the value of an option in either spelling. "--code=7" yields "7" and leaves `i` alone;
  // "--code 7" takes the next argument and moves `i` onto it, so that the main loop does not read
  // it again. The next argument is taken even when it starts with '-', and "--nln=" yields an
  // empty value.
  auto value = [&](size_t& i, std::string_view arg, std::string_view opt) -> std::string {
    if (arg.size() > opt.size() && arg[opt.size()] == '=') return std::string(arg.substr(opt.size() + 1));
    if (i + 1 >= n) Usage(std::string(opt) + " needs a value");
    return args[++i];
  };
  // Matches the whole name, alone or followed by '='. "--level" therefore does not match
  // "--levels" or "--level-field", and the branches below do not depend on their order.
  auto is = [](std::string_view arg, std::string_view opt) {
    return arg == opt || (arg.size() > opt.size() && arg.substr(0, opt.size()) == opt &&
                          arg[opt.size()] == '=');
  };
  unsigned after_last = 0;  // input options since the last input
  auto input_option = [&](unsigned bit) {
    current_bits |= bit;
    after_last |= bit;
  };

  for (size_t i = 0; i < n; ++i) {
    const std::string_view arg = args[i];
    // A lone "-" and an empty argument count as inputs, and after "--" everything does. The empty
    // test has to come before the look at arg[0].
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      // Pushed together with the input, so given[k] belongs to o.inputs[k]; the pass over trailing
      // options relies on this pairing.
      given.push_back(current_bits);
      after_last = 0;
      OgrSettings in = current;
      in.name = std::string(arg);
      o.inputs.push_back(in);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      // Returns at once, as --version and --formats do: later arguments are not read and the
      // checks after the loop do not run, so "--help" works without any input or output. A fault
      // before it has already thrown.
      o.mode = TlgmakeOptions::Mode::kHelp;
      return o;
    } else if (arg == "--version") {
      o.mode = TlgmakeOptions::Mode::kVersion;
      return o;
    } else if (arg == "--formats") {
      o.mode = TlgmakeOptions::Mode::kFormats;
      return o;
    } else if (arg == "-o") {
      o.output = value(i, arg, "-o");
    } else if (is(arg, "--output")) {
      o.output = value(i, arg, "--output");
    } else if (is(arg, "--code-field")) {
      current.code_field = value(i, arg, "--code-field");
      input_option(kCodeField);
    } else if (is(arg, "--code")) {
      current.code = Number("--code", value(i, arg, "--code"), 6, 32767);
      input_option(kCode);
    } else if (is(arg, "--level-field")) {
      current.level_field = value(i, arg, "--level-field");
      input_option(kLevelField);
    } else if (is(arg, "--levels")) {
      if (value(i, arg, "--levels") != "auto") Usage("--levels takes only \"auto\"");
      o.levels.auto_levels = true;
      levels_given = true;
    } else if (is(arg, "--level")) {
      current.level = Number("--level", value(i, arg, "--level"), 1, 5);
      input_option(kLevel);
    } else if (is(arg, "--layer")) {
      // Repeated, it adds layers; after an input it starts the list anew.
      if (!(after_last & kLayer)) current.layers.clear();
      // With "--layer a --layer b one.gpkg --layer c two.gpkg" the first input reads a and b, the
      // second only c: an input resets `after_last`, so the next --layer finds its bit unset and
      // empties the list.
      current.layers.push_back(value(i, arg, "--layer"));
      input_option(kLayer);
    } else if (is(arg, "--where")) {
      current.where = value(i, arg, "--where");
      input_option(kWhere);
    } else if (is(arg, "--sql")) {
      current.sql = value(i, arg, "--sql");
      input_option(kSql);
    } else if (arg == "--spat") {
      // The four numbers are separate arguments, with no '=' form, and are taken whatever they
      // start with, so negative coordinates work.
      if (i + 4 >= n) Usage("--spat needs four numbers: XMIN YMIN XMAX YMAX");
      double box[4];
      for (double& v : box) v = Coordinate("--spat", args[++i]);
      // Equal edges are allowed, so a box may shrink to a line or a point.
      if (!(box[0] <= box[2] && box[1] <= box[3]))
        Usage("--spat wants XMIN YMIN XMAX YMAX with XMIN <= XMAX and YMIN <= YMAX");
      current.spat = true;
      for (int k = 0; k < 4; ++k) current.spat_box[k] = box[k];
      input_option(kSpat);
    } else if (is(arg, "--s_srs")) {
      current.source_srs = value(i, arg, "--s_srs");
      input_option(kSourceSrs);
    } else if (is(arg, "--a_srs")) {
      current.assigned_srs = value(i, arg, "--a_srs");
      input_option(kAssignedSrs);
    } else if (is(arg, "--oo")) {
      // The same rule as for --layer: the first --oo after an input drops the options meant for
      // the inputs before it.
      if (!(after_last & kOpenOption)) current.open_options.clear();
      current.open_options.push_back(KeyValue("--oo", value(i, arg, "--oo")));
      input_option(kOpenOption);
    } else if (is(arg, "--max-level")) {
      o.levels.max_level = Number("--max-level", value(i, arg, "--max-level"), 1, 5);
      levels_given = true;
    } else if (is(arg, "--to-text")) {
      to_text = value(i, arg, "--to-text");
      to_text_given = true;
    } else if (is(arg, "--to")) {
      // FORMAT OUT, or OUT alone when its extension names the format: the
      // map data file then follows as an ordinary input.
      to_values.push_back(value(i, arg, "--to"));
      to_given = true;
      // A following argument that looks like an option is left for the loop. Otherwise it is taken
      // as a second value, even if it is really the map data file, as in "--to coast.gpkg
      // coast.tlg"; that is sorted out after the loop, once it is known whether other inputs came.
      if (i + 1 < n && !args[i + 1].empty() && (args[i + 1][0] != '-' || args[i + 1] == "-"))
        to_values.push_back(args[++i]);
    } else if (is(arg, "--nln")) {
      o.layer_name = value(i, arg, "--nln");
    } else if (is(arg, "--lco")) {
      o.layer_options.push_back(KeyValue("--lco", value(i, arg, "--lco")));
    } else if (is(arg, "--dsco")) {
      o.dataset_options.push_back(KeyValue("--dsco", value(i, arg, "--dsco")));
    } else if (arg == "--config") {
      // KEY and VALUE are both taken unread, so either may start with '-'.
      if (i + 2 >= n) Usage("--config needs a KEY and a VALUE");
      o.config.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (arg == "--allow-remote") {
      o.allow_remote = true;
    } else if (arg == "--progress") {
      // --progress and --quiet set the same field, so the later one wins.
      o.progress = 1;
    } else if (arg == "--quiet") {
      o.progress = 0;
    } else if (arg == "--force") {
      o.force = true;
    } else {
      Usage("unknown argument '" + std::string(arg) + "'");
    }
  }

  // Input options after the last input: for every input none of their kind
  // precedes.
  if (!o.inputs.empty() && after_last) {
    // With "a.shp --code 7 b.shp --code 9", `after_last` holds kCode and only b.shp has that bit
    // in `given`: a.shp gets 9 and b.shp keeps 7.
    for (const OptionName& opt : kInputOptionNames) {
      if (!(after_last & opt.bit)) continue;
      bool applied = false;
      for (size_t k = 0; k < o.inputs.size(); ++k) {
        if (given[k] & opt.bit) continue;
        Apply(opt.bit, current, o.inputs[k]);
        applied = true;
      }
      // With "--code 7 a.shp --code 9" the 9 would reach no input, so it is refused rather than
      // silently lost.
      if (!applied)
        Usage(std::string(opt.name) + " after the last input applies to none: each has its own");
    }
  }

  if (o.output == "-") Usage("-o wants a file name, not standard output");
  if (to_text_given && to_given) Usage("--to-text and --to cannot go together");
  // The flag is needed because the values cannot tell: "--max-level 5" leaves max_level at its
  // default.
  if ((to_text_given || to_given) && levels_given)
    Usage("--levels and --max-level apply when making a map data file");
  // Input options count wherever they stand, before or after the map data file.
  const unsigned all_given = [&] {
    unsigned b = current_bits;
    for (unsigned g : given) b |= g;
    return b;
  }();
  if ((to_text_given || to_given) && all_given) {
    for (const OptionName& opt : kInputOptionNames)
      if (all_given & opt.bit)
        Usage(std::string(opt.name) + " applies when making a map data file");
  }
  if (!to_given && (!o.layer_name.empty() || !o.layer_options.empty() || !o.dataset_options.empty()))
    Usage("--nln, --lco and --dsco go with --to");

  // The file comes from the option's own value, so any positional argument is one too many. The
  // return comes before the test for a missing -o, which is optional in this mode.
  if (to_text_given) {
    if (!o.inputs.empty()) Usage("--to-text takes one map data file and no other inputs");
    o.mode = TlgmakeOptions::Mode::kToText;
    o.map = to_text;
    return o;
  }
  if (to_given) {
    if (!o.output.empty()) Usage("--to names its own output; -o does not go with it");
    // A format's name has no '.' or '/'; an output named so is OUT alone,
    // and what follows it the map data file.
    if (to_values.size() == 2 && o.inputs.empty() &&
        to_values[0].find_first_of("./") != std::string::npos) {
      // For "--to coast.gpkg coast.tlg" this makes coast.tlg the input and leaves coast.gpkg as
      // the sole value. With "--to GPKG coast.gpkg coast.tlg" the loop has already found an input,
      // so both values stay as format and output.
      o.inputs.emplace_back();
      o.inputs.back().name = to_values[1];
      to_values.pop_back();
    }
    if (to_values.size() == 2) {
      o.to_format = to_values[0];
      o.to_out = to_values[1];
    } else {
      o.to_out = to_values[0];  // the format from its extension
    }
    // Has to follow the step above, which may have just supplied the one input.
    if (o.inputs.size() != 1) Usage("--to takes one map data file");
    if (o.to_out.empty() || o.to_out == "-") Usage("--to wants an output file name");
    o.mode = TlgmakeOptions::Mode::kToOgr;
    // The file moves from the inputs to `map`, where --to-text puts it as well, so main looks up a
    // bare name in one place for both modes.
    o.map = o.inputs[0].name;
    o.inputs.clear();
    return o;
  }
  // Only the making of a map data file is left here, with `mode` at its default; it needs both an
  // output and at least one input.
  if (o.output.empty()) Usage("no output file (-o FILE)");
  if (o.inputs.empty()) Usage("no input files");
  // Standard input can be read through only once, so a second use would find nothing left.
  // "/vsistdin/" is GDAL's name for the same stream and counts along with "-".
  int stdin_uses = 0;
  for (const OgrSettings& in : o.inputs)
    if ((in.name == "-" || in.name == "/vsistdin/") && ++stdin_uses > 1)
      Usage("standard input (\"-\") given twice");
  return o;
}
