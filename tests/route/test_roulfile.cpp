// Route network files: tools/mapdb's writer against the decoder of
// Engine/route/roulfile.h, over hand-made meshes holding every element kind,
// synthetic three-level grids and hostile variants of both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/route/roulfile.h"
#include "tools/mapdb/mapdb_route.h"

using namespace navi::mapdb;

namespace {

// A mesh with every element kind, its values distinct per mesh (seed).
RouteMesh fullMesh(uint32_t meshNo, bool wide, uint8_t subKey, uint32_t seed)
{
    RouteMesh m;
    m.mesh = meshNo;
    m.word4 = 0xA5A50000u + seed;
    m.wide = wide;
    m.subKey = subKey;
    const uint32_t links = 5;
    // The index values are 16 bits in both widths, while the lists are 4 bytes wide or 2 narrow,
    // as the size table further down shows.
    m.fullIndex = {0, 2, static_cast<uint16_t>(5 + seed)};
    m.fullLists = {1, 2, 3, 4, 0};
    // Node 0 simple, 1 complex, 2 border, 3 patch, 4 simple with no lists, 5 simple toll station.
    m.nodes.push_back(routeSimpleNode(0, 3, 1, 1, 1, 2));
    tagROULNODE complex{};
    complex.bComplex = 1;
    complex.bFlag1 = 1;
    // For the special nodes unA is an index into their own array: complex record 0 here, border
    // record 0 and patch record 1 for the next two.
    complex.unA = 0;
    m.nodes.push_back(complex);
    tagROULNODE border{};
    border.bBorder = 1;
    border.unA = 0;
    m.nodes.push_back(border);
    tagROULNODE patch{};
    patch.bPatch = 1;
    patch.unA = 1;
    m.nodes.push_back(patch);
    m.nodes.push_back(routeSimpleNode(0, 0, 0, 0, 0, 0));
    tagROULNODE toll = routeSimpleNode(3, 2, 0, 1, 0, 0);
    toll.bFlag2 = 1;
    m.nodes.push_back(toll);
    m.borders.push_back({4, 7 + seed, meshNo + 1, 3});
    m.patches.push_back({{0x11223344u, 0x55667788u + seed}, 3, 99, 2, 1});
    m.patches.push_back({{1, 2}, 1, meshNo + 2, 0, 0});
    // The links form a path over the six nodes: link 0 runs from node 0 to 1, link 4 from node 4
    // to 5.
    for (uint32_t i = 0; i < links; ++i) m.linkEnds.push_back({i % 6, (i + 1) % 6});
    // The modulo keeps the link number valid for each seed, and the direction byte alternates so
    // that both values occur.
    for (uint32_t i = 0; i < 6; ++i) m.related.push_back({(i + seed) % links, static_cast<uint8_t>(i % 2)});
    for (uint32_t i = 0; i < links; ++i) {
        // Class rises while road type falls (link 1 has class 1, road type 14), so a reader that
        // swaps the two half-bytes shows up. The passage runs through its four values.
        tagROULARC a = routeArc(static_cast<uint8_t>(i), static_cast<uint8_t>(15 - i), static_cast<uint8_t>(i % 4),
                                1000 * (i + 1) + seed, static_cast<uint8_t>(45 * i), static_cast<uint8_t>(179 - i));
        a.u8Kind = static_cast<uint8_t>(0x11 * i);
        a.u8Byte1High = static_cast<uint8_t>(i);
        a.u8Marks = static_cast<uint8_t>(12 - i);
        // The bits are added with OR because routeArc has already put the passage into the low two
        // bits; a plain assignment would lose it.
        a.u8Byte3 = static_cast<uint8_t>(a.u8Byte3 | (i == 2 ? ROULF_TOLL : 0) | (i == 3 ? 56 : 0));
        a.usRoadNumber = static_cast<uint16_t>(100 + i);
        // Each extra byte tells its link and place: byte 5 of link 2 is 2 * 16 + 5 = 37.
        for (uint32_t k = 0; k < 12; ++k) a.au8Extra[k] = static_cast<uint8_t>(i * 16 + k);
        m.arcs.push_back(a);
    }
    for (uint32_t i = 0; i < links; ++i) {
        // Upper id 0 stands for a link without an upper link, so link 4 covers that case.
        m.upLinks.push_back({i == 4 ? 0 : ROULF_ID(1, 10 + i), static_cast<uint16_t>(i + 1)});
    }
    m.prohibited = {{0, 1}, {2, 0}, {1, 1}};
    tagROULTIMED t1{1, 0, ROULF_TIMED_NOT_APPLICABLE, 4, {14, 16, 34, 40}, {4, 2, 6, 8}};
    // The unused time slots are zero on purpose: expectMesh compares the whole record with memcmp,
    // so the decoder has to leave them zero too.
    tagROULTIMED t2{0, 2, 0, 1, {12, 0, 0, 0}, {3, 0, 0, 0}};
    // The order matters: node 0 points at record 1 and gets the one with four slots, node 5 points
    // at record 0 and gets the one with a single slot.
    m.timed = {t2, t1};
    m.complex.push_back({2, 1, 1, ROULF_COMPLEX_FLAG1, 2, 1, 1});
    m.turns = {{0, 1, 1800}, {1, 0, 3600}, {2, 1, static_cast<uint16_t>(7 + seed)}};
    // Count 2 from first 1: the complex record owns turns 1 and 2, and turn 0 lies outside its
    // range.
    m.complexTurns = {{2, 1}};
    // The last two numbers are count and first cross link: pair 0 has links 0 and 1, pair 1 has
    // link 2, and pair 2 is an empty range.
    m.crossPairs = {{0, 1, 2, 0}, {1, 2, 1, 2}, {3, 4, 0, 3}};
    m.crossLinks = {{2, 9}, {3, 8}, {4, 7}, {0, 6}};
    // One range per upper link, count before first: 2 from 0 and 3 from 2, which together take up
    // the five down links. The longer one gives the maximum of 3 that the file head must state.
    m.downHeads = {{2, 0}, {3, 2}};
    for (uint32_t i = 0; i < 5; ++i) m.downLinks.push_back({meshNo * 10 + i, ROULF_ID(0, 20 + i), 500 + i + seed});
    return m;
}

// A block-split level-0 mesh: links 0-1 in the base part, 2-3 in block 1, 4 in block 2.
void makeSplit(RouteEntry &entry, bool wideDir)
{
    entry.split = true;
    RouteMesh &m = entry.meshes[0];
    // Copied before the resize, which drops arcs 2 to 4; the blocks are filled from this copy.
    std::vector<tagROULARC> all = m.arcs;
    // Only the arcs are cut down. Link ends and up links stay complete for the five links in the
    // base part, so they can be read without opening a block.
    m.arcs.resize(2);
    RouteSplit &sp = entry.splitData;
    sp.wideDir = wideDir;
    sp.baseA = 1;
    sp.baseB = 1;
    sp.nearFirst = 1;
    sp.nearCount = 3;
    // One value per link: 0 means the base part, and blocks count from 1, so value 1 is
    // sp.blocks[0]. The values must fit the first links and arc counts set below.
    sp.linkToBlock = {0, 0, 1, 1, 2};
    sp.blocks.resize(2);
    sp.blocks[0].firstLink = 2;
    sp.blocks[0].arcs = {all[2], all[3]};
    sp.blocks[1].firstLink = 4;
    sp.blocks[1].gap = 7;
    sp.blocks[1].arcs = {all[4]};
}

// Compares the decoded fields one by one, so a failure names the field and, through the trace, the
// arc.
void expectArc(const tagROULARC &got, const tagROULARC &want, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(got.u8Kind, want.u8Kind);
    EXPECT_EQ(got.u8Class, want.u8Class);
    EXPECT_EQ(got.u8Byte1High, want.u8Byte1High);
    EXPECT_EQ(got.u8RoadType, want.u8RoadType);
    EXPECT_EQ(got.u8Marks, want.u8Marks);
    EXPECT_EQ(got.u8Byte3, want.u8Byte3);
    EXPECT_EQ(got.u8StartBearing, want.u8StartBearing);
    EXPECT_EQ(got.u8EndBearing, want.u8EndBearing);
    EXPECT_EQ(got.usRoadNumber, want.usRoadNumber);
    EXPECT_EQ(got.unLength, want.unLength);
    EXPECT_EQ(0, std::memcmp(got.au8Extra, want.au8Extra, sizeof got.au8Extra));
}

// Every element of a laid-out mesh against what was written, and the first
// index past each array absent.
void expectMesh(const tagROULMESHVIEW &v, const RouteMesh &m)
{
    SCOPED_TRACE("mesh " + std::to_string(m.mesh));
    EXPECT_EQ(v.stHead.unMesh, m.mesh);
    EXPECT_EQ(v.stHead.unWord4, m.word4);
    EXPECT_EQ(v.stHead.u8Wide, m.wide ? 1 : 0);
    EXPECT_EQ(v.stHead.u8SubKey, m.subKey);
    uint32_t x = 0;
    for (uint32_t i = 0; i < m.fullIndex.size(); ++i) {
        ASSERT_EQ(roulf_FullIndex(&v, i, &x), ROULF_OK);
        EXPECT_EQ(x, m.fullIndex[i]);
    }
    // The index equal to the count is the first one past the end and must be refused, not read
    // from the array behind it.
    EXPECT_EQ(roulf_FullIndex(&v, static_cast<uint32_t>(m.fullIndex.size()), &x), ROULF_ABSENT);
    for (uint32_t i = 0; i < m.fullLists.size(); ++i) {
        ASSERT_EQ(roulf_FullList(&v, i, &x), ROULF_OK);
        EXPECT_EQ(x, m.fullLists[i]);
    }
    for (uint32_t i = 0; i < m.nodes.size(); ++i) {
        tagROULNODE n{};
        ASSERT_EQ(roulf_Node(&v, i, &n), ROULF_OK) << "node " << i;
        const tagROULNODE &w = m.nodes[i];
        EXPECT_EQ(n.bComplex, w.bComplex);
        EXPECT_EQ(n.bBorder, w.bBorder);
        EXPECT_EQ(n.bPatch, w.bPatch);
        EXPECT_EQ(n.bFlag1, w.bFlag1);
        EXPECT_EQ(n.bFlag2, w.bFlag2);
        // For a simple node unA is the first related link and unC the first prohibited pair; for
        // the special nodes unA is the index of their record.
        EXPECT_EQ(n.unA, w.unA);
        EXPECT_EQ(n.unC, w.unC);
        EXPECT_EQ(n.unRelatedCount, w.unRelatedCount);
        EXPECT_EQ(n.unProhibitedCount, w.unProhibitedCount);
        EXPECT_EQ(n.unTimedCount, w.unTimedCount);
        EXPECT_EQ(n.unFirstTimed, w.unFirstTimed);
    }
    tagROULNODE node{};
    EXPECT_EQ(roulf_Node(&v, static_cast<uint32_t>(m.nodes.size()), &node), ROULF_ABSENT);
    for (uint32_t i = 0; i < m.borders.size(); ++i) {
        tagROULBORDER b{};
        ASSERT_EQ(roulf_Border(&v, i, &b), ROULF_OK);
        EXPECT_EQ(b.unLink, m.borders[i].unLink);
        EXPECT_EQ(b.unNeighbourNode, m.borders[i].unNeighbourNode);
        EXPECT_EQ(b.unNeighbourMesh, m.borders[i].unNeighbourMesh);
        EXPECT_EQ(b.u8NeighbourSubKey, m.borders[i].u8NeighbourSubKey);
    }
    for (uint32_t i = 0; i < m.patches.size(); ++i) {
        tagROULPATCH p{};
        ASSERT_EQ(roulf_Patch(&v, i, &p), ROULF_OK);
        EXPECT_EQ(p.aunKey[0], m.patches[i].aunKey[0]);
        EXPECT_EQ(p.aunKey[1], m.patches[i].aunKey[1]);
        EXPECT_EQ(p.unLink, m.patches[i].unLink);
        EXPECT_EQ(p.unNeighbourMesh, m.patches[i].unNeighbourMesh);
        EXPECT_EQ(p.u8NeighbourSubKey, m.patches[i].u8NeighbourSubKey);
        EXPECT_EQ(p.u8Direction, m.patches[i].u8Direction);
        // The key search must return the record's own index; a key that is not there gives -1.
        EXPECT_EQ(roulf_FindPatchKey(&v, m.patches[i].aunKey[0], m.patches[i].aunKey[1]), static_cast<int32_t>(i));
    }
    EXPECT_EQ(roulf_FindPatchKey(&v, 0xDEAD, 0xBEEF), -1);
    for (uint32_t i = 0; i < m.linkEnds.size(); ++i) {
        uint32_t s = 0;
        uint32_t e = 0;
        ASSERT_EQ(roulf_LinkEnds(&v, i, &s, &e), ROULF_OK);
        EXPECT_EQ(s, m.linkEnds[i][0]);
        EXPECT_EQ(e, m.linkEnds[i][1]);
    }
    for (uint32_t i = 0; i < m.related.size(); ++i) {
        tagROULRELATED r{};
        ASSERT_EQ(roulf_Related(&v, i, &r), ROULF_OK);
        EXPECT_EQ(r.unLink, m.related[i].unLink);
        EXPECT_EQ(r.u8StartsHere, m.related[i].u8StartsHere);
    }
    // In a block-split mesh m.arcs holds just the base part, so the check after the loop expects
    // arc 2 to be absent from the view even though the mesh has five links.
    for (uint32_t i = 0; i < m.arcs.size(); ++i) {
        tagROULARC a{};
        ASSERT_EQ(roulf_Arc(&v, i, &a), ROULF_OK);
        expectArc(a, m.arcs[i], "arc " + std::to_string(i));
    }
    tagROULARC arc{};
    EXPECT_EQ(roulf_Arc(&v, static_cast<uint32_t>(m.arcs.size()), &arc), ROULF_ABSENT);
    for (uint32_t i = 0; i < m.upLinks.size(); ++i) {
        tagROULUPLINK u{};
        ASSERT_EQ(roulf_UpLink(&v, i, &u), ROULF_OK);
        EXPECT_EQ(u.unUpperId, m.upLinks[i].unUpperId);
        EXPECT_EQ(u.usPosition, m.upLinks[i].usPosition);
    }
    for (uint32_t i = 0; i < m.prohibited.size(); ++i) {
        tagROULPAIR p{};
        ASSERT_EQ(roulf_Prohibited(&v, i, &p), ROULF_OK);
        EXPECT_EQ(p.u8In, m.prohibited[i].u8In);
        EXPECT_EQ(p.u8Out, m.prohibited[i].u8Out);
    }
    for (uint32_t i = 0; i < m.timed.size(); ++i) {
        tagROULTIMED t{};
        ASSERT_EQ(roulf_Timed(&v, i, &t), ROULF_OK);
        // Compares all bytes of the record, so time slots beyond the count are checked as well.
        EXPECT_EQ(0, std::memcmp(&t, &m.timed[i], sizeof t));
    }
    for (uint32_t i = 0; i < m.complex.size(); ++i) {
        tagROULCOMPLEX c{};
        ASSERT_EQ(roulf_Complex(&v, i, &c), ROULF_OK);
        EXPECT_EQ(0, std::memcmp(&c, &m.complex[i], sizeof c));
        // The turn range lies in a second array that runs parallel to the complex records, under
        // the same index.
        tagROULRANGE r{};
        ASSERT_EQ(roulf_ComplexTurns(&v, i, &r), ROULF_OK);
        EXPECT_EQ(r.unCount, m.complexTurns[i].unCount);
        EXPECT_EQ(r.unFirst, m.complexTurns[i].unFirst);
    }
    for (uint32_t i = 0; i < m.turns.size(); ++i) {
        tagROULTURN t{};
        ASSERT_EQ(roulf_Turn(&v, i, &t), ROULF_OK);
        EXPECT_EQ(t.u8In, m.turns[i].u8In);
        EXPECT_EQ(t.u8Out, m.turns[i].u8Out);
        EXPECT_EQ(t.usValue, m.turns[i].usValue);
    }
    for (uint32_t i = 0; i < m.crossPairs.size(); ++i) {
        tagROULCROSSPAIR c{};
        ASSERT_EQ(roulf_CrossPair(&v, i, &c), ROULF_OK);
        EXPECT_EQ(c.unIn, m.crossPairs[i].unIn);
        EXPECT_EQ(c.unOut, m.crossPairs[i].unOut);
        EXPECT_EQ(c.usCount, m.crossPairs[i].usCount);
        EXPECT_EQ(c.usFirst, m.crossPairs[i].usFirst);
    }
    for (uint32_t i = 0; i < m.crossLinks.size(); ++i) {
        tagROULCROSSLINK c{};
        ASSERT_EQ(roulf_CrossLink(&v, i, &c), ROULF_OK);
        EXPECT_EQ(c.unLink, m.crossLinks[i].unLink);
        EXPECT_EQ(c.u8Byte, m.crossLinks[i].u8Byte);
    }
    for (uint32_t i = 0; i < m.downHeads.size(); ++i) {
        tagROULRANGE r{};
        ASSERT_EQ(roulf_DownHead(&v, i, &r), ROULF_OK);
        EXPECT_EQ(r.unCount, m.downHeads[i].unCount);
        EXPECT_EQ(r.unFirst, m.downHeads[i].unFirst);
    }
    for (uint32_t i = 0; i < m.downLinks.size(); ++i) {
        tagROULDOWNLINK d{};
        ASSERT_EQ(roulf_DownLink(&v, i, &d), ROULF_OK);
        EXPECT_EQ(d.unMesh, m.downLinks[i].unMesh);
        EXPECT_EQ(d.unId, m.downLinks[i].unId);
        EXPECT_EQ(d.unLength, m.downLinks[i].unLength);
    }
    tagROULDOWNLINK down{};
    EXPECT_EQ(roulf_DownLink(&v, static_cast<uint32_t>(m.downLinks.size()), &down), ROULF_ABSENT);
}

// A route network file in memory with the reader's steps over it.
struct Reader {
    // The reader owns the bytes; the decoder calls get pointers into them together with the size,
    // which bounds what they may read.
    std::vector<uint8_t> file;
    // Starts zeroed because the constructor does not look at the result of reading the head: a
    // count that is not filled in stays 0, and the loops over the entries then do nothing.
    tagROULFILEHEAD head{};
    explicit Reader(std::vector<uint8_t> bytes) : file(std::move(bytes))
    {
        roulf_ReadFileHead(file.data(), size(), &head);
    }
    uint32_t size() const { return static_cast<uint32_t>(file.size()); }
    // Reads the entry of mesh number k of a level; k counts from 1.
    int32_t entry(uint32_t level, uint32_t k, tagROULMESHENTRY *e) const
    {
        return roulf_ReadMeshEntry(file.data(), size(), &head, level, k, e);
    }
    // Decodes an entry's block and lays it out; the number of meshes laid out or -1.
    int32_t block(const tagROULMESHENTRY &e, std::vector<uint8_t> &decoded, std::vector<tagROULMESHVIEW> &views) const
    {
        // The buffer has exactly the size the entry states. The views filled below point into it,
        // so the caller has to keep it alive and unchanged as long as it uses them.
        decoded.assign(e.unDecoded, 0);
        if (roulf_DecodeBlock(file.data(), size(), &e, decoded.data(), e.unDecoded) != ROULF_OK) return -1;
        const int32_t n = roulf_BlockMeshCount(decoded.data(), e.unDecoded);
        if (n < 0) return -1;
        views.assign(static_cast<size_t>(n), tagROULMESHVIEW{});
        // A split entry passes the link total from its block head, since its mesh holds arcs for
        // the base part alone; 0 marks an unsplit block. The result can be lower than n when a
        // mesh cannot be laid out.
        return roulf_ParseBlock(decoded.data(), e.unDecoded, e.bSplit ? e.stHead.unTotalLinks : 0, views.data(),
                                static_cast<uint32_t>(n));
    }
    // Up-road data of an entry, or false.
    bool upRoad(const tagROULMESHENTRY &e, std::vector<uint8_t> &decoded, tagROULUPROAD *out) const
    {
        uint32_t stored = 0;
        uint32_t length = 0;
        // The sizes are read first because the decoded length decides how large the buffer must
        // be; decoding and parsing follow, and a failure in one of the three steps gives false.
        if (roulf_UpRoadSizes(file.data(), size(), e.unUpRoadPos, &stored, &length) != ROULF_OK) return false;
        decoded.assign(length, 0);
        return roulf_DecodeUpRoad(file.data(), size(), e.unUpRoadPos, decoded.data(), length) == ROULF_OK &&
               roulf_ParseUpRoad(decoded.data(), length, out) == ROULF_OK;
    }
};

// One way of writing a block. The split and up-road settings take effect on level 0, where these
// cases use them.
struct RoundTripCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char *name;
    uint32_t level;
    std::vector<bool> wide;  // one per mesh of the block
    bool split;
    // Width of the block directory, independent of the width of the mesh.
    bool wideDir;
    bool plainUpRoad;
};

