/*
 * Route network files: decoding (layout in roulfile.h).
 *
 * Pure functions over bytes in memory, used by the route data library when it
 * loads meshes and by the file tools. All reads go through rd8/rd16/rd32 over
 * positions checked beforehand with fits(); sums of counts and sizes are
 * taken in 64 bits so that no stored value can wrap a check.
 */
#include "Engine/route/roulfile.h"

#include <zlib.h>

#include <cstring>

namespace {

inline uint32_t rd8(const uint8_t *p, uint64_t at) { return p[at]; }
// The low byte comes first, so the bytes 34 12 give 0x1234. Reading byte by byte makes the result
// independent of the host's byte order and lets a value lie at an odd position.
inline uint32_t rd16(const uint8_t *p, uint64_t at) { return p[at] | (static_cast<uint32_t>(p[at + 1]) << 8); }
inline uint32_t rd32(const uint8_t *p, uint64_t at)
{
    return rd16(p, at) | (rd16(p, at + 2) << 16);
}
// True when [at, at + n) lies inside size bytes.
inline bool fits(uint64_t at, uint64_t n, uint64_t size) { return at <= size && n <= size - at; }

// A link or node index of the mesh's width.
inline uint32_t rdIndex(const uint8_t *p, uint64_t at, bool wide) { return wide ? rd32(p, at) : rd16(p, at); }

// The common way out of the record readers: the caller's record is cleared, so a reader that has
// already filled some fields before a late range check fails leaves nothing half valid behind.
template <typename T> int32_t absent(T *out)
{
    if (out) std::memset(out, 0, sizeof *out);
    return ROULF_ABSENT;
}

// Bytes of one element of each array: narrow, wide.
constexpr uint8_t kElementSize[ROULF_ARRAYS][2] = {
    {2, 2},                                             // ROULF_A_FULL_INDEX
    {2, 4},                                             // ROULF_A_FULL_LISTS
    {8, 16},                                            // ROULF_A_NODES
    {ROULF_BORDER_SIZE, ROULF_BORDER_SIZE},             // ROULF_A_BORDERS
    {ROULF_PATCH_KEY_SIZE, ROULF_PATCH_KEY_SIZE},       // ROULF_A_PATCH_KEYS
    {ROULF_PATCH_TARGET_SIZE, ROULF_PATCH_TARGET_SIZE}, // ROULF_A_PATCH_TARGETS
    {4, 8},                                             // ROULF_A_LINK_ENDS
    {2, 4},                                             // ROULF_A_RELATED
    {1, 1},                                             // ROULF_A_RELATED_DIRS
    {ROULF_ARC_SIZE, ROULF_ARC_SIZE},                   // ROULF_A_ARCS
    {4, 4},                                             // ROULF_A_UPLINKS
    {2, 2},                                             // ROULF_A_UPLINK_POS
    {2, 2},                                             // ROULF_A_PROHIBITED
    {ROULF_TIMED_SIZE, ROULF_TIMED_SIZE},               // ROULF_A_TIMED
    {12, 16},                                           // ROULF_A_COMPLEX
    {4, 4},                                             // ROULF_A_TURNS
    {4, 4},                                             // ROULF_A_COMPLEX_TURNS
    {8, 12},                                            // ROULF_A_CROSS_PAIRS
    {2, 4},                                             // ROULF_A_CROSS_LINKS
    {1, 1},                                             // ROULF_A_CROSS_BYTES
    {4, 4},                                             // ROULF_A_DOWN_FIRST
    {2, 2},                                             // ROULF_A_DOWN_COUNT
    {ROULF_DOWN_ENTRY_SIZE, ROULF_DOWN_ENTRY_SIZE},     // ROULF_A_DOWN_ENTRIES
};

// Element position of entry i of an array, or false when i is out of range.
// Laid-out meshes have a wide flag of 0 or 1 (roulf_ParseBlock).
inline bool element(const tagROULMESHVIEW *m, tagROULARRAYID a, uint32_t i, uint64_t *at)
{
    // Only the index is tested here, because roulf_ParseBlock has already checked that each whole
    // array lies in the block. A view that was cleared or never finished has no pBlock and is
    // refused, so every reader built on this can be called on it.
    if (!m || !m->pBlock || i >= m->aunCount[a]) return false;
    *at = m->aunPos[a] + static_cast<uint64_t>(i) * kElementSize[a][m->stHead.u8Wide != 0];
    return true;
}

// Does not test for NULL: callers come here only after element() has accepted the mesh.
bool wideOf(const tagROULMESHVIEW *m) { return m->stHead.u8Wide != 0; }

// Inflates exactly 'decoded' bytes; false on any error or another length.
bool inflateExact(const uint8_t *src, uint32_t stored, uint8_t *out, uint32_t decoded)
{
    // uncompress takes the room in length and gives back the bytes written. A stream that ends
    // early still returns Z_OK, so the length has to be compared as well; one that needs more room
    // fails by itself.
    uLongf length = decoded;
    return uncompress(out, &length, src, stored) == Z_OK && length == decoded;
}

}  // namespace

// Any non-zero wide picks the wide column. The unsigned comparison also turns away negative array
// numbers, and an unknown array has size 0.
uint32_t roulf_ElementSize(tagROULARRAYID array, int32_t wide)
{
    if (static_cast<uint32_t>(array) >= ROULF_ARRAYS) return 0;
    return kElementSize[array][wide != 0];
}

/* ---- Type 43 ---- */

int32_t roulf_ReadFileHead(const uint8_t *file, uint32_t size, tagROULFILEHEAD *head)
{
    if (!head) return ROULF_ABSENT;
    if (!file || size < ROULF_FILE_HEAD_SIZE) return absent(head);
    std::memset(head, 0, sizeof *head);
    head->unMaxStored = rd32(file, ROULF_MAX_STORED_AT);
    head->unMaxDecoded = rd32(file, ROULF_MAX_DECODED_AT);
    head->unMaxDownLinks = rd32(file, ROULF_MAX_DOWNLINKS_AT);
    bool any = false;
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        const uint32_t at = ROULF_LEVEL_TABLE_AT + ROULF_LEVEL_ENTRY_SIZE * level;
        const uint32_t count = rd32(file, at + ROULF_LEVEL_COUNT_AT);
        const uint32_t pos = rd32(file, at + ROULF_LEVEL_TABLE_POS_AT);
        // A level without a table, or with one that runs out of the file, keeps count and position
        // 0 and the other levels stay usable. A table position with count 0 passes, so the head
        // can be good although no mesh can be read from that level.
        if (pos == 0 || !fits(pos, static_cast<uint64_t>(count) * ROULF_MESH_ENTRY_SIZE, size)) continue;
        head->aunMeshCount[level] = count;
        head->aunTablePos[level] = pos;
        any = true;
    }
    return any ? ROULF_OK : ROULF_ABSENT;
}

