// Location records of any kind, length and content through the middle
// layer's input. Input: i32 kind, then the record's bytes (its length is what
// is left). The record is copied into a block of exactly that length, so a
// read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/location/loc_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    int32_t kind = 0;
    std::memcpy(&kind, data, sizeof kind);
    const size_t length = size - 4;
    auto *record = static_cast<uint8_t *>(std::malloc(length > 0 ? length : 1));
    if (length > 0) std::memcpy(record, data + 4, length);
    LOC_SetLocData(kind, length > 0 ? record : nullptr, static_cast<int32_t>(length));
    tagGGPSINFO info;
    LOC_GetGpsInfo(&info);
    std::free(record);
    return 0;
}
