/*
 * The junction zoom's drawer (MAPGUD_DrawZoom and its parts): a vector
 * drawing of the junction (roads, route, labels, roundabout exits, journey
 * points, the car) or a junction picture with its arrows, a progress bar of
 * the distance left and, for service areas, a row of service icons. Every
 * part draws into the view's second frame buffer (the zoom's, sized to the
 * zoom rectangle); the finished zoom is copied into the main frame buffer
 * with its top-left corner at the zoom rectangle's, clipped to the main
 * buffer.
 */
#include <cstdint>
#include <cstring>

#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/jny.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapgud.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mapview.h"
#include "Engine/map/view/mappoint.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_car.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapzoom.h"

using namespace navi::mapview;

namespace {

// Pictures.
constexpr int32_t kPicBackground = 0x0C010007;
constexpr int32_t kPicBarV200 = 0x0C010002;      // +1 300 m, +2 500 m
constexpr int32_t kPicBarH200 = 0x0C010008;
constexpr int32_t kPicFillV = 0x0C010005;
constexpr int32_t kPicFillH = 0x0C01000B;
constexpr int32_t kPicMarker = 0x0C010006;
constexpr int32_t kPicServiceRow = 0x0C01000C;
constexpr int32_t kPicRouteExit = 0x04080001;    // + route exit index
constexpr int32_t kPicExitNumber = 0x0408000A;   // + exit number 0..10
constexpr int32_t kPicJnyStart = 0x04010001;
constexpr int32_t kPicJnyDest = 0x04010002;
constexpr int32_t kPicJnyVia = 0x04020000;
constexpr int32_t kPicJnySpecialVia = 0x04020005;

// Palette items.
constexpr int32_t kItemBackground = 0x4E;
constexpr int32_t kItemRoad = 0x4F;
constexpr int32_t kItemCentreLine = 0x50;
constexpr int32_t kItemLabel = 0x55;
constexpr int32_t kItemFlash = 0x56;
constexpr int32_t kItemLabelOutline = 0x9E;

// Map-view option slots read or set here.
constexpr int32_t kOptionLabelMode = 9;
constexpr int32_t kOptionJnyStyle = 10;

// Progress bar.
constexpr int32_t kBarVertical = 0;
constexpr int32_t kBarHorizontal = 1;
constexpr int32_t kBarDefaultX = 3;
constexpr int32_t kBarDefaultY = 30;
constexpr int32_t kFillDefaultX = 8;
constexpr int32_t kFillDefaultY = 36;

// Road lines: node kinds that form lines; the centre line's dash.
constexpr int32_t kFirstLineKind = 1;
constexpr int32_t kLastLineKind = 12;
constexpr int32_t kDashOn = 10;
constexpr int32_t kDashOff = 5;
constexpr int32_t kDashAntialiased = 1;
constexpr int32_t kDashAliased = 2;
constexpr int32_t kRoadTexture = 0x29010001;

// Service icons of a picture zoom.
constexpr int32_t kServiceIndexes = 17;
constexpr int32_t kServiceIconsMax = 8;

// Roundabout exits.
constexpr int32_t kRoundExitKind = 40;
constexpr int32_t kExitNumberLimit = 11;

// Labels.
constexpr int32_t kFreewayFirst = 90;
constexpr int32_t kFreewayLast = 98;
constexpr int32_t kNameFirst = 99;
constexpr int32_t kNameLast = 127;
constexpr int32_t kNameFirst2 = 141;
constexpr int32_t kNameLast2 = 255;
constexpr int32_t kLabelTextMode = 0x12;

// Journey rows.
constexpr int32_t kJnyRows = 7;
constexpr int32_t kJnyDestRow = 6;

// Coordinate kinds of MEK_GRA_ConvertCoord.
constexpr int32_t kToScreen = 1;
constexpr int32_t kToScene = 3;

// Picture requests of the junction pictures.
constexpr int32_t kImageJunction = 3;
constexpr int32_t kImageFallback = 1;

tagGMAPGUIDESTATE *state() { return g_pstMapGuide != nullptr ? &g_pstMapGuide->stState : nullptr; }

int32_t zm_Option(int32_t slot)
{
    return g_pstMidParam != nullptr && slot >= 0 && slot < GMAPPARAM_COUNT ? g_pstMidParam->alOption[slot] : 0;
}

void *zm_Object(void *mapObj) { return mapObj != nullptr ? mapObj : g_pstViewData->apMapObj[GMAPZOOM_VIEW_SLOT]; }

// The second frame buffer, or null.
tagGBITMAP *zm_Buffer() { return g_pstViewData != nullptr ? ViewFrame().pstZoomBuffer : nullptr; }

// The zoom's size: that of the second frame buffer.
bool zm_Size(int32_t *w, int32_t *h)
{
    const tagGBITMAP *b = zm_Buffer();
    if (b == nullptr || b->nWidth <= 0 || b->nHeight <= 0) {
        return false;
    }
    *w = b->nWidth;
    *h = b->nHeight;
    return true;
}

tagGGIATTR zm_Attr()
{
    tagGGIATTR attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.pstTarget = zm_Buffer();
    return attr;
}

tagGFRECT zm_Rect(float x, float y, float w, float h) { return tagGFRECT{x, y, x + w, y + h}; }

void zm_Draw(const tagGBITMAP *pic, float x, float y)
{
    if (pic == nullptr) {
        return;
    }
    const tagGGIATTR attr = zm_Attr();
    const tagGFRECT dst =
        zm_Rect(x, y, static_cast<float>(pic->nWidth), static_cast<float>(pic->nHeight));
    GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
}

// A request for a picture of the given size (0 x 0: its own) in the palette
// mode of the view.
tagGPICATTR zm_PicRequest(int32_t w, int32_t h)
{
    tagGPICATTR r;
    std::memset(&r, 0, sizeof(r));
    r.nUser2 = ViewFrame().lPaletteMode;
    // The cache keys a picture by id, flags, size and the key word only: the
    // day/night value goes into the key word, so that a picture cached by day
    // is not handed out for the night one (and the other way round).
    r.nUserKey = ViewFrame().lPaletteMode;
    r.nDstWidth = w;
    r.nDstHeight = h;
    return r;
}

// A picture scaled to w x h: from the cache when it was made before, else
// the package picture stretched (kept at its own size under OpenGL ES, whose
// drawing scales it).
tagGBITMAP *zm_Scaled(int32_t id, int32_t w, int32_t h)
{
    const tagGPICATTR request = zm_PicRequest(w, h);
    if (tagGBITMAP *cached = GGI_LoadBuffer(nullptr, 0, id, &request)) {
        return cached;
    }
    tagGBITMAP *pic = Picture(id);
    if (pic == nullptr || OpenGL() || (pic->nWidth == w && pic->nHeight == h)) {
        return pic;
    }
    tagGPICATTR stretch = request;
    return GGI_StretchBitmap(pic, &stretch);
}

// ---- Vector zoom --------------------------------------------------------------------------

// The road lines of one tile: borders first, then fills and centre lines.
void zm_RoadLines(const tagGLINEOBJ &tile)
{
    if (tile.pstItems == nullptr || tile.u16ItemCount == 0) {
        return;
    }
    const int32_t n = tile.u16ItemCount;
    auto *lines = static_cast<tagGGIPOLYLINE *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGGIPOLYLINE)) * n, 0));
    if (lines == nullptr) {
        return;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const tagGLINEITEM &item = tile.pstItems[i];
        if (item.u8Class < kFirstLineKind || item.u8Class > kLastLineKind || item.pstPoints == nullptr ||
            item.nPointCount < 2) {
            continue;
        }
        lines[count++] = tagGGIPOLYLINE{item.pstPoints, item.nPointCount, static_cast<uint32_t>(item.nLineIndex)};
    }
    if (count == 0) {
        return;
    }
    const tagGPICKEY textureKey = {kRoadTexture, 0};
    tagGGIATTR attr = zm_Attr();
    // Tile points as the road layer draws them: relative to the tile origin
    // set above, through the zoom object's camera in OpenGL mode (projected
    // to pixels beforehand in software).
    attr.eDrawMode = GGI_DRAW_3D;
    tagGGILINEATTR &l = attr.stLine;
    l.pstTexture = OpenGL() ? GGI_GetBitmap(&textureKey) : nullptr;
    // Pass 1: borders.
    l.bBorder = 1;
    l.eLineStyle = GGI_LINE_PLAIN;
    l.nWidth = MAPPALETTE_GetLineWidth(kItemRoad, 1);
    MAPPALETTE_GetRGBA(kItemRoad, 1, &l.stBorderColor);
    l.stColor = l.stBorderColor;
    GGI_DrawPolylines(&attr, lines, count);
    // Pass 2: fills, then the dashed centre lines.
    l.bBorder = 0;
    l.nWidth = MAPPALETTE_GetLineWidth(kItemRoad, 0);
    MAPPALETTE_GetRGBA(kItemRoad, 0, &l.stColor);
    GGI_DrawPolylines(&attr, lines, count);
    int32_t dash[2] = {kDashOn, kDashOff};
    l.eLineStyle = MAPPUB_IsUseAntialiasDash() != 0 ? kDashAntialiased : kDashAliased;
    l.pnDash = dash;
    l.nDashCount = 2;
    l.nWidth = MAPPALETTE_GetLineWidth(kItemCentreLine, 0);
    MAPPALETTE_GetRGBA(kItemCentreLine, 0, &l.stColor);
    GGI_DrawPolylines(&attr, lines, count);
}

