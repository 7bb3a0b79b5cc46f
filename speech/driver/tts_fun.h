// The synthesis driver: one prompt text into one wave file.
//
// TTS_fun creates a speech engine over the voice pack of the given role,
// synthesises the text and writes the samples, 16-bit mono (16 kHz with the
// standard packs) behind a 44-byte RIFF head, to wavePath. It returns 1 when
// the file is complete and 0 when anything failed, a text with words in it
// that gave no sound among the failures. Calls on different wave
// files may run on different threads at once; nothing is shared between them.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// coding 1: text is UTF-8; else GBK. resourceFolder holds one folder per
// speaker ("XiaoYan/Resource.irf", ...). speed is the engine's speed
// parameter (-32768..32767, 0 normal); promptTones nonzero lets the engine
// sound its prompt tones.
int TTS_fun(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role, int speed,
            int promptTones);

}  // extern "C"

// The voice of one synthesis, for callers choosing more than the role.
struct TtsVoice {
    int role;
    int speed;
    int promptTones;
    // 1 Chinese, 2 English; 0 chooses by role (roles 17 and 20 English).
    int language;
    // A speaker folder replacing the role's; null or "" keeps the role's.
    // Only one plain folder name is accepted ("/" or ".." make the call fail).
    const char *folderName;
};
int TTS_funEx(const char *wavePath, const char *text, int coding, const char *resourceFolder, const TtsVoice *voice);

// Whether text (UTF-8 when coding is 1, else GBK) holds something a voice
// says aloud: a Latin letter or digit (full-width ones too) or a Han
// character. A call that speaks such a text and gives no sample fails.
bool TTS_hasSpeakableText(const char *text, int coding);

// A tool's hook into every synthesis, null by default (process-wide). When
// set, the driver calls it on the synthesising thread with the engine
// instance (a syHandle) after it has set its own parameters and before it
// speaks, with the text as the call received it. The hook may set further
// engine parameters and returns the bytes to speak instead (the text itself,
// or the text in the code page it chose; measured by the engine in that code
// page), which must stay valid until the call returns. A null result fails
// the call. Set it before the synthesis starts and clear it afterwards.
using TtsEngineHook = const void *(*)(void *engine, const char *text);
void TTS_setEngineHook(TtsEngineHook hook);

// A test's or benchmark's view of every synthesis's engine heap, null by
// default (process-wide). When set, the driver calls it on the synthesising
// thread with the call's heap block (bytes long): once with released false
// after the block was zeroed and before the engine is created over it, and
// once with released true after the engine was destroyed (or refused the
// block), while the block is still allocated. The hook may fill the block
// before creation (to find afterwards what the engine wrote) and read it
// afterwards. Set it before the synthesis starts and clear it afterwards.
using TtsHeapHook = void (*)(uint8_t *heap, uint32_t bytes, bool released);
void TTS_setHeapHook(TtsHeapHook hook);

// What a prompt player calls to synthesise: TTS_fun, or another engine with
// the same contract behind the same signature.
using TtsFunction = int (*)(const char *wavePath, const char *text, int coding, const char *resourceFolder, int role,
                            int speed, int promptTones);

// The state of one synthesis: the engine's user data (OutputCB) and the
// voice pack's host handle (ReadResCB). Each call has its own, so calls on
// different wave files never share a file.
struct TtsCall {
    FILE *wave = nullptr;      // the wave file, written from byte 44 on
    FILE *pack = nullptr;      // the voice pack, read
    uint64_t packSize = 0;     // bytes in the pack file
    uint32_t firstFormat = 0;  // format code of the first sample block (0: none yet)
    bool failed = false;       // a block could not be taken: the call fails
    uint64_t sampleBytes = 0;  // sample bytes written
};

extern "C" {

// The engine's pack reader: length bytes of the pack (host: a TtsCall) from
// the absolute offset into dest. Bytes past the end of the file read as 0,
// so a pack shorter than the engine's cache block is read whole. -1 (all
// ones) when done; 0 for a null argument, an offset past the end, or a failed
// read.
int ReadResCB(void *host, void *dest, uint32_t offset, uint32_t length);

// The engine's output: appends the samples of one block (user: a TtsCall) to
// the wave file. Start notices (code 0) and empty blocks are skipped. The
// first sample block's format is written into the head; a block in another
// format, an unknown format or a failed write marks the call failed and
// stops synthesis (nonzero result). 0 lets synthesis go on.
int OutputCB(void *user, uint32_t code, const void *data, uint32_t length);

// Writes the speaker folder of role into a zeroed 64-byte name: 1 when the
// role has one, 0 (name "") otherwise.
int getSpeakerName(char name[64], int role);

}  // extern "C"
