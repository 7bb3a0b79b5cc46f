/*
 * Road-name labels along lines (see maplabel_line.h): name positions, the
 * walk along a road and its linked roads, the two passes that set the
 * characters, their angles and reading direction, the all-or-nothing adding
 * of a name, road names at one point and the virtual lines.
 */
#include "Engine/map/module/maplabel_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/maplabel_fix.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

namespace {

/* The character step per pixel of font size: 108 (54 on maps of language 1)
 * distance units per map unit, a little below the 911/8 of a millionth of a
 * degree of latitude, so that ideographs stand close. */
constexpr int32_t kStepFull = 108;
constexpr int32_t kStepLanguage1 = 54;
/* Character widths of the re-spacing: 1/900 of a full-width character. */
constexpr int64_t kWidthFull = 900;
/* Neighbouring characters at least this many pixels apart; a character may
 * turn the text by at most 120 degrees (directions 60 to 300 apart). */
constexpr int32_t kMinGapPixels = 5;
constexpr int32_t kMinTurn = 60;
constexpr int32_t kMaxTurn = 300;
/* Linked roads followed on each side of a name position. */
constexpr int32_t kMaxHops = 64;
/* Reading direction: backwards for these sums of rotation and direction;
 * vertical (not on maps of language 1) for the two ranges. */
constexpr int32_t kBackFirst = 60;
constexpr int32_t kBackLast = 239;
constexpr int32_t kBackFirstL1 = 95;
constexpr int32_t kBackLastL1 = 269;
constexpr int32_t kVertFirstA = 60;
constexpr int32_t kVertLastA = 119;
constexpr int32_t kVertFirstB = 240;
constexpr int32_t kVertLastB = 299;
/* Upright names of the 3D view: angles of the first two characters on the screen. */
constexpr int32_t kUprightTurnFirst = 96;
constexpr int32_t kUprightMid = 180;
constexpr int32_t kUprightTurnLast = 275;
constexpr int32_t kScreenAxis = 65536;
/* cPoiFlags: bits 0-1 show names at points; bit 7 upright names in OpenGL. */
constexpr uint8_t kNamesAtPoints = 0x03;
constexpr uint8_t kUprightNames = 0x80;
/* Virtual lines: labelled up to this scale value; class 50 only from 100,002 to 200,002. */
constexpr int32_t kVirtualMaxScale = 200000;
constexpr int32_t kVirtual50First = 100002;
constexpr int32_t kVirtual50Last = 200002;
constexpr int32_t kVirtualWhole = 5;
constexpr int32_t kVirtualTurnFirst = 60;
constexpr int32_t kVirtualTurnLast = 220;
/* Junction zoom: every name position is used. */
constexpr int32_t kJunctionClass = 15;
constexpr uint8_t kJunctionView = GSCENE_VIEW_JUNCTION_ZOOM;

tagGNAMETRAIL s_trail;
tagGPOINT s_back[GMAP_TRAIL_POINTS];
tagGPOINT s_front[GMAP_TRAIL_POINTS];

tagGMAPOBJ *Obj(void *mapObj) { return scene_Obj(mapObj); }
const tagGMAPPARAMS *P() { return g_pstMapParams; }
int32_t Language() { return P() != nullptr ? P()->cLanguage : 0; }

int32_t Axis(const tagGMAPOBJ *o) { return o->nInvCosLat65536 > 0 ? o->nInvCosLat65536 : 65536; }

int32_t Rotation(const tagGMAPOBJ *o)
{
    const int32_t a = scene_Trunc(o->fMapAngle) % 360;
    return a < 0 ? a + 360 : a;
}

int32_t Norm360(int32_t a)
{
    a %= 360;
    return a < 0 ? a + 360 : a;
}

int32_t FlatPitch(const tagGMAPOBJ *o) { return scene_Trunc(std::floor(o->fPitchAngle + 0.01f + 0.5f)); }

int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

/* Units of a name, counted up to 64. */
int32_t NameUnits(const GCHAR *name)
{
    int32_t n = 0;
    while (name != nullptr && n <= GMAP_NAME_MAX_UNITS && name[n] != 0) {
        ++n;
    }
    return n;
}

bool Shaped(const tagGMESHLINE *l) { return l != nullptr && l->pPoints != nullptr && mv::pointBytes(l->ucFormat) != 0; }

tagGPOINT Pt(const tagGMESHDATA &m, const tagGMESHLINE &l, int32_t k)
{
    return mv::decodePoint(m, l.pPoints, l.ucFormat, static_cast<uint32_t>(k));
}

int64_t Manhattan(const tagGPOINT &a, const tagGPOINT &b)
{
    return std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
}

/* The point of the segment a-b nearest to p. The reader computes a name
 * position's point along its segment with a table direction, so it may lie
 * a unit or two beside the segment; the name is centred on the road itself. */
tagGPOINT OntoSegment(const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0.0) {
        return a;
    }
    const double t = std::clamp(((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / len2,
                                0.0, 1.0);
    return {static_cast<int32_t>(std::llround(a.x + t * dx)), static_cast<int32_t>(std::llround(a.y + t * dy)), a.z};
}

/* Walks from `from` along a road (next point index `next`, direction dir)
 * and on into the roads linked at its ends, until maxDist is walked; the
 * points into out (at most cap). A road met again, or more than kMaxHops
 * links, ends the walk. */
int32_t WalkSide(const tagGMESHDATA &m, int32_t poly, int32_t road, int32_t next, int32_t dir, tagGPOINT from,
                 int64_t maxDist, int32_t axis, tagGPOINT *out, int32_t cap)
{
    int32_t n = 0;
    int64_t walked = 0;
    int32_t visited[kMaxHops + 1];
    int32_t nv = 0;
    visited[nv++] = road;
    const tagGMESHLINE *line = mv::lineAt(m, poly, road);
    while (Shaped(line) && n < cap && walked < maxDist) {
        if (next < 0 || next >= line->usCount) {
            if (nv > kMaxHops) {
                break;
            }
            const int32_t link = mv::nameLink(*line, dir < 0 ? 0 : 1);
            const tagGMESHLINE *l2 = mv::lineAt(m, poly, link);
            if (!Shaped(l2) || l2->usCount < 1 || std::find(visited, visited + nv, link) != visited + nv) {
                break;
            }
            visited[nv++] = link;
            const tagGPOINT a = Pt(m, *l2, 0);
            const tagGPOINT b = Pt(m, *l2, l2->usCount - 1);
            if (Manhattan(from, a) <= Manhattan(from, b)) {
                next = 0;
                dir = 1;
            } else {
                next = l2->usCount - 1;
                dir = -1;
            }
            line = l2;
            continue;
        }
        const tagGPOINT q = Pt(m, *line, next);
        walked += maplable_DCalcDistance(&from, &q, axis);
        out[n++] = q;
        from = q;
        next += dir;
    }
    return n;
}

/* The point at distance at along the trail (clamped to its ends). */
tagGPOINT PointAt(const tagGNAMETRAIL &t, int64_t at)
{
    if (t.nCount <= 0) {
        return {0, 0, 0};
    }
    if (at <= t.anAt[0]) {
        return t.astPts[0];
    }
    const int64_t *end = t.anAt + t.nCount;
    const int64_t *it = std::upper_bound(t.anAt, end, at);
    if (it == end) {
        return t.astPts[t.nCount - 1];
    }
    const int32_t i = static_cast<int32_t>(it - t.anAt) - 1;
    const int64_t len = t.anAt[i + 1] - t.anAt[i];
    tagGPOINT out = t.astPts[i];
    if (len > 0) {
        maplable_PointOnLineEx(&t.astPts[i], &t.astPts[i + 1], &out, Sat32(at - t.anAt[i]), Sat32(len));
    }
    return out;
}

/* A character's share of the gap: a Latin letter (with or without
 * diacritics: "Linnégatan" is spaced as "Linnegatan") its width, any other
 * character half a full-width step. */
int32_t Share(GCHAR c, int64_t half, int64_t &latin)
{
    const GCHAR base = maplabel_LatinBase(c);
    if (base != 0) {
        const tagGMAPPARAMS *p = P();
        latin += p != nullptr ? p->anAsciiWidth[base] : kWidthFull;
        return 0;
    }
    return static_cast<int32_t>(half);
}

/* The turn test alone (the second pass's characters). */
bool TurnsWithin(const tagGMAPOBJ *o, const tagGCHARPOS *pos, int32_t count)
{
    const int32_t axis = Axis(o);
    const int32_t rot = Rotation(o);
    for (int32_t k = 1; k + 1 < count; ++k) {
        int32_t d1 = maplable_DCalcLineDir(&pos[k].stPt, &pos[k - 1].stPt, axis) + rot;
        int32_t d2 = maplable_DCalcLineDir(&pos[k].stPt, &pos[k + 1].stPt, axis) + rot;
        if (d1 > 360) d1 -= 360;
        if (d2 > 360) d2 -= 360;
        const int32_t diff = std::abs(d1 - d2);
        if (diff < kMinTurn || diff > kMaxTurn) {
            return false;
        }
    }
    return true;
}

int32_t DisplayMode(const tagGMAPOBJ *o)
{
    const tagGMAPPARAMS *p = P();
    const bool gl = p->cRenderMode == 1;
    const int32_t pitch = FlatPitch(o);
    if ((pitch != 90 && !gl) || (p->cPoiFlags & kNamesAtPoints) == kNamesAtPoints) {
        return GMAP_NAME_AT_POINT;
    }
    if (pitch == 90) {
        return GMAP_NAME_ALONG;
    }
    return (p->cPoiFlags & kUprightNames) != 0 && gl ? GMAP_NAME_UPRIGHT : GMAP_NAME_ALONG;
}

/* The label of a whole name at a point (display modes 1 and 2). */
tagGPOINTTEXT WholeName(const tagGMESHLINE &line, const GCHAR *name, int32_t units, const tagGPOINT &at,
                        int32_t kind, void *mapObj)
{
    tagGPOINTTEXT l{};
    const int32_t type = rc::sceneRoadLabelType(line.ucClass);
    const int32_t font = maplable_GetFontSize(type, mapObj);
    l.nType = type;
    l.u8LabelType = static_cast<uint8_t>(type);
    l.u8LabelKind = static_cast<uint8_t>(kind);
    l.nItemIndex = -1;
    l.nMeshSlot = -1;
    l.stPos = at;
    l.nTextLen = units;
    l.pText = name;
    if (units == 1) {
        l.aszInline[0] = name[0];
        l.pText = nullptr;
    }
    l.s16Placement = GMAP_PLACE_TEXT;
    l.s16Priority = GMAP_PRIORITY_OUTSIDE;
    l.s16Spacing = static_cast<int16_t>(maplabel_Spacing());
    l.s16FontW = static_cast<int16_t>(font);
    l.s16FontH = static_cast<int16_t>(font);
    return l;
}

/* Results of laying a name along its road. */
constexpr int32_t kLaidTried = 0;       /* offered (placed, or refused whole) */
constexpr int32_t kLaidSkipped = 1;     /* not laid out at this position */
constexpr int32_t kLaidOffScreen = 2;   /* a letter would stand off the screen */

/* 1 when every character's cell (the font size around its point) lies on
 * the screen. */
bool AllOnScreen(tagGMAPOBJ *o, const tagGCHARPOS *pos, int32_t count, int32_t font)
{
    const float h = static_cast<float>(font) / 2.0f;
    for (int32_t k = 0; k < count; ++k) {
        float sx = 0.0f;
        float sy = 0.0f;
        if (pub_ConvertCoordEx(pos[k].stPt.x, pos[k].stPt.y, &sx, &sy, o) != 0) {
            return false;
        }
        const float rect[4] = {sx - h, sy - h, sx + h, sy + h};
        if (maplabel_OnScreen(rect, o) == 0) {
            return false;
        }
    }
    return true;
}

/* The first pass moved by delta along the trail (from its characters at
 * base); false when a character would leave the trail. */
bool Shift(tagGNAMETRAIL &t, const int64_t *base, tagGCHARPOS *first, int32_t count, int64_t delta)
{
    const int64_t total = t.anAt[t.nCount - 1];
    for (int32_t k = 0; k < count; ++k) {
        if (base[k] + delta < 0 || base[k] + delta > total) {
            return false;
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        t.anCharAt[k] = base[k] + delta;
        first[k].stPt = PointAt(t, t.anCharAt[k]);
        first[k].nAngle = 0;
    }
    return true;
}

/* Steps 4 and 5 of a name along its road from the first pass's characters:
 * the reading direction, the re-spaced characters, their angles and the
 * name added whole (or refused whole). */
int32_t LayAlong(tagGMAPOBJ *o, const tagGMESHLINE *line, int32_t index, int32_t meshSlot, const GCHAR *name,
                 int32_t n, int32_t step, tagGCHARPOS *first, bool fromEnd)
{
    const int32_t font = maplable_GetFontSize(rc::sceneRoadLabelType(line->ucClass), o);
    /* 4. Reading direction, from the name's first character to its last. */
    const tagGPOINT &a = fromEnd ? first[n - 1].stPt : first[0].stPt;
    const tagGPOINT &b = fromEnd ? first[0].stPt : first[n - 1].stPt;
    const int32_t d = Norm360(Rotation(o) + pub_CalcLineDir(a.x, a.y, b.x, b.y));
    bool backwards = false;
    bool vertical = false;
    if (Language() == 1) {
        backwards = d >= kBackFirstL1 && d <= kBackLastL1;
    } else {
        backwards = d >= kBackFirst && d <= kBackLast;
        vertical = (d >= kVertFirstA && d <= kVertLastA) || (d >= kVertFirstB && d <= kVertLastB);
    }
    /* Characters in the road's order: the name runs against it when read
     * backwards (or, for names laid from the end, when not). */
    const int32_t flip = (backwards != fromEnd) ? 1 : 0;
    if (n == 1) {
        /* One character stands upright at its position. */
        first[0].nAngle = 0;
        if (!AllOnScreen(o, first, 1, font)) {
            return kLaidOffScreen;
        }
        maplable_SetLineLable2(0, 0, line, index, meshSlot, name, first, 1, o);
        return kLaidTried;
    }
    /* 5. Widths, angles, then the name whole or not at all. */
    tagGCHARPOS second[GMAP_NAME_MAX_UNITS];
    if (maplabel_GetLineLableSencond(o, flip, vertical ? 1 : 0, name, n, first, second, step, &s_trail) != 0 ||
        !TurnsWithin(o, second, n)) {
        return kLaidSkipped;
    }
    if (!AllOnScreen(o, second, n, font)) {
        return kLaidOffScreen;
    }
    maplable_ReAdjustLabel(o, second, n);
    maplable_SetLineLable2(flip, vertical ? 1 : 0, line, index, meshSlot, name, second, n, o);
    return kLaidTried;
}

}  // namespace

/* ---- Steps ------------------------------------------------------------------------------------------ */

int32_t maplabel_CharStep(void *mapObj, int32_t labelType)
{
    const tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr) {
        return 0;
    }
    const int32_t font = maplable_GetFontSize(labelType, mapObj);
    const float factor = FlatPitch(o) != 90 ? o->fScaleY : o->fPixToWorld;
    const int64_t base = Language() == 1 ? kStepLanguage1 : kStepFull;
    return Sat32(base * scene_Trunc(static_cast<double>(font) * factor));
}

int32_t maplabel_CharGap(GCHAR before, GCHAR after, int32_t half)
{
    int64_t latin = 0;
    const int64_t wide = Share(before, half, latin) + Share(after, half, latin);
    return Sat32(wide + (latin * half + kWidthFull / 2) / kWidthFull);
}

int32_t maplable_GetText_Dis(const GCHAR *name, int32_t index, int32_t a)
{
    if (name == nullptr || index <= 0) {
        return 0;
    }
    return maplabel_CharGap(name[index - 1], name[index], a / 2);
}

/* ---- First pass ------------------------------------------------------------------------------------- */

int32_t maplabel_LineLableCalc(void *mapObj, const tagGMESHDATA *mesh, int32_t poly, int32_t index,
                               int32_t candidate, int32_t step, int32_t count, tagGCHARPOS *out,
                               tagGNAMETRAIL *trail)
{
    tagGMAPOBJ *o = Obj(mapObj);
    const tagGMESHLINE *line = mesh != nullptr ? mv::lineAt(*mesh, poly, index) : nullptr;
    if (o == nullptr || !Shaped(line) || out == nullptr || step <= 0 || count < 1 ||
        count > GMAP_NAME_MAX_UNITS) {
        return GMAP_FAIL;
    }
    if (candidate < 0 || candidate >= mv::namePositions(*line)) {
        return GMAP_FAIL;
    }
    const int32_t seg = static_cast<int32_t>(mv::nameShapePoint(*line, candidate));
    if (seg >= line->usCount) {
        return GMAP_FAIL;
    }
    tagGNAMETRAIL &t = trail != nullptr ? *trail : s_trail;
    tagGPOINT anchor = mv::namePoint(*mesh, *line, candidate);
    if (seg + 1 < line->usCount) {
        anchor = OntoSegment(anchor, Pt(*mesh, *line, seg), Pt(*mesh, *line, seg + 1));
    } else {
        anchor = Pt(*mesh, *line, seg);
    }
    const int32_t axis = Axis(o);
    /* Room for the second pass too: its gaps reach 2.5 steps at most. */
    const int64_t reach = int64_t{count + 2} * step * 3;
    const int32_t cap = (GMAP_TRAIL_POINTS - 1) / 2;
    const int32_t nb = WalkSide(*mesh, poly, index, seg, -1, anchor, reach, axis, s_back, cap);
    const int32_t nf = WalkSide(*mesh, poly, index, seg + 1, 1, anchor, reach, axis, s_front, cap);
    t.nCount = 0;
    for (int32_t i = nb - 1; i >= 0; --i) t.astPts[t.nCount++] = s_back[i];
    t.nAnchor = t.nCount;
    t.astPts[t.nCount++] = anchor;
    for (int32_t i = 0; i < nf; ++i) t.astPts[t.nCount++] = s_front[i];
    t.anAt[0] = 0;
    for (int32_t i = 1; i < t.nCount; ++i) {
        t.anAt[i] = t.anAt[i - 1] + maplable_DCalcDistance(&t.astPts[i - 1], &t.astPts[i], axis);
    }
    const int64_t at = t.anAt[t.nAnchor];
    const int64_t total = t.anAt[t.nCount - 1];
    for (int32_t k = 0; k < count; ++k) {
        /* Odd counts: the middle character at the anchor; even counts: the two
         * middle ones half a step either side of it. */
        const int64_t d = (count & 1) != 0 ? at + int64_t{k - count / 2} * step
                                           : at + int64_t{k - count / 2} * step + step / 2;
        if (d < 0 || d > total) {
            return GMAP_FAIL;
        }
        t.anCharAt[k] = d;
        out[k].stPt = PointAt(t, d);
        out[k].nAngle = 0;
    }
    return 0;
}

int32_t maplable_AngleJudge2(void *mapObj, const tagGCHARPOS *pos, int32_t count)
{
    const tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || pos == nullptr) {
        return GMAP_FAIL;
    }
    if (count < 3) {
        return 0;
    }
    const int64_t minGap = int64_t{kMinGapPixels} * scene_Trunc(o->fPixToWorld);
    for (int32_t k = 1; k + 1 < count; ++k) {
        if (Manhattan(pos[k].stPt, pos[k - 1].stPt) < minGap) {
            return GMAP_FAIL;
        }
    }
    return TurnsWithin(o, pos, count) ? 0 : GMAP_FAIL;
}

