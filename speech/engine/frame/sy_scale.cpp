/* sy_scale: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_scale.h"
