/*
 * Avoid list logic: adds, replaces, deletes and lists the user's avoid
 * records over the store of the avoid file manager (avddm.cpp), keeps the
 * cloud records and the current time, and hands the plan driver the records
 * in force.
 *
 * Called through the user-data forwarders mis_avoid_* (kernel facade
 * MEK_AVOID_*) by the detour module under the detour lock, and by the plan
 * driver on the route worker; the current time also by the car step.
 */
#include <cstring>

#include "Engine/route/avoid.h"
#include "Engine/route/avoid_priv.h"
#include "Engine/route/rou_handle.h"

namespace {

// The plan driver gets these records as plain bytes (see planList), so the struct's size and the
// place of its road ids must equal the constants. A field added before astRoad must stop the build
// here, or road ids would be read from the wrong offset.
static_assert(sizeof(tagVMAVOIDINFO) == ROU_AVOID_RECORD_SIZE);
static_assert(offsetof(tagVMAVOIDINFO, astRoad) == ROU_AVOID_IDS_AT);

/* Years up to 2011 are not a clock's time: they clear it. */
constexpr uint8_t kLastUnsetYear = 11;
constexpr uint8_t kMaxMonth = 12, kMaxDay = 31, kMaxHour = 23, kMaxMinute = 59, kMaxSecond = 59;

/* Work lists handed out by the listings; overwritten by the next call. */
tagVMAVOIDINFO g_list[AVOID_MAX_RECORDS];
tagVMAVOIDINFO g_cloudList[AVOID_MAX_RECORDS];

tagVMAVOIDSTORE *store() { return avddm_GetGlobalVar(); }

// Every walk over the list takes its bound from here, so a bad stored count cannot lead outside
// the arrays: -1 gives 0 and 250 gives 200.
int32_t userCount(const tagVMAVOIDSTORE *s)
{
    return s->lUserCount < 0 ? 0 : (s->lUserCount > AVOID_MAX_RECORDS ? AVOID_MAX_RECORDS : s->lUserCount);
}

// Positions are list order, slots are storage. Callers end their walk on NULL; the appenders pass
// the current count to get the slot behind the last used position.
tagVMAVOIDINFO *recordAt(tagVMAVOIDSTORE *s, int32_t position)
{
    const int32_t slot = avddm_Succ(position);
    return slot >= 0 && slot < AVOID_MAX_RECORDS ? &s->astUser[slot] : nullptr;
}

/* Moves the non-empty records, in list order, to slots 0..k-1: what writing
 * the file and reading it back gives. */
void compact(tagVMAVOIDSTORE *s)
{
    // A second buffer is needed because order and slots can differ. With order 2, 0, 1, writing
    // position 0 straight into slot 0 would destroy the record that position 1 still has to read.
    // Being static, it serves one caller at a time.
    static tagVMAVOIDINFO kept[AVOID_MAX_RECORDS];
    int32_t k = 0;
    const int32_t n = userCount(s);
    for (int32_t p = 0; p < n; ++p) {
        const tagVMAVOIDINFO *r = recordAt(s, p);
        if (r == nullptr) break;
        if (avddm_IsEmptyRecord(r) == 0) kept[k++] = *r;
    }
    // Only the first k entries of the buffer belong to this call; whatever lies behind them is
    // left from an earlier one, so the rest of the list is zeroed instead of copied.
    std::memset(s->astUser, 0, sizeof(s->astUser));
    std::memcpy(s->astUser, kept, static_cast<size_t>(k) * sizeof(tagVMAVOIDINFO));
    s->lUserCount = k;
    s->bReload = 0;
    // The records now lie in slots 0 to k-1 in list order, so a permutation kept from before would
    // mix them up.
    avddm_ResetOrder();
}

/* Writes the file; compacts when records were cleared. */
int32_t flush(tagVMAVOIDSTORE *s)
{
    // The result is that of the write alone: the list is compacted even when the write failed.
    const int32_t written = avddm_SaveAvoidInfo();
    if (s->bReload != 0) compact(s);
    return written;
}

bool typeOk(int32_t type) { return type >= 0 && type <= AVOID_MAX_TYPE; }

int32_t planList(void *, const uint8_t **records)
{
    const tagVMAVOIDINFO *list = nullptr;
    // Fetching the list can also drop records that are out of force and rewrite the file.
    const int32_t n = Avoid_GetList(&list);
    *records = reinterpret_cast<const uint8_t *>(list);
    return n;
}

int32_t planCloudList(void *, const uint8_t **records)
{
    const tagVMAVOIDINFO *list = nullptr;
    // No time check is made on this path: the cloud records are passed on as they are stored.
    const int32_t n = Avoid_GetCloudAvoidInfo(&list);
    *records = reinterpret_cast<const uint8_t *>(list);
    return n;
}

// The callback has no result, so the failure for a type without records is dropped; a plan with
// nothing to delete is normal.
void planDeleteByType(void *, int32_t type) { Avoid_DelAvoidInfoByType(type); }

}  // namespace

