// Guidance kernel queries: guide posts, signboards, maneuvers, prompt texts,
// route information, the junction view and the display objects
// (guide_query.h). Every query reads the module records of guide.cpp and the
// route's extended table (guidepro.h); none keeps a pointer into its
// caller's records.
#include "Engine/guide/kernel/guide_query.h"

#include <algorithm>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/ggeometry.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guidedata.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/guide/kernel/rsou.h"
#include "Engine/guide/kernel/rsou_route.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/map_services.h"
#include "Engine/route/rou_guide.h"

namespace rc = navi::roadcodes;
namespace mc = navi::maneuvercodes;

namespace {

constexpr int32_t kNearSquareMetres = 500;   // square of the route point search
constexpr int32_t kMarkerWindow = 200;       // metres of the junction car marker
// Levels 3 and 4 index the route's apstCities cache as level minus 3, so the city list sits in
// slot 0 and the district list in slot 1. The two values must stay consecutive and start at
// kCityLevelCity.
constexpr int32_t kCityLevelCity = 3;
constexpr int32_t kCityLevelDistrict = 4;

// The three records are tested together because callers read the state and info records after this
// one check. g_pstGuideDataEx is not covered, which is why guided() tests it on its own.
bool initialised() { return g_pstGuideParam != nullptr && g_pstGuideState != nullptr && g_pstGuideInfo != nullptr; }
bool guiding() { return initialised() && g_pstGuideParam->ucGuiding != 0; }
// Null means either that the data record is absent or that no route is set, so callers test the
// result before using it.
tagGUIDEROUTE *guided() { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr; }
// Queries that take a route share this rule: a null argument selects the guided route, and the
// result is still null when there is none.
tagGUIDEROUTE *routeOr(void *route) { return route != nullptr ? static_cast<tagGUIDEROUTE *>(route) : guided(); }

bool hasTable(const tagGUIDEROUTE *r)
{
    return r != nullptr && r->pstEx != nullptr && r->pstEx->pstRoads != nullptr && r->nRoadCount > 0;
}

// Out-of-range numbers give null rather than a stray read. Callers rely on this to pass a road
// number of -1 straight through, such as carRoad() before initialisation or a maneuver link that
// leads nowhere.
tagGUIDEROADEX *entryAt(tagGUIDEROUTE *r, int32_t road)
{
    if (!hasTable(r) || road < 0 || road >= r->nRoadCount) return nullptr;
    return &r->pstEx->pstRoads[road];
}

// Distance from the route start to the end of the road: a start of 1200 and a length of 300 give
// 1500. An entry without a road counts as having no length and ends where it starts.
int32_t roadEnd(const tagGUIDEROADEX &e) { return e.nStartDis + (e.pstRoad != nullptr ? e.pstRoad->usLength : 0); }

int32_t carRoad() { return initialised() ? g_pstGuideState->stProgress.nRoad : -1; }
int32_t carDis() { return initialised() ? g_pstGuideState->stProgress.nCarDis : 0; }

bool overlaps(const tagGRECT &a, const tagGRECT &b)
{
    // Edges are inclusive, so rectangles that merely touch count as overlapping. The test expects
    // bottom <= top in both rectangles.
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Copies a name into a record field of GUIDE_NAME_UNITS units.
void copyName(GCHAR *dst, const GCHAR *src)
{
    // The field is emptied first so that a null source leaves an empty name, and its last unit is
    // forced to zero so that a name filling the field still ends inside it. dst must really have
    // GUIDE_NAME_UNITS units.
    dst[0] = 0;
    if (src != nullptr) Gstrncpy(dst, src, GUIDE_NAME_UNITS - 1);
    dst[GUIDE_NAME_UNITS - 1] = 0;
}

// The slot is not range-checked, so pass one of the GUIDE_TEXT_ constants. The result may be null,
// which copyName turns into an empty name.
const GCHAR *fixedText(int32_t slot) { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->aszText[slot] : nullptr; }

// The name after maneuver road m: the first road after it that is neither a
// connector nor a gate or shunt; the destination text when none is left.
const GCHAR *nameAfter(tagGUIDEROUTE *r, int32_t m)
{
    // The loop reads the extended table without testing it, so the caller must have checked
    // hasTable. When m is the last road the loop does not run and the destination text is
    // returned.
    for (int32_t j = m + 1; j < r->nRoadCount; ++j) {
        const tagGUIDEROADEX &e = r->pstEx->pstRoads[j];
        if (e.pstRoad == nullptr) continue;
        // The last road of the route is exempt from skipping. A route that ends on a connector
        // therefore still yields that road's name instead of falling through to the destination
        // text.
        if (j + 1 < r->nRoadCount &&
            (navi::rsou::skippedConnector(e.pstRoad) || guidedata_IsGateAndShunt(r, &e) == GUIDE_OK))
            continue;
        const GCHAR *name = guidedata_GetRoadNamePt(r, e.nNameIndex);
        // An unnamed road ends the search with the unknown-road text. Looking further would
        // announce the name of a road that does not follow the maneuver directly.
        return name != nullptr && name[0] != 0 ? name : fixedText(GUIDE_TEXT_UNKNOWN_ROAD);
    }
    return fixedText(GUIDE_TEXT_DESTINATION);
}

uint32_t pictureOf(const tagGUIDEROADEX &e)
{
    uint32_t picture = RouteSouEx_GetTurnImgID(e.usActionID);
    if (e.pstRoad != nullptr && (e.pstRoad->ucTypeFlags & GUIDE_RD_LINK_TURN_SIDE) != 0) picture |= GUIDE_PICTURE_SIDE_BIT;
    return picture;
}

// The board-distance rule: v the board's distance from the end of the
// previous maneuver road (the route start when none), A from there to the
// end of the road's next maneuver road.
bool boardKept(tagGUIDEROUTE *r, const tagGUIDEROADEX &e, uint32_t offset)
{
    // A link without a valid entry gives null here, and the base then becomes the route start at
    // distance 0.
    const tagGUIDEROADEX *prev = entryAt(r, e.nPrevManeuver);
    const int32_t base = prev != nullptr ? roadEnd(*prev) : 0;
    // Computed in 64 bits because offset is unsigned: in 32 bits a board lying before the base
    // would wrap to a huge positive distance and be kept.
    const int64_t v = int64_t{e.nStartDis} + offset - base;
    const tagGUIDEROADEX *next = entryAt(r, e.nNextManeuver);
    if (next == nullptr) return v > 30;
    const int64_t a = roadEnd(*next) - int64_t{base};
    // With the previous maneuver ending at 1000 and the next at 1040, a is 40 and a board passes
    // from 1031 on. With the next ending at 1300, a is 300 and the board must stand at 1051 or
    // later, so one at 1050 is dropped.
    return a < 51 ? v > 30 : v >= 51;
}

// The point offset metres along a road, by its point distances (decimetres).
tagGPOINT pointAlong(const tagGUIDEROADEX &e, uint32_t offset)
{
    const tagGUIDEROAD &road = *e.pstRoad;
    // Falls back to the road's first point when there is no segment or no distance array, and to a
    // zero point when the road has no points. The entry's pstRoad must not be null.
    tagGPOINT p = road.usPointCount > 0 ? road.pstPoints[0] : tagGPOINT{};
    if (road.usPointCount < 2 || e.pnPointDis == nullptr) return p;
    const int64_t dm = int64_t{offset} * 10;
    for (int32_t k = 1; k < road.usPointCount; ++k) {
        const int64_t a = e.pnPointDis[k - 1];
        const int64_t b = e.pnPointDis[k];
        // The last segment accepts offsets beyond its own end too, so the search does not run out
        // without a segment.
        if (dm <= b || k + 1 == road.usPointCount) {
            const tagGPOINT &s = road.pstPoints[k - 1];
            const tagGPOINT &t = road.pstPoints[k];
            // With point distances 0, 400 and 1000, an offset of 55 m is 550 dm and falls in the
            // second segment, giving f = 150 / 600 = 0.25. The clamp holds an overlong offset at
            // the segment's end, and the b > a test avoids dividing by zero when two points
            // coincide.
            const double f = b > a ? std::clamp(static_cast<double>(dm - a) / static_cast<double>(b - a), 0.0, 1.0) : 0.0;
            p.x = s.x + static_cast<int32_t>((static_cast<double>(t.x) - s.x) * f);
            p.y = s.y + static_cast<int32_t>((static_cast<double>(t.y) - s.y) * f);
            // The third coordinate is taken from the segment's start and not interpolated like x
            // and y.
            p.z = s.z;
            return p;
        }
    }
    return p;
}

void keyWords(const tagGVAEOBJECTID &k, uint32_t w[3])
{
    // Layer goes into the low byte, revision into the next and the area number into the upper
    // half: layer 2, revision 1 and area 0x10 give 0x00100102. The picture lookups in
    // guide_GetSignPost and the records it fills use this layout, so both change together.
    w[0] = uint32_t{k.u8LayerID} | uint32_t{k.u8Rev} << 8 | uint32_t{k.u16AdareaID} << 16;
    w[1] = k.unMeshID;
    w[2] = k.unObjectID;
}

// The route point nearest to a point and heading over the blocks overlapping
// the square around it: a foot on a segment scores its distance, otherwise
// the segment's start point scores its distance; the angle class is added and
// class 0 (against the heading) is skipped.
int32_t nearestRoutePoint(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road, int32_t *seg)
{
    tagGUIDEROUTE *r = guided();
    if (!guiding() || !hasTable(r) || point == nullptr) return GUIDE_FAIL;
    const tagGUIDEROUTEEX *ex = r->pstEx;
    tagGRECT square{};
    GuidePro_GetRectByDist(kNearSquareMetres, point->x, point->y, point->z, &square);
    // This value doubles as "nothing found". If no segment scores below it the function fails and
    // the caller's outputs stay untouched.
    int32_t best = RSOU_NO_SCORE;
    for (int32_t b = 0; b < ex->nBlockCount && ex->pstBlockRects != nullptr; ++b) {
        // The block rectangles are a coarse filter: a block that misses the square spares the walk
        // over its GUIDE_BLOCK_ROADS roads.
        if (!overlaps(ex->pstBlockRects[b], square)) continue;
        // Block b covers the roads from b * GUIDE_BLOCK_ROADS up to the next block's first road.
        // The last block may be partly filled, hence the cut at nRoadCount.
        const int32_t last = std::min(r->nRoadCount, (b + 1) * GUIDE_BLOCK_ROADS);
        for (int32_t i = b * GUIDE_BLOCK_ROADS; i < last; ++i) {
            const tagGUIDEROAD *d = ex->pstRoads[i].pstRoad;
            if (d == nullptr || d->usPointCount < 2 || d->pstPoints == nullptr) continue;
            for (int32_t k = 0; k + 1 < d->usPointCount; ++k) {
                const tagGPOINT &s = d->pstPoints[k];
                const tagGPOINT &t = d->pstPoints[k + 1];
                const int32_t angle = RouteSou_Angle(s.x, s.y, t.x, t.y, heading);
                if (angle == RSOU_ANGLE_OPPOSITE) continue;
                // math_CalcProjPoint takes the point in fx and fy and hands the foot back in the
                // same variables, so they are reloaded for each segment.
                int32_t fx = point->x;
                int32_t fy = point->y;
                tagGPOINT at = s;
                int32_t score;
                // A result below RSOU_NO_SCORE means that the foot lies on the segment. Otherwise
                // fx and fy are ignored and the result stays the segment's start.
                if (math_CalcProjPoint(s.x, s.y, t.x, t.y, &fx, &fy) < RSOU_NO_SCORE) {
                    score = Math_CalcDistance(point->x, point->y, fx, fy);
                    at.x = fx;
                    at.y = fy;
                } else {
                    score = Math_CalcDistance(point->x, point->y, s.x, s.y);
                }
                score += angle;
                // The strict comparison keeps the earlier segment on equal scores. Point, road and
                // segment are written together, so the three outputs describe the same match.
                if (score < best) {
                    best = score;
                    if (out != nullptr) *out = at;
                    if (road != nullptr) *road = i;
                    if (seg != nullptr) *seg = k;
                }
            }
        }
    }
    return best < RSOU_NO_SCORE ? GUIDE_OK : GUIDE_FAIL;
}

// guide_GetOneRoadSpName hands out a pointer to this single record. The next successful call
// overwrites it, so a caller must read or copy the result before asking again, and must not free
// it.
tagVMSPNAMERESULT s_spName;

}  // namespace

// ---- Guide posts, signboards, maneuvers, prompts -----------------------------------------

int32_t guide_GetGuidePost(int32_t most, int32_t unused, void *posts)
{
    (void)unused;
    tagGUIDEROUTE *r = guided();
    const int32_t cur = carRoad();
    if (most <= 0 || posts == nullptr || !guiding() || entryAt(r, cur) == nullptr) return 0;
    auto *out = static_cast<tagVMGUIDEPOST *>(posts);
    const int32_t car = carDis();
    int32_t count = 0;
    // The walk starts at the car's own road and follows the route order, so the posts come out
    // nearest first.
    for (int32_t j = cur; j < r->nRoadCount && count < most; ++j) {
        const tagGUIDEROADEX &e = r->pstEx->pstRoads[j];
        const tagGUIDEROAD *d = e.pstRoad;
        // Roads without a guide block are passed over before the class is looked at. Only a road
        // that carries a block can therefore end the list through the class test below.
        if (d == nullptr || d->pstGuide == nullptr) continue;
        if (d->ucClass != 1) break;  // guide posts along class-1 roads only
        tagVMMANEUVERREC dec{};
        RouteSou_GetRoadInfoFromSound(static_cast<uint32_t>(d->nMarker), &dec);
        const uint8_t layout = dec.aucField[0];
        const uint8_t field3 = dec.aucField[3];
        // The distance runs to the end of the road, not to a place along it, so the items of one
        // road share it.
        const int32_t distance = roadEnd(e) - car;
        const tagGUIDEBLOCK &block = *d->pstGuide;
        for (int32_t k = 0; k < block.ucItemCount && block.pstItems != nullptr; ++k) {
            const tagGUIDEITEM &item = block.pstItems[k];
            // An item passes in two ways: a non-zero value with flag 0, or the maneuver kind. The
            // latter must also stand on a road whose decoded marker has layout 1 and field 3
            // between 2 and 5, or be a service area or toll post.
            const bool qualifies =
                (item.ucValue != 0 && item.ucFlag == 0) ||
                (item.ucFlag == GUIDE_ITEM_KIND_MANEUVER &&
                 ((layout == 1 && field3 >= 2 && field3 <= 5) || item.ucValue == GUIDE_POST_SERVICE_AREA ||
                  item.ucValue == GUIDE_POST_TOLL));
            if (!qualifies || distance <= 0) continue;
            tagGUIDEITEM *entries = nullptr;
            GuidePro_GetRouteSingleSpName(r, j, &entries);
            // The record is built in the next unused slot and counted only once its name is found.
            // A failed lookup leaves the slot to be cleared and reused for a later road, so
            // entries at or past the returned count hold nothing valid.
            tagVMGUIDEPOST &post = out[count];
            std::memset(&post, 0, sizeof post);
            post.nDistance = distance;
            post.unValue = item.unValue;
            if (guidedata_GetGuidePostName(r, item.ucValue, &item, &post) == GUIDE_OK) ++count;
            // The loop also stops when the name lookup has failed, so a later item of the same
            // road is not tried in its place.
            break;  // one guide post a road
        }
    }
    return count;
}

int32_t guide_IsGetSignPost(tagGUIDEROUTE *route, int32_t road, const tagGUIDELANE *board)
{
    tagGUIDEROUTE *r = routeOr(route);
    const tagGUIDEROADEX *e = entryAt(r, road);
    if (e == nullptr || board == nullptr) return 0;
    // The board's unValue is its offset along the road. This is the same rule that
    // guide_GetSignPost applies when it filters a road's boards, so the two agree.
    return boardKept(r, *e, board->unValue) ? 1 : 0;
}

int32_t guide_GetSignPost(int32_t most, int32_t mode, void *boards)
{
    tagGUIDEROUTE *r = guided();
    const int32_t cur = carRoad();
    if (most <= 0 || boards == nullptr || !guiding() || entryAt(r, cur) == nullptr) return 0;
    if (RouteSou_IsShowZoom(r, cur) != 1) return 0;
    auto *out = static_cast<tagVMSIGNBOARD *>(boards);
    // Boards are gathered up to the route's end unless mode 1 finds a usable remembered maneuver.
    // One that lies behind the car or outside the route is ignored and the full range stays.
    int32_t last = r->nRoadCount - 1;
    if (mode == 1) {
        const int32_t m = g_pstGuideState->stProgress.anRemembered[0];
        if (m >= cur && m < r->nRoadCount) last = m;
    }
    const int32_t car = carDis();
    int32_t count = 0;
    for (int32_t j = cur; j <= last && count < most; ++j) {
        tagGUIDEROADEX &e = r->pstEx->pstRoads[j];
        tagGUIDEROAD *d = e.pstRoad;
        if (d == nullptr || d->pstGuide == nullptr || d->pstGuide->pstLanes == nullptr) continue;
        tagGUIDEBLOCK &block = *d->pstGuide;
        // The mark makes the filter run once per road. It edits the route's own lane array, so
        // later calls work on the shortened list and skip the picture lookups.
        if ((e.ucEntryMarks & GUIDE_ENTRY_BOARDS_EXAMINED) == 0) {
            // First visit: boards without a signboard picture or too close to
            // the previous maneuver are dropped from the road for good.
            int32_t kept = 0;
            for (int32_t k = 0; k < block.ucLaneCount; ++k) {
                const tagGUIDELANE &board = block.pstLanes[k];
                uint32_t key[3];
                keyWords(board.stKey, key);
                int32_t variant = 0;
                // The second key is the road's own key with its object word replaced by the
                // board's picture number. It is tried when the board's own key finds no picture.
                uint32_t roadKey[3];
                keyWords(d->stKey, roadKey);
                roadKey[2] = board.unPicture;
                const bool picture = guidedata_CheckImageBufExist(GUIDEDATA_PICTURE_SIGNBOARD, key, &variant) == GUIDE_OK ||
                                     guidedata_CheckImageBufExist(GUIDEDATA_PICTURE_SIGNBOARD, roadKey, &variant) == GUIDE_OK;
                if (!picture || !boardKept(r, e, board.unValue)) continue;
                // Compacts the array in place. kept never exceeds k, so a board is not overwritten
                // before it has been read, and the order of the remaining boards is preserved.
                block.pstLanes[kept++] = board;
            }
            block.ucLaneCount = static_cast<uint8_t>(kept);
            e.ucEntryMarks |= GUIDE_ENTRY_BOARDS_EXAMINED;
        }
        // Must come before pointAlong, which reads the entry's point distances and would otherwise
        // settle for the road's first point.
        GuidePro_GetRoadNodeDis(&e);
        for (int32_t k = 0; k < block.ucLaneCount && count < most; ++k) {
            const tagGUIDELANE &board = block.pstLanes[k];
            // An offset past the end of the road cannot be placed on it, so such a board is left
            // out of the result but stays in the list.
            if (board.unValue > d->usLength) continue;
            // 64-bit arithmetic keeps the sign, as unValue is unsigned. A road starting at 2000
            // with a board at offset 150 and the car at 2100 gives 50; a board level with the car
            // or behind it gives less than 1 and is skipped.
            const int64_t distance = int64_t{e.nStartDis} + board.unValue - car;
            if (distance < 1) continue;
            tagVMSIGNBOARD &rec = out[count++];
            std::memset(&rec, 0, sizeof rec);
            const tagGPOINT p = pointAlong(e, board.unValue);
            rec.nX = p.x;
            rec.nY = p.y;
            rec.nDistance = static_cast<int32_t>(distance);
            // These fields carry the road's key, while aunWord and unLast below carry the board's
            // own key in the packed form of keyWords.
            rec.u8LayerID = d->stKey.u8LayerID;
            rec.u8Rev = d->stKey.u8Rev;
            rec.u16AdareaID = d->stKey.u16AdareaID;
            rec.unMeshID = d->stKey.unMeshID;
            rec.unPicture = board.unPicture;
            uint32_t key[3];
            keyWords(board.stKey, key);
            rec.aunWord[0] = key[0];
            rec.aunWord[1] = key[1];
            rec.unLast = key[2];
        }
    }
    return count;
}

int32_t guide_GetManeuvers(int32_t most, int32_t single, void *records, void *navi)
{
    // The first record comes from the current navigation info, the later ones from the extended
    // table. With single set, the result only tells whether another maneuver follows closely (2)
    // or not (1).
    tagGUIDEROUTE *r = guided();
    if (!guiding() || r == nullptr) return 0;
    const tagVMNAVIINFO &info = g_pstGuideInfo->stNavi;
    if (navi != nullptr) {
        auto *copy = static_cast<tagVMNAVIINFO *>(navi);
        *copy = info;
        // An empty current name is handed out as null, so the receiver needs one test. Only the
        // caller's copy changes; the shared info keeps its pointer.
        if (copy->pszCurName != nullptr && copy->pszCurName[0] == 0) copy->pszCurName = nullptr;
    }
    if (records == nullptr || most <= 0) return 0;
    auto *out = static_cast<tagVMMANEUVERITEM *>(records);
    const int32_t timeToEnd = RouteMap_GetCarToNodeTime(r, r->nRoadCount - 1);
    tagVMMANEUVERITEM &first = out[0];
    std::memset(&first, 0, sizeof first);
    first.nDistance = info.nToManeuver;
    first.nCode = info.nCode;
    first.unPicture = info.unPicture;
    first.nTime = info.nTime;
    // What remains after the maneuver is the whole less the part before it: a time of 900 to the
    // end and 120 to the maneuver leaves 780. The distance below works the same way.
    first.nAfterTime = timeToEnd - info.nTime;
    first.nAfterDis = info.nRemain - info.nToManeuver;
    copyName(first.szNextName, info.pszNextName);
    int32_t count = 1;
    int32_t m = g_pstGuideState->stProgress.anRemembered[0];
    // Without a remembered maneuver road there is nothing to measure further maneuvers from, so
    // the list ends with the first record.
    if (m < 0 || !hasTable(r) || m >= r->nRoadCount) return count;
    const int32_t total = r->stGuideWork.anStat[GUIDE_STAT_TOTAL];
    // In single mode the limit is 2 even when most is 1, otherwise the loop would not start and
    // the following maneuver would never be looked at.
    const int32_t limit = single != 0 ? 2 : most;
    for (int32_t j = m + 1; j < r->nRoadCount && count < limit; ++j) {
        const tagGUIDEROADEX &e = r->pstEx->pstRoads[j];
        if (e.pstRoad == nullptr || IsSoundRoadExcludeStart(RouteSouEx_GetActionSouType(e.usActionID)) != 1) continue;
        // Measured from the end of the maneuver listed before, not from the car: road ends at 1500
        // and 1740 give 240. Only the first record's distance starts at the car.
        const int32_t distance = roadEnd(e) - roadEnd(r->pstEx->pstRoads[m]);
        // Returns 2 without writing a second record, so in single mode the caller may read nothing
        // beyond the first one.
        if (single != 0) return distance < GUIDE_MANEUVER_SINGLE_METRES ? 2 : 1;
        tagVMMANEUVERITEM &rec = out[count++];
        std::memset(&rec, 0, sizeof rec);
        rec.nDistance = distance;
        rec.nCode = e.pstRoad->nMarker;
        rec.unPicture = pictureOf(e);
        rec.nTime = RouteMap_GetCarToNodeTime(r, j);
        rec.nAfterTime = timeToEnd - rec.nTime;
        // roadEnd counts from the route start, so it is taken from the route's total length and
        // not from the remaining distance.
        rec.nAfterDis = total - roadEnd(e);
        copyName(rec.szNextName, nameAfter(r, j));
        // The maneuver just listed becomes the base of the next distance.
        m = j;
    }
    return count;
}

void *guide_GetManeuverString(int32_t code)
{
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || cfg->pstActions == nullptr) return nullptr;
    const uint32_t c = static_cast<uint32_t>(code);
    // The two same-road codes serve directly as indexes into the action table, while other codes
    // are first translated to their action number.
    const uint32_t action = (c == mc::kCodeSameRoadTurnSide || c == mc::kCodeSameRoadTurn) ? c : RouteSouEx_GetActionSouID(c);
    // Checks the index from either path, so an unknown code ends in null instead of a read past
    // the table.
    if (action >= cfg->usActionCount) return nullptr;
    const int32_t lang = g_pstGuideParam != nullptr && g_pstGuideParam->ucLanguage == GUIDE_LANG_ENGLISH ? 1 : 0;
    // The text belongs to the sound configuration and must not be freed or changed by the caller.
    return cfg->pstActions[action].apszWord[lang];
}

