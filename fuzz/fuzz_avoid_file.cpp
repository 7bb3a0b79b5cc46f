// Fuzzes the AvoidInfo.ai reader: the input is the file; the store starts on
// it (checksum check, damaged-file handling, old-layout detection and read),
// lists, checks a road and writes the file back.
// Seeds (fuzz/corpus/avoid_file): files written by tools/avoidfiles
// (navi-avoidfiles avoid / cleared).
#include <cstdint>

#include "Engine/route/avoid.h"
#include "fuzz/avoid_fuzz_common.h"

namespace fz = navi::avoidfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fz::startStore() || !fz::writeInput(fz::folder() + "/AvoidInfo.ai", data, size)) return 0;
    Avoid_InitAvoidInfo();
    const tagVMAVOIDINFO *list = nullptr;
    const int32_t n = Avoid_GetList(&list);
    if (n > 0) {
        tagGVAEOBJECTID road = list[n - 1].astRoad[0];
        Avoid_Check(&road);
    }
    tagVMAVOIDTIME now = {14, 3, 10, 12, 0, 0};
    Avoid_UpdateTime(&now);
    Avoid_GetList(&list);
    Avoid_FlushFile();
    return 0;
}
