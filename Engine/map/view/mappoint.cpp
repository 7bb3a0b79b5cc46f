/*
 * Point layer of the map view (MAPPOINT_*, mappoint.h): draws the frame's
 * point objects that the map scene placed - icons (one bitmap call per
 * subgroup of the collect record, sized by the perspective rate), freeway
 * shields, POI and area names (with the area frame) - and the road names,
 * in screen space or, under OpenGL with map style 1, on the map plane. It
 * also answers the tap that asks which POIs lie under a screen point.
 *
 * The layer places and thins nothing: the scene decided which objects
 * survive and where; the collect record (per-view data) gives the order.
 * Called by the painter for every view type, by the per-view data (which
 * road names it projects) and by the tap selection; drawing thread, under
 * the business layer's map lock.
 */
#include "Engine/map/view/mappoint.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Engine/data/imgl.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

tagGMAPPOINTSTATE s_stPoint;

// The junction zoom view's slot of the per-view map objects.
constexpr int32_t kZoomSlot = 12;
// Scale levels of the area-name rules and the 3D texts.
constexpr int32_t kAdareaNoIconFirst = 3;
constexpr int32_t kAdareaNoIconLast = 9;
constexpr int32_t kAdareaFrameFirst = 5;
constexpr int32_t kAdareaFrameLast = 9;
constexpr int32_t k3DTextAbove = 2;
constexpr int32_t kTriangleAbove = 6;
// Stretch mode of the area frame's picture.
constexpr uint32_t kStretchMode = 1024;
// Picture formats of the icon decode: by kind code, by icon id.
constexpr uint32_t kFormatByKind = 2;
constexpr uint32_t kFormatByIcon = 1;
// Text lines of an item hold at most this many units (8-bit line lengths).
constexpr int32_t kLineUnits = 127;

bool pt_Ready() { return g_pstViewData != nullptr; }
int32_t pt_Level() { return g_pstViewData->lScaleLevel; }

void *pt_MapObj(void *mapObj) { return mapObj != nullptr ? mapObj : g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN]; }

// The target of a map object: the junction zoom view's buffer for its own
// object, else the main frame buffer.
tagGBITMAP *pt_Target(void *mapObj)
{
    if (mapObj != nullptr && mapObj == g_pstViewData->apMapObj[kZoomSlot] && ViewFrame().pstZoomBuffer != nullptr) {
        return ViewFrame().pstZoomBuffer;
    }
    return g_pstViewData->pstFrameBuffer;
}

// The collect lists of the frame (the per-view data keeps the record as
// eight pointers).
static_assert(sizeof(tagGCOLLECTSORT) == sizeof(static_cast<tagGMAPVIEWFRAME *>(nullptr)->apCollect));
const tagGCOLLECTION *pt_Collect(size_t member)
{
    return static_cast<const tagGCOLLECTION *>(ViewFrame().apCollect[member / sizeof(void *)]);
}
const tagGCOLLECTION *pt_PointList() { return pt_Collect(offsetof(tagGCOLLECTSORT, pstPoints)); }
const tagGCOLLECTION *pt_RoadNameList() { return pt_Collect(offsetof(tagGCOLLECTSORT, pstRoadNames)); }

// Screen anchors are floats kept in the point's x and y words.
float pt_X(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.x, sizeof(v));
    return v;
}
float pt_Y(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.y, sizeof(v));
    return v;
}

bool pt_HasText(const tagGPOINTOBJ &o) { return o.nTextLen > 0 && o.pText != nullptr && o.pText[0] != 0; }
bool pt_Freeway(int32_t cls) { return cls >= GMAPPOINT_CLASS_FREEWAY_FIRST && cls <= GMAPPOINT_CLASS_FREEWAY_LAST; }
bool pt_Virtual(int32_t cls) { return cls >= 50 && cls <= 52; }

float pt_Rate(void *mapObj, float row) { return MAPPUB_GetRate(mapObj, &ViewFrame().stObjInfo, row); }

// The byte of a text row that serves the font size setting.
int32_t pt_FontByte()
{
    switch (g_pstViewData->stFrame.lFontSize) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}

void pt_Colours(int32_t key, tagGRGBA *text, tagGRGBA *halo, int32_t *size)
{
    tagGRGBA t{};
    tagGRGBA h{};
    MAPPALETTE_GetRGBA(key, 0, &t);
    MAPPALETTE_GetRGBA(key, 1, &h);
    t.a = 255;
    h.a = 255;
    if (text != nullptr) {
        *text = t;
    }
    if (halo != nullptr) {
        *halo = h;
    }
    if (size != nullptr) {
        *size = MAPPALETTE_GetLineWidth(key, pt_FontByte());
    }
}

