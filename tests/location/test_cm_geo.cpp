/*
 * Positioning geometry: heading arithmetic, distances, points on lines,
 * projections, road walks and relative positions.
 *
 * Expectations come from outside the code under test: hand-worked figures of
 * the sphere (1 degree of latitude = 6,371,000 m x 1.745329e-2 rad), plane
 * geometry of the fixtures, and GeographicLib's WGS84 geodesics for point
 * pairs of the sample city (western Gothenburg) and of two cities in the other
 * quadrants of the globe (Sydney: south and east; New York: north and west).
 */
#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "Engine/location/cm_geo.h"

namespace {

constexpr double kMetresPerDegree = 6371000.0 * 1.745329e-2;  // the kernel's sphere
constexpr double kPi = 3.14159265358979323846;

tagGPOINT P(int32_t x, int32_t y, int32_t z = 0) { return tagGPOINT{x, y, z}; }

class CmGeo : public ::testing::Test {
protected:
    void SetUp() override { cmInitLngPerLat(); }
};

/* ---- Heading arithmetic ------------------------------------------------- */

TEST_F(CmGeo, HeadingArithmeticEdgeCases)
{
    struct Case {
        int32_t a;
        int32_t b;
        int32_t diff;
        int32_t turn;
    };
    const Case cases[] = {
        {3500000, 100000, 200000, -1},   // across east, counter-clockwise
        {100000, 3500000, -200000, 1},   // across east, clockwise
        {900000, 900000, 0, 0},
        {0, 3600000, 0, 0},              // the same heading written twice
        {0, 1800000, 1800000, -1},       // half a turn: magnitude 1,800,000
        {1800000, 0, 1800000, -1},
        {-100000, 100000, 200000, -1},   // headings outside the range are brought in first
        {7300000, 3500000, -200000, 1},
        {INT32_MIN, INT32_MAX, 167295, -1},  // 1,716,352 -> 1,883,647
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " -> " << c.b);
        EXPECT_EQ(cmCalAziDiff(c.a, c.b), c.diff);
        EXPECT_EQ(cmCalcAziTurn(c.a, c.b), c.turn);
    }

    const std::pair<int32_t, int32_t> regulated[] = {
        {0, 0}, {3599999, 3599999}, {3600000, 0}, {-1, 3599999}, {-3600000, 0},
        {10800001, 1}, {INT32_MAX, 1883647}, {INT32_MIN, 1716352},
    };
    for (const auto &[in, out] : regulated) {
        EXPECT_EQ(cmRegulateAzi(in), out) << in;
    }
}

TEST_F(CmGeo, RotateTurnsByTheStepOfTheGap)
{
    struct Case {
        int32_t current;
        int32_t target;
        int32_t result;
    };
    const Case cases[] = {
        {0, 1000000, 250000},        // above 30 degrees: a quarter of the gap
        {0, 150000, 30000},          // above 10: 3 degrees
        {0, 15000, 15000},           // gap below the 2-degree step: the target
        {0, 250000, 40000},          // above 20: 4 degrees
        {0, 300000, 40000},          // 30 degrees exactly is not above 30
        {0, 100000, 20000},          // 10 degrees exactly: 2 degrees
        {0, 20000, 20000},           // gap equal to the step
        {0, 3000000, 3450000},       // 60 degrees clockwise: a quarter, clockwise
        {3590000, 10000, 10000},     // across east counter-clockwise, 2 degrees
        {50000, 3590000, 30000},     // across east clockwise, 2 degrees
        {500000, 500000, 500000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmRotateAzi(c.current, c.target), c.result) << c.current << " -> " << c.target;
    }
}

/* ---- Distances and the scale table -------------------------------------- */

