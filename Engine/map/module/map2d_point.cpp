/*
 * Road-name and POI display objects and the label buffer (see
 * map2d_point.h): the selections of the mesh cache offered to label
 * placement, the point objects made from the placed labels, and the label
 * buffer's frames (state 14) and zoom steps (states 12 and 13).
 */
#include "Engine/map/module/map2d_point.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/data/imgl.h"
#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/module/maplabel.h"
#include "Engine/map/module/maplabel_line.h"
#include "Engine/map/module/mapimage.h"
#include "Engine/map/module/meshview.h"
#include "Engine/map/scene/transform.h"
#include "dbl_forward.h"

namespace mv = navi::meshview;
namespace rc = navi::roadcodes;

namespace {

/* View types from this one have no label buffer of their own. */
constexpr int32_t kOwnLabelViews = 4;
/* cPoiFlags: bit 2 no road names on normal roads; bit 3 icons and bit 4
 * texts only for control POIs. */
constexpr uint8_t kNoRoadNames = 0x04;
constexpr uint8_t kIconsControlOnly = 0x08;
constexpr uint8_t kTextsControlOnly = 0x10;
/* Road names shorter than this are designations, not street names. */
constexpr int32_t kShortestRoadName = 3;
/* Large types from this one keep their text. */
constexpr int32_t kTextLargeType = 100;
/* Label-buffer key: drawing flags, language << 8, spacing << 16, text sizes << 24. */
constexpr int32_t kKeyLanguageShift = 8;
constexpr int32_t kKeyDensityShift = 16;
constexpr int32_t kKeyTextShift = 24;

tagGMAPOBJ *Obj(void *mapObj) { return scene_Obj(mapObj); }
tagGMAPPARAMS *P() { return g_pstMapParams; }
// The null result covers both a missing object and an object without a label buffer, so a caller
// that has tested it may go on to read o.
tagGLABELBUF *Buf(tagGMAPOBJ *o) { return o != nullptr ? static_cast<tagGLABELBUF *>(o->pPoiCache) : nullptr; }

// P() is used without a null test in most of the functions below; they rely on this check, or on
// an explicit test of the pointer, having come first.
bool Ready() { return g_pstMapParams != nullptr && g_stPointBuf.pBlock != nullptr; }

// Rounds to the nearest degree with a slight upward bias, since 0.51 is added before the floor:
// 89.6 gives 90 and 89.4 gives 89.
int32_t FlatPitch(const tagGMAPOBJ *o) { return scene_Trunc(std::floor(o->fPitchAngle + 0.01f + 0.5f)); }

// The remainder of a negative angle is negative in C++, so it is lifted into 0-359: -30 becomes
// 330.
int32_t MapAngle(const tagGMAPOBJ *o)
{
    const int32_t a = scene_Trunc(o->fMapAngle) % 360;
    return a < 0 ? a + 360 : a;
}

// Counts at most one unit beyond limit, so limit + 1 means "longer than limit" and the rest of the
// text is not read. With limit 3 a text of ten units gives 4, one of two units gives 2; null gives
// 0.
int32_t Units(const GCHAR *text, int32_t limit)
{
    int32_t n = 0;
    while (text != nullptr && n <= limit && text[n] != 0) {
        ++n;
    }
    return n;
}

/* The view test of a map box: 0 outside, 1 inside, else crossing. */
int32_t BoxInView(tagGMAPOBJ *o, const tagGRECT &box)
{
    tagGRECT r;
    // The test takes the box as converted for the object's current view, not the stored map box.
    map_GetNowRect(box.left, box.top, box.right, box.bottom, &r, o);
    return pub_RectIsInTrapeZium(o, &r);
}

/* Nothing is offered while the replayed labels of a zoom step are shown. */
bool Offering(tagGMAPOBJ *o)
{
    // The null tests must stay in front, as the last condition reads through P() and o. A zoom
    // step with an empty label list does not stop the offering.
    return o != nullptr && Ready() && o->pBuildBuf != nullptr &&
           !(P()->cZoomLabelsInUse == 1 && o->stLabels.nCount > 0);
}

/* The selection of a kind: the last one when it was of this kind. */
int32_t Selection(int32_t kind, tagGMAPOBJ *o, tagGMESHVIEW &view, tagGMESHREC *&recs)
{
    // On both paths the caller reads the items themselves from o->pBuildBuf, so reusing the last
    // count and view is only right while that buffer still holds the same selection. The level
    // test keeps nLevel - 1 inside astLevels.
    recs = nullptr;
    if (o->stModule.nLastSelKind == kind && o->stModule.stLastView.nLevel >= 1 &&
        o->stModule.stLastView.nLevel <= GMAP_LEVELS) {
        view = o->stModule.stLastView;
        recs = P()->astLevels[view.nLevel - 1].astRec;
        return o->stModule.nLastSelCount;
    }
    return map2ddata_GetDataByObj(kind, o, &recs, &view);
}

/* The saved label's text (or null). */
const GCHAR *TextOf(const tagGPOINTTEXT &l) { return maplabel_Text(&l); }

// The lengths are compared first, so the memcmp reads the same number of units from both texts.
// When one text is null the labels match only if the other is null too.
bool SameText(const tagGPOINTTEXT &a, const tagGPOINTTEXT &b)
{
    if (a.nTextLen != b.nTextLen) {
        return false;
    }
    const GCHAR *x = TextOf(a);
    const GCHAR *y = TextOf(b);
    if (x == nullptr || y == nullptr) {
        return x == y;
    }
    return std::memcmp(x, y, static_cast<size_t>(a.nTextLen) * sizeof(GCHAR)) == 0;
}

bool RoadName(const tagGPOINTTEXT &l) { return (l.u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0; }
// A zero in either coordinate counts as not placed; the functions below zero the position to take
// a saved label out of use.
bool HasPlaced(const tagGPOINTTEXT &l) { return l.stPlaced.x != 0 && l.stPlaced.y != 0; }

/* Offers a saved label again at its placed position (one-character labels
 * turned back by the map angle). */
int32_t Replay(tagGPOINTTEXT rec, int32_t n, int32_t start, tagGMAPOBJ *o)
{
    // rec is a copy, so neither the new position nor the turned angle reaches the saved array.
    rec.stPos = rec.stPlaced;
    if (rec.nTextLen == 1) {
        // Undoes the turn that map2d_ZoomPoiSave stored. A character at 50 degrees with the map at
        // 30 is saved as 50 + 330 = 380; replayed at 30 it gives 410 % 360 = 50, and with the map
        // at 40 it gives 60.
        rec.s16Angle = static_cast<int16_t>((rec.s16Angle + MapAngle(o)) % 360);
    }
    return maplabel_AutoPoint(&rec, n, start, o);
}

/* The end of the group that starts at index i of a saved array. */
int32_t GroupEnd(const tagGLABELARRAY &a, int32_t i)
{
    // Members of a group are neighbours that carry the same first and last index. The end is
    // exclusive and at least i + 1, so loops that continue from it advance even for a group of
    // one.
    int32_t j = i + 1;
    while (j < a.nCount && a.astLabels[j].s16GroupFirst == a.astLabels[i].s16GroupFirst &&
           a.astLabels[j].s16GroupLast == a.astLabels[i].s16GroupLast) {
        ++j;
    }
    return j;
}

/* Offers a saved group whole; 1 when every member was placed. */
bool ReplayGroup(tagGLABELARRAY &a, int32_t i, int32_t end, tagGMAPOBJ *o)
{
    // The list length before the group is both the group start handed to each placement and the
    // mark to return to when a member is refused.
    const int32_t start = o->stLabels.nCount;
    for (int32_t k = i; k < end; ++k) {
        if (Replay(a.astLabels[k], end - i, start, o) != 0) {
            if (o->stLabels.nCount > start) {
                maplabel_Trace(GMAP_TRACE_WITHDRAWN, nullptr, start, o->stLabels.nCount - 1);
            }
            // Cutting the count back takes off the members that were already accepted, so no
            // partial name stays on the list. The trace has to come first, while those entries
            // still lie within the count.
            o->stLabels.nCount = static_cast<int16_t>(start);
            return false;
        }
    }
    return true;
}

/* The saved labels that this replay did not leave on the list (refused,
 * evicted by a stronger label, or taken off with their group) lose their
 * placed position, so that the next frames of the zoom step show the same
 * labels: an evicted label would otherwise come back in the next frame
 * beside the label that evicted it, which is then forced and evicts
 * nothing. */
void ForgetUnshown(tagGMAPOBJ *o, tagGLABELARRAY &a)
{
    const tagGLABELLIST &list = o->stLabels;
    for (int32_t i = 0; i < a.nCount; ++i) {
        tagGPOINTTEXT &s = a.astLabels[i];
        if (!HasPlaced(s)) {
            continue;
        }
        bool shown = false;
        for (int32_t k = 0; k < list.nCount && !shown; ++k) {
            const tagGPOINTTEXT &l = list.astLabels[k];
            // Position, type, kind and item index together identify a label here; the text is not
            // compared.
            shown = l.stPlaced.x == s.stPlaced.x && l.stPlaced.y == s.stPlaced.y && l.nType == s.nType &&
                    l.u8LabelKind == s.u8LabelKind && l.nItemIndex == s.nItemIndex;
        }
        if (!shown) {
            // From now on HasPlaced fails for this record, and the loops of map2d_GetPointObjInBuf
            // that offer labels singly pass it over.
            s.stPlaced = {0, 0, 0};
        }
    }
}

}  // namespace

/* ---- Road names ---------------------------------------------------------------------------------- */

int32_t map2d_Build_LinePoiBuf(int32_t kind, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (!Offering(o)) {
        return 0;
    }
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    const int32_t sel = Selection(kind, o, view, recs);
    if (sel <= 0 || recs == nullptr) {
        // The result is the length of the whole label list, not the number of names added by this
        // call, so an empty selection still reports what was there before.
        return o->stLabels.nCount;
    }
    const auto *items = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    // Runs before the road-name flag is tested, so it also takes place when names are switched
    // off.
    maplable_VirtualLine(o, recs, items, sel, view.nLevel);
    if ((P()->cPoiFlags & kNoRoadNames) != 0) {
        return o->stLabels.nCount;
    }
    tagGLABELBUF *buf = Buf(o);
    // Names go through the label buffer only in its frame-to-frame state, with the pitch rounding
    // to 90 degrees and outside the junction zoom view; otherwise each name is placed anew.
    const bool keep = buf != nullptr && buf->nState == GMAP_LABELBUF_KEEP && FlatPitch(o) == 90 &&
                      o->eViewType != GSCENE_VIEW_JUNCTION_ZOOM;
    for (int32_t s = 0; s < sel; ++s) {
        const tagGMAPSELITEM &si = items[s];
        if (si.nRecord < 0 || si.nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHDATA &mesh = recs[si.nRecord].stData;
        const tagGMESHLINE *line = mv::lineAt(mesh, si.nPoly, si.nObject);
        /* A name of one or two characters is a designation (a stop's
         * platform letter, a bay or lot number of a service way), not the
         * name of a street: it is not drawn along the way. */
        if (line == nullptr || (si.nPoly != 0 && rc::sceneLabelOnly(line->ucClass)) || line->pstLabel == nullptr ||
            line->pstLabel->usCount == 0 || Units(line->pszName, kShortestRoadName) < kShortestRoadName) {
            continue;
        }
        const int32_t inView = BoxInView(o, line->stRect);
        if (inView == 0) {
            continue;
        }
        // Only items with nPoly 0 whose box lies wholly inside the view are buffered. Lines that
        // cross the view's edge, and items with another nPoly, go to the plain placement at the
        // end of the loop.
        if (keep && si.nPoly == 0 && inView == 1) {
            tagGVAEOBJECTID road = mesh.stKey;
            // The buffer key of a road is its mesh key with u8Rev cleared and the line's index as
            // object id, so a difference in u8Rev alone does not make it another road.
            road.u8Rev = 0;
            road.unObjectID = static_cast<uint32_t>(si.nObject);
            // The sum is unsigned, so the remainder is a valid slot from 0 to GMAP_ROAD_SLOTS - 1.
            // Different roads can fall on the same slot, which is why the full key is passed along
            // with it.
            const int32_t slot = static_cast<int32_t>((road.unMeshID + road.unObjectID) % GMAP_ROAD_SLOTS);
            // Zero means the buffer did not supply this road's name: it is placed now and then
            // stored. With any other result the road is finished.
            if (maplabel_FLnNameInBuf(o, &road, slot) == 0) {
                // Must be read before the placement: it tells maplabel_LnName2Buf where the labels
                // of this road begin on the list.
                const int32_t first = o->stLabels.nCount;
                const int32_t mode = maplabel_LineNameStatic(o, &mesh, si.nRecord, 0, si.nObject, 1);
                // A name set along the road counts one label for each of its units in a group, any
                // other mode one label for the whole name: a six-unit name gives 6 or 1.
                const int32_t perGroup = mode != GMAP_NAME_ALONG ? 1 : Units(line->pszName, GMAP_NAME_MAX_UNITS);
                maplabel_LnName2Buf(o, &road, first, perGroup, slot);
            }
            continue;
        }
        maplabel_LineNameStatic(o, &mesh, si.nRecord, si.nPoly, si.nObject, 0);
    }
    return o->stLabels.nCount;
}

int32_t map2d_GetRoadNameObject(void *mapObj)
{
    // Both calls append to the same list, so the count returned by the second one covers the
    // background lines as well.
    map2d_Build_LinePoiBuf(GMAP_KIND_BACK_LINES, mapObj);
    return map2d_Build_LinePoiBuf(GMAP_KIND_LINES, mapObj);
}

/* ---- POIs ----------------------------------------------------------------------------------------- */

int32_t map2d_Build_Point(int32_t kind, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (!Offering(o)) {
        return 0;
    }
    tagGMAPPARAMS *p = P();
    tagGMESHVIEW view;
    tagGMESHREC *recs = nullptr;
    // Unlike the road names, points take a new selection on each call and do not look at the last
    // one.
    const int32_t sel = map2ddata_GetDataByObj(kind, o, &recs, &view);
    if (sel <= 0 || recs == nullptr) {
        return o->stLabels.nCount;
    }
    tagGPOINTTEXT proto{};
    // The defaults are prepared once and copied for each point, so a field that the loop leaves
    // alone keeps its default and not the previous point's value.
    maplabel_PreTextInfo(&proto);
    const auto *items = static_cast<const tagGMAPSELITEM *>(o->pBuildBuf);
    const bool far = o->stModule.nLabelScale > GMAP_POI_ICON_SCALE;
    for (int32_t s = 0; s < sel; ++s) {
        const tagGMAPSELITEM &si = items[s];
        if (si.nRecord < 0 || si.nRecord >= GMAP_LEVEL_RECORDS) {
            continue;
        }
        const tagGMESHDATA &mesh = recs[si.nRecord].stData;
        const tagGMESHPOINT *pt = mv::pointAt(mesh, si.nObject);
        if (pt == nullptr || map2d_RectClip(pt->x, pt->y, pt->z, 0, o) != GMAP_VISIBLE) {
            continue;
        }
        tagGPOINTTEXT l = proto;
        // If the id lookup fails, key stays zero and the label keeps the default aucPoiKey; the
        // icon request below then falls back to GMAP_ICON_REGION.
        tagGVAEOBJECTID key{};
        if (dbl_m2dl_GetPackPoiId(&mesh, si.nObject, &key) == 0) {
            std::memcpy(l.aucPoiKey, &key, sizeof(l.aucPoiKey));
        }
        int32_t type = static_cast<int32_t>(mv::poiType(*pt));
        // The control flag and the large type are taken from the point's own type here, because
        // type may be set to 0 for far scales further down.
        const bool control = map2ddata_GetPoiControlFlag(static_cast<uint32_t>(type)) != 0;
        const int32_t large = image_GetLargeType(type);
        l.u8LabelType = static_cast<uint8_t>(large);
        l.stPos = {pt->x, pt->y, pt->z};
        l.s16Forced = mv::poiForced(*pt);
        l.s16Angle = 0;
        l.nItemIndex = si.nObject;
        l.nMeshSlot = si.nRecord;
        int32_t icon = mv::poiIcon(*pt);
        // Beyond the icon scale only points of the mark type keep type and icon. For the others
        // the zero icon also rules out a landmark icon below, and the zero type is what the
        // priority is looked up with.
        if (far) {
            if (large == GMAP_POI_MARK_TYPE) {
                l.u8Mark = 1;
            } else {
                icon = 0;
                type = 0;
            }
        }
        l.nType = type;
        /* The text. */
        if (large >= kTextLargeType || control || (p->cPoiFlags & kTextsControlOnly) == 0) {
            // A name longer than GMAP_POI_NAME_UNITS comes back as that limit plus one and fails
            // the range test: the label gets no text at all rather than a shortened one.
            const int32_t n = Units(pt->pszName, GMAP_POI_NAME_UNITS);
            if (n >= 1 && n <= GMAP_POI_NAME_UNITS) {
                l.nTextLen = n;
                l.pText = pt->pszName;
                // A single character is kept inside the record and pText is cleared; longer names
                // still point at the mesh's own string.
                if (n == 1) {
                    l.aszInline[0] = pt->pszName[0];
                    l.pText = nullptr;
                }
            }
        }
        const int32_t font = maplable_GetFontSize(large, o);
        l.s16FontW = static_cast<int16_t>(font);
        l.s16FontH = static_cast<int16_t>(font);
        /* The icon. */
        const int32_t landmark = mv::poiLandmarkIcon(*pt);
        // Text only is the starting assumption. The label becomes an icon label only after the
        // picture has been found with a positive width and height, so a missing picture leaves a
        // plain text label.
        l.u8LabelKind = GMAP_LABEL_TEXT_ONLY;
        l.s16Placement = GMAP_PLACE_TEXT;
        if (icon != 0 && (landmark != 0 || mv::poiIcon(*pt) != 0) &&
            (control || (p->cPoiFlags & kIconsControlOnly) == 0)) {
            // A landmark icon replaces the normal one but does not stand in for a missing one, as
            // the condition above needs a nonzero icon.
            const int32_t use = landmark != 0 ? landmark : icon;
            tagGMAPIMAGEREQUEST req{};
            req.eType = GMAP_ICON_POI;
            req.unClass = static_cast<uint32_t>(key.u16AdareaID != 0 ? key.u16AdareaID : GMAP_ICON_REGION) << 16;
            req.unPicture = static_cast<uint32_t>(use);
            uint32_t rect[2] = {0, 0};
            if (image_GetImageRect(&req, rect) == 0) {
                /* The type's icon is its normal icon (a landmark icon is the point's own). */
                if (use == icon) {
                    image_AddPoiDegree(1, use, static_cast<int32_t>(mv::poiType(*pt)));
                }
                // The second word of the rectangle packs the picture's size, width in the low half
                // and height in the high half.
                const int32_t w = IMGL_RECT_LOW(rect[1]);
                const int32_t h = IMGL_RECT_HIGH(rect[1]);
                if (w > 0 && h > 0) {
                    l.nIconId = use;
                    l.s16IconW = static_cast<int16_t>(w);
                    l.s16IconH = static_cast<int16_t>(h);
                    l.u8LabelKind = GMAP_LABEL_POI_ICON;
                    l.s16Placement = GMAP_PLACE_ICON_TEXT;
                }
            }
        }
        // The priority field has 16 bits, so the value is limited before the cast: 40000 becomes
        // 32767 instead of wrapping to a negative number, and -5 becomes 0.
        l.s16Priority = static_cast<int16_t>(std::clamp(image_GetPriority(type), 0, INT16_MAX));
        // Each point is offered as a group of one that starts at the current end of the list. The
        // result is not needed, since the function reports the list's length.
        maplabel_AutoPoint(&l, 1, o->stLabels.nCount, o);
    }
    return o->stLabels.nCount;
}

int32_t map2d_GetPointObject(void *mapObj)
{
    map2d_Build_Point(GMAP_KIND_BACK_POINTS, mapObj);
    return map2d_Build_Point(GMAP_KIND_POINTS, mapObj);
}

/* ---- Point objects ----------------------------------------------------------------------------------- */

int32_t map2ddata_GetPoint(void *mapObj, tagGMAPLIST *list, int32_t first, int32_t count)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    // The range must lie within the current list. A count of 0 is accepted and gives an empty list
    // with result 0.
    if (o == nullptr || list == nullptr || first < 0 || count < 0 || first + count > o->stLabels.nCount) {
        return GMAP_FAIL;
    }
    // One object more than needed is requested, so that an empty range does not ask for zero bytes
    // and get mistaken for a failed allocation.
    auto *objs = static_cast<tagGPOINTOBJ *>(map_FrameAlloc(o, (static_cast<uint64_t>(count) + 1) * sizeof(tagGPOINTOBJ)));
    if (objs == nullptr) {
        return GMAP_FAIL;
    }
    for (int32_t i = 0; i < count; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[first + i];
        tagGPOINTOBJ &p = objs[i];
        // Copies the leading fields in one block, which relies on tagGPOINTTEXT and tagGPOINTOBJ
        // having the same layout up to and including nTextLen. A field added to or moved in one of
        // them needs the same change in the other. The position copied here is then overwritten.
        std::memcpy(&p, &l, offsetof(tagGPOINTTEXT, nTextLen) + sizeof(l.nTextLen));
        // Handed over in drawing coordinates, as the line and area lists.
        if (P()->cRenderMode == 1) {
            pub_OpenGLPointTrans(l.stPos.x, l.stPos.y, l.stPos.z, &p.stPos, o);
        } else {
            pub_GDIPointTrans(l.stPos.x, l.stPos.y, l.stPos.z, &p.stPos, o);
        }
        // The block copy brought over the length but no text, so every path that ends without a
        // copied text must also set nTextLen to 0.
        p.pText = nullptr;
        const GCHAR *text = maplabel_Text(&l);
        if (text == nullptr || l.nTextLen <= 0) {
            p.nTextLen = 0;
            continue;
        }
        // Rounds to a multiple of four that leaves room for at least one more unit: 1 unit gives 7
        // & ~3 = 4 bytes, 2 units give 8, and 3 units give 11 & ~3 = 8.
        const uint64_t bytes = (static_cast<uint64_t>(l.nTextLen) * 2 + 5) & ~uint64_t{3};
        auto *copy = static_cast<GCHAR *>(map_FrameAlloc(o, bytes));
        if (copy == nullptr) {
            p.nTextLen = 0;
            continue;
        }
        std::memcpy(copy, text, static_cast<size_t>(l.nTextLen) * sizeof(GCHAR));
        p.pText = copy;
    }
    list->nCount = count;
    list->pItems = objs;
    return 0;
}

int32_t map2d_GetPointTextObject(tagGMAPLIST *roadNames, tagGMAPLIST *points, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr) {
        return GMAP_FAIL;
    }
    int32_t n = 0;
    // Only the number of road names is determined here, and the list is then cut at that index.
    // This is right only while all road names stand in front of the POIs, so names have to be
    // offered before points.
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        n += RoadName(o->stLabels.astLabels[i]) ? 1 : 0;
    }
    map2ddata_GetPoint(o, roadNames, 0, n);
    map2ddata_GetPoint(o, points, n, o->stLabels.nCount - n);
    return 0;
}

