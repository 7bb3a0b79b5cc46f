// Guide routes: the two byte forms against the independent writer
// (tools/guidebytes), truncated and lying forms, journey texts, and the
// builder over a small fake guidance-data loader (way points, cut ends,
// destination side, short last road, nearest points, route memory).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/route/rou_guide.h"
#include "tools/guidebytes/guidebytes.h"

namespace {

namespace gb = navi::guidebytes;

using RoutePtr = std::unique_ptr<tagGUIDEROUTE, void (*)(tagGUIDEROUTE *)>;

RoutePtr Own(tagGUIDEROUTE *r) { return RoutePtr(r, RoutePro_ReleaseGuideData); }

// Rebuilds from a copy of exactly the given bytes (so that the sanitizer sees
// any read past them).
RoutePtr FromEx(const std::vector<uint8_t> &bytes, size_t length)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return Own(RoutePro_GetGuideRouteFromBufferEx(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(length)));
}

RoutePtr FromPlain(const std::vector<uint8_t> &bytes, size_t length)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return Own(RoutePro_GetGuideRouteFromBuffer(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(length)));
}

std::vector<uint8_t> ToEx(const tagGUIDEROUTE *r)
{
    std::vector<uint8_t> out(static_cast<size_t>(RoutePro_GuideRouteToBufferEx(r, nullptr)));
    EXPECT_EQ(RoutePro_GuideRouteToBufferEx(r, out.data()), static_cast<int32_t>(out.size()));
    return out;
}

std::vector<uint8_t> ToPlain(const tagGUIDEROUTE *r)
{
    std::vector<uint8_t> out(static_cast<size_t>(RoutePro_GuideRouteToBuffer(r, nullptr)));
    EXPECT_EQ(RoutePro_GuideRouteToBuffer(r, out.data()), static_cast<int32_t>(out.size()));
    return out;
}

// Guidance's name buffer as the tests keep it: what a rebuilt route handed
// over is what the next compact form of any route carries.
struct Names {
    std::vector<uint8_t> bytes;
    int32_t written = 0;
};
Names g_names;

int32_t GetNames(void *, const tagGUIDEROUTE *, const uint8_t **bytes)
{
    *bytes = g_names.bytes.empty() ? nullptr : g_names.bytes.data();
    return static_cast<int32_t>(g_names.bytes.size());
}
void NamesWritten(void *, const tagGUIDEROUTE *) { ++g_names.written; }
void TakeNames(void *, tagGUIDEROUTE *, const uint8_t *bytes, int32_t length)
{
    g_names.bytes.assign(bytes, bytes + length);
}

class GuideBytes : public testing::Test {
protected:
    void SetUp() override
    {
        g_names = {};
        tagROUGUIDESERVICES s{};
        s.pfnGetNameBuffer = GetNames;
        s.pfnNameBufferWritten = NamesWritten;
        s.pfnTakeNameBuffer = TakeNames;
        RoutePro_SetServices(&s);
    }
    void TearDown() override { RoutePro_SetServices(nullptr); }
};

void ExpectSameId(const tagGVAEOBJECTID &a, const gb::Id &b)
{
    EXPECT_EQ(a.u8LayerID, b.layer);
    EXPECT_EQ(a.u16AdareaID, b.area);
    EXPECT_EQ(a.unMeshID, b.mesh);
    EXPECT_EQ(a.unObjectID, b.object);
}

