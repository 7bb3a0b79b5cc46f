/*
 * Satellite tiles (MAPSATEL_*, mapsatel.h): the Mercator arithmetic, the
 * index and picture files of the current tile level, the most-recently-used
 * list of decoded tiles and the drawing of the tiles over a geographic box.
 *
 * Reads the per-view data (g_pstViewData: scale level, main map object and
 * frame buffer), the map scene's object state and the configuration's
 * resource path; decodes and draws through the graphics interface.
 */
#include "Engine/map/view/mapsatel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/map/map_services.h"

namespace {

constexpr double kPi = 3.1415926;
constexpr double kHalfPi = 1.5707963;
constexpr double kDegreesPerRadian = 57.295780490442965;
constexpr double kMaxLatitudeRadians = 1.4844222044237039;
constexpr double kHalfLnFactor = 3189068.5;   // earth radius / 2
constexpr double kMillionths = 1000000.0;
constexpr int32_t kMaxLevel = 30;
constexpr int32_t kPathUnits = 300;
// Tiles one draw may visit: a 4K screen at a tile scale of one half shows
// about 500.
constexpr int64_t kMaxTilesPerDraw = 4096;
// MEK_GRA_ConvertCoord: map point to screen point.
constexpr int32_t kMapToScreen = 1;
// Pixels a fourth point may lie off the affine conversion of three (a flat
// view's conversion is affine up to float rounding).
constexpr double kAffineSlack = 0.5;
// Largest ratio of the cross terms to the axis terms of an upright view.
constexpr double kTurnSlack = 1e-3;
// Tiles with a corner this far off the screen are not drawn.
constexpr double kFarScreen = 1e8;

// Tile level of scale levels 0..14 (-1: none).
constexpr int32_t kLevelOfScale[15] = {-1, -1, -1, -1, -1, 14, 14, 15, 15, 16, 17, 17, 18, -1, -1};

struct SatState {
    GFILE *idx = nullptr;
    GFILE *pic = nullptr;
    int64_t idxBytes = 0;
    int64_t picBytes = 0;
    tagGSATIDXHEAD head{};
    int32_t level = -1;
    tagGSATTEX tiles[GMAPSATEL_MAX_TILES]{};
    int32_t count = 0;
    std::vector<GCHAR> resPath;   // empty: the configuration's
    // The view's map-to-screen conversion as an affine map of millionths of
    // a degree (exact for a flat view): screen = origin + (x - mapX) * dx + (y - mapY) * dy.
    bool hasView = false;
    double mapX = 0, mapY = 0;
    double originX = 0, originY = 0;
    double dxX = 0, dxY = 0, dyX = 0, dyY = 0;
    tagGBITMAP *target = nullptr;
};

SatState &st()
{
    static SatState s;
    return s;
}

tagGPICATTR sat_Request()
{
    tagGPICATTR r{};
    r.unFlags = GMAPSATEL_PICTURE_FLAGS;
    r.bFreeTexture = 1;
    // Tiles are mostly drawn smaller than they are (a 256-pixel tile over
    // 45-90 screen pixels at scale levels 9-12): mip levels keep thin
    // features from breaking up under OpenGL ES.
    r.unTexFlags = GGI_TEX_MIPMAP;
    return r;
}

void sat_Unload(tagGBITMAP *bitmap)
{
    if (bitmap != nullptr) {
        const tagGPICATTR r = sat_Request();
        GGI_UnLoadBitmap(bitmap, &r);
    }
}

void sat_CloseFiles()
{
    SatState &s = st();
    if (s.idx != nullptr) {
        Gfclose(s.idx);
    }
    if (s.pic != nullptr) {
        Gfclose(s.pic);
    }
    s.idx = nullptr;
    s.pic = nullptr;
    s.idxBytes = 0;
    s.picBytes = 0;
    s.head = {};
    s.level = -1;
}

// "<res><level>/<stem><level 2 digits>.dat" as 16-bit units.
std::vector<GCHAR> sat_Path(int32_t level, const char *stem)
{
    std::vector<GCHAR> path;
    const SatState &s = st();
    const GCHAR *res = s.resPath.empty() ? CFG_GetResPath() : s.resPath.data();
    for (int32_t i = 0; res != nullptr && res[i] != 0 && i < kPathUnits; ++i) {
        path.push_back(res[i]);
    }
    char tail[48];
    std::snprintf(tail, sizeof(tail), "%d/%s%02d.dat", level, stem, level);
    for (const char *c = tail; *c != 0; ++c) {
        path.push_back(static_cast<GCHAR>(static_cast<unsigned char>(*c)));
    }
    path.push_back(0);
    return path;
}

int32_t sat_Le32(const uint8_t *p)
{
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    int32_t out;
    std::memcpy(&out, &v, sizeof(out));
    return out;
}

bool sat_ReadAt(GFILE *f, int64_t fileBytes, int64_t offset, void *dst, int64_t n)
{
    if (f == nullptr || offset < 0 || n <= 0 || offset > fileBytes - n || offset > INT32_MAX) {
        return false;
    }
    if (Gfseek(f, static_cast<int32_t>(offset), GFILE_SEEK_SET) != 0) {
        return false;
    }
    return Gfread(dst, static_cast<int32_t>(n), f) == static_cast<int32_t>(n);
}

// Record position of a tile inside the header's range (checked by the
// caller); -1 when the record lies past the end of the index file (checked
// before multiplying, so that a huge range cannot overflow).
int64_t sat_RecordPos(int64_t tileX, int64_t tileY)
{
    const SatState &s = st();
    const tagGSATIDXHEAD &h = s.head;
    const int64_t columns = static_cast<int64_t>(h.lLastCol) - h.lFirstCol + 1;
    const int64_t row = tileY - h.lFirstRow;
    const int64_t records = (s.idxBytes - GMAPSATEL_HEADER_BYTES) / GMAPSATEL_RECORD_BYTES;
    if (records <= 0 || row > records / columns) {
        return -1;
    }
    return GMAPSATEL_HEADER_BYTES + GMAPSATEL_RECORD_BYTES * ((tileX - h.lFirstCol) + row * columns);
}

void sat_DropEntry(int32_t i)
{
    SatState &s = st();
    sat_Unload(s.tiles[i].pstBitmap);
    std::memmove(&s.tiles[i], &s.tiles[i + 1], sizeof(tagGSATTEX) * static_cast<size_t>(s.count - i - 1));
    --s.count;
    s.tiles[s.count] = {};
}

}  // namespace

