/*
 * Turns administrative codes and file objects into map database paths, remembers which directories
 * have a file open, and finds mesh data inside those files. The layer has to be opened with
 * dblpub_Init first, because regions and directories are looked up in the loaded global tables.
 * For reading, dblpub_GetFileRank picks a cache slot for a file object, dblpub_CreateFileInfo
 * opens the file, and dblpub_GetMeshDataOffSet then leaves the data file and offset in the
 * tagDBFILEINFO. The cache holds file objects and use stamps but no file handles, so its caller
 * must keep the open files in step with the slots.
 */
#include "Engine/data/dblpub.h"

#include <cstdlib>
#include <cstring>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbadcode_point.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbinfo.h"
#include "Engine/data/dbl_io.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

// Only stored and handed back in this code. A failed first opening and dblpub_Uninit both clear
// it, so it has to be set again after either.
int32_t g_dblpub_lNetSupport = 0;

// Selects the file types whose stored mesh offsets are raised by DB_OFFSET_BIAS. The listed cases
// and the run 59 to 67 form one set: type 60 is biased, type 58 is not.
bool isBiasType(uint32_t type)
{
    switch (type) {
    case 0: case 5: case 8: case 15: case 19: case 23: case 24: case 25: case 26: case 35: case 40: case 42:
    case 43: case 46: case 49: case 55: case 56: case 70: case 71: case 72: case 74:
        return true;
    default:
        return type >= 59 && type <= 67;
    }
}

// A level set in the object wins over the one of its file type. The pointer is not tested here, so
// callers check it first.
uint32_t dirLevelOf(const tagDBFILEOBJECT *o)
{
    return o->unDirLevel != 0 ? o->unDirLevel : dbConfig_GetFileDirType(o->unFileType);
}

void closeInfo(tagDBFILEINFO *info)
{
    // The data handle may be the main handle itself. Closing it only when it differs prevents a
    // double close, and clearing both pointers afterwards makes a second call harmless.
    if (info->pDataFile && info->pDataFile != info->pMainFile) {
        Gfclose(info->pDataFile);
    }
    if (info->pMainFile) {
        Gfclose(info->pMainFile);
    }
    info->pDataFile = nullptr;
    info->pMainFile = nullptr;
}

}  // namespace

int32_t dblpub_Init(const GCHAR *path)
{
    // A second opening never closes the layer in use: on the same root it is
    // a no-op, on another root it fails.
    if (GLOBAL_IsLoaded()) {
        // The roots are compared as text, so another spelling of the same directory counts as a
        // different root and fails.
        return path && GLOBAL_GetDir() && Gstrcmp(path, GLOBAL_GetDir()) == 0 ? 0 : GD_ERR_FAILED;
    }
    if (GLOBAL_Init(path) != 0) {
        // Undo whatever the failed load had already set up before reporting the failure.
        GLOBAL_Uninit();
        g_dblpub_lNetSupport = 0;
        return GD_ERR_FAILED;
    }
    return 0;
}

int32_t dblpub_Uninit(void)
{
    GLOBAL_Uninit();
    g_dblpub_lNetSupport = 0;
    return 0;
}

int32_t dblpub_SetNetSupport(int32_t flag)
{
    g_dblpub_lNetSupport = flag;
    return 0;
}

int32_t dblpub_IsNetSupport(void) { return g_dblpub_lNetSupport; }

uint32_t dblpub_GetFileEncode(uint32_t type)
{
    return type <= DB_MAX_BIAS_TYPE && isBiasType(type) ? DB_OFFSET_BIAS : 0;
}

// Zero codes choose the level: no country gives level 1 (the data root), a country without an
// admin code gives level 2 (region), and both together give level 3 (city), where the
// administrative-code table completes the object. Only some fields are written, so callers here
// pass a zeroed object.
int32_t dblpub_GetFileObjectByAdCode(const tagGADMINCODE *adcode, tagDBFILEOBJECT *object)
{
    if (!adcode || !object) {
        return GD_ERR_FAILED;
    }
    // Set before any return so that levels 1 and 2 carry no city index.
    object->lCityIdx = -1;
    if (adcode->lCountryCode == 0) {
        object->unDirLevel = 1;
        object->unRegionIdx = 0;
        object->stKey.u16AdareaID = 0;
        return 0;
    }
    const int32_t index = GLOBAL_GetRegionIdx(static_cast<uint32_t>(adcode->lCountryCode));
    if (index < 0) {
        return GD_ERR_FAILED;
    }
    object->unRegionIdx = static_cast<uint32_t>(index);
    // The key takes the code held in the region table, cut to 16 bits, and not the country code of
    // the argument.
    object->stKey.u16AdareaID = static_cast<uint16_t>(GLOBAL_GetRegionDirInfo(index)->unCode);
    if (adcode->lAdminCode == 0) {
        object->unDirLevel = 2;
        return 0;
    }
    object->unDirLevel = 3;
    return dbAdCode_GetFileObjectByAdCode(adcode, object);
}