// The frame's map-object block with a tile's origin (null: the tile members off).
void zm_TileAttr(const tagGLINEOBJ *tile)
{
    g_stCurMapObjattr.bTile = tile != nullptr ? 1 : 0;
    g_stCurMapObjattr.nMode = tile != nullptr ? 1 : 0;
    if (tile != nullptr) {
        g_stCurMapObjattr.nTileOriginX = tile->stRefPoint.x;
        g_stCurMapObjattr.nTileOriginY = tile->stRefPoint.y;
    }
    GGI_SetMapObjectAttr(&g_stCurMapObjattr);
}

// Road labels: expressway labels and road names.
void zm_Points(void *mapObj)
{
    const auto *points = static_cast<const tagGPOINTOBJ *>(ViewFrame().pRoadNames);
    const int32_t count = ViewFrame().lRoadNameCount;
    if (points == nullptr || count <= 0) {
        return;
    }
    const bool gl = OpenGL();
    const bool worldLabels = gl && Param(G_MAP_STYLE) == 1;
    const int32_t fontSize = Param(G_MAP_FONT_SIZE);
    const int32_t fontIndex = fontSize == 2 ? 1 : fontSize == 1 ? 0 : 2;
    for (int32_t i = 0; i < count; ++i) {
        const tagGPOINTOBJ &p = points[i];
        const int32_t kind = p.nType;
        if (kind >= kFreewayFirst && kind <= kFreewayLast) {
            tagGPOINTOBJ label = p;
            if (worldLabels) {
                int32_t x = p.stPos.x;
                int32_t y = p.stPos.y;
                float sx = static_cast<float>(x);
                float sy = static_cast<float>(y);
                if (MEK_GRA_ConvertCoord(mapObj, kToScene, &x, &y, &sx, &sy) != 0) {
                    continue;
                }
                label.stPos.x = static_cast<int32_t>(sx);
                label.stPos.y = static_cast<int32_t>(sy);
            }
            MAPPOINT_DrawFreeWayLabel(mapObj, &label);
            continue;
        }
        const bool name = (kind >= kNameFirst && kind <= kNameLast) || (kind >= kNameFirst2 && kind <= kNameLast2);
        if (!name || p.pText == nullptr || p.nTextLen <= 0) {
            continue;
        }
        if (g_pstMidParam != nullptr) {
            g_pstMidParam->alOption[kOptionLabelMode] = 0;
        }
        const int32_t size = MAPPALETTE_GetLineWidth(kItemLabel, fontIndex);
        tagGGIATTR attr = zm_Attr();
        tagGGITEXTATTR &t = attr.stText;
        MAPPALETTE_GetRGBA(kItemLabel, 0, &t.stTextColour);
        MAPPALETTE_GetRGBA(kItemLabel, 1, &t.stHaloColour);
        t.nFontWidth = size;
        t.nFontHeight = size;
        t.nStyle = 1;
        t.nHaloWidth = MAPPALETTE_GetLineWidth(kItemLabelOutline, 0);
        t.nTexMode = kLabelTextMode;
        t.fGLScale = 1.0f;
        t.nAlign = GGI_ALIGN_CENTER;
        tagGGITEXTITEM item;
        std::memset(&item, 0, sizeof(item));
        item.pText = reinterpret_cast<const uint16_t *>(p.pText);
        item.nLineCount = 1;
        item.acLineLen[0] = static_cast<int8_t>(p.nTextLen > INT8_MAX ? INT8_MAX : p.nTextLen);
        // The box (size x characters wide, size high) is centred on the point.
        item.fX = static_cast<float>(p.stPos.x);
        item.fY = static_cast<float>(p.stPos.y);
        item.nAnchorMode = 1;
        GGI_DrawText(&attr, &item);
    }
}

