#pragma once
// A pass over a map data file on several threads: a reader thread fills
// blocks of records, worker threads turn each block's records into items
// (each record on its own, given the record before it; a block may give
// fewer items than records), and the calling thread takes the blocks'
// items in file order, working on blocks itself while the next one is not
// ready. The records and their order are those MapNext would give, and
// what the calling thread takes is the same for any number of threads.
// Records held in memory (MapOpenImage) need no reader: the workers take
// their blocks straight from the image.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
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

// The Side of a pass whose blocks have nothing besides their items.
struct MapNoSide {};

namespace map_pass_detail {

// Hands `job` to a free kept thread; false when there is none.
bool RunOnKeptThread(std::function<void()>& job);

inline constexpr size_t kBlockRecords = 8192;
// The most records a block of records held in memory holds.
inline constexpr size_t kImageBlockRecords = 2048;
// The ring of blocks holds at most this many bytes (unless a block a worker
// and two more take more), so that a pass's memory stays small for any
// number of threads.
inline constexpr size_t kRingBytes = 12u << 20;
// The most bytes the ring of a pass over records in memory grows to.
inline constexpr size_t kImageRingBytes = 4u << 20;

template <class Item, class Side>
struct alignas(64) Block {
  static constexpr bool kHasSide = !std::is_same_v<Side, MapNoSide>;
  explicit Block(size_t records)
      : recs(new unsigned char[records * kMapRecordSize]),
        items(new Item[records]),
        side(kHasSide ? new Side : nullptr) {}
  std::unique_ptr<unsigned char[]> recs;
  std::unique_ptr<Item[]> items;
  std::unique_ptr<Side> side;  // with kHasSide
  // The block's records: recs, or the reader's own memory when the file is
  // held in memory (MapOpenImage) and no copy is needed.
  const unsigned char* at = nullptr;
  unsigned char prev[kMapRecordSize] = {};
  size_t n = 0;      // records
  size_t items_n = 0;  // items made of them
  std::atomic<bool> done{false};  // items made, not yet taken

  Block(Block&& o) noexcept
      : recs(std::move(o.recs)),
        items(std::move(o.items)),
        side(std::move(o.side)),
        at(o.at),
        n(o.n),
        items_n(o.items_n) {
    std::memcpy(prev, o.prev, kMapRecordSize);
  }
};

// Spins of a thread that waits for a hand-over before it sleeps (about a
// millisecond, a few blocks' work), so that a thread with a core of its
// own seldom sleeps between blocks: waking a sleeper takes a system call
// of the thread that hands over, which on a virtual machine costs it about
// as much as reading a block, and the reader would spend half its time
// waking workers.
inline constexpr int kHandOverSpins = 32768;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A condition threads of a pass sleep on, with how many may be sleeping
// on it and how many are spinning for it, so that a change is followed by
// a notify only when one may be asleep and none is awake to see it.
struct Waiters {
  std::condition_variable cv;
  alignas(64) std::atomic<int> sleeping{0};
  std::atomic<int> spinning{0};
};

// What the threads of a pass share. The counts are read without the mutex
// while a thread spins; a thread sleeps on a condition under `m`.
struct Sync {
  std::mutex m;
  Waiters to_reader, to_workers, to_taker;
  size_t slots = 0;    // blocks in the ring
  int spins = 0;       // kHandOverSpins, or 0 when the pass has more threads than cores
  alignas(64) std::atomic<size_t> filled{0};   // blocks there are records for
  alignas(64) std::atomic<size_t> claimed{0};  // blocks a worker (or the caller) has taken on
  alignas(64) std::atomic<size_t> taken{0};    // blocks the caller is done with
  std::atomic<bool> end{false};   // filled is the number of blocks
  std::atomic<bool> stop{false};  // the pass is being ended: every thread returns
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

