#pragma once
// A recording of the live view's frames as a GIF file: every frame shown
// while recording, lossless (the picture's colours are the monitor's 16),
// each shown for the time it really was, looping.
#include <gif_lib.h>

#include <string>
#include <vector>

#include "pc/pc.h"

class GifRecording {
 public:
  GifRecording() = default;
  GifRecording(const GifRecording&) = delete;
  GifRecording& operator=(const GifRecording&) = delete;
  ~GifRecording();

  // Creates <program>-NNNN.gif, the first number free; false (reported on
  // stderr) when it cannot.
  bool Start(const char* program);
  bool Active() const { return gif_ != nullptr; }
  // A frame shown at `now_ns`; the one before it is written with the time
  // it was shown. A frame of another size than the first ends the recording.
  void Frame(const pc::Picture& picture, long long now_ns);
  // Writes the last frame (shown until `now_ns`) and closes the file.
  void Stop(long long now_ns);

 private:
  void Write(long long until_ns);
  void Fail(int error);

  GifFileType* gif_ = nullptr;
  std::string name_;
  int width_ = 0, height_ = 0;
  std::vector<GifByteType> pending_;  // the frame not yet written, as colour numbers
  long long pending_ns_ = -1;         // when it was shown; -1: none
  int frames_ = 0;
};
