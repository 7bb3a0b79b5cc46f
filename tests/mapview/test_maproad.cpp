// The road drawer on fixture tiles over the recording graphics interface and the software backend.
//
// Each case builds one or two line tiles with their collect record, draws
// them with the palette of the theme writer's files and checks the graphics
// calls the drawer made: expected colours, widths and dash lengths come from
// the theme writer's style table (not from the drawer), points from the
// fixture and the scene fakes' transforms below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/data/roadcodes.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappalette.h"
#include "Engine/map/view/mappub.h"
#include "Engine/map/view/maproad.h"
#include "Engine/map/view/mapview.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/mapview/mapview_harness.h"
#include "tools/theme/themewriter.h"
// C declarations of the scene functions defined below.
#include "mek_forward_targets.h"

namespace tw = navi::themewriter;
namespace rc = navi::roadcodes;
using navi::test::GgiDraw;

/* ---- Scene transforms and pictures behind the drawer (this suite's own) ----------------------- */

namespace {
// Pieces pub_LinetoLine cuts each line into (empty: one piece of all points).
std::vector<int32_t> s_linePieces;
// Bitmaps drawn, with the angle list and destinations copied.
struct BitmapDraw {
    // A shallow copy of the drawer's attribute block. Pointers inside it, such as pnAngles, still
    // refer to the drawer's own memory, so tests read the angles member instead.
    tagGGIATTR attr;
    // Not owned. In the software path it points into s_rotated, under GL at a picture held by the
    // fixture, and tests read its nID after the drawer has returned, so both must outlive the
    // draw.
    const tagGBITMAP *bitmap;
    std::vector<tagGFRECT> dst;
    std::vector<int32_t> angles;
};
std::vector<BitmapDraw> s_bitmaps;
// Rotations asked for, and the rotated copies handed out (one per angle).
std::vector<int32_t> s_rotations;
// A std::map because the address of an entry is handed out as the rotated picture, and adding
// further angles does not move the entries already there.
std::map<int32_t, tagGBITMAP> s_rotated;
// Runs the registration during static initialisation, so that each navi::fake::reset() also
// empties this suite's lists. The lists are shared by all tests here, and without the hook one
// test's pieces or rotations would leak into the next.
const bool s_reset = navi::fake::onReset([] {
    s_linePieces.clear();
    s_bitmaps.clear();
    s_rotations.clear();
    s_rotated.clear();
});

// The integer fields of tagGPOINT carry the bit pattern of a float in the GL and anti-aliased
// modes and in the output of pub_LinetoLine. Copying the bytes reads that pattern without an
// aliasing violation, whereas a cast would convert the integer's value.
float asFloat(int32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
// The inverse of asFloat, used to put float coordinates into integer point fields.
int32_t asBits(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
}  // namespace

// Map to screen of the boundary lines: (x / 1000 - 113800, 22500 - y / 1000) as floats.
int32_t pub_LinetoLine(void *, void *points, int32_t count, void *out, int32_t *pieces)
{
    navi::fake::record("pub_LinetoLine", {navi::fake::arg(count)});
    // The caller receives a pointer into this buffer, not a copy. The points are valid until the
    // next call, which overwrites them and may reallocate the storage.
    static std::vector<tagGPOINT> buffer;
    buffer.assign(static_cast<size_t>(count), {});
    const auto *in = static_cast<const tagGPOINT *>(points);
    for (int32_t i = 0; i < count; ++i) {
        // The division comes first and in integers, so the result is a whole number that a float
        // holds exactly. The map point (113876124, 22388992) becomes 113876 - 113800 = 76 and
        // 22500 - 22388 = 112.
        buffer[i] = {asBits(static_cast<float>(in[i].x / 1000 - 113800)),
                     asBits(static_cast<float>(22500 - in[i].y / 1000)), 0};
    }
    *static_cast<tagGPOINT **>(out) = buffer.data();
    if (s_linePieces.empty()) {
        pieces[0] = count;
        return 1;
    }
    // The piece lengths are returned as set by the test and are not checked against count. A test
    // must keep their sum within the number of points of the line, or a reader would run past the
    // buffer.
    for (size_t p = 0; p < s_linePieces.size(); ++p) {
        pieces[p] = s_linePieces[p];
    }
    return static_cast<int32_t>(s_linePieces.size());
}

// Map to drawing coordinates (kind 2): (x - 113000000, y - 22000000).
int32_t pub_ConvertCoord(void *, int32_t kind, int32_t *mapX, int32_t *mapY, float *screenX, float *screenY)
{
    navi::fake::record("pub_ConvertCoord", {navi::fake::arg(kind), navi::fake::arg(*mapX), navi::fake::arg(*mapY)});
    *screenX = static_cast<float>(*mapX - 113000000);
    *screenY = static_cast<float>(*mapY - 22000000);
    return 0;
}

tagGBITMAP *GGI_RotateBitmap(tagGBITMAP *bitmap, const tagGPICATTR *request)
{
    // -9999 stands for a request without an angle. It is recorded and pushed like a real angle, so
    // a missing one shows up in the comparison of s_rotations.
    const int32_t angle = request != nullptr && request->pnAngle != nullptr ? request->pnAngle[0] : -9999;
    navi::fake::record("GGI_RotateBitmap", {navi::fake::arg(bitmap != nullptr ? bitmap->nID : 0), navi::fake::arg(angle),
                                            navi::fake::arg(request != nullptr ? request->unFlags : 0u),
                                            navi::fake::arg(request != nullptr ? request->nAngleCount : 0)});
    // A null picture leaves a trace in the call record but not in s_rotations, which therefore
    // counts just the rotations that returned a bitmap.
    if (bitmap == nullptr) {
        return nullptr;
    }
    // One entry per call. Rotating the same angle twice gives two entries here although s_rotated
    // keeps one, which is how a test notices a repeated rotation.
    s_rotations.push_back(angle);
    tagGBITMAP &turned = s_rotated[angle];
    // The copy keeps the width and height of the unrotated picture, so the destination rectangles
    // expected by the arrow test follow from the original size whatever the angle is.
    turned = *bitmap;
    turned.nID = bitmap->nID;
    return &turned;
}

int32_t GGI_DrawBitmap(const tagGGIATTR *attr, const tagGBITMAP *bitmap, const tagGFRECT *dst, const tagGRECT *,
                       int32_t count)
{
    navi::fake::record("GGI_DrawBitmap", {navi::fake::arg(count)});
    // The destinations are copied during the call because the drawer's array need not exist
    // afterwards. dst must hold count entries.
    BitmapDraw d{*attr, bitmap, std::vector<tagGFRECT>(dst, dst + count), {}};
    // Without an angle list the copy stays empty, so a non-empty angles member marks a call that
    // left the turning to the graphics interface.
    if (attr->stWords.pnAngles != nullptr) {
        d.angles.assign(attr->stWords.pnAngles, attr->stWords.pnAngles + count);
    }
    s_bitmaps.push_back(d);
    return 0;
}

/* ---- Fixture tiles ------------------------------------------------------------------------------ */

namespace {

// One line of a fixture tile: class byte, flags, style byte and its points.
struct Line {
    // The member order is what the brace lists of the tests rely on: {5} is a plain line of class
    // 5, {8, GMAP_LINE_SELECTED} adds flags, and {6, 0, 2} also sets the style byte.
    uint8_t cls;
    uint8_t flags = 0;
    // Copied to u8Level. The layer test expects 2 to set bDivided in the border pass and 1 to
    // leave it clear.
    uint8_t style = 1;
    std::vector<tagGPOINT> points = {{10, 10, 0}, {60, 10, 0}};
};

// A tile: its lines, and the drawing layers of its collect record (each a
// list of class lists of line indices); empty layers: one layer with one list
// per class in the order the classes first appear.
struct Tile {
    // Needs to be spelled out because the constructor below suppresses the implicit one, and
    // several tests start from an empty tile and fill it in.
    Tile() = default;
    // Left implicit so that a nested brace list of lines turns into a tile inside build({...}).
    Tile(std::vector<Line> l) : lines(std::move(l)) {}
    std::vector<Line> lines;
    std::vector<std::vector<std::vector<uint16_t>>> layers;
    // Written to u8Rev of the tile's mesh key. The tile loop test expects 6 in the first tile to
    // select level 5, and 0 to leave the view's level alone.
    uint8_t levelByte = 0;
    tagGPOINT ref = {1000, 2000, 0};
};

// The line id a line gets in the polyline records: 100 x tile + index.
uint32_t lineId(int32_t tile, int32_t index) { return static_cast<uint32_t>(100 * tile + index); }

// A theme colour with an alpha of 255 (border colours).
tw::Rgba opaqueOf(tw::Rgba c)
{
    // Changes the by-value parameter, so the caller's colour keeps its alpha.
    c.a = 255;
    return c;
}
tw::Rgba rgbaOf(const tagGRGBA &c) { return tw::Rgba{c.r, c.g, c.b, c.a}; }

// The width the aliased dash gives a line of width w at a level.
int32_t aliasedDash(int32_t w, int32_t level)
{
    // The cut is 4 below level 13, 6 at level 13 and 10 from level 14 on, and the result has a
    // floor of 6. A width of 12 gives 12 - 4 = 8 at level 11, while at level 14 it leaves 2 and is
    // raised to 6.
    const int32_t cut = level == 13 ? 6 : (level >= 14 ? 10 : 4);
    return w - cut < 7 ? 6 : w - cut;
}

// Holds the memory behind the frame that the drawer reads. The frame contains raw pointers into
// the member vectors, so between build() and the draw those vectors must not be changed or
// resized.
class RoadTest : public navi::test::MapViewTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the map modules are created. A failing ASSERT in SetUp
        // keeps the test body from running, so no test works with a half-built state.
        MapViewTest::SetUp();
        ASSERT_EQ(MAPPUB_Create(), 1);
        ASSERT_EQ(MAPDATA_Create(), 1);
        ASSERT_EQ(MAPPALETTE_Create(), 1);
        const std::vector<uint8_t> image = tw::encode(tw::buildThemes({true, false}));
        ASSERT_EQ(THEME_LoadImage(image.data(), image.size(), 0, 0), GTHEME_OK);
        // Several tests write the level 10 as a literal in their expected widths and colours, so
        // changing this default means changing those as well.
        g_pstViewData->lScaleLevel = 10;
        g_pstViewData->eCurViewType = GMAPVIEW_TYPE_MAIN;
        // A scale that meets the highlight's condition. The highlight test uses 1000 as the value
        // that fails it.
        frame().stObjInfo.fScaleValue = 200.0f;
        // This block is a global that the drawer changes and hands to the graphics interface, so
        // it is cleared to stop one test's rotation or mode from reaching the next.
        std::memset(&g_stCurMapObjattr, 0, sizeof(g_stCurMapObjattr));
        setParam(G_MAP_DASH_ANTIALIAS, 1);    // aliased dashes unless GL or anti-aliasing
        setParam(G_MAP_EXTRA_CLASSES, 0);
        // Textures and arrows of the picture package.
        for (int32_t id : {GMAPROAD_TEX_SOLID, GMAPROAD_TEX_DASH, GMAPROAD_TEX_BOUNDARY}) {
            // The fake is given the address of the map element. std::map does not move its
            // elements on insertion, so pointers registered earlier stay good while more pictures
            // are added.
            pictures_[id] = picture(id, 16, 4);
            navi::fake::setBitmap(id, &pictures_[id]);
        }
        // Both arrow pictures have odd sides, which makes integer halving visible: 15 / 2 is 7 and
        // 9 / 2 is 4, so a centred rectangle measures 14 by 8.
        pictures_[GMAPROAD_ARROW_NORTHUP] = picture(GMAPROAD_ARROW_NORTHUP, 15, 9);
        pictures_[GMAPROAD_ARROW_OTHER] = picture(GMAPROAD_ARROW_OTHER, 21, 11);
        navi::fake::setBitmap(GMAPROAD_ARROW_NORTHUP, &pictures_[GMAPROAD_ARROW_NORTHUP]);
        navi::fake::setBitmap(GMAPROAD_ARROW_OTHER, &pictures_[GMAPROAD_ARROW_OTHER]);
    }

    // Describes a bitmap by id and size alone. Everything else is zero, including the pixel data,
    // so such a picture serves for recorded calls but not for sampling texels.
    static tagGBITMAP picture(int32_t id, int32_t w, int32_t h)
    {
        tagGBITMAP b;
        std::memset(&b, 0, sizeof(b));
        b.nID = id;
        b.nWidth = w;
        b.nHeight = h;
        return b;
    }

    static tagGMAPVIEWFRAME &frame() { return g_pstViewData->stFrame; }

    // G_MAP_MATCHROAD_MODE reads as a pair of bits, each set or cleared by its own value.
    static void matchRoad(int32_t bits)
    {
        // Two writes are needed because each value touches one bit: 1 sets the first and 0 clears
        // it, 2 sets the second and 3 clears it. So matchRoad(3) writes 1 and then 2, while
        // writing 3 directly would clear the second bit.
        setParam(G_MAP_MATCHROAD_MODE, (bits & 1) != 0 ? 1 : 0);
        setParam(G_MAP_MATCHROAD_MODE, (bits & 2) != 0 ? 2 : 3);
    }

    // The two switches live in different places of g_pstPub and are written directly. They stay as
    // set for the rest of the test, so a loop over modes has to set both each time.
    void setMode(bool gl, bool aa)
    {
        g_pstPub->stState.bOpenGL = gl ? 1 : 0;
        g_pstPub->bAntialias = aa ? 1 : 0;
    }

    // Builds the tiles with their collect record into the frame.
    void build(const std::vector<Tile> &tiles)
    {
        // The argument is often a temporary, so the tiles are copied first and every pointer below
        // is taken from the copy.
        tiles_ = tiles;
        // The outer vectors get their final size before any element's address is taken. Growing
        // them tile by tile could move elements that the frame's records already point to.
        items_.assign(tiles.size(), {});
        objs_.assign(tiles.size(), {});
        secs_.assign(tiles.size(), {});
        pris_.assign(tiles.size(), {});
        indices_.assign(tiles.size(), {});
        collections_.assign(tiles.size(), {});
        for (size_t t = 0; t < tiles_.size(); ++t) {
            Tile &tile = tiles_[t];
            for (size_t i = 0; i < tile.lines.size(); ++i) {
                Line &l = tile.lines[i];
                tagGLINEITEM item{};
                item.u8Class = l.cls;
                item.u8Flags = l.flags;
                item.u8Level = l.style;
                // The id travels through the drawer and comes back as the flags word of the
                // recorded polyline. Ids of different tiles stay distinct as long as a tile that
                // has a successor holds at most 100 lines.
                item.nLineIndex = static_cast<int32_t>(lineId(static_cast<int32_t>(t), static_cast<int32_t>(i)));
                item.nPointCount = static_cast<int32_t>(l.points.size());
                item.pstPoints = l.points.data();
                items_[t].push_back(item);
            }
            // Groups by class in the order of first appearance. Classes 5, 5, 8, 5, 1, 8 give the
            // lists {0, 1, 3}, {2, 5} and {4}.
            if (tile.layers.empty()) {
                std::vector<std::vector<uint16_t>> lists;
                std::vector<uint8_t> classes;
                for (size_t i = 0; i < tile.lines.size(); ++i) {
                    auto at = std::find(classes.begin(), classes.end(), tile.lines[i].cls);
                    if (at == classes.end()) {
                        classes.push_back(tile.lines[i].cls);
                        lists.push_back({});
                        // push_back may have invalidated the iterator, so it is taken again from
                        // the new end.
                        at = classes.end() - 1;
                    }
                    // Collect indices are 16 bits wide, so a tile with more than 65536 lines would
                    // wrap here.
                    lists[static_cast<size_t>(at - classes.begin())].push_back(static_cast<uint16_t>(i));
                }
                tile.layers.push_back(lists);
            }
            // The index lists are copied into the fixture because the sections store bare pointers
            // to them.
            indices_[t] = tile.layers;
            for (auto &layer : indices_[t]) {
                secs_[t].push_back({});
                for (auto &list : layer) {
                    secs_[t].back().push_back({static_cast<int32_t>(list.size()), list.data()});
                }
            }
            // The section arrays are addressed in a second pass. While the loop above is still
            // adding sections, push_back can reallocate an array and leave an earlier pointer
            // dangling.
            for (auto &secs : secs_[t]) {
                pris_[t].push_back({static_cast<int32_t>(secs.size()), secs.data()});
            }
            collections_[t] = {0, static_cast<int32_t>(pris_[t].size()), pris_[t].data()};
            tagGLINEOBJ &obj = objs_[t];
            obj.stRefPoint = tile.ref;
            obj.stMeshKey.u8LayerID = 3;
            obj.stMeshKey.u8Rev = tile.levelByte;
            obj.stMeshKey.unMeshID = 0x1234 + static_cast<uint32_t>(t);
            // Differs from the number of items in the tile, so the 900 expected in unTileLineCount
            // can only be met by this field and not by u16ItemCount.
            obj.u16ObjTotal = 900;
            obj.u16ItemCount = static_cast<uint16_t>(items_[t].size());
            // Taken after the loop over the lines, when items_[t] no longer grows.
            obj.pstItems = items_[t].data();
        }
        collectTiles_ = {static_cast<int32_t>(collections_.size()), collections_.data()};
        tagGCOLLECTSORT sort{};
        // The local sort record may go out of scope because its bytes are copied into the frame.
        // What it points to may not, which is why collectTiles_ is a member.
        sort.pstLines = &collectTiles_;
        std::memcpy(frame().apCollect, &sort, sizeof(sort));
        frame().pLines = objs_.data();
        frame().lLineCount = static_cast<int32_t>(objs_.size());
    }

    void drawRoads()
    {
        // Both logs start empty, so tests can index the calls of this draw from 0. References a
        // test obtained earlier from ggiDraws() see the new content after this.
        navi::test::ggiDraws().clear();
        navi::test::ggiMapObjAttrs().clear();
        MAPROAD_DrawRoadTile(object(), frame().pLines, frame().lLineCount);
    }

    // An arbitrary address used as an identity. The scene fake looks objects up by it and the
    // functions defined in this suite ignore it, so nothing here reads memory through it.
    static void *object() { return reinterpret_cast<void *>(0x5000); }

    // The line ids of a draw.
    static std::vector<uint32_t> ids(const GgiDraw &d)
    {
        std::vector<uint32_t> out;
        for (const auto &l : d.lines) {
            out.push_back(l.flags);
        }
        return out;
    }

    std::map<int32_t, tagGBITMAP> pictures_;
    // From here down the members form the chain the drawer walks: the tiles hold the points,
    // items_ and objs_ describe them, and indices_, secs_, pris_, collections_ and collectTiles_
    // each point to the level before.
    std::vector<Tile> tiles_;
    std::vector<std::vector<tagGLINEITEM>> items_;
    std::vector<tagGLINEOBJ> objs_;
    // Nested as tile, layer, class list, line index.
    std::vector<std::vector<std::vector<std::vector<uint16_t>>>> indices_;
    std::vector<std::vector<std::vector<tagGCOLLECTSEC>>> secs_;
    std::vector<std::vector<tagGCOLLECTPRI>> pris_;
    std::vector<tagGCOLLECTION> collections_;
    tagGCOLLECTTILES collectTiles_{};
};

// What one polyline call is expected to carry.
struct Draw {
    // Initialised by position in the expectation tables, so the order of the members matters.
    // texture comes last with a default, which lets undashed draws leave it out.
    int32_t border;           // 1 border pass, 0 fill pass
    int32_t style;
    std::vector<int32_t> dash;
    int32_t width;
    tw::Rgba colour;          // the pass's colour (border colour in the border pass)
    int32_t tileCaches;       // the map-object block's second flag at the call
    std::vector<uint32_t> lines;
    int32_t texture = GMAPROAD_TEX_SOLID;
};

// Compares the calls in order, because a later call paints over an earlier one and a change of
// order would change the picture.
void expectDraws(const std::vector<GgiDraw> &got, const std::vector<Draw> &want)
{
    // A fatal check, since the loop indexes got by the size of want. It leaves this helper only,
    // and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        const GgiDraw &g = got[i];
        const Draw &w = want[i];
        EXPECT_EQ(g.name, "GGI_DrawPolylines");
        EXPECT_EQ(g.attr.stLine.bBorder, w.border);
        EXPECT_EQ(g.attr.stLine.eLineStyle, w.style);
        EXPECT_EQ(g.dash, w.dash);
        EXPECT_EQ(g.attr.stLine.nWidth, w.width);
        // The colour is looked up in the field that belongs to the expected pass. The colour of
        // the other pass, which the same block also carries, is not checked.
        EXPECT_EQ(rgbaOf(w.border == 1 ? g.attr.stLine.stBorderColor : g.attr.stLine.stColor), w.colour);
        EXPECT_EQ(g.mapObjAttr.bTile, w.tileCaches);
        std::vector<uint32_t> lines;
        for (const auto &l : g.lines) {
            lines.push_back(l.flags);
        }
        EXPECT_EQ(lines, w.lines);
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(g.attr.stLine.pstTexture, nullptr);
        EXPECT_EQ(g.attr.stLine.pstTexture->nID, w.texture);
    }
}

