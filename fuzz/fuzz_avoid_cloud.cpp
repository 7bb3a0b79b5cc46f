// Fuzzes the cloud avoid file reader: the input is a file in the
// "AvoidInfo" folder, loaded into the cloud list and listed.
// Seeds (fuzz/corpus/avoid_cloud): files written by tools/avoidfiles
// (navi-avoidfiles cloud).
#include <cstdint>
#include <sys/stat.h>

#include "Engine/route/avoid.h"
#include "fuzz/avoid_fuzz_common.h"

namespace fz = navi::avoidfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string cloud = fz::folder() + "/" AVOID_CLOUD_FOLDER;
    static const bool started = [] {
        mkdir(cloud.c_str(), 0755);
        return avddm_Init(fz::gtext(fz::folder()).data()) == 0;
    }();
    const std::string path = cloud + "/city.ai";
    if (!started || !fz::writeInput(path, data, size)) return 0;
    Avoid_UpdateCloudAvoidInfo(fz::gtext(path).data());
    const tagVMAVOIDINFO *list = nullptr;
    const int32_t n = Avoid_GetCloudAvoidInfo(&list);
    volatile uint32_t sink = 0;
    for (int32_t i = 0; i < n; ++i) sink = sink + list[i].astRoad[0].unMeshID + list[i].szName[63];
    return 0;
}
