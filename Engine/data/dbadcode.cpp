/*
 * Answers which city folder, file and administrative codes belong to a map mesh, from one index
 * file per region. A query goes from a region's mesh id through the level section to a group, from
 * the group to its areas, and from each area to its code and city. dbAdCode_Init sets up empty
 * region slots and must come first; region() then reads a region's file at its first use. The
 * installed and the online data have separate tables, and each call works on the set that is
 * current at that moment. File and city status is kept in the same tables, so dbAdCode_Uninit
 * drops it with them.
 */
#include "Engine/data/dbadcode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbinfo.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/dblpub_value.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

using navi::dbl::ByteView;

namespace {

// Bounds the city, area and group counts of a region file before tables are sized from them; a
// level section may hold four times as many entries. The limit also keeps the size products of the
// header checks far inside 64 bits.
constexpr uint32_t kMaxCount = 1u << 20;

// rec.pucTypeStatus points into typeStatus, so that vector must keep its size once the pointer is
// set. Copying a City would leave the copy's pointer aimed at the first one's bytes.
struct City {
    tagDBADCODECITY rec{};
    std::vector<uint8_t> typeStatus;
};

// The stored field is the section's position as written in the file, with the section bias still
// in it; subtract the bias before reading at it.
struct Section {
    uint32_t count = 0;
    uint32_t stored = 0;
    std::vector<uint32_t> entries;  // 1-based group numbers; empty when not held in memory
};

// C, A, P and K count the cities, areas, groups and levels. areaCodes and areaCities run in
// parallel, one entry per area. The numbers inside areaCities, groups and the section entries are
// 1-based while the vectors are 0-based. The loader lets a 0 through in them, so users must test
// for it before subtracting 1.
struct Region {
    uint32_t C = 0, A = 0, P = 0, K = 0, width = 0, recordSize = 0;
    std::vector<City> cities;
    std::vector<uint32_t> areaCodes;
    std::vector<uint32_t> areaCities;
    std::vector<std::vector<uint32_t>> groups;
    Section sections[DB_ADCODE_LEVELS];
    std::vector<uint8_t> typeStatus;
};

// regions has one slot per region and is not resized after dbAdCode_Init. An empty slot means that
// the region has not been read yet or that its last read failed.
struct AdCodeGlobal {
    int32_t pointLevel = DB_ADCODE_POINT_LEVEL;
    int32_t coverLevels = DB_ADCODE_LEVELS;
    int32_t capacity = DB_ADCODE_CAPACITY;
    uint32_t detailDirType = 0;
    uint32_t regionDirType = 0;
    int32_t regionCount = 0;
    std::vector<std::unique_ptr<Region>> regions;
};

// The installed data's and the online data's tables (dbglobal.h).
std::unique_ptr<AdCodeGlobal> g_dbAdCode_pstGlobal;
std::unique_ptr<AdCodeGlobal> g_netdbAdCode_pstGlobal;

// Returns the owning pointer by reference so that dbAdCode_Init can fill it and dbAdCode_Uninit
// can empty it. The choice is made afresh on each call, so the current set must not change in the
// middle of an operation.
std::unique_ptr<AdCodeGlobal> &state()
{
    return navi::dbl::currentDescSet() == navi::dbl::DescSet::kOnline ? g_netdbAdCode_pstGlobal : g_dbAdCode_pstGlobal;
}

// Header words of the region file; the online file stops after word 11.
constexpr uint32_t kRegionHeaderWords = 12;

// Builds a complete Region or returns null: a failed check drops everything read so far, and no
// half-filled table reaches the callers. fileTypes sets the length of the status arrays, which are
// indexed by file type.
std::unique_ptr<Region> readRegionInfo(const GCHAR *path, uint32_t fileTypes)
{
    const navi::dbl::DescOptions &opts = navi::dbl::currentDescOptions();
    // Words past headerWords stay 0 from the initialiser, so the code below can look at w[]
    // without asking which kind of file it has.
    const uint32_t headerWords = opts.adcodeHeaderWords < kRegionHeaderWords ? opts.adcodeHeaderWords : kRegionHeaderWords;
    const uint32_t bias = opts.adcodeSectionBias;
    std::vector<uint8_t> bytes;
    if (!navi::dbl::readWholeFile(path, bytes)) {
        return nullptr;
    }
    ByteView v(bytes);
    uint32_t w[kRegionHeaderWords] = {};
    for (uint32_t i = 0; i < headerWords; ++i) {
        if (!v.u32(DB_FILE_HEAD_SIZE + 4u * i, w[i])) {
            return nullptr;
        }
    }
    auto r = std::make_unique<Region>();
    r->K = w[0];
    const uint32_t N = w[1];
    r->C = w[2];
    r->A = w[3];
    r->P = w[4];
    // Word 5 packs two values: bits 0-1 are the width code of the section entries, bits 3-7 the
    // record size. For example 0x22 gives width code 2 and record size 4.
    r->width = w[5] & 3u;
    r->recordSize = (w[5] >> 3) & 0x1Fu;
    // Checks the fixed-size tables before any vector is sized. The group position is tested only
    // when there are groups, and the group data is checked record by record further down because
    // its records vary in length.
    if (r->K > DB_ADCODE_LEVELS || N > GMAX_PATH || r->C > kMaxCount || r->A > kMaxCount || r->P > kMaxCount ||
        w[7] < DB_FILE_HEAD_SIZE || w[8] < DB_FILE_HEAD_SIZE || (r->P != 0 && w[9] < DB_FILE_HEAD_SIZE) ||
        !v.has(w[7], (16ull + N) * r->C) || !v.has(w[8], 8ull * r->A)) {
        return nullptr;
    }
    // Cities.
    r->cities.resize(r->C);
    for (uint32_t c = 0; c < r->C; ++c) {
        City &city = r->cities[c];
        // A city record is four 32-bit rectangle edges followed by N name bytes. With N = 32 a
        // record takes 48 bytes, so the city with index 3 starts 144 bytes after w[7].
        const uint64_t at = w[7] + (16ull + N) * c;
        v.i32(at, city.rec.stRect.left);
        v.i32(at + 4, city.rec.stRect.top);
        v.i32(at + 8, city.rec.stRect.right);
        v.i32(at + 12, city.rec.stRect.bottom);
        v.gbk(at + 16, N, city.rec.szName, GMAX_PATH - 2);
        // The city's folder: a name inside its region's folder.
        if (city.rec.szName[0] != 0 && !navi::dbl::isSafeFileName(city.rec.szName)) {
            return nullptr;
        }
        city.rec.lIndex = static_cast<int32_t>(c);
        for (int32_t l = 1; l <= DB_ADCODE_LEVELS; ++l) {
            GLOBAL_GetWorldMeshIDNum(l, &city.rec.stRect, &city.rec.astCover[l - 1]);
        }
        city.typeStatus.assign(fileTypes, 0);
        // Taken after assign(), which may allocate the storage the pointer refers to.
        city.rec.pucTypeStatus = city.typeStatus.data();
    }
    // Areas: code and 1-based city number within the city table.
    r->areaCodes.resize(r->A);
    r->areaCities.resize(r->A);
    for (uint32_t a = 0; a < r->A; ++a) {
        v.u32(w[8] + 8ull * a, r->areaCodes[a]);
        v.u32(w[8] + 8ull * a + 4, r->areaCities[a]);
        // City number 0 passes and later reads as "no city": dbAdCode_GetSubDirIdxByAdCode turns
        // it into -1.
        if (r->areaCities[a] > r->C) {
            return nullptr;
        }
    }
    // Groups: member count and 1-based area numbers within the area table.
    uint64_t at = w[9];
    r->groups.resize(r->P);
    // Group records follow each other without an index, so each one's position depends on the
    // length of those before it. A group of 3 areas takes 4 + 12 = 16 bytes. A bad count therefore
    // ends the whole read, as the next group could not be found.
    for (uint32_t g = 0; g < r->P; ++g) {
        uint32_t n = 0;
        if (!v.u32(at, n) || n > r->A + 1024u || !v.has(at + 4, 4ull * n)) {
            return nullptr;
        }
        r->groups[g].resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            v.u32(at + 4 + 4ull * i, r->groups[g][i]);
            if (r->groups[g][i] > r->A) {
                return nullptr;
            }
        }
        at += 4 + 4ull * n;
    }
    // Level sections.
    if (r->C >= 2) {
        if ((r->K != 0 && w[6] < DB_FILE_HEAD_SIZE) || !v.has(w[6], 12ull * r->K)) {
            return nullptr;
        }
        for (uint32_t k = 0; k < r->K; ++k) {
            Section &s = r->sections[k];
            // Each section head is 12 bytes, of which the second and third words are used here:
            // the entry count and the stored position.
            v.u32(w[6] + 12ull * k + 4, s.count);
            v.u32(w[6] + 12ull * k + 8, s.stored);
            if (s.count > kMaxCount * 4) {
                return nullptr;
            }
            const uint32_t width = navi::dbl::valueWidth(r->width == 3 ? 3 : r->width);
            // Without a usable width the entries are not loaded; count and stored are still kept
            // for regionSection.
            if (width != 0 && s.count != 0) {
                // The lower limit is tested first because stored - bias is unsigned and would wrap
                // for a small position. With a bias of 4, a stored position of 1000 is read at
                // 996.
                if (s.stored < DB_FILE_HEAD_SIZE + bias || !v.has(s.stored - bias, static_cast<uint64_t>(width) * s.count)) {
                    return nullptr;
                }
                s.entries.resize(s.count);
                for (uint32_t i = 0; i < s.count; ++i) {
                    int32_t value = 0;
                    uint32_t got = 0;
                    v.value(s.stored - bias + static_cast<uint64_t>(width) * i, r->width, value, got);
                    s.entries[i] = static_cast<uint32_t>(value);
                }
            }
        }
    }
    r->typeStatus.assign(fileTypes, 0);
    return r;
}