TEST_F(CmGeo, DistancesOfTheSphere)
{
    const double degree = kMetresPerDegree;  // 111,194.9 m
    struct Case {
        int32_t x1, y1, x2, y2;
        double metres;
    };
    const Case cases[] = {
        {11900000, 57700000, 11900000, 57700000, 0.0},
        {0, 0, 0, 1000000, degree},                                     // one degree north on the equator
        {0, 0, 1000000, 0, degree},                                     // one degree east on the equator
        {151200000, -33900000, 151200000, -34900000, degree},           // south, in the south
        {-74000000, 60000000, -73000000, 60000000, degree * 0.5},       // east at 60 N (cos 60 = 0.5)
        {-74000000, -60000000, -75000000, -60000000, degree * 0.5},     // west at 60 S
    };
    for (const Case &c : cases) {
        const double d = cmCalDistanceP2P(c.x1, c.y1, 0, c.x2, c.y2);
        EXPECT_NEAR(d, c.metres, c.metres * 1e-6) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
    EXPECT_EQ(cmCalDistanceP2P(11900000, 57700000, 5, 11900000, 57700000), 0.0);
    EXPECT_EQ(cmCalDistanceP2P(-74000000, -33000000, 0, -74000000, -33000000), 0.0);
    // The level plays no part; the direction of travel none either.
    EXPECT_EQ(cmCalDistanceP2P(11900000, 57700000, 0, 11910000, 57710000),
              cmCalDistanceP2P(11900000, 57700000, 99, 11910000, 57710000));
    EXPECT_NEAR(cmCalDistanceP2P(11900000, 57700000, 0, 11910000, 57710000),
                cmCalDistanceP2P(11910000, 57710000, 0, 11900000, 57700000), 1e-6);
    // Beyond the pole the latitude is taken as the pole, never NaN.
    const double pole = cmCalDistanceP2P(0, 89000000, 0, 1000000, 95000000);
    EXPECT_TRUE(std::isfinite(pole));
    EXPECT_NEAR(pole, degree, 1.0);
    // Polyline length is the sum of its legs; fewer than two points give 0.
    const tagGPOINT line[] = {P(0, 0), P(0, 1000000), P(1000000, 1000000)};
    EXPECT_NEAR(cmCalDistanceLine(line, 3),
                degree + cmCalDistanceP2P(0, 1000000, 0, 1000000, 1000000), 1e-6);
    EXPECT_EQ(cmCalDistanceLine(line, 1), 0.0);
    EXPECT_EQ(cmCalDistanceLine(nullptr, 3), 0.0);
}

TEST_F(CmGeo, LongitudeScaleTableFollowsTheCosineInBothHemispheres)
{
    EXPECT_DOUBLE_EQ(g_fLngPerLat[0], 1.0);
    for (int32_t i = 0; i < CM_LNGPERLAT_COUNT; i += 7) {
        const double latitude = i * CM_LNGPERLAT_STEP * 1e-6 * kPi / 180.0;
        // Both spans are truncated to whole metres (about 308,872 m north-south).
        EXPECT_NEAR(g_fLngPerLat[i], std::cos(latitude), 1e-5) << i;
    }
    EXPECT_GT(g_fLngPerLat[CM_LNGPERLAT_COUNT - 1], 0.0);
    EXPECT_NEAR(g_fLngPerLat[CM_LNGPERLAT_COUNT - 1], std::cos(539 * 0.166666 * kPi / 180.0), 1e-5);

    struct Case {
        int32_t y;
        double scale;
    };
    const Case cases[] = {
        {0, g_fLngPerLat[0]},
        {166665, g_fLngPerLat[0]},
        {-166665, g_fLngPerLat[0]},
        {166666, g_fLngPerLat[1]},
        {57700000, g_fLngPerLat[57700000 / 166666]},
        {-33900000, g_fLngPerLat[33900000 / 166666]},
        {CM_LNGPERLAT_MAX_Y, g_fLngPerLat[539]},
        {-CM_LNGPERLAT_MAX_Y, g_fLngPerLat[539]},
        {CM_LNGPERLAT_MAX_Y + 1, 1.0},
        {-90000000, 1.0},
        {INT32_MIN, 1.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmGetLngPerLat(c.y), c.scale) << c.y;
    }
}

/* ---- Headings of lines -------------------------------------------------- */

TEST_F(CmGeo, HeadingsOfLinesInEveryDirectionAndQuadrant)
{
    struct Case {
        int32_t x1, y1, x2, y2;
        int32_t heading;
    };
    const Case cases[] = {
        {0, 0, 0, 10, 900000},
        {0, 0, 0, -10, 2700000},
        {0, 0, -10, 0, 1800000},
        {0, 0, 10, 0, 0},
        {0, 0, 0, 0, 900000},                    // equal points count as north
        {0, 0, 10, 10, 450000},                  // scale 1.0 on the equator
        {0, 0, -10, 10, 1350000},
        {0, 0, -10, -10, 2250000},
        {0, 0, 10, -10, 3150000},
        {151200000, -33900000, 151200000, -33800000, 900000},   // due north in the south
        {-74000000, 40700000, -74100000, 40700000, 1800000},    // due west in the west
        {-74000000, -40700000, -73900000, -40700000, 0},        // due east, south and west
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmCalAziOfLine(c.x1, c.y1, c.x2, c.y2), c.heading)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }

    // 45 degrees on the ground, in each quadrant of the globe: the east
    // component is stretched by the scale at the start's latitude.
    const int32_t starts[][2] = {{11900000, 57700000}, {151200000, -33900000}, {-74000000, 40700000},
                                 {-58400000, -34600000}};
    for (const auto &s : starts) {
        const double r = cmGetLngPerLat(s[1]);
        const int32_t dx = static_cast<int32_t>(std::lround(10000 / r));
        const int32_t expected[] = {450000, 1350000, 2250000, 3150000};
        const int32_t signs[][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int k = 0; k < 4; ++k) {
            const int32_t h = cmCalAziOfLine(s[0], s[1], s[0] + signs[k][0] * dx, s[1] + signs[k][1] * 10000);
            EXPECT_NEAR(h, expected[k], 100) << s[0] << "," << s[1] << " quadrant " << k;
        }
    }

    // Coordinates far apart do not wrap.
    EXPECT_EQ(cmCalAziOfLine(INT32_MIN, 0, INT32_MAX, 0), 0);
    EXPECT_EQ(cmCalAziOfLine(INT32_MAX, 0, INT32_MIN, 0), 1800000);
}

/* Point pairs under 10 km against GeographicLib's geodesic on WGS84: the
 * kernel's sphere and scale table stay within 0.6 % and 0.5 degree. */
