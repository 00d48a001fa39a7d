/*
 * Decides how many threads a pass gets and starts, wakes and ends them. A pass offers its jobs to
 * the kept threads through RunOnKeptThread and makes threads of its own when that returns false.
 * Stop ends a pass by flag, notifications and a byte in a pipe, then waits for both kinds of
 * thread. The running pass is recorded under g_active_m, so that the exit handler can stop it
 * before ending the kept threads.
 */
#include "mapdata/map_pass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

int MapPassThreads(const MapReader& r, const char* setting) {
  if (setting != nullptr && *setting != '\0') {  // empty: the default
    int n = 0;
    const char* end = setting + std::strlen(setting);
    const auto [p, ec] = std::from_chars(setting, end, n);
    // The whole text must be the number: "8" gives 8, while "8x", " 8" and "65" give 0.
    if (ec != std::errc() || p != end || n < 1 || n > kMapPassMaxThreads) return 0;
    return n;
  }
  struct stat st {};
  const bool large = r.in_memory ? r.have >= static_cast<size_t>(kMapPassThreadBytes)
                                 : r.fd >= 0 && ::fstat(r.fd, &st) == 0 && S_ISREG(st.st_mode) &&
                                       st.st_size >= kMapPassThreadBytes;
  if (!large) return 1;
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; that also means one thread.
  if (cores <= 1) return 1;
  return cores > static_cast<unsigned>(kMapPassMaxThreads) ? kMapPassMaxThreads
                                                            : static_cast<int>(cores);
}

namespace {

// The kept threads: each takes jobs off the queue until told to quit.
struct KeptThreads {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::thread> threads;
  std::vector<std::function<void()>> jobs;
  int idle = 0;  // threads waiting, less the jobs queued for them
  bool quit = false;

  void Loop() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      ++idle;
      cv.wait(lock, [&] { return quit || !jobs.empty(); });
      if (quit) return;
      std::function<void()> job = std::move(jobs.back());
      jobs.pop_back();
      // The job runs unlocked, so other threads can queue and take jobs meanwhile.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  void End() {
    {
      std::lock_guard<std::mutex> lock(m);
      quit = true;
    }
    cv.notify_all();
    for (std::thread& t : threads) {
      if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
      } else if (t.joinable()) {
        t.join();
      }
    }
    threads.clear();
    jobs.clear();
    idle = 0;
    quit = false;
  }
};
KeptThreads g_kept;

std::mutex g_active_m;
map_pass_detail::Sync* g_active = nullptr;  // the pass now running
bool g_at_exit = false;                     // MapPassEndActive registered

}  // namespace

void MapPassEndActive() {
  {
    std::lock_guard<std::mutex> lock(g_active_m);
    // Holding g_active_m keeps the pass from being destroyed during Stop, since its destructor
    // needs the same mutex in Deactivate.
    if (g_active != nullptr) g_active->Stop();
  }
  g_kept.End();
}

// Call this between passes: End discards jobs still queued, and a pass counts on each of its jobs
// to finish.
int MapPassKeepThreads(int threads) {
  g_kept.End();
  if (threads > kMapPassMaxThreads) threads = kMapPassMaxThreads;
  {
    std::lock_guard<std::mutex> lock(g_active_m);
    if (!g_at_exit) g_at_exit = std::atexit(MapPassEndActive) == 0;
  }
  for (int i = 0; i < threads; ++i) {
    try {
      g_kept.threads.emplace_back([] { g_kept.Loop(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  return static_cast<int>(g_kept.threads.size());
}

namespace map_pass_detail {

bool RunOnKeptThread(std::function<void()>& job) {
  std::lock_guard<std::mutex> lock(g_kept.m);
  if (g_kept.idle == 0 || g_kept.quit) return false;
  // Lowered here rather than when the thread wakes, so one thread is not promised twice: with one
  // idle, a second job offered at once gets false.
  --g_kept.idle;
  g_kept.jobs.push_back(std::move(job));
  g_kept.cv.notify_one();
  return true;
}

}  // namespace map_pass_detail

namespace map_pass_detail {

Sync::Sync() = default;

Sync::~Sync() {
  // Threads must be gone before the pipe closes, and the reader must forget its descriptor first.
  Stop();
  Deactivate();
  for (int fd : wake)
    if (fd >= 0) ::close(fd);
}

void Sync::Stop() {
  {
    std::lock_guard<std::mutex> lock(m);
    // Set under the mutex, so a waiter between testing its condition and sleeping can't miss the
    // notification.
    stop = true;
  }
  to_reader.cv.notify_all();
  to_workers.cv.notify_all();
  to_taker.cv.notify_all();
  if (wake[1] >= 0) {
    const char byte = 1;
    while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  {
    // Jobs on kept threads: each returns once it sees `stop`.
    std::unique_lock<std::mutex> lock(m);
    // Kept threads are not joined, so this count shows when they have left the pass's data.
    to_stop.wait(lock, [&] { return kept == 0; });
  }
  for (std::thread& t : threads) {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // ending the program from a thread of the pass itself
    } else {
      t.join();
    }
  }
  threads.clear();
}

void Sync::Activate(MapReader& r) {
  std::lock_guard<std::mutex> lock(g_active_m);
  if (!g_at_exit) {
    g_at_exit = std::atexit(MapPassEndActive) == 0;
  }
  g_active = this;
  reader = &r;
  // A regular file never keeps a read waiting; anything else may.
  struct stat st {};
  if (r.fd >= 0 && (::fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode)) &&
      ::pipe2(wake, O_CLOEXEC) == 0) {
    r.wake_fd = wake[0];
  }
}

void Sync::Deactivate() {
  std::lock_guard<std::mutex> lock(g_active_m);
  if (g_active == this) g_active = nullptr;
  // A second call finds no reader and changes nothing, so the destructor may repeat it.
  if (reader != nullptr && reader->wake_fd == wake[0]) reader->wake_fd = -1;
  reader = nullptr;
}

}  // namespace map_pass_detail
