#include "boxmap/boxmap.h"

int main() { return BoxmapMain(); }
