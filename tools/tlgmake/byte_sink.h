#pragma once
// Buffered writing to a file descriptor; a failed write throws Failure
// naming the output.
#include <cstddef>
#include <string>
#include <string_view>

class FdWriter {
 public:
  // `name` is how messages call the output ("standard output", a file name).
  FdWriter(int fd, std::string name);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  void Write(std::string_view bytes);
  // Room for `n` bytes (n at most kBuffer) at the end of the buffer; the
  // caller fills them and calls Commit with the number used.
  char* Reserve(size_t n);
  void Commit(size_t used) { have_ += used; }
  void Flush();
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  static constexpr size_t kBuffer = 1 << 18;

 private:
  int fd_;
  std::string name_;
  std::string buf_;
  size_t have_ = 0;
};
