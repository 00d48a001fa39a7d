// The browser view, the web edition's only view: the monitor's picture
// goes to the page, which shows it on a canvas beside the console at one
// canvas pixel per dot, in the shape that TERRALOG_ASPECT gives. Keys typed on the page while in graphics come as
// standard input (web_stdio.js), so nothing is queued here. When the page
// asks for the picture, it gets the same PNG as a snapshot.
//
// The page's side of these calls is in web_stdio.js (the object
// terralogWeb).
#include <emscripten.h>

#include <cstdint>

#include "view/internal.h"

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
// clang-format on

namespace view {
namespace {

constexpr char kPicturePath[] = "/tmp/terralog-picture.png";
bool g_open = false;

bool BrowserCanTry() { return true; }

bool BrowserOpen() {
  g_open = true;
  terralog_web_graphics(1, AspectSetting() == Aspect::Monitor);
  return true;
}

void BrowserShow(const Picture& picture) {
  if (!g_open || picture.width <= 0) return;
  terralog_web_frame(picture.rgb.data(), picture.width, picture.height);
}

// The canvas keeps the picture as it was at the return to text: the
// snapshot's.
void BrowserClose() {
  if (!g_open) return;
  Picture picture;
  MonitorPicture(picture);
  if (picture.graphics) BrowserShow(picture);
  g_open = false;
  terralog_web_graphics(0, AspectSetting() == Aspect::Monitor);
}

void BrowserPollKeys() {
  if (!g_open || terralog_web_picture_wanted() == 0) return;
  Picture picture;
  MonitorPicture(picture);
  if (WritePng(kPicturePath, picture)) terralog_web_picture(kPicturePath);
}

int NoKeyFd() { return -1; }
void NothingToRedo() {}
const char* NoFailure() { return "the page is not there"; }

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
};

}  // namespace view
