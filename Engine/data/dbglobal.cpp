/*
 * Loads the mesh grid of each map level and the list of regions, and converts between coordinates,
 * world mesh ids and region mesh ids. World ids count from 1, eastwards along each row and then
 * southwards from the north edge; region ids number the meshes of the region's cover rectangle in
 * the same way. Each call works on the installed or the online instance, chosen by a per-thread
 * set that DescScope switches for its lifetime. GLOBAL_Init has to run under the wanted set before
 * the lookups, and loads this data before the configuration and administrative codes, which come
 * after it. Until then lookups report an error, null, -1 or 0.
 */
#include "Engine/data/dbglobal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

using navi::dbl::ByteView;

namespace {

// Coordinates are in millionths of a degree, so this is one turn of longitude and kNorth is
// latitude 90.
constexpr int64_t kFullCircle = 360000000;
constexpr double kNorth = 90000000.0;

// codeIndex maps a region code to its region index plus one, so that 0 can mean "no such region".
// codes is the reverse table, in region order.
struct GlobalInfo {
    uint32_t words[9] = {};
    std::vector<tagDBLEVELINFO> levels;
    std::vector<tagDBREGIONINFO> regions;
    uint32_t indexSize = DB_REGION_CODE_LIMIT;
    uint32_t codeIndex[DB_REGION_CODE_LIMIT] = {};
    std::vector<uint32_t> codes;
    GCHAR root[GMAX_PATH] = {};
};

using navi::dbl::DescSet;

// The installed data's and the online data's global.dat.
std::unique_ptr<GlobalInfo> g_pstDBGlobalInfo;
std::unique_ptr<GlobalInfo> g_pstnetdbGlobalInfo;

// Kept per thread, so a scope on one thread does not change what another thread reads. A new
// thread starts on the installed data.
thread_local DescSet t_descSet = DescSet::kInstalled;

std::unique_ptr<GlobalInfo> &state()
{
    return t_descSet == DescSet::kOnline ? g_pstnetdbGlobalInfo : g_pstDBGlobalInfo;
}

// Levels count from 1, so level l is stored at l - 1. The conversions below rely on this null for
// an unknown level or unloaded data.
const tagDBLEVELINFO *level(int32_t l)
{
    const GlobalInfo *g = state().get();
    if (!g || l < 1 || l > static_cast<int32_t>(g->levels.size())) {
        return nullptr;
    }
    return &g->levels[static_cast<size_t>(l - 1)];
}

// Adds one turn to a negative longitude: -1 becomes 359999999. Values of zero or more pass
// unchanged.
int32_t wrapX(int64_t x) { return static_cast<int32_t>(x < 0 ? x + kFullCircle : x); }

}  // namespace

namespace navi::dbl {

DescSet currentDescSet() { return t_descSet; }

const DescOptions &descOptions(DescSet set)
{
    static constexpr DescOptions kInstalled{true, true, true, true, 12, DB_OFFSET_BIAS, true};
    // The online data: no region status, no fallback of region codes, only
    // the level byte of a converted world key, type 34's directory kept, an
    // 11-word administrative-code header with plain section offsets, and the
    // file status of the city's byte alone.
    static constexpr DescOptions kOnline{false, false, false, false, 11, 0, false};
    return set == DescSet::kOnline ? kOnline : kInstalled;
}

namespace {
// Recursive, so that a thread may open an online scope inside another one without blocking itself.
std::recursive_mutex g_onlineDescLock;
}  // namespace

// Online scopes exclude each other across threads, while an installed scope takes no lock. The
// lock is taken before the switch, so the thread is not on the online set while it waits.
DescScope::DescScope(DescSet set) : saved_(t_descSet), locked_(set == DescSet::kOnline)
{
    if (locked_) {
        g_onlineDescLock.lock();
    }
    t_descSet = set;
}

// Puts back the set that was current before, which makes nested scopes work. locked_ records
// whether this very scope took the lock, so each lock gets exactly one unlock.
DescScope::~DescScope()
{
    t_descSet = saved_;
    if (locked_) {
        g_onlineDescLock.unlock();
    }
}

}  // namespace navi::dbl

