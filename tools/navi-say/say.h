// navi-say's library: one text spoken through the whole speech path of the
// product into samples (and a wave file), for the command, its tests, the
// listener-free voice checks and the speech benchmark.
//
// The text takes the road a guidance prompt takes from the engine's speak
// hook on: the app's voice-prompt player, over the file sink, gets it as the
// engine hands it over (UTF-8, priority 0), synthesises it with TTS_fun (the
// synthesis driver over the role's voice pack) into its wave file, and the
// file sink keeps a copy of the file as it starts to play. That copy is the
// result. The navigation engine is not started: between the public speak
// call and the hook it only checks the mute setting (navi-drive --speak
// takes the whole road), and starting it would cost a prompt twice its
// synthesis. Every setting the player reads answers 0 here: speech on, the
// app in the foreground.
//
// The data set is only read. The voice packs reach the player through a
// second temporary folder of symbolic links to the set's packs; both folders
// are removed before say() returns.
//
// What the player does not pass (pitch, volume, the input code page) reaches
// the driver through its engine hook (TTS_setEngineHook), applied after the
// driver's own parameters: the hook sets them on the engine and hands it the
// text converted from UTF-8 to the chosen code page. The speed is the
// player's, which the driver passes on as its own speed argument.
//
// Units spoken are counted through the back end's observer: every unit whose
// code is 1..242 (initials, finals, English units), never pauses or the
// utterance's edges. A back end that reports nothing (the recording
// stand-in) counts 0. The observer's records are kept as they came (every
// unit, edges and pauses included, and every frame), each tagged with the
// pass of the back end it belongs to: a pass's sample and frame positions
// start again from 0.
//
// One say() at a time per process: the player and the hooks are the
// process's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace navi::say {

// Engine parameter values accepted for speed, pitch and volume.
constexpr int32_t kMinValue = -32768;
constexpr int32_t kMaxValue = 32767;
constexpr int32_t kDefaultRole = 3;
constexpr int32_t kDefaultCodePage = 65001;
// The sample rate reported when nothing was spoken.
constexpr uint32_t kSilentRate = 16000;
// Unit codes that count as spoken units: 1..kLastUnitCode.
constexpr uint32_t kLastUnitCode = 242;

struct SayOptions {
    std::string data;                  // the data set (navi-config's layout)
    std::string text;                  // UTF-8
    int32_t role = kDefaultRole;
    int32_t speed = 0;                 // through the player and the driver's speed argument
    std::optional<int32_t> pitch;      // unset: the engine's default
    std::optional<int32_t> volume;     // unset: the driver's own volume
    int32_t codePage = kDefaultCodePage;
    std::string out;                   // "" keeps no file
};

enum class SayError {
    None,
    BadValue,         // a value outside its range
    NoPackForRole,    // the role names no speaker
    UnknownCodePage,  // not one of the engine's input code pages
    TextInvalid,      // not valid UTF-8, or not expressible in the code page
    EmptyText,
    MissingData,      // the data set, or the role's voice pack in it, is missing
    EngineFailed,     // the engine, the player or the driver failed
    OutputFailed,     // the wave file could not be written
};

// A unit as the back end reported it.
struct SayUnit {
    uint32_t model = 0;
    uint32_t unit = 0;          // unit index in its sentence
    uint32_t code = 0;          // unit code
    uint32_t syllable = 0;      // syllable index (255: none)
    uint32_t durations[5] = {}; // scaled state durations, 500 units a 5 ms frame
    uint64_t firstSample = 0;   // where the unit's first frame starts in its pass
    uint32_t pass = 0;          // 0, 1, ... in the order spoken
};

// A generated 5 ms frame as the back end reported it.
struct SayFrame {
    uint64_t index = 0;  // frame number in its pass
    uint32_t unit = 0;
    uint8_t state = 0;
    uint8_t voiced = 0;
    int32_t pitchAim = 0;  // Hz x 16 (0 unvoiced)
    int32_t gain = 0;
    uint32_t pass = 0;
};

struct SayResult {
    SayError error = SayError::None;
    std::string message;            // one line, when error is set
    std::vector<int16_t> samples;   // mono
    uint32_t rate = kSilentRate;    // Hz
    int64_t ms = 0;                 // playing time, rounded up
    int64_t units = 0;              // units spoken (see above)
    std::vector<SayUnit> unitRecords;   // every unit reported, in order
    std::vector<SayFrame> frameRecords; // every frame reported, in order
    bool ok() const { return error == SayError::None; }
};

// Whether a unit the back end reports counts as spoken (1..kLastUnitCode).
constexpr bool countsAsUnit(uint32_t code) { return code >= 1 && code <= kLastUnitCode; }

// The engine's input code pages.
bool knownCodePage(int32_t codePage);

// text (UTF-8) converted to codePage, followed by two zero bytes (a
// terminator in every code page, UTF-16 included); nullopt when the text is
// not valid UTF-8 or has a character the code page cannot hold, or the code
// page is unknown.
std::optional<std::string> convertText(const std::string &utf8, int32_t codePage);

// The line the command prints: "wav <samples> <rate> <ms> units <n>".
std::string resultLine(const SayResult &result);

// Speaks options.text (see above). A text with nothing to speak gives no
// samples at kSilentRate and no error; the wave file is written all the same.
SayResult say(const SayOptions &options);

}  // namespace navi::say
