// Runs of the speech engine's interface: syTTS_Run and its two starters
// (text buffer, input callback), the exit request, symbol labelling, the
// version, the handle check, and the text byte source the input decoders
// read.
//
// A run belongs to the thread that calls syTTS_Run. syTTS_Exit may come from
// any thread (or from a callback on the run's own thread): it only raises
// the exit request and the abort word and wakes a waiting pull writer. The
// run serves the request at its next poll - every output block, silence,
// router chunk, preprocessor chunk and pull-writer round - by broadcasting
// the run state 0 on its own thread, so the modules' listeners never run on
// two threads at once.
//
// The byte source reads the text buffer (input mode 0) or, in input mode 1,
// a 256-byte buffer the host's input callback fills. The callback is asked
// for the free room until at least two bytes are buffered or it reports the
// end; a delivery larger than the room it was given stops the run with
// SYTTS_ERR_ARGUMENT (the bytes past the room are not ours to read), and
// three empty deliveries in a row are taken as the end of the text (a host
// that keeps answering "nothing" would otherwise hold the run forever).
#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "speech/engine/api/sy_tts_instance.h"
#include "speech/engine/data/sy_props.h"

namespace {

// Empty deliveries in a row that end the callback input.
constexpr uint32_t kEmptyDeliveriesAtEnd = 3;

// The instance whose `source` member src is.
syTTS *fromSource(syByteSource *src)
{
    static_assert(std::is_standard_layout_v<syTTS>, "the byte source finds its instance by offset");
    return reinterpret_cast<syTTS *>(reinterpret_cast<uint8_t *>(src) - offsetof(syTTS, source));
}

// Stops the run (on the run's own thread) with result as the run result.
void stopRun(syTTS *inst, uint32_t result)
{
    inst->pendingResult = (uint16_t)result;
    inst->exitRequest.store(1, std::memory_order_release);
    syTTS_PollExit(inst->env);
}

// Empties the callback buffer and the buffer position: the input starts
// anew.
void restartInput(syTTS *inst)
{
    inst->inputPosition = 0;
    inst->inputOffset = 0;
    inst->inputCount = 0;
    inst->inputEnd = 0;
    inst->inputEmpty = 0;
}

// Asks the input callback until at least two bytes are buffered or the
// input ends; false when the run was stopped.
bool fillFromCallback(syTTS *inst)
{
    if (inst->inputCount >= 2 || inst->inputEnd != 0)
        return true;
    if (inst->inputOffset != 0) {
        std::memmove(inst->inputBuffer, inst->inputBuffer + inst->inputOffset, inst->inputCount);
        inst->inputOffset = 0;
    }
    while (inst->inputCount < 2 && inst->inputEnd == 0) {
        if (inst->inputCb == nullptr) {
            inst->inputEnd = 1;
            break;
        }
        const uint32_t room = SY_INPUT_BUFFER_BYTES - inst->inputCount;
        uint32_t size = room;
        const int r = inst->inputCb(inst->hostUser, inst->inputBuffer + inst->inputCount, &size);
        if (r == 0) {
            if (size > room) {
                inst->inputEnd = 1;
                stopRun(inst, SYTTS_ERR_ARGUMENT);
                return false;
            }
            if (size == 0) {
                if (++inst->inputEmpty >= kEmptyDeliveriesAtEnd)
                    inst->inputEnd = 1;
            } else {
                inst->inputEmpty = 0;
                inst->inputCount += size;
            }
        } else if (r == 1) {
            inst->inputEnd = 1;
        } else {
            inst->inputEnd = 1;
            stopRun(inst, (uint32_t)r);
            return false;
        }
    }
    return true;
}

uint32_t sourcePosition(syByteSource *src)
{
    return fromSource(src)->inputPosition;
}

void sourceSeek(syByteSource *src, uint32_t pos)
{
    syTTS *inst = fromSource(src);
    if (inst->inputMode != 1) {
        inst->inputPosition = pos < inst->textLength ? pos : inst->textLength;
        return;
    }
    // Callback input cannot be read again: only positions still in the
    // buffer can be reached.
    const uint32_t first = inst->inputPosition - inst->inputOffset;
    const uint32_t last = inst->inputPosition + inst->inputCount;
    if (pos < first || pos > last)
        return;
    inst->inputOffset = pos - first;
    inst->inputCount = last - pos;
    inst->inputPosition = pos;
}

uint32_t sourceMap(syByteSource *src, const uint8_t **bytes)
{
    syTTS *inst = fromSource(src);
    *bytes = nullptr;
    if (inst->runState == 0 || !syEnv_Ok(inst->env))
        return 0;
    if (inst->inputMode != 1) {
        if (inst->text == nullptr || inst->inputPosition >= inst->textLength)
            return 0;
        *bytes = inst->text + inst->inputPosition;
        return inst->textLength - inst->inputPosition;
    }
    if (!fillFromCallback(inst) || inst->inputCount == 0)
        return 0;
    *bytes = inst->inputBuffer + inst->inputOffset;
    return inst->inputCount;
}

void sourceConsume(syByteSource *src, uint32_t n)
{
    syTTS *inst = fromSource(src);
    if (inst->inputMode != 1) {
        const uint32_t left = inst->inputPosition < inst->textLength ? inst->textLength - inst->inputPosition : 0;
        inst->inputPosition += n < left ? n : left;
        return;
    }
    if (n > inst->inputCount)
        n = inst->inputCount;
    inst->inputOffset += n;
    inst->inputCount -= n;
    inst->inputPosition += n;
}

// Claims the instance for a run or labelling: clears the exit request and
// the abort word, then sets busy (in that order: an exit request that sees
// busy is one for this run). false when busy already.
bool enter(syTTS *inst)
{
    if (inst->busy.load(std::memory_order_acquire) != 0)
        return false;
    inst->exitRequest.store(0, std::memory_order_relaxed);
    inst->abort.store(0, std::memory_order_relaxed);
    inst->pendingResult = 0;
    inst->busy.store(-1, std::memory_order_release);
    return true;
}

void leave(syTTS *inst)
{
    inst->busy.store(0, std::memory_order_release);
}

// The current input code page (936 without a selector).
uint32_t codePage(syTTS *inst)
{
    return inst->selector != nullptr ? inst->selector->ops->currentCodePage(inst->selector) : SYTTS_CP_GBK;
}

// Length in bytes of a text: length itself, or with -1 measured in the code
// page (twice the 16-bit units before a zero unit for UTF-16, else the bytes
// before a NUL). false for any other negative length or a length past 32
// bits.
bool measure(uint32_t cp, const void *text, int32_t length, uint32_t *out)
{
    if (length >= 0) {
        *out = (uint32_t)length;
        return true;
    }
    if (length != -1)
        return false;
    const auto *p = static_cast<const uint8_t *>(text);
    uint64_t bytes = 0;
    if (cp == SYTTS_CP_UTF16LE || cp == SYTTS_CP_UTF16BE) {
        // Byte by byte: the text may start at an odd address.
        while (p[bytes] != 0 || p[bytes + 1] != 0) {
            bytes += 2;
            if (bytes > UINT32_MAX)
                return false;
        }
    } else {
        bytes = std::strlen(reinterpret_cast<const char *>(p));
        if (bytes > UINT32_MAX)
            return false;
    }
    *out = (uint32_t)bytes;
    return true;
}

// Points the byte source at a text in buffer mode and rewinds the decoders.
void describeText(syTTS *inst, const void *text, uint32_t length)
{
    inst->inputMode = 0;
    inst->text = static_cast<const uint8_t *>(text);
    inst->textLength = length;
    restartInput(inst);
    if (inst->selector != nullptr)
        inst->selector->ops->rewind(inst->selector);
}

// The run itself; the instance is claimed.
syStatus runClaimed(syTTS *inst)
{
    syEnv *env = inst->env;
    inst->source.ops = &syTTS_InputOps;
    inst->out.poll = syTTS_PollExit;
    if (inst->router != nullptr)
        inst->router->poll = syTTS_PollExit;
    if (inst->pullOn != 0) {
        syPull *pull = &inst->pull;
        pull->inst = inst;
        syPull_Bind(pull, inst->notifyCb, inst->hostUser, env, syTTS_PollExit, &inst->runState, &inst->abort);
        syPull_Reset(pull, inst->pullBuffer, inst->pullBufferSize);
        inst->out.output = syPull_Write;
        inst->out.outUser = pull;
    }
    restartInput(inst);
    if (inst->selector != nullptr)
        inst->selector->ops->rewind(inst->selector);
    inst->out.runResult = 0;
    inst->out.position = 0;
    inst->out.length = 0;
    syParam_Broadcast(env, &inst->head, syProp_State, 1);
    if (syEnv_Ok(env) && inst->out.runResult == 0 && inst->prep != nullptr)
        inst->prep->ops->run(inst->prep);
    if (inst->pullOn != 0) {
        // The end block tells the host the stream is over; then the reader
        // drains the rest.
        syPull_Write(&inst->pull, inst->out.format, nullptr, 0);
        syPull_Finish(&inst->pull);
    }
    if (inst->pendingResult != 0)
        inst->out.runResult = inst->pendingResult;
    return syEnv_Ok(env) ? inst->out.runResult : SYTTS_ERR_STATUS;
}

}  // namespace