// The mesh key of a point as a kernel id (object id in the last word).
tagGVAEOBJECTID pt_Key(const tagGPOINTOBJ &o)
{
    tagGVAEOBJECTID id{};
    std::memcpy(&id, o.aucPoiKey, sizeof(o.aucPoiKey));
    id.unObjectID = static_cast<uint32_t>(o.nItemIndex);
    return id;
}

// The picture request of an icon: by kind code (image kind 0) or by icon id.
tagGMAPIMAGEREQUEST pt_IconRequest(const tagGPOINTOBJ &o, bool rectangle)
{
    tagGMAPIMAGEREQUEST r{};
    const tagGVAEOBJECTID key = pt_Key(o);
    const uint32_t region = key.u16AdareaID != 0 ? key.u16AdareaID : static_cast<uint32_t>(GMAP_ICON_REGION);
    r.unClass = region << 16;
    r.stObjectID.unMeshID = static_cast<uint32_t>(ViewFrame().lPaletteMode == 1 ? 1 : 0);
    r.stObjectID.unObjectID = 1;   // the day picture when the night one is missing
    if (o.u8LabelKind == GMAPPOINT_IMAGE_BY_KIND) {
        r.eType = GMAP_ICON_POI;
        // The scene keeps an icon's placement under its icon id.
        r.unPicture = static_cast<uint32_t>(rectangle ? o.nIconId : o.nType);
    } else {
        r.eType = 0;
        r.unPicture = static_cast<uint32_t>(o.nIconId);
    }
    return r;
}

// Height of the selected image-pixel set of a kind (0 marks, 1 logos).
int32_t pt_PixSetHeight(int32_t kind)
{
    if (g_pstPub == nullptr) {
        return 0;
    }
    void *list = nullptr;
    int32_t count = 0;
    if (MAPPUB_GetImagePixs(kind, &list, &count) != 0 || list == nullptr || count <= 0) {
        return 0;
    }
    const int32_t selected = kind == 0 ? g_pstPub->stState.lMarkPixSet : g_pstPub->stState.lLogoPixSet;
    const int32_t index = selected >= 0 && selected < count ? selected : 0;
    return IMGL_RECT_HIGH(static_cast<const uint32_t *>(list)[index]);
}

int32_t pt_IconHeight(const tagGPOINTOBJ &o)
{
    if (o.u8LabelKind != GMAPPOINT_IMAGE_BY_KIND && o.u8LabelKind != GMAPPOINT_IMAGE_BY_ICON) {
        return 0;
    }
    tagGMAPIMAGEREQUEST r = pt_IconRequest(o, true);
    int32_t rect[2] = {0, 0};
    int32_t height = 0;
    if (MEK_RES_GetImageRect(&r, rect) == 0) {
        height = IMGL_RECT_HIGH(static_cast<uint32_t>(rect[1]));
    }
    if (o.u8LabelKind == GMAPPOINT_IMAGE_BY_ICON) {
        height = std::max(height, pt_PixSetHeight(0) / 2);
    }
    return height;
}

// Lines of a text by its breaks; a break outside the text (or not after the
// one before) is ignored.
int32_t pt_Lines(const tagGPOINTOBJ &o, int32_t lengths[3])
{
    const int32_t n = o.nTextLen;
    const int32_t b1 = (o.s16LineBreaks >> 8) & 0xFF;
    const int32_t b2 = o.s16LineBreaks & 0xFF;
    if (b1 <= 0 || b1 >= n) {
        lengths[0] = n;
        return 1;
    }
    if (b2 <= b1 || b2 >= n) {
        lengths[0] = b1;
        lengths[1] = n - b1;
        return 2;
    }
    lengths[0] = b1;
    lengths[1] = b2 - b1;
    lengths[2] = n - b2;
    return 3;
}

// One text item: the lines from text, centred on (x, y).
int32_t pt_DrawItem(tagGGIATTR *style, const GCHAR *text, const int32_t *lengths, int32_t lines, float x, float y)
{
    tagGGITEXTITEM item{};
    item.pText = text;
    item.nLineCount = lines;
    for (int32_t l = 0; l < lines; ++l) {
        item.acLineLen[l] = static_cast<int8_t>(std::clamp(lengths[l], 0, kLineUnits));
    }
    item.fX = x;
    item.fY = y;
    item.nAnchorMode = 1;
    return GGI_DrawText(style, &item);
}

int32_t pt_TextWidth(tagGGIATTR *style, const GCHAR *text, int32_t n)
{
    return GGI_GetTextPixelSize(style, text, n) & 0xFFFF;
}