// Reads the levels first and then the regions into the current set's slot. If data is already
// loaded it returns 0 without looking at the path, so a reload needs GLOBAL_Uninit first.
int32_t GLOBAL_ReadGlobal(const GCHAR *path)
{
    std::unique_ptr<GlobalInfo> &slot = state();
    if (slot) {
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!path || !navi::dbl::readWholeFile(path, bytes)) {
        return GD_ERR_FAILED;
    }
    ByteView v(bytes);
    auto info = std::make_unique<GlobalInfo>();
    for (uint32_t i = 0; i < 9; ++i) {
        if (!v.u32(DB_FILE_HEAD_SIZE + 4u * i, info->words[i])) {
            return GD_ERR_FAILED;
        }
    }
    // Words 0 and 1 give the grid's extent in latitude and longitude units, 3 and 4 the record
    // counts, 5 the length of a region name, and 7 and 8 the positions of the two tables.
    const uint32_t wLat = info->words[0];
    const uint32_t wLon = info->words[1];
    const uint32_t levels = info->words[3];
    const uint32_t regions = info->words[4];
    const uint32_t nameLen = info->words[5];
    const uint32_t levelPos = info->words[7];
    const uint32_t regionPos = info->words[8];
    // More regions than the code limit could not all have different codes, which the loop below
    // demands. The table sizes are computed in 64 bits, so they cannot wrap before the range
    // check.
    if (levels > DB_GLOBAL_MAX_LEVELS || nameLen > GMAX_PATH || regions > DB_REGION_CODE_LIMIT ||
        levelPos < DB_FILE_HEAD_SIZE || regionPos < DB_FILE_HEAD_SIZE ||
        !v.has(levelPos, 16ull * levels) || !v.has(regionPos, (24ull + nameLen) * regions)) {
        return GD_ERR_FAILED;
    }
    for (uint32_t l = 0; l < levels; ++l) {
        tagDBLEVELINFO rec{};
        v.u32(levelPos + 16ull * l, rec.a0);
        v.u32(levelPos + 16ull * l + 4, rec.a1);
        v.u32(levelPos + 16ull * l + 8, rec.a2);
        v.u32(levelPos + 16ull * l + 12, rec.a3);
        // no division by zero, no wrapped row or column counts.
        if (rec.a0 == 0 || rec.a1 == 0 || rec.a2 == 0 || wLat < rec.a2 + 1u || wLon < rec.a3 + 1u) {
            return GD_ERR_FAILED;
        }
        // Counts the first row plus as many steps of a0 as are needed for the rest, rounding up.
        // With wLat = 100 and a0 = a2 = 10 this is 89 / 10 + 2 = 10 rows; with wLat = 101 it is
        // 11.
        const uint64_t rows = (wLat - 1u - rec.a2) / rec.a0 + 2u;
        const uint64_t cols = (wLon - 1u - rec.a3) / rec.a1 + 2u;
        // Keeps the largest mesh id within a signed 32-bit integer.
        if (rows * cols > 0x7FFFFFFFull) {
            return GD_ERR_FAILED;
        }
        rec.unRows = static_cast<uint32_t>(rows);
        rec.unCols = static_cast<uint32_t>(cols);
        rec.unTotal = static_cast<uint32_t>(rows * cols);
        // The size of one mesh in coordinate units: a1 = 8 gives a width of 1,000,000, which is
        // one degree.
        rec.dWidth = rec.a1 * 125000.0;
        rec.dHeight = rec.a2 * 83333.33333333333;
        // Mesh edges must stay within 32-bit coordinates.
        if (static_cast<double>(rows) * rec.dHeight > 2.0e9 || static_cast<double>(cols) * rec.dWidth > 2.0e9) {
            return GD_ERR_FAILED;
        }
        info->levels.push_back(rec);
    }
    slot = std::move(info);  // the coverage below uses the levels
    GlobalInfo *g = slot.get();
    g->regions.resize(regions);
    g->codes.resize(regions);
    bool ok = true;
    for (uint32_t r = 0; r < regions && ok; ++r) {
        tagDBREGIONINFO &rec = g->regions[r];
        // Clearing the record also starts lStatus at 0, which GLOBAL_GetFileStatus returns until a
        // status is set.
        std::memset(&rec, 0, sizeof(rec));
        const uint64_t at = regionPos + (24ull + nameLen) * r;
        v.i32(at, rec.stRect.left);
        v.i32(at + 4, rec.stRect.top);
        v.i32(at + 8, rec.stRect.right);
        v.i32(at + 12, rec.stRect.bottom);
        v.u32(at + 16, rec.unKept);
        v.u32(at + 20, rec.unCode);
        // The code is used as an index into codeIndex, so it is bounded first. An entry that is
        // already taken means a duplicate code, and the whole file is refused.
        if (rec.unCode >= DB_REGION_CODE_LIMIT || g->codeIndex[rec.unCode] != 0) {
            ok = false;
            break;
        }
        GCHAR name[GMAX_PATH];
        v.gbk(at + 24, nameLen, name, GMAX_PATH - 1);
        // Every path of the region starts with this name: like a sub-file
        // name, it may only name a folder inside the data root.
        if (!navi::dbl::isSafeFileName(name) || !navi::dbl::joinPath(rec.szDir, {name, GSTR(u"/")})) {
            ok = false;
            break;
        }
        // The cover of each level is computed once here, for the region id conversions. A
        // rectangle that covers nothing leaves a zeroed cover, which those conversions refuse by
        // its column count.
        for (uint32_t l = 1; l <= levels; ++l) {
            GLOBAL_GetWorldMeshIDNum(static_cast<int32_t>(l), &rec.stRect, &rec.astCover[l - 1]);
        }
        g->codeIndex[rec.unCode] = r + 1;
        g->codes[r] = rec.unCode;
    }
    // The slot was filled before the regions were read, so a bad region must empty it again.
    // Otherwise the next call would find partial data and report it as loaded.
    if (!ok) {
        slot.reset();
        return GD_ERR_FAILED;
    }
    return 0;
}

