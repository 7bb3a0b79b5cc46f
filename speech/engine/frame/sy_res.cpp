/* sy_res: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_res.h"