template <typename F>
void pt_ForEachSubgroup(const tagGCOLLECTION *list, F &&visit)
{
    if (list == nullptr || list->pstPri == nullptr) {
        return;
    }
    for (int32_t g = 0; g < list->nPriCount; ++g) {
        const tagGCOLLECTPRI &pri = list->pstPri[g];
        for (int32_t s = 0; pri.pstSec != nullptr && s < pri.nSecCount; ++s) {
            const tagGCOLLECTSEC &sec = pri.pstSec[s];
            if (sec.nCount > 0 && sec.pusIndex != nullptr) {
                visit(sec);
            }
        }
    }
}

}  // namespace

tagGMAPPOINTSTATE *g_pstPoint = nullptr;

/* ---- Life cycle and style --------------------------------------------------------------- */

int32_t MAPPOINT_Create(void)
{
    g_pstPoint = &s_stPoint;
    std::memset(&s_stPoint, 0, sizeof(s_stPoint));
    return 1;
}

void MAPPOINT_Destroy(void) {}

void MAPPOINT_SetMapStyle(int32_t style)
{
    if (g_pstPoint != nullptr) {
        g_pstPoint->lMapStyle = style;
    }
}

/* ---- Colours and text styles ------------------------------------------------------------- */

int32_t MAPPOINT_GetPOINameInfo(const tagGPOINTOBJ *object, tagGRGBA *text, tagGRGBA *halo, int32_t *fontSize)
{
    const int32_t cls = object != nullptr ? object->u8LabelType : 0;
    int32_t key = GMAPPOINT_KEY_POI_OTHER;
    if (cls >= 1 && cls <= 20) {
        key = cls + 86;
    } else if (cls >= 41 && cls <= 52) {
        key = cls + 66;
    }
    pt_Colours(key, text, halo, fontSize);
    return 0;
}

int32_t MAPPOINT_GetRoadNameInfo(const tagGPOINTOBJ *object, tagGRGBA *text, tagGRGBA *halo, int32_t *fontSize)
{
    const int32_t cls = object != nullptr ? object->u8LabelType : 0;
    int32_t key = GMAPPOINT_KEY_ROAD_OTHER;
    if (cls >= 101 && cls <= 112) {
        key = cls + 30;
    } else if (cls >= 128 && cls <= 140) {
        key = GMAPPOINT_KEY_ROAD_EXTRA;
    } else if (pt_Virtual(cls)) {
        key = cls + 66;
    }
    pt_Colours(key, text, halo, fontSize);
    return 0;
}

void MAPPOINT_GetCanvas(tagGGIATTR *style, const tagGRGBA *halo, const tagGRGBA *text, int32_t world)
{
    if (style == nullptr) {
        return;
    }
    std::memset(style, 0, sizeof(*style));
    tagGBITMAP *target = pt_Ready() ? g_pstViewData->pstFrameBuffer : nullptr;
    style->pstTarget = target;
    if (target != nullptr) {
        style->stClipRect = {0, 0, target->nWidth - 1, target->nHeight - 1};
    }
    style->eDrawMode = world != 0 ? GGI_DRAW_3D : GGI_DRAW_SCREEN;
    tagGGITEXTATTR &t = style->stText;
    if (text != nullptr) {
        t.stTextColour = *text;
    }
    if (halo != nullptr) {
        t.stHaloColour = *halo;
    }
    t.stTextColour.a = 255;
    t.stHaloColour.a = 255;
    t.nAlign = GMAPPOINT_TEXT_FORMAT;
    const bool outline = g_pstPoint != nullptr && g_pstPoint->lFontKind == 1;
    t.nStyle = outline ? 1 : 0;
    t.nHaloWidth = outline ? MAPPALETTE_GetLineWidth(GMAPPOINT_KEY_HALO_WIDTH, 0) : 0;
    t.fGLScale = 1.0f;
}

/* ---- Marks and freeway labels ------------------------------------------------------------ */

