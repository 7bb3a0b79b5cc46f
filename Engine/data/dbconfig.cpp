/*
 * Parses the main configuration file into a Config and answers indexed lookups on its sound ids,
 * file types and language-dependent values. Lookups that take a region index go through region(),
 * which reads that region's own file the first time it is asked for and keeps the result in its
 * slot. state() picks the installed or online Config from the calling thread's current set, so
 * loading, lookups and unloading must run under the same set. dbConfig_Init has to succeed first,
 * and before that lookups return null, 0 or a default. The global data must be loaded earlier
 * still, because region() takes the region code from it.
 */
#include "Engine/data/dbconfig.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

using navi::dbl::ByteView;

namespace {

// Upper bound on record counts read from a file, so a damaged count cannot ask for a huge
// allocation.
constexpr uint32_t kMaxCount = 1u << 20;

struct DirName {
    uint8_t type = 0;
    GCHAR name[DB_CONFIG_NAME_UNITS] = {};
};

// The zero placeholders at entry 0 move file record i to index i + 1, so index 0 reads as
// "nothing". The language list has no placeholder and starts at 0.
struct RegionConfig {
    std::vector<uint32_t> poiTypes{0, 0};  // pairs, entry 0 = {0, 0}
    std::vector<uint32_t> roadWidths{0};   // entry 0 empty
    std::vector<uint32_t> languages;
    uint32_t block[7] = {};
    std::vector<uint32_t> objects3d;       // pairs {id, flag}
};

// The totals count the blank entry 0 as well. languageValues is a rows by cols table stored row by
// row. Each DirName has its own allocation, so the pszDirName pointers held in files stay valid
// while dirs grows.
struct Config {
    int32_t regionCount = 0;
    uint32_t soundTotal = 1;
    uint32_t fileTotal = 1;
    uint32_t rows = 0;
    uint32_t cols = 0;
    std::vector<uint32_t> sounds{0};
    std::vector<std::unique_ptr<DirName>> dirs;
    std::vector<tagDBFILETYPEINFO> files;
    std::vector<uint32_t> languageKeys;
    std::vector<uint32_t> languageValues;
    std::vector<std::unique_ptr<RegionConfig>> regions;
};

// The installed data's and the online data's dbconfig.dat (dbglobal.h).
std::unique_ptr<Config> g_pstdbconfig;
std::unique_ptr<Config> g_pstnetdbconfig;
const GCHAR kEmpty[1] = {0};

// Returns the slot itself, not the Config, so that dbConfig_Init can fill it and dbConfig_Uninit
// can empty it.
std::unique_ptr<Config> &state()
{
    return navi::dbl::currentDescSet() == navi::dbl::DescSet::kOnline ? g_pstnetdbconfig : g_pstdbconfig;
}

// Builds the whole Config before handing it out; a failed check returns null and leaves nothing
// half loaded. The reads inside the tables ignore their results because v.has() has already proved
// the full extent.
std::unique_ptr<Config> readConfig(const GCHAR *path, int32_t regionCount)
{
    std::vector<uint8_t> bytes;
    if (!path || !navi::dbl::readWholeFile(path, bytes)) {
        return nullptr;
    }
    ByteView v(bytes);
    // Six counts or lengths come first, then the positions of the sound table (w[6]), the
    // directory and file type records (w[7]) and the language table (w[8]).
    uint32_t w[9];
    for (uint32_t i = 0; i < 9; ++i) {
        if (!v.u32(DB_FILE_HEAD_SIZE + 4u * i, w[i])) {
            return nullptr;
        }
    }
    const uint32_t S = w[0], L = w[1], D = w[2], F = w[3], G = w[4], H = w[5];
    // A name of L bytes must leave room for its terminator. The product is taken in 64 bits
    // because G and H at their limits would overflow 32.
    if (S > kMaxCount || L >= DB_CONFIG_NAME_UNITS || D > DB_CONFIG_MAX_DIRS || F > DB_CONFIG_MAX_TYPES ||
        G > kMaxCount || H > 4096 || static_cast<uint64_t>(G) * (H + 1) > kMaxCount) {
        return nullptr;
    }
    auto cfg = std::make_unique<Config>();
    cfg->soundTotal = S + 1;
    cfg->fileTotal = F + 1;
    cfg->rows = G;
    cfg->cols = H;
    if (S != 0) {
        if (w[6] < DB_FILE_HEAD_SIZE || !v.has(w[6], 4ull * S)) {
            return nullptr;
        }
        cfg->sounds.resize(S + 1);
        for (uint32_t i = 0; i < S; ++i) {
            v.u32(w[6] + 4ull * i, cfg->sounds[i + 1]);
        }
    }
    // Entry 0 stays blank, so file types are used directly as indexes. Each entry starts with the
    // shared empty folder name, so pszDirName is never null even when the file names no directory.
    cfg->files.resize(F + 1);
    for (auto &f : cfg->files) {
        std::memset(&f, 0, sizeof(f));
        f.pszDirName = kEmpty;
    }
    if (F != 0) {
        // D directory records of 1 + L bytes are followed directly by F file records of 4 + L
        // bytes. With L = 20 and D = 3 the directories take 63 bytes, and type 2 starts at w[7] +
        // 63 + 24.
        const uint64_t dirBytes = (1ull + L) * D;
        if (w[7] < DB_FILE_HEAD_SIZE || !v.has(w[7], dirBytes + (4ull + L) * F)) {
            return nullptr;
        }
        for (uint32_t d = 0; d < D; ++d) {
            auto dir = std::make_unique<DirName>();
            uint32_t type = 0;
            v.u8(w[7] + (1ull + L) * d, type);
            dir->type = static_cast<uint8_t>(type);
            GCHAR name[DB_CONFIG_NAME_UNITS];
            // The capacity is one unit short to leave room for the slash added below.
            v.gbk(w[7] + (1ull + L) * d + 1, L, name, DB_CONFIG_NAME_UNITS - 1);
            // Every path of a file type starts with its folder: it may only
            // name a folder below the data root.
            if (!navi::dbl::isSafeFolderPath(name)) {
                return nullptr;
            }
            // An empty name gets no slash, otherwise it would turn into a bare "/".
            if (name[0] != 0) {
                Gstrlcat(name, GSTR(u"/"), DB_CONFIG_NAME_UNITS);
            }
            Gstrlcpy(dir->name, name, DB_CONFIG_NAME_UNITS);
            cfg->dirs.push_back(std::move(dir));
        }
        for (uint32_t k = 1; k <= F; ++k) {
            const uint64_t at = w[7] + dirBytes + (4ull + L) * (k - 1);
            uint32_t packed = 0;
            v.u32(at, packed);
            tagDBFILETYPEINFO &f = cfg->files[k];
            // The top two bits and the low 16 bits are used: 0x80000003 gives ucTwoBit 2 and
            // directory 3, which is dirs[2]. Index 0, or one above D, keeps the empty folder and
            // directory type 0.
            f.ucTwoBit = static_cast<uint8_t>(packed >> 30);
            const uint32_t dirIndex = packed & 0xFFFFu;
            if (dirIndex >= 1 && dirIndex <= D) {
                DirName &dir = *cfg->dirs[dirIndex - 1];
                // The name is cleared in the shared DirName, so it becomes empty for every type
                // linked to the same directory record.
                if (k == DB_FILETYPE_DBINFO_CITY && navi::dbl::currentDescOptions().emptyCityInfoDir) {
                    dir.name[0] = 0;
                }
                f.ucDirType = dir.type;
                f.pszDirName = dir.name;
            }
            v.gbk(at + 4, L, f.szFileName, DB_CONFIG_NAME_UNITS);
            if (f.szFileName[0] != 0 && !navi::dbl::isSafeFileName(f.szFileName)) {
                return nullptr;
            }
        }
    }
    if (G != 0) {
        if (w[8] < DB_FILE_HEAD_SIZE || !v.has(w[8], 4ull * (H + 1) * G)) {
            return nullptr;
        }
        cfg->languageKeys.resize(G);
        cfg->languageValues.resize(static_cast<size_t>(G) * H);
        for (uint32_t r = 0; r < G; ++r) {
            // A row is one key followed by H values. With H = 3, row 2 starts 32 bytes into the
            // table and its values go to languageValues[6] to [8].
            const uint64_t at = w[8] + 4ull * (H + 1) * r;
            v.u32(at, cfg->languageKeys[r]);
            for (uint32_t c = 0; c < H; ++c) {
                v.u32(at + 4 + 4ull * c, cfg->languageValues[static_cast<size_t>(r) * H + c]);
            }
        }
    }
    // The slots stay null here; region() fills them on demand.
    cfg->regionCount = regionCount < 0 ? 0 : regionCount;
    cfg->regions.resize(static_cast<size_t>(cfg->regionCount));
    return cfg;
}

// Reads one region file, or returns null if it cannot be read or a required table lies outside it.
// The header gives three counts, their three table positions, the block position, the object count
// and the object position.
std::unique_ptr<RegionConfig> readRegion(const GCHAR *path)
{
    std::vector<uint8_t> bytes;
    if (!navi::dbl::readWholeFile(path, bytes)) {
        return nullptr;
    }
    ByteView v(bytes);
    uint32_t w[9];
    for (uint32_t i = 0; i < 9; ++i) {
        if (!v.u32(DB_FILE_HEAD_SIZE + 4u * i, w[i])) {
            return nullptr;
        }
    }
    const uint32_t P = w[0], W = w[1], N = w[2], M = w[7];
    // An empty table passes whatever its position says; any other must start after the file head
    // and fit in the file.
    auto table = [&](uint32_t count, uint32_t at, uint32_t size) {
        return count == 0 || (count <= kMaxCount && at >= DB_FILE_HEAD_SIZE && v.has(at, static_cast<uint64_t>(size) * count));
    };
    if (!table(P, w[3], 8) || !table(W, w[4], 4) || !table(N, w[5], 4)) {
        return nullptr;
    }
    auto rc = std::make_unique<RegionConfig>();
    // With P = 2 the vector has six words: the zero pair, then the file's words from index 2.
    rc->poiTypes.resize(2ull * (P + 1));
    for (uint32_t i = 0; i < 2 * P; ++i) {
        v.u32(w[3] + 4ull * i, rc->poiTypes[2 + i]);
    }
    rc->roadWidths.resize(W + 1ull);
    for (uint32_t i = 0; i < W; ++i) {
        v.u32(w[4] + 4ull * i, rc->roadWidths[1 + i]);
    }
    rc->languages.resize(N);
    for (uint32_t i = 0; i < N; ++i) {
        v.u32(w[5] + 4ull * i, rc->languages[i]);
    }
    // Taken as signed, so a position of zero or with the top bit set means there is no block. The
    // block then stays zero and the object list empty.
    const int32_t blockPos = static_cast<int32_t>(w[6]);
    if (blockPos > 0) {
        if (w[6] < DB_FILE_HEAD_SIZE || !v.has(w[6], 28)) {
            return nullptr;
        }
        for (uint32_t i = 0; i < 7; ++i) {
            v.u32(w[6] + 4ull * i, rc->block[i]);
        }
        // The object table counts only if it directly follows the 28-byte block: a block at 200
        // needs objects at 228. Otherwise the list stays empty and the rest of the file is still
        // used.
        if (M != 0 && M <= kMaxCount && static_cast<uint64_t>(w[8]) == static_cast<uint64_t>(w[6]) + 28 &&
            v.has(w[8], 8ull * M)) {
            rc->objects3d.resize(2ull * M);
            for (uint32_t i = 0; i < M; ++i) {
                uint32_t id = 0;
                uint32_t flag = 0;
                v.u32(w[8] + 8ull * i, id);
                v.u32(w[8] + 8ull * i + 4, flag);
                // A zero flag clears the id, so dbConfig_Get3DObjID answers 0 for that entry.
                rc->objects3d[2 * i] = flag == 0 ? 0 : id;
                rc->objects3d[2 * i + 1] = flag;
            }
        }
    }
    return rc;
}

// Returns the region's configuration, loading it if the slot is empty. A failed load leaves the
// slot null, so the next lookup tries the file again.
RegionConfig *region(int32_t index)
{
    Config *cfg = state().get();
    if (!cfg || index < 0 || index >= cfg->regionCount) {
        return nullptr;
    }
    auto &slot = cfg->regions[static_cast<size_t>(index)];
    if (!slot) {
        tagDBFILEOBJECT object{};
        object.unRegionIdx = static_cast<uint32_t>(index);
        const tagDBREGIONINFO *info = GLOBAL_GetRegionDirInfo(index);
        object.stKey.u16AdareaID = info ? static_cast<uint16_t>(info->unCode) : 0;
        object.lCityIdx = -1;
        object.lMemberIdx = -1;
        object.unFileType = DB_FILETYPE_REGIONCONFIG;
        object.unDirLevel = 2;
        GCHAR path[GMAX_PATH];
        if (dblpub_GetFileNameByAreaMeshID(&object, path) != 0) {
            return nullptr;
        }
        slot = readRegion(path);
    }
    return slot.get();
}

}  // namespace