extern "C" const syByteSourceOps syTTS_InputOps = {sourcePosition, sourceSeek, sourceMap, sourceConsume};

syTTS *syTTS_check(syHandle handle)
{
    if (handle == nullptr)
        return nullptr;
    // Byte by byte: the handle may point at anything.
    const uint8_t *signature = static_cast<const uint8_t *>(handle) + offsetof(syTTS, signature);
    for (uint32_t i = 0; i < SY_SIGNATURE_BYTES; ++i) {
        if (signature[i] != syData_HandleSignature[i])
            return nullptr;
    }
    return static_cast<syTTS *>(handle);
}

extern "C" {

void syTTS_PollExit(syEnv *env)
{
    if (env == nullptr || env->instance == nullptr)
        return;
    syTTS *inst = static_cast<syTTS *>(env->instance);
    if (inst->exitRequest.load(std::memory_order_acquire) == 0)
        return;
    if (inst->exitRequest.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    // Kept until the run ends: a later callback (the start notice is sent
    // whatever the run state) must not wipe it out.
    if (inst->pendingResult != 0)
        inst->out.runResult = inst->pendingResult;
    if (inst->runState != 0 && syEnv_Ok(env))
        syParam_Broadcast(env, &inst->head, syProp_State, 0);
    inst->runState = 0;
}

syStatus syTTS_Run(syHandle handle)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (!enter(inst))
        return SYTTS_ERR_BUSY;
    // A failed environment stays failed: the host destroys and recreates.
    const syStatus result = syEnv_Ok(inst->env) ? runClaimed(inst) : SYTTS_ERR_STATUS;
    leave(inst);
    return result;
}

syStatus syTTS_SynthText(syHandle handle, const void *text, int32_t length)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (inst->busy.load(std::memory_order_acquire) != 0)
        return SYTTS_ERR_BUSY;
    if (text == nullptr)
        return SYTTS_ERR_ARGUMENT;
    uint32_t bytes = 0;
    if (!measure(codePage(inst), text, length, &bytes))
        return SYTTS_ERR_ARGUMENT;
    const struct {
        uint32_t id;
        intptr_t value;
    } settings[] = {
        {SYTTS_PARAM_INPUT_MODE, 0},
        {SYTTS_PARAM_TEXT, (intptr_t)text},
        {SYTTS_PARAM_TEXT_LENGTH, (intptr_t)bytes},
    };
    for (const auto &s : settings) {
        const syStatus status = syTTS_SetParam(handle, s.id, s.value);
        if (status != SYTTS_OK)
            return status;
        if (!syEnv_Ok(inst->env))
            return SYTTS_ERR_STATUS;
    }
    return syTTS_Run(handle);
}

