// Guidance kernel: save and restore of a route's names, name-id and name
// packages (guide_query.h), and guidance's services to the route builder.
//
// A name buffer is a run of entries {12-byte name id, 32-bit length n, n
// bytes of UTF-8}, all little-endian; a package has a 32-bit header value in
// front. Buffers also arrive from the online planner's server inside the
// compact byte form, so the reader checks every entry against the bytes left
// before it reads it, and refuses a length above GUIDE_NAME_BUFFER_MAX_TEXT.
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/guide_query.h"
#include "Engine/guide/kernel/guidepro.h"
#include "Engine/route/rou_guide.h"
#include "dbl_forward.h"

namespace {

constexpr int32_t kIdBytes = GUIDE_BF_OBJECT_ID_BYTES;
constexpr int32_t kHeadBytes = GUIDE_NAME_BUFFER_HEAD;  // id + length
constexpr int32_t kPackageHeader = 4;
constexpr int32_t kMapNameUnits = 256;                  // read from the map, then cut to the entry limit

using IdKey = std::tuple<uint32_t, uint32_t, uint32_t>;

IdKey keyOf(const tagGVAEOBJECTID &id)
{
    const uint32_t head = uint32_t{id.u8LayerID} | uint32_t{id.u8Rev} << 8 | uint32_t{id.u16AdareaID} << 16;
    return {head, id.unMeshID, id.unObjectID};
}

void putU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putId(uint8_t *p, const tagGVAEOBJECTID &id)
{
    p[0] = id.u8LayerID;
    p[1] = id.u8Rev;
    p[2] = static_cast<uint8_t>(id.u16AdareaID);
    p[3] = static_cast<uint8_t>(id.u16AdareaID >> 8);
    putU32(p + 4, id.unMeshID);
    putU32(p + 8, id.unObjectID);
}

tagGVAEOBJECTID getId(const uint8_t *p)
{
    tagGVAEOBJECTID id{};
    id.u8LayerID = p[0];
    id.u8Rev = p[1];
    id.u16AdareaID = static_cast<uint16_t>(p[2] | p[3] << 8);
    id.unMeshID = getU32(p + 4);
    id.unObjectID = getU32(p + 8);
    return id;
}

// The name id of a name word on a road, as the route preparation looks names
// up: the road id's first 8 bytes with the 2D roads' layer byte, then the
// name word.
tagGVAEOBJECTID nameIdOf(const tagGUIDEROAD &road, uint32_t word)
{
    tagGVAEOBJECTID id = road.stKey;
    id.u8LayerID = GUIDE_ROAD_LAYER;
    id.unObjectID = word;
    return id;
}

tagGUIDEROUTE *routeOr(void *route)
{
    return route != nullptr ? static_cast<tagGUIDEROUTE *>(route)
                            : static_cast<tagGUIDEROUTE *>(guide_GetCurrentGuideRoute());
}

// Every distinct name id of a route in road order: each road's name, then the
// names of its signpost entries.
std::vector<tagGVAEOBJECTID> routeNameIds(const tagGUIDEROUTE *route)
{
    std::vector<tagGVAEOBJECTID> ids;
    std::set<IdKey> seen;
    const auto add = [&](const tagGVAEOBJECTID &id) {
        if (seen.insert(keyOf(id)).second) ids.push_back(id);
    };
    const tagGUIDEROAD *roads = route->stMem.pstRoads;
    if (roads == nullptr) return ids;
    for (int32_t i = 0; i < route->nRoadCount; ++i) {
        const tagGUIDEROAD &road = roads[i];
        if (road.nNameWord != 0) add(nameIdOf(road, static_cast<uint32_t>(road.nNameWord)));
        const tagGUIDEBLOCK *block = road.pstGuide;
        if (block == nullptr || block->pstItems == nullptr) continue;
        for (int32_t k = 0; k < block->ucItemCount; ++k) {
            const tagGUIDEITEM &item = block->pstItems[k];
            if (item.pstEntries == nullptr) continue;
            for (int32_t e = 0; e < item.ucEntryCount; ++e) {
                const uint32_t word = item.pstEntries[e].unObjectWord;
                if (static_cast<int32_t>(word) < 0) continue;  // none
                add(nameIdOf(road, word));
            }
        }
    }
    return ids;
}

// The UTF-8 text of a name id from the 2D map data, at most
// GUIDE_NAME_BUFFER_MAX_TEXT bytes cut at a character; 0 when none.
int32_t mapName(const tagGVAEOBJECTID &id, char *utf8)
{
    // Without a handle (no map data) the reader refuses the look-up itself.
    if (g_nGuide_MapHandID == nullptr) g_nGuide_MapHandID = dbl_m2dl_CreateAssociationID();
    GCHAR text[kMapNameUnits + 1] = {0};
    if (dbl_m2dl_GetName(g_nGuide_MapHandID, &id, kMapNameUnits, text) != 0 || text[0] == 0) return 0;
    return Gwcstoutf8(utf8, GUIDE_NAME_BUFFER_MAX_TEXT, text);
}

struct NamedId {
    tagGVAEOBJECTID id;
    std::vector<char> text;
};

std::vector<NamedId> readNames(const std::vector<tagGVAEOBJECTID> &ids)
{
    std::vector<NamedId> out;
    char utf8[GUIDE_NAME_BUFFER_MAX_TEXT + 1];
    for (const tagGVAEOBJECTID &id : ids) {
        const int32_t n = mapName(id, utf8);
        if (n > 0) out.push_back({id, std::vector<char>(utf8, utf8 + n)});
    }
    return out;
}

// Writes header (when withHeader) and entries into a new block; its size.
int32_t writeEntries(const std::vector<NamedId> &names, bool withHeader, uint32_t header, uint8_t **out)
{
    int64_t size = withHeader ? kPackageHeader : 0;
    for (const NamedId &n : names) size += kHeadBytes + static_cast<int64_t>(n.text.size());
    if (size == 0 || size > INT32_MAX) return 0;
    auto *block = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(size)));
    if (block == nullptr) return 0;
    uint8_t *p = block;
    if (withHeader) {
        putU32(p, header);
        p += kPackageHeader;
    }
    for (const NamedId &n : names) {
        putId(p, n.id);
        putU32(p + kIdBytes, static_cast<uint32_t>(n.text.size()));
        if (!n.text.empty()) std::memcpy(p + kHeadBytes, n.text.data(), n.text.size());
        p += kHeadBytes + n.text.size();
    }
    *out = block;
    return static_cast<int32_t>(size);
}