// Gives a region's tables, reading the file on first use. A failed read leaves the slot empty, so
// the next call tries again. The pointer stays good until dbAdCode_Uninit, since the slot owns the
// Region and is not replaced once filled.
Region *region(int32_t index)
{
    AdCodeGlobal *g = state().get();
    if (!g || index < 0 || index >= g->regionCount) {
        return nullptr;
    }
    auto &slot = g->regions[static_cast<size_t>(index)];
    if (!slot) {
        tagDBFILEOBJECT object{};
        object.unRegionIdx = static_cast<uint32_t>(index);
        object.lCityIdx = -1;
        object.lMemberIdx = -1;
        object.unFileType = DB_FILETYPE_ADCODE;
        // Folder level 2 names the file from the region folder alone. Level 3 would ask city() and
        // so come back here for the region that is still being loaded.
        object.unDirLevel = 2;
        GCHAR dir[GMAX_PATH];
        GCHAR name[GMAX_PATH];
        GCHAR path[GMAX_PATH];
        if (dbAdCode_GetFileNameByFileObjectID(&object, dir, name) != 0 || !navi::dbl::joinPath(path, {dir, name})) {
            return nullptr;
        }
        const int32_t total = dbConfig_GetFileTotal();
        // At least one status byte is made even when the configuration reports no file types.
        slot = readRegionInfo(path, static_cast<uint32_t>(total > 0 ? total : 1));
    }
    return slot.get();
}