// Follows one table entry to everything needed for decoding: the entry word gives the block
// position, an optional split head comes first there, then the two sizes, then the stored bytes.
// For a split mesh the link map and the block directory are located too. On failure out is all
// zero, which roulf_DecodeBlock refuses by its unDecoded of 0.
int32_t roulf_ReadMeshEntry(const uint8_t *file, uint32_t size, const tagROULFILEHEAD *head, uint32_t level,
                            uint32_t entry, tagROULMESHENTRY *out)
{
    if (!out) return ROULF_ABSENT;
    std::memset(out, 0, sizeof *out);
    if (!file || !head || level >= ROULF_LEVELS || head->aunTablePos[level] == 0 || entry == 0 ||
        entry > head->aunMeshCount[level]) {
        return ROULF_ABSENT;
    }
    // Entry numbers start at 1 and 0 means none, so entry 3 lies two entry sizes after the table's
    // start.
    const uint64_t at = head->aunTablePos[level] + static_cast<uint64_t>(entry - 1) * ROULF_MESH_ENTRY_SIZE;
    if (!fits(at, ROULF_MESH_ENTRY_SIZE, size)) return ROULF_ABSENT;
    const uint32_t word = rd32(file, at);
    const uint32_t pos = word & ROULF_ENTRY_POS_MASK;
    // Stored positions are raised by ROULF_DATA_OFFSET. Refusing values up to and including it
    // keeps the subtraction below from wrapping, and also refuses an entry whose position is 0.
    if (pos <= ROULF_DATA_OFFSET) return ROULF_ABSENT;
    out->unLevel = level;
    out->unWord = word;
    // Taken over unchecked; roulf_UpRoadSizes refuses 0 and positions outside the file when the
    // up-road data is asked for.
    out->unUpRoadPos = rd32(file, at + 4);
    out->bSplit = (word & ROULF_ENTRY_SPLIT) != 0 ? 1 : 0;
    out->bWideDir = (word & ROULF_ENTRY_WIDE_DIR) != 0 ? 1 : 0;
    out->unBlockPos = pos - ROULF_DATA_OFFSET;
    uint64_t p = out->unBlockPos;
    // The split head stands in front of the sizes, so p has to move past it before they are read.
    // Without the split flag the sizes are at the block position itself.
    if (out->bSplit) {
        if (!fits(p, ROULF_BLOCK_HEAD_SIZE, size)) return absent(out);
        tagROULBLOCKHEAD &h = out->stHead;
        h.unToMap = rd32(file, p + ROULF_BH_TO_MAP);
        h.unTotalLinks = rd32(file, p + ROULF_BH_TOTAL_LINKS);
        h.unBlocks = rd32(file, p + ROULF_BH_BLOCKS);
        h.unBaseA = rd32(file, p + ROULF_BH_BASE_A);
        h.unBaseB = rd32(file, p + ROULF_BH_BASE_B);
        h.unNearFirst = rd32(file, p + ROULF_BH_NEAR_FIRST);
        h.unNearCount = rd32(file, p + ROULF_BH_NEAR_COUNT);
        p += ROULF_BLOCK_HEAD_SIZE;
    }
    if (!fits(p, ROULF_SIZES_SIZE, size)) return absent(out);
    out->unStored = rd32(file, p);
    out->unDecoded = rd32(file, p + 4);
    p += ROULF_SIZES_SIZE;
    if (out->unStored == 0 || out->unDecoded == 0 || !fits(p, out->unStored, size)) return absent(out);
    // Level 2 stores the decoded bytes plainly.
    if (level == 2 && out->unStored != out->unDecoded) return absent(out);
    // The cast loses nothing: fits() has just shown that p is not above the 32-bit file size.
    out->unDataPos = static_cast<uint32_t>(p);
    if (out->bSplit) {
        const tagROULBLOCKHEAD &h = out->stHead;
        // unToMap counts from the end of the split head, not from the stored bytes. With the block
        // at 1000 and unToMap 500 the map is at 1500 plus ROULF_BLOCK_HEAD_SIZE.
        const uint64_t map = static_cast<uint64_t>(out->unBlockPos) + ROULF_BLOCK_HEAD_SIZE + h.unToMap;
        const uint64_t mapBytes = static_cast<uint64_t>(h.unTotalLinks) * 2;
        const uint64_t dirBytes = static_cast<uint64_t>(h.unBlocks) *
                                  (out->bWideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE);
        // The map follows the stored bytes; map and directory must lie in the file.
        if (map < p + out->unStored || !fits(map, mapBytes + dirBytes, size) || h.unTotalLinks == 0 ||
            (!out->bWideDir && h.unBlocks > 0xFFFFu)) {
            return absent(out);
        }
        out->unMapPos = static_cast<uint32_t>(map);
        // The directory follows the map without a gap. A map at 2000 for 30 links takes 60 bytes,
        // so the directory is at 2060.
        out->unDirPos = static_cast<uint32_t>(map + mapBytes);
    }
    return ROULF_OK;
}

// Writes exactly unDecoded bytes; out may be larger. The position and size are tested again
// because the entry and the file come in as separate arguments. When inflating fails, out may
// already be partly written and must not be used.
int32_t roulf_DecodeBlock(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint8_t *out,
                          uint32_t outSize)
{
    if (!file || !entry || !out || entry->unDecoded == 0 || outSize < entry->unDecoded ||
        !fits(entry->unDataPos, entry->unStored, size) || entry->unDataPos == 0) {
        return ROULF_ABSENT;
    }
    const uint8_t *src = file + entry->unDataPos;
    // The level alone decides between copying and inflating here: at other levels the bytes go
    // through zlib even when both sizes are equal, unlike in roulf_DecodeUpRoad.
    if (entry->unLevel == 2) {
        if (entry->unStored != entry->unDecoded) return ROULF_ABSENT;
        std::memcpy(out, src, entry->unDecoded);
        return ROULF_OK;
    }
    return inflateExact(src, entry->unStored, out, entry->unDecoded) ? ROULF_OK : ROULF_ABSENT;
}