/* ---- Second pass and angles ------------------------------------------------------------------------ */

int32_t maplabel_GetLineLableSencond(void *mapObj, int32_t reverse, int32_t vertical, const GCHAR *name,
                                     int32_t count, const tagGCHARPOS *first, tagGCHARPOS *out, int32_t step,
                                     const tagGNAMETRAIL *trail)
{
    (void)vertical;
    (void)first;
    const tagGMAPOBJ *o = Obj(mapObj);
    const tagGNAMETRAIL &t = trail != nullptr ? *trail : s_trail;
    if (o == nullptr || name == nullptr || out == nullptr || count < 2 || count > GMAP_NAME_MAX_UNITS ||
        (reverse != 0 && reverse != 1) || (vertical != 0 && vertical != 1) || t.nCount < 1) {
        return GMAP_FAIL;
    }
    const int32_t half = Language() == 1 ? step : step / 2;
    auto charAt = [&](int32_t k) { return reverse != 0 ? name[count - 1 - k] : name[k]; };
    const int64_t total = t.anAt[t.nCount - 1];
    if (reverse == 0) {
        int64_t d = t.anCharAt[0];
        out[0] = {PointAt(t, d), 0};
        for (int32_t k = 1; k < count; ++k) {
            d += maplabel_CharGap(charAt(k - 1), charAt(k), half);
            if (d > total) return GMAP_FAIL;
            out[k] = {PointAt(t, d), 0};
        }
    } else {
        int64_t d = t.anCharAt[count - 1];
        out[count - 1] = {PointAt(t, d), 0};
        for (int32_t k = count - 2; k >= 0; --k) {
            d -= maplabel_CharGap(charAt(k + 1), charAt(k), half);
            if (d < 0) return GMAP_FAIL;
            out[k] = {PointAt(t, d), 0};
        }
    }
    return 0;
}

