// The chunk router (sy_router.h): the text preprocessor feeds it typed
// chunks; it hands each to the processor instance chosen for the chunk's
// type, making instances on demand from the bidding classes in an arena of
// its own. The symbols it reads itself are in sy_router_special.cpp.
//
// Instances live in the router's arena (env->arena points at it around
// every class create and instance release); the scratch buffer every
// instance gets in begin is the rest of that arena. The arena is a fixed
// top-end block of the instance heap, so no instance can grow past it.
#include "speech/engine/chain/sy_router.h"

#include "speech/engine/chain/sy_router_special.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_mem.h"

namespace {

// The chosen-instance slots, in the order the instances are chosen.
enum Slot : uint32_t { kTags = 0, kSounds = 1, kSymbols = 2, kChinese = 3, kEnglish = 4 };
constexpr uint32_t kSlotCategory[SY_ROUTER_CHOICES] = {SY_CAT_MARKUP, SY_CAT_SOUNDS, SY_CAT_SYMBOLS, SY_CAT_CHINESE,
                                                       SY_CAT_ENGLISH};
constexpr uint8_t kNone = SY_ROUTER_NONE;

// Points the environment's allocator at the router's arena for as long as
// it lives: class creates and instance releases allocate and free there.
class InRouterArena {
public:
    explicit InRouterArena(syRouter *router) : env_(router->env), saved_(router->env->arena)
    {
        env_->arena = router->arena;
    }
    ~InRouterArena() { env_->arena = saved_; }
    InRouterArena(const InRouterArena &) = delete;
    InRouterArena &operator=(const InRouterArena &) = delete;

private:
    syEnv *env_;
    syArena *saved_;
};

bool ok(const syRouter *router) { return syEnv_Ok(router->env); }

void broadcast(syRouter *router, const char *name, intptr_t value)
{
    syParam_Broadcast(router->env, router->head, name, value);
}

void onParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    (void)env;
    auto *router = static_cast<syRouter *>(data);
    if (name == syProp_Speaker || name == syProp_ChineseSpeaker || name == syProp_EnglishSpeaker) {
        router->speaker = value;
        router->rebuild = 1;
    } else if (name == syProp_InternalLanguage) {
        router->langDesc = reinterpret_cast<const uint8_t *>(value);
    } else if (name == syProp_TextRange) {
        router->rangeSetting = static_cast<uint32_t>(value);
    } else if (name == syProp_GivenProsody) {
        router->givenProsody = value != 0;
    } else if (name == syProp_UserMode) {
        router->userMode = value == 3 ? 0u : static_cast<uint32_t>(value);
    } else if (name == syProp_State) {
        router->stopped = value == 0;
    }
}

// Hands the text flags to the active instance (clearing them) and ends it.
void endActive(syRouter *router)
{
    if (router->active == kNone)
        return;
    syProc *proc = router->insts[router->active];
    proc->textStart = router->textStart;
    proc->textEnd = router->textEnd;
    router->textStart = 0;
    router->textEnd = 0;
    router->active = kNone;
    proc->ops->end(proc);
}

// The instance of the class that bids highest for category (ties to the
// earlier class), made when the class has none yet; kNone when no class
// bids, or when the create fails (status 0). *created tells whether it is
// new.
uint8_t choose(syRouter *router, uint32_t category, uint32_t arg, bool *created)
{
    *created = false;
    uint32_t best = 0;
    uint32_t winner = 0;
    for (uint32_t i = 0; i < router->classCount; ++i) {
        syProcClass *cls = router->classes[i];
        const uint32_t bid = cls->ops->bid(cls, category, arg);
        if (bid > best) {
            best = bid;
            winner = i;
        }
    }
    if (best == 0)
        return kNone;
    for (uint32_t k = 0; k < router->instCount; ++k) {
        if (router->classIdx[k] == winner)
            return static_cast<uint8_t>(k);
    }
    // At most one instance per class, and no more classes than instances.
    if (router->instCount >= SY_ROUTER_MAX_INSTANCES)
        return kNone;
    syProc *proc = nullptr;
    {
        InRouterArena inArena(router);
        syProcClass *cls = router->classes[winner];
        proc = cls->ops->create(cls);
    }
    if (proc == nullptr) {
        syEnv_Fail(router->env);
        return kNone;
    }
    proc->textStart = 0;
    proc->textEnd = 0;
    router->insts[router->instCount] = proc;
    router->classIdx[router->instCount] = static_cast<uint8_t>(winner);
    const uint8_t index = static_cast<uint8_t>(router->instCount++);
    *created = true;
    return ok(router) ? index : kNone;
}