int32_t roulf_LinkBlock(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint32_t link)
{
    if (!file || !entry || !entry->bSplit || link >= entry->stHead.unTotalLinks) return ROULF_ABSENT;
    const uint64_t at = entry->unMapPos + static_cast<uint64_t>(link) * 2;
    if (!fits(at, 2, size)) return ROULF_ABSENT;
    const uint32_t block = rd16(file, at);
    // Block numbers start at 1, so unBlocks itself is valid. A stored 0 is also returned as a
    // result, but it has no directory entry and roulf_ReadBlockDir refuses it; callers have to
    // tell 0 from a block number.
    if (block > entry->stHead.unBlocks) return ROULF_ABSENT;
    return static_cast<int32_t>(block);
}

// Second step for a link of a split mesh: roulf_LinkBlock gives the block number, this gives the
// block's link range and the place of its records, and roulf_BlockArc picks the link's record from
// them.
int32_t roulf_ReadBlockDir(const uint8_t *file, uint32_t size, const tagROULMESHENTRY *entry, uint32_t block,
                           tagROULBLOCKDIR *out)
{
    if (!out) return ROULF_ABSENT;
    std::memset(out, 0, sizeof *out);
    if (!file || !entry || !entry->bSplit || block == 0 || block > entry->stHead.unBlocks) return ROULF_ABSENT;
    const uint32_t entrySize = entry->bWideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE;
    const uint64_t at = entry->unDirPos + static_cast<uint64_t>(block - 1) * entrySize;
    if (!fits(at, entrySize, size)) return ROULF_ABSENT;
    const uint32_t distance = rd32(file, at);
    const uint32_t first = entry->bWideDir ? rd32(file, at + 4) : rd16(file, at + 4);
    const uint32_t count = entry->bWideDir ? rd32(file, at + 8) : rd16(file, at + 6);
    // The distance counts from the end of this directory entry, so it differs from entry to entry
    // even for the same target. An entry at 3000 with distance 400 has its records at 3400 plus
    // entrySize.
    const uint64_t records = at + entrySize + distance;
    if (static_cast<uint64_t>(first) + count > entry->stHead.unTotalLinks ||
        !fits(records, static_cast<uint64_t>(count) * ROULF_ARC_SIZE, size)) {
        return ROULF_ABSENT;
    }
    out->unFirstLink = first;
    out->unLinkCount = count;
    out->unRecordsPos = static_cast<uint32_t>(records);
    return ROULF_OK;
}

int32_t roulf_BlockArc(const uint8_t *file, uint32_t size, const tagROULBLOCKDIR *dir, uint32_t link,
                       tagROULARC *out)
{
    if (!out) return ROULF_ABSENT;
    // The lower bound is tested first, as the subtraction would wrap for a smaller link. For a
    // block with first link 100 and 20 links, link 105 is the sixth record, while 99 and 120 are
    // refused.
    if (!file || !dir || link < dir->unFirstLink || link - dir->unFirstLink >= dir->unLinkCount) return absent(out);
    const uint64_t at = dir->unRecordsPos + static_cast<uint64_t>(link - dir->unFirstLink) * ROULF_ARC_SIZE;
    if (!fits(at, ROULF_ARC_SIZE, size)) return absent(out);
    roulf_DecodeArc(file + at, out);
    return ROULF_OK;
}

/* ---- Decoded block ---- */

int32_t roulf_BlockMeshCount(const uint8_t *block, uint32_t size)
{
    // The block starts with a 16-bit mesh count followed by that many heads. A count of 0 is a
    // valid answer, distinct from ROULF_ABSENT, which means that the count or the heads do not
    // fit.
    if (!block || size < 2) return ROULF_ABSENT;
    const uint32_t n = rd16(block, 0);
    if (!fits(2, static_cast<uint64_t>(n) * ROULF_MESH_HEAD_SIZE, size)) return ROULF_ABSENT;
    return static_cast<int32_t>(n);
}

// Copies the fields without judging them. The caller must know that the whole head lies in the
// block, and must check the counts before using them, as roulf_ParseBlock does.
static void readMeshHead(const uint8_t *p, tagROULMESHHEAD *h)
{
    h->unMesh = rd32(p, ROULF_MH_MESH);
    h->unWord4 = rd32(p, 4);
    h->u8Wide = static_cast<uint8_t>(rd8(p, ROULF_MH_WIDE));
    h->u8SubKey = static_cast<uint8_t>(rd8(p, ROULF_MH_SUBKEY));
    h->usPatches = static_cast<uint16_t>(rd16(p, ROULF_MH_PATCHES));
    h->unProhibited = rd32(p, ROULF_MH_PROHIBITED);
    h->unTimed = rd32(p, ROULF_MH_TIMED);
    h->unRelated = rd32(p, ROULF_MH_RELATED);
    h->unBorders = rd32(p, ROULF_MH_BORDERS);
    h->unNodes = rd32(p, ROULF_MH_NODES);
    h->unComplex = rd32(p, ROULF_MH_COMPLEX);
    h->unLinks = rd32(p, ROULF_MH_LINKS);
    h->unUpLinks = rd32(p, ROULF_MH_UPLINKS);
    h->unDownHeads = rd32(p, ROULF_MH_DOWN_HEADS);
    h->unDownEntries = rd32(p, ROULF_MH_DOWN_ENTRIES);
    h->unFullLists = rd32(p, ROULF_MH_FULL_LISTS);
    h->unFullIndex = rd32(p, ROULF_MH_FULL_INDEX);
    h->unTurns = rd32(p, ROULF_MH_TURNS);
    h->unCrossLinks = rd32(p, ROULF_MH_CROSS_LINKS);
}

