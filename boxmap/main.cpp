#include <cstring>

#include "boxmap/boxmap.h"
#include "view/view.h"

int main(int argc, char** argv) {
  view::Install();  // the picture shown, the snapshot taken
  if (argc > 1 && std::strcmp(argv[1], "--live") == 0) return BoxmapLiveMain(argc, argv);
  return BoxmapMain(argc, argv);
}