  // Waits, spinning first, until ready() (which must also be true once
  // `stop` is set); `cv` is the condition a change of it is notified on.
  // A spinning thread is counted in w.spinning until it returns or is
  // counted in w.sleeping.
  template <class Ready>
  void Await(Waiters& w, Ready ready) {
    if (ready()) return;
    w.spinning.fetch_add(1);
    for (int i = 0; i < spins; ++i) {
      if (ready()) {
        w.spinning.fetch_sub(1);
        return;
      }
      SpinPause();
    }
    std::unique_lock<std::mutex> lock(m);
    w.sleeping.fetch_add(1);
    w.spinning.fetch_sub(1);
    w.cv.wait(lock, ready);
    w.sleeping.fetch_sub(1);
  }
  // After a change a thread waiting on `w` may be waiting for. With `all`
  // every sleeper is woken; otherwise none while a thread spins on `w`:
  // the change is seen by that one, which is all a change that one thread
  // acts on needs (a single waiter that is spinning is still awake, and
  // of the workers any one may take a block), and a sleeper woken for it
  // would mostly find it taken, costing this thread a system call and the
  // sleeper's core a switch for nothing. (The counts and the change are
  // sequentially consistent: a waiter that stops spinning after this
  // thread saw it spinning sees the change before it sleeps, unless other
  // spinners remain to see it.)
  void Notify(Waiters& w, bool all = false) {
    if (w.sleeping.load() == 0) return;
    if (!all && w.spinning.load() != 0) return;
    { std::lock_guard<std::mutex> lock(m); }  // a sleeper is waiting or sees the change
    if (all) {
      w.cv.notify_all();
    } else {
      w.cv.notify_one();
    }
  }
  // Takes on block k when no one has: true when this thread has it.
  bool Claim(size_t k) {
    size_t want = k;
    return claimed.compare_exchange_strong(want, k + 1);
  }
};

// Fills `b` with up to `most` records of `r` after `prev`; false when
// there were none.
template <class Block>
bool Fill(MapReader& r, Block& b, unsigned char* prev, size_t most) {
  std::memcpy(b.prev, prev, kMapRecordSize);
  if (r.in_memory) {
    const unsigned char* data = nullptr;
    b.n = MapNextRecords(r, data, most);  // the image's records stay in place
    b.at = data;
  } else {
    b.at = b.recs.get();
    b.n = MapReadRecords(r, b.recs.get(), most);
  }
  if (b.n == 0) return false;
  std::memcpy(prev, b.at + (b.n - 1) * kMapRecordSize, kMapRecordSize);
  return true;
}

// The ring a thread's last pass of an item type left, kept for the next:
// the live view's frames would otherwise allocate the same blocks each
// frame, and the memory freed at the end of one comes back to the next as
// fresh pages (page faults, a third of a small frame's time).
template <class Item, class Side>
struct KeptRing {
  std::vector<Block<Item, Side>> blocks;
  size_t records = 0;  // a block's room
};
template <class Item, class Side>
KeptRing<Item, Side>& Kept() {
  thread_local KeptRing<Item, Side> kept;
  return kept;
}

// The ring of blocks of `records` for `workers` workers, as large as
// memory allows; empty when not even one block can be had. `blocks` (0
// when unknown) is how many blocks the pass has: a pass over records in
// memory gets a slot for each of them while they fit in kImageRingBytes,
// so that the workers run ahead through a stretch of records that costs
// them more than it costs the taking while it is busy with one the other
// way round. A pass over a file gets four slots a worker and four more:
// when a worker is held up (its core shared with another program, or not
// given to it for a while), the taking waits for its block, and the others
// run on only until the ring is full; with two a worker, one held up
// for a few blocks' time stalled the whole pass on a busy machine. The
// thread's kept ring is taken when it is the same.
template <class Item, class Side>
std::vector<Block<Item, Side>> MakeRing(int workers, size_t records, size_t blocks = 0) {
  const size_t block_bytes =
      records * (kMapRecordSize + sizeof(Item)) + (Block<Item, Side>::kHasSide ? sizeof(Side) : 0);
  size_t slots = 2 * static_cast<size_t>(workers) + 2;
  if (blocks == 0) slots *= 2;
  if (blocks > slots) slots = std::min(blocks, std::max(slots, kImageRingBytes / block_bytes));
  const size_t fit = kRingBytes / block_bytes;
  const size_t least = static_cast<size_t>(workers) + 2;
  if (slots > fit) slots = fit > least ? fit : least;
  KeptRing<Item, Side>& kept = Kept<Item, Side>();
  if (kept.records == records && kept.blocks.size() == slots) {
    std::vector<Block<Item, Side>> ring = std::move(kept.blocks);
    kept.blocks.clear();
    for (Block<Item, Side>& b : ring) b.done.store(false);
    return ring;
  }
  kept.blocks.clear();  // its memory is this ring's
  for (;;) {
    try {
      std::vector<Block<Item, Side>> ring;
      ring.reserve(slots);
      for (size_t i = 0; i < slots; ++i) ring.emplace_back(records);
      return ring;
    } catch (const std::bad_alloc&) {
      if (slots == 1) return {};
      slots /= 2;
    }
  }
}

// Keeps `ring`, of blocks of `records`, for the thread's next pass.
template <class Item, class Side>
void KeepRing(std::vector<Block<Item, Side>>&& ring, size_t records) {
  KeptRing<Item, Side>& kept = Kept<Item, Side>();
  kept.blocks = std::move(ring);
  kept.records = records;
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
// `block_records` (1 to 8192; records in memory at most kImageBlockRecords)
// is the most records a block holds, smaller only to test and fuzz blocks'
// ends with small files.
// With a `Side` other than MapNoSide each block also has one Side, which
// work gets as a fifth argument to fill and take as a fifth to read: room
// for what the items of a whole block share, laid out as the taking wants
// it (say, arrays the calling thread hands on without a copy).
template <class Item, class Side = MapNoSide, class Work, class Take>
void MapRunPass(MapReader& r, int workers, const unsigned char* first_prev, Work work,
                Take take, size_t block_records = map_pass_detail::kBlockRecords) {
  using Block = map_pass_detail::Block<Item, Side>;
  if (workers < 1) workers = 1;
  if (block_records < 1 || block_records > map_pass_detail::kBlockRecords) {
    block_records = map_pass_detail::kBlockRecords;
  }
  // Blocks of records in memory cost no read, so they are smaller: the
  // calling thread, working on one while it waits, holds up the taking
  // less.
  if (r.in_memory) block_records = std::min(block_records, map_pass_detail::kImageBlockRecords);
  // Records in memory are cut into blocks where they lie, with no reader:
  // block k holds records k * block_records on of the rest of the image.
  const unsigned char* image = nullptr;
  size_t image_records = 0;
  if (r.in_memory && r.have >= r.pos) {
    image = r.buf + r.pos;
    image_records = (r.have - r.pos) / kMapRecordSize;
  }
  const size_t image_blocks = (image_records + block_records - 1) / block_records;
  std::vector<Block> ring = map_pass_detail::MakeRing<Item, Side>(workers, block_records, image_blocks);
  if (ring.empty()) throw std::bad_alloc();
  if (ring.size() < 3) workers = 0;  // no room to work ahead: all on this thread

  map_pass_detail::Sync s;
  s.threads.reserve(static_cast<size_t>(workers) + 1);
  s.slots = ring.size();
  const size_t slots = s.slots;
  const unsigned cores = std::thread::hardware_concurrency();
  s.spins = cores > static_cast<unsigned>(workers) + 1 ? map_pass_detail::kHandOverSpins : 0;
  auto make_items = [&](size_t k) {
    Block& b = ring[k % slots];
    if (image != nullptr) {
      const size_t first = k * block_records;
      b.at = image + first * kMapRecordSize;
      b.n = std::min(block_records, image_records - first);
      if (k > 0) std::memcpy(b.prev, b.at - kMapRecordSize, kMapRecordSize);
    }
    if constexpr (Block::kHasSide) {
      b.items_n = work(b.at, b.n, static_cast<const unsigned char*>(b.prev), b.items.get(), b.side.get());
    } else {
      b.items_n = work(b.at, b.n, static_cast<const unsigned char*>(b.prev), b.items.get());
    }
    b.done.store(true);
  };
  auto take_block = [&](const Block& b) {
    if constexpr (Block::kHasSide) {
      take(b.at, b.n, static_cast<const Item*>(b.items.get()), b.items_n,
           static_cast<const Side*>(b.side.get()));
    } else {
      take(b.at, b.n, static_cast<const Item*>(b.items.get()), b.items_n);
    }
  };
  // A worker may take on block `claimed` once it is filled and its slot free.
  auto claimable = [&] {
    const size_t c = s.claimed.load();
    return c < s.filled.load() && c < s.taken.load() + slots;
  };

  unsigned char prev[kMapRecordSize];
  std::memcpy(prev, first_prev, kMapRecordSize);
  if (image != nullptr) {
    std::memcpy(ring[0].prev, first_prev, kMapRecordSize);
    s.filled.store(image_blocks);
    s.end.store(true);
  }

  int started = 0;
  for (int w = 0; w < workers; ++w) {
    const bool ok = s.Start([&] {
      for (;;) {
        s.Await(s.to_workers, [&] {
          return s.stop.load() || claimable() || (s.end.load() && s.claimed.load() >= s.filled.load());
        });
        if (s.stop.load()) return;
        const size_t k = s.claimed.load();
        if (k >= s.filled.load()) {
          if (s.end.load()) return;  // nothing left
          continue;
        }
        if (k >= s.taken.load() + slots || !s.Claim(k)) continue;
        make_items(k);
        s.Notify(s.to_taker);
      }
    });
    if (!ok) break;
    ++started;
  }

  s.Activate(r);
  // A full ring is refilled once this many of its blocks are free, not one
  // by one, so that the caller wakes a sleeping reader once per so many
  // blocks; a reader that spins refills each block as it is freed.
  const size_t refill = s.spins == 0 && slots / 2 > 1 ? slots / 2 : 1;
  const bool reading =
      started > 0 && (image != nullptr || s.Start([&] {
        for (size_t k = 0;; ++k) {
          if (k - s.taken.load() >= slots) {
            s.Await(s.to_reader, [&] { return k - s.taken.load() + refill <= slots || s.stop.load(); });
          }
          if (s.stop.load()) return;
          Block& b = ring[k % slots];
          const bool got = map_pass_detail::Fill(r, b, prev, block_records);
          if (!got) {
            s.end.store(true);
            s.Notify(s.to_workers, true);
            s.Notify(s.to_taker);
            return;
          }
          s.filled.store(k + 1);
          s.Notify(s.to_workers);
          s.Notify(s.to_taker);  // it may work on the block itself
        }
      }));

  if (!reading) {
    // No reader (or no worker) could be started: the whole pass here.
    s.Stop();
    if (image != nullptr) {
      for (size_t k = 0; k < s.filled.load(); ++k) {
        make_items(k);
        take_block(ring[k % slots]);
      }
    } else {
      Block& b = ring[0];
      while (map_pass_detail::Fill(r, b, prev, block_records)) {
        make_items(0);
        take_block(b);
      }
    }
  } else {
    // While it waits this thread works on the block it needs next when no
    // worker has begun it, and ahead on later ones: where the workers are
    // what holds the pass up (ORBVIEW's projection) it is one more of them,
    // and where taking is (BOXMAP's whole world) the workers are far ahead
    // and it finds nothing to begin.
    for (size_t k = 0;; ++k) {
      Block& b = ring[k % slots];
      bool ended = false;
      while (!b.done.load()) {
        if (s.end.load() && k >= s.filled.load()) {
          ended = true;
          break;
        }
        const size_t c = s.claimed.load();
        // Ahead only while the workers are not far ahead themselves: past
        // half the ring, taking is what holds the pass up.
        if (c < s.filled.load() && c < k + slots / 2 && s.Claim(c)) {
          make_items(c);
          continue;
        }
        s.Await(s.to_taker, [&] {
          if (b.done.load() || s.stop.load() || (s.end.load() && k >= s.filled.load())) return true;
          const size_t now = s.claimed.load();
          return now == k && now < s.filled.load();
        });
        if (s.stop.load() && !b.done.load()) {
          ended = true;
          break;
        }
      }
      if (ended) break;
      take_block(b);
      b.done.store(false);
      s.taken.store(k + 1);
      // Workers wait for a free slot only when they have claimed up to it.
      if (image != nullptr && s.claimed.load() >= k + slots) s.Notify(s.to_workers);
      if (image == nullptr && s.filled.load() - (k + 1) + refill <= slots) s.Notify(s.to_reader);
    }
    s.Stop();
  }
  if (image != nullptr) r.pos += image_records * kMapRecordSize;
  s.Deactivate();
  // Every thread of the pass has returned (Stop): the blocks are this
  // thread's again.
  map_pass_detail::KeepRing<Item, Side>(std::move(ring), block_records);
}
