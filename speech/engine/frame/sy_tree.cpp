/* sy_tree: not implemented yet; the library builds without it. */
#include "speech/engine/frame/sy_tree.h"