// The car in the zoom. Mode 0: the flat car of a picture zoom; mode 1: the
// car of a vector zoom once it reached the junction.
void zm_Car(void *mapObj, const tagGMAPCARINFO &car, int32_t mode)
{
    const tagGPICKEY halo = {static_cast<int32_t>(GMAPCAR_PIC_HALO), 0};
    const bool model = OpenGL() && mode != 0 && GGI_GetBitmap(&halo) != nullptr &&
                       (mode != 1 || Param(G_MAP_CAR_MODEL) != 0 ||
                        ViewFrame().stObjInfo.fPitchAngle - 90.0f >= 0.1f ||
                        90.0f - ViewFrame().stObjInfo.fPitchAngle >= 0.1f);
    if (model) {
        if (car.afScreen[0] > 0.0f && car.afScreen[1] > 0.0f) {
            MAPELE_DrawCar_Model(mapObj, &car, 1);
        }
        return;
    }
    // The flat car, unturned and centred on its point.
    if (!(car.afScreen[0] > 0.0f && car.afScreen[1] > 0.0f) || zm_Buffer() == nullptr) {
        return;
    }
    uint32_t id = 0;
    MAPPUB_GetMapCarID(mapObj, 1, &car, &id, nullptr);
    const tagGBITMAP *pic = Picture(static_cast<int32_t>(id));
    if (pic == nullptr) {
        return;
    }
    zm_Draw(pic, car.afScreen[0] - static_cast<float>(pic->nWidth) / 2.0f,
            car.afScreen[1] - static_cast<float>(pic->nHeight) / 2.0f);
}