int32_t guide_GetNaviSound(int32_t bytes, int32_t pending, void *text, void *record)
{
    if (!guiding() || text == nullptr) return GUIDE_FAIL;
    auto *out = static_cast<GCHAR *>(text);
    auto *rec = static_cast<tagVMPROMPTREC *>(record);
    // bytes is the size of the text buffer in bytes. The composed prompt is checked in whole GCHAR
    // units, so a size of zero or less refuses it.
    const int64_t units = bytes / static_cast<int64_t>(sizeof(GCHAR));
    if (pending != 0) {
        tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
        if (rec != nullptr) std::memset(rec, 0, sizeof *rec);
        // No pending text still counts as success. The text buffer is not touched in this case, so
        // the caller recognises it by presetting an empty string or by the cleared record.
        if (p.szPending[0] == 0) return GUIDE_OK;
        const int64_t length = Gstrlen(p.szPending);
        // A text that does not fit is refused, never cut or lost silently.
        int32_t result = GUIDE_FAIL;
        if ((length + 1) * static_cast<int64_t>(sizeof(GCHAR)) < bytes) {
            std::memcpy(out, p.szPending, static_cast<size_t>(length + 1) * sizeof(GCHAR));
            result = GUIDE_OK;
        }
        // The pending text is taken off whether or not it was copied, so it is offered once. After
        // a refusal the GUIDE_FAIL result and the record are what the caller has left of it.
        p.szPending[0] = 0;
        if (rec != nullptr) *rec = p.stLastPrompt;
        return result;
    }
    tagGUIDEROUTE *r = guided();
    if (r == nullptr || g_pstGuideInfo->stNavi.nToManeuver < RSOU_SOUND_MIN_METRES) return GUIDE_FAIL;
    // The prompt is composed in a local buffer of the full pending size and copied only when it
    // fits, so a failure leaves the caller's text and record as they were.
    GCHAR composed[GUIDE_PENDING_UNITS] = {0};
    tagVMPROMPTREC local{};
    if (RouteSou_GetNaviSound(r, &g_pstGuideInfo->stNavi, composed, &local) != GUIDE_OK) return GUIDE_FAIL;
    // Guarantees an end for the Gstrlen that follows, even if the composed text fills the buffer.
    composed[GUIDE_PENDING_UNITS - 1] = 0;
    const int64_t length = Gstrlen(composed);
    if (length + 1 > units) return GUIDE_FAIL;
    std::memcpy(out, composed, static_cast<size_t>(length + 1) * sizeof(GCHAR));
    if (rec != nullptr) *rec = local;
    return GUIDE_OK;
}

