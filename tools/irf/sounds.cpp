// Prompt-sound sections (sounds.h): not written yet.
#include "tools/irf/sounds.h"