int32_t MAPPOINT_DrawMark(void *mapObj, const tagGPOINTOBJ *object, int32_t count, tagGFRECT *rects)
{
    if (!pt_Ready() || object == nullptr || rects == nullptr || count <= 0) {
        return -1;
    }
    void *obj = pt_MapObj(mapObj);
    tagGPICATTR request{};
    request.unFlags = object->u8LabelKind == GMAPPOINT_IMAGE_BY_KIND ? kFormatByKind : kFormatByIcon;
    tagGBITMAP *icon = GGI_LoadBuffer(nullptr, 0, object->nIconId, &request);
    if (icon == nullptr && object->u8LabelType != GMAPPOINT_CLASS_NO_ICON) {
        tagGMAPIMAGEREQUEST r = pt_IconRequest(*object, false);
        tagGMAPIMAGE image{};
        if (MEK_RES_GetImage(&r, &image) == 0 && image.pData != nullptr && image.nSize > 0) {
            icon = GGI_LoadBuffer(static_cast<const uint8_t *>(image.pData), image.nSize, object->nIconId, &request);
        }
    }
    if (icon == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float x = rects[i].left;
        const float y = rects[i].top;
        const float r = pt_Rate(obj, y);
        const float w = r * static_cast<float>(icon->nWidth);
        const float h = r * static_cast<float>(icon->nHeight);
        rects[i] = {x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    }
    tagGGIATTR attr{};
    attr.pstTarget = pt_Target(mapObj);
    GGI_DrawBitmap(&attr, icon, rects, nullptr, count);
    return 0;
}

int32_t MAPPOINT_DrawFreeWayLabel(void *mapObj, const tagGPOINTOBJ *object)
{
    if (!pt_Ready() || object == nullptr) {
        return -1;
    }
    const float x = pt_X(*object);
    const float y = pt_Y(*object);
    if (!(x >= 0) || !(y >= 0) || object->nTextLen < 2 || object->pText == nullptr) {
        return -1;
    }
    int32_t colourKey = 0;
    int32_t shield = 0;
    switch (object->nType) {
    case 90:
    case 91: colourKey = 123; shield = GMAPPOINT_PIC_SHIELD_9091; break;
    case 92: colourKey = 124; shield = GMAPPOINT_PIC_SHIELD_92; break;
    case 94: colourKey = 126; shield = GMAPPOINT_PIC_SHIELD_94; break;
    case 95: colourKey = 127; shield = GMAPPOINT_PIC_SHIELD_95; break;
    case 96: colourKey = 128; shield = GMAPPOINT_PIC_SHIELD_96; break;
    case 98: colourKey = 130; shield = GMAPPOINT_PIC_SHIELD_98; break;
    default: return -1;
    }
    const int32_t variant = std::min(object->nTextLen - 2, GMAPPOINT_SHIELD_VARIANTS - 1);
    tagGBITMAP *target = pt_Target(mapObj);
    const tagGPICKEY key = {shield + variant, 0};
    if (tagGBITMAP *picture = GGI_GetBitmap(&key)) {
        tagGGIATTR attr{};
        attr.pstTarget = target;
        const float left = x - static_cast<float>(picture->nWidth / 2);
        const float top = y - static_cast<float>(picture->nHeight / 2);
        const tagGFRECT dst = {left, top, left + static_cast<float>(picture->nWidth),
                               top + static_cast<float>(picture->nHeight)};
        GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
    }
    tagGRGBA text{};
    MAPPALETTE_GetRGBA(colourKey, 0, &text);
    text.a = 255;
    tagGGIATTR style{};
    MAPPOINT_GetCanvas(&style, &text, &text, 0);
    style.pstTarget = target;
    style.stText.nStyle = 0;
    const int32_t size = MAPPALETTE_GetLineWidth(object->u8LabelType + 32, 0);
    style.stText.nFontWidth = size;
    style.stText.nFontHeight = size;
    const int32_t length[1] = {object->nTextLen};
    // Drawn twice with the same parameters, as the shields have always been.
    pt_DrawItem(&style, object->pText, length, 1, x, y);
    style.stText.nFontWidth = size;
    style.stText.nFontHeight = size;
    pt_DrawItem(&style, object->pText, length, 1, x, y);
    return 0;
}

int32_t MAPPOINT_DrawPoint(void *mapObj, void *points, int32_t count)
{
    if (!pt_Ready() || g_pstPoint == nullptr) {
        return 0;
    }
    const tagGCOLLECTION *list = pt_PointList();
    const auto *objects = static_cast<const tagGPOINTOBJ *>(points);
    if (list == nullptr || list->pstPri == nullptr || objects == nullptr || count <= 0) {
        return 0;
    }
    g_pstPoint->lStyleSub = Param(G_MAP_STYLE_SUB);
    const int32_t capacity = list->nMaxSec;
    auto *rects = capacity > 0 ? static_cast<tagGFRECT *>(Map_SeqMEM_Malloc(
                                     static_cast<int32_t>(sizeof(tagGFRECT)) * capacity, 0))
                               : nullptr;
    if (rects == nullptr) {
        return 0;
    }
    const int32_t level = pt_Level();
    pt_ForEachSubgroup(list, [&](const tagGCOLLECTSEC &sec) {
        if (sec.pusIndex[0] >= count) {
            return;
        }
        const tagGPOINTOBJ &first = objects[sec.pusIndex[0]];
        const int32_t cls = first.u8LabelType;
        if (cls >= 1 && cls <= 60) {
            if (first.nType == GMAPPOINT_KIND_ADAREA && level >= kAdareaNoIconFirst && level <= kAdareaNoIconLast) {
                return;
            }
            // A subgroup larger than the collect record's largest one is drawn in parts.
            int32_t n = 0;
            auto flush = [&] {
                if (n > 0) {
                    if (g_pstViewDraw != nullptr) {
                        g_pstViewDraw->lMarksDrawn += n;
                    }
                    MAPPOINT_DrawMark(mapObj, &first, n, rects);
                    std::memset(rects, 0, sizeof(tagGFRECT) * static_cast<size_t>(capacity));
                    n = 0;
                }
            };
            for (int32_t i = 0; i < sec.nCount; ++i) {
                if (sec.pusIndex[i] >= count) {
                    continue;
                }
                const tagGPOINTOBJ &o = objects[sec.pusIndex[i]];
                rects[n++] = {pt_X(o), pt_Y(o), 0, 0};
                if (n == capacity) {
                    flush();
                }
            }
            flush();
            return;
        }
        for (int32_t i = 0; i < sec.nCount; ++i) {
            if (sec.pusIndex[i] >= count) {
                continue;
            }
            const tagGPOINTOBJ &o = objects[sec.pusIndex[i]];
            if (pt_Freeway(o.u8LabelType)) {
                MAPPOINT_DrawFreeWayLabel(mapObj, &o);
                if (g_pstViewDraw != nullptr) {
                    ++g_pstViewDraw->lMarksDrawn;
                }
            }
        }
    });
    Map_SeqMEM_Rewind(0);
    MAPPOINT_DrawPOINameText(mapObj, objects, count);
    return 0;
}

/* ---- Names ---------------------------------------------------------------------------------- */

int32_t MAPPOINT_DrawPOINameText(void *mapObj, const tagGPOINTOBJ *objects, int32_t count)
{
    if (!pt_Ready() || objects == nullptr || count <= 0) {
        return 0;
    }
    void *obj = pt_MapObj(mapObj);
    pt_ForEachSubgroup(pt_PointList(), [&](const tagGCOLLECTSEC &sec) {
        if (sec.pusIndex[0] >= count) {
            return;
        }
        const tagGPOINTOBJ &first = objects[sec.pusIndex[0]];
        if (pt_Freeway(first.u8LabelType) || first.u8LabelType == GMAPPOINT_CLASS_NO_ICON) {
            return;
        }
        tagGRGBA text{};
        tagGRGBA halo{};
        int32_t size = 0;
        MAPPOINT_GetPOINameInfo(&first, &text, &halo, &size);
        if (size == 0) {
            size = GMAPPOINT_DEFAULT_FONT;
        }
        tagGGIATTR style{};
        MAPPOINT_GetCanvas(&style, &halo, &text, 0);
        style.pstTarget = pt_Target(mapObj);
        for (int32_t i = 0; i < sec.nCount; ++i) {
            if (sec.pusIndex[i] >= count) {
                continue;
            }
            const tagGPOINTOBJ &o = objects[sec.pusIndex[i]];
            if (pt_HasText(o)) {
                MAPPOINT_DrawText_Decare(&o, &style, size, size, pt_Rate(obj, pt_Y(o)));
            }
        }
    });
    return 0;
}

int32_t MAPPOINT_DrawText(void *mapObj, const tagGPOINTOBJ *objects, int32_t count)
{
    return MAPPOINT_DrawPOINameText(mapObj, objects, count);
}

int32_t MAPPOINT_DrawText_Decare(const tagGPOINTOBJ *object, tagGGIATTR *style, int32_t fontWidth,
                                 int32_t fontHeight, float rate)
{
    if (!pt_Ready() || object == nullptr || style == nullptr || object->nTextLen < 0 || object->pText == nullptr) {
        return -1;
    }
    const tagGPOINTOBJ &o = *object;
    const float x = pt_X(o);
    float y = pt_Y(o);
    const int32_t iconHeight = pt_IconHeight(o);
    int32_t lengths[3] = {0, 0, 0};
    const int32_t lines = pt_Lines(o, lengths);
    style->stText.nFontWidth = fontWidth;
    style->stText.nFontHeight = fontHeight;
    style->stText.nAngle = static_cast<uint16_t>(o.s16Angle);
    const int32_t level = pt_Level();
    if (o.nType == GMAPPOINT_KIND_ADAREA && level >= kAdareaFrameFirst && level <= kAdareaFrameLast) {
        tagGADAREAFRAME frame{};
        float top = y + rate * static_cast<float>(iconHeight) / 2;
        const GCHAR *at = o.pText;
        for (int32_t l = 0; l < lines; ++l) {
            const float w = static_cast<float>(pt_TextWidth(style, at, lengths[l]));
            frame.aafLine[l][0] = x - w / 2;
            frame.aafLine[l][1] = top;
            frame.aafLine[l][2] = x + w / 2;
            frame.aafLine[l][3] = top + static_cast<float>(fontHeight);
            top += static_cast<float>(fontHeight);
            at += lengths[l];
        }
        frame.bSecondLine = lines >= 2 ? 1 : 0;
        frame.bThirdLine = lines >= 3 ? 1 : 0;
        frame.fRate = rate;
        frame.lFontWidth = fontWidth;
        frame.lFontHeight = fontHeight;
        MAPPOINT_DrawAdareaFrame(&frame);
    }
    const bool icon = o.u8LabelKind == GMAPPOINT_IMAGE_BY_KIND || o.u8LabelKind == GMAPPOINT_IMAGE_BY_ICON;
    if (icon) {
        const int32_t half = iconHeight / 2;
        if (o.u8Mark == 0) {
            if (half != 0) {
                y += static_cast<float>(half) * rate + static_cast<float>(fontHeight) / 2;
            }
        } else {
            y -= half != 0 ? static_cast<float>(half) * rate + static_cast<float>(fontHeight) / 2 + 2 : 2;
        }
    }
    if (!OpenGL() && Param(G_MAP_ICON_PIXSET) != 0) {
        y -= 1;
    }
    style->stText.fGLScale = rate;
    const bool text3D = level > k3DTextAbove && o.u8LabelKind != GMAPPOINT_IMAGE_NEVER_3D;
    if (text3D) {
        tagGVAEOBJECTID mesh = pt_Key(o);
        if (o.u8LabelKind == GMAPPOINT_IMAGE_WORLD_KEY) {
            style->stText.fGLScale = 1.0f;
        } else {
            tagGVAEOBJECTID world{};
            if (MEK_DAT_GetWorldMeshIDByAreaMeshID(&mesh, &world) == 0) {
                std::memcpy(&mesh, &world, 8);
            }
        }
        uint8_t *k = style->stText.stLabelKey;
        std::memset(k, 0, sizeof(style->stText.stLabelKey));
        std::memcpy(k, &mesh, 8);
        const uint32_t objectId = static_cast<uint32_t>(o.nItemIndex);
        std::memcpy(k + 8, &objectId, 4);
        const auto textWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o.pText));
        std::memcpy(k + 12, &textWord, 4);
        style->stText.nTexMode = 1;
        if (g_pstPoint != nullptr) {
            g_pstPoint->usStyleWord = static_cast<uint16_t>(o.s16Angle);
        }
    }
    const int32_t result = pt_DrawItem(style, o.pText, lengths, lines, x, y);
    style->stText.nTexMode = 0;
    return result;
}

