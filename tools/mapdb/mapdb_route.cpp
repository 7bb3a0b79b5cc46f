// Route network writer (see mapdb_route.h). Every field is written by the
// offsets and widths of Engine/route/roulfile.h.
#include "tools/mapdb/mapdb_route.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace navi::mapdb {

namespace {

// Overwrites two existing bytes, low byte first. The caller must have sized the buffer to at least
// at + 2 bytes, since nothing here grows it.
void put16(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
// Goes through put16 with the low half first, so 0x11223344 is stored as 44 33 22 11. It changes
// bytes in place and is used for heads and for edits of finished files.
void put32(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

std::vector<uint8_t> deflateBytes(const std::vector<uint8_t> &in)
{
    // compressBound gives the worst-case size, so the output buffer cannot be too small. length
    // goes into compress2 as the capacity and comes back as the real stream length, which the
    // resize below trims to. A short input can yield a stream longer than itself.
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("route writer: compression failed");
    }
    out.resize(length);
    return out;
}

// Writes a link or node number in the width of its mesh: 4 bytes in a wide mesh, 2 in a narrow
// one. Numbers in a narrow mesh must therefore stay below 65536.
void index(Bytes &b, bool wide, uint32_t v)
{
    if (wide) {
        b.u32(v);
    } else {
        b.u16(v);
    }
}

// Packs four 4-bit values into bytes 1 and 2: the class is the low half of byte 1, the road type
// the high half of byte 2. Class 4 and road type 6 with the other halves zero give 0x04 and 0x60.
// Mesh arrays and split blocks both use this function, so an arc has the same form in either
// place; its length must equal ROULF_ARC_SIZE, by which the split directory is computed.
void arcRecord(Bytes &b, const tagROULARC &a)
{
    b.u8(a.u8Kind);
    b.u8((a.u8Class & 0x0F) | ((a.u8Byte1High & 0x0F) << 4));
    b.u8(((a.u8RoadType & 0x0F) << 4) | (a.u8Marks & 0x0F));
    b.u8(a.u8Byte3);
    b.u8(a.u8StartBearing);
    b.u8(a.u8EndBearing);
    b.u16(a.usRoadNumber);
    b.u32(a.unLength);
    for (uint8_t x : a.au8Extra) b.u8(x);
}

// A wide node takes four 32-bit words and a narrow one four 16-bit words, with different flag bits
// and count masks. Counts are masked to their field, so a caller must keep them within it. unA has
// its own word in both forms; for a border node it holds the border record's number.
void nodeRecord(Bytes &b, bool wide, const tagROULNODE &n)
{
    if (wide) {
        uint32_t flags = (n.bComplex ? ROULF_NODE_COMPLEX_W : 0) | (n.bBorder ? ROULF_NODE_BORDER_W : 0) |
                         (n.bPatch ? ROULF_NODE_PATCH_W : 0) | (n.bFlag1 ? ROULF_NODE_FLAG1_W : 0) |
                         (n.bFlag2 ? ROULF_NODE_FLAG2_W : 0);
        flags |= (n.unRelatedCount & ROULF_NODE_RELATED_MASK_W) << ROULF_NODE_RELATED_SHIFT;
        flags |= (n.unTimedCount & ROULF_NODE_TIMED_MASK) << ROULF_NODE_TIMED_SHIFT_W;
        flags |= n.unProhibitedCount & ROULF_NODE_PROHIBITED_MASK;
        b.u32(flags);
        b.u32(n.unA);
        b.u32(n.unB);
        b.u32(n.unC);
    } else {
        uint32_t flags = (n.bComplex ? ROULF_NODE_COMPLEX_N : 0) | (n.bBorder ? ROULF_NODE_BORDER_N : 0) |
                         (n.bPatch ? ROULF_NODE_PATCH_N : 0) | (n.bFlag1 ? ROULF_NODE_FLAG1_N : 0) |
                         (n.bFlag2 ? ROULF_NODE_FLAG2_N : 0);
        flags |= (n.unRelatedCount & ROULF_NODE_RELATED_MASK_N) << ROULF_NODE_RELATED_SHIFT;
        flags |= n.unProhibitedCount & ROULF_NODE_PROHIBITED_MASK;
        b.u16(flags);
        b.u16(n.unA);
        // The narrow form has no room for the timed count in its flags, so count and first index
        // share this word. It reads unFirstTimed and not unB, which is why routeSimpleNode fills
        // both.
        b.u16(((n.unTimedCount & ROULF_NODE_TIMED_MASK) << ROULF_NODE_TIMED_SHIFT_N) |
              (n.unFirstTimed & ROULF_NODE_FIRST_TIMED_MASK_N));
        b.u16(n.unC);
    }
}

// Fills a head that encodeRouteBlock has already reserved as zeros. It stores counts but no array
// positions, so a reader has to derive the positions from these counts and the fixed array order
// of meshStretch. The turn count is passed in because it covers two arrays.
void meshHead(std::vector<uint8_t> &v, uint32_t at, const RouteMesh &m, uint32_t turns)
{
    put32(v, at + ROULF_MH_MESH, m.mesh);
    put32(v, at + 4, m.word4);
    v[at + ROULF_MH_WIDE] = m.wide ? 1 : 0;
    v[at + ROULF_MH_SUBKEY] = m.subKey;
    put16(v, at + ROULF_MH_PATCHES, static_cast<uint32_t>(m.patches.size()));
    put32(v, at + ROULF_MH_PROHIBITED, static_cast<uint32_t>(m.prohibited.size()));
    put32(v, at + ROULF_MH_TIMED, static_cast<uint32_t>(m.timed.size()));
    put32(v, at + ROULF_MH_RELATED, static_cast<uint32_t>(m.related.size()));
    put32(v, at + ROULF_MH_BORDERS, static_cast<uint32_t>(m.borders.size()));
    put32(v, at + ROULF_MH_NODES, static_cast<uint32_t>(m.nodes.size()));
    put32(v, at + ROULF_MH_COMPLEX, static_cast<uint32_t>(m.complex.size()));
    put32(v, at + ROULF_MH_LINKS, static_cast<uint32_t>(m.arcs.size()));
    put32(v, at + ROULF_MH_UPLINKS, static_cast<uint32_t>(m.upLinks.size()));
    put32(v, at + ROULF_MH_DOWN_HEADS, static_cast<uint32_t>(m.downHeads.size()));
    put32(v, at + ROULF_MH_DOWN_ENTRIES, static_cast<uint32_t>(m.downLinks.size()));
    put32(v, at + ROULF_MH_FULL_LISTS, static_cast<uint32_t>(m.fullLists.size()));
    put32(v, at + ROULF_MH_FULL_INDEX, static_cast<uint32_t>(m.fullIndex.size()));
    put32(v, at + ROULF_MH_TURNS, turns);
    put32(v, at + ROULF_MH_CROSS_LINKS, static_cast<uint32_t>(m.crossLinks.size()));
}

// Appends the mesh's arrays back to back without padding between them. The order and the element
// widths are part of the format: moving one block shifts the arrays behind it, and no position in
// the file would tell a reader. The positions put in pos are offsets in the decoded block and go
// to the layout, not to the file.
void meshStretch(Bytes &b, const RouteMesh &m, uint32_t turns, std::array<uint32_t, ROULF_ARRAYS> &pos)
{
    const bool w = m.wide;
    auto mark = [&](tagROULARRAYID a) { pos[a] = b.size(); };
    mark(ROULF_A_FULL_INDEX);
    for (uint16_t x : m.fullIndex) b.u16(x);
    mark(ROULF_A_FULL_LISTS);
    for (uint32_t x : m.fullLists) index(b, w, x);
    mark(ROULF_A_NODES);
    for (const tagROULNODE &n : m.nodes) nodeRecord(b, w, n);
    mark(ROULF_A_BORDERS);
    for (const tagROULBORDER &x : m.borders) {
        b.u32(x.unLink);
        b.u32(x.unNeighbourNode);
        b.u32(x.unNeighbourMesh);
        b.u8(x.u8NeighbourSubKey);
        // Fills the border record up to 16 bytes: three words, one sub-key byte and three zeros.
        b.zeros(3);
    }
    mark(ROULF_A_PATCH_KEYS);
    for (const tagROULPATCH &x : m.patches) {
        b.u32(x.aunKey[0]);
        b.u32(x.aunKey[1]);
    }
    mark(ROULF_A_PATCH_TARGETS);
    // Patches are stored as two parallel arrays, first the 8-byte keys and then these 12-byte
    // targets. Element i of one belongs to element i of the other, so both loops must run over the
    // same list in the same order. The related links and their direction bytes are split in the
    // same way.
    for (const tagROULPATCH &x : m.patches) {
        b.u32(x.unLink);
        b.u32(x.unNeighbourMesh);
        b.u8(x.u8NeighbourSubKey);
        b.u8(x.u8Direction);
        b.zeros(2);
    }
    mark(ROULF_A_LINK_ENDS);
    for (const auto &e : m.linkEnds) {
        index(b, w, e[0]);
        index(b, w, e[1]);
    }
    mark(ROULF_A_RELATED);
    for (const tagROULRELATED &x : m.related) index(b, w, x.unLink);
    mark(ROULF_A_RELATED_DIRS);
    for (const tagROULRELATED &x : m.related) b.u8(x.u8StartsHere);
    mark(ROULF_A_ARCS);
    for (const tagROULARC &a : m.arcs) arcRecord(b, a);
    mark(ROULF_A_UPLINKS);
    for (const tagROULUPLINK &x : m.upLinks) b.u32(x.unUpperId);
    mark(ROULF_A_UPLINK_POS);
    for (const tagROULUPLINK &x : m.upLinks) b.u16(x.usPosition);
    mark(ROULF_A_PROHIBITED);
    for (const tagROULPAIR &x : m.prohibited) {
        b.u8(x.u8In);
        b.u8(x.u8Out);
    }
    mark(ROULF_A_TIMED);
    for (const tagROULTIMED &x : m.timed) {
        b.u8(x.u8In);
        b.u8(x.u8Out);
        b.u8(x.u8Flags);
        b.u8(x.u8Periods);
        // Writes the full number of period slots whatever u8Periods says, so that timed records
        // have one fixed size and can be addressed by index.
        for (uint32_t i = 0; i < ROULF_TIMED_MAX_PERIODS; ++i) {
            b.u8(x.au8FirstSlot[i]);
            b.u8(x.au8SlotCount[i]);
        }
    }
    mark(ROULF_A_COMPLEX);
    for (const tagROULCOMPLEX &x : m.complex) {
        b.u8(x.u8Related);
        b.u8(x.u8Timed);
        b.u8(x.u8Prohibited);
        b.u8(x.u8Flags);
        if (w) {
            b.u32(x.unFirstRelated);
            b.u32(x.unFirstTimed);
            b.u32(x.unFirstProhibited);
        } else {
            // The narrow record has two zero bytes here, which puts its first list index at byte
            // 6, while the wide record has it at byte 4. The field table in routeHostileVariants
            // relies on both offsets.
            b.u16(0);
            b.u16(x.unFirstRelated);
            b.u16(x.unFirstTimed);
            b.u16(x.unFirstProhibited);
        }
    }
    mark(ROULF_A_TURNS);
    // The head holds one turn count for both the turn array and the crossing pairs, so the shorter
    // list is filled up with zero records. With 3 turns and 5 pairs, 5 records of each are
    // written.
    for (uint32_t i = 0; i < turns; ++i) {
        const tagROULTURN t = i < m.turns.size() ? m.turns[i] : tagROULTURN{};
        b.u8(t.u8In);
        b.u8(t.u8Out);
        b.u16(t.usValue);
    }
    mark(ROULF_A_COMPLEX_TURNS);
    // There is one turn range per complex node and no count of its own in the head. A short
    // complexTurns list is filled with empty ranges, and entries beyond the complex nodes are left
    // out.
    for (size_t i = 0; i < m.complex.size(); ++i) {
        const tagROULRANGE r = i < m.complexTurns.size() ? m.complexTurns[i] : tagROULRANGE{};
        b.u16(r.unCount);
        b.u16(r.unFirst);
    }
    mark(ROULF_A_CROSS_PAIRS);
    for (uint32_t i = 0; i < turns; ++i) {
        const tagROULCROSSPAIR c = i < m.crossPairs.size() ? m.crossPairs[i] : tagROULCROSSPAIR{};
        index(b, w, c.unIn);
        index(b, w, c.unOut);
        b.u16(c.usCount);
        b.u16(c.usFirst);
    }
    mark(ROULF_A_CROSS_LINKS);
    for (const tagROULCROSSLINK &x : m.crossLinks) index(b, w, x.unLink);
    mark(ROULF_A_CROSS_BYTES);
    for (const tagROULCROSSLINK &x : m.crossLinks) b.u8(x.u8Byte);
    // The down-link ranges are also split: first the 32-bit start of each range, then the 16-bit
    // counts. A range with more than 65535 entries would not fit its count.
    mark(ROULF_A_DOWN_FIRST);
    for (const tagROULRANGE &x : m.downHeads) b.u32(x.unFirst);
    mark(ROULF_A_DOWN_COUNT);
    for (const tagROULRANGE &x : m.downHeads) b.u16(x.unCount);
    mark(ROULF_A_DOWN_ENTRIES);
    for (const tagROULDOWNLINK &x : m.downLinks) {
        b.u32(x.unMesh);
        b.u32(x.unId);
        b.u32(x.unLength);
    }
}

}  // namespace

// Sets the raw words unA, unB and unC together with the named first indices, because nodeRecord
// takes the timed index from unB in a wide mesh and from unFirstTimed in a narrow one. The flags
// stay zero, so the node is neither a complex nor a border node.
tagROULNODE routeSimpleNode(uint32_t firstRelated, uint32_t related, uint32_t firstTimed, uint32_t timed,
                            uint32_t firstProhibited, uint32_t prohibited)
{
    tagROULNODE n{};
    n.unA = n.unFirstRelated = firstRelated;
    n.unRelatedCount = related;
    n.unB = n.unFirstTimed = firstTimed;
    n.unTimedCount = timed;
    n.unC = n.unFirstProhibited = firstProhibited;
    n.unProhibitedCount = prohibited;
    return n;
}

// Starts from a zeroed arc, so the kind, marks, road number and extra bytes are zero unless the
// caller sets them afterwards. The passage bits are masked so that nothing else gets into byte 3.
tagROULARC routeArc(uint8_t roadClass, uint8_t roadType, uint8_t passage, uint32_t length, uint8_t startBearing,
                    uint8_t endBearing)
{
    tagROULARC a{};
    a.u8Class = roadClass;
    a.u8RoadType = roadType;
    a.u8Byte3 = passage & ROULF_PASSAGE_MASK;
    a.unLength = length;
    a.u8StartBearing = startBearing;
    a.u8EndBearing = endBearing;
    return a;
}

// Lays out a decoded block as a 16-bit mesh count, the heads of its meshes in a row, and then each
// mesh's arrays. The heads are reserved first and filled through offsets, since the buffer may
// move as it grows. Positions in the layout count from the block's start, before compression;
// layout may be null.
std::vector<uint8_t> encodeRouteBlock(const std::vector<RouteMesh> &meshes, RouteBlockLayout *layout)
{
    Bytes b;
    b.u16(static_cast<uint32_t>(meshes.size()));
    b.zeros(static_cast<uint32_t>(meshes.size()) * ROULF_MESH_HEAD_SIZE);
    RouteBlockLayout local;
    local.arrayPos.resize(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        const RouteMesh &m = meshes[i];
        // The larger of the two list lengths becomes the shared count, and the same value must go
        // to meshHead and meshStretch, or the arrays behind the turns would be read from the wrong
        // place.
        const uint32_t turns = static_cast<uint32_t>(std::max(m.turns.size(), m.crossPairs.size()));
        const uint32_t head = 2 + static_cast<uint32_t>(i) * ROULF_MESH_HEAD_SIZE;
        meshHead(b.data, head, m, turns);
        local.headPos.push_back(head);
        meshStretch(b, m, turns, local.arrayPos[i]);
    }
    if (layout) *layout = local;
    return b.data;
}

// Writes the number of sub-meshes, the link count of each and then the pairs of words in the same
// order. One sub-mesh with two links gives 1, 2 and four words, 24 bytes in all. With no
// sub-meshes the result is a single zero word.
std::vector<uint8_t> encodeUpRoad(const RouteUpRoad &up)
{
    Bytes b;
    b.u32(static_cast<uint32_t>(up.subMeshes.size()));
    for (const auto &s : up.subMeshes) b.u32(static_cast<uint32_t>(s.size()));
    for (const auto &s : up.subMeshes) {
        for (const auto &e : s) {
            b.u32(e[0]);
            b.u32(e[1]);
        }
    }
    return b.data;
}

// Writes the head, then the entry tables of the levels present, then the data of the entries, and
// patches counts, positions and maxima once they are known. The layout collects where each piece
// went, so that routeHostileVariants can change single fields later; it may be null.
std::vector<uint8_t> writeRouteFile(const RouteFile &file, RouteFileLayout *layout)
{
    Bytes b = fileHead(file.version);
    b.zeros(ROULF_FILE_HEAD_SIZE - ROULF_HEAD_SIZE);
    RouteFileLayout local;
    // Mesh entry tables right after the head.
    std::array<uint32_t, ROULF_LEVELS> table{};
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        const uint32_t count = static_cast<uint32_t>(file.levels[level].size());
        // Done before the check for an absent level, so the layout has one element per entry in
        // either case.
        local.levels[level].resize(count);
        if (!file.present[level]) continue;
        table[level] = b.size();
        const uint32_t at = ROULF_LEVEL_TABLE_AT + ROULF_LEVEL_ENTRY_SIZE * level;
        b.patch32(at + ROULF_LEVEL_COUNT_AT, count);
        b.patch32(at + ROULF_LEVEL_TABLE_POS_AT, table[level]);
        // Reserves the table as zeros. The tables must be in place before the first block is
        // written, because their size moves the data behind them; the entry words are patched in
        // later.
        b.zeros(count * ROULF_MESH_ENTRY_SIZE);
    }
    uint32_t maxStored = 0;
    uint32_t maxDecoded = 0;
    uint32_t maxDown = 0;
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        if (!file.present[level]) continue;
        const auto &entries = file.levels[level];
        // Keeps the finished word of each entry, so that a later entry can point at the same block
        // without writing it again.
        std::vector<uint32_t> words(entries.size(), 0);
        for (size_t e = 0; e < entries.size(); ++e) {
            const RouteEntry &entry = entries[e];
            RouteFileLayout::Entry &out = local.levels[level][e];
            out.entryPos = table[level] + static_cast<uint32_t>(e) * ROULF_MESH_ENTRY_SIZE;
            uint32_t word = entry.emptyWord;
            // An entry can share only with an earlier one, whose word is already known. An index
            // that is negative or not below e falls through to the entry's own meshes or, without
            // meshes, to its emptyWord. Sharing copies the block and size positions but not the
            // block's array layout or its split positions.
            if (entry.sameBlockAs >= 0 && static_cast<size_t>(entry.sameBlockAs) < e) {
                word = words[static_cast<size_t>(entry.sameBlockAs)];
                out.blockPos = local.levels[level][static_cast<size_t>(entry.sameBlockAs)].blockPos;
                out.sizesPos = local.levels[level][static_cast<size_t>(entry.sameBlockAs)].sizesPos;
            } else if (!entry.meshes.empty()) {
                std::vector<uint8_t> decoded = encodeRouteBlock(entry.meshes, &out.block);
                // Runs before compression, so the sizes and the stream match the changed bytes and
                // the change is seen only after decoding.
                if (file.tamper) file.tamper(level, static_cast<uint32_t>(e), decoded);
                // Level 2 is stored as it is, so its two sizes are equal. Levels 0 and 1 are
                // deflated.
                const std::vector<uint8_t> stored = level == 2 ? decoded : deflateBytes(decoded);
                maxStored = std::max(maxStored, static_cast<uint32_t>(stored.size()));
                maxDecoded = std::max(maxDecoded, static_cast<uint32_t>(decoded.size()));
                for (const RouteMesh &m : entry.meshes) {
                    for (const tagROULRANGE &h : m.downHeads) maxDown = std::max(maxDown, h.unCount);
                }
                out.blockPos = b.size();
                // The position is stored with ROULF_DATA_OFFSET added and masked, which leaves the
                // remaining bits for the split flags below. The biased position has to fit the
                // mask.
                word = (out.blockPos + ROULF_DATA_OFFSET) & ROULF_ENTRY_POS_MASK;
                const RouteSplit &sp = entry.splitData;
                // Split data is written for level 0 alone; the flag has no effect on other levels.
                const bool split = entry.split && level == 0;
                const uint32_t total = static_cast<uint32_t>(sp.linkToBlock.size());
                if (split) {
                    word |= ROULF_ENTRY_SPLIT | (sp.wideDir ? ROULF_ENTRY_WIDE_DIR : 0);
                    // The distance counts from the two size words that follow this seven-word
                    // head: those sizes plus the stored bytes lead straight to the link map. The
                    // map must therefore come directly after the data.
                    b.u32(ROULF_SIZES_SIZE + static_cast<uint32_t>(stored.size()));  // map right after the data
                    b.u32(total);
                    b.u32(static_cast<uint32_t>(sp.blocks.size()));
                    b.u32(sp.baseA);
                    b.u32(sp.baseB);
                    b.u32(sp.nearFirst);
                    b.u32(sp.nearCount);
                }
                // Equals blockPos in a plain entry. In a split entry it lies behind the block
                // head.
                out.sizesPos = b.size();
                b.u32(static_cast<uint32_t>(stored.size()));
                b.u32(static_cast<uint32_t>(decoded.size()));
                b.append(stored);
                if (split) {
                    out.mapPos = b.size();
                    for (uint16_t x : sp.linkToBlock) b.u16(x);
                    out.dirPos = b.size();
                    const uint32_t entrySize = sp.wideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE;
                    // Works out where the arcs will land before they are written; the first block
                    // starts behind the whole directory, after its gap.
                    uint32_t cursor = out.dirPos + entrySize * static_cast<uint32_t>(sp.blocks.size());
                    for (size_t i = 0; i < sp.blocks.size(); ++i) {
                        const RouteSplit::Block &blk = sp.blocks[i];
                        cursor += blk.gap;
                        const uint32_t entryEnd = out.dirPos + entrySize * static_cast<uint32_t>(i + 1);
                        // The offset counts from the end of this directory entry, not from the
                        // file start. In a narrow directory of two 8-byte entries without gaps,
                        // entry 0 stores 8, because entry 1 lies between it and the arcs. If block
                        // 0 has 3 arcs, entry 1 stores the length of those 3 arcs.
                        b.u32(cursor - entryEnd);
                        if (sp.wideDir) {
                            b.u32(blk.firstLink);
                            b.u32(static_cast<uint32_t>(blk.arcs.size()));
                        } else {
                            b.u16(blk.firstLink);
                            b.u16(static_cast<uint32_t>(blk.arcs.size()));
                        }
                        cursor += ROULF_ARC_SIZE * static_cast<uint32_t>(blk.arcs.size());
                    }
                    // Must write gaps and arcs in the same order and lengths as the cursor counted
                    // them above, or the directory offsets would miss their arcs.
                    for (const RouteSplit::Block &blk : sp.blocks) {
                        b.zeros(blk.gap);
                        for (const tagROULARC &a : blk.arcs) arcRecord(b, a);
                    }
                }
            }
            // Independent of the block branch above, so an entry that shares a block or has none
            // can still carry up-road data of its own.
            if (entry.hasUpRoad) {
                const std::vector<uint8_t> decoded = encodeUpRoad(entry.upRoad);
                std::vector<uint8_t> stored = entry.upRoad.plain ? decoded : deflateBytes(decoded);
                // Equal sizes mean plain bytes: a stream as long as its data is stored plainly.
                if (stored.size() == decoded.size()) stored = decoded;
                out.upRoadPos = b.size();
                b.u32(static_cast<uint32_t>(stored.size()));
                b.u32(static_cast<uint32_t>(decoded.size()));
                b.append(stored);
            }
            // Has to be stored before the next entry is handled, as that one may share this block.
            words[e] = word;
            b.patch32(out.entryPos, word);
            // The second word is the plain file position, without the bias that the first word
            // carries.
            b.patch32(out.entryPos + 4, out.upRoadPos);
        }
    }
    // The three maxima run over the blocks of all levels present. Up-road data does not count
    // towards them, and a shared block is measured once, where it is written.
    b.patch32(ROULF_MAX_STORED_AT, maxStored);
    b.patch32(ROULF_MAX_DECODED_AT, maxDecoded);
    b.patch32(ROULF_MAX_DOWNLINKS_AT, maxDown);
    if (layout) *layout = local;
    return b.data;
}