// What a rebuilt route holds against its description.
void ExpectDescribed(const tagGUIDEROUTE &r, const gb::Route &d, bool plain)
{
    ASSERT_EQ(r.nRoadCount, static_cast<int32_t>(d.roads.size()));
    ASSERT_EQ(r.nPointCount, static_cast<int32_t>(d.journeys.size()));
    EXPECT_EQ(r.stRect.left, d.rect.left);
    EXPECT_EQ(r.stRect.top, d.rect.top);
    EXPECT_EQ(r.anRoadIndex[0], d.roadIndex[0]);
    EXPECT_EQ(r.astPoint[6].nX, d.points[6].x);
    for (size_t j = 0; j < d.journeys.size(); ++j) {
        const tagVMPOI &p = r.pstJourney[j].stPoi;
        ExpectSameId(p.stObjectID, d.journeys[j].id);
        EXPECT_EQ(p.lAdminCode, d.journeys[j].admin);
        EXPECT_EQ(p.x, d.journeys[j].coord[0]);
        EXPECT_EQ(p.lNaviY, d.journeys[j].navi[1]);
        std::string name;
        for (int k = 0; k < 64 && p.szName[k]; ++k) name += static_cast<char>(p.szName[k]);
        EXPECT_EQ(name, d.journeys[j].name);
    }
    for (size_t i = 0; i < d.roads.size(); ++i) {
        SCOPED_TRACE("road " + std::to_string(i));
        const tagGUIDEROAD &g = r.stMem.pstRoads[i];
        const gb::Road &w = d.roads[i];
        ExpectSameId(g.stKey, w.key);
        EXPECT_EQ(g.ucDirection, w.direction);
        EXPECT_EQ(g.ucRoadFlags, w.bytes17[1]);
        EXPECT_EQ(g.ucClass, w.bytes17[4]);
        EXPECT_EQ(g.ucAttrCount, w.attrs.size());
        EXPECT_EQ(g.ucJunctionCount, w.bytes17[7]);
        EXPECT_EQ(g.usLength, w.length);
        EXPECT_EQ(g.nNameWord, w.word36);
        EXPECT_EQ(g.nMarker, w.marker);
        EXPECT_EQ(g.stBox.right, w.box.right);
        EXPECT_EQ(g.pstNext, i + 1 < d.roads.size() ? &r.stMem.pstRoads[i + 1] : nullptr);
        EXPECT_EQ(g.pstPrev, i > 0 ? &r.stMem.pstRoads[i - 1] : nullptr);
        ASSERT_EQ(g.usPointCount, w.points.size());
        for (size_t k = 0; k < w.points.size(); ++k) {
            EXPECT_EQ(g.pstPoints[k].x, w.points[k].x) << "point " << k;
            EXPECT_EQ(g.pstPoints[k].y, w.points[k].y) << "point " << k;
            EXPECT_EQ(g.pstPoints[k].z, plain ? w.points[k].z : 0) << "point " << k;
        }
        ASSERT_EQ(g.pucSigns != nullptr, !w.signs.empty());
        if (!w.signs.empty()) {
            EXPECT_EQ(std::memcmp(g.pucSigns, w.signs.data(), w.signs.size()), 0);
        }
        for (size_t k = 0; k < w.attrs.size(); ++k) EXPECT_EQ(g.pusAttrs[k], w.attrs[k]);
        ASSERT_EQ(g.pstGuide != nullptr, w.guide.has_value());
        if (!w.guide) continue;
        const tagGUIDEBLOCK &gd = *g.pstGuide;
        ASSERT_EQ(gd.ucItemCount, w.guide->items.size());
        ASSERT_EQ(gd.ucLaneCount, w.guide->lanes.size());
        ASSERT_EQ(gd.ucTextLength, w.guide->text.size());
        EXPECT_EQ(gd.ucSpare, w.guide->spare);
        ASSERT_EQ(gd.pstSecond != nullptr, w.guide->second.has_value());
        if (gd.pstSecond) {
            EXPECT_EQ(gd.pstSecond->stKey.unObjectID, w.guide->second->id.object);
        }
        EXPECT_EQ(std::string(gd.pucText, gd.pucText + gd.ucTextLength),
                  std::string(w.guide->text.begin(), w.guide->text.end()));
        for (size_t k = 0; k < w.guide->lanes.size(); ++k) EXPECT_EQ(gd.pstLanes[k].unPicture, w.guide->lanes[k].second);
        for (size_t k = 0; k < w.guide->items.size(); ++k) {
            const gb::Item &wi = w.guide->items[k];
            EXPECT_EQ(gd.pstItems[k].ucFlag, wi.flag);
            ASSERT_EQ(gd.pstItems[k].ucEntryCount, wi.entries.size());
            for (size_t e = 0; e < wi.entries.size(); ++e)
                EXPECT_EQ(gd.pstItems[k].pstEntries[e].unValue, wi.entries[e][1]);
        }
    }
}

std::vector<gb::Route> Samples()
{
    std::vector<gb::Route> out = {gb::sampleRoute(1, 2, 11900000, 57700000, 10, 10),
                                  gb::sampleRoute(4, 7, 11900000, 57700000, 150, -60),
                                  gb::sampleRoute(3, 3, 11900000, 57700000, 40000, -35000)};
    out[1].names = {'E', 'a', 's', 't', 0, 'W', 0};
    out[1].roads[1].points[2].z = 17;   // carried by the plain form only
    return out;
}

