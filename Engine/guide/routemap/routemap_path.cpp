// The route's display objects for one view and one frame: the visible roads
// (per block of 100 roads, then per road), their thinned points cut into
// screen pieces, the car's road split at the car, the journey-point lines
// and marks, the maneuver marks, the direction arrows and the turn arrow.
#include <algorithm>
#include <cstring>

#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/routemap/routemap_display.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"

namespace navi::routemap::display {

namespace {

// Scale value bounds of the thinning levels 1 to 14 (level 15 below all).
constexpr float kLevelBounds[] = {200000.0f, 100000.0f, 40000.0f, 20000.0f, 10000.0f, 5000.0f, 2000.0f,
                                  1000.0f,   500.0f,    200.0f,   100.0f,   50.0f,    25.0f,   15.0f};

// Rectangles that merely touch count as meeting. Both need top at or above bottom.
bool meets(const tagGRECT &a, const tagGRECT &b)
{
    return !(a.right < b.left || a.left > b.right || a.top < b.bottom || a.bottom > b.top);
}

// Height is left out of the comparison.
bool sameScreen(const tagGPOINT &a, const tagGPOINT &b) { return a.x == b.x && a.y == b.y; }

// The stage of the builder (the caller serialises the frames).
Stage &frameStage()
{
    static Stage stage;
    return stage;
}

// entryAt, inlined for the per-road loops of a frame.
inline tagGUIDEROADEX *entryOf(tagGUIDEROUTE *route, int32_t i)
{
    // A non-null result promises a road with a point array, so callers go straight through pstRoad
    // and pstPoints. It does not promise that the point count is above 0.
    if (route == nullptr || route->pstEx == nullptr || route->pstEx->pstRoads == nullptr || i < 0 ||
        i >= route->nRoadCount)
        return nullptr;
    tagGUIDEROADEX *e = &route->pstEx->pstRoads[i];
    return e->pstRoad != nullptr && e->pstRoad->pstPoints != nullptr ? e : nullptr;
}

// The thin buffer holds n points (grown when needed).
inline bool thinReady(int32_t n)
{
    // False only when the buffer was too small and could not be grown.
    return (n <= g_nMaxThinPoint && g_pstThinPoint != nullptr) || thinBuffer(n) != nullptr;
}

// A road first seen at level (below the level of its first point) keeps
// its first point from now on when one of its ends shows and they do not
// fall on one screen point; the first point's level.
[[gnu::noinline]] uint8_t promoteFirst(tagGUIDEROAD *road, int32_t level, void *mapObj, uint8_t first)
{
    // The level is written back into the road, so later frames at this level skip the projections.
    // With a first byte 0x73 and level 5 the byte becomes 0x53: the high nibble belongs to point
    // 0, and the low one, of point 1, is kept.
    const tagGPOINT &a = road->pstPoints[0];
    const tagGPOINT &b = road->pstPoints[road->usPointCount - 1];
    tagGPOINT sa{};
    tagGPOINT sb{};
    const int32_t okA = map_PointTrans(a.x, a.y, a.z, &sa, mapObj);
    const int32_t okB = map_PointTrans(b.x, b.y, b.z, &sb, mapObj);
    // One visible end is enough. With both visible, they must differ on screen, or the road would
    // shrink to a dot.
    if ((okA != 0 || okB != 0) && !(okA != 0 && okB != 0 && sameScreen(sa, sb))) {
        road->pucSigns[0] = static_cast<uint8_t>((road->pucSigns[0] & 0x0F) | (level << 4));
        return static_cast<uint8_t>(level);
    }
    return first;
}

// RouteMap_ThinningRoadPoint for a road with points and at least one of
// them, into out (room for all its points).
inline int32_t thinRoad(tagGUIDEROAD *road, int32_t level, void *mapObj, tagGPOINT *out)
{
    const int32_t n = road->usPointCount;
    const tagGPOINT *pts = road->pstPoints;
    // A road without levels cannot be thinned and is passed on whole.
    if (road->pucSigns == nullptr) {
        std::memcpy(out, pts, sizeof(tagGPOINT) * static_cast<size_t>(n));
        return n;
    }
    uint8_t first = n >= 2 ? static_cast<uint8_t>(road->pucSigns[0] >> 4) : 0;
    // This has to come before the loop, which reads the first byte again and must find point 0's
    // new level there.
    if (level < first && n >= 2) first = promoteFirst(road, level, mapObj, first);
    // Points 0..n-2 by their nibbles (two to a byte, the even point high),
    // then the last point by the first nibble. Every point is written and
    // kept by advancing the count; a nibble v is kept for 1 <= v <= level.
    const uint32_t below = level > 0 ? static_cast<uint32_t>(level) : 0u;
    // Subtracting 1 without sign folds both tests into one: at level 5 a nibble 5 gives 4, below 5
    // and kept; 6 gives 5 and is dropped; 0 wraps to the largest value and is dropped. As m cannot
    // pass k, writing before the test stays within room for n points.
    const uint8_t *signs = road->pucSigns;
    tagGPOINT *__restrict to = out;
    const tagGPOINT *__restrict from = pts;
    int32_t m = 0;
    int32_t k = 0;
    // The pairs stop short of the last point. With 5 points they cover 0 to 3; with 4 they cover 0
    // and 1, and the step after the loop handles 2.
    for (; k + 2 < n; k += 2) {
        const uint32_t b = signs[k / 2];
        to[m] = from[k];
        m += (b >> 4) - 1u < below ? 1 : 0;
        to[m] = from[k + 1];
        m += (b & 0x0Fu) - 1u < below ? 1 : 0;
    }
    if (k + 1 < n) {
        to[m] = from[k];
        m += static_cast<uint32_t>(signs[k / 2] >> 4) - 1u < below ? 1 : 0;
    }
    // The last point shares the first one's level, so both ends stay or go together. A first
    // nibble of 0 drops both.
    if (first != 0 && first <= level) to[m++] = from[n - 1];
    return m;
}

// Points first..to of road (point over replaced by at), thinned with the
// rule of RouteMap_ThinningRoadPointEX into out.
int32_t thinRange(const tagGUIDEROAD *road, int32_t from, int32_t to, int32_t level, int32_t over,
                  const tagGPOINT &at, tagGPOINT *out)
{
    // An over of -1 matches no index, so no point is replaced.
    auto point = [&](int32_t k) { return k == over ? at : road->pstPoints[k]; };
    int32_t n = 0;
    out[n++] = point(from);
    const bool thin = road->pucSigns != nullptr;
    // Both ends stay whatever their level; just the points between are tested. From 0 to 4 at
    // level 5 with nibbles 3, 7 and 5 between, points 0, 1, 3 and 4 remain.
    for (int32_t k = from + 1; k < to; ++k) {
        // Without levels the points count as level 1, which passes at level 1 and above.
        const uint8_t v = thin ? nibbleOf(road, k) : 1;
        if (v >= 1 && v <= level) out[n++] = point(k);
    }
    if (to > from) out[n++] = point(to);
    return n;
}

}  // namespace

// Gathers what the stages need of a view: its info, scale value and thinning level. On false the
// view may be partly filled and must not be used.
bool readView(void *mapObj, View *view)
{
    if (mapObj == nullptr || view == nullptr) return false;
    view->mapObj = mapObj;
    // Zero means success here, the other way round from map_PointTrans.
    if (pub_GetMapObjInfo(mapObj, &view->info) != 0) return false;
    view->scale = view->info.fScaleValue;
    view->level = RouteMap_GetPointFlag(view->scale);
    return true;
}

// Projects one map line and stages the pieces that come back, with all fields but first and count
// taken from proto. Returns the number of lines staged, which is 0 when nothing shows.
int32_t Stage::addProjected(const tagGPOINT *mapPoints, int32_t count, void *mapObj, const StagedLine &proto,
                            bool dedup)
{
    if (mapPoints == nullptr || count < 2) return 0;
    tagGPOINT *screen = nullptr;
    int32_t pieces[ROUTEMAP_MAX_PIECES] = {0};
    // The cap keeps the loop below within the array of piece counts.
    const int32_t n = std::min(map_LineTrans(mapPoints, count, &screen, pieces, mapObj), ROUTEMAP_MAX_PIECES);
    if (screen == nullptr || n <= 0) return 0;
    int32_t staged = 0;
    const tagGPOINT *p = screen;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t m = pieces[k];
        if (m <= 0) continue;
        StagedLine line = proto;
        line.first = points.size();
        for (int32_t i = 0; i < m; ++i) {
            // The test on i limits the comparison to this line's own points; at i = 0 the last
            // staged point belongs to the line before.
            if (dedup && i > 0 && sameScreen(p[i], points.back())) continue;
            points.push_back(p[i]);
        }
        line.count = static_cast<int32_t>(points.size() - line.first);
        if (line.count >= 2) {
            lines.push_back(line);
            ++staged;
        } else {
            // A piece that shrank to one point is taken back out, so no stray points lie between
            // lines and commitLines can still copy in one go.
            points.resize(line.first);
        }
        p += m;
    }
    return staged;
}

