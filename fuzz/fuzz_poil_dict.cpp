// Fuzzes the character dictionaries: byte 0 chooses the file (even: a
// dicchn.dat, odd: a diceng.dat), the rest is the file. The target walks it
// with the checked reader and, when it passes, fills tables of exactly the
// walked sizes; then it starts the POI data library's dictionary module over
// it (language from byte 0's second bit) and runs every lookup over every
// index the tables can reach and a few past them, as the searches would.
// Seeds (fuzz/corpus/poil_dict): files written by tools/poibuild and their
// damaged copies (fuzz_make_seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "Engine/poi/poil_dict.h"
#include "Engine/poi/poil_dict_file.h"

namespace {

// One data root per process, its file rewritten with each input: the module
// reads through the engine's file layer. In memory (/dev/shm) where the host
// has it; removed at exit.
std::string g_root;

const std::string &root()
{
    if (g_root.empty()) {
        char path[64];
        std::snprintf(path, sizeof path, "%s/fuzz_poil_dict_%d/",
                      ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", static_cast<int>(::getpid()));
        g_root = path;
        std::error_code ec;
        std::filesystem::create_directories(g_root + POILDICT_CHN_FOLDER, ec);
        std::filesystem::create_directories(g_root + POILDICT_ENG_FOLDER, ec);
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(g_root, e);
        });
    }
    return g_root;
}

void walkAndFill(bool chinese, const uint8_t *bytes, int64_t size)
{
    tagPOILDICTCOUNTS n{};
    if (chinese) {
        if (poil_dictfile_ChnCounts(bytes, size, &n, nullptr) != 1) return;
        std::vector<uint16_t> a(static_cast<size_t>(n.lCount0)), b(a.size()), p(a.size());
        std::vector<tagPOILDICTWORD> w(static_cast<size_t>(n.lCount2));
        std::vector<tagPOILDICTSYLLABLE> s(static_cast<size_t>(n.lCount1) + 1);
        poil_dictfile_ReadChn(bytes, size, &n, a.data(), b.data(), p.data(), w.data(), s.data());
    } else {
        if (poil_dictfile_EngCounts(bytes, size, &n, nullptr) != 1) return;
        std::vector<uint8_t> a(static_cast<size_t>(n.lCount0));
        std::vector<tagPOILDICTENGWORD> w(static_cast<size_t>(n.lCount1) + static_cast<size_t>(n.lCount2));
        poil_dictfile_ReadEng(bytes, size, &n, a.data(), w.data());
    }
}

void lookups()
{
    const tagPOILDICT *d = g_pstPoilDict;
    if (d == nullptr) return;
    using TextOp = int32_t (*)(const uint16_t *, int32_t, GCHAR *, int32_t);
    static const TextOp kChinese[] = {poil_dict_GetChnCurTextByIndex, poil_dict_GetChnSecTextByIndex,
                                      poil_dict_GetChnPinyinByIndex, poil_dict_GetChnFstPyinByIndex,
                                      poil_dict_GetChnFPYWithNumByIdx};
    GCHAR out[96];
    uint16_t sources[96];
    uint16_t indexes[8];
    // Every index the tables reach and a few past them, eight at a time.
    const uint32_t chnEnd = static_cast<uint32_t>(d->lChars) + static_cast<uint32_t>(d->lWords) + 3;
    const uint32_t engEnd = static_cast<uint32_t>(d->lSingles) + static_cast<uint32_t>(d->lEngWords) + 3;
    const uint32_t end = std::min<uint32_t>(std::max(chnEnd, engEnd), 4096);
    for (uint32_t v = 0; v < end; v += 8) {
        for (uint32_t k = 0; k < 8; ++k) indexes[k] = static_cast<uint16_t>(v + k);
        for (TextOp op : kChinese) op(indexes, 8, out, 7);
        poil_dict_ConvChnWord2CharIndex(indexes, 8, sources, 9);
        poil_dict_GetEngTextByIndex(indexes, 8, out, 96);
        poil_dict_GetEnTextAndIdxByIdx(indexes, 8, out, sources, 5);
    }
    const uint16_t extremes[] = {0xFFFF, 0, 0x8000};
    for (TextOp op : kChinese) op(extremes, 3, out, 96);
    GCHAR text[] = {'7', 0x4E2D, ' ', 'a', 0x9F8D, '('};
    poil_dict_ConvChnText2CharIndex(text, 6, indexes, 6);
    poil_dict_ConvEngText2CharIndex(text, 6, indexes, 6);
    poil_dict_ConvChnSim2Trad(text, 6, out, 6);
    poil_dict_ConvChnTrad2Sim(text, 6, text, 6);
    for (int32_t language : {0, 1, 2, 0}) poil_dict_SetLanguage(language);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const bool chinese = (data[0] & 1) == 0;
    const uint8_t *file = data + 1;
    const auto length = static_cast<int64_t>(size - 1);
    walkAndFill(chinese, file, length);

    const std::string path =
        root() + (chinese ? POILDICT_CHN_FOLDER POILDICT_CHN_FILE_NAME : POILDICT_ENG_FOLDER POILDICT_ENG_FILE_NAME);
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    if (length > 0) std::fwrite(file, 1, static_cast<size_t>(length), out);
    std::fclose(out);
    tagPOILINITPARAM param{};
    for (size_t i = 0; i < root().size() && i + 1 < POIL_PATH_UNITS; ++i) param.szRootPath[i] = root()[i];
    param.lLanguage = (data[0] & 2) != 0 ? POIL_LANG_TRADITIONAL : (chinese ? POIL_LANG_SIMPLIFIED : POIL_LANG_ENGLISH);
    if (poil_dict_Init(&param) == 1) lookups();
    poil_dict_UnInit();
    std::remove(path.c_str());
    return 0;
}
