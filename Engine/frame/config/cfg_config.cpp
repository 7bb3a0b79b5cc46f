/*
 * The configuration files: loading Gconfig.dat, Gconfig.ini and
 * GconfigUser.dat into the configuration record, the path rules, and saving
 * the user file and the emergency set. The middle layer calls CFG_Startup
 * first at engine start and CFG_Cleanup at shut-down; the parameter half of
 * the module (cfg_param.cpp) reads and writes the working block.
 *
 * Gconfig.dat (PathorRes/ under the application root, little-endian):
 *   0   u32   K, key descriptors
 *   4   u16   U, user descriptors; 6 u16 E, emergency descriptors
 *   8   (K + U + E) x 44  descriptors {u32 offset, u32 size, char key[32], u32 ini type}
 *   ... 11,064 bytes factory block (its first u32 is 11064), 11,064 bytes working block
 *
 * Every count, offset and size comes from the file, so all of them are
 * checked before use: a file shorter than its counts say, or a descriptor
 * that names bytes outside the block (or none, or an ini type above 5), is
 * refused as a whole with GCFG_ERR_BADTABLE, and the engine runs on the
 * factory values (zeros when the factory block cannot be read) with empty
 * paths, as for any failed load.
 *
 * GconfigUser.dat: u32 identity (the checksum of the Gconfig.dat it was
 * written for), the user fields in table order, u32 checksum of the bytes
 * before it. Both values use GGetCheckSum, which covers only about the
 * first quarter of its buffer; they are kept for compatibility with
 * existing files. To keep a damaged file from setting nonsense, every value
 * taken from the user file or from Gconfig.ini is also checked against the
 * ranges of its fields (cfg_param.cpp) and not applied when outside them.
 */
#include <cmath>
#include <cstring>

#include <sys/stat.h>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/cfg_block.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/map_services.h"

navi::cfg::Config g_stCFGConfig;

using namespace navi::cfg;

namespace {

/* Bounds of a stored car position: longitude -180..180 degrees, latitude
 * 0..89 degrees (millionths). */
constexpr uint32_t kCarLonShift = 180000000u;
constexpr uint32_t kCarLonSpan = 360000000u;
constexpr uint32_t kCarLatMax = 89000000u;
/* Pitch saved for a flat view. */
constexpr int16_t kFlatPitch = 90;
/* The 3D car view among the view modes. */
constexpr int32_t kViewMode3D = 2;
/* Files the module writes are readable by everyone, writable by the owner. */
constexpr mode_t kFileMode = 0644;
/* One ini line: at most 259 characters, its line end, and room to notice a
 * longer one. */
constexpr int32_t kIniLineBytes = 262;
constexpr size_t kIniLineMax = 259;
/* Largest Gconfig.dat read whole: far above any real table (the tables of
 * the default set take a few kilobytes), far below what would strain memory. */
constexpr int32_t kFactoryFileMax = 8 * 1024 * 1024;

/* ---- Checked reading of a byte buffer -------------------------------------- */

/* Reads little-endian fields of a buffer and never past its end: every read
 * says whether the bytes were there. */
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_ - pos_; }
    bool u32(uint32_t *out)
    {
        if (left() < 4) {
            return false;
        }
        *out = (uint32_t)ReadI32(data_, (uint32_t)pos_);
        pos_ += 4;
        return true;
    }
    bool bytes(void *out, size_t n)
    {
        if (left() < n) {
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

/* Closes a file when it goes out of scope. */
struct FileCloser {
    GFILE *f;
    ~FileCloser()
    {
        if (f) {
            Gfclose(f);
        }
    }
};

/* Frees an engine-heap block when it goes out of scope. */
struct HeapBlock {
    void *p;
    ~HeapBlock() { Gfree(p); }
};

/* ---- 8-bit paths ------------------------------------------------------------ */

/* A 260-byte path field of a block as a terminated text (a field without a
 * terminator loses its last byte). */
char *PathField(uint8_t *block, uint32_t offset)
{
    char *field = reinterpret_cast<char *>(block + offset);
    field[kTextBytes - 1] = 0;
    return field;
}

/* dst (260 bytes) := a + b; false, dst unchanged, when that does not fit. */
bool JoinPath(char *dst, const char *a, const char *b)
{
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    if (la + lb >= kTextBytes) {
        return false;
    }
    char out[kTextBytes];
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    std::memcpy(dst, out, la + lb + 1);
    return true;
}

/* The root as 8-bit text ending with a separator; false when the root
 * cannot be written as 8-bit text within 259 bytes. */
bool RootText(const GCHAR *root, char *out)
{
    out[0] = 0;
    const int32_t units = Gstrnlen(root, GMAX_PATH);
    if (units >= GMAX_PATH) {
        return false;
    }
    GstrcpyAGn(out, (int32_t)kTextBytes, root);
    /* The conversion cuts silently; convert back to see that nothing was lost. */
    GCHAR back[GMAX_PATH];
    GstrcpyGAn(back, GMAX_PATH, out);
    if (Gstrcmp(back, root) != 0) {
        out[0] = 0;
        return false;
    }
    const size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] != '/' && out[n - 1] != '\\') {
        if (n + 1 >= kTextBytes) {
            out[0] = 0;
            return false;
        }
        out[n] = '/';
        out[n + 1] = 0;
    }
    return true;
}