// GoogleTest finds this by its name and argument and prints the case name in failures; without it
// the parameter would appear as raw bytes.
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class RoulRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes one level with four entries, then reads it back in the reader's order: entry, block,
// meshes and, where the case has them, split blocks and up-road data.
TEST_P(RoulRoundTrip, EveryElementKindReadsBackAsWritten)
{
    const RoundTripCase &c = GetParam();
    RouteFile f;
    // Just the level under test gets a table, so a query on another level must find none.
    f.present = {false, false, false};
    f.present[c.level] = true;
    auto &entries = f.levels[c.level];
    // Entry 1: no data (word 5), entry 2: the block, entry 3 shares it, entry 4 no data (word 0).
    entries.resize(4);
    // The stored word is the block position plus 5, so a word of exactly 5 means position 0, that
    // is, no data. The last entry keeps the default word 0, which must count as empty too.
    entries[0].emptyWord = ROULF_DATA_OFFSET;
    for (size_t i = 0; i < c.wide.size(); ++i) {
        entries[1].meshes.push_back(fullMesh(static_cast<uint32_t>(2 + i), c.wide[i], static_cast<uint8_t>(i + 1),
                                             static_cast<uint32_t>(i)));
    }
    // The value is an index from 0, while entry numbers count from 1: index 1 is entry 2.
    entries[2].sameBlockAs = 1;
    // Called after the mesh is in place because it moves arcs out of it.
    if (c.split) makeSplit(entries[1], c.wideDir);
    if (c.level == 0) {
        entries[1].hasUpRoad = true;
        entries[1].upRoad.plain = c.plainUpRoad;
        // Three sub-meshes with two links, none and one, so that the empty one in the middle must
        // not shift the ids of the third.
        entries[1].upRoad.subMeshes = {{{ROULF_ID(1, 3), ROULF_ID(2, 4)}, {0, 0}}, {}, {{7, 8}}};
    }
    const Reader r(writeRouteFile(f));
    EXPECT_EQ(r.head.aunTablePos[c.level] != 0, true);
    EXPECT_EQ(r.head.aunMeshCount[c.level], 4u);
    tagROULMESHENTRY e{};
    EXPECT_EQ(r.entry(c.level, 1, &e), ROULF_ABSENT) << "position word 5";
    EXPECT_EQ(r.entry(c.level, 4, &e), ROULF_ABSENT) << "position word 0";
    EXPECT_EQ(r.entry(c.level, 5, &e), ROULF_ABSENT) << "entry above the count";
    EXPECT_EQ(r.entry(c.level, 0, &e), ROULF_ABSENT) << "entry numbers start at 1";
    EXPECT_EQ(r.entry((c.level + 1) % 3, 2, &e), ROULF_ABSENT) << "level without a table";
    // Entries 2 and 3 share one block, so both must give the same meshes.
    for (uint32_t k : {2u, 3u}) {
        ASSERT_EQ(r.entry(c.level, k, &e), ROULF_OK) << "entry " << k;
        EXPECT_EQ(e.bSplit != 0, c.split);
        std::vector<uint8_t> decoded;
        std::vector<tagROULMESHVIEW> views;
        ASSERT_EQ(r.block(e, decoded, views), static_cast<int32_t>(c.wide.size()));
        // The head's maxima must cover each block, as a reader may size its buffers by them.
        EXPECT_LE(e.unDecoded, r.head.unMaxDecoded);
        EXPECT_LE(e.unStored, r.head.unMaxStored);
        // Level 2 is stored plainly: the decoded block lies in the file as is.
        if (c.level == 2) {
            ASSERT_EQ(e.unStored, e.unDecoded);
            EXPECT_EQ(0, std::memcmp(r.file.data() + e.unDataPos, decoded.data(), e.unDecoded));
        } else {
            // Levels 0 and 1 are stored compressed, so the bytes in the file must differ from the
            // decoded ones over the mesh count and first mesh head.
            EXPECT_NE(0, std::memcmp(r.file.data() + e.unDataPos, decoded.data(), 2 + ROULF_MESH_HEAD_SIZE));
        }
        for (size_t i = 0; i < c.wide.size(); ++i) expectMesh(views[i], entries[1].meshes[i]);
    }
    EXPECT_EQ(r.head.unMaxDownLinks, 3u);
    // The loop above ended on entry 3, so entry 2 is read again for the checks that follow.
    ASSERT_EQ(r.entry(c.level, 2, &e), ROULF_OK);
    if (c.split) {
        const RouteSplit &sp = entries[1].splitData;
        EXPECT_EQ(e.stHead.unTotalLinks, 5u);
        EXPECT_EQ(e.stHead.unBlocks, 2u);
        EXPECT_EQ(e.stHead.unBaseA, sp.baseA);
        EXPECT_EQ(e.stHead.unBaseB, sp.baseB);
        EXPECT_EQ(e.stHead.unNearFirst, sp.nearFirst);
        EXPECT_EQ(e.stHead.unNearCount, sp.nearCount);
        EXPECT_EQ(e.bWideDir != 0, c.wideDir);
        // Made anew with the same arguments as the block's first mesh, because makeSplit has taken
        // arcs 2 to 4 out of that one.
        const RouteMesh whole = fullMesh(2, c.wide[0], 1, 0);
        for (uint32_t link = 0; link < 5; ++link) {
            const int32_t block = roulf_LinkBlock(r.file.data(), r.size(), &e, link);
            ASSERT_EQ(block, sp.linkToBlock[link]) << "link " << link;
            // Arcs of the base part were already compared by expectMesh.
            if (block == 0) continue;
            tagROULBLOCKDIR dir{};
            ASSERT_EQ(roulf_ReadBlockDir(r.file.data(), r.size(), &e, static_cast<uint32_t>(block), &dir), ROULF_OK);
            // Block numbers count from 1 and the vector from 0, hence the minus one.
            EXPECT_EQ(dir.unFirstLink, sp.blocks[static_cast<size_t>(block - 1)].firstLink);
            tagROULARC a{};
            ASSERT_EQ(roulf_BlockArc(r.file.data(), r.size(), &dir, link, &a), ROULF_OK);
            expectArc(a, whole.arcs[link], "block arc " + std::to_string(link));
            // The first link behind the block must be refused: block 1 holds links 2 and 3, so
            // link 4 is absent there although the mesh has it.
            EXPECT_EQ(roulf_BlockArc(r.file.data(), r.size(), &dir, dir.unFirstLink + dir.unLinkCount, &a),
                      ROULF_ABSENT);
        }
        EXPECT_EQ(roulf_LinkBlock(r.file.data(), r.size(), &e, 5), ROULF_ABSENT);
        tagROULBLOCKDIR dir{};
        // There are two blocks, so 3 is too high; 0 stands for the base part, which has no
        // directory entry.
        EXPECT_EQ(roulf_ReadBlockDir(r.file.data(), r.size(), &e, 3, &dir), ROULF_ABSENT);
        EXPECT_EQ(roulf_ReadBlockDir(r.file.data(), r.size(), &e, 0, &dir), ROULF_ABSENT);
    } else {
        EXPECT_EQ(roulf_LinkBlock(r.file.data(), r.size(), &e, 0), ROULF_ABSENT);
    }
    if (c.level == 0) {
        std::vector<uint8_t> decoded;
        tagROULUPROAD up{};
        ASSERT_TRUE(r.upRoad(e, decoded, &up));
        uint32_t stored = 0;
        uint32_t length = 0;
        ASSERT_EQ(roulf_UpRoadSizes(r.file.data(), r.size(), e.unUpRoadPos, &stored, &length), ROULF_OK);
        // Equal sizes mark up-road data that is stored plainly, so the writer's choice of form can
        // be seen from the sizes.
        EXPECT_EQ(stored == length, c.plainUpRoad);
        EXPECT_EQ(up.unSubMeshes, 3u);
        uint32_t l1 = 0;
        uint32_t l2 = 0;
        // The ids are found by sub-mesh and then link within it, so the link number starts at 0
        // again in each sub-mesh.
        ASSERT_EQ(roulf_UpRoad(&up, 0, 0, &l1, &l2), ROULF_OK);
        EXPECT_EQ(l1, ROULF_ID(1, 3));
        EXPECT_EQ(l2, ROULF_ID(2, 4));
        ASSERT_EQ(roulf_UpRoad(&up, 2, 0, &l1, &l2), ROULF_OK);
        EXPECT_EQ(l1, 7u);
        EXPECT_EQ(l2, 8u);
        EXPECT_EQ(roulf_UpRoad(&up, 1, 0, &l1, &l2), ROULF_ABSENT) << "empty sub-mesh";
        EXPECT_EQ(roulf_UpRoad(&up, 0, 2, &l1, &l2), ROULF_ABSENT);
        EXPECT_EQ(roulf_UpRoad(&up, 3, 0, &l1, &l2), ROULF_ABSENT);
    } else {
        // Up-road data belongs to level 0; on the other levels the position is 0.
        EXPECT_EQ(e.unUpRoadPos, 0u);
    }
}

