// The settings' parsers on random values: a value is shown without any
// control character, the report quotes it so, a choice is taken exactly
// when it is one of the words, TERRALOG_TERMINAL's parse is one of its
// forms, and TERRALOG_THREADS's is a count in range or refused.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mapdata/map_pass.h"
#include "mapdata/map_reader.h"
#include "settings/settings.h"
#include "view/terminal_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const std::string shown = settings::Shown(value);
  if (shown.size() != value.size()) std::abort();
  for (const char c : shown)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) std::abort();
  const std::string report = settings::InvalidReport("TERRALOG_SCREEN", value, "auto or none");
  if (report.find(shown) == std::string::npos) std::abort();
  const int i = settings::IndexOf(value, {"auto", "window", "terminal", "none"});
  const bool known = value == "auto" || value == "window" || value == "terminal" || value == "none";
  if ((i >= 0) != known) std::abort();

  const std::string text(value);
  if (const auto c = view::ParseTerminalChoice(value)) {
    if (c->automatic != (value == "auto")) std::abort();
    if (!c->symbols.empty() && "symbols:" + c->symbols != value) std::abort();
  }
  static MapReader reader;  // no file: the setting alone decides
  const int threads = MapPassThreads(reader, text.c_str());
  if (threads < 0 || threads > kMapPassMaxThreads) std::abort();
  if (value.empty() && threads != 1) std::abort();
  return 0;
}