int32_t MAPPOINT_DrawText_World(const tagGPOINTOBJ *object, tagGGIATTR *style, int32_t fontWidth,
                                int32_t fontHeight)
{
    if (object == nullptr || style == nullptr || object->nTextLen <= 0 || object->pText == nullptr) {
        return -1;
    }
    style->stText.nFontWidth = fontWidth;
    style->stText.nFontHeight = fontHeight;
    style->stText.nAngle = static_cast<uint16_t>(object->s16Angle);
    style->stText.fGLScale = 1.0f;
    const int32_t length[1] = {object->nTextLen};
    // Not projected: the anchor is in the map object's drawing coordinates.
    return pt_DrawItem(style, object->pText, length, 1, static_cast<float>(object->stPos.x),
                       static_cast<float>(object->stPos.y));
}

int32_t MAPPOINT_DrawAdareaFrame(const tagGADAREAFRAME *frame)
{
    if (!pt_Ready() || frame == nullptr || !(frame->fRate > 0)) {
        return -1;
    }
    const float r = frame->fRate;
    const int32_t W = frame->lFontWidth;
    const int32_t H = frame->lFontHeight;
    const float c = H % 7 == 0 ? 1.0f : 0.0f;
    const int32_t e = 17 - H / 7;
    // No share of the offset for fonts of 17 x 7 pixels and more (e <= 0).
    const float f = e > 0 ? static_cast<float>(H) * (1.2f / r - 1.2f) / static_cast<float>(e) : 0.0f;
    float g = e > 0 ? c + f : c;
    const GCHAR *font = CFG_GetChnFontPath();
    bool trueType = false;
    for (const GCHAR *p = font; p != nullptr && p[0] != 0 && p[1] != 0 && p[2] != 0; ++p) {
        if ((p[0] == 't' && p[1] == 't' && p[2] == 'f') || (p[0] == 'T' && p[1] == 'T' && p[2] == 'F')) {
            trueType = true;
            break;
        }
    }
    if (!trueType) {
        g = f;
    }
    float left = frame->aafLine[0][0];
    float right = frame->aafLine[0][2];
    float bottom = frame->aafLine[0][3];
    const int32_t last = frame->bThirdLine != 0 ? 2 : frame->bSecondLine != 0 ? 1 : 0;
    for (int32_t l = 1; l <= last; ++l) {
        left = std::min(left, frame->aafLine[l][0]);
        right = std::max(right, frame->aafLine[l][2]);
        bottom = frame->aafLine[l][3];
    }
    const float top = frame->aafLine[0][1];
    const int32_t stretchW = static_cast<int32_t>(right - left) + static_cast<int32_t>(r * static_cast<float>(W) / 2);
    const int32_t stretchH = static_cast<int32_t>(bottom - top) + static_cast<int32_t>(r * static_cast<float>(H) / 2);
    if (stretchW <= 0 || stretchH <= 0) {
        return -1;
    }
    const tagGPICKEY key = {GMAPPOINT_PIC_ADAREA_FRAME, 0};
    tagGBITMAP *picture = GGI_GetBitmap(&key);
    if (picture == nullptr) {
        return -1;
    }
    tagGPICATTR request{};
    request.unFlags = kStretchMode;
    request.nDstWidth = stretchW;
    request.nDstHeight = stretchH;
    tagGBITMAP *stretched = GGI_StretchBitmap(picture, &request);
    if (stretched == nullptr) {
        return -1;
    }
    const float drawnW = r * static_cast<float>(stretchW);
    const float drawnH = r * static_cast<float>(stretchH);
    const float lineH = frame->aafLine[0][3] - frame->aafLine[0][1];
    const float x0 = (left + right) / 2 - drawnW / 2;
    const float y0 = (frame->aafLine[0][1] + frame->aafLine[0][3]) / 2 - r * lineH / 2 - r * static_cast<float>(H) / 4 + g;
    tagGGIATTR attr{};
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    const tagGFRECT dst = {x0, y0, x0 + drawnW, y0 + drawnH};
    return GGI_DrawBitmap(&attr, stretched, &dst, nullptr, 1);
}