int32_t dblpub_GetFileObjectIDByAreaMeshID(uint32_t type, const tagGVAEOBJECTID *key, tagDBFILEOBJECT *object)
{
    return dbAdCode_GetAreaFileObjectID(type, key, object);
}

int32_t dblpub_GetAreaMeshIDByFileObjectID(const tagDBFILEOBJECT *object, tagGVAEOBJECTID *key)
{
    if (!object || !key) {
        return GD_ERR_FAILED;
    }
    key->u8LayerID = object->stKey.u8LayerID;
    key->u8Rev = object->stKey.u8Rev;
    key->u16AdareaID = object->stKey.u16AdareaID;
    key->unMeshID = object->stKey.unMeshID;
    // With no member index set, the member count takes the top byte. Using -1 directly would fill
    // that byte with 0xFF.
    const uint32_t high = object->lMemberIdx == -1 ? object->unMemberCount : static_cast<uint32_t>(object->lMemberIdx);
    // Object number 5 with member 2 gives 0x02000005. The mask keeps higher bits of the object
    // number out of the member byte, and only the low 8 bits of the member value survive the
    // shift.
    key->unObjectID = (object->unObjectNo & 0xFFFFFFu) | (high << 24);
    return 0;
}

int32_t dblpub_GetFileDirByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *dir, GCHAR *name)
{
    return dbAdCode_GetFileNameByFileObjectID(object, dir, name);
}

