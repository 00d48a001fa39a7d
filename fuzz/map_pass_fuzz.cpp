// The map pass on several threads against a plain decoding of the same
// bytes: every record once and in file order, each block with the record
// before it, the items each block keeps taken in file order. The fuzzer
// chooses the workers (1 to 8), the block size (1 to 64 records, so that
// small files end blocks inside lines and at every offset), which records
// a block keeps, and whether the file is read from a regular file or from
// a pipe in pieces of its choosing (reads that end inside a record). A
// header byte repeats the data so that files run past the reader's buffer.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mapdata/map_pass.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "map_pass_fuzz: %s\n", what);
    std::abort();
  }
}

struct Item {
  size_t index;                      // the record's place in its block
  unsigned char prev[kMapRecordSize];  // the record before it, as the worker saw it
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in{data, size};
  const int workers = 1 + static_cast<int>(in.Take(1) % 8);
  const size_t block = 1 + in.Take(1) % 64;
  const uint32_t keep = in.Take(1);  // which records a block keeps, by a bit of the index
  const uint32_t repeat = 1 + in.Take(1) % 32;
  const bool piped = (in.Take(1) & 1) != 0;
  uint32_t seed = in.Take(4) | 1;
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < repeat; ++i) file.insert(file.end(), in.data, in.data + in.size);
  const size_t records = file.size() / kMapRecordSize;

  int fds[2] = {-1, -1};
  std::thread writer;
  std::string name = "pass.tlg";
  if (piped) {
    Check(::pipe(fds) == 0, "pipe");
    name = "/dev/fd/" + std::to_string(fds[0]);
    writer = std::thread([&] {
      size_t at = 0;
      while (at < file.size()) {
        seed = seed * 1103515245u + 12345u;  // piece lengths from 1 to 8191
        size_t piece = 1 + (seed >> 16) % 8191;
        if (piece > file.size() - at) piece = file.size() - at;
        const ssize_t n = ::write(fds[1], file.data() + at, piece);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::close(fds[1]);
    });
  } else {
    fuzz::WriteFile(name.c_str(), file.data(), file.size());
  }

  MapReader r;
  Check(MapOpen(r, name), "open");
  const unsigned char first_prev[kMapRecordSize] = {9, 8, 7, 6, 5, 4};
  auto record_at = [&](size_t i) { return file.data() + i * kMapRecordSize; };
  auto same = [](const unsigned char* a, const unsigned char* b) {
    return std::memcmp(a, b, kMapRecordSize) == 0;
  };
  size_t next = 0;  // records taken so far
  MapRunPass<Item>(
      r, workers, first_prev,
      [&](const unsigned char* recs, size_t n, const unsigned char* prev, Item* out) {
        // Where the block starts is not known here: the taker checks the
        // records and what each kept item saw before it against the file.
        size_t k = 0;
        const unsigned char* before = prev;
        for (size_t i = 0; i < n; ++i) {
          const unsigned char* rec = recs + i * kMapRecordSize;
          const bool kept = ((rec[0] ^ rec[3] ^ static_cast<unsigned char>(i)) & 7) <= (keep & 7);
          if (kept || i + 1 == n) {
            out[k] = Item{i, {}};
            std::memcpy(out[k].prev, before, kMapRecordSize);
            ++k;
          }
          before = rec;
        }
        return k;
      },
      [&](const unsigned char* recs, size_t n, const Item* items, size_t items_n) {
        Check(n >= 1 && n <= block, "block size");
        Check(next + n <= records, "more records than the file holds");
        for (size_t i = 0; i < n; ++i) {
          Check(same(recs + i * kMapRecordSize, record_at(next + i)), "a record out of place");
        }
        Check(items_n >= 1 && items[items_n - 1].index == n - 1, "the block's last item");
        for (size_t i = 0; i < items_n; ++i) {
          Check(i == 0 || items[i].index > items[i - 1].index, "items out of order");
          const size_t at = next + items[i].index;
          Check(same(items[i].prev, at == 0 ? first_prev : record_at(at - 1)),
                "the record before");
        }
        next += n;
      },
      block);
  Check(next == records, "records missing");
  Check(r.error == 0, "read error");
  MapClose(r);
  if (piped) {
    writer.join();
    ::close(fds[0]);
  }
  return 0;
}
