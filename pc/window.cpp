// The window view: the monitor's picture in an SDL window of the 4:3 shape
// of the screen, resizable, scaled dot for dot without smoothing; keys typed
// in it go to the keyboard as console codes; closing it is the break key;
// F12 saves the picture as <program>-NNNN.png.
#include <SDL2/SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int tex_width = 0, tex_height = 0;
};
Window g_win;
bool g_repaint = false;  // the window was exposed or resized

constexpr int kLogicalWidth = 1440, kLogicalHeight = 1080;  // 4:3

// Second codes of the keys that come as 0 and a code.
uint8_t ExtendedCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5:
    case SDLK_F6: case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10:
      return static_cast<uint8_t>(59 + (key - SDLK_F1));
    case SDLK_F11: return 133;
    default: return 0;
  }
}

// Keys that give one byte without a text event.
int PlainCode(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    case SDLK_TAB: return 9;
    default: break;
  }
  if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z) return k.sym - SDLK_a + 1;
  return -1;
}

// Saves the shown picture as <program>-NNNN.png, the first number free.
void SavePicture() {
  char name[256];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "%s-%04d.png", program_invocation_short_name, n);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      std::fprintf(stderr, "%s: cannot save the picture as \"%s\": %s\n",
                   program_invocation_short_name, name, std::strerror(errno));
      return;
    }
    ::close(fd);
    Picture picture;
    MonitorPicture(picture);
    if (WritePng(name, picture))
      std::fprintf(stderr, "%s: picture saved as \"%s\"\n", program_invocation_short_name, name);
    return;
  }
  std::fprintf(stderr, "%s: cannot save the picture: no free name\n", program_invocation_short_name);
}

void OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      std::raise(SIGINT);  // closing the window is the break key
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) std::raise(SIGINT);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        g_repaint = true;
      return;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (k.sym == SDLK_F12) {
        if (!e.key.repeat) SavePicture();
        return;
      }
      if (k.sym == SDLK_c && (k.mod & KMOD_CTRL)) {
        std::raise(SIGINT);
        return;
      }
      if (const uint8_t code = ExtendedCode(k.sym); code != 0) {
        QueueKey(0);
        QueueKey(code);
        return;
      }
      if (const int b = PlainCode(k); b >= 0) QueueKey(static_cast<uint8_t>(b));
      return;
    }
    case SDL_TEXTINPUT: {
      // UTF-8: ASCII as it is, the Latin-1 range as its code, others dropped.
      const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*s != 0) {
        if (*s < 0x80) {
          QueueKey(*s++);
        } else if ((*s & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
          const unsigned cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
          if (cp < 0x100) QueueKey(static_cast<uint8_t>(cp));
          s += 2;
        } else {
          ++s;
          while ((*s & 0xC0) == 0x80) ++s;
        }
      }
      return;
    }
    default:
      return;
  }
}

void Present() {
  SDL_SetRenderDrawColor(g_win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_win.renderer);
  SDL_RenderCopy(g_win.renderer, g_win.texture, nullptr, nullptr);
  SDL_RenderPresent(g_win.renderer);
}

}  // namespace

bool WindowOpen() {
  // The break key stays ours: SDL would turn SIGINT into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The window's own frame buffer, not one through OpenGL: opens in a
  // millisecond instead of a tenth of a second.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode;
  int h = 720;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.h > 0) h = mode.h * 3 / 4 / 120 * 120;
  if (h < 240) h = 240;
  if (h > 1080) h = 1080;
  g_win.window = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, h * 4 / 3, h, SDL_WINDOW_RESIZABLE);
  if (g_win.window == nullptr) return false;
  // The software renderer: quick to start and enough for a picture of at
  // most 640 x 480 dots; the accelerated one if that fails.
  g_win.renderer = SDL_CreateRenderer(g_win.window, -1, SDL_RENDERER_SOFTWARE);
  if (g_win.renderer == nullptr) g_win.renderer = SDL_CreateRenderer(g_win.window, -1, 0);
  if (g_win.renderer == nullptr) {
    SDL_DestroyWindow(g_win.window);
    g_win = Window{};
    return false;
  }
  SDL_RenderSetLogicalSize(g_win.renderer, kLogicalWidth, kLogicalHeight);
  SDL_StartTextInput();
  return true;
}

void WindowClose() {
  if (g_win.window == nullptr) return;
  if (g_win.texture != nullptr) SDL_DestroyTexture(g_win.texture);
  SDL_DestroyRenderer(g_win.renderer);
  SDL_DestroyWindow(g_win.window);
  g_win = Window{};
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void WindowShow(const Picture& picture) {
  if (g_win.window == nullptr || picture.width <= 0) return;
  if (g_win.texture == nullptr || g_win.tex_width != picture.width || g_win.tex_height != picture.height) {
    if (g_win.texture != nullptr) SDL_DestroyTexture(g_win.texture);
    g_win.texture = SDL_CreateTexture(g_win.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                      picture.width, picture.height);
    g_win.tex_width = picture.width;
    g_win.tex_height = picture.height;
    if (g_win.texture == nullptr) return;
  }
  SDL_UpdateTexture(g_win.texture, nullptr, picture.rgb.data(), picture.width * 3);
  Present();
}

void WindowPollKeys() {
  if (g_win.window == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) OnEvent(e);
  if (g_repaint && g_win.texture != nullptr) Present();  // at once, not at the next refresh
  g_repaint = false;
}

bool WindowReadBack(Picture& out) {
  if (g_win.renderer == nullptr || g_win.texture == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(g_win.renderer, &w, &h);
  SDL_RenderClear(g_win.renderer);
  SDL_RenderCopy(g_win.renderer, g_win.texture, nullptr, nullptr);
  SizePicture(out, w, h, true);
  SDL_RenderSetLogicalSize(g_win.renderer, 0, 0);  // read the whole output
  const int rc = SDL_RenderReadPixels(g_win.renderer, nullptr, SDL_PIXELFORMAT_RGB24, out.rgb.data(), w * 3);
  SDL_RenderSetLogicalSize(g_win.renderer, kLogicalWidth, kLogicalHeight);
  SDL_RenderPresent(g_win.renderer);
  return rc == 0;
}

void WindowSize(int& w, int& h) {
  w = h = 0;
  if (g_win.window != nullptr) SDL_GetWindowSize(g_win.window, &w, &h);
}

}  // namespace pc