TEST_F(CmGeo, AgreesWithGeodesicsOnCityPairs)
{
    struct Area {
        const char *name;
        double west, east, south, north;
    };
    const Area areas[] = {
        {"western Gothenburg", 11.85, 11.99, 57.66, 57.76},
        {"Sydney", 151.10, 151.30, -33.95, -33.85},
        {"New York", -74.10, -73.90, 40.65, 40.75},
    };
    const GeographicLib::Geodesic &wgs84 = GeographicLib::Geodesic::WGS84();
    std::mt19937 random(20261213);
    for (const Area &area : areas) {
        std::uniform_real_distribution<double> lon(area.west, area.east);
        std::uniform_real_distribution<double> lat(area.south, area.north);
        std::uniform_real_distribution<double> bearing(0.0, 360.0);
        std::uniform_real_distribution<double> length(30.0, 9900.0);
        double worstDistance = 0.0;
        double worstHeading = 0.0;
        for (int i = 0; i < 400; ++i) {
            const double lat1 = lat(random);
            const double lon1 = lon(random);
            double lat2 = 0.0;
            double lon2 = 0.0;
            wgs84.Direct(lat1, lon1, bearing(random), length(random), lat2, lon2);
            const int32_t x1 = static_cast<int32_t>(std::lround(lon1 * 1e6));
            const int32_t y1 = static_cast<int32_t>(std::lround(lat1 * 1e6));
            const int32_t x2 = static_cast<int32_t>(std::lround(lon2 * 1e6));
            const int32_t y2 = static_cast<int32_t>(std::lround(lat2 * 1e6));
            double s12 = 0.0;
            double azi1 = 0.0;
            double azi2 = 0.0;
            wgs84.Inverse(y1 * 1e-6, x1 * 1e-6, y2 * 1e-6, x2 * 1e-6, s12, azi1, azi2);

            const double d = cmCalDistanceP2P(x1, y1, 0, x2, y2);
            const double relative = std::fabs(d - s12) / s12;
            // Ours: 0 = east, counter-clockwise; the geodesic's: 0 = north, clockwise.
            const double ours = 90.0 - cmCalAziOfLine(x1, y1, x2, y2) / 1e4;
            const double off = std::fabs(std::remainder(ours - azi1, 360.0));
            worstDistance = std::max(worstDistance, relative);
            worstHeading = std::max(worstHeading, off);
            ASSERT_LE(relative, 0.006) << area.name << " pair " << i << ": " << d << " m against " << s12;
            ASSERT_LE(off, 0.5) << area.name << " pair " << i << ": " << ours << " deg against " << azi1;
        }
        RecordProperty(std::string(area.name) + " worst distance", std::to_string(worstDistance));
        RecordProperty(std::string(area.name) + " worst heading", std::to_string(worstHeading));
    }
}

/* ---- Points on lines ---------------------------------------------------- */

