#pragma once
// A pass over a map data file on several threads: a reader thread fills
// blocks of records, worker threads turn each block's records into items
// (each record on its own, given the record before it; a block may give
// fewer items than records), and the calling thread takes the blocks'
// items in file order. The records and their order
// are those MapNext would give.
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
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

namespace map_pass_detail {

inline constexpr size_t kBlockRecords = 8192;

template <class Item>
struct Block {
  std::unique_ptr<unsigned char[]> recs{new unsigned char[kBlockRecords * kMapRecordSize]};
  std::unique_ptr<Item[]> items{new Item[kBlockRecords]};
  unsigned char prev[kMapRecordSize] = {};
  size_t n = 0;      // records
  size_t items_n = 0;  // items made of them
  bool done = false;  // items made, not yet taken
};

}  // namespace map_pass_detail

// Reads the rest of `r` and, for every block of records in file order,
// calls work(recs, n, prev, items) on one of `workers` threads (recs: n
// records of kMapRecordSize bytes; prev: the record before the first, which
// for the first block is `first_prev`; items: room for n), which returns
// how many items it made, then take(recs, n, items, items_n) on the calling
// thread, one block after the other.
// A read error ends the pass as MapNext does (r.error is set).
template <class Item, class Work, class Take>
void MapRunPass(MapReader& r, int workers, const unsigned char* first_prev, Work work,
                Take take) {
  using map_pass_detail::Block;
  using map_pass_detail::kBlockRecords;
  if (workers < 1) workers = 1;
  const size_t slots = 2 * static_cast<size_t>(workers) + 2;
  std::vector<Block<Item>> ring(slots);

  std::mutex m;
  std::condition_variable to_reader, to_workers, to_taker;
  size_t filled = 0;   // blocks the reader has filled
  size_t claimed = 0;  // blocks a worker has taken on
  size_t taken = 0;    // blocks the caller is done with
  bool end = false;    // filled is the number of blocks

  std::thread reader([&] {
    unsigned char prev[kMapRecordSize];
    std::memcpy(prev, first_prev, kMapRecordSize);
    for (size_t k = 0;; ++k) {
      {
        std::unique_lock<std::mutex> lock(m);
        to_reader.wait(lock, [&] { return k - taken < slots; });
      }
      Block<Item>& b = ring[k % slots];
      b.n = 0;
      std::memcpy(b.prev, prev, kMapRecordSize);
      while (b.n < kBlockRecords) {
        const unsigned char* data = nullptr;
        size_t got = MapNextRecords(r, data);
        if (got == 0) break;
        const size_t room = kBlockRecords - b.n;
        if (got > room) {
          // Never more than the block holds: the rest stays in the reader.
          r.pos = static_cast<size_t>(data - r.buf) + room * kMapRecordSize;
          got = room;
        }
        std::memcpy(b.recs.get() + b.n * kMapRecordSize, data, got * kMapRecordSize);
        b.n += got;
      }
      std::unique_lock<std::mutex> lock(m);
      if (b.n == 0) {
        end = true;
        to_workers.notify_all();
        to_taker.notify_all();
        return;
      }
      std::memcpy(prev, b.recs.get() + (b.n - 1) * kMapRecordSize, kMapRecordSize);
      filled = k + 1;
      to_workers.notify_one();
    }
  });

  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (;;) {
        size_t k;
        {
          std::unique_lock<std::mutex> lock(m);
          to_workers.wait(lock, [&] { return claimed < filled || end; });
          if (claimed == filled) return;  // end, nothing left
          k = claimed++;
        }
        Block<Item>& b = ring[k % slots];
        b.items_n = work(static_cast<const unsigned char*>(b.recs.get()), b.n,
                         static_cast<const unsigned char*>(b.prev), b.items.get());
        std::unique_lock<std::mutex> lock(m);
        b.done = true;
        if (k == taken) to_taker.notify_one();
      }
    });
  }

  for (size_t k = 0;; ++k) {
    Block<Item>& b = ring[k % slots];
    {
      std::unique_lock<std::mutex> lock(m);
      to_taker.wait(lock, [&] { return b.done || (end && k == filled); });
      if (!b.done) break;
    }
    take(static_cast<const unsigned char*>(b.recs.get()), b.n,
         static_cast<const Item*>(b.items.get()), b.items_n);
    std::unique_lock<std::mutex> lock(m);
    b.done = false;
    taken = k + 1;
    to_reader.notify_one();
  }
  reader.join();
  for (std::thread& t : pool) t.join();
}