// A point that does not project adds nothing and returns false.
bool Stage::addMark(int32_t kind, uint8_t attr, const tagGPOINT &mapPoint, void *mapObj)
{
    StagedMark mark;
    mark.kind = kind;
    mark.attr = attr;
    if (map_PointTrans(mapPoint.x, mapPoint.y, mapPoint.z, &mark.screen, mapObj) == 0) return false;
    marks.push_back(mark);
    return true;
}

int32_t Stage::lineCount(bool overview) const
{
    return static_cast<int32_t>(
        std::count_if(lines.begin(), lines.end(), [&](const StagedLine &l) { return l.overview == overview; }));
}

// Two passes: the first counts records and points of the wanted kind, the second fills one block
// of each. Null with failed unchanged means there was nothing to store. The flag is set but not
// cleared here, so a caller can run several commits and test it once.
tagVMROUTELINEREC *commitLines(const Stage &stage, bool overview, tagGSEQALLOCATOR *arena, int32_t *count,
                               bool *failed)
{
    *count = 0;
    size_t records = 0;
    size_t points = 0;
    // The lines' points follow each other in the stage from base on: copied
    // in one go.
    size_t base = 0;
    bool adjoining = true;
    for (const StagedLine &l : stage.lines) {
        if (l.overview != overview) continue;
        if (records == 0) base = l.first;
        // A first line of 4 points from 0 and a second starting at 4 adjoin. If a line of the
        // other kind lies between them in the stage, they do not, and the points are then copied
        // line by line.
        adjoining = adjoining && l.first == base + points;
        ++records;
        points += static_cast<size_t>(l.count);
    }
    if (records == 0) return nullptr;
    const size_t bytes = records * sizeof(tagVMROUTELINEREC);
    const size_t pointBytes = points * sizeof(tagGPOINT);
    // Sizes are checked before they are narrowed to the allocator's 32-bit argument.
    if (arena == nullptr || bytes > UINT32_MAX / 2 || pointBytes > UINT32_MAX / 2) {
        *failed = true;
        return nullptr;
    }
    auto *recs = static_cast<tagVMROUTELINEREC *>(mem_SeqAllocator_Malloc(arena, static_cast<uint32_t>(bytes)));
    auto *pts = static_cast<tagGPOINT *>(mem_SeqAllocator_Malloc(arena, static_cast<uint32_t>(pointBytes)));
    if (recs == nullptr || pts == nullptr) {
        *failed = true;
        return nullptr;
    }
    if (adjoining) std::memcpy(pts, stage.points.data() + base, pointBytes);
    size_t r = 0;
    tagGPOINT *at = pts;
    for (const StagedLine &l : stage.lines) {
        if (l.overview != overview) continue;
        tagVMROUTELINEREC &rec = recs[r++];
        // Arena memory is not assumed to be zero, so fields that are not set below are cleared
        // here.
        std::memset(&rec, 0, sizeof rec);
        rec.ucClass = l.cls;
        rec.ucAttr = l.attr;
        rec.ucDisplay = l.display;
        rec.nNumber = l.number;
        rec.nCount = l.count;
        rec.nValue = l.value;
        if (!adjoining) std::memcpy(at, &stage.points[l.first], sizeof(tagGPOINT) * static_cast<size_t>(l.count));
        // Records point into the shared point block, so they are valid as long as the arena's
        // memory is.
        rec.pstPoints = at;
        at += l.count;
    }
    *count = static_cast<int32_t>(records);
    return recs;
}