/* dst (260 units) := root + name; false when it does not fit. */
bool JoinUnits(GCHAR *dst, const GCHAR *root, const GCHAR *name)
{
    return Gstrlcpy(dst, root, GMAX_PATH) == 0 && Gstrlcat(dst, name, GMAX_PATH) == 0;
}

/* Sets the mode of a file the module wrote (the stream was created with the
 * process's umask). */
void SetFileMode(const GCHAR *path)
{
    char native[kTextBytes];
    GstrcpyAGn(native, (int32_t)kTextBytes, path);
    chmod(native, kFileMode);
}

/* ---- Descriptors ------------------------------------------------------------- */

bool ReadDescriptor(ByteReader *reader, Descriptor *out)
{
    uint8_t key[kKeyBytes];
    if (!reader->u32(&out->ulOffset) || !reader->u32(&out->ulSize) || !reader->bytes(key, kKeyBytes) ||
        !reader->u32(&out->ulType)) {
        return false;
    }
    std::memcpy(out->szKey, key, kKeyBytes);
    out->szKey[kKeyBytes] = 0;
    return true;
}

/* Reads count descriptors into a new table (null when there are none or no
 * memory; the reader moves past them either way). */
Descriptor *ReadTable(ByteReader *reader, uint32_t count, bool *ok)
{
    Descriptor *table = count ? static_cast<Descriptor *>(Gmalloc(sizeof(Descriptor) * count)) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Descriptor d;
        if (!ReadDescriptor(reader, &d)) {
            *ok = false;
            break;
        }
        if (table) {
            table[i] = d;
        }
    }
    return table;
}

/* A descriptor must name at least one byte inside the block. */
bool InsideBlock(const Descriptor &d)
{
    return d.ulSize > 0 && (uint64_t)d.ulOffset + d.ulSize <= kBlockSize;
}

/* The tables as the rest of the module may trust them: every field inside the
 * block; key descriptors with a known ini type and at most one path of bytes;
 * user fields that fit the user file. */
bool TablesValid(const Config &c)
{
    for (int32_t i = 0; i < c.nKeyCount; ++i) {
        const Descriptor &d = c.pstKeyTable[i];
        if (!InsideBlock(d) || d.ulType > kIniTypeMax || d.ulSize > kTextBytes) {
            return false;
        }
    }
    uint64_t userBytes = 0;
    for (int32_t i = 0; i < c.nUserCount; ++i) {
        if (!InsideBlock(c.pstUserTable[i])) {
            return false;
        }
        userBytes += c.pstUserTable[i].ulSize;
    }
    if (userBytes > kUserFieldsMax) {
        return false;
    }
    for (int32_t i = 0; i < c.nEmergencyCount; ++i) {
        if (!InsideBlock(c.pstEmergencyTable[i])) {
            return false;
        }
    }
    return true;
}

void FreeTables(Config *c)
{
    Gfree(c->pstKeyTable);
    Gfree(c->pstUserTable);
    Gfree(c->pstEmergencyTable);
    c->pstKeyTable = c->pstUserTable = c->pstEmergencyTable = nullptr;
    c->nKeyCount = c->nUserCount = c->nEmergencyCount = 0;
}

/* ---- Applying values ------------------------------------------------------------ */

/* Copies size bytes of value to the working block at offset when the fields
 * there keep their ranges; otherwise the previous value stays. The user-file
 * buffer serves as the scratch block: nothing else uses it during a load. */
