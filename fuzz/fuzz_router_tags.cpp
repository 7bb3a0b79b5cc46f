// The chunk router with the control-tag, pause and prompt-sound processors
// (and the stand-in Chinese and English classes) over any chunk sequence.
//
// Input: chunks [type u8][length u8][length bytes] until the input ends (a
// chunk cut short by the end is fed as far as it goes), at most kMaxChunks.
// The router's classes are made as creation makes them, over a pack with a
// prompt-sound section and its lexicon (written once by the pack writer),
// and every input runs a text from reset to end, then everything is
// released in reverse (the arena asserts the order).
//
// Oracle, besides the sanitizers: every broadcast name is one of the
// engine's property names; volume, timbre and the speed and pitch values
// stay in their ranges; no silence asked of the output filter is longer
// than the pause tag's largest;
// the router's own record and its arena's bookkeeping are intact after each
// chunk (a write past the arena block would reach them); the heap's free
// space is back after the release.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/chain/sy_chooser.h"
#include "speech/engine/chain/sy_filter.h"
#include "speech/engine/chain/sy_pause.h"
#include "speech/engine/chain/sy_prompt_sounds.h"
#include "speech/engine/chain/sy_router.h"
#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/irf/container.h"
#include "tools/irf/soundlex.h"
#include "tools/irf/sounds.h"

namespace {

constexpr uint32_t kHeapBytes = 300000;
constexpr size_t kMaxChunks = 64;
constexpr uint32_t kFormat16k = 0x210;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The pack: three short IMA prompt sounds named "一", "二三" and "GPS".
const std::vector<uint8_t> &packBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        namespace irf = navi::irf;
        std::string error;
        std::vector<std::vector<int16_t>> pcm;
        for (int s = 0; s < 3; ++s) {
            std::vector<int16_t> tone(160 * (s + 1));
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = static_cast<int16_t>((static_cast<int>(i % 32) - 16) * 500);
            pcm.push_back(tone);
        }
        const auto sounds = irf::writeImaSounds(16, pcm, &error);
        const std::vector<irf::SoundName> names = {
            {{{3, 2}}, "\xD2\xBB"},
            {{{3, 4}}, "\xB6\xFE\xC8\xFD"},
            {{{4, 3}}, "GPS"},
        };
        const auto lexicon = irf::writeSoundLexicon(names, &error);
        check(sounds.has_value() && lexicon.has_value());
        irf::PackWriter pack;
        pack.add(syId_SoundData, *sounds);
        pack.add(syId_SoundLexicon, *lexicon);
        pack.addSubPack(syId_Speaker3, irf::PackWriter{});
        return pack.bytes();
    }();
    return bytes;
}

int readPack(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *bytes = static_cast<const std::vector<uint8_t> *>(host);
    if (static_cast<uint64_t>(offset) + length > bytes->size())
        return 0;
    std::memcpy(dest, bytes->data() + offset, length);
    return 1;
}

int onOutput(void *, uint32_t, const void *, uint32_t) { return 0; }

// The filter's own operations, and the table put in their place: every
// silence the processors ask for is checked on its way.
const syFilterOps *gFilterOps = nullptr;
syFilterOps gCheckedOps;

void checkedSilence(syFilter *filter, uint32_t ms)
{
    check(ms <= SY_TAG_PAUSE_MAX_MS);
    gFilterOps->writeSilence(filter, ms);
}

const char *const kNames[] = {
    syProp_Language,        syProp_InternalLanguage,     syProp_TextMarkup,       syProp_TextRange,
    syProp_PromptTones,     syProp_Pinyin,               syProp_NameReading,      syProp_NumberStrategy,
    syProp_ChineseOne,      syProp_GivenProsody,         syProp_EnglishZero,      syProp_EnglishWords,
    syProp_OutputVoice,     syProp_Speaker,              syProp_ChineseSpeaker,   syProp_EnglishSpeaker,
    syProp_Style,           syProp_Speed,                syProp_SpeedCE,          syProp_SpeedPE,
    syProp_Pitch,           syProp_PitchCE,              syProp_PitchPE,          syProp_Volume,
    syProp_Timbre,          syProp_TimbreCE,             syProp_TimbrePE,         syProp_UserMode,
    syProp_State,           syProp_TaiwanRules,          syProp_TaiwanTextRules,  syProp_HongKongRules,
    syProp_SoundEffect,     syProp_VoiceChange,          syProp_VoiceChangeSpeaker,
    syProp_VoiceChangeChineseSpeaker, syProp_VoiceChangeEnglishSpeaker, syProp_DisableL3,
    syProp_ReadPunctuation, syProp_ReadingView,
};

bool inRange(intptr_t v, intptr_t lo, intptr_t hi) { return v >= lo && v <= hi; }

