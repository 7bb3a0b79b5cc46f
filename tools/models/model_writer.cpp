// Writers of binary MQO blobs and NDS model descriptions (model_writer.h).
#include "tools/models/model_writer.h"

#include <cstring>

namespace navi::tools::models {
namespace {

// Two ways of building a model live here: WriteMqo lays everything into one byte blob linked by
// offsets, BuildNds fills arrays linked by pointers. WriteMqo appends sections in order, reserves
// zeroed records for positions not yet known, and patches them through Put32 once the target is
// reached. BuildNds likewise completes an array before taking its address. SampleCube supplies a
// small input for WriteMqo.
constexpr size_t kDirRecord = 40;
constexpr size_t kPartRecord = 40;
constexpr size_t kMaterialRecord = 48;

// Shifting the unsigned form makes the byte order independent of the host: -2 becomes FE FF FF FF.
void Append32(std::vector<uint8_t> &out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
}

void Append16(std::vector<uint8_t> &out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Copies the bit pattern rather than converting the value, so 1.0f is stored as 00 00 80 3F.
void AppendF(std::vector<uint8_t> &out, float f) {
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    Append32(out, bits);
}

}  // namespace

// Never grows the blob: bytes that would fall past its end are dropped, so the target must already
// be reserved.
void Put32(std::vector<uint8_t> &blob, size_t at, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4 && at + i < blob.size(); ++i) {
        blob[at + i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

std::vector<uint8_t> WriteMqo(const MqoModel &model, MqoLayout *layout) {
    MqoLayout local;
    // Offsets are recorded even when the caller wants no layout, because the writer itself needs
    // some of them.
    MqoLayout &lay = layout != nullptr ? *layout : local;
    std::vector<uint8_t> out;
    const auto textures = static_cast<int32_t>(model.textures.size());
    Append32(out, 1);  // one part
    Append32(out, textures);
    const size_t dir = out.size();
    // Only the first four bytes of each directory record are filled later; the other 36 stay zero.
    out.resize(out.size() + kDirRecord * model.textures.size(), 0);
    lay.partRecord = out.size();
    out.resize(out.size() + kPartRecord, 0);
    out[lay.partRecord + 39] = model.hidden ? 1 : 0;
    lay.mesh = out.size();
    // The part's mesh offset counts from the start of the blob. With one texture the part record
    // is at 48 and the mesh at 88.
    Put32(out, lay.partRecord, static_cast<int32_t>(lay.mesh));
    Append32(out, static_cast<int32_t>(model.objects.size()));
    Append32(out, static_cast<int32_t>(model.materials.size()));
    const size_t objDir = out.size();
    out.resize(out.size() + kDirRecord * model.objects.size(), 0);
    // No offset to the materials is written; they are found by following directly after the object
    // directory.
    lay.materials = out.size();
    for (const MqoMaterial &m : model.materials) {
        const size_t at = out.size();
        out.resize(out.size() + kMaterialRecord, 0);
        // The data takes bytes 4 to 19 of the record; bytes 0 to 3 and 20 to 39 stay zero.
        std::memcpy(&out[at + 4], m.data.data(), m.data.size());
        Put32(out, at + 40, m.hasTexture ? 1 : 0);
        Put32(out, at + 44, m.textureIndex);
    }
    // Clearing lets a caller reuse one layout for several models.
    lay.objects.clear();
    for (size_t o = 0; o < model.objects.size(); ++o) {
        const MqoObject &obj = model.objects[o];
        lay.objects.push_back(out.size());
        // Object offsets count from the mesh section, not the blob. In the sample cube the object
        // starts at 184 and the mesh at 88, so 96 is stored.
        Put32(out, objDir + kDirRecord * o, static_cast<int32_t>(out.size() - lay.mesh));
        Append32(out, static_cast<int32_t>(obj.points.size()));
        Append32(out, static_cast<int32_t>(obj.faces.size()));
        for (const auto &p : obj.points) {
            for (float f : p) {
                AppendF(out, f);
            }
        }
        for (const MqoFace &f : obj.faces) {
            Append32(out, static_cast<int32_t>(f.corners.size()));
            Append32(out, static_cast<int32_t>(f.uv.size()));
            Append32(out, f.material);
            for (int32_t c : f.corners) {
                Append32(out, c);
            }
            for (const auto &uv : f.uv) {
                AppendF(out, uv[0]);
                AppendF(out, uv[1]);
            }
        }
    }
    lay.textures.clear();
    for (size_t t = 0; t < model.textures.size(); ++t) {
        const MqoTexture &tex = model.textures[t];
        const size_t at = out.size();
        lay.textures.push_back(at);
        // Unlike object offsets, texture offsets count from the start of the blob.
        Put32(out, dir + kDirRecord * t, static_cast<int32_t>(at));
        Append16(out, static_cast<int16_t>(tex.levels.size()));
        Append16(out, tex.format);
        const size_t recs = out.size();
        out.resize(out.size() + 8 * tex.levels.size(), 0);
        for (size_t l = 0; l < tex.levels.size(); ++l) {
            const MqoLevel &level = tex.levels[l];
            std::vector<uint8_t> rec;
            Append16(rec, level.width);
            Append16(rec, level.height);
            // Pixel offsets count from the texture's own start and must be taken before the pixels
            // are appended. With two levels the first is 4 + 2 * 8 = 20; after 16 bytes of pixels
            // the second is 36.
            Append32(rec, static_cast<int32_t>(out.size() - at));
            std::memcpy(&out[recs + 8 * l], rec.data(), rec.size());
            out.insert(out.end(), level.pixels.begin(), level.pixels.end());
        }
    }
    return out;
}

MqoModel SampleCube() {
    MqoModel m;
    MqoTexture tex;
    tex.format = 4;
    tex.levels.push_back({2, 2, std::vector<uint8_t>(16, 0xFF)});
    tex.levels.push_back({1, 1, std::vector<uint8_t>(4, 0xFF)});
    m.textures.push_back(tex);
    MqoMaterial mat;
    mat.data[0] = 1;
    mat.hasTexture = true;
    m.materials.push_back(mat);
    MqoObject obj;
    obj.points = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // All six quads wind the same way, clockwise seen from outside in right-handed axes; keep this
    // when changing corners.
    const int quads[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto &q : quads) {
        MqoFace f;
        f.corners = {q[0], q[1], q[2], q[3]};
        f.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        obj.faces.push_back(f);
    }
    m.objects.push_back(obj);
    return m;
}

// The model points into the arrays beside it, so the result must outlive its users, and a copied
// NdsModel would still point into the original. materialOfTriangle needs an entry for each
// triangle.
std::unique_ptr<NdsModel> BuildNds(int16_t key, const std::vector<std::array<float, 24>> &triangles,
                                   const std::vector<int16_t> &materialOfTriangle, int materialCount, int side) {
    auto nds = std::make_unique<NdsModel>();
    for (size_t t = 0; t < triangles.size(); ++t) {
        nds->vertices.emplace_back(triangles[t].begin(), triangles[t].end());
    }
    nds->faces.emplace_back();
    for (size_t t = 0; t < triangles.size(); ++t) {
        nds->faces[0].push_back({materialOfTriangle[t], nds->vertices[t].data()});
    }
    // Taken only after all faces are pushed, since growth could move the array.
    nds->objects.push_back({static_cast<int16_t>(nds->faces[0].size()), nds->faces[0].data()});
    for (int m = 0; m < materialCount; ++m) {
        // Level 0 and level 1, 32 bits per texel.
        const size_t bytes = static_cast<size_t>(side * side * 4 + (side / 2) * (side / 2) * 4);
        // The fill tells materials apart: 0x40, 0x80, 0xC0, then 0x00 for the fourth, where it
        // wraps.
        nds->pixels.emplace_back(bytes, static_cast<uint8_t>(0x40 * (m + 1)));
    }
    for (int m = 0; m < materialCount; ++m) {
        tagGMIPTEXTURE tex = {};
        tex.ucBitsPerTexel = 32;
        tex.ucLevels = 2;
        tex.usWidth = static_cast<uint16_t>(side);
        tex.usHeight = static_cast<uint16_t>(side);
        tex.pPixels = nds->pixels[static_cast<size_t>(m)].data();
        nds->materials.push_back(tex);
    }
    nds->model.sKey = key;
    nds->model.sObjectCount = 1;
    nds->model.nMaterialCount = materialCount;
    nds->model.pstObjects = nds->objects.data();
    nds->model.pstMaterials = nds->materials.data();
    return nds;
}

}  // namespace navi::tools::models