City *city(int32_t index, int32_t c)
{
    Region *r = region(index);
    if (!r || c < 0 || static_cast<uint32_t>(c) >= r->C) {
        return nullptr;
    }
    return &r->cities[static_cast<size_t>(c)];
}

const GCHAR *regionDirName(int32_t index)
{
    const tagDBREGIONINFO *info = GLOBAL_GetRegionDirInfo(index);
    return info ? info->szDir : nullptr;
}

uint32_t regionCodeOf(int32_t index)
{
    const tagDBREGIONINFO *info = GLOBAL_GetRegionDirInfo(index);
    return info ? info->unCode : 0;
}

// Turns a 1-based mesh id into a 0-based group index. If entry 4 of the level holds 7, id 5 gives
// group 6; a stored 0 gives -1, the same as no group. The result is not compared with the group
// count here, so callers test it against P before indexing.
int32_t groupOf(Region *r, int32_t level, uint32_t id)
{
    if (!r || r->C < 2 || level < 1 || level > static_cast<int32_t>(r->K)) {
        return -1;
    }
    const Section &s = r->sections[level - 1];
    if (id < 1 || id > s.entries.size()) {
        return -1;
    }
    return static_cast<int32_t>(s.entries[id - 1]) - 1;
}

// The city part of a file object (dbAdCode_GetSubDirMeshInfo).
void subDirMeshInfo(tagDBFILEOBJECT *object, Region *r, int32_t group)
{
    const uint32_t areaId = object->stKey.unMeshID;
    // Needs stKey, lMemberIdx, unDirLevel and unRegionIdx set by the caller. For a single-city
    // region, or a file type not kept in city folders, the region's mesh id is used unchanged and
    // the city index is 0.
    if (r->C <= 1 || object->unDirLevel != 3) {
        object->unCityMeshID = areaId;
        object->unMemberCount = object->lMemberIdx < 0 ? 0u : static_cast<uint32_t>(object->lMemberIdx);
        object->lCityIdx = 0;
        return;
    }
    // Set before the checks so that each early return below leaves -1, which
    // dbAdCode_GetFileObjectIDArray takes as a member without a file.
    object->lCityIdx = -1;
    if (group < 0 || static_cast<uint32_t>(group) >= r->P) {
        return;
    }
    const std::vector<uint32_t> &members = r->groups[static_cast<size_t>(group)];
    if (object->lMemberIdx < 0 || static_cast<size_t>(object->lMemberIdx) >= members.size()) {
        return;
    }
    const uint32_t area = members[static_cast<size_t>(object->lMemberIdx)];
    if (area < 1 || area > r->A) {
        return;
    }
    const uint32_t d = r->areaCities[area - 1];
    if (d < 1 || d > r->C) {
        return;
    }
    const tagDBMESHRANGE *cv = GLOBAL_GetRegionLevelInfo(static_cast<int32_t>(object->unRegionIdx), object->stKey.u8LayerID);
    if (!cv || cv->lCols <= 0 || object->stKey.u8LayerID < 1 || object->stKey.u8LayerID > DB_ADCODE_LEVELS) {
        return;
    }
    int64_t row = 0;
    int64_t col = 1;
    // Splits the 1-based mesh id into a 0-based row and a 1-based column of the region's cover. An
    // id of 0 or past the cover keeps the defaults, the first cell.
    if (areaId != 0 && areaId <= static_cast<uint32_t>(cv->lCount)) {
        row = (areaId - 1) / static_cast<uint32_t>(cv->lCols);
        col = (areaId - 1) % static_cast<uint32_t>(cv->lCols) + 1;
    }
    const tagDBMESHRANGE &cc = r->cities[d - 1].rec.astCover[object->stKey.u8LayerID - 1];
    // Moves the cell from the region's cover to the city's. Say the region starts at column 100,
    // row 50 with 10 columns: id 23 is row 2, column 3. For a city starting at column 101, row 51
    // with 4 columns the result is 100 + 3 - 101 + 4 * (50 + 2 - 51) = 6.
    const int64_t id = cv->lFirstCol + col - cc.lFirstCol + static_cast<int64_t>(cc.lCols) * (cv->lFirstRow + row - cc.lFirstRow);
    object->lCityIdx = static_cast<int32_t>(d - 1);
    object->unCityMeshID = id > 0 && id <= 0xFFFFFFFFll ? static_cast<uint32_t>(id) : 0u;
    uint32_t same = 0;
    // Counts the group's areas that lie in the same city as this member. When the region has as
    // many cities as areas the count is skipped and 0 is reported.
    if (r->C != r->A) {
        for (uint32_t m : members) {
            if (m >= 1 && m <= r->A && r->areaCities[m - 1] == d) {
                ++same;
            }
        }
    }
    object->unMemberCount = same;
}