// Palette values of the theme writer (theme 0, day) at a level.
tw::Rgba fillOf(int32_t key, int32_t level) { return tw::styledColour(0, false, key, 0, level); }
// Part 1 of an entry is its border colour, expected with full alpha whatever the style table holds
// there.
tw::Rgba borderOf(int32_t key, int32_t level) { return opaqueOf(tw::styledColour(0, false, key, 1, level)); }
// Of the width bytes, 0 is used for the fill and 1 for the border, while 2 and 3 give the dash
// lengths.
int32_t widthOf(int32_t key, int32_t byteIndex, int32_t level) { return tw::styledWidth(0, false, key, byteIndex, level); }
// Maps a road class to its palette entry. The two numberings differ: river lines of class 13, for
// instance, are checked against entry 18.
int32_t keyOf(int32_t cls) { return rc::viewPaletteEntry(cls); }

}  // namespace

/* ---- Batches ---------------------------------------------------------------------------------------- */

TEST_F(RoadTest, EachClassListIsOneBorderAndOneFillCallWithItsPaletteEntry)
{
    const int32_t level = 10;
    build({{{{5}, {5}, {8}, {5}, {1}, {8}}}});
    drawRoads();
    const int32_t k5 = keyOf(5), k8 = keyOf(8), k1 = keyOf(1);
    // Within a layer all borders come before the first fill, so where roads of different classes
    // cross, no border cuts through a fill. Within each pass the classes keep the order of the
    // collect lists.
    expectDraws(navi::test::ggiDraws(),
                {
                    {1, 0, {}, widthOf(k5, 1, level), borderOf(k5, level), 1, {0, 1, 3}},
                    {1, 0, {}, widthOf(k8, 1, level), borderOf(k8, level), 1, {2, 5}},
                    {1, 0, {}, widthOf(k1, 1, level), borderOf(k1, level), 1, {4}},
                    {0, 0, {}, widthOf(k5, 0, level), fillOf(k5, level), 1, {0, 1, 3}},
                    {0, 0, {}, widthOf(k8, 0, level), fillOf(k8, level), 1, {2, 5}},
                    {0, 0, {}, widthOf(k1, 0, level), fillOf(k1, level), 1, {4}},
                });
    // Each call carries the tile's key: description, reference point and line count.
    for (const GgiDraw &d : navi::test::ggiDraws()) {
        // The key is a plain byte array, so the words are copied out rather than read through a
        // cast pointer: the layer id at byte 0, the mesh id at byte 4 and the reference point's x
        // at byte 16.
        uint32_t mesh = 0;
        std::memcpy(&mesh, d.attr.aucTileKey + 4, 4);
        EXPECT_EQ(mesh, 0x1234u);
        EXPECT_EQ(d.attr.aucTileKey[0], 3);
        int32_t refX = 0;
        std::memcpy(&refX, d.attr.aucTileKey + 16, 4);
        EXPECT_EQ(refX, 1000);
        EXPECT_EQ(d.attr.unTileLineCount, 900u);
        EXPECT_EQ(d.attr.pstTarget, g_pstViewData->pstFrameBuffer);
        EXPECT_EQ(d.mapObjAttr.nTileOriginX, 1000);
        EXPECT_EQ(d.mapObjAttr.nMode, 1);
    }
}

