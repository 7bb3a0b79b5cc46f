/* sy_ring: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_ring.h"
