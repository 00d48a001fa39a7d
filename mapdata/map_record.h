#pragma once
// One 6-byte record of a map data file: three signed 16-bit fields stored
// least significant byte first.
#include <cstdint>

struct MapRecord {
  int16_t code;  // 1..5 point record (its level); 6 or more segment header
  int16_t lat;   // minutes of arc, north positive
  int16_t lon;   // minutes of arc, east positive
};

inline constexpr int kMapRecordSize = 6;

// A segment header record begins a new line segment.
inline constexpr bool IsSegmentHeader(const MapRecord& r) { return r.code > 5; }

// Code group of a segment header: code / 1000, truncated toward zero.
inline constexpr int CodeGroup(const MapRecord& r) { return r.code / 1000; }

// Decodes a record from its 6 stored bytes, whatever the host's byte order.
inline constexpr MapRecord DecodeMapRecord(const unsigned char* b) {
  auto word = [](const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  };
  return MapRecord{word(b), word(b + 2), word(b + 4)};
}

// Encodes a record into its 6 stored bytes.
inline constexpr void EncodeMapRecord(const MapRecord& r, unsigned char* b) {
  auto put = [](int16_t v, unsigned char* p) {
    auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xFF);
    p[1] = static_cast<unsigned char>(u >> 8);
  };
  put(r.code, b);
  put(r.lat, b + 2);
  put(r.lon, b + 4);
}
