// Route network writer (see mapdb_route.h). Every field is written by the
// offsets and widths of Engine/route/roulfile.h.
#include "tools/mapdb/mapdb_route.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace navi::mapdb {

namespace {

void put16(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void put32(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

std::vector<uint8_t> deflateBytes(const std::vector<uint8_t> &in)
{
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(length);
    if (compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("route writer: compression failed");
    }
    out.resize(length);
    return out;
}

void index(Bytes &b, bool wide, uint32_t v)
{
    if (wide) {
        b.u32(v);
    } else {
        b.u16(v);
    }
}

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
        b.u16(((n.unTimedCount & ROULF_NODE_TIMED_MASK) << ROULF_NODE_TIMED_SHIFT_N) |
              (n.unFirstTimed & ROULF_NODE_FIRST_TIMED_MASK_N));
        b.u16(n.unC);
    }
}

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
        b.zeros(3);
    }
    mark(ROULF_A_PATCH_KEYS);
    for (const tagROULPATCH &x : m.patches) {
        b.u32(x.aunKey[0]);
        b.u32(x.aunKey[1]);
    }
    mark(ROULF_A_PATCH_TARGETS);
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
            b.u16(0);
            b.u16(x.unFirstRelated);
            b.u16(x.unFirstTimed);
            b.u16(x.unFirstProhibited);
        }
    }
    mark(ROULF_A_TURNS);
    for (uint32_t i = 0; i < turns; ++i) {
        const tagROULTURN t = i < m.turns.size() ? m.turns[i] : tagROULTURN{};
        b.u8(t.u8In);
        b.u8(t.u8Out);
        b.u16(t.usValue);
    }
    mark(ROULF_A_COMPLEX_TURNS);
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

std::vector<uint8_t> encodeRouteBlock(const std::vector<RouteMesh> &meshes, RouteBlockLayout *layout)
{
    Bytes b;
    b.u16(static_cast<uint32_t>(meshes.size()));
    b.zeros(static_cast<uint32_t>(meshes.size()) * ROULF_MESH_HEAD_SIZE);
    RouteBlockLayout local;
    local.arrayPos.resize(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        const RouteMesh &m = meshes[i];
        const uint32_t turns = static_cast<uint32_t>(std::max(m.turns.size(), m.crossPairs.size()));
        const uint32_t head = 2 + static_cast<uint32_t>(i) * ROULF_MESH_HEAD_SIZE;
        meshHead(b.data, head, m, turns);
        local.headPos.push_back(head);
        meshStretch(b, m, turns, local.arrayPos[i]);
    }
    if (layout) *layout = local;
    return b.data;
}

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