// Follows the same rules as commitLines: no marks gives null without failure, while a missing
// arena or failed allocation sets the flag.
tagVMROUTEPOINTOBJ *commitMarks(const Stage &stage, tagGSEQALLOCATOR *arena, int32_t *count, bool *failed)
{
    *count = 0;
    if (stage.marks.empty()) return nullptr;
    const size_t bytes = stage.marks.size() * sizeof(tagVMROUTEPOINTOBJ);
    auto *out = arena != nullptr && bytes <= UINT32_MAX / 2
                    ? static_cast<tagVMROUTEPOINTOBJ *>(mem_SeqAllocator_Malloc(arena, static_cast<uint32_t>(bytes)))
                    : nullptr;
    if (out == nullptr) {
        *failed = true;
        return nullptr;
    }
    for (size_t k = 0; k < stage.marks.size(); ++k) {
        std::memset(&out[k], 0, sizeof out[k]);
        out[k].nKind = stage.marks[k].kind;
        out[k].ucAttr = stage.marks[k].attr;
        out[k].stScreen = stage.marks[k].screen;
    }
    *count = static_cast<int32_t>(stage.marks.size());
    return out;
}

// The caller's arena wins over the map object's. Null is possible when there is neither; the
// commits treat that as failure only if they have something to store.
tagGSEQALLOCATOR *arenaOf(void *mapObj, tagGSEQALLOCATOR *arena)
{
    if (arena != nullptr) return arena;
    return mapObj != nullptr ? static_cast<tagGSEQALLOCATOR *>(pub_GetMapObjAllocator(mapObj)) : nullptr;
}

tagGUIDEROADEX *entryAt(tagGUIDEROUTE *route, int32_t i) { return entryOf(route, i); }

const int32_t *pointDis(tagGUIDEROADEX *entry)
{
    // Filled on first use (a no-op once the road's last distance is set).
    GuidePro_GetRoadNodeDis(entry);
    return entry->pnPointDis;
}

// The road's action decides, by way of its sound type; start and destination actions do not count
// as maneuvers.
bool isManeuver(const tagGUIDEROADEX *entry)
{
    return IsSoundRoadExcludeStartEnd(RouteSouEx_GetActionSouType(entry->usActionID)) == 1;
}

// Point 5 is in byte 2, low half. An odd count leaves the last point without a nibble: with 5
// points there are bytes 0 and 1, so point 4 gives 0.
uint8_t nibbleOf(const tagGUIDEROAD *road, int32_t k)
{
    if (road->pucSigns == nullptr || k < 0 || k / 2 >= road->usPointCount / 2) return 0;
    const uint8_t b = road->pucSigns[k / 2];
    return static_cast<uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
}

// One shared buffer that grows and does not shrink. Growing drops the contents and ends the life
// of pointers handed out earlier, so a caller must finish with its points before asking for more
// room.
tagGPOINT *thinBuffer(int32_t n)
{
    if (n <= g_nMaxThinPoint && g_pstThinPoint != nullptr) return g_pstThinPoint;
    auto *grown = static_cast<tagGPOINT *>(Gmalloc(sizeof(tagGPOINT) * static_cast<size_t>(n)));
    if (grown == nullptr) return nullptr;
    // The old buffer is freed after the new one exists, so a failed growth leaves it usable.
    Gfree(g_pstThinPoint);
    g_pstThinPoint = grown;
    g_nMaxThinPoint = n;
    return grown;
}

// Without guidance, or without a guide state, the car keeps its default values, and the stages use
// those. A negative segment is raised to 0, which makes it usable as a point index.
Car carOf(bool guided)
{
    Car car;
    if (!guided || g_pstGuideState == nullptr) return car;
    const tagVMGUIDEPROGRESS &p = g_pstGuideState->stProgress;
    car.road = p.nRoad;
    car.seg = std::max(0, p.nSeg);
    car.segDis = p.nSegDis;
    car.at = {p.nCarX, p.nCarY, 0};
    car.dis = p.nCarDis;
    return car;
}

namespace {

// Roads that lie wholly inside the view are projected together: one call of
// the projection for a run of them, split back by their point counts. A run
// that does not come back as one uncut piece of all its points is projected
// road by road, as any road that reaches the view's edge is.
//
// The run's lines are staged at once, as the tail of the stage's lines, their
// first point counted in the run's map points until the run is projected;
// nothing else is staged while the run holds lines (the callers flush first).
class Batch {
public:
    // Points of one run: well below the projection's buffer.
    static constexpr int32_t kPoints = 4000;

