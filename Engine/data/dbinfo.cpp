/*
 * Finds, reads and checks the dbinfo.dat of an administrative area and turns version texts into
 * numbers that can be compared. A lookup goes from an administrative code to a file object, then
 * to the directory and file type of its level, and last to a path opened for that one call. A
 * description's version text can be passed to dblpub_GetVersionData, whose result feeds the two
 * comparisons at the end. No file stays open between calls, but paths are built from the file-type
 * configuration, which has to be loaded before.
 */
#include "Engine/data/dbinfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbconfig.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dbl_io.h"
#include "Engine/data/dblpub.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"

namespace {

// Upper bound of a check list (there are at most 1024 file types).
constexpr uint32_t kMaxCheckList = 4096;

// The directory of a file object's level (dblpub_GetDir) and the description
// type of that level.
bool levelDirOf(tagDBFILEOBJECT *object, GCHAR *dir, uint32_t &descType)
{
    // Has to succeed before the level is looked at; on failure descType keeps the caller's value.
    if (dblpub_GetDir(object, dir) != 0) {
        return false;
    }
    // A level other than 1 or 2 counts as city level.
    descType = object->unDirLevel == 1   ? DB_FILETYPE_DBINFO_ALL
               : object->unDirLevel == 2 ? DB_FILETYPE_DBINFO_REGION
                                         : DB_FILETYPE_DBINFO_CITY;
    return true;
}

}  // namespace

// The whole block is read before the output is touched, so a missing or short file leaves
// description unchanged.
int32_t dblpub_GetDescription(const GCHAR *path, tagDBDESCRIPTION *description)
{
    if (!path || !description) {
        return GD_ERR_FAILED;
    }
    GFILE *f = Gfopen(path, GSTR(u"rb"));
    if (!f) {
        return GD_ERR_FAILED;
    }
    uint8_t block[DB_DESC_SIZE];
    const bool ok = navi::dbl::readAt(f, DB_DESC_OFFSET, block, DB_DESC_SIZE);
    Gfclose(f);
    if (!ok) {
        return GD_ERR_FAILED;
    }
    std::memset(description, 0, sizeof(*description));
    // The five texts lie back to back: 32 + 32 + 32 + 64 + 98 = 258 bytes, which puts the signed
    // byte at offset 258.
    navi::dbl::gbkToText(block + 0, 32, description->szTextA, DB_DESC_TEXT);
    navi::dbl::gbkToText(block + 32, 32, description->szTextB, DB_DESC_TEXT);
    navi::dbl::gbkToText(block + 64, 32, description->szTextC, DB_DESC_TEXT);
    navi::dbl::gbkToText(block + 96, 64, description->szTextD, DB_DESC_TEXT);
    navi::dbl::gbkToText(block + 160, 98, description->szVersion, DB_DESC_TEXT);
    // The cast keeps the sign: a stored 0xFF becomes -1, not 255.
    description->lSigned = static_cast<int8_t>(block[258]);
    return 0;
}

int32_t dblpub_GetdbinfoFileName(tagDBFILEOBJECT *object, GCHAR *path)
{
    GCHAR dir[GMAX_PATH];
    uint32_t type = 0;
    if (!object || !path || !levelDirOf(object, dir, type)) {
        return GD_ERR_FAILED;
    }
    const tagDBFILETYPEINFO *f = dbConfig_GetFileInfo(type);
    if (!f || !navi::dbl::joinPath(path, {dir, f->pszDirName, f->szFileName})) {
        return GD_ERR_FAILED;
    }
    return 0;
}

// The overall file under root is a fallback for country code 0, used when no path can be built
// from the code. A path that was built but cannot be read fails without trying it.
int32_t dblpub_GetDescriptionByAdCode(const tagGADMINCODE *adcode, tagDBDESCRIPTION *description, const GCHAR *root)
{
    if (!adcode || !description) {
        return GD_ERR_FAILED;
    }
    tagDBFILEOBJECT object{};
    GCHAR path[GMAX_PATH];
    if (dblpub_GetFileObjectByAdCode(adcode, &object) == 0 && dblpub_GetdbinfoFileName(&object, path) == 0) {
        return dblpub_GetDescription(path, description);
    }
    if (adcode->lCountryCode == 0 && root && navi::dbl::joinPath(path, {root, GSTR(u"overall/dbinfo.dat")})) {
        return dblpub_GetDescription(path, description);
    }
    return GD_ERR_FAILED;
}

// Returns 0 when the listed files can be opened; their contents are not looked at.
int32_t dblpub_CheckData(const tagGADMINCODE *adcode)
{
    tagDBFILEOBJECT object{};
    if (!adcode || dblpub_GetFileObjectByAdCode(adcode, &object) != 0) {
        return GD_ERR_FAILED;
    }
    GCHAR dir[GMAX_PATH];
    GCHAR path[GMAX_PATH];
    uint32_t descType = 0;
    if (!levelDirOf(&object, dir, descType) || dblpub_GetdbinfoFileName(&object, path) != 0) {
        return GD_ERR_FAILED;
    }
    GFILE *f = Gfopen(path, GSTR(u"rb"));
    if (!f) {
        return GD_ERR_FAILED;
    }
    uint32_t count = 0;
    bool ok = navi::dbl::readU32At(f, DB_CHECKLIST_OFFSET, count);
    std::vector<uint32_t> types;
    // A count of 0, or one that is negative as a signed number, means an empty list, and the check
    // then succeeds without opening a data file.
    if (ok && static_cast<int32_t>(count) > 0) {
        // the list must lie inside the file.
        ok = count <= kMaxCheckList;
        if (ok) {
            // The limit above was tested first, so a damaged count cannot ask for more than 4 *
            // 4096 = 16384 bytes.
            std::vector<uint8_t> raw(4ull * count);
            ok = navi::dbl::readAt(f, DB_CHECKLIST_OFFSET + 4, raw.data(), static_cast<uint32_t>(raw.size()));
            navi::dbl::ByteView v(raw);
            types.resize(count);
            for (uint32_t i = 0; ok && i < count; ++i) {
                v.u32(4ull * i, types[i]);
            }
        }
    }
    Gfclose(f);
    if (!ok) {
        return GD_ERR_FAILED;
    }
    for (uint32_t type : types) {
        const tagDBFILETYPEINFO *info = dbConfig_GetFileInfo(type);
        // Type 0 and types absent from the configuration are passed over and do not make the data
        // incomplete.
        if (!info || type == 0) {
            continue;
        }
        // Listed files are looked for below the directory of the area's own level; path is reused,
        // as dbinfo.dat is already closed.
        if (!navi::dbl::joinPath(path, {dir, info->pszDirName, info->szFileName})) {
            return GD_ERR_FAILED;
        }
        GFILE *g = Gfopen(path, GSTR(u"rb"));
        if (!g) {
            return GD_ERR_FAILED;
        }
        Gfclose(g);
    }
    return 0;
}