std::vector<uint8_t> writeRouteFile(const RouteFile &file, RouteFileLayout *layout)
{
    Bytes b = fileHead(file.version);
    b.zeros(ROULF_FILE_HEAD_SIZE - ROULF_HEAD_SIZE);
    RouteFileLayout local;
    // Mesh entry tables right after the head.
    std::array<uint32_t, ROULF_LEVELS> table{};
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        const uint32_t count = static_cast<uint32_t>(file.levels[level].size());
        local.levels[level].resize(count);
        if (!file.present[level]) continue;
        table[level] = b.size();
        const uint32_t at = ROULF_LEVEL_TABLE_AT + ROULF_LEVEL_ENTRY_SIZE * level;
        b.patch32(at + ROULF_LEVEL_COUNT_AT, count);
        b.patch32(at + ROULF_LEVEL_TABLE_POS_AT, table[level]);
        b.zeros(count * ROULF_MESH_ENTRY_SIZE);
    }
    uint32_t maxStored = 0;
    uint32_t maxDecoded = 0;
    uint32_t maxDown = 0;
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        if (!file.present[level]) continue;
        const auto &entries = file.levels[level];
        std::vector<uint32_t> words(entries.size(), 0);
        for (size_t e = 0; e < entries.size(); ++e) {
            const RouteEntry &entry = entries[e];
            RouteFileLayout::Entry &out = local.levels[level][e];
            out.entryPos = table[level] + static_cast<uint32_t>(e) * ROULF_MESH_ENTRY_SIZE;
            uint32_t word = entry.emptyWord;
            if (entry.sameBlockAs >= 0 && static_cast<size_t>(entry.sameBlockAs) < e) {
                word = words[static_cast<size_t>(entry.sameBlockAs)];
                out.blockPos = local.levels[level][static_cast<size_t>(entry.sameBlockAs)].blockPos;
                out.sizesPos = local.levels[level][static_cast<size_t>(entry.sameBlockAs)].sizesPos;
            } else if (!entry.meshes.empty()) {
                std::vector<uint8_t> decoded = encodeRouteBlock(entry.meshes, &out.block);
                if (file.tamper) file.tamper(level, static_cast<uint32_t>(e), decoded);
                const std::vector<uint8_t> stored = level == 2 ? decoded : deflateBytes(decoded);
                maxStored = std::max(maxStored, static_cast<uint32_t>(stored.size()));
                maxDecoded = std::max(maxDecoded, static_cast<uint32_t>(decoded.size()));
                for (const RouteMesh &m : entry.meshes) {
                    for (const tagROULRANGE &h : m.downHeads) maxDown = std::max(maxDown, h.unCount);
                }
                out.blockPos = b.size();
                word = (out.blockPos + ROULF_DATA_OFFSET) & ROULF_ENTRY_POS_MASK;
                const RouteSplit &sp = entry.splitData;
                const bool split = entry.split && level == 0;
                const uint32_t total = static_cast<uint32_t>(sp.linkToBlock.size());
                if (split) {
                    word |= ROULF_ENTRY_SPLIT | (sp.wideDir ? ROULF_ENTRY_WIDE_DIR : 0);
                    b.u32(ROULF_SIZES_SIZE + static_cast<uint32_t>(stored.size()));  // map right after the data
                    b.u32(total);
                    b.u32(static_cast<uint32_t>(sp.blocks.size()));
                    b.u32(sp.baseA);
                    b.u32(sp.baseB);
                    b.u32(sp.nearFirst);
                    b.u32(sp.nearCount);
                }
                out.sizesPos = b.size();
                b.u32(static_cast<uint32_t>(stored.size()));
                b.u32(static_cast<uint32_t>(decoded.size()));
                b.append(stored);
                if (split) {
                    out.mapPos = b.size();
                    for (uint16_t x : sp.linkToBlock) b.u16(x);
                    out.dirPos = b.size();
                    const uint32_t entrySize = sp.wideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE;
                    uint32_t cursor = out.dirPos + entrySize * static_cast<uint32_t>(sp.blocks.size());
                    for (size_t i = 0; i < sp.blocks.size(); ++i) {
                        const RouteSplit::Block &blk = sp.blocks[i];
                        cursor += blk.gap;
                        const uint32_t entryEnd = out.dirPos + entrySize * static_cast<uint32_t>(i + 1);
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
                    for (const RouteSplit::Block &blk : sp.blocks) {
                        b.zeros(blk.gap);
                        for (const tagROULARC &a : blk.arcs) arcRecord(b, a);
                    }
                }
            }
            if (entry.hasUpRoad) {
                const std::vector<uint8_t> decoded = encodeUpRoad(entry.upRoad);
                const std::vector<uint8_t> stored = entry.upRoad.plain ? decoded : deflateBytes(decoded);
                out.upRoadPos = b.size();
                b.u32(static_cast<uint32_t>(stored.size()));
                b.u32(static_cast<uint32_t>(decoded.size()));
                b.append(stored);
            }
            words[e] = word;
            b.patch32(out.entryPos, word);
            b.patch32(out.entryPos + 4, out.upRoadPos);
        }
    }
    b.patch32(ROULF_MAX_STORED_AT, maxStored);
    b.patch32(ROULF_MAX_DECODED_AT, maxDecoded);
    b.patch32(ROULF_MAX_DOWNLINKS_AT, maxDown);
    if (layout) *layout = local;
    return b.data;
}

void RouteMeshCorridor::resize(uint16_t g)
{
    side = g;
    matrix.assign(static_cast<size_t>(g) * g * ((g + 7u) / 8u), 0);
}

