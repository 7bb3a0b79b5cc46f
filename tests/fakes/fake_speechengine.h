// Controls of the speech engine's stand-in (fake_speechengine.cpp).
//
// The stand-in keeps the engine's protocol (speech/engine/sytts.h): it checks
// its arguments and the first pack's head as the engine does, records every
// call in the fake log, and "speaks" a text as one short tone per character
// outside in-text tags ("[...]" and the full-width "［...］"): kToneMs of a
// sine, then kGapMs of silence, 16 kHz 16-bit mono (format code 0x0210),
// after the output channel's start notice. A scripted result
// (navi::fake::setResult) makes a call return it after recording, without
// output.
#pragma once

#include <vector>

namespace navi::fake::speechengine {

constexpr int kToneMs = 60;
constexpr int kGapMs = 40;
constexpr int kSampleRate = 16000;
constexpr int kAmplitude = 8000;
// Largest output block in bytes.
constexpr int kMaxBlockBytes = 1600;

// Speaker ids the voice packs do not hold: syTTS_SetParam 1280 refuses them
// (32769). Cleared by navi::fake::reset().
void setRefusedSpeakers(const std::vector<int> &speakers);

// Format codes of the sample blocks: the n-th block of a run gets codes[n],
// blocks past the end the last code (the samples stay the same bytes). Empty
// (the default, restored by navi::fake::reset()): every block 0x0210.
void setBlockFormats(const std::vector<unsigned> &codes);

// A voice that speaks no sample: runs succeed with the start notice alone
// (as a pack whose voice cannot speak did). Cleared by navi::fake::reset().
void setMute(bool mute);

}  // namespace navi::fake::speechengine