int32_t Avoid_InitAvoidInfo(void)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr) return GD_ERR_FAILED;
    s->lUserCount = 0;
    s->lCloudCount = 0;
    s->bDeleting = 0;
    s->bReload = 0;
    std::memset(s->astUser, 0, sizeof(s->astUser));
    std::memset(s->astCloud, 0, sizeof(s->astCloud));
    // The clock starts unset; Avoid_UpdateTime has to supply the time afterwards.
    avddm_StoreNow(nullptr);
    avddm_ResetOrder();
    // A file of the old layout is converted rather than taken for a damaged one.
    if (avddm_IsOldLayout() == 1) avoiddm_GenV61File();
    // Tested after the conversion, so a converted file is judged in its new form. After a failed
    // check an empty file is written, which gives the read below something to open.
    if (avddm_CheckOut() != 0) {
        // Keep what was there for inspection; the user list starts empty.
        avddm_KeepDamagedFile();
        avddm_ClearAvoidFile();
    }
    return avddm_GetAvoidInfo();
}

int32_t Avoid_AddAvoidInfo(void *avoid)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || avoid == nullptr) return GD_ERR_FAILED;
    // The work is done on a copy: cutting the name and binding the ids leave the caller's record
    // alone, and its buffer needs no alignment.
    tagVMAVOIDINFO r;
    std::memcpy(&r, avoid, sizeof(r));
    if (!typeOk(r.lType) || avddm_IsEmptyRecord(&r) != 0) return GD_ERR_FAILED;
    r.szName[AVOID_NAME_UNITS - 1] = 0;
    // avddm_UpdateAvoidInfo replaces or clears depending on this flag, and Avoid_DelAvoidInfo
    // leaves it at 1, so it has to be reset before each replacing call.
    s->bDeleting = 0;
    avddm_BindUpIds(&r);
    if (avddm_UpdateAvoidInfo(&r) == 0) return flush(s);
    // Records that left the list on the way make room before an append.
    if (s->bReload != 0) flush(s);
    // Counted only after the flush, which may have shortened the list: 200 records of which 3 were
    // cleared leave 197, and the new one goes to position 197.
    const int32_t n = userCount(s);
    if (n >= AVOID_MAX_RECORDS) return GD_ERR_FAILED;
    tagVMAVOIDINFO *slot = recordAt(s, n);
    if (slot == nullptr) return GD_ERR_FAILED;
    *slot = r;
    s->lUserCount = n + 1;
    return 0;
}

int32_t Avoid_Edit(void *avoid)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || avoid == nullptr) return GD_ERR_FAILED;
    tagVMAVOIDINFO r;
    std::memcpy(&r, avoid, sizeof(r));
    if (!typeOk(r.lType)) return GD_ERR_FAILED;
    s->bDeleting = 0;
    const int32_t matched = avddm_UpdateAvoidInfo(&r);
    // The update can clear records that are out of force even when nothing matches, so the file
    // may be written although the call reports failure.
    if (matched == 0 || s->bReload != 0) flush(s);
    return matched;
}

int32_t Avoid_DelAvoidInfo(void *avoid)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || avoid == nullptr) return GD_ERR_FAILED;
    tagVMAVOIDINFO r;
    std::memcpy(&r, avoid, sizeof(r));
    if (!typeOk(r.lType)) return GD_ERR_FAILED;
    s->bDeleting = 1;
    // Nothing is written here, so several deletes can share one Avoid_FlushFile.
    return avddm_UpdateAvoidInfo(&r);
}

