#pragma once
// A second client of the test's X server, doing to a program's window what
// a user's tools do: find it by its process, read its title and its pixels,
// resize it, ask it to close, destroy it, or cut its owner off the display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class XClient {
 public:
  XClient() {
    // A busy server may refuse a connection for a moment.
    for (int attempt = 0; attempt < 50 && d_ == nullptr; ++attempt) {
      d_ = XOpenDisplay(nullptr);
      if (d_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A request on a window that has just gone fails; it ends no test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return d_ != nullptr; }
  Display* display() const { return d_; }

  // The mapped top-level window whose _NET_WM_PID is `pid`, waiting up to
  // `seconds` for it; 0 if none.
  Window WindowOf(pid_t pid, int seconds = 10) {
    const Atom pid_atom = XInternAtom(d_, "_NET_WM_PID", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
      Window root_return, parent, *children = nullptr;
      unsigned n = 0;
      Window found = 0;
      if (XQueryTree(d_, DefaultRootWindow(d_), &root_return, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && found == 0; ++i) {
          XWindowAttributes a;
          if (!XGetWindowAttributes(d_, children[i], &a) || a.map_state != IsViewable) continue;
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(d_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                 &count, &after, &data) == Success &&
              data != nullptr && count == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid)
            found = children[i];
          if (data != nullptr) XFree(data);
        }
        if (children != nullptr) XFree(children);
      }
      if (found != 0) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
  }

  std::string Title(Window w) {
    char* name = nullptr;
    std::string t;
    if (XFetchName(d_, w, &name) && name != nullptr) t = name;
    if (name != nullptr) XFree(name);
    return t;
  }

  // The window's pixels as 0xRRGGBB, row 0 at the top.
  struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Image& o) const { return width == o.width && height == o.height && px == o.px; }
  };
  Image Grab(Window w) {
    Image img;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, w, &a)) return img;
    XImage* x = XGetImage(d_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (x == nullptr) return img;
    img.width = a.width;
    img.height = a.height;
    img.px.resize(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int i = 0; i < a.width; ++i) img.px[static_cast<size_t>(y) * a.width + i] = XGetPixel(x, i, y) & 0xFFFFFF;
    XDestroyImage(x);
    return img;
  }

  // The picture once it has stopped changing (two reads 300 ms apart alike).
  Image SettledImage(Window w, int seconds = 10) {
    Image last = Grab(w);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Image now = Grab(w);
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }

  // Moved to the screen's corner, so that all of it can be read.
  void Resize(Window w, int width, int height) {
    XMoveResizeWindow(d_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(d_, False);
  }
  // What a window manager sends when the user closes the window.
  void AskToClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }
  void Destroy(Window w) {  // as `xdotool windowclose`
    XDestroyWindow(d_, w);
    XSync(d_, False);
  }
  void KillOwner(Window w) {  // as `xdotool windowkill`
    XKillClient(d_, w);
    XSync(d_, False);
  }

 private:
  Display* d_ = nullptr;
};
