// Instance creation and destruction (syTTS_CreateG, syTTS_Destroy).
//
// Creation lays the engine over the host's heap in a fixed order: the
// environment and the instance at the top, the pack records at the bottom,
// an optional block cache for the first pack carved from the end of the
// heap, then the output filter, the pack list, the text intake (mapper,
// decoders, selector), the prompt-sound decoders with their chooser, the
// processor classes and the chunk router, the preprocessor, the initial
// property broadcasts and the speaker probe (the numbered steps below).
// Destruction releases all of it
// in exactly the reverse order: top-end blocks are freed last-in first-out.
#include <cstring>
#include <new>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/chain/sy_letters.h"
#include "speech/engine/chain/sy_pause.h"
#include "speech/engine/chain/sy_tag.h"
#include "speech/engine/chinese/sy_cn_class.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/english/sy_en_class.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// The first pack's carved cache: 512-byte blocks plus 8 extra ones, the tag
// array (one byte per block) first, then the block memory, at the very end
// of the heap. 52,057 and 4,104 (= 8 x 513, the extra blocks with their
// tags) and 1,026 (two blocks with their tags) are the sizing rule's own
// numbers.
constexpr uint32_t kCarveBlockSize = 512;
constexpr uint32_t kCarveExtraBlocks = 8;
constexpr int64_t kCarveBytesPerBlock = kCarveBlockSize + 1;
constexpr int64_t kCarveExtraBytes = kCarveExtraBlocks * kCarveBytesPerBlock;  // 4,104
constexpr int64_t kCarveBase = 52057;
constexpr int64_t kCarveStepBytes = 2 * kCarveBytesPerBlock;                  // 1,026

// The output channel starts at the neutral speed and timbre factors.
constexpr int16_t kNeutralSpeed = SY_SPEED_NEUTRAL;
constexpr int16_t kNeutralTimbre = SY_TIMBRE_NEUTRAL;

// Speakers probed at creation, in order.
constexpr int32_t kProbeSpeakers = 26;
int32_t probeSpeaker(int32_t i)
{
    return i < 25 ? i + 1 : 99;
}

// Blocks of the first pack's carved cache for a heap of heapSize bytes and a
// first pack of packSize bytes; 0 when no cache is carved (the blocks the
// rule settles on would not hold more than packSize / 256 bytes). Signed
// 64-bit arithmetic: the rule's differences may go below zero.
uint32_t carveBlocks(uint32_t heapSize, uint32_t packSize)
{
    const int64_t h = heapSize;
    const int64_t s = packSize;
    int64_t blocks = 1;
    if (s / 256 + SYTTS_MIN_HEAP < h) {
        int64_t e = (h - kCarveBase) / kCarveBlockSize - kCarveExtraBlocks;
        while (e >= 2 && h - kCarveExtraBytes - kCarveStepBytes * blocks > SYTTS_MIN_HEAP) {
            e /= 2;
            blocks *= 2;
        }
    }
    return blocks * kCarveBlockSize > s / 256 ? static_cast<uint32_t>(blocks) : 0;
}

// Bytes the carved cache of blocks blocks takes from the end of the heap.
uint32_t carveBytes(uint32_t blocks)
{
    return static_cast<uint32_t>((blocks + kCarveExtraBlocks) * kCarveBytesPerBlock);
}