int32_t MAPSATEL_Create(void) { return 1; }

void MAPSATEL_SatPicRelease(void)
{
    SatState &s = st();
    for (int32_t i = 0; i < s.count; ++i) {
        sat_Unload(s.tiles[i].pstBitmap);
        s.tiles[i] = {};
    }
    s.count = 0;
    sat_CloseFiles();
}

int32_t MAPSATEL_Destroy(void)
{
    MAPSATEL_SatPicRelease();
    return 0;
}

void MAPSATEL_SetResPath(const GCHAR *path)
{
    MAPSATEL_SatPicRelease();
    SatState &s = st();
    s.resPath.clear();
    for (int32_t i = 0; path != nullptr && path[i] != 0 && i < kPathUnits; ++i) {
        s.resPath.push_back(path[i]);
    }
    if (!s.resPath.empty()) {
        s.resPath.push_back(0);
    }
}

/* ---- Tile arithmetic ------------------------------------------------------------------ */

int64_t MAPSATEL_MapSize(int32_t level)
{
    if (level < 0 || level > kMaxLevel) {
        return 0;
    }
    return static_cast<int64_t>(GMAPSATEL_TILE_PIXELS) << level;
}

double MAPSATEL_Clip(double value, double minimum, double maximum)
{
    return std::min(std::max(value, minimum), maximum);
}

int32_t MAPSATEL_LevelOfScale(int32_t scaleLevel)
{
    if (scaleLevel < 0 || scaleLevel > 14) {
        return -1;
    }
    return kLevelOfScale[scaleLevel];
}

