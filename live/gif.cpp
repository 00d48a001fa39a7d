// GIF recordings through giflib.
#include "live/gif.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The colour number of a picture's dot: its place among the monitor's 16
// colours (the nearest for a colour that is none of them).
GifByteType ColourNumber(const uint8_t* rgb) {
  // Packed as 0xRRGGBB, the layout in which the kRgbi entries are compared and unpacked.
  const uint32_t c = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    if (pc::kRgbi[i] == c) return static_cast<GifByteType>(i);
    long d = 0;
    // Sums the squared differences of blue, green and red: differences of 3, 4 and 0 give 25. The
    // strict comparison below keeps the lower colour number on a tie.
    for (int shift = 0; shift <= 16; shift += 8) {
      const long e = static_cast<long>((pc::kRgbi[i] >> shift) & 0xFF) - ((c >> shift) & 0xFF);
      d += e * e;
    }
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<GifByteType>(best);
}

}  // namespace

// Closes a recording that was never stopped; a frame still pending is not written.
GifRecording::~GifRecording() {
  if (gif_ != nullptr) {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
}

// Overwrites gif_, so it is called only while no recording is active.
bool GifRecording::Start(const char* program) {
  char name[256];
  int fd = -1;
  for (int n = 1; n <= 9999 && fd < 0; ++n) {
    std::snprintf(name, sizeof name, "%s-%04d.gif", program, n);
    // O_EXCL makes the test for a free name and the creation one step, so an existing recording is
    // not overwritten. EEXIST moves on to the next number; another error ends the search.
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      std::fprintf(stderr, "%s: cannot record as \"%s\": %s\n", program_invocation_short_name, name,
                   std::strerror(errno));
      return false;
    }
  }
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot record: no free name\n", program_invocation_short_name);
    return false;
  }
  int error = 0;
  // On success giflib owns the descriptor and EGifCloseFile closes it; on failure it is still ours
  // to close.
  gif_ = EGifOpenFileHandle(fd, &error);
  if (gif_ == nullptr) {
    ::close(fd);
    std::fprintf(stderr, "%s: cannot record as \"%s\": %s\n", program_invocation_short_name, name,
                 GifErrorString(error));
    return false;
  }
  name_ = name;
  width_ = height_ = 0;
  pending_ns_ = -1;
  frames_ = 0;
  std::fprintf(stderr, "%s: recording as \"%s\"\n", program_invocation_short_name, name);
  return true;
}

// Needs an open gif_. Clearing it makes Active false and turns later Frame, Write and Stop calls
// into no-ops, so a failure is reported once.
void GifRecording::Fail(int error) {
  std::fprintf(stderr, "%s: the recording \"%s\" failed: %s\n", program_invocation_short_name,
               name_.c_str(), GifErrorString(error));
  int ignored = 0;
  EGifCloseFile(gif_, &ignored);
  gif_ = nullptr;
  pending_ns_ = -1;
}

// Runs one frame late, because the delay goes into the file ahead of the image and is known only
// when the next frame or the stop arrives.
void GifRecording::Write(long long until_ns) {
  if (gif_ == nullptr || pending_ns_ < 0) return;
  // The header waits for the first frame, which fixes the picture size.
  if (frames_ == 0) {
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i)
      colours[i] = GifColorType{static_cast<GifByteType>(pc::kRgbi[i] >> 16),
                                static_cast<GifByteType>(pc::kRgbi[i] >> 8),
                                static_cast<GifByteType>(pc::kRgbi[i])};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // Selects GIF89a, which the extension blocks need; it must precede the screen descriptor,
    // which writes the version.
    EGifSetGifVersion(gif_, true);
    // giflib keeps its own copy of the map, so ours is freed before the result is tested.
    const int put = EGifPutScreenDesc(gif_, width_, height_, 4, 0, map);
    GifFreeMapObject(map);
    if (put == GIF_ERROR) return Fail(gif_->Error);
    // Shown again and again.
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1, then a 16-bit repeat count, low byte first; 0 repeats forever.
    const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return Fail(gif_->Error);
  }
  // The time the frame was shown, in hundredths of a second (at least one).
  const long long cs = std::max(1LL, (until_ns - pending_ns_ + 5000000) / 10000000);
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  // The file holds the delay in 16 bits, hence the cap of about 655 seconds. Rounding is to the
  // nearest hundredth: 16,666,667 ns gives 2.
  gcb.DelayTime = static_cast<int>(std::min(cs, 65535LL));
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) == GIF_ERROR ||
      EGifPutImageDesc(gif_, 0, 0, width_, height_, false, nullptr) == GIF_ERROR)
    return Fail(gif_->Error);
  for (int y = 0; y < height_; ++y) {
    if (EGifPutLine(gif_, pending_.data() + static_cast<size_t>(y) * width_, width_) == GIF_ERROR)
      return Fail(gif_->Error);
  }
  ++frames_;
  pending_ns_ = -1;
}

void GifRecording::Frame(const pc::Picture& picture, long long now_ns) {
  if (gif_ == nullptr || picture.width <= 0 || !picture.graphics) return;
  if (pending_ns_ >= 0 || frames_ > 0) {
    // The old frame still gets its full time through Stop; the frame of the new size is not
    // recorded.
    if (picture.width != width_ || picture.height != height_) return Stop(now_ns);
    Write(now_ns);
    // Write may have failed and closed the file.
    if (gif_ == nullptr) return;
  } else {
    width_ = picture.width;
    height_ = picture.height;
  }
  pending_.resize(static_cast<size_t>(width_) * height_);
  const uint8_t* src = picture.rgb.data();
  for (size_t i = 0; i < pending_.size(); ++i, src += 3) pending_[i] = ColourNumber(src);
  pending_ns_ = now_ns;
}

void GifRecording::Stop(long long now_ns) {
  if (gif_ == nullptr) return;
  Write(now_ns);
  // Fail has already reported the error, so no "saved" line may follow.
  if (gif_ == nullptr) return;
  int error = 0;
  // Still 0 after Write means no frame was ever pending.
  if (frames_ == 0) {
    // Nothing was shown while recording: an empty picture of one dot.
    EGifPutScreenDesc(gif_, 1, 1, 1, 0, nullptr);
  }
  if (EGifCloseFile(gif_, &error) == GIF_ERROR) {
    gif_ = nullptr;
    std::fprintf(stderr, "%s: the recording \"%s\" failed: %s\n", program_invocation_short_name,
                 name_.c_str(), GifErrorString(error));
    return;
  }
  gif_ = nullptr;
  std::fprintf(stderr, "%s: recording saved as \"%s\" (%d frames)\n", program_invocation_short_name,
               name_.c_str(), frames_);
}
