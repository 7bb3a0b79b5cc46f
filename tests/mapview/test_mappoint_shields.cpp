// Freeway shields in whole frames of the sample city through the public API:
// the real map view with its drawers, map scene, map data, fonts and
// software graphics, the city as the build's citybuild wrote it. Every
// shield label the scene hands out draws one shield picture of its kind's
// family and its text's width variant, centred on its anchor; the kinds and
// texts are checked against the refs of the source GeoJSON, read here.
// The point layer's calls (what the painter hands it) and the picture calls
// are recorded by wrapping MAPPOINT_DrawPoint and GGI_DrawBitmap at link
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"
#include "Engine/map/module/map2d_arrow.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mapdraw.h"
#include "Engine/map/view/mapview.h"
#include "platform/host/host_env.h"
#include "platform/runloop/runloop.h"
#include "tests/mapview/city_session.h"
#include "tests/support/source_lines.h"
#include "tools/configwriter/configwriter.h"

// ---- The recorded picture calls ----------------------------------------------------------------

namespace {

// A picture as it was drawn: its cache id and size (the cache may drop and
// reload it later) and where it went.
struct DrawnPicture {
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    tagGFRECT dst{};
};

bool g_recording = false;
std::vector<DrawnPicture> g_drawn;

}  // namespace

extern "C" int32_t __real_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count);
extern "C" int32_t __wrap_GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst,
                                         const tagGRECT *src, int32_t count)
{
    if (g_recording && bitmap != nullptr && dst != nullptr) {
        for (int32_t i = 0; i < count; ++i) g_drawn.push_back({bitmap->nID, bitmap->nWidth, bitmap->nHeight, dst[i]});
    }
    return __real_GGI_DrawBitmap(attr, bitmap, dst, src, count);
}

// The point layer's calls of the painter: the objects (texts copied) and the
// shield pictures drawn during each call.
namespace {

struct PointCall {
    void *mapObj = nullptr;
    std::vector<tagGPOINTOBJ> objects;
    std::vector<std::vector<GCHAR>> texts;
    size_t drawnFirst = 0;
    size_t drawnEnd = 0;
};

std::vector<PointCall> g_pointCalls;

}  // namespace

extern "C" int32_t __real_MAPPOINT_DrawPoint(void *mapObj, void *points, int32_t count);
extern "C" int32_t __wrap_MAPPOINT_DrawPoint(void *mapObj, void *points, int32_t count)
{
    if (!g_recording) {
        return __real_MAPPOINT_DrawPoint(mapObj, points, count);
    }
    PointCall call;
    call.mapObj = mapObj;
    const auto *objects = static_cast<const tagGPOINTOBJ *>(points);
    for (int32_t i = 0; objects != nullptr && i < count; ++i) {
        call.objects.push_back(objects[i]);
        const GCHAR *t = objects[i].pText;
        call.texts.emplace_back(t != nullptr && objects[i].nTextLen > 0 ? std::vector<GCHAR>(t, t + objects[i].nTextLen)
                                                                         : std::vector<GCHAR>());
    }
    call.drawnFirst = g_drawn.size();
    const int32_t result = __real_MAPPOINT_DrawPoint(mapObj, points, count);
    call.drawnEnd = g_drawn.size();
    g_pointCalls.push_back(std::move(call));
    return result;
}

