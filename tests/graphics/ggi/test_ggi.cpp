// The graphics interface: start-up results, the dispatch of every call to the
// software backend or to the OpenGL ES backend (a recording stand-in here),
// environment changes and the attribute exchange.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/pub_soft.h"
#include "Engine/graphics/soft/ui_dm.h"
#include "tests/fakes/fake_recorder.h"

namespace fake = navi::fake;
using ::testing::ElementsAre;

// The text front's and the picture facade's entry points as the interface
// calls them (linked with --wrap): logged instead of run.
extern "C" {
// The linker's --wrap option sends calls for FONT_ReleasePoiTex to the symbol
// __wrap_FONT_ReleasePoiTex. These definitions need the exact prefix and C linkage, since a
// mangled C++ name would not match.
void __wrap_FONT_ReleasePoiTex(void) { fake::record("FONT_ReleasePoiTex"); }
void __wrap_FONT_Clearglyph(void) { fake::record("FONT_Clearglyph"); }
void __wrap_FONT_ReleasePoiTex2Net(int32_t a, int32_t b, int32_t c, int32_t d)
{
    fake::record("FONT_ReleasePoiTex2Net", {fake::arg(a), fake::arg(b), fake::arg(c), fake::arg(d)});
}
int32_t __wrap_FONT_DrawText(tagGGIATTR *, tagGGITEXTITEM *) { return fake::record("FONT_DrawText"); }
int32_t __wrap_FONT_DrawTextGL(tagGGIATTR *, tagGGITEXTITEM *) { return fake::record("FONT_DrawTextGL"); }
int32_t __wrap_FONT_GetTextPixelSize(tagGGIATTR *, const uint16_t *, int32_t count)
{
    return fake::record("FONT_GetTextPixelSize", {fake::arg(count)});
}
int32_t __wrap_GPIC_Initialize(const GCHAR *path, const int32_t *counts)
{
    // Both counts are read without a null check, so the interface must pass an array of at least
    // two. The path is argument 0, which puts the counts at arguments 1 and 2 of the log entry.
    return fake::record("GPIC_Initialize", {fake::arg(path), fake::arg(counts[0]), fake::arg(counts[1])});
}
int32_t __wrap_GPIC_DeInitialize(void) { return fake::record("GPIC_DeInitialize"); }
tagGBITMAP *__wrap_GPIC_GetBitmap(const tagGPICKEY *key)
{
    // Reads the key at once, so a test must pass a real one. The null result means no picture was
    // found or loaded here.
    fake::record("GPIC_GetBitmap", {fake::arg(key->nID)});
    return nullptr;
}
int32_t __wrap_GPIC_UnLoadBitmap(tagGBITMAP *, const tagGPICATTR *) { return fake::record("GPIC_UnLoadBitmap"); }
int32_t __wrap_GPIC_ResetImageManageBitmaps(int32_t a, int32_t b)
{
    return fake::record("GPIC_ResetImageManageBitmaps", {fake::arg(a), fake::arg(b)});
}
}

namespace {

std::vector<std::string> GglCalls()
{
    // rfind with position 0 can match only at the start of the string, so this is a "starts with"
    // test. It keeps the GGL calls and leaves out the logged FONT and GPIC calls.
    return fake::callNames([](const std::string &n) { return n.rfind("GGL_", 0) == 0; });
}

// Returns name and arguments as one string per call, in call order, for example "GGL_EndPaint(3)".
// Use it where the arguments matter and GglCalls where only the names do.
std::vector<std::string> Texts(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const fake::Call &c : fake::calls()) {
        if (c.name.rfind(prefix, 0) == 0) {
            out.push_back(c.text());
        }
    }
    return out;
}