// When a Config is already loaded this returns 0 and ignores both arguments; call dbConfig_Uninit
// first to change the path or region count.
int32_t dbConfig_Init(const GCHAR *path, int32_t regionCount)
{
    std::unique_ptr<Config> &slot = state();
    if (slot) {
        return 0;
    }
    slot = readConfig(path, regionCount);
    return slot ? 0 : GD_ERR_FAILED;
}

// Frees the current set's Config only. Pointers from dbConfig_GetFileInfo and
// dbConfig_GetLanguageList end here.
int32_t dbConfig_Uninit(void)
{
    state().reset();
    return 0;
}

// Drops one region's data, which the next lookup reads again. A language list pointer taken from
// that region is no longer valid.
int32_t dbConfig_FreeMapconfig(int32_t index)
{
    Config *cfg = state().get();
    if (cfg && index >= 0 && index < cfg->regionCount) {
        cfg->regions[static_cast<size_t>(index)].reset();
    }
    return 0;
}

// Type 0 is in range and gives the blank entry, not null.
const tagDBFILETYPEINFO *dbConfig_GetFileInfo(uint32_t type)
{
    const Config *cfg = state().get();
    if (!cfg || type >= cfg->fileTotal) {
        return nullptr;
    }
    return &cfg->files[type];
}

