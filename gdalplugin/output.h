#pragma once
// Where a map data file being written goes until it is complete: nothing
// appears under the target's name before Commit, and then all of it at once.
// A file name goes through the project's safe writer (fileio/safe_write.h:
// links followed, a folder, device or input refused, a temporary file
// beside the target renamed over it, the old mode kept); a GDAL virtual
// file name (/vsimem/...) is collected in memory and put there at once.
// Failures are reported as GDAL errors naming the target. No signal
// handlers are set up: the plugin lives in its host's process.
#include <cstddef>
#include <memory>
#include <string>

namespace tlg {

class Output {
 public:
  virtual ~Output() = default;  // leaves the target as it was unless committed
  // False when the bytes cannot be written (reported).
  virtual bool Write(const void* data, size_t n) = 0;
  // Puts the file in place of the target; false when it cannot (reported).
  virtual bool Commit() = 0;
};

// Prepares to write `path`; nullptr (reported) when it cannot be written:
// it leads to something other than a regular file, or to a file that this
// process has open for reading.
std::unique_ptr<Output> OpenOutput(const std::string& path);

}  // namespace tlg
