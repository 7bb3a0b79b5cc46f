/* G.723.1 decoder seam: not implemented yet; the library builds without it. */
#include "speech/engine/backend/sy_sound.h"
