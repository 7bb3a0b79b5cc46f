// Pull mode: the ring between the synthesis thread (writer: the instance's
// output callback while pull mode is on) and the host's reader thread
// (syTTS_GetData).
//
// The writer copies whole blocks: a block waits until the ring has room for
// all of it, so the reader never sees half a block appear. A block of the
// capacity or more could never fit and goes in pieces of half the capacity
// (even: whole 16-bit samples), so the reader can drain one while the next
// is written. While the ring is full the writer first tells the host (257 if
// the ready notice is still due, else 256 with 100, once per full spell),
// then waits on `wake` until the reader takes bytes or an exit request
// stops the run. The start notice of the output channel (code 0, a 4-byte 1)
// carries no samples and never reaches the ring.
//
// The reader answers padding (the last sample delivered, repeated) while it
// is starved: at the start of a run until more than the prefetch threshold
// is buffered, and after any request the ring could not fill. Once the run
// is finished it drains what is left and then answers the end, whatever the
// threshold. While the writer waits for room the reader hands out what there
// is, even less than asked and below the threshold: a request that leaves
// less room than the pending block needs, or a threshold the ring cannot
// pass while that block waits, would otherwise stall both sides for good.
#include "speech/engine/api/sy_pull.h"

#include <cstring>

#include "speech/engine/api/sy_tts_instance.h"

namespace {

// Bytes per millisecond of 16-bit mono at the rate codes 8, 11, 16 and 22.
uint32_t bytesPerMs(uint32_t rateCode)
{
    switch (rateCode) {
    case 8: return 16;
    case 11: return 22;
    case 16: return 32;
    case 22: return 44;
    default: return 0;
    }
}

int notifyHost(syPull *p, uint32_t code, uint32_t value)
{
    return p->notify != nullptr ? p->notify(p->hostUser, code, value) : 0;
}

// The run stops: an exit request (abort word) or a run state of 0.
bool stopped(const syPull *p)
{
    if (p->abort != nullptr && p->abort->load(std::memory_order_acquire) == -1)
        return true;
    return p->runState != nullptr && *p->runState == 0;
}

// Copies n bytes (at most the free room) in at the write index and
// publishes them.
void copyIn(syPull *p, const uint8_t *src, uint32_t n)
{
    uint8_t *buffer = p->buffer.load(std::memory_order_relaxed);
    const uint32_t cap = p->capacity.load(std::memory_order_relaxed);
    const uint32_t w = p->writeIdx.load(std::memory_order_relaxed);
    const uint32_t first = n < cap - w ? n : cap - w;
    std::memcpy(buffer + w, src, first);
    if (n > first)
        std::memcpy(buffer, src + first, n - first);
    p->writeIdx.store((w + n) % cap, std::memory_order_release);
}

// The 257 notice once the buffered amount exceeds the threshold; 0 or the
// host's result.
int readyCheck(syPull *p)
{
    if (p->firstData == 0 || p->thresholdPending == 0)
        return 0;
    if (syPull_Buffered(p) <= p->threshold.load(std::memory_order_relaxed))
        return 0;
    p->firstData = 0;
    p->thresholdPending = 0;
    return notifyHost(p, SYTTS_PULL_READY, 0);
}

enum class Piece { Written, Stopped, Refused };

// Writes n bytes (n <= capacity - 1) once there is room for all of them.
// Refused: the host's notification answered nonzero (*result).
Piece writePiece(syPull *p, const uint8_t *src, uint32_t n, int *result)
{
    for (;;) {
        if (p->poll != nullptr)
            p->poll(p->env);
        if (stopped(p)) {
            p->writerWaiting.store(0, std::memory_order_release);
            return Piece::Stopped;
        }
        if (syPull_Free(p) >= n) {
            copyIn(p, src, n);
            p->fullNotified = 0;
            p->writerWaiting.store(0, std::memory_order_release);
            return Piece::Written;
        }
        p->writerWaiting.store(1, std::memory_order_release);
        if (p->notify != nullptr) {
            int r = 0;
            if (p->firstData != 0) {
                // A full ring is enough to start playing.
                p->firstData = 0;
                p->thresholdPending = 0;
                r = notifyHost(p, SYTTS_PULL_READY, 0);
            } else if (p->fullNotified == 0) {
                p->fullNotified = 1;
                r = notifyHost(p, SYTTS_PULL_FULL, SYTTS_PULL_FULL_VALUE);
            }
            if (r != 0) {
                p->writerWaiting.store(0, std::memory_order_release);
                *result = r;
                return Piece::Refused;
            }
            // The host may have read inside the notification.
            if (syPull_Free(p) >= n)
                continue;
        }
        // Read the word before the last look at the ring: a reader that makes
        // room after this load also bumps the word, so the wait returns.
        const uint32_t seen = p->wake.load(std::memory_order_acquire);
        if (syPull_Free(p) >= n || stopped(p))
            continue;
        p->wake.wait(seen, std::memory_order_acquire);
    }
}

// Copies n bytes out at the read index, remembers the last sample and wakes
// the writer.
void copyOut(syPull *p, uint8_t *out, uint32_t n)
{
    if (n == 0)
        return;
    const uint8_t *buffer = p->buffer.load(std::memory_order_relaxed);
    const uint32_t cap = p->capacity.load(std::memory_order_relaxed);
    const uint32_t r = p->readIdx.load(std::memory_order_relaxed);
    const uint32_t first = n < cap - r ? n : cap - r;
    std::memcpy(out, buffer + r, first);
    if (n > first)
        std::memcpy(out + first, buffer, n - first);
    // The last two bytes delivered (the earlier one from the last request
    // when this one delivered a single byte).
    const uint16_t before = n >= 2 ? out[n - 2] : (uint16_t)((uint16_t)p->lastSample.load(std::memory_order_relaxed) >> 8);
    p->lastSample.store((int16_t)(uint16_t)(before | (uint16_t)out[n - 1] << 8), std::memory_order_relaxed);
    p->readIdx.store((r + n) % cap, std::memory_order_release);
    syPull_Wake(p);
}

// Fills n bytes with the last sample (little-endian).
void pad(const syPull *p, uint8_t *out, uint32_t n)
{
    const uint16_t s = (uint16_t)p->lastSample.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = (uint8_t)((i & 1u) == 0 ? s & 0xFFu : s >> 8);
}

}  // namespace

