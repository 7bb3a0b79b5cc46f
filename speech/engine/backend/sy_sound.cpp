/* Decoder classes: not implemented yet; the library builds without them. */
#include "speech/engine/backend/sy_sound.h"