int32_t dbConfig_GetFileTotal(void) { return state() ? static_cast<int32_t>(state()->fileTotal) : 0; }

// Falls back to 1 when the type is unknown or nothing is loaded.
uint32_t dbConfig_GetFileDirType(uint32_t type)
{
    const tagDBFILETYPEINFO *f = dbConfig_GetFileInfo(type);
    return f ? f->ucDirType : 1;
}

uint32_t dbConfig_GetSoundID(int32_t index)
{
    const Config *cfg = state().get();
    if (!cfg || index < 0 || static_cast<size_t>(index) >= cfg->sounds.size()) {
        return 0;
    }
    return cfg->sounds[static_cast<size_t>(index)];
}

// With 4 columns, row 2 and column 1 read languageValues[9]. A result of 0 can be a stored value
// or an index out of range.
uint32_t dbConfig_GetLanguageFileType(int32_t row, int32_t column)
{
    const Config *cfg = state().get();
    if (!cfg || row < 0 || column < 0 || static_cast<uint32_t>(row) >= cfg->rows ||
        static_cast<uint32_t>(column) >= cfg->cols) {
        return 0;
    }
    return cfg->languageValues[static_cast<size_t>(row) * cfg->cols + static_cast<size_t>(column)];
}

int32_t dbConfig_RegionType(int32_t index) { return region(index) ? 1 : 0; }

