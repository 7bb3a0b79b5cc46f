/*
 * Web tile maths (see gwebtile.h).
 *
 * Caller: the online traffic-event client. Calls the C maths library only.
 *
 * The y formula keeps the engine's constants: the half circumference enters
 * as the whole number 20,037,508 and the stretched latitude
 * ln((1 + s) / (1 - s)) x R / 2 is truncated to whole metres before the
 * division by the resolution, so pixels agree with the traffic service's.
 */
#include "Engine/frame/base/gwebtile.h"

#include "Engine/frame/base/gmem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Converts coordinates in degrees to pixels, tiles and quadkeys of the web map, and back again.
// GetgetTileid runs the whole forward chain: GetPMover spreads sample points over a view,
// LatLongToPixels and PixelsToTile turn each into a tile, TileToQuadKey writes its key, and the
// sorted unique keys are appended to the caller's text. PixelsToLatLong, PixelsToPixels and
// QuadKeyToTile serve the way back. The functions share no changing state; results go through out
// pointers, and the temporary arrays come from Gmalloc and are released before GetgetTileid
// returns.
const double EarthCircumferenceInMeters = 40075016.68557849;

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kHalfPi = 1.5707963267948966;
/* Half the earth's radius, and the half circumference in whole metres, as
 * the y formula takes them. */
constexpr double kHalfRadius = 3189068.5;
constexpr double kHalfCircumferenceWhole = 20037508.0;
constexpr double kMillionths = 1000000.0;
constexpr int32_t kQuadKeyBits = 31;

// The upper limit keeps pixels in 32 bits: at level 23 the world is 256 x 2^23 = 2^31 pixels wide,
// so the last pixel is 2^31 - 1.
bool LevelOk(int32_t level)
{
    return level >= 0 && level <= WEB_MAX_LEVEL;
}

/* Pixels across the world at level. */
double MapSize(int32_t level)
{
    return std::ldexp(static_cast<double>(WEB_TILE_SIZE), level);
}

/* Metres per pixel at level. */
double Resolution(int32_t level)
{
    // At level 0 this is 40,075,016.69 / 256, about 156,543 metres per pixel; each further level
    // halves it.
    return EarthCircumferenceInMeters / MapSize(level);
}

// Limits v to the pixels 0 to mapSize - 1 before the cast, because converting a double outside the
// int32_t range is undefined. A NaN would pass both tests, so the caller has to reject it first.
int32_t ClampPixel(double v, double mapSize)
{
    if (v < 0)
        v = 0;
    if (v > mapSize - 1)
        v = mapSize - 1;
    return static_cast<int32_t>(v);
}

// Saturating conversion: coordinates far outside the world, as PixelsToLatLong computes for a
// large pixel at a low level, end at the int32_t limits instead of in an undefined cast.
int32_t TruncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Shifting a 32-bit value by 32 or more is undefined, so from 31 on the result is written out as
// what remains of the value, its sign.
int32_t ShiftRight(int32_t v, int32_t n)
{
    return n >= 31 ? (v < 0 ? -1 : 0) : v >> n;
}

// Shifts as unsigned, so that bits leaving the top are dropped without signed overflow.
int32_t ShiftLeft(int32_t v, int32_t n)
{
    return n >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v) << n);
}

// A fixed-size record lets GetgetTileid keep its keys in one flat array that std::sort and
// std::unique can move by plain assignment.
struct QuadKey {
    char text[WEB_MAX_QUADKEY + 1];
};

// Keys of one call have the same length, so byte order is also their order as base-4 numbers.
bool KeyLess(const QuadKey &a, const QuadKey &b)
{
    return std::strcmp(a.text, b.text) < 0;
}

bool KeyEqual(const QuadKey &a, const QuadKey &b)
{
    return std::strcmp(a.text, b.text) == 0;
}

}  // namespace

