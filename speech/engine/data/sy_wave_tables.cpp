// The waveform generator's tables.
#include "speech/engine/data/sy_wave_tables.h"

extern "C" {

const int16_t syWave_Pulses[SY_WAVE_REGISTERS][SY_WAVE_PHASES][SY_WAVE_PULSE_LENGTH] = {};
const int16_t syWave_Noise[SY_WAVE_REGISTERS][SY_WAVE_NOISE_LENGTH] = {};
const int16_t syWave_NoiseWindow[SY_WAVE_WINDOW_LENGTH] = {};
const uint16_t syWave_Weights[256] = {};
const uint8_t syWave_GapClass[512] = {};
const uint16_t syWave_GapFactor[256] = {};
const uint16_t syWave_ClassWeight[256] = {};
const uint16_t syWave_ExpFraction[257] = {};
const uint32_t syWave_ExpWhole[11] = {};

}  // extern "C"