void MAPSATEL_LatLongToPixels(double latitude, double longitude, int32_t level, int64_t *pixelX, int64_t *pixelY)
{
    const int64_t size = MAPSATEL_MapSize(level);
    if (size == 0 || std::isnan(latitude) || std::isnan(longitude)) {
        if (pixelX != nullptr) {
            *pixelX = 0;
        }
        if (pixelY != nullptr) {
            *pixelY = 0;
        }
        return;
    }
    const double resolution = GMAPSATEL_WORLD_METRES / static_cast<double>(size);
    const double last = static_cast<double>(size - 1);

    latitude = std::max(latitude, -GMAPSATEL_MAX_LATITUDE);
    const double s =
        latitude > GMAPSATEL_MAX_LATITUDE ? std::sin(kMaxLatitudeRadians) : std::sin(latitude * kPi / 180.0);
    const double yMetres = static_cast<double>(
        static_cast<int64_t>(GMAPSATEL_ORIGIN_METRES - kHalfLnFactor * std::log((1.0 + s) / (1.0 - s))));
    const double py = MAPSATEL_Clip(yMetres / resolution + 0.5, 0.0, last);

    longitude = std::max(longitude, -180.0);
    const double xMetres = longitude > 180.0
                               ? GMAPSATEL_WORLD_METRES
                               : longitude * kPi / 180.0 * GMAPSATEL_EARTH_RADIUS + GMAPSATEL_ORIGIN_METRES;
    const double px = MAPSATEL_Clip(xMetres / resolution + 0.5, 0.0, last);

    if (pixelX != nullptr) {
        *pixelX = static_cast<int64_t>(px);
    }
    if (pixelY != nullptr) {
        *pixelY = static_cast<int64_t>(py);
    }
}

void MAPSATEL_PixelsToLatLong(int64_t pixelX, int64_t pixelY, int32_t level, double *latitude, double *longitude)
{
    const int64_t size = MAPSATEL_MapSize(level);
    const double resolution = size > 0 ? GMAPSATEL_WORLD_METRES / static_cast<double>(size) : 0.0;
    if (latitude != nullptr) {
        const double m = GMAPSATEL_ORIGIN_METRES - static_cast<double>(pixelY) * resolution;
        *latitude = (kHalfPi - 2.0 * std::atan(std::exp(-m / GMAPSATEL_EARTH_RADIUS))) * kDegreesPerRadian;
    }
    if (longitude != nullptr) {
        *longitude = (static_cast<double>(pixelX) * resolution - GMAPSATEL_ORIGIN_METRES) / GMAPSATEL_EARTH_RADIUS *
                     kDegreesPerRadian;
    }
}

void MAPSATEL_PixelsToTile(int64_t pixelX, int64_t pixelY, int64_t *tileX, int64_t *tileY)
{
    if (tileX != nullptr) {
        *tileX = pixelX / GMAPSATEL_TILE_PIXELS;
    }
    if (tileY != nullptr) {
        *tileY = pixelY / GMAPSATEL_TILE_PIXELS;
    }
}

void MAPSATEL_TileToPixels(int64_t tileX, int64_t tileY, int64_t *pixelX, int64_t *pixelY)
{
    if (pixelX != nullptr) {
        *pixelX = tileX * GMAPSATEL_TILE_PIXELS;
    }
    if (pixelY != nullptr) {
        *pixelY = tileY * GMAPSATEL_TILE_PIXELS;
    }
}

/* ---- Files and tiles ------------------------------------------------------------------ */

int32_t MAPSATEL_SetLevel(int32_t level)
{
    SatState &s = st();
    if (level == s.level && s.idx != nullptr && s.pic != nullptr) {
        return 1;
    }
    sat_CloseFiles();
    if (level < 0 || level > kMaxLevel) {
        return 0;
    }
    const std::vector<GCHAR> idxPath = sat_Path(level, "idx");
    const std::vector<GCHAR> picPath = sat_Path(level, "pic");
    static const GCHAR kRead[] = {'r', 'b', 0};
    s.idx = Gfopen(idxPath.data(), kRead);
    if (s.idx == nullptr) {
        return 0;
    }
    s.idxBytes = Gflength(s.idx);
    uint8_t header[GMAPSATEL_HEADER_BYTES];
    if (!sat_ReadAt(s.idx, s.idxBytes, 0, header, sizeof(header))) {
        sat_CloseFiles();
        return 0;
    }
    tagGSATIDXHEAD h;
    h.lFirstRow = sat_Le32(header + GMAPSATEL_HEAD_FIRST_ROW);
    h.lLastRow = sat_Le32(header + GMAPSATEL_HEAD_LAST_ROW);
    h.lFirstCol = sat_Le32(header + GMAPSATEL_HEAD_FIRST_COL);
    h.lLastCol = sat_Le32(header + GMAPSATEL_HEAD_LAST_COL);
    // A header whose range is inverted or negative locates nothing.
    if (h.lFirstRow < 0 || h.lFirstCol < 0 || h.lLastRow < h.lFirstRow || h.lLastCol < h.lFirstCol) {
        sat_CloseFiles();
        return 0;
    }
    s.pic = Gfopen(picPath.data(), kRead);
    if (s.pic == nullptr) {
        sat_CloseFiles();
        return 0;
    }
    s.picBytes = Gflength(s.pic);
    s.head = h;
    s.level = level;
    return 1;
}