void maplable_ReAdjustLabel(void *mapObj, tagGCHARPOS *pos, int32_t count)
{
    const tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || pos == nullptr || count <= 0) {
        return;
    }
    if (count == 1) {
        pos[0].nAngle = 0;
        return;
    }
    const int32_t axis = Axis(o);
    const int32_t rot = Rotation(o);
    for (int32_t k = 0; k < count; ++k) {
        const tagGPOINT &a = pos[k == 0 ? 0 : k - 1].stPt;
        const tagGPOINT &b = pos[k == count - 1 ? count - 1 : k + 1].stPt;
        pos[k].nAngle = Norm360(maplable_DCalcLineDir(&a, &b, axis) + rot);
    }
}

/* ---- Adding ------------------------------------------------------------------------------------------ */

int32_t maplable_AddLable2(int32_t offset, const tagGMESHLINE *road, int32_t index, int32_t meshSlot,
                           const tagGPOINT *point, int32_t angle, GCHAR c, int32_t groupSize, int32_t groupStart,
                           void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || road == nullptr || point == nullptr) {
        return GMAP_FAIL;
    }
    tagGLABELLIST &list = o->stLabels;
    int32_t a = (offset + angle) % 360;
    if (a < 0) a += 360;
    tagGPOINTTEXT l{};
    const uint8_t virtualType = rc::sceneVirtualLabelType(road->ucClass);
    const int32_t type = virtualType != 0 ? virtualType : rc::sceneRoadLabelType(road->ucClass);
    l.nType = type;
    maplable_PointTextInit(&l, a, point, &c, 1, o);
    l.u8LabelKind = GMAP_LABEL_ROAD_CHAR;
    l.nItemIndex = virtualType != 0 ? -1 : index;
    l.nMeshSlot = virtualType != 0 ? -1 : meshSlot;
    l.stPlaced = *point;
    l.s16GroupFirst = static_cast<int16_t>(groupStart);
    l.s16GroupLast = static_cast<int16_t>(groupStart + groupSize - 1);
    l.s16Forced = virtualType != 0 ? 1 : 0;
    float sx = 0.0f;
    float sy = 0.0f;
    if (pub_ConvertCoordEx(point->x, point->y, &sx, &sy, o) != 0) {
        maplabel_Trace(GMAP_TRACE_REFUSED, &l, -1, -1);
        return GMAP_FAIL;
    }
    const float h = static_cast<float>(l.s16FontH) / 2.0f;
    const float rect[4] = {sx - h, sy - h, sx + h, sy + h};
    std::memcpy(l.afTextRect, rect, sizeof(rect));
    /* Every letter of a road name on the screen (the name position only has
     * to lie in the view): a name cut by the screen's edge is not read. A
     * virtual line's letters keep the placement rule (forced). */
    if (l.s16Forced == 0 && maplabel_OnScreen(rect, o) == 0) {
        maplabel_Trace(GMAP_TRACE_REFUSED, &l, -1, -1);
        return GMAP_FAIL;
    }
    if (l.s16Forced == 0) {
        const float m = static_cast<float>(maplabel_Spacing());
        const int32_t before = std::min<int32_t>(groupStart, list.nCount);
        for (int32_t i = 0; i < before; ++i) {
            const tagGPOINTTEXT &other = list.astLabels[i];
            if (other.s16Placement == GMAP_PLACE_ICON) {
                continue;
            }
            const float *b = other.afTextRect;
            if (rect[0] <= b[2] + m && rect[2] >= b[0] - m && rect[1] <= b[3] + m && rect[3] >= b[1] - m) {
                maplabel_Trace(GMAP_TRACE_REFUSED, &l, -1, i);
                return GMAP_FAIL;
            }
        }
    }
    if (list.nCount >= GMAP_LABEL_MAX) {
        maplabel_Trace(GMAP_TRACE_REFUSED, &l, -1, -1);
        return GMAP_FAIL;
    }
    list.astLabels[list.nCount] = l;
    maplabel_Trace(GMAP_TRACE_PLACED, &list.astLabels[list.nCount], list.nCount, -1);
    ++list.nCount;
    return 0;
}