bool ApplyField(uint32_t offset, uint32_t size, const uint8_t *value)
{
    Config &c = g_stCFGConfig;
    std::memcpy(c.aucUserBuf, c.aucWorking, kBlockSize);
    std::memcpy(c.aucUserBuf + offset, value, size);
    if (!FieldsInRange(c.aucUserBuf, offset, size)) {
        return false;
    }
    std::memcpy(c.aucWorking + offset, value, size);
    return true;
}

/* ---- Gconfig.ini ------------------------------------------------------------------ */

char *Trim(char *s)
{
    while (*s == ' ' || *s == '\t') {
        ++s;
    }
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) {
        s[--n] = 0;
    }
    return s;
}

/* Reads count decimal integers separated by ',' (blanks allowed around
 * them) and nothing else; false for anything short, long or out of range. */
bool ParseInts(const char *text, int32_t *out, int count)
{
    const char *p = text;
    for (int i = 0; i < count; ++i) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
        }
        if (*p < '0' || *p > '9') {
            return false;
        }
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            if (v > (int64_t)INT32_MAX + 1) {
                return false;
            }
            ++p;
        }
        v = negative ? -v : v;
        if (v > INT32_MAX || v < INT32_MIN) {
            return false;
        }
        out[i] = (int32_t)v;
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (i + 1 < count) {
            if (*p != ',') {
                return false;
            }
            ++p;
        }
    }
    return *p == 0;
}

/* Numbers of an ini value type: 1 for types 0 and 5, 2 for 2 and 4, 4 for 3. */
int IntsOfType(uint32_t type)
{
    switch (type) {
    case 2:
    case 4: return 2;
    case 3: return 4;
    default: return 1;
    }
}

/* One line "key=value". The key is the whole trimmed text before the first
 * "=" and must equal a descriptor's key exactly (the first in table order):
 * matching key texts anywhere in the line would let one key, or a value,
 * set another key's field. Lines without "=", unknown keys, empty paths and
 * values that do not read as their type change nothing. */
void ApplyIniLine(char *line, const char *root)
{
    Config &c = g_stCFGConfig;
    char *eq = std::strchr(line, '=');
    if (eq == nullptr) {
        return;
    }
    *eq = 0;
    const char *key = Trim(line);
    char *value = Trim(eq + 1);
    const Descriptor *d = nullptr;
    for (int32_t i = 0; i < c.nKeyCount && d == nullptr; ++i) {
        if (std::strcmp(c.pstKeyTable[i].szKey, key) == 0) {
            d = &c.pstKeyTable[i];
        }
    }
    if (d == nullptr || key[0] == 0) {
        return;
    }
    /* Descriptors were checked at load: inside the block, size <= 260. */
    uint8_t decoded[kTextBytes] = {};
    if (d->ulType == kIniPath) {
        const size_t n = std::strlen(value);
        if (n == 0 || n >= d->ulSize) {
            return;  // empty keeps the path; one that would lose its terminator is refused
        }
        char path[kTextBytes] = {};
        std::memcpy(path, value, n);
        if (CFG_HandleRelativePath(root, path) != 0 || std::strlen(path) >= d->ulSize) {
            return;
        }
        std::memcpy(decoded, path, kTextBytes);
    } else {
        int32_t ints[4] = {};
        if (!ParseInts(value, ints, IntsOfType(d->ulType))) {
            return;
        }
        for (int i = 0; i < 4; ++i) {
            WriteI32(decoded, (uint32_t)(4 * i), ints[i]);
        }
    }
    ApplyField(d->ulOffset, d->ulSize, decoded);
}

void ParseIni(const GCHAR *root16, const char *root)
{
    Config &c = g_stCFGConfig;
    if (c.nKeyCount == 0 || c.pstKeyTable == nullptr) {
        return;
    }
    GCHAR path[GMAX_PATH];
    if (!JoinUnits(path, root16, reinterpret_cast<const GCHAR *>(kIniFile))) {
        return;
    }
    FileCloser file{Gfopen(path, GSTR(u"rb"))};
    if (file.f == nullptr) {
        return;  // no ini file is no error
    }
    char line[kIniLineBytes];
    bool skipping = false;  // inside a line that was too long
    while (GfgetsA(line, kIniLineBytes, file.f) != nullptr) {
        size_t n = std::strlen(line);
        const bool ended = n > 0 && line[n - 1] == '\n';
        if (skipping) {
            skipping = !ended;
            continue;
        }
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
            line[--n] = 0;
        }
        /* The reader stops early only at a line end or the end of the file;
         * anything else is a line longer than 259 characters (or one with a
         * NUL in it), dropped whole: read in pieces, its tail could pass for
         * a line of its own. */
        if (n > kIniLineMax || (!ended && !Gfeof(file.f))) {
            skipping = !ended;
            continue;
        }
        ApplyIniLine(line, root);
    }
}

