// Fuzzes the category file's reader: the input is a whole GPOIType.dat. The
// target reads the root's list in each language and follows the first and the
// last node's sub-category key down to the third level, plus keys that point
// past the children, as the category picker would.
// Seeds (fuzz/corpus/poi_category): files written by tools/poibuild (the
// authored list, a small tree) and its damaged copies (fuzz_make_seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "Engine/frame/base/gfile.h"
#include "Engine/poi/poi_category_file.h"

namespace {

// One file per process, rewritten with each input: the reader goes through
// the engine's file layer. In memory (/dev/shm) where the host has it;
// removed at exit.
char g_path[64];

const char *inputPath()
{
    if (g_path[0] == 0) {
        std::snprintf(g_path, sizeof g_path, "%s/fuzz_poi_category_%d.dat",
                      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", static_cast<int>(::getpid()));
        std::atexit([] { std::remove(g_path); });
    }
    return g_path;
}

std::vector<GCHAR> gpath(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

void walk(GFILE *f, int32_t key, int32_t language, int depth)
{
    tagGPOICATEGORYLIST list{};
    const char *reason = nullptr;
    const int32_t r = poicat_BuildList(f, key, language, &list, &reason);
    if (r != POICAT_OK || list.lNumberOfCategory == 0) {
        poicat_ReleaseList(&list);
        return;
    }
    // Touch everything the list holds.
    volatile int32_t sum = 0;
    for (int32_t i = 0; i < list.lNumberOfCategory; ++i) {
        const tagGPOICATEGORY &c = list.pCategory[i];
        for (int32_t k = 0; k < c.nCategoryIDNum; ++k) sum = sum + c.pnCategoryID[k];
        for (const GCHAR *p = c.szName; *p != 0; ++p) sum = sum + *p;
    }
    const int32_t first = list.pCategory[0].lSubCategoryKey;
    const int32_t last = list.pCategory[list.lNumberOfCategory - 1].lSubCategoryKey;
    const int32_t past = last + (first - key);
    poicat_ReleaseList(&list);
    if (depth >= 3) return;
    walk(f, first, language, depth + 1);
    if (last != first) walk(f, last, language, depth + 1);
    walk(f, past, language, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) return 0;
    std::FILE *out = std::fopen(inputPath(), "wb");
    if (out == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
    static const GCHAR kRead[] = {'r', 'b', 0};
    GFILE *f = Gfopen(gpath(inputPath()).data(), kRead);
    if (f == nullptr) return 0;
    for (int32_t language = 0; language < 3; ++language) walk(f, 0, language, 0);
    walk(f, 0x7F000000, 0, 2);
    walk(f, 0x01010100, 1, 2);
    Gfclose(f);
    return 0;
}