// Returns 0 when the code cannot be brought to the level, so callers test for a positive result.
// The municipality rule applies up to level 3; deeper levels pass through unchanged.
int32_t specLevel(int32_t country, int32_t code, int32_t level)
{
    int32_t out = 0;
    if (poil_GetSpecLevelAdCode(country, code, level, &out) != 0) {
        return 0;
    }
    if (level <= 3) {
        out = dbAdCode_MunicipalityRule(out);
    }
    return out;
}

// Walks the regions that share a world mesh, handing each one's area key
// and the count gathered so far to take (which returns how many it added),
// until max are gathered.
template <typename Take>
int32_t forEachAreaOfWorldMesh(const tagGVAEOBJECTID *worldKey, int32_t max, Take take)
{
    tagGRECT rect;
    if (!worldKey || GLOBAL_GetMapRectByMeshID(worldKey, &rect) != 0) {
        return 0;
    }
    if (rect.right == 0) {
        rect.right = 360000000;
    }
    int32_t n = 0;
    const int32_t regions = GLOBAL_GetRegionCount();
    for (int32_t i = 0; i < regions && n < max; ++i) {
        tagGVAEOBJECTID area{};
        // Both calls report success with 0; a region that does not cover the mesh, or has no mesh
        // id for it, adds nothing and the walk goes on.
        if (GLOBAL_RegionIsCover(&rect, i) != 0 || GLOBAL_GetRegionMeshID(i, worldKey, &area) != 0) {
            continue;
        }
        // take gets the running count so that it can write behind the earlier results. With max 8
        // and 3 gathered, the next region has room for 5 and must not add more.
        n += take(area, n);
    }
    return n;
}

}  // namespace

namespace navi::dbl {
bool adCodeLoaded() { return state() != nullptr; }

bool regionGroups(int32_t index, RegionGroups &out)
{
    Region *r = region(index);
    if (!r) {
        return false;
    }
    out = {r->C, r->A, r->P, r->K, r->width, r->recordSize};
    return true;
}

// storedOffset still contains the section bias of the current set; a caller that reads the file
// itself has to take it off.
bool regionSection(int32_t index, int32_t level, uint32_t &count, uint32_t &storedOffset)
{
    Region *r = region(index);
    if (!r || level < 1 || level > static_cast<int32_t>(r->K)) {
        return false;
    }
    count = r->sections[level - 1].count;
    storedOffset = r->sections[level - 1].stored;
    return true;
}

// Lends the group's own array, which goes away with dbAdCode_Uninit. group is 0-based, while the
// members are 1-based area numbers as areaCode expects them, and some may be 0.
bool groupMembers(int32_t index, int32_t group, const uint32_t **members, uint32_t *count)
{
    Region *r = region(index);
    if (!r || group < 0 || static_cast<uint32_t>(group) >= r->P) {
        return false;
    }
    *members = r->groups[static_cast<size_t>(group)].data();
    *count = static_cast<uint32_t>(r->groups[static_cast<size_t>(group)].size());
    return true;
}

uint32_t areaCode(int32_t index, uint32_t area)
{
    Region *r = region(index);
    if (!r || area < 1 || area > r->A) {
        return 0;
    }
    return r->areaCodes[area - 1];
}
}  // namespace navi::dbl