// ---- Route information -------------------------------------------------------------------

int32_t guide_GetGuideRouteCityList(void *route, int32_t fromStart, int32_t level, void *codes, void *roads)
{
    if (level != kCityLevelCity && level != kCityLevelDistrict) return 0;
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || GuidePro_Ex(r) == nullptr || r->stMem.pstRoads == nullptr) return 0;
    // A reference to the route's cache slot, so that the assignment to list further down stores
    // the finished list in the route.
    tagGUIDECITYLIST *&list = r->apstCities[level - kCityLevelCity];
    if (list == nullptr) {
        const int32_t limit = level == kCityLevelCity ? GUIDE_CITY_MAX_LEVEL3 : GUIDE_CITY_MAX_LEVEL4;
        // The list and its arrays come from the route's own memory pool and live with the route,
        // so nothing is freed here. The slot is filled only at the end, and a failed allocation
        // leaves it empty for the next call to try again.
        auto *l = static_cast<tagGUIDECITYLIST *>(RoutePro_GuideDataMem_Malloc(&r->stMem, sizeof(tagGUIDECITYLIST)));
        if (l == nullptr) return 0;
        l->pnRoads = static_cast<int32_t *>(RoutePro_GuideDataMem_Malloc(&r->stMem, limit * sizeof(int32_t)));
        l->pnCodes = static_cast<int32_t *>(RoutePro_GuideDataMem_Malloc(&r->stMem, limit * sizeof(int32_t)));
        if (l->pnRoads == nullptr || l->pnCodes == nullptr) return 0;
        for (int32_t i = 0; i < r->nRoadCount && l->nCount < limit; ++i) {
            const tagGUIDEROAD &d = r->stMem.pstRoads[i];
            if (d.usPointCount == 0 || d.pstPoints == nullptr) continue;
            // A road is judged by its first point alone, so a border crossed inside a road shows
            // up at the next road.
            const int32_t code = guidedata_GetCityAdmincode(d.pstPoints[0].x, d.pstPoints[0].y, d.pstPoints[0].z, level);
            // Only neighbouring repeats are merged: codes 5, 5, 7, 5 give the list 5, 7, 5,
            // because a route may return to a city it has left. A code of -1 means that none was
            // found.
            if (code == -1 || (l->nCount > 0 && l->pnCodes[l->nCount - 1] == code)) continue;
            l->pnRoads[l->nCount] = i;
            l->pnCodes[l->nCount] = code;
            ++l->nCount;
        }
        list = l;
    }
    int32_t first = 0;
    if (fromStart == 0 && r == guided() && guiding()) {
        const int32_t cur = carRoad();
        // Finds the last entry that begins at or before the car's road. With entries at roads 0,
        // 12 and 40 and the car on road 25, first is 1 and two entries are reported.
        for (int32_t k = 0; k < list->nCount; ++k)
            if (list->pnRoads[k] <= cur) first = k;
    }
    // The caller receives pointers into the cached arrays, valid as long as the route's memory,
    // and must neither free nor change them.
    if (codes != nullptr) *static_cast<int32_t **>(codes) = list->pnCodes + first;
    if (roads != nullptr) *static_cast<int32_t **>(roads) = list->pnRoads + first;
    return list->nCount - first;
}

