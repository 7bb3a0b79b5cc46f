// The default configuration's screen layout: where the car stands in each
// placement kind against every panel the map view may show with it.
//
// The layout is read back from the written set (rectangles and car points
// by their ini keys) and from the sample picture package (the lane board's
// areas in the left cap's layout record, the car pictures' sizes), for each
// screen the writer lays out: landscape and portrait. The car's box is its
// point with the largest car picture of the main view centred on it; in the
// heading-up and pitched views the view lowers the car by 4/3 (ahead is up
// there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/configwriter/configwriter.h"
#include "tools/gresource/gresourcewriter.h"

namespace {

namespace cw = navi::configwriter;

struct Box {
    double left, top, right, bottom;  // inclusive pixel edges
};

bool Overlap(const Box &a, const Box &b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::string Show(const Box &b)
{
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ")-(" + std::to_string(b.right) + ", " +
           std::to_string(b.bottom) + ")";
}

const cw::Descriptor *KeyOf(const cw::ConfigSet &set, const std::string &key)
{
    for (const cw::Descriptor &d : set.keys) {
        if (d.key == key) {
            return &d;
        }
    }
    return nullptr;
}

Box RectOf(const cw::ConfigSet &set, const std::string &key)
{
    const cw::Descriptor *d = KeyOf(set, key);
    EXPECT_NE(d, nullptr) << key;
    EXPECT_EQ(d ? d->type : 0u, cw::kIniRect) << key;
    if (d == nullptr) {
        return {0, 0, -1, -1};
    }
    const cw::Block &b = set.working;
    return {double(b.i32(d->offset)), double(b.i32(d->offset + 4)), double(b.i32(d->offset + 8)),
            double(b.i32(d->offset + 12))};
}

std::pair<double, double> PairOf(const cw::ConfigSet &set, const std::string &key)
{
    const cw::Descriptor *d = KeyOf(set, key);
    EXPECT_NE(d, nullptr) << key;
    EXPECT_EQ(d ? d->type : 0u, cw::kIniPair) << key;
    if (d == nullptr) {
        return {0, 0};
    }
    return {double(set.working.i32(d->offset)), double(set.working.i32(d->offset + 4))};
}

const gresource::Package &SamplePackage()
{
    static const gresource::Package pkg = [] {
        gresource::Package p;
        gresource::AddCarPictures(p);
        gresource::AddLanePictures(p);
        return p;
    }();
    return pkg;
}

// Half the side of the largest car picture drawn on the main view: the flat
// cars (0x0101 - 0x0103 sets) and the pitched cars (0x0104 - 0x0106). The
// junction view's own car (0x0107) is drawn inside the zoom.
double MarkerHalf()
{
    int32_t side = 0;
    for (const gresource::Picture &p : SamplePackage().pictures) {
        const int32_t set = p.id >> 16;
        if (set >= 0x0101 && set <= 0x0106) {
            side = std::max({side, p.width, p.height});
        }
    }
    return side / 2.0;
}

// The lane board's areas of one screen from the left cap's layout record:
// landscape entries 0, 3, 5, 7, 11, portrait 1, 4, 6, 8, 12 (zoom kinds 0/3/4,
// zoom kind 1, other zoom kinds, no route, route without zoom).
std::vector<Box> LaneAreas(bool portrait)
{
    std::vector<Box> out;
    for (const gresource::Picture &p : SamplePackage().pictures) {
        if (p.id != 0x0B040001) {
            continue;
        }
        for (size_t entry : {0u, 3u, 5u, 7u, 11u}) {
            const size_t at = entry + (portrait ? 1 : 0);
            if (at < p.rects.size()) {
                const gresource::Rect &r = p.rects[at];
                out.push_back({double(r.left), double(r.top), double(r.right), double(r.bottom)});
            }
        }
    }
    return out;
}

struct Screen {
    const char *name;
    const char *suffix;  // of the ini keys
    bool portrait;
};

struct Placement {
    const char *kind;
    const char *pairKey;
    bool withZoom;  // the junction view is shown beside the car
};

// Placement kinds and the pair each reads: normal; the junction view shown
// (or the car position fixed); a guide-post panel; a sign post; a traffic
// board picture, which takes the sign post's pair.
const Placement kPlacements[] = {
    {"normal", "CarScale0", false},   {"junction view", "CarScale1", true}, {"guide post", "CarScale2", false},
    {"sign post", "CarScale3", false}, {"traffic board", "CarScale3", false},
};

const Screen kScreens[] = {{"landscape", "", false}, {"portrait", "V", true}};

// The car point of every placement kind, with room for the car picture, lies
// inside the map view and off every panel the view may show with it: the
// junction views (all three zoom rectangles when the zoom is shown), the
// guide-post and sign-post panels, the traffic board picture and every lane
// board area, in north up and in the lowered heading-up and pitched views.
TEST(ConfigWriterLayout, CarOfEveryPlacementClearsEveryPanelShownWithIt)
{
    const cw::ConfigSet set = cw::defaultConfig();
    const double half = MarkerHalf();
    ASSERT_GE(half, 16.0) << "the package's car pictures";
    for (const Screen &s : kScreens) {
        SCOPED_TRACE(s.name);
        const std::string v = s.suffix;
        const Box view = RectOf(set, "MapViewRect" + v);
        const Box screen = RectOf(set, "ScreenRect" + v);
        EXPECT_EQ(view.right - view.left, screen.right - screen.left);
        EXPECT_EQ(view.bottom - view.top, screen.bottom - screen.top);
        EXPECT_EQ(screen.right > screen.bottom, !s.portrait);
        const double height = view.bottom - view.top + 1;

        std::vector<std::pair<std::string, Box>> always = {
            {"GuidePostRect" + v, RectOf(set, "GuidePostRect" + v)},
            {"SignPostRect" + v, RectOf(set, "SignPostRect" + v)},
            {"BoardRect" + v, RectOf(set, "BoardRect" + v)},
        };
        const std::vector<Box> lanes = LaneAreas(s.portrait);
        ASSERT_EQ(lanes.size(), 5u);
        for (const Box &l : lanes) {
            always.emplace_back("lane board", l);
        }
        std::vector<std::pair<std::string, Box>> zooms;
        for (const char *key : {"ZoomRect", "Zoom1Rect", "Zoom2Rect"}) {
            zooms.emplace_back(key + v, RectOf(set, key + v));
        }

        for (const Placement &p : kPlacements) {
            const auto [px, py] = PairOf(set, p.pairKey + v);
            for (const int mode : {0, 1, 2}) {
                SCOPED_TRACE(std::string(p.kind) + ", view mode " + std::to_string(mode));
                const double lowered = mode == 0 ? 1.0 : 4.0 / 3.0;
                const double x = view.left + px;
                const double y = view.top + std::floor(py) * lowered;
                const Box car = {x - half, y - half, x + half - 1, y + half - 1};
                EXPECT_GE(car.left, view.left) << Show(car);
                EXPECT_GE(car.top, view.top) << Show(car);
                EXPECT_LE(car.right, view.right) << Show(car);
                EXPECT_LE(car.bottom, view.bottom) << Show(car);
                std::vector<std::pair<std::string, Box>> panels = always;
                if (p.withZoom) {
                    panels.insert(panels.end(), zooms.begin(), zooms.end());
                }
                for (const auto &[name, panel] : panels) {
                    EXPECT_FALSE(Overlap(car, panel)) << "car " << Show(car) << " under " << name << " "
                                                      << Show(panel);
                }
                // Ahead is up in the heading-up and pitched views: more of
                // the road ahead than behind is in sight.
                if (mode != 0) {
                    EXPECT_GT(y - view.top, height / 2) << Show(car);
                }
            }
        }
    }
}

// With the junction view shown the car stands in the middle of the part of
// the map the view leaves free (beside it in landscape, below it in
// portrait), so that the road ahead is not behind the panel.
TEST(ConfigWriterLayout, CarBesideTheJunctionViewStandsInTheFreePartsMiddle)
{
    const cw::ConfigSet set = cw::defaultConfig();
    for (const Screen &s : kScreens) {
        SCOPED_TRACE(s.name);
        const std::string v = s.suffix;
        const Box view = RectOf(set, "MapViewRect" + v);
        const auto [px, py] = PairOf(set, "CarScale1" + v);
        for (const char *key : {"ZoomRect", "Zoom1Rect", "Zoom2Rect"}) {
            SCOPED_TRACE(key + v);
            const Box zoom = RectOf(set, key + v);
            if (!s.portrait) {
                // Free columns left or right of the view.
                const Box free = zoom.left > view.left ? Box{view.left, view.top, zoom.left - 1, view.bottom}
                                                       : Box{zoom.right + 1, view.top, view.right, view.bottom};
                EXPECT_NEAR(view.left + px, (free.left + free.right + 1) / 2, 1.0);
            } else {
                const Box free = zoom.top > view.top ? Box{view.left, view.top, view.right, zoom.top - 1}
                                                     : Box{view.left, zoom.bottom + 1, view.right, view.bottom};
                EXPECT_NEAR(view.left + px, (free.left + free.right + 1) / 2, 1.0);
                EXPECT_GT(view.top + py, free.top);
                EXPECT_LT(view.top + py, free.bottom);
            }
        }
    }
}

}  // namespace