// ---- Progress bar ---------------------------------------------------------------------------

// The (x, y) the first entry of a picture's layout record gives, or the default.
void zm_Origin(const tagGBITMAP *pic, bool exactlyOne, int32_t dx, int32_t dy, int32_t *x, int32_t *y)
{
    const bool has = pic != nullptr && pic->pstRect != nullptr &&
                     (exactlyOne ? pic->nRectCount == 1 : pic->nRectCount >= 1);
    *x = has ? pic->pstRect[0].left : dx;
    *y = has ? pic->pstRect[0].top : dy;
}

int32_t zm_Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

void zm_ProgressBar(const tagVMZOOMBLOCK &zoom)
{
    tagGMAPGUIDESTATE *s = state();
    const int32_t d = GMAPZOOM_Distance(&zoom);
    if (s == nullptr || CFG_Is4Conti() != 0 || d < 0) {
        return;
    }
    const int32_t direction = Param(Param(G_SYS_ORIENTATION) == 0 ? G_ZOOM_BAR_H : G_ZOOM_BAR_V);
    if (direction != kBarVertical && direction != kBarHorizontal) {
        return;
    }
    const int32_t r = GMAPZOOM_ProgressRange(&zoom);
    const int32_t step = r >= 500 ? 2 : r >= 300 ? 1 : 0;
    const int32_t barId = (direction == kBarVertical ? kPicBarV200 : kPicBarH200) + step;
    s->lProgressRange = r;
    s->lProgressPicture = barId;
    const tagGBITMAP *bar = Picture(barId);
    const tagGBITMAP *fill = Picture(direction == kBarVertical ? kPicFillV : kPicFillH);
    const tagGBITMAP *marker = Picture(kPicMarker);
    if (bar == nullptr || fill == nullptr || r <= 0) {
        return;
    }
    int32_t f = 0;
    int32_t e = 0;
    zm_Origin(bar, true, kBarDefaultX, kBarDefaultY, &f, &e);
    zm_Draw(bar, static_cast<float>(f), static_cast<float>(e));
    int32_t fx = kFillDefaultX;
    int32_t fy = kFillDefaultY;
    if (fill->pstRect != nullptr && fill->nRectCount >= 1) {
        fx = f + fill->pstRect[0].left;
        fy = e + fill->pstRect[0].top;
    }
    const int32_t fw = fill->nWidth;
    const int32_t fh = fill->nHeight;
    const int32_t mw = marker != nullptr ? marker->nWidth : 0;
    const int32_t mh = marker != nullptr ? marker->nHeight : 0;
    const double share = static_cast<double>(d) / r;
    if (direction == kBarVertical) {
        // A distance beyond the range would put the fill below the bar.
        const int32_t a = zm_Clamp(static_cast<int32_t>(fh * share), 0, fh - 1 < 0 ? 0 : fh - 1);
        zm_Draw(fill, static_cast<float>(fx), static_cast<float>(e + a));
        if (marker != nullptr) {
            const int32_t x = (fw < 2 ? f : f + fw / 2) - mw / 2 + 1;
            zm_Draw(marker, static_cast<float>(x), static_cast<float>(e + a - mh / 2));
        }
        return;
    }
    // A distance beyond the range would put the fill left of the bar.
    const int32_t a = zm_Clamp(static_cast<int32_t>((1.0 - share) * fw), 0, fw - 1 < 0 ? 0 : fw - 1);
    zm_Draw(fill, static_cast<float>(f + a), static_cast<float>(fy));
    if (marker != nullptr) {
        const int32_t y = (fh < 2 ? e : e + fh / 2) - mh / 2 + 1;
        zm_Draw(marker, static_cast<float>(f + a - mw / 2), static_cast<float>(y));
    }
}

// ---- Picture zoom ---------------------------------------------------------------------------