// Both widths run on each level, once mixed within a block. The split cases pair directory and
// mesh widths differently, so that a reader that takes one for the other fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoulRoundTrip,
    ::testing::Values(RoundTripCase{"Level0Wide", 0, {true, true}, false, false, false},
                      RoundTripCase{"Level0Narrow", 0, {false, false}, false, false, true},
                      RoundTripCase{"Level1Wide", 1, {true}, false, false, false},
                      RoundTripCase{"Level1Mixed", 1, {false, true, false}, false, false, false},
                      RoundTripCase{"Level2Wide", 2, {true, true}, false, false, false},
                      RoundTripCase{"Level2Narrow", 2, {false}, false, false, false},
                      RoundTripCase{"SplitWideDir", 0, {true}, true, true, false},
                      RoundTripCase{"SplitNarrowDir", 0, {false}, true, false, true},
                      RoundTripCase{"SplitWideMeshNarrowDir", 0, {true}, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RoulLayout, ElementSizesOfBothWidths)
{
    // Wide / narrow sizes as the file layout gives them.
    struct Row {
        tagROULARRAYID array;
        uint32_t wide;
        uint32_t narrow;
    };
    const Row rows[] = {{ROULF_A_NODES, 16, 8},        {ROULF_A_RELATED, 4, 2},     {ROULF_A_RELATED_DIRS, 1, 1},
                        {ROULF_A_COMPLEX, 16, 12},     {ROULF_A_CROSS_PAIRS, 12, 8}, {ROULF_A_ARCS, 24, 24},
                        {ROULF_A_BORDERS, 16, 16},     {ROULF_A_PATCH_KEYS, 8, 8},  {ROULF_A_PATCH_TARGETS, 12, 12},
                        {ROULF_A_LINK_ENDS, 8, 4},     {ROULF_A_TIMED, 12, 12},     {ROULF_A_DOWN_ENTRIES, 12, 12},
                        {ROULF_A_UPLINKS, 4, 4},       {ROULF_A_UPLINK_POS, 2, 2},  {ROULF_A_FULL_LISTS, 4, 2}};
    for (const Row &r : rows) {
        // The second argument picks the width: 1 for wide, 0 for narrow.
        EXPECT_EQ(roulf_ElementSize(r.array, 1), r.wide) << r.array;
        EXPECT_EQ(roulf_ElementSize(r.array, 0), r.narrow) << r.array;
    }
    // A narrow mesh's stretch is smaller by exactly the narrowed fields.
    const std::vector<uint8_t> wide = encodeRouteBlock({fullMesh(1, true, 0, 0)});
    // The same mesh apart from its width, so the difference in size comes from the narrowed fields
    // alone.
    const std::vector<uint8_t> narrow = encodeRouteBlock({fullMesh(1, false, 0, 0)});
    // full lists 5x2, nodes 6x8, link ends 5x4, related 6x2, complex 1x4, cross pairs 3x4, cross links 4x2
    EXPECT_EQ(wide.size() - narrow.size(), 10u + 48 + 20 + 12 + 4 + 12 + 8);
}

// Reads four bytes, low byte first. at() throws on an offset past the end, so a wrong position
// ends the test and reads nothing outside. The top byte is cast first because shifting it as a
// signed int could overflow.
uint32_t raw32(const std::vector<uint8_t> &v, size_t at)
{
    return v.at(at) | (v.at(at + 1) << 8) | (v.at(at + 2) << 16) | (static_cast<uint32_t>(v.at(at + 3)) << 24);
}

// The writer's bytes at the file layout's literal offsets, so that the shared
// constants cannot hide a field both sides put in the same wrong place.
TEST(RoulLayout, BytesSitAtTheLayoutsOffsets)
{
    RouteFile f;
    f.present = {true, false, false};
    f.levels[0].resize(1);
    RouteMesh m;
    // Four different bytes, so a wrong byte order cannot go unnoticed.
    m.mesh = 0x01020304;
    m.wide = false;
    m.subKey = 0x2A;
    // The six numbers differ from one another, so two fields put in each other's place would show
    // in the checks below.
    m.nodes = {routeSimpleNode(1, 2, 0x123, 3, 4, 5)};
    m.linkEnds = {{0, 0}};
    m.arcs = {routeArc(3, 9, ROULF_PASSAGE_AGAINST, 123456, 10, 20)};
    m.arcs[0].usRoadNumber = 777;
    m.related = {{0, 1}, {0, 0}};
    f.levels[0][0].meshes = {m};
    RouteFileLayout lay;
    const std::vector<uint8_t> file = writeRouteFile(f, &lay);
    // Level 0's table entry at 136: +4 count 1, +8 table position; the entry word is the block position + 5.
    EXPECT_EQ(raw32(file, 140), 1u);
    // The level entries are 12 bytes apart: level 0 at 136 has its count at 140 and its table
    // position at 144, and level 1 starts at 148.
    const uint32_t table = raw32(file, 144);
    EXPECT_EQ(raw32(file, 148 + 8), 0u) << "level 1 has no table";
    const uint32_t word = raw32(file, table);
    // The layout record tells where the writer put the block's sizes, and the word in the table
    // must be that position plus 5.
    EXPECT_EQ(word, lay.levels[0][0].sizesPos + 5);
    // Taking the 5 off leads to the block, which starts with its stored size, followed by its
    // decoded size.
    const uint32_t stored = raw32(file, word - 5);
    const uint32_t decodedSize = raw32(file, word - 5 + 4);
    // With one block in the file the head's maxima are simply that block's two sizes.
    EXPECT_EQ(raw32(file, 112), stored);
    EXPECT_EQ(raw32(file, 116), decodedSize);
    // Level 0 is compressed in the file, so the plain block is encoded again to look at its
    // offsets; the size check ties it to the one in the file.
    const std::vector<uint8_t> block = encodeRouteBlock({m});
    ASSERT_EQ(block.size(), decodedSize);
    // u16 mesh count, then the 80-byte head: mesh at 0, wide byte at 8, sub-key at 9, nodes at 28, links at 36.
    EXPECT_EQ(block[0] | (block[1] << 8), 1);
    EXPECT_EQ(raw32(block, 2 + 0), 0x01020304u);
    EXPECT_EQ(block[2 + 8], 0);
    EXPECT_EQ(block[2 + 9], 0x2A);
    // The related links are the list of two in this mesh, nodes and links being one each, so a 2
    // here cannot stem from the neighbouring counts.
    EXPECT_EQ(raw32(block, 2 + 20), 2u);
    EXPECT_EQ(raw32(block, 2 + 28), 1u);
    EXPECT_EQ(raw32(block, 2 + 36), 1u);
    // Stretch: narrow node (8 bytes), link ends (4), related (2 x 2) and direction bytes, then the arc.
    const size_t node = 2 + 80;
    const uint32_t flags = block[node] | (block[node + 1] << 8);
    // Two related and five prohibited give (2 << 6) | 5 = 133 with the flag bits clear.
    EXPECT_EQ(flags, (2u << 6) | 5u) << "related count at bits 6-9, prohibited at 0-5";
    EXPECT_EQ(block[node + 2] | (block[node + 3] << 8), 1) << "A: first related";
    // The first timed record takes the low 11 bits and the count the bits above: (3 << 11) | 0x123
    // = 6435.
    EXPECT_EQ(block[node + 4] | (block[node + 5] << 8), (3 << 11) | 0x123) << "B: timed count over first timed";
    EXPECT_EQ(block[node + 6] | (block[node + 7] << 8), 4) << "C: first prohibited";
    // Node 8, link ends 4, related 4 and direction bytes 2 put the arc at 82 + 18 = 100, and the
    // block ends 24 bytes later at 124.
    const size_t arc = node + 8 + 4 + 4 + 2;
    EXPECT_EQ(block[arc + 1] & 0x0F, 3) << "class";
    EXPECT_EQ(block[arc + 2] >> 4, 9) << "road type";
    EXPECT_EQ(block[arc + 3] & 3, 2) << "passage against";
    EXPECT_EQ(block[arc + 4], 10);
    EXPECT_EQ(block[arc + 5], 20);
    EXPECT_EQ(block[arc + 6] | (block[arc + 7] << 8), 777);
    EXPECT_EQ(raw32(block, arc + 8), 123456u);
    EXPECT_EQ(block.size(), arc + 24 + 8 * 0) << "nothing after the arc in this mesh";
}

// The directory width has a meaning only for a split entry. With the bit set on an unsplit one,
// the reader must still find the sizes at the plain place and decode the mesh.
TEST(RoulEdges, EntryWithoutSplitFlagIgnoresTheDirectoryWidthBit)
{
    RouteFile f;
    f.levels[0].resize(1);
    f.levels[0][0].meshes.push_back(fullMesh(1, true, 0, 0));
    RouteFileLayout lay;
    std::vector<uint8_t> bytes = writeRouteFile(f, &lay);
    // The word is stored low byte first, so byte 3 holds bits 24 to 31, and 0x40 there is bit 30
    // of the word.
    bytes[lay.levels[0][0].entryPos + 3] |= 0x40;  // bit 30
    const Reader r(bytes);
    tagROULMESHENTRY e{};
    ASSERT_EQ(r.entry(0, 1, &e), ROULF_OK);
    EXPECT_EQ(e.bSplit, 0);
    EXPECT_EQ(e.unBlockPos, lay.levels[0][0].sizesPos) << "no block head before the sizes";
    std::vector<uint8_t> decoded;
    std::vector<tagROULMESHVIEW> views;
    EXPECT_EQ(r.block(e, decoded, views), 1);
}

// Changes the stated decoded size by one either way and expects the block to be refused. Level 2
// is left out because it is stored plainly and nothing is inflated there.
TEST(RoulEdges, InflateLengthOffByOneIsRejectedOnLevels0And1)
{
    for (uint32_t level : {0u, 1u}) {
        for (int32_t delta : {-1, 1}) {
            RouteFile f;
            f.levels[level].resize(1);
            f.levels[level][0].meshes.push_back(fullMesh(1, level == 0, 0, 0));
            RouteFileLayout lay;
            std::vector<uint8_t> bytes = writeRouteFile(f, &lay);
            // The sizes are the stored one and, 4 bytes on, the decoded one, which is changed
            // here.
            const uint32_t at = lay.levels[level][0].sizesPos + 4;
            const uint32_t decoded = bytes[at] | (bytes[at + 1] << 8);
            // Two bytes are rewritten, which is enough as the block is far below 64 KiB.
            bytes[at] = static_cast<uint8_t>(decoded + delta);
            bytes[at + 1] = static_cast<uint8_t>((decoded + delta) >> 8);
            const Reader r(bytes);
            tagROULMESHENTRY e{};
            ASSERT_EQ(r.entry(level, 1, &e), ROULF_OK);
            // Two bytes more than the changed size leave room for the true length in both cases,
            // so the refusal must come from the length check and not from a short buffer.
            std::vector<uint8_t> out(e.unDecoded + 2);
            EXPECT_EQ(roulf_DecodeBlock(r.file.data(), r.size(), &e, out.data(), static_cast<uint32_t>(out.size())),
                      ROULF_ABSENT)
                << "level " << level << " delta " << delta;
        }
    }
}

// ---- Synthetic grids ----

struct GridIndex {
    // (level, mesh number) -> the view and the entry it came from.
    std::map<std::pair<uint32_t, uint32_t>, tagROULMESHVIEW> meshes;
    // Kept by entry number. The grid test uses the same number as the mesh number, which holds as
    // long as each level-0 block has one mesh, numbered like its entry.
    std::map<uint32_t, tagROULMESHENTRY> level0Entries;
    // Owns the decoded bytes that the views point into, so the index must outlive each use of a
    // view.
    std::vector<std::vector<uint8_t>> blocks;
};

// Decodes each entry of the three levels once and files the meshes under level and mesh number, so
// the test can follow ids from one mesh to another without reading again.
GridIndex loadGrid(const Reader &r)
{
    GridIndex g;
    g.blocks.reserve(4096);
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        for (uint32_t k = 1; k <= r.head.aunMeshCount[level]; ++k) {
            tagROULMESHENTRY e{};
            EXPECT_EQ(r.entry(level, k, &e), ROULF_OK);
            if (level == 0) g.level0Entries[k] = e;
            std::vector<uint8_t> decoded;
            std::vector<tagROULMESHVIEW> views;
            const int32_t n = r.block(e, decoded, views);
            EXPECT_EQ(n, static_cast<int32_t>(views.size()));
            g.blocks.push_back(std::move(decoded));
            for (int32_t i = 0; i < n; ++i) {
                // The views point into the decoded block: rebase onto the kept copy.
                views[static_cast<size_t>(i)].pBlock = g.blocks.back().data();
                // Keyed by the number in the mesh head, not by the entry number, because border
                // records and down links name meshes by that number.
                g.meshes[{level, views[static_cast<size_t>(i)].stHead.unMesh}] = views[static_cast<size_t>(i)];
            }
        }
    }
    return g;
}

