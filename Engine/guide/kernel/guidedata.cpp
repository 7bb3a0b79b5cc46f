// Guidance data access: names, special names, guide posts, administrative codes, junction pictures (guidedata.h).
#include "Engine/guide/kernel/guidedata.h"

#include <cstring>

#include "Engine/data/dbl.h"
#include "Engine/data/imgl.h"
#include "Engine/data/lanecodes.h"
#include "Engine/data/roadcodes.h"
#include "Engine/guide/kernel/guidepro.h"
#include "dbl_forward.h"
#include "mek_forward.h"

namespace {

// Turns the name indexes, signpost items, positions and picture keys of guidance into texts, codes
// and yes-or-no answers. Signpost items lead to packed indexes, the indexes to texts in the
// route's name arena, and those texts are joined into one string; the getters that take default
// flags then fill an empty result with a fixed text. Some calls get the route as an argument and
// others use the one in g_pstGuideDataEx, so the items passed must belong to the route in use.
// Data-layer handles are created on first need and kept in globals. The area name and the car path
// are also written into g_pstGuideState, where the next success replaces them.
constexpr uint32_t kArrowByte = 0x0000FF00u;  // byte 1 of a picture id: 1 marks the arrow variant
constexpr uint32_t kArrowMark = 0x00000100u;
constexpr GCHAR kJoin = ':';

tagGUIDEROUTE *guidedRoute() { return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->pstRoute : nullptr; }

// May return null; copyText takes that as an empty text. The slot is not range-checked, so pass
// only GUIDE_TEXT_* values.
const GCHAR *fixedText(int32_t slot)
{
    return g_pstGuideDataEx != nullptr ? g_pstGuideDataEx->aszText[slot] : nullptr;
}

// Stops at max even without a terminator, so a full buffer can be measured; null counts as 0.
int32_t unitsOf(const GCHAR *s, int32_t max)
{
    int32_t n = 0;
    while (s != nullptr && n < max && s[n] != 0) ++n;
    return n;
}

// Copies text into buf of units units (terminated, cut to fit); its length.
int32_t copyText(GCHAR *buf, int32_t units, const GCHAR *text)
{
    if (buf == nullptr || units <= 0) return 0;
    // One unit is kept back for the terminator: with units 4, "ABCDE" gives n = 3 and the buffer
    // ends up as "ABC" plus the zero in buf[3].
    const int32_t n = unitsOf(text, units - 1);
    // A null text has length 0, so this test also keeps memcpy away from a null source.
    if (n > 0) std::memcpy(buf, text, sizeof(GCHAR) * static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

// The two defaults of an empty name.
int32_t applyDefaults(GCHAR *buf, int32_t units, int32_t unknownDefault, int32_t roundDefault)
{
    // Roundabout goes first and wins when both defaults are asked for, because its text makes the
    // next test fail. If that fixed text is null or empty, the unknown-road text still gets its
    // turn.
    if (buf[0] == 0 && roundDefault == 1) copyText(buf, units, fixedText(GUIDE_TEXT_ROUNDABOUT));
    if (buf[0] == 0 && unknownDefault == 1) copyText(buf, units, fixedText(GUIDE_TEXT_UNKNOWN_ROAD));
    return unitsOf(buf, units);
}

// Composes the special name of a signpost entry from the texts of its name
// items in the route's arena; 0 when it does not fit (buffer left empty).
int32_t composeSpName(tagGUIDEROUTE *route, const tagGUIDEITEM *entry, GCHAR *buf, int32_t units)
{
    if (buf == nullptr || units <= 0) return 0;
    // Clearing before the other checks means a missing entry or route also leaves an empty string.
    std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    if (entry == nullptr || entry->pstEntries == nullptr || route == nullptr) return 0;
    int32_t n = 0;
    bool any = false;
    for (int32_t k = 0; k < entry->ucEntryCount; ++k) {
        const tagGUIDEENTRY &item = entry->pstEntries[k];
        // The exit number is not part of the joined name; guidedata_GetGuidePostName delivers it
        // separately in pszExit.
        if (item.unValue == GUIDE_NAME_ITEM_EXIT_NUMBER) continue;
        // unSpare carries the packed arena index. A value that turns negative in the cast resolves
        // to null and the item is skipped.
        const GCHAR *text = guidedata_GetSpNamePt(route, static_cast<int32_t>(item.unSpare));
        if (text == nullptr) continue;
        const int32_t len = unitsOf(text, GUIDE_NAME_UNITS);
        // The joined text must stay shorter than the buffer.
        const int32_t need = n + (any ? 1 : 0) + len;
        // Equality is refused too, since the terminator needs a unit. "ABC" and "DEFG" need 3 + 1
        // + 4 = 8: with units 8 the whole name is dropped, with units 9 the result is "ABC:DEFG"
        // and the zero lands in buf[8].
        if (need >= units) {
            std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
            return 0;
        }
        if (any) buf[n++] = kJoin;
        std::memcpy(buf + n, text, sizeof(GCHAR) * static_cast<size_t>(len));
        n += len;
        any = true;
    }
    buf[n] = 0;
    return n;
}

// The first signpost entry with names bound to a maneuver.
const tagGUIDEITEM *firstBoundEntry(const tagGUIDEITEM *entries, int32_t count)
{
    for (int32_t s = 0; entries != nullptr && s < count; ++s) {
        // All three conditions matter to composeSpName: an entry without items would be chosen yet
        // give an empty name, hiding a later entry that has one.
        if (entries[s].ucFlag == GUIDE_ITEM_KIND_MANEUVER && entries[s].ucEntryCount > 0 &&
            entries[s].pstEntries != nullptr) {
            return &entries[s];
        }
    }
    return nullptr;
}

// Finds a road by its position in the route, through the indexed array when pstEx exists and
// otherwise by following the linked list.
const tagGUIDEROAD *roadOf(tagGUIDEROUTE *route, int32_t index)
{
    if (route == nullptr || index < 0 || index >= route->nRoadCount) return nullptr;
    if (route->pstEx != nullptr) return route->pstEx->pstRoads[index].pstRoad;
    const tagGUIDEROAD *r = route->stMem.pstRoads;
    // Takes index steps from the head, so the cost grows with the index; a list shorter than
    // nRoadCount ends in null rather than past its tail.
    for (int32_t k = 0; r != nullptr && k < index; ++k) r = r->pstNext;
    return r;
}

// A failed creation leaves the global null, so the next call tries again; callers must therefore
// check the result.
void *adCodeHandle()
{
    if (g_nGuide_ADCodeHandID == nullptr) g_nGuide_ADCodeHandID = dbl_CreateAdCodeHandle();
    return g_nGuide_ADCodeHandID;
}

// Here 0 means no handle, and as with the other handles a failed creation is retried on the next
// call.
int32_t imageHandle()
{
    if (g_nGuide_ImageHandID == 0) g_nGuide_ImageHandID = dbl_imgl_CreateAssociationID();
    return g_nGuide_ImageHandID;
}

// Byte 1 is replaced, not just OR-ed, so earlier bits there do not survive: 0x00001234 becomes
// 0x00000134.
uint32_t arrowOf(uint32_t picture) { return (picture & ~kArrowByte) | kArrowMark; }

// Callers read 0 as "exists". The picture id is passed apart from the key so that the arrow and
// plain forms can be tested with the same key[1] and key[2].
int32_t imageExists(int32_t kind, int32_t handle, uint32_t picture, const uint32_t key[3])
{
    return dbl_imgl_CheckImageExist(kind, handle, 0, 0, picture, static_cast<int32_t>(key[1]), key[2]);
}

}  // namespace

/* ---- Names ------------------------------------------------------------------------------------ */

int32_t guidedata_GetText(const tagGVAEOBJECTID *nameId, GCHAR *buf, int32_t bytes, int32_t unknownDefault,
                          int32_t roundDefault)
{
    // The size comes in bytes; a remainder smaller than one GCHAR is dropped, and a size below one
    // GCHAR ends in the return of 0.
    const int32_t units = bytes / static_cast<int32_t>(sizeof(GCHAR));
    if (buf == nullptr || units <= 0) return 0;
    std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    if (nameId != nullptr) {
        if (g_nGuide_MapHandID == nullptr) g_nGuide_MapHandID = dbl_m2dl_CreateAssociationID();
        // A nonzero result is a failure. Whatever the lookup wrote is cleared, so that
        // applyDefaults sees an empty name and can put in the default.
        if (g_nGuide_MapHandID != nullptr && dbl_m2dl_GetName(g_nGuide_MapHandID, nameId, units, buf) != 0) {
            std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
        }
        // Forces a terminator after the data layer has written to the buffer, at the price of the
        // last unit if the name filled it.
        buf[units - 1] = 0;
    }
    return applyDefaults(buf, units, unknownDefault, roundDefault);
}

int32_t guidedata_GetRoadName(const tagGUIDEROADEX *e, int32_t kind, GCHAR *buf, int32_t bytes, int32_t unk,
                              int32_t round)
{
    const int32_t units = bytes / static_cast<int32_t>(sizeof(GCHAR));
    if (buf == nullptr || units <= 0) return 0;
    std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    tagGUIDEROUTE *route = guidedRoute();
    // A null entry or another kind leaves the buffer empty, so the caller still gets the defaults
    // it asked for. The lengths returned by the helpers are ignored because applyDefaults measures
    // the final text.
    if (e != nullptr && kind == GUIDEDATA_SPECIAL_NAME) {
        const tagGUIDEBLOCK *blk = e->pstRoad != nullptr ? e->pstRoad->pstGuide : nullptr;
        if (blk != nullptr) composeSpName(route, firstBoundEntry(blk->pstItems, blk->ucItemCount), buf, units);
    } else if (e != nullptr && kind == GUIDEDATA_ROAD_NAME) {
        copyText(buf, units, guidedata_GetRoadNamePt(route, e->nNameIndex));
    }
    return applyDefaults(buf, units, unk, round);
}

// Splits the packed index into block and entry and checks both against the arena's fill marks. The
// returned pointer is the arena's own text, not a copy, so it must not be used once the arena's
// text is gone.
const GCHAR *guidedata_GetRoadNamePt(tagGUIDEROUTE *route, int32_t packed)
{
    if (route == nullptr || route->pstEx == nullptr || packed < 0) return nullptr;
    const tagGUIDENAMEARENA *a = route->pstEx->pstNames;
    // A negative sLastEntry is treated as an arena with no entries.
    if (a == nullptr || a->sLastEntry < 0) return nullptr;
    // With N for GUIDE_NAME_BLOCK_ENTRIES, packed N + 5 gives block 1, entry 5.
    const int32_t block = packed / GUIDE_NAME_BLOCK_ENTRIES;
    const int32_t entry = packed % GUIDE_NAME_BLOCK_ENTRIES;
    if ((entry & 0x400) != 0) return nullptr;
    if (block > a->cLastBlock || block >= GUIDE_NAME_ENTRY_BLOCKS) return nullptr;
    // Only the last block is limited by sLastEntry; earlier blocks are taken as full.
    if (block == a->cLastBlock && entry > a->sLastEntry) return nullptr;
    const tagGUIDENAMEENTRY *entries = a->apBlocks[block];
    return entries != nullptr ? entries[entry].pszText : nullptr;
}

// Signpost names share the arena and index format of road names, so one resolver serves both.
const GCHAR *guidedata_GetSpNamePt(tagGUIDEROUTE *route, int32_t packed) { return guidedata_GetRoadNamePt(route, packed); }

// Resolves against the route in g_pstGuideDataEx, so the entry must come from that route. The size
// is in units, not bytes.
int32_t guidedata_GetSingleSpName(const tagGUIDEITEM *entry, GCHAR *buf, int32_t units)
{
    return composeSpName(guidedRoute(), entry, buf, units);
}

int32_t guidedata_GetRoadSpName(tagGUIDEROUTE *r, int32_t road, GCHAR *buf, int32_t units)
{
    // Needed here because the path without a bound entry returns 0 without reaching composeSpName,
    // which would otherwise clear the buffer.
    if (buf != nullptr && units > 0) std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    tagGUIDEITEM *entries = nullptr;
    const int32_t count = GuidePro_GetRouteSingleSpName(r, road, &entries);
    const tagGUIDEITEM *first = firstBoundEntry(entries, count);
    return first != nullptr ? composeSpName(r, first, buf, units) : 0;
}

// Reads the signpost items already attached to the road instead of asking GuidePro for them as
// guidedata_GetRoadSpName does.
int32_t guidedata_GetRoadSpNameEX(tagGUIDEROUTE *r, int32_t road, GCHAR *buf, int32_t units)
{
    if (buf != nullptr && units > 0) std::memset(buf, 0, sizeof(GCHAR) * static_cast<size_t>(units));
    if (r == nullptr || r->pstEx == nullptr || road < 0 || road >= r->nRoadCount) return 0;
    const tagGUIDEROADEX &e = r->pstEx->pstRoads[road];
    const tagGUIDEBLOCK *blk = e.pstRoad->pstGuide;
    // Without the resolved mark the items are not used, and the caller gets 0 and an empty buffer.
    if ((e.ucEntryMarks & GUIDE_ENTRY_SPNAMES_RESOLVED) == 0 || blk == nullptr) return 0;
    const tagGUIDEITEM *first = firstBoundEntry(blk->pstItems, blk->ucItemCount);
    return first != nullptr ? composeSpName(r, first, buf, units) : 0;
}

/* ---- Guide posts and service areas ---------------------------------------------------------- */

int32_t guidedata_GetGuidePostName(tagGUIDEROUTE *r, int32_t type, const tagGUIDEITEM *entry, tagVMGUIDEPOST *post)
{
    if (entry == nullptr || post == nullptr) return GUIDE_FAIL;
    // Without parameters no bit is set, and then only the toll type gets past the checks below.
    const uint8_t kinds = g_pstGuideParam != nullptr ? g_pstGuideParam->ucGuidePostKinds : 0;
    // Texts are cleared before the type is checked, so a GUIDE_FAIL for a type not enabled leaves
    // them null while nType and unValue keep their old values.
    post->pszExit = nullptr;
    for (tagVMGUIDEPOSTNAME &p : post->astName) {
        p.nKind = 0;
        p.pszText = nullptr;
    }
    // Which item kinds give the pairs, and the default pair.
    bool serviceArea = type == GUIDE_POST_SERVICE_AREA && (kinds & 0x01u) != 0;
    // These defaults serve the general case. A service-area type without bit 0x01 also lands
    // there: it needs bit 0x02 and accepts every kind of item except the exit number. The toll
    // type needs neither bit.
    int32_t defaultKind = 1;
    int32_t defaultSlot = GUIDE_TEXT_HIGHWAY_EXIT;
    if (serviceArea) {
        defaultKind = GUIDE_NAME_ITEM_SA_FIRST;
        defaultSlot = GUIDE_TEXT_SERVICE_AREA;
    } else if (type == GUIDE_POST_TOLL) {
        defaultKind = GUIDE_NAME_ITEM_TOLL;
        defaultSlot = GUIDE_TEXT_TOLL;
    } else if ((kinds & 0x02u) == 0) {
        return GUIDE_FAIL;
    }
    int32_t pairs = 0;
    for (int32_t k = 0; entry->pstEntries != nullptr && k < entry->ucEntryCount; ++k) {
        const tagGUIDEENTRY &item = entry->pstEntries[k];
        if (static_cast<int32_t>(item.unSpare) < 0) continue;  // no index
        // The text may be null for an index that does not resolve. Such an item can still take a
        // pair, so readers of astName must accept a null pszText.
        const GCHAR *text = r != nullptr ? guidedata_GetSpNamePt(r, static_cast<int32_t>(item.unSpare)) : nullptr;
        if (item.unValue == GUIDE_NAME_ITEM_EXIT_NUMBER) {
            // With several exit numbers the last one stays.
            post->pszExit = text;
            continue;
        }
        bool pair = false;
        if (serviceArea) {
            pair = item.unValue == GUIDE_NAME_ITEM_SA_FIRST || item.unValue == GUIDE_NAME_ITEM_SA_SECOND;
        } else if (type == GUIDE_POST_TOLL) {
            pair = item.unValue == GUIDE_NAME_ITEM_TOLL;
        } else {
            pair = true;
        }
        // The first three matches are kept in item order. The loop goes on after that, because an
        // exit number may still follow.
        if (pair && pairs < 3) {
            post->astName[pairs].nKind = static_cast<int32_t>(item.unValue);
            post->astName[pairs].pszText = text;
            ++pairs;
        }
    }
    if (pairs == 0) {
        post->astName[0].nKind = defaultKind;
        post->astName[0].pszText = fixedText(defaultSlot);
    }
    post->nType = type;
    post->unValue = entry->unValue;
    return GUIDE_OK;
}

// Scans for the first service-area item and returns its value, or on a road of class
// kClassJunctionInner the value of an item before it.
int32_t guidedata_GetCurSpSAInfo(const tagGUIDEROADEX *e)
{
    if (e == nullptr || e->pstRoad == nullptr || e->pstRoad->pstGuide == nullptr) return 0;
    const tagGUIDEBLOCK *blk = e->pstRoad->pstGuide;
    const bool classTwo = e->pstRoad->ucClass == navi::roadcodes::kClassJunctionInner;
    uint32_t earlier = 0;
    for (int32_t s = 0; blk->pstItems != nullptr && s < blk->ucItemCount; ++s) {
        const tagGUIDEITEM &item = blk->pstItems[s];
        if (item.ucValue == GUIDE_POST_SERVICE_AREA) {
            // Items with values 0, 7 and then a service area with 9 give 7 on a
            // kClassJunctionInner road and 9 on another; with no nonzero value before it, both
            // give 9.
            return static_cast<int32_t>(classTwo && earlier != 0 ? earlier : item.unValue);
        }
        // Keeps the first nonzero value; 0 stands for "none yet".
        if (earlier == 0) earlier = item.unValue;
    }
    return 0;
}

/* ---- Administrative codes ------------------------------------------------------------------- */

int32_t guidedata_GetCityAdmincode(int32_t x, int32_t y, int32_t z, int32_t level)
{
    void *handle = adCodeHandle();
    if (handle == nullptr) return -1;
    const tagGPOINT at{x, y, z};
    if (level == GUIDEDATA_LEVEL_CITY) {
        const tagGADMINCODE *list = nullptr;
        // This call reports success as a count of at least 1, while the district call below
        // reports it as 0, so the two tests cannot be swapped. Any other level falls through to
        // -1.
        if (dbl_GetGenaralAdmincode(handle, &at, &list) >= 1 && list != nullptr) return list[0].lAdminCode;
    } else if (level == GUIDEDATA_LEVEL_DISTRICT) {
        tagGADMINCODE code{0, 0};
        if (dbl_GetDetailAdmincode(handle, &at, &code) == 0) return code.lAdminCode;
    }
    return -1;
}

int32_t guidedata_GetAdmincodeName(int32_t x, int32_t y, int32_t z)
{
    const int32_t code = guidedata_GetCityAdmincode(x, y, z, GUIDEDATA_LEVEL_CITY);
    if (code < 0) return GUIDE_FAIL;
    tagGADAREAINFOEX area;
    std::memset(&area, 0, sizeof(area));
    // The area's names in the guidance language.
    int32_t language = g_pstGuideParam != nullptr ? g_pstGuideParam->ucLanguage : 0;
    if (MEK_POI_GetAdareaExtraInfo(code, &language, &area) != 0) return GUIDE_FAIL;
    // Takes the narrowest name that is filled in: town, then city, then province, which may itself
    // be empty.
    const GCHAR *name = area.szTownName[0] != 0 ? area.szTownName
                        : area.szCityName[0] != 0 ? area.szCityName
                                                  : area.szProvName;
    // Without guide state the name has nowhere to go, yet the call still returns GUIDE_OK.
    if (g_pstGuideState != nullptr) {
        const int32_t units = static_cast<int32_t>(sizeof(area.szTownName) / sizeof(GCHAR));
        std::memset(g_pstGuideState->stProgress.szCurName, 0, sizeof(g_pstGuideState->stProgress.szCurName));
        // The limit is the town name's size plus one for the terminator, or GUIDE_ROADNAME_UNITS
        // if smaller. Copying is required because area lives only in this call.
        copyText(g_pstGuideState->stProgress.szCurName, units + 1 < GUIDE_ROADNAME_UNITS ? units + 1 : GUIDE_ROADNAME_UNITS,
                 name);
    }
    return GUIDE_OK;
}

/* ---- Junction pictures ------------------------------------------------------------------------ */

int32_t guidedata_GetCrossPos(int32_t kind, const uint32_t key[3], int32_t unused, int32_t *count, void **out)
{
    (void)unused;
    // key[2] equal to 0 is refused here and in the picture tests below before the data layer is
    // asked.
    if (key == nullptr || key[2] == 0 || g_pstGuideState == nullptr) return GUIDE_FAIL;
    const int32_t handle = imageHandle();
    if (handle == 0) return GUIDE_FAIL;
    tagGIMAGEPOS pos{0, nullptr};
    if (dbl_imgl_GetImagePos(kind, handle, 0, 0, key[0], static_cast<int32_t>(key[1]), key[2], &pos) != 0) {
        return GUIDE_FAIL;
    }
    const int32_t n = static_cast<int32_t>(pos.unCount);
    if (n <= 0 || pos.pstPoints == nullptr) return GUIDE_FAIL;
    // Only the points the data layer gave are copied (at most the block's).
    tagVMCARPATH &path = g_pstGuideState->stCarPath;
    // Reached only after every check has passed, so a failed call leaves the previous path as it
    // was.
    std::memset(&path, 0, sizeof(path));
    const int32_t copied = n < GUIDE_CARPATH_POINTS ? n : GUIDE_CARPATH_POINTS;
    std::memcpy(path.astPoint, pos.pstPoints, sizeof(tagGPOINT) * static_cast<size_t>(copied));
    // Stores the key beside the points, which ties the block to the picture they were fetched for.
    std::memcpy(path.aunViewKey, key, sizeof(path.aunViewKey));
    path.nCount = copied;
    if (count != nullptr) *count = n;
    // Hands out the shared block itself, so the next successful call overwrites what the caller
    // points at.
    if (out != nullptr) *out = &path;
    return GUIDE_OK;
}

int32_t guidedata_CheckImageBufExist(int32_t kind, const uint32_t key[3], int32_t *variant)
{
    if (key == nullptr || key[2] == 0) return GUIDE_FAIL;
    const int32_t handle = imageHandle();
    if (handle == 0) return GUIDE_FAIL;
    // The arrow form is preferred over the plain one; signboards skip it and are tested only as
    // given. For key[0] 0x00020003 the first test asks for 0x00020103, the second for 0x00020003.
    if (kind != GUIDEDATA_PICTURE_SIGNBOARD && imageExists(kind, handle, arrowOf(key[0]), key) == 0) {
        if (variant != nullptr) *variant = 1;
        return GUIDE_OK;
    }
    const int32_t r = imageExists(kind, handle, key[0], key);
    // variant is written only on success, so the caller's old value stays after a failure.
    if (r == 0 && variant != nullptr) *variant = 2;
    return r;
}

int32_t guidedata_CheckImageAndArrExist(int32_t kind, const uint32_t key[3], const uint32_t key2[3], int32_t *variant)
{
    if (kind != GUIDEDATA_PICTURE_JUNCTION || key == nullptr || key2 == nullptr || key[2] == 0 || key2[2] == 0) {
        return GUIDE_FAIL;
    }
    const int32_t handle = imageHandle();
    if (handle == 0) return GUIDE_FAIL;
    // Both pictures must exist in the same form. If one exists only with an arrow and the other
    // only plain, neither test holds and the result is GUIDE_FAIL.
    if (imageExists(kind, handle, arrowOf(key[0]), key) == 0 && imageExists(kind, handle, arrowOf(key2[0]), key2) == 0) {
        if (variant != nullptr) *variant = 1;
        return GUIDE_OK;
    }
    if (imageExists(kind, handle, key[0], key) == 0 && imageExists(kind, handle, key2[0], key2) == 0) {
        if (variant != nullptr) *variant = 2;
        return GUIDE_OK;
    }
    return GUIDE_FAIL;
}

/* ---- Road kinds and lanes ------------------------------------------------------------------- */

int32_t guidedata_IsGateAndShunt(tagGUIDEROUTE *route, const tagGUIDEROADEX *e)
{
    // An nNextManeuver of 0 or less counts as no next maneuver, so road 0 is never taken as the
    // next one.
    if (route == nullptr || e == nullptr || e->pstRoad == nullptr || e->nNextManeuver <= 0) return GUIDE_FAIL;
    const tagGUIDEROAD *next = roadOf(route, e->nNextManeuver);
    if (next == nullptr) return GUIDE_FAIL;
    return navi::roadcodes::guidanceGateOrShunt(e->pstRoad->ucKind) && navi::roadcodes::guidanceGateOrShunt(next->ucKind)
               ? GUIDE_OK
               : GUIDE_FAIL;
}

int32_t guidedata_MarkCurrentLane(uint16_t *lanes, int32_t count, uint32_t marks)
{
    // A count above the limit refuses the whole call instead of marking the first lanes.
    if (lanes == nullptr || count < 1 || count > GLANE_MARK_MAX_LANES) return 0;
    // Each lane takes its field's state (Engine/data/lanecodes.h).
    int32_t marked = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int state = GLANE_MarkState(marks, i);
        // A lane in the route state keeps its code and does not count as marked, so the result is
        // 0 when every lane has that state.
        if (state == GLANE_STATE_ROUTE) continue;
        // Rewrites the caller's array in place, building the new code from the lane's current one.
        lanes[i] = GLANE_Marked(lanes[i], state);
        marked = 1;
    }
    return marked;
}
