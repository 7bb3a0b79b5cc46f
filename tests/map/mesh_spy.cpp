// The 2D reader's wrappers of the map module's tests (see mesh_spy.h).
#include "tests/map/mesh_spy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/data/m2dl_loader.h"

extern "C" {
// Sits between the map module and the 2D reader, taking calls through the __wrap_ functions and
// passing them on through the __real_ ones. While synthetic meshes are served, foreground lists
// and reads are answered from them, with Pack building each mesh in memory; otherwise the real
// reader answers. Reads are logged and list calls counted in both cases, and a read can be made to
// fail on demand. This state is global to the process, so tests have to clear it with Serve and
// Reset.
int32_t __real_m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t __real_m2dl_GetBackMeshIDListByRect(const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys);
int32_t __real_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh);
int32_t __real_m2dl_GetBackMeshData(int32_t ignored, tagGMESHREQUEST *request, tagGMESHDATA *mesh);
}

namespace meshspy {
namespace {

// Being empty is the switch: the wrappers then use the real reader.
std::vector<SynMesh> s_meshes;
std::vector<tagGVAEOBJECTID> s_reads;
// Pairs of a key and the failures left: 0 is spent, a negative number does not run out.
std::vector<std::pair<tagGVAEOBJECTID, int>> s_failures;
// Counts foreground and background list calls together.
int s_lists = 0;

// Top is the larger y and bottom the smaller. The rectangle starts inverted so that the first
// point sets all four sides; a mesh without points stays inverted and matches no ordinary
// rectangle in List.
tagGRECT RectOf(const SynMesh &m)
{
    tagGRECT r = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    auto add = [&](const std::vector<tagGPOINT> &pts) {
        for (const tagGPOINT &p : pts) {
            r.left = std::min(r.left, p.x);
            r.right = std::max(r.right, p.x);
            r.top = std::max(r.top, p.y);
            r.bottom = std::min(r.bottom, p.y);
        }
    };
    for (const SynLine &l : m.roads) add(l.pts);
    for (const SynLine &l : m.lines) add(l.pts);
    for (const SynArea &a : m.areas) add(a.pts);
    for (const SynPoint &q : m.points) add({q.at});
    return r;
}

// Takes a failure for the key when one is set.
bool Fails(const tagGVAEOBJECTID &key)
{
    // Spent entries are passed over, so several entries for one key add up: counts 2 and 1 make
    // three reads fail. A negative count is not reduced and lasts until Reset.
    for (auto &f : s_failures) {
        if (SameMesh(f.first, key) && f.second != 0) {
            if (f.second > 0) --f.second;
            return true;
        }
    }
    return false;
}

// Returns keys in the order the meshes were served and silently drops those beyond max. With
// rect->left at 50000, a mesh whose right edge is 40000 still passes that side's test, while one
// at 39999 does not.
int32_t List(const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    int32_t n = 0;
    for (const SynMesh &m : s_meshes) {
        const tagGRECT r = RectOf(m);
        // The loader widens the rectangle by 10,000 on every side.
        if (n < max && r.left <= rect->right + 10000 && r.right >= rect->left - 10000 &&
            r.bottom <= rect->top + 10000 && r.top >= rect->bottom - 10000) {
            keys[n++] = m.key;
        }
    }
    return n;
}

// Rounds up to a multiple of 8 (1 gives 8, 8 stays 8, 13 gives 16), which keeps each piece of a
// packed block aligned for the structures placed there.
uint32_t Bytes(size_t n) { return static_cast<uint32_t>((n + 7) & ~size_t{7}); }

}  // namespace

// Compares layer, area and mesh number; a difference in any other field of the key is ignored.
bool SameMesh(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u16AdareaID == b.u16AdareaID && a.unMeshID == b.unMeshID;
}

// Replaces the earlier set; an empty list brings back the real reader.
void Serve(std::vector<SynMesh> meshes) { s_meshes = std::move(meshes); }

int ListCalls() { return s_lists; }

// Leaves the served meshes in place, so a full clean-up also needs Serve with an empty list.
void Reset()
{
    s_lists = 0;
    s_reads.clear();
    s_failures.clear();
}

// Swapping empties the log, so the next call reports only reads made after this one.
std::vector<tagGVAEOBJECTID> TakeReads()
{
    std::vector<tagGVAEOBJECTID> out;
    out.swap(s_reads);
    return out;
}

// Adds to failures already set for the key. A negative number fails every read until Reset; 0 has
// no effect.
void FailReads(const tagGVAEOBJECTID &key, int times) { s_failures.emplace_back(key, times); }

// Works in two passes: it adds up the size, then carves all pieces out of one zeroed block. The
// pieces refer to each other by pointer within that block. A new kind of piece must be added to
// both passes, since nothing checks the bounds while carving.
void Pack(const SynMesh &m, tagGMESHDATA *out)
{
    std::memset(out, 0, sizeof(*out));
    auto linesBytes = [](const std::vector<SynLine> &ls) {
        size_t b = Bytes(ls.size() * sizeof(tagGMESHLINE));
        for (const SynLine &l : ls) {
            b += Bytes(l.pts.size() * sizeof(tagGPOINT)) + Bytes(l.pts.size() / 2 + 1);
            // Name and label space is counted even for lines that have neither, so the sum is an
            // upper bound.
            b += Bytes((l.name.size() + 1) * sizeof(GCHAR)) + Bytes(sizeof(tagGMESHLABEL)) +
                 Bytes(l.anchors.size() + 1) + Bytes((l.anchors.size() + 1) * 4) +
                 Bytes((l.anchors.size() + 1) * sizeof(tagGPOINT));
        }
        return b;
    };
    // The extra 64 bytes also keep the size above zero for an empty mesh.
    size_t size = linesBytes(m.roads) + linesBytes(m.lines) + Bytes(m.areas.size() * sizeof(tagGMESHAREA)) + 64 +
                  Bytes(m.points.size() * sizeof(tagGMESHPOINT));
    for (const SynPoint &q : m.points) size += Bytes((q.name.size() + 1) * sizeof(GCHAR));
    for (const SynArea &a : m.areas) {
        // The final 8 covers the two spare bytes of the index list: 12 indexes count as 24 + 8 =
        // 32, and the later request for 26 bytes is rounded up to 32.
        size += Bytes(a.pts.size() * sizeof(tagGPOINT)) + Bytes(a.pts.size() / 2 + 1) + sizeof(tagGMESHTRIANGLES) +
                Bytes(a.triangles.size() * 2) + 8;
    }
    auto *block = static_cast<uint8_t *>(std::calloc(1, size));
    size_t at = 0;
    // Hands out the next piece and advances by the rounded size, so the following piece starts
    // aligned too.
    auto take = [&](size_t n) {
        uint8_t *p = block + at;
        at += Bytes(n);
        return p;
    };
    auto nibbles = [&](const std::vector<uint8_t> &levels, size_t count) {
        uint8_t *b = take(count / 2 + 1);
        // Writes the high half first, as NibbleAt in the city fixture reads it. With an odd count
        // the last point gets no level: {1, 2, 3} is stored as 0x12, 0x00. Points beyond the given
        // levels get 0.
        for (size_t k = 0; k < count && k / 2 < count / 2; ++k) {
            const uint8_t v = k < levels.size() ? levels[k] & 0xF : 0;
            b[k / 2] |= static_cast<uint8_t>((k & 1) == 0 ? v << 4 : v);
        }
        return b;
    };
    // Starts inverted, like the smaller boxes, and is grown by each line, area and point. A mesh
    // without geometry keeps these values.
    tagGRECT all = {1800000000, -900000000, -1800000000, 900000000};
    // Besides returning the box of one shape, this widens the mesh's rectangle, so it has to be
    // called for each line and area.
    auto box = [&](const std::vector<tagGPOINT> &pts) {
        tagGRECT r = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
        for (const tagGPOINT &p : pts) {
            r.left = std::min(r.left, p.x);
            r.right = std::max(r.right, p.x);
            r.top = std::max(r.top, p.y);
            r.bottom = std::min(r.bottom, p.y);
        }
        all.left = std::min(all.left, r.left);
        all.right = std::max(all.right, r.right);
        all.top = std::max(all.top, r.top);
        all.bottom = std::min(all.bottom, r.bottom);
        return r;
    };
    auto lines = [&](const std::vector<SynLine> &ls) {
        auto *arr = reinterpret_cast<tagGMESHLINE *>(take(ls.size() * sizeof(tagGMESHLINE)));
        for (size_t i = 0; i < ls.size(); ++i) {
            const SynLine &s = ls[i];
            tagGMESHLINE &l = arr[i];
            auto *pts = reinterpret_cast<tagGPOINT *>(take(s.pts.size() * sizeof(tagGPOINT)));
            std::copy(s.pts.begin(), s.pts.end(), pts);
            l.pPoints = pts;
            // A line with fewer than two points has no levels, and readers must expect null here.
            l.pucNibbles = s.pts.size() >= 2 ? nibbles(s.nibbles, s.pts.size()) : nullptr;
            // The count is stored in 16 bits, so a line may have at most 65535 points.
            l.usCount = static_cast<uint16_t>(s.pts.size());
            l.usValue = s.value;
            l.ucFlags = s.flags;
            l.ucKind = s.kind;
            l.ucClass = s.lineClass;
            l.ucFormat = M2DL_FORMAT_MAP;
            l.stRect = box(s.pts);
            if (!s.name.empty()) {
                // The extra character is not written; the zeroed block supplies the terminator.
                // Unnamed lines keep a null pointer.
                auto *name = reinterpret_cast<GCHAR *>(take((s.name.size() + 1) * sizeof(GCHAR)));
                std::copy(s.name.begin(), s.name.end(), name);
                l.pszName = name;
            }
            if (s.labelled) {
                auto *lab = reinterpret_cast<tagGMESHLABEL *>(take(sizeof(tagGMESHLABEL)));
                const size_t na = s.anchors.size();
                // Each anchor array has one spare entry, so a label without anchors still gets
                // storage of its own.
                lab->pucAnchors = take(na + 1);
                lab->punSegments = reinterpret_cast<uint32_t *>(take((na + 1) * 4));
                // This name hides the block offset of the same name; take still advances the outer
                // one, which it captured.
                auto *at = reinterpret_cast<tagGPOINT *>(take((na + 1) * sizeof(tagGPOINT)));
                lab->pPoints = at;
                for (size_t a = 0; a < na; ++a) {
                    lab->pucAnchors[a] = s.anchors[a].level;
                    lab->punSegments[a] = s.anchors[a].segment;
                    at[a] = s.anchors[a].at;
                }
                lab->usCount = static_cast<uint16_t>(na);
                lab->lRoad1 = s.link1;
                lab->lRoad2 = s.link2;
                l.pstLabel = lab;
            }
        }
        return arr;
    };
    // Empty groups are given as null with a count of 0.
    out->pstRoads = m.roads.empty() ? nullptr : lines(m.roads);
    out->unRoadCount = static_cast<uint32_t>(m.roads.size());
    out->pstLines = m.lines.empty() ? nullptr : lines(m.lines);
    out->unLineCount = static_cast<uint32_t>(m.lines.size());
    if (!m.areas.empty()) {
        auto *arr = reinterpret_cast<tagGMESHAREA *>(take(m.areas.size() * sizeof(tagGMESHAREA)));
        for (size_t i = 0; i < m.areas.size(); ++i) {
            const SynArea &s = m.areas[i];
            tagGMESHAREA &a = arr[i];
            auto *pts = reinterpret_cast<tagGPOINT *>(take(s.pts.size() * sizeof(tagGPOINT)));
            std::copy(s.pts.begin(), s.pts.end(), pts);
            a.pPoints = pts;
            a.pucNibbles = nibbles(s.nibbles, s.pts.size());
            a.unCount = static_cast<uint32_t>(s.pts.size());
            a.ucKind = s.kind;
            a.ucFormat = M2DL_FORMAT_MAP;
            a.stRect = box(s.pts);
            auto *t = reinterpret_cast<tagGMESHTRIANGLES *>(take(sizeof(tagGMESHTRIANGLES)));
            auto *idx = reinterpret_cast<uint16_t *>(take(s.triangles.size() * 2 + 2));
            std::copy(s.triangles.begin(), s.triangles.end(), idx);
            // Width 1 declares 16-bit indexes, matching the element type written above.
            t->usWidth = 1;
            // Counts triangles, not indexes: 12 indexes give 4.
            t->usCount = static_cast<uint16_t>(s.triangles.size() / 3);
            t->pIndexes = idx;
            a.pstTriangles = t;
        }
        out->pstAreas = arr;
        out->unAreaCount = static_cast<uint32_t>(m.areas.size());
        out->stGrid.ucTriangleLists = 1;
        out->stGrid.ucLastScale = 14;
    }
    if (!m.points.empty()) {
        auto *arr = reinterpret_cast<tagGMESHPOINT *>(take(m.points.size() * sizeof(tagGMESHPOINT)));
        for (size_t i = 0; i < m.points.size(); ++i) {
            const SynPoint &q = m.points[i];
            tagGMESHPOINT &p = arr[i];
            p.x = q.at.x;
            p.y = q.at.y;
            p.unType = q.type;
            p.usTypeValue = q.typeValue;
            p.usMask = q.mask;
            if (!q.name.empty()) {
                auto *name = reinterpret_cast<GCHAR *>(take((q.name.size() + 1) * sizeof(GCHAR)));
                std::copy(q.name.begin(), q.name.end(), name);
                p.pszName = name;
            }
            // Points do not pass through the box helper, so they widen the mesh's rectangle here.
            all.left = std::min(all.left, q.at.x);
            all.right = std::max(all.right, q.at.x);
            all.top = std::max(all.top, q.at.y);
            all.bottom = std::min(all.bottom, q.at.y);
        }
        out->pstPoints = arr;
        out->unPointCount = static_cast<uint32_t>(m.points.size());
    }
    out->unSource = 1;
    out->stKey = m.key;
    // Set after all groups are packed, because packing them is what grows the rectangle.
    out->stRect = all;
    // The block passes to the mesh and is not freed here. The pointers above lead into it, so they
    // end with it.
    out->pBlock = block;
    out->unBlockSize = static_cast<uint32_t>(size);
}

}  // namespace meshspy