// A tile with more lines than the drawer's sequential pool holds batches
// (16 bytes a polyline in 64 KiB: 4,096) is still drawn whole: one border
// and one fill call carrying every line.
TEST_F(RoadTest, ATileWithMoreLinesThanThePoolHoldsIsDrawnWhole)
{
    // Above the 4,096 polylines the pool can take, yet small enough for the 16-bit indices and
    // counts that build() writes.
    const int32_t lines = 5000;
    std::vector<Line> many(static_cast<size_t>(lines), Line{5});
    build({Tile(many)});
    drawRoads();
    const std::vector<GgiDraw> &draws = navi::test::ggiDraws();
    ASSERT_EQ(draws.size(), 2u);
    // First and last id together with the count show that neither end of the list was dropped and
    // that no second call was opened for the rest.
    for (const GgiDraw &d : draws) {
        ASSERT_EQ(d.lines.size(), static_cast<size_t>(lines));
        EXPECT_EQ(d.lines.front().flags, lineId(0, 0));
        EXPECT_EQ(d.lines.back().flags, lineId(0, lines - 1));
    }
}

TEST_F(RoadTest, LayersDrawBorderThenFillInCollectOrderAndDividedRoadsAreFlagged)
{
    // Two layers: the second (a bridge level) over the first.
    Tile tile;
    tile.lines = {{6, 0, 2}, {6, 0, 2}, {1, 0, 1}, {14, 0, 1}};
    tile.layers = {{{0, 1}, {3}}, {{2}}};
    build({tile});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    ASSERT_EQ(d.size(), 5u);
    // Layer 1: class 6 border (divided: style byte 2), class 6 fill, class 14 fill only; layer 2: class 1.
    EXPECT_EQ(ids(d[0]), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(d[0].attr.stLine.bBorder, 1);
    EXPECT_EQ(d[0].attr.stLine.bDivided, 1);
    EXPECT_EQ(ids(d[1]), (std::vector<uint32_t>{0, 1}));
    // The same lines are no longer marked as divided in the fill pass, so the flag must be reset
    // between the passes.
    EXPECT_EQ(d[1].attr.stLine.bDivided, 0);
    EXPECT_EQ(ids(d[2]), (std::vector<uint32_t>{3}));
    EXPECT_EQ(d[2].attr.stLine.bBorder, 0);
    EXPECT_EQ(ids(d[3]), (std::vector<uint32_t>{2}));
    EXPECT_EQ(d[3].attr.stLine.bBorder, 1);
    EXPECT_EQ(d[3].attr.stLine.bDivided, 0);   // style byte 1
    EXPECT_EQ(ids(d[4]), (std::vector<uint32_t>{2}));
}

/* ---- Line flags ------------------------------------------------------------------------------------ */

struct FlagCase {
    const char *name;
    uint8_t cls;
    uint8_t flags;
    int32_t level;
    bool gl;
    bool highlight;
    bool opaque;
    // Expected calls for the flagged line (id 1) next to a plain line (id 0) of the same class.
    std::vector<Draw> (*expect)(int32_t cls, int32_t level);
};

std::vector<Draw> plainPair(int32_t cls, int32_t level, std::vector<Draw> borderAlone, std::vector<uint32_t> borderBatch,
                            std::vector<Draw> fillAlone)
{
    const int32_t k = keyOf(cls);
    std::vector<Draw> out = borderAlone;
    out.push_back({1, 0, {}, widthOf(k, 1, level), borderOf(k, level), 1, borderBatch});
    out.insert(out.end(), fillAlone.begin(), fillAlone.end());
    out.push_back({0, 0, {}, widthOf(k, 0, level), fillOf(k, level), 1, {0}});
    return out;
}

// The lambdas capture nothing, as they must to convert to the plain function pointer in FlagCase.
// That is why the class and level come in as arguments instead of being read from the row.
const FlagCase kFlagCases[] = {
    {"tunnel below level 11: a plain line alone in both passes", 5, GMAP_LINE_FORM2, 10, false, false, false,
     [](int32_t c, int32_t l) {
         const int32_t k = keyOf(c);
         return plainPair(c, l, {{1, 0, {}, widthOf(k, 1, l), borderOf(k, l), 1, {1}}}, {0},
                          {{0, 0, {}, widthOf(k, 0, l), fillOf(k, l), 1, {1}}});
     }},
    {"tunnel at level 11: aliased dash of entry 46, narrower", 5, GMAP_LINE_FORM2, 11, false, false, false,
     [](int32_t c, int32_t l) {
         const int32_t k = keyOf(c);
         // Only the dash lengths come from entry 46. Colour and width stay those of the road's own
         // class.
         const std::vector<int32_t> dash = {widthOf(46, 2, l), widthOf(46, 3, l)};
         return plainPair(c, l,
                          {{1, 2, dash, aliasedDash(widthOf(k, 1, l), l), borderOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}},
                          {0},
                          {{0, 2, dash, aliasedDash(widthOf(k, 0, l), l), fillOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}});
     }},
    {"tunnel at level 14 under GL: anti-aliased dash at full width", 5, GMAP_LINE_FORM2, 14, true, false, false,
     [](int32_t c, int32_t l) {
         // Same dash lengths as in the aliased case, but style 1 instead of 2 and no narrowing, so
         // aliasedDash is not applied to the widths.
         const int32_t k = keyOf(c);
         const std::vector<int32_t> dash = {widthOf(46, 2, l), widthOf(46, 3, l)};
         return plainPair(c, l, {{1, 1, dash, widthOf(k, 1, l), borderOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}}, {0},
                          {{0, 1, dash, widthOf(k, 0, l), fillOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}});
     }},
    {"construction: no border, dashed alone in entry 47", 5, GMAP_LINE_FORM1, 10, false, false, false,
     [](int32_t c, int32_t l) {
         const std::vector<int32_t> dash = {widthOf(47, 2, l), widthOf(47, 3, l)};
         return plainPair(c, l, {}, {0}, {{0, 2, dash, widthOf(47, 0, l), fillOf(47, l), 0, {1}, GMAPROAD_TEX_DASH}});
     }},
    {"class-kind flag on a motorway: entry 48 in both passes", 1, GMAP_LINE_CLASSKIND, 10, false, false, false,
     [](int32_t c, int32_t l) {
         // The replacement entry supplies both widths and both colours, so the class's own entry
         // does not show in the flagged line at all.
         return plainPair(c, l, {{1, 0, {}, widthOf(48, 1, l), borderOf(48, l), 0, {1}}}, {0},
                          {{0, 0, {}, widthOf(48, 0, l), fillOf(48, l), 0, {1}}});
     }},
    {"class-kind flag on a primary road: entry 51", 5, GMAP_LINE_CLASSKIND, 10, false, false, false,
     [](int32_t c, int32_t l) {
         return plainPair(c, l, {{1, 0, {}, widthOf(51, 1, l), borderOf(51, l), 0, {1}}}, {0},
                          {{0, 0, {}, widthOf(51, 0, l), fillOf(51, l), 0, {1}}});
     }},
    {"class-kind flag with tunnel: only the tunnel's drawing", 3, GMAP_LINE_CLASSKIND | GMAP_LINE_FORM2, 12, false,
     false, false,
     [](int32_t c, int32_t l) {
         // The colours and widths are those of class 3 itself. With both flags set, no draw in a
         // class-kind entry is expected, and the level is 12 because tunnels are dashed from 11
         // on.
         const int32_t k = keyOf(c);
         const std::vector<int32_t> dash = {widthOf(46, 2, l), widthOf(46, 3, l)};
         return plainPair(c, l,
                          {{1, 2, dash, aliasedDash(widthOf(k, 1, l), l), borderOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}},
                          {0},
                          {{0, 2, dash, aliasedDash(widthOf(k, 0, l), l), fillOf(k, l), 1, {1}, GMAPROAD_TEX_DASH}});
     }},
    {"avoided road: no border, fill colour of entry 77", 8, GMAP_LINE_AVOIDED, 10, false, false, false,
     [](int32_t c, int32_t l) {
         // Only the colour is replaced. The width still comes from the class's own entry.
         return plainPair(c, l, {}, {0}, {{0, 0, {}, widthOf(keyOf(c), 0, l), fillOf(77, l), 0, {1}}});
     }},
    {"road under the centre without the highlight: batched border, drawn alone", 8, GMAP_LINE_SELECTED, 10, false,
     false, false,
     [](int32_t c, int32_t l) {
         // The border batch holds both lines, since this flag affects the fill alone. The lone
         // fill keeps the tile flag at 1, unlike the highlighted case below where both fills have
         // it at 0.
         const int32_t k = keyOf(c);
         return plainPair(c, l, {}, {0, 1}, {{0, 0, {}, widthOf(k, 0, l), fillOf(k, l), 1, {1}}});
     }},
    {"road under the centre with the highlight: normal, then entry 76", 8, GMAP_LINE_SELECTED, 10, false, true, false,
     [](int32_t c, int32_t l) {
         const int32_t k = keyOf(c);
         // The test loop gives entry 76 an alpha of 128 in the loaded palette, while fillOf still
         // returns the writer's value, so the expected alpha is set by hand.
         tw::Rgba half = fillOf(76, l);
         half.a = 128;
         return plainPair(c, l, {}, {0, 1},
                          {{0, 0, {}, widthOf(k, 0, l), fillOf(k, l), 0, {1}},
                           {0, 0, {}, widthOf(k, 0, l), half, 0, {1}}});
     }},
    {"highlight with G_MAP_ROAD_OPAQUE: entry 76 made opaque", 8, GMAP_LINE_SELECTED, 10, false, true, true,
     [](int32_t c, int32_t l) {
         const int32_t k = keyOf(c);
         return plainPair(c, l, {}, {0, 1},
                          {{0, 0, {}, widthOf(k, 0, l), fillOf(k, l), 0, {1}},
                           {0, 0, {}, widthOf(k, 0, l), opaqueOf(fillOf(76, l)), 0, {1}}});
     }},
    {"avoided road under the centre keeps its avoided colour", 8, GMAP_LINE_SELECTED | GMAP_LINE_AVOIDED, 10, false,
     false, false,
     [](int32_t c, int32_t l) {
         return plainPair(c, l, {}, {0}, {{0, 0, {}, widthOf(keyOf(c), 0, l), fillOf(77, l), 0, {1}}});
     }},
};

TEST_F(RoadTest, EachLineFlagDrawsItsLineAloneAsTheFlagTableSays)
{
    for (const FlagCase &c : kFlagCases) {
        SCOPED_TRACE(c.name);
        setMode(c.gl, false);
        g_pstViewData->lScaleLevel = c.level;
        // The highlight's conditions: match-road mode 3, a close scale, the map moved, view 0.
        matchRoad(c.highlight ? 3 : 0);
        setParam(G_MAP_ROAD_OPAQUE, c.opaque ? 1 : 0);
        setMode(c.gl, false);
        // Counts as a moved map because it differs from the centre of the scene object registered
        // below.
        g_pstViewData->stAdjustPoint = {1, 1};
        frame().stObjInfo.fScaleValue = 200.0f;
        // Entry 76 half transparent, so that the opaque rule shows.
        int32_t half[4] = {0, 0, 0, 0};
        // Taken from the writer's table and not from the loaded palette, so the override made for
        // the previous case does not feed back into this one.
        const tw::Rgba h = fillOf(76, c.level);
        const uint8_t bytes[4] = {h.r, h.g, h.b, 128};
        // Red, green, blue and alpha are packed as four bytes into the first word. The other three
        // words stay zero.
        std::memcpy(half, bytes, 4);
        THEME_SetRGBA(0, 76, half, 1);
        // The plain line gets id 0 and the flagged one id 1, the ids that the expectation table
        // uses.
        build({{{{c.cls}, {c.cls, c.flags}}}});
        navi::test::SceneFake::get().objects[object()] = navi::test::SceneObject{};
        drawRoads();
        expectDraws(navi::test::ggiDraws(), c.expect(c.cls, c.level));
        // The fake scene is looked up by address and every test uses the same one, so the entry is
        // removed before the next case registers its own.
        navi::test::SceneFake::get().objects.erase(object());
    }
}

TEST_F(RoadTest, TheHighlightNeedsEveryCondition)
{
    struct Case {
        int32_t mode;
        float scale;
        bool moved;
        int32_t viewType;
        bool highlighted;
    };
    // Every row that expects no highlight differs from the first row in a single condition: the
    // view type, the mode, the scale or the movement. A failure therefore names the condition that
    // is not being checked.
    const Case cases[] = {{3, 200.0f, true, GMAPVIEW_TYPE_MAIN, true},   {3, 200.0f, true, GMAPVIEW_TYPE_SP, true},
                          {3, 200.0f, true, GMAPVIEW_TYPE_POI, true},    {3, 200.0f, true, GMAPVIEW_TYPE_MAIN2, true},
                          {3, 200.0f, true, GMAPVIEW_TYPE_ROUTE, false}, {2, 200.0f, true, GMAPVIEW_TYPE_MAIN, false},
                          {3, 1000.0f, true, GMAPVIEW_TYPE_MAIN, false}, {3, 200.0f, false, GMAPVIEW_TYPE_MAIN, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.scale) + " " + std::to_string(c.moved) + " " +
                     std::to_string(c.viewType));
        matchRoad(c.mode);
        frame().stObjInfo.fScaleValue = c.scale;
        g_pstViewData->eCurViewType = c.viewType;
        navi::test::SceneObject o;
        // An unmoved map is one whose adjust point equals the scene object's centre, so that case
        // takes its coordinates from the object itself.
        g_pstViewData->stAdjustPoint = c.moved ? tagGCOORD{1, 1} : tagGCOORD{o.centerX, o.centerY};
        navi::test::SceneFake::get().objects[object()] = o;
        build({{{{8, GMAP_LINE_SELECTED}}}});
        drawRoads();
        // Border, the line drawn normally, and the highlight when it applies.
        EXPECT_EQ(navi::test::ggiDraws().size(), c.highlighted ? 3u : 2u);
        navi::test::SceneFake::get().objects.erase(object());
    }
}

