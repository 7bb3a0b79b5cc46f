/*
 * Route marks (MAPROUTE_*): the drive-direction marks along the route, the
 * turn arrow of the next maneuver (shaft and head), the route points (prompt
 * points, traffic signals, toll stations) and the journey points (start, way
 * points, destination). Geometry comes from guidance's route path object
 * (tagVMPATHOBJ, in drawing coordinates of the view's map object) and the
 * journey rows (MAPGUD_GetJnyPointForDraw); colours and widths from the
 * palette.
 *
 * Called by the painter and the junction zoom under the map lock. Temporary
 * memory comes from sequential pool 0, rewound before each drawer returns.
 */
#include "Engine/map/view/maproute_mark.h"

#include <cmath>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/routemap/routemap_types.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/transform.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"
#include "Engine/route/rou_request.h"

using namespace navi::mapview;

namespace {

// Pictures of the marks.
constexpr int32_t kPicDirNorthUp = 0x04070002;
constexpr int32_t kPicDirOther = 0x04070005;
constexpr int32_t kPicPrompt = 0x04030003;
constexpr int32_t kPicSignal = 0x04030001;
constexpr int32_t kPicToll = 0x04030002;
constexpr int32_t kPicStart = 0x04010001;
constexpr int32_t kPicDest = 0x04010002;
constexpr int32_t kPicVia = 0x04020000;
constexpr int32_t kPicSpecialVia = 0x04020005;

// Palette entries of the turn arrow.
constexpr int32_t kEntryArrow = 65;
constexpr int32_t kEntryZoomArrow = 81;
constexpr int32_t kEntryTrafficJam = 246;
constexpr int32_t kEntryTrafficSlow = 247;

// Route point kinds and flags of the path object.
constexpr int32_t kPointPrompt = 3;
constexpr uint8_t kFlagSignal = 0x01;
constexpr uint8_t kFlagToll = 0x02;
constexpr uint8_t kFlagAhead = 0x20;

// The junction zoom's map object.
constexpr int32_t kZoomSlot = 12;
// Pitch of a map object looking straight down.
constexpr float kStraightDown = 90.0f;
// Scale levels up to this one show no turn arrow in the main map.
constexpr int32_t kArrowLevelAbove = 10;
// MEK_GRA_ConvertCoord: map point to screen point.
constexpr int32_t kToScreen = 1;
// Journey rows: start, way points 1-5, destination.
constexpr int32_t kJourneyRows = 7;
constexpr int32_t kRowDest = 6;

constexpr double kPi = 3.14159265358979323846;

bool isZoomObject(void *obj)
{
    return g_pstViewData != nullptr && obj != nullptr && g_pstViewData->apMapObj[kZoomSlot] == obj;
}

// The state of a map object; all 0 when it cannot be read.
tagGMAPOBJINFO infoOf(void *obj)
{
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    if (obj == nullptr || MEK_GRA_GetMapObjInfo(obj, &info) != 0) {
        std::memset(&info, 0, sizeof(info));
    }
    return info;
}
float pitchOf(void *obj) { return infoOf(obj).fPitchAngle; }
float rotationOf(void *obj) { return infoOf(obj).fMapAngle; }

// Screen point of one drawing point (floats); false when it does not project.
bool projectOne(void *obj, const tagGPOINT &p, float *x, float *y)
{
    tagGPOINT in = p;
    tagGPOINT *out = nullptr;
    if (MEK_GRA_PointsTransfer(obj, 1, &in, &out) != 1 || out == nullptr) {
        return false;
    }
    *x = FloatOf(out[0].x);
    *y = FloatOf(out[0].y);
    return std::isfinite(*x) && std::isfinite(*y);
}

// A picture centred on the screen point of a drawing point; (-1, -1) is no point.
void drawCentred(void *obj, tagGBITMAP *target, int32_t id, const tagGPOINT &at)
{
    tagGBITMAP *pic = Picture(id);
    if (pic == nullptr || target == nullptr) {
        return;
    }
    tagGGIATTR attr = AttrFor(target);
    tagGFRECT dst;
    if (OpenGL()) {
        // On the map plane: the rectangle from the drawing point on, the
        // whole picture as source.
        const float px = static_cast<float>(at.x);
        const float py = static_cast<float>(at.y);
        dst = {px, py, px + static_cast<float>(pic->nWidth), py + static_cast<float>(pic->nHeight)};
        const tagGRECT src = {0, 0, pic->nWidth, pic->nHeight};
        attr.eDrawMode = GGI_DRAW_3D;
        attr.stWords.fWorldScale = 1.0f;
        GGI_DrawBitmap(&attr, pic, &dst, &src, 1);
        return;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (!projectOne(obj, at, &x, &y) || (static_cast<int32_t>(x) == -1 && static_cast<int32_t>(y) == -1)) {
        return;
    }
    const float halfW = static_cast<float>(pic->nWidth / 2);
    const float halfH = static_cast<float>(pic->nHeight / 2);
    dst = {x - halfW, y - halfH, x - halfW + static_cast<float>(pic->nWidth),
           y - halfH + static_cast<float>(pic->nHeight)};
    GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
}

tagGPOINT pointOf(float x, float y, bool floats)
{
    if (floats) {
        return {BitsOf(x), BitsOf(y), 0};
    }
    return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), 0};
}

