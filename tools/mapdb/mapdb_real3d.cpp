/*
 * Encodes 3D models, the city files that hold them per mesh, and a shared model file.
 * encodeReal3dModel returns a 28-byte head and the data apart, with the head's last word left at
 * 0, because only the caller knows where the data will land. encodeReal3dCity puts each data part
 * right behind its head, while encodeReal3dShared groups the heads in a table first; both patch
 * that word before appending the head.
 */
#include "tools/mapdb/mapdb_real3d.h"

#include <cstring>

namespace navi::mapdb {

namespace {

void f32(Bytes &b, float v)
{
    uint32_t u = 0;
    // Copies the bit pattern, so 1.0 is stored as 0x3F800000; a cast would convert the value to
    // the integer 1.
    std::memcpy(&u, &v, 4);
    b.u32(u);
}

}  // namespace

Real3dModelBytes encodeReal3dModel(const Real3dModel &m)
{
    Real3dModelBytes out;
    Bytes textures;
    // The four-word entries of the textures come first as one table, then their bytes in the same
    // order.
    for (const Real3dTexture &t : m.textures) {
        textures.u32(t.word0);
        textures.u32(t.word1);
        textures.u32(static_cast<uint32_t>(t.bytes.size()));
        textures.u32(0);
    }
    for (const Real3dTexture &t : m.textures) textures.append(t.bytes);
    Bytes objects;
    uint32_t groups = 0;
    uint32_t indexes = 0;
    for (const Real3dObject &o : m.objects) {
        objects.i32(o.id);
        objects.u16(static_cast<uint32_t>(o.groups.size()));
        objects.u16(o.value);
        objects.u32(static_cast<uint32_t>(o.vertices.size()));
        objects.append(std::vector<uint8_t>(o.first.begin(), o.first.end()));
        objects.append(std::vector<uint8_t>(o.second.begin(), o.second.end()));
        for (const auto &v : o.vertices) {
            for (float c : v) f32(objects, c);
        }
        for (const Real3dGroup &g : o.groups) {
            objects.u16(static_cast<uint16_t>(g.material));
            objects.u16(static_cast<uint32_t>(g.triangles.size()));
            // A group stores its index triples first, then one normal per triangle, then one
            // coordinate pair per triangle corner.
            for (const auto &t : g.triangles) {
                for (uint16_t i : t) objects.u16(i);
            }
            for (size_t i = 0; i < g.triangles.size(); ++i) {
                // Missing normals become (0, 0, 1) and missing coordinates (0, 0), so the group's
                // size follows from its triangle count alone. Surplus entries are ignored.
                const std::array<float, 3> n = i < g.normals.size() ? g.normals[i] : std::array<float, 3>{0, 0, 1};
                for (float c : n) f32(objects, c);
            }
            for (size_t i = 0; i < 3 * g.triangles.size(); ++i) {
                const std::array<float, 2> uv = i < g.coords.size() ? g.coords[i] : std::array<float, 2>{0, 0};
                f32(objects, uv[0]);
                f32(objects, uv[1]);
            }
            ++groups;
            indexes += 3 * static_cast<uint32_t>(g.triangles.size());
        }
    }
    out.head.i32(0);
    out.head.u16(static_cast<uint32_t>(m.textures.size()));
    out.head.u16(static_cast<uint32_t>(m.objects.size()));
    out.head.u32(groups);
    out.head.u32(textures.size());
    out.head.u32(objects.size());
    // Counts triangle corners over all groups: two triangles give 6 indexes and a value of 192.
    out.head.u32(32 * indexes);
    out.head.u32(0);  // data offset, set by the file writer
    out.data = textures;
    out.data.append(objects.data);
    return out;
}

Real3dFiles encodeReal3dCity(const Real3dCity &c)
{
    Real3dFiles out;
    Bytes &index = out.index;
    index = fileHead(c.version);
    index.zeros(8);
    // Records of city mesh m at 104 + 16 m (m from 1).
    index.zeros(16 * static_cast<uint32_t>(c.meshes.size()));
    for (size_t m = 0; m < c.meshes.size(); ++m) {
        // An empty slot keeps its zeroed index record, so the numbers of the later meshes do not
        // move.
        if (!c.meshes[m]) continue;
        const Real3dMesh &mesh = *c.meshes[m];
        const std::string name = "real3d" + std::to_string(mesh.dataFile) + ".dat";
        Bytes &data = out.dataFiles[name];
        // Meshes with the same dataFile number share one file; the head and the two words are
        // written only by the first of them.
        if (data.size() == 0) {
            data = fileHead(c.version);
            data.u32(0x11111111);
            data.u32(0x22222222);
        }
        // Start of this mesh's block, taken before anything is added. The index record stores it,
        // and the sub-mesh offsets count from it.
        const uint32_t P = data.size();
        const uint32_t at = 104 + 16 * static_cast<uint32_t>(m + 1);
        index.patch32(at, static_cast<uint32_t>(mesh.left));
        index.patch32(at + 4, static_cast<uint32_t>(mesh.top));
        index.patch32(at + 8, mesh.dataFile);
        index.patch32(at + 12, P);
        // One 4-byte slot for each of 256 sub-mesh ids; a slot left at 0 means that the sub-mesh
        // is absent.
        data.zeros(4 * 256);
        for (const Real3dSubMesh &s : mesh.subMeshes) {
            const uint32_t start = data.size();
            // Ids start at 1 and must not exceed 256. The first sub-mesh written gets offset 1024,
            // just behind the table; id 3 has its slot at P + 8.
            data.patch32(P + 4 * (s.id - 1), start - P);
            Bytes sub;
            // Room for three 12-byte entries, one per part. Only the first word of an entry is
            // set, and it stays 0 for a missing part.
            sub.zeros(36);
            sub.u32(static_cast<uint32_t>(s.table.size()));
            for (const auto &e : s.table) sub.append(std::vector<uint8_t>(e.begin(), e.end()));
            sub.append(std::vector<uint8_t>(s.tail.begin(), s.tail.end()));
            for (int k = 0; k < 3; ++k) {
                if (!s.parts[k]) continue;
                Real3dModelBytes model = encodeReal3dModel(*s.parts[k]);
                // The size before the append is where the part's head begins, counted from the
                // sub-mesh start.
                sub.patch32(12 * static_cast<uint32_t>(k), sub.size());
                model.head.patch32(24, 28);  // data right after the 28-byte head
                sub.append(model.head.data);
                sub.append(model.data.data);
            }
            data.append(sub.data);
        }
    }
    return out;
}

Bytes encodeReal3dShared(const Real3dShared &s)
{
    Bytes b = fileHead(s.version);
    b.i32(static_cast<int32_t>(s.textures.size()));
    b.i32(static_cast<int32_t>(s.models.size()));
    // The table position depends on the texture sizes, so a placeholder is written here and
    // patched once they are out.
    const uint32_t tablePatch = b.size();
    b.i32(0);
    for (const Real3dTexture &t : s.textures) {
        b.u32(t.word0);
        b.u32(t.word1);
        b.u32(static_cast<uint32_t>(t.bytes.size()));
        b.u32(0);
    }
    for (const Real3dTexture &t : s.textures) b.append(t.bytes);
    const uint32_t table = b.size();
    b.patch32(tablePatch, table);
    std::vector<Real3dModelBytes> models;
    for (const Real3dModel &m : s.models) models.push_back(encodeReal3dModel(m));
    // The data follows the whole table of heads. With two models and 500 bytes of data in the
    // first, the offsets are 56 and 556.
    uint32_t dataAt = 28 * static_cast<uint32_t>(models.size());
    for (Real3dModelBytes &m : models) {
        m.head.patch32(24, dataAt);  // relative to the table
        dataAt += m.data.size();
        b.append(m.head.data);
    }
    // Has to keep the order of the heads, since the offsets above were summed in that order.
    for (const Real3dModelBytes &m : models) b.append(m.data.data);
    return b;
}

}  // namespace navi::mapdb