TEST_F(RoadTest, AliasedDashesNarrowByLevelButNeverBelowSix)
{
    // Fill 12 at level 14 gives 6 (the edge case); the rule by level for other widths.
    EXPECT_EQ(widthOf(keyOf(6), 0, 14), 12);
    // Starts at 11 because the tunnel flag does not produce a dash below that level.
    for (int32_t level : {11, 12, 13, 14}) {
        for (int32_t cls : {1, 6, 8}) {
            SCOPED_TRACE(std::to_string(level) + " class " + std::to_string(cls));
            g_pstViewData->lScaleLevel = level;
            build({{{{static_cast<uint8_t>(cls), GMAP_LINE_FORM2}}}});
            drawRoads();
            const auto &d = navi::test::ggiDraws();
            ASSERT_EQ(d.size(), 2u);
            const int32_t fill = widthOf(keyOf(cls), 0, level);
            EXPECT_EQ(d[1].attr.stLine.nWidth, aliasedDash(fill, level));
            EXPECT_GE(d[1].attr.stLine.nWidth, 6);
        }
    }
    g_pstViewData->lScaleLevel = 14;
    build({{{{6, GMAP_LINE_FORM2}}}});
    drawRoads();
    // A literal 6, so this check holds independently of the aliasedDash helper used above.
    EXPECT_EQ(navi::test::ggiDraws()[1].attr.stLine.nWidth, 6);
}

