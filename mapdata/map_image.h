#pragma once
// A map data file's records held in memory for many passes over them (the
// live view draws a frame from them at every move): mapped read-only when
// the file is a regular file, otherwise (a pipe, a device) read into
// memory, at most kMapImageMaxBytes.
//
// For the frames, with the view set up as for a plain run:
//   MapImage image;                    // once, from the map file the dialogue opened
//   if (!MapLoad(image, MapFile)) ...  // errno: EFBIG beyond 1 GiB, or the read's
//   MapPassKeepThreads(n);             // once: the threads stay for every frame
//   for each frame:
//     MapOpenImage(MapFile, image);    // the reader points at the records again
//     ... the program's drawing (DRAWMAP, BoxmapDrawMap) as in a plain run ...
//   MapPassKeepThreads(0);             // at the end (the exit does it too)
// A pass over the image reads nothing: MapNext, MapNextRecords and the map
// pass take the records straight from memory, in file order, the same as
// from the file. ORBVIEW's table of minute sines and cosines is filled once
// and kept for every view, and points far beyond the horizon are not
// projected; its index of the image (`index`) lets a frame pass over whole
// runs of records beyond the horizon with one test each, so a frame costs
// about the visible half of the map.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mapdata/map_reader.h"

inline constexpr uint64_t kMapImageMaxBytes = 1ull << 30;

// What a program keeps with an image for its passes over the records
// (ORBVIEW: bounds of runs of records, to skip those beyond the horizon).
struct MapImageIndex {
  virtual ~MapImageIndex() = default;
};

struct MapImage {
  const unsigned char* data = nullptr;  // records * kMapRecordSize bytes
  size_t records = 0;
  std::string name;  // the reader's name, for messages

  void* mapping = nullptr;  // the mapped file, or
  size_t mapping_bytes = 0;
  unsigned char* held = nullptr;  // the bytes read, owned

  // Made by the first pass that wants it, on the thread that opens the
  // pass, and dropped with the records.
  mutable std::unique_ptr<MapImageIndex> index;

  MapImage() = default;
  MapImage(const MapImage&) = delete;
  MapImage& operator=(const MapImage&) = delete;
  ~MapImage();
};

// Takes the whole file `r` has open into `image` (a trailing fragment of 1
// to 5 bytes dropped): the file mapped from its start when it is a regular
// file, else the rest of it read. False with errno set (EFBIG for more than
// kMapImageMaxBytes, ENOMEM, or the read's or the mapping's error).
bool MapLoad(MapImage& image, MapReader& r);

// Lets `image` go; safe to call twice.
void MapUnload(MapImage& image);

// Closes `r` and points it at the image's records, to read them from the
// first as from the file. The image must stay loaded while `r` reads.
void MapOpenImage(MapReader& r, const MapImage& image);