// Appends the entries of bytes[0, size) to the arena in order. Every entry
// head and text must lie inside the bytes, and a text is at most
// GUIDE_NAME_BUFFER_MAX_TEXT bytes: the first entry that breaks this ends the
// reading with GUIDE_FAIL (the names appended before it stay). An empty
// text appends nothing; texts are cut at GUIDE_NAME_UNITS units.
int32_t appendEntries(tagGUIDENAMEARENA *arena, const uint8_t *bytes, int32_t size)
{
    int32_t off = 0;
    char utf8[GUIDE_NAME_BUFFER_MAX_TEXT + 1];
    GCHAR text[GUIDE_NAME_UNITS + 1];
    while (off < size) {
        const int32_t left = size - off;
        if (left < kHeadBytes) return GUIDE_FAIL;
        const tagGVAEOBJECTID id = getId(bytes + off);
        const uint32_t n = getU32(bytes + off + kIdBytes);
        if (n > GUIDE_NAME_BUFFER_MAX_TEXT || n > static_cast<uint32_t>(left - kHeadBytes)) return GUIDE_FAIL;
        std::memcpy(utf8, bytes + off + kHeadBytes, n);
        utf8[n] = 0;
        off += kHeadBytes + static_cast<int32_t>(n);
        if (n == 0) continue;
        text[0] = 0;
        Gutf8towcs(text, GUIDE_NAME_UNITS, utf8);
        if (text[0] == 0) continue;
        if (GuidePro_NameArenaAppend(arena, &id, text) < 0) return GUIDE_FAIL;
    }
    return GUIDE_OK;
}

// ---- Services to the route builder ----------------------------------------------------------
// The route module calls guidance while it builds a route (two-way start)
// and while it writes or reads the compact byte form (the route's names).
// The writer asks for the names twice (to size, then to write) and says
// when it has written them: the buffer is kept for one route until then.

uint8_t *s_cache = nullptr;
const tagGUIDEROUTE *s_cacheRoute = nullptr;
int32_t s_cacheSize = 0;

void dropCache()
{
    guide_FreeNameBuffer(&s_cache);
    s_cacheRoute = nullptr;
    s_cacheSize = 0;
}

void serviceBidirectional(void *, tagGUIDEROUTE *route) { guide_HandleBidirectionalRoad(route); }

int32_t serviceGetNames(void *, const tagGUIDEROUTE *route, const uint8_t **bytes)
{
    *bytes = nullptr;
    if (route == nullptr) return 0;
    if (s_cacheRoute != route || s_cache == nullptr) {
        dropCache();
        // Reading the names does not change the route.
        s_cacheSize = guide_GetNameBuffer(const_cast<tagGUIDEROUTE *>(route), &s_cache);
        if (s_cacheSize <= 0 || s_cache == nullptr) {
            dropCache();
            return 0;
        }
        s_cacheRoute = route;
    }
    *bytes = s_cache;
    return s_cacheSize;
}

