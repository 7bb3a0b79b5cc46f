// Road names along their roads: on the sample city (target navi-city) every
// character of a name laid along a road lies on that road or on a road that
// continues its name, neighbours stand one re-spaced step apart along the
// road and turn by at most 120 degrees, the text reads upright on the
// screen, and a name is shown whole or not at all; steep roads get vertical
// names on maps of language 0 and names along the road on maps of language
// 1; panning a flat view keeps the names of unchanged roads where they
// were; the city builder gives every named road its label record; and
// scene-dump --items shows the names. Small synthetic meshes (mesh_spy)
// bring what the city lacks: roads in the four directions for the reading
// rules, a hairpin, a label in a name's way, virtual lines, and the bad
// label records (name positions beyond the shape, links to missing roads or
// round in a cycle, names of 0 or 64 and more units).
//
// The expectations are computed here from the decoded roads with plain
// double geometry (distances in 1/1024 m: 911/8 per millionth of a degree
// of latitude, x shortened by the map object's latitude factor), not with
// the module's fixed-point helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/frame/base/gstring.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2ddata.h"
#include "Engine/map/module/maplabel.h"
#include "Engine/map/module/maplabel_line.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "city_fixture.h"
#include "mesh_spy.h"

extern "C" {
int32_t __real_m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t __real_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh);
}

