/*
 * Opens four shared libraries on demand and points the function pointers of namespace view at
 * their symbols. Each pointer starts at a Stub whose Call runs LoadLibrary and then calls through
 * the same pointer, by then rebound, so later calls go straight to the library. A view may also
 * call LoadLibrary first, to get a failure as a result rather than an exit.
 */
#include "view/libraries.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace view {
namespace {

// The outcome of the one attempt; a failure is remembered with its message and not retried.
struct Loaded {
  const char* soname;
  bool tried = false;
  bool ok = false;
  std::string why;
};
// By Library.
Loaded g_libraries[] = {{"libSDL2-2.0.so.0", false, false, {}},
                        {"libX11.so.6", false, false, {}},
                        {"libchafa.so.0", false, false, {}},
                        {"libsixel.so.1", false, false, {}}};
std::mutex g_mutex;

// The enum's value is the index, so g_libraries must keep the order of Library.
Loaded& Of(Library lib) { return g_libraries[static_cast<int>(lib)]; }

// The stub each pointer starts as: loads the library (which rebinds the
// pointer) and calls the library's function.
template <Library L, auto P>
struct Stub;
template <Library L, typename R, typename... A, R (**P)(A...)>
struct Stub<L, P> {
  static R Call(A... args) {
    std::string why;
    if (!LoadLibrary(L, &why)) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
      std::exit(1);
    }
    // P is the pointer's address, so this reads its new value; the stub's own address here would
    // recurse.
    return (*P)(args...);
  }
};

// A missing symbol leaves the pointer at its stub, and why keeps the first message only.
template <typename F>
bool Bind(void* handle, F& pointer, const char* name, std::string& why) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    if (why.empty()) why = ::dlerror();
    return false;
  }
  pointer = reinterpret_cast<F>(symbol);
  return true;
}

bool BindAll(Library lib, void* h, std::string& why) {
  bool ok = true;
// Bind stands before && so that it runs even after an earlier name failed.
#define VIEW_BIND(name) ok = Bind(h, view::name, #name, why) && ok;
  switch (lib) {
    case Library::kSdl: VIEW_SDL_FUNCTIONS(VIEW_BIND) break;
    case Library::kX11: VIEW_X11_FUNCTIONS(VIEW_BIND) break;
    case Library::kChafa: VIEW_CHAFA_FUNCTIONS(VIEW_BIND) break;
    case Library::kSixel: VIEW_SIXEL_FUNCTIONS(VIEW_BIND) break;
  }
#undef VIEW_BIND
  return ok;
}

}  // namespace

// Each pointer, first its stub.
#define VIEW_DEFINE_SDL(name) decltype(&::name) name = &Stub<Library::kSdl, &name>::Call;
#define VIEW_DEFINE_X11(name) decltype(&::name) name = &Stub<Library::kX11, &name>::Call;
#define VIEW_DEFINE_CHAFA(name) decltype(&::name) name = &Stub<Library::kChafa, &name>::Call;
#define VIEW_DEFINE_SIXEL(name) decltype(&::name) name = &Stub<Library::kSixel, &name>::Call;
VIEW_SDL_FUNCTIONS(VIEW_DEFINE_SDL)
VIEW_X11_FUNCTIONS(VIEW_DEFINE_X11)
VIEW_CHAFA_FUNCTIONS(VIEW_DEFINE_CHAFA)
VIEW_SIXEL_FUNCTIONS(VIEW_DEFINE_SIXEL)

const char* LibraryName(Library lib) { return Of(lib).soname; }

bool LoadLibrary(Library lib, std::string* why) {
  // Held through loading and binding, so a second thread waits for the finished result.
  std::lock_guard<std::mutex> lock(g_mutex);
  Loaded& l = Of(lib);
  if (!l.tried) {
    l.tried = true;
    // Kept loaded for the rest of the run; RTLD_GLOBAL as if linked, so
    // that what the library loads in turn finds it.
    void* handle = ::dlopen(l.soname, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
      l.why = ::dlerror();
    } else {
      // One missing function makes the whole load count as failed.
      l.ok = BindAll(lib, handle, l.why);
    }
  }
  if (!l.ok && why != nullptr) *why = l.why;
  return l.ok;
}

}  // namespace view
