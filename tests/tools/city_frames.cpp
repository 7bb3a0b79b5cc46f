// Shared pieces of the real-frame suites; see city_frames.h.
#include "tests/tools/city_frames.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>
#include <utility>

#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/m2dl_types.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/map/module/map2ddata.h"

namespace city_frames {

namespace rc = navi::roadcodes;

// ---- Colours -----------------------------------------------------------------------------

uint32_t AsStored(const tw::Rgba &c)
{
    // The low bits are dropped, not rounded: (200, 100, 50) becomes the fields 25, 25 and 6.
    // Expected colours go through the same loss as the frame's pixels, so the two can be compared.
    const uint16_t p = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    const std::vector<uint8_t> rgb = fw::rgbFromRgb565(std::span<const uint16_t>(&p, 1));
    return (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

std::vector<int32_t> RoadKeys()
{
    std::vector<int32_t> keys;
    for (int32_t c = tw::kFirstStyledClass; c <= tw::kLastStyledClass; ++c) {
        keys.push_back(tw::roadClassKey(c));
    }
    for (int32_t key : {46, 47, 48, 49, 50, 51, 76, 77}) {
        keys.push_back(key);
    }
    return keys;
}

std::set<uint32_t> KeyColours(int32_t theme, const std::vector<int32_t> &keys, bool night, int32_t level)
{
    std::set<uint32_t> out;
    for (int32_t key : keys) {
        // Slot 0 is the fill and slot 1 the border; colours that coincide after the 16-bit step
        // merge in the set.
        for (int32_t slot = 0; slot < 2; ++slot) {
            out.insert(AsStored(tw::styledColour(theme, night, key, slot, level)));
        }
    }
    return out;
}

std::set<uint32_t> RoadColours(int32_t theme, bool night, int32_t level)
{
    return KeyColours(theme, RoadKeys(), night, level);
}

std::set<uint32_t> BackgroundColours(int32_t theme, bool night, int32_t level)
{
    // Both rows are taken at every level, so callers need not know which of them the level draws.
    return KeyColours(theme, {2, 5}, night, level);
}

std::set<uint32_t> TextColours(int32_t theme, bool night, int32_t level)
{
    // Road names take the rows of their class + 30 (classes 101-112), 143
    // (the extra classes), class + 66 (the virtual lines 50-52) or 68.
    std::set<uint32_t> out;
    std::vector<int32_t> keys = {143, 116, 117, 118, 68};
    for (int32_t key = 131; key <= 142; ++key) {
        keys.push_back(key);
    }
    for (int32_t key : keys) {
        out.insert(AsStored(tw::styledColour(theme, night, key, 0, level)));
    }
    return out;
}

int ColourDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {16, 8, 0}) {
        // The channels are made signed before subtracting, as an unsigned difference would wrap.
        // For 0x102030 and 0x183020 the differences are 8, 16 and 16, which gives 16.
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return d;
}

int NearestDistance(uint32_t c, const std::set<uint32_t> &colours)
{
    // One more than the largest possible distance of 255, so an empty set is never near enough for
    // a limit.
    int best = 256;
    for (uint32_t k : colours) {
        best = std::min(best, ColourDistance(c, k));
    }
    return best;
}

// ---- Frames ------------------------------------------------------------------------------

namespace {

// The 4-bit level of point k of a road or area (one nibble per point, the
// high nibble first).
uint8_t NibbleAt(const uint8_t *nibbles, uint32_t k)
{
    // For the bytes 0x12 0x34, point 2 has level 3 and point 3 has level 4.
    const uint8_t b = nibbles[k / 2];
    return static_cast<uint8_t>(k % 2 == 0 ? b >> 4 : b & 0x0F);
}

// The first data level's nibble of a road or area point list (its display level).
uint8_t FirstNibble(const uint8_t *nibbles, uint32_t count)
{
    // Level 0 also stands for a missing nibble list or fewer than two points, so callers that need
    // a real line check the count themselves.
    return nibbles != nullptr && count >= 2 ? NibbleAt(nibbles, 0) : 0;
}

int32_t IntParam(int32_t id)
{
    int32_t v = 0;
    // A failed read gives -1, the same value that FrameParams starts with.
    return VMBL_GetParam(id, &v) == 0 ? v : -1;
}

// A parameter stored in 16 bits (the palette indexes).
int32_t ShortParam(int32_t id)
{
    // The variable has to be as wide as the stored parameter; the value is widened only on return.
    int16_t v = 0;
    return VMBL_GetParam(id, &v) == 0 ? v : -1;
}

}  // namespace

// Needs bounds and info filled in first, and appends to roads and areas without clearing them, so
// a frame that is reused would keep its old ground.
void DecodeGround(Frame *f)
{
    // The corners go in as west, north, east, south. Degrees become millionths, with the fraction
    // cut off: 11.5 becomes 11500000.
    const tagGRECT rect = {static_cast<int32_t>(f->bounds.west * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.north * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.east * kUnitsPerDegree),
                           static_cast<int32_t>(f->bounds.south * kUnitsPerDegree)};
    const auto scale = static_cast<int32_t>(f->info.fScaleValue);
    f->scaleClass = map2ddata_GetScaleClass(scale);
    void *handle = m2dl_CreateAssociationID();
    std::vector<tagGVAEOBJECTID> keys(256);
    // The list size passed in caps the result at 256 meshes. A count of zero or less skips the
    // loop, and the association is still released below.
    const int32_t n = m2dl_GetMeshIDListByRect(scale, &rect, static_cast<int32_t>(keys.size()), keys.data());
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0xDF, 1, keys[static_cast<size_t>(k)], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) {
            continue;
        }
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            // The first point's level decides for the whole road. The count is tested as well,
            // because a road too short for a line reports level 0, which may itself be a shown
            // level.
            if (!rc::sceneShownAt(FirstNibble(l.pucNibbles, l.usCount), f->scaleClass) || l.usCount < 2) {
                continue;
            }
            Road r;
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            // The points are copied because the mesh that owns them is freed at the end of this
            // pass.
            r.pts.assign(pts, pts + l.usCount);
            // The ends always, a middle point when its level is shown at the class.
            for (uint32_t p = 0; p < l.usCount; ++p) {
                if (p == 0 || p + 1 == l.usCount || rc::sceneShownAt(NibbleAt(l.pucNibbles, p), f->scaleClass)) {
                    r.shown.push_back(pts[p]);
                }
            }
            r.lineClass = l.ucClass;
            r.form = rc::flagsForm(l.ucFlags);
            r.named = l.pszName != nullptr && l.pszName[0] != 0;
            f->roads.push_back(std::move(r));
        }
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            // Only the first triangle list of an area is used, and an area without one is left
            // out.
            if (!rc::sceneShownAt(FirstNibble(a.pucNibbles, a.unCount), f->scaleClass) || a.pstTriangles == nullptr ||
                a.pstTriangles[0].pIndexes == nullptr) {
                continue;
            }
            Area area;
            const auto *pts = static_cast<const tagGPOINT *>(a.pPoints);
            area.pts.assign(pts, pts + a.unCount);
            const tagGMESHTRIANGLES &t = a.pstTriangles[0];
            // Three indexes make a triangle, so a count of 4 reads 12 of them. A usWidth of 1
            // means 16-bit indexes and other values mean single bytes; both are stored as 16 bits.
            for (uint32_t v = 0; v < 3u * t.usCount; ++v) {
                area.triangles.push_back(t.usWidth == 1 ? static_cast<const uint16_t *>(t.pIndexes)[v]
                                                        : static_cast<const uint8_t *>(t.pIndexes)[v]);
            }
            f->areas.push_back(std::move(area));
        }
        // This has to follow the last use of the mesh's roads and areas, and comes before the
        // association is released.
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
}

