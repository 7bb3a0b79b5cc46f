/*
 * The middle layer's version queries: the engine version and the data
 * versions come from the data layer through the kernel facade (MEK_VER_*), a
 * version text file is read here; the comparisons are the data layer's.
 *
 * Called by the public API (VMBL_GetVersion, the comparisons) and by the
 * business layer's start-up for the texts it hands the network core.
 */
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"

namespace {

constexpr int32_t kRefused = 1;
constexpr int32_t kEngineFailed = -1;
constexpr int32_t kDataFailed = 3;
constexpr int32_t kFileFailed = -1;

// A version text file: its first 31 bytes are the text (the text field keeps
// a terminator behind them); the numbers start at the third character, after
// the "V " of "V 7.1.30".
constexpr int32_t kTextFileBytes = 31;
constexpr int32_t kNumbersStart = 2;
constexpr int32_t kNumberSlots = 4;
// The numbers are 16-bit signed values: a longer run of digits is held at
// the largest one.
constexpr int32_t kNumberMax = 32767;

// The numbers of a version text: runs separated by ".", each read from its
// leading digits (a run without any gives 0), at most four.
void ver_ParseNumbers(const GCHAR *text, int32_t *numbers)
{
    const GCHAR *p = text;
    for (int32_t i = 0; i < kNumbersStart; ++i) {
        if (*p == 0) {
            return;
        }
        ++p;
    }
    for (int32_t slot = 0; slot < kNumberSlots && *p != 0; ++slot) {
        int32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (value > kNumberMax) {
                value = kNumberMax;
            }
            ++p;
        }
        numbers[slot] = value;
        while (*p != 0 && *p != '.') {
            ++p;
        }
        if (*p == '.') {
            ++p;
        }
    }
}

int32_t ver_ReadTextFile(const GCHAR *path, tagGVERSIONINFO *info)
{
    GFILE *file = Gfopen(path, GSTR(u"rb"));
    if (file == nullptr) {
        return kFileFailed;
    }
    unsigned char bytes[kTextFileBytes] = {};
    const int32_t read = Gfread(bytes, kTextFileBytes, file);
    Gfclose(file);
    std::memset(info, 0, sizeof(*info));
    for (int32_t i = 0; i < read && bytes[i] != 0; ++i) {
        info->szVersion[i] = bytes[i];
    }
    ver_ParseNumbers(info->szVersion, info->alVersion);
    return 0;
}

}  // namespace

int32_t VMMID_GetVersion(const tagGVERSIONQUERY *query, tagGVERSIONINFO *info)
{
    if (query == nullptr || info == nullptr || query->eKind < GVERSION_ENGINE || query->eKind > GVERSION_TEXT_FILE) {
        return kRefused;
    }
    if (query->eKind == GVERSION_ENGINE) {
        return MEK_VER_GetEngineVersion(info) != 0 ? kEngineFailed : 0;
    }
    if (query->eKind == GVERSION_TEXT_FILE) {
        return ver_ReadTextFile(query->szPath, info);
    }
    // Data versions: the whole data set, a country, or a city of a country.
    tagGADMINCODE code = {0, 0};
    if (query->eKind >= GVERSION_COUNTRY_DATA) {
        if (query->lCountryCode == 0) {
            return kRefused;
        }
        code.lCountryCode = query->lCountryCode;
    }
    if (query->eKind == GVERSION_CITY_DATA) {
        if (query->lAdminCode < 1) {
            return kRefused;
        }
        code.lAdminCode = query->lAdminCode;
    }
    const GCHAR *path = query->szPath[0] != 0 ? query->szPath : CFG_GetMapPath();
    return MEK_VER_GetDataVersion(path, &code, query->lSelector, info) != 0 ? kDataFailed : 0;
}

/* The data layer answers 0 equal, 1 b newer, 2 b older; the answer is the
 * caller's through comparison. */
int32_t VMMID_EngineMapVerCompare(const tagGVERSIONINFO *a, const tagGVERSIONINFO *b, int32_t *comparison)
{
    if (a == nullptr || b == nullptr || comparison == nullptr) {
        return kRefused;
    }
    *comparison = MEK_VER_CheckEngineData(a, b);
    return 0;
}

int32_t VMMID_MapMapVerCompare(const tagGVERSIONINFO *a, const tagGVERSIONINFO *b, int32_t *comparison)
{
    if (a == nullptr || b == nullptr || comparison == nullptr) {
        return kRefused;
    }
    *comparison = MEK_VER_CheckDataData(a, b);
    return 0;
}