void serviceNamesWritten(void *, const tagGUIDEROUTE *route)
{
    if (route == s_cacheRoute) dropCache();
}

void serviceTakeNames(void *, tagGUIDEROUTE *route, const uint8_t *bytes, int32_t length)
{
    guide_GetName(route, bytes, length);
}

}  // namespace

void guide_SetRouteServices(int32_t install)
{
    dropCache();
    if (install == 0) {
        RoutePro_SetServices(nullptr);
        return;
    }
    tagROUGUIDESERVICES s{};
    s.pfnHandleBidirectionalRoad = serviceBidirectional;
    s.pfnGetNameBuffer = serviceGetNames;
    s.pfnNameBufferWritten = serviceNamesWritten;
    s.pfnTakeNameBuffer = serviceTakeNames;
    RoutePro_SetServices(&s);
}

int32_t guide_GetNameBuffer(tagGUIDEROUTE *route, uint8_t **buffer)
{
    if (buffer == nullptr) return 0;
    *buffer = nullptr;
    const tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr) return 0;
    return writeEntries(readNames(routeNameIds(r)), false, 0, buffer);
}

int32_t guide_GetName(tagGUIDEROUTE *route, const uint8_t *buffer, int32_t size)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || buffer == nullptr || size < 0) return GUIDE_FAIL;
    if (GuidePro_Ex(r) == nullptr) return GUIDE_FAIL;
    tagGUIDENAMEARENA *arena = r->pstEx->pstNames;
    if (arena == nullptr) arena = GuidePro_NameArenaCreate(r, GUIDE_NAME_TEXT_BLOCK_RESTORE);
    if (arena == nullptr) return GUIDE_FAIL;
    return appendEntries(arena, buffer, size);
}

int32_t guide_FreeNameBuffer(uint8_t **buffer)
{
    if (buffer == nullptr) return GUIDE_OK;
    Gfree(*buffer);
    *buffer = nullptr;
    return GUIDE_OK;
}

int32_t guide_GetNameIdPackage(void *route, int32_t header, void *package)
{
    if (package == nullptr) return 0;
    auto **out = static_cast<uint8_t **>(package);
    *out = nullptr;
    const tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr) return 0;
    const std::vector<tagGVAEOBJECTID> ids = routeNameIds(r);
    const int64_t size = kPackageHeader + static_cast<int64_t>(ids.size()) * kIdBytes;
    if (size > INT32_MAX) return 0;
    auto *block = static_cast<uint8_t *>(Gmalloc(static_cast<size_t>(size)));
    if (block == nullptr) return 0;
    putU32(block, static_cast<uint32_t>(header));
    for (size_t i = 0; i < ids.size(); ++i) putId(block + kPackageHeader + i * kIdBytes, ids[i]);
    *out = block;
    return static_cast<int32_t>(size);
}

int32_t guide_FreeNameIdPackage(void *package) { return guide_FreeNameBuffer(static_cast<uint8_t **>(package)); }

int32_t guide_GetNamePackage(int32_t size, void *idPackage, void *package)
{
    if (package == nullptr) return 0;
    auto **out = static_cast<uint8_t **>(package);
    *out = nullptr;
    if (idPackage == nullptr || size < kPackageHeader) return 0;
    const auto *bytes = static_cast<const uint8_t *>(idPackage);
    std::vector<tagGVAEOBJECTID> ids;
    // Whole ids only: a trailing part of an id is not read.
    for (int32_t off = kPackageHeader; size - off >= kIdBytes; off += kIdBytes) ids.push_back(getId(bytes + off));
    return writeEntries(readNames(ids), true, getU32(bytes), out);
}

int32_t guide_FreeNamePackage(void *package) { return guide_FreeNameBuffer(static_cast<uint8_t **>(package)); }

int32_t guide_SetNameToRoute(void *route, void *package, int32_t size)
{
    tagGUIDEROUTE *r = routeOr(route);
    if (r == nullptr || package == nullptr || size < kPackageHeader) return GUIDE_FAIL;
    if (GuidePro_Ex(r) == nullptr) return GUIDE_FAIL;
    tagGUIDENAMEARENA *arena = r->pstEx->pstNames;
    if (arena != nullptr) GuidePro_SetMemoryZero(arena);
    else arena = GuidePro_NameArenaCreate(r, GUIDE_NAME_TEXT_BLOCK_RESTORE);
    if (arena == nullptr) return GUIDE_FAIL;
    arena->nFixed = 1;
    return appendEntries(arena, static_cast<const uint8_t *>(package) + kPackageHeader, size - kPackageHeader);
}