/* ---- Classes --------------------------------------------------------------------------------------- */

TEST_F(RoadTest, RailwayBorderIsSolidWithGlOrAntialiasingAndTheFillIsAlwaysARailwayDash)
{
    struct Case {
        bool gl;
        bool aa;
        int32_t dashParam;   // G_MAP_DASH_ANTIALIAS: 0 anti-aliased dashes always available
        int32_t borderStyle;
        int32_t fillStyle;
    };
    // The second row switches anti-aliased dashes on by parameter alone. The dash styles change,
    // yet the border stays dashed, so it is GL or anti-aliasing and not the dash style that makes
    // the border solid.
    const Case cases[] = {{false, false, 1, GGI_LINE_RAILWAY2, GGI_LINE_RAILWAY2},
                          {false, false, 0, GGI_LINE_RAILWAY, GGI_LINE_RAILWAY},
                          {false, true, 1, GGI_LINE_PLAIN, GGI_LINE_RAILWAY},
                          {true, false, 1, GGI_LINE_PLAIN, GGI_LINE_RAILWAY}};
    const int32_t k = keyOf(rc::kClassRailway);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.gl) + std::to_string(c.aa) + std::to_string(c.dashParam));
        setMode(c.gl, c.aa);
        setParam(G_MAP_DASH_ANTIALIAS, c.dashParam);
        build({{{{27}, {27}}}});
        drawRoads();
        const auto &d = navi::test::ggiDraws();
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0].attr.stLine.bBorder, 1);
        EXPECT_EQ(d[0].attr.stLine.eLineStyle, c.borderStyle);
        // The border carries no dash lengths even when its style is a railway style. They are
        // expected in the fill pass only.
        EXPECT_TRUE(d[0].dash.empty());
        EXPECT_EQ(ids(d[0]), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(d[1].attr.stLine.bBorder, 0);
        EXPECT_EQ(d[1].attr.stLine.eLineStyle, c.fillStyle);
        EXPECT_EQ(d[1].dash, (std::vector<int32_t>{widthOf(k, 2, 10), widthOf(k, 3, 10)}));
        EXPECT_EQ(d[1].attr.stLine.pstTexture->nID, GMAPROAD_TEX_DASH);
        EXPECT_EQ(rgbaOf(d[1].attr.stLine.stColor), fillOf(k, 10));
    }
}

TEST_F(RoadTest, RiversAreTheirOwnPassAndRoadPassesDrawClass13OnlyWhenFlagged)
{
    build({{{{13}, {5}, {13}, {13, GMAP_LINE_FORM2}}}});
    navi::test::ggiDraws().clear();
    MAPROAD_DrawRiverTile(frame().pLines, frame().lLineCount);
    const auto &rivers = navi::test::ggiDraws();
    ASSERT_EQ(rivers.size(), 1u);
    EXPECT_EQ(ids(rivers[0]), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(rivers[0].attr.stLine.bBorder, 0);
    EXPECT_EQ(rivers[0].attr.stLine.nWidth, widthOf(18, 0, 10));
    // Here a fill colour is expected with full alpha, unlike the fills of roads, which keep the
    // alpha of their entry.
    EXPECT_EQ(rgbaOf(rivers[0].attr.stLine.stColor), opaqueOf(fillOf(18, 10)));
    EXPECT_EQ(rivers[0].attr.stLine.pstTexture->nID, GMAPROAD_TEX_SOLID);

    // Clears and refills the log that rivers refers to, so the river checks have to stand before
    // this call.
    drawRoads();
    const auto &roads = navi::test::ggiDraws();
    // Class 13: only the flagged line, alone, in each pass; class 5 batched.
    ASSERT_EQ(roads.size(), 4u);
    EXPECT_EQ(ids(roads[0]), (std::vector<uint32_t>{3}));
    EXPECT_EQ(ids(roads[1]), (std::vector<uint32_t>{1}));
    EXPECT_EQ(ids(roads[2]), (std::vector<uint32_t>{3}));
    EXPECT_EQ(ids(roads[3]), (std::vector<uint32_t>{1}));
}

TEST_F(RoadTest, Classes14To26AreFillOnlyAndExtraClassesNeedTheSwitch)
{
    struct Case {
        uint8_t cls;
        int32_t extra;
        size_t calls;
    };
    // 26 draws its fill as boundary lines (dashed at level 10).
    const Case cases[] = {{14, 0, 1},  {17, 0, 1}, {25, 0, 1}, {26, 0, 1}, {12, 0, 2}, {28, 0, 0},
                          {28, 1, 2},  {40, 0, 0}, {40, 1, 2}, {127, 0, 0}, {127, 1, 2},
                          {200, 0, 2}};   // a class byte of 200 reads -56: not an extra class
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cls) + " extra " + std::to_string(c.extra));
        setParam(G_MAP_EXTRA_CLASSES, c.extra);
        build({{{{c.cls}}}});
        drawRoads();
        const auto &d = navi::test::ggiDraws();
        // Fatal, as the number of calls decides which elements may be read below.
        ASSERT_EQ(d.size(), c.calls);
        if (c.calls == 1) {
            EXPECT_EQ(d[0].attr.stLine.bBorder, 0);
        }
        if (c.calls == 2) {
            // The class byte is reinterpreted as signed before the lookup: 200 becomes 200 - 256 =
            // -56. Looking up 200 itself would ask for the entry of a different class.
            EXPECT_EQ(rgbaOf(d[1].attr.stLine.stColor), fillOf(keyOf(static_cast<int8_t>(c.cls)), 10));
        }
    }
}