// The head of the arrow around (tx, ty) at screen angle a (degrees).
void drawHead(const tagGGIATTR &base, float tx, float ty, double a, int32_t outer, int32_t inner,
              const tagGRGBA &fill, const tagGRGBA &border)
{
    const double l1 = 2.0 * outer - inner;
    const double l2 = static_cast<double>(static_cast<int32_t>(2.0 * outer - inner - outer / 1.8));
    auto at = [tx, ty](double deg, double r) {
        const double rad = deg * kPi / 180.0;
        return tagGPOINT{static_cast<int32_t>(std::lround(tx + r * std::cos(rad))),
                         static_cast<int32_t>(std::lround(ty - r * std::sin(rad))), 0};
    };
    tagGPOINT head[7] = {at(a, l1),        at(a + 90.0, l1),  at(a + 90.0, l2),
                         {static_cast<int32_t>(std::lround(tx)), static_cast<int32_t>(std::lround(ty)), 0},
                         at(a + 270.0, l2), at(a + 270.0, l1), at(a, l1)};
    const int32_t edgeWidth = outer - inner > 1 ? outer - inner : 1;
    tagGGIATTR attr = base;
    attr.stLine.eLineStyle = GGI_LINE_PLAIN;
    attr.stLine.bBorder = 1;
    attr.stLine.nWidth = edgeWidth;
    attr.stLine.stColor = border;
    attr.stLine.stBorderColor = border;
    attr.stPolygon.stFillColor = fill;
    tagGGIPOLYGON polygon;
    std::memset(&polygon, 0, sizeof(polygon));
    polygon.pstPoints = head;
    polygon.nPointCount = 7;
    GGI_DrawPolygons(&attr, &polygon, 1);
    // The four outer edges in the border colour.
    const bool floats = Antialias();
    const int32_t edges[4][2] = {{0, 1}, {1, 2}, {4, 5}, {5, 0}};
    attr.stLine.bBorder = 0;
    for (const auto &e : edges) {
        tagGPOINT pair[2] = {pointOf(static_cast<float>(head[e[0]].x), static_cast<float>(head[e[0]].y), floats),
                             pointOf(static_cast<float>(head[e[1]].x), static_cast<float>(head[e[1]].y), floats)};
        const tagGGIPOLYLINE line = {pair, 2, 0};
        GGI_DrawPolylines(&attr, &line, 1);
    }
}

}  // namespace

tagGBITMAP *navi::mapview::RouteTarget(void *mapObj)
{
    if (g_pstViewData == nullptr) {
        return nullptr;
    }
    return isZoomObject(mapObj) ? g_pstViewData->stFrame.pstZoomBuffer : g_pstViewData->pstFrameBuffer;
}

int32_t MAPROUTE_GetArrowWidth(int32_t zoomFlag, int32_t *innerWidth, int32_t *outerWidth)
{
    int32_t entry = kEntryArrow;
    int32_t inner = 0;
    int32_t outer = 1;
    if (zoomFlag == 1) {
        entry = kEntryZoomArrow;
    } else if (g_pstViewData != nullptr && g_pstViewData->stFrame.eFrameViewMode == GMAP_VIEWMODE_3D) {
        inner = 2;
        outer = 3;
    }
    if (innerWidth != nullptr) {
        *innerWidth = MAPPALETTE_GetLineWidth(entry, inner);
    }
    if (outerWidth != nullptr) {
        *outerWidth = MAPPALETTE_GetLineWidth(entry, outer);
    }
    return 0;
}

