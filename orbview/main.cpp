#include "orbview/orbview.h"

int main(int argc, char** argv) { return OrbviewMain(argc, argv); }
