#include "boxmap/boxmap.h"

int main(int argc, char** argv) { return BoxmapMain(argc, argv); }