/* ---- GconfigUser.dat ---------------------------------------------------------------- */

uint32_t UserFieldBytes()
{
    const Config &c = g_stCFGConfig;
    uint32_t sum = 0;
    for (int32_t i = 0; i < c.nUserCount; ++i) {
        sum += c.pstUserTable[i].ulSize;
    }
    return sum;
}

/* The folder of the user file as the working block names it now (before the
 * working paths are resolved): its own path, else the factory one, made
 * absolute; empty means the root. */
void UserFolder(const char *root, char *out)
{
    Config &c = g_stCFGConfig;
    std::memcpy(out, PathField(c.aucWorking, off::kUserCfgPath), kTextBytes);
    CFG_HandleCurrentPath(root, out, PathField(c.aucFactory, off::kUserCfgPath));
}

/* The user file's path from an 8-bit or 16-bit folder (empty: the root). */
bool UserFilePath(GCHAR *path, const GCHAR *folder)
{
    const GCHAR *base = folder[0] ? folder : g_stCFGConfig.szRootPath;
    return JoinUnits(path, base, reinterpret_cast<const GCHAR *>(kUserFile));
}

void ParseUser(const char *root)
{
    Config &c = g_stCFGConfig;
    if (c.nUserCount == 0 || c.pstUserTable == nullptr) {
        return;
    }
    char folder8[kTextBytes];
    UserFolder(root, folder8);
    GCHAR folder[GMAX_PATH];
    GstrcpyGAn(folder, GMAX_PATH, folder8);
    GCHAR path[GMAX_PATH];
    if (!UserFilePath(path, folder)) {
        return;
    }
    FileCloser file{Gfopen(path, GSTR(u"rb"))};
    if (file.f == nullptr) {
        return;
    }
    /* A file written for this table has exactly this length; anything else
     * (shorter, longer, unreadable) is ignored and overwritten at the next
     * save. */
    const uint32_t fields = UserFieldBytes();
    const int32_t expected = (int32_t)(4 + fields + 4);
    if (Gflength(file.f) != expected || Gfread(c.aucUserBuf, expected, file.f) != expected) {
        return;
    }
    uint8_t *buf = c.aucUserBuf;
    const uint32_t identity = (uint32_t)ReadI32(buf, 0);
    const uint32_t stored = (uint32_t)ReadI32(buf, 4 + fields);
    if (identity != c.ulFactoryChecksum || GGetCheckSum(buf, 4 + fields) != stored) {
        return;
    }
    /* ApplyField uses the same buffer as scratch: take the fields out first. */
    uint8_t values[kBlockSize];
    std::memcpy(values, buf + 4, fields);
    uint32_t at = 0;
    for (int32_t i = 0; i < c.nUserCount; ++i) {
        const Descriptor &d = c.pstUserTable[i];
        ApplyField(d.ulOffset, d.ulSize, values + at);
        at += d.ulSize;
    }
}

/* ---- Paths of the blocks ------------------------------------------------------------- */

struct DefaultPath {
    uint32_t offset;
    const char *def;  // null: only made absolute
};

/* Factory paths: empty ones get root + their default. */
const DefaultPath kFactoryPaths[] = {
    {off::kMapPath, "data/"},
    {off::kPoiPath, "data/"},
    {off::kResPath, "PathorRes/"},
    {off::kFavPath, "Favorite/"},
    {off::kUserCfgPath, "Config/"},
    {off::kExtraPath1, nullptr},
    {off::kExtraPath2, nullptr},
    {off::kExtraPath3, nullptr},
    {off::kChnFontPath, "PathorRes/simhei.ttf"},
    {off::kEngFontPath, "PathorRes/arial.ttf"},
    {off::kLogoPath, "PathorRes/logo.png"},
};

/* Working paths that fall back to the factory's; the network, speech and
 * second logo paths are taken as they stand. */
const uint32_t kWorkingPaths[] = {off::kMapPath,    off::kPoiPath,     off::kResPath,     off::kFavPath,
                                  off::kUserCfgPath, off::kLogoPath,   off::kExtraPath1,  off::kExtraPath2,
                                  off::kExtraPath3,  off::kChnFontPath, off::kEngFontPath};

