/*
 * Detour module: detour records to and from the kernel's avoid records, over
 * the avoid store behind the kernel facade (see det.h).
 */
#include "Engine/route/det.h"

#include <cstring>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/route/avoid.h"

namespace {

// DET_AddDetourRoad copies this many bytes from an untyped host pointer, and the host walks the
// listing as an array of these records, so a size change has to break the build here.
static_assert(sizeof(tagGDETOURROADINFO) == 176);

/* Window years are kept as year - 2000 in one byte. */
constexpr int32_t kYearBase = 2000;
// 2000 mod 256 is 208, and 48 more completes the 256. 2024 + 48 = 2072, which leaves 24, and
// fromWindow turns 24 back into 2024. Years outside the range wrap: 1999 gives 255 and would read
// back as 2255.
constexpr int32_t kYearByteShift = 48;      // (year + 48) mod 256 = year - 2000 for 2000-2255

/* Copy directions of a road id between the business and the kernel forms. */
constexpr int32_t kToBusiness = 0;
constexpr int32_t kToKernel = 1;

/* The module's last listing. */
tagGDETOURROADLIST g_stDetour = {0, nullptr};
tagGDETOURROADLIST *g_pstDetour = &g_stDetour;

// Only the record array is released. The list header is static, so a pointer handed out by
// DET_GetDetourRoadList stays usable and reads as empty, while record pointers taken from it are
// dead.
void freeList()
{
    Gfree(g_pstDetour->pstRoads);
    g_pstDetour->pstRoads = nullptr;
    g_pstDetour->lCount = 0;
}

/* The kernel and business forms share their first five fields (12 bytes). */
void copyId(int32_t direction, tagGVAEOBJECTID *kernel, tagGOBJECTID *business)
{
    if (direction == kToKernel) {
        kernel->u8LayerID = business->u8LayerID;
        kernel->u8Rev = business->u8Rev;
        kernel->u16AdareaID = business->u16AdareaID;
        kernel->unMeshID = business->unMeshID;
        kernel->unObjectID = business->unObjectID;
    } else {
        // The business form has a fourth word beyond the shared fields; clearing first keeps it
        // from carrying stack or heap leftovers to the host.
        std::memset(business, 0, sizeof(*business));
        business->u8LayerID = kernel->u8LayerID;
        business->u8Rev = kernel->u8Rev;
        business->u16AdareaID = kernel->u16AdareaID;
        business->unMeshID = kernel->unMeshID;
        business->unObjectID = kernel->unObjectID;
    }
}

void toWindow(const tagGDATETIME &t, tagVMAVOIDTIME *w)
{
    w->u8Year = static_cast<uint8_t>((t.date.year + kYearByteShift) % 256);
    w->u8Month = t.date.month;
    w->u8Day = t.date.day;
    w->u8Hour = t.time.hour;
    w->u8Minute = t.time.minute;
    w->u8Second = t.time.second;
}

void fromWindow(const tagVMAVOIDTIME &w, tagGDATETIME *t)
{
    std::memset(t, 0, sizeof(*t));
    t->date.year = static_cast<uint16_t>(w.u8Year + kYearBase);
    t->date.month = w.u8Month;
    t->date.day = w.u8Day;
    t->time.hour = w.u8Hour;
    t->time.minute = w.u8Minute;
    t->time.second = w.u8Second;
}

// Only road 0 gets an id, the other road slots stay zero, and lIndex is dropped because it has
// meaning only inside a listing.
void toAvoid(const tagGDETOURROADINFO &d, tagVMAVOIDINFO *a)
{
    std::memset(a, 0, sizeof(*a));
    tagGOBJECTID id = d.stRoadID;
    copyId(kToKernel, &a->astRoad[0], &id);
    a->lLongitude = d.stCoord.x;
    a->lLatitude = d.stCoord.y;
    a->lType = d.lType;
    toWindow(d.stStart, &a->stStart);
    toWindow(d.stEnd, &a->stEnd);
    // The bound leaves the last unit untouched, so the zero from the memset ends the name even
    // when a longer one is cut.
    for (int32_t i = 0; i + 1 < AVOID_NAME_UNITS && d.szName[i] != 0; ++i) a->szName[i] = d.szName[i];
}

void fromAvoid(const tagVMAVOIDINFO &a, int32_t index, tagGDETOURROADINFO *d)
{
    std::memset(d, 0, sizeof(*d));
    tagGVAEOBJECTID id = a.astRoad[0];
    copyId(kToBusiness, &id, &d->stRoadID);
    d->lIndex = index;
    d->stCoord.x = a.lLongitude;
    d->stCoord.y = a.lLatitude;
    d->lType = a.lType;
    fromWindow(a.stStart, &d->stStart);
    fromWindow(a.stEnd, &d->stEnd);
    for (int32_t i = 0; i + 1 < GMAX_NAME && a.szName[i] != 0; ++i) d->szName[i] = a.szName[i];
}

}  // namespace

int32_t DET_Startup(void)
{
    freeList();
    return DET_OK;
}

int32_t DET_Create(void)
{
    DET_Startup();
    return 1;
}

