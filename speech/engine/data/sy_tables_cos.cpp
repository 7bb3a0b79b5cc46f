/* The cosine table (sy_tables.h). Not filled yet: the fixed-point routines
 * that read it land with it. */
#include "speech/engine/data/sy_tables.h"
