/*
 * Safety hints (MAPSAFE_*, mapsafe.h): the on-map icons of the safety
 * module's hint slots and the one large hint of the hint panel. Every
 * drawer fills a fresh attribute record aimed at the view's frame buffer;
 * the only state kept between calls is the blink flag, rewritten at each
 * draw.
 *
 * Reads the per-view data (g_pstViewData), the safety state and queries of
 * user data, the position record's or the demo's blink flag and the map
 * scene through the kernel facade. Called by the painter under the map lock.
 */
#include "Engine/map/view/mapsafe.h"

#include <cstdio>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/gud_services.h"
#include "Engine/location/loc_services.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/userdata/udata_services.h"

int32_t g_bBlinkSafe = 0;

using namespace navi::mapview;

namespace {

// MEK_GRA_ConvertCoord: map point to screen point.
constexpr int32_t kToScreen = 1;
// Stretch request of the panel pictures (graphics layer's stretch cache).
constexpr uint32_t kStretchMode = 1024;
// Speed camera with a limit (slots 0 and 1).
constexpr int32_t kTypeSpeedCamera = 4;
// Speed-limit hints whose frame is drawn over the digits in the panel.
constexpr int32_t kFramedFirst = 200;
constexpr int32_t kFramedLast = 227;
constexpr int32_t kDigitCount = 10;
// Numbers the strips can print: speeds and distances below these.
constexpr int32_t kSpeedLimitTop = 1000;
constexpr int32_t kDistanceTop = 1000;
constexpr int32_t kPanelSpeedDigitsSmall = 2;
constexpr int32_t kSlotDanger = 4;

int32_t safe_ViewType() { return g_pstViewData != nullptr ? g_pstViewData->eCurViewType : -1; }

tagGBITMAP *safe_Picture(int32_t id) { return id == 0 ? nullptr : Picture(id); }

bool safe_Empty(const tagGRECT &r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The hint panel of the current orientation.
tagGRECT safe_PanelRect()
{
    return g_stSAFParam.astHintRect[Param(G_SYS_ORIENTATION) == 0 ? 0 : 1];
}

int32_t safe_Language() { return Param(G_SYS_LANGUAGE); }

void safe_RefreshBlink()
{
    if (MEK_DEMO_IsSimulating() == 1) {
        g_bBlinkSafe = g_pstDemo != nullptr ? g_pstDemo->bSafeBlink : 0;
    } else {
        g_bBlinkSafe = LOC_GetSafeBlink();
    }
}

int32_t safe_HintPicture(int32_t slot, int32_t place)
{
    const tagGSAFHINT &h = g_stSAFParam.astHint[slot];
    return SAF_GetBitmapID(slot, safe_Language(), place, h.sType, g_bBlinkSafe, h.sValue);
}

// A picture drawn unscaled with its top-left corner at (x, y).
int32_t safe_DrawAt(tagGBITMAP *picture, int32_t x, int32_t y)
{
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + picture->nWidth),
                           static_cast<float>(y + picture->nHeight)};
    return GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
}

int32_t safe_DrawCentred(tagGBITMAP *picture, int32_t x, int32_t y)
{
    return safe_DrawAt(picture, x - picture->nWidth / 2, y - picture->nHeight / 2);
}

// Part of a strip (source rectangle, right and bottom exclusive) at (x, y).
void safe_DrawGlyph(tagGBITMAP *strip, const tagGRECT &src, int32_t x, int32_t y)
{
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + src.right - src.left),
                           static_cast<float>(y + src.bottom - src.top)};
    GGI_DrawBitmap(&attr, strip, &dst, &src, 1);
}

bool safe_Framed(int32_t type) { return type >= kFramedFirst && type <= kFramedLast; }

bool safe_ScreenPoint(void *mapObj, const tagGCOORD &at, int32_t *sx, int32_t *sy)
{
    int32_t x = at.x;
    int32_t y = at.y;
    float fx = 0.0f;
    float fy = 0.0f;
    if (mapObj == nullptr || MEK_GRA_ConvertCoord(mapObj, kToScreen, &x, &y, &fx, &fy) != 0) {
        return false;
    }
    *sx = static_cast<int32_t>(fx);
    *sy = static_cast<int32_t>(fy);
    return true;
}

}  // namespace