int32_t guide_GetPathStatisticInfo(void *route, int32_t remaining, void *stat)
{
    if (stat == nullptr) return GUIDE_FAIL;
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || GuidePro_Ex(r) == nullptr) return GUIDE_FAIL;
    int32_t road = 0;
    int32_t seg = 0;
    int32_t metres = 0;
    // Car progress applies to the guided route alone. Another route, or a car without a valid
    // road, is counted from the route's start with zeros.
    if (r == guided() && initialised() && entryAt(r, carRoad()) != nullptr) {
        const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
        road = p.nRoad;
        seg = std::max(p.nSeg, 0);
        // Metres already driven on the current road: the car at 2100 on a road starting at 2000
        // gives 100. The lower bound covers a car position slightly before the road's start.
        metres = std::max(p.nCarDis - r->pstEx->pstRoads[road].nStartDis, 0);
    }
    GuidePro_GetStatInfo(r);
    auto *out = static_cast<tagGUIDESTATREC *>(stat);
    // This branch writes straight into the caller's record. The other one updates the route's own
    // stGuideWork and then copies it, so it changes the figures that guide_GetManeuvers reads its
    // total from.
    if (remaining == 0) return RouteSou_UpdateDisEx(r, road, seg, metres, out);
    RouteSou_UpdateDis(r, road, seg, metres);
    std::memcpy(out->anStat, r->stGuideWork.anStat, sizeof out->anStat);
    return GUIDE_OK;
}