// Steps 2 and 3 of creation: the environment and the instance at the top of
// heap (size bytes), the pack records at the bottom, each pack opened (the
// first with first, the others with their own descriptors). 0 or the status
// of the failure.
syStatus openInstance(syTTS **out, void *heap, uint32_t size, void *userData, const syResPackDesc *descs,
                      const syResPackDesc *first, uint32_t count)
{
    syEnv *env = nullptr;
    syHeap_Open(&env, heap, size);
    if (env == nullptr)
        return SYTTS_ERR_STATUS;
    void *block = syHeap_Alloc(env->arena, sizeof(syTTS));
    if (block == nullptr)
        return SYTTS_ERR_STATUS;
    std::memset(block, 0, sizeof(syTTS));
    syTTS *inst = new (block) syTTS();
    inst->env = env;
    std::memcpy(inst->signature, syData_HandleSignature, SY_SIGNATURE_BYTES);
    inst->heapBase = heap;
    inst->heapSize = size;
    inst->hostUser = userData;
    env->instance = inst;
    env->publicValues = &inst->publicValues;

    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(syResPack);
    if (bytes > UINT32_MAX)
        return SYTTS_ERR_STATUS;
    inst->packs = static_cast<syResPack *>(syHeap_AllocTemp(env->arena, static_cast<uint32_t>(bytes)));
    if (inst->packs == nullptr)
        return SYTTS_ERR_STATUS;
    inst->packCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        syRes_PackOpen(&inst->packs[i], i == 0 ? first : &descs[i]);
        inst->packs[i].index = static_cast<uint8_t>(i);
        if (inst->packs[i].packSize == 0)
            return SYTTS_ERR_RESOURCE;
    }
    *out = inst;
    return SYTTS_OK;
}

// The status a creation step ends with: failure when the status word is 0.
syStatus stepStatus(const syTTS *inst)
{
    return syEnv_Ok(inst->env) ? SYTTS_OK : SYTTS_ERR_STATUS;
}

// Step 5: the text byte source, the output channel, the listener list with
// the instance's own listener first, the output-voice filter, user mode 1.
syStatus setUpOutput(syTTS *inst)
{
    syEnv *env = inst->env;
    inst->source.ops = &syTTS_InputOps;
    syOutChannel *out = &inst->out;
    out->env = env;
    out->hostUser = inst->hostUser;
    out->outUser = inst->hostUser;
    out->runState = &inst->runState;
    out->speedFactor = kNeutralSpeed;
    for (int16_t &t : out->timbre)
        t = kNeutralTimbre;
    out->poll = syTTS_PollExit;
    syParam_InitList(&inst->head);
    syParam_AddListener(env, &inst->head, syTTS_onParam, inst);
    if (!syEnv_Ok(env))
        return SYTTS_ERR_STATUS;
    inst->filter = createOutputFilter(env, &inst->head, out);
    if (inst->filter == nullptr)
        return SYTTS_ERR_STATUS;
    inst->userMode = 1;
    return stepStatus(inst);
}

// Step 6: the pack list and the container magic of the first pack.
syStatus openPackList(syTTS *inst)
{
    syEnv *env = inst->env;
    inst->packList = syRes_OpenPackList(env, inst->packs, inst->packCount);
    if (inst->packList == nullptr)
        return SYTTS_ERR_STATUS;
    uint8_t head[4];
    if (!syRes_Read(env, &inst->packs[0], head, SY_IRF_MAGIC_OFFSET, sizeof head))
        return SYTTS_ERR_STATUS;
    const uint32_t magic = static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8;
    return magic == SY_IRF_MAGIC ? SYTTS_OK : SYTTS_ERR_MAGIC;
}

// A text-intake creator's null: a malformed section when it left the status
// word set, a failed read or exhaustion when it cleared it.
syStatus intakeStatus(const syTTS *inst)
{
    return syEnv_Ok(inst->env) ? SYTTS_ERR_RESOURCE : SYTTS_ERR_STATUS;
}