TEST_F(CmGeo, PointOnLineStopsAtTheEndsAndNeverPassesTheDistance)
{
    const double degree = kMetresPerDegree;
    // 1 degree of latitude: A to B northwards from the equator.
    const tagGPOINT a = P(0, 0, 7);
    const tagGPOINT b = P(0, 1000000, 9);
    tagGPOINT out{};
    EXPECT_EQ(cmCalPointOnLine(&a, &b, 0.0, &out), 0.0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(cmCalPointOnLine(&a, &b, -5.0, &out), 0.0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(cmCalPointOnLine(&a, &b, std::nan(""), &out), 0.0);
    EXPECT_EQ(out.y, 0);
    EXPECT_NEAR(cmCalPointOnLine(&a, &b, degree + 1, &out), degree, 1e-6);
    EXPECT_EQ(out.y, 1000000);
    EXPECT_EQ(out.z, 9);
    EXPECT_EQ(cmCalPointOnLine(&a, &b, degree / 4 + 0.001, &out), degree / 4 + 0.001);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 250000);
    EXPECT_EQ(out.z, 7);

    // A zero-length segment: any positive distance gives B with length 0.
    EXPECT_EQ(cmCalPointOnLine(&a, &a, 10.0, &out), 0.0);

    // In every quadrant the point lies on the segment about d metres on (the
    // share of the raw coordinates is not exactly the share of the rhumb
    // line), and its offset from A is the double form's cut towards A: it
    // never passes the exact point, whichever the signs of the coordinates.
    const tagGPOINT segments[][2] = {
        {P(11900000, 57700000), P(11913000, 57709000)},
        {P(151200000, -33900000), P(151187000, -33911000)},
        {P(-74000000, 40700000), P(-74013000, 40689000)},
        {P(-58400000, -34600000), P(-58388000, -34589000)},
    };
    for (const auto &seg : segments) {
        const double len = cmCalDistanceP2P(seg[0].x, seg[0].y, 0, seg[1].x, seg[1].y);
        for (double d : {0.3, 1.0, 17.5, 250.0, len / 2, len - 0.05}) {
            SCOPED_TRACE(::testing::Message() << seg[0].x << "," << seg[0].y << " d " << d);
            ASSERT_EQ(cmCalPointOnLine(&seg[0], &seg[1], d, &out), d);
            EXPECT_NEAR(cmCalDistanceP2P(seg[0].x, seg[0].y, 0, out.x, out.y), d, 0.2);
            EXPECT_LE(cmCalDistanceP2L(&out, &seg[0], &seg[1], 1), 0.16);  // a unit each way at most
            tagCMPOINTF exact{};
            ASSERT_EQ(cmCalPointOnLineEx(&seg[0], &seg[1], d, &exact), d);
            const double exactDx = std::fabs(exact.x - seg[0].x);
            const double exactDy = std::fabs(exact.y - seg[0].y);
            EXPECT_LE(std::abs(out.x - seg[0].x), exactDx);
            EXPECT_GT(std::abs(out.x - seg[0].x), exactDx - 1);
            EXPECT_LE(std::abs(out.y - seg[0].y), exactDy);
            EXPECT_GT(std::abs(out.y - seg[0].y), exactDy - 1);
            const double t = (exact.x - seg[0].x) / (seg[1].x - seg[0].x);
            EXPECT_NEAR((exact.y - seg[0].y) / (seg[1].y - seg[0].y), t, 1e-9);
            EXPECT_NEAR(t, d / len, 1e-9);
        }
    }
    tagCMPOINTF exact{};
    EXPECT_EQ(cmCalPointOnLineEx(&a, &b, -1.0, &exact), 0.0);
    EXPECT_EQ(exact.y, 0.0);
    EXPECT_NEAR(cmCalPointOnLineEx(&a, &b, 2 * degree, &exact), degree, 1e-6);
    EXPECT_EQ(exact.y, 1000000.0);
    EXPECT_EQ(cmCalPointOnLine(nullptr, &b, 1.0, &out), -1.0);
    EXPECT_EQ(cmCalPointOnLineEx(&a, &b, 1.0, nullptr), -1.0);
}

TEST_F(CmGeo, ExtensionPointLiesAtTheDistanceInTheHeading)
{
    const int32_t starts[][2] = {{11900000, 57700000}, {151200000, -33900000}, {-74000000, 40700000},
                                 {-58400000, -34600000}, {0, 0}};
    for (const auto &s : starts) {
        for (int32_t h = 0; h < CM_AZI_FULL; h += 225000) {
            for (double d : {25.0, 800.0, 9000.0}) {
                SCOPED_TRACE(::testing::Message() << s[0] << "," << s[1] << " heading " << h << " d " << d);
                tagGPOINT out{};
                cmCalExtensionPoint(s[0], s[1], 4, d, h, &out);
                EXPECT_EQ(out.z, 4);
                EXPECT_NEAR(cmCalDistanceP2P(s[0], s[1], 0, out.x, out.y), d, 0.15 + d * 0.001);
                const int32_t back = cmCalAziOfLine(s[0], s[1], out.x, out.y);
                // Within 0.5 degree of the heading (the scale table is stepwise).
                EXPECT_LE(std::abs(cmCalAziDiff(h, back)), d < 100 ? 5000 : 2000);
            }
        }
    }
    // Distance 0 stays; a heading outside the range is brought in.
    tagGPOINT out{};
    cmCalExtensionPoint(11900000, 57700000, 0, 0.0, 123456, &out);
    EXPECT_EQ(out.x, 11900000);
    EXPECT_EQ(out.y, 57700000);
    tagGPOINT wrapped{};
    cmCalExtensionPoint(11900000, 57700000, 0, 500.0, 900000 - CM_AZI_FULL, &wrapped);
    cmCalExtensionPoint(11900000, 57700000, 0, 500.0, 900000, &out);
    EXPECT_EQ(wrapped.x, out.x);
    EXPECT_EQ(wrapped.y, out.y);
    // North past the pole stops at the pole.
    cmCalExtensionPoint(0, 89999000, 0, 5000.0, 900000, &out);
    EXPECT_EQ(out.y, 90000000);
}

/* ---- Projections -------------------------------------------------------- */

TEST_F(CmGeo, DistanceToSegmentAndLine)
{
    // Segment along the equator, 1,000 units (111.2 m) long.
    const tagGPOINT a = P(0, 0);
    const tagGPOINT b = P(1000, 0);
    const double unit = kMetresPerDegree * 1e-6;
    struct Case {
        tagGPOINT p;
        double clamped;    // flag 0
        double onLine;     // flag 1
    };
    const Case cases[] = {
        {P(500, 300), 300 * unit, 300 * unit},                      // foot inside
        {P(500, -300), 300 * unit, 300 * unit},                     // other side
        {P(2000, 500), std::hypot(1000, 500) * unit, 500 * unit},   // beyond B
        {P(-400, 300), 500 * unit, 300 * unit},                     // before A
        {P(1000, 0), 0.0, 0.0},                                     // on B
        {P(700, 0), 0.0, 0.0},                                      // on the segment
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_NEAR(cmCalDistanceP2L(&c.p, &a, &b, 0), c.clamped, 1e-3);
        EXPECT_NEAR(cmCalDistanceP2L(&c.p, &a, &b, 1), c.onLine, 1e-3);
    }
    // A = B: the distance to that point.
    const tagGPOINT p = P(300, 400);
    EXPECT_NEAR(cmCalDistanceP2L(&p, &a, &a, 1), 500 * unit, 1e-3);
    EXPECT_EQ(cmCalDistanceP2L(&p, nullptr, &a, 0), -1.0);
    // A foot between two units is measured unrounded.
    const tagGPOINT slanted = P(3, 1);
    const tagGPOINT q = P(1, 2);
    const tagGPOINT origin = P(0, 0);
    EXPECT_NEAR(cmCalDistanceP2L(&q, &origin, &slanted, 1), 5.0 / std::sqrt(10.0) * unit, 1e-6);
}

TEST_F(CmGeo, ProjectionOnLineAndSegment)
{
    const tagGPOINT a = P(100, 100);
    const tagGPOINT b = P(1100, 600);  // slope 1/2
    struct Case {
        tagGPOINT p;
        int32_t position;
        tagGPOINT foot;        // on the infinite line, rounded
        tagGPOINT clamped;     // on the segment
    };
    const Case cases[] = {
        {P(600, 350), 0, P(600, 350), P(600, 350)},          // already on it
        {P(500, 650), 0, P(640, 370), P(640, 370)},          // t = 0.54
        {P(0, 250), -1, P(80, 90), P(100, 100)},             // before A (t = -0.02)
        {P(1500, 500), 1, P(1380, 740), P(1100, 600)},       // beyond B (t = 1.28)
        {P(101, 98), 0, P(100, 100), P(100, 100)},           // foot exactly at A (t = 0)
        {P(101, 100), 0, P(101, 100), P(101, 100)},          // foot (100.8, 100.4): rounded, not truncated
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        tagGPOINT onLine = c.p;
        onLine.z = 42;
        EXPECT_EQ(cmCalProjLine(&onLine, &a, &b), c.position);
        EXPECT_EQ(onLine.x, c.foot.x);
        EXPECT_EQ(onLine.y, c.foot.y);
        EXPECT_EQ(onLine.z, 42);
        tagGPOINT onSegment = c.p;
        const double d = cmCalMinDistance(&onSegment, &a, &b);
        EXPECT_EQ(onSegment.x, c.clamped.x);
        EXPECT_EQ(onSegment.y, c.clamped.y);
        EXPECT_NEAR(d, cmCalDistanceP2P(c.p.x, c.p.y, 0, c.clamped.x, c.clamped.y), 1e-9);
    }
    tagGPOINT p = P(5, 5);
    EXPECT_EQ(cmCalProjLine(&p, &a, &a), -1);
    EXPECT_EQ(p.x, a.x);
    EXPECT_EQ(p.y, a.y);
    EXPECT_EQ(cmCalProjLine(nullptr, &a, &b), -1);
    EXPECT_EQ(cmCalMinDistance(&p, &a, nullptr), -1.0);
}

TEST_F(CmGeo, CrossTestAndProducts)
{
    const tagGPOINT p1 = P(0, 0);
    const tagGPOINT p2 = P(100, 0);
    struct Case {
        tagGPOINT p3, p4;
        int32_t cross;
    };
    const Case cases[] = {
        {P(50, 10), P(50, -10), 1},     // opposite sides
        {P(50, 10), P(70, 20), 0},      // same side
        {P(50, -10), P(70, -20), 0},
        {P(50, 0), P(70, 20), 1},       // one on the line
        {P(500, 0), P(-70, 0), 0},      // both on the line
        {P(500, 10), P(600, -10), 1},   // the line, not the segment, divides them
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmTestCross(&p1, &p2, &c.p3, &c.p4), c.cross) << c.p3.x << "," << c.p3.y;
    }
    // Full-range coordinates: the cross products need more than 64 bits.
    const tagGPOINT far1 = P(INT32_MIN, INT32_MIN);
    const tagGPOINT far2 = P(INT32_MAX, INT32_MAX);
    const tagGPOINT above = P(INT32_MIN, INT32_MAX);
    const tagGPOINT below = P(INT32_MAX, INT32_MIN);
    const tagGPOINT alsoAbove = P(INT32_MIN + 1, INT32_MAX);
    EXPECT_EQ(cmTestCross(&far1, &far2, &above, &below), 1);
    EXPECT_EQ(cmTestCross(&far1, &far2, &above, &alsoAbove), 0);
    EXPECT_EQ(cmTestCross(&far1, nullptr, &above, &below), 0);

    EXPECT_EQ(cmCalDP(3, 4, 5, -2), 7.0);
    EXPECT_EQ(cmCalCP(3, 4, 5, -2), -26.0);
}