uint32_t syPull_Buffered(const syPull *pull)
{
    const uint32_t cap = pull->capacity.load(std::memory_order_acquire);
    if (cap == 0)
        return 0;
    const uint32_t w = pull->writeIdx.load(std::memory_order_acquire);
    const uint32_t r = pull->readIdx.load(std::memory_order_acquire);
    return (w + cap - r) % cap;
}

uint32_t syPull_Free(const syPull *pull)
{
    const uint32_t cap = pull->capacity.load(std::memory_order_acquire);
    return cap == 0 ? 0 : cap - 1 - syPull_Buffered(pull);
}

void syPull_Bind(syPull *pull, syPullNotifyCB notify, void *hostUser, syEnv *env, void (*poll)(syEnv *),
                 const int32_t *runState, const std::atomic<int32_t> *abort)
{
    pull->notify = notify;
    pull->hostUser = hostUser;
    pull->env = env;
    pull->poll = poll;
    pull->runState = runState;
    pull->abort = abort;
}

void syPull_Reset(syPull *pull, uint8_t *buffer, uint32_t capacity)
{
    // Stored only when they change: a reader thread may already be asking.
    if (pull->buffer.load(std::memory_order_relaxed) != buffer)
        pull->buffer.store(buffer, std::memory_order_release);
    if (pull->capacity.load(std::memory_order_relaxed) != capacity)
        pull->capacity.store(capacity, std::memory_order_release);
    pull->readIdx.store(0, std::memory_order_release);
    pull->writeIdx.store(0, std::memory_order_release);
    pull->threshold.store(0, std::memory_order_relaxed);
    pull->started = 0;
    pull->firstData = 1;
    pull->thresholdPending = 0;
    pull->fullNotified = 0;
    pull->writerWaiting.store(0, std::memory_order_release);
    pull->lastSample.store(0, std::memory_order_relaxed);
    pull->underrun.store(1, std::memory_order_relaxed);
    pull->finished.store(0, std::memory_order_release);
}