// Step 7: text intake, prompt-sound decoders and chooser, the processor
// classes and the router over them.
syStatus createChain(syTTS *inst)
{
    syEnv *env = inst->env;
    inst->charMap = syCharMap_Init(env, inst->packList, &inst->head);
    if (inst->charMap == nullptr)
        return intakeStatus(inst);
    for (uint32_t i = 0; i < SY_CP_COUNT; ++i) {
        inst->decoders[i] = syCp_CreateDecoder(env, kSyCodePages[i], &inst->source, inst->charMap, inst->packList);
        if (inst->decoders[i] == nullptr)
            return intakeStatus(inst);
    }
    inst->selector = syCp_CreateSelector(env, inst->decoders, kSyCodePages, SY_CP_COUNT);
    if (inst->selector == nullptr)
        return intakeStatus(inst);
    inst->soundClasses[0] = createAdpcmSounds(env, &inst->out, &inst->head);
    if (inst->soundClasses[0] == nullptr)
        return SYTTS_ERR_STATUS;
    inst->soundClasses[1] = createG7231Sounds(env, &inst->out, &inst->head);
    if (inst->soundClasses[1] == nullptr)
        return SYTTS_ERR_STATUS;
    inst->chooser = createHandlerChooser(env, inst->soundClasses, 2);
    if (inst->chooser == nullptr)
        return SYTTS_ERR_STATUS;
    // The prompt-sound class exists whenever the chooser does: a sound chunk
    // is taken (and plays nothing) even without a sound data section.
    syProcClass *sounds =
        createPromptSounds(env, &inst->promptSounds, inst->packList, inst->chooser, inst->filter, &inst->speaker);
    if (sounds == nullptr)
        return SYTTS_ERR_STATUS;
    inst->factories[inst->factoryCount++] = sounds;
    inst->tagClass = createTagClass(env, &inst->out, inst->filter, &inst->head);
    if (inst->tagClass == nullptr)
        return SYTTS_ERR_STATUS;
    // Tag p probes the current voice for its output format in these packs.
    syTag_SetPacks(inst->tagClass, inst->packList);
    inst->factories[inst->factoryCount++] = inst->tagClass;
    syProcClass *created = createPauseClass(env, &inst->out, inst->filter, &inst->head);
    if (created == nullptr)
        return SYTTS_ERR_STATUS;
    inst->factories[inst->factoryCount++] = created;
    created = syCnClass_Create(env, inst->packList, &inst->out, &inst->head);
    if (created == nullptr)
        return intakeStatus(inst);  // a refused Chinese section leaves the status word set
    inst->factories[inst->factoryCount++] = created;
    created = createEnglishClass(env, inst->packList, inst->chooser, &inst->out, &inst->head);
    if (created == nullptr)
        return SYTTS_ERR_STATUS;
    inst->factories[inst->factoryCount++] = created;
    created = createLetterSoundClass(env, inst->packList, inst->chooser, &inst->out, inst->filter, &inst->head);
    if (created == nullptr)
        return SYTTS_ERR_STATUS;
    inst->factories[inst->factoryCount++] = created;
    inst->router = createChunkRouter(env, &inst->head, inst->factories, inst->factoryCount);
    if (inst->router == nullptr)
        return SYTTS_ERR_STATUS;
    inst->router->poll = syTTS_PollExit;
    return stepStatus(inst);
}

// Whether the packs hold a section with id (the lookup's item is freed at
// once). A malformed directory leaves the status word 0.
bool hasSection(syTTS *inst, const syResId *id)
{
    syResItem *item = syRes_Find(inst->env, inst->packList, id);
    if (item == nullptr)
        return false;
    syRes_FreeItem(inst->env, item);
    return true;
}

// Step 9: the user modes the packs hold (mode 0: its rule pack; modes 1 and
// 2: their rule pack and user dictionary) and the initial one.
syStatus probeUserModes(syTTS *inst)
{
    uint8_t modes = 0;
    if (hasSection(inst, &syId_RulesMode0))
        modes |= 1u;
    if (hasSection(inst, &syId_RulesMode1) && hasSection(inst, &syId_UserDictMode1))
        modes |= 2u;
    if (hasSection(inst, &syId_RulesMode2) && hasSection(inst, &syId_UserDictMode2))
        modes |= 4u;
    if (!syEnv_Ok(inst->env))
        return SYTTS_ERR_STATUS;
    if (modes == 0)
        return SYTTS_ERR_RESOURCE;
    inst->availableUserModes = modes;
    inst->userMode = (modes & 2u) ? 1 : ((modes & 1u) ? 0 : 2);
    inst->userModeCopy = inst->userMode;
    syTag_SetDefaultUserMode(inst->tagClass, inst->userMode);
    return SYTTS_OK;
}