void RouteMeshCorridor::set(uint32_t startRow, uint32_t endRow, uint32_t row)
{
    const uint32_t bytes = (side + 7u) / 8u;
    const size_t at = (static_cast<size_t>(startRow - 1) * side + (endRow - 1)) * bytes + (row - 1) / 8;
    matrix.at(at) |= static_cast<uint8_t>(1u << ((row - 1) % 8));
}

std::vector<uint8_t> writeMeshCorridor(const RouteMeshCorridor &c)
{
    Bytes b = fileHead("ROUTE MESH CORRIDOR");
    if (c.countInFile) {
        b.patch32(ROULF_MCORR_FLAG_AT, 1);
        b.u32(static_cast<uint32_t>(c.rows.size()));
    }
    b.u16(c.side);
    for (uint16_t r : c.rows) b.u16(r);
    b.append(c.matrix);
    return b.data;
}

void RouteCityCorridor::resize(uint32_t cities)
{
    codes.resize(cities);
    cells.assign(static_cast<size_t>(cities) * cities, std::vector<uint8_t>((cities + 7) / 8, 0));
}

void RouteCityCorridor::set(uint32_t start, uint32_t end, uint32_t city)
{
    cells.at(end + codes.size() * start).at(city / 8) |= static_cast<uint8_t>(1u << (city % 8));
}

std::vector<uint8_t> writeCityCorridor(const RouteCityCorridor &c)
{
    Bytes b = fileHead("ROUTE CITY CORRIDOR");
    const uint32_t n = static_cast<uint32_t>(c.codes.size());
    const uint32_t bytes = (n + 7) / 8;
    b.u32(c.countWord != 0 ? c.countWord : ((c.layout << 24) | (n & 0xFFFFFFu)));
    for (uint32_t code : c.codes) b.u32(code);
    if (c.layout == ROULF_CCORR_LAYOUT_BITS) {
        for (const auto &cell : c.cells) {
            std::vector<uint8_t> v = cell;
            v.resize(bytes, 0);
            b.append(v);
        }
        return b.data;
    }
    // Index entries, then each cell's even and odd cities as two bitsets.
    const uint32_t bitsets = b.size() + ROULF_CCORR_INDEX_SIZE * static_cast<uint32_t>(c.cells.size());
    for (size_t i = 0; i < c.cells.size(); ++i) {
        b.u32(bitsets + static_cast<uint32_t>(2 * i) * bytes);
        b.u32(0);
        b.u32(bitsets + static_cast<uint32_t>(2 * i + 1) * bytes);
        b.u32(0);
    }
    for (const auto &cell : c.cells) {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            std::vector<uint8_t> v(bytes, 0);
            for (uint32_t city = parity; city < n; city += 2) {
                if (city / 8 < cell.size() && ((cell[city / 8] >> (city % 8)) & 1)) v[city / 8] |= 1u << (city % 8);
            }
            b.append(v);
        }
    }
    return b.data;
}

// ---- Synthetic grids ----