// Sizes the matrix for g times g cells of one bit per row, rounded up to whole bytes, and clears
// it. Side 9 gives 81 cells of 2 bytes, 162 bytes. Bits set earlier are lost.
void RouteMeshCorridor::resize(uint16_t g)
{
    side = g;
    matrix.assign(static_cast<size_t>(g) * g * ((g + 7u) / 8u), 0);
}

// Marks a row as part of the way from startRow to endRow. The three numbers start at 1, and resize
// must have been called before.
void RouteMeshCorridor::set(uint32_t startRow, uint32_t endRow, uint32_t row)
{
    const uint32_t bytes = (side + 7u) / 8u;
    // With side 9, start 2, end 3 and row 9, the cell number is 1 * 9 + 2 = 11, its bytes begin at
    // 22, and the row is bit 0 of byte 23. at() throws if the result lies outside the matrix.
    const size_t at = (static_cast<size_t>(startRow - 1) * side + (endRow - 1)) * bytes + (row - 1) / 8;
    matrix.at(at) |= static_cast<uint8_t>(1u << ((row - 1) % 8));
}

std::vector<uint8_t> writeMeshCorridor(const RouteMeshCorridor &c)
{
    Bytes b = fileHead("ROUTE MESH CORRIDOR");
    // The row count is optional in this file. The flag patched into the head announces the extra
    // word, which moves the side, the rows and the matrix back by four bytes;
    // routeHostileCorridors allows for the same shift.
    if (c.countInFile) {
        b.patch32(ROULF_MCORR_FLAG_AT, 1);
        b.u32(static_cast<uint32_t>(c.rows.size()));
    }
    b.u16(c.side);
    for (uint16_t r : c.rows) b.u16(r);
    b.append(c.matrix);
    return b.data;
}