using namespace meshspy;

extern "C" {

// The call is counted before anything else, even if its arguments are null. Synthetic meshes are
// chosen by rectangle alone; the scale plays no part.
int32_t __wrap_m2dl_GetMeshIDListByRect(int32_t scale, const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    ++s_lists;
    if (s_meshes.empty()) {
        return __real_m2dl_GetMeshIDListByRect(scale, rect, max, keys);
    }
    return rect != nullptr && keys != nullptr ? List(rect, max, keys) : 0;
}

int32_t __wrap_m2dl_GetBackMeshIDListByRect(const tagGRECT *rect, int32_t max, tagGVAEOBJECTID *keys)
{
    ++s_lists;
    // Synthetic meshes have no background, so while they are served the background list is empty
    // and real data does not mix in.
    return s_meshes.empty() ? __real_m2dl_GetBackMeshIDListByRect(rect, max, keys) : 0;
}

int32_t __wrap_m2dl_GetMeshData(tagGMESHREQUEST *request, tagGMESHDATA *mesh)
{
    if (request != nullptr) {
        // Logged before the failure check, so failed attempts appear in the log as well. Failures
        // work on the real city too, since they are tested before the source is chosen.
        s_reads.push_back(request->stKey);
        if (Fails(request->stKey)) {
            std::memset(mesh, 0, sizeof(*mesh));
            return GD_ERR_FAILED;
        }
    }
    if (s_meshes.empty() || request == nullptr || mesh == nullptr) {
        return __real_m2dl_GetMeshData(request, mesh);
    }
    // The first mesh with a matching key is packed afresh on each read, so each caller gets a
    // block of its own.
    for (const SynMesh &m : s_meshes) {
        if (SameMesh(m.key, request->stKey)) {
            Pack(m, mesh);
            return 0;
        }
    }
    // While synthetic meshes are served, an unknown key fails and does not fall back to the real
    // reader.
    std::memset(mesh, 0, sizeof(*mesh));
    return GD_ERR_FAILED;
}

// Shares the read log and the failure list with the foreground wrapper, so a failure set for a key
// is used up by whichever reads it first. Reads that do not fail go to the real reader, even while
// synthetic meshes are served.
int32_t __wrap_m2dl_GetBackMeshData(int32_t ignored, tagGMESHREQUEST *request, tagGMESHDATA *mesh)
{
    if (request != nullptr) {
        s_reads.push_back(request->stKey);
        if (Fails(request->stKey)) {
            std::memset(mesh, 0, sizeof(*mesh));
            return GD_ERR_FAILED;
        }
    }
    return __real_m2dl_GetBackMeshData(ignored, request, mesh);
}

}  // extern "C"