namespace navi::test {
namespace {

namespace fs = std::filesystem;
namespace rc = navi::roadcodes;

constexpr int32_t kWidth = kCityWidth;
constexpr int32_t kHeight = kCityHeight;
constexpr const char *kSource = NAVI_SOURCE_DIR "/data/osm/gothenburg-west-roads.geojson.gz";
// The shield families by kind, as the point layer's table gives them.
constexpr int32_t kFamilies = 6;
constexpr int32_t kFamilyBase = 0x06010001;
constexpr int32_t kFamilyStep = 0x10000;
constexpr int32_t kVariants = 4;
constexpr double kPi = 3.14159265358979323846;

// ---- The source's numbered freeways, read by hand ----------------------------------------------

// A way of the source that carries a shield: its number (the first of its
// refs), the shield kind of its highway kind and its points (lon, lat).
struct NumberedWay {
    std::string text;
    uint8_t kind = 0;
    std::vector<std::pair<double, double>> pts;
};

std::vector<NumberedWay> readNumberedWays()
{
    // The kinds of the shields by highway kind (closed roads carry none).
    const std::map<std::string, uint8_t> kinds = {{"motorway", rc::kShieldKindMotorway},
                                                  {"trunk", rc::kShieldKindTrunk}};
    const nlohmann::json doc = readGzJson(kSource);
    std::vector<NumberedWay> ways;
    if (!doc.is_object()) return ways;
    for (const auto &feature : doc["features"]) {
        const auto &props = feature["properties"];
        if (!feature["geometry"].is_object() || feature["geometry"]["type"] != "LineString" ||
            !props.contains("ref") || !props.contains("highway")) {
            continue;
        }
        const auto kind = kinds.find(props["highway"].get<std::string>());
        const std::string access = props.value("motor_vehicle", props.value("access", std::string()));
        if (kind == kinds.end() || access == "no" || access == "private" || props.value("area", "") == "yes") continue;
        std::string ref = props["ref"].get<std::string>();
        ref = ref.substr(0, ref.find(';'));
        NumberedWay w;
        w.text = ref;
        w.kind = kind->second;
        for (const auto &c : feature["geometry"]["coordinates"]) w.pts.emplace_back(c[0].get<double>(), c[1].get<double>());
        ways.push_back(std::move(w));
    }
    return ways;
}

std::string utf8Of(const GCHAR *text, int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return s;
}

float anchorX(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.x, sizeof(v));
    return v;
}
float anchorY(const tagGPOINTOBJ &o)
{
    float v = 0;
    std::memcpy(&v, &o.stPos.y, sizeof(v));
    return v;
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

class MapPointShieldFrameTest : public CitySessionTest {
protected:
    static void SetUpTestSuite() { ways_ = new std::vector<NumberedWay>(readNumberedWays()); }
    static void TearDownTestSuite()
    {
        delete ways_;
        ways_ = nullptr;
    }
    void start()
    {
        startSession("navi-mappoint-shields");
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The shield pictures of the sample package, by family and variant.
        for (int32_t k = 0; k < kFamilies; ++k) {
            for (int32_t v = 0; v < kVariants; ++v) {
                const tagGPICKEY key = {kFamilyBase + kFamilyStep * k + v, 0};
                const tagGBITMAP *b = GGI_GetBitmap(&key);
                ASSERT_NE(b, nullptr) << std::hex << key.nID;
                ASSERT_EQ(b->nID, key.nID);
                shields_[key.nID] = {k, v};
            }
        }
    }
    void TearDown() override
    {
        g_recording = false;
        g_drawn.clear();
        stopSession();
    }
    // One main-view frame at a ruler (metres) around a point (millionths of
    // a degree), with the point layer's calls and the picture calls
    // recorded; then the main view's preparation alone, which gives the
    // frame's lists and collect record back (the view drawn last, the
    // junction zoom's, cleared them) for drawing them again.
    void frame(float ruler, int32_t x, int32_t y)
    {
        placeMainView(ruler, x, y);
        g_drawn.clear();
        g_pointCalls.clear();
        g_recording = true;
        ASSERT_EQ(VMBL_ShowMapView(0, nullptr, 0), 0);
        g_recording = false;
        ASSERT_EQ(VMMID_PreDrawMapView(nullptr, 0), 0);
    }
    // The shield pictures among the recorded calls: family, variant, rectangle.
    struct Shield {
        int32_t family = 0;
        int32_t variant = 0;
        tagGFRECT dst{};
        int32_t id = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::vector<Shield> drawnShields(size_t first = 0, size_t end = SIZE_MAX) const
    {
        std::vector<Shield> out;
        for (size_t i = first; i < std::min(end, g_drawn.size()); ++i) {
            const DrawnPicture &d = g_drawn[i];
            auto it = shields_.find(d.id);
            if (it != shields_.end()) out.push_back({it->second.first, it->second.second, d.dst, d.id, d.width, d.height});
        }
        return out;
    }
    // A screen point on the map (millionths of a degree).
    static std::pair<double, double> mapPoint(void *mapObj, float sx, float sy)
    {
        int32_t mx = 0, my = 0;
        EXPECT_EQ(MEK_GRA_ConvertCoord(mapObj, 0, &mx, &my, &sx, &sy), 0);
        return {mx / 1e6, my / 1e6};
    }
    // The distance in pixels of a screen point from the nearest source way of
    // a number and kind, measured on the map of a map object.
    double pixelsFromWay(void *mapObj, float sx, float sy, const std::string &text, uint8_t kind) const
    {
        const auto [lon, lat] = mapPoint(mapObj, sx, sy);
        const auto [lon2, lat2] = mapPoint(mapObj, sx + 100.0f, sy);
        const double c = std::cos(lat * kPi / 180.0);
        const double perPixel = std::hypot((lon2 - lon) * c, lat2 - lat) / 100.0;  // degrees of latitude
        double best = 1e9;
        for (const NumberedWay &w : *ways_) {
            if (w.text != text || w.kind != kind) continue;
            for (size_t i = 0; i + 1 < w.pts.size(); ++i) {
                best = std::min(best, segmentDistance(lon * c, lat, w.pts[i].first * c, w.pts[i].second,
                                                      w.pts[i + 1].first * c, w.pts[i + 1].second));
            }
        }
        return best / perPixel;
    }

    static std::vector<NumberedWay> *ways_;
    std::map<int32_t, std::pair<int32_t, int32_t>> shields_;  // picture id -> family, variant
};

std::vector<NumberedWay> *MapPointShieldFrameTest::ways_ = nullptr;

// The shield family of a kind (0x0601.. + 0x10000 x family) and the width
// variant of a text of n units, as the point layer's table gives them; -1:
// the kind draws nothing.
int32_t familyOf(int32_t kind)
{
    switch (kind) {
    case 90:
    case 91: return 0;
    case 92: return 1;
    case 94: return 2;
    case 95: return 3;
    case 96: return 4;
    case 98: return 5;
    default: return -1;
    }
}
int32_t variantOf(size_t units) { return static_cast<int32_t>(std::min<size_t>(units - 2, kVariants - 1)); }

// Frame centres: the middle of the longest source way of each number and kind.
std::map<std::pair<std::string, uint8_t>, std::pair<int32_t, int32_t>> centres(const std::vector<NumberedWay> &ways)
{
    std::map<std::pair<std::string, uint8_t>, const NumberedWay *> longest;
    for (const NumberedWay &w : ways) {
        const NumberedWay *&l = longest[{w.text, w.kind}];
        if (l == nullptr || w.pts.size() > l->pts.size()) l = &w;
    }
    std::map<std::pair<std::string, uint8_t>, std::pair<int32_t, int32_t>> out;
    for (const auto &[key, w] : longest) {
        const auto &mid = w->pts[w->pts.size() / 2];
        out[key] = {static_cast<int32_t>(std::lround(mid.first * 1e6)), static_cast<int32_t>(std::lround(mid.second * 1e6))};
    }
    return out;
}

// Around every numbered freeway of the city, at every zoom step from 10 m
// to 50 km: each shield label the scene hands the point layer has the
// number and kind of a source way it lies on; each one anchored at x >= 0
// and y >= 0 draws exactly one shield picture of its kind's family and its
// number's width variant, centred on its anchor, and no other shield is
// drawn; the shields reach the frame. Beyond scale 40,000 no shield is
// handed out.
TEST_F(MapPointShieldFrameTest, EachShieldLabelDrawsOneShieldOfItsKindAndWidth)
{
    start();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    ASSERT_FALSE(ways_->empty());
    void *main = MAPDATA_GetMainObject();
    std::set<std::pair<std::string, uint8_t>> numbered;
    for (const NumberedWay &w : *ways_) numbered.insert({w.text, w.kind});
    std::set<std::pair<std::string, uint8_t>> seen;
    std::set<int32_t> variants;
    int32_t drawnTotal = 0;
    int32_t inked = 0;
    int32_t inside = 0;
    for (const auto &[key, at] : centres(*ways_)) {
        for (float ruler : {10.0f, 25.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f,
                            50000.0f}) {
            SCOPED_TRACE(key.first + " ruler " + std::to_string(ruler));
            frame(ruler, at.first, at.second);
            if (HasFatalFailure()) {
                return;
            }
            float scale = 0;
            ASSERT_EQ(MEK_GRA_GetMapScale(ruler, &scale), 0);
            ASSERT_FALSE(g_pointCalls.empty());
            for (const PointCall &call : g_pointCalls) {
                std::vector<Shield> drawn = drawnShields(call.drawnFirst, call.drawnEnd);
                for (size_t i = 0; i < call.objects.size(); ++i) {
                    const tagGPOINTOBJ &o = call.objects[i];
                    if (o.u8LabelType < rc::kShieldKindFirst || o.u8LabelType > rc::kShieldKindLast) {
                        continue;
                    }
                    EXPECT_LE(scale, 40000.0f);
                    ASSERT_FALSE(call.texts[i].empty());
                    const std::string text = utf8Of(call.texts[i].data(), o.nTextLen);
                    const uint8_t kind = static_cast<uint8_t>(o.nType);
                    EXPECT_EQ(o.nType, o.u8LabelType);
                    ASSERT_TRUE(numbered.count({text, kind})) << text << " kind " << o.nType;
                    seen.insert({text, kind});
                    const float x = anchorX(o);
                    const float y = anchorY(o);
                    if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
                        EXPECT_LE(pixelsFromWay(call.mapObj, x, y, text, kind), 3.0) << text << " at " << x << "," << y;
                    }
                    if (!(x >= 0 && y >= 0)) {
                        continue;  // drawn nowhere (no shield may be left over below)
                    }
                    // One shield of the family and variant, centred on the anchor.
                    const int32_t family = familyOf(kind);
                    const int32_t variant = variantOf(text.size());
                    variants.insert(variant);
                    auto it = std::find_if(drawn.begin(), drawn.end(), [&](const Shield &s) {
                        const float w = static_cast<float>(s.width);
                        const float h = static_cast<float>(s.height);
                        return s.family == family && s.variant == variant &&
                               s.dst.left == x - static_cast<float>(s.width / 2) &&
                               s.dst.top == y - static_cast<float>(s.height / 2) &&
                               std::fabs(s.dst.right - s.dst.left - w) < 1e-3f &&
                               std::fabs(s.dst.bottom - s.dst.top - h) < 1e-3f;
                    });
                    ASSERT_NE(it, drawn.end()) << text << " kind " << o.nType << " at " << x << "," << y;
                    ++drawnTotal;
                    // The main view's shield on the frame: its fill colour (the
                    // picture's own, inside the rim) covers a good part of its
                    // rectangle.
                    const tagGPICKEY picKey = {it->id, 0};
                    const tagGBITMAP &pic = *GGI_GetBitmap(&picKey);
                    if (call.mapObj == main && it->dst.left >= 0 && it->dst.top >= 0 && it->dst.right <= kWidth &&
                        it->dst.bottom <= kHeight) {
                        const auto *px = reinterpret_cast<const uint16_t *>(pic.pPixels);
                        const int32_t row = pic.nPitch / 2;
                        const uint16_t fill = px[(pic.nHeight / 2) * row + 4];
                        int32_t inPicture = 0;
                        for (int32_t r = 0; r < pic.nHeight; ++r) {
                            for (int32_t c = 0; c < pic.nWidth; ++c) inPicture += px[r * row + c] == fill ? 1 : 0;
                        }
                        int32_t onFrame = 0;
                        const int32_t left = static_cast<int32_t>(std::floor(it->dst.left));
                        const int32_t top = static_cast<int32_t>(std::floor(it->dst.top));
                        for (int32_t r = top; r <= top + pic.nHeight && r < kHeight; ++r) {
                            for (int32_t c = left; c <= left + pic.nWidth && c < kWidth; ++c) {
                                onFrame += pixels_[static_cast<size_t>(r * kWidth + c)] == fill ? 1 : 0;
                            }
                        }
                        ++inside;
                        inked += onFrame * 3 >= inPicture ? 1 : 0;
                    }
                    drawn.erase(it);
                }
                EXPECT_TRUE(drawn.empty()) << drawn.size() << " shields without a label";
            }
        }
    }
    // Every numbered freeway showed, with both kinds and the widths of 4 and
    // of 6 or more units; labels drawn later may cover a shield in part.
    EXPECT_EQ(seen, numbered);
    EXPECT_EQ(variants, (std::set<int32_t>{2, 3}));
    EXPECT_GT(drawnTotal, 50);
    EXPECT_GT(inside, 20);
    EXPECT_GE(inked * 10, inside * 9) << inked << " of " << inside;
}

// A sample-city frame's point list (as the main view's preparation gives
// it) drawn again with one shield row changed: kind 93 or 97, a one-unit
// number, an anchor left of or above the view draw no shield there, while
// the other rows still draw theirs.
TEST_F(MapPointShieldFrameTest, ShieldsThatMayNotShowDrawNothing)
{
    start();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // A frame with two shields or more: a number shows once along 300
    // pixels of its road, so the frame is looked for around the numbered
    // roads at a few rulers.
    const tagGMAPVIEWFRAME &f = g_pstViewData->stFrame;
    const tagGPOINTOBJ *points = nullptr;
    std::vector<int32_t> shown;
    for (const float ruler : {50.0f, 100.0f, 200.0f, 500.0f}) {
        for (const auto &entry : centres(*ways_)) {
            frame(ruler, entry.second.first, entry.second.second);
            ASSERT_FALSE(HasFatalFailure());
            points = static_cast<const tagGPOINTOBJ *>(f.pPoints);
            ASSERT_NE(points, nullptr);
            shown.clear();
            for (int32_t i = 0; i < f.lPointCount; ++i) {
                const tagGPOINTOBJ &o = points[i];
                if (familyOf(o.u8LabelType) >= 0 && anchorX(o) >= 0 && anchorY(o) >= 0) shown.push_back(i);
            }
            if (shown.size() >= 2) break;
        }
        if (shown.size() >= 2) break;
    }
    ASSERT_GE(shown.size(), 2u);
    const GCHAR one[2] = {'E', 0};
    struct Row {
        const char *what;
        void (*change)(tagGPOINTOBJ &, const GCHAR *);
    };
    const Row rows[] = {
        {"unchanged", [](tagGPOINTOBJ &, const GCHAR *) {}},
        {"kind 93", [](tagGPOINTOBJ &o, const GCHAR *) { o.nType = 93; }},
        {"kind 97", [](tagGPOINTOBJ &o, const GCHAR *) { o.nType = 97; }},
        {"one unit", [](tagGPOINTOBJ &o, const GCHAR *t) {
             o.nTextLen = 1;
             o.pText = const_cast<GCHAR *>(t);
         }},
        {"left of the view", [](tagGPOINTOBJ &o, const GCHAR *) {
             const float x = -1.0f;
             std::memcpy(&o.stPos.x, &x, sizeof(x));
         }},
        {"above the view", [](tagGPOINTOBJ &o, const GCHAR *) {
             const float y = -0.5f;
             std::memcpy(&o.stPos.y, &y, sizeof(y));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The first shown shield changed, the others as they were.
        std::vector<tagGPOINTOBJ> copy(points, points + f.lPointCount);
        row.change(copy[static_cast<size_t>(shown.front())], one);
        g_drawn.clear();
        g_recording = true;
        MAPPOINT_DrawPoint(nullptr, copy.data(), f.lPointCount);
        g_recording = false;
        const bool changed = std::string(row.what) != "unchanged";
        EXPECT_EQ(drawnShields().size(), shown.size() - (changed ? 1 : 0));
        const tagGPOINTOBJ &before = points[shown.front()];
        int32_t atIt = 0;
        for (const Shield &s : drawnShields()) {
            atIt += s.dst.left + static_cast<float>(s.width / 2) == anchorX(before) &&
                            s.dst.top + static_cast<float>(s.height / 2) == anchorY(before)
                        ? 1
                        : 0;
        }
        EXPECT_EQ(atIt, changed ? 0 : 1);
    }
}

}  // namespace
}  // namespace navi::test