// Frees the scratch buffer and releases the range instance when its set-up
// made it (it is then the last instance).
void tearDownRange(syRouter *router)
{
    if (router->scratch != nullptr) {
        syHeap_FreeTemp(router->arena, router->scratch, router->scratchSize);
        router->scratch = nullptr;
        router->scratchSize = 0;
    }
    if (router->rangeCreated && router->rangeIdx != kNone && router->rangeIdx + 1u == router->instCount) {
        InRouterArena inArena(router);
        syProc *proc = router->insts[--router->instCount];
        router->insts[router->instCount] = nullptr;
        proc->ops->release(proc);
    }
    router->rangeIdx = kNone;
    router->rangeCreated = 0;
}

// Chooses the range instance (when a text range is set) and gives all
// space left in the arena to the scratch buffer.
void setUpRange(syRouter *router)
{
    router->rangeIdx = kNone;
    router->rangeCreated = 0;
    if (router->rangeSetting != 0) {
        bool created = false;
        router->rangeIdx = choose(router, SY_CAT_RANGE, router->rangeSetting, &created);
        if (!ok(router))
            return;
        router->rangeCreated = created ? 1 : 0;
    }
    const uint32_t size = syArena_FreeSpace(router->arena) & ~(SY_GRANULE - 1u);
    router->scratch = syHeap_AllocTemp(router->arena, size);
    router->scratchSize = router->scratch != nullptr ? size : 0;
    router->rangeInEffect = router->rangeSetting;
}

// Releases every instance, the last made first.
void releaseInstances(syRouter *router)
{
    InRouterArena inArena(router);
    while (router->instCount > 0) {
        syProc *proc = router->insts[--router->instCount];
        router->insts[router->instCount] = nullptr;
        proc->ops->release(proc);
    }
    for (uint8_t &c : router->chosen)
        c = kNone;
    router->active = kNone;
}

// After a speaker change (and before the first chunk): the instances anew.
void rebuildInstances(syRouter *router)
{
    endActive(router);
    tearDownRange(router);
    releaseInstances(router);
    for (uint32_t slot = 0; slot < SY_ROUTER_CHOICES; ++slot) {
        bool created = false;
        router->chosen[slot] = choose(router, kSlotCategory[slot], 0, &created);
        if (!ok(router))
            return;
    }
    setUpRange(router);
    if (ok(router))
        router->rebuild = 0;
}

// Whether the chosen Chinese instance reads Latin text: the bid for English
// chunks asked of that instance's own class.
bool chineseTakesLatin(syRouter *router)
{
    const uint8_t cn = router->chosen[kChinese];
    if (cn == kNone)
        return false;
    syProcClass *cls = router->classes[router->classIdx[cn]];
    return cls->ops->bid(cls, SY_CAT_ENGLISH, 0) > 0;
}

