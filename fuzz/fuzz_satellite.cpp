// Fuzzes the satellite tile reader: one input is a level's index file and
// picture file (2-byte little-endian index length, the index, then the
// pictures), written to a level folder of a temporary resource path. The
// level is opened, up to 8 x 8 tiles of the header's range are read,
// decoded by the picture decoders and kept in the tile list, and the range
// is walked as a drawing does (without a view its tiles are read and listed,
// not drawn). Seeds in fuzz/corpus/satellite: levels written by tools/satellite
// (satellite --fuzz-seeds).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/map/view/mapsatel.h"

namespace {

constexpr int32_t kLevel = 15;
constexpr int32_t kSide = 8;

int32_t le32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool save(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string root;
    static std::u16string units;
    if (root.empty()) {
        char pattern[] = "/tmp/navi-fuzz-satellite-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return 0;
        }
        root = std::string(pattern) + "/";
        units.assign(root.begin(), root.end());
        std::error_code ec;
        std::filesystem::create_directories(root + std::to_string(kLevel), ec);
        if (ec) {
            return 0;
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
    }
    if (size < 2) {
        return 0;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8), size - 2);
    const uint8_t *index = data + 2;
    const uint8_t *pictures = index + n;
    const std::string dir = root + std::to_string(kLevel) + "/";
    if (!save(dir + "idx15.dat", index, n) || !save(dir + "pic15.dat", pictures, size - 2 - n)) {
        return 0;
    }
    // Closes the files of the last input and empties the tile list.
    MAPSATEL_SetResPath(reinterpret_cast<const GCHAR *>(units.c_str()));
    if (MAPSATEL_SetLevel(kLevel) == 1 && n >= GMAPSATEL_HEADER_BYTES) {
        const int64_t firstRow = le32(index + 4), firstCol = le32(index + 12);
        for (int64_t y = firstRow; y < firstRow + kSide; ++y) {
            for (int64_t x = firstCol; x < firstCol + kSide; ++x) {
                MAPSATEL_GetSatPicTex(x, y);
            }
        }
        double north = 0, west = 0, south = 0, east = 0;
        MAPSATEL_PixelsToLatLong(firstCol * 256 + 1, firstRow * 256 + 1, kLevel, &north, &west);
        MAPSATEL_PixelsToLatLong((firstCol + kSide) * 256 - 1, (firstRow + kSide) * 256 - 1, kLevel, &south, &east);
        MAPSATEL_DrawRangeSatPic(west, east, north, south, kLevel);
    }
    MAPSATEL_SatPicRelease();
    return 0;
}