int32_t maplable_SetLineLable2(int32_t reverse, int32_t vertical, const tagGMESHLINE *road, int32_t index,
                               int32_t meshSlot, const GCHAR *name, const tagGCHARPOS *pos, int32_t count,
                               void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || road == nullptr || name == nullptr || pos == nullptr || count < 1) {
        return GMAP_FAIL;
    }
    int32_t offset = 0;
    if (Language() == 1) {
        offset = reverse != 0 ? 180 : 0;
    } else if (reverse == 0) {
        offset = vertical != 0 ? 90 : 0;
    } else {
        offset = vertical != 0 ? -90 : -180;
    }
    const int32_t start = o->stLabels.nCount;
    for (int32_t k = 0; k < count; ++k) {
        const GCHAR c = reverse != 0 ? name[count - 1 - k] : name[k];
        /* Latin letters lie along a vertical name, ideographs stand upright. */
        const int32_t turn = vertical != 0 && Language() != 1 && maplabel_LatinBase(c) != 0 ? -90 : 0;
        if (maplable_AddLable2(offset + turn, road, index, meshSlot, &pos[k].stPt, pos[k].nAngle, c, count, start,
                               o) != 0) {
            if (o->stLabels.nCount > start) {
                maplabel_Trace(GMAP_TRACE_WITHDRAWN, nullptr, start, o->stLabels.nCount - 1);
            }
            o->stLabels.nCount = static_cast<int16_t>(start);
            return GMAP_FAIL;
        }
    }
    return 0;
}

