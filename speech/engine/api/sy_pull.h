// Pull mode: the ring the synthesis thread writes the PCM into (the
// instance's internal output callback) and the host's reader thread takes it
// from (syTTS_GetData). One writer, one reader: the indexes and flags the two
// threads share are atomics (acquire/release); a writer that finds the ring
// full waits on the one 32-bit word `wake`, which the reader and the exit
// request bump and notify (no lock, no allocation, no busy wait).
//
// Buffered = (writeIdx - readIdx) mod capacity; free = capacity - 1 -
// buffered (one byte is never used, so full and empty differ).
//
// The ring knows the instance only through the writer's hooks (syPull_Bind),
// so a test can run a bare ring between two threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "speech/engine/frame/sy_env.h"
#include "speech/engine/sytts.h"

struct syTTS;

struct syPull {
    syTTS *inst = nullptr;            // the owning instance (null: a bare ring)
    std::atomic<uint8_t *> buffer{nullptr};  // the host's pull buffer
    std::atomic<uint32_t> capacity{0};       // its size in bytes
    std::atomic<uint32_t> readIdx{0};   // advanced by the reader (release)
    std::atomic<uint32_t> writeIdx{0};  // advanced by the writer (release)
    int32_t prefetchMs = -1;          // SYTTS_PARAM_PULL_PREFETCH, -1 none
    std::atomic<uint32_t> threshold{0};  // bytes buffered before playing starts
    void *hostUser = nullptr;         // passed to the notification callback
    std::atomic<uint32_t> wake{0};    // the word a waiting writer waits on
    // Writer side (synthesis thread): its hooks, set by syPull_Bind.
    syPullNotifyCB notify = nullptr;  // null: the writer waits without telling
    syEnv *env = nullptr;             // handed to poll
    void (*poll)(syEnv *env) = nullptr;     // exit poll, or null
    const int32_t *runState = nullptr;      // 0 stops the writer; null: never
    const std::atomic<int32_t> *abort = nullptr;  // -1 stops the writer; null: never
    // Writer state.
    int32_t started = 0;              // the run's first PCM block was seen
    int32_t firstData = 0;            // nonzero: the 257 notice is still to come
    int32_t thresholdPending = 0;     // nonzero: 257 when buffered > threshold
    int32_t fullNotified = 0;         // 256 sent for the current full episode
    // Set while the writer waits for room: the reader then hands out what
    // is buffered even when it is less than asked or not past the threshold
    // (else a block that needs more room than the reader's request leaves
    // could never be written).
    std::atomic<int32_t> writerWaiting{0};
    // Reader side, reset by syTTS_Run.
    std::atomic<int32_t> underrun{0};
    std::atomic<int16_t> lastSample{0};
    std::atomic<int32_t> finished{0};  // set (release) after the end block
};

// Bytes buffered and free in the ring (either thread).
uint32_t syPull_Buffered(const syPull *pull);
uint32_t syPull_Free(const syPull *pull);
// The writer's hooks: notification callback and its user data, the exit
// poll with its environment, the run state and the abort word (each may be
// null). Only while no writer runs.
void syPull_Bind(syPull *pull, syPullNotifyCB notify, void *hostUser, syEnv *env, void (*poll)(syEnv *),
                 const int32_t *runState, const std::atomic<int32_t> *abort);
// Empties the ring over buffer (capacity bytes) and clears the flags for a
// new run: firstData = underrun = 1, lastSample = 0, finished = 0. Only
// while no reader or writer runs.
void syPull_Reset(syPull *pull, uint8_t *buffer, uint32_t capacity);
// The prefetch threshold in bytes of prefetchMs at rate code rateCode (8,
// 11, 16, 22: 16, 22, 32, 44 bytes per ms; other codes 0).
uint32_t syPull_Threshold(uint32_t rateCode, int32_t prefetchMs);
// The instance's output callback in pull mode (user = the syPull): ignores
// the start notice (code 0), sends SYTTS_PULL_END for an empty block, else
// copies the block into the ring, waiting for room (notifications 257 and
// 256 as the host asked); a block that can never fit (capacity - 1 bytes or
// more) goes in pieces. Returns 0 or the nonzero notification result, and 0
// at once when the run stops (abort word -1, run state 0).
int syPull_Write(void *user, uint32_t code, const void *data, uint32_t length);
// Marks the stream finished (release): the reader then drains what is left
// and answers SYTTS_END_OF_DATA.
void syPull_Finish(syPull *pull);
// The body of syTTS_GetData after the handle and argument checks (pull mode
// on): 0, SYTTS_NO_DATA or SYTTS_END_OF_DATA. Never copies more than is
// buffered; padding fills *length bytes of buffer.
syStatus syPull_Read(syPull *pull, void *buffer, uint32_t *length);
// Bumps `wake` and wakes every waiting writer (the reader after a copy, the
// exit request).
void syPull_Wake(syPull *pull);
