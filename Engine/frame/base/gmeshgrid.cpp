/*
 * World mesh grid and position code (see gmeshgrid.h).
 *
 * Callers: the kernel public layer's pub_* forwards (map scene, online map
 * data, middle layer). Calls nothing but the C library.
 *
 * Arithmetic. Mesh sizes are doubles (the base cell's height, 1/12 degree, is
 * not a whole number of millionths); ids, rows and columns are integers that
 * are computed in 64 bits wherever an input could push them past 32 bits, so
 * that odd inputs give odd answers but never overflow.
 */
#include "Engine/frame/base/gmeshgrid.h"

#include <cmath>

namespace {

/* Base cells per mesh side, by layer. Layer 0 has no grid. */
constexpr int32_t kLayerFactor[GEO_LAYER_COUNT] = {0, 144, 18, 2, 1};

constexpr int64_t kFullCircle = 360000000;  /* millionths of a degree */
constexpr int64_t kHalfCircle = 180000000;
constexpr double kNorthEdge = 90000000.0;   /* rows count from latitude +90 */
/* Mesh-relative units: 4f millionths of a degree in x, 3f in y. */
constexpr int32_t kRelativeUnitX = 4;
constexpr int32_t kRelativeUnitY = 3;

constexpr int32_t kSpBase = 24;
constexpr int32_t kSpDigits = 6;           /* per coordinate */
constexpr int32_t kSpSeparatorValue = 24;  /* "O": a separator, not a digit */

/* Layer factor, or 0 for a layer without grid. */
int32_t Factor(int32_t layer)
{
    return layer >= 1 && layer < GEO_LAYER_COUNT ? kLayerFactor[layer] : 0;
}

int32_t Columns(int32_t f)
{
    return GEO_BASE_COLUMNS / f;
}

int32_t Rows(int32_t f)
{
    return GEO_BASE_ROWS / f;
}

int32_t ClampToInt32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

/* A world value passed through single precision and rounded half up. */
int32_t ThroughFloat(int64_t v)
{
    const float f = static_cast<float>(v);
    return ClampToInt32(static_cast<int64_t>(std::floor(static_cast<double>(f) + 0.5)));
}

}  // namespace

int32_t Geo_GetWorldMeshIDByCoord(int32_t lon, int32_t lat, int32_t layer)
{
    const int32_t f = Factor(layer);
    if (f == 0)
        return 0;
    const double width = GEO_BASE_CELL_WIDTH * f;
    const double height = GEO_BASE_CELL_HEIGHT * f;
    const int64_t east = lon < 0 ? lon + kFullCircle : lon;
    const int64_t column = static_cast<int64_t>(static_cast<double>(east) / width + 1);
    const int64_t row = static_cast<int64_t>((kNorthEdge - lat) / height);
    return ClampToInt32(column + Columns(f) * row);
}

int32_t Geo_GetWorldMeshBnd(int32_t layer, int32_t id, int32_t *west, int32_t *north, int32_t *east, int32_t *south)
{
    const int32_t f = Factor(layer);
    if (f == 0 || id < 1 || id > Rows(f) * Columns(f))
        return 0;
    const double width = GEO_BASE_CELL_WIDTH * f;
    const double height = GEO_BASE_CELL_HEIGHT * f;
    const int32_t column = (id - 1) % Columns(f);
    const int32_t row = (id - 1) / Columns(f);
    int64_t w = static_cast<int64_t>(width * column);
    int64_t e = static_cast<int64_t>(width + static_cast<double>(w));
    /* Meshes east of 180 degrees are reported with negative longitudes; the
     * 180-degree meridian itself stays +180. */
    if (w > kHalfCircle)
        w -= kFullCircle;
    if (e > kHalfCircle)
        e -= kFullCircle;
    const int64_t n = static_cast<int64_t>(kNorthEdge - height * row);
    const int64_t s = static_cast<int64_t>(static_cast<double>(n) - height);
    if (west != nullptr)
        *west = static_cast<int32_t>(w);
    if (east != nullptr)
        *east = static_cast<int32_t>(e);
    if (north != nullptr)
        *north = static_cast<int32_t>(n);
    if (south != nullptr)
        *south = static_cast<int32_t>(s);
    return 1;
}

int32_t Geo_GetWorldLayerMeshID(int32_t layer, int32_t baseId)
{
    const int32_t f = Factor(layer);
    if (f == 0 || baseId < 1)
        return 0;
    const int32_t row = ((baseId - 1) / GEO_BASE_COLUMNS) / f;
    const int32_t column = ((baseId - 1) % GEO_BASE_COLUMNS) / f;
    return column + Columns(f) * row + 1;
}