// Lays out the meshes one after another. No array position is stored: each follows from the counts
// of everything before it, so the first bad mesh ends the work. The result is the number of good
// views at the start of views, possibly 0; ROULF_ABSENT is left for an unreadable block or missing
// views.
int32_t roulf_ParseBlock(const uint8_t *block, uint32_t size, uint32_t splitTotal, tagROULMESHVIEW *views,
                         uint32_t max)
{
    const int32_t n = roulf_BlockMeshCount(block, size);
    if (n < 0 || !views) return ROULF_ABSENT;
    // The arrays of the first mesh start after all n heads, even when max lets fewer meshes be
    // laid out.
    uint64_t at = 2 + static_cast<uint64_t>(n) * ROULF_MESH_HEAD_SIZE;
    int32_t laid = 0;
    for (int32_t i = 0; i < n && static_cast<uint32_t>(i) < max; ++i) {
        tagROULMESHVIEW &v = views[i];
        std::memset(&v, 0, sizeof v);
        readMeshHead(block + 2 + static_cast<uint64_t>(i) * ROULF_MESH_HEAD_SIZE, &v.stHead);
        const tagROULMESHHEAD &h = v.stHead;
        // The width selects the element sizes, so with an unknown one neither this mesh nor any
        // after it can be placed. The view keeps its head but gets no pBlock, and the readers
        // refuse it.
        if (h.u8Wide > 1) break;
        // A split mesh's base part cannot hold more links than the mesh.
        if (splitTotal != 0 && h.unLinks > splitTotal) break;
        // In a split mesh the link ends cover all links, but the arc records here cover only the
        // base part's unLinks. Link numbers are therefore checked against unLinkTotal, while
        // roulf_Arc can still answer absent for a valid link of a split mesh.
        v.unLinkTotal = splitTotal != 0 ? splitTotal : h.unLinks;
        // One count per array, in the order of kElementSize; a change to one order needs the same
        // change in the other. Parallel arrays repeat a count: patch keys and targets, related
        // links and their directions, cross links and their bytes. The cross pairs take their
        // count from unTurns.
        const uint32_t counts[ROULF_ARRAYS] = {
            h.unFullIndex, h.unFullLists, h.unNodes,     h.unBorders,      h.usPatches,      h.usPatches,
            v.unLinkTotal, h.unRelated,   h.unRelated,   h.unLinks,        h.unUpLinks,      h.unUpLinks,
            h.unProhibited, h.unTimed,    h.unComplex,   h.unTurns,        h.unComplex,      h.unTurns,
            h.unCrossLinks, h.unCrossLinks, h.unDownHeads, h.unDownHeads,  h.unDownEntries};
        const uint64_t start = at;
        bool ok = true;
        // Arrays lie back to back without padding. In a narrow mesh starting at 100 with 3 full
        // index entries and 10 full list entries, the index is at 100, the lists at 106 and the
        // nodes at 126.
        for (int32_t a = 0; a < ROULF_ARRAYS && ok; ++a) {
            const uint64_t bytes =
                static_cast<uint64_t>(counts[a]) * roulf_ElementSize(static_cast<tagROULARRAYID>(a), h.u8Wide);
            ok = fits(at, bytes, size);
            v.aunPos[a] = static_cast<uint32_t>(at);
            v.aunCount[a] = counts[a];
            at += bytes;
        }
        if (!ok) {
            // The positions set so far may be cut off by the cast to 32 bits, so the whole view is
            // cleared.
            std::memset(&v, 0, sizeof v);
            break;
        }
        // The view points into the block and copies nothing, so the block must stay in memory and
        // unchanged as long as the view is used. Setting pBlock only now is what marks the view as
        // usable.
        v.pBlock = block;
        v.unBlockSize = size;
        v.unStretchPos = static_cast<uint32_t>(start);
        v.unStretchSize = static_cast<uint32_t>(at - start);
        ++laid;
    }
    return laid;
}

// Makes no checks: r must have a whole arc record behind it. Bytes 1 and 2 each hold two 4-bit
// values, with the named field at opposite ends: 0x35 in byte 1 gives class 5 and high part 3,
// while 0x35 in byte 2 gives road type 3 and marks 5.
void roulf_DecodeArc(const uint8_t *r, tagROULARC *out)
{
    out->u8Kind = r[0];
    out->u8Class = r[1] & 0x0F;
    out->u8Byte1High = r[1] >> 4;
    out->u8RoadType = r[2] >> 4;
    out->u8Marks = r[2] & 0x0F;
    out->u8Byte3 = r[3];
    out->u8StartBearing = r[4];
    out->u8EndBearing = r[5];
    out->usRoadNumber = static_cast<uint16_t>(rd16(r, 6));
    out->unLength = rd32(r, 8);
    std::memcpy(out->au8Extra, r + 12, sizeof out->au8Extra);
}

int32_t roulf_Arc(const tagROULMESHVIEW *mesh, uint32_t link, tagROULARC *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_ARCS, link, &at)) return absent(out);
    roulf_DecodeArc(mesh->pBlock + at, out);
    return ROULF_OK;
}

int32_t roulf_LinkEnds(const tagROULMESHVIEW *mesh, uint32_t link, uint32_t *start, uint32_t *end)
{
    uint64_t at = 0;
    if (!start || !end) return ROULF_ABSENT;
    *start = *end = 0;
    if (!element(mesh, ROULF_A_LINK_ENDS, link, &at)) return ROULF_ABSENT;
    const bool w = wideOf(mesh);
    const uint32_t s = rdIndex(mesh->pBlock, at, w);
    const uint32_t e = rdIndex(mesh->pBlock, at + (w ? 4 : 2), w);
    // Both ends are tested before either is handed out. On failure both stay 0, which is also a
    // real node number, so callers must go by the return value.
    if (s >= mesh->stHead.unNodes || e >= mesh->stHead.unNodes) return ROULF_ABSENT;
    *start = s;
    *end = e;
    return ROULF_OK;
}

// True when [first, first + count) lies inside an array of n entries.
static bool rangeIn(uint32_t first, uint32_t count, uint32_t n)
{
    // The sum is taken in 64 bits, so a first near the 32-bit limit cannot wrap into range. With n
    // 10, first 8 and count 2 pass, first 9 and count 2 do not; an empty range at first 10 passes.
    return static_cast<uint64_t>(first) + count <= n;
}