// The order matters: dbConfig_Init needs the region count that GLOBAL_ReadGlobal provides. When a
// later step fails, the earlier ones stay loaded until GLOBAL_Uninit.
int32_t GLOBAL_Init(const GCHAR *root)
{
    if (!root) {
        return GD_ERR_FAILED;
    }
    GCHAR path[GMAX_PATH];
    if (!navi::dbl::joinPath(path, {root, GSTR(u"overall/global.dat")})) {
        return GD_ERR_FAILED;
    }
    if (GLOBAL_ReadGlobal(path) != 0) {
        return GD_ERR_FAILED;
    }
    // Can be stored only now, as the state did not exist before the read. From here on
    // GLOBAL_GetDir and GLOBAL_GetRegionDir have a root.
    Gstrlcpy(state()->root, root, GMAX_PATH);
    if (!navi::dbl::joinPath(path, {root, GSTR(u"overall/dbconfig.dat")}) ||
        dbConfig_Init(path, GLOBAL_GetRegionCount()) != 0) {
        return GD_ERR_FAILED;
    }
    if (dbAdCode_Init() != 0) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// Clears the current set only. The mesh and region data goes last, after the two parts that were
// set up on top of it. Level, region and code list pointers handed out earlier become invalid.
int32_t GLOBAL_Uninit(void)
{
    dbConfig_Uninit();
    dbAdCode_Uninit();
    state().reset();
    return 0;
}

int32_t GLOBAL_IsLoaded(void) { return state() ? 1 : 0; }

const tagDBLEVELINFO *GLOBAL_GetLevelInfo(int32_t l) { return level(l); }

int32_t GLOBAL_GetLevelCount(void)
{
    const GlobalInfo *g = state().get();
    return g ? static_cast<int32_t>(g->levels.size()) : 0;
}

const tagDBREGIONINFO *GLOBAL_GetRegionDirInfo(int32_t index)
{
    GlobalInfo *g = state().get();
    if (!g || index < 0 || index >= static_cast<int32_t>(g->regions.size())) {
        return nullptr;
    }
    return &g->regions[static_cast<size_t>(index)];
}

// Checking the level against the loaded ones also keeps l - 1 a valid index of a computed cover.
const tagDBMESHRANGE *GLOBAL_GetRegionLevelInfo(int32_t index, int32_t l)
{
    const tagDBREGIONINFO *r = GLOBAL_GetRegionDirInfo(index);
    if (!r || !level(l)) {
        return nullptr;
    }
    return &r->astCover[l - 1];
}

int32_t GLOBAL_GetLayerGridInfo(int32_t l, tagDBLAYERGRID *grid)
{
    const tagDBLEVELINFO *li = level(l);
    if (!li || !grid) {
        return GD_ERR_FAILED;
    }
    grid->lUnitX = static_cast<int32_t>(4u * li->a1);
    grid->lUnitY = static_cast<int32_t>(3u * li->a0);
    grid->usFlags = 0;
    return 0;
}

// The tests depend on their order: above 40000 gives level 1, 5001 to 40000 level 2, 501 to 5000
// level 3, and 500 or less level 4.
int32_t GLOBAL_GetDataLayer(int32_t scale)
{
    if (scale > 40000) return 1;
    if (scale > 5000) return 2;
    if (scale <= 500) return 4;
    return 3;
}

// Finds the mesh that holds a point, as a row from 0 and a column from 1. With one-degree meshes,
// x = -500,000 and y = 39,900,000 give row 50 and column 360. The outputs must not be null and are
// written only on success.
int32_t GLOBAL_GetGridInfoByCoord(int32_t x, int32_t y, int32_t l, int32_t *row, int32_t *col)
{
    const tagDBLEVELINFO *li = level(l);
    if (!li) {
        return GD_ERR_FAILED;
    }
    const double r = (kNorth - y) / li->dHeight;
    const double c = wrapX(x) / li->dWidth + 1;
    // Tested as doubles before the cast, because truncation would turn a row of -0.5 into a valid
    // 0.
    if (r < 0 || r >= li->unRows || c < 1 || c >= li->unCols + 1.0) {
        return GD_ERR_FAILED;
    }
    *row = static_cast<int32_t>(r);
    *col = static_cast<int32_t>(c);
    return 0;
}

// Joins row and column into an id: with 360 columns, row 50 and column 360 give 360 + 360 * 50 =
// 18360. Ids start at 1, so 0 tells the caller that the point has no mesh.
uint32_t GLOBAL_GetWorldMeshIDByCoord(int32_t x, int32_t y, int32_t l)
{
    int32_t row = 0;
    int32_t col = 0;
    if (GLOBAL_GetGridInfoByCoord(x, y, l, &row, &col) != 0) {
        return 0;
    }
    const tagDBLEVELINFO *li = level(l);
    const uint64_t id = static_cast<uint64_t>(col) + static_cast<uint64_t>(li->unCols) * static_cast<uint64_t>(row);
    return id >= 1 && id <= li->unTotal ? static_cast<uint32_t>(id) : 0;
}

// The reverse of the id formula: with 360 columns, id 18360 gives 18359 / 360 = row 50 and
// remainder 359, so column 360.
int32_t GLOBAL_GetWorldMeshGridPos(const tagGVAEOBJECTID *key, int32_t *row, int32_t *col)
{
    const tagDBLEVELINFO *li = key ? level(key->u8LayerID) : nullptr;
    if (!li || key->unMeshID < 1 || key->unMeshID > li->unTotal) {
        return GD_ERR_FAILED;
    }
    *row = static_cast<int32_t>((key->unMeshID - 1) / li->unCols);
    *col = static_cast<int32_t>((key->unMeshID - 1) % li->unCols + 1);
    return 0;
}

// Splits a region mesh id inside its cover. Both results count from 0, unlike the world version,
// whose columns start at 1.
int32_t GLOBAL_GetAreaMeshGridPos(const tagDBMESHRANGE *cover, uint32_t id, int32_t *row, int32_t *col)
{
    if (!cover || cover->lCols <= 0 || id < 1 || id > static_cast<uint32_t>(cover->lCount)) {
        return GD_ERR_FAILED;
    }
    *row = static_cast<int32_t>((id - 1) / static_cast<uint32_t>(cover->lCols));
    *col = static_cast<int32_t>((id - 1) % static_cast<uint32_t>(cover->lCols));
    return 0;
}

// Gives the edges of a world mesh. The top is the larger latitude, as rows run southwards from
// kNorth.
int32_t GLOBAL_GetMapRectByMeshID(const tagGVAEOBJECTID *key, tagGRECT *rect)
{
    const tagDBLEVELINFO *li = key ? level(key->u8LayerID) : nullptr;
    if (!li || !rect || key->unMeshID < 1 || key->unMeshID > li->unTotal) {
        return GD_ERR_FAILED;
    }
    const uint32_t r = (key->unMeshID - 1) / li->unCols;
    const uint32_t c = (key->unMeshID - 1) % li->unCols;
    rect->left = static_cast<int32_t>(c * li->dWidth);
    rect->top = static_cast<int32_t>(kNorth - r * li->dHeight);
    // The last column's right edge wraps to 0 instead of 360000000. GLOBAL_GetSubMeshID has to
    // undo this before it compares edges.
    rect->right = static_cast<int32_t>(((c + 1) % li->unCols) * li->dWidth);
    rect->bottom = static_cast<int32_t>(kNorth - (r + 1) * li->dHeight);
    return 0;
}

// Works out which block of meshes a rectangle touches and returns their number, or 0 if there are
// none. The first row counts from 0 and the first column from 1. The right and bottom edges are
// exclusive.
int32_t GLOBAL_GetWorldMeshIDNum(int32_t l, const tagGRECT *rect, tagDBMESHRANGE *range)
{
    const tagDBLEVELINFO *li = level(l);
    if (!li || !rect || !range) {
        return 0;
    }
    // Cleared before the checks below, so a refused rectangle leaves an empty range.
    // GLOBAL_ReadGlobal ignores the return value and depends on this.
    std::memset(range, 0, sizeof(*range));
    const int32_t firstRow = static_cast<int32_t>((kNorth - rect->top) / li->dHeight);
    const int32_t firstCol = static_cast<int32_t>(wrapX(rect->left) / li->dWidth + 1);
    // Measured one unit inside the bottom edge, so an edge lying on a mesh border does not add the
    // next row. With one-degree meshes, top 40,000,000 and bottom 39,000,000 both give row 50,
    // hence one row.
    const int32_t lastRow = static_cast<int32_t>((89999999.0 - rect->bottom) / li->dHeight);
    // Also one unit inside. A right edge of 0 or less is moved up by a turn, so 0 means the end of
    // the last column.
    const int64_t right = rect->right <= 0 ? static_cast<int64_t>(rect->right) + 359999999 : rect->right - 1;
    const int32_t lastCol = static_cast<int32_t>(static_cast<double>(right) / li->dWidth + 1);
    int32_t rows = lastRow - firstRow + 1;
    int32_t cols = lastCol - firstCol + 1;
    // The rectangle crosses longitude zero. With 360 one-degree columns, left -500,000 and right
    // 500,000 give columns 360 and 1, so 1 - 360 + 1 = -358, and adding 360 gives the true 2.
    if (cols <= 0) {
        cols += static_cast<int32_t>(li->unCols);
    }
    if (rows <= 0 || cols <= 0 || firstRow < 0 || static_cast<int64_t>(rows) * cols > 0x7FFFFFFF) {
        return 0;
    }
    range->lFirstRow = firstRow;
    range->lFirstCol = firstCol;
    range->lRows = rows;
    range->lCols = cols;
    range->lCount = rows * cols;
    return range->lCount;
}

// Writes the world keys of the covered meshes row by row from the north-west corner. It stops at
// max and returns the number written, so a result equal to max may mean that the list was cut.
int32_t GLOBAL_GetWorldMeshIIDArray(int32_t l, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    tagDBMESHRANGE range;
    if (GLOBAL_GetWorldMeshIDNum(l, rect, &range) <= 0 || !keys) {
        return 0;
    }
    const tagDBLEVELINFO *li = level(l);
    int32_t n = 0;
    for (int32_t r = 0; r < range.lRows; ++r) {
        for (int32_t c = 0; c < range.lCols; ++c) {
            if (n >= max) {
                return n;
            }
            // Carries on at column 1 after the last one: with 360 columns and first column 360, c
            // = 1 gives (359 + 1) % 360 + 1 = 1.
            const uint32_t col = static_cast<uint32_t>(range.lFirstCol - 1 + c) % li->unCols + 1;
            keys[n].u8LayerID = static_cast<uint8_t>(l);
            keys[n].u8Rev = 0;
            keys[n].u16AdareaID = 0;
            keys[n].unMeshID = col + li->unCols * static_cast<uint32_t>(range.lFirstRow + r);
            ++n;
        }
    }
    return n;
}

// Divides one mesh into rows by cols cells and lists those the rectangle meets, numbered from 0
// row by row. With ids null it only counts, still no further than max.
int32_t GLOBAL_GetSubMeshID(const tagGVAEOBJECTID *key, const tagGRECT *rect, int32_t rows, int32_t cols,
                            int32_t *ids, int32_t max)
{
    tagGRECT mesh;
    if (rows <= 0 || cols <= 0 || !rect || GLOBAL_GetMapRectByMeshID(key, &mesh) != 0) {
        return 0;
    }
    const tagDBLEVELINFO *li = level(key->u8LayerID);
    const double sh = li->dHeight / rows;
    const double sw = li->dWidth / cols;
    // The last column's right edge was wrapped to 0; as a full turn it lies to the right of the
    // mesh's left edge again.
    const int64_t meshRight = mesh.right == 0 ? kFullCircle : mesh.right;
    if (rect->left > meshRight || rect->right < mesh.left || rect->bottom > mesh.top || rect->top < mesh.bottom) {
        return 0;
    }
    // Rounding or a touching edge can give an index just outside the mesh, so it is pulled back to
    // the nearest cell.
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    // For a mesh with top 40,000,000, height 1,000,000 and 4 rows, a rectangle from 39,600,000
    // down to 39,300,000 gives 400,000 / 250,000 = 1 and 699,999 / 250,000 = 2. The - 1 in the end
    // index keeps an edge on a cell border from taking in the next cell.
    const int32_t r0 = clamp(static_cast<int32_t>((mesh.top - std::min(mesh.top, rect->top)) / sh), rows - 1);
    const int32_t r1 = clamp(static_cast<int32_t>((mesh.top - std::max(mesh.bottom, rect->bottom) - 1) / sh), rows - 1);
    const int32_t c0 = clamp(static_cast<int32_t>((std::max<int64_t>(rect->left, mesh.left) - mesh.left) / sw), cols - 1);
    const int32_t c1 =
        clamp(static_cast<int32_t>((std::min<int64_t>(meshRight, rect->right) - mesh.left - 1) / sw), cols - 1);
    int32_t n = 0;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            if (n >= max) {
                return n;
            }
            if (ids) {
                ids[n] = r * cols + c;
            }
            ++n;
        }
    }
    return n;
}