int32_t guide_GetGuideRouteInfo(void *route, void *info)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || info == nullptr) return GUIDE_FAIL;
    auto *out = static_cast<tagVMGUIDEROUTEINFO *>(info);
    // Cleared first because the journey part is copied only when the route has one; without it
    // those fields stay zero.
    std::memset(out, 0, sizeof *out);
    out->nFlag = r->nFlags > 0 ? 1 : 0;
    out->nReplanned = r->nReplan != 0 ? 1 : 0;
    out->nTraffic = r->nTraffic;
    // The two option bytes are joined with the low byte first: 0x34 and 0x12 become 0x1234.
    out->usOption = static_cast<uint16_t>(r->aucOption[0] | r->aucOption[1] << 8);
    std::memcpy(out->astPoint, r->astPoint, sizeof out->astPoint);
    if (r->pstJourney != nullptr) std::memcpy(out->astJourney, r->pstJourney, sizeof out->astJourney);
    return GUIDE_OK;
}

int32_t guide_GetGuideRoadID(int32_t size, int32_t x, int32_t y, int32_t z, int32_t most, void *ids)
{
    tagGUIDEROUTE *r = guided();
    if (!guiding() || !hasTable(r) || ids == nullptr || most <= 0) return 0;
    const tagGUIDEROUTEEX *ex = r->pstEx;
    if (ex->pstBlockRects == nullptr) return 0;
    tagGRECT square{};
    GuidePro_GetRectByDist(size, x, y, z, &square);
    auto *out = static_cast<tagGVAEOBJECTID *>(ids);
    int32_t count = 0;
    for (int32_t b = 0; b < ex->nBlockCount && count < most; ++b) {
        // Works in two stages like nearestRoutePoint: the block rectangle decides whether its
        // roads are looked at, then each road's own box is tested. The keys come out in route
        // order and stop at most.
        if (!overlaps(ex->pstBlockRects[b], square)) continue;
        const int32_t last = std::min(r->nRoadCount, (b + 1) * GUIDE_BLOCK_ROADS);
        for (int32_t i = b * GUIDE_BLOCK_ROADS; i < last && count < most; ++i) {
            const tagGUIDEROAD *d = ex->pstRoads[i].pstRoad;
            if (d != nullptr && overlaps(d->stBox, square)) out[count++] = d->stKey;
        }
    }
    return count;
}