// Prepares one bitset per ordered pair of cities, with a bit per city. The cells are cleared,
// while city codes already present are kept as far as the new size allows.
void RouteCityCorridor::resize(uint32_t cities)
{
    codes.resize(cities);
    cells.assign(static_cast<size_t>(cities) * cities, std::vector<uint8_t>((cities + 7) / 8, 0));
}

// Unlike the mesh corridor, the numbers here start at 0. With three cities, start 1 and end 2
// select cell 5. at() throws for a cell or byte outside the tables.
void RouteCityCorridor::set(uint32_t start, uint32_t end, uint32_t city)
{
    cells.at(end + codes.size() * start).at(city / 8) |= static_cast<uint8_t>(1u << (city % 8));
}

// Writes the count word, the city codes and then the cells in one of two layouts: a plain bitset
// per cell, or an index followed by separate bitsets for even and odd cities.
std::vector<uint8_t> writeCityCorridor(const RouteCityCorridor &c)
{
    Bytes b = fileHead("ROUTE CITY CORRIDOR");
    const uint32_t n = static_cast<uint32_t>(c.codes.size());
    const uint32_t bytes = (n + 7) / 8;
    // A nonzero countWord replaces the computed word entirely. Otherwise the layout goes into the
    // top byte and the city count into the low 24 bits.
    b.u32(c.countWord != 0 ? c.countWord : ((c.layout << 24) | (n & 0xFFFFFFu)));
    for (uint32_t code : c.codes) b.u32(code);
    if (c.layout == ROULF_CCORR_LAYOUT_BITS) {
        for (const auto &cell : c.cells) {
            std::vector<uint8_t> v = cell;
            // Brings a cell to the exact byte count, so that cells can be found by number even if
            // one was filled with a different length.
            v.resize(bytes, 0);
            b.append(v);
        }
        return b.data;
    }
    // Index entries, then each cell's even and odd cities as two bitsets.
    const uint32_t bitsets = b.size() + ROULF_CCORR_INDEX_SIZE * static_cast<uint32_t>(c.cells.size());
    for (size_t i = 0; i < c.cells.size(); ++i) {
        // The first and third words of an index entry are file positions of the even and the odd
        // bitset. With three cities a bitset is one byte, so cell 1 points to bytes 2 and 3 after
        // the start of the bitsets.
        b.u32(bitsets + static_cast<uint32_t>(2 * i) * bytes);
        b.u32(0);
        b.u32(bitsets + static_cast<uint32_t>(2 * i + 1) * bytes);
        b.u32(0);
    }
    for (const auto &cell : c.cells) {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            std::vector<uint8_t> v(bytes, 0);
            for (uint32_t city = parity; city < n; city += 2) {
                // A city keeps its bit number in both bitsets, so joining the two gives the cell
                // back. Cities 0, 1 and 2 become 0x05 for the even and 0x02 for the odd part.
                // Bytes that a short cell lacks count as zero.
                if (city / 8 < cell.size() && ((cell[city / 8] >> (city % 8)) & 1)) v[city / 8] |= 1u << (city % 8);
            }
            b.append(v);
        }
    }
    return b.data;
}