// Combines the two listings above: for each covered mesh it adds one key per cell that the
// rectangle meets, with the cell number in u8Rev. The limit of 256 cells matches the ids buffer
// and keeps the largest number, 255, within that byte.
int32_t GLOBAL_GetWorldSubMeshIIDArray(int32_t l, const tagGRECT *rect, int32_t rows, int32_t cols, int32_t max,
                                       tagGVAEOBJECTID *keys)
{
    tagDBMESHRANGE range;
    if (GLOBAL_GetWorldMeshIDNum(l, rect, &range) <= 0 || !keys || rows <= 0 || cols <= 0 || rows * cols > 256) {
        return 0;
    }
    const tagDBLEVELINFO *li = level(l);
    int32_t n = 0;
    int32_t ids[256];
    for (int32_t r = 0; r < range.lRows; ++r) {
        for (int32_t c = 0; c < range.lCols; ++c) {
            tagGVAEOBJECTID world{};
            world.u8LayerID = static_cast<uint8_t>(l);
            world.unMeshID = (static_cast<uint32_t>(range.lFirstCol - 1 + c) % li->unCols + 1) +
                             li->unCols * static_cast<uint32_t>(range.lFirstRow + r);
            const int32_t k = GLOBAL_GetSubMeshID(&world, rect, rows, cols, ids, 256);
            for (int32_t i = 0; i < k; ++i) {
                if (n >= max) {
                    return n;
                }
                keys[n] = world;
                keys[n].u8Rev = static_cast<uint8_t>(ids[i]);
                ++n;
            }
        }
    }
    return n;
}