// Both axes are computed in metres from the north-west corner and divided by the resolution.
// Latitude 0, longitude 0 at level 0 gives x = 20,037,508.34 / 156,543.03 + 0.5 = 128.5, cut to
// pixel 128, and y likewise 128.
int32_t LatLongToPixels(tagGWEBPIXEL *out, double latitude, double longitude, int32_t level)
{
    // NaN is refused here because it would slip through the range tests below, which are false for
    // it.
    if (out == nullptr || !LevelOk(level) || std::isnan(latitude) || std::isnan(longitude))
        return GD_ERR_FAILED;
    // The limit also keeps the sine away from 1 and -1, where the logarithm below has no finite
    // value.
    if (latitude < -WEB_LATITUDE_LIMIT)
        latitude = -WEB_LATITUDE_LIMIT;
    if (latitude >= WEB_LATITUDE_LIMIT)
        latitude = WEB_LATITUDE_LIMIT;
    if (longitude < -WEB_LONGITUDE_LIMIT)
        longitude = -WEB_LONGITUDE_LIMIT;
    const double xMetres = longitude >= WEB_LONGITUDE_LIMIT
                               ? EarthCircumferenceInMeters
                               : longitude * kDegreesToRadians * WEB_EARTH_RADIUS + WEB_HALF_CIRCUMFERENCE;
    const double s = std::sin(latitude * kDegreesToRadians);
    const double stretched = std::trunc(std::log((1 + s) / (1 - s)) * kHalfRadius);
    const double yMetres = kHalfCircumferenceWhole - stretched;
    const double r = Resolution(level);
    const double size = MapSize(level);
    // Adding half before the cut rounds to the nearest pixel. The east edge would come out as the
    // map size itself, and the clamp moves it to the last pixel.
    out->x = ClampPixel(xMetres / r + 0.5, size);
    out->y = ClampPixel(yMetres / r + 0.5, size);
    out->z = 0;
    return GD_OK;
}

int32_t PixelsToLatLong(tagGWEBPIXEL *out, int32_t x, int32_t y, int32_t level)
{
    if (out == nullptr || !LevelOk(level))
        return GD_ERR_FAILED;
    const double r = Resolution(level);
    const double longitude = (x * r - WEB_HALF_CIRCUMFERENCE) / WEB_EARTH_RADIUS * kRadiansToDegrees * kMillionths;
    // Inverse Mercator. Pixel rows grow southward, so a row above the middle gives a negative
    // exponent, an arc tangent below a quarter of pi and thus a positive, northern latitude.
    const double latitude =
        (kHalfPi - 2 * std::atan(std::exp((y * r - WEB_HALF_CIRCUMFERENCE) / WEB_EARTH_RADIUS))) * kRadiansToDegrees *
        kMillionths;
    out->x = TruncToInt32(longitude + 0.5);
    out->y = TruncToInt32(latitude + 0.5);
    out->z = 0;
    return GD_OK;
}

int32_t PixelsToTile(tagGWEBPIXEL *out, int32_t x, int32_t y)
{
    if (out == nullptr)
        return GD_ERR_FAILED;
    out->x = x / WEB_TILE_SIZE;
    out->y = y / WEB_TILE_SIZE;
    out->z = 0;
    return GD_OK;
}

int32_t PixelsToPixels(tagGWEBPIXEL *out, int32_t x, int32_t y, int32_t toLevel, int32_t fromLevel)
{
    if (out == nullptr)
        return GD_ERR_FAILED;
    // Taken in 64 bits, as the levels are not checked and their difference could overflow 32. It
    // is then capped at 32, where the shift helpers already give their final value. From level 20
    // to 18 the difference is 2, and x = 1000 becomes 250.
    const int64_t d = int64_t{fromLevel} - toLevel;
    const int32_t n = static_cast<int32_t>(d < 0 ? (-d > 32 ? 32 : -d) : (d > 32 ? 32 : d));
    out->x = d > 0 ? ShiftRight(x, n) : ShiftLeft(x, n);
    out->y = d > 0 ? ShiftRight(y, n) : ShiftLeft(y, n);
    out->z = 0;
    return GD_OK;
}