/* ---- A road's name ---------------------------------------------------------------------------------- */

int32_t maplabel_LineNameStatic(void *mapObj, const tagGMESHDATA *mesh, int32_t meshSlot, int32_t poly,
                                int32_t index, int32_t force)
{
    tagGMAPOBJ *o = Obj(mapObj);
    const tagGMESHLINE *line = mesh != nullptr ? mv::lineAt(*mesh, poly, index) : nullptr;
    if (o == nullptr || P() == nullptr || line == nullptr) {
        return GMAP_FAIL;
    }
    const GCHAR *name = line->pszName;
    const int32_t n = NameUnits(name);
    const int32_t positions = mv::namePositions(*line);
    if (n < 1 || n > GMAP_NAME_MAX_UNITS || positions == 0) {
        return GMAP_FAIL;
    }
    /* 1. Name positions used at the map's scale class and in view. */
    const int32_t cls = o->eViewType == kJunctionView ? kJunctionClass : o->stModule.nScaleClass;
    int32_t cands[GMAP_NAME_CANDIDATES];
    int32_t nc = 0;
    for (int32_t a = 0; a < positions && nc < GMAP_NAME_CANDIDATES; ++a) {
        const uint8_t level = mv::nameLevel(*line, a);
        const uint32_t seg = mv::nameShapePoint(*line, a);
        if (!rc::sceneShownAt(level, cls) || seg >= line->usCount) {
            continue;
        }
        if (force == 0) {
            const tagGPOINT p = mv::namePoint(*mesh, *line, a);
            if (map2d_RectClip(p.x, p.y, 0, 0, o) != GMAP_VISIBLE) {
                continue;
            }
        }
        cands[nc++] = a;
    }
    const int32_t mode = DisplayMode(o);
    const int32_t type = rc::sceneRoadLabelType(line->ucClass);
    const int32_t step = maplabel_CharStep(o, type);
    const bool fromEnd = rc::sceneNameFromEnd(line->ucFlags);
    tagGCHARPOS first[GMAP_NAME_MAX_UNITS];
    for (int32_t c = 0; c < nc; ++c) {
        const int32_t cand = cands[c];
        if (mode == GMAP_NAME_ALONG) {
            /* 3. Lay and check the characters. */
            if (maplabel_LineLableCalc(o, mesh, poly, index, cand, step, n, first, &s_trail) != 0 ||
                maplable_AngleJudge2(o, first, n) != 0) {
                continue;
            }
            /* 4.-5. The name at the first pass's characters. */
            int32_t laid = LayAlong(o, line, index, meshSlot, name, n, step, first, fromEnd);
            /* A name that would stand partly off the screen (its letters must
             * all be on it) slides along its road by whole steps, at most its
             * own length either way, until it stands wholly on the screen. */
            int64_t base[GMAP_NAME_MAX_UNITS];
            std::copy(s_trail.anCharAt, s_trail.anCharAt + n, base);
            for (int32_t j = 1; laid == kLaidOffScreen && j <= n; ++j) {
                for (const int32_t sign : {1, -1}) {
                    if (!Shift(s_trail, base, first, n, int64_t{sign} * j * step) ||
                        maplable_AngleJudge2(o, first, n) != 0) {
                        continue;
                    }
                    laid = LayAlong(o, line, index, meshSlot, name, n, step, first, fromEnd);
                    if (laid != kLaidOffScreen) {
                        break;
                    }
                }
            }
            continue;
        }
        /* 6. The whole name at the position. */
        const tagGPOINT at = mv::namePoint(*mesh, *line, cand);
        tagGPOINTTEXT l = WholeName(*line, name, n, at, mode == GMAP_NAME_UPRIGHT ? GMAP_LABEL_ROAD_AT_POINT
                                                                                  : GMAP_LABEL_ROAD_CHAR, o);
        if (mode == GMAP_NAME_UPRIGHT && n > 1) {
            const int32_t k = std::min(n, 3);
            if (maplabel_LineLableCalc(o, mesh, poly, index, cand, 2 * step, k, first, &s_trail) != 0 ||
                maplable_AngleJudge2(o, first, k) != 0) {
                continue;
            }
            float ax = 0, ay = 0, bx = 0, by = 0;
            if (pub_ConvertCoordEx(first[0].stPt.x, first[0].stPt.y, &ax, &ay, o) != 0 ||
                pub_ConvertCoordEx(first[1].stPt.x, first[1].stPt.y, &bx, &by, o) != 0) {
                continue;
            }
            /* Screen rows run downwards; the direction is taken with y up,
             * counter-clockwise as every other label angle, so that the name
             * turns the way its road does. */
            const tagGPOINT sa = {scene_Trunc(ax), -scene_Trunc(ay), 0};
            const tagGPOINT sb = {scene_Trunc(bx), -scene_Trunc(by), 0};
            const int32_t u = maplable_DCalcLineDir(&sa, &sb, kScreenAxis);
            int32_t angle = u;
            if (u >= kUprightTurnFirst && u <= kUprightMid) {
                angle = u + 180;
            } else if (u > kUprightMid && u <= kUprightTurnLast) {
                angle = u - 180;
            }
            l.s16Angle = static_cast<int16_t>(Norm360(angle));
        }
        maplable_ShowOneRoadName(l, mode, o);
    }
    return mode;
}