namespace {

using namespace city_test;

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitsPerY = 911.0 / 8.0;  // 1/1024 m per millionth of a degree of latitude

// A placed name: its characters in list (reading) order and the road that
// holds it.
struct Name {
    std::vector<const tagGPOINTTEXT *> chars;
    const tagGMESHDATA *mesh = nullptr;
    const tagGMESHLINE *road = nullptr;
    int32_t index = -1;
    bool reversed = false;  // the list holds the name from its last character
};

std::u16string NameOf(const tagGMESHLINE &l)
{
    std::u16string s;
    for (const GCHAR *p = l.pszName; p != nullptr && *p != 0 && s.size() < 200; ++p) s.push_back(*p);
    return s;
}

GCHAR CharOf(const tagGPOINTTEXT &l) { return l.pText != nullptr ? l.pText[0] : l.aszInline[0]; }

// The line of a record of any level whose name is text (or text reversed).
bool FindRoad(int32_t slot, int32_t index, const std::u16string &text, Name &out)
{
    const tagGMAPPARAMS *p = g_pstMapParams;
    if (p == nullptr || slot < 0 || slot >= GMAP_LEVEL_RECORDS || index < 0) return false;
    std::u16string back(text.rbegin(), text.rend());
    for (const tagGMESHLEVEL &lv : p->astLevels) {
        const tagGMESHDATA &m = lv.astRec[slot].stData;
        if (m.pstRoads == nullptr || static_cast<uint32_t>(index) >= m.unRoadCount) continue;
        const tagGMESHLINE &l = m.pstRoads[index];
        const std::u16string n = NameOf(l);
        if (n == text || n == back) {
            out.mesh = &m;
            out.road = &l;
            out.index = index;
            out.reversed = n != text;
            return true;
        }
    }
    return false;
}

// The names laid along roads (one-character labels of road names with an
// item index), group by group; every group must be complete.
std::vector<Name> AlongNames(const tagGMAPOBJ *o)
{
    std::vector<Name> names;
    const tagGLABELLIST &list = o->stLabels;
    for (int32_t i = 0; i < list.nCount;) {
        const tagGPOINTTEXT &l = list.astLabels[i];
        if (l.u8LabelKind != GMAP_LABEL_ROAD_CHAR || l.nItemIndex < 0 || l.nTextLen != 1) {
            ++i;
            continue;
        }
        EXPECT_EQ(l.s16GroupFirst, i) << "a name's group starts at its first character";
        const int32_t last = l.s16GroupLast;
        Name n;
        std::u16string text;
        for (int32_t k = i; k <= last && k < list.nCount; ++k) {
            const tagGPOINTTEXT &c = list.astLabels[k];
            EXPECT_EQ(c.s16GroupFirst, i);
            EXPECT_EQ(c.s16GroupLast, last);
            EXPECT_EQ(c.nItemIndex, l.nItemIndex);
            EXPECT_EQ(c.nMeshSlot, l.nMeshSlot);
            n.chars.push_back(&c);
            text.push_back(CharOf(c));
        }
        EXPECT_EQ(static_cast<int32_t>(n.chars.size()), last - i + 1) << "a name is placed whole";
        EXPECT_TRUE(FindRoad(l.nMeshSlot, l.nItemIndex, text, n))
            << "the characters spell the road's whole name, forwards or backwards";
        if (n.road != nullptr) names.push_back(n);
        i = std::max(last + 1, i + 1);
    }
    return names;
}

// Metric plane of a map object: x shortened by the latitude factor, both
// axes in 1/1024 m.
struct Metric {
    double fx = kUnitsPerY;
    // At a latitude (millionths of a degree), with the exact cosine.
    explicit Metric(int32_t latitude) : fx(kUnitsPerY * std::cos(latitude / 1e6 * kPi / 180.0)) {}
    explicit Metric(const tagGMAPOBJ *o)
    {
        const double inv = o->nInvCosLat65536 > 0 ? o->nInvCosLat65536 : 65536.0;
        fx = kUnitsPerY * 65536.0 / inv;
    }
    double Dist(const tagGPOINT &a, const tagGPOINT &b) const
    {
        return std::hypot((double(b.x) - a.x) * fx, (double(b.y) - a.y) * kUnitsPerY);
    }
    // Direction of a to b, degrees counter-clockwise from east, 0-360.
    double Dir(const tagGPOINT &a, const tagGPOINT &b) const
    {
        double d = std::atan2((double(b.y) - a.y) * kUnitsPerY, (double(b.x) - a.x) * fx) * 180.0 / kPi;
        return d < 0 ? d + 360.0 : d;
    }
};

double AngleDiff(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

std::vector<tagGPOINT> Shape(const tagGMESHLINE &l)
{
    std::vector<tagGPOINT> pts;
    if (l.ucFormat == M2DL_FORMAT_MAP && l.pPoints != nullptr) {
        const auto *p = static_cast<const tagGPOINT *>(l.pPoints);
        pts.assign(p, p + l.usCount);
    }
    return pts;
}

// The road and the roads continuing its name, chained into one polyline in
// the road's order: each linked road is entered at its end nearer to the
// current end.
std::vector<tagGPOINT> Chain(const tagGMESHDATA &m, int32_t index, std::vector<int32_t> &roads)
{
    std::vector<tagGPOINT> line = Shape(m.pstRoads[index]);
    roads = {index};
    for (int side = 0; side < 2; ++side) {
        // Each side ends at a road it met before (a ring is walked round once).
        std::vector<int32_t> visited = {index};
        int32_t cur = index;
        bool fromStart = side == 0;  // the end of cur the walk leaves by
        for (int hop = 0; hop < 64; ++hop) {
            const tagGMESHLABEL *lab = m.pstRoads[cur].pstLabel;
            if (lab == nullptr) break;
            const int32_t next = fromStart ? lab->lRoad1 : lab->lRoad2;
            if (next < 0 || static_cast<uint32_t>(next) >= m.unRoadCount ||
                std::find(visited.begin(), visited.end(), next) != visited.end()) {
                break;
            }
            std::vector<tagGPOINT> s = Shape(m.pstRoads[next]);
            if (s.size() < 2) break;
            const tagGPOINT end = side == 0 ? line.front() : line.back();
            auto manhattan = [](const tagGPOINT &a, const tagGPOINT &b) {
                return std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
            };
            const bool enterAtFirst = manhattan(end, s.front()) <= manhattan(end, s.back());
            // Walking on: from the entered end to the other.
            if (!enterAtFirst) std::reverse(s.begin(), s.end());
            if (side == 0) {
                line.insert(line.begin(), s.rbegin(), s.rend());
            } else {
                line.insert(line.end(), s.begin(), s.end());
            }
            visited.push_back(next);
            if (std::find(roads.begin(), roads.end(), next) == roads.end()) roads.push_back(next);
            // Leaving next by the end not entered: its start when entered at its last point.
            fromStart = !enterAtFirst;
            cur = next;
        }
    }
    return line;
}

// Distance in map units from p to the segment a-b, and the fraction along it.
double SegDist(const tagGPOINT &p, const tagGPOINT &a, const tagGPOINT &b, double &t)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len2 = dx * dx + dy * dy;
    t = len2 > 0 ? std::clamp(((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(double(p.x) - (a.x + t * dx), double(p.y) - (a.y + t * dy));
}

// The positions along a polyline (1/1024 m from its start) of the points
// within tol map units of it.
std::vector<double> ArcsOf(const tagGPOINT &p, const std::vector<tagGPOINT> &line, const Metric &m, double tol)
{
    std::vector<double> out;
    double at = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        double t = 0;
        const double seg = m.Dist(line[k - 1], line[k]);
        if (SegDist(p, line[k - 1], line[k], t) <= tol) out.push_back(at + t * seg);
        at += seg;
    }
    return out;
}

// The point at a distance along a polyline (clamped to its ends).
tagGPOINT PointAtArc(const std::vector<tagGPOINT> &line, const Metric &m, double arc)
{
    double at = 0;
    for (size_t k = 1; k < line.size(); ++k) {
        const double seg = m.Dist(line[k - 1], line[k]);
        if (at + seg >= arc && seg > 0) {
            const double t = std::max(0.0, (arc - at) / seg);
            return {static_cast<int32_t>(std::llround(line[k - 1].x + t * (double(line[k].x) - line[k - 1].x))),
                    static_cast<int32_t>(std::llround(line[k - 1].y + t * (double(line[k].y) - line[k - 1].y))), 0};
        }
        at += seg;
    }
    return line.back();
}

// The direction of the reading decision: x shortened by the cosine of the
// latitude, taken as at most 45 degrees (the system's direction of a line).
double DirCapped(const tagGPOINT &a, const tagGPOINT &b)
{
    const double lat = std::min(45.0, ((double(a.y) + b.y) / 2.0) / 1e6);
    const double dx = (double(b.x) - a.x) * std::cos(lat * kPi / 180.0);
    double d = std::atan2(double(b.y) - a.y, dx) * 180.0 / kPi;
    return d < 0 ? d + 360.0 : d;
}

// The plain letter a Latin character is written with: its own code below
// 128, the letter under the accent of the Latin letters of GBK's pinyin row
// (A8A1-A8C0) and of the Latin-1 letters the sample names use; 0 for an
// ideograph.
GCHAR PlainLetter(GCHAR c)
{
    if (c < 128) return c;
    static const std::map<GCHAR, char> accented = {
        {0x101, 'a'}, {0xE1, 'a'},  {0x1CE, 'a'}, {0xE0, 'a'},  {0x113, 'e'}, {0xE9, 'e'},  {0x11B, 'e'},
        {0xE8, 'e'},  {0x12B, 'i'}, {0xED, 'i'},  {0x1D0, 'i'}, {0xEC, 'i'},  {0x14D, 'o'}, {0xF3, 'o'},
        {0x1D2, 'o'}, {0xF2, 'o'},  {0x16B, 'u'}, {0xFA, 'u'},  {0x1D4, 'u'}, {0xF9, 'u'},  {0x1D6, 'u'},
        {0x1D8, 'u'}, {0x1DA, 'u'}, {0x1DC, 'u'}, {0xFC, 'u'},  {0xEA, 'e'},  {0x251, 'a'}, {0x1E3F, 'm'},
        {0x144, 'n'}, {0x148, 'n'}, {0x1F9, 'n'}, {0x261, 'g'}, {0xC9, 'E'},  {0xDC, 'U'}};
    auto it = accented.find(c);
    return it != accented.end() ? static_cast<GCHAR>(it->second) : 0;
}

// The re-spaced gap between two neighbouring characters, from the
// character-width table: a Latin letter takes the width of its plain
// letter / 900 of the half step (language 1: the step), any other
// character the half step.
double Gap(GCHAR a, GCHAR b, double step)
{
    const tagGMAPPARAMS *p = g_pstMapParams;
    const double half = p->cLanguage == 1 ? step : std::floor(step / 2);
    double latin = 0, wide = 0;
    for (GCHAR c : {a, b}) {
        if (PlainLetter(c) != 0) {
            latin += p->anAsciiWidth[PlainLetter(c)];
        } else {
            wide += half;
        }
    }
    return wide + std::round(latin * half / 900.0);
}

// The font size of a road's name.
int32_t FontOf(const tagGMESHLINE &road)
{
    const tagGMAPPARAMS *p = g_pstMapParams;
    const int32_t font = p->anTextSizeByClass[road.ucClass + 100];
    return font < 1 ? p->nLabelTextSize : font;
}

double StepOf(const tagGMAPOBJ *o, const tagGMESHLINE &road)
{
    const tagGMAPPARAMS *p = g_pstMapParams;
    int32_t font = p->anTextSizeByClass[road.ucClass + 100];
    if (font < 1) font = p->nLabelTextSize;
    const bool flat = std::floor(o->fPitchAngle + 0.01 + 0.5) == 90;
    const double factor = flat ? o->fPixToWorld : o->fScaleY;
    return (p->cLanguage == 1 ? 54.0 : 108.0) * std::trunc(font * factor);
}

// Screen point of a map point.
bool Screen(const tagGMAPOBJ *o, const tagGPOINT &p, double &x, double &y)
{
    float sx = 0, sy = 0;
    if (pub_ConvertCoordEx(p.x, p.y, &sx, &sy, const_cast<tagGMAPOBJ *>(o)) != 0) return false;
    x = sx;
    y = sy;
    return true;
}
// Direction on the screen (counter-clockwise from rightwards, y up), degrees 0-360.
double ScreenDir(const tagGMAPOBJ *o, const tagGPOINT &a, const tagGPOINT &b, bool &ok)
{
    double ax = 0, ay = 0, bx = 0, by = 0;
    ok = Screen(o, a, ax, ay) && Screen(o, b, bx, by) && (ax != bx || ay != by);
    double d = std::atan2(-(by - ay), bx - ax) * 180.0 / kPi;
    return d < 0 ? d + 360.0 : d;
}

// What one frame's along-line names showed.
struct Seen {
    int names = 0;
    int vertical = 0;
    int verticalLatinTurned = 0;
    int horizontal = 0;
    int anglesChecked = 0;
};

// Checks every name laid along a road in the map object's label list.
Seen CheckNames(const tagGMAPOBJ *o, const std::string &where)
{
    Seen seen;
    const Metric metric(o);
    const bool flat = std::floor(o->fPitchAngle + 0.01 + 0.5) == 90;
    const int32_t language = g_pstMapParams->cLanguage;
    for (const Name &n : AlongNames(o)) {
        ++seen.names;
        const size_t count = n.chars.size();
        std::vector<int32_t> roads;
        const std::vector<tagGPOINT> chain = Chain(*n.mesh, n.index, roads);
        const double step = StepOf(o, *n.road);
        SCOPED_TRACE(where + " road " + std::to_string(n.index) + " chars " + std::to_string(count));
        // On the road or a linked road, within 2 map units.
        std::vector<std::vector<double>> arcs(count);
        for (size_t k = 0; k < count; ++k) {
            const tagGPOINT &p = n.chars[k]->stPos;
            double best = 1e18;
            for (int32_t r : roads) {
                const std::vector<tagGPOINT> s = Shape(n.mesh->pstRoads[r]);
                for (size_t i = 1; i < s.size(); ++i) {
                    double t = 0;
                    best = std::min(best, SegDist(p, s[i - 1], s[i], t));
                }
            }
            EXPECT_LE(best, 2.0) << "character " << k << " off its road";
            arcs[k] = ArcsOf(p, chain, metric, 2.5);
        }
        // Neighbours one re-spaced step apart along the road: follow the
        // arc positions that keep the gaps.
        for (size_t k = 1; k < count; ++k) {
            const double gap = Gap(CharOf(*n.chars[k - 1]), CharOf(*n.chars[k]), step);
            double err = 1e18;
            for (double a : arcs[k - 1]) {
                for (double b : arcs[k]) err = std::min(err, std::fabs(std::fabs(b - a) - gap));
            }
            EXPECT_LE(err, 0.02 * gap + 250.0) << "gap before character " << k << " should be " << gap;
        }
        // No turn above 120 degrees at a character.
        for (size_t k = 1; k + 1 < count; ++k) {
            const double back = metric.Dir(n.chars[k]->stPos, n.chars[k - 1]->stPos);
            const double on = metric.Dir(n.chars[k]->stPos, n.chars[k + 1]->stPos);
            EXPECT_GE(AngleDiff(back, on), 59.0) << "the text turns by more than 120 degrees at " << k;
        }
        if (count < 2) continue;
        // The first pass, rebuilt: characters every step along the road,
        // centred on a name position moved onto its segment, or moved from
        // there by whole steps (at most the name's length) when a letter
        // would otherwise stand off the screen. The name starts (in road
        // order) where the first pass put its first character, or ends
        // where it put its last when read backwards.
        const std::vector<tagGPOINT> own = Shape(*n.road);
        const tagGMESHLABEL &lab = *n.road->pstLabel;
        std::vector<tagGPOINT> fp;
        double bestMid = 0;
        int32_t shift = 0;
        double fpErr = 1e18;
        double fpRank = 1e18;
        for (int32_t a = 0; a < lab.usCount; ++a) {
            const uint32_t seg = lab.punSegments[a] & 0x7FFFFFFFu;
            if (seg >= own.size()) continue;
            const size_t next = std::min<size_t>(seg + 1, own.size() - 1);  // a position on the last point
            const tagGPOINT at = static_cast<const tagGPOINT *>(lab.pPoints)[a];
            double t = 0;
            SegDist(at, own[seg], own[next], t);
            const tagGPOINT p = {static_cast<int32_t>(std::llround(own[seg].x + t * (double(own[next].x) - own[seg].x))),
                                 static_cast<int32_t>(std::llround(own[seg].y + t * (double(own[next].y) - own[seg].y))), 0};
            for (double mid : ArcsOf(p, chain, metric, 0.75)) {
                for (int32_t j = -static_cast<int32_t>(count); j <= static_cast<int32_t>(count); ++j) {
                    std::vector<tagGPOINT> cand;
                    for (size_t k = 0; k < count; ++k) {
                        cand.push_back(PointAtArc(chain, metric, mid + (double(k) - (count - 1) / 2.0 + j) * step));
                    }
                    const tagGPOINT &want = n.reversed ? cand.back() : cand.front();
                    const tagGPOINT &got = n.reversed ? n.chars.back()->stPos : n.chars.front()->stPos;
                    // An unmoved first pass wins a near tie.
                    const double e = std::hypot(double(want.x) - got.x, double(want.y) - got.y);
                    if (e + (j != 0 ? 1.0 : 0.0) < fpRank) {
                        fpRank = e + (j != 0 ? 1.0 : 0.0);
                        fpErr = e;
                        fp = cand;
                        shift = j;
                        bestMid = mid;
                    }
                }
            }
        }
        // (the module's distances come from tables: about 1 % off over the
        // half name between the name position and the first character)
        const double reach = ((count - 1) / 2.0 + std::abs(shift)) * step / kUnitsPerY;
        EXPECT_LE(fpErr, 3.0 + 0.015 * reach) << "the name starts where the first pass put its first character";
        if (shift != 0) {
            // Moved only because a letter of the unmoved name (its letters
            // moved back along the road) stood off the screen.
            const double half = FontOf(*n.road) / 2.0;
            bool off = false;
            for (size_t k = 0; k < count; ++k) {
                const double want = bestMid + (double(k) - (count - 1) / 2.0 + shift) * step;
                if (arcs[k].empty()) continue;
                const double arc = *std::min_element(arcs[k].begin(), arcs[k].end(), [&](double a, double b) {
                    return std::fabs(a - want) < std::fabs(b - want);
                });
                const tagGPOINT q = PointAtArc(chain, metric, arc - shift * step);
                double x = 0, y = 0;
                off = off || !Screen(o, q, x, y) || x - half < 0 || y - half < 0 ||
                      x + half > o->stScreenRect.right || y + half > o->stScreenRect.bottom;
            }
            EXPECT_TRUE(off) << "a name moved by " << shift << " steps that fitted on the screen where it was";
        }
        // A name laid round a loop can end where it began: its reading
        // direction is then not defined.
        if (fp.empty() || metric.Dist(fp.front(), fp.back()) < step) continue;
        // Reading direction and the offset table: d = rotation + the
        // direction (latitude factor of at most 45 degrees) from the first
        // pass's first character to its last.
        const int32_t rot = ((static_cast<int32_t>(o->fMapAngle) % 360) + 360) % 360;
        const double d = std::fmod(rot + DirCapped(fp.front(), fp.back()), 360.0);
        auto inBand = [&](double lo, double hi) { return d >= lo && d <= hi; };
        auto near = [&](std::initializer_list<double> borders) {
            for (double b : borders) {
                if (AngleDiff(d, b) < 1.5) return true;
            }
            return false;
        };
        bool backwards = false, vertical = false;
        if (language == 1) {
            backwards = inBand(95, 269);
            if (near({95, 270})) continue;
        } else {
            backwards = inBand(60, 239);
            vertical = inBand(60, 119) || inBand(240, 299);
            if (near({60, 120, 240, 300})) continue;
        }
        EXPECT_EQ(n.reversed, backwards) << "d " << d;
        int32_t offset = 0;
        if (language == 1) {
            offset = backwards ? 180 : 0;
        } else {
            offset = backwards ? (vertical ? -90 : -180) : (vertical ? 90 : 0);
        }
        // Each character turned by the road's direction at it (from its
        // neighbour before to its neighbour after) plus the offset; Latin
        // characters of vertical names a further -90.
        bool latinTurned = false;
        for (size_t k = 0; k < count; ++k) {
            const double local = metric.Dir(n.chars[k == 0 ? 0 : k - 1]->stPos, n.chars[k + 1 == count ? k : k + 1]->stPos);
            const bool latin = PlainLetter(CharOf(*n.chars[k])) != 0;
            const double want = local + rot + offset + (vertical && latin ? -90 : 0);
            EXPECT_LE(AngleDiff(want, n.chars[k]->s16Angle), 3.0) << "character " << k << " d " << d;
            latinTurned = latinTurned || (vertical && latin);
        }
        (vertical ? seen.vertical : seen.horizontal) += 1;
        seen.verticalLatinTurned += latinTurned ? 1 : 0;
        // In flat views the screen shows it: a name along a nearly straight
        // stretch reads rightwards, or down the screen when vertical.
        if (flat && AngleDiff(metric.Dir(fp.front(), fp.back()), metric.Dir(n.chars.front()->stPos, n.chars.back()->stPos)) < 5.0) {
            std::vector<const tagGPOINTTEXT *> rd = n.chars;
            if (n.reversed) std::reverse(rd.begin(), rd.end());
            bool ok = false;
            const double read = ScreenDir(o, rd.front()->stPos, rd.back()->stPos, ok);
            if (ok && language == 1) {
                EXPECT_TRUE(read <= 95.0 + 10.0 || read >= 270.0 - 10.0) << "reads leftwards: " << read;
            } else if (ok && vertical) {
                EXPECT_TRUE(read >= 240.0 - 10.0 && read <= 300.0 + 10.0) << "a vertical name reads down: " << read;
            } else if (ok) {
                EXPECT_TRUE(read <= 60.0 + 10.0 || read >= 300.0 - 10.0) << "reads leftwards or upwards: " << read;
            }
        }
        ++seen.anglesChecked;
    }
    return seen;
}

// The name positions of the cached meshes (their points as the reader
// gives them) with the names they carry.
std::map<std::pair<int32_t, int32_t>, std::set<std::u16string>> NamePositions()
{
    std::map<std::pair<int32_t, int32_t>, std::set<std::u16string>> out;
    for (const tagGMESHLEVEL &lv : g_pstMapParams->astLevels) {
        for (const tagGMESHREC &r : lv.astRec) {
            for (uint32_t i = 0; r.stData.pstRoads != nullptr && i < r.stData.unRoadCount; ++i) {
                const tagGMESHLINE &l = r.stData.pstRoads[i];
                if (l.pstLabel == nullptr || l.ucFormat != M2DL_FORMAT_MAP) continue;
                const auto *at = static_cast<const tagGPOINT *>(l.pstLabel->pPoints);
                for (int32_t a = 0; a < l.pstLabel->usCount; ++a) out[{at[a].x, at[a].y}].insert(NameOf(l));
            }
        }
    }
    return out;
}

class RoadNameTest : public CityTest {
protected:
    void TearDown() override
    {
        if (g_pstMapParams != nullptr) {
            g_pstMapParams->cLanguage = 0;
            g_pstMapParams->cPoiFlags &= static_cast<uint8_t>(~0x80u);
        }
        meshspy::Serve({});
        CityTest::TearDown();
    }
};

// The city's names at scale values 25 to 200, rotations 0 and 37, flat and
// at the scale's floor pitch, in both render modes.
TEST_F(RoadNameTest, NamesFollowTheirRoadsAndReadUpright)
{
    int total = 0, checked = 0, tiltedAlong = 0, atPoints = 0;
    for (int32_t mode : {0, 1}) {
        for (float scale : {25.0f, 50.0f, 100.0f, 200.0f}) {
            for (float angle : {0.0f, 37.0f}) {
                for (float pitch : {90.0f, 0.0f}) {
                    tagGMAPOBJ *o = View(mode, 800, 480, scale, angle, pitch);
                    ASSERT_NE(o, nullptr);
                    Frame(o);
                    const std::string where = "mode " + std::to_string(mode) + " scale " + std::to_string(scale) +
                                              " angle " + std::to_string(angle) + " pitch " +
                                              std::to_string(o->fPitchAngle);
                    const Seen s = CheckNames(o, where);
                    total += s.names;
                    checked += s.anglesChecked;
                    const bool flat = std::floor(o->fPitchAngle + 0.01 + 0.5) == 90;
                    if (!flat && mode == 1) tiltedAlong += s.names;
                    if (flat) {
                        EXPECT_GT(s.names, 0) << where;
                    }
                    // Software rendering of a tilted view shows whole names at
                    // their name positions instead.
                    if (!flat && mode == 0) {
                        EXPECT_EQ(s.names, 0) << where;
                        const auto anchors = NamePositions();
                        std::set<std::u16string> shown;
                        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
                            const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
                            if ((l.u8LabelKind & GMAP_LABEL_ROAD_BIT) == 0 || l.u8LabelType < 100) continue;
                            ++atPoints;
                            EXPECT_EQ(l.nItemIndex, -1) << where;
                            // The whole name, at one of that name's positions.
                            std::u16string text;
                            const GCHAR *t = l.pText != nullptr ? l.pText : l.aszInline;
                            for (int32_t k = 0; k < l.nTextLen; ++k) text.push_back(t[k]);
                            const auto it = anchors.find({l.stPos.x, l.stPos.y});
                            EXPECT_TRUE(it != anchors.end() && it->second.count(text) != 0) << where;
                            EXPECT_TRUE(shown.insert(text).second) << where << ": a name shown twice in a tilted view";
                        }
                    }
                    Release(o);
                }
            }
        }
    }
    EXPECT_GT(total, 50);
    EXPECT_GT(checked, 20);
    EXPECT_GT(tiltedAlong, 0) << "OpenGL tilted views lay names along their roads";
    EXPECT_GT(atPoints, 0);
}

// Language 0: names of steep roads stand vertically, their Latin characters
// turned along the road; language 1: every name along its road.
TEST_F(RoadNameTest, SteepRoadsGetVerticalNamesOnlyInLanguageZero)
{
    std::map<int32_t, Seen> seen;
    for (int32_t language : {0, 1}) {
        // The map language as the label rules read it; the city has names in
        // one language only, so the reader's name language stays.
        g_pstMapParams->cLanguage = static_cast<int8_t>(language);
        for (float scale : {25.0f, 50.0f, 100.0f, 200.0f}) {
            for (float angle : {0.0f, 37.0f}) {
                tagGMAPOBJ *o = View(0, 800, 480, scale, angle, 90.0f);
                Frame(o);
                const Seen s = CheckNames(o, "language " + std::to_string(language) + " scale " +
                                                 std::to_string(scale) + " angle " + std::to_string(angle));
                seen[language].names += s.names;
                seen[language].vertical += s.vertical;
                seen[language].verticalLatinTurned += s.verticalLatinTurned;
                seen[language].horizontal += s.horizontal;
                Release(o);
            }
        }
    }
    EXPECT_GT(seen[0].vertical, 0);
    EXPECT_GT(seen[0].verticalLatinTurned, 0);
    EXPECT_GT(seen[0].horizontal, 0);
    EXPECT_EQ(seen[1].vertical, 0);
    EXPECT_GT(seen[1].horizontal, seen[0].horizontal);
}

// Panning a flat view: the names of roads wholly inside the view before and
// after stay where they were: the previous frame's labels are placed again,
// no new layout is made. To tell reuse from a new layout that happens to
// give the same positions, every name position of the cached meshes is
// switched off (level 0) between the two frames: whatever name the second
// frame shows is a reused one, at its old place.
TEST_F(RoadNameTest, PanningKeepsTheNamesOfUnchangedRoads)
{
    for (float scale : {50.0f, 100.0f}) {
        SCOPED_TRACE(scale);
        tagGMAPOBJ *o = View(0, 800, 480, scale, 0.0f, 90.0f);
        ASSERT_NE(o->pPoiCache, nullptr);
        Frame(o);
        auto snapshot = [&]() {
            std::map<std::pair<uint32_t, int32_t>, std::vector<tagGPOINT>> byRoad;
            for (const Name &n : AlongNames(o)) {
                std::vector<tagGPOINT> pts;
                for (const auto *c : n.chars) pts.push_back(c->stPos);
                byRoad[{n.mesh->stKey.unMeshID, n.index}] = pts;
            }
            return byRoad;
        };
        const auto before = snapshot();
        ASSERT_FALSE(before.empty());
        std::vector<std::pair<uint8_t *, uint8_t>> saved;
        for (tagGMESHLEVEL &lv : g_pstMapParams->astLevels) {
            for (tagGMESHREC &r : lv.astRec) {
                for (uint32_t i = 0; r.stData.pstRoads != nullptr && i < r.stData.unRoadCount; ++i) {
                    tagGMESHLABEL *lab = r.stData.pstRoads[i].pstLabel;
                    for (int32_t a = 0; lab != nullptr && a < lab->usCount; ++a) {
                        saved.emplace_back(&lab->pucAnchors[a], lab->pucAnchors[a]);
                        lab->pucAnchors[a] &= 0xF0;
                    }
                }
            }
        }
        const tagGRECT view = o->stMapRect;
        pub_MoveMap(o, o->nCenterX + (view.right - view.left) / 10, o->nCenterY);
        Frame(o);
        EXPECT_EQ(static_cast<tagGLABELBUF *>(o->pPoiCache)->nState, GMAP_LABELBUF_KEEP);
        const auto after = snapshot();
        for (const auto &[key, pts] : after) {
            const auto it = before.find(key);
            ASSERT_NE(it, before.end()) << "road " << key.second << ": a name laid anew";
            ASSERT_EQ(pts.size(), it->second.size());
            for (size_t k = 0; k < pts.size(); ++k) {
                EXPECT_EQ(pts[k].x, it->second[k].x) << "road " << key.second << " char " << k;
                EXPECT_EQ(pts[k].y, it->second[k].y) << "road " << key.second << " char " << k;
            }
        }
        EXPECT_GT(after.size(), before.size() / 2) << "most names stay in view after a small pan";
        for (auto &[at, value] : saved) *at = value;
        // Panned back with the name positions on: a new layout, the same names.
        pub_MoveMap(o, o->nCenterX - (view.right - view.left) / 10, o->nCenterY);
        Frame(o);
        EXPECT_GE(snapshot().size(), after.size());
        Release(o);
    }
}

// ---- Bad label records ---------------------------------------------------------------------------

constexpr int32_t kX = 116000000, kY = 40000000;

// A straight east-west road of the given length (map units) with a name and
// one name position at its middle.
meshspy::SynLine Straight(int32_t x0, int32_t length, int32_t dy, const std::u16string &name)
{
    meshspy::SynLine l;
    l.pts = {{x0, kY + dy, 0}, {x0 + length, kY + dy, 0}};
    l.nibbles = {1, 1};
    l.lineClass = 8;
    l.name = name;
    l.labelled = true;
    l.anchors = {{1, 0, {x0 + length / 2, kY + dy, 0}}};
    return l;
}

struct BadCase {
    const char *what;
    std::vector<meshspy::SynLine> roads;
    int32_t wantChars;  // characters laid on road 0 (-1: any number, only no fault)
};

int32_t CharsOfRoad(const tagGMAPOBJ *o, int32_t index)
{
    int32_t n = 0;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
        n += l.u8LabelKind == GMAP_LABEL_ROAD_CHAR && l.nItemIndex == index ? 1 : 0;
    }
    return n;
}

TEST_F(RoadNameTest, BadLabelRecordsGiveNoNameAndEnd)
{
    const std::u16string six = u"Abcdef";
    std::vector<BadCase> cases;
    {
        BadCase c{"a good record (the fixture itself)", {Straight(kX - 3000, 6000, 0, six)}, 6};
        cases.push_back(c);
    }
    for (uint32_t seg : {1u, 2u, 0xFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        BadCase c{"name position beyond the shape", {Straight(kX - 3000, 6000, 0, six)}, 0};
        c.roads[0].anchors[0].segment = seg;
        cases.push_back(c);
    }
    {
        BadCase c{"level 0: never used", {Straight(kX - 3000, 6000, 0, six)}, 0};
        c.roads[0].anchors[0].level = 0;
        cases.push_back(c);
        BadCase d{"level above the scale class", {Straight(kX - 3000, 6000, 0, six)}, 0};
        d.roads[0].anchors[0].level = 15;
        cases.push_back(d);
        BadCase e{"no name positions", {Straight(kX - 3000, 6000, 0, six)}, 0};
        e.roads[0].anchors.clear();
        cases.push_back(e);
    }
    for (int32_t link : {1, 99, -5, 0x7FFFFFFF, INT32_MIN}) {
        // Too short for the name: the walk goes to the links, which are missing.
        BadCase c{"links to missing roads", {Straight(kX - 60, 120, 0, six)}, 0};
        c.roads[0].link1 = link;
        c.roads[0].link2 = link;
        cases.push_back(c);
    }
    {
        // A road linked to itself at both ends, and two roads linked round in
        // a cycle, both far too short for the name.
        BadCase c{"a road linked to itself", {Straight(kX - 60, 120, 0, six)}, 0};
        c.roads[0].link1 = 0;
        c.roads[0].link2 = 0;
        cases.push_back(c);
        meshspy::SynLine a = Straight(kX - 60, 60, 0, six), b = Straight(kX, 60, 0, six);
        a.link1 = 1;
        a.link2 = 1;
        b.link1 = 0;
        b.link2 = 0;
        b.anchors.clear();
        BadCase d{"two roads round in a cycle", {a, b}, 0};
        cases.push_back(d);
        // A closed ring of four roads that continue each other: the walk
        // goes round once and ends.
        std::vector<meshspy::SynLine> ring;
        const tagGPOINT corner[4] = {{kX - 40, kY - 40, 0}, {kX + 40, kY - 40, 0}, {kX + 40, kY + 40, 0},
                                     {kX - 40, kY + 40, 0}};
        for (int32_t i = 0; i < 4; ++i) {
            meshspy::SynLine l;
            l.pts = {corner[i], corner[(i + 1) % 4]};
            l.nibbles = {1, 1};
            l.name = six;
            l.labelled = true;
            l.link1 = (i + 3) % 4;
            l.link2 = (i + 1) % 4;
            if (i == 0) l.anchors = {{1, 0, {kX, kY - 40, 0}}};
            ring.push_back(l);
        }
        BadCase e{"a ring of continuing roads", ring, -1};
        cases.push_back(e);
    }
    {
        BadCase c{"a name of 0 units", {Straight(kX - 3000, 6000, 0, u"")}, 0};
        cases.push_back(c);
        BadCase d{"a name of 64 units", {Straight(kX - 3000, 6000, 0, std::u16string(64, u'\x4e2d'))}, 0};
        cases.push_back(d);
        BadCase e{"a name of 200 units", {Straight(kX - 3000, 6000, 0, std::u16string(200, u'x'))}, 0};
        cases.push_back(e);
    }
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        meshspy::SynMesh m;
        m.key = {4, 0, 0, 77, 0};
        m.roads = c.roads;
        meshspy::Serve({m});
        for (int32_t mode : {0, 1}) {
            tagGMAPOBJ *o = View(mode, 800, 480, 100.0f, 0.0f, 90.0f, kX, kY);
            Frame(o);
            if (c.wantChars >= 0) {
                EXPECT_EQ(CharsOfRoad(o, 0), c.wantChars) << "render mode " << mode;
            }
            Release(o);
        }
        map_FreeAllMeshData();
    }
}

// The longest name laid is 63 units: a name of 63 placed, one of 64 not.
TEST_F(RoadNameTest, NamesOfUpTo63UnitsAreLaid)
{
    for (int32_t units : {63, 64}) {
        meshspy::SynMesh m;
        m.key = {4, 0, 0, 77, 0};
        m.roads = {Straight(kX - 40000, 80000, 0, std::u16string(static_cast<size_t>(units), u'i'))};
        meshspy::Serve({m});
        tagGMAPOBJ *o = View(0, 4000, 480, 25.0f, 0.0f, 90.0f, kX, kY);
        Frame(o);
        EXPECT_EQ(CharsOfRoad(o, 0), units == 63 ? 63 : 0) << units;
        Release(o);
        map_FreeAllMeshData();
    }
}

// ---- The city builder's label records -----------------------------------------------------------

// Every named road of the city's finest level has a label record: its name
// positions lie on the road (within the reader's rounding), near the middle
// of the piece by length, with a level of 1 to 15 and a segment inside the
// shape; its references name roads of the same name that continue it at
// its start and at its end.
TEST_F(RoadNameTest, TheCityBuilderLabelsEveryNamedRoad)
{
    void *handle = m2dl_CreateAssociationID();
    tagGVAEOBJECTID keys[64];
    const int32_t n = __real_m2dl_GetMeshIDListByRect(100, &kCity, 64, keys);
    ASSERT_GT(n, 0);
    int named = 0, anchored = 0, linked = 0;
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0xDF, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (__real_m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            const std::u16string name = NameOf(l);
            if (name.empty() || l.usCount < 2) continue;
            ++named;
            SCOPED_TRACE("mesh " + std::to_string(keys[k].unMeshID) + " road " + std::to_string(i));
            ASSERT_NE(l.pstLabel, nullptr) << "a named road has a label record";
            const tagGMESHLABEL &lab = *l.pstLabel;
            const std::vector<tagGPOINT> pts = Shape(l);
            for (int side = 0; side < 2; ++side) {
                const int32_t ref = side == 0 ? lab.lRoad1 : lab.lRoad2;
                if (ref < 0) continue;
                ++linked;
                ASSERT_LT(static_cast<uint32_t>(ref), mesh.unRoadCount);
                EXPECT_NE(static_cast<uint32_t>(ref), i);
                const tagGMESHLINE &o = mesh.pstRoads[ref];
                EXPECT_EQ(NameOf(o), name) << "the reference continues the same name";
                const std::vector<tagGPOINT> q = Shape(o);
                const tagGPOINT end = side == 0 ? pts.front() : pts.back();
                auto same = [&](const tagGPOINT &a) { return a.x == end.x && a.y == end.y; };
                EXPECT_TRUE(!q.empty() && (same(q.front()) || same(q.back())))
                    << "the reference touches the road's " << (side == 0 ? "start" : "end");
            }
            if (lab.usCount == 0) continue;
            ++anchored;
            EXPECT_LE(name.size(), 63u) << "no name positions for names that are never laid";
            double length = 0;
            const Metric metric(kCentreY);
            for (size_t p = 1; p < pts.size(); ++p) length += metric.Dist(pts[p - 1], pts[p]);
            for (int32_t a = 0; a < lab.usCount; ++a) {
                const uint8_t level = lab.pucAnchors[a] & 0x0F;
                const uint32_t seg = lab.punSegments[a] & 0x7FFFFFFFu;
                EXPECT_GE(level, 1);
                ASSERT_LT(seg, pts.size()) << "the segment starts inside the shape";
                const size_t next = std::min<size_t>(seg + 1, pts.size() - 1);
                const tagGPOINT at = static_cast<const tagGPOINT *>(lab.pPoints)[a];
                double t = 0;
                // The reader computes the point in single precision (steps of
                // 4 units in y and 1 in x at these coordinates).
                EXPECT_LE(SegDist(at, pts[seg], pts[next], t), 4.2) << "the name position lies on its segment";
                double arc = 0;
                for (uint32_t p = 1; p <= seg; ++p) arc += metric.Dist(pts[p - 1], pts[p]);
                arc += t * metric.Dist(pts[seg], pts[next]);
                // Half the length, to the whole metres the record keeps (a
                // piece of 2 m has its middle on one of its points).
                EXPECT_NEAR(arc, length / 2, 0.02 * length + 1.1 * 1024.0) << "the name position is the piece's middle";
            }
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    EXPECT_GT(named, 1000);
    EXPECT_GT(anchored, named / 2);
    EXPECT_GT(linked, named / 2);
}

// ---- Reading direction on synthetic roads ----------------------------------------------------------

// A road running in each of the four directions from the view's centre, on
// maps of both languages: whether the name is read backwards and set
// vertically, and every character's angle, as the offset table gives them
// (road direction d, map rotation 0): language 0 reads backwards for d in
// 60..239 and sets vertically for d in 60..119 and 240..299; language 1
// reads backwards for d in 95..269 and never sets vertically. Latin
// characters of vertical names turn by a further -90.
TEST_F(RoadNameTest, TheOffsetTableTurnsAndOrdersTheCharacters)
{
    // Latin, ideograph, ideograph, accented Latin (lies like the plain letters), Latin.
    const std::u16string name = u"A\u4e2d\u5c71\u00e9b";
    struct Case {
        int32_t language;
        int32_t direction;  // of the road's points
        bool backwards;
        int32_t ideograph;  // angle of the ideographs
        int32_t latin;      // angle of the Latin characters
    } cases[] = {
        {0, 0, false, 0, 0},      {0, 90, true, 0, 270},   {0, 180, true, 0, 0},   {0, 270, false, 0, 270},
        {1, 0, false, 0, 0},      {1, 90, false, 90, 90},  {1, 180, true, 0, 0},   {1, 270, false, 270, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language) + " direction " + std::to_string(c.direction));
        g_pstMapParams->cLanguage = static_cast<int8_t>(c.language);
        const int32_t dx = c.direction == 0 ? 1 : c.direction == 180 ? -1 : 0;
        const int32_t dy = c.direction == 90 ? 1 : c.direction == 270 ? -1 : 0;
        meshspy::SynLine l;
        l.pts = {{kX - 2000 * dx, kY - 2000 * dy, 0}, {kX + 2000 * dx, kY + 2000 * dy, 0}};
        l.nibbles = {1, 1};
        l.name = name;
        l.labelled = true;
        l.anchors = {{1, 0, {kX, kY, 0}}};
        meshspy::SynMesh m;
        m.key = {4, 0, 0, 77, 0};
        m.roads = {l};
        meshspy::Serve({m});
        tagGMAPOBJ *o = View(0, 800, 480, 100.0f, 0.0f, 90.0f, kX, kY);
        Frame(o);
        std::u16string text;
        std::vector<const tagGPOINTTEXT *> chars;
        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
            const tagGPOINTTEXT &t = o->stLabels.astLabels[i];
            if (t.u8LabelKind == GMAP_LABEL_ROAD_CHAR && t.nItemIndex == 0) {
                chars.push_back(&t);
                text.push_back(CharOf(t));
            }
        }
        ASSERT_EQ(chars.size(), name.size());
        EXPECT_EQ(text, c.backwards ? std::u16string(name.rbegin(), name.rend()) : name);
        for (size_t k = 0; k < chars.size(); ++k) {
            EXPECT_EQ(chars[k]->s16Angle, PlainLetter(CharOf(*chars[k])) != 0 ? c.latin : c.ideograph)
                << "character " << k;
            // In the road's order, one after another along it.
            if (k > 0) {
                const int64_t along = (int64_t{chars[k]->stPos.x} - chars[k - 1]->stPos.x) * dx +
                                      (int64_t{chars[k]->stPos.y} - chars[k - 1]->stPos.y) * dy;
                EXPECT_GT(along, 0);
            }
        }
        // On the screen: the name's first character left of (or above) its last.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const tagGPOINTTEXT *first = c.backwards ? chars.back() : chars.front();
        const tagGPOINTTEXT *last = c.backwards ? chars.front() : chars.back();
        ASSERT_TRUE(Screen(o, first->stPos, x0, y0) && Screen(o, last->stPos, x1, y1));
        if (c.direction == 0 || c.direction == 180) {
            EXPECT_LT(x0, x1) << "reads from left to right";
        } else if (c.language == 0) {
            EXPECT_LT(y0, y1) << "reads from top to bottom";
        }
        Release(o);
        map_FreeAllMeshData();
    }
}