int32_t MAPROUTE_GetArrowColor(int32_t kind, int32_t zoomFlag, tagGRGBA *fill, tagGRGBA *border)
{
    if (fill == nullptr || border == nullptr) {
        return 0;
    }
    switch (kind) {
    case -1:
        if (zoomFlag == 1) {
            *fill = PaletteColour(kEntryZoomArrow, 0);
            *border = PaletteColour(kEntryZoomArrow, 1);
        } else if (g_pstViewData != nullptr && g_pstViewData->stFrame.eFrameViewMode == GMAP_VIEWMODE_3D) {
            *fill = PaletteColour(kEntryArrow, 2);
            *border = PaletteColour(kEntryArrow, 3);
        } else {
            *fill = PaletteColour(kEntryArrow, 0);
            *border = PaletteColour(kEntryArrow, 1);
        }
        break;
    case 3:
        *fill = PaletteColour(kEntryTrafficSlow, 0);
        *border = PaletteColour(kEntryTrafficSlow, 1);
        break;
    case 4:
    case 5:
        *fill = PaletteColour(kEntryTrafficJam, 0);
        *border = tagGRGBA{255, 0, 0, 255};
        break;
    default:
        break;
    }
    return 0;
}

int32_t MAPROUTE_DrawDriveDir(void *mapObj, void *marks, int32_t count)
{
    const auto *path = static_cast<const tagVMPATHOBJ *>(marks);
    if (g_pstViewData == nullptr || path == nullptr) {
        return 0;
    }
    const int32_t n = count > 0 && count < path->nArrows ? count : path->nArrows;
    const auto *a = static_cast<const tagGROUTEARROW *>(path->pArrows);
    if (n <= 0 || a == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const bool gl = OpenGL();
    const bool zoom = isZoomObject(obj);
    if (!gl && obj == MAPDATA_GetMainObject()) {
        const bool twoModes = MAPPUB_Is2Mode() != 0;
        if ((!twoModes && f.eFrameViewMode == GMAP_VIEWMODE_3D) || (twoModes && f.eEffViewMode == GMAP_VIEWMODE_3D)) {
            return 0;
        }
    }
    tagGBITMAP *pic = Picture(f.eFrameViewMode == GMAP_VIEWMODE_NORTHUP ? kPicDirNorthUp : kPicDirOther);
    tagGBITMAP *target = RouteTarget(obj);
    if (pic == nullptr || target == nullptr) {
        return 0;
    }
    const bool all = Param(G_GUIDE_ROUTE_STYLE) == 1;
    auto shown = [all](const tagGROUTEARROW &m) { return all || m.u8Passed == 0; };
    auto *rects = static_cast<tagGFRECT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGFRECT)) * n, 0));
    auto *angles = static_cast<int32_t *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(int32_t)) * n, 0));
    auto *anchors = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * n, 0));
    if (rects == nullptr || angles == nullptr || anchors == nullptr) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    tagGGIATTR attr = AttrFor(target);
    if (gl) {
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (!shown(a[i])) {
                continue;
            }
            const float x = static_cast<float>(a[i].nX);
            const float y = static_cast<float>(a[i].nY);
            rects[m] = {x, y, x, y};
            angles[m++] = a[i].s16Dir;
        }
        if (m > 0) {
            DrawTurnedOnPlane(attr, pic, rects, angles, m);
        }
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    if (zoom && pitchOf(obj) < kStraightDown) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    // The distinct angles of the shown marks in order of first appearance.
    int32_t distinct = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!shown(a[i])) {
            continue;
        }
        bool seen = false;
        for (int32_t d = 0; d < distinct && !seen; ++d) {
            seen = angles[d] == a[i].s16Dir;
        }
        if (!seen) {
            angles[distinct++] = a[i].s16Dir;
        }
    }
    const int32_t rotation = static_cast<int32_t>(g_stCurMapObjattr.fRotation);
    const float zoomRotation = zoom ? rotationOf(obj) : 0.0f;
    for (int32_t d = 0; d < distinct; ++d) {
        int32_t first = -1;
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (shown(a[i]) && a[i].s16Dir == angles[d]) {
                if (first < 0) {
                    first = i;
                }
                anchors[m++] = {a[i].nX, a[i].nY, 0};
            }
        }
        int32_t angle = angles[d] + rotation;
        if (zoom) {
            tagGCONVERTANGLE request = {static_cast<float>(angles[d]), a[first].nX, a[first].nY, 2};
            const float converted =
                MEK_GRA_ConvertAngle(obj, &request) == 0 && std::isfinite(request.fAngle) ? request.fAngle
                                                                                          : static_cast<float>(angles[d]);
            angle = static_cast<int32_t>(converted + zoomRotation);
        }
        const tagGBITMAP *turned = TurnedPicture(pic, angle);
        if (turned == nullptr) {
            continue;
        }
        tagGPOINT *out = nullptr;
        if (MEK_GRA_PointsTransfer(obj, m, anchors, &out) != m || out == nullptr) {
            continue;
        }
        const float halfW = static_cast<float>(turned->nWidth / 2);
        const float halfH = static_cast<float>(turned->nHeight / 2);
        int32_t k = 0;
        for (int32_t j = 0; j < m; ++j) {
            const float x = FloatOf(out[j].x);
            const float y = FloatOf(out[j].y);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                continue;
            }
            rects[k++] = {x - halfW, y - halfH, x + halfW, y + halfH};
        }
        if (k > 0) {
            GGI_DrawBitmap(&attr, turned, rects, nullptr, k);
        }
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