// A junction picture by its key (two words) and id, at w x h: from the cache,
// else fetched from the map's pictures, decoded (its own size stored when
// asked) and scaled outside OpenGL ES. Null when there is no such picture.
tagGBITMAP *zm_JunctionPicture(const uint32_t *key, int32_t w, int32_t h, bool keepSize)
{
    const int32_t id = static_cast<int32_t>(key[2]);
    const tagGPICATTR scaled = zm_PicRequest(OpenGL() ? 0 : w, OpenGL() ? 0 : h);
    if (tagGBITMAP *cached = GGI_LoadBuffer(nullptr, 0, id, &scaled)) {
        return cached;
    }
    tagGMAPIMAGEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.eType = kImageJunction;
    request.stObjectID.unMeshID = static_cast<uint32_t>(ViewFrame().lPaletteMode);
    request.stObjectID.unObjectID = kImageFallback;
    request.unClass = key[0];
    request.nReserved = static_cast<int32_t>(key[1]);
    request.unPicture = key[2];
    tagGMAPIMAGE image;
    std::memset(&image, 0, sizeof(image));
    if (MEK_RES_GetImage(&request, &image) != 0 || image.pData == nullptr || image.nSize <= 0) {
        return nullptr;
    }
    const tagGPICATTR decode = zm_PicRequest(0, 0);
    tagGBITMAP *pic = GGI_LoadBuffer(static_cast<const uint8_t *>(image.pData), image.nSize, id, &decode);
    if (pic == nullptr) {
        return nullptr;
    }
    tagGMAPGUIDESTATE *s = state();
    if (keepSize && s != nullptr) {
        s->lPictureWidth = pic->nWidth;
        s->lPictureHeight = pic->nHeight;
        s->lPictureId = id;
    }
    if (OpenGL() || (pic->nWidth == w && pic->nHeight == h)) {
        return pic;
    }
    tagGPICATTR stretch = zm_PicRequest(w, h);
    return GGI_StretchBitmap(pic, &stretch);
}

// Background and arrows of a picture zoom; false when the background is missing.
bool zm_RealPicture(const tagVMZOOMBLOCK &zoom, int32_t w, int32_t h)
{
    tagGRGBA flash = {};
    MAPPALETTE_GetRGBA(kItemFlash, 0, &flash);
    const uint32_t now = GTickCount();
    tagGBITMAP *background = zm_JunctionPicture(GMAPZOOM_PictureKey(&zoom), w, h, true);
    if (background == nullptr) {
        return false;
    }
    const tagGGIATTR attr = zm_Attr();
    const tagGFRECT whole = zm_Rect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    GGI_DrawBitmap(&attr, background, &whole, nullptr, 1);
    tagGBITMAP *arrows[2] = {};
    int32_t count = 0;
    int32_t secondId = 0;
    for (int32_t which = 0; which < 2; ++which) {
        const uint32_t *key = GMAPZOOM_ArrowKey(&zoom, which);
        if (GMAPZOOM_HasArrow(key) == 0) {
            continue;
        }
        tagGBITMAP *arrow = zm_JunctionPicture(key, w, h, false);
        if (arrow == nullptr) {
            continue;
        }
        if (which == 0 && state() != nullptr) {
            state()->lArrowId = static_cast<int32_t>(key[2]);
        }
        if (which == 1) {
            secondId = static_cast<int32_t>(key[2]);
        }
        arrows[count++] = arrow;
    }
    if (count == 0) {
        return true;
    }
    if (!OpenGL() && Param(G_MAP_ANTIALIAS) == 0) {
        for (int32_t i = 0; i < count; ++i) {
            GGI_DrawBitmap(&attr, arrows[i], &whole, nullptr, 1);
        }
        return true;
    }
    const uint32_t colour = static_cast<uint32_t>(flash.r) | (static_cast<uint32_t>(flash.g) << 8) |
                            (static_cast<uint32_t>(flash.b) << 16) | (static_cast<uint32_t>(flash.a) << 24);
    tagGPICATTR request = zm_PicRequest(w, h);
    GGI_FlashingBitmap(now, colour, secondId, arrows, count, background, &attr, &whole, nullptr, &request);
    return true;
}