int32_t dblpub_GetFileNameByAreaMeshID(tagDBFILEOBJECT *object, GCHAR *path)
{
    GCHAR dir[GMAX_PATH];
    GCHAR name[GMAX_PATH];
    // The order of these tests matters: dir and name are uninitialised until the lookup has filled
    // them, so the join must come last.
    if (!path || dbAdCode_GetFileNameByFileObjectID(object, dir, name) != 0 || !navi::dbl::joinPath(path, {dir, name})) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// Yields the base directory of the object's level without the subdirectory of its file type, which
// callers such as dblpub_GetDirByAdCode append themselves.
int32_t dblpub_GetDir(tagDBFILEOBJECT *object, GCHAR *dir)
{
    if (!object || !dir || !GLOBAL_GetDir()) {
        return GD_ERR_FAILED;
    }
    const int32_t index = static_cast<int32_t>(object->unRegionIdx);
    switch (dirLevelOf(object)) {
    case 1:
        return navi::dbl::joinPath(dir, {GLOBAL_GetDir()}) ? 0 : GD_ERR_FAILED;
    case 2:
        return GLOBAL_GetRegionDir(index, dir);
    case 3:
        return dbAdCode_GetSubDir(index, object->lCityIdx, dir);
    default:
        return GD_ERR_FAILED;
    }
}

int32_t dblpub_GetDirByAdCode(const tagGADMINCODE *adcode, GCHAR *dir)
{
    tagDBFILEOBJECT object{};
    GCHAR base[GMAX_PATH];
    if (!dir || dblpub_GetFileObjectByAdCode(adcode, &object) != 0 || dblpub_GetDir(&object, base) != 0) {
        return GD_ERR_FAILED;
    }
    // The description file type of the level supplies the subdirectory: type 4 for the root, 6 for
    // a region, 34 for a city.
    const uint32_t type = object.unDirLevel == 1   ? DB_FILETYPE_DBINFO_ALL
                          : object.unDirLevel == 2 ? DB_FILETYPE_DBINFO_REGION
                                                   : DB_FILETYPE_DBINFO_CITY;
    const tagDBFILETYPEINFO *f = dbConfig_GetFileInfo(type);
    if (!f || !navi::dbl::joinPath(dir, {base, f->pszDirName})) {
        return GD_ERR_FAILED;
    }
    return 0;
}

int32_t dblpub_GetRegionDir(uint32_t regionCode, GCHAR *dir)
{
    return GLOBAL_GetRegionDir(GLOBAL_GetRegionIdx(regionCode), dir);
}

int32_t dblpub_GetFileName(uint32_t regionCode, int32_t areaIndex, uint32_t type, GCHAR *dir, GCHAR *name)
{
    const tagDBFILETYPEINFO *f = dbConfig_GetFileInfo(type);
    if (!f || !dir || !name) {
        return GD_ERR_FAILED;
    }
    const int32_t index = GLOBAL_GetRegionIdx(regionCode);
    GCHAR base[GMAX_PATH];
    // A region-level type has no city part in its path, so areaIndex is replaced by -1 whatever
    // the caller passed.
    const int32_t area = f->ucDirType == 2 ? -1 : areaIndex;
    if (dbAdCode_GetDirByCityIdx(index, area, base) != 0 || !navi::dbl::joinPath(dir, {base, f->pszDirName})) {
        return GD_ERR_FAILED;
    }
    // The copy is bounded by GMAX_PATH, so name must have room for that many units.
    Gstrlcpy(name, f->szFileName, GMAX_PATH);
    return 0;
}

// Nonzero means the same directory, and 0 means a different one or a null argument; the cache
// functions read nonzero as a match. Cities need equal region code and city index, regions only
// the region code. Two level 1 objects compare as different. The file type is not compared, which
// is why a cache must serve a single type.
int32_t dblpub_IsChangeDir(const tagDBFILEOBJECT *a, const tagDBFILEOBJECT *b)
{
    if (!a || !b) {
        return 0;
    }
    const uint32_t la = dirLevelOf(a);
    if (la != dirLevelOf(b)) {
        return 0;
    }
    if (la == 3 && a->stKey.u16AdareaID == b->stKey.u16AdareaID && a->lCityIdx == b->lCityIdx) {
        return GD_ERR_FAILED;
    }
    if (la == 2 && a->stKey.u16AdareaID == b->stKey.u16AdareaID) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// City types get 8 slots, region types one slot per region, and others a single slot. The region
// count is read once, here, so the layer should be loaded before a region cache is created.
tagDBFILERANK *dblpub_CreateFileRank(uint32_t type)
{
    const uint32_t dirType = dbConfig_GetFileDirType(type);
    uint32_t slots = 1;
    if (dirType == 3) {
        slots = DB_RANK_CITY_SLOTS;
    } else if (dirType == 2 && GLOBAL_GetRegionCount() != 0) {
        slots = static_cast<uint32_t>(GLOBAL_GetRegionCount());
    }
    auto *rank = static_cast<tagDBFILERANK *>(std::calloc(1, sizeof(tagDBFILERANK)));
    if (!rank) {
        return nullptr;
    }
    rank->pstObjects = static_cast<tagDBFILEOBJECT *>(std::calloc(slots, sizeof(tagDBFILEOBJECT)));
    rank->plStamps = static_cast<int32_t *>(std::calloc(slots, sizeof(int32_t)));
    if (!rank->pstObjects || !rank->plStamps) {
        // Either array may be null at this point; the destroy function copes because free accepts
        // null.
        dblpub_DestroyFileRank(rank);
        return nullptr;
    }
    rank->unDirType = dirType;
    rank->unSlots = slots;
    return rank;
}

int32_t dblpub_DestroyFileRank(tagDBFILERANK *rank)
{
    if (rank) {
        std::free(rank->pstObjects);
        std::free(rank->plStamps);
        std::free(rank);
    }
    return 0;
}

// Forgets the objects and stamps but closes no file, since the cache holds no handles. The caller
// has to close its open-file records itself.
int32_t dblpub_ClearFileRank(tagDBFILERANK *rank)
{
    if (!rank) {
        return GD_ERR_FAILED;
    }
    std::memset(rank->pstObjects, 0, rank->unSlots * sizeof(tagDBFILEOBJECT));
    std::memset(rank->plStamps, 0, rank->unSlots * sizeof(int32_t));
    rank->lUseCounter = 0;
    rank->lCurrent = 0;
    return 0;
}

// Returns the slot for the object and tells through state what to do with it: DB_RANK_HIT means
// the slot already stands for this directory, DB_RANK_OPEN that it was just assigned and its file
// must be opened. An unavailable file also returns a slot number, so the state has to be tested
// before the slot is used.
int32_t dblpub_GetFileRank(tagDBFILERANK *rank, const tagDBFILEOBJECT *object, int32_t *state)
{
    if (!rank || !object || rank->unSlots == 0) {
        if (state) *state = DB_RANK_UNAVAILABLE;
        return 0;
    }
    int32_t st = DB_RANK_OPEN;
    const int32_t cur = rank->lCurrent >= 0 && static_cast<uint32_t>(rank->lCurrent) < rank->unSlots ? rank->lCurrent : 0;
    int32_t slot = -1;
    // Repeated lookups in the same directory end here, without asking for the file status or
    // scanning the slots.
    if (rank->plStamps[cur] != 0 && dblpub_IsChangeDir(&rank->pstObjects[cur], object) != 0) {
        st = DB_RANK_HIT;
        slot = cur;
    } else {
        // The status call takes a writable object, so it gets a copy and the caller's const object
        // stays unchanged.
        tagDBFILEOBJECT probe = *object;
        if (dbAdCode_GetFileStatus(&probe) == DB_STATUS_UNAVAILABLE) {
            // Stamps, objects and the current slot stay as they were, so a lookup of an
            // unavailable file does not push out a cached one.
            rank->lState = DB_RANK_UNAVAILABLE;
            if (state) *state = DB_RANK_UNAVAILABLE;
            return cur;
        }
        int32_t oldest = 0;
        for (uint32_t i = 0; i < rank->unSlots; ++i) {
            if (rank->plStamps[i] != 0 && dblpub_IsChangeDir(&rank->pstObjects[i], object) != 0) {
                slot = static_cast<int32_t>(i);
                st = DB_RANK_HIT;
                break;
            }
            // The lowest stamp is the least recently used slot, and a free slot with stamp 0 beats
            // used ones. Stamps 5, 0, 3 choose slot 1; stamps 5, 7, 3 choose slot 2.
            if (rank->plStamps[i] < rank->plStamps[oldest]) {
                oldest = static_cast<int32_t>(i);
            }
        }
        if (slot < 0) {
            slot = oldest;
            // The previous object of the slot is overwritten. Its file, if still open, gets closed
            // when dblpub_CreateFileInfo is called on the matching record.
            rank->pstObjects[slot] = *object;
            st = DB_RANK_OPEN;
        }
    }
    // Incrementing before storing gives the first use stamp 1, since 0 marks a free slot.
    rank->plStamps[slot] = ++rank->lUseCounter;
    rank->lCurrent = slot;
    rank->lState = st;
    if (state) *state = st;
    return slot;
}

// Frees the slot of a region or city and returns its number so the caller can close the file kept
// for it; -1 means nothing matched. Levels must agree, so a region code does not match a city
// slot. The current slot may be the one freed, which dblpub_GetFileRank handles by testing its
// stamp.
int32_t dblpub_GetCloseFileRank(tagDBFILERANK *rank, const tagGADMINCODE *adcode)
{
    tagDBFILEOBJECT object{};
    if (!rank || dblpub_GetFileObjectByAdCode(adcode, &object) != 0 || (object.unDirLevel != 2 && object.unDirLevel != 3)) {
        return -1;
    }
    for (uint32_t i = 0; i < rank->unSlots; ++i) {
        if (rank->plStamps[i] != 0 && dblpub_IsChangeDir(&rank->pstObjects[i], &object) != 0) {
            std::memset(&rank->pstObjects[i], 0, sizeof(tagDBFILEOBJECT));
            rank->plStamps[i] = 0;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Opens the object's main file in a record that must be zeroed or previously used, because its old
// handles are closed first. The table positions, record sizes, record count and sub-file kind are
// not filled here; they must be set before dblpub_GetMeshDataOffSet is called.
int32_t dblpub_CreateFileInfo(tagDBFILEINFO *info, const tagDBFILEOBJECT *object)
{
    if (!info || !object) {
        return GD_ERR_FAILED;
    }
    tagDBFILEOBJECT o = *object;
    GCHAR dir[GMAX_PATH];
    GCHAR name[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    bool ok = dbAdCode_GetFileNameByFileObjectID(&o, dir, name) == 0;
    if (ok && o.unDirLevel == 1) {
        // Level-1 files live under the data root (dblpub_GetDir).
        const tagDBFILETYPEINFO *f = dbConfig_GetFileInfo(o.unFileType);
        ok = f && navi::dbl::joinPath(dir, {GLOBAL_GetDir(), f->pszDirName});
        if (ok) {
            Gstrlcpy(name, f->szFileName, GMAX_PATH);
        }
    }
    ok = ok && name[0] != 0 && navi::dbl::joinPath(path, {dir, name});
    // The old files are closed even when the new path could not be built, so a failed call leaves
    // no handle of the previous object behind.
    closeInfo(info);
    if (ok) {
        Gstrlcpy(info->szDir, dir, GMAX_PATH);
        info->pMainFile = Gfopen(path, GSTR(u"rb"));
        info->pDataFile = info->pMainFile;
        ok = info->pMainFile != nullptr;
    }
    if (!ok) {
        // Recording the failure lets a later status check in dblpub_GetFileRank turn the file down
        // without another attempt to open it.
        dbAdCode_SetFileStatus(&o, DB_STATUS_UNAVAILABLE);
        return GD_ERR_FAILED;
    }
    // Without this reset, asking for the same index as in the previous file would return that
    // file's offset.
    info->lLastIndex = -1;
    info->lOffset = 0;
    info->unSubFileNo = 0;
    info->unBias = dblpub_GetFileEncode(o.unFileType);
    return 0;
}

int32_t dblpub_DestroyFileInfo(tagDBFILEINFO *info)
{
    if (!info) {
        return GD_ERR_FAILED;
    }
    closeInfo(info);
    std::memset(info, 0, sizeof(*info));
    // Zero is a valid mesh index, so the cleared record needs -1 to say that nothing was looked
    // up. The record's own memory stays with the caller.
    info->lLastIndex = -1;
    return 0;
}

// On success returns 0, with the position in info->lOffset and the file to read in
// info->pDataFile, which may have become another sub-file. A handle taken from the record before
// this call may therefore be closed afterwards.
int32_t dblpub_GetMeshDataOffSet(tagDBFILEINFO *info, int32_t index)
{
    if (!info || index < 0 || static_cast<uint32_t>(index) >= info->unRecordCount) {
        return GD_ERR_FAILED;
    }
    if (index == info->lLastIndex) {
        // Failures are remembered too: offset 0 stands for a mesh without usable data, and asking
        // again fails without reading the file.
        return info->lOffset != 0 ? 0 : GD_ERR_FAILED;
    }
    // Noted before the read, so that each failure below is already stored as offset 0 for this
    // index.
    info->lLastIndex = index;
    info->lOffset = 0;
    const uint32_t size = info->unOffsetRecSize;
    // the record must fit the 260-byte buffer and hold the offset.
    if (size < 4 || size > DB_OFFSET_RECORD_MAX) {
        return GD_ERR_FAILED;
    }
    uint8_t record[DB_OFFSET_RECORD_MAX];
    // The sum is done in 64 bits so that a large index cannot wrap. A table at 112 with 5-byte
    // records puts index 3 at 127.
    if (!navi::dbl::readAt(info->pMainFile, static_cast<uint64_t>(info->unTablePos) + static_cast<uint64_t>(index) * size,
                           record, size)) {
        return GD_ERR_FAILED;
    }
    navi::dbl::ByteView v(record, size);
    uint32_t stored = 0;
    v.u32(0, stored);
    int32_t sub = 0;
    uint32_t width = 0;
    // The sub-file number follows the 4-byte offset, in the width its kind gives. A kind outside 1
    // to 6 means the records have none, and sub stays 0.
    if (info->unSubFileKind >= 1 && info->unSubFileKind <= 6 && !v.value(4, info->unSubFileKind, sub, width)) {
        return GD_ERR_FAILED;
    }
    if (sub != 0 && static_cast<uint32_t>(sub) != info->unSubFileNo) {
        if (info->pDataFile && info->pDataFile != info->pMainFile) {
            Gfclose(info->pDataFile);
        }
        // A null data file marks the switch as incomplete; if the name cannot be read or the file
        // not opened, the test after this block reports the failure.
        info->pDataFile = nullptr;
        info->unSubFileNo = 0;
        const uint32_t nameSize = info->unNameRecSize;
        uint8_t raw[DB_NAME_RECORD_MAX + 1];
        // Sub-file numbers start at 1: number 3 with 20-byte names is read 40 bytes into the name
        // table. Signed kinds can yield negative numbers, which are refused here.
        if (sub > 0 && nameSize >= 1 && nameSize <= DB_NAME_RECORD_MAX &&
            navi::dbl::readAt(info->pMainFile,
                              static_cast<uint64_t>(info->unNameTablePos) + static_cast<uint64_t>(sub - 1) * nameSize,
                              raw, nameSize)) {
            GCHAR name[GMAX_PATH];
            GCHAR path[GMAX_PATH];
            navi::dbl::gbkToText(raw, nameSize, name, GMAX_PATH);
            if (navi::dbl::isSafeFileName(name) && navi::dbl::joinPath(path, {info->szDir, name})) {
                info->pDataFile = Gfopen(path, GSTR(u"rb"));
            }
        }
    }
    // A stored value not above the bias means no data, and subtracting would give 0 or wrap. With
    // a bias of 5, a stored 5 fails and a stored 117 becomes offset 112.
    if (!info->pDataFile || stored <= info->unBias) {
        info->lOffset = 0;
        return GD_ERR_FAILED;
    }
    info->lOffset = static_cast<int32_t>(stored - info->unBias);
    if (sub != 0) {
        // Noted only after success. A newly opened sub-file whose lookup failed keeps number 0 and
        // is closed and reopened by the next lookup that names it.
        info->unSubFileNo = static_cast<uint32_t>(sub);
    }
    return 0;
}

// Returns 0 only when the area's data is available. City status comes from the administrative-code
// tables; region status is kept in the global tables and worked out on first demand.
int32_t dblpub_GetAdareaDataStatus(const tagGADMINCODE *adcode)
{
    tagDBFILEOBJECT object{};
    if (!adcode || adcode->lCountryCode == 0 || dblpub_GetFileObjectByAdCode(adcode, &object) != 0) {
        return GD_ERR_FAILED;
    }
    int32_t status = 0;
    if (object.unDirLevel == 3) {
        // City availability is kept under file type 0, the same type dblpub_SetAdareaDataStatus
        // writes.
        object.unFileType = 0;
        status = dbAdCode_GetFileStatus(&object);
    } else {
        const int32_t index = static_cast<int32_t>(object.unRegionIdx);
        status = GLOBAL_GetFileStatus(index);
        if (status == DB_STATUS_UNCHECKED) {
            GCHAR path[GMAX_PATH];
            tagDBDESCRIPTION desc;
            // Reading the description serves only as a test that the region's data is there; its
            // contents are dropped. The outcome is stored, so later calls do not touch the file.
            const bool ok = dblpub_GetdbinfoFileName(&object, path) == 0 && dblpub_GetDescription(path, &desc) == 0;
            status = ok ? DB_STATUS_AVAILABLE : DB_STATUS_UNAVAILABLE;
            GLOBAL_SetFileStatus(index, status);
        }
    }
    return status == DB_STATUS_AVAILABLE ? 0 : GD_ERR_FAILED;
}

// Sets the state that dblpub_GetAdareaDataStatus reads. Giving a region DB_STATUS_UNCHECKED makes
// the next query test its description file again.
int32_t dblpub_SetAdareaDataStatus(const tagGADMINCODE *adcode, int32_t status)
{
    tagDBFILEOBJECT object{};
    if (!adcode || adcode->lCountryCode == 0) {
        return GD_ERR_FAILED;
    }
    if (adcode->lAdminCode != 0) {
        if (dblpub_GetFileObjectByAdCode(adcode, &object) != 0) {
            return GD_ERR_FAILED;
        }
        object.unFileType = 0;
        object.unDirLevel = 3;
        return dbAdCode_SetFileStatus(&object, status);
    }
    return GLOBAL_SetFileStatus(GLOBAL_GetRegionIdx(static_cast<uint32_t>(adcode->lCountryCode)), status);
}

int32_t dblpub_GetLayerGridInfo(int32_t level, tagDBLAYERGRID *grid) { return GLOBAL_GetLayerGridInfo(level, grid); }
int32_t dblpub_GetAreaLayerMapID(int32_t level, const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out)
{
    return GLOBAL_GetAreaLayerMapID(level, key, out);
}
int32_t dblpub_GetTopLayMapNo(const tagGVAEOBJECTID *key, tagGVAEOBJECTID *out)
{
    // Asks for the layer one below the key's own, so layer 3 looks up layer 2. The byte is widened
    // to int before subtracting, so layer 0 gives -1 and not 255.
    return key ? GLOBAL_GetAreaLayerMapID(key->u8LayerID - 1, key, out) : GD_ERR_FAILED;
}
int32_t dblpub_GetWorldMeshIDByAreaMeshID(const tagGVAEOBJECTID *areaKey, tagGVAEOBJECTID *worldKey)
{
    return GLOBAL_GetWorldMeshID(areaKey, worldKey);
}
int32_t dblpub_GetWorldMeshIIDArray(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    // Callers give a map scale, while the mesh search works on data layers, so the scale is
    // converted first.
    return GLOBAL_GetWorldMeshIIDArray(GLOBAL_GetDataLayer(scale), rect, max, keys);
}
int32_t dblpub_GetWorldSubMeshIIDArray(int32_t scale, const tagGRECT *rect, int32_t rows, int32_t cols, int32_t max,
                                       tagGVAEOBJECTID *keys)
{
    return GLOBAL_GetWorldSubMeshIIDArray(GLOBAL_GetDataLayer(scale), rect, rows, cols, max, keys);
}
uint32_t dblpub_GetSoundID(int32_t index) { return dbConfig_GetSoundID(index); }
uint32_t dblpub_GetPoiType(int32_t index, int32_t i, uint32_t *value) { return dbConfig_GetPoiType(index, i, value); }
uint32_t dblpub_GetRoadWidth(int32_t index, int32_t i) { return dbConfig_GetRoadWidth(index, i); }
uint32_t dblpub_GetLanguageFileType(int32_t row, int32_t column) { return dbConfig_GetLanguageFileType(row, column); }
int32_t dblpub_GetLanguageList(uint32_t regionCode, const uint32_t **list)
{
    // The configuration tables are addressed by region index, so the region code is translated
    // before the call, as in the two functions below.
    return dbConfig_GetLanguageList(GLOBAL_GetRegionIdx(regionCode), list);
}
uint32_t dblpub_Get3DObjID(uint32_t regionCode, int32_t landmark)
{
    return dbConfig_Get3DObjID(GLOBAL_GetRegionIdx(regionCode), landmark);
}
uint32_t dblpub_GetPoiGateSize(uint32_t regionCode) { return dbConfig_GetPoiGatePicSize(GLOBAL_GetRegionIdx(regionCode)); }
int32_t dblpub_GetAreaMeshIDList(const tagGVAEOBJECTID *worldKey, int32_t max, tagDBFILEOBJECT *objects, uint32_t type,
                                 int32_t *complete)
{
    return dbAdCode_GetAreaMeshIDList(worldKey, max, objects, type, complete);
}
void *dblpub_CreateAdCodeHandle(void) { return dbAdCode_CreateAssociationID(); }
// The handle must come from dblpub_CreateAdCodeHandle and request must point to a
// tagDBADCODEREQUEST. Both arrive as void pointers, so a wrong type is not caught by the compiler.
int32_t dblpub_GetAdmincodes(void *handle, const tagGPOINT *point, void *request)
{
    return dbAdCode_GetAdmincodes(static_cast<tagDBADCODEHANDLE *>(handle), point,
                                  static_cast<tagDBADCODEREQUEST *>(request));
}
int32_t dblpub_ReleaseAdCodeHandle(void *handle)
{
    return dbAdCode_ReleaseAssociationID(static_cast<tagDBADCODEHANDLE *>(handle));
}
int32_t dblpub_IsCloseAdCodeFile(void *handle, const tagGADMINCODE *adcode)
{
    return dbAdCode_IsCloseAdCodeFile(static_cast<tagDBADCODEHANDLE *>(handle), adcode);
}
int32_t dblpub_GetSpecLevelAdCode(const tagGADMINCODE *adcode, int32_t level, tagGADMINCODE *out)
{
    return dbAdCode_GetSpecLevelAdCode(adcode, level, out);
}
int32_t dblpub_GetCityAdCodeList(uint32_t regionCode, const uint32_t **list)
{
    return dbAdCode_GetCityAdCodeList(regionCode, list);
}
int32_t dblpub_GetADCodeByWorldMeshID(const tagGVAEOBJECTID *worldKey, int32_t max, tagGADMINCODE *codes)
{
    if (!worldKey || worldKey->u8LayerID < 2) {
        // A null key or a layer below 2 returns 0 with codes left untouched.
        return 0;
    }
    return dbAdCode_GetADCodeByWorldMeshID(worldKey, max, codes);
}