/* ---- Virtual lines ---------------------------------------------------------------------------------- */

int32_t maplable_GetVirtualLineLable(const tagGMESHLINE *line, int32_t displayValue, const tagGMESHDATA *mesh,
                                     void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || line == nullptr || mesh == nullptr || !Shaped(line) || line->usCount < 1) {
        return GMAP_FAIL;
    }
    const GCHAR *name = line->pszName;
    const int32_t n = NameUnits(name);
    if (n < 1) {
        return GMAP_FAIL;
    }
    const int32_t axis = Axis(o);
    /* The line's length and its points. */
    int64_t total = 0;
    for (int32_t k = 1; k < line->usCount; ++k) {
        const tagGPOINT a = Pt(*mesh, *line, k - 1);
        const tagGPOINT b = Pt(*mesh, *line, k);
        total += maplable_DCalcDistance(&a, &b, axis);
    }
    auto pointAt = [&](int64_t at) {
        tagGPOINT prev = Pt(*mesh, *line, 0);
        int64_t walked = 0;
        for (int32_t k = 1; k < line->usCount; ++k) {
            const tagGPOINT q = Pt(*mesh, *line, k);
            const int64_t len = maplable_DCalcDistance(&prev, &q, axis);
            if (walked + len >= at && len > 0) {
                tagGPOINT out = prev;
                maplable_PointOnLineEx(&prev, &q, &out, Sat32(at - walked), Sat32(len));
                return out;
            }
            walked += len;
            prev = q;
        }
        return prev;
    };
    if (Language() == 1 || displayValue == kVirtualWhole) {
        tagGPOINTTEXT l{};
        const uint8_t vt = rc::sceneVirtualLabelType(line->ucClass);
        const int32_t type = vt != 0 ? vt : line->ucClass;
        const int32_t font = maplable_GetFontSize(type, o);
        l.nType = type;
        l.u8LabelType = static_cast<uint8_t>(type);
        l.u8LabelKind = GMAP_LABEL_ROAD_CHAR;
        l.s16Placement = GMAP_PLACE_TEXT;
        l.s16Priority = GMAP_PRIORITY_OUTSIDE;
        l.s16Forced = vt != 0 ? 1 : 0;
        l.nItemIndex = -1;
        l.nMeshSlot = -1;
        l.s16Spacing = static_cast<int16_t>(maplabel_Spacing());
        l.s16FontW = static_cast<int16_t>(font);
        l.s16FontH = static_cast<int16_t>(font);
        l.stPos = pointAt(total / 2);
        if (n <= GMAP_NAME_MAX_UNITS) {
            l.nTextLen = n;
            l.pText = name;
        }
        return maplabel_AutoPoint(&l, 1, o->stLabels.nCount, o);
    }
    if (n > GMAP_NAME_MAX_UNITS) {
        return GMAP_FAIL;
    }
    tagGCHARPOS pos[GMAP_NAME_MAX_UNITS];
    for (int32_t i = 0; i < n; ++i) {
        pos[i].stPt = n == 1 ? Pt(*mesh, *line, 0) : pointAt(total * i / (n - 1));
        pos[i].nAngle = 0;
    }
    int32_t reverse = 0;
    if (n > 1) {
        const int32_t d = Norm360(maplable_DCalcLineDir(&pos[0].stPt, &pos[1].stPt, axis) + Rotation(o));
        reverse = d >= kVirtualTurnFirst && d <= kVirtualTurnLast ? 1 : 0;
    }
    const int32_t start = o->stLabels.nCount;
    for (int32_t k = 0; k < n; ++k) {
        const GCHAR c = reverse != 0 ? name[n - 1 - k] : name[k];
        if (maplable_AddLable2(0, line, -1, -1, &pos[k].stPt, 0, c, n, start, o) != 0) {
            if (o->stLabels.nCount > start) {
                maplabel_Trace(GMAP_TRACE_WITHDRAWN, nullptr, start, o->stLabels.nCount - 1);
            }
            o->stLabels.nCount = static_cast<int16_t>(start);
            return GMAP_FAIL;
        }
    }
    return 0;
}

