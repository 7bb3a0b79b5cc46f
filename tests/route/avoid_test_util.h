// Shared pieces of the avoid store, detour and saved-route suites: a temp
// folder, engine-text paths, file bytes, and map-data services whose answers
// follow simple rules the tests can compute by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/route/avoid.h"
#include "tools/avoidfiles/avoidfiles.h"

namespace navi::avoidtest {

namespace af = navi::avoidfiles;

// A temp folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "navi-avoid-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An engine text (ASCII).
inline std::vector<GCHAR> gtext(const std::string &s)
{
    std::vector<GCHAR> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

inline std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &path) { return std::filesystem::exists(path); }

// Map-data services with rules the tests can follow:
// - the road nearest to (x, y) is {0, 0, 1, x, y};
// - a road's level-1 id is {1, 0, area, mesh + 1000, object}, its level-2 id
//   {2, 0, area, mesh + 2000, object};
// - a point west of kCityBorder lies in city 1, else in city 2.
inline constexpr int32_t kCityBorder = 11950000;

inline tagGVAEOBJECTID nearestRoad(int32_t x, int32_t y)
{
    return tagGVAEOBJECTID{0, 0, 1, static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}
inline tagGVAEOBJECTID upId(const tagGVAEOBJECTID &road, uint8_t level)
{
    return tagGVAEOBJECTID{level, 0, road.u16AdareaID, road.unMeshID + 1000u * level, road.unObjectID};
}

inline void fakeUpIds(void *, const tagGVAEOBJECTID *road, tagGVAEOBJECTID *l1, tagGVAEOBJECTID *l2)
{
    *l1 = upId(*road, 1);
    *l2 = upId(*road, 2);
}
inline int32_t fakeAdminCode(void *, const tagGPOINT *p, tagGADMINCODE *code)
{
    code->lCountryCode = 156;
    code->lAdminCode = p->x < kCityBorder ? 1 : 2;
    return 0;
}
inline int32_t fakeNearestRoad(void *, int32_t x, int32_t y, tagGVAEOBJECTID *road)
{
    *road = nearestRoad(x, y);
    return 0;
}

inline tagVMAVOIDSERVICES fakeServices()
{
    tagVMAVOIDSERVICES s{};
    s.pfnUpRoadIds = fakeUpIds;
    s.pfnAdminCode = fakeAdminCode;
    s.pfnNearestRoad = fakeNearestRoad;
    return s;
}

inline af::RoadId asRoadId(const tagGVAEOBJECTID &id)
{
    return af::RoadId{id.u8LayerID, id.u8Rev, id.u16AdareaID, id.unMeshID, id.unObjectID};
}

}  // namespace navi::avoidtest
