/*
 * Writes small map data files, pipes and in-memory sources, reads them back through MapReader and
 * compares each record with what went in. Records() from the shared test helpers encodes the
 * input, and ReadAll carries a path through open, read, error check and close. Nth makes long
 * sequences that can be recomputed by index, so the block, pipe and source tests need no stored
 * copy. PieceSource stands in for a file to control read sizes and force an error. The last test
 * checks how record codes are classified, without a reader.
 */
#include "mapdata/map_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::TempDir;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed open is
// reported and yields an empty vector, since MapNext then returns false. The error is checked
// before MapClose, while the reader still holds the result of the last read.
std::vector<MapRecord> ReadAll(const std::string& path) {
  MapReader r;
  EXPECT_TRUE(MapOpen(r, path)) << path;
  std::vector<MapRecord> out;
  MapRecord rec;
  while (MapNext(r, rec)) out.push_back(rec);
  EXPECT_EQ(r.error, 0);
  MapClose(r);
  return out;
}

bool Same(const MapRecord& a, const MapRecord& b) {
  return a.code == b.code && a.lat == b.lat && a.lon == b.lon;
}

TEST(MapReader, DecodesLeastSignificantByteFirstAsSigned) {
  TempDir dir;
  // Each record is three 16-bit values in the order code, lat, lon, low byte first. For instance
  // 0x18, 0x15 is 0x1518 = 5400, and 0xD0, 0xD5 is 0xD5D0 = 54736, which as signed is 54736 -
  // 65536 = -10800.
  const unsigned char bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80,   // 0x1234, -1, -32768
                                 0x06, 0x00, 0x18, 0x15, 0xD0, 0xD5};  // 6, 5400, -10800
  dir.Write("b.tlg", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  std::vector<MapRecord> recs = ReadAll(dir.At("b.tlg"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_TRUE(Same(recs[0], {0x1234, -1, -32768}));
  EXPECT_TRUE(Same(recs[1], {6, 5400, -10800}));
}

TEST(MapReader, DropsATrailingFragmentAndReadsAnEmptyFile) {
  TempDir dir;
  std::string two = Records({{1001, 1, 2}, {3, 4, 5}});
  // Two records take 12 bytes, so the files run from 12 to 17 bytes, one short of a third record.
  for (size_t extra = 0; extra <= 5; ++extra) {
    dir.Write("f.tlg", two + std::string(extra, '\x7f'));
    std::vector<MapRecord> recs = ReadAll(dir.At("f.tlg"));
    ASSERT_EQ(recs.size(), 2u) << "13-byte file and its kin: extra " << extra;
    EXPECT_TRUE(Same(recs[1], {3, 4, 5}));
  }
  dir.Write("empty.tlg", "");
  EXPECT_TRUE(ReadAll(dir.At("empty.tlg")).empty());
  dir.Write("frag.tlg", "abcde");
  EXPECT_TRUE(ReadAll(dir.At("frag.tlg")).empty());
}

// Record i of a generated file; every byte position matters across blocks.
MapRecord Nth(size_t i) {
  // Code and latitude wrap at 16 bits for large i, identically when written and when checked.
  // Record 5 is {5, 38, -5}.
  return MapRecord{static_cast<int16_t>(i), static_cast<int16_t>(i * 7 + 3),
                   static_cast<int16_t>(-static_cast<int>(i % 10801))};
}

TEST(MapReader, DeliversRecordsWholeAcrossBlockBoundaries) {
  TempDir dir;
  // Blocks are not a multiple of 6 bytes: records straddle their ends.
  const size_t n = 3 * MapReader::kBlock / kMapRecordSize + 11;
  std::string bytes;
  for (size_t i = 0; i < n; ++i) {
    MapRecord r = Nth(i);
    bytes += Records({r});
  }
  dir.Write("big.tlg", bytes + "xy");
  std::vector<MapRecord> recs = ReadAll(dir.At("big.tlg"));
  ASSERT_EQ(recs.size(), n);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(Same(recs[i], Nth(i))) << "record " << i;
  }
}

TEST(MapReader, MixesSingleRecordsAndBufferfulsInFileOrder) {
  TempDir dir;
  const size_t n = 2 * MapReader::kBlock / kMapRecordSize + 5;
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += Records({Nth(i)});
  dir.Write("mix.tlg", bytes + "z");
  MapReader r;
  ASSERT_TRUE(MapOpen(r, dir.At("mix.tlg")));
  size_t next = 0;
  // Alternates the two ways of reading on one reader: record 0 comes from MapNext, then a
  // bufferful starts at record 1, and so on. Either call may be the one that meets the end, so
  // both can leave the loop, and `next` counts across both.
  for (bool single = true;; single = !single) {
    if (single) {
      MapRecord rec;
      if (!MapNext(r, rec)) break;
      ASSERT_TRUE(Same(rec, Nth(next))) << "record " << next;
      ++next;
    } else {
      const unsigned char* data = nullptr;
      size_t got = MapNextRecords(r, data);
      if (got == 0) break;
      for (size_t k = 0; k < got; ++k, ++next) {
        ASSERT_TRUE(Same(DecodeMapRecord(data + k * kMapRecordSize), Nth(next)))
            << "record " << next;
      }
    }
  }
  EXPECT_EQ(next, n);
  EXPECT_EQ(r.error, 0);
}

TEST(MapReader, ReadsAPipeThatDeliversOddPieces) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const size_t n = 5000;
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += Records({Nth(i)});
  bytes += "abc";  // fragment
  // Writes from a second thread because a pipe holds a limited amount and could block a writer
  // with no reader running. Pieces of 5 bytes are shorter than a record, so records arrive split.
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size(); at += 5) {
      size_t len = std::min<size_t>(5, bytes.size() - at);
      if (::write(fds[1], bytes.data() + at, len) != static_cast<ssize_t>(len)) break;
    }
    ::close(fds[1]);
  });
  std::vector<MapRecord> recs = ReadAll("/dev/fd/" + std::to_string(fds[0]));
  // Joined before the read end is closed, as a write to a pipe without a reader raises SIGPIPE.
  writer.join();
  ::close(fds[0]);
  ASSERT_EQ(recs.size(), n);
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(Same(recs[i], Nth(i))) << "record " << i;
}