// The instance a chunk of type goes to, or kNone.
uint8_t pickTarget(syRouter *router, uint32_t type)
{
    const bool rangeOn = router->rangeSetting != 0;
    const uint8_t lang = router->langDesc != nullptr ? router->langDesc[0] : SY_LANG_AUTO;
    switch (type) {
    case SY_CHUNK_TAG:
        return router->chosen[kTags];
    case SY_CHUNK_SYMBOL:
        return router->chosen[kSymbols];
    case SY_CHUNK_SOUND:
        return router->chosen[kSounds];
    case SY_CHUNK_CHINESE:
    case SY_CHUNK_PINYIN:
    case SY_CHUNK_KANA:
        return rangeOn ? router->rangeIdx : router->chosen[kChinese];
    case SY_CHUNK_LATIN:
    case SY_CHUNK_PHONES:
    case SY_CHUNK_14:
        if (rangeOn)
            return router->rangeIdx;
        if (lang == SY_LANG_ENGLISH) {
            const uint8_t cn = router->chosen[kChinese];
            if (cn != kNone && cn == router->chosen[kEnglish] && chineseTakesLatin(router)) {
                // One instance reads both: it reads this Latin text in its
                // Chinese mode.
                broadcast(router, syProp_InternalLanguage,
                          reinterpret_cast<intptr_t>(syData_Lang[1]));
                return cn;
            }
            return router->chosen[kEnglish];
        }
        if (lang == SY_LANG_CHINESE)
            return chineseTakesLatin(router) ? router->chosen[kChinese] : router->chosen[kEnglish];
        return kNone;
    case SY_CHUNK_5:
    case SY_CHUNK_6:
    case SY_CHUNK_DIGITS:
    case SY_CHUNK_12:
        if (rangeOn)
            return router->rangeIdx;
        if (lang == SY_LANG_ENGLISH)
            return router->chosen[kEnglish];
        if (lang == SY_LANG_CHINESE)
            return router->chosen[kChinese];
        return kNone;
    default:
        // Type 8 and anything out of range: no instance.
        return kNone;
    }
}

void releaseRouter(syRouter *router)
{
    if (router == nullptr)
        return;
    syEnv *env = router->env;
    endActive(router);
    tearDownRange(router);
    releaseInstances(router);
    syParam_RemoveListener(env, router->head);
    syHeap_Free(env->arena, router->arenaBlock, SY_ROUTER_ARENA_BYTES);
    syHeap_Free(env->arena, router, sizeof(syRouter));
}

void resetRouter(syRouter *router)
{
    broadcast(router, syProp_DisableL3, -1);
    router->active = kNone;
    router->textStart = -1;
    router->textEnd = 0;
}

void endRouter(syRouter *router) { endActive(router); }

int32_t feedRouter(syRouter *router, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (length == UINT32_MAX)
        length = text != nullptr ? syStr_Length(reinterpret_cast<const char *>(text)) : 0;
    if (router->poll != nullptr)
        router->poll(router->env);
    if (!ok(router) || router->stopped || (text == nullptr && length != 0))
        return 0;
    // The announcement marker is not acted on: its text is routed as any.
    int32_t result = 0;
    if (syRouter_ReadSymbol(router, type, text, length, &result))
        return result;
    return syRouter_RouteChunk(router, type, text, length);
}

const syRouterOps kRouterOps = {releaseRouter, resetRouter, endRouter, feedRouter};

// One announcement record at the reader's item. 0 when it is malformed, or
// when a read failed (status 0).
int readAnnouncement(syRouter *router, syResItem *item)
{
    syEnv *env = router->env;
    const uint32_t size = syRes_ItemSize(item);
    if (size < SY_ANNOUNCE_TEXT_OFFSET || !syRes_Seek(item, SY_ANNOUNCE_WORDS_OFFSET))
        return 0;
    syRes_ReadU32(env, item);
    syRes_ReadU32(env, item);
    syResId key{};
    key.d1 = syRes_ReadU32(env, item);
    key.d2 = syRes_ReadU16(env, item);
    key.d3 = syRes_ReadU16(env, item);
    syRes_ReadBytes(env, item, key.d4, sizeof key.d4);
    const uint8_t language = syRes_ReadU8(env, item);
    const uint8_t length = syRes_ReadU8(env, item);
    if (!syEnv_Ok(env))
        return 0;
    if (!syId_Equal(&key, &syId_AnnouncementKey) ||
        (language != SY_ANNOUNCE_LANGUAGE_CHINESE && language != SY_ANNOUNCE_LANGUAGE_ENGLISH) ||
        length > SY_ANNOUNCE_MAX_BYTES || size - SY_ANNOUNCE_TEXT_OFFSET < length)
        return 0;
    uint8_t text[SY_ANNOUNCE_MAX_BYTES];
    if (!syRes_ReadBytes(env, item, text, length))
        return 0;
    for (uint32_t i = 0; i < length; ++i)
        router->announce[i] = static_cast<uint8_t>(text[i] ^ SY_ANNOUNCE_SCRAMBLE);
    router->announceLen = length;
    router->announceType = language == SY_ANNOUNCE_LANGUAGE_CHINESE ? SY_CHUNK_CHINESE : SY_CHUNK_LATIN;
    return 1;
}

}  // namespace