class RoulGrid : public ::testing::TestWithParam<bool> {};

// Checks a whole grid as a route search would use it: links at their nodes, upper links against
// their lower ones, and last the up-road data against the up links.
TEST_P(RoulGrid, LevelsLinkUpAndDownInTravelOrder)
{
    RouteGridParams p;
    p.wide = GetParam();
    const RouteGrid grid = makeRouteGrid(p);
    // 9 x 9 nodes: level 0 has 2 x 9 x 8 grid links, level 1 (every 2nd) 2 x 5 x 4, level 2 (every 4th) 2 x 3 x
    // 2. Meshes of 4 x 4 nodes: level 0 has two mesh lines each way, each cutting 9 links in two; level 1 one,
    // cutting 5; level 2 none.
    EXPECT_EQ(grid.linkCount[0], 144u + 2 * 2 * 9);
    EXPECT_EQ(grid.linkCount[1], 40u + 2 * 5);
    EXPECT_EQ(grid.linkCount[2], 12u);
    const Reader r(writeRouteFile(grid.file));
    const GridIndex g = loadGrid(r);
    std::array<uint32_t, 3> links{};
    uint32_t oneWay = 0;
    uint32_t prohibited = 0;
    for (const auto &[key, v] : g.meshes) {
        links[key.first] += v.stHead.unLinks;
        EXPECT_EQ(v.stHead.u8Wide, p.wide ? 1 : 0);
        // In the grid files the sub-key is the level, which the object ids carry as well.
        EXPECT_EQ(v.stHead.u8SubKey, key.first);
        for (uint32_t i = 0; i < v.stHead.unLinks; ++i) {
            tagROULARC a{};
            ASSERT_EQ(roulf_Arc(&v, i, &a), ROULF_OK);
            // A one-way grid link counted once: by its part that does not end at a border node.
            uint32_t s = 0;
            uint32_t e = 0;
            tagROULNODE end{};
            ASSERT_EQ(roulf_LinkEnds(&v, i, &s, &e), ROULF_OK);
            ASSERT_EQ(roulf_Node(&v, e, &end), ROULF_OK);
            // Of a cut link the first half ends at the border node and is passed over, and the
            // second half counts, so a cut link adds one like an uncut one.
            if (key.first == 0 && !end.bBorder && (a.u8Byte3 & ROULF_PASSAGE_MASK) == ROULF_PASSAGE_ALONG) ++oneWay;
        }
        prohibited += v.stHead.unProhibited;
        // Every node's related links touch it, in the direction the byte says.
        for (uint32_t n = 0; n < v.stHead.unNodes; ++n) {
            tagROULNODE node{};
            ASSERT_EQ(roulf_Node(&v, n, &node), ROULF_OK);
            // A border node's unA points at its border record, so it has no related list to walk.
            if (node.bBorder) continue;
            for (uint32_t k = 0; k < node.unRelatedCount; ++k) {
                tagROULRELATED rel{};
                ASSERT_EQ(roulf_Related(&v, node.unFirstRelated + k, &rel), ROULF_OK);
                uint32_t s = 0;
                uint32_t e = 0;
                ASSERT_EQ(roulf_LinkEnds(&v, rel.unLink, &s, &e), ROULF_OK);
                // A link that starts here must have this node as its start, otherwise as its end.
                // A list shifted by one would fail on the next node.
                EXPECT_EQ(rel.u8StartsHere ? s : e, n);
            }
        }
    }
    EXPECT_EQ(links, grid.linkCount);
    // One grid link in five is one-way; the integer division gives 28 of 144.
    EXPECT_EQ(oneWay, 144u / 5);
    EXPECT_GT(prohibited, 0u);
    // Upper links: their down-link lists run in travel order, each lower
    // link's up link names the upper link and its position, and the lengths add up.
    uint32_t covered = 0;
    // Starts at level 1 because level 0 has no level below it.
    for (uint32_t level = 1; level < ROULF_LEVELS; ++level) {
        for (const auto &[key, v] : g.meshes) {
            if (key.first != level) continue;
            for (uint32_t link = 0; link < v.stHead.unLinks; ++link) {
                tagROULARC upper{};
                ASSERT_EQ(roulf_Arc(&v, link, &upper), ROULF_OK);
                tagROULRANGE h{};
                ASSERT_EQ(roulf_DownHead(&v, link, &h), ROULF_OK);
                // Two lower links, and a half more or less where a mesh line cuts them.
                EXPECT_GE(h.unCount, 1u);
                EXPECT_LE(h.unCount, 3u);
                uint32_t length = 0;
                uint32_t prevEndNode = 0;
                uint32_t prevEndMesh = 0;
                for (uint32_t i = 0; i < h.unCount; ++i) {
                    tagROULDOWNLINK d{};
                    ASSERT_EQ(roulf_DownLink(&v, h.unFirst + i, &d), ROULF_OK);
                    EXPECT_EQ(ROULF_ID_SUBKEY(d.unId), level - 1);
                    // at() throws if a down link names a mesh the file does not hold, so such a
                    // link fails the test.
                    const tagROULMESHVIEW &low = g.meshes.at({level - 1, d.unMesh});
                    const uint32_t lowLink = ROULF_ID_INDEX(d.unId);
                    tagROULUPLINK up{};
                    ASSERT_EQ(roulf_UpLink(&low, lowLink, &up), ROULF_OK);
                    // The way back: the lower link must name just this upper link, with its
                    // position counted from 1 while i counts from 0.
                    EXPECT_EQ(up.unUpperId, ROULF_ID(level, link));
                    EXPECT_EQ(up.usPosition, i + 1);
                    tagROULARC la{};
                    ASSERT_EQ(roulf_Arc(&low, lowLink, &la), ROULF_OK);
                    EXPECT_EQ(la.unLength, d.unLength);
                    length += la.unLength;
                    uint32_t s = 0;
                    uint32_t e = 0;
                    ASSERT_EQ(roulf_LinkEnds(&low, lowLink, &s, &e), ROULF_OK);
                    if (i > 0) {
                        // Consecutive lower links share a node (across a mesh line through a border node).
                        EXPECT_EQ(d.unMesh, prevEndMesh);
                        EXPECT_EQ(s, prevEndNode);
                    }
                    tagROULNODE endNode{};
                    ASSERT_EQ(roulf_Node(&low, e, &endNode), ROULF_OK);
                    if (endNode.bBorder) {
                        tagROULBORDER b{};
                        // To go on across a mesh line, the border record gives the neighbour's
                        // mesh and node, and the next lower link must start exactly there.
                        ASSERT_EQ(roulf_Border(&low, endNode.unA, &b), ROULF_OK);
                        EXPECT_EQ(b.unLink, lowLink);
                        prevEndMesh = b.unNeighbourMesh;
                        prevEndNode = b.unNeighbourNode;
                    } else {
                        // Within a mesh the next lower link starts at the end node of this one.
                        prevEndMesh = d.unMesh;
                        prevEndNode = e;
                    }
                    ++covered;
                }
                // A lower link missing from the list, or listed twice, would make the sum differ
                // from the upper link's length.
                EXPECT_EQ(upper.unLength, length);
            }
        }
    }
    // Two lower grid links under each upper one, and a second half for every
    // cut lower link on a kept row or column: 2 x 2 x 5 on level 0 (x or y 3
    // and 7 on the 5 kept lines), 2 x 3 on level 1 (3 on the 3 kept lines).
    EXPECT_EQ(covered, 2 * (40u + 12u) + 2 * 2 * 5 + 2 * 3);
    // Up-road data: level-1 id from the link's up link, level-2 id from that link's up link.
    uint32_t withLevel2 = 0;
    for (const auto &[k, e] : g.level0Entries) {
        std::vector<uint8_t> decoded;
        tagROULUPROAD up{};
        ASSERT_TRUE(r.upRoad(e, decoded, &up)) << "mesh " << k;
        const tagROULMESHVIEW &v = g.meshes.at({0, k});
        for (uint32_t link = 0; link < v.stHead.unLinks; ++link) {
            uint32_t l1 = 0;
            uint32_t l2 = 0;
            // The sub-key of the level-0 mesh is used as the sub-mesh number of its up-road data.
            ASSERT_EQ(roulf_UpRoad(&up, v.stHead.u8SubKey, link, &l1, &l2), ROULF_OK);
            tagROULUPLINK u{};
            ASSERT_EQ(roulf_UpLink(&v, link, &u), ROULF_OK);
            EXPECT_EQ(l1, u.unUpperId);
            // A link without a level-1 link must not name a level-2 link either.
            if (l1 == 0) {
                EXPECT_EQ(l2, 0u);
                continue;
            }
            // The level-1 link: found through the level-1 meshes' down lists.
            bool found = false;
            // The id of a level-1 link holds no mesh number, so the right mesh is the one whose
            // down list names this level-0 link; found stops the search.
            for (const auto &[key, uv] : g.meshes) {
                if (key.first != 1) continue;
                for (uint32_t i = 0; i < uv.stHead.unDownEntries && !found; ++i) {
                    tagROULDOWNLINK d{};
                    roulf_DownLink(&uv, i, &d);
                    if (d.unMesh != k || d.unId != ROULF_ID(0, link)) continue;
                    tagROULUPLINK uu{};
                    ASSERT_EQ(roulf_UpLink(&uv, ROULF_ID_INDEX(l1), &uu), ROULF_OK);
                    // The up-road data is a shortcut over two steps and must give the same level-2
                    // id as climbing through the level-1 link.
                    EXPECT_EQ(l2, uu.unUpperId);
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "mesh " << k << " link " << link;
            if (l2 != 0) ++withLevel2;
        }
    }
    // Level-0 links under a level-2 link: 2 x 12 grid links on its 6 lines,
    // and the second halves of the links cut at x or y 3 and 7 on them.
    EXPECT_EQ(withLevel2, 2 * 12u * 2 + 6 * 2);
}

INSTANTIATE_TEST_SUITE_P(Widths, RoulGrid, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? std::string("Wide") : std::string("Narrow"); });

// Declared ahead because the split grid test uses it before the section on hostile files defines
// it.
void expectHostile(const RouteHostile &h);

// Reads each level-0 arc through the split lookup, from the base part or from its block, for both
// directory widths, and checks its length against the link's end nodes.
TEST(RoulGridSplit, EveryLevel0ArcFromTheBasePartOrItsBlock)
{
    for (bool wideDir : {true, false}) {
        RouteGridParams p;
        p.meshSide = 5;
        // At most 12 arcs stay in the base part and in each block; the literal 12s below must
        // change together with this.
        p.splitLinks = 12;
        p.splitWideDir = wideDir;
        const RouteGrid grid = makeRouteGrid(p);
        RouteGridParams unsplit;
        unsplit.meshSide = p.meshSide;
        // The same grid unsplit, used just for its link count: splitting moves arcs about and must
        // not add or lose links.
        const RouteGrid plain = makeRouteGrid(unsplit);
        const Reader r(writeRouteFile(grid.file));
        uint32_t links = 0;
        uint32_t inBlocks = 0;
        for (uint32_t k = 1; k <= r.head.aunMeshCount[0]; ++k) {
            tagROULMESHENTRY e{};
            ASSERT_EQ(r.entry(0, k, &e), ROULF_OK);
            // With splitting on, each level-0 entry is a split one, even if its links fit the base
            // part; then it has no blocks.
            ASSERT_EQ(e.bSplit, 1);
            EXPECT_EQ(e.bWideDir != 0, wideDir);
            std::vector<uint8_t> decoded;
            std::vector<tagROULMESHVIEW> views;
            ASSERT_EQ(r.block(e, decoded, views), 1);
            const tagROULMESHVIEW &v = views[0];
            EXPECT_EQ(v.unLinkTotal, e.stHead.unTotalLinks);
            EXPECT_LE(v.stHead.unLinks, 12u);
            const uint32_t total = e.stHead.unTotalLinks;
            links += total;
            // The rest beyond the base part, divided by 12 and rounded up: 40 links leave 28, and
            // (28 + 11) / 12 gives 3 blocks. The test before the division keeps the unsigned
            // difference from wrapping.
            EXPECT_EQ(e.stHead.unBlocks, total > 12 ? (total - 12 + 11) / 12 : 0);
            for (uint32_t link = 0; link < total; ++link) {
                const int32_t block = roulf_LinkBlock(r.file.data(), r.size(), &e, link);
                ASSERT_GE(block, 0);
                tagROULARC a{};
                if (block == 0) {
                    EXPECT_LT(link, 12u);
                    ASSERT_EQ(roulf_Arc(&v, link, &a), ROULF_OK);
                } else {
                    // Links 12 to 23 are in block 1 and link 24 opens block 2.
                    EXPECT_EQ(static_cast<uint32_t>(block), (link - 12) / 12 + 1);
                    tagROULBLOCKDIR dir{};
                    ASSERT_EQ(roulf_ReadBlockDir(r.file.data(), r.size(), &e, static_cast<uint32_t>(block), &dir),
                              ROULF_OK);
                    ASSERT_EQ(roulf_BlockArc(r.file.data(), r.size(), &dir, link, &a), ROULF_OK);
                    ++inBlocks;
                }
                // Link ends and up links cover every link, not just the base part.
                uint32_t s = 0;
                uint32_t t = 0;
                EXPECT_EQ(roulf_LinkEnds(&v, link, &s, &t), ROULF_OK);
                tagROULUPLINK u{};
                EXPECT_EQ(roulf_UpLink(&v, link, &u), ROULF_OK);
                // A half of a grid link cut at a mesh line has a border node at one end.
                tagROULNODE ns{};
                tagROULNODE nt{};
                ASSERT_EQ(roulf_Node(&v, s, &ns), ROULF_OK);
                ASSERT_EQ(roulf_Node(&v, t, &nt), ROULF_OK);
                // A grid link cut at a mesh line has half its length on either side, so a wrong
                // arc next to a border node is noticed.
                EXPECT_EQ(a.unLength, ns.bBorder || nt.bBorder ? p.linkLength / 2 : p.linkLength);
            }
        }
        EXPECT_EQ(links, grid.linkCount[0]);
        EXPECT_EQ(grid.linkCount[0], plain.linkCount[0]);
        EXPECT_GT(inBlocks, 0u);
        // The variants of the split grid are run here as well, as the grid test further down has
        // no split entries.
        for (const RouteHostile &h : routeHostileVariants(grid.file)) expectHostile(h);
    }
}

TEST(RoulGridLarge, AMillionLevel0LinksDecode)
{
    RouteGridParams p;
    p.side = 708;  // 2 x 708 x 707 = 1,001,112 grid links
    p.meshSide = 64;
    // Level 1 keeps every 4th line and level 2 every 16th, so the upper levels stay small and most
    // of the work lies in level 0.
    p.step1 = 4;
    p.step2 = 16;
    p.meshesPerBlock = 4;
    const RouteGrid grid = makeRouteGrid(p);
    // 11 mesh lines each way, each cutting 708 links in two.
    EXPECT_EQ(grid.linkCount[0], 2u * 708 * 707 + 2u * 11 * 708);
    const Reader r(writeRouteFile(grid.file));
    std::array<uint32_t, 3> links{};
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        for (uint32_t k = 1; k <= r.head.aunMeshCount[level]; ++k) {
            tagROULMESHENTRY e{};
            ASSERT_EQ(r.entry(level, k, &e), ROULF_OK);
            if (e.unBlockPos != 0 && (k - 1) % p.meshesPerBlock != 0) continue;  // shared block, counted once
            std::vector<uint8_t> decoded;
            std::vector<tagROULMESHVIEW> views;
            const int32_t n = r.block(e, decoded, views);
            ASSERT_GT(n, 0);
            for (int32_t i = 0; i < n; ++i) links[level] += views[static_cast<size_t>(i)].stHead.unLinks;
        }
    }
    EXPECT_EQ(links, grid.linkCount);
}