// The writer's forms rebuild to the described route, and the engine writes
// them back byte for byte (two independent writers agree).
TEST_F(GuideBytes, WriterFormsRebuildToTheDescribedRouteAndWriteBackExactly)
{
    for (const gb::Route &d : Samples()) {
        SCOPED_TRACE(std::to_string(d.roads.size()) + " roads");
        g_names = {};
        const std::vector<uint8_t> ex = gb::exBytes(d);
        RoutePtr r = FromEx(ex, ex.size());
        ASSERT_NE(r, nullptr);
        ExpectDescribed(*r, d, false);
        EXPECT_EQ(g_names.bytes, d.names);
        EXPECT_EQ(ToEx(r.get()), ex);
        EXPECT_EQ(g_names.written, 1) << "the name buffer is released once the bytes are written";

        gb::Route plainDesc = d;
        const std::vector<uint8_t> plain = gb::plainBytes(plainDesc);
        RoutePtr p = FromPlain(plain, plain.size());
        ASSERT_NE(p, nullptr);
        ExpectDescribed(*p, d, true);
        EXPECT_EQ(ToPlain(p.get()), plain);
    }
}

// Anchors: a point more than 32,766 from the anchor in x or y starts a new
// one; the count sits right after the one road's 36-byte header (no journey
// points): 640 + 2 + 36.
TEST_F(GuideBytes, AnchorsStartWherePointsLeaveTheSpan)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> offsets;
        int32_t anchors;
    };
    const Case cases[] = {
        {{{0, 0}, {40000, 0}}, 2},
        {{{0, 0}, {32766, -32766}}, 1},
        {{{0, 0}, {32767, 0}}, 2},
        {{{0, 0}, {0, -32767}}, 2},
        {{{0, 0}, {20000, 0}, {40000, 0}}, 2},      // measured from the anchor, not the point before
        {{{0, 0}, {40000, 0}, {72766, 10}, {72767, 0}}, 3},
    };
    constexpr size_t kAnchorCountAt = 640 + 2 + 36;
    for (const Case &c : cases) {
        gb::Route d;
        gb::Road road;
        for (auto [dx, dy] : c.offsets) road.points.push_back({11900000 + dx, 57700000 + dy, 0});
        d.roads.push_back(road);
        RoutePtr r = FromEx(gb::exBytes(d), gb::exBytes(d).size());
        ASSERT_NE(r, nullptr);
        for (size_t k = 0; k < road.points.size(); ++k) {
            EXPECT_EQ(r->stMem.pstRoads[0].pstPoints[k].x, road.points[k].x);
            EXPECT_EQ(r->stMem.pstRoads[0].pstPoints[k].y, road.points[k].y);
        }
        const std::vector<uint8_t> ours = ToEx(r.get());
        ASSERT_GT(ours.size(), kAnchorCountAt + 4);
        int32_t count = 0;
        std::memcpy(&count, ours.data() + kAnchorCountAt, 4);
        EXPECT_EQ(count, c.anchors) << "first offsets " << c.offsets[1].first;
    }
}

// Every form cut short, by one byte or more, gives null.
TEST_F(GuideBytes, ShortFormsGiveNull)
{
    for (const gb::Route &d : Samples()) {
        const std::vector<uint8_t> ex = gb::exBytes(d);
        const std::vector<uint8_t> plain = gb::plainBytes(d);
        ASSERT_NE(FromEx(ex, ex.size()), nullptr);
        ASSERT_NE(FromPlain(plain, plain.size()), nullptr);
        for (size_t n = 0; n < ex.size(); ++n) EXPECT_EQ(FromEx(ex, n), nullptr) << n << " of " << ex.size();
        for (size_t n = 0; n < plain.size(); ++n) EXPECT_EQ(FromPlain(plain, n), nullptr) << n << " of " << plain.size();
    }
    EXPECT_EQ(RoutePro_GetGuideRouteFromBufferEx(nullptr, 5000), nullptr);
    EXPECT_EQ(RoutePro_GetGuideRouteFromBuffer(nullptr, 5000), nullptr);
}