int32_t TileToQuadKey(char *text, int32_t capacity, int32_t tileX, int32_t tileY, int32_t level)
{
    if (text == nullptr || capacity <= 0 || level < 0 || level > kQuadKeyBits)
        return 0;
    // Without a terminator inside capacity this equals capacity, so the room test below fails and
    // nothing is written.
    const size_t used = strnlen(text, static_cast<size_t>(capacity));
    if (used + static_cast<size_t>(level) + 1 > static_cast<size_t>(capacity))
        return 0;
    char *p = text + used;
    for (int32_t i = level - 1; i >= 0; --i) {
        // The highest bit comes first; the x bit counts 1 and the y bit 2. Tile x = 5 (101), y = 3
        // (011) at level 3 gives the digits 1, 2, 3, so the text "123".
        const int32_t digit = ((tileX >> i) & 1) + 2 * ((tileY >> i) & 1);
        *p++ = static_cast<char>('0' + digit);
    }
    *p = '\0';
    return 1;
}

int32_t QuadKeyToTile(tagGWEBPIXEL *out, const char *key)
{
    if (out == nullptr || key == nullptr)
        return GD_ERR_FAILED;
    uint32_t x = 0;
    uint32_t y = 0;
    const size_t length = std::strlen(key);
    for (size_t i = 0; i < length; ++i) {
        // The last character stands for bit 0, so "123" gives x = 5 and y = 3. A character that is
        // no digit 0 to 3 sets no bit but still takes up its position.
        const size_t position = length - 1 - i;
        if (position > static_cast<size_t>(kQuadKeyBits))
            continue;
        const uint32_t bit = uint32_t{1} << position;
        switch (key[i]) {
        case '0':
            x &= ~bit;
            y &= ~bit;
            break;
        case '1':
            x |= bit;
            break;
        case '2':
            y |= bit;
            break;
        case '3':
            x |= bit;
            y |= bit;
            break;
        default:
            break;
        }
    }
    out->x = static_cast<int32_t>(x);
    out->y = static_cast<int32_t>(y);
    out->z = 0;
    return GD_OK;
}

tagGWEBPOINT *GetPMover(double x1, double y1, double x2, double y2, int32_t height, int32_t width, int32_t unused,
                        int32_t *count)
{
    (void)unused;
    if (count != nullptr)
        *count = 0;
    const tagGWEBPOINT centre{(x1 + x2) / 2, (y1 + y2) / 2};
    /* Map distance of one tile across and down the view. */
    const double ex = width > 0 ? std::fabs(x1 - x2) / width * WEB_TILE_SIZE : 0;
    const double ey = height > 0 ? std::fabs(y1 - y2) / height * WEB_TILE_SIZE : 0;
    // Written as a negated test so that NaN steps also take this branch rather than reach the
    // divisions below.
    if (!(ex > 0) || !(ey > 0)) {
        auto *points = static_cast<tagGWEBPOINT *>(Gmalloc(3 * sizeof(tagGWEBPOINT)));
        if (points == nullptr)
            return nullptr;
        points[0] = tagGWEBPOINT{x1, y1};
        points[1] = centre;
        points[2] = tagGWEBPOINT{x2, y2};
        if (count != nullptr)
            *count = 3;
        return points;
    }
    const double nxSteps = std::fabs((x2 - x1) / ex);
    const double nySteps = std::fabs((y2 - y1) / ey);
    // Tested as doubles before the casts, since a huge or NaN step count cannot be converted to an
    // integer.
    if (!(nxSteps < WEB_MAX_SAMPLE_POINTS) || !(nySteps < WEB_MAX_SAMPLE_POINTS))
        return nullptr;
    const int64_t nx = static_cast<int64_t>(nxSteps);
    const int64_t ny = static_cast<int64_t>(nySteps);
    // Two extra columns and rows make the grid reach past the far edges. A 640 x 480 view has 2.5
    // and 1.875 steps, cut to 2 and 1, so (2 + 2) x (1 + 2) + 1 = 13 points.
    const int64_t total = (nx + 2) * (ny + 2) + 1;
    if (total > WEB_MAX_SAMPLE_POINTS)
        return nullptr;
    auto *points = static_cast<tagGWEBPOINT *>(Gmalloc(static_cast<size_t>(total) * sizeof(tagGWEBPOINT)));
    if (points == nullptr)
        return nullptr;
    int64_t n = 0;
    // x grows and y falls from the first corner, so the grid covers the view only when (x1, y1) is
    // its north-west corner.
    for (int64_t i = 0; i <= nx + 1; ++i)
        for (int64_t j = 0; j <= ny + 1; ++j)
            points[n++] = tagGWEBPOINT{x1 + static_cast<double>(i) * ex, y1 - static_cast<double>(j) * ey};
    points[n++] = centre;
    if (count != nullptr)
        *count = static_cast<int32_t>(n);
    return points;
}

