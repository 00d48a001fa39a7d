#include "orbview/orbview.h"

int main() { return OrbviewMain(); }
