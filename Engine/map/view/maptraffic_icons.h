/*
 * What the incident (MAPTIR_*) and board (MAPTFB_*) icon layers share: the
 * screen rectangle of an icon on its map point, and the tap test over the
 * icons a frame drew. Internal to the map view.
 */
#ifndef NAVI_ENGINE_MAP_VIEW_MAPTRAFFIC_ICONS_H
#define NAVI_ENGINE_MAP_VIEW_MAPTRAFFIC_ICONS_H

#include <cstdint>

#include "Engine/frame/kernel/mek.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"

namespace navi::mapview {

// An icon's rectangle centred on the screen point of map point (x, y): the
// size of the picture's first layout entry when it has one, else the
// picture's own. false when the point is off the screen (or not above 0) or,
// in a pitched view, when the icon's top edge does not lie below the horizon.
inline bool IconRectAt(void *mapObj, int32_t x, int32_t y, const tagGBITMAP &pic, bool pitched, int32_t horizonRow,
                       tagGFRECT *dst)
{
    float sx = -1.0f;
    float sy = -1.0f;
    if (MEK_GRA_ConvertCoord(mapObj, 1, &x, &y, &sx, &sy) != 0 || !(sx > 0.0f && sy > 0.0f)) {
        return false;
    }
    float w = static_cast<float>(pic.nWidth);
    float h = static_cast<float>(pic.nHeight);
    if (pic.pstRect != nullptr && pic.nRectCount > 0) {
        const tagGRECT &r = pic.pstRect[0];
        if (r.right > r.left && r.bottom > r.top) {
            w = static_cast<float>(r.right - r.left);
            h = static_cast<float>(r.bottom - r.top);
        }
    }
    *dst = {sx - w / 2.0f, sy - h / 2.0f, sx + w / 2.0f, sy + h / 2.0f};
    return !(pitched && !(dst->top > static_cast<float>(horizonRow)));
}

// The items of the drawn icons (records with stRect and stItem) whose
// rectangle, grown by the ruler's margin, holds (x, y): 0 with *count set;
// -1 for none, at levels up to hitAboveLevel or before any drawing.
template <typename Drawn, typename Item>
int32_t IconsAt(int32_t x, int32_t y, const Drawn *drawn, int32_t drawnCount, int32_t maxDrawn,
                int32_t hitAboveLevel, Item *out, int32_t *count)
{
    if (g_pstViewData == nullptr || g_pstViewData->lScaleLevel <= hitAboveLevel || drawnCount <= 0) {
        return -1;
    }
    const float r = g_pstPub != nullptr ? g_pstPub->stState.fMapRateRuler : 0.0f;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    int32_t n = 0;
    for (int32_t i = 0; i < drawnCount && i < maxDrawn; ++i) {
        const tagGFRECT &rc = drawn[i].stRect;
        if (fx >= rc.left - r && fx <= rc.right + r && fy >= rc.top - r && fy <= rc.bottom + r) {
            out[n++] = drawn[i].stItem;
        }
    }
    if (n == 0) {
        return -1;
    }
    *count = n;
    return 0;
}

}  // namespace navi::mapview

#endif