// A node is four words, flags, A, B and C, of 32 bits in wide meshes and 16 bits in narrow ones.
// Both forms end in the same fields, so callers need not know the width. The node is refused as a
// whole when something it names does not exist.
int32_t roulf_Node(const tagROULMESHVIEW *mesh, uint32_t node, tagROULNODE *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_NODES, node, &at)) return absent(out);
    std::memset(out, 0, sizeof *out);
    const uint8_t *p = mesh->pBlock;
    const tagROULMESHHEAD &h = mesh->stHead;
    if (wideOf(mesh)) {
        out->unFlags = rd32(p, at);
        out->unA = rd32(p, at + 4);
        out->unB = rd32(p, at + 8);
        out->unC = rd32(p, at + 12);
        out->bComplex = (out->unFlags & ROULF_NODE_COMPLEX_W) != 0;
        out->bBorder = (out->unFlags & ROULF_NODE_BORDER_W) != 0;
        out->bPatch = (out->unFlags & ROULF_NODE_PATCH_W) != 0;
        out->bFlag1 = (out->unFlags & ROULF_NODE_FLAG1_W) != 0;
        out->bFlag2 = (out->unFlags & ROULF_NODE_FLAG2_W) != 0;
        out->unRelatedCount = (out->unFlags >> ROULF_NODE_RELATED_SHIFT) & ROULF_NODE_RELATED_MASK_W;
        // The wide form has room for the timed count in the flags, which leaves all of B for the
        // first timed entry.
        out->unTimedCount = (out->unFlags >> ROULF_NODE_TIMED_SHIFT_W) & ROULF_NODE_TIMED_MASK;
        out->unFirstTimed = out->unB;
    } else {
        out->unFlags = rd16(p, at);
        out->unA = rd16(p, at + 2);
        out->unB = rd16(p, at + 4);
        out->unC = rd16(p, at + 6);
        out->bComplex = (out->unFlags & ROULF_NODE_COMPLEX_N) != 0;
        out->bBorder = (out->unFlags & ROULF_NODE_BORDER_N) != 0;
        out->bPatch = (out->unFlags & ROULF_NODE_PATCH_N) != 0;
        out->bFlag1 = (out->unFlags & ROULF_NODE_FLAG1_N) != 0;
        out->bFlag2 = (out->unFlags & ROULF_NODE_FLAG2_N) != 0;
        out->unRelatedCount = (out->unFlags >> ROULF_NODE_RELATED_SHIFT) & ROULF_NODE_RELATED_MASK_N;
        // The narrow form packs the timed count into the upper part of B, so B has to be split by
        // shift and mask before either value can be used.
        out->unTimedCount = (out->unB >> ROULF_NODE_TIMED_SHIFT_N) & ROULF_NODE_TIMED_MASK;
        out->unFirstTimed = out->unB & ROULF_NODE_FIRST_TIMED_MASK_N;
    }
    out->unProhibitedCount = out->unFlags & ROULF_NODE_PROHIBITED_MASK;
    // Filled for every node, but a list position only when none of the three kind flags is set;
    // otherwise A is the index of the complex, border or patch record.
    out->unFirstRelated = out->unA;
    out->unFirstProhibited = out->unC;
    // A's meaning follows the first flag set; its target must exist.
    bool ok = true;
    if (out->bComplex) {
        ok = out->unA < h.unComplex;
    } else if (out->bBorder) {
        ok = out->unA < h.unBorders;
    } else if (out->bPatch) {
        ok = out->unA < h.usPatches;
    }
    // For a complex node the list fields in out stay unchecked and must not be followed. Its lists
    // come from the complex record, and roulf_Complex checks those ranges.
    if (!out->bComplex) {
        // Border and patch nodes keep their lists: B and C still name them.
        ok = ok && rangeIn(out->unFirstTimed, out->unTimedCount, h.unTimed) &&
             rangeIn(out->unFirstProhibited, out->unProhibitedCount, h.unProhibited);
        if (!out->bBorder && !out->bPatch) ok = ok && rangeIn(out->unFirstRelated, out->unRelatedCount, h.unRelated);
    }
    return ok ? ROULF_OK : absent(out);
}

int32_t roulf_Complex(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCOMPLEX *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_COMPLEX, index, &at)) return absent(out);
    const uint8_t *p = mesh->pBlock;
    out->u8Related = p[at];
    out->u8Timed = p[at + 1];
    out->u8Prohibited = p[at + 2];
    out->u8Flags = p[at + 3];
    if (wideOf(mesh)) {
        out->unFirstRelated = rd32(p, at + 4);
        out->unFirstTimed = rd32(p, at + 8);
        out->unFirstProhibited = rd32(p, at + 12);
    } else {
        // In the narrow form the three list positions start at byte 6; bytes 4 and 5 are not read.
        out->unFirstRelated = rd16(p, at + 6);
        out->unFirstTimed = rd16(p, at + 8);
        out->unFirstProhibited = rd16(p, at + 10);
    }
    const tagROULMESHHEAD &h = mesh->stHead;
    if (!rangeIn(out->unFirstRelated, out->u8Related, h.unRelated) ||
        !rangeIn(out->unFirstTimed, out->u8Timed, h.unTimed) ||
        !rangeIn(out->unFirstProhibited, out->u8Prohibited, h.unProhibited)) {
        return absent(out);
    }
    return ROULF_OK;
}

int32_t roulf_Border(const tagROULMESHVIEW *mesh, uint32_t index, tagROULBORDER *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_BORDERS, index, &at)) return absent(out);
    const uint8_t *p = mesh->pBlock;
    out->unLink = rd32(p, at);
    out->unNeighbourNode = rd32(p, at + 4);
    out->unNeighbourMesh = rd32(p, at + 8);
    out->u8NeighbourSubKey = p[at + 12];
    // Only the link belongs to this mesh and can be checked here. The neighbour's node number has
    // to be checked against the neighbouring mesh once that is at hand, as linksAtNode does
    // through roulf_Node.
    return out->unLink < mesh->unLinkTotal ? ROULF_OK : absent(out);
}

// Joins the key and target arrays, which run in parallel under one index. The link is passed on as
// stored; linksAtNode compares it with unLinkTotal before using it.
int32_t roulf_Patch(const tagROULMESHVIEW *mesh, uint32_t index, tagROULPATCH *out)
{
    uint64_t key = 0;
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_PATCH_KEYS, index, &key) || !element(mesh, ROULF_A_PATCH_TARGETS, index, &at)) {
        return absent(out);
    }
    const uint8_t *p = mesh->pBlock;
    out->aunKey[0] = rd32(p, key);
    out->aunKey[1] = rd32(p, key + 4);
    out->unLink = rd32(p, at);
    out->unNeighbourMesh = rd32(p, at + 4);
    out->u8NeighbourSubKey = p[at + 8];
    out->u8Direction = p[at + 9];
    return ROULF_OK;
}