int32_t Geo_GetWorldGridSize(int32_t layer, int32_t *rows, int32_t *columns)
{
    const int32_t f = Factor(layer);
    if (f == 0)
        return 0;
    if (rows != nullptr)
        *rows = Rows(f);
    if (columns != nullptr)
        *columns = Columns(f);
    return Rows(f) * Columns(f);
}

int32_t Geo_GetMeshSize(int32_t layer, double *width, double *height)
{
    const int32_t f = Factor(layer);
    if (f == 0)
        return 0;
    if (width != nullptr)
        *width = f * GEO_BASE_CELL_WIDTH;
    if (height != nullptr)
        *height = f * GEO_BASE_CELL_HEIGHT;
    return 1;
}

int32_t Geo_GetLayerMeshNum(int32_t layer, int32_t *a, int32_t *b)
{
    const int32_t f = Factor(layer);
    if (f == 0)
        return 0;
    if (a != nullptr)
        *a = f;
    if (b != nullptr)
        *b = f;
    return f * f;
}

int32_t Geo_XYToWor(int32_t west, int32_t north, int32_t *x, int32_t *y, int32_t rx, int32_t ry, int32_t layer)
{
    const int32_t f = Factor(layer);
    if (f == 0)
        return 0;
    if (x != nullptr)
        *x = ClampToInt32(west + static_cast<int64_t>(rx) * kRelativeUnitX * f);
    if (y != nullptr)
        *y = ClampToInt32(north - static_cast<int64_t>(ry) * kRelativeUnitY * f);
    return 1;
}

int32_t Geo_RePntToLonLat(int32_t west, int32_t north, int32_t count, const tagGGEOPOINT *points, uint16_t *outCount,
                          tagGGEOPOINT *outPoints, int32_t capacity, int32_t layer)
{
    const int32_t f = Factor(layer);
    if (f == 0 || count < 0 || count > UINT16_MAX || (count > 0 && points == nullptr) ||
        (capacity > 0 && outPoints == nullptr))
        return GD_ERR_FAILED;
    uint16_t rx = 0;
    uint16_t ry = 0;
    int32_t written = 0;
    int32_t result = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (written >= capacity) {
            result = GEO_ERR_TRUNCATED;
            break;
        }
        /* The first record is absolute, the others 16-bit increments. */
        const uint16_t dx = static_cast<uint16_t>(points[i].x);
        const uint16_t dy = static_cast<uint16_t>(points[i].y);
        rx = static_cast<uint16_t>(i == 0 ? dx : rx + dx);
        ry = static_cast<uint16_t>(i == 0 ? dy : ry + dy);
        tagGGEOPOINT &out = outPoints[written++];
        out.x = ThroughFloat(west + static_cast<int64_t>(rx) * kRelativeUnitX * f);
        out.y = ThroughFloat(north - static_cast<int64_t>(ry) * kRelativeUnitY * f);
        out.z = 0;
    }
    if (outCount != nullptr)
        *outCount = static_cast<uint16_t>(written);
    return result;
}

int32_t Geo_GetAreaGrid(tagGAREAGRID *grid, int32_t layer, int32_t west, int32_t north, int32_t east, int32_t south)
{
    const int32_t f = Factor(layer);
    if (f == 0 || grid == nullptr)
        return 0;
    const int64_t h = Geo_GetWorldMeshIDByCoord(west, north, layer);
    /* The mesh just inside the south-east corner. */
    const int64_t eastInside = east > 0 ? static_cast<int64_t>(east) - 1 : static_cast<int64_t>(east) + kFullCircle - 1;
    const int64_t l = Geo_GetWorldMeshIDByCoord(ClampToInt32(eastInside), ClampToInt32(int64_t{south} + 1), layer);
    const int64_t w = Columns(f);
    const int64_t firstRow = (h - 1) / w;
    const int64_t firstColumn = (h - 1) % w + 1;
    grid->nFirstRow = ClampToInt32(firstRow);
    grid->nFirstColumn = ClampToInt32(firstColumn);
    grid->nRows = ClampToInt32((l - 1) / w - firstRow + 1);
    /* Modulo the grid width, so that an area across longitude 0 wraps. */
    grid->nColumns = ClampToInt32((w + (l - 1) % w - (firstColumn - 1)) % w + 1);
    return 4;
}