// Needs the global tables loaded and at least one region, and fails if the current set is already
// set up. No region file is opened here, so a damaged one shows up later, at the first query for
// that region.
int32_t dbAdCode_Init(void)
{
    if (!GLOBAL_IsLoaded() || state() || GLOBAL_GetRegionCount() <= 0) {
        return GD_ERR_FAILED;
    }
    const tagDBFILETYPEINFO *detail = dbConfig_GetFileInfo(DB_FILETYPE_ADCODE_DETAIL);
    const tagDBFILETYPEINFO *regionFile = dbConfig_GetFileInfo(DB_FILETYPE_ADCODE);
    if (!detail || !regionFile) {
        return GD_ERR_FAILED;
    }
    auto g = std::make_unique<AdCodeGlobal>();
    g->detailDirType = detail->ucDirType;
    g->regionDirType = regionFile->ucDirType;
    g->regionCount = GLOBAL_GetRegionCount();
    g->regions.resize(static_cast<size_t>(g->regionCount));
    state() = std::move(g);
    return 0;
}

// Frees the tables of the current set only. City records, cover ranges, code lists and group
// members handed out from them become invalid; calling it when nothing is set up does no harm.
int32_t dbAdCode_Uninit(void)
{
    state().reset();
    return 0;
}

// May read the region's file to answer, so 1 means that its tables are in memory.
int32_t dbAdCode_HasRegion(int32_t index) { return region(index) ? 1 : 0; }

const tagDBADCODECITY *dbAdCode_GetDirInfo(int32_t index, int32_t c)
{
    City *ci = city(index, c);
    return ci ? &ci->rec : nullptr;
}

// c is the 0-based city index, unlike the number taken by dbAdCode_GetDirByCityIdx.
int32_t dbAdCode_GetSubDir(int32_t index, int32_t c, GCHAR *dir)
{
    City *ci = city(index, c);
    if (!ci || !dir || !navi::dbl::joinPath(dir, {GLOBAL_GetDir(), regionDirName(index), ci->rec.szName, GSTR(u"/")})) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// area is a 1-based city number here: 1 is the first city, -1 asks for the region folder alone,
// and 0 or a number past the city count fails.
int32_t dbAdCode_GetDirByCityIdx(int32_t index, int32_t area, GCHAR *dir)
{
    if (!dir || !regionDirName(index) || !navi::dbl::joinPath(dir, {GLOBAL_GetDir(), regionDirName(index)})) {
        return GD_ERR_FAILED;
    }
    if (area == -1) {
        return 0;
    }
    Region *r = region(index);
    if (area <= 0 || !r || static_cast<uint32_t>(area) > r->C) {
        return GD_ERR_FAILED;
    }
    // dir is both source and target of the second join, so the join reads from a copy. The copy
    // also puts the region folder back in dir if the join fails.
    GCHAR base[GMAX_PATH];
    Gstrlcpy(base, dir, GMAX_PATH);
    if (!navi::dbl::joinPath(dir, {base, r->cities[static_cast<size_t>(area - 1)].rec.szName, GSTR(u"/")})) {
        Gstrlcpy(dir, base, GMAX_PATH);
        return GD_ERR_FAILED;
    }
    return 0;
}

int32_t dbAdCode_GetFileNameByFileObjectID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name)
{
    if (!object || !dir || !name) {
        return GD_ERR_FAILED;
    }
    dir[0] = 0;
    name[0] = 0;
    const tagDBFILETYPEINFO *type = dbConfig_GetFileInfo(object->unFileType);
    if (!type) {
        return GD_ERR_FAILED;
    }
    // A level of 0 is replaced by the file type's own and written back, so the caller's object is
    // changed.
    if (object->unDirLevel == 0) {
        object->unDirLevel = type->ucDirType;
    }
    const int32_t index = static_cast<int32_t>(object->unRegionIdx);
    switch (object->unDirLevel) {
    case 3: {
        City *ci = city(index, object->lCityIdx);
        if (!ci || !navi::dbl::joinPath(dir, {GLOBAL_GetDir(), regionDirName(index), ci->rec.szName, GSTR(u"/"),
                                               type->pszDirName})) {
            return GD_ERR_FAILED;
        }
        break;
    }
    case 2:
        if (!regionDirName(index) || !navi::dbl::joinPath(dir, {GLOBAL_GetDir(), regionDirName(index), type->pszDirName})) {
            return GD_ERR_FAILED;
        }
        break;
    // Succeeds with both strings empty, so the caller must not take a 0 result as proof of a
    // usable path.
    case 1:
        return 0;
    default:
        return GD_ERR_FAILED;
    }
    Gstrlcpy(name, type->szFileName, GMAX_PATH);
    return 0;
}

int32_t dbAdCode_GetFileObjectByAdCode(const tagGADMINCODE *adcode, tagDBFILEOBJECT *object)
{
    if (!adcode || !object) {
        return GD_ERR_FAILED;
    }
    object->lCityIdx = -1;
    const int32_t index = GLOBAL_GetRegionIdx(static_cast<uint32_t>(adcode->lCountryCode));
    if (index < 0 || !region(index)) {
        return GD_ERR_FAILED;
    }
    object->unRegionIdx = static_cast<uint32_t>(index);
    int32_t code = 0;
    if (poil_GetSpecLevelAdCode(adcode->lCountryCode, adcode->lAdminCode, 3, &code) != 0 || code <= 0) {
        return GD_ERR_FAILED;
    }
    // The table is searched for the level 3 code just as poil_GetSpecLevelAdCode gave it, without
    // the municipality rule that specLevel applies.
    object->lCityIdx = dbAdCode_GetSubDirIdxByAdCode(index, static_cast<uint32_t>(code));
    return object->lCityIdx >= 0 ? 0 : GD_ERR_FAILED;
}