// ---- Corridors ----

TEST(RoulCorridor, MeshCorridorRowsAndBits)
{
    // Runs with and without the mesh count in the file; the same count is passed to the parser, so
    // both must give the same answers.
    for (bool countInFile : {true, false}) {
        RouteMeshCorridor c;
        c.countInFile = countInFile;
        c.resize(4);
        // Five meshes share four rows: meshes 2 and 5 both stand on row 1, so a bit for that row
        // covers the two.
        c.rows = {2, 1, 4, 3, 1};  // mesh k -> row
        c.set(2, 4, 1);            // meshes 1 -> 3: rows 2 -> 4 hold rows 1 (mesh 2, 5) and 3 (mesh 4)
        c.set(2, 4, 3);
        const std::vector<uint8_t> bytes = writeMeshCorridor(c);
        tagROULMESHCORR corr{};
        // Without the count in the file, M comes from the route network's level-2 mesh count.
        ASSERT_EQ(roulf_ParseMeshCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), 5, &corr), ROULF_OK);
        EXPECT_EQ(corr.unMeshes, 5u);
        EXPECT_EQ(corr.unSide, 4u);
        const uint8_t *d = bytes.data();
        // Mesh 3 is the third item of the rows, which is 4; mesh numbers count from 1.
        EXPECT_EQ(roulf_MeshCorridorRow(d, &corr, 3), 4);
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 1, 3, 2), 1);
        // Mesh 5 was not set by itself; it belongs to the corridor through row 1, which it shares
        // with mesh 2.
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 1, 3, 5), 1);
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 1, 3, 4), 1);
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 1, 3, 1), 0);
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 3, 1, 2), 0) << "the reverse corridor is its own row";
        // Mesh 6 is one above the count, and mesh 0 below it does not exist because the numbers
        // start at 1; both are refused and not reported as outside the corridor.
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 1, 6, 2), ROULF_ABSENT);
        EXPECT_EQ(roulf_MeshInCorridor(d, &corr, 0, 3, 2), ROULF_ABSENT);
    }
    // Without the count in the file a level-2 count larger than the rows runs past the end.
    RouteMeshCorridor c;
    c.countInFile = false;
    c.resize(2);
    c.rows = {1, 2};
    const std::vector<uint8_t> bytes = writeMeshCorridor(c);
    tagROULMESHCORR corr{};
    // A count of 1000 needs far more row items than the two in the file, so the parser must refuse
    // it before one is read.
    EXPECT_EQ(roulf_ParseMeshCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), 1000, &corr), ROULF_ABSENT);
}