void maplable_VirtualLine(void *mapObj, const tagGMESHREC *records, const tagGMAPSELITEM *items, int32_t count,
                          int32_t displayValue)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || records == nullptr || items == nullptr) {
        return;
    }
    const int32_t scale = o->stModule.nLabelScale;
    if (scale > kVirtualMaxScale) {
        return;
    }
    const bool with50 = scale >= kVirtual50First && scale <= kVirtual50Last;
    const GCHAR *names[GMAP_VIRTUAL_NAMES];
    int32_t known = 0;
    for (int32_t s = 0; s < count; ++s) {
        const tagGMAPSELITEM &si = items[s];
        if (si.nRecord < 0 || si.nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHDATA &mesh = records[si.nRecord].stData;
        const tagGMESHLINE *line = mv::lineAt(mesh, si.nPoly, si.nObject);
        if (line == nullptr || !rc::sceneLabelOnly(line->ucClass) ||
            (line->ucClass == rc::kClassVirtualFirst && !with50) || line->pszName == nullptr) {
            continue;
        }
        const int32_t n = NameUnits(line->pszName);
        bool seen = false;
        for (int32_t k = 0; k < known && !seen; ++k) {
            seen = NameUnits(names[k]) == n &&
                   std::memcmp(names[k], line->pszName, static_cast<size_t>(n) * sizeof(GCHAR)) == 0;
        }
        if (seen || n == 0) {
            continue;
        }
        if (maplable_GetVirtualLineLable(line, displayValue, &mesh, o) == 0 && known < GMAP_VIRTUAL_NAMES) {
            names[known++] = line->pszName;
        }
    }
}