// The interface keeps its state in globals such as g_euGGIType, g_pDMGdi and g_pTextTexture, so
// tests would affect one another without this set-up and tear-down.
class GgiTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fake::reset();
        param_ = tagGGIPARAM{};
        // The two picture counts differ, so a swap on the way to GPIC_Initialize would show up in
        // the log.
        param_.nLogoPixels = 576;
        param_.nMarkPixels = 1024;
    }
    void TearDown() override
    {
        // Shut down first, while g_euGGIType still holds the backend the test used, and only then
        // put the type back. This also runs after tests that never started the interface or have
        // already stopped it.
        GGI_DeInitialize();
        g_euGGIType = GGI_TYPE_SOFTWARE;
        // The anti-aliasing setting is global too. One test turns it off, and another run relies
        // on it being on at start-up.
        PUB_SetAntialias(1);
    }
    int32_t Start(int32_t type)
    {
        param_.eGGIType = type;
        const int32_t r = GGI_Initialize(&param_);
        // Drops what start-up logged, so a test's first own call is entry 0. Results for later
        // calls must be scripted after Start, and tests about start-up itself call GGI_Initialize
        // directly.
        fake::reset();
        return r;
    }
    tagGGIPARAM param_{};
};

TEST_F(GgiTest, NullBlockAndPackageFailureStartNoBackend)
{
    // A marker value that differs from the software type set just below, so a write to the global
    // before the null check would be noticed.
    g_euGGIType = 7;
    EXPECT_EQ(GGI_Initialize(nullptr), 1);
    EXPECT_EQ(g_euGGIType, 7);  // unchanged
    g_euGGIType = GGI_TYPE_SOFTWARE;

    for (int32_t type : {GGI_TYPE_SOFTWARE, GGI_TYPE_GLES}) {
        // Each pass needs an empty log, because exactly one GPIC_Initialize call is expected per
        // backend type.
        fake::reset();
        fake::setResult("GPIC_Initialize", 1);
        param_.eGGIType = type;
        EXPECT_EQ(GGI_Initialize(&param_), 1);
        // Both pointers must stay null: the software engines and the label buffer may only be made
        // once the picture package has opened.
        EXPECT_EQ(g_pDMGdi, nullptr);
        EXPECT_EQ(g_pTextTexture, nullptr);
        EXPECT_EQ(fake::callCount("GGL_Initialize"), 0);
        ASSERT_EQ(fake::callCount("GPIC_Initialize"), 1);
        EXPECT_EQ(fake::calls()[0].args[1], "576");
        EXPECT_EQ(fake::calls()[0].args[2], "1024");
    }
    // A second failure value shows that the package's own code is returned, not a fixed 1. param_
    // still holds the OpenGL ES type from the loop's last pass.
    fake::setResult("GPIC_Initialize", -1);
    EXPECT_EQ(GGI_Initialize(&param_), -1);
}