void FillFactoryPaths(const char *root)
{
    Config &c = g_stCFGConfig;
    for (const DefaultPath &p : kFactoryPaths) {
        char *field = PathField(c.aucFactory, p.offset);
        if (p.def) {
            CFG_HandleDefaultPath(root, field, p.def);
        } else if (CFG_HandleRelativePath(root, field) != 0) {
            field[0] = 0;
        }
    }
}

void ResolveWorkingPaths(const char *root)
{
    Config &c = g_stCFGConfig;
    for (uint32_t offset : kWorkingPaths) {
        CFG_HandleCurrentPath(root, PathField(c.aucWorking, offset), PathField(c.aucFactory, offset));
    }
}

bool CarInBounds(int32_t x, int32_t y)
{
    return (uint32_t)x + kCarLonShift <= kCarLonSpan && (uint32_t)y <= kCarLatMax;
}

/* A stored car outside the map's bounds is replaced by the factory's. */
void CheckCarPosition()
{
    Config &c = g_stCFGConfig;
    if (!CarInBounds(WorkI32(off::kCarX), WorkI32(off::kCarY))) {
        std::memcpy(c.aucWorking + off::kCarX, c.aucFactory + off::kCarX, 12);
    }
}

/* ---- Gconfig.dat ----------------------------------------------------------------------- */

int32_t ParseConfig(const GCHAR *root16, const char *root)
{
    Config &c = g_stCFGConfig;
    GCHAR path[GMAX_PATH];
    if (!JoinUnits(path, root16, reinterpret_cast<const GCHAR *>(kFactoryFile))) {
        return GCFG_ERR_NOFILE;
    }
    FileCloser file{Gfopen(path, GSTR(u"rb"))};
    if (file.f == nullptr) {
        return GCFG_ERR_NOFILE;
    }
    const int32_t length = Gflength(file.f);
    if (length < 0) {
        return GCFG_ERR_NOFILE;
    }
    if (length > kFactoryFileMax) {
        return GCFG_ERR_NOMEMORY;
    }
    HeapBlock buffer{Gmalloc(length > 0 ? (size_t)length : 1)};
    if (buffer.p == nullptr) {
        return GCFG_ERR_NOMEMORY;
    }
    if (Gfread(buffer.p, length, file.f) != length) {
        return GCFG_ERR_BADTABLE;
    }
    const auto *bytes = static_cast<const uint8_t *>(buffer.p);
    c.ulFactoryChecksum = GGetCheckSum(bytes, (uint32_t)length);

    ByteReader reader(bytes, (size_t)length);
    uint32_t keys = 0;
    uint32_t counts = 0;
    if (!reader.u32(&keys) || !reader.u32(&counts)) {
        return GCFG_ERR_BADTABLE;
    }
    const uint32_t users = counts & 0xFFFF;
    const uint32_t emergencies = counts >> 16;
    /* The counts must leave room for both blocks before anything is taken. */
    const uint64_t needed = (uint64_t)(keys + (uint64_t)users + emergencies) * kDescriptorSize + 2u * kBlockSize;
    if (needed > reader.left()) {
        return GCFG_ERR_BADTABLE;
    }
    bool ok = true;
    c.pstKeyTable = ReadTable(&reader, keys, &ok);
    c.nKeyCount = c.pstKeyTable ? (int32_t)keys : 0;
    c.pstUserTable = ReadTable(&reader, users, &ok);
    c.nUserCount = c.pstUserTable ? (int32_t)users : 0;
    c.pstEmergencyTable = ReadTable(&reader, emergencies, &ok);
    c.nEmergencyCount = c.pstEmergencyTable ? (int32_t)emergencies : 0;
    if (!ok || !reader.bytes(c.aucFactory, kBlockSize)) {
        return GCFG_ERR_BADTABLE;
    }
    if ((uint32_t)ReadI32(c.aucFactory, off::kBlockSizeWord) != kBlockSize) {
        return GCFG_ERR_BADBLOCK;
    }
    if (!TablesValid(c)) {
        return GCFG_ERR_BADTABLE;
    }
    FillFactoryPaths(root);
    if (!reader.bytes(c.aucWorking, kBlockSize)) {
        return GCFG_ERR_BADTABLE;
    }
    ParseIni(root16, root);
    ParseUser(root);
    ResolveWorkingPaths(root);
    return GCFG_OK;
}

/* ---- Saving ---------------------------------------------------------------------------- */