// A name whose characters would turn by more than 120 degrees at a hairpin
// is not laid at that name position; the next position is tried. A name
// with one character overlapping a label placed before it leaves no
// character at all.
TEST_F(RoadNameTest, AHairpinOrAnOverlapDropsTheNameWhole)
{
    const std::u16string name = u"Abcdefg";
    // West to east, then a hairpin back west 60 units north: the first
    // position sits at the hairpin, the second far west on the straight.
    meshspy::SynLine l;
    l.pts = {{kX - 4000, kY, 0}, {kX, kY, 0}, {kX - 4000, kY + 60, 0}};
    l.nibbles = {1, 1, 1};
    l.name = name;
    l.labelled = true;
    l.anchors = {{1, 0, {kX - 10, kY, 0}}, {1, 0, {kX - 2500, kY, 0}}};
    meshspy::SynMesh m;
    m.key = {4, 0, 0, 77, 0};
    m.roads = {l};
    meshspy::Serve({m});
    tagGMAPOBJ *o = View(0, 800, 480, 100.0f, 0.0f, 90.0f, kX - 2000, kY);
    Frame(o);
    std::vector<tagGPOINT> placed;
    for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
        const tagGPOINTTEXT &t = o->stLabels.astLabels[i];
        if (t.u8LabelKind == GMAP_LABEL_ROAD_CHAR && t.nItemIndex == 0) placed.push_back(t.stPos);
    }
    ASSERT_EQ(placed.size(), name.size()) << "laid once, at the second position";
    for (const tagGPOINT &p : placed) {
        EXPECT_EQ(p.y, kY) << "on the straight, not round the hairpin";
        EXPECT_LT(p.x, kX - 1000);
    }
    // The same name after a label on its fourth character: nothing of it.
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "free");
        maplabel_Init(o);
        if (blocked) {
            tagGPOINTTEXT poi{};
            const GCHAR x = u'X';
            poi.nType = 10;
            maplable_PointTextInit(&poi, 0, &placed[3], &x, 1, o);
            ASSERT_EQ(maplabel_AutoPoint(&poi, 1, 0, o), 0);
        }
        const tagGMESHREC *rec = nullptr;
        for (const tagGMESHLEVEL &lv : g_pstMapParams->astLevels) {
            for (const tagGMESHREC &r : lv.astRec) {
                if (r.stData.pstRoads != nullptr && r.stData.stKey.unMeshID == 77) rec = &r;
            }
        }
        ASSERT_NE(rec, nullptr);
        const int32_t slot = static_cast<int32_t>(rec - g_pstMapParams->astLevels[3].astRec);
        maplabel_LineNameStatic(o, &rec->stData, slot, 0, 0, 0);
        EXPECT_EQ(CharsOfRoad(o, 0), blocked ? 0 : static_cast<int32_t>(name.size()));
        EXPECT_EQ(o->stLabels.nCount, blocked ? 1 : static_cast<int32_t>(name.size()));
    }
    Release(o);
    map_FreeAllMeshData();
}