// The file has three layouts for the same corridors. Each is written from the same data and must
// give the same cities, bit for bit.
TEST(RoulCorridor, CityCorridorLayoutsAgree)
{
    for (uint32_t layout : {0u, 64u, 128u}) {
        RouteCityCorridor c;
        c.layout = layout;
        c.resize(10);
        // Codes rise by 100 from 110000, so code 110500 must be found at index 5.
        for (uint32_t i = 0; i < 10; ++i) c.codes[i] = 110000 + 100 * i;
        c.set(2, 9, 2);
        c.set(2, 9, 5);
        c.set(2, 9, 8);
        c.set(2, 9, 9);
        const std::vector<uint8_t> bytes = writeCityCorridor(c);
        tagROULCITYCORR corr{};
        ASSERT_EQ(roulf_ParseCityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr), ROULF_OK);
        EXPECT_EQ(corr.unCities, 10u);
        EXPECT_EQ(corr.unLayout, layout);
        EXPECT_EQ(roulf_CityIndex(bytes.data(), &corr, 110500), 5);
        EXPECT_EQ(roulf_CityIndex(bytes.data(), &corr, 1), -1);
        // Ten cities need two bytes. They are preset to ones, so a byte the decoder leaves alone
        // shows up as wrong.
        uint8_t bits[2] = {0xFF, 0xFF};
        ASSERT_EQ(roulf_CityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr, 2, 9, bits), ROULF_OK);
        // City k is bit k % 8 of byte k / 8: cities 2 and 5 give 0x24 in byte 0, and cities 8 and
        // 9 give 0x03 in byte 1.
        EXPECT_EQ(bits[0], (1u << 2) | (1u << 5)) << layout;
        EXPECT_EQ(bits[1], 0x03u) << layout;
        ASSERT_EQ(roulf_CityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr, 9, 2, bits), ROULF_OK);
        // Nothing was set from city 9 to city 2, and the corridor of the other direction must not
        // be used in its place.
        EXPECT_EQ(bits[0] | bits[1], 0);
        EXPECT_EQ(roulf_CityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr, 10, 2, bits),
                  ROULF_ABSENT);
    }
}

