#pragma once
// How tlgmake's parts report a fault: an exception carrying the whole
// message, which already names the file (and line, layer or feature).
#include <string>
#include <string_view>

struct Failure {
  std::string message;
};

// `s` with every control character shown as '?', so that a message quoting
// bad input or an odd file name cannot upset the terminal.
std::string Shown(std::string_view s);

// The name of an input or output for messages: "-" is standard input.
std::string InputName(const std::string& name);
