#include <cstring>

#include "orbview/orbview.h"
#include "view/view.h"

int main(int argc, char** argv) {
  view::Install();  // the picture shown, the snapshot taken
  if (argc > 1 && std::strcmp(argv[1], "--live") == 0) return OrbLiveMain(argc, argv);
  return OrbviewMain(argc, argv);
}