// The service icons of a service area's picture zoom.
void zm_ServiceIcons(const tagVMZOOMBLOCK &zoom, int32_t w, int32_t h)
{
    tagGMAPGUIDESTATE *s = state();
    const uint32_t flags = GMAPZOOM_ServiceFlags(&zoom);
    if (s == nullptr || GMAPZOOM_Kind(&zoom) != GMAPZOOM_KIND_PICTURE1 || flags == 0 ||
        GMAPZOOM_SubKind(&zoom) != GMAPZOOM_SUBKIND_SERVICE) {
        return;
    }
    tagGRECT &row = s->stServiceRow;
    if (row.left == -1 && row.top == -1 && row.right == -1 && row.bottom == -1) {
        const tagGBITMAP *layout = Picture(kPicServiceRow);
        row = layout != nullptr && layout->pstRect != nullptr && layout->nRectCount >= 1 ? layout->pstRect[0]
                                                                                          : tagGRECT{0, 0, 0, 0};
    }
    if (row.left == 0 && row.top == 0 && row.right == 0 && row.bottom == 0) {
        return;
    }
    uint32_t middle = 0;
    for (int32_t bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if ((flags & mask) != 0) {
            MAPGUD_VaeSAFlag2MidSAFlag(mask, &middle);
        }
    }
    const tagGGIATTR attr = zm_Attr();
    int32_t n = 0;
    for (int32_t i = 0; i < kServiceIndexes && n < kServiceIconsMax; ++i) {
        if ((middle & (1u << (31 - i))) == 0) {
            continue;
        }
        int32_t id = 0;
        MAPGUD_MidSAFlag2PicID(i, &id, 0);
        const tagGBITMAP *icon = id != 0 ? Picture(id) : nullptr;
        if (icon == nullptr) {
            continue;
        }
        const int32_t left = row.left + n * icon->nWidth;
        const int32_t right = left + icon->nWidth;
        if (right > w || row.bottom > h) {
            break;
        }
        const tagGFRECT dst = {static_cast<float>(left), static_cast<float>(row.top), static_cast<float>(right),
                               static_cast<float>(row.bottom)};
        GGI_DrawBitmap(&attr, icon, &dst, nullptr, 1);
        ++n;
    }
}

void zm_ImageZoom(void *mapObj, const tagVMZOOMBLOCK &zoom, int32_t w, int32_t h)
{
    zm_RealPicture(zoom, w, h);
    // The car point is in the picture's own pixels; without the picture's
    // size there is no scale to put it into the zoom.
    const tagGMAPGUIDESTATE *s = state();
    const float cx = GMAPZOOM_CarX(&zoom);
    const float cy = GMAPZOOM_CarY(&zoom);
    if (s != nullptr && cx >= 0.0f && cy >= 0.0f && s->lPictureWidth > 0 && s->lPictureHeight > 0) {
        tagGMAPCARINFO car;
        std::memset(&car, 0, sizeof(car));
        car.afScreen[0] = static_cast<float>(w) / static_cast<float>(s->lPictureWidth) * cx;
        car.afScreen[1] = static_cast<float>(h) / static_cast<float>(s->lPictureHeight) * cy;
        zm_Car(mapObj, car, 0);
    }
    zm_ProgressBar(zoom);
    zm_ServiceIcons(zoom, w, h);
}

void zm_VectorRoads(void *mapObj, const tagVMZOOMBLOCK &zoom)
{
    void *obj = zm_Object(mapObj);
    const auto *tiles = static_cast<const tagGLINEOBJ *>(ViewFrame().pLines);
    for (int32_t t = 0; tiles != nullptr && t < ViewFrame().lZoomLineCount; ++t) {
        zm_TileAttr(&tiles[t]);
        zm_RoadLines(tiles[t]);
    }
    zm_TileAttr(nullptr);
    // The route: until the car is in the junction the whole route is drawn
    // as ahead of the car.
    const tagGMAPGUIDESTATE *s = state();
    const bool inJunction = s != nullptr && s->bCarInJunction != 0;
    const int32_t style = Param(G_GUIDE_ROUTE_STYLE);
    if (!inJunction) {
        const int32_t one = 1;
        CFG_SetParam(G_GUIDE_ROUTE_STYLE, &one);
    }
    auto *path = const_cast<tagVMPATHOBJ *>(GMAPZOOM_Path(&zoom));
    MAPROUTE_DrawRoute(obj, path, 1, 1);
    MAPROUTE_DrawDriveDir(obj, path, 0);
    MAPROUTE_DrawRouteArrow(obj, path, 1, 1, 0, 0);
    if (!inJunction) {
        CFG_SetParam(G_GUIDE_ROUTE_STYLE, &style);
    }
    zm_Points(obj);
    MAPROUTE_DrawRoutePoint(obj, path, 0);
    MAPGUD_DrawRoundPoint(obj);
    MAPGUD_DrawZoomJourneyPoint(obj);
    if (inJunction) {
        tagGMAPCARINFO car;
        std::memset(&car, 0, sizeof(car));
        if (MAPPUB_GetCarInfoEx(obj, &car) == 0) {
            zm_Car(obj, car, 1);
        }
    }
    zm_ProgressBar(zoom);
}

