// The waveform generator: trajectories, pitch marks, excitation, the
// all-pole filter and the output blocks.
#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/data/sy_wave_tables.h"

#include <cstring>

// First cut: frames leave the buffer without sound.
extern "C" {

void syWave_Reset(syBack *back, const syBackAccess *access)
{
    std::memset(&back->wave, 0, sizeof back->wave);
    if (access != nullptr && access->style != 0) {
        back->wave.style = 1;
        back->wave.textStart = access->textStart != 0 ? 1 : 0;
        back->wave.textEnd = access->textEnd != 0 ? 1 : 0;
    }
}

void syWave_Generate(syEnv *env, syBack *back, int32_t continues)
{
    (void)env;
    (void)continues;
    const uint32_t n = back->wave.frameCount;
    const uint32_t back500 = n * SY_BACK_FRAME_UNITS;
    back->timeStart = back->timeStart > back500 ? back->timeStart - back500 : 0;
    back->timeFrame = back->timeFrame > back500 ? back->timeFrame - back500 : 0;
    back->wave.framesDone += n;
    back->wave.frameCount = 0;
}

void syWave_Finish(syEnv *env, syBack *back)
{
    (void)env;
    (void)back;
}

}  // extern "C"