// Finds the other side of a shared node: linksAtNode takes the key from one mesh and looks it up
// in the neighbour. The scan assumes no order, and the first of equal keys wins.
int32_t roulf_FindPatchKey(const tagROULMESHVIEW *mesh, uint32_t key0, uint32_t key1)
{
    if (!mesh || !mesh->pBlock) return -1;
    for (uint32_t i = 0; i < mesh->aunCount[ROULF_A_PATCH_KEYS]; ++i) {
        const uint64_t at = mesh->aunPos[ROULF_A_PATCH_KEYS] + static_cast<uint64_t>(i) * ROULF_PATCH_KEY_SIZE;
        if (rd32(mesh->pBlock, at) == key0 && rd32(mesh->pBlock, at + 4) == key1) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t roulf_Related(const tagROULMESHVIEW *mesh, uint32_t entry, tagROULRELATED *out)
{
    uint64_t at = 0;
    uint64_t dir = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_RELATED, entry, &at) || !element(mesh, ROULF_A_RELATED_DIRS, entry, &dir)) {
        return absent(out);
    }
    out->unLink = rdIndex(mesh->pBlock, at, wideOf(mesh));
    // The direction byte is passed on as stored; linksAtNode turns any non-zero value into 1.
    out->u8StartsHere = mesh->pBlock[dir];
    return out->unLink < mesh->unLinkTotal ? ROULF_OK : absent(out);
}

int32_t roulf_UpLink(const tagROULMESHVIEW *mesh, uint32_t link, tagROULUPLINK *out)
{
    uint64_t at = 0;
    uint64_t pos = 0;
    if (!out) return ROULF_ABSENT;
    // These arrays have their own count, unUpLinks, so a link that exists in the mesh can still be
    // absent here.
    if (!element(mesh, ROULF_A_UPLINKS, link, &at) || !element(mesh, ROULF_A_UPLINK_POS, link, &pos)) {
        return absent(out);
    }
    out->unUpperId = rd32(mesh->pBlock, at);
    out->usPosition = static_cast<uint16_t>(rd16(mesh->pBlock, pos));
    return ROULF_OK;
}

int32_t roulf_Prohibited(const tagROULMESHVIEW *mesh, uint32_t index, tagROULPAIR *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_PROHIBITED, index, &at)) return absent(out);
    out->u8In = mesh->pBlock[at];
    out->u8Out = mesh->pBlock[at + 1];
    return ROULF_OK;
}

int32_t roulf_Timed(const tagROULMESHVIEW *mesh, uint32_t index, tagROULTIMED *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_TIMED, index, &at)) return absent(out);
    const uint8_t *p = mesh->pBlock + at;
    std::memset(out, 0, sizeof *out);
    out->u8In = p[0];
    out->u8Out = p[1];
    out->u8Flags = p[2];
    out->u8Periods = p[3];
    // Refusing larger counts lets callers loop up to u8Periods without leaving the two slot
    // arrays.
    if (out->u8Periods > ROULF_TIMED_MAX_PERIODS) return absent(out);
    // First slot and slot count alternate: period 0 is in bytes 4 and 5, period 1 in bytes 6 and
    // 7. All places are copied, so those from u8Periods on hold whatever is stored there and are
    // not to be used.
    for (uint32_t i = 0; i < ROULF_TIMED_MAX_PERIODS; ++i) {
        out->au8FirstSlot[i] = p[4 + 2 * i];
        out->au8SlotCount[i] = p[5 + 2 * i];
    }
    return ROULF_OK;
}

int32_t roulf_Turn(const tagROULMESHVIEW *mesh, uint32_t index, tagROULTURN *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_TURNS, index, &at)) return absent(out);
    out->u8In = mesh->pBlock[at];
    out->u8Out = mesh->pBlock[at + 1];
    out->usValue = static_cast<uint16_t>(rd16(mesh->pBlock, at + 2));
    return ROULF_OK;
}

int32_t roulf_ComplexTurns(const tagROULMESHVIEW *mesh, uint32_t complex, tagROULRANGE *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_COMPLEX_TURNS, complex, &at)) return absent(out);
    // The count stands before the first index here, and both have 16 bits in either width.
    out->unCount = rd16(mesh->pBlock, at);
    out->unFirst = rd16(mesh->pBlock, at + 2);
    return rangeIn(out->unFirst, out->unCount, mesh->stHead.unTurns) ? ROULF_OK : absent(out);
}

int32_t roulf_CrossPair(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCROSSPAIR *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_CROSS_PAIRS, index, &at)) return absent(out);
    const uint8_t *p = mesh->pBlock;
    const bool w = wideOf(mesh);
    out->unIn = rdIndex(p, at, w);
    out->unOut = rdIndex(p, at + (w ? 4 : 2), w);
    // The two link numbers before it take 4 bytes in a narrow mesh and 8 in a wide one; count and
    // first keep 16 bits in both. They name a range for roulf_CrossLink, which may be empty.
    out->usCount = static_cast<uint16_t>(rd16(p, at + (w ? 8 : 4)));
    out->usFirst = static_cast<uint16_t>(rd16(p, at + (w ? 10 : 6)));
    if (out->unIn >= mesh->unLinkTotal || out->unOut >= mesh->unLinkTotal ||
        !rangeIn(out->usFirst, out->usCount, mesh->stHead.unCrossLinks)) {
        return absent(out);
    }
    return ROULF_OK;
}

int32_t roulf_CrossLink(const tagROULMESHVIEW *mesh, uint32_t index, tagROULCROSSLINK *out)
{
    uint64_t at = 0;
    uint64_t byte = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_CROSS_LINKS, index, &at) || !element(mesh, ROULF_A_CROSS_BYTES, index, &byte)) {
        return absent(out);
    }
    out->unLink = rdIndex(mesh->pBlock, at, wideOf(mesh));
    out->u8Byte = mesh->pBlock[byte];
    return out->unLink < mesh->unLinkTotal ? ROULF_OK : absent(out);
}

int32_t roulf_DownHead(const tagROULMESHVIEW *mesh, uint32_t index, tagROULRANGE *out)
{
    uint64_t first = 0;
    uint64_t count = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_DOWN_FIRST, index, &first) || !element(mesh, ROULF_A_DOWN_COUNT, index, &count)) {
        return absent(out);
    }
    out->unFirst = rd32(mesh->pBlock, first);
    out->unCount = rd16(mesh->pBlock, count);
    // The range is checked against the down entries, so each index in it can be given to
    // roulf_DownLink.
    return rangeIn(out->unFirst, out->unCount, mesh->stHead.unDownEntries) ? ROULF_OK : absent(out);
}

int32_t roulf_DownLink(const tagROULMESHVIEW *mesh, uint32_t index, tagROULDOWNLINK *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    if (!element(mesh, ROULF_A_DOWN_ENTRIES, index, &at)) return absent(out);
    out->unMesh = rd32(mesh->pBlock, at);
    out->unId = rd32(mesh->pBlock, at + 4);
    out->unLength = rd32(mesh->pBlock, at + 8);
    return ROULF_OK;
}

