// A synthesis function for the prompt players' tests, scripted per call.
//
// scripted_tts::synthesize has the synthesis driver's signature, so a player
// takes it as its synthesis seam. Each call is recorded with every argument;
// what it does is taken from the script in order (complete when the script
// is empty): complete writes a short valid wave file to the wave path and
// returns 1, fail returns 0 without writing, block waits until the test
// releases it and then does what release() says. State is process-wide
// behind a mutex; reset() in each test's set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::test::scripted_tts {

enum class Outcome { Complete, Fail, Block };

struct Call {
    std::string wavePath;
    std::string text;
    int coding;
    std::string resourceFolder;
    int role;
    int speed;
    int promptTones;
};

// Frames (16 kHz, mono, 16-bit) of the wave a completed call writes.
constexpr uint32_t kWaveFrames = 160;

void reset();
// Appends outcomes for the next calls.
void script(std::initializer_list<Outcome> outcomes);
// Ends the earliest blocked call: Complete or Fail.
void release(Outcome then = Outcome::Complete);
// Waits (wall time, up to timeoutMs) until count calls are blocked.
bool waitUntilBlocked(std::size_t count = 1, int timeoutMs = 5000);

std::vector<Call> calls();
std::size_t callCount();
// The most calls that ran at the same time.
std::size_t maxConcurrent();

int synthesize(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role, int speed,
               int promptTones);

}  // namespace navi::test::scripted_tts
