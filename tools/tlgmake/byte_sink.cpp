/*
 * Gathers output in one buffer and passes it to write when room runs out; bytes still held at the
 * end go out only through a call of Flush.
 */
#include "tools/tlgmake/byte_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/tlgmake/errors.h"

FdWriter::FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  buf_.resize(kBuffer);
}

void FdWriter::Flush() {
  size_t done = 0;
  while (done < have_) {
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    const ssize_t n = ::write(fd_, buf_.data() + done, have_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      have_ = 0;
      throw Failure{name_ + ": " + std::strerror(err)};
    }
    done += static_cast<size_t>(n);
  }
  have_ = 0;
}

char* FdWriter::Reserve(size_t n) {
  if (kBuffer - have_ < n) Flush();
  return buf_.data() + have_;
}

void FdWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (have_ == kBuffer) Flush();
    const size_t n = std::min(bytes.size(), kBuffer - have_);
    std::memcpy(buf_.data() + have_, bytes.data(), n);
    have_ += n;
    bytes.remove_prefix(n);
  }
}
