// The speech engine instance (internal, C++): the record behind a syHandle,
// at the top of the host's heap. Created by syTTS_CreateG with placement new
// over the zeroed block (value-initialised: its atomics are constructed);
// trivially destructible, so destruction only frees the block.
//
// Threads: the synthesis thread owns every field except busy, abort,
// exitRequest and the pull ring's shared words (syPull), which the host's
// other threads touch through syTTS_Exit and syTTS_GetData.
#pragma once

#include <atomic>
#include <cstdint>

#include "speech/engine/api/sy_input.h"
#include "speech/engine/api/sy_pull.h"
#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_prompt_sounds.h"
#include "speech/engine/chain/sy_proc.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "speech/engine/sytts.h"
#include "speech/engine/text/sy_charmap.h"
#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep.h"

// Processor classes the instance creates (prompt sounds, tag, pause,
// Chinese, English, letter sounds).
constexpr uint32_t kSyMaxFactories = 6;
// The input code pages in the order the decoders are created.
constexpr uint32_t kSyCodePages[SY_CP_COUNT] = {SYTTS_CP_GBK,   SYTTS_CP_BIG5,    SYTTS_CP_US,     SYTTS_CP_PHONETIC,
                                                SYTTS_CP_UTF8, SYTTS_CP_UTF16LE, SYTTS_CP_UTF16BE};

struct syTTS {
    syEnv *env;
    uint8_t signature[SY_SIGNATURE_BYTES];  // syData_HandleSignature while alive; word 0 cleared at destroy
    void *heapBase;
    uint32_t heapSize;
    syParamListener *head;        // the broadcaster's list
    // Input.
    syByteSource source;          // buffer or callback ops by inputMode
    // Progress and output (output callback, outUser, runState pointer, gain,
    // speed factor, run result, format, voice class, timbre, progress).
    syOutChannel out;
    syFilter *filter;
    syResPackList *packList;
    syCharMap *charMap;
    syCpDecoder *decoders[SY_CP_COUNT];   // in kSyCodePages order
    syCpSelector *selector;
    sySoundClass *soundClasses[2];        // ADPCM, G.723.1
    syChooser *chooser;
    syPromptSounds promptSounds;          // embedded class record
    syProcClass *factories[kSyMaxFactories];
    uint32_t factoryCount;
    syProcClass *tagClass;                // also in factories
    syRouter *router;
    syPrep *prep;
    void *hostUser;
    syResPack *packs;                     // bottom-end block, packCount records
    uint32_t packCount;
    syParamChangeCB changeCb;             // SYTTS_PARAM_CHANGE_CB
    int32_t runState;                     // "TTS 状态"; out.runState points here
    uint32_t speakerSet;                  // bit 32 - n per speaker n, bit 0 for 99
    // 8-bit settings.
    uint8_t language;                     // SYTTS_PARAM_LANGUAGE
    uint8_t speaker;                      // 1280 (0: none found)
    uint8_t cnSpeaker;                    // 1296
    uint8_t enSpeaker;                    // 1297
    uint8_t style;                        // 1281
    uint8_t textRange;                    // 259: 0..3
    uint8_t markup;                       // 258
    int32_t promptTones;                  // 260: -1 until set, then 0/1
    int32_t pinyin;                       // 261
    int32_t inputMode;                    // 512: 0 buffer, 1 callback
    const uint8_t *text;                  // 513
    uint32_t textLength;                  // 514
    uint8_t numberStrategy;               // 770
    uint8_t chineseOne;                   // 771
    uint8_t englishZero;                  // 773
    int32_t nameReading;                  // 769
    int32_t givenProsody;                 // 772
    uint8_t englishWords;                 // 774
    int32_t outputVoice;                  // 1024: 0/1
    syOutputCB outputCb;                  // 1025, the host's (out.output is the pull writer in pull mode)
    int32_t volumeInternal;               // as broadcast
    int32_t volume;                       // 1284
    syPublicValues publicValues;          // 1282, 1283; env->publicValues points here
    std::atomic<int32_t> busy;            // -1 while a run or labelling pass is in progress
    int32_t inSetParam;                   // -1 while syTTS_SetParam runs
    uint32_t inputPosition;               // buffer mode: bytes consumed
    // Callback input (input mode 1).
    syInputCB inputCb;                    // 515
    uint8_t inputBuffer[SY_INPUT_BUFFER_BYTES];
    uint32_t inputOffset;                 // read offset in inputBuffer
    uint32_t inputCount;                  // bytes buffered from inputOffset
    int32_t inputEnd;                     // the callback reported the end
    uint32_t inputEmpty;                  // empty answers in a row
    uint8_t voiceChange;                  // 0 none, 1..6 variant
    uint8_t userMode;                     // 1793
    uint8_t availableUserModes;           // bit m: user mode m present
    uint8_t userModeCopy;
    // Pull mode.
    syPullNotifyCB notifyCb;              // 4097
    int32_t pullOn;
    uint8_t *pullBuffer;                  // 4098
    uint32_t pullBufferSize;              // 4099
    syPull pull;
    std::atomic<int32_t> abort;           // -1: a waiting pull writer gives up
    std::atomic<int32_t> exitRequest;     // set by syTTS_Exit, served by syTTS_PollExit
    uint16_t pendingResult;               // run result to apply at the next poll
};

// Bit of speaker n (1..25, 99) in the available-speaker set: 32 - n, and
// bit 0 for 99.
inline uint32_t syTTS_SpeakerBit(int32_t n)
{
    return n == 99 ? 1u : 1u << (32 - n);
}

// The instance behind handle when it is non-null and carries the signature
// (compared byte by byte), else null (SYTTS_ERR_HANDLE).
syTTS *syTTS_check(syHandle handle);
// The instance's listener (registered first, so it runs last): maps
// properties back to fields and public ids, forwards to syOut_OnParam and
// calls the change callback outside syTTS_SetParam.
void syTTS_onParam(syEnv *env, void *data, const char *name, intptr_t value);
// Exit poll (the channel's poll hook, the router's, the pull writer's and
// the preprocessor's per chunk): on the synthesis thread, serves a pending
// exit request (broadcasts "TTS 状态" 0, applies the pending run result).
extern "C" void syTTS_PollExit(syEnv *env);