/* ---- The label buffer ---------------------------------------------------------------------------------- */

int32_t map2d_bUsePoiCache(void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    // The answer is 1 or 2, not 1 or 0, so it cannot be tested as a truth value.
    return Buf(o) != nullptr && o->eViewType != GSCENE_VIEW_JUNCTION_ZOOM ? 1 : 2;
}

int32_t map2d_LabelBufInUse(void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    const tagGLABELBUF *b = Buf(o);
    return b != nullptr && o->eViewType != GSCENE_VIEW_JUNCTION_ZOOM &&
                   (b->nState == GMAP_LABELBUF_ZOOM_IN || b->nState == GMAP_LABELBUF_ZOOM_OUT)
               ? 1
               : 0;
}

void map2d_SetLableBufMode(void *mapObj, int32_t mode)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    tagGMAPPARAMS *p = P();
    // The junction zoom view leaves early and changes neither the buffer's state nor the shared
    // zoom flag, unlike the view types handled next.
    if (b == nullptr || p == nullptr || o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM) {
        return;
    }
    if (o->eViewType >= kOwnLabelViews) {
        b->nState = GMAP_LABELBUF_IDLE;
        p->cZoomLabelsInUse = 0;
        return;
    }
    // The low bit of mode asks for the replay of saved labels. It is granted only when the buffer
    // is already in one of the two zoom states, which then stay untouched; otherwise the flag is
    // withdrawn and the call goes on as for an ordinary frame.
    p->cZoomLabelsInUse = static_cast<int8_t>(mode & 1);
    if ((mode & 1) != 0) {
        if (b->nState == GMAP_LABELBUF_ZOOM_IN || b->nState == GMAP_LABELBUF_ZOOM_OUT) {
            return;
        }
        p->cZoomLabelsInUse = 0;
    }
    // Each setting has its own bit range, so a change in one of them changes the key. Flags 4,
    // language 1, spacing 2 and text size 0 give 4 + 256 + 131072 = 131332.
    const int32_t key = p->cPoiFlags + p->cLanguage * (1 << kKeyLanguageShift) +
                        (static_cast<int32_t>(p->cLabelDensity) << kKeyDensityShift) +
                        (static_cast<int32_t>(p->cTextSizeGeneration) << kKeyTextShift);
    const int32_t angle = scene_Trunc(o->fMapAngle);
    const int32_t scale = scene_Trunc(o->fScaleValue);
    // Angle and scale are compared as whole numbers, so smaller movements keep the buffer. A real
    // change makes the state idle, which leads past the swap below to a full reset.
    if (angle != b->nAngle || scale != b->nScale || key != b->nKey) {
        b->nState = GMAP_LABELBUF_IDLE;
        b->nAngle = angle;
        b->nScale = scale;
        b->nKey = key;
    }
    // No rounding up as in FlatPitch: a pitch of 89.6 counts as tilted here. The new angle, scale
    // and key have already been noted at this point.
    if (scene_Trunc(o->fPitchAngle + 0.01f) < 90) {
        b->nState = GMAP_LABELBUF_IDLE;
        return;
    }
    // Next frame with unchanged settings: the labels of the last frame become the previous ones
    // and the other array is reused. Its records are not erased; setting the count to 0 is enough.
    if (b->nState == GMAP_LABELBUF_KEEP && b->pCurrent != nullptr && b->pPrevious != nullptr) {
        std::swap(b->pCurrent, b->pPrevious);
        b->pCurrent->nCount = 0;
        // The slots must be copied before they are cleared, or the last frame's road table would
        // be lost.
        std::memcpy(b->astPrevSlots, b->u.astSlots, sizeof(b->astPrevSlots));
        std::memset(b->u.astSlots, 0, sizeof(b->u.astSlots));
        return;
    }
    b->nState = GMAP_LABELBUF_KEEP;
    // Everything from stA to the end of the structure is cleared, so the state, angle, scale and
    // key set above survive only as long as they are declared before stA. The two pointers are set
    // afterwards for the same reason. A finished zoom step also ends up here.
    std::memset(&b->stA, 0, sizeof(*b) - offsetof(tagGLABELBUF, stA));
    b->pCurrent = &b->stA;
    b->pPrevious = &b->stB;
}