// The value is a position in the full lists and is not checked here; roulf_FullList refuses one
// that is too large. Being absent one past the last entry is relied on: linksAtNode then ends the
// last list at unFullLists.
int32_t roulf_FullIndex(const tagROULMESHVIEW *mesh, uint32_t index, uint32_t *out)
{
    uint64_t at = 0;
    if (!out) return ROULF_ABSENT;
    *out = 0;
    if (!element(mesh, ROULF_A_FULL_INDEX, index, &at)) return ROULF_ABSENT;
    *out = rd16(mesh->pBlock, at);
    return ROULF_OK;
}

int32_t roulf_FullList(const tagROULMESHVIEW *mesh, uint32_t index, uint32_t *link)
{
    uint64_t at = 0;
    if (!link) return ROULF_ABSENT;
    *link = 0;
    if (!element(mesh, ROULF_A_FULL_LISTS, index, &at)) return ROULF_ABSENT;
    const uint32_t v = rdIndex(mesh->pBlock, at, wideOf(mesh));
    // Link 0 is a real link, so the 0 left in link on failure means nothing without the return
    // value.
    if (v >= mesh->unLinkTotal) return ROULF_ABSENT;
    *link = v;
    return ROULF_OK;
}

/* ---- Up-road data ---- */

int32_t roulf_UpRoadSizes(const uint8_t *file, uint32_t size, uint32_t pos, uint32_t *stored, uint32_t *decoded)
{
    if (!stored || !decoded) return ROULF_ABSENT;
    *stored = *decoded = 0;
    if (!file || pos == 0 || !fits(pos, 8, size)) return ROULF_ABSENT;
    const uint32_t s = rd32(file, pos);
    const uint32_t d = rd32(file, pos + 4);
    // Only the stored size can be held against the file. The decoded size is just what the file
    // states, and a caller should weigh it, as plausibleDecoded does, before taking memory for it.
    if (s == 0 || d == 0 || !fits(static_cast<uint64_t>(pos) + 8, s, size)) return ROULF_ABSENT;
    *stored = s;
    *decoded = d;
    return ROULF_OK;
}

int32_t roulf_DecodeUpRoad(const uint8_t *file, uint32_t size, uint32_t pos, uint8_t *out, uint32_t outSize)
{
    uint32_t stored = 0;
    uint32_t decoded = 0;
    if (!out || roulf_UpRoadSizes(file, size, pos, &stored, &decoded) != ROULF_OK || outSize < decoded) {
        return ROULF_ABSENT;
    }
    const uint8_t *src = file + pos + 8;
    // Equal sizes mean plain bytes: 120 stored and 120 decoded are copied, 80 stored and 120
    // decoded are inflated.
    if (stored == decoded) {
        std::memcpy(out, src, decoded);
        return ROULF_OK;
    }
    return inflateExact(src, stored, out, decoded) ? ROULF_OK : ROULF_ABSENT;
}

// The data is a sub-mesh count, one link count per sub-mesh, then the entries of all sub-meshes in
// that order. Bytes after the last entry are accepted. out only points into data, which must
// outlive it.
int32_t roulf_ParseUpRoad(const uint8_t *data, uint32_t size, tagROULUPROAD *out)
{
    if (!out) return ROULF_ABSENT;
    std::memset(out, 0, sizeof *out);
    if (!data || size < 4) return ROULF_ABSENT;
    const uint32_t k = rd32(data, 0);
    if (!fits(4, static_cast<uint64_t>(k) * 4, size)) return ROULF_ABSENT;
    uint64_t links = 0;
    for (uint32_t i = 0; i < k; ++i) links += rd32(data, 4 + 4 * static_cast<uint64_t>(i));
    if (!fits(4 + static_cast<uint64_t>(k) * 4, links * ROULF_UPROAD_ENTRY_SIZE, size)) return ROULF_ABSENT;
    out->pData = data;
    out->unSize = size;
    out->unSubMeshes = k;
    return ROULF_OK;
}

int32_t roulf_UpRoad(const tagROULUPROAD *up, uint32_t sub, uint32_t link, uint32_t *level1, uint32_t *level2)
{
    if (!level1 || !level2) return ROULF_ABSENT;
    *level1 = *level2 = 0;
    if (!up || !up->pData || sub >= up->unSubMeshes) return ROULF_ABSENT;
    uint64_t at = 4 + static_cast<uint64_t>(up->unSubMeshes) * 4;
    // Entries are found by adding up the sub-meshes before, so the cost grows with sub. With
    // counts 10 and 5, sub-mesh 1 starts at 4 + 8 + 80 = 92. The 8 has to agree with
    // ROULF_UPROAD_ENTRY_SIZE.
    for (uint32_t i = 0; i < sub; ++i) at += static_cast<uint64_t>(rd32(up->pData, 4 + 4 * i)) * 8;
    // The link is held against its own sub-mesh's count; a larger one would read the entries of
    // the next sub-mesh.
    if (link >= rd32(up->pData, 4 + 4 * static_cast<uint64_t>(sub))) return ROULF_ABSENT;
    at += static_cast<uint64_t>(link) * ROULF_UPROAD_ENTRY_SIZE;
    if (!fits(at, ROULF_UPROAD_ENTRY_SIZE, up->unSize)) return ROULF_ABSENT;
    *level1 = rd32(up->pData, at);
    *level2 = rd32(up->pData, at + 4);
    return ROULF_OK;
}

/* ---- Type 11, type 10 ---- */

int32_t roulf_ParseMeshCorridor(const uint8_t *file, uint32_t size, uint32_t level2Meshes, tagROULMESHCORR *out)
{
    if (!out) return ROULF_ABSENT;
    std::memset(out, 0, sizeof *out);
    if (!file || size < ROULF_HEAD_SIZE) return ROULF_ABSENT;
    uint64_t at = ROULF_HEAD_SIZE;
    uint32_t m = level2Meshes;
    // With the flag set the file carries its own mesh count, which replaces the caller's and moves
    // everything after it by 4 bytes.
    if (rd32(file, ROULF_MCORR_FLAG_AT) != 0) {
        if (!fits(at, 4, size)) return ROULF_ABSENT;
        m = rd32(file, at);
        at += 4;
    }
    if (!fits(at, 2, size)) return ROULF_ABSENT;
    const uint32_t g = rd16(file, at);
    at += 2;
    // One bit for each of the g groups, rounded up to whole bytes: 17 groups take 3 bytes.
    const uint32_t rowBytes = (g + 7) / 8;
    const uint64_t rows = static_cast<uint64_t>(m) * 2;
    if (g == 0 || !fits(at, rows, size) || !fits(at + rows, static_cast<uint64_t>(g) * g * rowBytes, size)) {
        return ROULF_ABSENT;
    }
    out->unMeshes = m;
    out->unSide = g;
    out->unRowsPos = static_cast<uint32_t>(at);
    out->unBitsPos = static_cast<uint32_t>(at + rows);
    out->unRowBytes = rowBytes;
    return ROULF_OK;
}