int32_t MAPROUTE_DrawRouteArrow(void *mapObj, void *arrows, int32_t countFlag, int32_t zoomFlag, int32_t trafficFlag,
                                int32_t colourKind)
{
    const auto *path = static_cast<const tagVMPATHOBJ *>(arrows);
    if (g_pstViewData == nullptr || path == nullptr || Param(G_MAP_PLAIN_MODE) == 1) {
        return 0;
    }
    if (g_pstViewData->lScaleLevel <= kArrowLevelAbove && zoomFlag != 1 && trafficFlag != 1) {
        return 0;
    }
    const tagVMTURNARROW &arrow = path->stArrow;
    const int32_t shafts = countFlag > 0 ? arrow.nLines : 0;
    if (shafts <= 0 || arrow.pstLines == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    const bool gl = OpenGL();
    tagGRGBA fill = {0, 0, 0, 0};
    tagGRGBA border = {0, 0, 0, 0};
    if (trafficFlag == 1) {
        const tagVMROUTELINEREC &first = arrow.pstLines[0];
        if (shafts == 1 && first.nCount == 2 && first.pstPoints != nullptr &&
            first.pstPoints[0].x == first.pstPoints[1].x && first.pstPoints[0].y == first.pstPoints[1].y &&
            first.pstPoints[0].z == first.pstPoints[1].z) {
            return 0;
        }
        // The segment's traffic value picks the colours; other values keep the arrow's own.
        MAPROUTE_GetArrowColor(-1, 0, &fill, &border);
        MAPROUTE_GetArrowColor(colourKind != 0 ? colourKind : first.nValue, 0, &fill, &border);
    } else {
        MAPROUTE_GetArrowColor(-1, zoomFlag, &fill, &border);
    }
    tagGBITMAP *target = zoomFlag == 1 ? g_pstViewData->stFrame.pstZoomBuffer : g_pstViewData->pstFrameBuffer;
    if (target == nullptr) {
        return 0;
    }
    if (zoomFlag == 1 && !gl && pitchOf(obj) < kStraightDown) {
        return 0;
    }
    int32_t inner = 0;
    int32_t outer = 0;
    MAPROUTE_GetArrowWidth(zoomFlag, &inner, &outer);
    tagGGIATTR attr = AttrFor(target);
    if (gl) {
        auto *list = static_cast<tagGGIARROWSHAFT *>(
            Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGGIARROWSHAFT)) * shafts, 0));
        if (list == nullptr) {
            Map_SeqMEM_Rewind(0);
            return 0;
        }
        for (int32_t i = 0; i < shafts; ++i) {
            list[i] = {arrow.pstLines[i].nCount, arrow.pstLines[i].pstPoints};
        }
        // The arrow point is already in the scene's drawing coordinates.
        tagGGIARROWOBJ one = {arrow.sDirection, arrow.stEnd.x, arrow.stEnd.y, arrow.stEnd.z, shafts, list};
        attr.eDrawMode = GGI_DRAW_3D;
        attr.stLine.bBorder = 1;
        // The backend reads the fill width from the low half, the outer width from the high half.
        attr.stLine.nWidth = static_cast<int32_t>((static_cast<uint32_t>(outer) & 0xFFFFu) << 16 |
                                                  (static_cast<uint32_t>(inner) & 0xFFFFu));
        attr.stLine.stColor = fill;
        attr.stLine.stBorderColor = border;
        GGI_DrawArrowObjects(&attr, &one, 1);
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    // Screen angle of the head.
    tagGCONVERTANGLE request = {static_cast<float>(360 - arrow.sDirection), arrow.stEnd.x, arrow.stEnd.y, 2};
    double angle = 360.0 - arrow.sDirection;
    if (MEK_GRA_ConvertAngle(obj, &request) == 0 && std::isfinite(request.fAngle)) {
        angle = request.fAngle;
    }
    const bool floats = Antialias();
    int32_t total = 0;
    for (int32_t i = 0; i < shafts; ++i) {
        if (arrow.pstLines[i].nCount > 0 && arrow.pstLines[i].pstPoints != nullptr) {
            total += arrow.pstLines[i].nCount;
        }
    }
    auto *points = static_cast<tagGPOINT *>(Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGPOINT)) * total, 0));
    auto *lines = static_cast<tagGGIPOLYLINE *>(
        Map_SeqMEM_Malloc(static_cast<int32_t>(sizeof(tagGGIPOLYLINE)) * shafts, 0));
    if (total <= 0 || points == nullptr || lines == nullptr) {
        Map_SeqMEM_Rewind(0);
        return 0;
    }
    int32_t used = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < shafts; ++i) {
        const tagVMROUTELINEREC &rec = arrow.pstLines[i];
        if (rec.nCount <= 0 || rec.pstPoints == nullptr) {
            continue;
        }
        tagGPOINT *out = nullptr;
        const int32_t got = floats ? MEK_GRA_PointsTransfer(obj, rec.nCount, rec.pstPoints, &out)
                                   : MEK_GRA_PointsTransferToInt(obj, rec.nCount, rec.pstPoints, &out);
        if (got != rec.nCount || out == nullptr) {
            continue;
        }
        std::memcpy(points + used, out, sizeof(tagGPOINT) * static_cast<size_t>(got));
        lines[count++] = {points + used, got, 0};
        used += got;
    }
    if (count > 0) {
        attr.stLine.eLineStyle = GGI_LINE_PLAIN;
        attr.stLine.bBorder = 1;
        attr.stLine.stBorderColor = border;
        attr.stLine.stColor = border;
        attr.stLine.nWidth = outer;
        GGI_DrawPolylines(&attr, lines, count);
        attr.stLine.bBorder = 0;
        attr.stLine.stColor = fill;
        attr.stLine.nWidth = floats ? inner - 2 : inner;
        GGI_DrawPolylines(&attr, lines, count);
    }
    float tx = 0.0f;
    float ty = 0.0f;
    if (projectOne(obj, arrow.stEnd, &tx, &ty)) {
        drawHead(AttrFor(target), tx, ty, angle, outer, inner, fill, border);
    }
    Map_SeqMEM_Rewind(0);
    return 0;
}

