// Fuzzes the route network decoders: whole route network files (level table,
// mesh entries, block heads, inflate, mesh stretches, every element, the
// link-to-block map and block directory, up-road data), decoded blocks and
// up-road data on their own, and both corridor files.
//
// Input: one selector byte (taken modulo 5), then the bytes:
//   0 a route network file (type 43), walked as a reader would;
//   1 a decoded block: u32 split total links, then the block;
//   2 decoded up-road data;
//   3 a mesh corridor file (type 11): u16 level-2 mesh count, then the file;
//   4 a city corridor file (type 10).
// Seeds (fuzz/corpus/route_mesh) come from tools/mapdb's route writer: the
// DISABLED_WriteFuzzSeeds case of test_route_files.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/route/roulfile.h"

namespace {

// Block and up-road sizes come from the input, so a few bytes could otherwise ask for a huge
// allocation. Data above this limit is skipped, and the rest of the mesh entry is still walked.
constexpr uint32_t kMaxDecoded = 4u << 20;
constexpr uint32_t kMaxWalk = 2048;

// The top byte is widened before its shift because a promoted int would overflow from 0x80 up.
// Bytes 01 02 00 00 give 513. The caller must have four bytes ready.
uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Volatile stores must be carried out, so the compiler can't discard the decoded values that feed
// them.
volatile uint32_t g_sink;

// Hands the same index to every accessor, whatever the tables' real sizes, so each one also has to
// answer for indexes past its end. A refusal is an expected result, which is why most return
// values are ignored.
void walkMesh(const tagROULMESHVIEW &v)
{
    uint32_t sum = 0;
    for (uint32_t j = 0; j <= kMaxWalk; ++j) {
        tagROULNODE node{};
        if (roulf_Node(&v, j, &node) == ROULF_OK) sum += node.unA;
        tagROULCOMPLEX c{};
        roulf_Complex(&v, j, &c);
        tagROULRANGE range{};
        roulf_ComplexTurns(&v, j, &range);
        if (roulf_DownHead(&v, j, &range) == ROULF_OK) {
            // The count comes from the decoded data, and the limit of 16 keeps one head from
            // dominating the run.
            for (uint32_t k = 0; k < range.unCount && k < 16; ++k) {
                tagROULDOWNLINK d{};
                if (roulf_DownLink(&v, range.unFirst + k, &d) == ROULF_OK) sum += d.unId;
            }
        }
        tagROULBORDER b{};
        roulf_Border(&v, j, &b);
        tagROULPATCH p{};
        if (roulf_Patch(&v, j, &p) == ROULF_OK) {
            // Searches for a key just read from the same view. The cast keeps the sum unsigned,
            // where wrapping is defined.
            sum += static_cast<uint32_t>(roulf_FindPatchKey(&v, p.aunKey[0], p.aunKey[1]));
        }
        // These go into the sum whether or not the calls below succeed, so they need a value from
        // the start.
        uint32_t s = 0;
        uint32_t t = 0;
        roulf_LinkEnds(&v, j, &s, &t);
        tagROULARC a{};
        if (roulf_Arc(&v, j, &a) == ROULF_OK) sum += a.unLength;
        tagROULRELATED rel{};
        roulf_Related(&v, j, &rel);
        tagROULUPLINK u{};
        roulf_UpLink(&v, j, &u);
        tagROULPAIR pair{};
        roulf_Prohibited(&v, j, &pair);
        tagROULTIMED tm{};
        roulf_Timed(&v, j, &tm);
        tagROULTURN turn{};
        roulf_Turn(&v, j, &turn);
        tagROULCROSSPAIR cp{};
        roulf_CrossPair(&v, j, &cp);
        tagROULCROSSLINK cl{};
        roulf_CrossLink(&v, j, &cl);
        roulf_FullIndex(&v, j, &s);
        roulf_FullList(&v, j, &t);
        sum += s + t;
    }
    g_sink = sum;
}

void walkBlock(const uint8_t *block, uint32_t size, uint32_t splitTotal)
{
    const int32_t n = roulf_BlockMeshCount(block, size);
    // A negative count must stop here, since the cast to size_t would turn it into an enormous
    // vector size.
    if (n <= 0) return;
    std::vector<tagROULMESHVIEW> views(static_cast<size_t>(n));
    const int32_t laid = roulf_ParseBlock(block, size, splitTotal, views.data(), static_cast<uint32_t>(n));
    // A negative result from the parser simply runs no rounds.
    for (int32_t i = 0; i < laid && i < 8; ++i) walkMesh(views[static_cast<size_t>(i)]);
}

void walkUpRoad(const uint8_t *data, uint32_t size)
{
    tagROULUPROAD up{};
    if (roulf_ParseUpRoad(data, size, &up) != ROULF_OK) return;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    // The number equal to the count is tried too: with 3 sub-meshes, s runs from 0 to 3.
    for (uint32_t s = 0; s <= up.unSubMeshes && s < 64; ++s) {
        for (uint32_t link = 0; link < 64; ++link) roulf_UpRoad(&up, s, link, &l1, &l2);
    }
    g_sink = l1 + l2;
}

void walkFile(const uint8_t *file, uint32_t size)
{
    tagROULFILEHEAD head{};
    if (roulf_ReadFileHead(file, size, &head) != ROULF_OK) return;
    for (uint32_t level = 0; level < ROULF_LEVELS; ++level) {
        for (uint32_t k = 1; k <= head.aunMeshCount[level] && k <= 64; ++k) {
            tagROULMESHENTRY e{};
            // A refused entry skips only its own mesh; the following ones are still read.
            if (roulf_ReadMeshEntry(file, size, &head, level, k, &e) != ROULF_OK) continue;
            if (e.unDecoded <= kMaxDecoded) {
                std::vector<uint8_t> decoded(e.unDecoded);
                if (roulf_DecodeBlock(file, size, &e, decoded.data(), e.unDecoded) == ROULF_OK) {
                    walkBlock(decoded.data(), e.unDecoded, e.bSplit ? e.stHead.unTotalLinks : 0);
                }
            }
            // Works on the file itself, so it runs even when the block above was too large or
            // failed to decode. Entries that aren't split do no rounds.
            for (uint32_t link = 0; e.bSplit && link <= e.stHead.unTotalLinks && link < kMaxWalk; ++link) {
                const int32_t block = roulf_LinkBlock(file, size, &e, link);
                tagROULBLOCKDIR dir{};
                tagROULARC a{};
                // The order matters: the block number must be positive before it becomes unsigned,
                // and the directory must be filled before the arc is read through it.
                if (block > 0 && roulf_ReadBlockDir(file, size, &e, static_cast<uint32_t>(block), &dir) == ROULF_OK &&
                    roulf_BlockArc(file, size, &dir, link, &a) == ROULF_OK) {
                    g_sink = a.unLength;
                }
            }
            uint32_t stored = 0;
            uint32_t length = 0;
            if (roulf_UpRoadSizes(file, size, e.unUpRoadPos, &stored, &length) == ROULF_OK && length <= kMaxDecoded) {
                std::vector<uint8_t> up(length);
                if (roulf_DecodeUpRoad(file, size, e.unUpRoadPos, up.data(), length) == ROULF_OK) {
                    walkUpRoad(up.data(), length);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The selector byte must exist, and the upper limit also makes the later narrowing to 32 bits
    // lossless.
    if (size < 1 || size > (8u << 20)) return 0;
    // Each input in its own heap block, so that a read past the end is caught.
    const std::vector<uint8_t> body(data + 1, data + size);
    // May be null when only the selector was given; n is then 0, and the cases that read a prefix
    // check n first.
    const uint8_t *p = body.data();
    const uint32_t n = static_cast<uint32_t>(body.size());
    switch (data[0] % 5) {
    case 0:
        walkFile(p, n);
        break;
    case 1:
        if (n >= 4) {
            // Copied again so that the block starts at its own allocation, without the four prefix
            // bytes before it.
            const std::vector<uint8_t> block(p + 4, p + n);
            walkBlock(block.data(), n - 4, le32(p));
        }
        break;
    case 2:
        walkUpRoad(p, n);
        break;
    case 3:
        if (n >= 2) {
            const std::vector<uint8_t> file(p + 2, p + n);
            tagROULMESHCORR corr{};
            if (roulf_ParseMeshCorridor(file.data(), n - 2, p[0] | (p[1] << 8), &corr) == ROULF_OK) {
                int32_t sum = 0;
                // Each limit of 24 holds the triple loop to 13,824 calls.
                for (uint32_t s = 0; s <= corr.unMeshes && s < 24; ++s) {
                    for (uint32_t e = 0; e <= corr.unMeshes && e < 24; ++e) {
                        for (uint32_t k = 0; k <= corr.unMeshes && k < 24; ++k) {
                            sum += roulf_MeshInCorridor(file.data(), &corr, s, e, k);
                        }
                    }
                }
                g_sink = static_cast<uint32_t>(sum);
            }
        }
        break;
    default: {
        tagROULCITYCORR corr{};
        if (roulf_ParseCityCorridor(p, n, &corr) == ROULF_OK) {
            // One output buffer, sized by the parsed header, is reused for every pair of cities.
            std::vector<uint8_t> bits(corr.unBytes);
            for (uint32_t s = 0; s <= corr.unCities && s < 16; ++s) {
                for (uint32_t e = 0; e <= corr.unCities && e < 16; ++e) {
                    roulf_CityCorridor(p, n, &corr, s, e, bits.data());
                }
            }
            g_sink = static_cast<uint32_t>(roulf_CityIndex(p, &corr, 110000)) + roulf_CityCode(p, &corr, 1);
        }
        break;
    }
    }
    return 0;
}
