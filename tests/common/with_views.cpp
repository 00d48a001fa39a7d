// Linked into a test program that runs the emulated PC with the views as
// its host, as the drawing programs do: the picture shown in a window or the
// terminal, the snapshot taken, a terminal on stdin made raw.
#include "view/view.h"

namespace {
const bool g_installed = (view::Install(), true);
}  // namespace