void zm_VectorZoom(void *mapObj, const tagVMZOOMBLOCK &zoom, int32_t w, int32_t h)
{
    tagGBITMAP *buffer = zm_Buffer();
    const tagGBITMAP *main = g_pstViewData->pstFrameBuffer;
    const tagGBITMAP *background = Picture(kPicBackground);
    const tagGBITMAP *scaled = background != nullptr ? zm_Scaled(kPicBackground, w, h) : nullptr;
    if (scaled != nullptr) {
        // Transparent parts of the background show the map under the zoom.
        tagGRECT rect = {0, 0, 0, 0};
        MAPGUD_GetZoomRect(&rect);
        if (main != nullptr && buffer != nullptr && main->pPixels != nullptr && buffer->pPixels != nullptr) {
            MAPPUB_CopyCatMemBlock(buffer->pPixels, 0, 0, buffer->nWidth, buffer->nHeight, 0, 0, main->pPixels,
                                   rect.left, rect.top, main->nWidth, main->nHeight, w, h, buffer->nBytesPerPixel);
        }
        const tagGGIATTR attr = zm_Attr();
        const tagGFRECT dst = OpenGL() ? zm_Rect(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h))
                                      : zm_Rect(0.0f, 0.0f, static_cast<float>(scaled->nWidth),
                                                static_cast<float>(scaled->nHeight));
        GGI_DrawBitmap(&attr, scaled, &dst, nullptr, 1);
    } else if (background == nullptr) {
        tagGRGBA colour = {};
        MAPPALETTE_GetRGBA(kItemBackground, 0, &colour);
        if (OpenGL()) {
            auto *pts = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(4 * static_cast<int32_t>(sizeof(tagGPOINT)), 0));
            auto *tri = static_cast<uint16_t *>(Map_SeqMEM_Malloc(6 * static_cast<int32_t>(sizeof(uint16_t)), 0));
            if (pts != nullptr && tri != nullptr) {
                pts[0] = {0, 0, 0};
                pts[1] = {w, 0, 0};
                pts[2] = {w, h, 0};
                pts[3] = {0, h, 0};
                const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
                std::memcpy(tri, order, sizeof(order));
                tagGGIPOLYGON polygon;
                std::memset(&polygon, 0, sizeof(polygon));
                polygon.pstPoints = pts;
                polygon.nPointCount = 4;
                polygon.pusTriangles = tri;
                polygon.nTriangleCount = 2;
                tagGGIATTR attr = zm_Attr();
                attr.stPolygon.stFillColor = colour;
                GGI_DrawPolygons(&attr, &polygon, 1);
            }
        } else if (buffer != nullptr) {
            MAPPUB_ChangeBKColor(buffer, &colour);
        }
    }
    zm_VectorRoads(mapObj, zoom);
    Map_SeqMEM_Rewind(0);
}

// A picture drawn with its anchor on a map point of the zoom; false when the
// point is not on the screen.
bool zm_DrawAt(void *obj, const tagGBITMAP *pic, int32_t x, int32_t y, float ax, float ay)
{
    float sx = 0.0f;
    float sy = 0.0f;
    if (MEK_GRA_ConvertCoord(obj, kToScreen, &x, &y, &sx, &sy) != 0 || !(sx > 0.0f && sy > 0.0f)) {
        return false;
    }
    zm_Draw(pic, sx - ax, sy - ay);
    return true;
}

// The exit number of a roundabout record: 0..10, else -1 (no number, a
// negative or a too large one).
int32_t zm_ExitNumber(const tagGPOINTOBJ &exit)
{
    if (exit.pText == nullptr || exit.nTextLen <= 0) {
        return -1;
    }
    int32_t m = 0;
    const int32_t len = exit.nTextLen < 4 ? exit.nTextLen : 4;
    for (int32_t i = 0; i < len; ++i) {
        const GCHAR c = exit.pText[i];
        if (c == 0) {
            break;
        }
        if (c < '0' || c > '9') {
            return -1;
        }
        m = m * 10 + (c - '0');
    }
    return m < kExitNumberLimit ? m : -1;
}

// One exit picture at picture width x scale / 20 from the exit's second
// point toward its first.
void zm_DrawExit(void *obj, const tagGPOINTOBJ &first, const tagGPOINTOBJ &second, int32_t pictureId)
{
    const tagGBITMAP *pic = Picture(pictureId);
    if (pic == nullptr || g_pstViewData == nullptr) {
        return;
    }
    const int32_t distance = static_cast<int32_t>(static_cast<float>(pic->nWidth) * g_pstViewData->fScaleValue / 20.0f);
    int32_t at[3] = {second.stPos.x, second.stPos.y, 0};
    if (MEK_GRA_PointOnLine(second.stPos.x, second.stPos.y, 0, first.stPos.x, first.stPos.y, 0, at, distance) != 0) {
        return;
    }
    zm_DrawAt(obj, pic, at[0], at[1], static_cast<float>(pic->nWidth) / 2.0f, static_cast<float>(pic->nHeight) / 2.0f);
}

}  // namespace

