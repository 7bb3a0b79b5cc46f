// Writer of the sound configuration files: a Config becomes the bytes the
// engine reads, field by field with Engine/guide/prompt/soundfile.h. The
// writer writes whatever the model holds (it checks no limit: 11 step
// indexes, 4 extra windows, phrase 256 or three languages are all written as
// given; a text longer than its length byte can say is cut to 255 bytes).
// Lies break one thing of the written file for the reader's hostile-file
// tests; the arrival sections have no count, there countDelta goes to their
// first field.
#pragma once

#include "tools/soundcfg/soundcfg_model.h"