/* The truncation of a float direction, when it has one. */
bool DirectionOf(float direction, int32_t *out)
{
    if (!std::isfinite(direction) || direction >= 2147483648.0f || direction < -2147483648.0f) {
        return false;
    }
    *out = (int32_t)direction;
    return true;
}

void RefreshCarAndView()
{
    Config &c = g_stCFGConfig;
    tagGMAPCARINFO car;
    std::memset(&car, 0, sizeof(car));
    int32_t direction = 0;
    if (MAPPUB_GetCarInfoEx(nullptr, &car) == 0 && CarInBounds(car.stCoord.x, car.stCoord.y) &&
        DirectionOf(car.fDirection, &direction)) {
        SetWorkI32(off::kCarX, car.stCoord.x);
        SetWorkI32(off::kCarY, car.stCoord.y);
        SetWorkI32(off::kCarDirection, direction);
    }
    /* The two picture paths are edited as UTF-16 copies. */
    GstrcpyAGn(reinterpret_cast<char *>(c.aucWorking + off::kLogoPath2), (int32_t)kTextBytes,
               c.stText.szLogoPath2);
    GstrcpyAGn(reinterpret_cast<char *>(c.aucWorking + off::kLogoPath), (int32_t)kTextBytes,
               c.stText.szLogoPath);

    tagGMAPVIEWINFO info;
    std::memset(&info, 0, sizeof(info));
    if (VMMID_GetMapObjectInfo(nullptr, &info) == 0) {
        SetWorkI32(off::kScaleLevel, MAPDATA_GetScaleLevel(info.fScaleValue));
        SetWorkI32(off::kViewMode, info.eMapMode);
        /* The pitch is kept in the 3D view or in two-dimensional mode; a flat
         * view is saved looking straight down. */
        int32_t pitch = kFlatPitch;
        const bool keep = info.eMapMode == kViewMode3D || c.stRuntime.lMapMode2 != 0;
        if (keep && std::isfinite(info.fPitchAngle) && std::fabs(info.fPitchAngle) < 32768.0f) {
            pitch = (int32_t)info.fPitchAngle;
        }
        WriteI16(c.aucWorking, off::kPitch, (int16_t)pitch);
    }
    int32_t mode = 0;
    if (MAPPUB_GetMode(&mode) == 0) {
        SetWorkI32(off::kSavedPaletteMode, mode);
    }
}

}  // namespace

/* ---- Path rules ------------------------------------------------------------------------ */

int32_t CFG_HandleRelativePath(const char *root, char *path)
{
    if (root == nullptr || path == nullptr || path[0] != '.') {
        return 0;
    }
    char out[kTextBytes];
    if (path[1] != '.') {
        /* "./x" (or ".x") is the root followed by what comes after two characters. */
        const char *rest = path[1] ? path + 2 : path + 1;
        if (!JoinPath(out, root, rest)) {
            return 1;
        }
    } else {
        /* Each leading group of three characters ".." + not '.' climbs one
         * folder of the root, scanning back from the root's second-last
         * character and keeping the separator found. */
        char base[kTextBytes];
        if (std::strlen(root) >= kTextBytes) {
            return 1;
        }
        std::strcpy(base, root);
        const char *p = path;
        while (p[0] == '.' && p[1] == '.' && p[2] != '.') {
            int i = (int)std::strlen(base) - 2;
            while (i >= 0 && base[i] != '/' && base[i] != '\\') {
                --i;
            }
            base[i >= 0 ? i + 1 : 0] = 0;
            if (p[2] == 0) {
                p += 2;
                break;
            }
            p += 3;
        }
        if (!JoinPath(out, base, p)) {
            return 1;
        }
    }
    std::strcpy(path, out);
    return 0;
}

void CFG_HandleDefaultPath(const char *root, char *path, const char *def)
{
    if (root == nullptr || path == nullptr) {
        return;
    }
    if (path[0] == 0) {
        if (def && !JoinPath(path, root, def)) {
            path[0] = 0;  // root + default would not fit: left empty
        }
    } else if (CFG_HandleRelativePath(root, path) != 0) {
        /* A relative path that cannot be made absolute falls back to the default. */
        path[0] = 0;
        if (def && !JoinPath(path, root, def)) {
            path[0] = 0;
        }
    }
}

