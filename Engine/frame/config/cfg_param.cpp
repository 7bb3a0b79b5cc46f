/*
 * Engine parameters: CFG_GetParam / CFG_SetParam over the working block of the
 * configuration record (cfg_config.cpp loads it), the runtime values, and the
 * modules that own a parameter live. The public VMBL_GetParam/SetParam reach
 * here through the business layer and the middle facade; setting a parameter
 * stores it and, for many ids, pushes it at once into its module through the
 * kernel facade (MEK_*_SetParam), the map view or the graphics interface.
 * CFG_UpdateParams pushes the stored values once at start-up.
 *
 * Everything an id does is one row of kParams below; the ranges that values
 * from the configuration files must keep are kRanges, next to it.
 *
 * Results (cfg.h): get returns 0 whenever it wrote a value and 1 for an
 * unknown id; set returns 0, 1 for an unknown or read-only id, and
 * GCFG_ERR_PALETTE when the map cannot load a palette (the stored value is
 * then put back). Values are not range-checked here: the receiving module
 * checks its own options.
 */
#include <cstring>

#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/cfg_block.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi_services.h"
#include "Engine/guide/gud_services.h"
#include "Engine/map/map_services.h"
#include "Engine/traffic/traffic_services.h"
#include "Engine/userdata/udata_services.h"

using namespace navi::cfg;

