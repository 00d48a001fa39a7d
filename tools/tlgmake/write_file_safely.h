#pragma once
// Whole-file output that is never seen half written.
#include <string>
#include <string_view>

// Writes `bytes` to "<path>.tmp.XXXXXX" in the same directory, flushes it to
// disk and renames it over `path`. On failure removes the temporary file,
// leaves `path` as it was and returns false with `error` set.
bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string& error);

// True when `a` and `b` name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