/* ---- Boundary lines ----------------------------------------------------------------------------------- */

TEST_F(RoadTest, BoundaryLinesAreDashedWithEntry31AboveLevel1)
{
    const int32_t k = keyOf(rc::kClassBoundary);
    // The lowest level with dashed boundary lines, one in the middle and the highest level used in
    // this suite. Levels 1 and 0 have rules of their own, tested below.
    for (int32_t level : {2, 9, 14}) {
        g_pstViewData->lScaleLevel = level;
        build({{{{26}, {26}}}});
        drawRoads();
        const auto &d = navi::test::ggiDraws();
        ASSERT_EQ(d.size(), 1u);
        // The pattern has four parts: both dash lengths, then half of the first, then the second
        // again. The half is an integer division, so a length of 9 gives 4.
        const int32_t a = widthOf(k, 2, level), b = widthOf(k, 3, level);
        EXPECT_EQ(d[0].dash, (std::vector<int32_t>{a, b, a / 2, b}));
        EXPECT_EQ(d[0].attr.stLine.eLineStyle, 2);
        EXPECT_EQ(d[0].attr.stLine.pstTexture->nID, GMAPROAD_TEX_BOUNDARY);
        EXPECT_EQ(ids(d[0]), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(d[0].mapObjAttr.bTile, 0);
        // Both flags are back on afterwards.
        EXPECT_EQ(navi::test::ggiMapObjAttrs()[navi::test::ggiMapObjAttrs().size() - 2].bTile, 1);
    }
}

TEST_F(RoadTest, AtLevel1TheFixedTableIsDrawnWhateverTheTileHolds)
{
    g_pstViewData->lScaleLevel = 1;
    // One boundary line in the tile against the four draws expected: the tile's content triggers
    // the table but supplies none of its points.
    build({{{{26}}}});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    ASSERT_EQ(d.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The comparison reads the same table as the drawer, so it proves the projection but not
        // the table's values. The literal 76 and 112 at the end pin the first point.
        const tagGMAPROADBOUNDARY &b = g_astRoadBoundary[i];
        ASSERT_EQ(d[i].lines.size(), 1u);
        ASSERT_EQ(d[i].lines[0].points.size(), static_cast<size_t>(b.lCount));
        for (int32_t p = 0; p < b.lCount; ++p) {
            // Integer copy of the scene's projection (no anti-aliasing).
            EXPECT_EQ(d[i].lines[0].points[p].x, b.astPoints[p].x / 1000 - 113800);
            EXPECT_EQ(d[i].lines[0].points[p].y, 22500 - b.astPoints[p].y / 1000);
        }
        EXPECT_EQ(d[i].attr.stLine.eLineStyle, GGI_LINE_PLAIN);
        EXPECT_EQ(d[i].mapObjAttr.nMode, 0);
        EXPECT_EQ(d[i].mapObjAttr.bTile, 0);
    }
    // The table's points, spelled out: the first line runs from (113876124, 22388992).
    EXPECT_EQ(d[0].lines[0].points[0].x, 76);
    EXPECT_EQ(d[0].lines[0].points[0].y, 112);
    EXPECT_EQ(g_stCurMapObjattr.nMode, 0);   // the loop's end clears the first flag
}

TEST_F(RoadTest, AtLevel1EachClippedPieceIsAPolylineOfItsOwn)
{
    // A line leaving the view and coming back must not be joined across the gap.
    g_pstViewData->lScaleLevel = 1;
    // Applies to each call of pub_LinetoLine, so each table line comes back as two pieces of one
    // point. Treating the result as one run of points would give a single polyline instead of two.
    s_linePieces = {1, 1};
    build({{{{26}}}});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    ASSERT_EQ(d.size(), 4u);
    ASSERT_EQ(d[0].lines.size(), 2u);
    EXPECT_EQ(d[0].lines[0].points.size(), 1u);
    EXPECT_EQ(d[0].lines[1].points.size(), 1u);
}

TEST_F(RoadTest, AtLevel1UnderGlTheTableGoesThroughTheSceneCoordinates)
{
    setMode(true, false);
    g_pstViewData->lScaleLevel = 1;
    build({{{{26}}}});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    ASSERT_EQ(d.size(), 4u);
    // The second table line has three points, and this is asserted before the loop indexes them.
    const tagGMAPROADBOUNDARY &b = g_astRoadBoundary[1];
    ASSERT_EQ(d[1].lines[0].points.size(), 3u);
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(asFloat(d[1].lines[0].points[p].x), static_cast<float>(b.astPoints[p].x - 113000000));
        EXPECT_EQ(asFloat(d[1].lines[0].points[p].y), static_cast<float>(b.astPoints[p].y - 22000000));
    }
    // One conversion per point: the four table lines have ten points in all.
    EXPECT_EQ(navi::fake::callCount("pub_ConvertCoord"), 10);
}

TEST_F(RoadTest, AtLevel0TheLinesMoveDownByTwoAndTheFramesPointsStay)
{
    g_pstViewData->lScaleLevel = 0;
    Line line{26};
    line.points = {{10, 20, 0}, {30, 40, 0}};
    build({{{line}}});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].lines[0].points.size(), 2u);
    // 20 + 2 = 22. The x coordinates are expected unchanged.
    EXPECT_EQ(d[0].lines[0].points[0].y, 22);
    EXPECT_EQ(d[0].lines[0].points[1].y, 42);
    EXPECT_EQ(d[0].lines[0].points[0].x, 10);
    // tiles_ holds the very points the frame refers to. If the shift were applied in place, this
    // would read 22, and the line would sink by two more with each redraw.
    EXPECT_EQ(tiles_[0].lines[0].points[0].y, 20);

    // Float points (anti-aliasing): two pixels down, not two units of the float's bits.
    setMode(false, true);
    // Adding 2 to the integer field would move 20.25 by about 0.000004, which is nowhere near the
    // expected 22.25. The shift has to be made on the decoded float.
    line.points = {{asBits(10.5f), asBits(20.25f), 0}, {asBits(30.0f), asBits(40.0f), 0}};
    build({{{line}}});
    drawRoads();
    ASSERT_EQ(navi::test::ggiDraws().size(), 1u);
    EXPECT_FLOAT_EQ(asFloat(navi::test::ggiDraws()[0].lines[0].points[0].y), 22.25f);
    EXPECT_FLOAT_EQ(asFloat(navi::test::ggiDraws()[0].lines[0].points[1].y), 42.0f);
}

TEST_F(RoadTest, WithoutTheSolidTextureBoundaryLinesAreSkippedAndTheTileFlagsComeBack)
{
    // Boundary drawing switches the tile flags off. Leaving it early for lack of a texture must
    // still put them back, or the second tile's tile-relative points would be drawn without their
    // origin.
    navi::fake::setBitmap(GMAPROAD_TEX_SOLID, nullptr);
    g_pstViewData->lScaleLevel = 1;
    Tile second;
    second.lines = {{5}};
    // An origin different from the default, so the check below cannot pass with the first tile's
    // values.
    second.ref = {3000, 4000, 0};
    build({{{{26}}}, second});
    drawRoads();
    const auto &d = navi::test::ggiDraws();
    // No boundary lines; the next tile's roads are drawn relative to their origin again.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].mapObjAttr.nTileOriginX, 3000);
    EXPECT_EQ(d[0].mapObjAttr.nMode, 1);
    EXPECT_EQ(d[0].mapObjAttr.bTile, 1);
}

/* ---- One-way arrows -------------------------------------------------------------------------------- */

