// Journey points on the sample city with the map module's own binding: a
// point in the middle of a straight street piece binds to the street that
// mapdb-dump lists there (its name as the first candidate handed to the
// callback, its link in the row); a POI whose navigation entry point lies on
// another street binds to that one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/guide/jny.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "tests/support/dumped_roads.h"
#include "tests/fakes/fake_recorder.h"

namespace {

// One street piece of mapdb-dump's list.
using Piece = navi::testsupport::DumpedRoad;

std::vector<Piece> dumpedPieces() { return navi::testsupport::dumpedRoads(MAPDB_DUMP_EXE, NAVI_CITY_DATA, 370200); }

std::string utf8(const GCHAR *text)
{
    char out[4 * 64 + 1] = "";
    Gwcstoutf8(out, sizeof(out) - 1, text);
    return out;
}

struct Seen {
    int32_t calls = 0;
    std::vector<tagGJNYCANDIDATE> candidates;
};
Seen g_seen;

int32_t firstCandidate(void *candidates, int32_t count, void *)
{
    ++g_seen.calls;
    const auto *c = static_cast<const tagGJNYCANDIDATE *>(candidates);
    g_seen.candidates.assign(c, c + count);
    return 0;
}

class JourneyCity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::u16string root;
        for (char c : std::string(NAVI_CITY_DATA)) root.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        tagGINITPATHS paths{};
        Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(root.c_str()), GMAX_PATH);
        paths.alLoaderParam[3] = 1;
        open_ = dbl_Init(DBL_BIT_MAP, &paths) == 0;
        pieces_ = dumpedPieces();
    }
    static void TearDownTestSuite()
    {
        if (open_) dbl_Uninit(DBL_BIT_MAP);
        open_ = false;
    }
    void SetUp() override
    {
        ASSERT_TRUE(open_) << "the sample city is missing (target navi-city): " << NAVI_CITY_DATA;
        ASSERT_FALSE(pieces_.empty()) << "mapdb-dump listed no street";
        navi::fake::reset();
        g_seen = Seen{};
        ASSERT_EQ(pub_Init(), 1);
        ASSERT_EQ(map_Init(), 0);
        ASSERT_EQ(JNY_Startup(), 0);
        ASSERT_EQ(JNY_SetAddJourneyPointCB(firstCandidate, nullptr), 0);
    }
    void TearDown() override
    {
        JNY_Cleanup();
        map_Uninit();
        pub_Uninit();
    }
    // Straight named pieces (two points) of 80 to 400 m, far apart in the list.
    static std::vector<Piece> straightPieces(size_t most)
    {
        std::vector<Piece> out;
        for (const Piece &p : pieces_) {
            if (p.points == 2 && !p.name.empty() && p.metres >= 80 && p.metres <= 400) out.push_back(p);
        }
        std::vector<Piece> spread;
        const size_t step = out.size() / most + 1;
        for (size_t i = 0; i < out.size() && spread.size() < most; i += step) spread.push_back(out[i]);
        return spread;
    }
    static tagGCOORD middle(const Piece &p) { return {(p.ax + p.bx) / 2, (p.ay + p.by) / 2}; }

    static bool open_;
    static std::vector<Piece> pieces_;
};

bool JourneyCity::open_ = false;
std::vector<Piece> JourneyCity::pieces_;

TEST_F(JourneyCity, APointOnAStreetBindsToTheStreetTheDumpNamesThere)
{
    const std::vector<Piece> chosen = straightPieces(20);
    ASSERT_GE(chosen.size(), 10u);
    int32_t bound = 0;
    std::ostringstream misses;
    for (const Piece &piece : chosen) {
        tagGPOI p;
        std::memset(&p, 0, sizeof(p));
        p.stCoord = middle(piece);
        p.szName[0] = u'P';
        g_seen = Seen{};
        const int32_t result = JNY_AddJourneyPoint(6, &p, 0);
        if (result != 0 || g_seen.candidates.empty()) {
            misses << piece.name << ": result " << result << "\n";
            continue;
        }
        const tagGJNYCANDIDATE &first = g_seen.candidates[0];
        // The link of the row is the first candidate's road.
        const tagVMJOURNEYPOINT &b = g_pstJourney->astBinding[6].stPoint;
        ASSERT_EQ(b.nCandCount, 1);
        EXPECT_EQ(b.pCands[0].stLink.unObjectID, first.stRoad.unObjectID);
        EXPECT_EQ(b.pCands[0].stLink.unMeshID, first.stRoad.unMeshID);
        EXPECT_EQ(b.nX, p.stCoord.x);
        if (utf8(first.szName) == piece.name && first.lDistance <= 1) {
            ++bound;
        } else {
            misses << piece.name << " (class " << piece.cls << "): first candidate " << utf8(first.szName) << " at "
                   << first.lDistance << " m\n";
        }
    }
    // A street of a kind not suited for driving can lose to a suited one
    // nearby; all others bind to themselves.
    EXPECT_GE(bound * 10, static_cast<int32_t>(chosen.size()) * 8) << misses.str();
    std::printf("journey points on streets: %d of %zu bound to the dumped street\n%s", bound, chosen.size(),
                misses.str().c_str());
}

TEST_F(JourneyCity, TheEntryPointIsPreferredToThePointsCoordinate)
{
    const std::vector<Piece> chosen = straightPieces(40);
    // Two pieces of different names at least 300 m apart.
    const Piece *a = nullptr;
    const Piece *b = nullptr;
    for (size_t i = 0; i < chosen.size() && b == nullptr; ++i) {
        for (size_t k = i + 1; k < chosen.size(); ++k) {
            const tagGCOORD m = middle(chosen[i]);
            const tagGCOORD n = middle(chosen[k]);
            const double dx = (m.x - n.x) * 0.06, dy = (m.y - n.y) * 0.111;
            if (chosen[i].name != chosen[k].name && std::sqrt(dx * dx + dy * dy) > 300) {
                a = &chosen[i];
                b = &chosen[k];
                break;
            }
        }
    }
    ASSERT_NE(b, nullptr);
    tagGPOI p;
    std::memset(&p, 0, sizeof(p));
    p.stCoord = middle(*a);
    p.stNaviCoord = middle(*b);
    p.szName[0] = u'P';
    ASSERT_EQ(JNY_AddJourneyPoint(6, &p, 0), 0);
    ASSERT_FALSE(g_seen.candidates.empty());
    EXPECT_EQ(utf8(g_seen.candidates[0].szName), b->name);
    // The row keeps the POI's own coordinate.
    EXPECT_EQ(g_pstJourney->astBinding[6].stPoint.nX, p.stCoord.x);
    EXPECT_EQ(g_pstJourney->astJourney[6].stNaviCoord.x, p.stNaviCoord.x);
}

}  // namespace