int32_t guide_GetGuide3dRoadID(int32_t size, int32_t x, int32_t y, int32_t z, int32_t most, void *ids)
{
    // No 3D table is built for the routes of this system (no real-scene city).
    (void)size, (void)x, (void)y, (void)z, (void)most, (void)ids;
    return 0;
}

tagGUIDEROADEX *guide_GetRoadNodeDis(tagGUIDEROUTE *route, int32_t road)
{
    tagGUIDEROUTE *r = routeOr(route);
    // GuidePro_Ex has to succeed before entryAt is asked, since entryAt finds nothing without the
    // extended table. The returned entry lies inside that table and belongs to the route.
    if (r == nullptr || GuidePro_Ex(r) == nullptr) return nullptr;
    tagGUIDEROADEX *e = entryAt(r, road);
    if (e == nullptr) return nullptr;
    GuidePro_GetRoadNodeDis(e);
    return e;
}

void *guide_Get3DRoadNodeDis(tagGUIDEROUTE *route, int32_t road)
{
    (void)route, (void)road;
    return nullptr;  // no 3D table
}

int32_t guide_Get2dPtFrom3dPt(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road, int32_t *seg)
{
    // With no 3D table there is nothing to convert from, so the point is matched against the
    // guided route's ordinary roads.
    return nearestRoutePoint(point, heading, out, road, seg);
}

int32_t guide_Get3dPtFrom2dPt(const tagGPOINT *point, float heading, tagGPOINT *out, int32_t *road, int32_t *seg)
{
    (void)point, (void)heading, (void)out, (void)road, (void)seg;
    return GUIDE_FAIL;  // no 3D table
}

int32_t guide_GetOneRoadSpName(void *route, int32_t road, int32_t mode, void *special)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || special == nullptr || (mode != 0 && mode != 1)) return GUIDE_FAIL;
    if (GuidePro_Ex(r) == nullptr || entryAt(r, road) == nullptr) return GUIDE_FAIL;
    tagGUIDEITEM *items = nullptr;
    const int32_t n = GuidePro_GetRouteSingleSpName(r, road, &items);
    const tagGUIDEROAD *d = r->pstEx->pstRoads[road].pstRoad;
    if (n <= 0 || items == nullptr || d == nullptr) return GUIDE_FAIL;
    for (int32_t k = 0; k < n; ++k) {
        const tagGUIDEITEM &item = items[k];
        if (item.ucEntryCount == 0 || item.pstEntries == nullptr) continue;
        // Mode 1 takes service areas and, on class-2 roads, items with a non-zero unValue; mode 0
        // takes maneuver items. The first item that passes is returned and the rest are not
        // examined.
        const bool take = mode == 1 ? (item.ucValue == GUIDE_POST_SERVICE_AREA || (d->ucClass == 2 && item.unValue != 0))
                                    : item.ucFlag == GUIDE_ITEM_KIND_MANEUVER;
        if (!take) continue;
        std::memset(&s_spName, 0, sizeof s_spName);
        s_spName.nKind = mode == 0 ? 1 : item.ucFlag;
        s_spName.nType = item.ucValue;
        // Cut to the size of the fixed array in the result record; further entries are dropped.
        s_spName.nCount = std::min<int32_t>(item.ucEntryCount, GUIDE_SPNAME_MAX);
        for (int32_t i = 0; i < s_spName.nCount; ++i) {
            s_spName.astItem[i].nKind = static_cast<int32_t>(item.pstEntries[i].unValue);
            s_spName.astItem[i].pszText = guidedata_GetSpNamePt(r, static_cast<int32_t>(item.pstEntries[i].unSpare));
        }
        *static_cast<tagVMSPNAMERESULT **>(special) = &s_spName;
        return GUIDE_OK;
    }
    return GUIDE_FAIL;
}

// ---- Junction view and display objects ------------------------------------------------------

int32_t guide_ComputeCarPos(tagVMZOOMBLOCK *block)
{
    if (block == nullptr || !initialised()) return GUIDE_FAIL;
    const tagVMCARPATH &path = g_pstGuideState->stCarPath;
    // The upper bound matters as much as the lower one, because nCount is used to index the fixed
    // array of path points below.
    if (path.nCount <= 0 || path.nCount > GUIDE_CARPATH_POINTS) return GUIDE_FAIL;
    const int32_t h = g_pstGuideInfo->nHandOverRoad;
    int64_t a = block->nDistance;
    int64_t window = kMarkerWindow;
    // Without a hand-over road the marker is shown within the last 200 metres. With one, the
    // window grows by the hand-over offset, and a block for a different road has that offset added
    // to its distance so that both are measured to the same end.
    if (h <= 0) {
        if (a > kMarkerWindow && h == 0) return GUIDE_FAIL;
    } else {
        window = int64_t{g_pstGuideInfo->nHandOverOffset} + kMarkerWindow;
        if (block->nRoad != h) a += g_pstGuideInfo->nHandOverOffset;
        if (a > window) return GUIDE_FAIL;
    }
    // The path's last point is the default: it is kept when the distance has run down to zero, or
    // when the segment lengths do not add up to the wanted position.
    tagGPOINT marker = path.astPoint[path.nCount - 1];
    if (a > 0 && window > 0) {
        // Scales the distance covered within the window to the path's length: a window of 200 with
        // 50 left on a path of 400 gives 400 * 150 / 200 = 300. The 64-bit product cannot overflow
        // for values of this size.
        const int64_t into = int64_t{path.nTotal} * (window - a) / window;
        int64_t sum = 0;
        for (int32_t k = 0; k + 1 < path.nCount; ++k) {
            const int64_t len = path.anSegLen[k];
            sum += len;
            if (sum >= into) {
                // (sum - into) back from the segment's end.
                const tagGPOINT &s = path.astPoint[k];
                const tagGPOINT &t = path.astPoint[k + 1];
                // For into = 300 and two segments of 200, the sum reaches 400 in the second one,
                // so back is 100 / 200 = 0.5 and the marker lies halfway. A segment of zero length
                // puts it on the segment's end.
                const double back = len > 0 ? static_cast<double>(sum - into) / static_cast<double>(len) : 0.0;
                marker.x = t.x - static_cast<int32_t>((static_cast<double>(t.x) - s.x) * back);
                marker.y = t.y - static_cast<int32_t>((static_cast<double>(t.y) - s.y) * back);
                break;
            }
        }
    }
    // Only the low 16 bits of each coordinate are used, read as a signed number: 0xFFF6 becomes
    // -10.
    block->afCarMarker[0] = static_cast<float>(static_cast<int16_t>(marker.x & 0xFFFF));
    block->afCarMarker[1] = static_cast<float>(static_cast<int16_t>(marker.y & 0xFFFF));
    return GUIDE_OK;
}

