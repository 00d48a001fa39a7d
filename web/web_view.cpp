// The browser view, the web edition's only view: the monitor's picture
// goes to the page, which shows it on a canvas beside the console at one
// canvas pixel per dot, in the shape that TERRALOG_ASPECT gives. Keys typed
// on the page while in graphics come as standard input (web_stdio.js), so
// nothing is queued here; the pointer's drags and wheel on the picture come
// through the shared memory, in dots, and go to the presenter as the
// window's do. When the page asks for the picture, it gets the same PNG as
// a snapshot. The live view's readout and answers go to the page with the
// frame they belong to.
//
// The page's side of these calls is in web_stdio.js (the object
// terralogWeb).
#include <emscripten.h>

#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "view/internal.h"
#include "view/view.h"

// clang-format off
EM_JS(void, terralog_web_graphics, (int on, int monitor), {
  terralogWeb.graphics(on !== 0, monitor !== 0);
});
EM_JS(void, terralog_web_frame, (const uint8_t* rgb, int width, int height), {
  terralogWeb.frame(rgb, width, height);
});
EM_JS(int, terralog_web_picture_wanted, (), {
  return terralogWeb.pictureWanted() ? 1 : 0;
});
EM_JS(void, terralog_web_picture, (const char* path), {
  terralogWeb.picture(UTF8ToString(path));
});
EM_JS(void, terralog_web_readout, (const char* text, const char* answers), {
  terralogWeb.readout(UTF8ToString(text), UTF8ToString(answers));
});
EM_JS(int, terralog_web_take_drag, (int* out), {
  return terralogWeb.takeDrag(out >> 2) ? 1 : 0;
});
EM_JS(int, terralog_web_take_wheel, (int* out), {
  return terralogWeb.takeWheel(out >> 2) ? 1 : 0;
});
// clang-format on

namespace view {
namespace {

constexpr char kPicturePath[] = "/tmp/terralog-picture.png";
bool g_open = false;
std::string g_readout_sent, g_answers_sent;
// The picture last sent, and when: the same picture again goes at most
// once every kSameEveryNs (the presenter refreshes while the program waits).
std::vector<uint8_t> g_sent;
int g_sent_w = 0, g_sent_h = 0;
long long g_sent_ns = 0;
constexpr long long kSameEveryNs = 500'000'000;

long long NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

void SendReadout() {
  if (Readout() == g_readout_sent && Answers() == g_answers_sent) return;
  g_readout_sent = Readout();
  g_answers_sent = Answers();
  terralog_web_readout(g_readout_sent.c_str(), g_answers_sent.c_str());
}

bool BrowserCanTry() { return true; }

bool BrowserOpen() {
  g_open = true;
  terralog_web_graphics(1, AspectSetting() == Aspect::Monitor);
  return true;
}

void BrowserShow(const Picture& picture) {
  if (!g_open || picture.width <= 0) return;
  const long long now = NowNs();
  const bool same = picture.width == g_sent_w && picture.height == g_sent_h &&
                    g_sent.size() == picture.rgb.size() &&
                    std::memcmp(g_sent.data(), picture.rgb.data(), g_sent.size()) == 0;
  if (!same || now - g_sent_ns >= kSameEveryNs) {
    terralog_web_frame(picture.rgb.data(), picture.width, picture.height);
    g_sent.assign(picture.rgb.begin(), picture.rgb.end());
    g_sent_w = picture.width;
    g_sent_h = picture.height;
    g_sent_ns = now;
  }
  SendReadout();
}

// The canvas keeps the picture as it was at the return to text: the
// snapshot's.
void BrowserClose() {
  if (!g_open) return;
  Picture picture;
  MonitorPicture(picture);
  if (picture.graphics) BrowserShow(picture);
  g_open = false;
  SendReadout();
  terralog_web_graphics(0, AspectSetting() == Aspect::Monitor);
}

void BrowserPollKeys() {
  if (!g_open) return;
  int m[4];
  if (terralog_web_take_drag(m) != 0) PresenterPointerDrag(m[0], m[1], m[2], m[3]);
  if (terralog_web_take_wheel(m) != 0) PresenterPointerWheel(m[0], m[1], m[2]);
  SendReadout();
  if (terralog_web_picture_wanted() == 0) return;
  Picture picture;
  MonitorPicture(picture);
  if (WritePng(kPicturePath, picture)) terralog_web_picture(kPicturePath);
}

int NoKeyFd() { return -1; }
void NothingToRedo() {}
const char* NoFailure() { return "the page is not there"; }
void NoReadout(std::string_view) {}

}  // namespace

const ViewOps kBrowserView = {
    .name = "browser",
    .can_try = BrowserCanTry,
    .open = BrowserOpen,
    .close = BrowserClose,
    .show = BrowserShow,
    .poll_keys = BrowserPollKeys,
    .key_fd = NoKeyFd,
    .console_written = NothingToRedo,
    .failure = NoFailure,
    .readout = NoReadout,
};

}  // namespace view
