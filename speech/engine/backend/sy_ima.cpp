/* IMA ADPCM decoder: not implemented yet; the library builds without it. */
#include "speech/engine/backend/sy_sound.h"