// ---- Synthetic grids ----

namespace {

// Stands for no border record in a segment and for no slot found in the search for prohibited
// turns.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Nodes per side of a level, and its mesh grid.
uint32_t gridNodes(const RouteGridParams &p, uint32_t level)
{
    // Upper levels keep every factor-th node, starting at 0. With side 10 and step 4 that is 9 / 4
    // + 1 = 3 nodes, at 0, 4 and 8; the last level-0 node is then not covered. side must be at
    // least 1, or the subtraction wraps.
    const uint32_t factor = level == 0 ? 1 : level == 1 ? p.step1 : p.step2;
    return (p.side - 1) / factor + 1;
}

// A link from (x, y) in direction d is cut at the mesh line it crosses.
bool gridCut(const RouteGridParams &p, uint32_t n, uint32_t x, uint32_t y, uint32_t d)
{
    // Only the coordinate along the link matters. With 9 nodes per side and meshSide 4, the links
    // that start at 3 and 7 are cut. A link that would leave the grid is not.
    const uint32_t along = d == 0 ? x : y;
    return along + 1 < n && (along + 1) % p.meshSide == 0;
}

// One stored link of a grid mesh: a whole grid link or one half of a cut one.
struct GridSegment {
    uint32_t x = 0, y = 0, d = 0;  // the grid link (start node, direction)
    uint8_t half = 0;              // 0 whole, 1 the half at the start, 2 the half at the end
    uint32_t start = 0, end = 0;   // node indices in the mesh
    uint32_t border = kNone;       // border record of the segment's border node
};

// One level of a generated grid.
struct GridLevel {
    uint32_t n = 0;        // nodes per side
    uint32_t factor = 1;   // level-0 node steps per node of this level
    uint32_t perRow = 0;   // meshes per side
    uint8_t subKey = 0;
    std::vector<RouteGridLink> links;                // per node and direction (0 east, 1 north)
    std::vector<std::vector<GridSegment>> segments;  // per mesh, in link index order
    // These are slot numbers from 0 to 3 as in slotPresent. They become positions in the node's
    // related list only when the mesh is built, because edge nodes have fewer links.
    std::vector<std::vector<tagROULPAIR>> forbid;    // per node: prohibited (in, out) slots
    std::vector<RouteMesh> meshes;                   // by mesh number - 1
};

// Related-link slots of a grid node in list order: east link out, north link
// out, west link in, south link in.
bool slotPresent(uint32_t n, uint32_t x, uint32_t y, uint32_t slot)
{
    // Nodes at the grid's edge lack some slots; the corner (0, 0) has just 0 and 1. Even slots are
    // links along x and odd ones along y, which the choice of prohibited turns uses to tell a bend
    // from a straight run.
    switch (slot) {
    case 0: return x + 1 < n;
    case 1: return y + 1 < n;
    case 2: return x > 0;
    default: return y > 0;
    }
}

}  // namespace

// Works out by arithmetic in which mesh a grid link is stored and under which index, without
// building the grid. The result must agree with the order in which makeRouteGrid lists its
// segments: links starting in the mesh first, node by node, then halves from the west, then from
// the south. A link that does not exist yields a default result.
RouteGridLink routeGridLink(const RouteGridParams &p, uint32_t level, uint32_t x, uint32_t y, uint32_t d)
{
    RouteGridLink out;
    if (level >= ROULF_LEVELS || p.meshSide == 0) return out;
    const uint32_t n = gridNodes(p, level);
    if (x >= n || y >= n || d > 1 || (d == 0 ? x + 1 >= n : y + 1 >= n)) return out;
    const uint32_t ms = p.meshSide;
    const uint32_t perRow = (n + ms - 1) / ms;
    auto indexOut = [&](uint32_t lx, uint32_t ly, uint32_t ld) {
        const uint32_t x0 = lx / ms * ms;
        const uint32_t y0 = ly / ms * ms;
        const uint32_t x1 = std::min(n, x0 + ms);
        const uint32_t w = x1 - x0;
        uint32_t index = 0;
        // Adds up the full rows below ly. A row has one east link per node, less one at the grid's
        // right edge, and one north link per node unless it is the last row.
        for (uint32_t yy = y0; yy < ly; ++yy) index += (w - (x1 == n ? 1 : 0)) + (yy + 1 < n ? w : 0);
        // Nodes to the left in the same row do have an east link, so they count two each, or one
        // in the grid's last row. With 5 nodes per side and meshSide 4, the north link of (1, 1)
        // has index 8 + 2 + 1 = 11.
        index += (lx - x0) * (ly + 1 < n ? 2 : 1);
        if (ld == 1 && lx + 1 < n) ++index;
        return index;
    };
    // Links of a mesh that start in it (every node's east and north link).
    auto outTotal = [&](uint32_t mx, uint32_t my) {
        const uint32_t x0 = mx * ms, y0 = my * ms;
        const uint32_t x1 = std::min(n, x0 + ms), y1 = std::min(n, y0 + ms);
        const uint32_t w = x1 - x0;
        uint32_t total = 0;
        // The same row sum over the whole mesh. It gives the index at which the incoming halves
        // begin.
        for (uint32_t yy = y0; yy < y1; ++yy) total += (w - (x1 == n ? 1 : 0)) + (yy + 1 < n ? w : 0);
        return total;
    };
    out.mesh = routeGridMesh(x / ms, y / ms, perRow);
    out.id = ROULF_ID(level, indexOut(x, y, d));
    out.cut = gridCut(p, n, x, y, d);
    // An uncut link has the same mesh and id at both ends, so callers can ask for the far half
    // without checking for a cut first.
    out.farMesh = out.mesh;
    out.farId = out.id;
    if (out.cut) {
        // The end node decides which mesh holds the second half.
        const uint32_t ex = x + (d == 0 ? 1 : 0);
        const uint32_t ey = y + (d == 1 ? 1 : 0);
        const uint32_t mx = ex / ms, my = ey / ms;
        const uint32_t y1 = std::min(n, my * ms + ms);
        // Halves coming in from the west, then from the south.
        uint32_t index = outTotal(mx, my);
        // West halves are numbered by row. With 5 nodes per side and meshSide 4, the second mesh
        // is one node wide and has 4 links of its own, so the half coming from (3, 2) gets index 4
        // + 2 = 6.
        if (d == 0) {
            index += ey - my * ms;
        } else {
            // South halves come after the west halves, of which there is one per mesh row, but
            // none in the first mesh column.
            if (mx > 0) index += y1 - my * ms;
            index += ex - mx * ms;
        }
        out.farMesh = routeGridMesh(mx, my, perRow);
        out.farId = ROULF_ID(level, index);
    }
    return out;
}