// Turns a world mesh id into the id inside one region's cover and stamps the key with the region's
// code. It fails when the mesh lies outside the cover. areaKey may be the same object as worldKey,
// since the new id is computed from values taken before the copy.
int32_t GLOBAL_GetRegionMeshID(int32_t index, const tagGVAEOBJECTID *worldKey, tagGVAEOBJECTID *areaKey)
{
    const tagDBREGIONINFO *region = GLOBAL_GetRegionDirInfo(index);
    const tagDBLEVELINFO *li = worldKey ? level(worldKey->u8LayerID) : nullptr;
    if (!region || !li || !areaKey || worldKey->unMeshID < 1 || worldKey->unMeshID > li->unTotal) {
        return GD_ERR_FAILED;
    }
    const tagDBMESHRANGE &cv = region->astCover[worldKey->u8LayerID - 1];
    const int64_t C = li->unCols;
    const int64_t r = (worldKey->unMeshID - 1) / C;
    const int64_t c = (worldKey->unMeshID - 1) % C;
    if (cv.lCols <= 0 || r < cv.lFirstRow || r >= static_cast<int64_t>(cv.lFirstRow) + cv.lRows) {
        return GD_ERR_FAILED;
    }
    // Counts columns from the cover's first one, going round at longitude zero. With 360 columns
    // and a cover of 4 starting at column 359, world column 2 (c = 1) gives (1 + 360 - 359 + 1) %
    // 360 = 3, the cover's last column. One row below the first, its region id is 3 + 4 * 1 + 1 =
    // 8.
    const int64_t k = ((c + C - cv.lFirstCol + 1) % C + C) % C;
    if (k >= cv.lCols) {
        return GD_ERR_FAILED;
    }
    *areaKey = *worldKey;
    areaKey->unMeshID = static_cast<uint32_t>(k + static_cast<int64_t>(cv.lCols) * (r - cv.lFirstRow) + 1);
    areaKey->u8LayerID = worldKey->u8LayerID;
    areaKey->u16AdareaID = static_cast<uint16_t>(region->unCode);
    return 0;
}