// Checks the fixed answers of calls when the software backend runs: DrawModels reports -1, while
// the arrow, circle and raised object calls report 0 without drawing through GGL.
TEST_F(GgiTest, SoftwareBackendStartsItsEnginesAndAnswersTheSoftwareColumn)
{
    ASSERT_EQ(Start(GGI_TYPE_SOFTWARE), 0);
    EXPECT_NE(g_pDMGdi, nullptr);
    EXPECT_NE(g_pstSelf, nullptr);
    EXPECT_EQ(g_pstAntiLine, nullptr);  // anti-aliasing was on at start-up
    tagGGIATTR attr{};
    tagGBITMAP bitmap{};
    const tagGRECT rect{0, 0, 10, 10};
    const int vertices[8] = {};
    EXPECT_EQ(GGI_DrawModels(&attr, nullptr, 1), -1);
    EXPECT_EQ(GGI_DrawArrowObjects(&attr, nullptr, 1), 0);
    EXPECT_EQ(GGI_DrawScopeCircle(&attr, nullptr, 1), 0);
    EXPECT_EQ(GGI_DrawRaiseObjects(&attr, nullptr, 1), 0);
    EXPECT_EQ(GGI_GetPixel(&bitmap, &rect), 0);
    EXPECT_EQ(GGI_GetPixel(nullptr, nullptr), 0);
    EXPECT_EQ(GGI_GenVBO(vertices, 1), 0u);
    EXPECT_EQ(GGI_GenTexture(16, &bitmap, 1), 0u);
    // These two are called for their effect on the log alone: the empty GGL list checked below
    // covers them as well.
    GGI_DelVBO(3);
    GGI_DelTexture(3);
    EXPECT_EQ(GGI_BeginPaint(0, nullptr), 0);
    EXPECT_EQ(GGI_EndPaint(0), 0);
    EXPECT_EQ(GGI_SetViewPort(&rect), 0);
    EXPECT_EQ(GGI_SetMapObjectAttr(nullptr), nullptr);
    EXPECT_TRUE(GglCalls().empty());

    // Under the software backend the line module is made only when an aliased path needs it.
    GGI_SetAntialias(0);
    // The vector starts zeroed, so a pixel that is not 0 afterwards was written by the fill.
    std::vector<uint16_t> pixels(20 * 20);
    // The sizes must agree with the buffer: 20 pixels of 2 bytes give a pitch of 40, and 20 rows
    // of 40 give 800 bytes. The vector owns the memory and must outlive the drawing call.
    tagGBITMAP target{-1, 0, 20, 20, 2, 40, 16, GPF_RGB565, {}, reinterpret_cast<uint8_t *>(pixels.data()), 800, nullptr, 0, nullptr, 0};
    attr.pstTarget = &target;
    attr.stPolygon.stFillColor = tagGRGBA{255, 0, 0, 255};
    tagGPOINT square[4] = {{2, 2, 0}, {10, 2, 0}, {10, 10, 0}, {2, 10, 0}};
    tagGGIPOLYGON polygon{square, 4, 0, 0, {}, nullptr, 0};
    EXPECT_EQ(GGI_DrawPolygons(&attr, &polygon, 1), 0);
    // The pointer was null after start-up, so this fill with anti-aliasing off is what made the
    // module.
    EXPECT_NE(g_pstAntiLine, nullptr);
    // Row 5, column 5 is element 105, well inside the square from 2 to 10, so the check does not
    // depend on how edges are rounded. Full red in RGB565 fills the top five bits, which is
    // 0xF800.
    EXPECT_EQ(pixels[5 * 20 + 5], 0xF800);
}

// Follows one OpenGL ES start and stop, then repeats the start with failing backends. It calls
// GGI_Initialize itself because Start would erase the log entries it checks.
TEST_F(GgiTest, GlBackendReceivesTheLongerBlockAndTheLabelBuffer)
{
    fake::setResult("GGL_Initialize", 0);
    param_.eGGIType = GGI_TYPE_GLES2;
    EXPECT_EQ(GGI_Initialize(&param_), 0);
    ASSERT_EQ(fake::callCount("GGL_Initialize"), 1);
    // The 2 is the requested type passed on, and "ptr" shows that the backend was given a
    // character bitmap callback, although the test sets none.
    EXPECT_THAT(Texts("GGL_Initialize"), ElementsAre("GGL_Initialize(2, ptr)"));
    ASSERT_NE(g_pTextTexture, nullptr);
    // Samples one byte in every 4096 to check that the buffer was cleared, without one assertion
    // per byte.
    for (int i = 0; i < GGI_TEXT_BUFFER_BYTES; i += 4096) {
        ASSERT_EQ(g_pTextTexture[i], 0);
    }
    EXPECT_EQ(g_pDMGdi, nullptr);  // no software engines

    fake::reset();
    GGI_DeInitialize();
    // ElementsAre fixes the order as well as the set: pictures go first, then text textures, and
    // the backend last.
    EXPECT_THAT(fake::callNames(), ElementsAre("GPIC_DeInitialize", "FONT_ReleasePoiTex", "GGL_DeInitialize"));
    EXPECT_EQ(g_pTextTexture, nullptr);

    // The backend's failure codes come back as they are.
    for (int32_t code : {4, 2, -1}) {
        fake::reset();
        fake::setResult("GGL_Initialize", code);
        EXPECT_EQ(GGI_Initialize(&param_), code);
        // Stops the interface after the failed start too, so that each code is tried from a
        // stopped state.
        GGI_DeInitialize();
    }
}