    // The working buffers are static and keep their memory between frames. All batches share them,
    // so just one may be in use at a time.
    Batch(Stage &stage, void *mapObj) : stage_(stage), mapObj_(mapObj)
    {
        dedup_.clear();
        if (points_.size() < static_cast<size_t>(kPoints)) points_.resize(kPoints);
    }
    // Room for the n map points of one road at the end of the run (n at most
    // kPoints), to be taken with take().
    tagGPOINT *room(int32_t n)
    {
        // With 3900 points held, a road of 200 would reach 4100, so the run is projected first and
        // the road starts the next one at 0. Room that is not taken is simply handed out again.
        if (used_ + n > kPoints) flush();
        return points_.data() + used_;
    }
    // The first m points of the last room() as one road like proto; dedup:
    // consecutive equal screen points dropped (as Stage::addProjected).
    void take(int32_t m, const StagedLine &proto, bool dedup = false)
    {
        StagedLine *line = take(m, dedup);
        if (line == nullptr) return;
        line->cls = proto.cls;
        line->attr = proto.attr;
        line->display = proto.display;
        line->overview = proto.overview;
        line->number = proto.number;
        line->value = proto.value;
    }
    // The same with the line's other fields left to the caller (null when m
    // is below 2 and nothing was taken).
    StagedLine *take(int32_t m, bool dedup = false)
    {
        // A thinned road can end up with no line at all; used_ then stays put and the next road
        // overwrites its points.
        if (m < 2) return nullptr;
        if (used_ == 0) firstLine_ = stage_.lines.size();
        // Noted before the line is added, when the size of the list is still the index the new
        // line will get.
        if (dedup) dedup_.push_back(stage_.lines.size());
        // The returned pointer lasts until the next line is staged, as that may move the list.
        StagedLine &line = stage_.lines.emplace_back();
        line.first = static_cast<size_t>(used_);
        line.count = m;
        used_ += m;
        return &line;
    }
    void add(const tagGPOINT *pts, int32_t n, const StagedLine &proto, bool dedup = false)
    {
        if (pts == nullptr || n < 2) return;
        // A road too long for a run goes out by itself. The flush before it keeps the lines in
        // road order and lets the run be the tail of the list.
        if (n > kPoints) {
            flush();
            stage_.addProjected(pts, n, mapObj_, proto, dedup);
            return;
        }
        std::memcpy(room(n), pts, sizeof(tagGPOINT) * static_cast<size_t>(n));
        take(n, proto, dedup);
    }
    // Turns the run's lines from map points into staged screen points. In the uncut case the
    // existing lines are adjusted in place; otherwise they are taken out and staged again one at a
    // time. Afterwards the run is empty, and a second call does nothing.
    void flush()
    {
        if (used_ == 0) return;
        tagGPOINT *screen = nullptr;
        int32_t pieces[ROUTEMAP_MAX_PIECES] = {0};
        const int32_t n = map_LineTrans(points_.data(), used_, &screen, pieces, mapObj_);
        std::vector<StagedLine> &lines = stage_.lines;
        std::vector<tagGPOINT> &points = stage_.points;
        // One piece with as many points as went in means screen point i belongs to map point i, so
        // the lines' first values and counts can index the screen points directly.
        if (n == 1 && pieces[0] == used_ && screen != nullptr) {
            // Every road keeps all its points: the stretches of roads
            // without dedup copied in one go.
            size_t kept = firstLine_;
            size_t nextDedup = 0;
            // The lines are compacted in place: k reads, kept writes and cannot overtake k, so a
            // line that shrinks to one point leaves no gap.
            for (size_t k = firstLine_; k < lines.size();) {
                if (nextDedup < dedup_.size() && dedup_[nextDedup] == k) {
                    ++nextDedup;
                    StagedLine line = lines[k++];
                    const tagGPOINT *from = screen + line.first;
                    line.first = points.size();
                    for (int32_t i = 0; i < line.count; ++i) {
                        // Compares with the point kept last, so a longer series of equal points
                        // also falls down to one.
                        if (i > 0 && sameScreen(from[i], points.back())) continue;
                        points.push_back(from[i]);
                    }
                    line.count = static_cast<int32_t>(points.size() - line.first);
                    if (line.count >= 2) {
                        lines[kept++] = line;
                    } else {
                        points.resize(line.first);
                    }
                    continue;
                }
                // The stretch runs up to the next dedup line, or to the end of the run when there
                // is none.
                const size_t end = nextDedup < dedup_.size() ? dedup_[nextDedup] : lines.size();
                const size_t from = lines[k].first;
                const size_t to = lines[end - 1].first + static_cast<size_t>(lines[end - 1].count);
                const size_t base = points.size();
                points.insert(points.end(), screen + from, screen + to);
                if (kept == k) {
                    // Shifts from run positions to stage positions: first 30 in a stretch starting
                    // at 20, copied to stage position 500, becomes 510.
                    for (; k < end; ++k) lines[k].first = lines[k].first - from + base;
                    kept = end;
                } else {
                    // A line was dropped earlier, so the following ones also move down in the
                    // list. The new first is worked out before the copy.
                    for (; k < end; ++k) {
                        const size_t first = lines[k].first - from + base;
                        lines[kept] = lines[k];
                        lines[kept++].first = first;
                    }
                }
            }
            // Cuts off the places left at the end by dropped lines.
            lines.resize(kept);
        } else {
            // Road by road.
            held_.assign(lines.begin() + static_cast<std::ptrdiff_t>(firstLine_), lines.end());
            lines.resize(firstLine_);
            size_t nextDedup = 0;
            for (size_t k = 0; k < held_.size(); ++k) {
                // dedup_ holds positions in the stage's list, so the place in held_ is shifted by
                // firstLine_ to compare.
                const bool dedup = nextDedup < dedup_.size() && dedup_[nextDedup] == firstLine_ + k;
                if (dedup) ++nextDedup;
                stage_.addProjected(points_.data() + held_[k].first, held_[k].count, mapObj_, held_[k], dedup);
            }
        }
        // Both are reset together: indices left in dedup_ would mark the wrong lines in the next
        // run.
        used_ = 0;
        dedup_.clear();
    }

private:
    Stage &stage_;
    void *mapObj_;
    // Map points held in points_ by the current run; 0 means that there is no run, and firstLine_
    // has no meaning then.
    int32_t used_ = 0;
    size_t firstLine_ = 0;                     // the run's first line in the stage
    static inline std::vector<size_t> dedup_;  // the run's lines with dedup, in order
    static inline std::vector<StagedLine> held_;
    static inline std::vector<tagGPOINT> points_;
};

// Strict on all four sides: a road that touches the view's edge counts as reaching it and is
// projected alone.
bool within(const tagGRECT &box, const tagGRECT &view)
{
    return box.left > view.left && box.right < view.right && box.top < view.top && box.bottom > view.bottom;
}

}  // namespace