// The reverse of GLOBAL_GetRegionMeshID, with the region found from the code in the key. An
// unknown code gives index -1, which yields no cover and so fails below.
int32_t GLOBAL_GetWorldMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey)
{
    if (!areaKey || !worldKey) {
        return GD_ERR_FAILED;
    }
    const int32_t index = GLOBAL_GetRegionIdx(areaKey->u16AdareaID);
    const tagDBMESHRANGE *cv = GLOBAL_GetRegionLevelInfo(index, areaKey->u8LayerID);
    const tagDBLEVELINFO *li = level(areaKey->u8LayerID);
    if (!cv || !li || cv->lCols <= 0 || areaKey->unMeshID < 1 ||
        areaKey->unMeshID > static_cast<uint32_t>(cv->lCount)) {
        return GD_ERR_FAILED;
    }
    const int64_t C = li->unCols;
    const int64_t f = (areaKey->unMeshID - 1) / cv->lCols;
    const int64_t g = (areaKey->unMeshID - 1) % cv->lCols;
    // Without the full copy, the remaining fields of worldKey keep what the caller put there, so
    // the caller has to set them.
    if (navi::dbl::currentDescOptions().worldKeyCopiesAreaKey) {
        *worldKey = *areaKey;
    } else {
        worldKey->u8LayerID = areaKey->u8LayerID;
    }
    // For a cover of 4 columns starting at row 50 and column 359 of 360, region id 8 gives f = 1
    // and g = 3. The column is (359 + 3 - 1) % 360 = 1 and the id 1 + 51 * 360 + 1 = 18362.
    worldKey->unMeshID = static_cast<uint32_t>(((cv->lFirstCol + g - 1) % C) + (f + cv->lFirstRow) * C + 1);
    return 0;
}

