/* The IMA ADPCM tables (sy_tables.h). Not filled yet: the prompt-sound
 * decoder that reads them lands with them. */
#include "speech/engine/data/sy_tables.h"