uint32_t syPull_Threshold(uint32_t rateCode, int32_t prefetchMs)
{
    if (prefetchMs <= 0)
        return 0;
    const uint64_t bytes = (uint64_t)(uint32_t)prefetchMs * bytesPerMs(rateCode);
    return bytes > UINT32_MAX ? UINT32_MAX : (uint32_t)bytes;
}

int syPull_Write(void *user, uint32_t code, const void *data, uint32_t length)
{
    auto *p = static_cast<syPull *>(user);
    if (p == nullptr)
        return 0;
    if (length == 0)
        return notifyHost(p, SYTTS_PULL_END, 0);
    if (code == SYTTS_FORMAT_NOTICE || data == nullptr)
        return 0;
    const uint32_t cap = p->capacity.load(std::memory_order_relaxed);
    if (cap < 2 || p->buffer.load(std::memory_order_relaxed) == nullptr)
        return 0;  // a ring that holds nothing

    if (p->started == 0) {
        // The run's first block: its format gives the threshold.
        p->started = 1;
        uint32_t threshold = syPull_Threshold(syFormatRateCode(code), p->prefetchMs);
        if (p->prefetchMs < 0 || threshold > cap) {
            p->prefetchMs = -1;
            threshold = cap / 2;
        }
        p->threshold.store(threshold, std::memory_order_relaxed);
        p->thresholdPending = 1;
    }

    uint32_t piece = length;
    if (length > cap - 1) {
        piece = ((cap - 1) / 2) & ~1u;
        if (piece == 0)
            piece = 1;
    }
    const auto *src = static_cast<const uint8_t *>(data);
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = length - done < piece ? length - done : piece;
        int result = 0;
        const Piece state = writePiece(p, src + done, n, &result);
        if (state == Piece::Refused)
            return result;
        if (state == Piece::Stopped)
            return 0;
        done += n;
        result = readyCheck(p);
        if (result != 0)
            return result;
    }
    return 0;
}

void syPull_Finish(syPull *pull)
{
    pull->finished.store(1, std::memory_order_release);
}

syStatus syPull_Read(syPull *pull, void *buffer, uint32_t *length)
{
    auto *out = static_cast<uint8_t *>(buffer);
    const uint32_t n = *length;
    if (pull->finished.load(std::memory_order_acquire) != 0) {
        const uint32_t buffered = syPull_Buffered(pull);
        if (buffered == 0) {
            *length = 0;
            return SYTTS_END_OF_DATA;
        }
        const uint32_t copied = buffered < n ? buffered : n;
        copyOut(pull, out, copied);
        std::memset(out + copied, 0, n - copied);
        *length = copied;
        return SYTTS_OK;
    }
    const bool waiting = pull->writerWaiting.load(std::memory_order_acquire) != 0;
    const uint32_t buffered = syPull_Buffered(pull);
    if (pull->underrun.load(std::memory_order_relaxed) != 0) {
        if (buffered <= pull->threshold.load(std::memory_order_relaxed) && !waiting) {
            pad(pull, out, n);
            return SYTTS_NO_DATA;
        }
        pull->underrun.store(0, std::memory_order_relaxed);
    }
    if (buffered >= n) {
        copyOut(pull, out, n);
        return SYTTS_OK;
    }
    if (waiting && buffered > 0) {
        copyOut(pull, out, buffered);
        *length = buffered;
        return SYTTS_OK;
    }
    pad(pull, out, n);
    pull->underrun.store(1, std::memory_order_relaxed);
    return SYTTS_NO_DATA;
}

void syPull_Wake(syPull *pull)
{
    pull->wake.fetch_add(1, std::memory_order_release);
    pull->wake.notify_all();
}

extern "C" syStatus syTTS_GetData(syHandle handle, void *buffer, uint32_t *length)
{
    syTTS *inst = syTTS_check(handle);
    if (inst == nullptr)
        return SYTTS_ERR_HANDLE;
    if (buffer == nullptr || length == nullptr)
        return SYTTS_ERR_ARGUMENT;
    if (inst->pullOn == 0) {
        *length = 0;
        return SYTTS_ERR_BUSY;
    }
    if (*length > inst->pullBufferSize) {
        *length = 0;
        return SYTTS_ERR_PULL_SIZE;
    }
    return syPull_Read(&inst->pull, buffer, length);
}