// Mesh numbers and rows both start at 1, and a stored row of 0 or above unSide counts as absent.
// No file size is taken, so file must be the same bytes that roulf_ParseMeshCorridor checked.
int32_t roulf_MeshCorridorRow(const uint8_t *file, const tagROULMESHCORR *corr, uint32_t k)
{
    if (!file || !corr || corr->unSide == 0 || k == 0 || k > corr->unMeshes) return ROULF_ABSENT;
    const uint32_t row = rd16(file, corr->unRowsPos + 2 * static_cast<uint64_t>(k - 1));
    return row >= 1 && row <= corr->unSide ? static_cast<int32_t>(row) : ROULF_ABSENT;
}

int32_t roulf_MeshInCorridor(const uint8_t *file, const tagROULMESHCORR *corr, uint32_t start, uint32_t end,
                             uint32_t k)
{
    const int32_t rs = roulf_MeshCorridorRow(file, corr, start);
    const int32_t re = roulf_MeshCorridorRow(file, corr, end);
    const int32_t rk = roulf_MeshCorridorRow(file, corr, k);
    if (rs < 0 || re < 0 || rk < 0) return ROULF_ABSENT;
    // There is one bit row for each ordered pair of start and end. With unSide 20 a row has 3
    // bytes; rs 2, re 5 and rk 11 give row 24, byte 72 + 1 = 73 and bit 2. The answer is 1, 0 or
    // the negative ROULF_ABSENT, so it must not be tested as a plain truth value.
    const uint64_t row = static_cast<uint64_t>(rs - 1) * corr->unSide + static_cast<uint64_t>(re - 1);
    const uint64_t at = corr->unBitsPos + row * corr->unRowBytes + static_cast<uint64_t>(rk - 1) / 8;
    return (file[at] >> ((rk - 1) % 8)) & 1;
}

int32_t roulf_ParseCityCorridor(const uint8_t *file, uint32_t size, tagROULCITYCORR *out)
{
    if (!out) return ROULF_ABSENT;
    std::memset(out, 0, sizeof *out);
    if (!file || !fits(ROULF_CCORR_COUNT_AT, 4, size)) return ROULF_ABSENT;
    const uint32_t word = rd32(file, ROULF_CCORR_COUNT_AT);
    // The low 24 bits are the city count and the top 8 the layout: 0x02000150 means 336 cities and
    // layout 2.
    const uint32_t c = word & 0xFFFFFFu;
    const uint32_t layout = word >> 24;
    if (c < ROULF_CCORR_MIN_CITIES || c > ROULF_CCORR_MAX_CITIES) return ROULF_ABSENT;
    if (layout != ROULF_CCORR_LAYOUT_BITS && layout != ROULF_CCORR_LAYOUT_INDEX1 &&
        layout != ROULF_CCORR_LAYOUT_INDEX2) {
        return ROULF_ABSENT;
    }
    const uint32_t bytes = (c + 7) / 8;
    const uint64_t data = ROULF_CCORR_CODES_AT + 4 * static_cast<uint64_t>(c);
    // Each ordered pair of cities has one cell: the bit set itself, or in both index layouts a few
    // file positions of bit sets. Those positions are not checked here but in roulf_CityCorridor,
    // when they are followed.
    const uint64_t cell = layout == ROULF_CCORR_LAYOUT_BITS ? bytes : static_cast<uint32_t>(ROULF_CCORR_INDEX_SIZE);
    if (!fits(data, cell * c * c, size)) return ROULF_ABSENT;
    out->unCities = c;
    out->unLayout = layout;
    out->unBytes = bytes;
    out->unDataPos = static_cast<uint32_t>(data);
    return ROULF_OK;
}

// Indices start at 0, unlike the mesh numbers of the mesh corridor. An index out of range gives 0,
// which cannot be told from a stored code of 0.
uint32_t roulf_CityCode(const uint8_t *file, const tagROULCITYCORR *corr, uint32_t index)
{
    if (!file || !corr || index >= corr->unCities) return 0;
    return rd32(file, ROULF_CCORR_CODES_AT + 4 * static_cast<uint64_t>(index));
}

int32_t roulf_CityIndex(const uint8_t *file, const tagROULCITYCORR *corr, uint32_t code)
{
    if (!file || !corr) return -1;
    for (uint32_t i = 0; i < corr->unCities; ++i) {
        if (roulf_CityCode(file, corr, i) == code) return static_cast<int32_t>(i);
    }
    return -1;
}

// bits must have room for unBytes bytes, and file must be the one corr was parsed from, as the
// cell itself is read without another size check.
int32_t roulf_CityCorridor(const uint8_t *file, uint32_t size, const tagROULCITYCORR *corr, uint32_t start,
                           uint32_t end, uint8_t *bits)
{
    if (!file || !corr || !bits || corr->unCities == 0 || start >= corr->unCities || end >= corr->unCities) {
        return ROULF_ABSENT;
    }
    std::memset(bits, 0, corr->unBytes);
    // Cells run by end within start, so swapping the two gives another cell. With 300 cities,
    // start 2 and end 5 give cell 605.
    const uint64_t cellIndex = end + static_cast<uint64_t>(corr->unCities) * start;
    if (corr->unLayout == ROULF_CCORR_LAYOUT_BITS) {
        std::memcpy(bits, file + corr->unDataPos + corr->unBytes * cellIndex, corr->unBytes);
        return ROULF_OK;
    }
    const uint64_t at = corr->unDataPos + ROULF_CCORR_INDEX_SIZE * cellIndex;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t pos = rd32(file, at + 4 * i);
        // A position of 0 is an unused place, and one that does not fit is passed over. If none of
        // the four can be used, the result is still ROULF_OK with no bit set.
        if (pos == 0 || !fits(pos, corr->unBytes, size)) continue;
        // The sets are joined, so a city is in the corridor when any of them has its bit. This
        // relies on bits having been cleared above.
        for (uint32_t b = 0; b < corr->unBytes; ++b) bits[b] |= file[pos + b];
    }
    return ROULF_OK;
}