namespace {

// One level of a generated grid.
struct GridLevel {
    uint32_t n = 0;        // nodes per side
    uint32_t factor = 1;   // level-0 node steps per node of this level
    uint32_t perRow = 0;   // meshes per side
    uint8_t subKey = 0;
    // Per node and direction (0 east, 1 north): link index within the mesh of the start node.
    std::vector<uint32_t> link;
    std::vector<RouteMesh> meshes;  // by mesh number - 1
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

RouteGrid makeRouteGrid(const RouteGridParams &p)
{
    if (p.side < 2 || p.meshSide == 0 || p.step1 == 0 || p.step2 % p.step1 != 0 || p.step2 < p.step1 ||
        p.meshesPerBlock == 0) {
        throw std::invalid_argument("route grid: bad parameters");
    }
    RouteGrid grid;
    std::array<GridLevel, ROULF_LEVELS> lv;
    const uint32_t factors[ROULF_LEVELS] = {1, p.step1, p.step2};
    const uint8_t classes[ROULF_LEVELS] = {4, 2, 0};
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        g.factor = factors[L];
        g.n = (p.side - 1) / g.factor + 1;
        g.perRow = (g.n + p.meshSide - 1) / p.meshSide;
        g.subKey = static_cast<uint8_t>(L);
        g.link.assign(static_cast<size_t>(g.n) * g.n * 2, kNone);
        g.meshes.resize(static_cast<size_t>(g.perRow) * g.perRow);
        grid.meshesPerRow[L] = g.perRow;
    }
    auto meshOf = [&](const GridLevel &g, uint32_t x, uint32_t y) {
        return routeGridMesh(x / p.meshSide, y / p.meshSide, g.perRow);
    };
    // Local node index of (x, y) in its mesh.
    auto localNode = [&](const GridLevel &g, uint32_t x, uint32_t y) {
        const uint32_t mx = x / p.meshSide;
        const uint32_t w = std::min(p.meshSide, g.n - mx * p.meshSide);
        return (y % p.meshSide) * w + (x % p.meshSide);
    };
    // Pass 1: link indices, per level, per mesh in local node order.
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        for (uint32_t my = 0; my < g.perRow; ++my) {
            for (uint32_t mx = 0; mx < g.perRow; ++mx) {
                uint32_t next = 0;
                for (uint32_t y = my * p.meshSide; y < std::min(g.n, (my + 1) * p.meshSide); ++y) {
                    for (uint32_t x = mx * p.meshSide; x < std::min(g.n, (mx + 1) * p.meshSide); ++x) {
                        const size_t at = (static_cast<size_t>(y) * g.n + x) * 2;
                        if (x + 1 < g.n) g.link[at] = next++;
                        if (y + 1 < g.n) g.link[at + 1] = next++;
                    }
                }
                grid.linkCount[L] += next;
            }
        }
    }
    // Covering upper link of a lower link: (id, 1-based position) or (0, 0).
    auto cover = [&](uint32_t L, uint32_t x, uint32_t y, uint32_t d, uint32_t *mesh) -> std::array<uint32_t, 2> {
        if (L + 1 >= ROULF_LEVELS) return {0, 0};
        const GridLevel &up = lv[L + 1];
        const uint32_t step = up.factor / lv[L].factor;
        const uint32_t along = d == 0 ? x : y;
        const uint32_t across = d == 0 ? y : x;
        if (across % step != 0) return {0, 0};
        const uint32_t ux = d == 0 ? along / step : across / step;
        const uint32_t uy = d == 0 ? across / step : along / step;
        const uint32_t link = up.link[(static_cast<size_t>(uy) * up.n + ux) * 2 + d];
        if (link == kNone) return {0, 0};
        if (mesh) *mesh = meshOf(up, ux, uy);
        return {ROULF_ID(up.subKey, link), along % step + 1};
    };
    uint32_t ordinal = 0;
    // Pass 2: the meshes.
    for (uint32_t L = 0; L < ROULF_LEVELS; ++L) {
        GridLevel &g = lv[L];
        for (uint32_t my = 0; my < g.perRow; ++my) {
            for (uint32_t mx = 0; mx < g.perRow; ++mx) {
                RouteMesh &m = g.meshes[routeGridMesh(mx, my, g.perRow) - 1];
                m.mesh = routeGridMesh(mx, my, g.perRow);
                m.wide = p.wide;
                m.subKey = g.subKey;
                const uint32_t x0 = mx * p.meshSide;
                const uint32_t y0 = my * p.meshSide;
                const uint32_t x1 = std::min(g.n, x0 + p.meshSide);
                const uint32_t y1 = std::min(g.n, y0 + p.meshSide);
                const uint32_t localNodes = (x1 - x0) * (y1 - y0);
                auto inMesh = [&](uint32_t x, uint32_t y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
                // Links, in index order.
                for (uint32_t y = y0; y < y1; ++y) {
                    for (uint32_t x = x0; x < x1; ++x) {
                        for (uint32_t d = 0; d < 2; ++d) {
                            const uint32_t link = g.link[(static_cast<size_t>(y) * g.n + x) * 2 + d];
                            if (link == kNone) continue;
                            const uint32_t ex = x + (d == 0 ? 1 : 0);
                            const uint32_t ey = y + (d == 1 ? 1 : 0);
                            uint32_t end = 0;
                            if (inMesh(ex, ey)) {
                                end = localNode(g, ex, ey);
                            } else {
                                tagROULBORDER border{};
                                border.unLink = link;
                                border.unNeighbourNode = localNode(g, ex, ey);
                                border.unNeighbourMesh = meshOf(g, ex, ey);
                                border.u8NeighbourSubKey = g.subKey;
                                end = localNodes + static_cast<uint32_t>(m.borders.size());
                                m.borders.push_back(border);
                            }
                            m.linkEnds.push_back({localNode(g, x, y), end});
                            uint8_t passage = ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST;
                            uint32_t length = p.linkLength;
                            if (L == 0) {
                                if (p.oneWayEvery != 0 && ordinal % p.oneWayEvery == p.oneWayEvery - 1) {
                                    passage = ROULF_PASSAGE_ALONG;
                                }
                                ++ordinal;
                            } else {
                                // Covers the lower links between its ends, in travel order.
                                const GridLevel &low = lv[L - 1];
                                const uint32_t step = g.factor / low.factor;
                                tagROULRANGE head{static_cast<uint32_t>(step),
                                                  static_cast<uint32_t>(m.downLinks.size())};
                                m.downHeads.push_back(head);
                                length = 0;
                                uint8_t both = ROULF_PASSAGE_ALONG | ROULF_PASSAGE_AGAINST;
                                for (uint32_t i = 0; i < step; ++i) {
                                    const uint32_t lx = x * step + (d == 0 ? i : 0);
                                    const uint32_t ly = y * step + (d == 1 ? i : 0);
                                    const uint32_t lowLink = low.link[(static_cast<size_t>(ly) * low.n + lx) * 2 + d];
                                    const RouteMesh &lm = lv[L - 1].meshes[meshOf(low, lx, ly) - 1];
                                    const tagROULARC &la = lm.arcs.at(lowLink);
                                    m.downLinks.push_back(
                                        {meshOf(low, lx, ly), ROULF_ID(low.subKey, lowLink), la.unLength});
                                    length += la.unLength;
                                    both &= la.u8Byte3 & ROULF_PASSAGE_MASK;
                                }
                                passage = both;
                            }
                            m.arcs.push_back(routeArc(classes[L], static_cast<uint8_t>(L * 3), passage, length,
                                                      d == 0 ? 0 : 45, d == 0 ? 0 : 45));
                            m.arcs.back().usRoadNumber = static_cast<uint16_t>(d == 0 ? y + 1 : 1000 + x);
                        }
                    }
                }
                // Up links of every link of levels 0 and 1.
                if (L + 1 < ROULF_LEVELS) {
                    m.upLinks.resize(m.arcs.size());
                    for (uint32_t y = y0; y < y1; ++y) {
                        for (uint32_t x = x0; x < x1; ++x) {
                            for (uint32_t d = 0; d < 2; ++d) {
                                const uint32_t link = g.link[(static_cast<size_t>(y) * g.n + x) * 2 + d];
                                if (link == kNone) continue;
                                const auto c = cover(L, x, y, d, nullptr);
                                m.upLinks[link] = {c[0], static_cast<uint16_t>(c[1])};
                            }
                        }
                    }
                }
                // Nodes with their related links: the links of this mesh that start or end there.
                for (uint32_t y = y0; y < y1; ++y) {
                    for (uint32_t x = x0; x < x1; ++x) {
                        const uint32_t first = static_cast<uint32_t>(m.related.size());
                        for (uint32_t d = 0; d < 2; ++d) {
                            const uint32_t link = g.link[(static_cast<size_t>(y) * g.n + x) * 2 + d];
                            if (link != kNone) m.related.push_back({link, 1});
                        }
                        if (x > x0) m.related.push_back({g.link[(static_cast<size_t>(y) * g.n + x - 1) * 2], 0});
                        if (y > y0) m.related.push_back({g.link[(static_cast<size_t>(y - 1) * g.n + x) * 2 + 1], 0});
                        const uint32_t count = static_cast<uint32_t>(m.related.size()) - first;
                        uint32_t prohibited = 0;
                        const uint32_t global = y * g.factor * p.side + x * g.factor;
                        if (L == 0 && p.prohibitedEvery != 0 && count >= 2 && global % p.prohibitedEvery == 0) {
                            // Entering by the last related link, leaving by the first.
                            m.prohibited.push_back({static_cast<uint8_t>(count - 1), 0});
                            prohibited = 1;
                        }
                        m.nodes.push_back(routeSimpleNode(first, count, 0, 0,
                                                          static_cast<uint32_t>(m.prohibited.size()) - prohibited,
                                                          prohibited));
                    }
                }
                for (uint32_t i = 0; i < m.borders.size(); ++i) {
                    tagROULNODE n{};
                    n.bBorder = 1;
                    n.unA = i;
                    m.nodes.push_back(n);
                }
            }
        }
    }
    // Up-road data of the level-0 meshes: one sub-mesh (sub-key 0).
    std::vector<RouteUpRoad> upRoads(lv[0].meshes.size());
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
                RouteMesh mesh = lv[0].meshes[i];
                const uint32_t links = static_cast<uint32_t>(mesh.arcs.size());
                entry.split = true;
                RouteSplit &sp = entry.splitData;
                sp.wideDir = p.splitWideDir;
                sp.baseA = std::min(links, p.splitLinks);
                sp.nearFirst = 0;
                sp.nearCount = sp.baseA;
                for (uint32_t link = 0; link < links; ++link) {
                    if (link < sp.baseA) {
                        sp.linkToBlock.push_back(0);
                        continue;
                    }
                    const uint32_t block = (link - sp.baseA) / p.splitLinks;
                    if (block == sp.blocks.size()) {
                        sp.blocks.emplace_back();
                        sp.blocks.back().firstLink = link;
                    }
                    sp.blocks.back().arcs.push_back(mesh.arcs[link]);
                    sp.linkToBlock.push_back(static_cast<uint16_t>(block + 1));
                }
                mesh.arcs.resize(sp.baseA);
                entry.meshes = {mesh};
                entry.hasUpRoad = true;
                entry.upRoad = upRoads[i];
                continue;
            }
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
            for (uint32_t c = std::min(s, e); c <= std::max(s, e); ++c) grid.cityCorridor.set(s, e, c);
        }
    }
    return grid;
}

