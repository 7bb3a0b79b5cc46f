// The sound configuration reader over any bytes: a file is either read
// whole or refused (an empty configuration), never read past its end; the
// look-ups over whatever was loaded stay inside their tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0xFFFFFFFFu) return 0;
    // An exactly sized copy: a read past the input's end is caught.
    std::vector<uint8_t> input(data, data + size);
    RouteSouEx_ParseSoundCfig(input.data(), static_cast<uint32_t>(input.size()), 0);
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr) return 0;
    static const uint8_t kTypes[] = {1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 18};
    tagVMSOUSTEP *steps = nullptr;
    volatile uint32_t sink = 0;
    for (uint8_t type : kTypes)
        for (uint8_t value = 0; value <= 32; ++value) {
            const int32_t n = RouteSouEx_FindRoadSouProp(value, value, value, 1, type, value % 13, &steps);
            for (int32_t i = 0; i < n; ++i) sink = sink + steps[i].usDistance + steps[i].ucExtraCount;
        }
    for (uint16_t i = 0; i < cfg->usCodeMapCount; ++i) sink = sink + RouteSouEx_GetActionSouID(cfg->pstCodeMap[i].unCode);
    for (uint32_t code : {21u, 22u, 86u, 90u, 99u, 305u, 306u, 23u}) sink = sink + RouteSouEx_GetActionSouID(code);
    for (int32_t a = -1; a <= cfg->usActionCount; ++a) {
        sink = sink + static_cast<uint32_t>(RouteSouEx_GetActionSouType(a)) + RouteSouEx_GetTurnImgID(a);
        if (a >= 0 && a < cfg->usActionCount)
            for (const GCHAR *w : cfg->pstActions[a].apszWord)
                for (int32_t k = 0; w != nullptr && w[k] != 0; ++k) sink = sink + w[k];
    }
    for (uint16_t p = 0; p < cfg->usPhraseCount; ++p)
        for (const GCHAR *t : cfg->pstPhrases[p].apszText)
            for (int32_t k = 0; t != nullptr && t[k] != 0; ++k) sink = sink + t[k];
    for (uint8_t c = 0; c <= 25; ++c) sink = sink + static_cast<uint32_t>(RouteSouEx_GetRepDisIdx(c, 1000 * c));
    RouteSouEx_FreeSoundCfig();
    (void)sink;
    return 0;
}
