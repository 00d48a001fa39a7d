#pragma once
// The libraries of the window and terminal views, loaded when a view opens
// rather than when the program starts, so that a program that lists,
// tallies or draws to PNG starts without them and runs where they are not
// installed. Their headers are used as they are; each function the views
// call is a pointer of the same name in namespace view, which the views'
// unqualified calls find before the library's own declaration. Before its
// library is loaded, a pointer loads it on its first call (and ends the
// program with the loader's message when it cannot be loaded).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <chafa.h>
#include <sixel.h>

#include <string>

// The functions used, by library: one table each.
#define VIEW_SDL_FUNCTIONS(X)                                                                  \
  X(SDL_ConvertPixels) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_FlushEvents)             \
  X(SDL_GetCurrentVideoDriver) X(SDL_GetDesktopDisplayMode) X(SDL_GetError) X(SDL_GetMouseState) \
  X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowSize) X(SDL_GetWindowSurface)                    \
  X(SDL_GetWindowWMInfo) X(SDL_InitSubSystem) X(SDL_LockSurface) X(SDL_PollEvent)              \
  X(SDL_PumpEvents) X(SDL_QuitSubSystem) X(SDL_SetHint) X(SDL_SetWindowFullscreen)             \
  X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_ShowWindow)        \
  X(SDL_StartTextInput) X(SDL_UnlockSurface) X(SDL_UpdateWindowSurface) X(SDL_WasInit)
#define VIEW_X11_FUNCTIONS(X) X(XSetErrorHandler) X(XSetIOErrorHandler)
// libchafa, and the two functions of GLib (which libchafa loads) for what
// libchafa hands back.
#define VIEW_CHAFA_FUNCTIONS(X)                                                                \
  X(chafa_canvas_config_new) X(chafa_canvas_config_set_canvas_mode)                            \
  X(chafa_canvas_config_set_color_extractor) X(chafa_canvas_config_set_dither_mode)            \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_optimizations)                 \
  X(chafa_canvas_config_set_pixel_mode) X(chafa_canvas_config_set_preprocessing_enabled)       \
  X(chafa_canvas_config_set_symbol_map) X(chafa_canvas_config_unref)                           \
  X(chafa_canvas_draw_all_pixels) X(chafa_canvas_new) X(chafa_canvas_print)                    \
  X(chafa_canvas_unref) X(chafa_symbol_map_add_by_tags) X(chafa_symbol_map_apply_selectors)   \
  X(chafa_symbol_map_new) X(chafa_symbol_map_unref) X(chafa_term_db_get_default)               \
  X(chafa_term_db_get_fallback_info) X(chafa_term_info_unref) X(g_error_free) X(g_string_free)
#define VIEW_SIXEL_FUNCTIONS(X)                                                                \
  X(sixel_dither_initialize) X(sixel_dither_new) X(sixel_dither_set_diffusion_type)            \
  X(sixel_dither_set_palette) X(sixel_dither_set_pixelformat) X(sixel_dither_unref)            \
  X(sixel_encode) X(sixel_output_new) X(sixel_output_set_encode_policy) X(sixel_output_unref)

namespace view {

enum class Library { kSdl, kX11, kChafa, kSixel };

// The versioned name the library is loaded by ("libSDL2-2.0.so.0").
const char* LibraryName(Library lib);

// Loads `lib` and binds its functions, once. False when it cannot be
// loaded, or lacks a function; `why` (if given) then holds the loader's
// message ("libchafa.so.0: cannot open shared object file: No such file
// or directory"). Thread-safe.
bool LoadLibrary(Library lib, std::string* why = nullptr);

#define VIEW_DECLARE_FUNCTION(name) extern decltype(&::name) name;
VIEW_SDL_FUNCTIONS(VIEW_DECLARE_FUNCTION)
VIEW_X11_FUNCTIONS(VIEW_DECLARE_FUNCTION)
VIEW_CHAFA_FUNCTIONS(VIEW_DECLARE_FUNCTION)
VIEW_SIXEL_FUNCTIONS(VIEW_DECLARE_FUNCTION)
#undef VIEW_DECLARE_FUNCTION

}  // namespace view
