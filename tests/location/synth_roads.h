// Synthetic road data for the matching tests: roads drawn by hand in metres
// around an origin, loaded into the kernel's road data through its own
// refresh (the map data's area-line query answered by a hook on the fake),
// so that the id index and the relation table are those the kernel builds
// from shared end points. Also an independent rhumb-line distance and the
// unit conversions the expectations are computed with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/location/cm_kernel.h"
#include "Engine/location/loc_kernel.h"
#include "Engine/location/loc_match.h"
#include "Engine/location/mm_seg.h"
#include "mek_forward_targets.h"
#include "tests/fakes/fake_recorder.h"

namespace navi::loctest {

namespace rc = navi::roadcodes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;
constexpr int32_t kX0 = 11970000;
constexpr int32_t kY0 = 57700000;

// Ground metres of n units (1e-6 degree) of latitude, and of longitude along
// the parallel at latitude y.
inline double northMetres(int64_t n) { return kEarthRadius * static_cast<double>(n) * 1e-6 * kPi / 180.0; }
inline double eastMetres(int64_t n, int32_t y = kY0) { return northMetres(n) * std::cos(y * 1e-6 * kPi / 180.0); }
// Units for metres north and east of the origin (rounded).
inline int32_t N(double m) { return static_cast<int32_t>(std::lround(m / northMetres(1))); }
inline int32_t E(double m) { return static_cast<int32_t>(std::lround(m / eastMetres(1))); }
// A point m metres east and north of the origin.
inline tagGPOINT at(double east, double north, int32_t z = 0) { return tagGPOINT{kX0 + E(east), kY0 + N(north), z}; }

// Rhumb-line distance on the kernel's sphere, written out from the formula:
// q = cos(phi1) for tiny latitude steps, else dphi / ln(tan(phi2/2 + pi/4) /
// tan(phi1/2 + pi/4)).
inline double rhumb(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double k = 1.745329e-8;
    const double p1 = y1 * k;
    const double p2 = y2 * k;
    const double dp = p2 - p1;
    const double q =
        std::fabs(dp) < 1e-7 ? std::cos(p1) : dp / std::log(std::tan(p2 / 2 + kPi / 4) / std::tan(p1 / 2 + kPi / 4));
    const double dl = (static_cast<double>(x2) - x1) * k;
    return std::sqrt(dp * dp + q * q * dl * dl) * kEarthRadius;
}
inline double rhumb(const tagGPOINT &a, const tagGPOINT &b) { return rhumb(a.x, a.y, b.x, b.y); }

inline tagGVAEOBJECTID roadId(uint32_t object) {
    tagGVAEOBJECTID id{};
    id.u16AdareaID = 7;
    id.unMeshID = 4321;
    id.unObjectID = object;
    return id;
}

struct SynthRoad {
    uint32_t object;
    std::vector<tagGPOINT> points;
    uint8_t direction = rc::kDirBoth;
    uint8_t lineClass = rc::kClassMinor;
    uint8_t kind = rc::kKindRoad;
    uint8_t form = rc::kFormPlain;
    uint32_t number = 0;  // the road number; 0: 1000 + object
    uint32_t width = 7;   // m
};

// The roads as the map data's area-line query hands them out: n records,
// each pointing at its points in the points area. Returns n.
inline int32_t writeAreaLines(const std::vector<SynthRoad> &roads, tagGAREALINE *records, tagGPOINT *points) {
    size_t used = 0;
    for (size_t i = 0; i < roads.size(); ++i) {
        const SynthRoad &s = roads[i];
        tagGAREALINE &r = records[i];
        r = tagGAREALINE{};
        r.pstPoints = points + used;
        std::memcpy(r.pstPoints, s.points.data(), s.points.size() * sizeof(tagGPOINT));
        used += s.points.size();
        r.unCount = static_cast<uint32_t>(s.points.size());
        r.stID = roadId(s.object);
        r.unRoadWord = s.number != 0 ? s.number : 1000 + s.object;
        r.ucClass = s.lineClass;
        r.ucFlagsHigh = s.direction;
        r.ucKind = s.kind;
        r.ucFlagsLow = s.form;
        r.unWidth = s.width;
    }
    return static_cast<int32_t>(roads.size());
}

// The kernel started as the facade starts it, with the stub matching table,
// and the segment matching's memories emptied.
class KernelRoads : public ::testing::Test {
protected:
    void SetUp() override {
        navi::fake::reset();
        locmatch_ResetTable();
        tagLOCSTART st{};
        st.x = kX0;
        st.y = kY0;
        loc_Init(0, &st);
        mmInit();
        mmSetRememberCompare(1);
        // A route-data handle, so that the relation table is built (from the
        // shared end points: the fake route data lists no relations).
        navi::fake::setResult("roul_CreateLocHandle", 1);
    }
    void TearDown() override {
        EXPECT_EQ(cmCheckMemory(), 1);
        loc_UnInit();
        locmatch_ResetTable();
    }

    // Loads the roads as the road data (index i = roads[i]).
    void load(const std::vector<SynthRoad> &roads) {
        roads_ = roads;
        navi::fake::setHook("m2dl_GetMapAreaLine", [this](const navi::fake::Call &) { return fill(); });
        cmClearRoadData();
        ASSERT_EQ(cmBuildRoadData(kX0, kY0, 0, CM_ROAD_RADIUS), 1);
        ASSERT_EQ(cmGetRoadCount(), static_cast<int32_t>(roads.size()));
    }

    int32_t fill() {
        auto *base = static_cast<uint8_t *>(g_stRoadData.pBuffer);
        auto *records = reinterpret_cast<tagGAREALINE *>(base);
        auto *points = reinterpret_cast<tagGPOINT *>(base + CM_ROAD_MAX * sizeof(tagGAREALINE));
        g_stRoadData.unCount = static_cast<uint32_t>(writeAreaLines(roads_, records, points));
        return static_cast<int32_t>(roads_.size());
    }

    // A position on road index road, segment seg, at point p with heading azi.
    static tagCMPOSINFO onRoad(int32_t road, int32_t seg, int32_t reverse, const tagGPOINT &p, int32_t azi,
                               uint32_t t) {
        tagCMPOSINFO pos{};
        pos.x = pos.lShowX = p.x;
        pos.y = pos.lShowY = p.y;
        pos.lAzi = pos.lMatchAzi = pos.lShowAzi = azi;
        pos.ulTime = pos.ulShowTime = t;
        if (const tagGAREALINE *r = cmGetRoad(road)) pos.stRoadId = r->stID;
        pos.lSegIdx = seg;
        pos.lReverse = reverse;
        return pos;
    }

    std::vector<SynthRoad> roads_;
};

}  // namespace navi::loctest
