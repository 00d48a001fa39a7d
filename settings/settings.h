// The programs' settings (environment variables) under one rule: unset or
// empty means the default; any other value must be one the setting takes,
// or the program ends with a report naming the setting, the value as
// given (control characters shown as '?') and the values it takes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// `s` safe to print on a terminal: every control character as '?'.
std::string Shown(std::string_view s);

// The value of setting `name`, or nothing when it is unset or empty.
std::optional<std::string_view> Value(const char* name);

// The report for a value `name` does not take, without the program's
// name: NAME="value" is not TAKES
std::string InvalidReport(std::string_view name, std::string_view value, std::string_view takes);

// Writes "<program>: " and InvalidReport to standard error and ends the
// program with status 1 (atexit handlers run, so terminals are restored).
[[noreturn]] void Invalid(std::string_view name, std::string_view value, std::string_view takes);

// The index of `value` among `words` (-1 when it is none of them).
int IndexOf(std::string_view value, std::initializer_list<std::string_view> words);

// The words as a report lists them: "a, b or c".
std::string Listed(std::initializer_list<std::string_view> words);

// A setting that takes one of `words`: the index of its value, 0 (the
// first word, the default) when unset or empty; any other value is
// reported (Invalid).
int Choose(const char* name, std::initializer_list<std::string_view> words);

}  // namespace settings
