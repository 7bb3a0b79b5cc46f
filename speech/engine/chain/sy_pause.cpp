// The pause processor (sy_pause.h): the router hands it punctuation chunks;
// it keeps the longest pause of the marks (engine data's pause table) until
// the router ends it, then writes that silence through the output-voice
// filter. Its class follows the user mode on the parameter list.
#include "speech/engine/chain/sy_pause.h"

#include "speech/engine/chain/sy_chain_util.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

syPauseClass *pauseClass(syProcClass *cls)
{
    return reinterpret_cast<syPauseClass *>(cls);
}

// The pause of a mark in the class's user mode; 0 for a mark without one.
int32_t pauseOf(const syPauseClass *cls, uint16_t code)
{
    for (uint32_t i = 0; i < syData_PauseCount; ++i) {
        const syPauseRow &row = syData_Pauses[i];
        if (row.code != code)
            continue;
        if (row.notInUserMode0 != 0 && cls->userMode == 0)
            return 0;
        return row.ms;
    }
    return 0;
}

// ---- instance ----

void procRelease(syProc *proc)
{
    auto *self = reinterpret_cast<syPauseProc *>(proc);
    syHeap_Free(self->cls->env->arena, self, sizeof(syPauseProc));
}

void procBegin(syProc *proc, void *, uint32_t)
{
    auto *self = reinterpret_cast<syPauseProc *>(proc);
    self->pendingCode = 0;
    self->pendingMs = 0;
}

// Keeps the longest pause of the marks fed since the last end.
int32_t procFeed(syProc *proc, uint32_t type, const uint8_t *text, uint32_t length)
{
    if (type != SY_CHUNK_SYMBOL)
        return SY_FEED_DECLINED;
    auto *self = reinterpret_cast<syPauseProc *>(proc);
    if (text == nullptr || length != 2)
        return SY_FEED_TAKEN;
    const auto code = static_cast<uint16_t>((text[0] << 8) | text[1]);
    const int32_t ms = pauseOf(self->cls, code);
    if (ms > self->pendingMs) {
        self->pendingCode = code;
        self->pendingMs = ms;
    }
    return SY_FEED_TAKEN;
}

void procEnd(syProc *proc)
{
    auto *self = reinterpret_cast<syPauseProc *>(proc);
    const int32_t ms = self->pendingMs;
    self->pendingCode = 0;
    self->pendingMs = 0;
    syFilter *filter = self->cls->filter;
    if (ms > 0 && filter != nullptr)
        filter->ops->writeSilence(filter, static_cast<uint32_t>(ms));
}

const syProcOps kProcOps = {procRelease, procBegin, procFeed, procEnd};

// ---- class ----

void onParam(syEnv *, void *data, const char *name, intptr_t value)
{
    if (name != syProp_UserMode)
        return;
    // User mode 3 reads punctuation as user mode 0 does.
    static_cast<syPauseClass *>(data)->userMode = value == 3 ? 0 : static_cast<uint8_t>(value);
}

uint32_t classBid(syProcClass *, uint32_t category, uint32_t)
{
    return category == SY_CAT_SYMBOLS ? 2u : 0u;
}

syProc *classCreate(syProcClass *base)
{
    auto *proc = syChain_NewProc<syPauseProc>(pauseClass(base), &kProcOps);
    return proc != nullptr ? &proc->base : nullptr;
}

const syProcClassOps kClassOps = {syChain_ReleaseClass<syPauseClass>, classBid, classCreate};

}  // namespace

extern "C" syProcClass *createPauseClass(syEnv *env, syOutChannel *channel, syFilter *filter,
                                         syParamListener **head)
{
    return syChain_CreateClass<syPauseClass>(env, &kClassOps, channel, filter, head, onParam);
}