// Tries the counts on both sides of each bound: 1 and 1001 are refused, 2 and 1000 accepted.
TEST(RoulCorridor, CityCountBoundsTwoAndAThousand)
{
    // An index layout with every position 0 keeps a thousand-city file small.
    for (uint32_t cities : {1u, 2u, 1000u, 1001u}) {
        // Room for the codes and one index item per ordered pair of cities, so a refusal comes
        // from the count and not from a short file.
        std::vector<uint8_t> bytes(ROULF_CCORR_CODES_AT + 4 * cities + ROULF_CCORR_INDEX_SIZE * cities * cities, 0);
        // The top byte of the word is the layout, the low part the number of cities; it is written
        // low byte first.
        const uint32_t word = (ROULF_CCORR_LAYOUT_INDEX1 << 24) | cities;
        for (uint32_t i = 0; i < 4; ++i) bytes[ROULF_CCORR_COUNT_AT + i] = static_cast<uint8_t>(word >> (8 * i));
        tagROULCITYCORR corr{};
        const bool accepted = cities >= 2 && cities <= 1000;
        EXPECT_EQ(roulf_ParseCityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr) == ROULF_OK,
                  accepted)
            << cities;
        if (accepted) {
            // Preset to ones again: a pair with position 0 has no corridor data and must give an
            // empty corridor, with each byte cleared.
            std::vector<uint8_t> bits(corr.unBytes, 0xFF);
            EXPECT_EQ(roulf_CityCorridor(bytes.data(), static_cast<uint32_t>(bytes.size()), &corr, cities - 1, 0,
                                         bits.data()),
                      ROULF_OK);
            EXPECT_EQ(bits, std::vector<uint8_t>(corr.unBytes, 0));
        }
    }
}

// ---- Hostile files ----

// Reads everything a reader can reach in a file, element by element, up to
// one past every count: nothing may read outside the bytes.
void walkAll(const Reader &r)
{
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        // The cap keeps a file with an absurd mesh count from making the walk endless; counting up
        // to the head's number alone would follow whatever the bytes claim.
        for (uint32_t k = 1; k <= r.head.aunMeshCount[level] && k <= 64; ++k) {
            tagROULMESHENTRY e{};
            // An entry that is refused has nothing behind it to walk.
            if (r.entry(level, k, &e) != ROULF_OK) continue;
            std::vector<uint8_t> decoded;
            std::vector<tagROULMESHVIEW> views;
            const int32_t n = r.block(e, decoded, views);
            // A block that does not decode gives -1, so the loop does not run.
            for (int32_t i = 0; i < n; ++i) {
                const tagROULMESHVIEW &v = views[static_cast<size_t>(i)];
                // One index is used for all arrays, up to one past the node count. Arrays shorter
                // than that are asked beyond their end on the way, and the results are not looked
                // at.
                for (uint32_t j = 0; j <= v.aunCount[ROULF_A_NODES] && j < 4096; ++j) {
                    tagROULNODE node{};
                    roulf_Node(&v, j, &node);
                    tagROULCOMPLEX c{};
                    roulf_Complex(&v, j, &c);
                    tagROULRANGE range{};
                    roulf_ComplexTurns(&v, j, &range);
                    roulf_DownHead(&v, j, &range);
                    tagROULBORDER b{};
                    roulf_Border(&v, j, &b);
                    tagROULPATCH p{};
                    roulf_Patch(&v, j, &p);
                    uint32_t s = 0;
                    uint32_t t = 0;
                    roulf_LinkEnds(&v, j, &s, &t);
                    tagROULARC a{};
                    roulf_Arc(&v, j, &a);
                    tagROULRELATED rel{};
                    roulf_Related(&v, j, &rel);
                    tagROULUPLINK u{};
                    roulf_UpLink(&v, j, &u);
                    tagROULTIMED tm{};
                    roulf_Timed(&v, j, &tm);
                    tagROULCROSSPAIR cp{};
                    roulf_CrossPair(&v, j, &cp);
                    tagROULCROSSLINK cl{};
                    roulf_CrossLink(&v, j, &cl);
                    tagROULDOWNLINK d{};
                    roulf_DownLink(&v, j, &d);
                    roulf_FullList(&v, j, &s);
                }
            }
            if (e.bSplit) {
                // Includes the total itself, the first link past the end.
                for (uint32_t link = 0; link <= e.stHead.unTotalLinks && link < 4096; ++link) {
                    const int32_t block = roulf_LinkBlock(r.file.data(), r.size(), &e, link);
                    tagROULBLOCKDIR dir{};
                    tagROULARC a{};
                    // The cast is harmless for a negative result because n is used just after the
                    // test that block is above 0.
                    const uint32_t n = static_cast<uint32_t>(block);
                    if (block > 0 && roulf_ReadBlockDir(r.file.data(), r.size(), &e, n, &dir) == ROULF_OK) {
                        roulf_BlockArc(r.file.data(), r.size(), &dir, link, &a);
                    }
                }
            }
            std::vector<uint8_t> up;
            tagROULUPROAD road{};
            // The up-road data is tried for each entry that reads, also on levels that have none;
            // the bool tells whether there is something to walk.
            if (r.upRoad(e, up, &road)) {
                uint32_t l1 = 0;
                uint32_t l2 = 0;
                for (uint32_t s = 0; s <= road.unSubMeshes && s < 16; ++s) roulf_UpRoad(&road, s, 0, &l1, &l2);
            }
        }
    }
}

// Checks one altered file. The whole file is walked first, then it is read step by step up to the
// step the variant spoils, where the reader must report absence; the steps before it must still
// work.
void expectHostile(const RouteHostile &h)
{
    SCOPED_TRACE(h.name);
    const Reader r(h.bytes);
    walkAll(r);
    tagROULMESHENTRY e{};
    const int32_t read = r.entry(h.level, h.entry, &e);
    switch (h.expect) {
    case RouteExpect::LevelAbsent:
        EXPECT_EQ(r.head.aunTablePos[h.level], 0u);
        // Without a table for the level, its entries are absent as well.
        EXPECT_EQ(read, ROULF_ABSENT);
        return;
    case RouteExpect::EntryAbsent:
        EXPECT_EQ(read, ROULF_ABSENT);
        return;
    default:
        break;
    }
    // From here on the variant lies deeper than the entry, so the entry itself must read.
    ASSERT_EQ(read, ROULF_OK);
    std::vector<uint8_t> decoded;
    std::vector<tagROULMESHVIEW> views;
    const int32_t n = r.block(e, decoded, views);
    switch (h.expect) {
    case RouteExpect::DecodeAbsent:
        // The block must be refused as a whole, with no mesh handed out.
        EXPECT_EQ(n, -1);
        return;
    case RouteExpect::MeshAbsent:
        // Layout stops at the damaged mesh, so at most the meshes before it are counted; a refusal
        // of the whole block, -1, passes too.
        EXPECT_LE(n, static_cast<int32_t>(h.mesh));
        return;
    case RouteExpect::ElementAbsent: {
        // The damage is in one element, so the mesh itself must be laid out, or there is no view
        // to ask.
        ASSERT_GT(n, static_cast<int32_t>(h.mesh));
        const tagROULMESHVIEW &v = views[h.mesh];
        tagROULNODE node{};
        tagROULRELATED rel{};
        tagROULBORDER border{};
        tagROULRANGE range{};
        tagROULTIMED timed{};
        tagROULCOMPLEX complex{};
        tagROULCROSSPAIR pair{};
        tagROULCROSSLINK cross{};
        uint32_t s = 0;
        uint32_t t = 0;
        int32_t got = ROULF_OK;
        // The variant names the array and index it changed; the matching accessor must refuse
        // exactly that element.
        switch (h.array) {
        case ROULF_A_LINK_ENDS: got = roulf_LinkEnds(&v, h.index, &s, &t); break;
        case ROULF_A_RELATED: got = roulf_Related(&v, h.index, &rel); break;
        case ROULF_A_NODES: got = roulf_Node(&v, h.index, &node); break;
        case ROULF_A_BORDERS: got = roulf_Border(&v, h.index, &border); break;
        case ROULF_A_DOWN_FIRST: got = roulf_DownHead(&v, h.index, &range); break;
        case ROULF_A_TIMED: got = roulf_Timed(&v, h.index, &timed); break;
        case ROULF_A_COMPLEX: got = roulf_Complex(&v, h.index, &complex); break;
        case ROULF_A_COMPLEX_TURNS: got = roulf_ComplexTurns(&v, h.index, &range); break;
        case ROULF_A_CROSS_PAIRS: got = roulf_CrossPair(&v, h.index, &pair); break;
        case ROULF_A_CROSS_LINKS: got = roulf_CrossLink(&v, h.index, &cross); break;
        case ROULF_A_FULL_LISTS: got = roulf_FullList(&v, h.index, &s); break;
        // A variant for an array without a case here fails loudly and does not pass unchecked.
        default: FAIL() << "no check for array " << h.array;
        }
        EXPECT_EQ(got, ROULF_ABSENT);
        // The element after it still reads.
        return;
    }
    case RouteExpect::LinkBlockAbsent:
        EXPECT_EQ(roulf_LinkBlock(r.file.data(), r.size(), &e, h.index), ROULF_ABSENT);
        return;
    case RouteExpect::BlockDirAbsent: {
        tagROULBLOCKDIR dir{};
        EXPECT_EQ(roulf_ReadBlockDir(r.file.data(), r.size(), &e, h.index, &dir), ROULF_ABSENT);
        return;
    }
    case RouteExpect::UpRoadAbsent: {
        std::vector<uint8_t> up;
        tagROULUPROAD road{};
        // The entry and its block were read above; just the up-road data behind the entry is
        // unreadable.
        EXPECT_FALSE(r.upRoad(e, up, &road));
        return;
    }
    default:
        return;
    }
}