int32_t syRouter_RouteChunk(syRouter *router, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (router->rebuild) {
        rebuildInstances(router);
        if (!ok(router))
            return 0;
    } else if (router->rangeSetting != 0 && router->rangeSetting != router->rangeInEffect) {
        // The scratch buffer is given out anew: whatever instance holds it
        // now ends first, not only the range instance.
        endActive(router);
        tearDownRange(router);
        setUpRange(router);
        if (!ok(router))
            return 0;
    } else if (router->active != kNone) {
        syProc *proc = router->insts[router->active];
        const int32_t result = proc->ops->feed(proc, type, text, length);
        if (!ok(router))
            return 0;
        if (result != 0)
            return result;
    }

    const uint8_t target = pickTarget(router, type);
    if (!ok(router))
        return 0;
    if (router->active != kNone && router->active != target) {
        const bool wasTags = router->active == router->chosen[kTags];
        endActive(router);
        if (!ok(router))
            return 0;
        if (!wasTags) {
            broadcast(router, syProp_DisableL3, -1);
            if (!ok(router))
                return 0;
        }
    }
    if (target == kNone)
        return 0;
    syProc *proc = router->insts[target];
    if (router->active != target) {
        router->active = target;
        proc->ops->begin(proc, router->scratch, router->scratchSize);
        if (!ok(router))
            return 0;
    }
    const int32_t result = proc->ops->feed(proc, type, text, length);
    return ok(router) ? result : 0;
}

extern "C" {

syRouter *createChunkRouter(syEnv *env, syParamListener **head, syProcClass *const *classes, uint32_t n)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (head == nullptr || n > SY_ROUTER_MAX_CLASSES || (n > 0 && classes == nullptr)) {
        syEnv_Fail(env);
        return nullptr;
    }
    auto *router = static_cast<syRouter *>(syHeap_Alloc(env->arena, sizeof(syRouter)));
    if (router == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    auto *block = static_cast<uint8_t *>(syHeap_Alloc(env->arena, SY_ROUTER_ARENA_BYTES));
    if (block == nullptr || !syArena_Init(block, SY_ROUTER_ARENA_BYTES)) {
        if (block != nullptr)
            syHeap_Free(env->arena, block, SY_ROUTER_ARENA_BYTES);
        syHeap_Free(env->arena, router, sizeof(syRouter));
        syEnv_Fail(env);
        return nullptr;
    }
    syMem_Zero(router, sizeof(syRouter));
    router->ops = &kRouterOps;
    router->textStart = -1;
    router->textEnd = 0;
    router->env = env;
    router->arenaBlock = block;
    router->arena = reinterpret_cast<syArena *>(block);
    for (uint32_t i = 0; i < n; ++i)
        router->classes[i] = classes[i];
    router->classCount = n;
    router->head = head;
    // Nothing is chosen yet: the first chunk builds the instances and the
    // scratch buffer even when no speaker setting ever comes.
    router->rebuild = 1;
    for (uint8_t &c : router->chosen)
        c = kNone;
    router->rangeIdx = kNone;
    router->active = kNone;
    syParam_AddListener(env, head, onParam, router);
    if (!syEnv_Ok(env)) {
        syHeap_Free(env->arena, block, SY_ROUTER_ARENA_BYTES);
        syHeap_Free(env->arena, router, sizeof(syRouter));
        return nullptr;
    }
    return router;
}

int syRouter_LoadVoiceSections(syRouter *router, syResPackList *packs)
{
    if (router == nullptr || !syEnv_Ok(router->env))
        return 0;
    syEnv *env = router->env;
    syResPackList *records = syRes_FindAll(env, packs, &syId_Announcement);
    if (records == nullptr)
        return syEnv_Ok(env) ? 1 : 0;
    // Every record is checked; the last good one is kept.
    int good = 1;
    for (uint32_t i = 0; i < records->count && good; ++i)
        good = readAnnouncement(router, &records->items[i]);
    syRes_ClosePackList(env, records);
    return good && syEnv_Ok(env) ? 1 : 0;
}

}  // extern "C"
