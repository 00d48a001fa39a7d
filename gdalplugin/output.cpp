#include "gdalplugin/output.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fileio/input_files.h"
#include "tools/tlgmake/errors.h"

namespace tlg {
namespace {

void Report(const std::string& shown, const char* what) {
  CPLError(CE_Failure, CPLE_FileIO, "%s: %s", shown.c_str(), what);
}

// A temporary file beside the target, renamed over it.
class FileOutput final : public Output {
 public:
  FileOutput(std::string target, std::string temp, int fd, std::string shown)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd), shown_(std::move(shown)) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
  }

  bool Write(const void* data, size_t n) override {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0) {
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
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
      Report(shown_, std::strerror(errno));
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  std::string target_, temp_;
  int fd_;
  std::string shown_;
  bool committed_ = false;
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

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<Output> OpenOutput(const std::string& path) {
  const std::string shown = Shown(path);
  if (path.rfind("/vsi", 0) == 0) return std::make_unique<VirtualOutput>(path, shown);
  // The file a name leads to is replaced, not a link on the way.
  std::string target = path;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      Report(shown, "not a regular file; not overwritten");
      return nullptr;
    }
    if (fileio::IsInputFile(st.st_dev, st.st_ino)) {
      Report(shown, "is also an input; not overwritten");
      return nullptr;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      Report(shown, std::strerror(errno));
      return nullptr;
    }
    target = real;
    std::free(real);
  } else if (errno != ENOENT) {
    Report(shown, std::strerror(errno));
    return nullptr;
  }
  static std::atomic<unsigned> serial{0};
  const std::string stem = Folder(target) + "/." +
                           target.substr(target.rfind('/') == std::string::npos
                                             ? 0
                                             : target.rfind('/') + 1) +
                           ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = stem + std::to_string(serial++);
    // A new file gets the mode the umask leaves; a replaced one keeps its own.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Report(shown, std::strerror(errno));
      return nullptr;
    }
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
      Report(shown, std::strerror(errno));
      ::close(fd);
      ::unlink(temp.c_str());
      return nullptr;
    }
    return std::make_unique<FileOutput>(target, temp, fd, shown);
  }
  Report(shown, "no temporary file can be made beside it");
  return nullptr;
}

}  // namespace tlg
