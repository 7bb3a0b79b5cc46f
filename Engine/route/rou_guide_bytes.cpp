/*
 * The two byte forms of a guide route (see rou_guide.h and the layout in
 * Engine/guide/guide_route.h).
 *
 * Writing goes through one writer that either stores the bytes or only
 * counts them (a null buffer asks for the size). Reading goes through a
 * cursor that refuses any read past the given length; counts taken from the
 * bytes are checked against the bytes left before anything is allocated for
 * them, in 64-bit arithmetic. Pointer fields travel as 4-byte slots: 1 for a
 * part that follows, 0 for none (their values mean nothing in another
 * process). The route memory words of the route block travel as zero for
 * the same reason; the reader sets up its own route memory.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/route/rou_guide.h"

namespace {

// ---- Writing ------------------------------------------------------------------

class Writer {
public:
    // A null out turns the writer into a counter: at_ advances through the same calls while
    // nothing is stored, so the size pass and the writing pass share one code path. The writer
    // does not know how long the buffer is; the caller must supply at least the size that the
    // counting pass gave.
    explicit Writer(uint8_t *out) : out_(out) {}
    void bytes(const void *p, uint64_t n)
    {
        if (out_ != nullptr && n > 0) std::memcpy(out_ + at_, p, n);
        at_ += n;
    }
    void zeros(uint64_t n)
    {
        if (out_ != nullptr && n > 0) std::memset(out_ + at_, 0, n);
        at_ += n;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v)
    {
        // Split by shifts instead of copied from memory, so the byte order is little-endian on any
        // host: 0x1234 goes out as 34 12.
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        bytes(b, 4);
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void slot(const void *p) { u32(p != nullptr ? 1u : 0u); }
    void id(const tagGVAEOBJECTID &k)
    {
        u8(k.u8LayerID);
        u8(k.u8Rev);
        u16(k.u16AdareaID);
        u32(k.unMeshID);
        u32(k.unObjectID);
    }
    void rect(const tagGRECT &r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    uint64_t size() const { return at_; }

private:
    uint8_t *out_;
    uint64_t at_ = 0;
};

// ---- Reading ------------------------------------------------------------------

class Reader {
public:
    // A null pointer or a length of zero or less gives an empty input, so the first read of one
    // byte or more fails and no caller has to test its arguments beforehand.
    Reader(const uint8_t *p, int32_t n) : p_(p), n_(n > 0 && p != nullptr ? static_cast<uint64_t>(n) : 0) {}
    bool ok() const { return ok_; }
    // Gives 0 once a read has failed, so a later comparison of needed bytes with left() fails too.
    uint64_t left() const { return ok_ ? n_ - at_ : 0; }
    // true when n more bytes are there (and marks the read failed if not).
    bool has(uint64_t n)
    {
        // at_ never passes n_, so the subtraction cannot wrap, whereas at_ + n could for a huge n.
        // A failure sticks: later reads fail even if they would fit, which lets callers read a run
        // of fields and test ok() once at the end.
        if (!ok_ || n > n_ - at_) ok_ = false;
        return ok_;
    }
    // A read that does not fit copies nothing and leaves out as it was. The number readers below
    // start from zero for this reason and give 0 after a failure.
    bool bytes(void *out, uint64_t n)
    {
        if (!has(n)) return false;
        if (n > 0) std::memcpy(out, p_ + at_, n);
        at_ += n;
        return true;
    }
    // Returns a pointer into the caller's bytes, not a copy, so it is valid only as long as they
    // are. Null means that the bytes ran out.
    const uint8_t *skip(uint64_t n)
    {
        if (!has(n)) return nullptr;
        const uint8_t *at = p_ + at_;
        at_ += n;
        return at;
    }
    uint8_t u8()
    {
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2] = {};
        bytes(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t u32()
    {
        uint8_t b[4] = {};
        bytes(b, 4);
        // Each byte is widened to unsigned before shifting. A plain uint8_t would be promoted to
        // int, and a top byte of 0x80 or more shifted by 24 would reach the sign bit.
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    void id(tagGVAEOBJECTID *k)
    {
        k->u8LayerID = u8();
        k->u8Rev = u8();
        k->u16AdareaID = u16();
        k->unMeshID = u32();
        k->unObjectID = u32();
    }
    void rect(tagGRECT *r)
    {
        r->left = i32();
        r->top = i32();
        r->right = i32();
        r->bottom = i32();
    }

private:
    const uint8_t *p_;
    uint64_t n_;
    uint64_t at_ = 0;
    bool ok_ = true;
};

// ---- The route block ------------------------------------------------------------

static_assert(sizeof(tagGUIDEWORK) == GUIDE_BF_GUIDE_WORK_BYTES, "work area: 25 words");

// The field order and widths here are the format. readRouteBlock takes the same fields in the same
// order with no tags between them, so a field added, dropped or moved on one side must change on
// the other as well.
void writeRouteBlock(Writer &w, const tagGUIDEROUTE &r)
{
    w.i32(r.nRoadCount);
    w.i32(r.nMaxPoints);
    w.rect(r.stRect);
    for (int32_t v : r.stGuideWork.anStat) w.i32(v);  // guidance's working area: 25 words
    for (int32_t v : r.stGuideWork.anSpare) w.i32(v);
    w.i32(r.nPointCount);
    w.u32(0);  // journey records: rebuilt by the reader
    for (const tagGUIDEROUTEPOINT &p : r.astPoint) {
        w.id(p.stKey);
        w.u32(p.unSense);
        w.u32(p.unPosition);
        w.i32(p.nX);
        w.i32(p.nY);
        w.i32(p.nNext);
        w.i32(p.nRule);
    }
    for (const tagGUIDEPROJECTION &p : r.astProj) {
        w.i32(p.nX);
        w.i32(p.nY);
        w.i32(p.nSpare);
        w.i32(p.nProjX);
        w.i32(p.nProjY);
        w.i32(p.nProjZ);
    }
    w.i32(r.nDestSide);
    for (int32_t v : r.anRoadIndex) w.i32(v);
    w.i32(r.nFlags);
    w.i32(r.nReplan);
    w.i32(r.nTraffic);
    w.bytes(r.aucOption, GUIDE_BF_OPTION_BYTES);
    w.zeros(GUIDE_BF_MEMORY_BYTES);
    w.bytes(r.aucZero, sizeof(r.aucZero));
}

// Reports no failure itself: a short input leaves zeros in the remaining number fields and marks
// the reader failed. The caller must test ok() before it uses any count taken from here.
void readRouteBlock(Reader &rd, tagGUIDEROUTE *r)
{
    r->nRoadCount = rd.i32();
    r->nMaxPoints = rd.i32();
    rd.rect(&r->stRect);
    for (int32_t &v : r->stGuideWork.anStat) v = rd.i32();
    for (int32_t &v : r->stGuideWork.anSpare) v = rd.i32();
    r->nPointCount = rd.i32();
    // The journey slot is read only to move past it. Whether journey records follow is decided by
    // nPointCount alone.
    rd.u32();
    for (tagGUIDEROUTEPOINT &p : r->astPoint) {
        rd.id(&p.stKey);
        p.unSense = rd.u32();
        p.unPosition = rd.u32();
        p.nX = rd.i32();
        p.nY = rd.i32();
        p.nNext = rd.i32();
        p.nRule = rd.i32();
    }
    for (tagGUIDEPROJECTION &p : r->astProj) {
        p.nX = rd.i32();
        p.nY = rd.i32();
        p.nSpare = rd.i32();
        p.nProjX = rd.i32();
        p.nProjY = rd.i32();
        p.nProjZ = rd.i32();
    }
    r->nDestSide = rd.i32();
    for (int32_t &v : r->anRoadIndex) v = rd.i32();
    r->nFlags = rd.i32();
    r->nReplan = rd.i32();
    r->nTraffic = rd.i32();
    rd.bytes(r->aucOption, GUIDE_BF_OPTION_BYTES);
    // Skipped, not stored, so the route memory words keep the zeros the caller filled the route
    // with until the reader sets up its own memory.
    rd.skip(GUIDE_BF_MEMORY_BYTES);
    rd.bytes(r->aucZero, sizeof(r->aucZero));
}

// ---- Journey points ---------------------------------------------------------------

// A 16-bit text of at most 'units' units (terminated or not) as UTF-8 in a
// zero-filled field of 'bytes' bytes, cut at a character boundary.
void writeText(Writer &w, const GCHAR *text, int32_t units, int32_t bytes)
{
    // One unit more than can be copied, so src stays zero-terminated even when the source text
    // fills its field without a terminator.
    GCHAR src[GUIDE_NAME_UNITS + 1] = {};
    // Caps the count at the size of src, whichever field is being written; a text with a longer
    // field is cut here first.
    const int32_t n = std::min(units, GUIDE_NAME_UNITS);
    for (int32_t i = 0; i < n && text[i] != 0; ++i) src[i] = text[i];
    char field[GUIDE_BF_JP_NAME_BYTES + 1] = {};
    // The converter is given one byte less than the field width. The whole field is then written
    // whatever the length of the text, so the journey records keep a fixed size.
    Gwcstoutf8(field, bytes - 1, src);
    w.bytes(field, static_cast<uint64_t>(bytes));
}

void readText(Reader &rd, GCHAR *text, int32_t maxUnits, int32_t bytes)
{
    // Sized for the name field plus one zero byte, so a field filled to its last byte still ends
    // in a terminator. No width passed in may exceed the name field's. When the read fails the
    // buffer stays zero and the text comes out empty.
    char field[GUIDE_BF_JP_NAME_BYTES + 1] = {};
    rd.bytes(field, static_cast<uint64_t>(bytes));
    Gutf8towcs(text, maxUnits, field);
}

// Each record takes the same number of bytes, which readHead relies on when it multiplies the
// record size by the point count to check the input length.
void writeJourney(Writer &w, const tagGUIDEJOURNEY &j)
{
    const tagVMPOI &p = j.stPoi;
    w.id(p.stObjectID);
    w.i32(p.lAdminCode);
    w.i32(p.lCategory);
    w.i32(p.x);
    w.i32(p.y);
    w.i32(p.lReserved1);
    w.i32(p.lNaviX);
    w.i32(p.lNaviY);
    w.i32(p.lReserved2);
    writeText(w, p.szName, GUIDE_NAME_UNITS, GUIDE_BF_JP_NAME_BYTES);
    writeText(w, p.szAddr, GUIDE_ADDR_UNITS, GUIDE_BF_JP_ADDR_BYTES);
    writeText(w, p.szTel, GUIDE_TEL_UNITS, GUIDE_BF_JP_TEL_BYTES);
    writeText(w, j.szTown, GUIDE_TOWN_UNITS, GUIDE_BF_JP_TOWN_BYTES);
}

void readJourney(Reader &rd, tagGUIDEJOURNEY *j)
{
    tagVMPOI &p = j->stPoi;
    rd.id(&p.stObjectID);
    p.lAdminCode = rd.i32();
    p.lCategory = rd.i32();
    p.x = rd.i32();
    p.y = rd.i32();
    p.lReserved1 = rd.i32();
    p.lNaviX = rd.i32();
    p.lNaviY = rd.i32();
    p.lReserved2 = rd.i32();
    readText(rd, p.szName, GUIDE_BF_JP_NAME_UNITS, GUIDE_BF_JP_NAME_BYTES);
    readText(rd, p.szAddr, GUIDE_BF_JP_ADDR_UNITS, GUIDE_BF_JP_ADDR_BYTES);
    readText(rd, p.szTel, GUIDE_BF_JP_TEL_UNITS, GUIDE_BF_JP_TEL_BYTES);
    readText(rd, j->szTown, GUIDE_BF_JP_TOWN_UNITS, GUIDE_BF_JP_TOWN_BYTES);
}

// ---- Road parts -------------------------------------------------------------------

// What of a road's data the forms carry.
bool hasAttrs(const tagGUIDEROAD &r) { return r.pusAttrs != nullptr && r.ucAttrCount > 0; }
bool hasPoints(const tagGUIDEROAD &r) { return r.pstPoints != nullptr && r.usPointCount > 0; }
// One byte serves two points and an odd last point adds none: 7 points give 3 bytes, 1 point gives
// none. There is no separate count, so the reader derives the same number from usPointCount.
bool hasSigns(const tagGUIDEROAD &r) { return r.pucSigns != nullptr && r.usPointCount / 2 > 0; }
bool hasLanes(const tagGUIDEBLOCK &g) { return g.pstLanes != nullptr && g.ucLaneCount > 0; }
bool hasText(const tagGUIDEBLOCK &g) { return g.pucText != nullptr && g.ucTextLength > 0; }
bool hasItems(const tagGUIDEBLOCK &g) { return g.pstItems != nullptr && g.ucItemCount > 0; }
bool hasEntries(const tagGUIDEITEM &i) { return i.pstEntries != nullptr && i.ucEntryCount > 0; }

void writeAttrs(Writer &w, const tagGUIDEROAD &r)
{
    for (int32_t i = 0; i < r.ucAttrCount; ++i) w.u16(r.pusAttrs[i]);
}

// The head holds the raw counts followed by four slots in the order second, items, lanes, text,
// but the bodies follow in the order second, lanes, text, items. A count may be above 0 while its
// slot is 0, for example 3 lanes with a null pstLanes; the slot decides, and the reader then
// resets the count.
void writeGuide(Writer &w, const tagGUIDEBLOCK &g)
{
    w.u8(g.ucItemCount);
    w.u8(g.ucLaneCount);
    w.u8(g.ucTextLength);
    w.u8(g.ucSpare);
    w.slot(g.pstSecond);
    w.slot(hasItems(g) ? g.pstItems : nullptr);
    w.slot(hasLanes(g) ? g.pstLanes : nullptr);
    w.slot(hasText(g) ? g.pucText : nullptr);
    if (g.pstSecond != nullptr) {
        w.u32(g.pstSecond->unPicture);
        w.u32(g.pstSecond->unValue);
        w.id(g.pstSecond->stKey);
    }
    if (hasLanes(g)) {
        for (int32_t i = 0; i < g.ucLaneCount; ++i) {
            w.u32(g.pstLanes[i].unValue);
            w.u32(g.pstLanes[i].unPicture);
            w.id(g.pstLanes[i].stKey);
        }
    }
    if (hasText(g)) w.bytes(g.pucText, g.ucTextLength);
    if (hasItems(g)) {
        for (int32_t i = 0; i < g.ucItemCount; ++i) {
            const tagGUIDEITEM &it = g.pstItems[i];
            w.u8(it.ucFlag);
            w.u8(it.ucValue);
            w.u8(it.ucEntryCount);
            w.u8(it.ucSpare);
            w.u32(it.unValue);
            w.slot(hasEntries(it) ? it.pstEntries : nullptr);
        }
        // Entries come only after the heads of all items, in item order. With two items of 2 and 1
        // entries the bytes run head 0, head 1, entries 0a, 0b, 1a, so the reader can allocate and
        // fill the item array before it meets an entry.
        for (int32_t i = 0; i < g.ucItemCount; ++i) {
            const tagGUIDEITEM &it = g.pstItems[i];
            if (!hasEntries(it)) continue;
            for (int32_t k = 0; k < it.ucEntryCount; ++k) {
                w.u32(it.pstEntries[k].unObjectWord);
                w.u32(it.pstEntries[k].unValue);
                w.u32(it.pstEntries[k].unSpare);
            }
        }
    }
}

template <typename T>
T *take(tagGUIDEROUTEMEM *mem, uint64_t count)
{
    // The route memory takes a signed 32-bit size, so the count is limited by division before it
    // is multiplied. A count of 0 also gives null, which callers treat as failure, so they must
    // leave out empty parts before they ask.
    if (count == 0 || count > 0x7FFFFFFFu / sizeof(T)) return nullptr;
    return static_cast<T *>(RoutePro_GuideDataMem_Malloc(mem, static_cast<int32_t>(count * sizeof(T))));
}

bool readAttrs(Reader &rd, tagGUIDEROUTEMEM *mem, tagGUIDEROAD *r)
{
    if (r->ucAttrCount == 0) return true;
    // The length is checked before memory is taken, so a count that the input cannot back costs no
    // allocation.
    if (!rd.has(uint64_t{GUIDE_BF_ATTR_BYTES} * r->ucAttrCount)) return false;
    r->pusAttrs = take<uint16_t>(mem, r->ucAttrCount);
    if (r->pusAttrs == nullptr) return false;
    for (int32_t i = 0; i < r->ucAttrCount; ++i) r->pusAttrs[i] = rd.u16();
    return rd.ok();
}

bool readSigns(Reader &rd, tagGUIDEROUTEMEM *mem, tagGUIDEROAD *r)
{
    // The sign length hangs on usPointCount, so the road's record must have been read before this
    // is called.
    const uint32_t bytes = r->usPointCount / 2u;
    if (bytes == 0) return true;
    if (!rd.has(bytes)) return false;
    r->pucSigns = take<uint8_t>(mem, bytes);
    return r->pucSigns != nullptr && rd.bytes(r->pucSigns, bytes);
}

// Each part is checked against the bytes left, then allocated, then filled. On failure it returns
// at once and leaves the partly filled block on the road; the block belongs to the route memory
// and goes when the caller releases the route.
bool readGuide(Reader &rd, tagGUIDEROUTEMEM *mem, tagGUIDEROAD *r)
{
    if (!rd.has(GUIDE_BF_GUIDE_HEAD_BYTES)) return false;
    auto *g = take<tagGUIDEBLOCK>(mem, 1);
    if (g == nullptr) return false;
    r->pstGuide = g;
    g->ucItemCount = rd.u8();
    g->ucLaneCount = rd.u8();
    g->ucTextLength = rd.u8();
    g->ucSpare = rd.u8();
    const bool second = rd.u32() != 0;
    // The slot has to be read on the left of the &&. With the operands swapped, a count of 0 would
    // skip the read and every later field would shift by 4 bytes.
    const bool items = rd.u32() != 0 && g->ucItemCount > 0;
    const bool lanes = rd.u32() != 0 && g->ucLaneCount > 0;
    const bool text = rd.u32() != 0 && g->ucTextLength > 0;
    // Counts without a body are cleared, so in the rebuilt block a count above 0 always comes with
    // an array. Code that loops by count alone would otherwise run over a null pointer.
    if (!items) g->ucItemCount = 0;
    if (!lanes) g->ucLaneCount = 0;
    if (!text) g->ucTextLength = 0;
    if (second) {
        if (!rd.has(GUIDE_BF_SECOND_BYTES)) return false;
        g->pstSecond = take<tagGUIDESECOND>(mem, 1);
        if (g->pstSecond == nullptr) return false;
        g->pstSecond->unPicture = rd.u32();
        g->pstSecond->unValue = rd.u32();
        rd.id(&g->pstSecond->stKey);
    }
    if (lanes) {
        if (!rd.has(uint64_t{GUIDE_BF_LANE_BYTES} * g->ucLaneCount)) return false;
        g->pstLanes = take<tagGUIDELANE>(mem, g->ucLaneCount);
        if (g->pstLanes == nullptr) return false;
        for (int32_t i = 0; i < g->ucLaneCount; ++i) {
            g->pstLanes[i].unValue = rd.u32();
            g->pstLanes[i].unPicture = rd.u32();
            rd.id(&g->pstLanes[i].stKey);
        }
    }
    if (text) {
        if (!rd.has(g->ucTextLength)) return false;
        g->pucText = take<uint8_t>(mem, g->ucTextLength);
        if (g->pucText == nullptr || !rd.bytes(g->pucText, g->ucTextLength)) return false;
    }
    if (items) {
        if (!rd.has(uint64_t{GUIDE_BF_ITEM_BYTES} * g->ucItemCount)) return false;
        g->pstItems = take<tagGUIDEITEM>(mem, g->ucItemCount);
        if (g->pstItems == nullptr) return false;
        // Remembers which items have entries, since the slots are read with the item heads while
        // the entries follow after the last head.
        std::vector<bool> entries(g->ucItemCount);
        for (int32_t i = 0; i < g->ucItemCount; ++i) {
            tagGUIDEITEM &it = g->pstItems[i];
            it.ucFlag = rd.u8();
            it.ucValue = rd.u8();
            it.ucEntryCount = rd.u8();
            it.ucSpare = rd.u8();
            it.unValue = rd.u32();
            entries[static_cast<size_t>(i)] = rd.u32() != 0 && it.ucEntryCount > 0;
            if (!entries[static_cast<size_t>(i)]) it.ucEntryCount = 0;
        }
        for (int32_t i = 0; i < g->ucItemCount; ++i) {
            tagGUIDEITEM &it = g->pstItems[i];
            if (!entries[static_cast<size_t>(i)]) continue;
            if (!rd.has(uint64_t{GUIDE_BF_ENTRY_BYTES} * it.ucEntryCount)) return false;
            it.pstEntries = take<tagGUIDEENTRY>(mem, it.ucEntryCount);
            if (it.pstEntries == nullptr) return false;
            for (int32_t k = 0; k < it.ucEntryCount; ++k) {
                it.pstEntries[k].unObjectWord = rd.u32();
                it.pstEntries[k].unValue = rd.u32();
                it.pstEntries[k].unSpare = rd.u32();
            }
        }
    }
    return rd.ok();
}

// ---- Shared steps of both readers ---------------------------------------------

struct Rebuilt {
    tagGUIDEROUTE *route = nullptr;
    tagGUIDEROAD *roads = nullptr;
    // Releases the route on every early return of a reader, along with all that was taken from its
    // memory. After release() the pointer is null, which the release function ignores.
    ~Rebuilt() { RoutePro_ReleaseGuideData(route); }
    tagGUIDEROUTE *release()
    {
        tagGUIDEROUTE *r = route;
        route = nullptr;
        return r;
    }
};

// The route block, route memory, journey points and road records; false when
// the bytes cannot hold them (minRoadBytes: the least a road takes).
bool readHead(Reader &rd, uint64_t minRoadBytes, Rebuilt &out)
{
    auto *route = static_cast<tagGUIDEROUTE *>(Gmalloc(sizeof(tagGUIDEROUTE)));
    if (route == nullptr) return false;
    std::memset(route, 0, sizeof(*route));
    readRouteBlock(rd, route);
    // Up to this point the route has no memory of its own, so failures free the bare block with
    // Gfree rather than through Rebuilt. Negative counts must go before the unsigned casts below,
    // where -1 would become a huge number.
    if (!rd.ok() || route->nRoadCount < 0 || route->nPointCount < 0 || route->nPointCount > GUIDE_ROUTE_POINTS) {
        Gfree(route);
        return false;
    }
    // Both counts are weighed against the bytes left before any memory is sized by them. With 100
    // bytes left and a minimum of 40 per road, 3 roads are refused (120 > 100). The sum is in 64
    // bits, so large counts cannot wrap to a small one.
    const uint64_t journeyBytes = uint64_t{GUIDE_BF_JOURNEY_BYTES} * static_cast<uint64_t>(route->nPointCount);
    if (journeyBytes + minRoadBytes * static_cast<uint64_t>(route->nRoadCount) > rd.left()) {
        Gfree(route);
        return false;
    }
    if (RoutePro_GuideDataMem_Init(&route->stMem, RoutePro_GuideDataMem_BlockSize(route->nRoadCount)) != 1) {
        Gfree(route);
        return false;
    }
    // Ownership passes to out here, once the route memory exists. Later failures simply return
    // false and the destructor of Rebuilt frees everything.
    out.route = route;
    if (route->nPointCount > 0) {
        route->pstJourney = take<tagGUIDEJOURNEY>(&route->stMem, static_cast<uint64_t>(route->nPointCount));
        if (route->pstJourney == nullptr) return false;
        for (int32_t i = 0; i < route->nPointCount; ++i) readJourney(rd, &route->pstJourney[i]);
    }
    if (route->nRoadCount > 0) {
        out.roads = take<tagGUIDEROAD>(&route->stMem, static_cast<uint64_t>(route->nRoadCount));
        if (out.roads == nullptr) return false;
        // Both writers and the anchor pass find the roads through this pointer, so a rebuilt route
        // can be written again.
        route->stMem.pstRoads = out.roads;
        for (int32_t i = 0; i < route->nRoadCount; ++i) {
            // The roads lie in one array and the links are rebuilt from position. Of 3 roads, road
            // 0 has no previous and points on to 1, road 1 links to 0 and 2, and road 2 has no
            // next.
            out.roads[i].pstPrev = i > 0 ? &out.roads[i - 1] : nullptr;
            out.roads[i].pstNext = i + 1 < route->nRoadCount ? &out.roads[i + 1] : nullptr;
        }
    }
    return rd.ok();
}

// ---- The compact form's anchors -------------------------------------------------

struct Anchor {
    int32_t x;
    int32_t y;
    // Number of the first point no longer covered, counted over all the route's points and not per
    // road.
    int32_t end;
};

// Takes 64-bit values because the difference of two 32-bit coordinates can exceed 32 bits. A
// distance equal to the span still counts as near. The span must stay within what a signed 16-bit
// offset can hold, since the writer narrows to that.
bool far(int64_t a, int64_t b) { return a - b > GUIDE_EX_ANCHOR_SPAN || b - a > GUIDE_EX_ANCHOR_SPAN; }

std::vector<Anchor> anchorsOf(const tagGUIDEROUTE &r)
{
    std::vector<Anchor> out;
    // Runs on across roads, counting only points of roads that pass hasPoints. The writer's and
    // reader's own counters must skip the same roads, or points would be paired with the wrong
    // anchor.
    int32_t number = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &road = r.stMem.pstRoads[i];
        if (!hasPoints(road)) continue;
        for (int32_t k = 0; k < road.usPointCount; ++k, ++number) {
            const tagGPOINT &p = road.pstPoints[k];
            // Compared with the anchor itself, not with the previous point, so small steps cannot
            // add up beyond the span. If points 0 to 2 are near point 0, point 3 is far from it
            // and point 4 is near point 3, the anchors are point 0 with end 3 and point 3 with end
            // 5.
            if (out.empty() || far(p.x, out.back().x) || far(p.y, out.back().y)) {
                if (!out.empty()) out.back().end = number;
                out.push_back({p.x, p.y, 0});
            }
        }
    }
    // The last anchor is closed here, as no further point opens another one. Without this its end
    // would stay 0 and the reader would find no anchor for its points.
    if (!out.empty()) out.back().end = number;
    return out;
}

uint16_t maskOf(const tagGUIDEROAD &r)
{
    // A clear bit means the value is zero and is left out; the reader's road records start
    // zero-filled, so the zero comes back by itself. The count of attributes and the attributes
    // have separate bits because a count can be set while the array is missing.
    uint16_t m = 0;
    if (r.ucDirection) m |= GUIDE_EX_BYTE16;
    if (r.ucRoadFlags) m |= GUIDE_EX_BYTE18;
    if (r.ucTypeFlags) m |= GUIDE_EX_BYTE19;
    if (r.ucKind) m |= GUIDE_EX_BYTE20;
    if (r.ucClass) m |= GUIDE_EX_BYTE21;
    if (r.ucLineFlags) m |= GUIDE_EX_BYTE22;
    if (r.ucAttrCount) m |= GUIDE_EX_BYTE23;
    if (r.nNameWord) m |= GUIDE_EX_WORD36;
    if (r.sValue) m |= GUIDE_EX_VALUE28;
    if (hasAttrs(r)) m |= GUIDE_EX_ATTRS;
    if (hasPoints(r)) m |= GUIDE_EX_POINTS;
    if (hasSigns(r)) m |= GUIDE_EX_SIGNS;
    if (r.nMarker) m |= GUIDE_EX_WORD40;
    if (r.ucJunctionCount) m |= GUIDE_EX_BYTE24;
    if (r.ucBackValue) m |= GUIDE_EX_BYTE25;
    if (r.pstGuide != nullptr) m |= GUIDE_EX_GUIDE;
    return m;
}

// Bytes that every road header of the compact form holds.
constexpr uint64_t kExMinRoadBytes =
    GUIDE_BF_MASK_BYTES + GUIDE_BF_OBJECT_ID_BYTES + GUIDE_EX_ALWAYS_17_20 + GUIDE_EX_HEAD_FIXED_BYTES;

// Order of the form: route block, journeys, the masks of all roads, the road headers, the anchors,
// each road's parts, the road names. Some values are not carried and come back as zero: the z of
// shape points, unUnwritten, ucWidthClass and the two reserved fields.
int64_t writeEx(const tagGUIDEROUTE &r, uint8_t *buffer)
{
    Writer w(buffer);
    writeRouteBlock(w, r);
    for (int32_t i = 0; i < r.nPointCount && r.pstJourney != nullptr; ++i) writeJourney(w, r.pstJourney[i]);
    const tagGUIDEROAD *roads = r.stMem.pstRoads;
    for (int32_t i = 0; i < r.nRoadCount; ++i) w.u16(maskOf(roads[i]));
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &d = roads[i];
        const uint16_t m = maskOf(d);
        w.id(d.stKey);
        if (m & GUIDE_EX_BYTE16) w.u8(d.ucDirection);
        w.u8(d.ucAttached);
        // These three bytes go out for every road and again below when their bits are set. The
        // reader expects both copies, so neither can be dropped on one side alone.
        w.u8(d.ucRoadFlags);
        w.u8(d.ucTypeFlags);
        w.u8(d.ucKind);
        if (m & GUIDE_EX_BYTE18) w.u8(d.ucRoadFlags);
        if (m & GUIDE_EX_BYTE19) w.u8(d.ucTypeFlags);
        if (m & GUIDE_EX_BYTE20) w.u8(d.ucKind);
        if (m & GUIDE_EX_BYTE21) w.u8(d.ucClass);
        if (m & GUIDE_EX_BYTE22) w.u8(d.ucLineFlags);
        if (m & GUIDE_EX_BYTE23) w.u8(d.ucAttrCount);
        if (m & GUIDE_EX_WORD36) w.i32(d.nNameWord);
        if (m & GUIDE_EX_VALUE28) w.i16(d.sValue);
        w.u16(d.usLength);
        // Written even when the road has no points bit, so the count survives without a shape. The
        // points bit, not this count, tells whether coordinates follow.
        w.u16(d.usPointCount);
        w.rect(d.stBox);
        if (m & GUIDE_EX_WORD40) w.i32(d.nMarker);
        if (m & GUIDE_EX_BYTE24) w.u8(d.ucJunctionCount);
        if (m & GUIDE_EX_BYTE25) w.u8(d.ucBackValue);
    }
    const std::vector<Anchor> anchors = anchorsOf(r);
    w.i32(static_cast<int32_t>(anchors.size()));
    for (const Anchor &a : anchors) {
        w.i32(a.x);
        w.i32(a.y);
        w.i32(a.end);
    }
    // One forward walk pairs points with anchors: a only grows, because both the points and the
    // anchors' ends are in rising order.
    size_t a = 0;
    int32_t number = 0;
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &d = roads[i];
        if (hasPoints(d)) {
            for (int32_t k = 0; k < d.usPointCount; ++k, ++number) {
                while (a + 1 < anchors.size() && number >= anchors[a].end) ++a;
                // The offset fits 16 bits because anchorsOf opens a new anchor as soon as either
                // coordinate is too far from the one in force.
                w.i16(static_cast<int16_t>(static_cast<int64_t>(d.pstPoints[k].x) - anchors[a].x));
                w.i16(static_cast<int16_t>(static_cast<int64_t>(d.pstPoints[k].y) - anchors[a].y));
            }
        }
        if (hasSigns(d)) w.bytes(d.pucSigns, d.usPointCount / 2u);
        if (hasAttrs(d)) writeAttrs(w, d);
        if (d.pstGuide != nullptr) writeGuide(w, *d.pstGuide);
    }
    // The road-name buffer (asked for in the sizing pass too, so that the
    // size counts it).
    const uint8_t *names = nullptr;
    int32_t nameLength = 0;
    const tagROUGUIDESERVICES *s = RoutePro_GetServices();
    if (s->pfnGetNameBuffer != nullptr) nameLength = s->pfnGetNameBuffer(s->pUser, &r, &names);
    // A negative length or a missing pointer counts as no names. The length word is written
    // regardless, because the reader expects it.
    if (nameLength < 0 || names == nullptr) nameLength = 0;
    w.i32(nameLength);
    if (nameLength > 0) w.bytes(names, static_cast<uint64_t>(nameLength));
    // Called only after a real write. In the size pass the buffer must stay available, since the
    // writing pass asks for it again.
    if (buffer != nullptr && s->pfnNameBufferWritten != nullptr) s->pfnNameBufferWritten(s->pUser, &r);
    return static_cast<int64_t>(w.size());
}

// Unlike the compact header this record has a fixed size and no mask; the slots say which parts
// follow. The link slots are written to keep the layout, but the reader passes over them.
void writePlainRoad(Writer &w, const tagGUIDEROAD &d)
{
    w.id(d.stKey);
    w.u32(d.unUnwritten);
    w.u8(d.ucDirection);
    w.u8(d.ucAttached);
    w.u8(d.ucRoadFlags);
    w.u8(d.ucTypeFlags);
    w.u8(d.ucKind);
    w.u8(d.ucClass);
    w.u8(d.ucLineFlags);
    w.u8(d.ucAttrCount);
    w.u8(d.ucJunctionCount);
    w.u8(d.ucBackValue);
    w.u8(d.ucWidthClass);
    w.u8(d.ucReserved);
    w.i16(d.sValue);
    w.u16(d.usLength);
    w.u16(d.usPointCount);
    w.u16(d.usReserved);
    w.i32(d.nNameWord);
    w.i32(d.nMarker);
    w.slot(hasAttrs(d) ? d.pusAttrs : nullptr);
    w.slot(hasPoints(d) ? d.pstPoints : nullptr);
    w.slot(hasSigns(d) ? d.pucSigns : nullptr);
    w.rect(d.stBox);
    w.slot(d.pstGuide);
    w.slot(d.pstNext);
    w.slot(d.pstPrev);
}

// All road records come first, then the parts of each road in the order points, signs, attributes,
// guidance. Coordinates are stored whole with z, so this form needs no anchors; it carries no road
// names.
int64_t writePlain(const tagGUIDEROUTE &r, uint8_t *buffer)
{
    Writer w(buffer);
    writeRouteBlock(w, r);
    for (int32_t i = 0; i < r.nPointCount && r.pstJourney != nullptr; ++i) writeJourney(w, r.pstJourney[i]);
    const tagGUIDEROAD *roads = r.stMem.pstRoads;
    for (int32_t i = 0; i < r.nRoadCount; ++i) writePlainRoad(w, roads[i]);
    for (int32_t i = 0; i < r.nRoadCount; ++i) {
        const tagGUIDEROAD &d = roads[i];
        if (hasPoints(d)) {
            for (int32_t k = 0; k < d.usPointCount; ++k) {
                w.i32(d.pstPoints[k].x);
                w.i32(d.pstPoints[k].y);
                w.i32(d.pstPoints[k].z);
            }
        }
        if (hasSigns(d)) w.bytes(d.pucSigns, d.usPointCount / 2u);
        if (hasAttrs(d)) writeAttrs(w, d);
        if (d.pstGuide != nullptr) writeGuide(w, *d.pstGuide);
    }
    return static_cast<int64_t>(w.size());
}

// A route that cannot be written (its counts do not fit its records).
bool writable(const tagGUIDEROUTE *r)
{
    // The writers index the roads and journey records by these counts without further tests, so a
    // count above 0 with a null array has to be turned away here.
    return r != nullptr && r->nRoadCount >= 0 && r->nPointCount >= 0 && r->nPointCount <= GUIDE_ROUTE_POINTS &&
           (r->nRoadCount == 0 || r->stMem.pstRoads != nullptr) && (r->nPointCount == 0 || r->pstJourney != nullptr);
}

// The result travels as a signed 32-bit number; a form too large for that is reported as 0, the
// same as a route that cannot be written.
int32_t sized(int64_t n) { return n > 0x7FFFFFFF ? 0 : static_cast<int32_t>(n); }

}  // namespace

// Meant to be called twice: with a null buffer for the size, then with a buffer of at least that
// size. The route and the name buffer behind the services must not change in between, or the
// second pass may need more room than the first one reported.
int32_t RoutePro_GuideRouteToBufferEx(const tagGUIDEROUTE *route, uint8_t *buffer)
{
    if (!writable(route)) return 0;
    return sized(writeEx(*route, buffer));
}

int32_t RoutePro_GuideRouteToBuffer(const tagGUIDEROUTE *route, uint8_t *buffer)
{
    if (!writable(route)) return 0;
    return sized(writePlain(*route, buffer));
}

tagGUIDEROUTE *RoutePro_GetGuideRouteFromBufferEx(const uint8_t *bytes, int32_t length)
{
    Reader rd(bytes, length);
    Rebuilt b;
    if (!readHead(rd, kExMinRoadBytes, b)) return nullptr;
    tagGUIDEROUTE *route = b.route;
    tagGUIDEROUTEMEM *mem = &route->stMem;
    const int32_t n = route->nRoadCount;
    // readHead has already made sure that the bytes can hold a mask and a minimal header for each
    // road, so n is bounded by the input length here.
    std::vector<uint16_t> masks(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) masks[static_cast<size_t>(i)] = rd.u16();
    uint64_t totalPoints = 0;
    for (int32_t i = 0; i < n && rd.ok(); ++i) {
        tagGUIDEROAD &d = b.roads[i];
        const uint16_t m = masks[static_cast<size_t>(i)];
        rd.id(&d.stKey);
        if (m & GUIDE_EX_BYTE16) d.ucDirection = rd.u8();
        d.ucAttached = rd.u8();
        d.ucRoadFlags = rd.u8();
        d.ucTypeFlags = rd.u8();
        d.ucKind = rd.u8();
        // Reads the second copy of the byte over the first. Skipping it when the bit is set would
        // put every following field out of step.
        if (m & GUIDE_EX_BYTE18) d.ucRoadFlags = rd.u8();
        if (m & GUIDE_EX_BYTE19) d.ucTypeFlags = rd.u8();
        if (m & GUIDE_EX_BYTE20) d.ucKind = rd.u8();
        if (m & GUIDE_EX_BYTE21) d.ucClass = rd.u8();
        if (m & GUIDE_EX_BYTE22) d.ucLineFlags = rd.u8();
        if (m & GUIDE_EX_BYTE23) d.ucAttrCount = rd.u8();
        if (m & GUIDE_EX_WORD36) d.nNameWord = rd.i32();
        if (m & GUIDE_EX_VALUE28) d.sValue = rd.i16();
        d.usLength = rd.u16();
        d.usPointCount = rd.u16();
        rd.rect(&d.stBox);
        if (m & GUIDE_EX_WORD40) d.nMarker = rd.i32();
        if (m & GUIDE_EX_BYTE24) d.ucJunctionCount = rd.u8();
        if (m & GUIDE_EX_BYTE25) d.ucBackValue = rd.u8();
        // Only points that really follow are summed, in 64 bits because many roads of up to 65535
        // points each can pass 32 bits.
        if (m & GUIDE_EX_POINTS) totalPoints += d.usPointCount;
    }
    const int32_t anchorCount = rd.i32();
    if (!rd.ok() || anchorCount < 0 || uint64_t{GUIDE_BF_ANCHOR_BYTES} * static_cast<uint64_t>(anchorCount) > rd.left())
        return nullptr;
    // Every point is an offset from an anchor, so points without a single anchor cannot be
    // rebuilt.
    if (totalPoints > 0 && anchorCount == 0) return nullptr;
    // Every point takes 4 bytes: the points must fit what is left.
    if (totalPoints * GUIDE_BF_EX_POINT_BYTES > rd.left() - uint64_t{GUIDE_BF_ANCHOR_BYTES} * anchorCount) return nullptr;
    std::vector<Anchor> anchors(static_cast<size_t>(anchorCount));
    for (Anchor &a : anchors) {
        a.x = rd.i32();
        a.y = rd.i32();
        a.end = rd.i32();
    }
    size_t a = 0;
    // Counts as the writer does, over all roads that carry points, and so matches the anchors' end
    // numbers.
    int64_t number = 0;
    for (int32_t i = 0; i < n && rd.ok(); ++i) {
        tagGUIDEROAD &d = b.roads[i];
        const uint16_t m = masks[static_cast<size_t>(i)];
        if ((m & GUIDE_EX_POINTS) && d.usPointCount > 0) {
            if (!rd.has(uint64_t{GUIDE_BF_EX_POINT_BYTES} * d.usPointCount)) return nullptr;
            d.pstPoints = take<tagGPOINT>(mem, d.usPointCount);
            if (d.pstPoints == nullptr) return nullptr;
            // Anchors whose end has been reached are passed over before each point. With ends 3
            // and 5, points 0 to 2 use the first anchor, 3 and 4 the second, and a point 5 finds
            // none and fails the read.
            for (int32_t k = 0; k < d.usPointCount; ++k, ++number) {
                while (a < anchors.size() && number >= anchors[a].end) ++a;
                if (a >= anchors.size()) return nullptr;  // no anchor in force
                const int16_t dx = rd.i16();
                const int16_t dy = rd.i16();
                // Added as unsigned so that an overflow wraps instead of being undefined. The
                // offset is first widened with its sign: anchor 1000 and offset -5 add 1000 and
                // 4294967291, which wraps to 995.
                d.pstPoints[k].x = static_cast<int32_t>(static_cast<uint32_t>(anchors[a].x) + static_cast<uint32_t>(static_cast<int32_t>(dx)));
                d.pstPoints[k].y = static_cast<int32_t>(static_cast<uint32_t>(anchors[a].y) + static_cast<uint32_t>(static_cast<int32_t>(dy)));
            }
        }
        // Signs, attributes and guidance must be read in the order writeEx stores them; nothing in
        // the bytes marks where a part begins.
        if ((m & GUIDE_EX_SIGNS) && !readSigns(rd, mem, &d)) return nullptr;
        if ((m & GUIDE_EX_ATTRS) && !readAttrs(rd, mem, &d)) return nullptr;
        if ((m & GUIDE_EX_GUIDE) && !readGuide(rd, mem, &d)) return nullptr;
    }
    const int32_t nameLength = rd.i32();
    if (!rd.ok() || nameLength < 0) return nullptr;
    const uint8_t *names = rd.skip(static_cast<uint64_t>(nameLength));
    if (!rd.ok()) return nullptr;
    const tagROUGUIDESERVICES *s = RoutePro_GetServices();
    // Handed over only after all the bytes have been accepted, so guidance never gets names for a
    // route that is then thrown away. The pointer leads into the caller's input bytes.
    if (nameLength > 0 && s->pfnTakeNameBuffer != nullptr) s->pfnTakeNameBuffer(s->pUser, route, names, nameLength);
    return b.release();
}

tagGUIDEROUTE *RoutePro_GetGuideRouteFromBuffer(const uint8_t *bytes, int32_t length)
{
    Reader rd(bytes, length);
    Rebuilt b;
    if (!readHead(rd, GUIDE_BF_ROAD_BYTES, b)) return nullptr;
    tagGUIDEROUTEMEM *mem = &b.route->stMem;
    const int32_t n = b.route->nRoadCount;
    // The slots stand in the road records, but the parts follow only after the last record, so
    // what each road has must be kept until the second loop.
    struct Present {
        bool attrs, points, signs, guide;
    };
    std::vector<Present> present(static_cast<size_t>(n));
    for (int32_t i = 0; i < n && rd.ok(); ++i) {
        tagGUIDEROAD &d = b.roads[i];
        rd.id(&d.stKey);
        d.unUnwritten = rd.u32();
        d.ucDirection = rd.u8();
        d.ucAttached = rd.u8();
        d.ucRoadFlags = rd.u8();
        d.ucTypeFlags = rd.u8();
        d.ucKind = rd.u8();
        d.ucClass = rd.u8();
        d.ucLineFlags = rd.u8();
        d.ucAttrCount = rd.u8();
        d.ucJunctionCount = rd.u8();
        d.ucBackValue = rd.u8();
        d.ucWidthClass = rd.u8();
        d.ucReserved = rd.u8();
        d.sValue = rd.i16();
        d.usLength = rd.u16();
        d.usPointCount = rd.u16();
        d.usReserved = rd.u16();
        d.nNameWord = rd.i32();
        d.nMarker = rd.i32();
        Present &p = present[static_cast<size_t>(i)];
        p.attrs = rd.u32() != 0;
        p.points = rd.u32() != 0;
        p.signs = rd.u32() != 0;
        rd.rect(&d.stBox);
        p.guide = rd.u32() != 0;
        rd.u32();  // next and previous: linked anew
        rd.u32();
    }
    for (int32_t i = 0; i < n && rd.ok(); ++i) {
        tagGUIDEROAD &d = b.roads[i];
        const Present &p = present[static_cast<size_t>(i)];
        // The slot decides together with the count. A road with a count but no slot keeps its
        // usPointCount and a null pstPoints, which is why hasPoints tests both.
        if (p.points && d.usPointCount > 0) {
            if (!rd.has(uint64_t{GUIDE_BF_POINT_BYTES} * d.usPointCount)) return nullptr;
            d.pstPoints = take<tagGPOINT>(mem, d.usPointCount);
            if (d.pstPoints == nullptr) return nullptr;
            for (int32_t k = 0; k < d.usPointCount; ++k) {
                d.pstPoints[k].x = rd.i32();
                d.pstPoints[k].y = rd.i32();
                d.pstPoints[k].z = rd.i32();
            }
        }
        if (p.signs && !readSigns(rd, mem, &d)) return nullptr;
        if (p.attrs && !readAttrs(rd, mem, &d)) return nullptr;
        if (p.guide && !readGuide(rd, mem, &d)) return nullptr;
    }
    // The number reads above do not report a failure themselves, so this last test catches an
    // input that ran out within the records. Returning here lets Rebuilt free the route.
    if (!rd.ok()) return nullptr;
    return b.release();
}

// The facade's pair goes to the compact form although the names lack the Ex. Both wrappers must
// stay on the same form: the two layouts differ after the journey records, and neither holds a
// mark that tells a reader which one it has.
tagGUIDEROUTE *rou_GetGuideRouteFromBuffer(const uint8_t *bytes, int32_t length)
{
    return RoutePro_GetGuideRouteFromBufferEx(bytes, length);
}

int32_t rou_GuideRouteToBuffer(const tagGUIDEROUTE *route, uint8_t *buffer)
{
    return RoutePro_GuideRouteToBufferEx(route, buffer);
}