// One row per dispatching operation under OpenGL ES: the GGL call it makes
// and the interface's result when the backend answers 0.
TEST_F(GgiTest, GlDispatchTable)
{
    // Start clears the log, and the recorder answers 0 for every GGL call until a result is
    // scripted further down.
    ASSERT_EQ(Start(GGI_TYPE_GLES), 0);
    tagGGIATTR attr{};
    tagGGIPOLYLINE line{};
    tagGGIPOLYGON polygon{};
    tagGBITMAP bitmap{};
    tagGFRECT dst{};
    const tagGRECT rect{1, 2, 30, 40};
    // The recorder reads these four bytes as one 32-bit number. In little-endian order they make
    // 0x44332211, which is 1144201745, the value in the row for BeginPaint with a colour.
    const tagGRGBA colour{0x11, 0x22, 0x33, 0x44};
    tagGMIPTEXTURE texture{};
    int vertices[8] = {};
    // One 64-bit result type holds both the signed returns, such as -1, and the unsigned buffer
    // and texture names without changing their value.
    struct Row {
        const char *name;
        std::function<int64_t()> call;
        std::string expectedCall;  // "" when no GGL call is expected
        int64_t result;
    };
    // The lambdas capture the locals above by reference, so the rows must not outlive this test
    // body. Two rows expect -1 although the backend answers 0: the arrow and circle calls.
    // GetPixel without a rectangle returns 1 and never reaches the backend.
    const std::vector<Row> rows = {
        {"BeginPaint null", [&] { return GGI_BeginPaint(0, nullptr); }, "GGL_BeginPaint(0, null)", 0},
        {"BeginPaint colour", [&] { return GGI_BeginPaint(2, &colour); }, "GGL_BeginPaint(2, 1144201745)", 0},
        {"EndPaint", [&] { return GGI_EndPaint(3); }, "GGL_EndPaint(3)", 0},
        {"SetViewPort", [&] { return GGI_SetViewPort(&rect); }, "GGL_SetViewPort(1, 2, 30, 40)", 0},
        {"DrawPolylines", [&] { return GGI_DrawPolylines(&attr, &line, 5); }, "GGL_DrawPolylines(ptr, ptr, 5)", 0},
        {"DrawPolygons", [&] { return GGI_DrawPolygons(&attr, &polygon, 2); }, "GGL_DrawPolygons(ptr, ptr, 2)", 0},
        {"DrawBitmap", [&] { return GGI_DrawBitmap(&attr, &bitmap, &dst, nullptr, 1); },
         "GGL_DrawBitmap(ptr, ptr, ptr, null, 1)", 0},
        {"DrawRaiseObjects", [&] { return GGI_DrawRaiseObjects(&attr, nullptr, 0); },
         "GGL_DrawRaiseObjects(ptr, null, 0)", 0},
        {"DrawArrowObjects", [&] { return GGI_DrawArrowObjects(&attr, nullptr, 0); },
         "GGL_DrawArrowObjects(ptr, null, 0)", -1},
        {"DrawScopeCircle", [&] { return GGI_DrawScopeCircle(&attr, nullptr, 1); },
         "GGL_DrawScopeCircle(ptr, null, 1)", -1},
        {"DrawModels", [&] { return GGI_DrawModels(&attr, nullptr, 1); }, "GGL_DrawModels(ptr, null, 1)", 0},
        {"GetPixel null", [&] { return GGI_GetPixel(&bitmap, nullptr); }, "", 1},
        {"GetPixel", [&] { return GGI_GetPixel(&bitmap, &rect); }, "GGL_GetPixel(ptr, 1, 2, 30, 40)", 0},
        {"GenTexture", [&] { return GGI_GenTexture(24, &texture, 1); }, "GGL_GenTexture(24, ptr, 1)", 0},
        {"GenVBO", [&] { return GGI_GenVBO(vertices, 3); }, "GGL_GenVBO(ptr, 3)", 0},
        {"DelVBO", [&] { return GGI_DelVBO(9); }, "GGL_DelVBO(9)", 0},
        {"DelTexture", [&] { return GGI_DelTexture(8); }, "GGL_DelTexture(8)", 0},
        {"RealCity", [&] { return GGI_DrawRealCity(1, nullptr); }, "GGL_DrawRealCity(1, null)", 0},
        {"ShadowVolume", [&] { return GGI_CalcShadowVolume(nullptr); }, "GGL_CalcShadowVolume(null)", 0},
    };
    for (const Row &row : rows) {
        fake::reset();
        EXPECT_EQ(row.call(), row.result) << row.name;
        // The log was reset for this row, so matching a one-element list proves both the arguments
        // and that the backend was called exactly once.
        const std::vector<std::string> calls = Texts("GGL_");
        if (row.expectedCall.empty()) {
            EXPECT_TRUE(calls.empty()) << row.name;
        } else {
            EXPECT_THAT(calls, ElementsAre(row.expectedCall)) << row.name;
        }
    }
    // Results the backend chooses pass through, except the arrow and circle calls.
    fake::setResult("GGL_DrawPolylines", 5);
    // Scripting 0 here and still expecting -1 below shows that the circle call ignores the
    // backend's answer.
    fake::setResult("GGL_DrawScopeCircle", 0);
    fake::setResult("GGL_GenVBO", 42);
    fake::setResult("GGL_BeginPaint", -1);  // pass 2 cannot begin: the view skips it
    EXPECT_EQ(GGI_BeginPaint(2, nullptr), -1);
    EXPECT_EQ(GGI_DrawPolylines(&attr, &line, 1), 5);
    EXPECT_EQ(GGI_DrawScopeCircle(&attr, nullptr, 1), -1);
    EXPECT_EQ(GGI_GenVBO(vertices, 1), 42u);
    // Text goes to the GL text path.
    fake::reset();
    tagGGITEXTITEM item{};
    GGI_DrawText(&attr, &item);
    // The whole log is compared, not just one prefix, so the software text call and any direct GGL
    // call are ruled out as well.
    EXPECT_THAT(fake::callNames(), ElementsAre("FONT_DrawTextGL"));
}