// Finds the mesh of a lower-numbered level a that holds the given region mesh, and returns its id
// in the same region's cover. A level equal to or above the key's own is refused.
int32_t GLOBAL_GetAreaLayerMapID(int32_t a, const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out)
{
    if (!key || !out) {
        return GD_ERR_FAILED;
    }
    const int32_t c = key->u8LayerID;
    const int32_t index = GLOBAL_GetRegionIdx(key->u16AdareaID);
    const tagDBLEVELINFO *lc = level(c);
    const tagDBLEVELINFO *la = level(a);
    const tagDBMESHRANGE *cc = GLOBAL_GetRegionLevelInfo(index, c);
    const tagDBMESHRANGE *ca = GLOBAL_GetRegionLevelInfo(index, a);
    if (a >= c || !lc || !la || !cc || !ca || cc->lCols <= 0 || key->unMeshID < 1) {
        return GD_ERR_FAILED;
    }
    const int64_t l = (key->unMeshID - 1) / cc->lCols;
    const int64_t k = (key->unMeshID - 1) % cc->lCols;
    // The position is scaled to a0 units and then divided by the target's a0. With a0 of 1 and 4,
    // a cover starting at row 200 and l = 5, this is 205 / 4 = 51.
    const int64_t row = ((cc->lFirstRow + l) * static_cast<int64_t>(lc->a0)) / la->a0;
    const int64_t col = (static_cast<int64_t>(lc->a1) * (cc->lFirstCol + k - 1)) / la->a1;
    // The + 2 makes up for col counting from 0 while lFirstCol and the id count from 1. With row
    // 51, col 100 and a target cover of 10 columns from row 50, column 101, the id is 10 + 100 -
    // 101 + 2 = 11, the start of its second row.
    const int64_t id = (row - ca->lFirstRow) * ca->lCols + col - ca->lFirstCol + 2;
    if (id < 1 || id > 0xFFFFFFFFll) {
        return GD_ERR_FAILED;
    }
    *out = *key;
    out->u8LayerID = static_cast<uint8_t>(a);
    out->unMeshID = static_cast<uint32_t>(id);
    return 0;
}