std::vector<uint8_t> RoadMask(const Frame &f, int32_t theme)
{
    const std::set<uint32_t> roads = RoadColours(theme, f.night, f.level);
    const std::set<uint32_t> background = BackgroundColours(theme, f.night, f.level);
    std::vector<uint8_t> mask(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0);
    // Remembers the verdict for each distinct colour, so the search through both colour sets is
    // not repeated for every pixel.
    std::map<uint32_t, uint8_t> seen;
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            const uint32_t c = f.At(x, y);
            auto it = seen.find(c);
            if (it == seen.end()) {
                const int road = NearestDistance(c, roads);
                // A colour 20 from a road and 30 from the background counts as road. Equal
                // distances go to the background, and a distance of 48 is still accepted.
                it = seen.emplace(c, road <= 48 && road < NearestDistance(c, background) ? 1 : 0).first;
            }
            mask[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] = it->second;
        }
    }
    return mask;
}

fw::StartSettings StartAtCentre(fw::Backend backend, int32_t width, int32_t height, bool night)
{
    fw::StartSettings start;
    start.width = width;
    start.height = height;
    start.backend = backend;
    start.night = night;
    start.carX = kCentreX;
    start.carY = kCentreY;
    return start;
}

Outcome Unopened(const std::string &why)
{
    // Searching backwards from position 0 makes this a prefix test: the same words later in the
    // message count as a failure.
    return why.rfind("no EGL context", 0) == 0 ? Outcome::NoEgl : Outcome::Failed;
}

// On false, f may be partly filled and must not be used. The size and day or night are copied from
// start, so start has to be the one the session was opened with.
bool DrawLevel(fw::Session &session, const fw::StartSettings &start, int32_t level, Frame *f, std::string *why)
{
    fw::ViewSettings view;
    view.level = level;
    // The order matters: the view is set before drawing, and pixels and bounds are read from what
    // was drawn. The first step that fails skips the others.
    if (!session.setView(view, why) || !session.draw(why) || !session.read(&f->rgb, why) ||
        !session.bounds(&f->bounds, why)) {
        return false;
    }
    if (VMBL_GetMapViewInfo(session.view(), &f->info) != 0) {
        *why = "the view's state cannot be read";
        return false;
    }
    f->width = start.width;
    f->height = start.height;
    f->night = start.night;
    f->level = level;
    // Comes last, since it works from the bounds and the scale value stored above.
    DecodeGround(f);
    return true;
}

Outcome Draw(const std::string &dataDir, fw::Backend backend, bool night, int32_t level, int32_t width,
             int32_t height, Frame *f, std::string *why)
{
    const fw::StartSettings start = StartAtCentre(backend, width, height, night);
    fw::Session session;
    if (!session.open(dataDir, start, why)) {
        // Only a failed open can report a missing display; once the session is open, every error
        // is a plain failure.
        return Unopened(*why);
    }
    if (!DrawLevel(session, start, level, f, why)) {
        return Outcome::Failed;
    }
    // Read here while the session is still in scope, because the parameters belong to the running
    // engine.
    f->params.mapStyle = IntParam(G_MAP_STYLE);
    f->params.styleVariant = IntParam(G_MAP_STYLE_SUB);
    f->params.dayPalette = ShortParam(G_PALETTE_DAY);
    f->params.nightPalette = ShortParam(G_PALETTE_NIGHT);
    f->params.paletteIsNight = IntParam(G_PALETTE_IS_NIGHT);
    return Outcome::Drawn;
}

const char *Name(fw::Backend b) { return b == fw::Backend::Gl ? "gl" : "soft"; }

}  // namespace city_frames