TEST_F(RoadTest, ArrowsAreRotatedOncePerDistinctAngleAndCentredOnTheirAnchors)
{
    // The first member is the angle, the fourth and fifth are the anchor. The angles 30, 90, 30,
    // 200, 90 contain three distinct values and repeat out of order, so merging only neighbouring
    // duplicates would not be enough.
    std::vector<tagGARROWOBJ> arrows = {{30, 1, 0, 100, 200, 0}, {90, 1, 0, 300, 400, 0}, {30, 1, 0, 500, 600, 0},
                                        {200, 1, 0, 700, 800, 0}, {90, 1, 0, 900, 1000, 0}};
    struct Case {
        int32_t mode;
        float rotation;
        int32_t picture;
    };
    for (const Case &c : {Case{GMAP_VIEWMODE_NORTHUP, 0.0f, GMAPROAD_ARROW_NORTHUP},
                          Case{GMAP_VIEWMODE_HEADUP, 12.7f, GMAPROAD_ARROW_OTHER}}) {
        SCOPED_TRACE(c.mode);
        // Empties the lists of the previous mode through the hook at the top. The pictures are
        // registered again right after it.
        navi::fake::reset();
        navi::fake::setBitmap(GMAPROAD_ARROW_NORTHUP, &pictures_[GMAPROAD_ARROW_NORTHUP]);
        navi::fake::setBitmap(GMAPROAD_ARROW_OTHER, &pictures_[GMAPROAD_ARROW_OTHER]);
        frame().eFrameViewMode = c.mode;
        g_stCurMapObjattr.fRotation = c.rotation;
        MAPROAD_DrawArrow(object(), arrows.data(), static_cast<int32_t>(arrows.size()));
        // The map's rotation is cut to a whole degree before it is added: 12.7 counts as 12, so
        // the angles become 42, 102 and 212.
        const int32_t r = static_cast<int32_t>(c.rotation);
        EXPECT_EQ(s_rotations, (std::vector<int32_t>{30 + r, 90 + r, 200 + r}));
        ASSERT_EQ(s_bitmaps.size(), 3u);
        // Arrow indices per draw call, in the order in which their angles first appear.
        const std::vector<std::vector<int32_t>> groups = {{0, 2}, {1, 4}, {3}};
        const tagGBITMAP &pic = pictures_[c.picture];
        for (size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            EXPECT_EQ(s_bitmaps[g].bitmap->nID, c.picture);
            ASSERT_EQ(s_bitmaps[g].dst.size(), groups[g].size());
            for (size_t j = 0; j < groups[g].size(); ++j) {
                const tagGARROWOBJ &a = arrows[static_cast<size_t>(groups[g][j])];
                // The harness's projection: (x / 10 + 100, 300 - y / 10); integer halves of the picture.
                const float x = a.nX / 10.0f + 100.0f, y = 300.0f - a.nY / 10.0f;
                const tagGFRECT &d = s_bitmaps[g].dst[j];
                // For the first arrow at (100, 200) the anchor is (110, 280). The 15 by 9 picture
                // then spans 103 to 117 across and 276 to 284 down.
                EXPECT_FLOAT_EQ(d.left, x - pic.nWidth / 2);
                EXPECT_FLOAT_EQ(d.right, x + pic.nWidth / 2);
                EXPECT_FLOAT_EQ(d.top, y - pic.nHeight / 2);
                EXPECT_FLOAT_EQ(d.bottom, y + pic.nHeight / 2);
            }
        }
    }
    // The rotation request: mode 0x1000, one angle.
    bool seen = false;
    for (const navi::fake::Call &call : navi::fake::calls()) {
        if (call.name == "GGI_RotateBitmap") {
            // Recorded arguments are text, and 0x1000 appears in decimal.
            EXPECT_EQ(call.args[2], "4096");
            EXPECT_EQ(call.args[3], "1");
            seen = true;
        }
    }
    // Without this the loop would also pass if no rotation had been recorded.
    EXPECT_TRUE(seen);
}

TEST_F(RoadTest, ArrowsAreAbsentInAPitchedSoftwareViewAndDrawnInOneCallUnderGl)
{
    std::vector<tagGARROWOBJ> arrows = {{45, 1, 0, 10, 20, 0}, {45, 1, 0, 30, 40, 0}, {135, 1, 0, 50, 60, 0}};
    struct Case {
        bool gl;
        int32_t twoModes;
        int32_t frameMode;
        int32_t effMode;
        size_t calls;
    };
    // The third column is the frame's view mode and the fourth the effective one. With G_MAP_MODE2
    // off the first of them decides, with it on the second, as the middle rows show by swapping
    // the two. Under GL a pitched view does not suppress the arrows.
    const Case cases[] = {{false, 0, GMAP_VIEWMODE_3D, GMAP_VIEWMODE_3D, 0},
                          {false, 1, GMAP_VIEWMODE_HEADUP, GMAP_VIEWMODE_3D, 0},
                          {false, 1, GMAP_VIEWMODE_3D, GMAP_VIEWMODE_HEADUP, 2},
                          {false, 0, GMAP_VIEWMODE_HEADUP, GMAP_VIEWMODE_3D, 2},
                          {true, 0, GMAP_VIEWMODE_3D, GMAP_VIEWMODE_3D, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.gl) + std::to_string(c.twoModes) + std::to_string(c.frameMode) +
                     std::to_string(c.effMode));
        // Only the two lists are cleared, not the whole fake state, so the pictures registered in
        // SetUp remain available for every case.
        s_bitmaps.clear();
        s_rotations.clear();
        setMode(c.gl, false);
        setParam(G_MAP_MODE2, c.twoModes);
        frame().eFrameViewMode = c.frameMode;
        frame().eEffViewMode = c.effMode;
        MAPROAD_DrawArrow(object(), arrows.data(), 3);
        ASSERT_EQ(s_bitmaps.size(), c.calls);
        if (c.gl) {
            // One call: degenerate rectangles on the anchors, each arrow's own angle, no rotation.
            EXPECT_TRUE(s_rotations.empty());
            EXPECT_EQ(s_bitmaps[0].bitmap->nID, GMAPROAD_ARROW_OTHER);
            EXPECT_EQ(s_bitmaps[0].angles, (std::vector<int32_t>{45, 45, 135}));
            EXPECT_EQ(s_bitmaps[0].attr.stWords.nAngleMode, 2);
            EXPECT_EQ(s_bitmaps[0].attr.eDrawMode, GGI_DRAW_3D);
            ASSERT_EQ(s_bitmaps[0].dst.size(), 3u);
            // Under GL the anchor is passed on without projection: (30, 40) stays as it is, where
            // the software path would give (103, 296).
            EXPECT_FLOAT_EQ(s_bitmaps[0].dst[1].left, 30.0f);
            EXPECT_FLOAT_EQ(s_bitmaps[0].dst[1].right, 30.0f);
            EXPECT_FLOAT_EQ(s_bitmaps[0].dst[1].top, 40.0f);
            EXPECT_FLOAT_EQ(s_bitmaps[0].dst[1].bottom, 40.0f);
        }
    }
}

/* ---- The tile loop ---------------------------------------------------------------------------------- */

