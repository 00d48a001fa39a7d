#pragma once
// A pass over a map data file on several threads: a reader thread fills
// blocks of records, worker threads turn each block's records into items
// (each record on its own, given the record before it; a block may give
// fewer items than records), and the calling thread takes the blocks'
// items in file order, working on blocks itself while the next one is not
// ready. The records and their order are those MapNext would give, and
// what the calling thread takes is the same for any number of threads.
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "mapdata/map_reader.h"
#include "mapdata/map_record.h"

// Files shorter than this are read on one thread: below it, starting the
// threads costs about what they save (measured: ORBVIEW gains from about
// 200 000 records, BOXMAP's clipped box only well above a million).
inline constexpr long long kMapPassThreadBytes = 12LL << 20;
// The most threads a pass uses, whatever is asked.
inline constexpr int kMapPassMaxThreads = 64;

// The number of threads for a pass over the file `r` has open: `setting`
// (the text of TERRALOG_THREADS, or nullptr when unset; empty is unset) when it is a whole
// number from 1 to 64; otherwise 1 for a file shorter than
// kMapPassThreadBytes (or of unknown size) and the number of processors for
// a longer one. 0 when `setting` is set to anything else.
int MapPassThreads(const MapReader& r, const char* setting);

// Ends the pass now running, if any: its reader and workers stop and are
// joined. Called on the way out of the program (it is registered with
// atexit by the first pass), so that no thread of a pass still reads the
// map data file, or anything else, while the exit closes it; also when a
// pass ends by an exception. Safe to call at any time, more than once.
void MapPassEndActive();

// Keeps `threads` threads (0: none) for the passes to come, so that a
// program that makes many passes (the live view's frames) starts no
// threads for each: a pass takes its reader and workers from the kept
// threads that are free, and starts its own only for the rest. The threads
// are ended by MapPassKeepThreads(0) and at exit. Returns how many could be
// made.
int MapPassKeepThreads(int threads);

namespace map_pass_detail {

// Hands `job` to a free kept thread; false when there is none.
bool RunOnKeptThread(std::function<void()>& job);

inline constexpr size_t kBlockRecords = 8192;
// The ring of blocks holds at most this many bytes (while there is room for
// two blocks a worker plus two), so that a pass's memory stays small for
// any number of threads.
inline constexpr size_t kRingBytes = 12u << 20;

template <class Item>
struct alignas(64) Block {
  explicit Block(size_t records)
      : recs(new unsigned char[records * kMapRecordSize]), items(new Item[records]) {}
  std::unique_ptr<unsigned char[]> recs;
  std::unique_ptr<Item[]> items;
  // The block's records: recs, or the reader's own memory when the file is
  // held in memory (MapOpenImage) and no copy is needed.
  const unsigned char* at = nullptr;
  unsigned char prev[kMapRecordSize] = {};
  size_t n = 0;      // records
  size_t items_n = 0;  // items made of them
  bool done = false;  // items made, not yet taken
};

// What the threads of a pass share, all under `m`.
struct Sync {
  std::mutex m;
  std::condition_variable to_reader, to_workers, to_taker;
  size_t slots = 0;    // blocks in the ring
  size_t filled = 0;   // blocks the reader has filled
  size_t claimed = 0;  // blocks a worker (or the caller) has taken on
  size_t taken = 0;    // blocks the caller is done with
  bool end = false;    // filled is the number of blocks
  bool stop = false;   // the pass is being ended: every thread returns
  int wake[2] = {-1, -1};  // a pipe that wakes a reader blocked on the file
  int kept = 0;            // jobs running on kept threads
  std::condition_variable to_stop;  // a job on a kept thread is done
  MapReader* reader = nullptr;  // the file, while active
  std::vector<std::thread> threads;