// ---- Virtual lines ---------------------------------------------------------------------------------

// Virtual lines carry labels only: class 50 is labelled from scale value
// 100,002 to 200,002, classes 51 and 52 up to 200,000; each name once a
// frame; the characters spread from the line's first point to its last,
// forced (placed without overlap test), with the label types 52, 51 and 50.
TEST_F(RoadNameTest, VirtualLinesAreLabelledOncePerNameAtTheirScales)
{
    auto line = [](int32_t dy, uint8_t cls, const std::u16string &name) {
        meshspy::SynLine l;
        l.pts = {{kX - 300000, kY + dy, 0}, {kX + 300000, kY + dy, 0}};
        l.nibbles = {1, 1};
        l.lineClass = cls;
        l.name = name;
        return l;
    };
    meshspy::SynMesh m;
    m.key = {4, 0, 0, 77, 0};
    m.lines = {line(-100000, 50, u"Sea"), line(100000, 50, u"Sea"), line(0, 51, u"Bay")};
    meshspy::Serve({m});
    struct Case {
        float scale;
        int32_t sea;  // groups of type 52 (class 50)
        int32_t bay;  // groups of type 51
    } cases[] = {{150000.0f, 1, 1}, {50000.0f, 0, 1}, {250000.0f, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        tagGMAPOBJ *o = View(0, 800, 480, c.scale, 0.0f, 90.0f, kX, kY);
        Frame(o);
        std::map<int32_t, int32_t> groups;  // by label type
        for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
            const tagGPOINTTEXT &t = o->stLabels.astLabels[i];
            if (t.nItemIndex != -1 || (t.u8LabelType != 51 && t.u8LabelType != 52)) continue;
            EXPECT_EQ(t.s16Forced, 1);
            if (t.s16GroupFirst == i) {
                ++groups[t.u8LabelType];
                const int32_t n = t.s16GroupLast - t.s16GroupFirst + 1;
                ASSERT_EQ(n, 3);
                // Spread over the line: the first and last characters on its ends.
                const tagGPOINTTEXT &last = o->stLabels.astLabels[t.s16GroupLast];
                EXPECT_EQ(std::llabs(int64_t{last.stPos.x} - t.stPos.x), 600000);
                EXPECT_EQ(last.stPos.y, t.stPos.y);
            }
        }
        EXPECT_EQ(groups[52], c.sea);
        EXPECT_EQ(groups[51], c.bay);
        Release(o);
        map_FreeAllMeshData();
    }
}