void CFG_HandleCurrentPath(const char *root, char *path, const char *current)
{
    if (root == nullptr || path == nullptr) {
        return;
    }
    if (path[0] == 0 || CFG_HandleRelativePath(root, path) != 0) {
        const size_t n = current ? strnlen(current, kTextBytes - 1) : 0;
        std::memcpy(path, current ? current : "", n);
        path[n] = 0;
    }
}

/* ---- Text copies ------------------------------------------------------------------------ */

namespace navi::cfg {

void MakeTextCopies()
{
    Config &c = g_stCFGConfig;
    TextCopies &t = c.stText;
    struct Copy {
        GCHAR *dst;
        int32_t units;
        uint32_t offset;
        uint32_t bytes;
    };
    const Copy copies[] = {
        {t.szMapPath, GMAX_PATH, off::kMapPath, kTextBytes},
        {t.szPoiPath, GMAX_PATH, off::kPoiPath, kTextBytes},
        {t.szResPath, GMAX_PATH, off::kResPath, kTextBytes},
        {t.szFavPath, GMAX_PATH, off::kFavPath, kTextBytes},
        {t.szUserCfgPath, GMAX_PATH, off::kUserCfgPath, kTextBytes},
        {t.szExtraPath[0], GMAX_PATH, off::kExtraPath1, kTextBytes},
        {t.szExtraPath[1], GMAX_PATH, off::kExtraPath2, kTextBytes},
        {t.szExtraPath[2], GMAX_PATH, off::kExtraPath3, kTextBytes},
        {t.szChnFontPath, GMAX_PATH, off::kChnFontPath, kTextBytes},
        {t.szEngFontPath, GMAX_PATH, off::kEngFontPath, kTextBytes},
        {t.szNetPath, GMAX_PATH, off::kNetPath, kTextBytes},
        {t.szTtsPath, GMAX_PATH, off::kTtsPath, kTextBytes},
        {t.szSoundServer, GMAX_PATH, off::kSoundServer, kTextBytes},
        {t.szPoiServer, GMAX_PATH, off::kPoiServer, kTextBytes},
        {t.szTravelServer, GMAX_PATH, off::kTravelServer, kTextBytes},
        {t.szServer4, GMAX_PATH, off::kServer4, kTextBytes},
        {t.szServer5, GMAX_PATH, off::kServer5, kTextBytes},
        {t.szTmcText1, GMAX_PATH, off::kTmcText1, kTextBytes},
        {t.szCommPort, (int32_t)kPortBytes, off::kCommPort, kPortBytes},
        {t.szLogoPath2, GMAX_PATH, off::kLogoPath2, kTextBytes},
        {t.szLogoPath, GMAX_PATH, off::kLogoPath, kTextBytes},
    };
    for (const Copy &copy : copies) {
        char text[kTextBytes + 1];
        std::memcpy(text, c.aucWorking + copy.offset, copy.bytes);
        text[copy.bytes] = 0;
        GstrcpyGAn(copy.dst, copy.units, text);
    }
    t.szUserServer[0] = 0;
}

void ClearTextCopies()
{
    std::memset(&g_stCFGConfig.stText, 0, sizeof(g_stCFGConfig.stText));
}

}  // namespace navi::cfg

/* ---- Life cycle ---------------------------------------------------------------------------- */

int32_t CFG_RegisterUserFileOP(const tagGUSERFILEOP *ops)
{
    if (ops) {
        g_stCFGConfig.stFileOp = *ops;
    } else {
        std::memset(&g_stCFGConfig.stFileOp, 0, sizeof(g_stCFGConfig.stFileOp));
    }
    return 0;
}