int32_t MAPSATEL_GetLevel(void) { return st().level; }

int32_t MAPSATEL_GetIdxt(tagGSATIDX *record, int64_t tileX, int64_t tileY)
{
    if (record == nullptr) {
        return 0;
    }
    *record = {0, 0};
    const SatState &s = st();
    if (s.idx == nullptr || s.level < 0 || tileX < s.head.lFirstCol || tileX > s.head.lLastCol ||
        tileY < s.head.lFirstRow || tileY > s.head.lLastRow) {
        return 0;
    }
    uint8_t bytes[GMAPSATEL_RECORD_BYTES];
    if (!sat_ReadAt(s.idx, s.idxBytes, sat_RecordPos(tileX, tileY), bytes, sizeof(bytes))) {
        return 0;
    }
    const int32_t offset = sat_Le32(bytes + GMAPSATEL_REC_OFFSET);
    const int32_t length = sat_Le32(bytes + GMAPSATEL_REC_LENGTH);
    if (offset < 0 || length <= 0 || length > GMAPSATEL_MAX_PICTURE_BYTES ||
        static_cast<int64_t>(offset) + length > s.picBytes) {
        return 0;
    }
    *record = {offset, length};
    return 1;
}

int32_t MAPSATEL_ReadSatPicFile(int64_t tileX, int64_t tileY, tagGBITMAP **bitmap)
{
    if (bitmap == nullptr) {
        return 0;
    }
    *bitmap = nullptr;
    tagGSATIDX record;
    if (MAPSATEL_GetIdxt(&record, tileX, tileY) == 0) {
        return 0;
    }
    const SatState &s = st();
    auto *bytes = static_cast<uint8_t *>(Gmalloc(record.lLength));
    if (bytes == nullptr) {
        return 0;
    }
    tagGBITMAP *b = nullptr;
    if (sat_ReadAt(s.pic, s.picBytes, record.lOffset, bytes, record.lLength)) {
        const tagGPICATTR r = sat_Request();
        b = GGI_LoadBuffer(bytes, record.lLength, -1, &r);
    }
    Gfree(bytes);
    if (b == nullptr || b->nWidth <= 0 || b->nHeight <= 0) {
        sat_Unload(b);
        return 0;
    }
    *bitmap = b;
    return 1;
}

int32_t MAPSATEL_FindSatPicTex(int64_t tileX, int64_t tileY)
{
    const SatState &s = st();
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.tiles[i].lLevel == s.level && s.tiles[i].llX == tileX && s.tiles[i].llY == tileY) {
            return i;
        }
    }
    return -1;
}

tagGBITMAP *MAPSATEL_GetSatPicTex(int64_t tileX, int64_t tileY)
{
    SatState &s = st();
    if (s.level < 0) {
        return nullptr;
    }
    const int32_t hit = MAPSATEL_FindSatPicTex(tileX, tileY);
    if (hit >= 0) {
        const tagGSATTEX entry = s.tiles[hit];
        std::memmove(&s.tiles[1], &s.tiles[0], sizeof(tagGSATTEX) * static_cast<size_t>(hit));
        s.tiles[0] = entry;
        return entry.pstBitmap;
    }
    tagGBITMAP *b = nullptr;
    if (MAPSATEL_ReadSatPicFile(tileX, tileY, &b) == 0) {
        return nullptr;
    }
    if (s.count == GMAPSATEL_MAX_TILES) {
        sat_DropEntry(s.count - 1);
    }
    std::memmove(&s.tiles[1], &s.tiles[0], sizeof(tagGSATTEX) * static_cast<size_t>(s.count));
    s.tiles[0] = {s.level, tileX, tileY, b};
    ++s.count;
    return b;
}

