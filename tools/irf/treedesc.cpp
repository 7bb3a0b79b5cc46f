// Tree descriptions and their evaluator (treedesc.h): not written yet.
#include "tools/irf/treedesc.h"