// Builds a complete three-level route file from a square grid. The first pass fixes the stored
// links of every mesh, then passages and prohibited turns are chosen, and the second pass fills
// the meshes from the lowest level up. Up links, up-road data, file entries and the corridors
// follow in that order, each using what came before. Throws std::invalid_argument on parameters it
// cannot use.
RouteGrid makeRouteGrid(const RouteGridParams &p)
{
    // step1 is tested before it is used as a divisor. step2 has to be a multiple of step1, so that
    // each level-2 node is also a level-1 node and the factors divide evenly. At least two nodes
    // per side are needed for a link to exist.
    if (p.side < 2 || p.meshSide == 0 || p.step1 == 0 || p.step2 % p.step1 != 0 || p.step2 < p.step1 ||
        p.meshesPerBlock == 0) {
        throw std::invalid_argument("route grid: bad parameters");
    }
    RouteGrid grid;
    std::array<GridLevel, ROULF_LEVELS> lv;
    const uint32_t factors[ROULF_LEVELS] = {1, p.step1, p.step2};
    const uint8_t classes[ROULF_LEVELS] = {4, 2, 0};
    const uint32_t ms = p.meshSide;
    auto at = [](const GridLevel &g, uint32_t x, uint32_t y, uint32_t d) {
        // Two slots per node, row by row: even for the east link, odd for the north link. Slots of
        // links that would leave the grid exist as well and hold a default link, which keeps the
        // index simple.
        return (static_cast<size_t>(y) * g.n + x) * 2 + d;
    };
    // Pass 1: per level, the stored links of every mesh and their nodes.
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        g.factor = factors[L];
        g.n = gridNodes(p, L);
        g.perRow = (g.n + ms - 1) / ms;
        g.subKey = static_cast<uint8_t>(L);
        g.links.assign(static_cast<size_t>(g.n) * g.n * 2, RouteGridLink{});
        g.segments.resize(static_cast<size_t>(g.perRow) * g.perRow);
        g.meshes.resize(g.segments.size());
        grid.meshesPerRow[L] = g.perRow;
        for (uint32_t y = 0; y < g.n; ++y) {
            for (uint32_t x = 0; x < g.n; ++x) {
                for (uint32_t d = 0; d < 2; ++d) g.links[at(g, x, y, d)] = routeGridLink(p, L, x, y, d);
            }
        }
        for (uint32_t my = 0; my < g.perRow; ++my) {
            for (uint32_t mx = 0; mx < g.perRow; ++mx) {
                std::vector<GridSegment> &list = g.segments[routeGridMesh(mx, my, g.perRow) - 1];
                const uint32_t x0 = mx * ms, y0 = my * ms;
                const uint32_t x1 = std::min(g.n, x0 + ms), y1 = std::min(g.n, y0 + ms);
                const uint32_t w = x1 - x0;
                const uint32_t localNodes = w * (y1 - y0);
                // Numbers the mesh's own nodes row by row from its corner. Border nodes get the
                // numbers from localNodes on, so both kinds share one range.
                auto local = [&](uint32_t x, uint32_t y) { return (y - y0) * w + (x - x0); };
                uint32_t borders = 0;
                for (uint32_t y = y0; y < y1; ++y) {
                    for (uint32_t x = x0; x < x1; ++x) {
                        for (uint32_t d = 0; d < 2; ++d) {
                            if (d == 0 ? x + 1 >= g.n : y + 1 >= g.n) continue;
                            GridSegment sg{x, y, d, 0, local(x, y), 0, kNone};
                            // A cut link ends at a new border node. In the first mesh of a 5-node
                            // grid with meshSide 4 there are 16 own nodes, and the link east of
                            // (3, 0) is the first to be cut, so it ends at node 16.
                            if (gridCut(p, g.n, x, y, d)) {
                                sg.half = 1;
                                sg.border = borders++;
                                sg.end = localNodes + sg.border;
                            } else {
                                sg.end = local(x + (d == 0 ? 1 : 0), y + (d == 1 ? 1 : 0));
                            }
                            list.push_back(sg);
                        }
                    }
                }
                // Adds the second half of a link cut at this mesh's edge, running from a border
                // node to the node (ex, ey). Border numbers continue after those of the outgoing
                // halves; start is set afterwards, once the number has been taken.
                auto halfIn = [&](uint32_t sx, uint32_t sy, uint32_t d, uint32_t ex, uint32_t ey) {
                    GridSegment sg{sx, sy, d, 2, 0, local(ex, ey), borders++};
                    sg.start = localNodes + sg.border;
                    list.push_back(sg);
                };
                // West before south, along rising coordinates, is the order that routeGridLink
                // uses to compute farId. Changing one without the other would pair the wrong
                // halves.
                if (x0 > 0) {
                    for (uint32_t y = y0; y < y1; ++y) halfIn(x0 - 1, y, 0, x0, y);
                }
                if (y0 > 0) {
                    for (uint32_t x = x0; x < x1; ++x) halfIn(x, y0 - 1, 1, x, y0);
                }
                // Counts stored links, so a grid link that is cut counts twice.
                grid.linkCount[L] += static_cast<uint32_t>(list.size());
            }
        }
    }
    // The stored link of a segment of grid link (x, y, d): whole or the half at the start (half 1 or 0), the half
    // at the end (half 2).
    auto segmentOf = [&](const GridLevel &g, uint32_t x, uint32_t y, uint32_t d, uint32_t half) {
        // For an uncut link the far fields equal the near ones, so half 2 is also valid there; the
        // related-link code uses this.
        const RouteGridLink &l = g.links[at(g, x, y, d)];
        return half == 2 ? std::pair<uint32_t, uint32_t>{l.farMesh, ROULF_ID_INDEX(l.farId)}
                         : std::pair<uint32_t, uint32_t>{l.mesh, ROULF_ID_INDEX(l.id)};
    };
    // Passage of every level-0 grid link (both halves of a cut link share it):
    // every oneWayEvery-th link in mesh order runs along only.
    std::vector<uint8_t> passage0(lv[0].links.size(), ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST);
    {
        uint32_t ordinal = 0;
        for (const std::vector<GridSegment> &list : lv[0].segments) {
            for (const GridSegment &sg : list) {
                // The second half is skipped so that a cut link is counted once. With oneWayEvery
                // 5, the links numbered 4, 9, 14 and so on become one-way; 0 turns this off.
                if (sg.half == 2) continue;
                if (p.oneWayEvery != 0 && ordinal % p.oneWayEvery == p.oneWayEvery - 1) {
                    passage0[at(lv[0], sg.x, sg.y, sg.d)] = ROULF_PASSAGE_ALONG;
                }
                ++ordinal;
            }
        }
    }
    // Prohibited turns. Level 0: every prohibitedEvery-th node (by its grid
    // number) forbids entering by its last related link and leaving by the
    // first one across it (never a straight run, which upper links cover).
    // Upper levels: a node forbids the turns of the level-0 node below it
    // between two links that both have upper links here (the adjacent down
    // links of the upper links are exactly those links).
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        g.forbid.resize(static_cast<size_t>(g.n) * g.n);
        for (uint32_t y = 0; y < g.n; ++y) {
            for (uint32_t x = 0; x < g.n; ++x) {
                std::vector<tagROULPAIR> &f = g.forbid[static_cast<size_t>(y) * g.n + x];
                if (L == 0) {
                    uint32_t last = kNone;
                    for (uint32_t s = 0; s < 4; ++s) {
                        if (slotPresent(g.n, x, y, s)) last = s;
                    }
                    if (p.prohibitedEvery == 0 || (y * p.side + x) % p.prohibitedEvery != 0 || last == kNone) continue;
                    for (uint32_t s = 0; s < 4; ++s) {
                        // Unequal parity means that the two links lie on different axes. An inner
                        // node has last = 3 and picks slot 0: arriving by the south link and
                        // leaving by the east link is forbidden. The corner (0, 0) has last = 1
                        // and also picks 0.
                        if (slotPresent(g.n, x, y, s) && s % 2 != last % 2) {
                            f.push_back({static_cast<uint8_t>(last), static_cast<uint8_t>(s)});
                            break;
                        }
                    }
                    continue;
                }
                const GridLevel &low = lv[L - 1];
                // How many links of the level below make up one link here. The node (x, y) lies on
                // node (x * step, y * step) of that level.
                const uint32_t step = g.factor / low.factor;
                for (const tagROULPAIR &pr : low.forbid[static_cast<size_t>(y * step) * low.n + x * step]) {
                    // Slot numbers name the same directions on each level, so a pair can be copied
                    // as it is. It is dropped if one of its links is missing on this level, as can
                    // happen at the edge when the step does not divide the side evenly.
                    if (slotPresent(g.n, x, y, pr.u8In) && slotPresent(g.n, x, y, pr.u8Out)) f.push_back(pr);
                }
            }
        }
    }
    // Pass 2: the meshes.
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        for (uint32_t my = 0; my < g.perRow; ++my) {
            for (uint32_t mx = 0; mx < g.perRow; ++mx) {
                const uint32_t meshNo = routeGridMesh(mx, my, g.perRow);
                RouteMesh &m = g.meshes[meshNo - 1];
                const std::vector<GridSegment> &list = g.segments[meshNo - 1];
                m.mesh = meshNo;
                m.wide = p.wide;
                m.subKey = g.subKey;
                const uint32_t x0 = mx * ms, y0 = my * ms;
                const uint32_t x1 = std::min(g.n, x0 + ms), y1 = std::min(g.n, y0 + ms);
                // Links, in index order; border records pair the two halves of a cut link.
                m.borders.resize(static_cast<size_t>(std::count_if(
                    list.begin(), list.end(), [](const GridSegment &sg) { return sg.border != kNone; })));
                for (const GridSegment &sg : list) {
                    // Added in list order, so a link's place here equals its place in the arcs and
                    // the index computed by routeGridLink.
                    m.linkEnds.push_back({sg.start, sg.end});
                    if (sg.border != kNone) {
                        const RouteGridLink &l = g.links[at(g, sg.x, sg.y, sg.d)];
                        // The near half looks up the far one and the other way round, so both
                        // border records point at each other.
                        const uint32_t otherMesh = sg.half == 1 ? l.farMesh : l.mesh;
                        const uint32_t otherIndex = ROULF_ID_INDEX(sg.half == 1 ? l.farId : l.id);
                        const GridSegment &other = g.segments[otherMesh - 1][otherIndex];
                        // Reverses the row-by-row mesh numbering to get the other mesh's corner,
                        // from which its own node count follows.
                        const uint32_t ox0 = (otherMesh - 1) % g.perRow * ms, oy0 = (otherMesh - 1) / g.perRow * ms;
                        const uint32_t otherLocal =
                            (std::min(g.n, ox0 + ms) - ox0) * (std::min(g.n, oy0 + ms) - oy0);
                        tagROULBORDER &b = m.borders[sg.border];
                        b.unLink = ROULF_ID_INDEX(sg.half == 1 ? l.id : l.farId);
                        // A border node's number is the node count of its mesh plus its border
                        // number. With 5 nodes per side and meshSide 4, the second mesh has 4 own
                        // nodes and the half from (3, 0) has border number 1 there, so its node is
                        // 5.
                        b.unNeighbourNode = otherLocal + other.border;
                        b.unNeighbourMesh = otherMesh;
                        b.u8NeighbourSubKey = g.subKey;
                    }
                    uint8_t passage = ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST;
                    uint32_t length = p.linkLength;
                    if (L == 0) {
                        passage = passage0[at(g, sg.x, sg.y, sg.d)];
                        // The second half takes the rest, so that the two add up to linkLength
                        // even if it is odd: 101 becomes 50 and 51.
                        if (sg.half == 1) length = p.linkLength / 2;
                        if (sg.half == 2) length = p.linkLength - p.linkLength / 2;
                    } else {
                        // Covers the lower links between its ends (halves at a lower mesh line), in travel order;
                        // an upper half ends or starts at the lower half at its mesh line.
                        const GridLevel &low = lv[L - 1];
                        const uint32_t step = g.factor / low.factor;
                        // The range starts at the current end of the mesh's shared down-link list;
                        // its count grows as links are added below.
                        tagROULRANGE head{0, static_cast<uint32_t>(m.downLinks.size())};
                        length = 0;
                        passage = ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST;
                        for (uint32_t i = 0; i < step; ++i) {
                            const uint32_t lx = sg.x * step + (sg.d == 0 ? i : 0);
                            const uint32_t ly = sg.y * step + (sg.d == 1 ? i : 0);
                            const bool cut = gridCut(p, low.n, lx, ly, sg.d);
                            // Visits one piece of an uncut lower link, numbered 0, or the two
                            // halves of a cut one, numbered 1 and 2.
                            for (uint32_t half = cut ? 1 : 0; half <= (cut ? 2u : 0u); ++half) {
                                // Where an upper link is cut, the last lower link under it is cut
                                // at the same point. The upper first half therefore takes
                                // everything except that link's second half, and the upper second
                                // half takes just this piece. With step 3, the first half covers
                                // links 0 and 1 and the first half of link 2.
                                if (sg.half == 1 && i == step - 1 && half == 2) continue;
                                if (sg.half == 2 && (i != step - 1 || half != 2)) continue;
                                const auto [lowMesh, lowIndex] = segmentOf(low, lx, ly, sg.d, half);
                                // Reads arcs of the level below, which exist because the levels
                                // are built upwards from 0. at() throws if an index is off.
                                const tagROULARC &la = low.meshes[lowMesh - 1].arcs.at(lowIndex);
                                m.downLinks.push_back({lowMesh, ROULF_ID(low.subKey, lowIndex), la.unLength});
                                length += la.unLength;
                                // A direction stays open only if every covered link allows it, so
                                // a single one-way link makes the upper link one-way. Length is
                                // likewise the sum of the covered pieces.
                                passage &= la.u8Byte3 & ROULF_PASSAGE_MASK;
                                ++head.unCount;
                            }
                        }
                        m.downHeads.push_back(head);
                    }
                    m.arcs.push_back(routeArc(classes[L], static_cast<uint8_t>(L * 3), passage, length,
                                              sg.d == 0 ? 0 : 45, sg.d == 0 ? 0 : 45));
                    // Links on the same grid line share a number: the row plus 1 for those along
                    // x, the column plus 1000 for those along y.
                    m.arcs.back().usRoadNumber = static_cast<uint16_t>(sg.d == 0 ? sg.y + 1 : 1000 + sg.x);
                }
                // Up links of the lower links (filled from the level above below).
                if (L + 1 < ROULF_LEVELS) m.upLinks.resize(m.arcs.size());
                // Nodes with their related links (all in this mesh), then the border nodes.
                for (uint32_t y = y0; y < y1; ++y) {
                    for (uint32_t x = x0; x < x1; ++x) {
                        const uint32_t first = static_cast<uint32_t>(m.related.size());
                        uint8_t position[4] = {0, 0, 0, 0};
                        for (uint32_t s = 0; s < 4; ++s) {
                            if (!slotPresent(g.n, x, y, s)) continue;
                            // Remembers where a slot ends up in this node's list. A node at the
                            // left edge has slots 0, 1 and 3, which get the positions 0, 1 and 2.
                            position[s] = static_cast<uint8_t>(m.related.size() - first);
                            if (s == 0) m.related.push_back({segmentOf(g, x, y, 0, 1).second, 1});
                            if (s == 1) m.related.push_back({segmentOf(g, x, y, 1, 1).second, 1});
                            // A link coming in is stored under the neighbour node it starts from,
                            // and the piece that lies in this mesh is its second half. The 0 marks
                            // that it ends here, where slots 0 and 1 carry a 1.
                            if (s == 2) m.related.push_back({segmentOf(g, x - 1, y, 0, 2).second, 0});
                            if (s == 3) m.related.push_back({segmentOf(g, x, y - 1, 1, 2).second, 0});
                        }
                        const uint32_t count = static_cast<uint32_t>(m.related.size()) - first;
                        const uint32_t firstProhibited = static_cast<uint32_t>(m.prohibited.size());
                        for (const tagROULPAIR &pr : g.forbid[static_cast<size_t>(y) * g.n + x]) {
                            // Turns the slot numbers into list positions, which is how the file
                            // names the links of a turn. Both slots are present, as the pairs were
                            // chosen that way.
                            m.prohibited.push_back({position[pr.u8In], position[pr.u8Out]});
                        }
                        m.nodes.push_back(routeSimpleNode(first, count, 0, 0, firstProhibited,
                                                          static_cast<uint32_t>(m.prohibited.size()) - firstProhibited));
                    }
                }
                // The border nodes follow the mesh's own nodes in the order of their records,
                // which gives them the numbers already used in linkEnds. unA leads from the node
                // to its border record.
                for (uint32_t i = 0; i < m.borders.size(); ++i) {
                    tagROULNODE n{};
                    n.bBorder = 1;
                    n.unA = i;
                    m.nodes.push_back(n);
                }
            }
        }
        // Up links of the level below: each lower link's upper link and its place in the down list.
        if (L > 0) {
            // Runs after the meshes of level L are complete and writes into the level below, whose
            // upLinks were sized when its meshes were built. A lower link that no upper link
            // covers keeps its default record.
            for (const RouteMesh &um : g.meshes) {
                for (size_t link = 0; link < um.downHeads.size(); ++link) {
                    const tagROULRANGE &h = um.downHeads[link];
                    for (uint32_t k = 0; k < h.unCount; ++k) {
                        const tagROULDOWNLINK &dl = um.downLinks[h.unFirst + k];
                        lv[L - 1].meshes[dl.unMesh - 1].upLinks.at(ROULF_ID_INDEX(dl.unId)) = {
                            ROULF_ID(g.subKey, static_cast<uint32_t>(link)), static_cast<uint16_t>(k + 1)};
                    }
                }
            }
        }
    }
    // Up-road data of the level-0 meshes: one sub-mesh (sub-key 0).
    std::vector<RouteUpRoad> upRoads(lv[0].meshes.size());
    // One pair per level-0 link, in link order, so that a link's index finds its pair. The second
    // word starts as 0 and is filled in by the next loop.
    for (size_t i = 0; i < lv[0].meshes.size(); ++i) {
        const RouteMesh &m = lv[0].meshes[i];
        upRoads[i].subMeshes.resize(1);
        for (const tagROULUPLINK &u : m.upLinks) {
            // The level-2 id follows from the level-1 links below.
            upRoads[i].subMeshes[0].push_back({u.unUpperId, 0});
        }
    }
    // Level-2 ids of level-0 links: walk each level-1 link's down list.
    for (const RouteMesh &um : lv[1].meshes) {
        for (size_t link = 0; link < um.downHeads.size(); ++link) {
            // The level-1 up links have been set by now, since the second pass has finished with
            // level 2. Where a level-1 link has none, the default id is passed on.
            const uint32_t l2 = link < um.upLinks.size() ? um.upLinks[link].unUpperId : 0;
            const tagROULRANGE &h = um.downHeads[link];
            for (uint32_t k = h.unFirst; k < h.unFirst + h.unCount; ++k) {
                const tagROULDOWNLINK &dl = um.downLinks[k];
                upRoads[dl.unMesh - 1].subMeshes[0][ROULF_ID_INDEX(dl.unId)][1] = l2;
            }
        }
    }
    // Entries: meshesPerBlock consecutive meshes to a block.
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        auto &entries = grid.file.levels[L];
        entries.resize(lv[L].meshes.size());
        const bool split = L == 0 && p.splitLinks != 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (split) {
                RouteEntry &entry = entries[i];
                // A copy, because its arcs are cut down below while the level's own mesh stays
                // whole. In split mode each entry holds one mesh and meshesPerBlock is not used.
                RouteMesh mesh = lv[0].meshes[i];
                const uint32_t links = static_cast<uint32_t>(mesh.arcs.size());
                entry.split = true;
                RouteSplit &sp = entry.splitData;
                sp.wideDir = p.splitWideDir;
                // This many links stay in the mesh itself; the rest go into blocks of splitLinks
                // each, the last of which may be shorter.
                sp.baseA = std::min(links, p.splitLinks);
                sp.nearFirst = 0;
                sp.nearCount = sp.baseA;
                for (uint32_t link = 0; link < links; ++link) {
                    if (link < sp.baseA) {
                        sp.linkToBlock.push_back(0);
                        continue;
                    }
                    const uint32_t block = (link - sp.baseA) / p.splitLinks;
                    // Links come in rising order, so the block number grows by at most one and a
                    // new block is needed exactly when it equals the size. With 25 links and
                    // splitLinks 10, links 10 to 19 form block 1 and links 20 to 24 block 2.
                    if (block == sp.blocks.size()) {
                        sp.blocks.emplace_back();
                        sp.blocks.back().firstLink = link;
                    }
                    sp.blocks.back().arcs.push_back(mesh.arcs[link]);
                    // Block numbers in the map start at 1, as 0 says that the arc is in the mesh.
                    sp.linkToBlock.push_back(static_cast<uint16_t>(block + 1));
                }
                // Shortens the arcs alone. Link ends, up links and the other lists still cover all
                // links of the mesh.
                mesh.arcs.resize(sp.baseA);
                entry.meshes = {mesh};
                entry.hasUpRoad = true;
                entry.upRoad = upRoads[i];
                continue;
            }
            // The first entry of a group carries the meshes and the others refer back to it. With
            // meshesPerBlock 4, entries 1, 2 and 3 share with entry 0, which meets the rule in
            // writeRouteFile that the shared entry comes earlier.
            const size_t first = i - i % p.meshesPerBlock;
            if (first == i) {
                const size_t last = std::min(entries.size(), first + p.meshesPerBlock);
                entries[i].meshes.assign(lv[L].meshes.begin() + static_cast<std::ptrdiff_t>(first),
                                         lv[L].meshes.begin() + static_cast<std::ptrdiff_t>(last));
            } else {
                entries[i].sameBlockAs = static_cast<int32_t>(first);
            }
            if (L == 0) {
                entries[i].hasUpRoad = true;
                entries[i].upRoad = upRoads[i];
                // Entries take turns between deflated and plain data, so that a grid with several
                // meshes contains both forms.
                entries[i].upRoad.plain = i % 2 == 1;
            }
        }
    }
    // Mesh corridor: row of mesh k is k; the corridor of two meshes is their bounding rectangle.
    const uint32_t per2 = lv[2].perRow;
    const uint32_t m2 = per2 * per2;
    grid.meshCorridor.resize(static_cast<uint16_t>(m2));
    for (uint32_t k = 1; k <= m2; ++k) grid.meshCorridor.rows.push_back(static_cast<uint16_t>(k));
    for (uint32_t s = 0; s < m2; ++s) {
        for (uint32_t e = 0; e < m2; ++e) {
            // Mesh numbers are split into column and row. With three meshes per side, the way from
            // mesh 1 to mesh 5 covers columns 0 to 1 and rows 0 to 1, which are the meshes 1, 2, 4
            // and 5.
            const uint32_t xa = std::min(s % per2, e % per2);
            const uint32_t xb = std::max(s % per2, e % per2);
            const uint32_t ya = std::min(s / per2, e / per2);
            const uint32_t yb = std::max(s / per2, e / per2);
            for (uint32_t y = ya; y <= yb; ++y) {
                for (uint32_t x = xa; x <= xb; ++x) grid.meshCorridor.set(s + 1, e + 1, y * per2 + x + 1);
            }
        }
    }
    // City corridor: three cities in a row; the way between two passes the ones between.
    grid.cityCorridor.resize(3);
    grid.cityCorridor.codes = {110000, 120000, 130000};
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t e = 0; e < 3; ++e) {
            // Start and end belong to the way themselves, and the direction makes no difference:
            // from 2 to 0 sets the cities 0, 1 and 2.
            for (uint32_t c = std::min(s, e); c <= std::max(s, e); ++c) grid.cityCorridor.set(s, e, c);
        }
    }
    return grid;
}

