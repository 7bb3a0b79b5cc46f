// The output-voice filter (sy_filter.h): the gate between the processors that
// are handed it (tags, pauses, prompt sounds, letter sounds, the
// preprocessor) and the instance's output channel. Its one listener follows
// the output-voice property; while that is 0 format changes, samples and
// silences stop here. Broadcasts always pass, so a tag can switch the output
// voice back on.
#include "speech/engine/chain/sy_filter.h"

#include "speech/engine/chain/sy_chain_util.h"
#include "speech/engine/data/sy_props.h"

namespace {

// The filter's enabled word: -1 passes, 0 holds back.
constexpr int32_t kEnabled = -1;
constexpr int32_t kDisabled = 0;
// drain: nothing is ever held back.
constexpr int32_t kDrained = -1;

void onParam(syEnv *env, void *data, const char *name, intptr_t value)
{
    (void)env;
    if (name == syProp_OutputVoice)
        static_cast<syFilter *>(data)->enabled = value != 0 ? kEnabled : kDisabled;
}

bool passes(const syFilter *filter)
{
    return filter->enabled != kDisabled && filter->channel != nullptr;
}

void release(syFilter *filter)
{
    syChain_Unlisten(filter);
}

void nop(syFilter *filter)
{
    (void)filter;
}

int32_t drain(syFilter *filter)
{
    (void)filter;
    return kDrained;
}

// The system keeps no output state beside the channel's format, so there is
// nothing to clear before the format passes on.
void setFormat(syFilter *filter, uint32_t code)
{
    if (passes(filter))
        syOut_SetFormat(filter->channel, code);
}

void writeSamples(syFilter *filter, void *samples, uint32_t bytes)
{
    if (passes(filter))
        syOut_Write(filter->channel, samples, bytes);
}

void writeSilence(syFilter *filter, uint32_t ms)
{
    if (passes(filter))
        syOut_Silence(filter->channel, ms);
}

int broadcast(syFilter *filter, const char *name, intptr_t value)
{
    return syParam_Broadcast(filter->env, filter->head, name, value);
}

const syFilterOps kOps = {release, nop, drain, setFormat, writeSamples, writeSilence, broadcast};

}  // namespace

extern "C" syFilter *createOutputFilter(syEnv *env, syParamListener **head, syOutChannel *channel)
{
    if (!syEnv_Ok(env))
        return nullptr;
    if (head == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    auto *filter = syChain_New<syFilter>(env);
    if (filter == nullptr)
        return nullptr;
    filter->ops = &kOps;
    filter->env = env;
    filter->head = head;
    filter->channel = channel;
    filter->enabled = kEnabled;
    return syChain_Listen(env, head, onParam, filter) ? filter : nullptr;
}