  Sync();
  ~Sync();  // ends the pass (Stop) and closes the pipe
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  // Makes every thread return and joins them (but the calling one).
  void Stop();
  // Starts `f` on a new thread; false when no thread can be made.
  template <class F>
  bool Start(F&& f) {
    try {
      std::function<void()> job = [this, f] {
        f();
        std::lock_guard<std::mutex> lock(m);
        --kept;
        to_stop.notify_all();
      };
      {
        std::lock_guard<std::mutex> lock(m);
        ++kept;
      }
      if (RunOnKeptThread(job)) return true;
      {
        std::lock_guard<std::mutex> lock(m);
        --kept;
      }
      threads.emplace_back(std::forward<F>(f));
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Registers this pass as the one MapPassEndActive ends; the reader of
  // `r`, when it may block, is given the pipe to be woken with.
  void Activate(MapReader& r);
  // The pass is no longer the active one; `r` forgets the pipe.
  void Deactivate();
};

// Fills `b` with up to `most` records of `r` after `prev`; false when
// there were none.
template <class Item>
bool Fill(MapReader& r, Block<Item>& b, unsigned char* prev, size_t most) {
  b.n = 0;
  b.at = b.recs.get();
  std::memcpy(b.prev, prev, kMapRecordSize);
  while (b.n < most) {
    const unsigned char* data = nullptr;
    const size_t got = MapNextRecords(r, data, most - b.n);
    if (got == 0) break;
    if (b.n == 0 && r.in_memory) {
      b.at = data;  // the image's records stay in place while it is read
      b.n = got;
      break;
    }
    std::memcpy(b.recs.get() + b.n * kMapRecordSize, data, got * kMapRecordSize);
    b.n += got;
  }
  if (b.n == 0) return false;
  std::memcpy(prev, b.at + (b.n - 1) * kMapRecordSize, kMapRecordSize);
  return true;
}

// The ring of blocks of `records` for `workers` workers, as large as
// memory allows; empty when not even one block can be had.
template <class Item>
std::vector<Block<Item>> MakeRing(int workers, size_t records) {
  const size_t block_bytes = records * (kMapRecordSize + sizeof(Item));
  size_t slots = 2 * static_cast<size_t>(workers) + 2;
  const size_t fit = kRingBytes / block_bytes;
  const size_t least = static_cast<size_t>(workers) + 2;
  if (slots > fit) slots = fit > least ? fit : least;
  for (;;) {
    try {
      std::vector<Block<Item>> ring;
      ring.reserve(slots);
      for (size_t i = 0; i < slots; ++i) ring.emplace_back(records);
      return ring;
    } catch (const std::bad_alloc&) {
      if (slots == 1) return {};
      slots /= 2;
    }
  }
}

}  // namespace map_pass_detail

// Reads the rest of `r` and, for every block of records in file order,
// calls work(recs, n, prev, items) on one of `workers` threads or on the
// calling thread (recs: n records of kMapRecordSize bytes; prev: the record
// before the first, which for the first block is `first_prev`; items: room
// for n), which returns how many items it made, then take(recs, n, items,
// items_n) on the calling thread, one block after the other. `work` must
// be safe to run on several threads at once. When threads or memory cannot
// be had, fewer workers do the work, down to none (all of it on the calling
// thread), with the same result.
// A read error ends the pass as MapNext does (r.error is set).
// `block_records` (1 to 8192) is the most records a block holds, smaller
// only to test and fuzz blocks' ends with small files.
template <class Item, class Work, class Take>
void MapRunPass(MapReader& r, int workers, const unsigned char* first_prev, Work work,
                Take take, size_t block_records = map_pass_detail::kBlockRecords) {
  using map_pass_detail::Block;
  if (workers < 1) workers = 1;
  if (block_records < 1 || block_records > map_pass_detail::kBlockRecords) {
    block_records = map_pass_detail::kBlockRecords;
  }
  std::vector<Block<Item>> ring = map_pass_detail::MakeRing<Item>(workers, block_records);
  if (ring.empty()) throw std::bad_alloc();
  if (ring.size() < 3) workers = 0;  // no room to work ahead: all on this thread

  map_pass_detail::Sync s;
  s.threads.reserve(static_cast<size_t>(workers) + 1);
  s.slots = ring.size();
  const size_t slots = s.slots;
  auto make_items = [&](Block<Item>& b) {
    b.items_n = work(b.at, b.n,
                     static_cast<const unsigned char*>(b.prev), b.items.get());
  };

  int started = 0;
  for (int w = 0; w < workers; ++w) {
    const bool ok = s.Start([&] {
      for (;;) {
        size_t k;
        {
          std::unique_lock<std::mutex> lock(s.m);
          s.to_workers.wait(lock, [&] { return s.claimed < s.filled || s.end || s.stop; });
          if (s.stop || s.claimed == s.filled) return;  // ended, or nothing left
          k = s.claimed++;
        }
        Block<Item>& b = ring[k % slots];
        make_items(b);
        std::unique_lock<std::mutex> lock(s.m);
        b.done = true;
        if (k == s.taken) s.to_taker.notify_one();
      }
    });
    if (!ok) break;
    ++started;
  }

  unsigned char prev[kMapRecordSize];
  std::memcpy(prev, first_prev, kMapRecordSize);
  s.Activate(r);
  // A full ring is refilled once this many of its blocks are free, not one
  // by one, so that the caller wakes the reader once per so many blocks.
  const size_t refill = slots / 2 > 1 ? slots / 2 : 1;
  const bool reading = started > 0 && s.Start([&] {
    for (size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> lock(s.m);
        if (k - s.taken >= slots) {
          s.to_reader.wait(lock, [&] { return k - s.taken + refill <= slots || s.stop; });
        }
        if (s.stop) return;
      }
      Block<Item>& b = ring[k % slots];
      const bool got = map_pass_detail::Fill(r, b, prev, block_records);
      std::unique_lock<std::mutex> lock(s.m);
      if (!got) {
        s.end = true;
        s.to_workers.notify_all();
        s.to_taker.notify_all();
        return;
      }
      s.filled = k + 1;
      s.to_workers.notify_one();
      s.to_taker.notify_one();  // it may work on the block itself
    }
  });

  if (!reading) {
    // No reader (or no worker) could be started: the whole pass here.
    s.Stop();
    Block<Item>& b = ring[0];
    while (map_pass_detail::Fill(r, b, prev, block_records)) {
      make_items(b);
      take(b.at, b.n,
           static_cast<const Item*>(b.items.get()), b.items_n);
    }
    s.Deactivate();
    return;
  }

  for (size_t k = 0;; ++k) {
    Block<Item>& b = ring[k % slots];
    {
      std::unique_lock<std::mutex> lock(s.m);
      for (;;) {
        if (b.done || (s.end && k == s.filled)) break;
        if (s.claimed < s.filled) {
          // Rather than wait, work on the next block no worker has begun.
          const size_t j = s.claimed++;
          lock.unlock();
          Block<Item>& o = ring[j % slots];
          make_items(o);
          lock.lock();
          o.done = true;
          continue;
        }
        s.to_taker.wait(lock);
      }
      if (!b.done) break;
    }
    take(b.at, b.n,
         static_cast<const Item*>(b.items.get()), b.items_n);
    std::unique_lock<std::mutex> lock(s.m);
    b.done = false;
    s.taken = k + 1;
    if (s.filled - s.taken + refill <= slots) s.to_reader.notify_one();
  }
  s.Stop();
  s.Deactivate();
}