// Pairs an environment code with the exact text calls it must cause, in order. An empty list means
// the text data must be left alone.
struct EnvRow {
    int32_t code;
    std::vector<std::string> textCalls;
};

TEST_F(GgiTest, EnvironmentChangesDropTextDataAndAlwaysReachTheGlHandler)
{
    // Codes 0, 1, 4 and 6 drop both the label textures and the glyphs, while code 5 makes a
    // narrower release with values from the notification. The others, including the out-of-range
    // -1, touch no text data.
    const std::vector<EnvRow> rows = {
        {0, {"FONT_ReleasePoiTex()", "FONT_Clearglyph()"}},
        {1, {"FONT_ReleasePoiTex()", "FONT_Clearglyph()"}},
        {2, {}},
        {3, {}},
        {4, {"FONT_ReleasePoiTex()", "FONT_Clearglyph()"}},
        {5, {"FONT_ReleasePoiTex2Net(150, 7, 8, 9)"}},
        {6, {"FONT_ReleasePoiTex()", "FONT_Clearglyph()"}},
        {7, {}},
        {-1, {}},
    };
    // The software pass matters most here: unlike the drawing calls, the notification must reach
    // the GGL handler even when that backend was not started.
    for (int32_t type : {GGI_TYPE_SOFTWARE, GGI_TYPE_GLES}) {
        ASSERT_EQ(Start(type), 0);
        for (const EnvRow &row : rows) {
            fake::reset();
            // The same five values go with each code. The GGL handler gets all of them, and the
            // text release for code 5 gets four: 150, 7, 8 and 9.
            EXPECT_EQ(GGI_NotifyEnvChange(row.code, 150, 150, 7, 8, 9), 0);
            EXPECT_EQ(Texts("FONT_"), row.textCalls) << row.code;
            EXPECT_THAT(Texts("GGL_"), ElementsAre("GGL_NotifyEnvChange(" + std::to_string(row.code) +
                                                   ", 150, 150, 7, 8, 9)"))
                << row.code;
        }
        // Stops this backend before the loop starts the other one. TearDown covers only the end of
        // the test.
        GGI_DeInitialize();
    }
}