syStatus syTTS_SynthStart(syHandle handle)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (inst->busy.load(std::memory_order_acquire) != 0)
        return SYTTS_ERR_BUSY;
    if (inst->inputCb == nullptr)
        return SYTTS_ERR_ARGUMENT;
    const syStatus status = syTTS_SetParam(handle, SYTTS_PARAM_INPUT_MODE, 1);
    if (status != SYTTS_OK)
        return status;
    if (!syEnv_Ok(inst->env))
        return SYTTS_ERR_STATUS;
    return syTTS_Run(handle);
}

syStatus syTTS_Exit(syHandle handle)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (inst->busy.load(std::memory_order_acquire) == 0)
        return SYTTS_ERR_BUSY;
    inst->exitRequest.store(1, std::memory_order_release);
    inst->abort.store(-1, std::memory_order_release);
    syPull_Wake(&inst->pull);
    // Read as a word: the run's thread may be failing right now.
    const int32_t status = std::atomic_ref<int32_t>(inst->env->status).load(std::memory_order_relaxed);
    return status == 0 ? SYTTS_ERR_STATUS : SYTTS_OK;
}

syStatus syTTS_SymbolLabel(syHandle handle, const void *text, int32_t length, const void *text2, int32_t length2,
                           void *out, uint32_t outSize, uint32_t mode)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (inst->busy.load(std::memory_order_acquire) != 0)
        return SYTTS_ERR_BUSY;
    if (text == nullptr || text2 == nullptr || out == nullptr || outSize == 0)
        return SYTTS_ERR_ARGUMENT;
    syEnv *env = inst->env;
    if (!syEnv_Ok(env) || inst->prep == nullptr)
        return SYTTS_ERR_STATUS;
    const uint32_t cp = codePage(inst);
    uint32_t bytes = 0, bytes2 = 0;
    if (!measure(cp, text, length, &bytes) || !measure(cp, text2, length2, &bytes2))
        return SYTTS_ERR_ARGUMENT;
    if (!enter(inst))
        return SYTTS_ERR_BUSY;
    inst->out.runResult = 0;
    inst->source.ops = &syTTS_InputOps;
    inst->out.poll = syTTS_PollExit;
    // The passes read the input like a run does, so the run state is on.
    syParam_Broadcast(env, &inst->head, syProp_State, 1);

    syPrep *prep = inst->prep;
    uint32_t result = 0;
    if (!syEnv_Ok(env)) {
        result = SYTTS_ERR_STATUS;
    } else if (prep->ops->resetLabel(prep) == 0) {
        result = 0xFFFFu;
    } else {
        describeText(inst, text2, bytes2);
        result = prep->ops->collectLabelPinyin(prep);
        if (result == 0) {
            describeText(inst, text, bytes);
            result = prep->ops->checkLabelText(prep);
        }
        if (result == 0)
            result = prep->ops->alignLabel(prep, mode);
        if (result == 0) {
            uint32_t size = outSize;
            result = prep->ops->writeLabel(prep, text, bytes, out, &size, mode);
        }
    }
    leave(inst);
    if (!syEnv_Ok(env))
        return SYTTS_ERR_STATUS;
    return result;
}

syStatus syTTS_GetVersion(uint8_t *major, uint8_t *minor, uint16_t *build)
{
    if (major == nullptr || minor == nullptr || build == nullptr)
        return SYTTS_ERR_ARGUMENT;
    *major = SYTTS_VERSION_MAJOR;
    *minor = SYTTS_VERSION_MINOR;
    *build = SYTTS_VERSION_BUILD;
    return SYTTS_OK;
}

}  // extern "C"