// Stands for the instance's own listener (added first, called last): checks
// the broadcast and passes the channel's settings on.
void onParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    bool known = false;
    for (const char *n : kNames)
        known = known || n == name;
    check(known);
    if (name == syProp_Volume || name == syProp_Timbre || name == syProp_TimbreCE || name == syProp_TimbrePE)
        check(inRange(value, -32768, 32767));
    // Speed and pitch arrive as factors (1024- and 128-based).
    if (name == syProp_Speed || name == syProp_SpeedCE || name == syProp_SpeedPE ||
        name == syProp_Pitch || name == syProp_PitchCE || name == syProp_PitchPE)
        check(inRange(value, 1, 65535));
    if (env->publicValues != nullptr) {
        check(inRange(env->publicValues->speed, -32768, 32767));
        check(inRange(env->publicValues->pitch, -32768, 32767));
    }
    syOut_OnParam(env, data, name, value);
}

// What must not change while chunks are fed: the router's fixed fields and
// the bounds of its arena.
struct RouterGuard {
    syRouter copy;
    explicit RouterGuard(const syRouter *router) : copy(*router) {}
    void verify(const syRouter *router) const
    {
        check(router->ops == copy.ops && router->env == copy.env && router->arenaBlock == copy.arenaBlock &&
              router->arena == copy.arena && router->head == copy.head && router->classCount == copy.classCount);
        for (uint32_t i = 0; i < copy.classCount; ++i)
            check(router->classes[i] == copy.classes[i]);
        const uint8_t *block = router->arenaBlock;
        const syArena *arena = router->arena;
        check(arena->low >= block + sizeof(syArena) && arena->low <= arena->high &&
              arena->high <= block + SY_ROUTER_ARENA_BYTES);
        check(router->instCount <= SY_ROUTER_MAX_INSTANCES);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint64_t> heap(kHeapBytes / 8);
    navi::fake::reset();
    const std::vector<uint8_t> &bytes = packBytes();

    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), kHeapBytes);
    check(env != nullptr);
    syPublicValues publicValues{0, 0};
    env->publicValues = &publicValues;
    const uint32_t freeAtStart = syHeap_FreeSpace(env->arena);

    int32_t runState = 1;
    syOutChannel channel{};
    channel.env = env;
    channel.output = onOutput;
    channel.runState = &runState;
    channel.outputVoice = -1;
    channel.speedFactor = SY_SPEED_NEUTRAL;
    for (int16_t &t : channel.timbre)
        t = SY_TIMBRE_NEUTRAL;

    syParamListener *head = nullptr;
    syParam_InitList(&head);
    syParam_AddListener(env, &head, onParam, &channel);

    syResPackDesc desc{};
    desc.host = const_cast<std::vector<uint8_t> *>(&bytes);
    desc.read = readPack;
    syResPack pack{};
    syRes_PackOpen(&pack, &desc);
    syResPackList *packs = syRes_OpenPackList(env, &pack, 1);
    check(packs != nullptr);

    syFilter *filter = createOutputFilter(env, &head, &channel);
    sySoundClass *adpcm = createAdpcmSounds(env, &channel, &head);
    check(filter != nullptr && adpcm != nullptr);
    gFilterOps = filter->ops;
    gCheckedOps = *filter->ops;
    gCheckedOps.writeSilence = checkedSilence;
    filter->ops = &gCheckedOps;
    syChooser *chooser = createHandlerChooser(env, &adpcm, 1);
    check(chooser != nullptr);
    uint8_t speaker = 3;
    syPromptSounds prompts;
    syProcClass *classes[5] = {
        createPromptSounds(env, &prompts, packs, chooser, filter, &speaker),
        createTagClass(env, &channel, filter, &head),
        createPauseClass(env, &channel, filter, &head),
        syCnClass_Create(env, packs, &channel, &head),
        createEnglishClass(env, packs, chooser, &channel, &head),
    };
    for (syProcClass *cls : classes)
        check(cls != nullptr);
    syTag_SetSectionMask(classes[1], 1u << (32 - 3));
    syRouter *router = createChunkRouter(env, &head, classes, 5);
    check(router != nullptr);

    syParam_Broadcast(env, &head, syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangChinese));
    syParam_Broadcast(env, &head, syProp_OutputVoice, -1);
    syParam_Broadcast(env, &head, syProp_Speaker, reinterpret_cast<intptr_t>(&syId_Speaker3));
    syParam_Broadcast(env, &head, syProp_State, 1);
    syOut_SetFormat(&channel, kFormat16k);
    check(syEnv_Ok(env));

    const RouterGuard guard(router);
    router->ops->reset(router);
    size_t at = 0;
    for (size_t n = 0; n < kMaxChunks && at + 2 <= size && syEnv_Ok(env); ++n) {
        const uint32_t type = data[at];
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        const int32_t result = router->ops->feed(router, type, data + at + 2, static_cast<uint32_t>(length));
        check(result == 0 || result == SY_FEED_TAKEN);
        guard.verify(router);
        at += 2 + length;
    }
    router->ops->end(router);
    guard.verify(router);

    router->ops->release(router);
    for (int i = 4; i >= 1; --i)
        classes[i]->ops->release(classes[i]);
    closePromptSounds(env, &prompts);
    chooser->ops->release(chooser);
    adpcm->ops->release(adpcm);
    filter->ops = gFilterOps;
    filter->ops->release(filter);
    syRes_ClosePackList(env, packs);
    syParam_RemoveListener(env, &head);
    check(head == nullptr);
    check(syHeap_FreeSpace(env->arena) == freeAtStart);
    syHeap_Close(env);
    return 0;
}