// The line records of the marked roads first..last, roads inside the view
// through batch (flushed by the caller).
void stageLinesInto(tagGUIDEROUTE *route, Stage &stage, Batch &batch, int32_t first, int32_t last, const View &view,
                    bool ahead, bool overview)
{
    const bool marks = view.scale < ROUTEMAP_MANEUVER_SCALE_BELOW && !overview;
    tagGUIDEROADEX *roads = route->pstEx != nullptr ? route->pstEx->pstRoads : nullptr;
    if (roads == nullptr) return;
    const tagGRECT rect = view.info.stMapRect;
    const int32_t level = view.level;
    const uint8_t aheadBit = ahead ? ROUTEMAP_ATTR_AHEAD : 0;
    // Callers may pass ranges that are empty or too wide. With the car on the first visible road,
    // last is first - 1 and the loop does not run.
    const int32_t end = std::min(last, route->nRoadCount - 1);
    for (int32_t i = std::max(0, first); i <= end; ++i) {
        tagGUIDEROADEX *e = &roads[i];
        tagGUIDEROAD *road = e->pstRoad;
        if (road == nullptr || road->pstPoints == nullptr) continue;
        // The mark is used up here: the next line resets the flags to the plain attributes. A
        // marked road that is not visited would keep its mark and show up in a later frame.
        if ((road->ucRoadFlags & ROUTEMAP_ROAD_FRAME_MARK) == 0) continue;
        road->ucRoadFlags = plainAttr(road);
        const uint8_t attr = static_cast<uint8_t>(road->ucRoadFlags | aheadBit);
        const int32_t n = road->usPointCount;
        const bool inside = within(road->stBox, rect);
        if (inside && n <= Batch::kPoints && n > 0) {
            // Thinned straight into the run, the line written in place.
            tagGPOINT *at = batch.room(n);
            int32_t m = n;
            // The thin buffer itself is not written on this path; if it cannot be had, the points
            // are used unthinned, as in the slower path below.
            if (thinReady(n)) {
                m = thinRoad(road, level, view.mapObj, at);
            } else {
                std::memcpy(at, road->pstPoints, sizeof(tagGPOINT) * static_cast<size_t>(m));
            }
            // When thinning leaves fewer than 2 points there is no line, yet the maneuver mark
            // below is still set.
            if (StagedLine *line = batch.take(m)) {
                line->cls = road->ucClass;
                line->attr = attr;
                line->display = road->ucBackValue;
                line->overview = overview;
                line->value = e->cTrafficState;
            }
            if (marks && isManeuver(e)) {
                // The mark sits on the road's last point, taken unthinned. Marks have their own
                // list, so adding one in the middle of a run is allowed.
                stage.addMark(ROUTEMAP_POINT_MANEUVER, attr, road->pstPoints[n - 1], view.mapObj);
            }
            continue;
        }
        StagedLine proto;
        proto.cls = road->ucClass;
        proto.attr = attr;
        proto.display = road->ucBackValue;
        proto.value = e->cTrafficState;
        proto.overview = overview;
        tagGPOINT *buf = thinBuffer(n);
        const tagGPOINT *pts = road->pstPoints;
        int32_t count = n;
        // Without a thin buffer the road is drawn with all its points rather than left out.
        if (buf != nullptr) {
            count = RouteMap_ThinningRoadPoint(road, level, view.mapObj, buf, g_nMaxThinPoint);
            pts = buf;
        }
        if (inside) {
            batch.add(pts, count, proto);
        } else {
            // The run must go out before a line is staged directly, since flush treats everything
            // from firstLine_ on as its own.
            batch.flush();
            stage.addProjected(pts, count, view.mapObj, proto, false);
        }
        if (marks && isManeuver(e)) {
            stage.addMark(ROUTEMAP_POINT_MANEUVER, proto.attr, road->pstPoints[n - 1], view.mapObj);
        }
    }
}

// The car's road split at the car, through batch when the road lies inside
// the view (flushed by the caller).
void stageCarRoadInto(tagGUIDEROUTE *route, Stage &stage, Batch &batch, const View &view, const Car &car)
{
    // Stages two lines, one from the road's start to the car and one from the car to its end. It
    // does not look for the frame mark but does clear it, so a car road in view needs no visit
    // from stageLinesInto.
    tagGUIDEROADEX *e = entryAt(route, car.road);
    if (e == nullptr) return;
    tagGUIDEROAD *road = e->pstRoad;
    road->ucRoadFlags = plainAttr(road);
    const int32_t n = road->usPointCount;
    if (n < 2) return;
    // The shape point the car drives to: segment 3 gives point 4, and a segment at or past the
    // road's end is held at the last point.
    const int32_t over = std::clamp(car.seg + 1, 1, n - 1);
    // Sized for all the road's points and the car's position.
    tagGPOINT *buf = thinBuffer(n + 1);
    if (buf == nullptr) return;
    StagedLine proto;
    proto.cls = road->ucClass;
    proto.display = road->ucBackValue;
    proto.value = e->cTrafficState;
    // Behind: the road's start to the car.
    proto.attr = static_cast<uint8_t>((road->ucRoadFlags & ~ROUTEMAP_ATTR_AHEAD) | ROUTEMAP_ATTR_CAR_ROAD);
    const bool inView = within(road->stBox, view.info.stMapRect);
    if (!inView) batch.flush();
    // Point over is replaced by the car's position, so for segment 3 the line holds the thinned
    // points 0 to 3 and ends at the car.
    int32_t m = thinRange(road, 0, over, view.level, over, car.at, buf);
    if (inView) {
        // add copies the points or projects them at once, so buf is free for the second line.
        // Repeated screen points are dropped because the car may stand on a shape point.
        batch.add(buf, m, proto, true);
    } else {
        stage.addProjected(buf, m, view.mapObj, proto, true);
    }
    // Ahead: the car to the road's end, through the shape point the car
    // drives to (kept, so that a bend just ahead of the car is not cut).
    proto.attr = static_cast<uint8_t>(road->ucRoadFlags | ROUTEMAP_ATTR_AHEAD | ROUTEMAP_ATTR_CAR_ROAD);
    buf[0] = car.at;
    // Slot 0 holds the car, so the road's points go in from slot 1 and the count grows by 1.
    m = 1 + thinRange(road, over, n - 1, view.level, -1, car.at, buf + 1);
    if (inView) {
        batch.add(buf, m, proto, true);
    } else {
        stage.addProjected(buf, m, view.mapObj, proto, true);
    }
    if (view.scale < ROUTEMAP_MANEUVER_SCALE_BELOW && isManeuver(e)) {
        // The junction at the road's end lies ahead as long as the car's segment starts before the
        // last point.
        const uint8_t aheadBit = car.seg < n - 1 ? ROUTEMAP_ATTR_AHEAD : 0;
        stage.addMark(ROUTEMAP_POINT_MANEUVER, static_cast<uint8_t>(road->ucRoadFlags | aheadBit),
                      road->pstPoints[n - 1], view.mapObj);
    }
}