// Takes up to four numbers separated by dots. "V1.2.30005.7" gives 1, 2, 30005 and 7 and the text
// "V 1.2.030005.0007". A text without digits gives four zeros and still succeeds.
int32_t dblpub_GetVersionData(tagDBVERSION *version, const GCHAR *text)
{
    if (!version) {
        return GD_ERR_FAILED;
    }
    std::memset(version, 0, sizeof(*version));
    if (!text) {
        return GD_ERR_FAILED;
    }
    const int32_t length = Gstrnlen(text, 64);
    // At most 29 characters pass, so the added dot and terminator fit in work.
    if (length > 29) {
        return GD_ERR_FAILED;
    }
    char work[40];
    for (int32_t i = 0; i < length; ++i) {
        work[i] = static_cast<char>(text[i] & 0xFF);
    }
    // The extra dot gives the last number a separator too; stepping past it lands on the
    // terminator, which ends the loop.
    work[length] = '.';
    work[length + 1] = 0;
    const char *p = work;
    while (*p && (*p < '0' || *p > '9')) {
        ++p;
    }
    int32_t numbers[4] = {0, 0, 0, 0};
    for (int field = 0; field < 4 && *p; ++field) {
        int64_t value = 0;
        const char *q = p;
        while (*q >= '0' && *q <= '9') {
            // Further digits are dropped once the value reaches 100000000, so it stays at or below
            // 999999999 and fits 32 bits.
            if (value < 100000000) {
                value = value * 10 + (*q - '0');
            }
            ++q;
        }
        numbers[field] = static_cast<int32_t>(value);
        // Whatever follows the digits up to the next dot is skipped: "12a3.4" gives 12, then 4.
        const char *dot = std::strchr(p, '.');
        if (!dot) {
            break;
        }
        p = dot + 1;
    }
    version->lFirst = numbers[0];
    version->lSecond = numbers[1];
    version->lThird = numbers[2];
    version->lFourth = numbers[3];
    char out[64];
    std::snprintf(out, sizeof(out), "V %d.%d.%06d.%04d", numbers[0], numbers[1], numbers[2], numbers[3]);
    GstrcpyGAn(version->szText, 32, out);
    return 0;
}

int32_t dbl_GetDataEncode(void) { return static_cast<int32_t>(dblpub_GetFileEncode(0)); }

int32_t dbl_GetNaviEngineVer(void *version)
{
    if (!version) {
        return GD_ERR_FAILED;
    }
    auto *v = static_cast<tagDBVERSION *>(version);
    std::memset(v, 0, sizeof(*v));
    v->lFirst = 7;
    v->lSecond = 1;
    // With an encode number of 5 the third part is 30005 and the text becomes "V 7.1.030005.0026".
    v->lThird = 30000 + dbl_GetDataEncode();
    v->lFourth = 26;
    char out[64];
    std::snprintf(out, sizeof(out), "V %d.%d.%06d.%04d", v->lFirst, v->lSecond, v->lThird, v->lFourth);
    GstrcpyGAn(v->szText, 32, out);
    return 0;
}

int32_t dbl_CheckEngineData(const void *versionA, const void *versionB)
{
    if (!versionA || !versionB) {
        return GD_ERR_FAILED;
    }
    // Keeps the two digits above the last three: 30005 gives 30, and 1230005 gives 1230 - 12 * 100
    // = 30. Differences in the last three digits therefore do not count.
    auto digits = [](int32_t t) { return t / 1000 - (t / 100000) * 100; };
    const int32_t a = digits(static_cast<const tagDBVERSION *>(versionA)->lThird);
    const int32_t b = digits(static_cast<const tagDBVERSION *>(versionB)->lThird);
    if (a == b) {
        return 0;
    }
    return a > b ? 2 : 1;
}

// Orders by the first number, then by the fourth; the second and third are ignored. 2 means A is
// newer, 1 means B is: with equal first numbers, fourths of 20 and 18 give 2.
int32_t dbl_CheckDataData(const void *versionA, const void *versionB)
{
    if (!versionA || !versionB) {
        return GD_ERR_FAILED;
    }
    const auto *a = static_cast<const tagDBVERSION *>(versionA);
    const auto *b = static_cast<const tagDBVERSION *>(versionB);
    if (a->lFirst == b->lFirst && a->lFourth == b->lFourth) {
        return 0;
    }
    if (b->lFirst < a->lFirst || (a->lFirst == b->lFirst && b->lFourth < a->lFourth)) {
        return 2;
    }
    return 1;
}
