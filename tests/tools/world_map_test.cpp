// The shipped world map is a well-formed map data file of the expected size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "mapdata/map_record.h"

namespace {

TEST(WorldMap, IsWholeRecordsOfTheExpectedSizeWithEveryValueInRange) {
  std::ifstream in(WORLD_TLG, std::ios::binary);
  ASSERT_TRUE(in) << WORLD_TLG << " is missing";
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // Fatal, because the division below would silently drop a partial last record. An empty file
  // gets past this check and fails on the count instead.
  ASSERT_EQ(bytes.size() % kMapRecordSize, 0u);
  const size_t n = bytes.size() / kMapRecordSize;
  EXPECT_GE(n, 100000u);
  EXPECT_LE(n, 400000u);

  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::set<int> groups;
  for (size_t i = 0; i < n; ++i) {
    const MapRecord r = DecodeMapRecord(p + i * kMapRecordSize);
    if (i == 0) {
      ASSERT_TRUE(IsSegmentHeader(r)) << "the first record is a point";
    }
    if (IsSegmentHeader(r)) {
      groups.insert(CodeGroup(r));
    } else {
      // Codes below 1 are accepted only on segment headers.
      ASSERT_GE(r.code, 1) << "record " << i;
    }
    // Headers are held to these limits too: 90 x 60 = 5400 and 180 x 60 = 10800 minutes of arc,
    // both ends included.
    ASSERT_LE(std::abs(r.lat), 5400) << "record " << i;
    ASSERT_LE(std::abs(r.lon), 10800) << "record " << i;
  }
  // Set equality fails on a missing group as well as on an unexpected one.
  EXPECT_EQ(groups, (std::set<int>{1, 2, 4}));  // shorelines, rivers, borders
}

}  // namespace