int32_t GetgetTileid(char *text, int32_t capacity, double x1, double y1, double x2, double y2, int32_t height,
                     int32_t width, int32_t level)
{
    if (text == nullptr || capacity <= 0 || !LevelOk(level))
        return 0;
    int32_t count = 0;
    tagGWEBPOINT *points = GetPMover(x1, y1, x2, y2, height, width, 0, &count);
    if (points == nullptr)
        return 0;
    auto *keys = static_cast<QuadKey *>(Gmalloc(static_cast<size_t>(count) * sizeof(QuadKey)));
    if (keys == nullptr) {
        Gfree(points);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        tagGWEBPIXEL pixel{};
        tagGWEBPIXEL tile{};
        // A sample point holds longitude in x and latitude in y, the reverse of the parameter
        // order here.
        LatLongToPixels(&pixel, points[i].y / kMillionths, points[i].x / kMillionths, level);
        PixelsToTile(&tile, pixel.x, pixel.y);
        // TileToQuadKey appends, so the fresh record must start as an empty string.
        keys[i].text[0] = '\0';
        TileToQuadKey(keys[i].text, sizeof keys[i].text, tile.x, tile.y, level);
    }
    Gfree(points);
    /* Duplicates removed and the rest sorted: a sorted unique set. */
    std::sort(keys, keys + count, KeyLess);
    const int32_t unique = static_cast<int32_t>(std::unique(keys, keys + count, KeyEqual) - keys);

    size_t used = strnlen(text, static_cast<size_t>(capacity));
    int32_t result = 1;
    if (used >= static_cast<size_t>(capacity))
        result = WEB_ERR_TRUNCATED; /* no terminator within capacity: nothing can be appended */
    for (int32_t i = 0; i < unique && result == 1; ++i) {
        const size_t separator = i > 0 ? 1 : 0;
        const size_t length = std::strlen(keys[i].text);
        // Separator, key and terminator must fit together, so a key is never cut and no comma is
        // left dangling at the end.
        if (used + separator + length + 1 > static_cast<size_t>(capacity)) {
            result = WEB_ERR_TRUNCATED;
            break;
        }
        if (separator != 0)
            text[used++] = ',';
        // The terminator is copied too, so text is a complete string after each key, also when the
        // next one does not fit.
        std::memcpy(text + used, keys[i].text, length + 1);
        used += length;
    }
    Gfree(keys);
    return result;
}

int32_t GetPixCenter(tagGWEBPOINT *out, double x1, double y1, double x2, double y2)
{
    if (out == nullptr)
        return GD_ERR_FAILED;
    out->x = (x1 + x2) / 2;
    out->y = (y1 + y2) / 2;
    return GD_OK;
}