int32_t map2d_ZoomPoiSave(void *mapObj, tagGLABELARRAY *array, int32_t *count)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    if (count != nullptr) {
        *count = 0;
    }
    if (o == nullptr || b == nullptr || array == nullptr) {
        return GMAP_FAIL;
    }
    tagGZOOMLABELS &z = b->u.stZoom;
    // Stores single characters relative to the map's direction; Replay adds the angle of its own
    // frame again.
    const int32_t turn = 360 - MapAngle(o);
    int32_t n = 0;
    for (int32_t i = 0; i < o->stLabels.nCount && n < GMAP_LABEL_RECORDS; ++i) {
        tagGPOINTTEXT rec = o->stLabels.astLabels[i];
        if (rec.nTextLen == 1) {
            rec.s16Angle = static_cast<int16_t>(rec.s16Angle + turn);
            rec.pText = nullptr;
            if (rec.aszInline[0] == 0) {
                // Read from the list entry and not from rec, whose pText has just been cleared.
                const GCHAR *t = maplabel_Text(&o->stLabels.astLabels[i]);
                rec.aszInline[0] = t != nullptr ? t[0] : 0;
            }
        } else if (rec.nTextLen > 1) {
            const GCHAR *text = maplabel_Text(&rec);
            const int32_t bytes = (rec.nTextLen * 2 + 5) & ~3;
            // The text pool is not reset here, so the texts of successive saves follow one another
            // in it. The first text that does not fit ends the save: the labels before it are
            // kept, that one and all after it are left out.
            if (z.nTextUsed < 0 || z.nTextUsed + bytes >= GMAP_ZOOM_TEXT_BYTES) {
                break;
            }
            std::memset(z.aucText + z.nTextUsed, 0, static_cast<size_t>(bytes));
            std::memcpy(z.aucText + z.nTextUsed, text, static_cast<size_t>(rec.nTextLen) * sizeof(GCHAR));
            // The saved record now points into the buffer's own pool and no longer at the string
            // the label came with.
            rec.pText = reinterpret_cast<const GCHAR *>(z.aucText + z.nTextUsed);
            z.nTextUsed += bytes;
        }
        array->astLabels[n++] = rec;
    }
    array->nCount = n;
    if (count != nullptr) {
        *count = n;
    }
    return 0;
}