// Each setter stores the new block and hands the old one back, so a caller can restore it later.
// The test never starts a backend, since these calls work on the caller's attribute block alone.
TEST_F(GgiTest, AttributeExchangeSwapsBlocksAndRefusesNullBlocks)
{
    tagGGIATTR attr{};
    attr.stLine.nWidth = 3;
    tagGGILINEATTR in{};
    in.nWidth = 9;
    tagGGILINEATTR out{};
    EXPECT_EQ(GGI_SetLineAttr(&attr, &in, nullptr), 1);
    // A refused call must change nothing: the width is still 3 although the new block was valid
    // and only the output was missing.
    EXPECT_EQ(attr.stLine.nWidth, 3);
    EXPECT_EQ(GGI_SetLineAttr(nullptr, &in, &out), 1);
    EXPECT_EQ(GGI_SetLineAttr(&attr, nullptr, &out), 1);
    EXPECT_EQ(GGI_SetLineAttr(&attr, &in, &out), 0);
    EXPECT_EQ(attr.stLine.nWidth, 9);
    EXPECT_EQ(out.nWidth, 3);
    // The same block as new and out swaps in place.
    EXPECT_EQ(GGI_SetLineAttr(&attr, &out, &out), 0);
    // Before this call the attribute held 9 and the block 3, and they have traded places. Writing
    // the old value to the output first and then reading the input would leave 9 in both, so the
    // new block has to be saved before the output is written.
    EXPECT_EQ(attr.stLine.nWidth, 3);
    EXPECT_EQ(out.nWidth, 9);

    // The clip, polygon and text setters are checked with one field each, enough to show that the
    // block lands in its own part of the attribute.
    tagGRECT clipIn{1, 2, 3, 4}, clipOut{};
    EXPECT_EQ(GGI_SetClipRectAttr(&attr, &clipIn, &clipOut), 0);
    EXPECT_EQ(attr.stClipRect.right, 3);
    tagGGIPOLYGONATTR polyIn{}, polyOut{};
    polyIn.stFillColor.g = 200;
    EXPECT_EQ(GGI_SetPolygonAttr(&attr, &polyIn, &polyOut), 0);
    EXPECT_EQ(attr.stPolygon.stFillColor.g, 200);
    tagGGITEXTATTR textIn{}, textOut{};
    textIn.nFontHeight = 20;
    EXPECT_EQ(GGI_SetTextAttr(&attr, &textIn, &textOut), 0);
    EXPECT_EQ(attr.stText.nFontHeight, 20);
    tagGBITMAP target{};
    // This setter has no output block, so the old target is not handed back. Only a null attribute
    // is refused; a null bitmap is a valid value that detaches the target, as the last two checks
    // show.
    EXPECT_EQ(GGI_SetBitmapAttr(nullptr, &target), 1);
    EXPECT_EQ(GGI_SetBitmapAttr(&attr, &target), 0);
    EXPECT_EQ(attr.pstTarget, &target);
    EXPECT_EQ(GGI_SetBitmapAttr(&attr, nullptr), 0);
    EXPECT_EQ(attr.pstTarget, nullptr);
}