// ---- Hostile variants ----

namespace {

void set32(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    // Leaves the buffer as it is if the four bytes do not fit, unlike put32, which expects them to
    // be there.
    if (at + 4 <= v.size()) put32(v, at, x);
}

}  // namespace

// Writes the file once and derives damaged copies from it, each with one change and the result a
// reader is expected to give. Changes to plain fields are made in a copy of the finished bytes;
// changes inside a block go through the tamper hook, because compressed bytes cannot be edited in
// place.
std::vector<RouteHostile> routeHostileVariants(const RouteFile &file)
{
    std::vector<RouteHostile> out;
    RouteFileLayout lay;
    const std::vector<uint8_t> base = writeRouteFile(file, &lay);
    const uint32_t size = static_cast<uint32_t>(base.size());
    // Copies the base file, applies one change and records what to expect. The level counts from 0
    // and the entry from 1, so callers pass e + 1.
    auto add = [&](std::string name, RouteExpect expect, uint32_t level, uint32_t entry,
                   const std::function<void(std::vector<uint8_t> &)> &change) {
        RouteHostile h;
        h.name = std::move(name);
        h.bytes = base;
        change(h.bytes);
        h.expect = expect;
        h.level = level;
        h.entry = entry;
        out.push_back(std::move(h));
    };
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        if (!file.present[L] || lay.levels[L].empty()) continue;
        const std::string tag = "level" + std::to_string(L) + " ";
        const uint32_t lt = ROULF_LEVEL_TABLE_AT + ROULF_LEVEL_ENTRY_SIZE * L;
        // The file size is the first position behind the last byte, the smallest value that is out
        // of range.
        add(tag + "table position past the end", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_TABLE_POS_AT, size); });
        add(tag + "mesh count past the end", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_COUNT_AT, 0xFFFFFFFFu); });
        add(tag + "table position 0", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_TABLE_POS_AT, 0); });
        // The first entry that has a block of its own.
        uint32_t e = 0;
        while (e < lay.levels[L].size() && lay.levels[L][e].sizesPos == 0) ++e;
        // Without a block of its own there is nothing further to change, so such a level gets the
        // three table cases alone.
        if (e == lay.levels[L].size()) continue;
        const RouteFileLayout::Entry &le = lay.levels[L][e];
        const uint32_t word = base[le.entryPos] | (base[le.entryPos + 1] << 8) | (base[le.entryPos + 2] << 16) |
                              (static_cast<uint32_t>(base[le.entryPos + 3]) << 24);
        // Keeps the split flags, so that the cases below change the position and nothing else.
        const uint32_t flags = word & ~ROULF_ENTRY_POS_MASK;
        // The offset on its own stands for file position 0, because writeRouteFile adds it to the
        // real position.
        add(tag + "entry position 5", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.entryPos, flags | ROULF_DATA_OFFSET); });
        add(tag + "entry position 0", RouteExpect::EntryAbsent, L, e + 1, [&](auto &v) { set32(v, le.entryPos, 0); });
        add(tag + "entry position past the end", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.entryPos, flags | ((size + ROULF_DATA_OFFSET) & ROULF_ENTRY_POS_MASK)); });
        // The data starts behind the file head, so a stored length equal to the whole file must
        // run over the end.
        add(tag + "stored size past the end", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos, size); });
        add(tag + "stored size 0", RouteExpect::EntryAbsent, L, e + 1, [&](auto &v) { set32(v, le.sizesPos, 0); });
        add(tag + "decoded size 0", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, 0); });
        const uint32_t decoded = base[le.sizesPos + 4] | (base[le.sizesPos + 5] << 8) |
                                 (base[le.sizesPos + 6] << 16) | (static_cast<uint32_t>(base[le.sizesPos + 7]) << 24);
        // Level 2 is stored without compression, so unequal sizes can be seen from the entry. On
        // the other levels the wrong size shows up only when the stream is inflated.
        const RouteExpect sizeExpect = L == 2 ? RouteExpect::EntryAbsent : RouteExpect::DecodeAbsent;
        add(tag + "decoded size one more", sizeExpect, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, decoded + 1); });
        add(tag + "decoded size one less", sizeExpect, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, decoded - 1); });
        if (L != 2) {
            // The stored bytes begin after the two size words, so this flips the first byte of the
            // zlib stream. Level 2 has no stream and is left out.
            add(tag + "stream damaged", RouteExpect::DecodeAbsent, L, e + 1,
                [&](auto &v) { v[le.sizesPos + 8] ^= 0xFF; });
        }
        // Every count of the first mesh head, too large for the block.
        const RouteEntry &fe = file.levels[L][e];
        const uint32_t counts[] = {ROULF_MH_PROHIBITED, ROULF_MH_TIMED,       ROULF_MH_RELATED,   ROULF_MH_BORDERS,
                                   ROULF_MH_NODES,      ROULF_MH_COMPLEX,     ROULF_MH_LINKS,     ROULF_MH_UPLINKS,
                                   ROULF_MH_DOWN_HEADS, ROULF_MH_DOWN_ENTRIES, ROULF_MH_FULL_LISTS, ROULF_MH_FULL_INDEX,
                                   ROULF_MH_TURNS,      ROULF_MH_CROSS_LINKS};
        const uint32_t lastMesh = static_cast<uint32_t>(fe.meshes.size()) - 1;
        // Writes the whole file again with a hook that changes one decoded block, so the sizes and
        // compression around it stay valid. f receives the array positions of the undamaged block,
        // which still hold because it overwrites bytes without moving them. The mesh and element
        // numbers recorded here count from 0.
        auto tampered = [&](std::string name, RouteExpect expect, uint32_t mesh, tagROULARRAYID array,
                            uint32_t index, std::function<void(std::vector<uint8_t> &, const RouteBlockLayout &)> f) {
            RouteFile copy = file;
            const RouteBlockLayout block = le.block;
            copy.tamper = [&, L, e](uint32_t level, uint32_t entry, std::vector<uint8_t> &d) {
                // The hook is called for each block written, so it has to pick out the one meant.
                // The entry number counts from 0 here, while the recorded one counts from 1.
                if (level == L && entry == e) f(d, block);
            };
            RouteHostile h;
            h.name = tag + std::move(name);
            h.bytes = writeRouteFile(copy);
            h.expect = expect;
            h.level = L;
            h.entry = e + 1;
            h.mesh = mesh;
            h.array = array;
            h.index = index;
            out.push_back(std::move(h));
        };
        for (uint32_t at : counts) {
            tampered("last mesh head count at " + std::to_string(at) + " all ones", RouteExpect::MeshAbsent,
                     lastMesh, ROULF_A_NODES, 0,
                     [at, lastMesh](auto &d, const RouteBlockLayout &b) {
                         put32(d, b.headPos[lastMesh] + at, 0xFFFFFFFFu);
                     });
        }
        tampered("last mesh patch count all ones", RouteExpect::MeshAbsent, lastMesh, ROULF_A_NODES, 0,
                 [lastMesh](auto &d, const RouteBlockLayout &b) {
                     put16(d, b.headPos[lastMesh] + ROULF_MH_PATCHES, 0xFFFF);
                 });
        tampered("last mesh wide flag 2", RouteExpect::MeshAbsent, lastMesh, ROULF_A_NODES, 0,
                 [lastMesh](auto &d, const RouteBlockLayout &b) { d[b.headPos[lastMesh] + ROULF_MH_WIDE] = 2; });
        // lastMesh + 2 is one more than the true count, and the mesh asked for is the one behind
        // the last.
        tampered("mesh count one more", RouteExpect::MeshAbsent, lastMesh + 1, ROULF_A_NODES, 0,
                 [lastMesh](auto &d, const RouteBlockLayout &) { put16(d, 0, lastMesh + 2); });
        // Element values out of range in the first mesh: a field of element 0
        // of an array (offsets wide / narrow) set to a value no count reaches.
        const RouteMesh &m0 = fe.meshes[0];
        // kIndex stands for a link or node number, which is 4 bytes in a wide mesh and 2 in a
        // narrow one; the others are fixed widths.
        enum Width { kIndex, k32, k16, k8 };
        struct Field {
            const char *name;
            tagROULARRAYID array;
            size_t present;
            // Byte offsets of the field within element 0, by mesh width. For crossing pairs the
            // first-link field comes after two indices and a count: 4 + 4 + 2 = 10 when wide, 2 +
            // 2 + 2 = 6 when narrow.
            uint32_t wideAt;
            uint32_t narrowAt;
            Width width;
            uint32_t value;
        };
        const Field fields[] = {
            {"link end node out of range", ROULF_A_LINK_ENDS, m0.linkEnds.size(), 4, 2, kIndex, 0xFFFFFFF0u},
            {"related link out of range", ROULF_A_RELATED, m0.related.size(), 0, 0, kIndex, 0xFFFFFFF0u},
            {"node's related list out of range", ROULF_A_NODES, m0.nodes.size(), 4, 2, kIndex, 0xFFFFFFF0u},
            {"border link out of range", ROULF_A_BORDERS, m0.borders.size(), 0, 0, k32, 0xFFFFFFF0u},
            {"down-link list out of range", ROULF_A_DOWN_FIRST, m0.downHeads.size(), 0, 0, k32, 0xFFFFFFF0u},
            {"timed restriction with 5 periods", ROULF_A_TIMED, m0.timed.size(), 3, 3, k8, 5},
            {"complex node's lists out of range", ROULF_A_COMPLEX, m0.complex.size(), 4, 6, kIndex, 0xFFFFFFF0u},
            {"complex turn index out of range", ROULF_A_COMPLEX_TURNS, m0.complex.size(), 2, 2, k16, 0xFFF0},
            {"crossing links out of range", ROULF_A_CROSS_PAIRS, m0.crossPairs.size(), 10, 6, k16, 0xFFF0},
            {"full-list link out of range", ROULF_A_FULL_LISTS, m0.fullLists.size(), 0, 0, kIndex, 0xFFFFFFF0u},
            {"crossing link out of range", ROULF_A_CROSS_LINKS, m0.crossLinks.size(), 0, 0, kIndex, 0xFFFFFFF0u},
        };
        for (const Field &f : fields) {
            // With an empty array the offset would fall into whatever array comes next, so the
            // case is skipped.
            if (f.present == 0) continue;
            const bool w = m0.wide;
            tampered(f.name, RouteExpect::ElementAbsent, 0, f.array, 0, [f, w](auto &d, const RouteBlockLayout &b) {
                const uint32_t at = b.arrayPos[0][f.array] + (w ? f.wideAt : f.narrowAt);
                // In a narrow mesh an index field shrinks to 16 bits and the value to 0xFFF0,
                // still close to the top of its range.
                const Width width = f.width == kIndex ? (w ? k32 : k16) : f.width;
                if (width == k32) {
                    put32(d, at, f.value);
                } else if (width == k16) {
                    put16(d, at, f.value & 0xFFFF);
                } else {
                    d[at] = static_cast<uint8_t>(f.value);
                }
            });
        }
        // Block-split data.
        if (le.mapPos != 0) {
            const uint32_t head = le.blockPos;
            add(tag + "block head map offset past the end", RouteExpect::EntryAbsent, L, e + 1,
                [&](auto &v) { set32(v, head + ROULF_BH_TO_MAP, size); });
            // The distance counts from the size words, so 0 would put the link map on top of them.
            add(tag + "block head map offset inside the data", RouteExpect::EntryAbsent, L, e + 1,
                [&](auto &v) { set32(v, head + ROULF_BH_TO_MAP, 0); });
            add(tag + "block head total links all ones", RouteExpect::EntryAbsent, L, e + 1,
                [&](auto &v) { set32(v, head + ROULF_BH_TOTAL_LINKS, 0xFFFFFFFFu); });
            add(tag + "block head block count all ones", RouteExpect::EntryAbsent, L, e + 1,
                [&](auto &v) { set32(v, head + ROULF_BH_BLOCKS, 0xFFFFFFFFu); });
            const RouteSplit &sp = fe.splitData;
            const uint32_t blocks = static_cast<uint32_t>(sp.blocks.size());
            auto addIdx = [&](std::string name, RouteExpect expect, uint32_t idx,
                              const std::function<void(std::vector<uint8_t> &)> &change) {
                add(tag + std::move(name), expect, L, e + 1, change);
                // Reaches the variant that add has just appended, so nothing may be added between
                // the two statements.
                out.back().index = idx;
            };
            // Valid map values run from 0 for the mesh itself to the number of blocks, so this is
            // the first one too many. It is written for link 0.
            addIdx("link-to-block value above the block count", RouteExpect::LinkBlockAbsent, 0,
                   [&](auto &v) { put16(v, le.mapPos, blocks + 1); });
            const uint32_t dirSize = sp.wideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE;
            if (blocks > 0) {
                addIdx("block records past the end", RouteExpect::BlockDirAbsent, 1,
                       [&](auto &v) { set32(v, le.dirPos, size); });
                // The first link follows the 4-byte offset in both directory forms; only its width
                // differs.
                addIdx("block link range past the links", RouteExpect::BlockDirAbsent, 1, [&](auto &v) {
                    if (sp.wideDir) {
                        set32(v, le.dirPos + 4, 0xFFFFFFF0u);
                    } else {
                        put16(v, le.dirPos + 4, 0xFFF0);
                    }
                });
                addIdx("block link count past the links", RouteExpect::BlockDirAbsent, blocks, [&](auto &v) {
                    // The count of the last directory entry. It lies behind the offset and the
                    // first link: 4 + 4 = 8 bytes in when wide, 4 + 2 = 6 when narrow.
                    const uint32_t at = le.dirPos + (blocks - 1) * dirSize + (sp.wideDir ? 8 : 6);
                    if (sp.wideDir) {
                        set32(v, at, 0xFFFFFFF0u);
                    } else {
                        put16(v, at, 0xFFF0);
                    }
                });
            }
        }
        // Up-road data.
        if (le.upRoadPos != 0) {
            const uint32_t up = le.upRoadPos;
            add(tag + "up-road stored size past the end", RouteExpect::UpRoadAbsent, L, e + 1,
                [&](auto &v) { set32(v, up, size); });
            // The second word of the table entry holds the up-road position without an offset, so
            // the file size itself is out of range.
            add(tag + "up-road position past the end", RouteExpect::UpRoadAbsent, L, e + 1,
                [&](auto &v) { set32(v, le.entryPos + 4, size); });
            const uint32_t dec = base[up + 4] | (base[up + 5] << 8) | (base[up + 6] << 16) |
                                 (static_cast<uint32_t>(base[up + 7]) << 24);
            const uint32_t sto = base[up] | (base[up + 1] << 8) | (base[up + 2] << 16) |
                                 (static_cast<uint32_t>(base[up + 3]) << 24);
            // Equal sizes mean plain data with no stream to inflate, so the counts are changed
            // instead. They can be reached directly: the sub-mesh count is 8 bytes in, after the
            // sizes, and the first link count is 12 bytes in.
            if (sto != dec) {
                add(tag + "up-road inflate size one more", RouteExpect::UpRoadAbsent, L, e + 1,
                    [&](auto &v) { set32(v, up + 4, dec + 1); });
                add(tag + "up-road inflate size one less", RouteExpect::UpRoadAbsent, L, e + 1,
                    [&](auto &v) { set32(v, up + 4, dec - 1); });
            } else {
                add(tag + "up-road sub-mesh count all ones", RouteExpect::UpRoadAbsent, L, e + 1,
                    [&](auto &v) { set32(v, up + 8, 0xFFFFFFFFu); });
                add(tag + "up-road link count all ones", RouteExpect::UpRoadAbsent, L, e + 1,
                    [&](auto &v) { set32(v, up + 12, 0xFFFFFFFFu); });
            }
        }
    }
    return out;
}

