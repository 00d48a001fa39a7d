// The settings' parsers on random values: a value is shown without any
// control character, the report quotes it so, and a choice is taken
// exactly when it is one of the words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings.h"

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
  return 0;
}