// ---- scene-dump --------------------------------------------------------------------------------

std::string Utf8(const std::u16string &s)
{
    std::vector<GCHAR> buf(s.begin(), s.end());
    buf.push_back(0);
    std::string out(static_cast<size_t>(Gwcstoutf8(nullptr, 0, buf.data())), '\0');
    Gwcstoutf8(out.data(), static_cast<int32_t>(out.size()), buf.data());
    return out;
}

// scene-dump --items lists the road names of the view, character by
// character, at scale values 25 to 200: the characters of its road-name
// labels spell names of the city's roads.
TEST_F(RoadNameTest, SceneDumpShowsTheNamesAlongTheRoads)
{
    // The names of the finest level, as UTF-8, forwards and backwards.
    std::set<std::string> names;
    void *handle = m2dl_CreateAssociationID();
    tagGVAEOBJECTID keys[64];
    const int32_t n = __real_m2dl_GetMeshIDListByRect(100, &kCity, 64, keys);
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0xDF, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (__real_m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const std::u16string name = NameOf(mesh.pstRoads[i]);
            if (name.size() < 4) continue;
            names.insert(Utf8(name));
            names.insert(Utf8(std::u16string(name.rbegin(), name.rend())));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    ASSERT_FALSE(names.empty());
    for (int scale : {25, 50, 100, 200}) {
        SCOPED_TRACE(scale);
        const std::string cmd = std::string(SCENE_DUMP_EXE) + " --data " + NAVI_CITY_DATA +
                                " --center 11.9615,57.7006 --items --scale " + std::to_string(scale) + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        size_t got = 0;
        while ((got = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, got);
        ASSERT_EQ(pclose(p), 0) << out;
        std::istringstream in(out);
        std::string line, text;
        int chars = 0;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag;
            int kind = 0, type = 0;
            if (!(words >> tag >> kind >> type) || tag != "label" || kind != GMAP_LABEL_ROAD_CHAR || type < 100) continue;
            const size_t a = line.find('"'), b = line.rfind('"');
            ASSERT_TRUE(a != std::string::npos && b > a);
            text += line.substr(a + 1, b - a - 1);
            ++chars;
        }
        EXPECT_GT(chars, 10);
        int spelled = 0;
        for (const std::string &name : names) spelled += text.find(name) != std::string::npos ? 1 : 0;
        EXPECT_GT(spelled, 0) << text;
    }
}

// Upright names of the tilted OpenGL view (drawing flag bit 7): each name
// whole at its position, turned along its road on the screen (counter-
// clockwise, as the characters of names along roads are) but never upside
// down (angles 0 to 95 and 276 to 359).
TEST_F(RoadNameTest, UprightNamesOfTheTiltedViewFollowTheirRoads)
{
    g_pstMapParams->cPoiFlags |= 0x80;
    int labels = 0, turned = 0, along = 0;
    for (float scale : {50.0f, 100.0f, 200.0f}) {
        for (float angle : {0.0f, 37.0f}) {
            tagGMAPOBJ *o = View(1, 800, 480, scale, angle, 0.0f);
            ASSERT_LT(o->fPitchAngle, 89.0f);
            Frame(o);
            const auto anchors = NamePositions();
            for (int32_t i = 0; i < o->stLabels.nCount; ++i) {
                const tagGPOINTTEXT &l = o->stLabels.astLabels[i];
                if ((l.u8LabelKind & GMAP_LABEL_ROAD_BIT) == 0 || l.u8LabelType < 100) continue;
                ++labels;
                EXPECT_EQ(l.u8LabelKind, GMAP_LABEL_ROAD_AT_POINT);
                EXPECT_EQ(l.nItemIndex, -1);
                EXPECT_TRUE((l.s16Angle >= 0 && l.s16Angle <= 95) || (l.s16Angle >= 276 && l.s16Angle < 360))
                    << l.s16Angle;
                turned += l.s16Angle != 0 ? 1 : 0;
                // The road's direction on the screen at the position (its
                // segment), against the label's angle, as lines (mod 180).
                ASSERT_TRUE(anchors.count({l.stPos.x, l.stPos.y}) != 0);
                for (const tagGMESHLEVEL &lv : g_pstMapParams->astLevels) {
                    for (const tagGMESHREC &r : lv.astRec) {
                        for (uint32_t k = 0; r.stData.pstRoads != nullptr && k < r.stData.unRoadCount; ++k) {
                            const tagGMESHLINE &road = r.stData.pstRoads[k];
                            if (road.pstLabel == nullptr || road.pstLabel->usCount == 0) continue;
                            const tagGPOINT at = static_cast<const tagGPOINT *>(road.pstLabel->pPoints)[0];
                            const uint32_t seg = road.pstLabel->punSegments[0] & 0x7FFFFFFFu;
                            if (at.x != l.stPos.x || at.y != l.stPos.y || seg + 1 >= road.usCount) continue;
                            const std::vector<tagGPOINT> pts = Shape(road);
                            bool ok = false;
                            const double d = ScreenDir(o, pts[seg], pts[seg + 1], ok);
                            if (!ok || l.nTextLen < 2) continue;
                            const double diff = std::fmod(std::fabs(d - l.s16Angle), 180.0);
                            along += std::min(diff, 180.0 - diff) <= 20.0 ? 1 : 0;
                        }
                    }
                }
            }
            Release(o);
        }
    }
    EXPECT_GT(labels, 10);
    EXPECT_GT(turned, labels / 4);
    EXPECT_GT(along, labels / 2);
}

}  // namespace