// Pair 0 is the zero placeholder, so file pairs start at i = 1. *value is written only when the
// pair exists.
uint32_t dbConfig_GetPoiType(int32_t index, int32_t i, uint32_t *value)
{
    RegionConfig *rc = region(index);
    if (!rc || i < 0 || 2ull * i + 1 >= rc->poiTypes.size()) {
        return 0;
    }
    if (value) {
        *value = rc->poiTypes[2 * static_cast<size_t>(i) + 1];
    }
    return rc->poiTypes[2 * static_cast<size_t>(i)];
}

// The stored width is divided by ten and rounded down, so 35 gives 3.
uint32_t dbConfig_GetRoadWidth(int32_t index, int32_t i)
{
    RegionConfig *rc = region(index);
    if (!rc || i < 0 || static_cast<size_t>(i) >= rc->roadWidths.size()) {
        return 0;
    }
    return rc->roadWidths[static_cast<size_t>(i)] / 10u;
}

// The list belongs to the region's configuration and must not be freed by the caller.
int32_t dbConfig_GetLanguageList(int32_t index, const uint32_t **list)
{
    RegionConfig *rc = region(index);
    if (!rc) {
        if (list) *list = nullptr;
        return 0;
    }
    if (list) {
        *list = rc->languages.data();
    }
    return static_cast<int32_t>(rc->languages.size());
}

uint32_t dbConfig_GetPoiGatePicSize(int32_t index)
{
    RegionConfig *rc = region(index);
    return rc ? rc->block[3] : 0;
}

// Landmarks count from 1: with six stored words, 1 to 3 are accepted and 3 reads word 4.
uint32_t dbConfig_Get3DObjID(int32_t index, int32_t landmark)
{
    RegionConfig *rc = region(index);
    if (!rc || landmark < 1 || 2ull * static_cast<uint64_t>(landmark) > rc->objects3d.size()) {
        return 0;
    }
    return rc->objects3d[2 * static_cast<size_t>(landmark - 1)];
}
