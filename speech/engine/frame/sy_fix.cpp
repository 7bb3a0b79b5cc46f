/* sy_fix: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_fix.h"