const tagGSATTEX *MAPSATEL_GetCache(int32_t *count)
{
    if (count != nullptr) {
        *count = st().count;
    }
    return st().tiles;
}

/* ---- Drawing ------------------------------------------------------------------------ */

namespace {

// A map point (millionths of a degree) through the view's conversion.
void sat_ToScreen(double x, double y, double *sx, double *sy)
{
    const SatState &s = st();
    *sx = s.originX + (x - s.mapX) * s.dxX + (y - s.mapY) * s.dyX;
    *sy = s.originY + (x - s.mapX) * s.dxY + (y - s.mapY) * s.dyY;
}

bool sat_Convert(void *mapObj, int64_t x, int64_t y, double *sx, double *sy)
{
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
        return false;
    }
    auto mx = static_cast<int32_t>(x), my = static_cast<int32_t>(y);
    float fx = 0.0f, fy = 0.0f;
    if (MEK_GRA_ConvertCoord(mapObj, kMapToScreen, &mx, &my, &fx, &fy) != 0 || !std::isfinite(fx) ||
        !std::isfinite(fy)) {
        return false;
    }
    *sx = fx;
    *sy = fy;
    return true;
}

}  // namespace

int32_t MAPSATEL_SetView(void *mapObj, const tagGMAPOBJINFO *info, tagGBITMAP *target)
{
    SatState &s = st();
    s.hasView = false;
    s.target = nullptr;
    if (mapObj == nullptr || info == nullptr) {
        return 0;
    }
    // Three points a quarter of the visible box apart around its middle give
    // the conversion; a fourth checks that it is affine (no tilt).
    const tagGRECT &box = info->stMapRect;
    const int64_t midX = (static_cast<int64_t>(box.left) + box.right) / 2;
    const int64_t midY = (static_cast<int64_t>(box.top) + box.bottom) / 2;
    const int64_t qx = std::max<int64_t>(std::llabs(static_cast<int64_t>(box.right) - box.left) / 4, 1);
    const int64_t qy = std::max<int64_t>(std::llabs(static_cast<int64_t>(box.top) - box.bottom) / 4, 1);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    if (!sat_Convert(mapObj, midX, midY, &x0, &y0) || !sat_Convert(mapObj, midX + qx, midY, &x1, &y1) ||
        !sat_Convert(mapObj, midX, midY + qy, &x2, &y2) || !sat_Convert(mapObj, midX + qx, midY + qy, &x3, &y3)) {
        return 0;
    }
    s.mapX = static_cast<double>(midX);
    s.mapY = static_cast<double>(midY);
    s.originX = x0;
    s.originY = y0;
    s.dxX = (x1 - x0) / static_cast<double>(qx);
    s.dxY = (y1 - y0) / static_cast<double>(qx);
    s.dyX = (x2 - x0) / static_cast<double>(qy);
    s.dyY = (y2 - y0) / static_cast<double>(qy);
    double px = 0, py = 0;
    sat_ToScreen(static_cast<double>(midX + qx), static_cast<double>(midY + qy), &px, &py);
    const bool flat = std::fabs(px - x3) <= kAffineSlack && std::fabs(py - y3) <= kAffineSlack;
    // Tiles are drawn as screen rectangles: east must stay along rows and
    // north along columns (a turned view is left out).
    const bool upright = std::fabs(s.dxY) <= kTurnSlack * std::fabs(s.dxX) &&
                         std::fabs(s.dyX) <= kTurnSlack * std::fabs(s.dyY) && s.dxX > 0 && s.dyY < 0;
    if (!flat || !upright) {
        return 0;
    }
    s.hasView = true;
    s.target = target;
    return 1;
}

