/* The resampler's window (sy_tables.h). Not filled yet: the output channel
 * that reads it lands with it. */
#include "speech/engine/data/sy_tables.h"