// Step 11: the initial properties, in this order.
syStatus broadcastInitial(syTTS *inst)
{
    syEnv *env = inst->env;
    syParamListener **head = &inst->head;
    syParam_Broadcast(env, head, syProp_Language, reinterpret_cast<intptr_t>(syData_LangAuto));
    syParam_Broadcast(env, head, syProp_InternalLanguage, reinterpret_cast<intptr_t>(syData_LangChinese));
    syParam_Broadcast(env, head, syProp_Style, 1);
    syParam_Broadcast(env, head, syProp_OutputVoice, -1);
    syParam_Broadcast(env, head, syProp_UserMode, inst->userMode);
    syParam_Broadcast(env, head, syProp_TextMarkup, 1);
    syParam_Broadcast(env, head, syProp_Timbre, 0);
    syParam_Broadcast(env, head, syProp_Volume, 0);
    syParam_Broadcast(env, head, syProp_State, 1);
    return stepStatus(inst);
}

// Step 12: the speakers the packs hold; the first one found becomes the
// speaker. Packs without a speaker that can be read have no voice: the
// instance is refused rather than made to speak nothing.
syStatus probeSpeakers(syTTS *inst)
{
    int32_t first = 0;
    for (int32_t i = 0; i < kProbeSpeakers; ++i) {
        const int32_t n = probeSpeaker(i);
        if (hasSection(inst, syData_SpeakerId(n))) {
            inst->speakerSet |= syTTS_SpeakerBit(n);
            if (first == 0)
                first = n;
        }
        if (!syEnv_Ok(inst->env))
            return SYTTS_ERR_STATUS;
    }
    if (first == 0)
        return SYTTS_ERR_RESOURCE;
    syParam_Broadcast(inst->env, &inst->head, syProp_Speaker, reinterpret_cast<intptr_t>(syData_SpeakerId(first)));
    syTag_SetSectionMask(inst->tagClass, inst->speakerSet);
    syPrep_SetSectionMask(inst->prep, inst->speakerSet);
    // The speaker settings learn the starting speaker (the tag processor
    // probes its voice for pauses); they accept it only once they know the
    // speakers present.
    syTag_SelectSpeaker(inst->tagClass, SY_TAG_SPEAKER_ANY, 0, first);
    return stepStatus(inst);
}

// Steps 5 to 13 over an instance whose packs are open.
syStatus build(syTTS *inst)
{
    syStatus status = setUpOutput(inst);
    if (status == SYTTS_OK)
        status = openPackList(inst);
    if (status == SYTTS_OK)
        status = createChain(inst);
    if (status == SYTTS_OK && !syRouter_LoadVoiceSections(inst->router, inst->packList))
        status = syEnv_Ok(inst->env) ? SYTTS_ERR_RESOURCE : SYTTS_ERR_STATUS;
    if (status == SYTTS_OK)
        status = stepStatus(inst);
    if (status == SYTTS_OK)
        status = probeUserModes(inst);
    if (status == SYTTS_OK) {
        inst->prep = createTextPreprocessor(inst->env, inst->packList, inst->selector, inst->router, inst->filter,
                                            &inst->out, &inst->head, &inst->promptSounds, inst->userMode);
        if (inst->prep == nullptr)
            status = intakeStatus(inst);
    }
    if (status == SYTTS_OK)
        status = broadcastInitial(inst);
    if (status == SYTTS_OK)
        status = probeSpeakers(inst);
    if (status != SYTTS_OK)
        return status;
    // Step 13.
    if (!inst->selector->ops->selectCodePage(inst->selector, SYTTS_CP_GBK))
        return SYTTS_ERR_STATUS;
    inst->markup = 1;
    inst->volume = 0;
    inst->volumeInternal = 0;
    inst->publicValues.speed = 0;
    inst->publicValues.pitch = 0;
    inst->out.gain = 0;
    inst->promptTones = -1;
    inst->pullOn = 0;
    inst->notifyCb = nullptr;
    inst->pull.inst = inst;
    inst->pull.hostUser = inst->hostUser;
    inst->pull.prefetchMs = -1;
    inst->out.outUser = inst->hostUser;
    return stepStatus(inst);
}

}  // namespace