int32_t MAPSATEL_DrawRangeSatPic(double west, double east, double latitude1, double latitude2, int32_t level)
{
    if (MAPSATEL_SetLevel(level) == 0) {
        return -1;
    }
    SatState &s = st();
    int64_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    MAPSATEL_LatLongToPixels(latitude1, west, level, &px1, &py1);
    MAPSATEL_LatLongToPixels(latitude2, east, level, &px2, &py2);
    int64_t tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
    MAPSATEL_PixelsToTile(px1, py1, &tx1, &ty1);
    MAPSATEL_PixelsToTile(px2, py2, &tx2, &ty2);
    if (ty1 > ty2 || tx1 > tx2) {
        return 0;
    }
    // Only tiles the index covers and holds records of can be drawn; a box
    // of more tiles than a frame ever shows is refused.
    const int64_t columns = static_cast<int64_t>(s.head.lLastCol) - s.head.lFirstCol + 1;
    const int64_t rowsHeld = (s.idxBytes - GMAPSATEL_HEADER_BYTES) / GMAPSATEL_RECORD_BYTES / columns;
    tx1 = std::max<int64_t>(tx1, s.head.lFirstCol);
    tx2 = std::min<int64_t>(tx2, s.head.lLastCol);
    ty1 = std::max<int64_t>(ty1, s.head.lFirstRow);
    ty2 = std::min<int64_t>({ty2, s.head.lLastRow, s.head.lFirstRow + rowsHeld - 1});
    if (ty1 > ty2 || tx1 > tx2 || (tx2 - tx1 + 1) * (ty2 - ty1 + 1) > kMaxTilesPerDraw) {
        return 0;
    }
    tagGGIATTR attr{};
    attr.eDrawMode = GGI_DRAW_SCALED;
    attr.pstTarget = s.target;
    for (int64_t y = ty1; y <= ty2; ++y) {
        for (int64_t x = tx1; x <= tx2; ++x) {
            tagGBITMAP *b = MAPSATEL_GetSatPicTex(x, y);
            if (b == nullptr) {
                continue;
            }
            double north = 0, south = 0, westLon = 0, eastLon = 0;
            MAPSATEL_PixelsToLatLong(x * GMAPSATEL_TILE_PIXELS, y * GMAPSATEL_TILE_PIXELS, level, &north, &westLon);
            MAPSATEL_PixelsToLatLong((x + 1) * GMAPSATEL_TILE_PIXELS, (y + 1) * GMAPSATEL_TILE_PIXELS, level, &south,
                                     &eastLon);
            if (!s.hasView) {
                continue;
            }
            // The tile's corners through the view's conversion. Inside one
            // tile the Mercator rows and the view's latitude scale differ by
            // far less than a pixel (under 1e-4 of the tile's height at
            // levels 14-18), so one rectangle per tile holds.
            double left = 0, top = 0, right = 0, bottom = 0;
            sat_ToScreen(westLon * kMillionths, north * kMillionths, &left, &top);
            sat_ToScreen(eastLon * kMillionths, south * kMillionths, &right, &bottom);
            if (!(std::fabs(left) < kFarScreen && std::fabs(right) < kFarScreen && std::fabs(top) < kFarScreen &&
                  std::fabs(bottom) < kFarScreen)) {
                continue;
            }
            const tagGFRECT rect = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                    static_cast<float>(bottom)};
            GGI_DrawBitmap(&attr, b, &rect, nullptr, 1);
        }
    }
    return 0;
}

int32_t MAPSATEL_DrawSatelliteFor(void *mapObj, const tagGMAPOBJINFO *info, int32_t scaleLevel, tagGBITMAP *target)
{
    const int32_t level = MAPSATEL_LevelOfScale(scaleLevel);
    if (info == nullptr || level < 0) {
        return 0;
    }
    SatState &s = st();
    MAPSATEL_SetView(mapObj, info, target);
    // The box's north edge is its first latitude whichever way the scene
    // orders the rectangle's rows.
    const tagGRECT &box = info->stMapRect;
    const double north = std::max(box.top, box.bottom) / kMillionths;
    const double south = std::min(box.top, box.bottom) / kMillionths;
    const int32_t result = MAPSATEL_DrawRangeSatPic(std::min(box.left, box.right) / kMillionths,
                                                    std::max(box.left, box.right) / kMillionths, north, south, level);
    s.hasView = false;
    s.target = nullptr;
    return result;
}

int32_t MAPSATEL_DrawSatellite(void)
{
    if (g_pstViewData == nullptr) {
        return 0;
    }
    void *obj = g_pstViewData->apMapObj[GMAPVIEW_TYPE_MAIN];
    tagGMAPOBJINFO info;
    std::memset(&info, 0, sizeof(info));
    if (obj == nullptr || MEK_GRA_GetMapObjInfo(obj, &info) != 0) {
        return 0;
    }
    return MAPSATEL_DrawSatelliteFor(obj, &info, g_pstViewData->lScaleLevel, g_pstViewData->pstFrameBuffer);
}