int32_t guide_GetZoomObject(void *block, void *mapObj)
{
    if (block == nullptr) return GUIDE_FAIL;
    auto *out = static_cast<tagVMZOOMBLOCK *>(block);
    // Cleared before the remaining checks, so a caller that ignores a failure finds an empty block
    // and not the previous view.
    std::memset(out, 0, sizeof *out);
    tagGUIDEROUTE *r = guided();
    if (mapObj == nullptr || !guiding() || r == nullptr || g_pstGuideParam->ucZoomShown == 0 ||
        g_pstGuideParam->ucZoomPermitted == 0)
        return GUIDE_FAIL;
    const tagGUIDEROADEX *cur = entryAt(r, carRoad());
    if (cur != nullptr && cur->pstRoad != nullptr && cur->pstRoad->ucClass > 20) return GUIDE_FAIL;
    // The view is completed in a local copy and handed out in one piece at the end, so the shared
    // info record keeps its own state.
    tagVMZOOMBLOCK zoom = g_pstGuideInfo->stZoom;
    if (zoom.nRoad < 0) return GUIDE_FAIL;
    // The view's route without start point, guided, with the turn arrow of
    // its maneuver; then the roundabout roads after the maneuver.
    RouteMap_GetPathObject2(r, &zoom.stView.stPath, zoom.nRoad, mapObj, 0, 1, nullptr);
    RouteMap_GetCircleRroadID(r, zoom.nRoad + 1, &zoom.stView.nViewKind, &zoom.stView.stRoundabout,
                              &zoom.stView.stExit);
    // The distance is worked out afresh from the stored road end at each call and held at 0 once
    // the car has passed it.
    zoom.nDistance = std::max(0, g_pstGuideInfo->nZoomRoadEnd - carDis());
    const tagVMCARPATH &path = g_pstGuideState->stCarPath;
    // The car path belongs to one junction picture. If its key differs from this view's picture,
    // the marker would be placed by the wrong path, so it is not computed.
    const bool ours = std::memcmp(path.aunViewKey, zoom.aunPictureKey, sizeof path.aunViewKey) == 0 && path.nCount > 0;
    if (!(ours && guide_ComputeCarPos(&zoom) == GUIDE_OK)) {
        // A marker of -1, -1 tells the display that there is no car position to draw.
        zoom.afCarMarker[0] = -1.0f;
        zoom.afCarMarker[1] = -1.0f;
    }
    *out = zoom;
    return GUIDE_OK;
}

int32_t guide_GetZoomObjectEx(void *mapObj, int32_t index, int32_t kind, void *zoom)
{
    (void)kind;
    tagGUIDEROUTE *r = guided();
    const tagGUIDEROADEX *e = entryAt(r, index);
    if (zoom == nullptr || e == nullptr) return GUIDE_FAIL;
    if (IsSoundRoadExcludeStartEnd(RouteSouEx_GetActionSouType(e->usActionID)) != 1) return GUIDE_FAIL;
    // RouteMap_ZoomIn takes the address of the object pointer. A local copy is passed, so a change
    // to it does not reach the caller.
    void *obj = mapObj;
    return RouteMap_ZoomIn(r, static_cast<tagVMZOOMBLOCK *>(zoom), index, &obj);
}

int32_t guide_FreeZoomObjectEx(void *zoom)
{
    if (zoom == nullptr) return GUIDE_FAIL;
    auto *z = static_cast<tagVMZOOMBLOCK *>(zoom);
    std::memset(z, 0, sizeof *z);
    // Nothing is released here, the record is only reset. Zero is a valid road number, so -1 has
    // to mark the block as holding no view.
    z->nRoad = -1;
    return GUIDE_OK;
}

void *guide_GetOverviewMapObj(void *route, int32_t kind, void *param)
{
    (void)route;
    if (!initialised()) return nullptr;
    // The route argument is ignored: the views are built for the guided route, and without one
    // kinds 1, 3 and 4 give null.
    tagGUIDEROUTE *r = guided();
    void *obj = nullptr;
    switch (kind) {
    case 1: obj = r != nullptr ? RouteMap_GetOverviewMapObject(r, param) : nullptr; break;
    case 3: obj = r != nullptr ? RouteMap_GetCrossViewMapObject(r, param) : nullptr; break;
    case 4: obj = r != nullptr ? RouteMap_GetPartOverviewMapObj(r, param) : nullptr; break;
    case 6: {
        // The junction view's object only, at the junction view's size.
        const tagVMGUIDEPARAM *p = g_pstGuideParam;
        // This kind has its own object in the info record and needs no route. It returns directly,
        // bypassing the bookkeeping of the two shared objects below.
        if (RouteMap_CreateMapObject(&g_pstGuideInfo->pOverviewObj, p->anZoomCache[0], p->anZoomCache[1], p->nZoomWidth,
                                     p->nZoomHeight, ROUTEMAP_ZOOM_VIEW_TYPE) != GUIDE_OK)
            return nullptr;
        return g_pstGuideInfo->pOverviewObj;
    }
    default: return nullptr;  // several routes and route differences have no caller here
    }
    // dx needs no null test of its own: a non-null obj at this point implies a guided route, and
    // that route was read through the same pointer.
    tagVMGUIDEDATAEX *dx = g_pstGuideDataEx;
    // Notes which view kind the shared object now holds. Both objects are compared because either
    // may have been returned.
    if (obj != nullptr && obj == dx->pMapObjA) dx->nMapObjAKind = kind;
    if (obj != nullptr && obj == dx->pMapObjB) dx->nMapObjBKind = kind;
    return obj;
}

int32_t guide_GetPathObject(void *mapObj, void *route, void *out)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || mapObj == nullptr) return GUIDE_FAIL;
    GuidePro_Ex(r);
    const int32_t type = RouteMap_GetMapObjectViewType(mapObj);
    // A positive view type marks an overview object, which gets its path by that type. Otherwise
    // the ordinary path is made, with the last argument telling whether this is the guided route.
    if (type > 0) return RouteMap_GetOverViewPathObject(r, mapObj, type, out);
    return RouteMap_GetPathObject(r, out, mapObj, r == guided() ? 1 : 0);
}