int32_t MAPGUD_ClrZoomMemBlock(void)
{
    tagGBITMAP *b = zm_Buffer();
    if (b == nullptr || b->pPixels == nullptr || b->nHeight <= 0 || b->nPitch <= 0) {
        return 0;
    }
    int64_t bytes = static_cast<int64_t>(b->nHeight) * b->nPitch;
    if (b->nPixelBytes > 0 && bytes > b->nPixelBytes) {
        bytes = b->nPixelBytes;
    }
    std::memset(b->pPixels, 0, static_cast<size_t>(bytes));
    return 0;
}

int32_t MAPGUD_DrawZoom(void *mapObj, void *zoomView)
{
    if (g_pstViewData == nullptr || zoomView == nullptr || ViewFrame().bZoomVisible != 1) {
        return 0;
    }
    int32_t w = 0;
    int32_t h = 0;
    if (!zm_Size(&w, &h)) {
        return 0;
    }
    const auto &zoom = *static_cast<const tagVMZOOMBLOCK *>(zoomView);
    const int32_t kind = GMAPZOOM_Kind(&zoom);
    if (GMAPZOOM_IsPictureKind(kind) != 0) {
        zm_ImageZoom(mapObj, zoom, w, h);
    } else if (kind == GMAPZOOM_KIND_VECTOR || kind == 3 || kind == 4) {
        zm_VectorZoom(mapObj, zoom, w, h);
    } else {
        return 0;
    }
    // Into the main frame buffer at the zoom rectangle, clipped to it.
    tagGBITMAP *main = g_pstViewData->pstFrameBuffer;
    const tagGBITMAP *buffer = zm_Buffer();
    if (main == nullptr || main->pPixels == nullptr || buffer->pPixels == nullptr ||
        main->nBytesPerPixel != buffer->nBytesPerPixel) {
        return 0;
    }
    tagGRECT rect = {0, 0, 0, 0};
    MAPGUD_GetZoomRect(&rect);
    MAPPUB_CopyMemBlock(main->pPixels, rect.left, rect.top, main->nWidth, main->nHeight, 0, 0, buffer->pPixels, 0, 0,
                        buffer->nWidth, buffer->nHeight, 0, 0, buffer->nBytesPerPixel);
    return 0;
}

int32_t MAPGUD_DrawRoundPoint(void *mapObj)
{
    const tagGMAPGUIDESTATE *s = state();
    if (g_pstViewData == nullptr || s == nullptr || s->stRound.pstExits == nullptr || s->stRound.lCount < 2) {
        return 0;
    }
    void *obj = zm_Object(mapObj);
    const auto *exits = static_cast<const tagGPOINTOBJ *>(s->stRound.pstExits);
    const int32_t n = s->stRound.lCount / 2;
    const int32_t k = s->stRound.lRouteExit;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t m = zm_ExitNumber(exits[i]);
        if (exits[i].nType != kRoundExitKind || m < 0 || m == k + 1) {
            continue;
        }
        zm_DrawExit(obj, exits[i], exits[n + i], kPicExitNumber + m);
    }
    if (k >= 0 && k < n && k < kExitNumberLimit && exits[k].nType == kRoundExitKind) {
        zm_DrawExit(obj, exits[k], exits[n + k], kPicRouteExit + k);
    }
    return 0;
}

int32_t MAPGUD_DrawZoomJourneyPoint(void *mapObj)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    const int32_t style = zm_Option(kOptionJnyStyle);
    if (style != 0 && style != 1) {
        return 0;
    }
    tagGPOI rows[kJnyRows];
    std::memset(rows, 0, sizeof(rows));
    if (MAPGUD_GetJnyPointForDraw(rows, 0) != 0) {
        return 0;
    }
    void *obj = zm_Object(mapObj);
    for (int32_t i = 0; i < kJnyRows; ++i) {
        const tagGPOI &p = rows[i];
        if (!(p.stCoord.x > 0 && p.stCoord.y > 0)) {
            continue;
        }
        int32_t id = 0;
        if (i == 0) {
            id = kPicJnyStart;
        } else if (i == kJnyDestRow) {
            id = kPicJnyDest;
        } else {
            if (p.ucPassed != 0) {
                continue;
            }
            const int32_t base = JNY_IsSpecialMidwayPoint(p.lCategoryID) != 0 ? kPicJnySpecialVia : kPicJnyVia;
            id = base + (style == 1 ? i : 1);
        }
        const tagGBITMAP *pic = Picture(id);
        if (pic == nullptr) {
            continue;
        }
        float ax = static_cast<float>(pic->nWidth) / 2.0f;
        float ay = static_cast<float>(pic->nHeight);
        if (pic->pstRect != nullptr && pic->nRectCount >= 1) {
            ax = static_cast<float>(pic->pstRect[0].right);
            ay = static_cast<float>(pic->pstRect[0].bottom);
        }
        zm_DrawAt(obj, pic, p.stCoord.x, p.stCoord.y, ax, ay);
    }
    return 0;
}