// A plain search in file order; the first area with the code decides the city.
int32_t dbAdCode_GetSubDirIdxByAdCode(int32_t index, uint32_t code)
{
    Region *r = region(index);
    if (!r) {
        return -1;
    }
    for (uint32_t a = 0; a < r->A; ++a) {
        if (r->areaCodes[a] == code) {
            return static_cast<int32_t>(r->areaCities[a]) - 1;
        }
    }
    return -1;
}

// Succeeds even when no city is found for the mesh, so callers that need a city file must check
// lCityIdx for -1. The object is cleared before the key is copied, so key must not point into it.
int32_t dbAdCode_GetAreaFileObjectID(uint32_t type, const tagGVAEOBJECTID *key, tagDBFILEOBJECT *object)
{
    if (!key || !object) {
        return GD_ERR_FAILED;
    }
    const int32_t index = GLOBAL_GetRegionIdx(key->u16AdareaID);
    Region *r = index >= 0 ? region(index) : nullptr;
    if (!r) {
        return GD_ERR_FAILED;
    }
    const int32_t group = groupOf(r, key->u8LayerID, key->unMeshID);
    std::memset(object, 0, sizeof(*object));
    object->stKey = *key;
    object->unFileType = type;
    object->unLevel = key->u8LayerID;
    object->unDirLevel = dbConfig_GetFileDirType(type);
    object->unRegionIdx = static_cast<uint32_t>(index);
    // The top 8 bits of the object id select the group member and the low 24 bits are the object
    // number: 0x02000005 is object 5 of member 2.
    object->lMemberIdx = static_cast<int32_t>(key->unObjectID >> 24);
    object->unObjectNo = key->unObjectID & 0xFFFFFFu;
    // The group size stands only if subDirMeshInfo gives up early; otherwise it writes its own
    // count over this one.
    object->unMemberCount = group >= 0 && static_cast<uint32_t>(group) < r->P
                                ? static_cast<uint32_t>(r->groups[static_cast<size_t>(group)].size())
                                : 0u;
    subDirMeshInfo(object, r, group);
    return 0;
}

// Yields a single object for a region without city division, otherwise one per group member that
// has a usable file. complete becomes 0 when fewer objects than members are kept, whether max or a
// missing file caused it: 3 members with one unavailable return 2 and 0. With no region or no
// group it stays 1.
int32_t dbAdCode_GetFileObjectIDArray(uint32_t type, const tagGVAEOBJECTID *key, int32_t max,
                                      tagDBFILEOBJECT *objects, int32_t *complete)
{
    if (complete) {
        *complete = 1;
    }
    if (!key || !objects || max <= 0) {
        return 0;
    }
    const int32_t index = GLOBAL_GetRegionIdx(key->u16AdareaID);
    Region *r = index >= 0 ? region(index) : nullptr;
    if (!r) {
        return 0;
    }
    tagDBFILEOBJECT base{};
    base.stKey = *key;
    base.unFileType = type;
    base.unLevel = key->u8LayerID;
    base.unDirLevel = dbConfig_GetFileDirType(type);
    base.unRegionIdx = static_cast<uint32_t>(index);
    base.unObjectNo = key->unObjectID & 0xFFFFFFu;
    if (r->C < 2 || base.unDirLevel != 3) {
        base.lMemberIdx = -1;
        base.lCityIdx = 0;
        base.unCityMeshID = key->unMeshID;
        objects[0] = base;
        return 1;
    }
    const int32_t group = groupOf(r, key->u8LayerID, key->unMeshID);
    if (group < 0 || static_cast<uint32_t>(group) >= r->P) {
        return 0;
    }
    const size_t members = r->groups[static_cast<size_t>(group)].size();
    int32_t kept = 0;
    for (size_t i = 0; i < members && kept < max; ++i) {
        // Built in a local copy so that a skipped member leaves no trace in objects. Two members
        // of the same city both get an entry, with equal city and mesh id but different
        // lMemberIdx.
        tagDBFILEOBJECT o = base;
        o.lMemberIdx = static_cast<int32_t>(i);
        o.unMemberCount = static_cast<uint32_t>(members);
        subDirMeshInfo(&o, r, group);
        if (o.lCityIdx < 0 || dbAdCode_GetFileStatus(&o) == DB_STATUS_UNAVAILABLE) {
            continue;
        }
        objects[kept++] = o;
    }
    if (complete && static_cast<size_t>(kept) < members) {
        *complete = 0;
    }
    return kept;
}