int32_t MAPPOINT_DrawTriAngle(const tagGPOINTOBJ *object)
{
    if (!pt_Ready() || object == nullptr) {
        return -1;
    }
    const tagGPICKEY key = {GMAPPOINT_PIC_TRIANGLE, 0};
    tagGBITMAP *picture = GGI_GetBitmap(&key);
    if (picture == nullptr) {
        return -1;
    }
    const float x = pt_X(*object);
    const float y = pt_Y(*object);
    tagGGIATTR attr{};
    attr.pstTarget = g_pstViewData->pstFrameBuffer;
    const tagGFRECT dst = {x, y, x + static_cast<float>(picture->nWidth), y + static_cast<float>(picture->nHeight)};
    return GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
}

/* ---- Road names ------------------------------------------------------------------------------ */

int32_t MAPPOINT_IsRoadNameDecare(const void *name)
{
    const auto *o = static_cast<const tagGPOINTOBJ *>(name);
    if (o == nullptr) {
        return 1;
    }
    const int32_t style = g_pstPoint != nullptr ? g_pstPoint->lMapStyle : 0;
    return OpenGL() && style == 1 && !pt_Virtual(o->u8LabelType) ? 0 : 1;
}

int32_t MAPPOINT_DrawRoadNameText(void *mapObj, void *names, int32_t count)
{
    if (!pt_Ready() || g_pstPoint == nullptr) {
        return 0;
    }
    g_pstPoint->lFontKind = Param(G_MAP_FONT_KIND);
    const tagGCOLLECTION *list = pt_RoadNameList();
    const auto *objects = static_cast<const tagGPOINTOBJ *>(names);
    if (list == nullptr || list->pstPri == nullptr || objects == nullptr || count <= 0) {
        return 0;
    }
    void *obj = pt_MapObj(mapObj);
    const bool extraClasses = Param(G_MAP_EXTRA_CLASSES) != 0;
    const int32_t style = g_pstPoint->lMapStyle;
    const bool pitched = ViewFrame().eFrameViewMode == GMAP_VIEWMODE_3D;
    const int32_t level = pt_Level();
    pt_ForEachSubgroup(list, [&](const tagGCOLLECTSEC &sec) {
        if (sec.pusIndex[0] >= count) {
            return;
        }
        const tagGPOINTOBJ &first = objects[sec.pusIndex[0]];
        const int32_t cls = first.u8LabelType;
        if (cls >= 128 && cls <= 149 && !extraClasses) {
            return;
        }
        tagGRGBA text{};
        tagGRGBA halo{};
        int32_t size = 0;
        MAPPOINT_GetRoadNameInfo(&first, &text, &halo, &size);
        if (size == 0) {
            size = GMAPPOINT_DEFAULT_FONT;
        }
        const bool world = MAPPOINT_IsRoadNameDecare(&first) == 0;
        tagGGIATTR canvas{};
        MAPPOINT_GetCanvas(&canvas, &halo, &text, world ? 1 : 0);
        canvas.pstTarget = pt_Target(mapObj);
        for (int32_t i = 0; i < sec.nCount; ++i) {
            if (sec.pusIndex[i] >= count) {
                continue;
            }
            const tagGPOINTOBJ &o = objects[sec.pusIndex[i]];
            if (!pt_HasText(o)) {
                continue;
            }
            if (g_pstViewDraw != nullptr) {
                ++g_pstViewDraw->lRoadNamesDrawn;
            }
            if (world) {
                MAPPOINT_DrawText_World(&o, &canvas, size, size);
                continue;
            }
            MAPPOINT_DrawText_Decare(&o, &canvas, size, size, pt_Rate(obj, pt_Y(o)));
            if (style == 2 && cls >= 101 && cls <= 111 && !pitched && level > kTriangleAbove) {
                MAPPOINT_DrawTriAngle(&o);
            }
        }
    });
    return 0;
}

