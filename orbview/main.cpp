#include "orbview/orbview.h"
#include "view/view.h"

int main(int argc, char** argv) {
  view::Install();  // the picture shown, the snapshot taken
  return OrbviewMain(argc, argv);
}