// Forms whose counts lie give null (the lies sit on the last road, so that
// what they claim runs past the end).
TEST_F(GuideBytes, LyingFormsGiveNull)
{
    using Lie = std::function<void(gb::Route &)>;
    struct Case {
        const char *what;
        Lie lie;
        bool plainToo;
    };
    const Case cases[] = {
        {"road count 1e9", [](gb::Route &r) { r.lieRoadCount = 1000000000; }, true},
        {"road count -1", [](gb::Route &r) { r.lieRoadCount = -1; }, true},
        {"journey count 8", [](gb::Route &r) { r.lieJourneyCount = 8; }, true},
        {"journey count -1", [](gb::Route &r) { r.lieJourneyCount = -1; }, true},
        {"point count", [](gb::Route &r) { r.roads.back().liePointCount = 60000; }, true},
        {"attribute count", [](gb::Route &r) { r.roads.back().lieAttrCount = 250; }, true},
        {"item count", [](gb::Route &r) { r.roads.back().guide->lieItemCount = 255; }, true},
        {"lane count", [](gb::Route &r) { r.roads.back().guide->lieLaneCount = 255; }, true},
        {"text length", [](gb::Route &r) { r.roads.back().guide->lieTextLength = 255; }, true},
        {"entry count", [](gb::Route &r) { r.roads.back().guide->items[0].lieEntryCount = 255; }, true},
        {"anchor count 1e9", [](gb::Route &r) { r.lieAnchorCount = 1000000000; }, false},
        {"anchor count -3", [](gb::Route &r) { r.lieAnchorCount = -3; }, false},
        {"no anchor for the points", [](gb::Route &r) { r.lieAnchors = std::vector<gb::Anchor>{}; }, false},
        {"anchors end too early",
         [](gb::Route &r) { r.lieAnchors = std::vector<gb::Anchor>{{r.roads[0].points[0].x, r.roads[0].points[0].y, 2}}; },
         false},
        {"anchors end negative",
         [](gb::Route &r) { r.lieAnchors = std::vector<gb::Anchor>{{r.roads[0].points[0].x, r.roads[0].points[0].y, -9}}; },
         false},
        {"name length -1", [](gb::Route &r) { r.lieNameLength = -1; }, false},
        {"name length past the end", [](gb::Route &r) { r.lieNameLength = 1 << 30; }, false},
        {"mask claims points the header does not count",
         [](gb::Route &r) {
             r.roads.back().lieMask = static_cast<uint16_t>(gb::mask(r.roads.back()) | 0x0400);
             r.roads.back().liePointCount = 40000;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gb::Route d = gb::sampleRoute(3, 5, 11900000, 57700000, 100, 100);
        d.roads.back().guide = d.roads.front().guide;   // the last road carries a guidance block
        d.roads.back().attrs = {1, 2};
        c.lie(d);
        const std::vector<uint8_t> ex = gb::exBytes(d);
        EXPECT_EQ(FromEx(ex, ex.size()), nullptr);
        if (c.plainToo) {
            const std::vector<uint8_t> plain = gb::plainBytes(d);
            EXPECT_EQ(FromPlain(plain, plain.size()), nullptr);
        }
    }
}

// Any single byte of a form overwritten gives a route or null, never a read
// or write past the bytes or the route's own memory.
TEST_F(GuideBytes, OverwrittenBytesNeverCrash)
{
    const gb::Route d = gb::sampleRoute(3, 4, 11900000, 57700000, 30000, 100);
    for (const bool plain : {false, true}) {
        const std::vector<uint8_t> good = plain ? gb::plainBytes(d) : gb::exBytes(d);
        int32_t rebuilt = 0;
        for (size_t at = 0; at < good.size(); ++at) {
            for (const uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
                std::vector<uint8_t> bad = good;
                bad[at] = v;
                RoutePtr r = plain ? FromPlain(bad, bad.size()) : FromEx(bad, bad.size());
                if (r == nullptr) continue;
                ++rebuilt;
                // A rebuilt route writes again within its own counts.
                plain ? ToPlain(r.get()) : ToEx(r.get());
            }
        }
        EXPECT_GT(rebuilt, 0);
    }
}

// Journey texts: UTF-8 bounded by the field (one byte kept for the end) and
// cut at a character boundary; read back with at most 63 or 31 units.
TEST_F(GuideBytes, JourneyTextsAreBoundedUtf8)
{
    const gb::Route d = gb::sampleRoute(1, 2, 11900000, 57700000, 10, 10);
    const std::vector<uint8_t> ex = gb::exBytes(d);
    RoutePtr r = FromEx(ex, ex.size());
    ASSERT_NE(r, nullptr);
    tagGUIDEJOURNEY &j = r->pstJourney[0];
    for (int k = 0; k < 64; ++k) j.stPoi.szName[k] = 0x4E2D;   // three bytes each, no terminator
    for (int k = 0; k < 64; ++k) j.stPoi.szAddr[k] = 'a';
    for (int k = 0; k < 32; ++k) j.stPoi.szTel[k] = 0x00E9;    // two bytes each
    for (int k = 0; k < 32; ++k) j.szTown[k] = k % 2 ? 'x' : 0x00E9;
    const std::vector<uint8_t> out = ToEx(r.get());
    constexpr size_t kJourney = 640;
    auto field = [&](size_t at, size_t n) { return std::string(out.begin() + kJourney + at, out.begin() + kJourney + at + n); };
    std::string zhong31;
    for (int k = 0; k < 31; ++k) zhong31 += "\xE4\xB8\xAD";
    EXPECT_EQ(field(44, 96), zhong31 + std::string(3, '\0'));
    EXPECT_EQ(field(140, 96), std::string(64, 'a') + std::string(32, '\0'));
    std::string e23;
    for (int k = 0; k < 23; ++k) e23 += "\xC3\xA9";
    EXPECT_EQ(field(236, 48), e23 + std::string(2, '\0'));
    // Town: "éx" pairs (three bytes) fit 15 times in 47 bytes, then one more é.
    std::string town;
    for (int k = 0; k < 15; ++k) town += "\xC3\xA9x";
    town += "\xC3\xA9";
    EXPECT_EQ(field(284, 48), town + std::string(1, '\0'));

    RoutePtr back = FromEx(out, out.size());
    ASSERT_NE(back, nullptr);
    const tagGUIDEJOURNEY &b = back->pstJourney[0];
    int n = 0;
    while (n < 64 && b.stPoi.szName[n]) EXPECT_EQ(b.stPoi.szName[n++], 0x4E2D);
    EXPECT_EQ(n, 31);
    n = 0;
    while (n < 64 && b.stPoi.szAddr[n]) ++n;
    EXPECT_EQ(n, 63);
    n = 0;
    while (n < 32 && b.stPoi.szTel[n]) ++n;
    EXPECT_EQ(n, 23);
    n = 0;
    while (n < 32 && b.szTown[n]) ++n;
    EXPECT_EQ(n, 31);
}

// ---- The builder over a fake guidance-data loader ------------------------------

// A road of the fake map: its points in stored order and its sound id.
struct FakeRoad {
    std::vector<tagGPOINT> points;
    uint32_t sound = 0;
};

struct FakeLoader {
    std::map<uint32_t, FakeRoad> roads;   // by object id
    uint32_t failOn = 0;                  // object id whose load answers 0
    tagGGUIDEINFOROAD *cursor = nullptr;
    std::vector<uint8_t> block;
    int32_t walks = 0;
    int32_t live = 0;                     // association handles not released
};
FakeLoader *g_fake = nullptr;

void *FakeCreate()
{
    ++g_fake->live;
    return g_fake;
}
int32_t FakeRelease(void *)
{
    --g_fake->live;
    g_fake->cursor = nullptr;
    return 0;
}
// The loader's walk: the first call takes road as the head of the list;
// each call answers the next road with its parts at offsets in one block.
int32_t FakeLoad(void *, tagGGUIDEINFOROAD *road, void **block)
{
    FakeLoader &f = *g_fake;
    if (f.cursor == nullptr) {
        ++f.walks;
        f.cursor = road;
    }
    tagGGUIDEINFOROAD *caller = f.cursor;
    const uint32_t id = caller->stKey.unObjectID;
    tagGGUIDEINFOROAD *next = caller->pstNext;
    auto it = f.roads.find(id);
    if (it == f.roads.end() || id == f.failOn) {
        f.cursor = nullptr;
        return 0;
    }
    std::vector<tagGPOINT> pts = it->second.points;
    if (caller->ucDirection) std::reverse(pts.begin(), pts.end());
    const size_t n = pts.size();
    f.block.assign(n * sizeof(tagGPOINT) + n / 2 + 2 * sizeof(uint16_t), 0);
    std::memcpy(f.block.data(), pts.data(), n * sizeof(tagGPOINT));
    std::memset(f.block.data() + n * sizeof(tagGPOINT), 0x11, n / 2);
    tagGGUIDEINFOROAD out{};
    out.stKey = caller->stKey;
    out.ucDirection = caller->ucDirection;
    out.ucRoadFlags = 0x13;
    out.ucClass = 5;
    out.usCount = static_cast<uint16_t>(n);
    out.unSoundID = it->second.sound;
    out.ucLaneCount = 2;
    out.pusLanes = reinterpret_cast<uint16_t *>(static_cast<intptr_t>(n * sizeof(tagGPOINT) + n / 2));
    out.pstPoints = reinterpret_cast<tagGPOINT *>(intptr_t{0});
    out.pucNibbles = reinterpret_cast<uint8_t *>(static_cast<intptr_t>(n * sizeof(tagGPOINT)));
    out.pstJunction = reinterpret_cast<tagGGUIDEJUNCTION *>(intptr_t{-1});
    out.pstNext = next;
    *road = out;
    *block = f.block.data();
    f.cursor = next;
    return static_cast<int32_t>(f.block.size());
}

// Points near the equator (y around 1,000 units): 1,000 units of x are
// 111.2 m.
constexpr int32_t kY = 1000;
constexpr uint32_t kLinkA = 1;
constexpr uint32_t kLinkB = 2;

class GuideBuild : public testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake_;
        fake_.roads[kLinkA] = {{{1000, kY, 0}, {2000, kY, 0}, {3000, kY, 0}}, 7};
        fake_.roads[kLinkB] = {{{3000, kY, 0}, {3000, kY + 1000, 0}}, 9};
        const tagROUGUIDEDATALAYER layer = {FakeCreate, FakeRelease, FakeLoad};
        RoutePro_SetDataLayer(&layer);
    }
    void TearDown() override
    {
        RoutePro_SetDataLayer(nullptr);
        EXPECT_EQ(fake_.live, 0);
        g_fake = nullptr;
    }
    // A path over the links (sense 0), the leg to a via ending on link
    // 'viaOn' (0: no via).
    tagVMPLANVARIANT variant(const std::vector<uint32_t> &links, uint32_t viaOn)
    {
        path_.assign(links.size(), tagVMPATHENTRY{});
        for (size_t i = 0; i < links.size(); ++i) {
            path_[i].stLink = {0, 0, 1, 5, links[i]};
            path_[i].unFlags = links[i] == viaOn ? ROU_PE_LEG_END : 0;
            path_[i].pNext = i + 1 < links.size() ? &path_[i + 1] : nullptr;
        }
        tagVMPLANVARIANT v{};
        v.nEntries = static_cast<int32_t>(links.size());
        v.pFirst = path_.data();
        return v;
    }
    static tagGUIDEROUTEPOINT at(int32_t x, int32_t y)
    {
        tagGUIDEROUTEPOINT p{};
        p.nX = x;
        p.nY = y;
        return p;
    }
    FakeLoader fake_;
    std::vector<tagVMPATHENTRY> path_;
};