/* ---- POI tap ------------------------------------------------------------------------------------ */

int32_t MAPPOINT_SearchPOIDetail(void *records, int32_t count)
{
    if (g_pstPoint == nullptr || records == nullptr || count <= 0) {
        return 0;
    }
    std::memcpy(&g_pstPoint->stPoiRecord, &static_cast<const tagVMPOIRESULT *>(records)[0].stPoi, sizeof(tagVMPOI));
    g_pstPoint->bPoiRecord = 1;
    return count;
}

int32_t MAPPOINT_GetPntDetailInfo(void *mapObj, int32_t x, int32_t y, void *list, int32_t *count)
{
    if (!pt_Ready() || g_pstPoint == nullptr) {
        return 1;
    }
    void *obj = pt_MapObj(mapObj);
    const auto *objects = static_cast<const tagGPOINTOBJ *>(ViewFrame().pPoints);
    const int32_t n = ViewFrame().lPointCount;
    if (objects == nullptr || n <= 0) {
        return 1;
    }
    const int32_t half = pt_PixSetHeight(1) / 2;
    const int32_t tolerance = g_pstPub != nullptr ? static_cast<int32_t>(g_pstPub->stState.fMapRateRuler) : 0;
    const float reach = static_cast<float>(half + tolerance);
    tagGPOI *slots = g_pstPoint->astDetail;
    int32_t found = 0;
    for (int32_t i = 0; i < n && found < GMAPPOINT_DETAIL_SLOTS; ++i) {
        const tagGPOINTOBJ &o = objects[i];
        const int32_t cls = o.u8LabelType;
        if (cls < 1 || cls > 20 || o.u8LabelKind == GMAPPOINT_IMAGE_NO_HIT) {
            continue;
        }
        const float ax = pt_X(o);
        const float ay = pt_Y(o);
        if (!(static_cast<float>(x) >= ax - reach && static_cast<float>(x) <= ax + reach &&
              static_cast<float>(y) >= ay - reach && static_cast<float>(y) <= ay + reach)) {
            continue;
        }
        tagGVAEOBJECTID id{};
        if (MEK_MAP_GetPoiOriId(obj, i, &id) == 0) {
            tagVMSEARCHCONDITION condition{};
            condition.lKind = GVMPOI_KIND_BY_ID;
            condition.lSubKind = GVMPOI_SUBKIND_POI;
            condition.lListCount = 1;
            condition.pstList = &id;
            g_pstPoint->bPoiRecord = 0;
            if (MEK_POI_SearchPOI(&condition, &MAPPOINT_SearchPOIDetail) > 0 && g_pstPoint->bPoiRecord == 1) {
                std::memset(&slots[found], 0, sizeof(tagGPOI));
                POI_VMPOI2GPOI(&g_pstPoint->stPoiRecord, &slots[found]);
                ++found;
            }
            continue;
        }
        // A point without POI data: its own name (or the phrase for a point
        // on the map) and place, in the next free slot.
        tagGPOI &slot = slots[found];
        std::memset(&slot, 0, sizeof(slot));
        tagGPOINTDETAIL detail{};
        const GCHAR *name = nullptr;
        if (MEK_MAP_GetPointDetailInfo(obj, i, &detail) == 0 && detail.szName[0] != 0) {
            name = detail.szName;
        } else {
            name = GSTR_GetString(GMAPPOINT_PHRASE_POINT);
        }
        for (int32_t u = 0; name != nullptr && u < GMAX_NAME - 1 && name[u] != 0; ++u) {
            slot.szName[u] = name[u];
        }
        float sx = ax;
        float sy = ay;
        int32_t mx = 0;
        int32_t my = 0;
        if (MEK_GRA_ConvertCoord(obj, 0, &mx, &my, &sx, &sy) == 0) {
            slot.stCoord.x = mx;
            slot.stCoord.y = my;
        }
        ++found;
    }
    if (list != nullptr) {
        *static_cast<tagGPOI **>(list) = slots;
    }
    if (count != nullptr) {
        *count = found;
    }
    return found > 0 ? 0 : -1;
}