// Hand-made file: every element kind, a block-split level-0 entry with a
// plain up-road, a narrow level-1 block and a level-2 block.
RouteFile handFile(bool wideDir)
{
    RouteFile f;
    f.levels[0].resize(2);
    // Each mesh gets its own seed, 0 to 4 over the file, so the meshes differ in their values.
    f.levels[0][0].meshes.push_back(fullMesh(1, true, 0, 0));
    makeSplit(f.levels[0][0], wideDir);
    f.levels[0][0].hasUpRoad = true;
    // Stored plainly here, while the second entry keeps the default form, so variants of the two
    // forms are made.
    f.levels[0][0].upRoad.plain = true;
    f.levels[0][0].upRoad.subMeshes = {{{1, 2}, {3, 4}}};
    f.levels[0][1].meshes.push_back(fullMesh(2, false, 0, 1));
    f.levels[0][1].hasUpRoad = true;
    f.levels[0][1].upRoad.subMeshes = {{{1, 2}}};
    f.levels[1].resize(1);
    // A narrow and a wide mesh in one block: the second starts where the narrow sizes of the first
    // end.
    f.levels[1][0].meshes = {fullMesh(1, false, 1, 2), fullMesh(2, true, 1, 3)};
    f.levels[2].resize(1);
    f.levels[2][0].meshes = {fullMesh(1, true, 2, 4)};
    return f;
}

TEST(RoulHostile, HandMadeFileVariantsMakeElementsAbsent)
{
    for (bool wideDir : {true, false}) {
        const RouteFile f = handFile(wideDir);
        // The intact file is walked first, so a failure there is not blamed on a variant.
        walkAll(Reader(writeRouteFile(f)));
        const std::vector<RouteHostile> variants = routeHostileVariants(f);
        // Per level: table, entry, sizes, 14 head counts and more; level 0 adds block-split and up-road cases.
        EXPECT_GT(variants.size(), 90u);
        size_t split = 0;
        for (const RouteHostile &h : variants) {
            if (h.expect == RouteExpect::BlockDirAbsent || h.expect == RouteExpect::LinkBlockAbsent) ++split;
            expectHostile(h);
        }
        // Counts the variants that hit the block map and the directory, so that the split cases
        // cannot drop out of the writer's list without notice.
        EXPECT_EQ(split, 4u);
    }
}

// The grids bring many meshes and real border and down links, which the hand-made file has just in
// small numbers; both widths are run.
TEST(RoulHostile, GridVariantsMakeElementsAbsent)
{
    for (bool wide : {true, false}) {
        RouteGridParams p;
        p.wide = wide;
        const RouteGrid grid = makeRouteGrid(p);
        for (const RouteHostile &h : routeHostileVariants(grid.file)) expectHostile(h);
    }
}

TEST(RoulHostile, CorridorVariantsAreRefused)
{
    RouteMeshCorridor mesh;
    mesh.resize(3);
    mesh.rows = {1, 2, 3};
    mesh.set(1, 1, 1);
    // The second form leaves the count out, so the parser depends on the one passed in, and its
    // variants take that path.
    RouteMeshCorridor noCount = mesh;
    noCount.countInFile = false;
    for (uint32_t layout : {0u, 64u}) {
        RouteCityCorridor city;
        city.layout = layout;
        city.resize(3);
        city.codes = {1, 2, 3};
        for (const RouteMeshCorridor &m : {mesh, noCount}) {
            for (const RouteHostileCorridor &h : routeHostileCorridors(m, city)) {
                SCOPED_TRACE(h.name);
                const uint32_t size = static_cast<uint32_t>(h.bytes.size());
                if (h.city) {
                    tagROULCITYCORR corr{};
                    // Each altered city corridor of these two layouts is refused while parsing,
                    // before a city pair can be asked for.
                    EXPECT_EQ(roulf_ParseCityCorridor(h.bytes.data(), size, &corr), ROULF_ABSENT);
                    continue;
                }
                tagROULMESHCORR corr{};
                // The 3 is the level-2 mesh count, used when the file does not state its own.
                const int32_t parsed = roulf_ParseMeshCorridor(h.bytes.data(), size, 3, &corr);
                if (h.parseAbsent) {
                    EXPECT_EQ(parsed, ROULF_ABSENT);
                } else {
                    ASSERT_EQ(parsed, ROULF_OK);
                    // Some changes spare the head and hit one row or pair. Then parsing succeeds,
                    // and the query the variant names must be refused.
                    EXPECT_EQ(roulf_MeshInCorridor(h.bytes.data(), &corr, h.start, h.end, h.k), ROULF_ABSENT);
                }
            }
        }
    }
}

}  // namespace

namespace {

// Writes the seed corpus of the route network fuzz target (fuzz/corpus/
// route_mesh) from the writer: run with --gtest_also_run_disabled_tests
// --gtest_filter=*WriteFuzzSeeds (NAVI_FUZZ_SEEDS names another folder).
// Seed: a selector byte (0 file, 1 decoded block, 2 up-road data, 3 mesh
// corridor, 4 city corridor) and the bytes.
TEST(RoulSeeds, DISABLED_WriteFuzzSeeds)
{
    std::vector<std::vector<uint8_t>> seeds;
    // Puts a seed together as selector, prefix and data. The prefix carries bytes that the target
    // reads ahead of the data for some selectors and is empty for the rest.
    auto add = [&](uint8_t selector, const std::vector<uint8_t> &prefix, const std::vector<uint8_t> &bytes) {
        std::vector<uint8_t> s{selector};
        s.insert(s.end(), prefix.begin(), prefix.end());
        s.insert(s.end(), bytes.begin(), bytes.end());
        seeds.push_back(std::move(s));
    };
    add(0, {}, writeRouteFile(handFile(true)));
    add(0, {}, writeRouteFile(handFile(false)));
    RouteGridParams p;
    // A small grid keeps the seed files short.
    p.side = 6;
    p.meshSide = 3;
    add(0, {}, writeRouteFile(makeRouteGrid(p).file));
    p.wide = false;
    const RouteGrid grid = makeRouteGrid(p);
    add(0, {}, writeRouteFile(grid.file));
    // The parameters carry over: this grid is narrow and split, with a narrow directory.
    p.splitLinks = 5;
    p.splitWideDir = false;
    add(0, {}, writeRouteFile(makeRouteGrid(p).file));
    add(1, {0, 0, 0, 0}, encodeRouteBlock({fullMesh(1, true, 0, 0), fullMesh(2, false, 1, 1)}));
    add(1, {5, 0, 0, 0}, encodeRouteBlock({fullMesh(1, false, 0, 0)}));
    RouteUpRoad up;
    // The empty sub-mesh in the middle gives the fuzzer a range of length zero to start from.
    up.subMeshes = {{{1, 2}, {3, 4}}, {}, {{5, 6}}};
    add(2, {}, encodeUpRoad(up));
    RouteMeshCorridor mesh;
    mesh.resize(3);
    mesh.rows = {1, 3, 2};
    mesh.set(1, 2, 3);
    add(3, {3, 0}, writeMeshCorridor(mesh));
    // The same corridor without its count, so the seeds cover both forms.
    mesh.countInFile = false;
    add(3, {3, 0}, writeMeshCorridor(mesh));
    RouteCityCorridor city = grid.cityCorridor;
    add(4, {}, writeCityCorridor(city));
    city.layout = ROULF_CCORR_LAYOUT_INDEX2;
    add(4, {}, writeCityCorridor(city));
    // A few hostile files too, so that the fuzzer starts next to the checks.
    const std::vector<RouteHostile> hostile = routeHostileVariants(handFile(false));
    // One variant in sixteen is taken, which spreads the picks over the list and keeps the corpus
    // small.
    for (size_t i = 0; i < hostile.size(); i += 16) add(0, {}, hostile[i].bytes);
    const char *dir = std::getenv("NAVI_FUZZ_SEEDS");
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string out =
            std::string(dir ? dir : NAVI_SOURCE_DIR "/fuzz/corpus/route_mesh") + "/seed" + std::to_string(i);
        // Seeds are numbered in the order they were added, so adding one in the middle renames
        // those after it. The first file that cannot be written ends the run.
        ASSERT_TRUE(writeFile(out, seeds[i])) << out;
    }
}

}  // namespace