int32_t dbAdCode_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects,
                                   uint32_t type, int32_t *complete)
{
    if (complete) {
        *complete = 1;
    }
    if (!objects) {
        return 0;
    }
    return forEachAreaOfWorldMesh(worldKey, max, [&](const tagGVAEOBJECTID &area, int32_t n) {
        int32_t done = 1;
        const int32_t added = dbAdCode_GetFileObjectIDArray(type, &area, max - n, objects + n, &done);
        // One region with missing files is enough to clear the flag, and later complete regions do
        // not set it again.
        if (!done && complete) {
            *complete = 0;
        }
        return added;
    });
}

const tagDBMESHRANGE *dbAdCode_GetAreaLevelInfo(const tagDBFILEOBJECT *object)
{
    if (!object) {
        return nullptr;
    }
    City *ci = city(static_cast<int32_t>(object->unRegionIdx), object->lCityIdx);
    const uint32_t l = object->stKey.u8LayerID;
    if (!ci || l < 1 || l > DB_ADCODE_LEVELS) {
        return nullptr;
    }
    return &ci->rec.astCover[l - 1];
}

int32_t dbAdCode_GetMeshCityGroupIdx(int32_t index, int32_t level, uint32_t id)
{
    return groupOf(region(index), level, id);
}

int32_t dbAdCode_GetMeshADCodeArray(const tagGVAEOBJECTID *areaKey, int32_t max, tagGADMINCODE *codes)
{
    if (!areaKey || !codes || max <= 0) {
        return 0;
    }
    const int32_t index = GLOBAL_GetRegionIdx(areaKey->u16AdareaID);
    Region *r = index >= 0 ? region(index) : nullptr;
    if (!r) {
        return 0;
    }
    const int32_t regionCode = static_cast<int32_t>(regionCodeOf(index));
    int32_t n = 0;
    if (r->C <= 1) {
        // A region of one city has no mesh groups: each of its meshes lies
        // in that city, whose code every area of the region gives.
        for (uint32_t a = 0; a < r->A && n < max; ++a) {
            const int32_t code = specLevel(regionCode, static_cast<int32_t>(r->areaCodes[a]), 3);
            // Several areas can come down to the same level 3 code, so a code already gathered is
            // left out. The group walk further down does not compare and gives an entry per
            // member.
            if (code > 0 && std::none_of(codes, codes + n, [&](const tagGADMINCODE &c) { return c.lAdminCode == code; })) {
                codes[n].lCountryCode = regionCode;
                codes[n].lAdminCode = code;
                ++n;
            }
        }
        return n;
    }
    const int32_t group = groupOf(r, areaKey->u8LayerID, areaKey->unMeshID);
    if (group < 0 || static_cast<uint32_t>(group) >= r->P) {
        return 0;
    }
    for (uint32_t area : r->groups[static_cast<size_t>(group)]) {
        if (n >= max) {
            break;
        }
        if (area == 0 || area > r->A) {
            continue;
        }
        const int32_t code = specLevel(regionCode, static_cast<int32_t>(r->areaCodes[area - 1]), 3);
        if (code > 0) {
            codes[n].lCountryCode = regionCode;
            codes[n].lAdminCode = code;
            ++n;
        }
    }
    return n;
}

int32_t dbAdCode_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *worldKey, int32_t max, tagGADMINCODE *codes)
{
    if (!codes) {
        return 0;
    }
    return forEachAreaOfWorldMesh(worldKey, max, [&](const tagGVAEOBJECTID &area, int32_t n) {
        return dbAdCode_GetMeshADCodeArray(&area, max - n, codes + n);
    });
}

// The count is that of the region's areas, not of its cities. The list belongs to the table and
// must not be freed; an unknown region gives 0 and a null list.
int32_t dbAdCode_GetCityAdCodeList(uint32_t regionCode, const uint32_t **list)
{
    Region *r = region(GLOBAL_GetRegionIdx(regionCode));
    if (!r) {
        if (list) *list = nullptr;
        return 0;
    }
    if (list) {
        *list = r->areaCodes.data();
    }
    return static_cast<int32_t>(r->A);
}

// Takes these seven codes from city form to province form, for example 310100 to 310000. Other
// values, 0 included, come back unchanged.
int32_t dbAdCode_MunicipalityRule(int32_t code)
{
    switch (code) {
    case 110100:
    case 120100:
    case 310100:
    case 500100:
    case 710100:
    case 810100:
    case 820100:
        return code - 100;
    default:
        return code;
    }
}

int32_t dbAdCode_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out)
{
    if (!adcode || !out) {
        return GD_ERR_FAILED;
    }
    const int32_t code = specLevel(adcode->lCountryCode, adcode->lAdminCode, level);
    // out is filled in even on failure, with a code of 0 or less.
    out->lCountryCode = adcode->lCountryCode;
    out->lAdminCode = code;
    return code > 0 ? 0 : GD_ERR_FAILED;
}

