/*
 * Inside the configuration module: the configuration record, the layout of
 * the 11,064-byte parameter blocks and the helpers that cfg_config.cpp (the
 * files) and cfg_param.cpp (the parameters) share. Not for other modules:
 * they use cfg.h.
 */
#ifndef NAVI_ENGINE_CFG_BLOCK_H
#define NAVI_ENGINE_CFG_BLOCK_H

#include <cstdint>
#include <cstring>

#include "Engine/frame/api/gtypes.h"
#include "Engine/frame/config/cfg.h"

namespace navi::cfg {

/* ---- Blocks ------------------------------------------------------------------ */

/* Size of the factory and working blocks; also the block's own first word. */
constexpr uint32_t kBlockSize = 11064;
/* The user file holds its identity and its checksum around the fields. */
constexpr uint32_t kUserFieldsMax = kBlockSize - 8;
/* One descriptor of Gconfig.dat: offset, size, key text, ini type. */
constexpr uint32_t kDescriptorSize = 44;
constexpr uint32_t kKeyBytes = 32;
/* Ini value types. */
constexpr uint32_t kIniPath = 1;
constexpr uint32_t kIniTypeMax = 5;
/* 8-bit texts of the block. */
constexpr uint32_t kTextBytes = GMAX_PATH;
constexpr uint32_t kPortBytes = 8;

/* Byte offsets in the blocks. Paths and texts are 260-byte 8-bit fields. */
namespace off {
constexpr uint32_t kBlockSizeWord = 0;
constexpr uint32_t kMapPath = 4;
constexpr uint32_t kPoiPath = 264;
constexpr uint32_t kResPath = 524;
constexpr uint32_t kFavPath = 784;
constexpr uint32_t kUserCfgPath = 1044;
constexpr uint32_t kExtraPath1 = 1304;
constexpr uint32_t kExtraPath2 = 1564;
constexpr uint32_t kExtraPath3 = 1824;
constexpr uint32_t kChnFontPath = 2084;
constexpr uint32_t kEngFontPath = 2344;
constexpr uint32_t kNetPath = 2604;
constexpr uint32_t kTtsPath = 2864;
constexpr uint32_t kSoundServer = 4164;
constexpr uint32_t kPoiServer = 4424;
constexpr uint32_t kTravelServer = 4684;
constexpr uint32_t kServer4 = 4944;
constexpr uint32_t kServer5 = 5204;
constexpr uint32_t kCommPort = 7544;
constexpr uint32_t kCommBaud = 7552;
constexpr uint32_t kGpsType = 7556;
constexpr uint32_t kLocTimerOn = 7560;
constexpr uint32_t kSupport3D = 7600;
constexpr uint32_t kSupportATE = 7604;
constexpr uint32_t kSupportTMC = 7608;
constexpr uint32_t kSupportASE = 7612;
constexpr uint32_t kSupportBus = 7616;
constexpr uint32_t kCarX = 7656;
constexpr uint32_t kCarY = 7660;
constexpr uint32_t kCarDirection = 7664;
constexpr uint32_t kOrientation = 7668;
constexpr uint32_t kHRectMapView = 7672;
constexpr uint32_t kVRectMapView = 7784;
constexpr uint32_t kViewMode = 7896;
constexpr uint32_t kPitch = 7902;
constexpr uint32_t kScaleLevel = 7904;
constexpr uint32_t kFontSize = 7976;
constexpr uint32_t kLanguage = 8000;
constexpr uint32_t kStyle = 8040;
constexpr uint32_t kStyleSub = 8044;
constexpr uint32_t kPaletteMode = 8116;
/* The map's palette mode when the user configuration was last saved. */
constexpr uint32_t kSavedPaletteMode = 8128;
constexpr uint32_t kTmcText1 = 8172;
constexpr uint32_t kTmcText4 = 8952;
constexpr uint32_t kEdition = 10076;
constexpr uint32_t kLogoPath2 = 10132;
constexpr uint32_t kLogoPath = 10392;
}  // namespace off

/* Where Gconfig.dat lies under the root, and the other file names. */
inline constexpr char16_t kFactoryFile[] = u"PathorRes/Gconfig.dat";
inline constexpr char16_t kIniFile[] = u"Gconfig.ini";
inline constexpr char16_t kUserFile[] = u"GconfigUser.dat";

/* ---- The configuration record ------------------------------------------------ */

/* One descriptor as read from Gconfig.dat (the key is NUL-terminated here). */
struct Descriptor {
    uint32_t ulOffset;
    uint32_t ulSize;
    char szKey[kKeyBytes + 1];
    uint32_t ulType;
};

/* Runtime values: parameters kept outside the blocks, never saved. */
struct RuntimeValues {
    int32_t lBackground;          /* 2 */
    int32_t lIconPixset;          /* 1039 */
    int32_t bShowCursor;          /* 1043 */
    int32_t lMapOption7;          /* 1044 */
    int32_t lTrackReplayInterval; /* 2310 */
    int32_t bAutoZoomOn;          /* 20483 */
    int32_t lAutoZoomDelay;       /* 20484 */
    int32_t lPoiOption3;          /* 24577 */
    int32_t lMapMode2;            /* 28673 */
    int32_t lCarModel;            /* 28674 */
    int32_t bNoLock;              /* 28675 */
    int32_t bCityTraffic;         /* 28676 */
    int32_t bRouteColor;          /* 28677 */
    int32_t l25DMarkPixset;       /* 28678 */
    int32_t bExtraClasses;        /* 28679 */
    /* Graphics changes held back while in the background. */
    int32_t bPendingPalette;
    int32_t bPendingLanguage;
    int32_t bPendingFont;
    int32_t bPendingBlocks;
};

/* UTF-16 copies of the block's paths and texts, made at load. */
struct TextCopies {
    GCHAR szMapPath[GMAX_PATH];
    GCHAR szPoiPath[GMAX_PATH];
    GCHAR szResPath[GMAX_PATH];
    GCHAR szFavPath[GMAX_PATH];
    GCHAR szUserCfgPath[GMAX_PATH];
    GCHAR szExtraPath[3][GMAX_PATH];
    GCHAR szChnFontPath[GMAX_PATH];
    GCHAR szEngFontPath[GMAX_PATH];
    GCHAR szNetPath[GMAX_PATH];
    GCHAR szTtsPath[GMAX_PATH];
    GCHAR szSoundServer[GMAX_PATH];
    GCHAR szPoiServer[GMAX_PATH];
    GCHAR szTravelServer[GMAX_PATH];
    GCHAR szUserServer[GMAX_PATH];   /* nothing fills it */
    GCHAR szServer4[GMAX_PATH];
    GCHAR szServer5[GMAX_PATH];
    GCHAR szTmcText1[GMAX_PATH];
    GCHAR szCommPort[kPortBytes];
    GCHAR szLogoPath2[GMAX_PATH];    /* 3329 */
    GCHAR szLogoPath[GMAX_PATH];     /* 3330 */
};

struct Config {
    int32_t bLoaded;
    uint32_t ulFactoryChecksum;      /* identity of the user file */
    int32_t nKeyCount;
    int32_t nUserCount;
    int32_t nEmergencyCount;
    Descriptor *pstKeyTable;
    Descriptor *pstUserTable;
    Descriptor *pstEmergencyTable;
    uint8_t aucFactory[kBlockSize];
    uint8_t aucWorking[kBlockSize];
    TextCopies stText;
    tagGUSERFILEOP stFileOp;
    GCHAR szRootPath[GMAX_PATH];
    RuntimeValues stRuntime;
    uint8_t aucUserBuf[kBlockSize];
};

}  // namespace navi::cfg

