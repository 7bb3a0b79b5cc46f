// Decision-tree section encoder (tree122.h): not written yet.
#include "tools/irf/tree122.h"
