// The waveform generator's tables, computed at build time by
// sy_wave_tables_gen.cpp (its formulas; the header says what a voice must
// agree with).
#include "speech/engine/data/sy_wave_tables.h"

extern "C" {

#include "sy_wave_tables.inc"

}  // extern "C"