// Needs the wanted roads to carry the frame mark already; the others are skipped without notice.
void stageLines(tagGUIDEROUTE *route, Stage &stage, int32_t first, int32_t last, const View &view, bool ahead,
                bool overview)
{
    Batch batch(stage, view.mapObj);
    stageLinesInto(route, stage, batch, first, last, view, ahead, overview);
    batch.flush();
}

void stageCarRoad(tagGUIDEROUTE *route, Stage &stage, const View &view, const Car &car)
{
    Batch batch(stage, view.mapObj);
    stageCarRoadInto(route, stage, batch, view, car);
    batch.flush();
}

// Adds a line from each via point to its place on the route, then the marks. Nothing is staged for
// a route with fewer than two journey points or more than the arrays hold.
void stageJourney(tagGUIDEROUTE *route, Stage &stage, const View &view, bool start, const Car &car)
{
    // With 4 journey points the destination is 3 and the via points are 1 and 2.
    const int32_t dest = route->nPointCount - 1;
    if (dest < 1 || dest >= GUIDE_ROUTE_POINTS) return;
    for (int32_t n = 1; n < dest; ++n) {
        const tagGUIDEPROJECTION &p = route->astProj[n];
        // The line needs both the via point and its projection; the mark further down needs just
        // the via point.
        if (p.nX <= 0 || p.nY <= 0 || p.nProjX <= 0 || p.nProjY <= 0) continue;
        const tagGPOINT line[2] = {{p.nX, p.nY, 0}, {p.nProjX, p.nProjY, 0}};
        StagedLine proto;
        proto.attr = route->anRoadIndex[n] >= car.road ? ROUTEMAP_JLINE_AHEAD : ROUTEMAP_JLINE_BEHIND;
        proto.number = n;
        proto.value = ROUTEMAP_JLINE_VALUE;
        // One line from the via point to the route, when it shows as two
        // distinct screen points.
        Stage one;
        // Tried out in a stage of its own, so a line that is cut into pieces or shrinks to a dot
        // leaves nothing behind in the real one.
        if (one.addProjected(line, 2, view.mapObj, proto, true) == 1) {
            const StagedLine &l = one.lines.front();
            StagedLine keep = l;
            // The points move to the end of the frame's stage, so the line's first has to follow
            // them.
            keep.first = stage.points.size();
            stage.points.insert(stage.points.end(), one.points.begin() + static_cast<std::ptrdiff_t>(l.first),
                                one.points.begin() + static_cast<std::ptrdiff_t>(l.first + l.count));
            stage.lines.push_back(keep);
        }
    }
    // The marks: start, via points, destination.
    const tagGUIDEROADEX *firstRoad = entryAt(route, 0);
    const tagGUIDEROADEX *lastRoad = entryAt(route, route->nRoadCount - 1);
    if (start) {
        const tagGUIDEPROJECTION &p = route->astProj[0];
        // The journey point's own position is preferred; without one, the mark goes to the first
        // point of the route.
        if (p.nX > 0 && p.nY > 0) {
            stage.addMark(ROUTEMAP_POINT_START, 0, {p.nX, p.nY, 0}, view.mapObj);
        } else if (firstRoad != nullptr) {
            stage.addMark(ROUTEMAP_POINT_START, 0, firstRoad->pstRoad->pstPoints[0], view.mapObj);
        }
    }
    for (int32_t n = 1; n < dest; ++n) {
        const tagGUIDEPROJECTION &p = route->astProj[n];
        if (p.nX <= 0 || p.nY <= 0) continue;
        const uint8_t attr = route->anRoadIndex[n] >= car.road ? ROUTEMAP_ATTR_AHEAD : 0;
        // Via point 1 gets the first via kind, via point 2 the next, so a skipped via point does
        // not renumber the others.
        stage.addMark(ROUTEMAP_POINT_VIA_FIRST + n - 1, attr, {p.nX, p.nY, 0}, view.mapObj);
    }
    const tagGUIDEPROJECTION &d = route->astProj[dest];
    // The destination mark uses the projected place on the route, not the point itself, and falls
    // back to the route's last point.
    if (d.nProjX > 0 && d.nProjY > 0) {
        stage.addMark(ROUTEMAP_POINT_DEST, ROUTEMAP_ATTR_AHEAD, {d.nProjX, d.nProjY, 0}, view.mapObj);
    } else if (lastRoad != nullptr) {
        const tagGUIDEROAD *r = lastRoad->pstRoad;
        stage.addMark(ROUTEMAP_POINT_DEST, ROUTEMAP_ATTR_AHEAD, r->pstPoints[r->usPointCount - 1], view.mapObj);
    }
}

}  // namespace navi::routemap::display

using namespace navi::routemap::display;

// A smaller scale value gives a higher level, and a higher level keeps more points. 3000 passes
// the bounds down to 5000 and exceeds 2000, the seventh, so it is level 7. A value equal to a
// bound goes on to the next level, and 15 or less gives level 15.
int32_t RouteMap_GetPointFlag(float scaleValue)
{
    int32_t level = 1;
    for (const float bound : kLevelBounds) {
        if (scaleValue > bound) return level;
        ++level;
    }
    return level;
}

// Can change the road: promoteFirst may lower its first point's level.
int32_t RouteMap_ThinningRoadPoint(tagGUIDEROAD *road, int32_t level, void *mapObj, tagGPOINT *out, int32_t capacity)
{
    // Room for all points is required even if few will be kept, because thinRoad writes a point
    // before deciding on it.
    if (road == nullptr || road->pstPoints == nullptr || out == nullptr || road->usPointCount == 0 ||
        capacity < road->usPointCount)
        return 0;
    return thinRoad(road, level, mapObj, out);
}

// Both ends of the range are included, so 2 to 5 needs room for 4 points. Unlike the function
// above it leaves the road unchanged and keeps the end points.
int32_t RouteMap_ThinningRoadPointEX(const tagGUIDEROAD *road, int32_t from, int32_t to, int32_t level,
                                     tagGPOINT *out, int32_t capacity)
{
    if (road == nullptr || road->pstPoints == nullptr || out == nullptr || from < 0 || to < from ||
        to >= road->usPointCount || capacity < to - from + 1)
        return 0;
    return thinRange(road, from, to, level, -1, tagGPOINT{}, out);
}