// Under fullFileStatus the answer is layered: an unavailable region hides its cities, and an
// unavailable city hides its files. File type 0 at city level asks for the city itself. A type
// byte that was not set reads as 0.
int32_t dbAdCode_GetFileStatus(tagDBFILEOBJECT *object)
{
    if (!object) {
        return DB_STATUS_UNAVAILABLE;
    }
    const int32_t index = static_cast<int32_t>(object->unRegionIdx);
    if (!navi::dbl::currentDescOptions().fullFileStatus) {
        // The city's byte of the file type alone; 0 when there is none.
        const City *ci = city(index, object->lCityIdx);
        return ci && object->unFileType < ci->typeStatus.size() ? ci->typeStatus[object->unFileType] : 0;
    }
    if (GLOBAL_GetFileStatus(index) == DB_STATUS_UNAVAILABLE) {
        return DB_STATUS_UNAVAILABLE;
    }
    const uint32_t level = object->unDirLevel != 0 ? object->unDirLevel : dbConfig_GetFileDirType(object->unFileType);
    if (level == 3) {
        City *ci = city(index, object->lCityIdx);
        if (!ci) {
            return DB_STATUS_UNAVAILABLE;
        }
        // The city is checked once, by opening its description file, and the result is remembered.
        // The check works on a copy of the object, so the caller's file type and level stay as
        // they were.
        if (ci->rec.lStatus == DB_STATUS_UNCHECKED) {
            tagDBFILEOBJECT info = *object;
            info.unFileType = DB_FILETYPE_DBINFO_CITY;
            info.unDirLevel = 3;
            GCHAR path[GMAX_PATH];
            tagDBDESCRIPTION desc;
            const bool ok = dblpub_GetdbinfoFileName(&info, path) == 0 && dblpub_GetDescription(path, &desc) == 0;
            ci->rec.lStatus = ok ? DB_STATUS_AVAILABLE : DB_STATUS_UNAVAILABLE;
        }
        if (ci->rec.lStatus == DB_STATUS_UNAVAILABLE) {
            return DB_STATUS_UNAVAILABLE;
        }
        if (object->unFileType != 0 && object->unFileType < ci->typeStatus.size()) {
            return ci->typeStatus[object->unFileType];
        }
        return ci->rec.lStatus;
    }
    if (level == 2) {
        Region *r = region(index);
        if (!r) {
            return DB_STATUS_UNAVAILABLE;
        }
        return object->unFileType < r->typeStatus.size() ? r->typeStatus[object->unFileType] : 0;
    }
    return GLOBAL_GetFileStatus(index);
}

// At city level file type 0 sets the status of the whole city, while at region level it is an
// ordinary index into the type bytes. Type bytes keep just the low 8 bits of status.
int32_t dbAdCode_SetFileStatus(const tagDBFILEOBJECT *object, int32_t status)
{
    if (!object) {
        return GD_ERR_FAILED;
    }
    const int32_t index = static_cast<int32_t>(object->unRegionIdx);
    const uint32_t level = object->unDirLevel != 0 ? object->unDirLevel : dbConfig_GetFileDirType(object->unFileType);
    if (level == 3) {
        City *ci = city(index, object->lCityIdx);
        if (!ci) {
            return GD_ERR_FAILED;
        }
        if (object->unFileType != 0) {
            if (object->unFileType >= ci->typeStatus.size()) {
                return GD_ERR_FAILED;
            }
            ci->typeStatus[object->unFileType] = static_cast<uint8_t>(status);
        } else {
            ci->rec.lStatus = status;
            // The per-type bytes were found under the old city status, so they are cleared with
            // it. Storing DB_STATUS_UNCHECKED makes the next full status query look at the city's
            // description again.
            std::fill(ci->typeStatus.begin(), ci->typeStatus.end(), 0);
        }
        return 0;
    }
    if (level == 2) {
        Region *r = region(index);
        if (!r || object->unFileType >= r->typeStatus.size()) {
            return GD_ERR_FAILED;
        }
        r->typeStatus[object->unFileType] = static_cast<uint8_t>(status);
        return 0;
    }
    return GD_ERR_FAILED;
}

// Numbers cells from 0, row by row from the top left, with y falling downwards; -1 means outside
// or bad input. For left 0, top 1000, right 1600, bottom 0 with 4 rows and 8 columns, a cell is
// 200 by 250, and the point (450, 600) lies in row 1, column 2, cell 10.
int32_t dbAdCode_GetPtInSubMeshMeshId(const tagGRECT *rect, const tagGPOINT *point, int32_t rows, int32_t cols)
{
    if (!rect || !point || rows <= 0 || cols <= 0 || dblpub_PtIsInRect(point, rect) != 0) {
        return -1;
    }
    const int64_t sh = (static_cast<int64_t>(rect->top) - rect->bottom) / rows;
    const int64_t sw = (static_cast<int64_t>(rect->right) - rect->left) / cols;
    // A rectangle with fewer units than rows or columns gives a cell size of 0, which the
    // divisions below could not take.
    if (sh == 0 || sw == 0) {
        return -1;
    }
    const int64_t row = (static_cast<int64_t>(rect->top) - point->y) / sh;
    const int64_t col = (static_cast<int64_t>(point->x) - rect->left) / sw;
    return static_cast<int32_t>(col + cols * row);
}