int32_t Avoid_DelAvoidInfoByType(int32_t type)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || !typeOk(type)) return GD_ERR_FAILED;
    bool any = false;
    const int32_t n = userCount(s);
    for (int32_t p = 0; p < n; ++p) {
        tagVMAVOIDINFO *r = recordAt(s, p);
        if (r == nullptr) break;
        if (avddm_IsEmptyRecord(r) == 0 && r->lType == type) {
            // Zeroing in place keeps positions and slots steady during the walk. For types 0, 5, 0
            // and a delete of type 0, the first and last records are zeroed, and the flush leaves
            // the type 5 record alone in slot 0 with a count of 1.
            std::memset(r, 0, sizeof(*r));
            any = true;
        }
    }
    if (!any) return GD_ERR_FAILED;
    // Must be set before the flush, which compacts only when it sees this flag.
    s->bReload = 1;
    flush(s);
    return 0;
}

int32_t Avoid_ClearAvoidInfo(void)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr) return GD_ERR_FAILED;
    AvoidIn_MakeEmpty();
    s->bDeleting = 0;
    // The list is already empty, so no compaction is pending any more.
    s->bReload = 0;
    return avddm_ClearAvoidFile();
}

int32_t Avoid_FlushFile(void)
{
    tagVMAVOIDSTORE *s = store();
    return s != nullptr ? flush(s) : GD_ERR_FAILED;
}

int32_t Avoid_GetList(void *list)
{
    tagVMAVOIDSTORE *s = store();
    // Set before the store is tested, so the caller holds a usable pointer even when the count is
    // 0.
    if (list != nullptr) *static_cast<const tagVMAVOIDINFO **>(list) = g_list;
    if (s == nullptr) return 0;
    int32_t k = 0;
    bool cleared = false;
    const int32_t n = userCount(s);
    for (int32_t p = 0; p < n; ++p) {
        tagVMAVOIDINFO *r = recordAt(s, p);
        if (r == nullptr) break;
        if (avddm_IsEmptyRecord(r) != 0) continue;
        // 0 means in force here, the reverse of a yes/no result.
        if (avddm_IsValid(r) == 0) {
            g_list[k++] = *r;
        } else if (r->lType != AVOID_TYPE_DAILY) {
            // Out of force means gone for good, except for the daily type, whose window can open
            // again on a later day.
            std::memset(r, 0, sizeof(*r));
            cleared = true;
        }
    }
    // Left until the walk is over, because compacting moves records between positions. The result
    // is not affected, since g_list holds copies.
    if (cleared) {
        s->bReload = 1;
        flush(s);
    }
    return k;
}

int32_t Avoid_Check(void *road)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || road == nullptr) return 0;
    tagGVAEOBJECTID id;
    std::memcpy(&id, road, sizeof(id));
    const int32_t n = userCount(s);
    for (int32_t p = 0; p < n; ++p) {
        const tagVMAVOIDINFO *r = recordAt(s, p);
        if (r == nullptr) break;
        // Only the level-0 id is compared. Unlike Avoid_GetList, this leaves records that are out
        // of force in place and never writes the file.
        if (avddm_IsEmptyRecord(r) == 0 && avddm_SameRoad(&r->astRoad[0], &id) == 1 && avddm_IsValid(r) == 0)
            return 1;
    }
    return 0;
}

int32_t Avoid_UpdateTime(void *now)
{
    if (store() == nullptr || now == nullptr) return GD_ERR_FAILED;
    tagVMAVOIDTIME t;
    std::memcpy(&t, now, sizeof(t));
    if (t.u8Year <= kLastUnsetYear) {
        avddm_StoreNow(nullptr);
        return GD_ERR_FAILED;
    }
    // Each field is tested by itself, without regard to the length of the month. A rejected time
    // leaves the stored one as it was.
    if (t.u8Month < 1 || t.u8Month > kMaxMonth || t.u8Day < 1 || t.u8Day > kMaxDay || t.u8Hour > kMaxHour ||
        t.u8Minute > kMaxMinute || t.u8Second > kMaxSecond) {
        return GD_ERR_FAILED;
    }
    avddm_StoreNow(&t);
    return 0;
}