int32_t Geo_GetWorldMeshIDArray(int32_t layer, int32_t west, int32_t north, int32_t east, int32_t south, int32_t *ids,
                                int32_t capacity)
{
    tagGAREAGRID grid;
    if (Geo_GetAreaGrid(&grid, layer, west, north, east, south) == 0)
        return 0;
    if (grid.nRows <= 0 || grid.nColumns <= 0)
        return 0;
    if (ids == nullptr)
        capacity = 0;
    const int64_t w = Columns(Factor(layer));
    int32_t written = 0;
    for (int32_t r = 0; r < grid.nRows; ++r) {
        const int64_t row = int64_t{grid.nFirstRow} + r;
        for (int32_t c = 0; c < grid.nColumns; ++c) {
            if (written >= capacity)
                return GEO_ERR_TRUNCATED;
            const int64_t column = ((grid.nFirstColumn - 1 + int64_t{c}) % w + w) % w;
            ids[written++] = ClampToInt32(column + w * row + 1);
        }
    }
    return written;
}

int32_t Geo_GetAreaMeshID(int32_t id, int32_t layer, int32_t firstRow, int32_t firstColumn, int32_t rows,
                          int32_t columns)
{
    const int32_t f = Factor(layer);
    if (f == 0 || columns <= 0 || id < 1)
        return 0;
    const int64_t w = Columns(f);
    const int64_t row = (id - 1) / w;
    if (row < firstRow || row >= int64_t{firstRow} + rows)
        return 0;
    const int64_t offset = (((id - 1) % w) + w - firstColumn + 1) % w;
    if (offset < 0 || offset >= columns)
        return 0;
    return ClampToInt32(offset + (row - firstRow) * columns + 1);
}

/* ---- Position code ------------------------------------------------------- */

int32_t Global_WorldToSPCode(int32_t lon, int32_t lat, GCHAR *out, int32_t capacity)
{
    if (lon < 0 || lon > kHalfCircle || lat < 0 || lat >= 90000000 || out == nullptr ||
        capacity < GEO_SPCODE_LENGTH)
        return 0;
    GCHAR digits[2 * kSpDigits];
    const int32_t values[2] = {lon, lat};
    for (int32_t k = 0; k < 2; ++k) {
        int32_t v = values[k];
        for (int32_t i = kSpDigits - 1; i >= 0; --i) {
            digits[k * kSpDigits + i] = Global_SP_NUM2CHAR(v % kSpBase, kSpBase);
            v /= kSpBase;
        }
    }
    /* DDDD-DDDD-DDDD: dashes after the 4th and the 8th digit. */
    int32_t n = 0;
    for (int32_t i = 0; i < 2 * kSpDigits; ++i) {
        if (i == 4 || i == 8)
            out[n++] = '-';
        out[n++] = digits[i];
    }
    if (capacity > GEO_SPCODE_LENGTH)
        out[GEO_SPCODE_LENGTH] = 0;
    return GEO_SPCODE_LENGTH;
}

int32_t Global_SPCodeToWorld(int32_t *lon, int32_t *lat, const GCHAR *code)
{
    if (lon == nullptr || lat == nullptr || code == nullptr)
        return GD_ERR_FAILED;
    for (int32_t i = 0; i < GEO_SPCODE_LENGTH; ++i)
        if (code[i] == 0)
            return GD_ERR_FAILED;
    if (code[GEO_SPCODE_LENGTH] != 0)
        return GD_ERR_FAILED;

    /* Units 1-7 are the longitude, 8-14 the latitude. */
    int64_t values[2] = {0, 0};
    int32_t separatorsFirst = 0;
    int32_t separators = 0;
    for (int32_t i = 0; i < GEO_SPCODE_LENGTH; ++i) {
        const int32_t v = Global_SP_CHAR2NUM(code[i], -1);
        if (v < 0 || v == kSpSeparatorValue) {
            ++separators;
            if (i < GEO_SPCODE_LENGTH / 2)
                ++separatorsFirst;
            continue;
        }
        int64_t &acc = values[i < GEO_SPCODE_LENGTH / 2 ? 0 : 1];
        acc = acc * kSpBase + v;
    }
    if (separatorsFirst > 1 || separators > 2)
        return GD_ERR_FAILED;
    /* Seven letters of value 35 exceed 32 bits; the range is the caller's
     * check, the value wraps like the 32-bit accumulator it models. */
    *lon = static_cast<int32_t>(static_cast<uint32_t>(values[0]));
    *lat = static_cast<int32_t>(static_cast<uint32_t>(values[1]));
    return GD_OK;
}

GCHAR Global_SP_NUM2CHAR(int32_t value, int32_t base)
{
    if (value < 0 || value >= base || value > 0xFFFF - 'A')
        return 0;
    return static_cast<GCHAR>(value < 10 ? '0' + value : 'A' + value - 10);
}

int32_t Global_SP_CHAR2NUM(GCHAR ch, int32_t fallback)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    return fallback;
}