int32_t CFG_LoadConfig(const GCHAR *rootPath)
{
    Config &c = g_stCFGConfig;
    if (rootPath == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    /* Tables of an earlier load go first. */
    FreeTables(&c);
    /* The root in both forms, ending with a separator. */
    char root[kTextBytes];
    GCHAR root16[GMAX_PATH];
    const bool usable = RootText(rootPath, root);
    GstrcpyGAn(root16, GMAX_PATH, root);
    const int32_t result = usable ? ParseConfig(root16, root) : GCFG_ERR_NOFILE;
    if (result != GCFG_OK) {
        /* A failed load runs on the factory values as the file delivered them
         * (zeros when it could not be read), without any file's paths, user
         * fields or emergency set. */
        std::memcpy(c.aucWorking, c.aucFactory, kBlockSize);
        FreeTables(&c);
        ClearTextCopies();
        c.bLoaded = 0;
        return result;
    }
    CheckCarPosition();
    MakeTextCopies();
    c.bLoaded = 1;
    return GCFG_OK;
}

int32_t CFG_Startup(const GCHAR *rootPath)
{
    Config &c = g_stCFGConfig;
    if (rootPath == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    if (c.bLoaded == 1) {
        return GCFG_OK;
    }
    /* A fresh record; host callbacks registered before the start are kept.
     * The paths and phrases of a configuration unloaded earlier go now. */
    const tagGUSERFILEOP ops = c.stFileOp;
    FreeTables(&c);
    std::memset(&c, 0, sizeof(c));
    c.stFileOp = ops;
    GSTR_Reset();
    ResetRuntime();
    char root[kTextBytes];
    if (RootText(rootPath, root)) {
        GstrcpyGAn(c.szRootPath, GMAX_PATH, root);
    }
    CFG_LoadConfig(rootPath);
    return GCFG_OK;
}

int32_t CFG_IsLoaded(void) { return g_stCFGConfig.bLoaded == 1 ? 1 : 0; }

int32_t CFG_Cleanup(void)
{
    Config &c = g_stCFGConfig;
    if (c.bLoaded == 1) {
        CFG_SaveUserConfig();
    }
    c.bLoaded = 0;
    ResetRuntime();
    std::memset(&c.stFileOp, 0, sizeof(c.stFileOp));
    std::memset(c.szRootPath, 0, sizeof(c.szRootPath));
    FreeTables(&c);
    /* The working block, the path copies and the phrases stay: the managers
     * that shut down after this module (favourites, user POIs, tracks,
     * location) still read the paths. The engine releases the paths when its
     * clean-up is over (CFG_ReleasePaths); the phrases go with the next
     * start. */
    return GCFG_OK;
}

void CFG_ReleasePaths(void)
{
    if (g_stCFGConfig.bLoaded != 1) {
        ClearTextCopies();
    }
}

/* ---- Saving --------------------------------------------------------------------------------- */

int32_t CFG_SaveUser(void)
{
    Config &c = g_stCFGConfig;
    if (c.bLoaded != 1 || c.nUserCount == 0 || c.pstUserTable == nullptr) {
        return GCFG_OK;
    }
    /* The user fields total at most 11,056 bytes (checked at load). */
    uint8_t *buf = c.aucUserBuf;
    std::memset(buf, 0, kBlockSize);
    WriteI32(buf, 0, (int32_t)c.ulFactoryChecksum);
    uint32_t at = 4;
    for (int32_t i = 0; i < c.nUserCount; ++i) {
        const Descriptor &d = c.pstUserTable[i];
        std::memcpy(buf + at, c.aucWorking + d.ulOffset, d.ulSize);
        at += d.ulSize;
    }
    WriteI32(buf, at, (int32_t)GGetCheckSum(buf, at));
    at += 4;

    GCHAR path[GMAX_PATH];
    if (!UserFilePath(path, c.stText.szUserCfgPath)) {
        return 1;
    }
    GFILE *f = Gfopen(path, GSTR(u"wb+"));
    if (f == nullptr) {
        return 1;
    }
    const bool written = Gfwrite(buf, (int32_t)at, f) == (int32_t)at;
    const bool closed = Gfclose(f) == 0;
    SetFileMode(path);
    return written && closed ? GCFG_OK : 1;
}

int32_t CFG_SaveEmergency(void)
{
    Config &c = g_stCFGConfig;
    const tagGUSERFILEOP &ops = c.stFileOp;
    if (c.bLoaded != 1 || c.nEmergencyCount == 0 || c.pstEmergencyTable == nullptr || ops.pfnOpen == nullptr) {
        return GCFG_OK;
    }
    void *handle = ops.pfnOpen(0, GSTR(u"wb"));
    if (handle == nullptr) {
        return GCFG_OK;
    }
    for (int32_t i = 0; i < c.nEmergencyCount && ops.pfnWrite; ++i) {
        const Descriptor &d = c.pstEmergencyTable[i];
        ops.pfnWrite(c.aucWorking + d.ulOffset, (int32_t)d.ulSize, handle);
    }
    return ops.pfnClose ? ops.pfnClose(handle) : GCFG_OK;
}

int32_t CFG_SaveUserConfig(void)
{
    if (g_stCFGConfig.bLoaded != 1) {
        return GCFG_OK;
    }
    RefreshCarAndView();
    CFG_SaveUser();
    CFG_SaveEmergency();
    return GCFG_OK;
}