// A code's own region comes first. Only if 158, 344 or 446 has none, and the set allows the
// fallback, does it resolve to the region stored under 156. The result is -1 when nothing matches.
int32_t GLOBAL_GetRegionIdx(uint32_t code)
{
    const GlobalInfo *g = state().get();
    if (!g || code >= DB_REGION_CODE_LIMIT) {
        return -1;
    }
    if (g->codeIndex[code] != 0) {
        return static_cast<int32_t>(g->codeIndex[code]) - 1;
    }
    if (navi::dbl::currentDescOptions().regionCodeFallback && (code == 158 || code == 344 || code == 446) &&
        g->codeIndex[156] != 0) {
        return static_cast<int32_t>(g->codeIndex[156]) - 1;
    }
    return -1;
}

int32_t GLOBAL_GetRegionCount(void)
{
    const GlobalInfo *g = state().get();
    return g ? static_cast<int32_t>(g->regions.size()) : 0;
}

// Entry i is the code of region i. The list belongs to the loaded data and ends with
// GLOBAL_Uninit.
int32_t GLOBAL_GetRegionCodeList(const uint32_t **list)
{
    const GlobalInfo *g = state().get();
    if (!g) {
        if (list) *list = nullptr;
        return 0;
    }
    if (list) {
        *list = g->codes.data();
    }
    return static_cast<int32_t>(g->codes.size());
}

int32_t GLOBAL_RegionIsCover(const tagGRECT *rect, int32_t index)
{
    const tagDBREGIONINFO *r = GLOBAL_GetRegionDirInfo(index);
    if (!r || !rect) {
        return GD_ERR_FAILED;
    }
    return dblpub_RectIsCover(&r->stRect, rect);
}

const GCHAR *GLOBAL_GetDir(void) { return state() ? state()->root : nullptr; }

// The region folder already ends with a slash, so a file name can be added to the result directly.
int32_t GLOBAL_GetRegionDir(int32_t index, GCHAR *out)
{
    const tagDBREGIONINFO *r = GLOBAL_GetRegionDirInfo(index);
    if (!r || !out) {
        return GD_ERR_FAILED;
    }
    return navi::dbl::joinPath(out, {state()->root, r->szDir}) ? 0 : GD_ERR_FAILED;
}

int32_t GLOBAL_SetFileStatus(int32_t index, int32_t status)
{
    // Online regions carry no status: they always count as available.
    if (!GLOBAL_GetRegionDirInfo(index) || !navi::dbl::currentDescOptions().regionStatus) {
        return GD_ERR_FAILED;
    }
    state()->regions[static_cast<size_t>(index)].lStatus = status;
    return 0;
}

// An index outside the list returns the number of regions, not a status, and 0 is returned when
// nothing is loaded, so check the index before relying on the result.
int32_t GLOBAL_GetFileStatus(int32_t index)
{
    const GlobalInfo *g = state().get();
    if (!g) {
        return 0;
    }
    if (index < 0 || index >= static_cast<int32_t>(g->regions.size())) {
        return static_cast<int32_t>(g->regions.size());
    }
    return navi::dbl::currentDescOptions().regionStatus ? g->regions[static_cast<size_t>(index)].lStatus
                                                        : DB_STATUS_AVAILABLE;
}