TEST_F(CmGeo, RejustNudgesAProjectionOntoTheLinesSlope)
{
    const tagGPOINT a = P(0, 0);
    const tagGPOINT b = P(1000, 3000);  // steep in y, slope 1/3
    // (330, 1000) is off the line; the only point within 2 across and 5 along
    // whose directions to both ends have exactly the slope is (332, 996).
    tagGPOINT p = P(330, 1000, 3);
    cmCalcProjPointRejust(&p, &a, &b);
    EXPECT_EQ(p.x, 332);
    EXPECT_EQ(p.y, 996);
    EXPECT_EQ(p.z, 3);
    // A point exactly on the line stays.
    p = P(333, 999);
    cmCalcProjPointRejust(&p, &a, &b);
    EXPECT_EQ(p.x, 333);
    EXPECT_EQ(p.y, 999);
    // Flat line: steep axis x.
    const tagGPOINT c = P(0, 0);
    const tagGPOINT d = P(3000, 1000);
    p = P(1000, 330);
    cmCalcProjPointRejust(&p, &c, &d);
    EXPECT_EQ(p.x, 996);
    EXPECT_EQ(p.y, 332);
    // Sharing an x or a y with an end: unchanged.
    for (const tagGPOINT &shared : {P(0, 1000), P(500, 3000), P(1000, 1200), P(400, 0)}) {
        p = shared;
        cmCalcProjPointRejust(&p, &a, &b);
        EXPECT_EQ(p.x, shared.x);
        EXPECT_EQ(p.y, shared.y);
    }
    // Next to an end the nudge never moves past it.
    p = P(1, 2);
    cmCalcProjPointRejust(&p, &a, &b);
    EXPECT_GT(p.y, 0);
    EXPECT_LT(p.y, 3000);
    cmCalcProjPointRejust(nullptr, &a, &b);
}

