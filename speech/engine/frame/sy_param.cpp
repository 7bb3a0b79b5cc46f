/* sy_param: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_param.h"