int32_t MAPROUTE_DrawSoundPoint(void *mapObj, int32_t x, int32_t y, int32_t z)
{
    void *obj = ObjectOrMain(mapObj);
    drawCentred(obj, RouteTarget(obj), kPicPrompt, tagGPOINT{x, y, z});
    return 0;
}

int32_t MAPROUTE_DrawTrafficSignal(void *mapObj, int32_t x, int32_t y, int32_t z)
{
    if (Param(G_GUIDE_HAS_ROUTE) == 0) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    drawCentred(obj, RouteTarget(obj), kPicSignal, tagGPOINT{x, y, z});
    return 0;
}

int32_t MAPROUTE_DrawTollStation(void *mapObj, int32_t x, int32_t y, int32_t z)
{
    if (Param(G_GUIDE_HAS_ROUTE) == 0 || CFG_Is4Conti() == 1) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    drawCentred(obj, RouteTarget(obj), kPicToll, tagGPOINT{x, y, z});
    return 0;
}

int32_t MAPROUTE_DrawRoutePoint(void *mapObj, void *points, int32_t count)
{
    const auto *path = static_cast<const tagVMPATHOBJ *>(points);
    if (g_pstViewData == nullptr || g_pstViewData->pstFrameBuffer == nullptr || path == nullptr ||
        Param(G_MAP_PLAIN_MODE) == 1) {
        return 0;
    }
    const int32_t n = count > 0 && count < path->nPoints ? count : path->nPoints;
    if (n <= 0 || path->pstPoints == nullptr) {
        return 0;
    }
    const bool all = Param(G_GUIDE_ROUTE_STYLE) == 1;
    for (int32_t i = 0; i < n; ++i) {
        const tagVMROUTEPOINTOBJ &p = path->pstPoints[i];
        if (p.nKind != kPointPrompt || (!all && (p.ucAttr & kFlagAhead) == 0)) {
            continue;
        }
        MAPROUTE_DrawSoundPoint(mapObj, p.stScreen.x, p.stScreen.y, p.stScreen.z);
        if ((p.ucAttr & kFlagSignal) != 0) {
            MAPROUTE_DrawTrafficSignal(mapObj, p.stScreen.x, p.stScreen.y, p.stScreen.z);
        } else if ((p.ucAttr & kFlagToll) != 0) {
            MAPROUTE_DrawTollStation(mapObj, p.stScreen.x, p.stScreen.y, p.stScreen.z);
        }
    }
    return 0;
}