TEST_F(GuideBuild, SplitsAtTheWayPointAndCutsTheEnds)
{
    const tagVMPLANVARIANT v = variant({kLinkA, kLinkB}, kLinkA);
    const tagGUIDEROUTEPOINT pts[3] = {at(1500, kY + 2), at(2500, kY + 3), at(3050, kY + 600)};
    RoutePtr r = Own(RoutePro_GetSingleGuideRoute(nullptr, pts, 3, nullptr, 0, &v));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nRoadCount, 3);
    const tagGUIDEROAD *d = r->stMem.pstRoads;
    auto line = [](const tagGUIDEROAD &road) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int k = 0; k < road.usPointCount; ++k) out.emplace_back(road.pstPoints[k].x, road.pstPoints[k].y);
        return out;
    };
    using L = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(line(d[0]), (L{{1500, kY}, {2000, kY}, {2500, kY}}));
    EXPECT_EQ(line(d[1]), (L{{2500, kY}, {3000, kY}}));
    EXPECT_EQ(line(d[2]), (L{{3000, kY}, {3000, kY + 600}}));
    EXPECT_EQ(d[0].nMarker, GUIDE_WAYPOINT_MARKER + 1);
    EXPECT_EQ(d[1].nMarker, 7);   // the link's own value stays on the second part
    EXPECT_EQ(d[0].ucAttrCount, 0) << "the part before a way point loses its attribute list";
    EXPECT_EQ(d[0].ucRoadFlags & 3, 0);
    EXPECT_EQ(d[1].ucRoadFlags, 0x13);
    // 1,000 units of x are 111.2 m; 600 of y 66.7 m.
    EXPECT_NEAR(d[0].usLength, 111, 1);
    EXPECT_NEAR(d[1].usLength, 55, 1);
    EXPECT_NEAR(d[2].usLength, 66, 1);
    // Signs: the first kept point gets 15.
    ASSERT_NE(d[1].pucSigns, nullptr);
    EXPECT_EQ(d[1].pucSigns[0] >> 4, 15);
    EXPECT_EQ(d[0].pucSigns[0] >> 4, 15);
    // Journey rows: projections, road indexes, side (5.6 m east of a
    // northward road: right, 1).
    EXPECT_EQ(r->anRoadIndex[0], -1);
    EXPECT_EQ(r->anRoadIndex[1], 0);
    EXPECT_EQ(r->anRoadIndex[2], 2);
    EXPECT_EQ(r->astProj[1].nProjX, 2500);
    EXPECT_EQ(r->astProj[1].nX, 2500);
    EXPECT_EQ(r->astProj[1].nY, kY + 3);
    EXPECT_EQ(r->astProj[2].nX, 3000);       // the destination: projection first
    EXPECT_EQ(r->astProj[2].nY, kY + 600);
    EXPECT_EQ(r->astProj[2].nProjX, 3050);
    EXPECT_EQ(r->nDestSide, 1);
    // Rectangle: start, way point, destination and every road point.
    EXPECT_EQ(r->stRect.left, 1500);
    EXPECT_EQ(r->stRect.right, 3050);
    EXPECT_EQ(r->stRect.top, kY + 600);
    EXPECT_EQ(r->stRect.bottom, kY);
    EXPECT_EQ(r->nMaxPoints, 3);
}

