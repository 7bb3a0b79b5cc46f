// Location records of any kind, length and content through the middle
// layer's input and on into the positioning kernel (signal input, samples,
// filter, reckoning, log). Input: i32 kind, then the record's bytes (its
// length is what is left). The record is copied into a block of exactly that
// length, so a read past it is caught. The kernel keeps its state from one
// input to the next, as it does between records; the input's length picks
// the positioning mode, and a tick and a log drain follow each record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_input.h"
#include "Engine/location/loc_kernel.h"
#include "mek_forward_targets.h"

namespace {
uint32_t s_now = 0;
const bool s_started = [] {
    tagLOCSTART start{};
    start.x = 116000000;
    start.y = 39000000;
    loc_Init(0, &start);
    return true;
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || !s_started) return 0;
    int32_t kind = 0;
    std::memcpy(&kind, data, sizeof kind);
    const size_t length = size - 4;
    auto *record = static_cast<uint8_t *>(std::malloc(length > 0 ? length : 1));
    if (length > 0) std::memcpy(record, data + 4, length);
    loc_SetMode(static_cast<int32_t>(size % 4));
    LOC_SetLocData(kind, length > 0 ? record : nullptr, static_cast<int32_t>(length));
    tagGGPSINFO info;
    LOC_GetGpsInfo(&info);
    std::free(record);
    s_now += 250;
    loc_GeneratePos(s_now);
    tagGLOCPOSITION car;
    tagGLOCPOSITION3D car3D;
    loc_GetLocInfo(&car, &car3D);
    char log[4096];
    loc_GetLogString(log, sizeof log);
    if (cmCheckMemory() != 1) std::abort();
    return 0;
}
