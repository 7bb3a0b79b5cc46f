// Route network writer: the route network file (type 43), the mesh corridor
// file (type 11) and the city corridor file (type 10), field by field from
// Engine/route/roulfile.h; a generator of synthetic three-level grid
// networks; and hostile variants of written files for the reader's tests and
// fuzz seeds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/route/roulfile.h"
#include "tools/mapdb/mapdb_bytes.h"

namespace navi::mapdb {

// One mesh of a decoded block. Element values are the reader's structs;
// counts come from the vector sizes. Turn values and crossing pairs share
// one count (the longer list sets it, the shorter is padded with zero
// records); the complex-node turn index is padded to the complex nodes.
struct RouteMesh {
    uint32_t mesh = 0;
    uint32_t word4 = 0;
    bool wide = true;
    uint8_t subKey = 0;
    std::vector<uint16_t> fullIndex;
    std::vector<uint32_t> fullLists;
    // Flags from bComplex..bFlag2 and the three counts; A = unA, C = unC,
    // B = unB (wide) or the timed count over the first timed restriction
    // (narrow).
    std::vector<tagROULNODE> nodes;
    std::vector<tagROULBORDER> borders;
    std::vector<tagROULPATCH> patches;           // key and target
    std::vector<std::array<uint32_t, 2>> linkEnds;  // start, end node; block-split: every link
    std::vector<tagROULRELATED> related;
    std::vector<tagROULARC> arcs;                // block-split: the base part
    std::vector<tagROULUPLINK> upLinks;
    std::vector<tagROULPAIR> prohibited;
    std::vector<tagROULTIMED> timed;
    std::vector<tagROULCOMPLEX> complex;
    std::vector<tagROULTURN> turns;
    std::vector<tagROULRANGE> complexTurns;
    std::vector<tagROULCROSSPAIR> crossPairs;
    std::vector<tagROULCROSSLINK> crossLinks;
    std::vector<tagROULRANGE> downHeads;
    std::vector<tagROULDOWNLINK> downLinks;
};

// A simple node record (not complex, border or patch) with its lists.
tagROULNODE routeSimpleNode(uint32_t firstRelated, uint32_t related, uint32_t firstTimed, uint32_t timed,
                            uint32_t firstProhibited, uint32_t prohibited);
// An arc record with the fields route planning reads.
tagROULARC routeArc(uint8_t roadClass, uint8_t roadType, uint8_t passage, uint32_t length, uint8_t startBearing,
                    uint8_t endBearing);

// Where the writer put each array of each mesh of a decoded block.
struct RouteBlockLayout {
    std::vector<std::array<uint32_t, ROULF_ARRAYS>> arrayPos;
    std::vector<uint32_t> headPos;
};
// The decoded block of meshes (u16 count, heads, stretches). A block-split
// mesh gives every link an entry in linkEnds (and upLinks) but only its base
// part in arcs.
std::vector<uint8_t> encodeRouteBlock(const std::vector<RouteMesh> &meshes, RouteBlockLayout *layout = nullptr);

// Blocks of arc records of a block-split level-0 mesh.
struct RouteSplit {
    bool wideDir = true;
    uint32_t baseA = 0;
    uint32_t baseB = 0;
    uint32_t nearFirst = 0;
    uint32_t nearCount = 0;
    std::vector<uint16_t> linkToBlock;  // one per link of the mesh; its size is the total link count
    struct Block {
        uint32_t firstLink = 0;
        uint32_t gap = 0;  // bytes between the directory and the block's records
        std::vector<tagROULARC> arcs;
    };
    std::vector<Block> blocks;
};

// Up-road data: per sub-mesh, per link {level-1 road id, level-2 road id}.
struct RouteUpRoad {
    bool plain = false;  // stored without compression
    std::vector<std::vector<std::array<uint32_t, 2>>> subMeshes;
};

// One mesh entry of a level. An entry with no meshes and sameBlockAs < 0
// writes the position word 'emptyWord' (no data).
struct RouteEntry {
    std::vector<RouteMesh> meshes;
    int32_t sameBlockAs = -1;  // 0-based entry of the same level whose block this entry shares
    uint32_t emptyWord = 0;
    bool split = false;
    RouteSplit splitData;
    bool hasUpRoad = false;
    RouteUpRoad upRoad;
};

struct RouteFile {
    std::string version = "ROUTE 1";
    std::array<bool, ROULF_LEVELS> present{true, true, true};
    std::array<std::vector<RouteEntry>, ROULF_LEVELS> levels;
    // Called with each decoded block before it is stored (hostile variants).
    std::function<void(uint32_t level, uint32_t entry, std::vector<uint8_t> &decoded)> tamper;
};

// File positions of what writeRouteFile wrote (0 where nothing).
struct RouteFileLayout {
    struct Entry {
        uint32_t entryPos = 0;
        uint32_t blockPos = 0;  // block head or sizes
        uint32_t sizesPos = 0;
        uint32_t mapPos = 0;
        uint32_t dirPos = 0;
        uint32_t upRoadPos = 0;
        RouteBlockLayout block;
    };
    std::array<std::vector<Entry>, ROULF_LEVELS> levels;
};
std::vector<uint8_t> writeRouteFile(const RouteFile &file, RouteFileLayout *layout = nullptr);
// The decoded up-road data (u32 K, K counts, entries).
std::vector<uint8_t> encodeUpRoad(const RouteUpRoad &up);

// Type 11: rows[k - 1] is the row number (1..G) of mesh number k; matrix
// holds G x G rows of (G + 7) / 8 bytes.
struct RouteMeshCorridor {
    bool countInFile = true;  // the head's word at 108 set, M written at 112
    uint16_t side = 0;
    std::vector<uint16_t> rows;
    std::vector<uint8_t> matrix;
    void resize(uint16_t g);
    void set(uint32_t startRow, uint32_t endRow, uint32_t row);  // 1-based rows
};
std::vector<uint8_t> writeMeshCorridor(const RouteMeshCorridor &corridor);

// Type 10: cells[end + C x start] is the bitset of (C + 7) / 8 bytes of the
// cities between two cities. Layouts 64 and 128 write each bitset split over
// two bitset positions (even and odd cities) with the other two positions 0.
struct RouteCityCorridor {
    uint32_t layout = ROULF_CCORR_LAYOUT_BITS;
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint8_t>> cells;
    uint32_t countWord = 0;  // when non-zero, written at 112 instead of layout << 24 | C
    void resize(uint32_t cities);
    void set(uint32_t start, uint32_t end, uint32_t city);
};
std::vector<uint8_t> writeCityCorridor(const RouteCityCorridor &corridor);

// ---- Synthetic three-level grids ----
// Level 0 is a side x side grid of nodes with a link to the east and to the
// north of every node (2 side (side - 1) grid links); level 1 keeps every
// step1-th row and column, level 2 every step2-th (step2 a multiple of step1).
// Every level is cut into meshes of meshSide x meshSide of its own nodes,
// meshesPerBlock meshes to a stored block.
//
// Mesh lines. A grid link whose ends lie in two meshes is cut at the mesh
// line into two stored links, one per mesh: the half at its start node and
// the half at its end node (the start half is linkLength / 2 long on level 0,
// the end half the rest), joined by a pair of border nodes, one in each mesh,
// that name each other: each border record holds its own mesh's half, the
// other mesh's border node index, the other mesh number and sub-key. So every
// link of a mesh lies inside it, and every node's related links are links of
// its own mesh. The mesh lines of a level lie halfway between two level-0
// nodes, and those of an upper level are mesh lines of the level below (an
// upper mesh holds whole lower meshes).
//
// Link indices inside a mesh: first the links that start in it (whole or the
// start half), by node in row order (south row first, west first), east link
// before north link; then the end halves coming in from the west (south
// first), then those coming in from the south (west first). Node indices:
// the mesh's grid nodes in row order, then its border nodes in the order of
// their links.
//
// Related links of a grid node, in this order where present: the east link
// (starts here), the north link (starts here), the link from the west, the
// link from the south (both end here). One-way: every oneWayEvery-th grid
// link of level 0 (counted mesh by mesh in link index order) runs along
// only, both halves alike. An upper link (or half) covers the lower links
// (and halves) between its ends in travel order; an upper link cut at its
// own mesh line covers on each side the lower links up to the same line.
// Its length is the sum of theirs and it allows a sense only where all of
// them do. Prohibited turns: every prohibitedEvery-th level-0 node (by y side
// + x) forbids entering by its last related link and leaving by the first
// one across it (a turn, never a straight run, so the inner nodes of an
// upper link's run never forbid its way); an upper node forbids the same
// turns as the node below it wherever both links have upper links there (the
// upper links' adjacent down links are exactly those two links).
struct RouteGridParams {
    uint32_t side = 9;
    uint32_t meshSide = 4;
    uint32_t step1 = 2;
    uint32_t step2 = 4;
    uint32_t meshesPerBlock = 2;
    bool wide = true;
    uint32_t oneWayEvery = 5;       // every n-th level-0 link runs along only (0: none)
    uint32_t prohibitedEvery = 3;   // every n-th level-0 node forbids a turn (0: none)
    uint32_t linkLength = 1000;     // 0.1 m
    // Non-zero: every level-0 mesh is block-split, its first splitLinks links
    // in the base part and the rest in blocks of splitLinks arc records (one
    // mesh to a stored block, directories of 12 bytes when splitWideDir).
    uint32_t splitLinks = 0;
    bool splitWideDir = true;
};
struct RouteGrid {
    RouteFile file;
    RouteMeshCorridor meshCorridor;
    RouteCityCorridor cityCorridor;
    std::array<uint32_t, ROULF_LEVELS> linkCount{};         // stored links of each level (halves count one each)
    std::array<uint32_t, ROULF_LEVELS> meshesPerRow{};  // meshes along one side of each level
};
RouteGrid makeRouteGrid(const RouteGridParams &params);
// Where grid link (x, y, d) of a level (node coordinates of that level; d 0
// east, 1 north) is stored: the mesh and object id of its start part (the
// whole link, or its start half when cut), and of its end part (the end half
// when cut, else the same link). mesh 0 when there is no such link.
struct RouteGridLink {
    uint32_t mesh = 0;
    uint32_t id = 0;
    uint32_t farMesh = 0;
    uint32_t farId = 0;
    bool cut = false;
};
RouteGridLink routeGridLink(const RouteGridParams &params, uint32_t level, uint32_t x, uint32_t y, uint32_t d);
// Mesh number (1-based, also the entry number) of grid mesh (mx, my).
inline uint32_t routeGridMesh(uint32_t mx, uint32_t my, uint32_t meshesPerRow) { return 1 + my * meshesPerRow + mx; }

// ---- Hostile variants ----
// What a variant breaks and what the reader must answer.
enum class RouteExpect {
    LevelAbsent,      // level 'level' has no table
    EntryAbsent,      // roulf_ReadMeshEntry of (level, entry) is ROULF_ABSENT
    DecodeAbsent,     // the entry reads, its block does not decode
    MeshAbsent,       // the block decodes; mesh 'mesh' (0-based in the block) is not laid out
    ElementAbsent,    // the mesh lays out; element 'index' of array 'array' is absent
    LinkBlockAbsent,  // roulf_LinkBlock of link 'index' is ROULF_ABSENT
    BlockDirAbsent,   // roulf_ReadBlockDir of block 'index' is ROULF_ABSENT
    UpRoadAbsent,     // the entry's up-road data does not read, decode or parse
};
struct RouteHostile {
    std::string name;
    std::vector<uint8_t> bytes;
    RouteExpect expect = RouteExpect::EntryAbsent;
    uint32_t level = 0;
    uint32_t entry = 1;  // 1-based
    uint32_t mesh = 0;
    tagROULARRAYID array = ROULF_A_NODES;
    uint32_t index = 0;
};
// Variants of 'file' breaking, each in turn: the level table, mesh entries,
// sizes (an inflate size mismatch both ways), block head, link-to-block map
// and block directory of the first block-split entry, up-road data of the
// first entry that has it, every count of the first mesh head of each level,
// and element values pointing out of range. The file should hold at least
// one entry per level (the generator's grids do).
std::vector<RouteHostile> routeHostileVariants(const RouteFile &file);

// Hostile corridor files: each is refused by its parser or answers absent
// for the rows named.
struct RouteHostileCorridor {
    std::string name;
    std::vector<uint8_t> bytes;
    bool city = false;          // type 10, else type 11
    bool parseAbsent = true;    // the parser refuses the file
    uint32_t start = 1;         // else: this corridor query is absent
    uint32_t end = 1;
    uint32_t k = 1;
};
std::vector<RouteHostileCorridor> routeHostileCorridors(const RouteMeshCorridor &mesh, const RouteCityCorridor &city);

}  // namespace navi::mapdb