void map2d_DelSamePoi(void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    if (b == nullptr) {
        return;
    }
    // Only one of the two arrays is thinned: stB when zooming out, otherwise stA. The other serves
    // as the reference and is not changed.
    tagGLABELARRAY &cmp = b->nState == GMAP_LABELBUF_ZOOM_OUT ? b->stB : b->stA;
    const tagGLABELARRAY &other = b->nState == GMAP_LABELBUF_ZOOM_OUT ? b->stA : b->stB;
    const int32_t nc = std::clamp(cmp.nCount, 0, GMAP_LABEL_RECORDS);
    const int32_t no = std::clamp(other.nCount, 0, GMAP_LABEL_RECORDS);
    for (int32_t i = 0; i < nc; ++i) {
        tagGPOINTTEXT &x = cmp.astLabels[i];
        for (int32_t j = 0; j < no; ++j) {
            const tagGPOINTTEXT &y = other.astLabels[j];
            // Single characters are exempt from the position test. The text test applies at any
            // distance, but not when the label to be thinned is a road name.
            const bool samePlace = x.stPlaced.x == y.stPlaced.x && x.stPlaced.y == y.stPlaced.y && x.nTextLen != 1 &&
                                   y.nTextLen != 1;
            const bool sameText = !RoadName(x) && SameText(x, y);
            if (samePlace || sameText) {
                x.stPlaced.x = 0;
                x.stPlaced.y = 0;
                break;
            }
        }
    }
    // Closes the gaps in place and keeps the order. Records that had no placed position to begin
    // with are dropped as well.
    int32_t kept = 0;
    for (int32_t i = 0; i < nc; ++i) {
        if (HasPlaced(cmp.astLabels[i])) {
            cmp.astLabels[kept++] = cmp.astLabels[i];
        }
    }
    cmp.nCount = kept;
}

