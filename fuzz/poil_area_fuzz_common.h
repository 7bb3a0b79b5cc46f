// The sample area of fuzz_poil_area and its seeds: one city with two meshes,
// POIs with navigation points and one- and two-word telephones, roads with
// crossings and house numbers, related, building and gate groups and on-route
// lists, written by tools/poibuild; byte 0 of an input says which of the
// area's files the rest of the input replaces.
#pragma once

#include <string>
#include <vector>

#include "Engine/poi/poil_area_layout.h"
#include "tools/poibuild/poibuild_area.h"
#include "tools/poibuild/poibuild_dict.h"

namespace navi::poilareafuzz {

namespace pb = navi::poibuild;

// Byte 0 of an input: bits 0-1 the file replaced, bit 2 the gate mode with
// the extra word, bit 3 English texts.
enum FileChoice { kBase = 0, kText = 1, kRelate = 2, kOnRoute = 3 };
constexpr int kChoiceGateExtra = 4;
constexpr int kChoiceEnglish = 8;
constexpr int32_t kCity = 440100;
constexpr int32_t kDistrict = 440103;

inline pb::DictionarySource sampleNames()
{
    pb::DictionarySource s;
    s.chinese = {{"北京大学", ""}, {"人民路", ""}, {"18号", ""}, {"越秀区", ""}};
    s.english = {"Peking University", "Renmin Road", "No 18", "Yuexiu"};
    return s;
}

// The sample city; stepX, stepY: the map grid's step of one mesh offset.
inline pb::AreaSet sampleArea(const pb::Dictionaries &d, int32_t stepX, int32_t stepY, bool gateExtra)
{
    auto text = [&](size_t i) { return pb::AreaText{d.chineseIndexes[i], d.englishIndexes[i]}; };
    pb::AreaSet set;
    set.gridStepX = stepX;
    set.gridStepY = stepY;
    pb::AreaCity c;
    c.dataCode = kCity;
    c.gateExtra = gateExtra;
    for (int m = 0; m < 2; ++m) {
        pb::AreaMesh mesh{113000000 + 4000 * m, 23000000, 1001 + m, {}};
        for (int i = 0; i < 4; ++i) {
            pb::AreaPoi p;
            p.id = 100 * m + i;
            p.category = static_cast<int16_t>(i);
            p.x = mesh.originX + stepX * i;
            p.y = mesh.originY + stepY * i;
            p.hasNavi = (i & 1) != 0;
            p.naviX = p.x;
            p.naviY = p.y;
            if (i == 1) p.phone = {20123456};
            if (i == 2) p.phone = {20, 1234};
            p.name = text(static_cast<size_t>(i));
            p.address = text(1);
            p.district = static_cast<uint8_t>(i & 1);
            p.group = i / 2;
            mesh.pois.push_back(p);
        }
        c.meshes.push_back(mesh);
    }
    pb::AreaRoad r0{113000000, 23000000, 1, text(1), {}, {}};
    pb::AreaRoad r1{113000100, 23000100, 0, text(0), {}, {}};
    r0.crossings.push_back({1, 1, 0, 55, 113000000 + stepX, 23000000 + stepY});
    r1.crossings.push_back({0, 0, 1, 56, 113004000, 23000000});
    r0.houses.push_back({1, 0, 113000000, 23000000, text(2)});
    r1.houses.push_back({0, 1, 113004000 + stepX, 23000000, text(2)});
    c.roads = {r0, r1};
    c.related = {pb::AreaRelated{0, {{1, kCity}, {2, kCity}, {5, kDistrict}}}};
    c.buildings = {pb::AreaBuilding{3, {{3, {1, 2, 3}}, {4, {-1, 0, 0}}}}};
    c.gates = {pb::AreaGateGroup{6, 9, {{6, 1, {1, 2}, 7}, {7, 2, {3, 4}, 8}}}};
    c.links = {pb::AreaRouteLink{555, {{100100, {3, 1}}, {50100, {4}}}}};
    set.cities = {c};
    return set;
}

}  // namespace navi::poilareafuzz
