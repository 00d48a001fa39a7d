#include "tests/boxmap/harness.h"

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace boxmap_test {

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "boxmap-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteMapFile(const std::string& path, const std::vector<MapRecord>& records,
                  const std::vector<unsigned char>& extra) {
  std::vector<unsigned char> bytes(records.size() * kMapRecordSize);
  for (size_t i = 0; i < records.size(); ++i) EncodeMapRecord(records[i], &bytes[i * 6]);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

static std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

RunResult RunProgram(const std::string& program, const std::string& dir,
                     const std::string& input, const std::string& snapshot, bool keep_open,
                     int deadline_seconds) {
  RunResult r;
  std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  std::error_code ec;
  if (!snapshot.empty()) std::filesystem::remove(snapshot, ec);  // no stale picture
  int in_pipe[2];
  if (pipe(in_pipe) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(in_pipe[1]);
    dup2(in_pipe[0], 0);
    close(in_pipe[0]);
    FILE* o = std::fopen(out_path.c_str(), "wb");
    FILE* e = std::fopen(err_path.c_str(), "wb");
    if (o == nullptr || e == nullptr || chdir(dir.c_str()) != 0) _exit(127);
    dup2(fileno(o), 1);
    dup2(fileno(e), 2);
    setenv("TERRALOG_SCREEN", "none", 1);
    if (snapshot.empty()) {
      unsetenv("TERRALOG_SNAPSHOT");
    } else {
      setenv("TERRALOG_SNAPSHOT", snapshot.c_str(), 1);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in_pipe[0]);
  signal(SIGPIPE, SIG_IGN);
  // The inputs are small: far less than a pipe holds.
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
    if (n <= 0) break;  // the program ended without reading it all
    done += static_cast<size_t>(n);
  }
  if (!keep_open) close(in_pipe[1]);

  auto start = std::chrono::steady_clock::now();
  int wstatus = 0;
  bool input_open = keep_open, killed = false;
  for (;;) {
    pid_t w = waitpid(pid, &wstatus, WNOHANG);
    if (w == pid) break;
    auto waited = std::chrono::steady_clock::now() - start;
    if (input_open && waited > std::chrono::seconds(deadline_seconds)) {
      close(in_pipe[1]);  // the end of input stands for RETURN
      input_open = false;
      killed = true;
    }
    if (waited > std::chrono::seconds(deadline_seconds + 30)) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (input_open) close(in_pipe[1]);
  r.exited = !killed && WIFEXITED(wstatus);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  return r;
}

Png ReadPng(const std::string& path) {
  Png p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    p.error = image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    p.error = image.message;
    png_image_free(&image);
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  for (size_t i = 0; i < p.rgb.size(); ++i) {
    p.rgb[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  }
  p.ok = true;
  return p;
}

Screen::Screen(const Png& png, int width, int height) : png_(&png), w_(width), h_(height) {
  if (!png.ok || width <= 0 || height <= 0) return;
  if (png.width % width != 0 || png.height % height != 0) return;
  sx_ = png.width / width;
  sy_ = png.height / height;
  valid_ = true;
  // Colour 0, the background, is the colour that the screen shows most.
  std::vector<std::pair<uint32_t, size_t>> counts;
  for (uint32_t c : png.rgb) {
    bool found = false;
    for (auto& [colour, n] : counts) {
      if (colour == c) {
        ++n;
        found = true;
        break;
      }
    }
    if (!found) counts.push_back({c, 1});
  }
  size_t best = 0;
  for (auto& [colour, n] : counts) {
    if (n > best) best = n, background_ = colour;
  }
}

uint32_t Screen::At(int x, int y) const {
  if (!valid_ || x < 0 || y < 0 || x >= w_ || y >= h_) return background_;
  int px = x * sx_, py = (h_ - 1 - y) * sy_;
  return png_->rgb[static_cast<size_t>(py) * static_cast<size_t>(png_->width) +
                   static_cast<size_t>(px)];
}

}  // namespace boxmap_test