int32_t map2d_GetPointObjInBuf(tagGMAPLIST *list, int32_t which, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    if (list != nullptr) {
        *list = {0, nullptr};
    }
    if (o == nullptr || b == nullptr || list == nullptr) {
        return 0;
    }
    if (which == 1) {
        // Takes the run of labels at the end of the list behind the last road name. Nothing is
        // replayed here, so a call with another value of which must have built the list first.
        int32_t first = o->stLabels.nCount;
        while (first > 0 && !RoadName(o->stLabels.astLabels[first - 1])) {
            --first;
        }
        return map2ddata_GetPoint(o, list, first, o->stLabels.nCount - first) == 0 ? list->nCount : 0;
    }
    maplabel_Init(o);
    tagGLABELARRAY &A = b->stA;
    tagGLABELARRAY &B = b->stB;
    // The saved counts bound the loops below and are therefore brought into the arrays' range
    // first.
    A.nCount = std::clamp(A.nCount, 0, GMAP_LABEL_RECORDS);
    B.nCount = std::clamp(B.nCount, 0, GMAP_LABEL_RECORDS);
    if (b->nState == GMAP_LABELBUF_ZOOM_OUT) {
        // Zooming out, the groups of stA are offered first and whole; the POIs of stB follow one
        // by one and get what room is left.
        for (int32_t i = 0; i < A.nCount;) {
            const int32_t end = GroupEnd(A, i);
            if (ReplayGroup(A, i, end, o)) {
                // Replay works on copies, so the forced mark does not affect this pass but the
                // next replay of the saved record.
                for (int32_t k = i; k < end; ++k) A.astLabels[k].s16Forced = 1;
            }
            i = end;
        }
        for (int32_t i = 0; i < B.nCount; ++i) {
            tagGPOINTTEXT &l = B.astLabels[i];
            if (!HasPlaced(l)) continue;
            if (RoadName(l)) {
                // Road names of stB are not shown when zooming out; clearing the position takes
                // them out of the following frames too.
                l.stPlaced = {0, 0, 0};
                continue;
            }
            if (Replay(l, 1, o->stLabels.nCount, o) != 0) {
                l.stPlaced = {0, 0, 0};  // an accepted one keeps its place in the array
            }
        }
    } else if (b->nState == GMAP_LABELBUF_ZOOM_IN) {
        // Zooming in, the order is the road names of stB by group, then its POIs, then the POIs of
        // stA. Names come first because the result is read as the leading run of road names. Road
        // names of stA are not offered.
        for (int32_t i = 0; i < B.nCount;) {
            const int32_t end = GroupEnd(B, i);
            if (RoadName(B.astLabels[i]) && ReplayGroup(B, i, end, o)) {
                for (int32_t k = i; k < end; ++k) B.astLabels[k].s16Forced = 1;
            }
            i = end;
        }
        for (int32_t i = 0; i < B.nCount; ++i) {
            tagGPOINTTEXT &l = B.astLabels[i];
            if (RoadName(l) || !HasPlaced(l)) continue;
            if (Replay(l, 1, o->stLabels.nCount, o) != 0) {
                l.stPlaced = {0, 0, 0};
            }
        }
        for (int32_t i = 0; i < A.nCount; ++i) {
            tagGPOINTTEXT &l = A.astLabels[i];
            if (RoadName(l) || !HasPlaced(l)) continue;
            if (Replay(l, 1, o->stLabels.nCount, o) == 0) {
                l.s16Forced = 1;
            }
        }
    }
    // Has to wait until all offers are made, since a later label can still push out one that was
    // accepted earlier.
    ForgetUnshown(o, A);
    ForgetUnshown(o, B);
    int32_t n = 0;
    // Hands out only the road names at the front; the POIs behind them are fetched by a second
    // call with which set to 1.
    while (n < o->stLabels.nCount && RoadName(o->stLabels.astLabels[n])) {
        ++n;
    }
    return map2ddata_GetPoint(o, list, 0, n) == 0 ? list->nCount : 0;
}