int32_t DET_Cleanup(void)
{
    freeList();
    return DET_OK;
}

void DET_Destroy(void) { DET_Cleanup(); }

int32_t DET_AddDetourRoad(void *road)
{
    if (road == nullptr) return DET_ERR_NO_ARG;
    tagGDETOURROADINFO d;
    // Working on a copy leaves the host's record unmodified and asks no alignment of the pointer.
    std::memcpy(&d, road, sizeof(d));
    tagVMAVOIDINFO a;
    toAvoid(d, &a);
    if (MEK_AVOID_Add(&a) != 0) return DET_ERR_FAILED;
    MEK_AVOID_FlushFile();
    return DET_OK;
}

int32_t DET_DelDetourRoad(uint32_t *ids, int32_t count)
{
    // Checked before ids, so a null array with a zero count succeeds, and the file is not
    // rewritten.
    if (count <= 0) return DET_OK;
    if (ids == nullptr) return DET_ERR_FAILED;
    int32_t result = DET_OK;
    for (int32_t i = 0; i < count; ++i) {
        // Indexes refer to the listing, which deletes do not shift: ids {0, 2} mean its original
        // entries 0 and 2 even after 0 is gone from the store. With an empty listing every index
        // is skipped.
        if (ids[i] >= static_cast<uint32_t>(g_pstDetour->lCount) || g_pstDetour->pstRoads == nullptr) continue;
        tagVMAVOIDINFO a;
        // The store is given the record rebuilt from the listing, not a position, so the store's
        // own order does not matter here.
        toAvoid(g_pstDetour->pstRoads[ids[i]], &a);
        if (MEK_AVOID_Delete(&a) != 0) {
            result = DET_ERR_FAILED;
            break;
        }
    }
    // Whatever was deleted before a failure stays deleted, in the file too.
    MEK_AVOID_FlushFile();
    return result;
}

int32_t DET_ClearDetourRoad(void)
{
    if (MEK_AVOID_Clear() != 0) return DET_ERR_FAILED;
    MEK_AVOID_FlushFile();
    return DET_OK;
}

int32_t DET_GetDetourRoadList(void *list)
{
    if (list == nullptr) return DET_ERR_NO_ARG;
    // Records from the previous listing become invalid here, even if this call then fails. The
    // caller's pointer is set before the store is queried, so the later error returns still leave
    // it on a valid empty list.
    freeList();
    *static_cast<tagGDETOURROADLIST **>(list) = g_pstDetour;
    const tagVMAVOIDINFO *records = nullptr;
    const int32_t n = MEK_AVOID_GetList(&records);
    if (n <= 0 || records == nullptr) return DET_ERR_NONE_IN_FORCE;
    const int32_t count = n > AVOID_MAX_RECORDS ? AVOID_MAX_RECORDS : n;
    auto *roads = static_cast<tagGDETOURROADINFO *>(Gmalloc(static_cast<size_t>(count) * sizeof(tagGDETOURROADINFO)));
    if (roads == nullptr) return DET_ERR_NO_MEMORY;
    // The index stored in each record is its array position, the same number DET_DelDetourRoad
    // accepts.
    for (int32_t i = 0; i < count; ++i) fromAvoid(records[i], i, &roads[i]);
    // The array is attached only once every record is filled, so the list never shows a count
    // without its records.
    g_pstDetour->pstRoads = roads;
    g_pstDetour->lCount = count;
    return DET_OK;
}

int32_t DET_IsDetoured(int32_t word0, int32_t word1, int32_t word2, int32_t word3, int32_t *detoured)
{
    if (detoured == nullptr) return DET_ERR_NO_ARG;
    const int32_t words[4] = {word0, word1, word2, word3};
    tagGOBJECTID business;
    // The words are laid over the id byte for byte. On a little-endian machine a word0 of
    // 0x00070001 gives layer 1, spare 0 and area 7; word1 is the mesh and word2 the object.
    std::memcpy(&business, words, sizeof(business));
    tagGVAEOBJECTID road;
    // The kernel form takes only the five shared fields, so word3 has no influence on the lookup.
    copyId(kToKernel, &road, &business);
    *detoured = MEK_AVOID_Check(&road) == 1 ? 1 : 0;
    return DET_OK;
}

int32_t DET_SetDetourDistance(int32_t distance)
{
    return MEK_GUIDE_SetDetour(distance) == 0 ? DET_OK : DET_ERR_FAILED;
}

int32_t DET_UpdateCloudAvoidInfo(const GCHAR *path)
{
    // The null path is the emptying call. It comes first, so a failure there skips the load, and a
    // failed load does not bring the earlier cloud entries back.
    if (MEK_AVOID_UpdateCloudAvoidInfo(nullptr) != 0) return DET_ERR_FAILED;
    if (path == nullptr) return DET_OK;
    return MEK_AVOID_UpdateCloudAvoidInfo(path) == 0 ? DET_OK : DET_ERR_FAILED;
}

int32_t DET_UpgradeAvoidFile(void) { return MEK_AVOID_UpgradeFile() == 0 ? DET_OK : DET_ERR_FAILED; }