TEST_F(GuideBuild, WayPointOnTheLastVertexLeavesAZeroLengthRoad)
{
    const tagVMPLANVARIANT v = variant({kLinkA, kLinkB}, kLinkA);
    const tagGUIDEROUTEPOINT pts[3] = {at(1500, kY), at(3100, kY), at(3000, kY + 600)};
    RoutePtr r = Own(RoutePro_GetSingleGuideRoute(nullptr, pts, 3, nullptr, 0, &v));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nRoadCount, 3);
    const tagGUIDEROAD &prev = r->stMem.pstRoads[0];
    const tagGUIDEROAD &road = r->stMem.pstRoads[1];
    EXPECT_EQ(prev.usPointCount, 3);
    EXPECT_EQ(prev.pstPoints[2].x, 3000);
    ASSERT_EQ(road.usPointCount, 2);
    EXPECT_EQ(road.pstPoints[0].x, 3000);
    EXPECT_EQ(road.pstPoints[1].x, 3000);
    EXPECT_EQ(road.usLength, 0);
    EXPECT_EQ(road.ucAttrCount, 0);
    EXPECT_EQ(prev.nMarker, GUIDE_WAYPOINT_MARKER + 1);
    EXPECT_EQ(r->anRoadIndex[1], 0);
}

TEST_F(GuideBuild, DestinationSideAndShortLastRoad)
{
    struct Case {
        int32_t destX, destY;
        int32_t side;
        int32_t markerBefore;   // of road 0 (link A, sound 7)
    };
    const Case cases[] = {
        {3002, kY + 600, 0, 7},   // 0.2 m from its projection: on the road
        {3018, kY + 600, 0, 7},   // 2 m
        {3040, kY + 600, 1, 7},   // 4.4 m east of a northward road: right
        {2960, kY + 600, 2, 7},   // west: left
        {3000, kY + 36, 0, 0},    // the last road is 4 m: the marker before it goes
        {3000, kY + 46, 0, 7},    // 5 m: it stays
    };
    for (const Case &c : cases) {
        const tagVMPLANVARIANT v = variant({kLinkA, kLinkB}, 0);
        const tagGUIDEROUTEPOINT pts[2] = {at(1500, kY), at(c.destX, c.destY)};
        RoutePtr r = Own(RoutePro_GetSingleGuideRoute(nullptr, pts, 2, nullptr, 0, &v));
        ASSERT_NE(r, nullptr) << c.destX << "," << c.destY;
        ASSERT_EQ(r->nRoadCount, 2);
        EXPECT_EQ(r->nDestSide, c.side) << c.destX << "," << c.destY;
        EXPECT_EQ(r->stMem.pstRoads[0].nMarker, c.markerBefore) << c.destX << "," << c.destY;
    }
}

