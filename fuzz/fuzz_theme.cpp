// Fuzzes the theme reader: a theme file image loaded as one of its sets (its
// last byte picks theme, mode and level), then every key read at one level. Seeds
// in fuzz/corpus/theme: files written by tools/theme (theme-write
// --fuzz-seeds).
#include <cstddef>
#include <cstdint>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/theme_format.h"

// The graphics calls of the map view's public state that the reader's
// run-time edits reach: answered here.
int32_t GGI_BeginPaint(int32_t, const tagGRGBA *) { return 0; }
int32_t GGI_EndPaint(int32_t) { return 0; }
int32_t GGI_SetViewPort(const tagGRECT *) { return 0; }
void *GGI_SetMapObjectAttr(const tagGMAPOBJATTR *) { return nullptr; }
int32_t GGI_GetPixel(tagGBITMAP *, const tagGRECT *) { return 0; }
int32_t GGI_SetFontInfo(const uint8_t *, int32_t) { return 0; }
int32_t GGI_GetTextPixelSize(tagGGIATTR *, const uint16_t *, int32_t) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool created = MAPPALETTE_Create() == 1;
    static tagGMAPVIEWDATA view;
    if (!created || size < 1) {
        return 0;
    }
    g_pstViewData = &view;
    const int32_t pick = data[size - 1];
    view.lScaleLevel = pick % navi::theme::kLevels;
    view.stFrame.bGray = pick & 0x80 ? 1 : 0;
    THEME_LoadImage(data, size, pick & 1, (pick >> 1) & 3);
    uint32_t sum = 0;
    for (int32_t key = -1; key <= navi::theme::kKeyCount; ++key) {
        tagGRGBA c;
        sum += static_cast<uint32_t>(THEME_GetRGBA(key, key % navi::theme::kColoursPerLevel, &c));
        sum += static_cast<uint32_t>(THEME_GetLineWidth(key, key & 3));
    }
    int32_t colour = static_cast<int32_t>(sum);
    THEME_SetRGBA(pick % 12, pick, &colour, pick & 0x40 ? 1 : 0);
    return 0;
}