TEST_F(GgiTest, PictureAndTextCallsForwardWhateverTheBackend)
{
    // Start leaves an empty log, which the full call list and the entry 0 check at the end rely
    // on.
    ASSERT_EQ(Start(GGI_TYPE_SOFTWARE), 0);
    tagGPICKEY key{77, 1};
    EXPECT_EQ(GGI_GetBitmap(&key), nullptr);
    fake::setResult("GPIC_UnLoadBitmap", 1);
    EXPECT_EQ(GGI_UnLoadBitmap(nullptr, nullptr), 1);
    fake::setResult("GPIC_ResetImageManageBitmaps", -1);
    EXPECT_EQ(GGI_ResetImageManageBitmaps(576, 0), -1);
    // Two numbers packed in one result, 12 in the upper 16 bits and 40 in the lower, 786472 in
    // all. It must come back whole, so the interface may neither split nor shorten it.
    fake::setResult("FONT_GetTextPixelSize", (12 << 16) | 40);
    tagGGIATTR attr{};
    const uint16_t text[2] = {'a', 'b'};
    EXPECT_EQ(GGI_GetTextPixelSize(&attr, text, 2), (12 << 16) | 40);
    tagGGITEXTITEM item{};
    GGI_DrawText(&attr, &item);
    // The order follows the calls above one for one. The last entry is FONT_DrawText, where the
    // same call under OpenGL ES gives FONT_DrawTextGL.
    EXPECT_THAT(fake::callNames(), ElementsAre("GPIC_GetBitmap", "GPIC_UnLoadBitmap", "GPIC_ResetImageManageBitmaps",
                                               "FONT_GetTextPixelSize", "FONT_DrawText"));
    EXPECT_EQ(fake::calls()[0].args[0], "77");
}

}  // namespace

namespace {

// The bitmap descriptor keeps its fifteen members in their public order, with
// pointer-sized address fields; in-memory sizes come from sizeof.
TEST(BitmapLayout, MembersInOrderWithPointerFields)
{
    // Listed in declaration order, which the loop below depends on. A new member has to be added
    // here at its own place, or its position goes unchecked.
    const size_t offsets[] = {offsetof(tagGBITMAP, nID),         offsetof(tagGBITMAP, unTexture),
                              offsetof(tagGBITMAP, nWidth),      offsetof(tagGBITMAP, nHeight),
                              offsetof(tagGBITMAP, nBytesPerPixel), offsetof(tagGBITMAP, nPitch),
                              offsetof(tagGBITMAP, nBitsPerPixel), offsetof(tagGBITMAP, ePixelFormat),
                              offsetof(tagGBITMAP, stTexCoord),  offsetof(tagGBITMAP, pPixels),
                              offsetof(tagGBITMAP, nPixelBytes), offsetof(tagGBITMAP, pAlpha),
                              offsetof(tagGBITMAP, nAlphaBytes), offsetof(tagGBITMAP, pstRect),
                              offsetof(tagGBITMAP, nRectCount)};
    for (size_t i = 1; i < std::size(offsets); ++i) {
        EXPECT_LT(offsets[i - 1], offsets[i]) << i;
    }
    // Eight 32-bit members come before the texture coordinates with no gap, so these start at byte
    // 32.
    EXPECT_EQ(offsetof(tagGBITMAP, stTexCoord), 8 * sizeof(int32_t));
    EXPECT_EQ(sizeof(tagGBITMAP::pPixels), sizeof(void *));
    EXPECT_EQ(sizeof(tagGBITMAP::pstRect), sizeof(void *));
    // A lower bound, not an exact size, because pointer alignment adds padding. With 8-byte
    // pointers the members sum to 44 + 8 + 24 = 76 bytes, and the gaps after the single 32-bit
    // members make the real size larger.
    EXPECT_GE(sizeof(tagGBITMAP), 11 * sizeof(int32_t) + 2 * sizeof(float) + 3 * sizeof(void *));
    const int32_t codes[] = {GPF_RGB565, GPF_RGB565A, GPF_RGB888, GPF_RGBA8888, GPF_RGBA4444, GPF_L,
                             GPF_LA,     GPF_PVR,     GPF_A,      GPF_RAW};
    // Matched by index with the list above, so both must keep the same length and order. The
    // values are not consecutive: 2 and 3 are skipped, and GPF_RGB888 is 4.
    const int32_t expected[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11};
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(codes[i], expected[i]);
    }
}

}  // namespace