/* ---- Roads of the road data --------------------------------------------- */

class CmGeoRoads : public CmGeo {
protected:
    void SetUp() override
    {
        CmGeo::SetUp();
        // Road 0: an L in the sample city, north 0.002 degree then east.
        l_[0] = P(11900000, 57700000, 1);
        l_[1] = P(11900000, 57702000, 1);
        l_[2] = P(11904000, 57702000, 1);
        // Road 1: a straight line in the south-west quadrant, westwards.
        s_[0] = P(-58400000, -34600000);
        s_[1] = P(-58401000, -34600000);
        // Road 2: one point only.
        one_[0] = P(0, 0);
        roads_[0].pstPoints = l_;
        roads_[0].unCount = 3;
        roads_[1].pstPoints = s_;
        roads_[1].unCount = 2;
        roads_[2].pstPoints = one_;
        roads_[2].unCount = 1;
        roads_[3].pstPoints = nullptr;
        roads_[3].unCount = 5;
        saved_ = g_stRoadData;
        g_stRoadData.pBuffer = roads_;
        g_stRoadData.unCount = 4;
        g_stRoadData.unSize = sizeof(roads_);
    }
    void TearDown() override { g_stRoadData = saved_; }

    double leg(int i) const { return cmCalDistanceP2P(l_[i].x, l_[i].y, 0, l_[i + 1].x, l_[i + 1].y); }

    tagGPOINT l_[3];
    tagGPOINT s_[2];
    tagGPOINT one_[1];
    tagGAREALINE roads_[4]{};
    tagGAREALINERESULT saved_{};
};