int32_t guide_Get3DPathObject(void *mapObj, void *route, void *out)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || mapObj == nullptr) return GUIDE_FAIL;
    GuidePro_Ex(r);
    const int32_t type = RouteMap_GetMapObjectViewType(mapObj);
    // The same choice as in guide_GetPathObject, made with the 3D functions; keep the two in step.
    if (type > 0) return RouteMap_Get3DOverViewPathObject(r, mapObj, type, out);
    return RouteMap_Get3DPathObject(r, out, mapObj, r == guided() ? 1 : 0);
}

int32_t guide_GetRouteLineObject(void *route, void *list)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || list == nullptr || r->stMem.pstRoads == nullptr || r->nRoadCount <= 0) return 0;
    auto **out = static_cast<tagGROUTELINEOBJ **>(list);
    // One list is cached at a time and recognised by the route's address. A route whose roads
    // change at the same address keeps its old list until the buffer is dropped.
    if (g_pstRouteLineBuf != nullptr && g_pstRouteLineBuf->pstRoute == r && g_pstRouteLineBuf->pList != nullptr) {
        *out = static_cast<tagGROUTELINEOBJ *>(g_pstRouteLineBuf->pList);
        return g_pstRouteLineBuf->nCount;
    }
    if (g_pstRouteLineBuf != nullptr) {
        // The list goes before its holder, because the pointer to it is read from the holder.
        // Lines handed out earlier for another route become invalid here.
        Gfree(g_pstRouteLineBuf->pList);
        Gfree(g_pstRouteLineBuf);
        g_pstRouteLineBuf = nullptr;
    }
    auto *cache = static_cast<tagVMROUTELINEBUF *>(Gmalloc(sizeof(tagVMROUTELINEBUF)));
    auto *lines = static_cast<tagGROUTELINEOBJ *>(Gmalloc(sizeof(tagGROUTELINEOBJ) * static_cast<size_t>(r->nRoadCount)));
    if (cache == nullptr || lines == nullptr) {
        Gfree(cache);
        Gfree(lines);
        return 0;
    }
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        std::memset(&lines[i], 0, sizeof lines[i]);
        lines[i].nPointCount = r->stMem.pstRoads[i].usPointCount;
        // The points are borrowed from the route, not copied, so the list must not be used after
        // the route's memory is gone.
        lines[i].pstPoints = r->stMem.pstRoads[i].pstPoints;
    }
    cache->pstRoute = r;
    cache->pList = lines;
    cache->nCount = r->nRoadCount;
    // The global is set only once the list is complete. From then on the cache owns it, and the
    // caller must not free it.
    g_pstRouteLineBuf = cache;
    *out = lines;
    return r->nRoadCount;
}

int32_t guide_GetGuideArrow(int32_t kind, int32_t index, int32_t size, void *mapObj, void *arrow)
{
    (void)kind, (void)index, (void)size, (void)mapObj, (void)arrow;
    return 0;  // no caller; the arrows are the route display's
}

// ---- Route lists, times and traffic -------------------------------------------------------------

int32_t guide_GetGuideEventList(void *route, void *mapObj, int32_t count, void *list)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr) return 0;
    // Traffic is refreshed only when this call is the one that creates the extended table. A route
    // that already has its table keeps its present traffic state.
    if (r->pstEx == nullptr && GuidePro_Ex(r) != nullptr) RouteMap_UpdateTrafficInfo(r);
    return RouteMap_GetGuideEventList(r, mapObj, list, count);
}

int32_t guide_UpdateTrafficInfo(void *route)
{
    tagGUIDEROUTE *r = routeOr(route);
    // The route lists and times below follow this pattern: resolve the route, make sure of its
    // extended table, and answer 0 when either is lacking.
    return r != nullptr && GuidePro_Ex(r) != nullptr ? RouteMap_UpdateTrafficInfo(r) : 0;
}

int32_t guide_GetStaticRoadList(void *route, void *list)
{
    tagGUIDEROUTE *r = routeOr(route);
    return r != nullptr && GuidePro_Ex(r) != nullptr ? RouteMap_GetStaticRoadList(r, list) : 0;
}

int32_t guide_GetCurCarInfo(void *car) { return guided() != nullptr ? RouteMap_GetCurCarInfo(car) : 0; }

int32_t guide_GetTmcInfo(void *route, void *states)
{
    tagGUIDEROUTE *r = routeOr(route);
    return r != nullptr && GuidePro_Ex(r) != nullptr ? RouteMap_GetTmcInfo(r, states) : 0;
}

int32_t guide_FreeTmcInfo(void *route, void *states)
{
    tagGUIDEROUTE *r = routeOr(route);
    // Unlike guide_GetTmcInfo, the release does not ask for the extended table, so states can be
    // given back even if that table cannot be had.
    return r != nullptr ? RouteMap_FreeTmcInfo(r, states) : 0;
}

int32_t guide_GetTimeInfo(void *route, void *times)
{
    tagGUIDEROUTE *r = routeOr(route);
    return r != nullptr && GuidePro_Ex(r) != nullptr ? RouteMap_GetTimeInfo(r, times) : 0;
}

int32_t guide_GetManeuverList(void *route, void *list)
{
    tagGUIDEROUTE *r = routeOr(route);
    return r != nullptr && GuidePro_Ex(r) != nullptr ? RouteMap_GetManeuverList(r, list) : 0;
}

int32_t guide_GetRouteMinRect(void *route, int32_t kind, void *rect)
{
    tagGUIDEROUTE *r = routeOr(route);
    // Failure is reported as GUIDE_FAIL here, not as the 0 of the neighbouring list queries.
    if (r == nullptr || rect == nullptr || GuidePro_Ex(r) == nullptr) return GUIDE_FAIL;
    return RouteMap_GetRouteMinRect(r, kind, static_cast<tagGRECT *>(rect));
}

int32_t guide_GetGuideRoadList(void *route, int32_t start, int32_t count)
{
    tagGUIDEROUTE *r = routeOr(route);
    return r != nullptr ? RouteMap_GetGuideRoadList(r, start, count) : 0;
}

int32_t guide_FreeGuideRoadList(void *list, void *route)
{
    // The route is passed on untested, so the list is handed over for release even when no route
    // is left.
    return RouteMap_FreeGuideRoadList(list, routeOr(route));
}

int32_t guide_GetSimStartSound(void *route, void *text)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || text == nullptr) return GUIDE_FAIL;
    // The size of the text buffer is not passed along, so the caller has to provide one large
    // enough for the whole prompt.
    return RouteSouEx_GetSimStartSound(r, static_cast<GCHAR *>(text));
}