namespace {

/* ---- Module option numbers ---------------------------------------------------- */

/* Map module options (MEK_MAP_SetParam). */
constexpr int32_t kMapOptLanguage = 3;
constexpr int32_t kMapOptMatchRoad = 5;
constexpr int32_t kMapOptStyle = 9;
constexpr int32_t kMapOptDashAntialias = 10;
/* Map-view slots (MAPPARAM_SetVMMapParam). */
constexpr int32_t kSlotGuideMap = 2;
constexpr int32_t kSlotSignpost = 5;
constexpr int32_t kSlotGuidepost = 6;
constexpr int32_t kSlotZoomView = 7;
constexpr int32_t kSlotGuideMap8 = 8;
/* Slot 7 value while the switch is on. */
constexpr int32_t kZoomViewOn = 3;
/* Guidance options (MEK_GUIDE_SetParam). */
constexpr int32_t kGuideOptZoomSize = 0;
constexpr int32_t kGuideOptLanguage = 20;
/* POI, secondary-POI and safety options. */
constexpr int32_t kPoiOptLanguage = 4;
constexpr int32_t kMccOptLanguage = 4;
constexpr int32_t kSafeOptLanguage = 0;
constexpr int32_t kSafeOptCameraAlert = 1;
constexpr int32_t kSafeOptDangerKind = 2;
/* The safety module takes 1 (alert on) or 3 (off) for its option 1. */
constexpr int32_t kSafeCameraOn = 1;
constexpr int32_t kSafeCameraOff = 3;
/* Traffic options (MEK_TRAF_SetParam). */
constexpr int32_t kTrafOptSource = 1;
constexpr int32_t kTrafOptOn = 2;
constexpr int32_t kTrafOptShow = 3;
/* Traffic display bits that hide the traffic layer (bits 0 and 2). */
constexpr int32_t kTmcShowHidden = 5;
/* The map control's junction-view frame count. */
constexpr int32_t kFrameKindJunction = 2;
/* Icon pixel count when the kind-1 size is not known. */
constexpr int32_t kDefaultLogoPixels = 576;

/* Map style flags: the base of each style 0..4, then the variant's bits. */
constexpr int32_t kStyleBase[5] = {1, 0, 2, 4, 128};
// PushStyle leaves the map as it is when this style is stored while the render mode is 0; the
// stored style itself stays.
constexpr int32_t kStyleOpenGLOnly = 4;

/* ---- Value types and the parameter table ------------------------------------------ */

enum class Type : uint8_t { I32, I16, Rect, Pair, Text16, Text8 };

// Byte counts for the raw copies in GetRaw and SetRaw. Text16 counts two bytes for each character,
// so GMAX_PATH characters take GMAX_PATH * 2 bytes; the default branch is the 32-bit integer.
constexpr uint32_t SizeOf(Type t)
{
    switch (t) {
    case Type::I16: return 2;
    case Type::Rect: return 16;
    case Type::Pair: return 8;
    case Type::Text16: return GMAX_PATH * 2;
    case Type::Text8: return kTextBytes;
    default: return 4;
    }
}

// Declared ahead because the two function pointer types below take a Param, while Param itself
// holds pointers of those types.
struct Param;
/* Reads the value into out (the id's type); the default reads the storage. */
using GetFn = void (*)(const Param &p, void *out);
/* Stores and applies; the default only stores. */
using SetFn = int32_t (*)(const Param &p, const void *in);

// Marks a row with no place in the working block. Stored and Store test for it, but GetRaw and
// SetRaw do not, so a rectangle, pair or 8-bit text row must carry a real offset.
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;
// Tested in CFG_SetParam alone. A getter may still write the module's answer into the block for a
// read-only id, as GetHasRoute does.
constexpr uint8_t kReadOnly = 1;

// One row of kParams. CFG_GetParam and CFG_SetParam find the row by id and hand it to its get or
// set function, so one function can serve many ids and take the offset and module option from the
// row. A null get reads the storage directly, and a null set goes to StoreOnly.
struct Param {
    int32_t id;
    // Fixes how many bytes are read from and written to the caller's buffer, so it must match both
    // the width of the block field and what callers of the id pass.
    Type type;
    uint32_t offset;                         // block offset, or kNoOffset
    // Takes precedence over offset in Stored and Store. Since the member pointer is to an int32_t,
    // runtime rows are 32-bit.
    int32_t RuntimeValues::*runtime;         // runtime value, or null
    GetFn get;
    SetFn set;
    // The meaning depends on the function that reads it: a module option number for most, a
    // map-view slot for GetViewSlot, SetViewSlot and SetSlotOnly, and the second palette argument
    // for SetPalette.
    int32_t option;                          // module option the get/set functions use
    uint8_t flags;
};

RuntimeValues &Run() { return g_stCFGConfig.stRuntime; }
// Offsets in kParams count in bytes from the start of this array.
uint8_t *Work() { return g_stCFGConfig.aucWorking; }

// Copies instead of casting the pointer, because the caller's buffer comes as void and need not be
// aligned for an int32_t.
int32_t InI32(const void *in)
{
    int32_t v;
    std::memcpy(&v, in, sizeof(v));
    return v;
}

// Takes just two bytes, so a caller of a 16-bit id may pass an int16_t; reading four there would
// run past its variable.
int16_t InI16(const void *in)
{
    int16_t v;
    std::memcpy(&v, in, sizeof(v));
    return v;
}

/* The stored value of a 32-bit or 16-bit parameter. */
int32_t Stored(const Param &p)
{
    // The runtime member is looked at first; such rows carry kNoOffset, so falling through to the
    // block would lose their value.
    if (p.runtime) {
        return Run().*p.runtime;
    }
    if (p.offset == kNoOffset) {
        return 0;
    }
    return p.type == Type::I16 ? ReadI16(Work(), p.offset) : ReadI32(Work(), p.offset);
}

// Writes to the runtime member or the block, whichever the row has. A row with neither is skipped
// silently, which lets Keep and the shared getters work for ids such as G_GUIDE_OPTION26 whose
// value lives in the module alone.
void Store(const Param &p, int32_t v)
{
    if (p.runtime) {
        Run().*p.runtime = v;
    } else if (p.offset != kNoOffset) {
        if (p.type == Type::I16) {
            // Keeps the low 16 bits: 70000 would be stored as 4464. The neighbouring field two
            // bytes further on stays untouched.
            WriteI16(Work(), p.offset, (int16_t)v);
        } else {
            WriteI32(Work(), p.offset, v);
        }
    }
}

/* The value the caller passes, widened to 32 bits. */
int32_t InValue(const Param &p, const void *in)
{
    // Setters shared by 16-bit and 32-bit rows must read through this. SetGuideOption, for
    // example, serves G_GUIDEK_OPTION4 as 16 bits and G_GUIDEK_OPTION6 as 32.
    return p.type == Type::I16 ? InI16(in) : InI32(in);
}

// Counterpart of InValue. For a 16-bit id two bytes are written, so a caller that passes an
// int32_t keeps whatever was in the other two.
void OutValue(const Param &p, int32_t v, void *out)
{
    if (p.type == Type::I16) {
        const int16_t s = (int16_t)v;
        std::memcpy(out, &s, sizeof(s));
    } else {
        std::memcpy(out, &v, sizeof(v));
    }
}

/* Raw copy of the storage (rectangles, pairs, 8-bit text). */
void GetRaw(const Param &p, void *out)
{
    // The length comes from the row's type, so the caller's buffer must hold 16 bytes for a
    // rectangle and 8 for a pair.
    std::memcpy(out, Work() + p.offset, SizeOf(p.type));
}

// Writes the bytes under the row's own offset without looking at the orientation. A landscape id
// therefore changes the landscape field even while portrait is current, although a get on that id
// would then return the portrait one.
int32_t SetRaw(const Param &p, const void *in)
{
    std::memcpy(Work() + p.offset, in, SizeOf(p.type));
    return GCFG_OK;
}

// The default for rows without a set function. Text types are not handled and would be taken for a
// 32-bit number, so a text row needs its own setter or the kReadOnly flag.
int32_t StoreOnly(const Param &p, const void *in)
{
    if (p.type == Type::Rect || p.type == Type::Pair) {
        return SetRaw(p, in);
    }
    Store(p, InValue(p, in));
    return GCFG_OK;
}

/* ---- Deferred graphics changes ------------------------------------------------------- */

/* Sends a graphics change now, or raises its flag while in the background. */
void NotifyEnv(int32_t kind, int32_t RuntimeValues::*pending)
{
    // Background means exactly 1 here, while SetBackground replays the held-back changes on
    // exactly 0.
    if (Run().lBackground == 1) {
        // Several changes of one kind made in the background collapse into one flag, so a single
        // notification goes out later. The value itself is already stored by then.
        Run().*pending = 1;
    } else {
        GGI_NotifyEnvChange(kind, 0, 0, 0, 0, 0);
    }
}

// Sends once for each raised flag and then clears it, so a second return to the foreground sends
// nothing unless a new change was held back in between.
void SendIfPending(int32_t *flag, int32_t kind)
{
    if (*flag) {
        GGI_NotifyEnvChange(kind, 0, 0, 0, 0, 0);
        *flag = 0;
    }
}

/* Back in the foreground: the held-back changes, in this order. */
void ReplayDeferred()
{
    RuntimeValues &r = Run();
    // The map's own flags sit behind a pointer that may be null; the runtime flags below are
    // replayed either way.
    if (g_pstMapEnvPending) {
        // Both city flags send the same kind, so a city that was prepared and another that was
        // deleted in the background lead to two GGI_ENV_CITYDATA notifications.
        SendIfPending(&g_pstMapEnvPending->bCityPrepared, GGI_ENV_CITYDATA);
        SendIfPending(&g_pstMapEnvPending->bCityDeleted, GGI_ENV_CITYDATA);
    }
    SendIfPending(&r.bPendingPalette, GGI_ENV_PALETTE);
    SendIfPending(&r.bPendingLanguage, GGI_ENV_LANGUAGE);
    SendIfPending(&r.bPendingFont, GGI_ENV_FONT);
    SendIfPending(&r.bPendingBlocks, GGI_ENV_BLOCKS);
    // The mesh flag belongs to the map's set as well but goes out last, after the palette,
    // language, font and block changes.
    if (g_pstMapEnvPending) {
        SendIfPending(&g_pstMapEnvPending->bMeshUpdated, GGI_ENV_MAPCTRL);
    }
}

/* ---- Orientation-dependent values ------------------------------------------------------ */

int32_t Orientation() { return WorkI32(off::kOrientation); }

/* Landscape and portrait offsets of the rectangle sets (index id & 7). */
constexpr uint32_t kHRect[8] = {7672, 7688, 7704, 7720, 7736, 7752, 7768, 8068};
// Same order as kHRect, since one index is used for both tables. The last entry lies apart from
// the others in the block, which is why the offsets are listed and not computed.
constexpr uint32_t kVRect[8] = {7784, 7800, 7816, 7832, 7848, 7864, 7880, 8084};
/* Car scale pairs 768/771, 769/772, 770/773 and 774/775. */
constexpr uint32_t kHCarPair[4] = {7912, 7920, 7928, 7936};
// Same order as kHCarPair; CarPairIndex gives the position for both.
constexpr uint32_t kVCarPair[4] = {7944, 7952, 7960, 7968};
/* Traffic-board picture rectangles and sizes. */
constexpr uint32_t kTfbRectH = 10980;
constexpr uint32_t kTfbRectV = 10996;
constexpr uint32_t kTfbSizeH = 11024;
constexpr uint32_t kTfbSizeV = 11032;

// Copies from the block by explicit offset and size, for getters whose offset depends on the
// orientation and not on the row.
void CopyOut(uint32_t offset, uint32_t size, void *out) { std::memcpy(out, Work() + offset, size); }

/* Either id of a landscape/portrait twin reads the current orientation's. */
void GetRectOriented(const Param &p, void *out)
{
    // The low three bits are equal for both twins: 258 & 7 and 514 & 7 are both 2, which selects
    // 7704 in landscape and 7816 in portrait. A new rectangle id must keep this numbering.
    const int k = p.id & 7;
    // 0 is landscape; any other stored value selects portrait. The row's own offset is not used
    // here, it serves the setters.
    CopyOut(Orientation() == 0 ? kHRect[k] : kVRect[k], 16, out);
}

// A mask like the one for rectangles would not work, because the twins are 3 apart for the first
// three pairs and 1 apart for the last. Any id not named lands on index 3, so this must be called
// with car scale ids.
int CarPairIndex(int32_t id)
{
    switch (id) {
    case G_HCAR_SCALE0: case G_VCAR_SCALE0: return 0;
    case G_HCAR_SCALE1: case G_VCAR_SCALE1: return 1;
    case G_HCAR_SCALE2: case G_VCAR_SCALE2: return 2;
    default: return 3;
    }
}

// Both ids of a pair give the same answer: 769 and 772 each map to index 1, read from 7920 in
// landscape and from 7952 in portrait.
void GetCarPairOriented(const Param &p, void *out)
{
    const int k = CarPairIndex(p.id);
    CopyOut(Orientation() == 0 ? kHCarPair[k] : kVCarPair[k], 8, out);
}

// The row is not needed, because the two offsets are constants; both picture ids answer with the
// rectangle of the current orientation.
void GetTfbRectOriented(const Param &, void *out) { CopyOut(Orientation() == 0 ? kTfbRectH : kTfbRectV, 16, out); }
void GetTfbSizeOriented(const Param &, void *out) { CopyOut(Orientation() == 0 ? kTfbSizeH : kTfbSizeV, 8, out); }

struct RectSize {
    int32_t width;
    int32_t height;
};

// Takes four 32-bit numbers as left, top, right, bottom with both edges included, hence the + 1:
// {0, 0, 479, 271} gives 480 by 272. An inverted rectangle is not refused and gives a zero or
// negative size.
RectSize SizeOfRect(const void *in)
{
    int32_t r[4];
    std::memcpy(r, in, sizeof(r));
    /* Width and height wrap like the 32-bit arithmetic of the callers. */
    return {(int32_t)((uint32_t)r[2] - (uint32_t)r[0] + 1u), (int32_t)((uint32_t)r[3] - (uint32_t)r[1] + 1u)};
}

/* 256 / 512: the main view follows its rectangle. */
int32_t SetMainRect(const Param &p, const void *in)
{
    SetRaw(p, in);
    const RectSize s = SizeOfRect(in);
    // There may be no main view yet. The rectangle is stored and the map size set all the same.
    if (void *obj = MAPPUB_GetMainMapObj()) {
        MEK_GRA_ResizeView(obj, s.width, s.height);
    }
    MAPPUB_ReviseMapObj(0, 1);
    MAPPUB_SetMapSize(0, s.width, s.height);
    return GCFG_OK;
}

/* 257 / 513: the overview's frame buffer. */
int32_t SetOverviewRect(const Param &p, const void *in)
{
    // Stored first, as in SetMainRect, but there is no view object to resize here; map 2 is just
    // told its new size.
    SetRaw(p, in);
    const RectSize s = SizeOfRect(in);
    MAPPUB_SetMapSize(2, s.width, s.height);
    return GCFG_OK;
}

/* 258 / 514: guidance learns the junction-zoom size, width in the low and
 * height in the high 16 bits. */
int32_t SetZoomRect(const Param &p, const void *in)
{
    SetRaw(p, in);
    const RectSize s = SizeOfRect(in);
    // For 400 by 240 this gives 240 * 65536 + 400 = 15729040. The arithmetic is unsigned so that a
    // large height is shifted without signed overflow; bits above 16 of either side are dropped.
    const uint32_t packed = ((uint32_t)s.width & 0xFFFFu) + ((uint32_t)s.height << 16);
    MEK_GUIDE_SetParam(kGuideOptZoomSize, (int32_t)packed);
    return GCFG_OK;
}

/* ---- Texts -------------------------------------------------------------------------------- */

GCHAR *TextCopyOf(int32_t id)
{
    // These texts are kept as GCHAR copies beside the working block, so their rows have no offset
    // and a set on a logo path does not touch the block.
    TextCopies &t = g_stCFGConfig.stText;
    switch (id) {
    case G_PATH_MAP: return t.szMapPath;
    case G_PATH_POI: return t.szPoiPath;
    case G_PATH_NET: return t.szNetPath;
    case G_LOGO_PATH2: return t.szLogoPath2;
    // Covers G_LOGO_PATH and any id not listed above. A new Text16 id needs its own case, or it
    // would read and overwrite the logo path.
    default: return t.szLogoPath;
    }
}

void GetText16(const Param &p, void *out)
{
    // Cleared first so that the characters after the text are defined. The whole array is copied
    // out, so the caller's buffer must hold GMAX_PATH characters however short the text is.
    GCHAR text[GMAX_PATH] = {};
    Gstrlcpy(text, TextCopyOf(p.id), GMAX_PATH);
    std::memcpy(out, text, sizeof(text));
}

int32_t SetText16(const Param &p, const void *in)
{
    // Reads GMAX_PATH characters from the caller even for a short text, so the source must be a
    // full-size buffer and not just a string.
    GCHAR text[GMAX_PATH];
    std::memcpy(text, in, sizeof(text));
    // The caller's buffer may be full without a terminator; ending the local copy here keeps the
    // copy below within it.
    text[GMAX_PATH - 1] = 0;
    Gstrlcpy(TextCopyOf(p.id), text, GMAX_PATH);
    return GCFG_OK;
}

void GetText8(const Param &p, void *out)
{
    // A text that fills its field has no terminator in the block. The local copy is ended by
    // force, which costs the last byte, and the block is left as it is.
    char text[kTextBytes];
    std::memcpy(text, Work() + p.offset, kTextBytes);
    text[kTextBytes - 1] = 0;
    std::memcpy(out, text, kTextBytes);
}

int32_t SetText8(const Param &p, const void *in)
{
    char text[kTextBytes];
    std::memcpy(text, in, sizeof(text));
    // Guarantees that strlen below stops inside the local buffer, giving a length of at most
    // kTextBytes - 1.
    text[kTextBytes - 1] = 0;
    // Clears the whole field first, so no tail of a longer old text stays behind a shorter new
    // one, and the last byte is always zero after a set.
    std::memset(Work() + p.offset, 0, kTextBytes);
    std::memcpy(Work() + p.offset, text, std::strlen(text));
    return GCFG_OK;
}

/* ---- Live getters: ask the module and keep its answer ---------------------------------------- */

void Keep(const Param &p, int32_t v, void *out)
{
    Store(p, v);
    OutValue(p, v, out);
}

void GetMapOption(const Param &p, void *out) { Keep(p, MEK_MAP_GetParam(p.option), out); }
// Also serves 16-bit rows: there Store and OutValue in Keep cut the module's answer to 16 bits.
void GetGuideOption(const Param &p, void *out) { Keep(p, MEK_GUIDE_GetParam(p.option), out); }
// Any non-zero answer is stored and returned as 1, while the setter of the same row passes the
// caller's number on unchanged.
void GetGuideFlag(const Param &p, void *out) { Keep(p, MEK_GUIDE_GetParam(p.option) != 0 ? 1 : 0, out); }
void GetTrafOption(const Param &p, void *out) { Keep(p, MEK_TRAF_GetParam(p.option), out); }
void GetSafeOption(const Param &p, void *out) { Keep(p, MEK_SAFE_GetParam(p.option), out); }
/* Modes 3843-3845 are kept one higher by the safety module. */
void GetSafeMode(const Param &p, void *out) { Keep(p, (int32_t)((uint32_t)MEK_SAFE_GetParam(p.option) - 1u), out); }
// The one row that uses this keeps its value in the runtime member, so the answer is not written
// to the block.
void GetPoiOption(const Param &p, void *out) { Keep(p, MEK_POI_GetParam(p.option), out); }
void GetDemoRunning(const Param &p, void *out) { Keep(p, MEK_DEMO_IsSimulating(), out); }
void GetDemoSpeed(const Param &p, void *out) { Keep(p, MEK_DEMO_GetSpeed(), out); }
// Turns the route pointer into 0 or 1. The row is read-only for callers, yet Keep still refreshes
// its block field.
void GetHasRoute(const Param &p, void *out) { Keep(p, MEK_GUIDE_GetCurrentGuideRoute() != nullptr ? 1 : 0, out); }
// Its row has no storage, so the level comes from the map control on each get and is not kept.
void GetFrameLevel(const Param &p, void *out) { Keep(p, MAPCTRL_GetDynamicFrameMax(kFrameKindJunction), out); }
void GetViewSlot(const Param &p, void *out) { Keep(p, MAPPARAM_GetVMMapParam(p.option), out); }
void GetMainRoad(const Param &p, void *out) { Keep(p, MAPGUD_GetMainRoad(), out); }

void GetCameraAlert(const Param &p, void *out)
{
    // The reverse of SetCameraAlert: option 1 becomes 1 and option 3 becomes 0. With any other
    // answer the stored value stands.
    const int32_t option = MEK_SAFE_GetParam(kSafeOptCameraAlert);
    int32_t v = Stored(p);
    if (option == kSafeCameraOn) {
        v = 1;
    } else if (option == kSafeCameraOff) {
        v = 0;
    }
    Keep(p, v, out);
}

void GetPaletteNow(const Param &, void *out)
{
    // Starts at 0 so that the caller gets a defined number even if the call leaves it unset.
    // Nothing is stored: the row is read-only and has no field.
    int32_t mode = 0;
    MAPPUB_GetMode(&mode);
    std::memcpy(out, &mode, sizeof(mode));
}

void GetZero(const Param &, void *out)
{
    (void)out;  // known to the getter, but there is no value to write
}

/* ---- Setters with side effects ------------------------------------------------------------------ */

int32_t SetOrientation(const Param &p, const void *in)
{
    // Not const, because the map call takes a pointer to it. The value is stored before that call,
    // so Orientation() already gives the new one while the map reacts.
    int32_t v = InI32(in);
    Store(p, v);
    MAPPUB_SetMapDisOri(&v);
    return GCFG_OK;
}

int32_t SetLanguage(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // The same routine runs at start-up from CFG_UpdateParams, so a language change and a start
    // with that language reach the same modules.
    ApplyLanguage(v);
    return GCFG_OK;
}

int32_t SetBackground(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    // Stored before the replay, so a change made from this moment on goes out at once through
    // NotifyEnv instead of raising a flag that has just been passed over.
    Store(p, v);
    if (v == 0) {
        ReplayDeferred();
    }
    return GCFG_OK;
}

// Stores first and pushes afterwards; the value stays stored whatever the map does with it. Rows
// with GetMapOption as getter pick up the map's own answer on the next get.
int32_t SetMapOption(const Param &p, const void *in)
{
    const int32_t v = InValue(p, in);
    Store(p, v);
    MEK_MAP_SetParam(p.option, v);
    return GCFG_OK;
}

int32_t SetGuideOption(const Param &p, const void *in)
{
    // Read by type because options 4 and 5 are 16-bit rows while the others are 32-bit.
    const int32_t v = InValue(p, in);
    Store(p, v);
    MEK_GUIDE_SetParam(p.option, v);
    return GCFG_OK;
}

int32_t SetSafeOption(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_SAFE_SetParam(p.option, v);
    return GCFG_OK;
}

int32_t SetSafeMode(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // The block keeps the caller's number and the module gets it one higher; GetSafeMode takes the
    // 1 off again. A mode of 2 goes out as 3 and reads back as 2. The addition is unsigned so that
    // the largest value wraps instead of overflowing.
    MEK_SAFE_SetParam(p.option, (int32_t)((uint32_t)v + 1u));
    return GCFG_OK;
}

int32_t SetViewSlot(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MAPPARAM_SetVMMapParam(p.option, v);
    return GCFG_OK;
}

int32_t SetZoomViewSwitch(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // The caller's number is stored unchanged, but the slot gets 3 for 1 and 0 for anything else.
    MAPPARAM_SetVMMapParam(kSlotZoomView, v == 1 ? kZoomViewOn : 0);
    return GCFG_OK;
}

int32_t SetFontSize(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // Compared with the size the view uses now, not with the stored one, so a repeated set does
    // not rebuild the fonts or send another notification.
    if (v != MAPPUB_GetViewFontSize()) {
        // The view gets the new size before the two font calls.
        MAPPUB_SetViewFontSize(v);
        MAPPUB_SetEngineFont();
        MAPPUB_SetGGIFont();
        NotifyEnv(GGI_ENV_FONT, &RuntimeValues::bPendingFont);
    }
    return GCFG_OK;
}

int32_t SetBlocks(const Param &p, const void *in)
{
    // The new value is stored but not sent along; the notification carries just its kind, so the
    // value must be in place before it goes out.
    Store(p, InI32(in));
    NotifyEnv(GGI_ENV_BLOCKS, &RuntimeValues::bPendingBlocks);
    return GCFG_OK;
}

/* The picture pixel sets of the logo (1039) and the 2.5D marks (28678). */
int32_t PixelCount(int32_t kind, int32_t fallback)
{
    // The answer packs both sides into one number, 16 bits each. 24 by 24 comes as 0x00180018 and
    // gives 576, the same as kDefaultLogoPixels. A non-zero result means the size is not known,
    // and the fallback is returned.
    uint32_t size = 0;
    if (MEK_DAT_GetCurrentImagePix(kind, &size) != 0) {
        return fallback;
    }
    return (int32_t)((size & 0xFFFFu) * (size >> 16));
}

int32_t SetPixset(const Param &p, const void *in)
{
    Store(p, InI32(in));
    // The cached bitmaps are dropped before the sizes change, and the image manager is reset at
    // the end with the new pixel counts.
    GGI_FreeCacheBitmaps();
    if (p.id == G_MAP_ICON_PIXSET) {
        MAPPUB_SetMapLogoSize();
    } else {
        MAPPUB_SetMap25DMarkSize();
    }
    // Both counts are asked for again whichever id was set, because the reset takes the two
    // together.
    const int32_t logo = PixelCount(1, kDefaultLogoPixels);
    const int32_t mark = PixelCount(0, 0);
    GGI_ResetImageManageBitmaps(logo, mark);
    return GCFG_OK;
}

/* 1046: 1 and 0 set and clear bit 0 (and switch map option 5), 2 and 3 set
 * and clear bit 1; other values are refused. */
int32_t SetMatchRoad(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    // Starts from the stored bits because each call changes one of them. From 0, setting 1 gives
    // 1, then 2 gives 3, then 0 gives 2. A get returns these bits, not the number last passed in.
    int32_t bits = Stored(p);
    switch (v) {
    case 0: bits &= ~1; MEK_MAP_SetParam(kMapOptMatchRoad, 0); break;
    case 1: bits |= 1; MEK_MAP_SetParam(kMapOptMatchRoad, 1); break;
    case 2: bits |= 2; break;
    case 3: bits &= ~2; break;
    // Leaves before Store, so a refused value changes neither the stored bits nor the map.
    default: return GCFG_ERR_ARGUMENT;
    }
    Store(p, bits);
    return GCFG_OK;
}

int32_t SetGray(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MAPCTRL_SetMapColorGray(v);
    return GCFG_OK;
}

/* Map option 9 from a style and its variant; false when the style may not
 * be pushed (style 4 needs OpenGL drawing). */
bool StyleFlags(int32_t style, int32_t variant, int32_t *flags)
{
    // Checked before anything else; on false the output is not written and the caller must not use
    // it.
    if (style == kStyleOpenGLOnly && MAPPUB_GetRenderMode() == 0) {
        return false;
    }
    // Also protects the lookup in kStyleBase, which has five entries. An unknown style counts as
    // flags 0 and its variant is ignored.
    if (style < 0 || style > 4) {
        *flags = 0;
        return true;
    }
    // The bits for any variant other than 0, 1 and 2. Style 2 with variant 1 gives 2 + 8 = 10, and
    // style 4 with variant 3 gives 128 + 64 = 192.
    int32_t add = 64;
    switch (variant) {
    case 0: add = 0; break;
    case 1: add = 8; break;
    case 2: add = 16; break;
    default: break;
    }
    *flags = kStyleBase[style] + add;
    return true;
}

// Builds the flags from the stored style and variant together, so the caller must store its value
// first. When StyleFlags refuses, the map keeps the flags it had.
void PushStyle()
{
    int32_t flags = 0;
    if (StyleFlags(WorkI32(off::kStyle), WorkI32(off::kStyleSub), &flags)) {
        MEK_MAP_SetParam(kMapOptStyle, flags);
    }
}

int32_t SetStyle(const Param &p, const void *in)
{
    // Serves both the style and the variant id; the row decides which field is written, and
    // PushStyle reads both.
    Store(p, InI32(in));
    PushStyle();
    return GCFG_OK;
}

/* Palettes: a palette the map cannot load (the palette answers 0; 1 when it
 * loaded the set or had it already) leaves the stored value as it was. */
int32_t SetPaletteMode(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    // The new value is stored while the map tries to load it, so the old one is kept here to be
    // put back on failure.
    const int32_t before = Stored(p);
    Store(p, v);
    if (MAPPALETTE_ChangePaletteMode(v) == 0) {
        Store(p, before);
        return GCFG_ERR_PALETTE;
    }
    // Reached just after a successful load. In the background the notification is held back, but
    // the palette itself has already changed.
    NotifyEnv(GGI_ENV_PALETTE, &RuntimeValues::bPendingPalette);
    return GCFG_OK;
}

int32_t SetPalette(const Param &p, const void *in)
{
    // The palette numbers are 16-bit rows. The option tells the two apart: 0 for G_PALETTE_DAY and
    // 1 for G_PALETTE_NIGHT.
    const int32_t v = InValue(p, in);
    const int32_t before = Stored(p);
    Store(p, v);
    // On failure the old number is put back as in SetPaletteMode. No graphics notification follows
    // a success here.
    if (MAPPALETTE_SetPalette(v, p.option) == 0) {
        Store(p, before);
        return GCFG_ERR_PALETTE;
    }
    return GCFG_OK;
}

int32_t SetTmcOn(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_TRAF_SetParam(kTrafOptOn, v);
    // Switching off also releases the event data of both traffic sources and resets the selected
    // city with -1. Switching on needs the module option alone.
    if (v == 0) {
        TMC_CloseReleaseEventInfo();
        TPEG_CloseReleaseEventInfo();
        TMC_SetSelectedCity(-1);
    }
    return GCFG_OK;
}

int32_t SetTmcShow(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // Shown when neither bit 0 nor bit 2 is set: 0 and 2 give 1, while 1, 3, 4 and 5 give 0. The
    // block keeps the full number, including the bits the module is not told about.
    MEK_TRAF_SetParam(kTrafOptShow, (v & kTmcShowHidden) == 0 ? 1 : 0);
    return GCFG_OK;
}

int32_t SetTmcSource(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_TRAF_SetParam(kTrafOptSource, v);
    // The selected city is reset with -1, as when traffic is switched off, so that no selection is
    // carried over from the former source.
    TMC_SetSelectedCity(-1);
    return GCFG_OK;
}

int32_t SetDemoSpeed(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_DEMO_SetSpeed(v);
    return GCFG_OK;
}

int32_t SetFavDraw(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    FAV_GetFavoriteListForDraw(v);
    return GCFG_OK;
}

int32_t SetVoiceOn(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // Switching voice off drops the prompt text that is waiting; switching it on has no effect
    // beyond the stored value.
    if (v == 0) {
        GUD_ClearPromptText();
    }
    return GCFG_OK;
}

int32_t SetGuideOption26(const Param &p, const void *in)
{
    // Goes straight to the module, as the row has no storage. A get asks the module again, and
    // nothing of this option is kept in the block.
    MEK_GUIDE_SetParam(p.option, InI32(in));
    return GCFG_OK;
}

int32_t SetFrameLevel(const Param &, const void *in)
{
    // The row is unused because the frame kind is fixed; GetFrameLevel asks with the same kind.
    MAPCTRL_SetDynamicFrameMax(InI32(in), kFrameKindJunction);
    return GCFG_OK;
}

int32_t SetSlotOnly(const Param &p, const void *in)
{
    // The variant of SetViewSlot for a slot without a block field, so the map view holds the one
    // copy of the value.
    MAPPARAM_SetVMMapParam(p.option, InI32(in));
    return GCFG_OK;
}

int32_t SetMainRoad(const Param &, const void *in)
{
    MAPGUD_SetMainRoad(InI32(in));
    return GCFG_OK;
}

/* Danger kinds: 3841 bit b is kind b + 6 (b < 22) or b + 8; 3842 bit b
 * (below 27) is kind b + 40. */
void PushDangerKinds(int32_t id, int32_t mask)
{
    // Unsigned, so that bit 31 can be tested without shifting into a sign.
    const uint32_t bits = (uint32_t)mask;
    // Bits 27 to 31 of the second mask are ignored.
    const int last = id == G_SAFE_DANGER_MASK1 ? 31 : 26;
    for (int b = 0; b <= last; ++b) {
        if (bits & (1u << b)) {
            // In the first mask bit 0 is kind 6, bit 21 is 27, bit 22 is 30 and bit 31 is 39, so
            // 28 and 29 are left out. The second runs from 40 for bit 0 to 66 for bit 26. One call
            // is made for each set bit; a clear bit sends nothing.
            const int32_t kind = id == G_SAFE_DANGER_MASK1 ? (b < 22 ? b + 6 : b + 8) : b + 40;
            MEK_SAFE_SetParam(kSafeOptDangerKind, kind);
        }
    }
}

int32_t SetDangerMask(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // The id goes along because the same mask stands for different kinds in the two rows.
    PushDangerKinds(p.id, v);
    return GCFG_OK;
}

/* 3852: the safety module accepts only 1 and 3; any other value pushes 0,
 * which it refuses. */
int32_t SetCameraAlert(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    // The caller's number is stored as it came, even one the module will refuse.
    Store(p, v);
    MEK_SAFE_SetParam(kSafeOptCameraAlert, v == 1 ? kSafeCameraOn : (v == 0 ? kSafeCameraOff : 0));
    return GCFG_OK;
}

int32_t SetLocMode(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_LOC_SetMode(v);
    return GCFG_OK;
}

int32_t SetAntialias(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    GGI_SetAntialias(v);
    return GCFG_OK;
}

int32_t SetProbe(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    // Exactly 1 starts the probe and any other value shuts it down. The call is made on each set,
    // also when the value has not changed.
    if (v == 1) {
        PCD_Startup();
    } else {
        PCD_Cleanup();
    }
    return GCFG_OK;
}

int32_t SetPoiOption(const Param &p, const void *in)
{
    const int32_t v = InI32(in);
    Store(p, v);
    MEK_POI_SetParam(p.option, v);
    return GCFG_OK;
}

/* ---- The table -------------------------------------------------------------------------------------- */

using RV = RuntimeValues;

// Row for a value in the working block. With the defaults it is a 32-bit field that get reads and
// set stores, and nothing more.
constexpr Param B(int32_t id, uint32_t offset, Type t = Type::I32, GetFn g = nullptr, SetFn s = nullptr,
                  int32_t option = 0)
{
    return {id, t, offset, nullptr, g, s, option, 0};
}
// Row for a runtime value: not part of the block, and set back by ResetRuntime.
constexpr Param R(int32_t id, int32_t RV::*member, GetFn g = nullptr, SetFn s = nullptr, int32_t option = 0)
{
    return {id, Type::I32, kNoOffset, member, g, s, option, 0};
}
// Row without storage. Without a setter it needs kReadOnly, because StoreOnly would otherwise
// report success and keep nothing.
constexpr Param N(int32_t id, Type t, GetFn g, SetFn s, int32_t option = 0, uint8_t flags = 0)
{
    return {id, t, kNoOffset, nullptr, g, s, option, flags};
}
/* A rectangle or pair whose get follows the orientation. */
constexpr Param O(int32_t id, uint32_t offset, Type t, GetFn g, SetFn s = nullptr)
{
    return {id, t, offset, nullptr, g, s, 0, 0};
}

// The numbers are byte offsets in the working block, and the type must match the width of the
// field there. FindParam takes the first row with a matching id, so a second row for the same id
// would have no effect; apart from that the order is free. An offset changed here must also be
// changed in kRanges and in CFG_UpdateParams where they name it.
const Param kParams[] = {
    B(G_SYS_ORIENTATION, off::kOrientation, Type::I32, nullptr, SetOrientation),
    B(G_SYS_LANGUAGE, off::kLanguage, Type::I32, nullptr, SetLanguage),
    R(G_SYS_BACKGROUND, &RV::lBackground, nullptr, SetBackground),
    B(G_LOC_GPS_TYPE, off::kGpsType),
    B(G_LOC_TIMER_ON, off::kLocTimerOn),
    N(G_PATH_MAP, Type::Text16, GetText16, nullptr, 0, kReadOnly),
    N(G_PATH_POI, Type::Text16, GetText16, nullptr, 0, kReadOnly),
    N(G_PATH_NET, Type::Text16, GetText16, nullptr, 0, kReadOnly),

    O(G_HRECT_MAPVIEW, 7672, Type::Rect, GetRectOriented, SetMainRect),
    O(G_HRECT_OVERVIEW, 7688, Type::Rect, GetRectOriented, SetOverviewRect),
    O(G_HRECT_ZOOM, 7704, Type::Rect, GetRectOriented, SetZoomRect),
    O(G_HRECT_ZOOM2, 7720, Type::Rect, GetRectOriented),
    O(G_HRECT_ZOOM1, 7736, Type::Rect, GetRectOriented),
    O(G_HRECT_GUIDEPOST, 7752, Type::Rect, GetRectOriented),
    O(G_HRECT_SIGNPOST, 7768, Type::Rect, GetRectOriented),
    O(G_HRECT_SCREEN, 8068, Type::Rect, GetRectOriented),
    O(G_VRECT_MAPVIEW, 7784, Type::Rect, GetRectOriented, SetMainRect),
    O(G_VRECT_OVERVIEW, 7800, Type::Rect, GetRectOriented, SetOverviewRect),
    O(G_VRECT_ZOOM, 7816, Type::Rect, GetRectOriented, SetZoomRect),
    O(G_VRECT_ZOOM2, 7832, Type::Rect, GetRectOriented),
    O(G_VRECT_ZOOM1, 7848, Type::Rect, GetRectOriented),
    O(G_VRECT_GUIDEPOST, 7864, Type::Rect, GetRectOriented),
    O(G_VRECT_SIGNPOST, 7880, Type::Rect, GetRectOriented),
    O(G_VRECT_SCREEN, 8084, Type::Rect, GetRectOriented),

    O(G_HCAR_SCALE0, 7912, Type::Pair, GetCarPairOriented),
    O(G_HCAR_SCALE1, 7920, Type::Pair, GetCarPairOriented),
    O(G_HCAR_SCALE2, 7928, Type::Pair, GetCarPairOriented),
    O(G_VCAR_SCALE0, 7944, Type::Pair, GetCarPairOriented),
    O(G_VCAR_SCALE1, 7952, Type::Pair, GetCarPairOriented),
    O(G_VCAR_SCALE2, 7960, Type::Pair, GetCarPairOriented),
    O(G_HCAR_SCALE3, 7936, Type::Pair, GetCarPairOriented),
    O(G_VCAR_SCALE3, 7968, Type::Pair, GetCarPairOriented),

    B(G_MAP_START_VIEW_MODE, off::kViewMode),
    B(G_MAP_0401, 7900, Type::I16),
    B(G_MAP_START_PITCH, off::kPitch, Type::I16),
    B(G_MAP_START_SCALE_LEVEL, off::kScaleLevel),
    B(G_MAP_0404, 7908),
    B(G_MAP_FONT_SIZE, off::kFontSize, Type::I32, nullptr, SetFontSize),
    B(G_MAP_OPTION0, 7980, Type::I32, GetMapOption, SetMapOption, 0),
    B(G_MAP_POI_PRIORITY, 7984, Type::I32, GetMapOption, SetMapOption, 1),
    B(G_MAP_OPTION4, 7988, Type::I32, nullptr, SetMapOption, 4),
    B(G_MAP_SHOW_BLOCKS, 7992, Type::I32, nullptr, SetBlocks),
    B(G_MAP_CAR_POSITION, 8004),
    B(G_MAP_040B, 8008),
    B(G_MAP_SHOW_SIGNPOST, 8012, Type::I32, nullptr, SetViewSlot, kSlotSignpost),
    B(G_MAP_SHOW_GUIDEPOST, 8016, Type::I32, nullptr, SetViewSlot, kSlotGuidepost),
    B(G_MAP_ANIMATION, 8020),
    R(G_MAP_ICON_PIXSET, &RV::lIconPixset, nullptr, SetPixset),
    B(G_MAP_MULTIROUTE, 8024),
    N(G_MAP_0412, Type::I32, GetZero, nullptr, 0, kReadOnly),
    R(G_MAP_SHOW_CURSOR, &RV::bShowCursor),
    R(G_MAP_OPTION7, &RV::lMapOption7, nullptr, SetZoomViewSwitch),
    B(G_MAP_SHOW_GPSDIR, 8028),
    B(G_MAP_MATCHROAD_MODE, 8032, Type::I32, nullptr, SetMatchRoad),
    B(G_MAP_PLAIN_MODE, 8036),
    B(G_MAP_GRAY, 10916, Type::I32, nullptr, SetGray),
    B(G_MAP_STYLE, off::kStyle, Type::I32, nullptr, SetStyle),
    B(G_MAP_STYLE_SUB, off::kStyleSub, Type::I32, nullptr, SetStyle),
    B(G_MAP_FONT_KIND, 8048),

    B(G_PALETTE_MODE, off::kPaletteMode, Type::I32, nullptr, SetPaletteMode),
    B(G_PALETTE_DAY, 8120, Type::I16, nullptr, SetPalette, 0),
    B(G_PALETTE_NIGHT, 8122, Type::I16, nullptr, SetPalette, 1),
    B(G_PALETTE_0503, 8124, Type::I16),
    B(G_PALETTE_0504, 8126, Type::I16),
    N(G_PALETTE_IS_NIGHT, Type::I32, GetPaletteNow, nullptr, 0, kReadOnly),

    B(G_TMC_ON, 9472, Type::I32, GetTrafOption, SetTmcOn, kTrafOptOn),
    B(G_TMC_SHOW, 9476, Type::I32, nullptr, SetTmcShow),
    B(G_TMC_FREQUENCY, 9480),
    {G_TMC_TEXT4, Type::Text8, off::kTmcText4, nullptr, GetText8, SetText8, 0, 0},
    B(G_TMC_0604, 9484),
    B(G_TPEG_RADIUS1, 9488),
    B(G_TPEG_RADIUS2, 9492),
    B(G_TMC_0607, 9496),
    B(G_TMC_0608, 9500),
    B(G_TMC_0609, 9504),
    B(G_TMC_0610, 9508),
    B(G_TMC_SOURCE, 9512, Type::I32, GetTrafOption, SetTmcSource, kTrafOptSource),
    B(G_TPEG_SPEAK_OFF, 9516),
    B(G_TMC_CITY_TRAFFIC_STYLE, 9520),

    B(G_GUIDEK_OPTION4, 9524, Type::I16, GetGuideOption, SetGuideOption, 4),
    B(G_GUIDEK_OPTION5, 9526, Type::I16, GetGuideOption, SetGuideOption, 5),
    B(G_GUIDEK_OPTION6, 9528, Type::I32, GetGuideOption, SetGuideOption, 6),

    B(G_DEMO_RUNNING, 9552, Type::I32, GetDemoRunning),
    B(G_DEMO_SPEED, 9556, Type::I32, GetDemoSpeed, SetDemoSpeed),
    B(G_DEMO_RATE, 9560),

    B(G_FAV_OPTION0, 9600),
    B(G_TRACK_RECORD, 9604),
    B(G_FAV_0902, 9608),
    B(G_FAV_0903, 9612),
    B(G_FAV_0904, 9616),
    B(G_FAV_DRAW_CATEGORIES, 9620, Type::I32, nullptr, SetFavDraw),
    R(G_TRACK_REPLAY_INTERVAL, &RV::lTrackReplayInterval),

    {G_GUIDE_HAS_ROUTE, Type::I32, 9660, nullptr, GetHasRoute, nullptr, 0, kReadOnly},
    B(G_GUIDE_OPTION1, 9664, Type::I32, GetGuideFlag, SetGuideOption, 1),
    B(G_GUIDE_ROUTE_STYLE, 7996),
    B(G_GUIDE_OPTION15, 9668, Type::I32, GetGuideOption, SetGuideOption, 15),
    B(G_GUIDE_PROMPT_FREQ, 9672, Type::I32, GetGuideOption, SetGuideOption, 7),
    B(G_GUIDE_VOICE_ON, 9676, Type::I32, nullptr, SetVoiceOn),
    B(G_GUIDE_SPEAK_REROUTE, 9680),
    B(G_GUIDE_OPTION22, 9684, Type::I32, GetGuideOption, SetGuideOption, 22),
    B(G_GUIDE_OPTION23, 9688, Type::I32, GetGuideOption, SetGuideOption, 23),
    B(G_GUIDE_OPTION24, 9692, Type::I32, GetGuideOption, SetGuideOption, 24),
    B(G_GUIDE_0A0A, 9696),
    B(G_GUIDE_0A0B, 9700),
    B(G_GUIDE_OVERVIEW_PARAM, 9704),
    B(G_GUIDE_OPTION13, 9708, Type::I32, GetGuideOption, SetGuideOption, 13),
    N(G_GUIDE_OPTION26, Type::I32, GetGuideOption, SetGuideOption26, 26),
    B(G_GUIDE_ROUTE_HIGHLIGHT, 9712),
    B(G_GUIDE_MAP_OPTION2, 9716, Type::I32, nullptr, SetViewSlot, kSlotGuideMap),
    N(G_GUIDE_CTRL_LEVEL, Type::I32, GetFrameLevel, SetFrameLevel),
    N(G_GUIDE_MAP_OPTION8, Type::I32, GetViewSlot, SetSlotOnly, kSlotGuideMap8),
    N(G_GUIDE_MAINROAD, Type::I32, GetMainRoad, SetMainRoad),

    B(G_ROUTE_OPTION0, 9748),
    B(G_ROUTE_RULE, 9752),
    B(G_ROUTE_OPTION2, 9756),
    B(G_ROUTE_AVOID_FLAGS, 9760),
    B(G_ROUTE_AVOID_TRAFFIC, 9764),
    B(G_ROUTE_TRAFFIC_REPLAN, 9768),

    B(G_TTS_ROLE, 10104),
    B(G_LOGO_0D00, 10128),
    N(G_LOGO_PATH2, Type::Text16, GetText16, SetText16),
    N(G_LOGO_PATH, Type::Text16, GetText16, SetText16),

    B(G_SOUND_MUTE, 10692),
    B(G_SOUND_VOLUME, 10696),
    B(G_SOUND_0E02, 10700),
    B(G_SOUND_VOLUME_ON, 10704),
    B(G_SOUND_CROSSAREA, 10708),
    B(G_SOUND_CROSSAREA2, 10712),
    B(G_SOUND_FRONT_TRAFFIC, 10716),

    B(G_SAFE_ON, 10752),
    B(G_SAFE_DANGER_MASK1, 10756, Type::I32, nullptr, SetDangerMask),
    B(G_SAFE_DANGER_MASK2, 10760, Type::I32, nullptr, SetDangerMask),
    B(G_SAFE_SPEEDLIMIT_MODE, 10764, Type::I32, GetSafeMode, SetSafeMode, 4),
    B(G_SAFE_CAMERA_MODE, 10768, Type::I32, GetSafeMode, SetSafeMode, 3),
    B(G_SAFE_DANGER_MODE, 10772, Type::I32, GetSafeMode, SetSafeMode, 5),
    B(G_SAFE_OPTION6, 10776, Type::I32, GetSafeOption, SetSafeOption, 6),
    B(G_SAFE_OPTION7, 10780, Type::I32, GetSafeOption, SetSafeOption, 7),
    B(G_SAFE_OPTION8, 10784, Type::I32, GetSafeOption, SetSafeOption, 8),
    B(G_SAFE_CAMERA_ALERT, 10788, Type::I32, GetCameraAlert, SetCameraAlert),

    B(G_EXT_1000, 10860),
    B(G_LOC_MODE, 10884, Type::I32, nullptr, SetLocMode),
    B(G_LOC_COMPASS_OFF, 10888),
    B(G_LOC_MATCH_OFF, 10892),
    B(G_LOC_1103, 10896),
    B(G_POI_AROUND_RANGE, 10900),
    B(G_MAP_BUS_MODE, 10904),
    B(G_LOC_GYRO, 10908),
    B(G_MAP_CAR_ICON, 10912),
    B(G_EXT_1108, 10920),
    B(G_MAP_ROAD_OPAQUE, 10924),
    B(G_LOC_UPDATE_RATE, 10928),
    B(G_TMC_FCD_ON, 10932),
    B(G_EXT_110C, 10936),
    B(G_GUIDE_110D, 10940),
    B(G_GUIDE_110E, 10944),
    B(G_MAP_ANTIALIAS, 10948, Type::I32, nullptr, SetAntialias),
    B(G_MAP_1110, 10952),
    B(G_MAP_1111, 10956),
    B(G_MAP_SHOW_COMPASS, 10960),
    B(G_MAP_SHOW_ROUTE_EVENTS, 10964),
    B(G_MAP_SHOW_TRAFFIC_EVENTS, 10968),
    B(G_MAP_DASH_ANTIALIAS, 10976, Type::I32, nullptr, SetMapOption, kMapOptDashAntialias),
    O(G_TFB_PIC_RECT, kTfbRectH, Type::Rect, GetTfbRectOriented),
    O(G_TFB_PIC_RECT_V, kTfbRectV, Type::Rect, GetTfbRectOriented),
    B(G_TFB_SHOW_COUNT, 11012),
    B(G_TFB_DISTANCE, 11016),
    B(G_PCD_INTERVAL, 11020),
    O(G_TFB_PIC_SIZE_H, kTfbSizeH, Type::Pair, GetTfbSizeOriented),
    O(G_TFB_PIC_SIZE_V, kTfbSizeV, Type::Pair, GetTfbSizeOriented),
    B(G_TFB_SHOW_PIC, 11040),
    B(G_MAP_PREDRAW, 11044),

    B(G_PCD_ON, 7620, Type::I32, nullptr, SetProbe),
    B(G_NET_4001, 7624),
    B(G_POI_NET_SUPPLEMENT, 7628),
    B(G_UGC_ON, 7632),
    B(G_TFB_ON, 7636),
    B(G_NET_DATA_ON, 7640),

    R(G_AUTOZOOM_ON, &RV::bAutoZoomOn),
    R(G_AUTOZOOM_DELAY, &RV::lAutoZoomDelay),
    R(G_POI_OPTION3, &RV::lPoiOption3, GetPoiOption, SetPoiOption, 3),
    R(G_MAP_MODE2, &RV::lMapMode2),
    R(G_MAP_CAR_MODEL, &RV::lCarModel),
    R(G_MAP_NOLOCK, &RV::bNoLock),
    R(G_MAP_CITY_TRAFFIC, &RV::bCityTraffic),
    R(G_MAP_ROUTE_COLOR, &RV::bRouteColor),
    R(G_MAP_25DMARK_PIXSET, &RV::l25DMarkPixset, nullptr, SetPixset),
    /* 28679: the id given to the extra road classes switch (default 0), see gparam.h. */
    R(G_MAP_EXTRA_CLASSES, &RV::bExtraClasses),
};

// A plain search from the top on each get and set. Null means the id is unknown, which both
// callers turn into GCFG_ERR_ARGUMENT.
const Param *FindParam(int32_t id)
{
    for (const Param &p : kParams) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

/* ---- Ranges of values taken from the configuration files -------------------------------------- */

/* Fields whose values the parameter table bounds; a value from Gconfig.ini or
 * GconfigUser.dat outside its range is not applied. Switches are 0 or 1. */
constexpr FieldRange kRanges[] = {
    {off::kGpsType, 4, 0, 2},                   /* G_LOC_GPS_TYPE */
    {off::kLocTimerOn, 4, 0, 1},                /* G_LOC_TIMER_ON */
    {off::kSupport3D, 4, 0, 1},
    {off::kSupportATE, 4, 0, 1},
    {off::kSupportTMC, 4, 0, 1},
    {off::kSupportASE, 4, 0, 1},
    {off::kSupportBus, 4, 0, 1},
    {7620, 4, 0, 1},                            /* G_PCD_ON */
    {7628, 4, 0, 1},                            /* G_POI_NET_SUPPLEMENT */
    {7632, 4, 0, 1},                            /* G_UGC_ON */
    {7636, 4, 0, 1},                            /* G_TFB_ON */
    {7640, 4, 0, 1},                            /* G_NET_DATA_ON */
    {off::kCarX, 4, -180000000, 180000000},     /* stored car longitude */
    {off::kCarY, 4, 0, 89000000},               /* stored car latitude */
    {off::kCarDirection, 4, -360, 360},         /* stored car direction, degrees */
    {off::kOrientation, 4, 0, 1},               /* G_SYS_ORIENTATION */
    {off::kViewMode, 4, 0, 2},                  /* G_MAP_START_VIEW_MODE */
    {off::kPitch, 2, 0, 90},                    /* G_MAP_START_PITCH */
    {off::kScaleLevel, 4, 0, 14},               /* G_MAP_START_SCALE_LEVEL */
    {off::kFontSize, 4, 0, 2},                  /* G_MAP_FONT_SIZE */
    {7992, 4, 0, 1},                            /* G_MAP_SHOW_BLOCKS */
    {off::kLanguage, 4, 0, 2},                  /* G_SYS_LANGUAGE */
    {8012, 4, 0, 1},                            /* G_MAP_SHOW_SIGNPOST */
    {8016, 4, 0, 1},                            /* G_MAP_SHOW_GUIDEPOST */
    {8020, 4, 0, 1},                            /* G_MAP_ANIMATION */
    {8028, 4, 0, 1},                            /* G_MAP_SHOW_GPSDIR */
    {off::kStyle, 4, 0, 4},                     /* G_MAP_STYLE */
    {off::kPaletteMode, 4, 0, 2},               /* G_PALETTE_MODE */
    {9472, 4, 0, 1},                            /* G_TMC_ON */
    {9512, 4, 0, 1},                            /* G_TMC_SOURCE */
    {9604, 4, 0, 1},                            /* G_TRACK_RECORD */
    {9676, 4, 0, 1},                            /* G_GUIDE_VOICE_ON */
    {9680, 4, 0, 1},                            /* G_GUIDE_SPEAK_REROUTE */
    {9712, 4, 0, 1},                            /* G_GUIDE_ROUTE_HIGHLIGHT */
    {9764, 4, 0, 15},                           /* G_ROUTE_AVOID_TRAFFIC: 0 off, 15 on */
    {9768, 4, 0, 1},                            /* G_ROUTE_TRAFFIC_REPLAN */
    {10692, 4, 0, 1},                           /* G_SOUND_MUTE */
    {10696, 4, 0, 10},                          /* G_SOUND_VOLUME */
    {10704, 4, 0, 1},                           /* G_SOUND_VOLUME_ON */
    {10708, 4, 0, 1},                           /* G_SOUND_CROSSAREA */
    {10712, 4, 0, 1},                           /* G_SOUND_CROSSAREA2 */
    {10716, 4, 0, 1},                           /* G_SOUND_FRONT_TRAFFIC */
    {10752, 4, 0, 1},                           /* G_SAFE_ON */
    {10888, 4, 0, 1},                           /* G_LOC_COMPASS_OFF */
    {10892, 4, 0, 1},                           /* G_LOC_MATCH_OFF */
    {10916, 4, 0, 1},                           /* G_MAP_GRAY */
    {10924, 4, 0, 1},                           /* G_MAP_ROAD_OPAQUE */
    {10932, 4, 0, 1},                           /* G_TMC_FCD_ON */
    {10960, 4, 0, 1},                           /* G_MAP_SHOW_COMPASS */
    {10964, 4, 0, 1},                           /* G_MAP_SHOW_ROUTE_EVENTS */
    {10968, 4, 0, 1},                           /* G_MAP_SHOW_TRAFFIC_EVENTS */
    {11040, 4, 0, 1},                           /* G_TFB_SHOW_PIC */
    {11044, 4, 0, 1},                           /* G_MAP_PREDRAW */
};

/* ---- Module setters --------------------------------------------------------------------------------- */

struct IdRange {
    // Both ends belong to the range, so a single id is written with first and last equal.
    int32_t first;
    int32_t last;
};

// Lets a module setter accept just its own ids. The array is taken by reference so that its length
// is known. A number inside a range without a row in kParams passes here but is refused by
// CFG_SetParam.
template <size_t N>
int32_t SetInBlock(const IdRange (&ranges)[N], int32_t id, const void *value)
{
    for (const IdRange &r : ranges) {
        if (id >= r.first && id <= r.last) {
            // From here on it is an ordinary set, with the same storing, pushing and result codes.
            return CFG_SetParam(id, value);
        }
    }
    return GCFG_ERR_ARGUMENT;
}

constexpr IdRange kDmoIds[] = {{G_DEMO_RUNNING, G_DEMO_RATE}};
constexpr IdRange kUgcIds[] = {{G_UGC_ON, G_UGC_ON}};
constexpr IdRange kNetmapIds[] = {{G_NET_DATA_ON, G_NET_DATA_ON}};
// Several ranges, because the location ids lie in separate groups with ids of other modules
// between them.
constexpr IdRange kLocIds[] = {{G_LOC_GPS_TYPE, G_LOC_TIMER_ON}, {G_LOC_MODE, G_LOC_1103},
                               {G_LOC_GYRO, G_LOC_GYRO}, {G_LOC_UPDATE_RATE, G_LOC_UPDATE_RATE}};
// G_TRACK_RECORD is left out here; it is accepted through kTrcIds.
constexpr IdRange kFavIds[] = {{G_FAV_OPTION0, G_FAV_OPTION0}, {G_FAV_0902, G_FAV_DRAW_CATEGORIES}};
constexpr IdRange kTrcIds[] = {{G_TRACK_RECORD, G_TRACK_RECORD}, {G_TRACK_REPLAY_INTERVAL, G_TRACK_REPLAY_INTERVAL}};
constexpr IdRange kPoiIds[] = {{G_POI_AROUND_RANGE, G_POI_AROUND_RANGE},
                               {G_POI_NET_SUPPLEMENT, G_POI_NET_SUPPLEMENT},
                               {G_POI_OPTION3, G_POI_OPTION3}};
constexpr IdRange kRouIds[] = {{G_ROUTE_OPTION0, G_ROUTE_TRAFFIC_REPLAN}};
constexpr IdRange kTfbIds[] = {{G_TFB_PIC_RECT, G_TFB_SHOW_COUNT}, {G_TFB_DISTANCE, G_TFB_SHOW_PIC}, {G_TFB_ON, G_TFB_ON}};
// Overlaps with kNetmapIds: G_NET_DATA_ON can be set through either function.
constexpr IdRange kPubIds[] = {{G_PCD_ON, G_NET_DATA_ON}};
constexpr IdRange kSafIds[] = {{G_SAFE_ON, G_SAFE_CAMERA_ALERT}};
constexpr IdRange kTmcIds[] = {{G_TMC_ON, G_TMC_CITY_TRAFFIC_STYLE}};

}  // namespace

/* ---- Shared with cfg_config.cpp ------------------------------------------------------------------------ */

namespace navi::cfg {

// Checks the bounded fields that the bytes from offset to offset + size touch. The block pointer
// is the start of the whole block, not of the changed part, and must already hold the new bytes.
// Fields without a row in kRanges are not judged, so a span that touches none returns true.
bool FieldsInRange(const uint8_t *block, uint32_t offset, uint32_t size)
{
    // 64 bits wide so that a large offset plus size cannot wrap round to a small end.
    const uint64_t end = (uint64_t)offset + size;
    for (const FieldRange &r : kRanges) {
        // Skips fields entirely before or after the span. Offset 7620 with size 12 ends at 7632,
        // so the fields at 7620 and 7628 are checked and the one at 7632 is not. A field touched
        // in part is checked as a whole.
        if (r.ulOffset + r.ucWidth <= offset || r.ulOffset >= end) {
            continue;
        }
        // The width picks the read: two bytes are sign-extended, and anything else is read as 32
        // bits.
        const int32_t v = r.ucWidth == 2 ? ReadI16(block, r.ulOffset) : ReadI32(block, r.ulOffset);
        // Both limits are allowed values.
        if (v < r.lMin || v > r.lMax) {
            return false;
        }
    }
    return true;
}

void ResetRuntime()
{
    RuntimeValues &r = g_stCFGConfig.stRuntime;
    // Also clears the background state and the pending flags in this structure, so changes held
    // back before the reset are not replayed.
    std::memset(&r, 0, sizeof(r));
    // The values that do not start at 0; a new runtime value with another default belongs here,
    // after the clearing.
    r.bShowCursor = 1;
    r.lMapOption7 = 1;
    r.lTrackReplayInterval = 100;
    r.lAutoZoomDelay = 2000;
    r.lCarModel = 1;
}

// Pushes a language to the modules without storing it; SetLanguage stores first, and
// CFG_UpdateParams passes the value already in the block.
void ApplyLanguage(int32_t language)
{
    // A local copy, because one of the calls takes the language by pointer.
    int32_t value = language;
    MEK_POI_SetParam(kPoiOptLanguage, language);
    MEK_MCC_SetParam(kMccOptLanguage, &value);
    MEK_MAP_SetParam(kMapOptLanguage, language);
    MEK_SAFE_SetParam(kSafeOptLanguage, language);
    MEK_GUIDE_SetParam(kGuideOptLanguage, language);
    GSTR_LanguageChanged(language);
    // While in the background just this graphics notification waits; the modules above have
    // already switched.
    NotifyEnv(GGI_ENV_LANGUAGE, &RuntimeValues::bPendingLanguage);
    MAPPUB_SetAsciiWidth();
}

}  // namespace navi::cfg

/* ---- Public functions ------------------------------------------------------------------------------------ */

int32_t CFG_GetParam(int32_t id, void *value)
{
    // The caller's buffer must have the size of the id's type: 2 or 4 bytes for numbers, 8 for a
    // pair, 16 for a rectangle, and the full buffer for texts. No size is passed in, so it cannot
    // be checked here.
    const Param *p = FindParam(id);
    if (p == nullptr || value == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    // A row's own getter comes first and may ask a module or follow the orientation. The branches
    // below read the storage as it is.
    if (p->get) {
        p->get(*p, value);
    } else if (p->type == Type::Rect || p->type == Type::Pair || p->type == Type::Text8) {
        GetRaw(*p, value);
    } else {
        OutValue(*p, Stored(*p), value);
    }
    return GCFG_OK;
}

int32_t CFG_SetParam(int32_t id, const void *value)
{
    const Param *p = FindParam(id);
    // A read-only id gets the same result as an unknown one.
    if (p == nullptr || value == nullptr || (p->flags & kReadOnly)) {
        return GCFG_ERR_ARGUMENT;
    }
    // The result is the setter's own, so besides GCFG_OK a palette or argument error can come
    // back.
    return p->set ? p->set(*p, value) : StoreOnly(*p, value);
}

// Reads the landscape fields whatever the current orientation is, unlike CFG_GetParam, which
// follows it.
int32_t CFG_GetHParam(int32_t id, void *value)
{
    if (value == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    switch (id) {
    // Either map view id is accepted and gives the landscape rectangle; for the car scales just
    // the landscape ids are taken.
    case G_HRECT_MAPVIEW:
    case G_VRECT_MAPVIEW: CopyOut(kHRect[0], 16, value); return GCFG_OK;
    case G_HCAR_SCALE0:
    case G_HCAR_SCALE1:
    case G_HCAR_SCALE2:
    case G_HCAR_SCALE3: CopyOut(kHCarPair[CarPairIndex(id)], 8, value); return GCFG_OK;
    case G_TFB_PIC_SIZE_H: CopyOut(kHCarPair[3], 8, value); return GCFG_OK;
    default: return GCFG_ERR_ARGUMENT;
    }
}

// The portrait counterpart of CFG_GetHParam: 16 bytes are written for a rectangle and 8 for a
// pair, and other ids are refused without touching the buffer.
int32_t CFG_GetVParam(int32_t id, void *value)
{
    if (value == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    switch (id) {
    case G_HRECT_MAPVIEW:
    case G_VRECT_MAPVIEW: CopyOut(kVRect[0], 16, value); return GCFG_OK;
    case G_VCAR_SCALE0:
    case G_VCAR_SCALE1:
    case G_VCAR_SCALE2:
    case G_VCAR_SCALE3: CopyOut(kVCarPair[CarPairIndex(id)], 8, value); return GCFG_OK;
    case G_TFB_PIC_SIZE_V: CopyOut(kVCarPair[3], 8, value); return GCFG_OK;
    default: return GCFG_ERR_ARGUMENT;
    }
}

int32_t CFG_SetMapTextMode(void)
{
    // Sends the stored style and variant again without changing them. The result is GCFG_OK even
    // when PushStyle had nothing it could send.
    PushStyle();
    return GCFG_OK;
}

// Resets the runtime values; the working block is not changed.
void CFG_InitValue(void)
{
    ResetRuntime();
}

// Sends values straight from the block to the modules instead of going through kParams, and stores
// nothing. The block must be loaded before. A parameter added to the table is not pushed at
// start-up unless it gets a line here too.
int32_t CFG_UpdateParams(void)
{
    /* The main view: scale, view mode with the map turned after the car, pitch. */
    void *mapObj = MAPPUB_GetMainMapObj();
    // A level outside 0 to 14, the same bounds as in kRanges, leaves the view's scale as it is.
    const int32_t level = WorkI32(off::kScaleLevel);
    if (mapObj && level >= 0 && level <= 14) {
        MEK_GRA_ScaleMap(mapObj, MAPCTRL_GetLevelScale(level));
    }
    const int32_t mode = WorkI32(off::kViewMode);
    MAPPUB_SetMainViewMode(mode);
    // Stays 0 in view mode 0, so the map is not turned there.
    float angle = 0.0f;
    if (mode != 0) {
        tagGMAPCARINFO car;
        // Cleared so that the direction is 0 if the call fills nothing in.
        std::memset(&car, 0, sizeof(car));
        MAPPUB_GetCarInfoEx(nullptr, &car);
        // The car record counts from north, clockwise (GHEADING_*).
        angle = GHEADING_MapAngleOfDirection(car.fDirection);
    }
    // The scale, turn and pitch need a view object; the view mode above and the module options
    // below are set without one.
    if (mapObj) {
        MEK_GRA_RotateMap(mapObj, angle);
        // The pitch is a 16-bit field; a 32-bit read would take in the two bytes after it.
        MEK_GRA_PitchMap(mapObj, (float)ReadI16(g_stCFGConfig.aucWorking, off::kPitch));
    }

    ApplyLanguage(WorkI32(off::kLanguage));
    // The first number is the module's option and the second the block offset; both must agree
    // with the kParams row of the same parameter, here G_MAP_OPTION0.
    MEK_MAP_SetParam(0, WorkI32(7980));
    MEK_MAP_SetParam(1, WorkI32(7984));
    MEK_DEMO_SetSpeed(WorkI32(9556));
    MEK_GUIDE_SetParam(1, WorkI32(9664));
    // Options 4 and 5 are 16-bit fields side by side at 9524 and 9526. Reading 32 bits at 9524
    // would mix the two.
    MEK_GUIDE_SetParam(4, ReadI16(g_stCFGConfig.aucWorking, 9524));
    MEK_GUIDE_SetParam(5, ReadI16(g_stCFGConfig.aucWorking, 9526));
    MEK_GUIDE_SetParam(6, WorkI32(9528));
    MEK_GUIDE_SetParam(15, WorkI32(9668));
    MEK_GUIDE_SetParam(7, WorkI32(9672));
    MEK_GUIDE_SetParam(13, WorkI32(9708));

    /* Safety: danger kinds, camera alert (3 unless exactly 1), modes + 1, distances. */
    PushDangerKinds(G_SAFE_DANGER_MASK1, WorkI32(10756));
    // The second mask has its own field and its own kind numbers, so the id must match the offset.
    PushDangerKinds(G_SAFE_DANGER_MASK2, WorkI32(10760));
    MEK_SAFE_SetParam(kSafeOptCameraAlert, WorkI32(10788) == 1 ? kSafeCameraOn : kSafeCameraOff);
    // The same shift by one as in SetSafeMode. The options do not follow the order of the fields:
    // 10764 is option 4, 10768 is option 3 and 10772 is option 5.
    MEK_SAFE_SetParam(4, (int32_t)((uint32_t)WorkI32(10764) + 1u));
    MEK_SAFE_SetParam(3, (int32_t)((uint32_t)WorkI32(10768) + 1u));
    MEK_SAFE_SetParam(5, (int32_t)((uint32_t)WorkI32(10772) + 1u));
    MEK_SAFE_SetParam(6, WorkI32(10776));
    MEK_SAFE_SetParam(7, WorkI32(10780));
    MEK_SAFE_SetParam(8, WorkI32(10784));

    MEK_GUIDE_SetParam(22, WorkI32(9684));
    MEK_GUIDE_SetParam(23, WorkI32(9688));
    MEK_GUIDE_SetParam(24, WorkI32(9692));
    return GCFG_OK;
}

// Each of these accepts the ids of its own list and answers GCFG_ERR_ARGUMENT for others, even for
// ids that CFG_SetParam would take.
int32_t CFG_SetDMOParam(int32_t id, const void *value) { return SetInBlock(kDmoIds, id, value); }
int32_t CFG_SetUGCParam(int32_t id, const void *value) { return SetInBlock(kUgcIds, id, value); }
int32_t CFG_SetNETMAPParam(int32_t id, const void *value) { return SetInBlock(kNetmapIds, id, value); }
int32_t CFG_SetLOCParam(int32_t id, const void *value) { return SetInBlock(kLocIds, id, value); }
int32_t CFG_SetFAVParam(int32_t id, const void *value) { return SetInBlock(kFavIds, id, value); }
int32_t CFG_SetTRCParam(int32_t id, const void *value) { return SetInBlock(kTrcIds, id, value); }
int32_t CFG_SetPOIParam(int32_t id, const void *value) { return SetInBlock(kPoiIds, id, value); }
int32_t CFG_SetROUParam(int32_t id, const void *value) { return SetInBlock(kRouIds, id, value); }
int32_t CFG_SetTFBParam(int32_t id, const void *value) { return SetInBlock(kTfbIds, id, value); }
int32_t CFG_SetPUBParam(int32_t id, const void *value) { return SetInBlock(kPubIds, id, value); }
int32_t CFG_SetSAFParam(int32_t id, const void *value) { return SetInBlock(kSafIds, id, value); }
int32_t CFG_SetTMCParam(int32_t id, const void *value) { return SetInBlock(kTmcIds, id, value); }

/* ---- Feature flags and stored values ------------------------------------------------------------------- */

int32_t CFG_IsSupport3D(void) { return WorkI32(off::kSupport3D); }
// These return the stored number as it is. Values from the configuration files are held to 0 or 1
// by kRanges.
int32_t CFG_IsSupportATE(void) { return WorkI32(off::kSupportATE); }
int32_t CFG_IsSupportTMC(void) { return WorkI32(off::kSupportTMC); }
int32_t CFG_IsSupportASE(void) { return WorkI32(off::kSupportASE); }
int32_t CFG_IsSupportBus(void) { return WorkI32(off::kSupportBus); }

int32_t CFG_Is4Conti(void)
{
    const int32_t edition = WorkI32(off::kEdition);
    // The edition counts just after the configuration has been loaded; before that the answer is 0
    // whatever the block holds.
    return g_stCFGConfig.bLoaded == 1 && (edition == 3 || edition == 4) ? 1 : 0;
}

void CFG_GetCarStorage(tagGCOORD *position, int32_t *direction)
{
    // Both pointers are needed. If one is null, neither output is written and the caller gets no
    // sign of it.
    if (position == nullptr || direction == nullptr) {
        return;
    }
    position->x = WorkI32(off::kCarX);
    position->y = WorkI32(off::kCarY);
    *direction = WorkI32(off::kCarDirection);
}

int32_t CFG_GetCommBaudRate(GCHAR *port, int32_t *baud)
{
    if (port == nullptr || baud == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    // The port name comes from the text copies and the rate from the block. The port buffer must
    // have room for kPortBytes characters.
    Gstrlcpy(port, g_stCFGConfig.stText.szCommPort, (int32_t)kPortBytes);
    *baud = WorkI32(off::kCommBaud);
    return GCFG_OK;
}

int32_t CFG_GetTMCCfg(tagGTMCCFG *cfg)
{
    if (cfg == nullptr) {
        return GCFG_ERR_ARGUMENT;
    }
    for (int i = 0; i < 5; ++i) {
        // The five texts lie one after another in the block, kTextBytes apart, starting at
        // kTmcText1; text i is found at i * kTextBytes from there.
        std::memcpy(cfg->aszText[i], Work() + off::kTmcText1 + i * kTextBytes, kTextBytes);
        // Ends a text that fills its field completely. Just the caller's copy is changed.
        cfg->aszText[i][kTextBytes - 1] = 0;
    }
    return GCFG_OK;
}

// These return pointers into the live record, not copies. The caller must not free them and sees
// later changes to the text through the same pointer.
const GCHAR *CFG_GetMapPath(void) { return g_stCFGConfig.stText.szMapPath; }
const GCHAR *CFG_GetPoiPath(void) { return g_stCFGConfig.stText.szPoiPath; }
const GCHAR *CFG_GetFavPath(void) { return g_stCFGConfig.stText.szFavPath; }
const GCHAR *CFG_GetResPath(void) { return g_stCFGConfig.stText.szResPath; }
const GCHAR *CFG_GetNetPath(void) { return g_stCFGConfig.stText.szNetPath; }
const GCHAR *CFG_GetTTSPath(void) { return g_stCFGConfig.stText.szTtsPath; }
const GCHAR *CFG_GetChnFontPath(void) { return g_stCFGConfig.stText.szChnFontPath; }
const GCHAR *CFG_GetEngFontPath(void) { return g_stCFGConfig.stText.szEngFontPath; }
const GCHAR *CFG_GetSoundServer(void) { return g_stCFGConfig.stText.szSoundServer; }
const GCHAR *CFG_GetPoiServer(void) { return g_stCFGConfig.stText.szPoiServer; }
const GCHAR *CFG_GetCTripServer(void) { return g_stCFGConfig.stText.szTravelServer; }
const GCHAR *CFG_GetUserServer(void) { return g_stCFGConfig.stText.szUserServer; }
