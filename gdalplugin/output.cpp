/*
 * Gives callers an Output that takes a file's bytes in order through Write and puts them in place
 * with Commit. OpenOutput chooses the kind by the path alone: a name beginning with "/vsi" is
 * gathered in memory, and any other goes through fileio to a descriptor. An ordinary path can
 * therefore be refused with null at opening, while a virtual one is first touched in Commit.
 * Failures are reported through CPLError, under the name that Shown makes of the path.
 */
#include "gdalplugin/output.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fileio/safe_write.h"
#include "tools/tlgmake/errors.h"

namespace tlg {
namespace {

void Report(const std::string& shown, const char* what) {
  CPLError(CE_Failure, CPLE_FileIO, "%s: %s", shown.c_str(), what);
}

// The project's safe writer: a temporary file beside the target, put in
// its place whole.
class FileOutput final : public Output {
 public:
  FileOutput(std::unique_ptr<fileio::SafeWriter> writer, std::string shown)
      : writer_(std::move(writer)), shown_(std::move(shown)) {}

  bool Write(const void* data, size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      // write may take less than it is given: if 4096 of 10000 bytes go, the next turn starts 4096
      // further on with 5904 left.
      const ssize_t w = ::write(writer_->fd(), p, n);
      if (w < 0) {
        // A signal came before any byte was taken, so the same piece is tried again.
        if (errno == EINTR) continue;
        Report(shown_, std::strerror(errno));
        return false;
      }
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }

  bool Commit() override {
    if (writer_->Commit()) return true;
    Report(shown_, std::strerror(errno));
    return false;
  }

 private:
  std::unique_ptr<fileio::SafeWriter> writer_;
  std::string shown_;
};

// The whole file in memory, put in place of a GDAL virtual file at once.
class VirtualOutput final : public Output {
 public:
  VirtualOutput(std::string target, std::string shown)
      : target_(std::move(target)), shown_(std::move(shown)) {}

  bool Write(const void* data, size_t n) override {
    bytes_.append(static_cast<const char*>(data), n);
    return true;
  }

  bool Commit() override {
    // In memory a renamed temporary file replaces the target in one step.
    const bool in_memory = target_.rfind("/vsimem/", 0) == 0;
    const std::string name = in_memory ? target_ + ".tlg-partial" : target_;
    VSILFILE* fp = VSIFOpenL(name.c_str(), "wb");
    bool ok = fp != nullptr && VSIFWriteL(bytes_.data(), 1, bytes_.size(), fp) == bytes_.size();
    // Closed even after a short write, and before the rename; buffered bytes may only fail to be
    // written here, so the result counts.
    if (fp != nullptr && VSIFCloseL(fp) != 0) ok = false;
    if (ok && in_memory && VSIRename(name.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) {
      if (in_memory) VSIUnlink(name.c_str());
      Report(shown_, "cannot be written");
    }
    return ok;
  }

 private:
  std::string target_, shown_, bytes_;
};

}  // namespace

std::unique_ptr<Output> OpenOutput(const std::string& path) {
  const std::string shown = Shown(path);
  // Tested before ResolveTarget, because these names exist only inside GDAL and not in the
  // system's file tree.
  if (path.rfind("/vsi", 0) == 0) return std::make_unique<VirtualOutput>(path, shown);
  fileio::WriteTarget target;
  if (!fileio::ResolveTarget(path, fileio::ResolveOptions{}, target)) {
    switch (target.problem) {
      case fileio::Problem::kNotRegular:
        Report(shown, "not a regular file; not overwritten");
        break;
      case fileio::Problem::kIsInput:
        Report(shown, "is also an input; not overwritten");
        break;
      default:
        Report(shown, std::strerror(target.error));
        break;
    }
    return nullptr;
  }
  auto writer = std::make_unique<fileio::SafeWriter>();
  if (!writer->Open(target)) {
    Report(shown, std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<FileOutput>(std::move(writer), shown);
}

}  // namespace tlg