// Does the same for the two corridor files: each case is a copy of a correctly written file with
// one change. Mesh cases record whether parsing as a whole should fail; city cases are marked by
// their city flag.
std::vector<RouteHostileCorridor> routeHostileCorridors(const RouteMeshCorridor &mesh, const RouteCityCorridor &city)
{
    std::vector<RouteHostileCorridor> out;
    const std::vector<uint8_t> mb = writeMeshCorridor(mesh);
    // Position of the side field, which lies four bytes further on if the file carries a row
    // count. The row numbers start two bytes after it.
    const uint32_t gAt = ROULF_HEAD_SIZE + (mesh.countInFile ? 4 : 0);
    auto addMesh = [&](std::string name, bool parseAbsent, const std::function<void(std::vector<uint8_t> &)> &f) {
        RouteHostileCorridor h;
        h.name = std::move(name);
        h.bytes = mb;
        f(h.bytes);
        h.parseAbsent = parseAbsent;
        out.push_back(std::move(h));
    };
    addMesh("side 0", true, [&](auto &v) { put16(v, gAt, 0); });
    addMesh("side all ones", true, [&](auto &v) { put16(v, gAt, 0xFFFF); });
    if (mesh.countInFile) {
        addMesh("mesh count all ones", true, [&](auto &v) { put32(v, ROULF_HEAD_SIZE, 0xFFFFFFFFu); });
    }
    addMesh("cut in the matrix", true, [&](auto &v) { if (!v.empty()) v.pop_back(); });
    if (!mesh.rows.empty()) {
        // Row numbers run from 1 to the side, so this case and the next lie just outside either
        // end. They pass false, unlike the cases that spoil the file's shape.
        addMesh("row number 0", false, [&](auto &v) { put16(v, gAt + 2, 0); });
        addMesh("row number above the side", false, [&](auto &v) { put16(v, gAt + 2, mesh.side + 1u); });
    }
    const std::vector<uint8_t> cb = writeCityCorridor(city);
    const uint32_t c = static_cast<uint32_t>(city.codes.size());
    auto addCity = [&](std::string name, const std::function<void(std::vector<uint8_t> &)> &f) {
        RouteHostileCorridor h;
        h.name = std::move(name);
        h.bytes = cb;
        f(h.bytes);
        h.city = true;
        out.push_back(std::move(h));
    };
    // Replaces the count but keeps the layout byte, while the codes and cells behind it remain
    // those of the original cities.
    addCity("one city", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (city.layout << 24) | 1); });
    addCity("1001 cities", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (city.layout << 24) | 1001); });
    addCity("layout 7", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (7u << 24) | c); });
    // Keeps the codes and a single byte of what follows them, so the cells or their index break
    // off right after they begin.
    addCity("cut in the cells", [&](auto &v) { v.resize(ROULF_CCORR_CODES_AT + 4 * c + 1); });
    return out;
}

}  // namespace navi::mapdb
