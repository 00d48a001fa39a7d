#pragma once
// Multi-segment line text, read as a stream: a line starting with ">" begins
// a segment, "#" starts a comment line, blank lines are skipped, and every
// other line holds "lon lat" in decimal degrees (blanks, tabs or commas
// between), optionally followed by the point's level of detail. Lines end
// with LF, CR LF or a lone CR. Points before the first ">" form a segment of
// their own. A ">" line holding nothing but a whole number from 6 to 32767
// gives that segment its header code; otherwise the input's code is used. A
// third column that is a single digit from 1 to 5 is the point's level;
// otherwise the input's level is used and further columns are ignored.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/tlgmake/line_sink.h"

// Settings that apply to one input.
struct TextSettings {
  std::string name;  // for messages; "-" is standard input
  int code = 1000;   // header code of its lines unless a line names its own
  int level = 1;     // level of its points unless a point names its own
};

// Reads text fed in pieces of any size. Throws Failure naming the input and
// line of the first fault: a NUL byte ("binary data in a text file"), a line
// longer than kMaxLine bytes, a line that is not "lon lat", a coordinate that
// is not a decimal number or out of range (latitudes -90..90, longitudes
// -360..360 degrees, brought into -180..180 by whole turns).
class TextReader {
 public:
  TextReader(const TextSettings& settings, LineSink& sink);
  void Feed(std::string_view bytes);
  // Ends the last line and the last segment.
  void Finish();

  static constexpr size_t kMaxLine = 1 << 16;

 private:
  void Line(std::string_view line);
  [[noreturn]] void Fail(const std::string& message) const;

  TextSettings settings_;
  LineSink& sink_;
  std::string partial_;     // the line in progress
  bool after_cr_ = false;   // the last byte fed was a CR
  bool started_ = false;    // the first bytes (and a byte order mark) are past
  long line_no_ = 0;
};

// Reads the whole stream `f` through a TextReader; a read error throws
// Failure naming the input.
void ReadTextStream(std::FILE* f, const TextSettings& settings, LineSink& sink);