tagGPOINT LinePoint(tagGPOINT a, tagGPOINT b, int32_t dist, int32_t len)
{
    // Outside the line the nearer end is returned with its own height; a point between the ends
    // gets height 0.
    if (dist < 0 || len <= 0) return a;
    if (dist > len) return b;
    const double t = static_cast<double>(dist) / static_cast<double>(len);
    tagGPOINT p;
    // The difference is taken in double, so far apart coordinates do not overflow. The offset is
    // cut toward zero: a third of the way from 0 to 10 gives 3.
    p.x = a.x + static_cast<int32_t>((static_cast<double>(b.x) - a.x) * t);
    p.y = a.y + static_cast<int32_t>((static_cast<double>(b.y) - a.y) * t);
    p.z = 0;
    return p;
}

// Works in place and drops neighbours only: A A B A becomes A B A and returns 3.
int32_t RouteMap_FilterLinePoint(tagGPOINT *points, int32_t count)
{
    if (points == nullptr || count <= 0) return 0;
    int32_t m = 1;
    for (int32_t k = 1; k < count; ++k) {
        if (!sameScreen(points[k], points[m - 1])) points[m++] = points[k];
    }
    return m;
}

int32_t RouteMap_GetLineDir(const tagGPOINT *a, const tagGPOINT *b, float viewAngle)
{
    if (a == nullptr || b == nullptr) return 0;
    int32_t d = pub_CalcLineDir(a->x, a->y, b->x, b->y) + static_cast<int32_t>(viewAngle);
    // Brings the sum into 0 to 359: 350 + 30 becomes 20, and 10 - 30 is first -20, then 340.
    d %= 360;
    return d < 0 ? d + 360 : d;
}

// Relies on the frame marks through stageLines, so unmarked roads in the range add nothing. The
// path is not cleared here, and the caller must have set its counts and lists before the first
// call.
int32_t RouteMap_GetLineObject(tagGUIDEROUTE *route, tagVMPATHOBJ *path, int32_t first, int32_t last, void *mapObj,
                               int32_t ahead, tagGSEQALLOCATOR *arena, int32_t overview)
{
    View view;
    if (route == nullptr || path == nullptr || !readView(mapObj, &view) || GuidePro_Ex(route) == nullptr)
        return GUIDE_FAIL;
    Stage stage;
    stageLines(route, stage, first, last, view, ahead != 0, overview != 0);
    // Appended after the records the object already holds.
    const bool ov = overview != 0;
    // References, so the writes at the end go to whichever list was chosen.
    int32_t &count = ov ? path->nOverviewLines : path->nLines;
    tagVMROUTELINEREC *&list = ov ? path->pstOverviewLines : path->pstLines;
    bool failed = false;
    int32_t added = 0;
    tagGSEQALLOCATOR *a = arenaOf(mapObj, arena);
    tagVMROUTELINEREC *recs = commitLines(stage, ov, a, &added, &failed);
    if (failed) return GUIDE_FAIL;
    if (added == 0) return GUIDE_OK;
    if (count > 0 && list != nullptr) {
        // The old and new records are copied into a fresh block to make one array. Their point
        // pointers are copied as they are and still lead to the blocks they were committed with.
        const size_t bytes = sizeof(tagVMROUTELINEREC) * static_cast<size_t>(count + added);
        auto *joined = static_cast<tagVMROUTELINEREC *>(mem_SeqAllocator_Malloc(a, static_cast<uint32_t>(bytes)));
        if (joined == nullptr) return GUIDE_FAIL;
        std::memcpy(joined, list, sizeof(tagVMROUTELINEREC) * static_cast<size_t>(count));
        std::memcpy(joined + count, recs, sizeof(tagVMROUTELINEREC) * static_cast<size_t>(added));
        recs = joined;
    }
    list = recs;
    count += added;
    return GUIDE_OK;
}

// Sets the path's line list instead of adding to it. The car comes from the guide state whichever
// route is passed, so its road number has to fit this route.
int32_t RouteMap_ClipCarRoad(tagGUIDEROUTE *route, tagVMPATHOBJ *path, void *mapObj, tagGSEQALLOCATOR *arena)
{
    View view;
    if (route == nullptr || path == nullptr || !readView(mapObj, &view) || GuidePro_Ex(route) == nullptr)
        return GUIDE_FAIL;
    Stage stage;
    stageCarRoad(route, stage, view, carOf(true));
    bool failed = false;
    int32_t n = 0;
    tagVMROUTELINEREC *recs = commitLines(stage, false, arenaOf(mapObj, arena), &n, &failed);
    if (failed) return GUIDE_FAIL;
    path->pstLines = recs;
    path->nLines = n;
    return GUIDE_OK;
}

int32_t RouteMap_GetVertLine(tagGUIDEROUTE *route, tagVMPATHOBJ *path, void *mapObj, int32_t start,
                             tagGSEQALLOCATOR *arena)
{
    View view;
    if (route == nullptr || path == nullptr || !readView(mapObj, &view)) return GUIDE_FAIL;
    Stage stage;
    // Only the guided route gets the real car; for another route the car's road number would have
    // no meaning.
    stageJourney(route, stage, view, start != 0, carOf(route == (g_pstGuideDataEx ? g_pstGuideDataEx->pstRoute
                                                                                   : nullptr)));
    bool failed = false;
    tagGSEQALLOCATOR *a = arenaOf(mapObj, arena);
    int32_t lines = 0;
    int32_t points = 0;
    tagVMROUTELINEREC *recs = commitLines(stage, false, a, &lines, &failed);
    tagVMROUTEPOINTOBJ *objs = commitMarks(stage, a, &points, &failed);
    // Tested after both commits, since either can set it. The path is written only when both went
    // through.
    if (failed) return GUIDE_FAIL;
    path->pstLines = recs;
    path->nLines = lines;
    path->pstPoints = objs;
    path->nPoints = points;
    return GUIDE_OK;
}

