#include "mapdata/map_pass.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "mapdata/map_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::TempDir;

// Every record comes once, in file order, with the record before it, and
// the items a block keeps are the ones taken, with the side its work
// filled; whatever the number of workers and wherever the blocks end (a
// trailing fragment is dropped), from a file, from a pipe that delivers
// odd pieces and from memory.
TEST(MapPass, RecordsComeOnceInFileOrderWithTheRecordBefore) {
  TempDir dir;
  for (int n : {0, 1, 8191, 8192, 8193, 50001}) {
    std::vector<MapRecord> recs;
    for (int i = 0; i < n; ++i) {
      recs.push_back({static_cast<int16_t>(i % 7 + 1), static_cast<int16_t>(i % 5400),
                      static_cast<int16_t>(i / 5400)});
    }
    const std::string bytes = Records(recs) + "xyz";
    dir.Write("p.tlg", bytes);
    for (const char* source : {"file", "pipe", "image"}) {
      for (int workers : {1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << n << " records, " << workers << " workers, " << source);
        MapReader r;
        MapImage image;
        int fds[2] = {-1, -1};
        std::thread writer;
        if (std::string(source) == "pipe") {
          ASSERT_EQ(::pipe(fds), 0);
          writer = std::thread([&] {
            for (size_t at = 0; at < bytes.size();) {
              const ssize_t w = ::write(fds[1], bytes.data() + at, std::min<size_t>(777, bytes.size() - at));
              if (w <= 0) break;
              at += static_cast<size_t>(w);
            }
            ::close(fds[1]);
          });
          ASSERT_TRUE(MapOpen(r, "/dev/fd/" + std::to_string(fds[0])));
        } else {
          ASSERT_TRUE(MapOpen(r, dir.At("p.tlg")));
          if (std::string(source) == "image") {
            ASSERT_TRUE(MapLoad(image, r));
            MapOpenImage(r, image);
          }
        }
        const MapRecord first_prev{9, 8, 7};
        unsigned char prev0[kMapRecordSize];
        EncodeMapRecord(first_prev, prev0);
        // Items: each record's index in the file, kept for every third record.
        struct Item {
          int index;
          bool prev_ok;
        };
        // A block's side: its first record's index and its records.
        struct Side {
          int first;
          size_t count;
        };
        std::vector<int> taken;
        int bad_prev = 0, bad_side = 0;
        size_t records_seen = 0;
        MapRunPass<Item, Side>(
            r, workers, prev0,
            [](const unsigned char* data, size_t count, const unsigned char* prev, Item* out, Side* side) {
              const MapRecord first = DecodeMapRecord(data);
              *side = Side{first.lon * 5400 + first.lat, count};
              size_t k = 0;
              MapRecord before = DecodeMapRecord(prev);
              for (size_t i = 0; i < count; ++i) {
                const MapRecord rec = DecodeMapRecord(data + i * kMapRecordSize);
                const int index = rec.lon * 5400 + rec.lat;
                const bool prev_ok = index == 0 ? (before.code == 9 && before.lat == 8)
                                                : before.lon * 5400 + before.lat == index - 1;
                if (index % 3 == 0 || !prev_ok) out[k++] = Item{index, prev_ok};
                before = rec;
              }
              return k;
            },
            [&](const unsigned char* data, size_t count, const Item* items, size_t items_n,
                const Side* side) {
              const MapRecord first = DecodeMapRecord(data);
              bad_side += side->first != first.lon * 5400 + first.lat || side->count != count;
              records_seen += count;
              for (size_t i = 0; i < items_n; ++i) {
                taken.push_back(items[i].index);
                bad_prev += !items[i].prev_ok;
              }
            });
        if (writer.joinable()) writer.join();
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(records_seen, static_cast<size_t>(n));
        EXPECT_EQ(bad_prev, 0);
        EXPECT_EQ(bad_side, 0);
        std::vector<int> want;
        for (int i = 0; i < n; i += 3) want.push_back(i);
        EXPECT_EQ(taken, want);
        // The pass read every record: the reader is at the end.
        MapRecord after;
        EXPECT_FALSE(MapNext(r, after));
        MapClose(r);
        if (fds[0] >= 0) ::close(fds[0]);
      }
    }
  }
}

TEST(MapPass, ThreadSetting) {
  TempDir dir;
  dir.Write("small.tlg", Records({{1, 2, 3}}));
  MapReader r;
  ASSERT_TRUE(MapOpen(r, dir.At("small.tlg")));
  struct Case {
    const char* setting;
    int threads;
  };
  const Case cases[] = {{"1", 1},  {"2", 2},   {"7", 7},   {"64", 64}, {"0", 0},  {"65", 0},
                        {"-1", 0}, {"", 1},    {"3x", 0},  {" 3", 0},  {"x", 0},  {"4.0", 0},
                        {nullptr, 1}};  // unset or empty: a small file stays on one thread
  for (const Case& c : cases) {
    EXPECT_EQ(MapPassThreads(r, c.setting), c.threads) << (c.setting ? c.setting : "unset");
  }
}

// A pass whose drawing thread ends the program: its reader and workers are
// stopped and joined before anything that static destruction closes (here
// a sentinel made before the pass, as the programs' map file is) goes, and
// a reader waiting on a pipe that never delivers more is woken.
struct Sentinel {
  ~Sentinel() {
    gone.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // as a slow exit takes
  }
  static inline std::atomic<bool> gone{false};
};

