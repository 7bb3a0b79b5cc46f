// IMA ADPCM encoder (ima_encode.h): not written yet.
#include "tools/irf/ima_encode.h"