int32_t Avoid_UpdateCloudAvoidInfo(const GCHAR *path) { return avddm_UpdateCloudAvoidInfo(path); }

int32_t Avoid_GetCloudAvoidInfo(void *list)
{
    tagVMAVOIDSTORE *s = store();
    if (list != nullptr) *static_cast<const tagVMAVOIDINFO **>(list) = g_cloudList;
    if (s == nullptr) return 0;
    const int32_t n = s->lCloudCount < 0 ? 0 : (s->lCloudCount > AVOID_MAX_RECORDS ? AVOID_MAX_RECORDS : s->lCloudCount);
    // Cloud records have no order table; slot order is list order.
    std::memcpy(g_cloudList, s->astCloud, static_cast<size_t>(n) * sizeof(tagVMAVOIDINFO));
    return n;
}

int32_t Avoid_UpdateV61Files(void) { return avoiddm_GenV61File(); }

int32_t Avoid_UpdateCityDBFinished(const tagGADMINCODE *city)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || city == nullptr) return GD_ERR_FAILED;
    bool userChanged = false;
    const int32_t n = userCount(s);
    for (int32_t p = 0; p < n; ++p) {
        tagVMAVOIDINFO *r = recordAt(s, p);
        if (r == nullptr) break;
        // Records are changed in their slots, so the order stays and no compaction is needed.
        if (avddm_RebindInCity(r, city) == 1) userChanged = true;
    }
    const int32_t nc = s->lCloudCount < 0 ? 0 : (s->lCloudCount > AVOID_MAX_RECORDS ? AVOID_MAX_RECORDS : s->lCloudCount);
    // The result is ignored because cloud records are not part of the user's file; only a changed
    // user record causes a write.
    for (int32_t i = 0; i < nc; ++i) avddm_RebindInCity(&s->astCloud[i], city);
    return userChanged ? flush(s) : 0;
}

/* ---- The user list as a plain list ---------------------------------------------- */

int32_t AvoidIn_MakeEmpty(void)
{
    // Works on memory only: the file and the cloud list keep their contents.
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr) return GD_ERR_FAILED;
    std::memset(s->astUser, 0, sizeof(s->astUser));
    s->lUserCount = 0;
    avddm_ResetOrder();
    return 0;
}

int32_t AvoidIn_Enter(const tagVMAVOIDINFO *avoid)
{
    tagVMAVOIDSTORE *s = store();
    if (s == nullptr || avoid == nullptr) return GD_ERR_FAILED;
    // Unlike Avoid_AddAvoidInfo, this checks neither the type nor for the same road, so duplicates
    // are appended, and cleared records are not compacted to make room.
    const int32_t n = userCount(s);
    if (n >= AVOID_MAX_RECORDS) return GD_ERR_FAILED;
    tagVMAVOIDINFO *slot = recordAt(s, n);
    if (slot == nullptr) return GD_ERR_FAILED;
    *slot = *avoid;
    slot->szName[AVOID_NAME_UNITS - 1] = 0;
    s->lUserCount = n + 1;
    return 0;
}

int32_t AvoidIn_IsEmpty(void)
{
    tagVMAVOIDSTORE *s = store();
    // Cleared records still count until the list is compacted, so a list holding nothing else is
    // not yet empty; the same holds for the full test below.
    return s != nullptr && userCount(s) == 0 ? 0 : GD_ERR_FAILED;
}

int32_t AvoidIn_IsFull(void)
{
    tagVMAVOIDSTORE *s = store();
    return s != nullptr && userCount(s) >= AVOID_MAX_RECORDS ? 0 : GD_ERR_FAILED;
}

/* ---- The plan driver's view ------------------------------------------------------- */

void Avoid_GetPlanServices(struct tagVMROUSERVICES *services)
{
    if (services == nullptr) return;
    // The callbacks ignore their user pointer, as the store is global; the table's own user value
    // therefore does not matter to them.
    services->pfnAvoidList = planList;
    services->pfnCloudAvoidList = planCloudList;
    services->pfnAvoidDeleteByType = planDeleteByType;
}