int32_t MAPROUTE_DrawJourneyPoint(void *mapObj, int32_t mode)
{
    if (g_pstViewData == nullptr || Param(G_MAP_PLAIN_MODE) == 1 || Param(G_MAP_BUS_MODE) == 2) {
        return 0;
    }
    tagGBITMAP *target = g_pstViewData->pstFrameBuffer;
    if (target == nullptr) {
        return 0;
    }
    void *obj = ObjectOrMain(mapObj);
    tagGPOI rows[kJourneyRows];
    std::memset(rows, 0, sizeof(rows));
    if (MAPGUD_GetJnyPointForDraw(rows, mode) != 0) {
        return 0;
    }
    if (mode == 0 && Param(G_GUIDE_HAS_ROUTE) == 0) {
        return 0;
    }
    const bool tbt = ROU_GetTBTMode() != 0 && mode != 1;
    tagGGIATTR attr = AttrFor(target);
    for (int32_t n = 0; n < kJourneyRows; ++n) {
        const tagGPOI &row = rows[n];
        if (row.stCoord.x == 0 || row.stCoord.y == 0) {
            continue;
        }
        int32_t mx = row.stCoord.x;
        int32_t my = row.stCoord.y;
        float sx = 0.0f;
        float sy = 0.0f;
        if (MEK_GRA_ConvertCoord(obj, kToScreen, &mx, &my, &sx, &sy) != 0) {
            continue;
        }
        int32_t id = 0;
        if (n == 0) {
            id = kPicStart;
        } else if (n == kRowDest && !tbt) {
            id = kPicDest;
        } else {
            if (row.ucPassed != 0 && mode != 1) {
                continue;
            }
            id = (JNY_IsSpecialMidwayPoint(row.lCategoryID) == 1 ? kPicSpecialVia : kPicVia) + n;
        }
        tagGBITMAP *pic = Picture(id);
        if (pic == nullptr) {
            break;
        }
        float ax = static_cast<float>(pic->nWidth / 2);
        float ay = static_cast<float>(pic->nHeight);
        if (pic->pstRect != nullptr && pic->nRectCount > 0) {
            ax = static_cast<float>(pic->pstRect[0].right);
            ay = static_cast<float>(pic->pstRect[0].bottom);
        }
        const tagGFRECT dst = {sx - ax, sy - ay, sx - ax + static_cast<float>(pic->nWidth),
                               sy - ay + static_cast<float>(pic->nHeight)};
        GGI_DrawBitmap(&attr, pic, &dst, nullptr, 1);
    }
    return 0;
}