// Builds one frame: find and mark the visible roads, stage their lines split at the car, stage the
// journey points, commit everything to the arena, then add the turn arrow and direction arrows.
int32_t RouteMap_GetPathObject2(tagGUIDEROUTE *route, void *pathOut, int32_t arrow, void *mapObj, int32_t start,
                                int32_t guided, tagGSEQALLOCATOR *arena)
{
    auto *path = static_cast<tagVMPATHOBJ *>(pathOut);
    if (path == nullptr) return GUIDE_FAIL;
    std::memset(path, 0, sizeof *path);
    if (route == nullptr) return GUIDE_FAIL;
    path->nJourneyValue = route->nPointCount;
    View view;
    tagGUIDEROUTEEX *ex = GuidePro_Ex(route);
    tagGSEQALLOCATOR *a = arenaOf(mapObj, arena);
    if (ex == nullptr || a == nullptr || !readView(mapObj, &view) || ex->pstBlockRects == nullptr) return GUIDE_FAIL;

    // Visible roads: blocks first, then their roads.
    const tagGRECT &rect = view.info.stMapRect;
    int32_t first = -1;
    int32_t last = -1;
    int32_t maxPoints = 0;
    const tagGPOINT *noted[ROUTEMAP_DIR_ARROW_ROADS];
    int32_t notedCount[ROUTEMAP_DIR_ARROW_ROADS];
    int32_t notedRoad[ROUTEMAP_DIR_ARROW_ROADS];
    int32_t nNoted = 0;
    tagGUIDEROADEX *roads = ex->pstRoads;
    for (int32_t b = 0; b < ex->nBlockCount && roads != nullptr; ++b) {
        // A block's rectangle rules out its roads in one test. Block 2 covers roads 200 to 299, or
        // 200 to 249 on a route of 250.
        if (!meets(ex->pstBlockRects[b], rect)) continue;
        const int32_t end = std::min(route->nRoadCount, (b + 1) * GUIDE_BLOCK_ROADS);
        for (int32_t i = b * GUIDE_BLOCK_ROADS; i < end; ++i) {
            tagGUIDEROAD *road = roads[i].pstRoad;
            if (road == nullptr || road->pstPoints == nullptr || !meets(road->stBox, rect)) continue;
            road->ucRoadFlags |= ROUTEMAP_ROAD_FRAME_MARK;
            if (first < 0) first = i;
            last = i;
            maxPoints = std::max<int32_t>(maxPoints, road->usPointCount);
            // The first visible roads, up to the limit, are kept for the direction arrows. The
            // pointers lead into the route's own points, not into the thin buffer.
            if (nNoted < ROUTEMAP_DIR_ARROW_ROADS) {
                noted[nNoted] = road->pstPoints;
                notedCount[nNoted] = road->usPointCount;
                notedRoad[nNoted] = i;
                ++nNoted;
            }
        }
    }
    // Grown once for the longest visible road and the car's position, so the visible roads do not
    // make the buffer grow again during staging.
    thinBuffer(maxPoints + 1);

    const Car car = carOf(guided != 0);
    Stage &stage = frameStage();
    // The stage outlives the frame, so the last frame's lines, points and marks must go first.
    stage.clear();
    Batch batch(stage, view.mapObj);
    if (first < 0) {
        // No road in view: the journey marks may still be.
    } else if (guided == 0 || car.road < first) {
        // Without guidance, or with the car still before the view, all visible roads count as
        // ahead.
        stageLinesInto(route, stage, batch, first, last, view, true, false);
    } else if (car.road > last) {
        stageLinesInto(route, stage, batch, first, last, view, false, false);
    } else {
        // The car's road is left out of both ranges and staged on its own between them, which also
        // keeps the lines in route order.
        stageLinesInto(route, stage, batch, first, car.road - 1, view, false, false);
        stageCarRoadInto(route, stage, batch, view, car);
        stageLinesInto(route, stage, batch, car.road + 1, last, view, true, false);
    }
    // Has to come before stageJourney, which stages lines of its own behind the run, and before
    // the commits, which need screen positions.
    batch.flush();
    stageJourney(route, stage, view, start != 0, car);
    // No mark survives the frame: the staging above visits every road from
    // first to last (the car's road included) and clears its mark.

    bool failed = false;
    path->pstPoints = commitMarks(stage, a, &path->nPoints, &failed);
    path->pstLines = commitLines(stage, false, a, &path->nLines, &failed);
    if (!failed && guided != 0 && arrow >= 0 && first >= 0) {
        buildArrow(route, &path->stArrow, arrow, ROUTEMAP_ARROW_TAIL_M, ROUTEMAP_ARROW_HEAD_M, view, a);
    }
    if (!failed && nNoted > 0) {
        // Direction arrows over the noted roads, the car among them.
        int32_t carAt[3] = {-1, -1, 0};
        // The slots hold the car's place among the noted roads, its segment and its distance times
        // 10. With roads 40, 41 and 45 noted, a car on 41 gives place 1, on 50 gives place 3 (past
        // them all), and on 43 leaves -1.
        if (car.road > notedRoad[nNoted - 1]) {
            carAt[0] = nNoted;
        } else {
            for (int32_t k = 0; k < nNoted; ++k) {
                if (notedRoad[k] == car.road) {
                    carAt[0] = k;
                    carAt[1] = car.seg;
                    carAt[2] = car.segDis * 10;
                }
            }
        }
        tagGMAPLIST list{0, nullptr};
        // A nonzero result just leaves the path without direction arrows; it does not fail the
        // frame.
        if (map_GetLinetoArrow(noted, nullptr, notedCount, nNoted, ROUTEMAP_DIR_ARROW_SPACING, mapObj, &list,
                               carAt) == 0) {
            path->nArrows = list.nCount;
            path->pArrows = list.pItems;
        }
    }
    if (failed) {
        // Also drops the parts that did succeed, so the caller does not see half a frame.
        std::memset(path, 0, sizeof *path);
        return GUIDE_FAIL;
    }
    return GUIDE_OK;
}

// Adds the turn arrow only under guidance and while the zoom view is shown, at the road that view
// is for; in other cases -1 turns it off.
int32_t RouteMap_GetPathObject(tagGUIDEROUTE *route, void *path, void *mapObj, int32_t guided)
{
    int32_t arrow = -1;
    if (guided != 0 && g_pstGuideParam != nullptr && g_pstGuideInfo != nullptr && g_pstGuideParam->ucZoomShown != 0)
        arrow = g_pstGuideInfo->stZoom.nRoad;
    return RouteMap_GetPathObject2(route, path, arrow, mapObj, 1, guided, nullptr);
}