// A source over bytes in memory that hands out at most `piece` bytes a
// read and fails with EIO once `fail_at` bytes have been read.
class PieceSource : public MapSource {
 public:
  PieceSource(std::string bytes, size_t piece, size_t fail_at = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(piece), fail_at_(fail_at) {}
  long Read(void* buf, size_t n) override {
    if (at_ >= fail_at_) {
      errno = EIO;
      return -1;
    }
    // The failure check above keeps fail_at_ - at_ from wrapping below zero. At the end of the
    // bytes the minimum is 0, which is returned as end of data.
    n = std::min({n, piece_, bytes_.size() - at_, fail_at_ - at_});
    std::memcpy(buf, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  bool Seek(uint64_t offset) override {
    // An offset equal to the size is accepted, and the next read then returns 0.
    if (offset > bytes_.size()) {
      errno = EINVAL;
      return false;
    }
    at_ = offset;
    return true;
  }

 private:
  std::string bytes_;
  size_t piece_, at_ = 0, fail_at_;
};

TEST(MapReader, ReadsASourceInPiecesSeeksAndReportsItsError) {
  const size_t n = 50000;  // more than one block
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += Records({Nth(i)});
  // Pieces of 7 bytes against 6-byte records shift the split point from one read to the next.
  PieceSource source(bytes + "ab", 7);
  MapReader r;
  ASSERT_TRUE(MapOpenSource(r, source, "memory"));
  MapRecord rec;
  size_t got = 0;
  while (MapNext(r, rec)) ASSERT_TRUE(Same(rec, Nth(got++))) << "record " << got;
  EXPECT_EQ(got, n);
  EXPECT_EQ(r.error, 0);
  // Back into the middle, after the end of what was buffered.
  ASSERT_TRUE(MapSeek(r, 1234 * kMapRecordSize));
  ASSERT_TRUE(MapNext(r, rec));
  EXPECT_TRUE(Same(rec, Nth(1234)));
  EXPECT_FALSE(MapSeek(r, bytes.size() + 100));

  // The piece size exceeds the data, so only the failure point matters: 600 bytes are 100 whole
  // records, delivered before EIO is reported.
  PieceSource failing(bytes, 1 << 20, 600);
  ASSERT_TRUE(MapOpenSource(r, failing, "memory"));
  got = 0;
  while (MapNext(r, rec)) ++got;
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(r.error, EIO);
  MapClose(r);
  EXPECT_FALSE(MapNext(r, rec));
}

TEST(MapReader, OpensTheNameWithoutTrailingBlanksAndRefusesTheRest) {
  TempDir dir;
  dir.Write("a.tlg", Records({{7, 8, 9}}));
  MapReader r;
  ASSERT_TRUE(MapOpen(r, dir.At("a.tlg") + "     "));
  EXPECT_EQ(r.name, dir.At("a.tlg"));
  MapClose(r);
  MapClose(r);  // twice is safe

  // The name with an embedded NUL starts with the path of an existing file, so treating it as a C
  // string would open a.tlg instead of giving EINVAL.
  struct {
    std::string name;
    int err;
  } refused[] = {
      {dir.At("missing.tlg"), ENOENT},
      {dir.path().string(), EISDIR},
      {dir.At("a.tlg") + std::string(1, '\0') + "x", EINVAL},
      {"", ENOENT},
  };
  for (const auto& c : refused) {
    // Cleared each round so that a value left by the previous case cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(MapOpen(r, c.name));
    EXPECT_EQ(errno, c.err) << c.name;
    MapRecord rec;
    EXPECT_FALSE(MapNext(r, rec));
  }
}

// Pins the header boundary between 5 and 6, and a group that is the code divided by 1000,
// truncated toward zero: 999 gives 0, -1 gives 0 and -32768 gives -32.
TEST(MapRecord, ClassifiesAndGroupsBySignedDetailCode) {
  struct {
    int16_t code;
    bool header;
    int group;
  } cases[] = {{5, false, 0}, {6, true, 0},    {999, true, 0},   {1000, true, 1},
               {2999, true, 2}, {4000, true, 4}, {0, false, 0},   {-1, false, 0},
               {-32768, false, -32}};
  for (const auto& c : cases) {
    MapRecord r{c.code, 0, 0};
    EXPECT_EQ(IsSegmentHeader(r), c.header) << c.code;
    EXPECT_EQ(CodeGroup(r), c.group) << c.code;
  }
}

}  // namespace
