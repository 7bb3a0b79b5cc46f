/*
 * Avoid file manager: owns the avoid store, decides which records are in
 * force at the store's current time, reads and writes AvoidInfo.ai, reads
 * cloud avoid files and converts the old avoid layout.
 *
 * Called by the avoid list logic (avoid.cpp) under the detour lock; the
 * files go through the platform's file calls, field by field.
 */
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/route/avoid.h"
#include "Engine/route/avoid_io.h"
#include "Engine/route/avoid_priv.h"

namespace rf = navi::routefile;

namespace {

// The four asserts pin the in-memory record to the same size and offsets as the file record
// described by kRecordBytes and the kRec constants. A changed field in tagVMAVOIDINFO therefore
// stops the build here instead of silently parting the two layouts.
static_assert(sizeof(tagVMAVOIDTIME) == 6);
static_assert(sizeof(tagVMAVOIDINFO) == 220);
static_assert(offsetof(tagVMAVOIDINFO, astRoad) == 12);
static_assert(offsetof(tagVMAVOIDINFO, stEnd) == 76);
static_assert(offsetof(tagVMAVOIDINFO, szName) == 92);

/* ---- AvoidInfo.ai (and the head of cloud files) ---- */
constexpr std::string_view kFileName = "AvoidInfo.ai";
constexpr std::string_view kBadSuffix = ".bad";
constexpr size_t kVersionAt = 4;
constexpr char kVersion[] = "V 7.00";               // written with its terminator
// Counting the terminator makes the comparison in isCurrentLayout exact: a longer text that merely
// begins with "V 7.00" does not match.
constexpr size_t kVersionBytes = sizeof(kVersion);  // 7
// putHead writes this word, and no reader in this file looks at it; only the version text and the
// count steer the reading.
constexpr size_t kWordAt = 108;
constexpr uint32_t kWordNormal = 2;
constexpr uint32_t kWordCleared = 0;
constexpr size_t kCountAt = 112;
constexpr size_t kRecordsAt = 116;
constexpr size_t kRecordBytes = 220;
constexpr size_t kChecksumBytes = 4;
constexpr int64_t kMaxFileBytes = kRecordsAt + AVOID_MAX_RECORDS * kRecordBytes + kChecksumBytes;
// Cloud files come from a server: read no more than a full file and a
// little trailing data.
constexpr int64_t kMaxCloudBytes = kMaxFileBytes + 4096;

/* Record fields. */
constexpr size_t kRecType = 0, kRecLat = 4, kRecLon = 8, kRecRoads = 12, kRecOldWord = 72, kRecEnd = 76,
                 kRecStart = 82, kRecFlag = 88, kRecName = 92;
// Road ids start at 12 and the old word sits at 72, which leaves 60 bytes, or five ids.
// AVOID_LEVELS must not go beyond that, or encodeRecord would write over the fields behind them.
constexpr size_t kIdBytes = 12;

/* ---- The old layout ---- */
constexpr size_t kOldRecordBytes = 248;
// Two pairs are swapped against the current record: here longitude comes before latitude and the
// start time before the end time. Copying offsets from one layout to the other would exchange the
// values.
constexpr size_t kOldWord = 20, kOldLon = 24, kOldLat = 28, kOldType = 32, kOldStart = 36, kOldEnd = 42,
                 kOldName = 48;
constexpr size_t kOldNameBytes = 64;
// No avoid file read here is larger than a full file of the old layout.
constexpr int64_t kMaxOldBytes = kRecordsAt + AVOID_MAX_RECORDS * kOldRecordBytes + 4096;

// Owned here: avddm_Init allocates it and avddm_Uninit frees it. It is null outside that span, so
// the exported functions test it before they touch the list.
tagVMAVOIDSTORE *g_store = nullptr;
// Kept apart from the store, so the callbacks survive avddm_Init and avddm_Uninit.
tagVMAVOIDSERVICES g_services{};

/* The avoid folder + AvoidInfo.ai + suffix. */
bool avoidPath(GCHAR *out, std::string_view suffix = {})
{
    if (g_store == nullptr) return false;
    char name[32] = {};
    // The strict limit leaves at least one zero of the cleared buffer as the terminator. The
    // longest name in use, with ".bad", takes 12 + 4 = 16 of the 32 characters.
    if (kFileName.size() + suffix.size() >= sizeof(name)) return false;
    std::memcpy(name, kFileName.data(), kFileName.size());
    if (!suffix.empty()) std::memcpy(name + kFileName.size(), suffix.data(), suffix.size());
    return rf::joinPath(g_store->szFolder, name, out, GMAX_PATH);
}

// Reads AvoidInfo.ai of the store's folder (at most limit bytes) into bytes;
// false when it does not read or memory is refused.
bool readStoreFile(GCHAR *path, size_t limit, std::vector<uint8_t> *bytes)
{
    // Growing the vector can throw, and the callers report failure by return value, so the
    // exception ends here. The path argument is only a work buffer of GMAX_PATH units supplied by
    // the caller.
    try {
        return avoidPath(path) && rf::readFile(path, limit, bytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void getTime(const uint8_t *p, tagVMAVOIDTIME *t)
{
    t->u8Year = p[0];
    t->u8Month = p[1];
    t->u8Day = p[2];
    t->u8Hour = p[3];
    t->u8Minute = p[4];
    t->u8Second = p[5];
}

void putTime(uint8_t *p, const tagVMAVOIDTIME &t)
{
    p[0] = t.u8Year;
    p[1] = t.u8Month;
    p[2] = t.u8Day;
    p[3] = t.u8Hour;
    p[4] = t.u8Minute;
    p[5] = t.u8Second;
}

void decodeRecord(const uint8_t *p, tagVMAVOIDINFO *r)
{
    std::memset(r, 0, sizeof(*r));
    r->lType = rf::geti32(p + kRecType);
    r->lLatitude = rf::geti32(p + kRecLat);
    r->lLongitude = rf::geti32(p + kRecLon);
    for (size_t l = 0; l < AVOID_LEVELS; ++l) rf::getId(p + kRecRoads + l * kIdBytes, &r->astRoad[l]);
    r->lOldWord = rf::geti32(p + kRecOldWord);
    getTime(p + kRecEnd, &r->stEnd);
    getTime(p + kRecStart, &r->stStart);
    r->lStartDayOnly = rf::geti32(p + kRecFlag);
    for (size_t i = 0; i < AVOID_NAME_UNITS; ++i) r->szName[i] = rf::get16(p + kRecName + 2 * i);
    // A name read from a file need not end: the last unit always does.
    r->szName[AVOID_NAME_UNITS - 1] = 0;
}

void encodeRecord(uint8_t *p, const tagVMAVOIDINFO &r)
{
    // Clearing first gives bytes that no field covers a fixed value, which keeps the checksum
    // repeatable. It also supplies the name's final zero, since the loop below stops one unit
    // early.
    std::memset(p, 0, kRecordBytes);
    rf::put32(p + kRecType, static_cast<uint32_t>(r.lType));
    rf::put32(p + kRecLat, static_cast<uint32_t>(r.lLatitude));
    rf::put32(p + kRecLon, static_cast<uint32_t>(r.lLongitude));
    for (size_t l = 0; l < AVOID_LEVELS; ++l) rf::putId(p + kRecRoads + l * kIdBytes, r.astRoad[l]);
    rf::put32(p + kRecOldWord, static_cast<uint32_t>(r.lOldWord));
    putTime(p + kRecEnd, r.stEnd);
    putTime(p + kRecStart, r.stStart);
    rf::put32(p + kRecFlag, static_cast<uint32_t>(r.lStartDayOnly));
    for (size_t i = 0; i + 1 < AVOID_NAME_UNITS; ++i) rf::put16(p + kRecName + 2 * i, r.szName[i]);
}

/* The 116-byte head with its word at 108 and count. */
void putHead(uint8_t *p, uint32_t word, uint32_t count)
{
    // Only the first 116 bytes are touched, so this can run after the records have been appended
    // behind the head.
    std::memset(p, 0, kRecordsAt);
    std::memcpy(p + kVersionAt, kVersion, kVersionBytes);
    rf::put32(p + kWordAt, word);
    rf::put32(p + kCountAt, count);
}

bool isCurrentLayout(const std::vector<uint8_t> &bytes)
{
    // The size test must come first, because it guarantees that the version bytes exist before
    // they are compared.
    return bytes.size() >= kRecordsAt && std::memcmp(bytes.data() + kVersionAt, kVersion, kVersionBytes) == 0;
}

/* Appends the checksum of everything before it. */
void appendChecksum(std::vector<uint8_t> *bytes)
{
    // The sum is taken before the vector grows, so the checksum never includes its own four bytes.
    // The data pointer is fetched again afterwards because resizing may move the buffer.
    const uint32_t sum = rf::byteSum(bytes->data(), bytes->size());
    const size_t at = bytes->size();
    bytes->resize(at + kChecksumBytes);
    rf::put32(bytes->data() + at, sum);
}

// A record counts as empty when its first road id is all zero, whatever its type, point or name
// hold. Deleting relies on this: a zeroed slot stays inside the counted range and is skipped by
// every walk that calls this test.
bool isEmpty(const tagVMAVOIDINFO &r)
{
    const tagGVAEOBJECTID &id = r.astRoad[0];
    return id.u8LayerID == 0 && id.u8Rev == 0 && id.u16AdareaID == 0 && id.unMeshID == 0 && id.unObjectID == 0;
}

tagVMAVOIDTIME loadNow()
{
    // The whole time sits in one 64-bit word, one byte per field from the year upwards, so a
    // reader can't see the hour of one update with the minute of another. The acquire pairs with
    // the release in avddm_StoreNow. The caller must have checked g_store.
    const uint64_t v = std::atomic_ref<uint64_t>(g_store->u64Now).load(std::memory_order_acquire);
    tagVMAVOIDTIME t;
    t.u8Year = static_cast<uint8_t>(v);
    t.u8Month = static_cast<uint8_t>(v >> 8);
    t.u8Day = static_cast<uint8_t>(v >> 16);
    t.u8Hour = static_cast<uint8_t>(v >> 24);
    t.u8Minute = static_cast<uint8_t>(v >> 32);
    t.u8Second = static_cast<uint8_t>(v >> 40);
    return t;
}

/* Dates (year, month, day) and times of day (hour, minute) as comparable numbers. */
int32_t dateKey(const tagVMAVOIDTIME &t) { return (t.u8Year * 16 + t.u8Month) * 32 + t.u8Day; }
// Seconds are dropped: 08:30:00 and 08:30:59 both give 8 * 60 + 30 = 510.
int32_t minuteKey(const tagVMAVOIDTIME &t) { return t.u8Hour * 60 + t.u8Minute; }

// Position p then names slot p, which is right only when the records lie in astUser in list order,
// as after a load or a conversion.
void resetOrder()
{
    for (int16_t p = 0; p < AVOID_MAX_RECORDS; ++p) g_store->asOrder[p] = p;
}

/* Slot of a position, or -1 (a broken order entry ends the walk). */
int32_t slotAt(int32_t position)
{
    if (position < 0 || position >= AVOID_MAX_RECORDS) return -1;
    const int32_t s = g_store->asOrder[position];
    return s >= 0 && s < AVOID_MAX_RECORDS ? s : -1;
}

int32_t userCount()
{
    // The stored count is clamped so that loops using it stay inside astUser and asOrder even when
    // the field holds a bad value.
    const int32_t n = g_store->lUserCount;
    return n < 0 ? 0 : (n > AVOID_MAX_RECORDS ? AVOID_MAX_RECORDS : n);
}

void bindUpIds(tagVMAVOIDINFO *r)
{
    // Without the service the record keeps whatever upper-level ids it already had.
    if (g_services.pfnUpRoadIds == nullptr) return;
    // The callback gets a copy of the base road as input while it writes into the same record.
    // Levels 1 and 2 are cleared first so that ids of a former road can't remain if it fills only
    // some of them.
    tagGVAEOBJECTID road = r->astRoad[0];
    std::memset(&r->astRoad[1], 0, 2 * sizeof(tagGVAEOBJECTID));
    g_services.pfnUpRoadIds(g_services.pUser, &road, &r->astRoad[1], &r->astRoad[2]);
}

/* Is the path a file directly inside a folder named AVOID_CLOUD_FOLDER,
 * without "." or ".." anywhere? */
bool isCloudPath(const GCHAR *path)
{
    // The path is split at both kinds of slash and judged by its text alone. With
    // AVOID_CLOUD_FOLDER as the next to last part, "x/<folder>/a.ai" passes, while
    // "x/<folder>/sub/a.ai" and "x/<folder>/" do not.
    if (path == nullptr) return false;
    std::vector<std::u16string> parts(1);
    for (size_t i = 0; path[i] != 0; ++i) {
        if (i >= GMAX_PATH) return false;
        if (path[i] == u'/' || path[i] == u'\\') parts.emplace_back();
        else parts.back().push_back(static_cast<char16_t>(path[i]));
    }
    // Only whole parts are compared, so a file name such as "a..b" is still accepted.
    for (const std::u16string &p : parts) {
        if (p == u"." || p == u"..") return false;
    }
    if (parts.size() < 2 || parts.back().empty()) return false;
    std::u16string folder;
    for (char c : std::string_view(AVOID_CLOUD_FOLDER)) folder.push_back(static_cast<char16_t>(c));
    return parts[parts.size() - 2] == folder;
}

}  // namespace

/* ---- Store ----------------------------------------------------------------- */

int32_t avddm_Init(const GCHAR *folder)
{
    if (folder == nullptr || folder[0] == 0) return GD_ERR_FAILED;
    int32_t n = 0;
    while (folder[n] != 0) {
        // The longest accepted folder has GMAX_PATH - 2 units: an added separator then lands at
        // index GMAX_PATH - 2 and the terminator at GMAX_PATH - 1.
        if (n + 2 >= GMAX_PATH) return GD_ERR_FAILED;  // room for a separator and the terminator
        ++n;
    }
    auto *store = static_cast<tagVMAVOIDSTORE *>(Gmalloc(sizeof(tagVMAVOIDSTORE)));
    if (store == nullptr) return GD_ERR_FAILED;
    std::memset(store, 0, sizeof(*store));
    std::memcpy(store->szFolder, folder, static_cast<size_t>(n) * sizeof(GCHAR));
    if (folder[n - 1] != u'/' && folder[n - 1] != u'\\') store->szFolder[n++] = u'/';
    store->szFolder[n] = 0;
    // The old store goes only after the new one is complete. A failed start therefore leaves the
    // old store working, and the folder argument may even point into it.
    avddm_Uninit();
    g_store = store;
    // Must follow the assignment, since it writes through g_store. The list is still empty at this
    // point; avddm_GetAvoidInfo loads the file.
    resetOrder();
    return 0;
}

void avddm_Uninit(void)
{
    Gfree(g_store);
    g_store = nullptr;
}

// The pointer is borrowed: it is null before a start and dangles after avddm_Uninit or another
// successful avddm_Init.
tagVMAVOIDSTORE *avddm_GetGlobalVar(void) { return g_store; }

void avddm_SetServices(const tagVMAVOIDSERVICES *services)
{
    // The table is copied, so the caller's struct may go away, but whatever pUser points to must
    // live as long as the callbacks can be called.
    if (services != nullptr) g_services = *services;
    else g_services = tagVMAVOIDSERVICES{};
}

int32_t avddm_SameRoad(const tagGVAEOBJECTID *a, const tagGVAEOBJECTID *b)
{
    if (a == nullptr || b == nullptr) return 0;
    // u8Rev is left out, so ids that differ only there are the same road, although isEmpty does
    // look at it. The result is 1 for equal, unlike the functions here that return 0 for success.
    return a->u8LayerID == b->u8LayerID && a->u16AdareaID == b->u16AdareaID && a->unMeshID == b->unMeshID &&
                   a->unObjectID == b->unObjectID
               ? 1
               : 0;
}

int32_t avddm_Succ(int32_t position)
{
    // Returns the slot stored at this list position, not the next position. -1 stands for no store
    // or a position outside the table.
    if (g_store == nullptr || position < 0 || position >= AVOID_MAX_RECORDS) return -1;
    return g_store->asOrder[position];
}

int32_t avddm_IsBetween(int32_t value, int32_t low, int32_t high)
{
    // Zero means inside, with both ends included. A range whose low end lies above its high end
    // contains nothing.
    return low <= value && value <= high ? 0 : GD_ERR_FAILED;
}

/* ---- In force -------------------------------------------------------------- */

int32_t avddm_IsValid(const tagVMAVOIDINFO *avoid)
{
    if (avoid == nullptr || g_store == nullptr) return GD_ERR_FAILED;
    const tagVMAVOIDTIME now = loadNow();
    // An all-zero clock means that no time has been stored yet. Dates can't be judged then, so a
    // record of any known type counts as in force.
    const bool timeSet = now.u8Year != 0 || now.u8Month != 0 || now.u8Day != 0 || now.u8Hour != 0 ||
                         now.u8Minute != 0 || now.u8Second != 0;
    const int32_t type = avoid->lType;
    if (type < 0 || type > AVOID_MAX_TYPE) return GD_ERR_FAILED;
    if (!timeSet || type == AVOID_TYPE_ONCE || type == AVOID_TYPE_ALWAYS) return 0;
    // The factors 16 and 32 exceed the largest month and day, so the numbers sort like dates: year
    // 24, month 3, day 5 gives (24 * 16 + 3) * 32 + 5 = 12389, above 12381 for day 29 of month 2.
    const int32_t today = dateKey(now);
    if (type == AVOID_TYPE_DAILY) {
        const int32_t startDay = dateKey(avoid->stStart);
        if (today < startDay) return GD_ERR_FAILED;
        if (today > startDay) return avoid->lStartDayOnly != 0 ? GD_ERR_FAILED : 0;
        const int32_t t = minuteKey(now);
        const int32_t from = minuteKey(avoid->stStart);
        const int32_t to = minuteKey(avoid->stEnd);
        // A window from 22:00 to 06:00 has from = 1320 and to = 360. At 23:30 (1410) the first
        // test holds, at 05:00 (300) the second, and at noon (720) neither.
        if (avoid->stEnd.u8Hour < avoid->stStart.u8Hour) {
            // Over midnight: both end minutes belong to the window.
            return t >= from || t <= to ? 0 : GD_ERR_FAILED;
        }
        // Here both end minutes are outside: from 08:00 to 09:00 the record is in force from 481
        // to 539, that is 08:01 to 08:59.
        return t > from && t < to ? 0 : GD_ERR_FAILED;
    }
    // Types 1-4: a date range, both days included.
    return avddm_IsBetween(today, dateKey(avoid->stStart), dateKey(avoid->stEnd));
}

/* ---- Replace or delete ------------------------------------------------------- */

int32_t avddm_UpdateAvoidInfo(const tagVMAVOIDINFO *avoid)
{
    if (avoid == nullptr || g_store == nullptr) return GD_ERR_FAILED;
    // A copy is needed because the argument may point at a record of this very list, which the
    // loop below can clear or overwrite.
    const tagVMAVOIDINFO given = *avoid;
    bool matched = false;
    const int32_t count = userCount();
    // Walking from the end keeps the reordering below harmless: it shifts only entries at p and
    // later, and the walk goes on at p - 1.
    for (int32_t p = count - 1; p >= 0; --p) {
        const int32_t slot = slotAt(p);
        if (slot < 0) break;
        tagVMAVOIDINFO &r = g_store->astUser[slot];
        if (isEmpty(r)) continue;
        // Records out of force are swept out on the way. Daily ones are spared because they can be
        // out of force at this minute and in force later the same day.
        if (r.lType != AVOID_TYPE_DAILY && avddm_IsValid(&r) != 0) {
            std::memset(&r, 0, sizeof(r));
            g_store->bReload = 1;
            continue;
        }
        // Only the match nearest the end of the list is handled. The loop still runs on after it
        // so that the sweep reaches the earlier positions.
        if (matched || avddm_SameRoad(&r.astRoad[0], &given.astRoad[0]) == 0) continue;
        matched = true;
        if (g_store->bDeleting == 0) {
            r = given;
            r.szName[AVOID_NAME_UNITS - 1] = 0;
            // The replaced record moves to the end of the list order.
            for (int32_t q = p; q + 1 < count; ++q) g_store->asOrder[q] = g_store->asOrder[q + 1];
            // With the order 0, 1, 2, 3 and a match at position 1, the result is 0, 2, 3, 1. The
            // record stays in its slot; only the order changes.
            g_store->asOrder[count - 1] = static_cast<int16_t>(slot);
        } else {
            // The slot becomes a hole and lUserCount stays the same, so no other record has to
            // move. The hole disappears when the list is saved and read again.
            std::memset(&r, 0, sizeof(r));
            g_store->bReload = 1;
        }
    }
    // The delete request holds for one call and is dropped even when no road matched, so the next
    // call replaces again.
    g_store->bDeleting = 0;
    return matched ? 0 : GD_ERR_FAILED;
}

/* ---- AvoidInfo.ai ------------------------------------------------------------ */

int32_t avddm_SaveAvoidInfo(void)
{
    if (g_store == nullptr) return GD_ERR_FAILED;
    GCHAR path[GMAX_PATH];
    if (!avoidPath(path)) return GD_ERR_FAILED;
    std::vector<uint8_t> bytes;
    try {
        // Room for the head comes first and is filled last, because the number of records is known
        // only after the holes have been skipped.
        bytes.assign(kRecordsAt, 0);
        uint32_t n = 0;
        const int32_t count = userCount();
        // Records are written in list order, so after the next load slots and positions agree
        // again and resetOrder is enough to restore the order.
        for (int32_t p = 0; p < count; ++p) {
            const int32_t slot = slotAt(p);
            if (slot < 0) break;
            const tagVMAVOIDINFO &r = g_store->astUser[slot];
            if (isEmpty(r)) continue;
            const size_t at = bytes.size();
            bytes.resize(at + kRecordBytes);
            encodeRecord(bytes.data() + at, r);
            ++n;
        }
        // With three slots of which one is a hole, n is 2 and the finished file has 116 + 2 * 220
        // + 4 = 560 bytes.
        putHead(bytes.data(), kWordNormal, n);
        appendChecksum(&bytes);
    } catch (const std::bad_alloc &) {
        return GD_ERR_FAILED;
    }
    return rf::writeFile(path, bytes, GSTR(u"wb")) ? 0 : GD_ERR_FAILED;
}

int32_t avddm_GetAvoidInfo(void)
{
    if (g_store == nullptr) return GD_ERR_FAILED;
    GCHAR path[GMAX_PATH];
    std::vector<uint8_t> bytes;
    // The list is emptied before the file is read, so each later failure leaves an empty list
    // rather than the former one.
    g_store->lUserCount = 0;
    std::memset(g_store->astUser, 0, sizeof(g_store->astUser));
    resetOrder();
    if (!readStoreFile(path, kMaxFileBytes, &bytes)) return GD_ERR_FAILED;
    if (!isCurrentLayout(bytes)) return GD_ERR_FAILED;
    const int32_t n = rf::geti32(bytes.data() + kCountAt);
    if (n < 0 || n > AVOID_MAX_RECORDS) return GD_ERR_FAILED;
    // The count is known to lie in range here, and the product is taken in 64 bits. Two records
    // need at least 556 bytes; what follows is not examined, and the checksum is the business of
    // avddm_CheckOut.
    if (bytes.size() < kRecordsAt + static_cast<uint64_t>(n) * kRecordBytes) return GD_ERR_FAILED;
    for (int32_t i = 0; i < n; ++i) {
        decodeRecord(bytes.data() + kRecordsAt + static_cast<size_t>(i) * kRecordBytes, &g_store->astUser[i]);
    }
    // Set last, so the count covers only slots that have been decoded.
    g_store->lUserCount = n;
    return 0;
}

int32_t avddm_CheckOut(void)
{
    if (g_store == nullptr) return GD_ERR_FAILED;
    GCHAR path[GMAX_PATH];
    std::vector<uint8_t> bytes;
    if (!readStoreFile(path, kMaxOldBytes, &bytes)) return GD_ERR_FAILED;
    if (bytes.size() < kRecordsAt + kChecksumBytes) return GD_ERR_FAILED;
    // The last four bytes are the stored sum and everything before them is summed. Neither layout
    // nor count matters, so this works for old files too, which is why the larger size limit is
    // used. The store's list is not touched.
    const size_t body = bytes.size() - kChecksumBytes;
    return rf::byteSum(bytes.data(), body) == rf::get32(bytes.data() + body) ? 0 : GD_ERR_FAILED;
}

int32_t avddm_ClearAvoidFile(void)
{
    GCHAR path[GMAX_PATH];
    if (!avoidPath(path)) return GD_ERR_FAILED;
    std::vector<uint8_t> bytes(kRecordsAt, 0);
    // The result is a valid 120-byte file with no records, told apart by its word at 108. The list
    // in memory stays as it is.
    putHead(bytes.data(), kWordCleared, 0);
    appendChecksum(&bytes);
    return rf::writeFile(path, bytes, GSTR(u"wb")) ? 0 : GD_ERR_FAILED;
}

/* ---- Cloud avoid files ------------------------------------------------------------ */

int32_t avddm_UpdateCloudAvoidInfo(const GCHAR *path)
{
    if (g_store == nullptr) return GD_ERR_FAILED;
    // Cleared before the path is looked at: a null path is thus the way to drop the cloud records
    // and succeeds, and a refused file leaves none behind.
    g_store->lCloudCount = 0;
    std::memset(g_store->astCloud, 0, sizeof(g_store->astCloud));
    if (path == nullptr) return 0;
    if (!isCloudPath(path)) return GD_ERR_FAILED;
    std::vector<uint8_t> bytes;
    try {
        // Read only: a bad file is refused, never emptied.
        if (!rf::readFile(path, kMaxCloudBytes, &bytes)) return GD_ERR_FAILED;
    } catch (const std::bad_alloc &) {
        return GD_ERR_FAILED;
    }
    if (bytes.size() < kRecordsAt) return GD_ERR_FAILED;
    const int32_t n = rf::geti32(bytes.data() + kCountAt);
    if (n < 0 || n > AVOID_MAX_RECORDS) return GD_ERR_FAILED;
    if (bytes.size() < kRecordsAt + static_cast<uint64_t>(n) * kRecordBytes) return GD_ERR_FAILED;
    for (int32_t i = 0; i < n; ++i) {
        decodeRecord(bytes.data() + kRecordsAt + static_cast<size_t>(i) * kRecordBytes, &g_store->astCloud[i]);
    }
    g_store->lCloudCount = n;
    return 0;
}

/* ---- The old layout ----------------------------------------------------------------- */

int32_t avoiddm_OldAvd2AvdRoad(tagVMAVOIDINFO *avoid, const uint8_t *old)
{
    if (avoid == nullptr || old == nullptr) return GD_ERR_FAILED;
    // The old record gives no road, so the result counts as empty until the caller binds one to
    // its point.
    std::memset(avoid, 0, sizeof(*avoid));
    avoid->lOldWord = rf::geti32(old + kOldWord);
    avoid->lLongitude = rf::geti32(old + kOldLon);
    avoid->lLatitude = rf::geti32(old + kOldLat);
    avoid->lType = rf::geti32(old + kOldType);
    getTime(old + kOldStart, &avoid->stStart);
    getTime(old + kOldEnd, &avoid->stEnd);
    // The 64 name bytes may be full without a terminator, so they are copied into a buffer one
    // byte longer before the conversion.
    char name[kOldNameBytes + 1];
    std::memcpy(name, old + kOldName, kOldNameBytes);
    name[kOldNameBytes] = 0;
    Gmbstowcs(avoid->szName, AVOID_NAME_UNITS, name);
    avoid->szName[AVOID_NAME_UNITS - 1] = 0;
    return 0;
}

int32_t avoiddm_GenV61File(void)
{
    if (g_store == nullptr) return GD_ERR_FAILED;
    GCHAR path[GMAX_PATH];
    std::vector<uint8_t> bytes;
    if (!readStoreFile(path, kMaxOldBytes, &bytes)) return GD_ERR_FAILED;
    // A file already in the current layout is refused; reading its 220-byte records in steps of
    // 248 would yield garbage.
    if (bytes.size() < kRecordsAt || isCurrentLayout(bytes)) return GD_ERR_FAILED;
    const int32_t n = rf::geti32(bytes.data() + kCountAt);
    if (n < 0 || n > AVOID_MAX_RECORDS) return GD_ERR_FAILED;
    if (bytes.size() < kRecordsAt + static_cast<uint64_t>(n) * kOldRecordBytes) return GD_ERR_FAILED;
    // Reached only after all checks, so a refused file leaves the list as it was, unlike
    // avddm_GetAvoidInfo.
    std::memset(g_store->astUser, 0, sizeof(g_store->astUser));
    resetOrder();
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        tagVMAVOIDINFO r;
        avoiddm_OldAvd2AvdRoad(&r, bytes.data() + kRecordsAt + static_cast<size_t>(i) * kOldRecordBytes);
        if (r.lType < 0 || r.lType > AVOID_MAX_TYPE) continue;
        // The services must be set before converting: without this callback every record is
        // skipped, and the save at the end replaces the old file with an empty list.
        if (g_services.pfnNearestRoad == nullptr ||
            g_services.pfnNearestRoad(g_services.pUser, r.lLongitude, r.lLatitude, &r.astRoad[0]) != 0) {
            continue;  // a point without a road avoids nothing
        }
        bindUpIds(&r);
        if (isEmpty(r)) continue;
        // Kept records close up from slot 0: of five records with two lacking a road, k ends at 3.
        // This matches the order reset above.
        g_store->astUser[k++] = r;
    }
    g_store->lUserCount = k;
    g_store->bReload = 0;
    // Overwrites the old file in the current layout, so the same file is not converted twice. If
    // writing fails, the converted list remains in memory.
    return avddm_SaveAvoidInfo();
}

/* ---- Used by the list logic ---------------------------------------------------------- */

/* Renames a damaged AvoidInfo.ai to AvoidInfo.ai.bad (replacing an older
 * one); 0 when renamed or when there was no file. */
int32_t avddm_KeepDamagedFile(void)
{
    GCHAR path[GMAX_PATH];
    GCHAR bad[GMAX_PATH];
    if (!avoidPath(path) || !avoidPath(bad, kBadSuffix)) return GD_ERR_FAILED;
    // Opening serves as the test for existence. The handle is closed before the rename because
    // some platforms refuse to rename an open file.
    GPI_FILE f = GPI_FileOpen(path, GSTR(u"rb"));
    if (f == nullptr) return 0;
    GPI_FileClose(f);
    return GPI_RenameFile(path, bad) == 0 ? 0 : GD_ERR_FAILED;
}

/* 1 when AvoidInfo.ai exists with a version text other than the current one. */
int32_t avddm_IsOldLayout(void)
{
    GCHAR path[GMAX_PATH];
    std::vector<uint8_t> bytes;
    if (!readStoreFile(path, kMaxOldBytes, &bytes)) return 0;
    // The answer 0 also covers a file that is absent, unreadable or shorter than the head, so it
    // does not prove that the layout is current.
    return bytes.size() >= kRecordsAt && !isCurrentLayout(bytes) ? 1 : 0;
}

/* Re-binds the road of a record whose point lies in the city; 1 when changed. */
int32_t avddm_RebindInCity(tagVMAVOIDINFO *r, const tagGADMINCODE *city)
{
    if (isEmpty(*r) || g_services.pfnAdminCode == nullptr || g_services.pfnNearestRoad == nullptr) return 0;
    tagGPOINT point = {r->lLongitude, r->lLatitude, 0};
    tagGADMINCODE code{};
    if (g_services.pfnAdminCode(g_services.pUser, &point, &code) != 0) return 0;
    if (code.lAdminCode != city->lAdminCode) return 0;
    // The new road goes into a local first, so a failed search leaves the record's present road in
    // place.
    tagGVAEOBJECTID road{};
    if (g_services.pfnNearestRoad(g_services.pUser, r->lLongitude, r->lLatitude, &road) != 0) return 0;
    r->astRoad[0] = road;
    // The upper-level ids belong to the former road and have to follow the new one. Nothing is
    // saved here; the result 1 tells the caller that the record has changed.
    bindUpIds(r);
    return 1;
}

void avddm_BindUpIds(tagVMAVOIDINFO *r) { bindUpIds(r); }
int32_t avddm_IsEmptyRecord(const tagVMAVOIDINFO *r) { return r == nullptr || isEmpty(*r) ? 1 : 0; }
void avddm_ResetOrder(void)
{
    if (g_store != nullptr) resetOrder();
}
// Without a store the result is all zero, the same value that stands for a time not yet set.
tagVMAVOIDTIME avddm_LoadNow(void) { return g_store != nullptr ? loadNow() : tagVMAVOIDTIME{}; }
void avddm_StoreNow(const tagVMAVOIDTIME *t)
{
    if (g_store == nullptr) return;
    // A null argument stores zero, which puts the clock back to "not set".
    uint64_t v = 0;
    if (t != nullptr) {
        // The byte order must mirror loadNow: 08:30 puts 8 at bit 24 and 30 at bit 32. Each field
        // is widened before its shift, since shifting an int by 32 or 40 would be undefined.
        v = static_cast<uint64_t>(t->u8Year) | static_cast<uint64_t>(t->u8Month) << 8 |
            static_cast<uint64_t>(t->u8Day) << 16 | static_cast<uint64_t>(t->u8Hour) << 24 |
            static_cast<uint64_t>(t->u8Minute) << 32 | static_cast<uint64_t>(t->u8Second) << 40;
    }
    std::atomic_ref<uint64_t>(g_store->u64Now).store(v, std::memory_order_release);
}
