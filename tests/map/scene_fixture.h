// A map scene for the tests: the module started, the render mode set through
// the map module (map parameter 2), map objects made and released by the
// fixture, and the views and places the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/map/module/map.h"
#include "Engine/map/scene/camera.h"
#include "Engine/map/scene/frustum.h"
#include "Engine/map/scene/geoservice.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/pitch.h"
#include "Engine/map/scene/transform.h"
#include "tests/fakes/fake_recorder.h"

namespace scene_test {

// Render modes of map parameter 2.
constexpr int32_t kGDI = 0;
constexpr int32_t kOpenGL = 1;

// The sample city (11.92 E, 57.70 N) and a new view's centre.
constexpr int32_t kCityX = 11920000;
constexpr int32_t kCityY = 57700000;
constexpr int32_t kDefaultX = 116123456;
constexpr int32_t kDefaultY = 39123456;

// Scale values of the map view's 15 levels.
constexpr float kLevelScales[15] = {500000, 200000, 100000, 40000, 20000, 10000, 5000, 2000,
                                    1000,   500,    200,    100,    50,    25,    15};

// Units per pixel of a scale value at the default base rate.
inline float UnitsOf(float scaleValue) { return scaleValue / 15.0f * 1.8f; }

inline float AsFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// One view of the round-trip and view-area tables: render mode, size, scale
// value, rotation, asked pitch (0: the floor of the scale value) and centre.
struct ViewCase {
    int32_t index;
    int32_t mode;
    int32_t width;
    int32_t height;
    float scale;
    float angle;
    float pitch;
    bool city;
};

// Every combination of the tables: both render modes, 800x480 and 480x800,
// the 15 level scales, rotations 0, 37, 90, 181 and 300, pitches 90, 60, 45
// and the floor, centred on the sample city and on the default centre.
template <typename F>
void ForEachViewCase(F visit)
{
    constexpr int32_t kSizes[2][2] = {{800, 480}, {480, 800}};
    constexpr float kAngles[5] = {0.0f, 37.0f, 90.0f, 181.0f, 300.0f};
    constexpr float kPitches[4] = {90.0f, 60.0f, 45.0f, 0.0f};
    int32_t index = 0;
    for (int32_t mode : {0, 1}) {
        for (const auto &size : kSizes) {
            for (float scale : kLevelScales) {
                for (float angle : kAngles) {
                    for (float pitch : kPitches) {
                        for (bool city : {true, false}) {
                            visit(ViewCase{index++, mode, size[0], size[1], scale, angle, pitch, city});
                        }
                    }
                }
            }
        }
    }
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navi::fake::reset();
        ASSERT_EQ(pub_Init(), 1);
        ASSERT_EQ(map_VarInit(), 0);
        SetRenderMode(kGDI);
        navi::fake::reset();  // the tests see only their own calls to the fakes
    }

    void TearDown() override
    {
        for (void *o : objects_) {
            pub_ReleaseMapObj(o);
        }
        map_Uninit();
        pub_Uninit();
        navi::fake::reset();
    }

    static void SetRenderMode(int32_t mode) { ASSERT_EQ(map_SetParam(GMAP_PARAM_RENDER_MODE, mode), 0); }

    tagGMAPOBJ *Create(int32_t width, int32_t height, int32_t viewType = 0)
    {
        void *o = nullptr;
        EXPECT_EQ(pub_CreateMapObj(width, height, viewType, &o), 0);
        if (o != nullptr) {
            objects_.push_back(o);
        }
        return static_cast<tagGMAPOBJ *>(o);
    }

    // A view at a scale value, rotation and pitch, centred on (x, y).
    tagGMAPOBJ *View(int32_t width, int32_t height, float scaleValue, float angle, float pitch, int32_t x, int32_t y)
    {
        tagGMAPOBJ *o = Create(width, height);
        if (o == nullptr) {
            return nullptr;
        }
        pub_MoveMap(o, x, y);
        pub_SclaleMap(o, UnitsOf(scaleValue));
        pub_RotateMap(o, angle);
        pub_PitchMap(o, pitch);
        return o;
    }

    // The view of a table case (a view type that shares the map memory, so
    // that thousands of views stay cheap).
    tagGMAPOBJ *View(const ViewCase &c)
    {
        SetRenderMode(c.mode);
        void *p = nullptr;
        EXPECT_EQ(pub_CreateMapObj(c.width, c.height, kSharedViewType, &p), 0);
        tagGMAPOBJ *o = static_cast<tagGMAPOBJ *>(p);
        if (o == nullptr) {
            return nullptr;
        }
        objects_.push_back(o);
        pub_MoveMap(o, c.city ? kCityX : kDefaultX, c.city ? kCityY : kDefaultY);
        pub_SclaleMap(o, UnitsOf(c.scale));
        pub_RotateMap(o, c.angle);
        float pitch = c.pitch;
        if (pitch == 0.0f && Graph_GetMinPitchAngle(o, o->fScaleValue, &pitch) != 0) {
            pitch = 90.0f;
        }
        pub_PitchMap(o, pitch);
        return o;
    }

    static constexpr int32_t kSharedViewType = 4;

    void Release(tagGMAPOBJ *o)
    {
        for (auto it = objects_.begin(); it != objects_.end(); ++it) {
            if (*it == o) {
                objects_.erase(it);
                break;
            }
        }
        pub_ReleaseMapObj(o);
    }

private:
    std::vector<void *> objects_;
};

}  // namespace scene_test
