// A simulated drive through the engine's public API: the library behind
// navi-drive, shared with its tests and the drive benchmark.
//
// The engine runs on a temporary application folder made from the data set
// (tools/framewriter) with the run loop's virtual clock. The journey's start
// and destination are bound by the engine, the route is planned with the
// default rule and the first route is guided, first silent (so that starting
// guidance says nothing), then with voice prompts for the demo drive. The
// clock then advances one demo tick at a time until guidance reports the end
// of the route (message 1036, wParam 1), which is answered with the demo's
// stop; the drive ends once a destination prompt held back by a speaking
// player has been spoken.
//
// Player stand-in: the engine's prompt player is replaced by one that speaks
// nothing but reports itself busy, on the virtual clock, for
// kSpeechBaseMs + kSpeechMsPerChar per character (UTF-8 code points) of each
// text, texts queued one after the other. That is about 12 characters a
// second, a calm synthetic voice.
//
// Track (DriveOptions::nmeaOut): the demo's own writer, started before the
// demo. It flushes each tick's sentences and, once a write or a flush fails,
// closes the file and writes no more; its state (Engine/guide/demo/dmo.h) is
// read at every tick, and a track that lost sentences stops the drive with
// kFailed, whatever the file is (a device or a pipe as well).
//
// Time budget: a drive that has not ended after three times the route's
// length (the sum of its road records' lengths) at the demo speed, plus five
// minutes for the stops at bends, fails. The same length at the same speed
// spaces the frames of DriveOptions::frameCount.
//
// Speaking drive (DriveOptions::speakDir): the app's voice-prompt player
// instead, with the synthesis function the environment chooses (NAVI_TTS) and
// the file sink, which plays each wave file for its length on the virtual
// clock. The prompt of the n-th prompt line is kept as speakDir/<nnn>.wav
// (n from 1, three digits); a prompt the player drops by its rules keeps no
// file and is reported on stderr as "speak <nnn> dropped", one it cuts
// before its end (stop, pre-emption) keeps none either and is reported as
// "speak <nnn> cut". Warning sounds play but are not kept. The player is the
// process's one, so a process runs at most one speaking drive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/framewriter/framewriter.h"

namespace navi::drive {

constexpr int64_t kSpeechBaseMs = 300;
constexpr int64_t kSpeechMsPerChar = 80;
// Demo speeds accepted (km/h); 3 is the simulation's skip mode.
constexpr int32_t kMinSpeed = 3;
constexpr int32_t kMaxSpeed = 300;
constexpr int32_t kDefaultSpeed = 60;
// Scale level of the frames (street level).
constexpr int32_t kFrameLevel = 13;

// Exit codes of the command (and results of run()).
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadArgument = 2;

struct DriveOptions {
    std::string data;
    int32_t fromX = 0;  // millionths of a degree (WGS84)
    int32_t fromY = 0;
    int32_t toX = 0;
    int32_t toY = 0;
    int32_t speed = kDefaultSpeed;
    std::string nmeaOut;    // empty: no track written
    std::string framesDir;  // empty: no frames
    int32_t every = 0;
    // With framesDir and every 0: every is chosen once the route is planned,
    // so that the drive at the demo speed writes about this many frames.
    int32_t frameCount = 0;
    // With framesDir: also a frame at each tick the junction view opens
    // (guidance's flags report it shown).
    bool junctionFrames = false;
    // Called with every engine message (id, wParam, lParam), on the thread
    // that posts it.
    std::function<void(int32_t, int32_t, int32_t)> onMessage;
    framewriter::Backend backend = framewriter::Backend::Gl;
    std::string speakDir;   // empty: the player stand-in; else an existing folder
    // The interface language of the drive: 0 Chinese, 1 English (prompts,
    // turn texts and the speaking drive's voice).
    int32_t language = 0;
};

// Seconds of simulated drive (demo start to arrival), the wall time they
// took (the engine's start and the planning left out) and the ticks run,
// for the benchmark; the frames written and the prompt lines printed, and
// of a speaking drive what became of them: kept as a wave file, dropped by
// the player's rules, cut before their end.
struct DriveFigures {
    double simSeconds = 0;
    double wallSeconds = 0;
    int64_t ticks = 0;
    int32_t frames = 0;
    int32_t promptLines = 0;
    int32_t spoken = 0;
    int32_t dropped = 0;
    int32_t cut = 0;
};

// "LON,LAT" in degrees as millionths of a degree, for the option named; false
// with *why (one line) when it is malformed or out of range.
bool parsePoint(const std::string &option, std::string_view text, int32_t *x, int32_t *y, std::string *why);

// The file name of the n-th prompt of a speaking drive ("007.wav").
std::string spokenFileName(int32_t n);

// The speaking time of a text under the player stand-in (ms).
int64_t speechMs(const std::string &utf8);

// The maneuver text as the panel shows it: square brackets and what they
// enclose, '#' and '*' removed; then blanks become '_' (one field of a
// line); "-" when nothing is left.
std::string panelText(const std::string &utf8);

// Runs a drive; out receives the lines (without line ends) in order. Returns
// kOk, or kFailed with *error (one line) when the data, the route, the start
// of guidance or of the demo, the track or a frame fails.
int run(const DriveOptions &options, const std::function<void(const std::string &)> &out, std::string *error,
        DriveFigures *figures = nullptr);

}  // namespace navi::drive