extern "C" {

syStatus syTTS_CreateG(syHandle *handle, void *heap, uint32_t heapSize, void *userData, const syResPackDesc *packs,
                       uint32_t packCount, uint32_t reserved)
{
    (void)reserved;
    if (handle == nullptr || heap == nullptr || packs == nullptr || packCount == 0)
        return SYTTS_ERR_ARGUMENT;
    if (heapSize < SYTTS_MIN_HEAP)
        return SYTTS_ERR_HEAP_SMALL;
    for (uint32_t i = 0; i < packCount; ++i) {
        if (!syRes_DescValid(&packs[i]))
            return SYTTS_ERR_ARGUMENT;
    }
    syTTS *inst = nullptr;
    syStatus status = openInstance(&inst, heap, heapSize, userData, packs, &packs[0], packCount);
    if (status != SYTTS_OK)
        return status;
    if (packs[0].cacheTags == nullptr && packs[0].cacheBlocks == nullptr) {
        const uint32_t blocks = carveBlocks(heapSize, inst->packs[0].packSize);
        if (blocks != 0) {
            // Nothing but the instance and the pack records exists yet: the
            // heap simply starts again below the carved cache.
            const uint32_t carved = carveBytes(blocks);
            uint8_t *tags = static_cast<uint8_t *>(heap) + (heapSize - carved);
            syResPackDesc first = packs[0];
            first.cacheTags = tags;
            first.cacheBlocks = tags + blocks + kCarveExtraBlocks;
            first.blockSize = kCarveBlockSize;
            first.blockCount = blocks;
            first.extraBlocks = kCarveExtraBlocks;
            inst = nullptr;
            status = openInstance(&inst, heap, heapSize - carved, userData, packs, &first, packCount);
            if (status != SYTTS_OK)
                return status;
        }
    }
    status = build(inst);
    if (status != SYTTS_OK)
        return status;
    *handle = inst;
    return SYTTS_OK;
}

syStatus syTTS_Destroy(syHandle handle)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (inst->busy.load(std::memory_order_acquire) != 0)
        return SYTTS_ERR_BUSY;
    syEnv *env = inst->env;
    inst->prep->ops->destroy(inst->prep);
    inst->router->ops->release(inst->router);
    for (uint32_t i = inst->factoryCount; i-- > 0;)
        inst->factories[i]->ops->release(inst->factories[i]);
    closePromptSounds(env, &inst->promptSounds);
    inst->chooser->ops->release(inst->chooser);
    inst->soundClasses[1]->ops->release(inst->soundClasses[1]);
    inst->soundClasses[0]->ops->release(inst->soundClasses[0]);
    inst->selector->ops->release(inst->selector);
    for (uint32_t i = SY_CP_COUNT; i-- > 0;)
        inst->decoders[i]->ops->release(inst->decoders[i]);
    syCharMap_Release(env, inst->charMap);
    syRes_ClosePackList(env, inst->packList);
    inst->filter->ops->release(inst->filter);
    syParam_RemoveListener(env, &inst->head);
    syHeap_FreeTemp(env->arena, inst->packs, static_cast<uint32_t>(inst->packCount * sizeof(syResPack)));
    // The handle stops validating; the bytes stay in the host's heap.
    std::memset(inst->signature, 0, 4);
    syHeap_Free(env->arena, inst, sizeof(syTTS));
    syHeap_Close(env);
    return SYTTS_OK;
}

}  // extern "C"
