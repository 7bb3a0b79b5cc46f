// Both demo-file readers over any bytes: the input is written to a file and
// read as the model file and as the journey file (16-bit text, with or
// without a byte-order mark); the lists built from whatever was read stay
// inside their fixed fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Engine/guide/mdl/mdl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/fuzz_demo_ini_" + std::to_string(getpid()) + ".ini";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
    GCHAR path16[128] = {};
    for (size_t i = 0; i < path.size() && i < 127; ++i) path16[i] = static_cast<GCHAR>(path[i]);

    volatile uint32_t sink = 0;
    MDL_InitVariable();
    MDL_FillDemoModelInfo(path16);
    tagGDEMOMODELGROUP *groups = nullptr;
    int32_t count = 0;
    if (MDL_GetDemoModelList(reinterpret_cast<int32_t *>(&groups), &count) == 0 && groups != nullptr) {
        for (int32_t g = 0; g < count; ++g) {
            for (const GCHAR *c = groups[g].szName; *c != 0; ++c) sink = sink + *c;
            for (int32_t m = 0; m < groups[g].nCount; ++m) {
                for (const GCHAR *c = groups[g].pstModels[m].szName; *c != 0; ++c) sink = sink + *c;
                sink = sink + static_cast<uint32_t>(groups[g].pstModels[m].nZoomLevel);
            }
        }
    }
    MDL_InitVariable();
    MDL_GetDemoJourneyData(path16);
    tagGDEMOJOURNEYLIST list{};
    if (MDL_GetDemoJourneyList(reinterpret_cast<int32_t *>(&list)) == 0 && list.pstItems != nullptr) {
        for (int32_t j = 0; j < list.nCount; ++j) {
            for (const GCHAR *c = list.pstItems[j].szName; *c != 0; ++c) sink = sink + *c;
            for (int32_t language = 0; language < 3; ++language) {
                GCHAR name[MDL_NAME_UNITS];
                if (MDL_GetDemoName(j, language, name) == 0) sink = sink + name[0];
            }
            for (const tagGCOORD &p : list.pstItems[j].astPos) sink = sink + static_cast<uint32_t>(p.x);
        }
    }
    (void)sink;
    return 0;
}