[[noreturn]] void PassThatExitsFromTake(MapReader& r) {
  static Sentinel sentinel;  // destroyed by the exit, after the pass ends
  const unsigned char prev0[kMapRecordSize] = {};
  int blocks = 0;
  MapRunPass<int>(
      r, 7, prev0,
      [](const unsigned char*, size_t, const unsigned char*, int*) -> size_t {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Sentinel::gone.load()) _exit(3);  // a worker outlived the exit
        return 0;
      },
      [&](const unsigned char*, size_t, const int*, size_t) {
        if (++blocks == 3) std::exit(0);
      });
  _exit(4);  // the pass ended without the third block
}

TEST(MapPassDeathTest, ExitDuringAPassEndsItsThreadsFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  std::vector<MapRecord> recs(40 * 8192, MapRecord{1, 2, 3});
  dir.Write("big.tlg", Records(recs));
  EXPECT_EXIT(
      {
        MapReader r;
        if (!MapOpen(r, dir.At("big.tlg"))) _exit(5);
        PassThatExitsFromTake(r);
      },
      testing::ExitedWithCode(0), "");
  // From a pipe that stays open with nothing more to read after the third
  // block: the exit must not wait on the reader.
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) _exit(5);
        const std::string bytes = Records(std::vector<MapRecord>(3 * 8192, MapRecord{1, 2, 3}));
        std::thread([fd = fds[1], bytes] {
          for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
          }
          // the writing end stays open
        }).detach();
        MapReader r;
        if (!MapOpen(r, "/dev/fd/" + std::to_string(fds[0]))) _exit(5);
        PassThatExitsFromTake(r);
      },
      testing::ExitedWithCode(0), "");
}

// The reader's block form keeps to the count it is given.
TEST(MapPass, RecordsTakenAtMostTheCountAsked) {
  TempDir dir;
  std::vector<MapRecord> recs;
  for (int i = 0; i < 30000; ++i) recs.push_back({1, static_cast<int16_t>(i % 5000), 0});
  dir.Write("m.tlg", Records(recs));
  MapReader r;
  ASSERT_TRUE(MapOpen(r, dir.At("m.tlg")));
  const unsigned char* data = nullptr;
  EXPECT_EQ(MapNextRecords(r, data, 0), 0u);
  size_t seen = 0;
  for (size_t max : {1, 7, 8192, 100000}) {
    const size_t got = MapNextRecords(r, data, max);
    ASSERT_GT(got, 0u);
    EXPECT_LE(got, max);
    for (size_t k = 0; k < got; ++k, ++seen) {
      ASSERT_EQ(DecodeMapRecord(data + k * kMapRecordSize).lat, static_cast<int16_t>(seen % 5000));
    }
  }
  while (size_t got = MapNextRecords(r, data, 5)) seen += got;
  EXPECT_EQ(seen, recs.size());
}

// The records in memory, from a regular file (mapped) and from a pipe
// (read), come out as the file's, through the reader and through a pass on
// kept threads; a file over the limit is refused before anything is read.
TEST(MapImage, HoldsTheRecordsForPassesOnKeptThreads) {
  TempDir dir;
  std::vector<MapRecord> recs;
  for (int i = 0; i < 20000; ++i) {
    recs.push_back({static_cast<int16_t>(i % 7 + 1), static_cast<int16_t>(i % 5400),
                    static_cast<int16_t>(i / 5400)});
  }
  const std::string bytes = Records(recs) + "zz";
  dir.Write("m.tlg", bytes);
  ASSERT_EQ(MapPassKeepThreads(3), 3);
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "file");
    MapReader r;
    int fds[2] = {-1, -1};
    std::thread writer;
    if (piped) {
      ASSERT_EQ(::pipe(fds), 0);
      writer = std::thread([&] {
        for (size_t at = 0; at < bytes.size();) {
          const ssize_t n = ::write(fds[1], bytes.data() + at, std::min<size_t>(777, bytes.size() - at));
          if (n <= 0) break;
          at += static_cast<size_t>(n);
        }
        ::close(fds[1]);
      });
      ASSERT_TRUE(MapOpen(r, "/dev/fd/" + std::to_string(fds[0])));
    } else {
      ASSERT_TRUE(MapOpen(r, dir.At("m.tlg")));
    }
    MapImage image;
    ASSERT_TRUE(MapLoad(image, r));
    if (piped) writer.join();
    MapClose(r);
    if (piped) ::close(fds[0]);
    ASSERT_EQ(image.records, recs.size());
    for (int pass = 0; pass < 2; ++pass) {
      MapOpenImage(r, image);
      std::vector<int> seen;
      const unsigned char prev0[kMapRecordSize] = {};
      MapRunPass<int>(
          r, 3, prev0,
          [](const unsigned char* data, size_t n, const unsigned char*, int* out) {
            for (size_t i = 0; i < n; ++i) {
              const MapRecord rec = DecodeMapRecord(data + i * kMapRecordSize);
              out[i] = rec.lon * 5400 + rec.lat;
            }
            return n;
          },
          [&](const unsigned char*, size_t, const int* items, size_t n) {
            seen.insert(seen.end(), items, items + n);
          },
          1000);
      ASSERT_EQ(seen.size(), recs.size());
      for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], static_cast<int>(i));
      MapRecord first;
      MapOpenImage(r, image);
      ASSERT_TRUE(MapNext(r, first));
      EXPECT_EQ(first.code, 1);
    }
  }
  MapPassKeepThreads(0);

  {
    const std::string big = dir.At("big.tlg");
    std::ofstream(big).close();
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMapImageMaxBytes + 6)), 0);
    MapReader r;
    ASSERT_TRUE(MapOpen(r, big));
    MapImage image;
    errno = 0;
    EXPECT_FALSE(MapLoad(image, r));
    EXPECT_EQ(errno, EFBIG);
  }
}

}  // namespace