int32_t MAPSAFE_DrawSafeDrive(void *mapObj)
{
    if (g_stUSAParam.lActiveCount <= 0 && g_stSAFParam.lActiveCount <= 0) {
        return GMAPSAFE_NOTHING;
    }
    if (Param(G_SAFE_ON) == 0 ||
        (safe_ViewType() == GMAPVIEW_TYPE_JOURNEY_DEMO && g_stSAFParam.lActiveCount <= 0)) {
        return GMAPSAFE_OFF;
    }
    if (MAPPARAM_GetMapViewMoveStatus(mapObj) != 1) {
        MAPSAFE_DrawPositionInfo(mapObj);
        MAPSAFE_DrawHintInfo(mapObj);
    }
    return 0;
}

int32_t MAPSAFE_DrawPositionInfo(void *mapObj)
{
    if (mapObj == nullptr) {
        return 1;
    }
    safe_RefreshBlink();
    for (int32_t slot = GSAF_HINT_SLOTS - 1; slot >= 0; --slot) {
        const tagGSAFHINT &h = g_stSAFParam.astHint[slot];
        if (h.sType == 0) {
            continue;
        }
        const tagGCOORD at = {h.lX, h.lY};
        if (slot == kSlotDanger) {
            MAPSAFE_DrawPositionIcon(mapObj, safe_HintPicture(slot, GMAPSAFE_PLACE_MAP), &at);
        } else if (slot <= 1) {
            const int32_t id = safe_HintPicture(slot, GMAPSAFE_PLACE_MAP);
            if (h.sType == kTypeSpeedCamera) {
                MAPSAFE_DrawSpeedLimitIcon(mapObj, 1, id, h.sValue, &at, h.sType);
            } else {
                MAPSAFE_DrawPositionIcon(mapObj, id, &at);
            }
        }
        // Speed-limit slots 2 and 3 show in the panel only.
    }
    return 0;
}

int32_t MAPSAFE_DrawPositionIcon(void *mapObj, int32_t pictureId, const tagGCOORD *position)
{
    if (position == nullptr) {
        return -1;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!safe_ScreenPoint(mapObj, *position, &x, &y)) {
        return -1;
    }
    tagGBITMAP *picture = safe_Picture(pictureId);
    if (picture == nullptr) {
        return -1;
    }
    safe_DrawCentred(picture, x, y);
    return 0;
}

int32_t MAPSAFE_DrawHintInfo(void *mapObj)
{
    if (mapObj == nullptr) {
        return 1;
    }
    int32_t slot = 0;
    while (slot < GSAF_HINT_SLOTS && g_stSAFParam.astHint[slot].sType == 0) {
        ++slot;
    }
    if (slot == GSAF_HINT_SLOTS) {
        return GMAPSAFE_NOTHING;
    }
    safe_RefreshBlink();
    const tagGSAFHINT &h = g_stSAFParam.astHint[slot];
    if (slot <= 1) {
        MAPSAFE_DrawHintIcon(safe_HintPicture(slot, GMAPSAFE_PLACE_PANEL));
        MAPSAFE_DrawHintDistance(h.lDistance);
    } else if (slot <= 3) {
        MAPSAFE_DrawSpeedLimitIcon(mapObj, slot, safe_HintPicture(slot, GMAPSAFE_PLACE_PANEL), h.sValue, nullptr,
                                   h.sType);
    } else if (SAF_IsHighRisk(h.sType) == 1) {
        MAPSAFE_DrawHintIcon(safe_HintPicture(slot, GMAPSAFE_PLACE_PANEL));
    }
    return 0;
}

int32_t MAPSAFE_DrawHintIcon(int32_t pictureId)
{
    const tagGRECT r = safe_PanelRect();
    if (safe_Empty(r)) {
        return GMAPSAFE_NO_PANEL;
    }
    const int32_t w = r.right - r.left + 1;
    const int32_t h = r.bottom - r.top + 1;
    tagGBITMAP *picture = safe_Picture(pictureId);
    if (picture == nullptr || w <= 0 || h <= 0) {
        return -1;
    }
    tagGPICATTR request;
    std::memset(&request, 0, sizeof(request));
    request.unFlags = kStretchMode;
    request.nDstWidth = w;
    request.nDstHeight = h;
    request.nUserKey = g_pstViewData != nullptr ? g_pstViewData->stFrame.lPaletteMode : 0;
    tagGBITMAP *stretched = GGI_StretchBitmap(picture, &request);
    if (stretched == nullptr) {
        return -1;
    }
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.left + w),
                           static_cast<float>(r.top + h)};
    GGI_DrawBitmap(&attr, stretched, &dst, nullptr, 1);
    return 0;
}