// ---- Hostile variants ----

namespace {

void set32(std::vector<uint8_t> &v, uint32_t at, uint32_t x)
{
    if (at + 4 <= v.size()) put32(v, at, x);
}

}  // namespace

std::vector<RouteHostile> routeHostileVariants(const RouteFile &file)
{
    std::vector<RouteHostile> out;
    RouteFileLayout lay;
    const std::vector<uint8_t> base = writeRouteFile(file, &lay);
    const uint32_t size = static_cast<uint32_t>(base.size());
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
        add(tag + "table position past the end", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_TABLE_POS_AT, size); });
        add(tag + "mesh count past the end", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_COUNT_AT, 0xFFFFFFFFu); });
        add(tag + "table position 0", RouteExpect::LevelAbsent, L, 1,
            [&](auto &v) { set32(v, lt + ROULF_LEVEL_TABLE_POS_AT, 0); });
        // The first entry that has a block of its own.
        uint32_t e = 0;
        while (e < lay.levels[L].size() && lay.levels[L][e].sizesPos == 0) ++e;
        if (e == lay.levels[L].size()) continue;
        const RouteFileLayout::Entry &le = lay.levels[L][e];
        const uint32_t word = base[le.entryPos] | (base[le.entryPos + 1] << 8) | (base[le.entryPos + 2] << 16) |
                              (static_cast<uint32_t>(base[le.entryPos + 3]) << 24);
        const uint32_t flags = word & ~ROULF_ENTRY_POS_MASK;
        add(tag + "entry position 5", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.entryPos, flags | ROULF_DATA_OFFSET); });
        add(tag + "entry position 0", RouteExpect::EntryAbsent, L, e + 1, [&](auto &v) { set32(v, le.entryPos, 0); });
        add(tag + "entry position past the end", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.entryPos, flags | ((size + ROULF_DATA_OFFSET) & ROULF_ENTRY_POS_MASK)); });
        add(tag + "stored size past the end", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos, size); });
        add(tag + "stored size 0", RouteExpect::EntryAbsent, L, e + 1, [&](auto &v) { set32(v, le.sizesPos, 0); });
        add(tag + "decoded size 0", RouteExpect::EntryAbsent, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, 0); });
        const uint32_t decoded = base[le.sizesPos + 4] | (base[le.sizesPos + 5] << 8) |
                                 (base[le.sizesPos + 6] << 16) | (static_cast<uint32_t>(base[le.sizesPos + 7]) << 24);
        const RouteExpect sizeExpect = L == 2 ? RouteExpect::EntryAbsent : RouteExpect::DecodeAbsent;
        add(tag + "decoded size one more", sizeExpect, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, decoded + 1); });
        add(tag + "decoded size one less", sizeExpect, L, e + 1,
            [&](auto &v) { set32(v, le.sizesPos + 4, decoded - 1); });
        if (L != 2) {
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
        auto tampered = [&](std::string name, RouteExpect expect, uint32_t mesh, tagROULARRAYID array,
                            uint32_t index, std::function<void(std::vector<uint8_t> &, const RouteBlockLayout &)> f) {
            RouteFile copy = file;
            const RouteBlockLayout block = le.block;
            copy.tamper = [&, L, e](uint32_t level, uint32_t entry, std::vector<uint8_t> &d) {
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
        tampered("mesh count one more", RouteExpect::MeshAbsent, lastMesh + 1, ROULF_A_NODES, 0,
                 [lastMesh](auto &d, const RouteBlockLayout &) { put16(d, 0, lastMesh + 2); });
        // Element values out of range in the first mesh: a field of element 0
        // of an array (offsets wide / narrow) set to a value no count reaches.
        const RouteMesh &m0 = fe.meshes[0];
        enum Width { kIndex, k32, k16, k8 };
        struct Field {
            const char *name;
            tagROULARRAYID array;
            size_t present;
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
            if (f.present == 0) continue;
            const bool w = m0.wide;
            tampered(f.name, RouteExpect::ElementAbsent, 0, f.array, 0, [f, w](auto &d, const RouteBlockLayout &b) {
                const uint32_t at = b.arrayPos[0][f.array] + (w ? f.wideAt : f.narrowAt);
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
                out.back().index = idx;
            };
            addIdx("link-to-block value above the block count", RouteExpect::LinkBlockAbsent, 0,
                   [&](auto &v) { put16(v, le.mapPos, blocks + 1); });
            const uint32_t dirSize = sp.wideDir ? ROULF_DIR_WIDE_SIZE : ROULF_DIR_NARROW_SIZE;
            if (blocks > 0) {
                addIdx("block records past the end", RouteExpect::BlockDirAbsent, 1,
                       [&](auto &v) { set32(v, le.dirPos, size); });
                addIdx("block link range past the links", RouteExpect::BlockDirAbsent, 1, [&](auto &v) {
                    if (sp.wideDir) {
                        set32(v, le.dirPos + 4, 0xFFFFFFF0u);
                    } else {
                        put16(v, le.dirPos + 4, 0xFFF0);
                    }
                });
                addIdx("block link count past the links", RouteExpect::BlockDirAbsent, blocks, [&](auto &v) {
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
            add(tag + "up-road position past the end", RouteExpect::UpRoadAbsent, L, e + 1,
                [&](auto &v) { set32(v, le.entryPos + 4, size); });
            const uint32_t dec = base[up + 4] | (base[up + 5] << 8) | (base[up + 6] << 16) |
                                 (static_cast<uint32_t>(base[up + 7]) << 24);
            const uint32_t sto = base[up] | (base[up + 1] << 8) | (base[up + 2] << 16) |
                                 (static_cast<uint32_t>(base[up + 3]) << 24);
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

std::vector<RouteHostileCorridor> routeHostileCorridors(const RouteMeshCorridor &mesh, const RouteCityCorridor &city)
{
    std::vector<RouteHostileCorridor> out;
    const std::vector<uint8_t> mb = writeMeshCorridor(mesh);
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
    addCity("one city", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (city.layout << 24) | 1); });
    addCity("1001 cities", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (city.layout << 24) | 1001); });
    addCity("layout 7", [&](auto &v) { put32(v, ROULF_CCORR_COUNT_AT, (7u << 24) | c); });
    addCity("cut in the cells", [&](auto &v) { v.resize(ROULF_CCORR_CODES_AT + 4 * c + 1); });
    return out;
}

}  // namespace navi::mapdb
