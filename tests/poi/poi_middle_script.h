// A scripted, recording POI middle module for the business layer's suite.
//
// It defines the middle module's functions that the POI worker reaches
// through the middle facade (POI_SetCallbackFun, POI_InitSearchCondition,
// POI_StartSearchPOI, POI_RequestNearestPOI, POI_AbortSearchPOI,
// POI_StartNetPOI) and the online POI service's VMNET_POI_Search, and plays
// a search as the kernel would: a scripted number of result batches, the
// registered callback after each, a hold at a scripted batch until the test
// releases it or the search is stopped (the kernel's run state: set to
// "running" by the search's start, to "stop" by the abort), and the middle
// module's result (0 with results held, 3 with none). Every call is logged
// through the fakes' recorder with the arguments the real callee reads.
// The script says nothing about how the middle module is built, so the
// same script can later drive the real middle module over a kernel fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace navi::test::poimid {

// What the next searches do.
struct Script {
    int batches = 1;          // result batches a local search delivers
    int holdAt = -1;          // block before this batch (0: before the first) until released; -1 never
    int32_t nearestResult = 0; // result of a nearest request at a valid point
    int32_t netResult = 0;    // result of the online request's set-up
};

// One local search as the middle module saw it.
struct Run {
    std::string keyword;       // the condition's keyword at the start
    std::string keywordAtEnd;  // the same condition's keyword when the search returned
    int32_t type = -1;
    bool initUnderPoiLock = false;   // the condition set-up ran while this thread held the POI lock
    bool searchUnderPoiLock = false;
    bool initOnCallerThread = false; // the set-up ran on the thread that called reset()
    int batchesDelivered = 0;
    bool stopped = false;
    int32_t result = -1;
};

// Clears the script, the runs and the run state; the calling thread is taken
// as the requests' caller thread.
void reset();
void setScript(const Script &script);
// Ends every hold (now and later ones, until the next setScript or reset).
void release();
// Waits until n searches have blocked at their hold (a search that reaches
// it after release() does not count); false after timeout.
bool waitHeld(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::vector<Run> runs();
// The online requests sent: (task, language).
std::vector<std::pair<int32_t, int32_t>> netSent();

// The POI lock's name in the lock doubles' rules.
inline constexpr const char *kPoiLock = "P";

}  // namespace navi::test::poimid