/* The one configuration record. */
extern navi::cfg::Config g_stCFGConfig;

namespace navi::cfg {

/* ---- Block access (offsets are the module's own constants, always inside) --- */

inline int32_t ReadI32(const uint8_t *block, uint32_t offset)
{
    const uint8_t *p = block + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteI32(uint8_t *block, uint32_t offset, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    uint8_t *p = block + offset;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline int16_t ReadI16(const uint8_t *block, uint32_t offset)
{
    const uint8_t *p = block + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

inline void WriteI16(uint8_t *block, uint32_t offset, int16_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    block[offset] = static_cast<uint8_t>(v);
    block[offset + 1] = static_cast<uint8_t>(v >> 8);
}

inline int32_t WorkI32(uint32_t offset) { return ReadI32(g_stCFGConfig.aucWorking, offset); }
inline void SetWorkI32(uint32_t offset, int32_t value) { WriteI32(g_stCFGConfig.aucWorking, offset, value); }

/* ---- Ranges checked on values from Gconfig.ini and GconfigUser.dat ----------- */

/* A field of the working block and the values it may take. */
struct FieldRange {
    uint32_t ulOffset;
    uint8_t ucWidth;       /* 2 or 4 bytes, signed */
    int32_t lMin;
    int32_t lMax;
};

/* 1 when every range field overlapping [offset, offset + size) of block holds
 * a value in its range. */
bool FieldsInRange(const uint8_t *block, uint32_t offset, uint32_t size);

/* ---- Shared between the two halves of the module ----------------------------- */

/* Sets the runtime values to their start values (keeps the deferred flags
 * cleared). */
void ResetRuntime();
/* Makes the UTF-16 copies from the working block. */
void MakeTextCopies();
/* Clears the UTF-16 copies. */
void ClearTextCopies();
/* Applies the language to every module that keeps one (CFG_SetParam 1 and
 * the start-up push). */
void ApplyLanguage(int32_t language);

}  // namespace navi::cfg

#endif
