// zorlin-layout: lays out one relationship diagram for zorlin and zorlin-cli in a process of its
// own, so that they can stop it at once.
#include "GraphvizLayout.h"

int main(int argc, char** argv) { return LayoutHelperMain(argc, argv); }