TEST_F(RoadTest, TheFirstTilesLevelByteSetsTheLevelForTheLoop)
{
    struct Case {
        uint8_t byte;
        int32_t level;
    };
    // A byte from 1 to 15 selects the level one below it, for example 6 gives 5. The bytes 0, 16
    // and 255 leave level 10 in place.
    const Case cases[] = {{0, 10}, {1, 0}, {6, 5}, {15, 14}, {16, 10}, {255, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        g_pstViewData->lScaleLevel = 10;
        // The level and the recognisable factor 77 are set again for each case, so the checks at
        // the end show that the loop restored the saved values and did not recompute them.
        g_stCurMapObjattr.nScaleLevel = 10;
        g_stCurMapObjattr.fLevelLengthFactor = 77.0f;
        Tile first;
        first.lines = {{5}};
        first.levelByte = c.byte;
        Tile second;
        second.lines = {{8}};
        second.ref = {5000, 6000, 0};
        second.levelByte = 3;   // only the first tile's byte counts
        build({first, second});
        drawRoads();
        const auto &d = navi::test::ggiDraws();
        // Two calls per tile: 0 and 1 are border and fill of the first, 2 and 3 those of the
        // second.
        ASSERT_EQ(d.size(), 4u);
        EXPECT_EQ(d[0].attr.stLine.nWidth, widthOf(keyOf(5), 1, c.level));
        // The second tile's own byte would select level 2. Its width follows the level that the
        // first tile set.
        EXPECT_EQ(d[3].attr.stLine.nWidth, widthOf(keyOf(8), 0, c.level));
        EXPECT_EQ(d[0].mapObjAttr.nScaleLevel, c.level);
        EXPECT_EQ(d[0].mapObjAttr.nMode, 1);
        EXPECT_EQ(d[0].mapObjAttr.bTile, 1);
        EXPECT_EQ(d[0].mapObjAttr.nTileOriginX, 1000);
        EXPECT_EQ(d[2].mapObjAttr.nTileOriginX, 5000);
        EXPECT_EQ(d[2].mapObjAttr.nTileOriginY, 6000);
        if (c.level != 10) {
            EXPECT_EQ(d[0].mapObjAttr.fLevelLengthFactor, MAPCTRL_GetLevelLength(c.level));
        }
        // Restored afterwards, first flag off, handed over once more.
        EXPECT_EQ(g_pstViewData->lScaleLevel, 10);
        const tagGMAPOBJATTR &last = navi::test::ggiMapObjAttrs().back();
        EXPECT_EQ(last.nScaleLevel, 10);
        EXPECT_EQ(last.fLevelLengthFactor, 77.0f);
        EXPECT_EQ(last.nMode, 0);
    }
}

TEST_F(RoadTest, NothingIsDrawnWithoutLineGroupsOrTilesAndBadIndexesAreSkipped)
{
    build({{{{5}}}});
    // Zeroing the collect area removes the line groups while the tile itself stays in the frame.
    std::memset(frame().apCollect, 0, sizeof(frame().apCollect));
    drawRoads();
    EXPECT_TRUE(navi::test::ggiDraws().empty());
    // Without line groups the drawer returns before touching the map-object block, so not even the
    // final hand-over is logged.
    EXPECT_TRUE(navi::test::ggiMapObjAttrs().empty());

    build({{{{5}}}});
    // Called directly in order to pass a count of 0. The log is still empty from the draw above.
    MAPROAD_DrawRoadTile(object(), frame().pLines, 0);
    EXPECT_TRUE(navi::test::ggiDraws().empty());

    // A collect list naming lines past the tile's items: those are left out, and
    // no more entries are read than the tile has items (three here).
    Tile tile;
    tile.lines = {{5}, {5}, {5}};
    // With three items the entries read are 0, 7 and 1. The 7 is left out as past the end, and
    // 65535 is not reached any more.
    tile.layers = {{{0, 7, 1, 65535}}};
    build({tile});
    drawRoads();
    ASSERT_EQ(navi::test::ggiDraws().size(), 2u);
    EXPECT_EQ(ids(navi::test::ggiDraws()[1]), (std::vector<uint32_t>{0, 1}));
}

/* ---- Pixels through the software backend -------------------------------------------------------------- */

TEST_F(RoadTest, RoadsCarryTheirClassFillColourInTheSoftwareFrame)
{
    tagGGIPARAM param{};
    ASSERT_EQ(PUB_Initialize(&param), 0);
    // Without anti-aliasing a pixel inside a road has exactly the fill colour, which the
    // comparisons below depend on.
    PUB_SetAntialias(0);
    std::vector<uint16_t> pixels(80 * 48, 0);
    tagGBITMAP target;
    GGI_DescribeRGB565(&target, pixels.data(), 80, 48);
    g_pstViewData->pstFrameBuffer = &target;
    // Passes the polyline calls on to the software renderer, so this test checks pixels instead of
    // recorded calls. The sink is removed at the end, or later tests would go on rendering.
    navi::test::setGgiSinks(nullptr, LINE_DrawPolylines);
    // A primary road across and a minor road down, on the same tile.
    Line primary{rc::kClassPrimary};
    primary.points = {{5, 20, 0}, {75, 20, 0}};
    Line minor{rc::kClassMinor};
    minor.points = {{60, 2, 0}, {60, 46, 0}};
    build({{{primary, minor}}});
    drawRoads();
    auto rgb565 = [](tw::Rgba c) {
        // Keeps the top 5, 6 and 5 bits. A colour of (200, 100, 50) gives 25, 25 and 6, packed as
        // 51200 + 800 + 6 = 52006.
        return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    };
    const uint16_t primaryFill = rgb565(fillOf(keyOf(rc::kClassPrimary), 10));
    const uint16_t minorFill = rgb565(fillOf(keyOf(rc::kClassMinor), 10));
    // Two theme colours can fall together once reduced to 16 bits, and then the pixel checks could
    // not tell the roads apart.
    ASSERT_NE(primaryFill, minorFill);
    // Sampled on the road's centre row and away from column 60, where the minor road crosses.
    for (int32_t x : {10, 30, 50}) {
        EXPECT_EQ(pixels[20 * 80 + x], primaryFill) << x;
    }
    // Rows away from the crossing at row 20, where either road's colour could lie on top.
    for (int32_t y : {5, 35, 44}) {
        EXPECT_EQ(pixels[y * 80 + 60], minorFill) << y;
    }
    EXPECT_EQ(pixels[40 * 80 + 20], 0);   // away from both roads
    navi::test::setGgiSinks(nullptr, nullptr);
    PUB_DeInitialize();
}

/* ---- Tilted maps ---------------------------------------------------------------------------------------- */

// On a tilted map the software backend is asked for bands that follow the
// screen row (the plain style of every batch and lone line); under GL, on a
// flat map, or with a state never read from a map object (pitch 0) lines
// stay plain. Dashed lines keep their dash style.
TEST_F(RoadTest, TiltedSoftwareFramesAskForPitchedPlainLines)
{
    struct Case {
        bool gl;
        float pitch;
        int32_t style;
    };
    // The change lies between 89 and 90 degrees: 90 is the flat map, and 0 is treated as flat too
    // although it is the smaller angle.
    const Case cases[] = {{false, 50.0f, GGI_LINE_PITCHED}, {false, 89.0f, GGI_LINE_PITCHED},
                          {false, 90.0f, GGI_LINE_PLAIN},   {false, 0.0f, GGI_LINE_PLAIN},
                          {true, 50.0f, GGI_LINE_PLAIN}};
    // Level 11 is the lowest at which the 0x02 line is dashed. The count of two dashed calls below
    // depends on it.
    g_pstViewData->lScaleLevel = 11;
    Line dashed{5, 0x02};
    Line avoided{5, 0x01};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.gl) + " pitch " + std::to_string(c.pitch));
        setMode(c.gl, false);
        frame().stObjInfo.fPitchAngle = c.pitch;
        build({{{{5}, dashed, avoided, {8}}}});
        drawRoads();
        const std::vector<GgiDraw> &draws = navi::test::ggiDraws();
        ASSERT_FALSE(draws.empty());
        int32_t dashes = 0;
        for (const GgiDraw &d : draws) {
            // An empty dash list identifies the plain calls, both batches and lone lines, without
            // relying on the style that is being checked.
            if (d.dash.empty()) {
                EXPECT_EQ(d.attr.stLine.eLineStyle, c.style) << "lines " << ::testing::PrintToString(ids(d));
            } else {
                ++dashes;
                EXPECT_NE(d.attr.stLine.eLineStyle, GGI_LINE_PITCHED);
            }
        }
        EXPECT_EQ(dashes, 2);   // the 0x02 line in both passes
        // Rivers follow the same rule.
        navi::test::ggiDraws().clear();
        build({{{{rc::kClassRiver}}}});
        MAPROAD_DrawRiverTile(frame().pLines, frame().lLineCount);
        ASSERT_EQ(navi::test::ggiDraws().size(), 1u);
        EXPECT_EQ(navi::test::ggiDraws()[0].attr.stLine.eLineStyle, c.style);
    }
}

// Through the software backend: a road running down a tilted frame is
// drawn wider near the bottom (the viewer) than near the top, by the row's
// perspective factor; the same road on a flat frame keeps one width.
TEST_F(RoadTest, ARoadDownATiltedSoftwareFrameIsWiderNearTheBottom)
{
    tagGGIPARAM param{};
    ASSERT_EQ(PUB_Initialize(&param), 0);
    PUB_SetAntialias(0);
    setMode(false, false);
    const int32_t w = 80, h = 120;
    Line primary{rc::kClassPrimary};
    primary.points.clear();
    // Twelve points, one every ten rows. Rows 20 and 100, which are measured below, lie halfway
    // between two points.
    for (int32_t y = 5; y <= 115; y += 10) {
        primary.points.push_back({40, y, 0});
    }
    auto rgb565 = [](tw::Rgba c) {
        return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    };
    const uint16_t fill = rgb565(fillOf(keyOf(rc::kClassPrimary), 10));
    const int32_t width = widthOf(keyOf(rc::kClassPrimary), 0, 10);
    // On a thinner road, rounding to whole pixels would hide the difference between top and
    // bottom.
    ASSERT_GE(width, 3) << "too thin to measure";
    // Renders the road into a fresh frame at the given pitch and reports its width in rows 20 and
    // 100. The sink is taken away before the pixel buffer goes out of scope.
    auto widths = [&](float pitch, int32_t *top, int32_t *bottom) {
        std::vector<uint16_t> pixels(static_cast<size_t>(w) * h, 0);
        tagGBITMAP target;
        GGI_DescribeRGB565(&target, pixels.data(), w, h);
        g_pstViewData->pstFrameBuffer = &target;
        navi::test::setGgiSinks(nullptr, LINE_DrawPolylines);
        frame().stObjInfo.fPitchAngle = pitch;
        build({{{primary}}});
        drawRoads();
        navi::test::setGgiSinks(nullptr, nullptr);
        auto run = [&](int32_t y) {
            // Counts exact matches of the fill colour in one row, so the pixels of the border do
            // not add to the width.
            return static_cast<int32_t>(std::count(pixels.begin() + y * w, pixels.begin() + (y + 1) * w, fill));
        };
        *top = run(20);
        *bottom = run(100);
    };
    int32_t flatTop = 0, flatBottom = 0, top = 0, bottom = 0;
    widths(90.0f, &flatTop, &flatBottom);
    widths(50.0f, &top, &bottom);
    EXPECT_EQ(flatTop, flatBottom);
    EXPECT_GT(flatTop, 0);
    // Factors of rows 20 and 100 on 120 rows: 0.61 and 1.61.
    EXPECT_GT(bottom, top);
    // The two factors would give a ratio of about 2.6. The limit of 1.8 leaves room for widths
    // rounded to whole pixels, and max() prevents a division by zero if the top row is empty.
    EXPECT_GE(static_cast<double>(bottom) / std::max(top, 1), 1.8) << top << " px at the top, " << bottom
                                                                      << " px at the bottom";
    // Equal widths are allowed here, as the test for the top row is only that it is no wider than
    // on the flat map.
    EXPECT_LT(top, flatTop + 1);
    EXPECT_GT(bottom, flatBottom);
    PUB_DeInitialize();
}