int32_t MAPSAFE_DrawHintDistance(int32_t metres)
{
    if (metres < 1 || metres >= kDistanceTop) {
        return -1;
    }
    tagGBITMAP *strip = safe_Picture(static_cast<int32_t>(GMAPSAFE_PIC_DISTANCE));
    if (strip == nullptr || strip->pstRect == nullptr || strip->nRectCount <= GMAPSAFE_LAYOUT_GLYPH_SIZE) {
        return -1;
    }
    const tagGRECT r = strip->pstRect[Param(G_SYS_ORIENTATION) == 0 ? 0 : 1];
    const int32_t w = strip->pstRect[GMAPSAFE_LAYOUT_GLYPH_SIZE].left;
    const int32_t h = strip->pstRect[GMAPSAFE_LAYOUT_GLYPH_SIZE].top;
    if (safe_Empty(r) || w <= 0 || h <= 0) {
        return -1;
    }
    char text[16];
    const int32_t digits = std::snprintf(text, sizeof(text), "%d", metres);
    const int32_t x0 = r.left + (r.right - r.left) / 2 - (w * digits) / 2;
    for (int32_t k = 0; k <= digits; ++k) {
        const int32_t glyph = k < digits ? text[k] - '0' : GMAPSAFE_DISTANCE_UNIT_GLYPH;
        const tagGRECT src = {glyph * w, 0, glyph * w + w, h};
        safe_DrawGlyph(strip, src, x0 + k * w, r.top);
    }
    return 0;
}

int32_t MAPSAFE_DrawSpeedLimitIcon(void *mapObj, int32_t slot, int32_t pictureId, int32_t speed,
                                   const tagGCOORD *position, int32_t hintType)
{
    const int32_t view = safe_ViewType();
    if ((view != GMAPVIEW_TYPE_MAIN && view != GMAPVIEW_TYPE_JOURNEY_DEMO) || speed <= 0 ||
        speed >= kSpeedLimitTop) {
        return -1;
    }
    char text[8];
    const int32_t digits = std::snprintf(text, sizeof(text), "%d", speed);
    int32_t ax = 0;
    int32_t ay = 0;
    uint32_t stripId = GMAPSAFE_PIC_MAP_SPEED;
    if (position != nullptr) {
        if (!safe_ScreenPoint(mapObj, *position, &ax, &ay)) {
            return -1;
        }
    } else {
        const tagGRECT r = safe_PanelRect();
        if (safe_Empty(r)) {
            return GMAPSAFE_NO_PANEL;
        }
        ax = (r.left + r.right) / 2;
        ay = (r.top + r.bottom) / 2;
        stripId = digits <= kPanelSpeedDigitsSmall ? GMAPSAFE_PIC_PANEL_SPEED2 : GMAPSAFE_PIC_PANEL_SPEED3;
    }
    tagGBITMAP *background = safe_Picture(pictureId);
    tagGBITMAP *strip = safe_Picture(static_cast<int32_t>(stripId));
    if (background == nullptr || strip == nullptr || strip->pstRect == nullptr || strip->nRectCount < kDigitCount) {
        return GMAPSAFE_NOTHING;
    }
    const bool framed = safe_Framed(hintType);
    if (!framed) {
        safe_DrawCentred(background, ax, ay);
    }
    int32_t total = 0;
    for (int32_t k = 0; k < digits; ++k) {
        const tagGRECT &src = strip->pstRect[text[k] - '0'];
        total += src.right - src.left;
    }
    int32_t x = ax - total / 2;
    for (int32_t k = 0; k < digits; ++k) {
        const tagGRECT &src = strip->pstRect[text[k] - '0'];
        safe_DrawGlyph(strip, src, x, ay - (src.bottom - src.top) / 2);
        x += src.right - src.left;
    }
    if (position == nullptr && (slot == 2 || slot == 3) && framed) {
        safe_DrawCentred(background, ax, ay);
    }
    return 0;
}