TEST_F(CmGeoRoads, SegmentHeadingsAndBadRoads)
{
    EXPECT_EQ(cmCalcRoadAzi(0, 0, 0), 900000);
    EXPECT_EQ(cmCalcRoadAzi(0, 0, 1), 2700000);
    EXPECT_EQ(cmCalcRoadAzi(0, 1, 0), 0);
    EXPECT_EQ(cmCalcRoadAzi(0, 1, 1), 1800000);
    EXPECT_EQ(cmCalcRoadAzi(1, 0, 0), 1800000);
    EXPECT_EQ(cmCalcRoadAzi(1, 0, 1), 0);

    const tagGPOINT p = l_[0];
    const int32_t bad[][2] = {{0, 2}, {0, -1}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (const auto &rs : bad) {
        SCOPED_TRACE(::testing::Message() << "road " << rs[0] << " segment " << rs[1]);
        EXPECT_EQ(cmCalcRoadAzi(rs[0], rs[1], 0), -1);
        EXPECT_EQ(cmCalcDistToRoadEnd(rs[0], rs[1], 0, &p), -1.0);
        EXPECT_EQ(cmCalcDistToSegEnd(rs[0], rs[1], 1, &p), -1.0);
        int32_t seg = rs[1];
        tagGPOINT q = p;
        EXPECT_EQ(cmCalcNextPos(rs[0], &seg, &q, 10.0, 0), -1.0);
        EXPECT_EQ(seg, rs[1]);
    }
    // A store whose byte size does not hold the counted records.
    g_stRoadData.unSize = sizeof(tagGAREALINE);
    EXPECT_EQ(cmCalcRoadAzi(0, 0, 0), 900000);
    EXPECT_EQ(cmCalcRoadAzi(1, 0, 0), -1);
    g_stRoadData.pBuffer = nullptr;
    EXPECT_EQ(cmCalcRoadAzi(0, 0, 0), -1);
}

TEST_F(CmGeoRoads, DistancesToTheEnds)
{
    // A point a quarter up the first leg.
    const tagGPOINT p = P(11900000, 57700500);
    const double toCorner = cmCalDistanceP2P(p.x, p.y, 0, l_[1].x, l_[1].y);
    const double toStart = cmCalDistanceP2P(p.x, p.y, 0, l_[0].x, l_[0].y);
    EXPECT_NEAR(toStart + toCorner, leg(0), 1e-6);
    EXPECT_NEAR(cmCalcDistToRoadEnd(0, 0, 0, &p), toCorner + leg(1), 1e-6);
    EXPECT_NEAR(cmCalcDistToRoadEnd(0, 0, 1, &p), toStart, 1e-6);
    EXPECT_NEAR(cmCalcDistToSegEnd(0, 0, 0, &p), toCorner, 1e-6);
    EXPECT_NEAR(cmCalcDistToSegEnd(0, 0, 1, &p), toStart, 1e-6);
    // On the second leg, backwards: through the corner to the start.
    const tagGPOINT q = P(11903000, 57702000);
    const double qCorner = cmCalDistanceP2P(q.x, q.y, 0, l_[1].x, l_[1].y);
    EXPECT_NEAR(cmCalcDistToRoadEnd(0, 1, 1, &q), qCorner + leg(0), 1e-6);
    EXPECT_NEAR(cmCalcDistToRoadEnd(0, 1, 0, &q), leg(1) - qCorner, 1e-3);
    EXPECT_EQ(cmCalcDistToRoadEnd(0, 1, 0, nullptr), -1.0);
}

TEST_F(CmGeoRoads, NextPositionWalksAcrossShapePointsAndStopsAtTheEnd)
{
    struct Case {
        int32_t road;
        int32_t seg;
        tagGPOINT from;
        double d;
        int32_t backward;
        int32_t segAfter;
        double moved;          // < 0: the distance asked
        tagGPOINT expected;    // x, y; z < 0: only checked as "on the road", see below
    };
    const double ahead = leg(0) / 4;  // a quarter of the first leg
    const Case cases[] = {
        // Within the first segment.
        {0, 0, l_[0], ahead, 0, 0, -1, P(11900000, 57700500, 1)},
        // Across the corner: 0.002 degree north and 0.001 degree east.
        {0, 0, l_[0], leg(0) + leg(1) / 4, 0, 1, -1, P(11901000, 57702000, 1)},
        // Past the end: stops at the last point, reports the way made.
        {0, 0, l_[0], 1e6, 0, 1, leg(0) + leg(1), l_[2]},
        // Backwards from the end to the start.
        {0, 1, l_[2], leg(1) + leg(0) + 50, 1, 0, leg(0) + leg(1), l_[0]},
        // Backwards within the second segment.
        {0, 1, l_[2], leg(1) / 2, 1, 1, -1, P(11902000, 57702000, 1)},
        // No distance: stays.
        {0, 1, l_[2], 0.0, 0, 1, 0.0, l_[2]},
        // Ending exactly on the corner keeps the segment.
        {0, 0, l_[0], leg(0), 0, 0, -1, l_[1]},
        // In the south-west, going west along the road.
        {1, 0, s_[0], cmCalDistanceP2P(s_[0].x, s_[0].y, 0, s_[1].x, s_[1].y) / 2, 0, 0, -1,
         P(-58400500, -34600000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "road " << c.road << " seg " << c.seg << " d " << c.d << " backward "
                                          << c.backward);
        int32_t seg = c.seg;
        tagGPOINT p = c.from;
        const double moved = cmCalcNextPos(c.road, &seg, &p, c.d, c.backward);
        EXPECT_NEAR(moved, c.moved < 0 ? c.d : c.moved, 1e-6);
        EXPECT_EQ(seg, c.segAfter);
        // Truncated offsets: within one unit of the hand-placed point.
        EXPECT_NEAR(p.x, c.expected.x, 1);
        EXPECT_NEAR(p.y, c.expected.y, 1);
    }
}

/* ---- Relative position -------------------------------------------------- */

TEST_F(CmGeo, SectorsAroundTheCar)
{
    // Points 100 m away in the eight compass directions (kernel headings),
    // seen from cars heading east and heading north-west, in three quadrants.
    const int32_t starts[][2] = {{11900000, 57700000}, {151200000, -33900000}, {-74000000, 40700000}};
    for (const auto &s : starts) {
        for (int32_t carHeading : {0, 1350000}) {
            for (int32_t k = 0; k < 8; ++k) {
                // Offsets of 10 degrees keep the directions off the sector borders.
                const int32_t bearing = cmRegulateAzi(carHeading + k * 450000 + 100000);
                tagGPOINT to{};
                cmCalExtensionPoint(s[0], s[1], 0, 100.0, bearing, &to);
                // k = 0 is 10 degrees left of ahead: ahead-left sector 3 is
                // 22.5 ... 67.5 degrees left; ahead 2 spans -22.5 ... 22.5.
                const int32_t expected[8] = {CM_REL_AHEAD,       CM_REL_AHEAD_LEFT, CM_REL_LEFT,
                                             CM_REL_BEHIND_LEFT, CM_REL_BEHIND,     CM_REL_BEHIND_RIGHT,
                                             CM_REL_RIGHT,       CM_REL_AHEAD_RIGHT};
                EXPECT_EQ(cmCalcRelativePosition(s[0], s[1], carHeading, to.x, to.y), expected[k])
                    << s[0] << "," << s[1] << " heading " << carHeading << " direction " << k;
            }
        }
    }
    // Headings outside the range are brought in.
    EXPECT_EQ(cmCalcRelativePosition(0, 0, -CM_AZI_FULL, 100, 0), CM_REL_AHEAD);
    EXPECT_EQ(cmCalcRelativePosition(0, 0, 0, 0, -100), CM_REL_RIGHT);

    const int32_t forward[8] = {1, 1, -1, 0, 0, 0, -1, 1};
    const int32_t reverse[8] = {-1, 0, 0, 0, -1, 1, 1, 1};
    for (int32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(cmCheckRelative4P(s, 0), forward[s]) << s;
        EXPECT_EQ(cmCheckRelative4P(s, 1), reverse[s]) << s;
    }
    EXPECT_EQ(cmCheckRelative4P(8, 0), -1);
    EXPECT_EQ(cmCheckRelative4P(-1, 1), -1);
}

TEST_F(CmGeo, LateralOffsetIsTheDistanceAcrossTheHeading)
{
    const int32_t x = 11900000;
    const int32_t y = 57700000;
    struct Case {
        int32_t dx, dy;      // units from the car
        int32_t heading;
        double share;        // of the distance
    };
    const Case cases[] = {
        {0, 1000, 0, 1.0},                  // due north of a car heading east: fully to the side
        {0, -1000, 0, 1.0},                 // due south: the other side
        {1000, 0, 0, 0.0},                  // straight ahead (same y)
        {-1000, 0, 0, 0.0},                 // straight behind
        {0, 1000, 900000, 0.0},             // ahead of a car heading north (same x)
        {1000, 0, 900000, 1.0},             // to the right of a car heading north (same y)
        {0, 0, 450000, 0.0},                // the car's own point
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " heading " << c.heading);
        const double d = cmCalDistanceP2P(x, y, 0, x + c.dx, y + c.dy);
        EXPECT_NEAR(cmCalcRelativeDist(x, y, 0, c.heading, x + c.dx, y + c.dy), d * c.share, 1e-9);
    }
    // 30 degrees off the heading on the ground: half the distance across.
    for (int32_t heading : {0, 1000000, 2500000}) {
        tagGPOINT to{};
        cmCalExtensionPoint(x, y, 0, 400.0, heading + 300000, &to);
        const double d = cmCalDistanceP2P(x, y, 0, to.x, to.y);
        EXPECT_NEAR(cmCalcRelativeDist(x, y, 0, heading, to.x, to.y), d * 0.5, 2.0) << heading;
    }
}

/* ---- Shown headings ------------------------------------------------------ */

TEST_F(CmGeo, ShownHeadingFollowsWithHysteresis)
{
    // Segment heading a = 0; enter 25 degrees, leave 20, at most 15 per call.
    struct Step {
        int32_t b;
        int32_t n;
        int32_t shown;
    };
    const Step steps[] = {
        {100000, 0, 0},             // within enter: follow a, already there
        {100000, 100000, 0},        // follow a: n comes back by the full gap (10 <= 15)
        {300000, 0, 150000},        // 30 degrees: the turn mode starts, n follows b by 15
        {220000, 150000, 220000},   // still turning (22 >= leave): follows b
        {150000, 220000, 70000},    // 15 < leave: the turn mode ends, back to a by 15
        {240000, 70000, 0},         // 24 is not above enter: n goes to a
        {240000, 10000, 10000},     // within 2 degrees of a: n stays
        {3300000, 0, 3450000},      // 30 degrees clockwise: turning again, towards b
    };
    for (const Step &s : steps) {
        EXPECT_EQ(cmCalShowAzi(0, s.b, s.n, 250000, 200000, 150000), s.shown) << "b " << s.b << " n " << s.n;
    }

    // The GPS form has its own turn mode and takes its step from how fast b
    // turns: rate x change / 1,000.
    cmInitLngPerLat();
    int32_t step = -1;
    EXPECT_EQ(cmCalGpsShowAzi(0, 500000, 0, 100000, 30000, 1000, &step), 0);  // no change seen yet
    EXPECT_EQ(step, 0);
    EXPECT_EQ(cmCalGpsShowAzi(0, 600000, 0, 100000, 30000, 500, &step), 50000);  // turn mode, 10 x 0.5
    EXPECT_EQ(step, 50000);
    // b unchanged: the last change still sets the step (a different rate).
    EXPECT_EQ(cmCalGpsShowAzi(0, 600000, 50000, 100000, 30000, 2000, &step), 250000);
    EXPECT_EQ(step, 200000);
    // The plain form is not in the turn mode: with the same b it follows a.
    EXPECT_EQ(cmCalShowAzi(0, 60000, 50000, 100000, 30000, 150000), 0);
    // b back within leave of a: the GPS turn mode ends, n goes back to a.
    EXPECT_EQ(cmCalGpsShowAzi(0, 20000, 250000, 100000, 30000, 1000, &step), 0);
    EXPECT_EQ(step, 580000);
    // A turn backwards across east gives a positive step as well.
    cmCalGpsShowAzi(0, 3590000, 0, 100000, 30000, 1000, &step);
    EXPECT_EQ(step, 30000);
    EXPECT_EQ(cmCalGpsShowAzi(0, 3590000, 0, 100000, 30000, 1000, nullptr), 0);
}

}  // namespace