TEST_F(GuideBuild, NearestPointPrefersTheNearerOfFootAndVertex)
{
    const tagGPOINT line[3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    struct Case {
        int32_t x, y;
        int32_t flag, index, outX, outY;
    };
    const Case cases[] = {
        {50, 10, 0, 0, 50, 0},       // foot on the first segment
        {110, 60, 0, 1, 100, 60},    // foot on the second
        {110, -10, 1, 1, 100, 0},    // outside both: the corner vertex
        {150, 150, 1, 2, 100, 100},  // past the end: the last vertex
        {-30, 5, 1, 0, 0, 0},        // before the start
    };
    for (const Case &c : cases) {
        int32_t flag = -1, index = -9;
        tagGPOINT out{};
        RoutePro_GetVertPoint(c.x, c.y, line, 3, &flag, &index, &out);
        EXPECT_EQ(std::make_tuple(flag, index, out.x, out.y), std::make_tuple(c.flag, c.index, c.outX, c.outY))
            << c.x << "," << c.y;
    }
    int32_t flag = 0, index = 0;
    EXPECT_EQ(RoutePro_GetVertPoint(1, 1, line, 0, &flag, &index, nullptr), GUIDE_NO_PROJECTION);
}

TEST_F(GuideBuild, LoaderFailureFailsTheRouteAndTheSet)
{
    fake_.failOn = kLinkB;
    tagVMPLANVARIANT vs[2] = {variant({kLinkA}, 0), {}};
    std::vector<tagVMPATHENTRY> keep = path_;
    vs[0].pFirst = keep.data();
    vs[1] = variant({kLinkA, kLinkB}, 0);
    tagGUIDEROUTEPOINT rows[2 * GUIDE_ROUTE_POINTS] = {};
    rows[0] = at(1500, kY);
    rows[1] = at(2500, kY);
    rows[GUIDE_ROUTE_POINTS] = at(1500, kY);
    rows[GUIDE_ROUTE_POINTS + 1] = at(3000, kY + 600);
    tagGUIDEROUTE *routes[4] = {};
    EXPECT_EQ(GUIDE_GetMultiGuideRouteEx(nullptr, nullptr, rows, 2, nullptr, 0, vs, 2, routes), 0);
    for (tagGUIDEROUTE *r : routes) EXPECT_EQ(r, nullptr);
    // The walk that stopped halfway is not continued: the next route starts
    // a new one at its own first road.
    const int32_t walks = fake_.walks;
    fake_.failOn = 0;
    ASSERT_EQ(GUIDE_GetMultiGuideRouteEx(nullptr, nullptr, rows, 2, nullptr, 0, vs, 2, routes), 2);
    EXPECT_EQ(fake_.walks, walks + 2);
    EXPECT_EQ(routes[0]->nRoadCount, 1);
    EXPECT_EQ(routes[1]->nRoadCount, 2);
    // Without journey records a point is known by its place.
    EXPECT_EQ(routes[0]->pstJourney[1].stPoi.x, 2500);
    EXPECT_EQ(routes[1]->pstJourney[1].stPoi.lNaviY, kY + 600);
    for (tagGUIDEROUTE *&r : routes) RoutePro_ReleaseGuideData(r);
    // With them, each route gets a copy; the option bytes and the re-plan
    // flag travel with it.
    tagGUIDEJOURNEY journey[GUIDE_ROUTE_POINTS] = {};
    journey[0].stPoi.szName[0] = 'S';
    journey[1].szTown[0] = 'T';
    journey[1].stPoi.lAdminCode = 440100;
    const uint8_t option[8] = {1, 2, 3, 10, 30, 0, 1, 0};
    ASSERT_EQ(GUIDE_GetMultiGuideRouteEx(nullptr, journey, rows, 2, option, 1, vs, 2, routes), 2);
    for (tagGUIDEROUTE *r : {routes[0], routes[1]}) {
        EXPECT_EQ(r->pstJourney[0].stPoi.szName[0], 'S');
        EXPECT_EQ(r->pstJourney[1].szTown[0], 'T');
        EXPECT_EQ(r->pstJourney[1].stPoi.lAdminCode, 440100);
        EXPECT_EQ(r->aucOption[3], 10);
        EXPECT_EQ(r->aucOption[4], 30);
        EXPECT_EQ(r->nReplan, 1);
    }
    EXPECT_NE(routes[0]->pstJourney, routes[1]->pstJourney);
    for (tagGUIDEROUTE *&r : routes) RoutePro_ReleaseGuideData(r);
}

TEST(GuideMemory, BlocksAndPieces)
{
    struct Case {
        int32_t roads, block;
    };
    for (const Case &c : {Case{0, 4096}, Case{20, 4096}, Case{41, 8000}, Case{100, 20000}, Case{-5, 4096}})
        EXPECT_EQ(RoutePro_GuideDataMem_BlockSize(c.roads), c.block) << c.roads;
    tagGUIDEROUTEMEM mem{};
    ASSERT_EQ(RoutePro_GuideDataMem_Init(&mem, 4097), 1);
    EXPECT_EQ(mem.nBlockSize, 4100);
    EXPECT_EQ(mem.nCapacity, GUIDE_MEM_TABLE_START);
    std::vector<uint8_t *> pieces;
    // 300 blocks' worth: the table grows past 128 entries.
    for (int i = 0; i < 300 * 4; ++i) {
        auto *p = static_cast<uint8_t *>(RoutePro_GuideDataMem_Malloc(&mem, 1001 + i % 7));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 1001; ++k) ASSERT_EQ(p[k], 0);
        std::memset(p, 0xAB, 1001 + i % 7);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % sizeof(void *), 0u);
        pieces.push_back(p);
    }
    EXPECT_GT(mem.nCapacity, GUIDE_MEM_TABLE_START);
    auto *big = static_cast<uint8_t *>(RoutePro_GuideDataMem_Malloc(&mem, 100000));
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 100000);
    EXPECT_EQ(RoutePro_GuideDataMem_Malloc(&mem, 0), nullptr);
    RoutePro_GuideDataMem_UnInit(&mem);
    EXPECT_EQ(mem.pstBlocks, nullptr);
}

}  // namespace
