// What the route display suites share: the map scene started in software
// mode with map objects made by the suite, the guidance records, an arena
// with a guard block behind it, the records of a path object as vectors,
// and the measures taken on drawing coordinates.
//
// In software mode map_LineTrans gives drawing coordinates: map units
// turned into the view's frame (x pressed by the latitude's cosine), as
// offsets from the view's centre; the view is the object's turned rectangle
// around the centre.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"
#include "tests/guide/guide_globals.h"

namespace routemap_test {

namespace gt = navi::guidetest;

// The overview type the wrapped RouteMap_GetMapObjectViewType answers for
// the suite's map objects, and what map_GetLinetoArrow was handed.
struct ArrowCall {
    int32_t lineCount = 0;
    std::vector<const tagGPOINT *> lines;
    int32_t car[3] = {0, 0, 0};
};
extern int32_t g_viewType;
extern std::vector<ArrowCall> g_arrowCalls;

// A sequential arena of size bytes with a guard block behind it.
class GuardedArena {
public:
    explicit GuardedArena(uint32_t size) : size_(size), mem_(size + kGuard, 0)
    {
        std::fill(mem_.begin() + size, mem_.end(), kPattern);
        mem_SeqAllocator_Init(&alloc_, mem_.data(), size);
    }
    tagGSEQALLOCATOR *get() { return &alloc_; }
    bool guardIntact() const
    {
        return std::all_of(mem_.begin() + size_, mem_.end(), [](uint8_t b) { return b == kPattern; });
    }
    uint32_t used() const { return alloc_.total - alloc_.free; }

private:
    static constexpr uint32_t kGuard = 4096;
    static constexpr uint8_t kPattern = 0xA5;
    uint32_t size_;
    std::vector<uint8_t> mem_;
    tagGSEQALLOCATOR alloc_{};
};

class PathScene : public ::testing::Test {
protected:
    gt::GuideGlobals globals;

    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(pub_Init(), 1);
        ASSERT_EQ(map_VarInit(), 0);
        ASSERT_EQ(map_SetParam(GMAP_PARAM_RENDER_MODE, 0), 0);
        g_viewType = 0;
        g_arrowCalls.clear();
        // Every action of the maneuver table with its type.
        ASSERT_TRUE(gt::loadSoundConfig(gt::baseSoundConfig(100000, 100000)));
        noCar();
    }
    void TearDown() override
    {
        for (void *o : objects_) pub_ReleaseMapObj(o);
        map_Uninit();
        pub_Uninit();
        Gfree(g_pstThinPoint);
        g_pstThinPoint = nullptr;
        g_nMaxThinPoint = 0;
        navi::fake::reset();
    }

    // An 800 x 480 view, north up, flat, centred on at with the scale value.
    tagGMAPOBJ *view(const tagGPOINT &at, float scaleValue)
    {
        void *o = nullptr;
        EXPECT_EQ(pub_CreateMapObj(800, 480, 0, &o), 0);
        if (o == nullptr) return nullptr;
        objects_.push_back(o);
        pub_MoveMap(o, at.x, at.y);
        pub_SclaleMap(o, scaleValue / 15.0f * 1.8f);
        return static_cast<tagGMAPOBJ *>(o);
    }
    static tagGMAPOBJINFO info(void *o)
    {
        tagGMAPOBJINFO i{};
        pub_GetMapObjInfo(o, &i);
        return i;
    }

    void noCar()
    {
        tagVMGUIDEPROGRESS &p = globals.state().stProgress;
        p.nRoad = -1;
        p.nSeg = 0;
        p.nCarDis = 0;
    }
    // The car on road at point seg + fraction of the segment to the next.
    void carAt(tagGUIDEROUTE *r, int32_t road, int32_t seg, double fraction)
    {
        tagGUIDEROADEX &e = r->pstEx->pstRoads[road];
        const tagGPOINT &a = e.pstRoad->pstPoints[seg];
        const tagGPOINT &b = e.pstRoad->pstPoints[seg + 1];
        tagVMGUIDEPROGRESS &p = globals.state().stProgress;
        p.nRoad = road;
        p.nSeg = seg;
        p.nCarX = a.x + static_cast<int32_t>((b.x - a.x) * fraction);
        p.nCarY = a.y + static_cast<int32_t>((b.y - a.y) * fraction);
        const double segM = gt::metresBetween(a, b) * fraction;
        p.nSegDis = static_cast<int32_t>(segM);
        GuidePro_GetRoadNodeDis(&e);
        p.nCarDis = e.nStartDis + e.pnPointDis[seg] / 10 + static_cast<int32_t>(segM);
    }

    // The route's extended table and action ids, as guidance prepares them;
    // each road's display byte set to its index (to tell the records apart).
    static void prepare(tagGUIDEROUTE *r)
    {
        ASSERT_NE(GuidePro_Ex(r), nullptr);
        GuidePro_GetStatInfo(r);
        for (int32_t i = 0; i < r->nRoadCount; ++i) r->pstEx->pstRoads[i].pstRoad->ucBackValue = static_cast<uint8_t>(i);
    }

    // Inside the view's drawing rectangle (one unit of slack).
    static bool inside(const tagGMAPOBJ *o, const tagGPOINT &p)
    {
        const int64_t l = int64_t{o->stRotRect.left} - o->nCenterX;
        const int64_t r = int64_t{o->stRotRect.right} - o->nCenterX;
        const int64_t t = int64_t{o->stRotRect.top} - o->nCenterY;
        const int64_t b = int64_t{o->stRotRect.bottom} - o->nCenterY;
        return p.x >= std::min(l, r) - 1 && p.x <= std::max(l, r) + 1 && p.y >= std::min(t, b) - 1 &&
               p.y <= std::max(t, b) + 1;
    }

private:
    std::vector<void *> objects_;
};

inline std::vector<tagVMROUTELINEREC> linesOf(const tagVMPATHOBJ &p)
{
    return std::vector<tagVMROUTELINEREC>(p.pstLines, p.pstLines + p.nLines);
}
inline std::vector<tagVMROUTEPOINTOBJ> pointsOf(const tagVMPATHOBJ &p)
{
    return std::vector<tagVMROUTEPOINTOBJ>(p.pstPoints, p.pstPoints + p.nPoints);
}
// Length of a drawn polyline in drawing units.
inline double drawnLength(const tagVMROUTELINEREC &l)
{
    double s = 0;
    for (int32_t k = 1; k < l.nCount; ++k) s += std::hypot(l.pstPoints[k].x - l.pstPoints[k - 1].x,
                                                          l.pstPoints[k].y - l.pstPoints[k - 1].y);
    return s;
}

}  // namespace routemap_test
