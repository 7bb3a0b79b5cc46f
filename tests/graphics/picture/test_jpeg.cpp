// JPEG decoder: accuracy against libjpeg's integer decode, the frame
// geometry, restart markers, refused frames, error codes and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Engine/graphics/picture/gjpg.h"
#include "tests/graphics/picture/pic_fixtures.h"
#include "tests/graphics/picture/pic_test_util.h"

using namespace pictest;
using picfix::Bytes;
using picfix::JpegOptions;

namespace {

// Encodes JPEG pictures in memory, decodes them and compares the result with libjpeg, with values
// worked out by hand or with expected error codes. A successful GJPG_CreateBuffer gives a decoder
// whose colour planes are already decoded; GJPG_LoadJPGBuffer then packs them into a 16-bit
// bitmap, and GJPG_LoadBuffer does both steps at once. Decoders are returned through GJPG_Release
// and bitmaps through GJPG_UnLoad. The error code tests use GJPG_InitInternal and GJPG_OpenMem
// instead, because a failed GJPG_CreateBuffer leaves no decoder to inspect.
tagGJPGDECODER *Open(const Bytes &jpg)
{
    tagGJPGDECODER *s = nullptr;
    if (GJPG_CreateBuffer(jpg.data(), static_cast<int32_t>(jpg.size()), &s) != 0) {
        return nullptr;
    }
    return s;
}

// Largest channel difference between our planes and libjpeg's output.
int MaxDifference(const Bytes &jpg)
{
    int w = 0, h = 0, comps = 0;
    const Bytes ref = picfix::DecodeJpegReference(jpg, w, h, comps);
    tagGJPGDECODER *s = Open(jpg);
    EXPECT_NE(s, nullptr);
    if (s == nullptr) {
        // Larger than any difference between two 8-bit samples, so a failed open cannot pass as a
        // close match.
        return 999;
    }
    tagGJPGIMAGEINFO info{};
    GJPG_GetImageInfo(s, &info);
    EXPECT_EQ(info.nWidth, w);
    EXPECT_EQ(info.nHeight, h);
    EXPECT_EQ(info.nComponents, comps);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < comps; ++c) {
                // The two layouts differ: our planes are separate and their rows are nPaddedWidth
                // apart, while the reference interleaves its components in rows of exactly w
                // pixels. Only the visible area is compared.
                const int ours = info.apPlane[c][static_cast<size_t>(y) * info.nPaddedWidth + x];
                worst = std::max(worst, std::abs(ours - ref[(static_cast<size_t>(y) * w + x) * comps + c]));
            }
        }
    }
    GJPG_Release(s);
    return worst;
}

}  // namespace

TEST(Jpeg, MatchesLibjpegIntegerDecodeAcrossQualitiesAndSubsampling)
{
    // Most sizes are not multiples of the coding block, so the partly filled blocks at the right
    // and bottom edges are compared too.
    struct Case {
        int quality, h, v, w, ht;
    } cases[] = {{50, 1, 1, 64, 48}, {75, 2, 1, 61, 37}, {95, 2, 2, 83, 45}, {30, 2, 2, 17, 9}, {90, 1, 2, 40, 33}};
    for (const Case &c : cases) {
        JpegOptions o;
        o.quality = c.quality;
        o.hSamp = c.h;
        o.vSamp = c.v;
        const Bytes jpg = picfix::MakeJpeg(c.w, c.ht, picfix::TestImage(c.w, c.ht, c.quality), o);
        // Same transform; the colour conversion floors where libjpeg rounds.
        EXPECT_LE(MaxDifference(jpg), 1) << c.quality << " " << c.h << "x" << c.v;
    }
    JpegOptions grey;
    grey.grey = true;
    Bytes g(40 * 30);
    for (size_t i = 0; i < g.size(); ++i) {
        g[i] = static_cast<uint8_t>(i * 13);
    }
    // Grey pictures skip the colour conversion, the only source of the tolerated difference of 1,
    // so they must match exactly.
    EXPECT_EQ(MaxDifference(picfix::MakeJpeg(40, 30, g, grey)), 0);
}

TEST(Jpeg, FrameGeometryOfSubsampledPictures)
{
    JpegOptions o;  // 2 x 2 luma, 1 x 1 chroma
    const Bytes jpg = picfix::MakeJpeg(17, 9, picfix::TestImage(17, 9), o);
    tagGJPGDECODER *s = Open(jpg);
    ASSERT_NE(s, nullptr);
    // With 2 x 2 luma a coding unit covers 16 x 16 pixels. Width 17 needs two of them and height 9
    // needs one, which gives planes of 32 x 16.
    EXPECT_EQ(s->nMcuCols, 2);
    EXPECT_EQ(s->nMcuRows, 1);
    EXPECT_EQ(s->nPaddedWidth, 32);
    EXPECT_EQ(s->nPaddedHeight, 16);
    int32_t pix = 0, alpha = 1;
    EXPECT_EQ(GJPG_GetJPGInfo(s, &pix, &alpha), 0);
    EXPECT_EQ(pix, 2 * 17 * 9);
    EXPECT_EQ(alpha, 0);
    tagGBITMAP *b = GJPG_LoadJPGBuffer(s, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nWidth, 17);
    EXPECT_EQ(b->nHeight, 9);
    EXPECT_EQ(b->nPitch, 34);
    EXPECT_EQ(b->nBitsPerPixel, 16);
    // Row 8, column 16 is the last visible pixel and lies in the second coding unit. Its plane
    // offset uses the padded width, 8 * 32 + 16 = 272, while the bitmap uses its own pitch of 17 *
    // 2 = 34 bytes.
    const uint8_t *r = s->apPlane[0] + 8 * 32 + 16;
    const uint8_t *gp = s->apPlane[1] + 8 * 32 + 16;
    const uint8_t *bp = s->apPlane[2] + 8 * 32 + 16;
    EXPECT_EQ(Px(b, 16, 8), ((*r >> 3) << 11) | ((*gp >> 2) << 5) | (*bp >> 3));
    GJPG_UnLoad(b);
    GJPG_Release(s);
}

TEST(Jpeg, RestartMarkersDecodeLikeThePlainPicture)
{
    const Bytes img = picfix::TestImage(64, 40, 3);
    JpegOptions plain;
    JpegOptions restart;
    // The picture is 4 units wide and 3 high, so a marker follows each of the first two unit rows.
    // The DC predictions restart at a marker; carrying them over would shift the brightness of
    // what follows and break the comparison.
    restart.restartMcus = 4;
    // The temporary behind data() lives until the end of this whole statement, so it outlasts the
    // decode.
    tagGBITMAP *a = GJPG_LoadBuffer(picfix::MakeJpeg(64, 40, img, plain).data(),
                                    static_cast<int32_t>(picfix::MakeJpeg(64, 40, img, plain).size()));
    const Bytes withRst = picfix::MakeJpeg(64, 40, img, restart);
    tagGBITMAP *b = GJPG_LoadBuffer(withRst.data(), static_cast<int32_t>(withRst.size()));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(0, std::memcmp(a->pPixels, b->pPixels, static_cast<size_t>(a->nPixelBytes)));
    GJPG_UnLoad(a);
    GJPG_UnLoad(b);
}

TEST(Jpeg, TransformAndColourConversionValues)
{
    // Only the DC coefficient is set. The transform divides it by 8 and adds the level shift of
    // 128, so all pixels become 8 / 8 + 128 = 129.
    int32_t coef[64] = {8};
    uint8_t out[64];
    GJPG_IdctInt(coef, out, 8);
    for (uint8_t v : out) {
        EXPECT_EQ(v, 129);
    }
    GJPG_IdctFloat(coef, out, 8);
    EXPECT_EQ(out[0], 129);

    // The conversion works in place: the three planes come back as red, green and blue. Red is 128
    // + 178 and clamps to 255, green is (128 * 65536 - 127 * 46801) >> 16 = 37, and blue stays 128
    // because cb is neutral.
    uint8_t y = 128, cb = 128, cr = 255;
    tagGJPGDECODER st{};
    st.nComponents = 3;
    st.nPaddedWidth = st.nPaddedHeight = 1;
    st.apPlane[0] = &y;
    st.apPlane[1] = &cb;
    st.apPlane[2] = &cr;
    GJPG_YCbCrToRGB(&st);
    EXPECT_EQ(y, 255);
    EXPECT_EQ(cb, 37);
    EXPECT_EQ(cr, 128);
    // In 16.16 fixed point this is 3.0 times 0.5, and 3 << 15 is 1.5.
    EXPECT_EQ(GJPG_FixedMul(3 << 16, 1 << 15), 3 << 15);
}

TEST(Jpeg, ColourConversionFloorsForEveryChromaPair)
{
    // The whole Cb x Cr square at a few luma values, against the formulas.
    std::vector<uint8_t> y(65536), cb(65536), cr(65536);
    for (int luma : {0, 77, 128, 255}) {
        // The planes are refilled for each luma because the conversion overwrites them. The low
        // byte of i is Cb and the high byte Cr, so 65536 entries cover each pair once.
        for (int i = 0; i < 65536; ++i) {
            y[i] = static_cast<uint8_t>(luma);
            cb[i] = static_cast<uint8_t>(i & 255);
            cr[i] = static_cast<uint8_t>(i >> 8);
        }
        tagGJPGDECODER st{};
        st.nComponents = 3;
        st.nPaddedWidth = 256;
        st.nPaddedHeight = 256;
        st.apPlane[0] = y.data();
        st.apPlane[1] = cb.data();
        st.apPlane[2] = cr.data();
        GJPG_YCbCrToRGB(&st);
        int mismatches = 0;
        for (int i = 0; i < 65536; ++i) {
            const int b = (i & 255) - 128;
            const int r = (i >> 8) - 128;
            // The shift rounds down, also below zero: r = -1 gives -91881 >> 16 = -2, not -1.
            // Green is summed in full before its single shift, since shifting the terms separately
            // could lose an extra step.
            mismatches += y[i] != std::clamp(luma + ((r * 91881) >> 16), 0, 255);
            mismatches += cb[i] != std::clamp((luma * 65536 - b * 22553 - r * 46801) >> 16, 0, 255);
            mismatches += cr[i] != std::clamp(luma + ((b * 116129) >> 16), 0, 255);
        }
        // Mismatches are counted and reported once per luma; a check per sample could print up to
        // 196608 failures.
        EXPECT_EQ(mismatches, 0) << luma;
    }
}

TEST(Jpeg, GreyPicturesBecomeGreyPixels)
{
    JpegOptions grey;
    grey.grey = true;
    const Bytes jpg = picfix::MakeJpeg(16, 8, Bytes(16 * 8, 200), grey);
    tagGBITMAP *b = GJPG_LoadBuffer(jpg.data(), static_cast<int32_t>(jpg.size()));
    ASSERT_NE(b, nullptr);
    const uint16_t v = Px(b, 5, 5);
    // Red and blue both keep 5 bits, so grey means equal fields. 200 >> 3 is 25 and 25 << 3 is 200
    // again; the tolerance of 8 is one step of such a field.
    EXPECT_EQ(v >> 11, (v & 0x1F));
    EXPECT_NEAR((v >> 11) << 3, 200, 8);
    GJPG_UnLoad(b);
}

TEST(Jpeg, RefusedFramesAndErrorCodes)
{
    const Bytes img = picfix::TestImage(16, 16);
    JpegOptions prog;
    prog.progressive = true;
    const Bytes p = picfix::MakeJpeg(16, 16, img, prog);
    tagGJPGDECODER *s = nullptr;
    EXPECT_EQ(GJPG_CreateBuffer(p.data(), static_cast<int32_t>(p.size()), &s), -1);
    EXPECT_EQ(s, nullptr);
    tagGJPGDECODER *probe = nullptr;
    GJPG_InitInternal(&probe);
    // GJPG_OpenMem reports failure as 0, the reverse of GJPG_CreateBuffer. A progressive frame is
    // refused without an error code, so ucError stays 0.
    EXPECT_EQ(GJPG_OpenMem(probe, p.data(), static_cast<int32_t>(p.size()), 1), 0);
    EXPECT_EQ(probe->ucError, 0);
    GJPG_DeInitInternal(&probe);

    const Bytes base = picfix::MakeJpeg(16, 16, img, JpegOptions{});
    // Gives the position of the 0xFF byte. Adding 4 skips the marker and its two length bytes and
    // lands on the first payload byte, which the cases below overwrite.
    auto find = [&](uint8_t marker) {
        for (size_t i = 0; i + 1 < base.size(); ++i) {
            if (base[i] == 0xFF && base[i + 1] == marker) {
                return i;
            }
        }
        return size_t{0};
    };
    auto errorOf = [](const Bytes &jpg) {
        tagGJPGDECODER *st = nullptr;
        GJPG_InitInternal(&st);
        const int32_t ok = GJPG_OpenMem(st, jpg.data(), static_cast<int32_t>(jpg.size()), 1);
        // -1 stands for a successful open, which keeps it apart from the codes in ucError.
        const int e = ok ? -1 : st->ucError;
        GJPG_DeInitInternal(&st);
        return e;
    };
    Bytes twelve = base;
    // The first payload byte of the frame header is the sample precision; 12 bits instead of 8
    // must be refused.
    twelve[find(0xC0) + 4] = 12;
    EXPECT_EQ(errorOf(twelve), GJPG_ERR_SOF0);
    Bytes dht = base;
    dht[find(0xC4) + 4] = 0x02;  // table number 2
    EXPECT_EQ(errorOf(dht), GJPG_ERR_DHT);
    Bytes dqt = base;
    dqt[find(0xDB) + 4] = 0x10;  // 16-bit precision
    EXPECT_EQ(errorOf(dqt), GJPG_ERR_DQT);
    Bytes sos = base;
    sos[find(0xDA) + 4] = 7;  // seven scan components
    EXPECT_EQ(errorOf(sos), GJPG_ERR_SOS);
    const size_t sosAt = find(0xDA);
    Bytes dri(base.begin(), base.begin() + static_cast<long>(sosAt));
    // A restart interval segment has a length of 4; this one claims 5 and carries the extra byte.
    // It goes in just before the scan header so that it is read before any picture data.
    const uint8_t badDri[] = {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x04, 0x00};
    dri.insert(dri.end(), badDri, badDri + sizeof(badDri));
    dri.insert(dri.end(), base.begin() + static_cast<long>(sosAt), base.end());
    EXPECT_EQ(errorOf(dri), GJPG_ERR_DRI);
    // The untouched picture opens, so the codes above come from the edits alone.
    EXPECT_EQ(errorOf(base), -1);
}

TEST(Jpeg, TruncatedAndCorruptInputFailsOrDecodesWithinBounds)
{
    JpegOptions o;
    o.restartMcus = 2;
    const Bytes jpg = picfix::MakeJpeg(24, 24, picfix::TestImage(24, 24, 9), o);
    for (size_t n = 0; n < jpg.size(); n += 3) {
        tagGBITMAP *b = GJPG_LoadBuffer(jpg.data(), static_cast<int32_t>(n));
        EXPECT_EQ(b, nullptr) << n;  // no EOI: the picture is not complete
    }
    uint32_t st = 99;
    // Each round damages up to four bytes of a fresh copy, taking position and value from
    // different bits of the generator. The fixed seed makes a failing round repeatable. A picture
    // or a refusal are both accepted.
    for (int round = 0; round < 200; ++round) {
        Bytes bad = jpg;
        for (int k = 0; k < 4; ++k) {
            st = st * 1664525u + 1013904223u;
            bad[(st >> 8) % bad.size()] = static_cast<uint8_t>(st >> 24);
        }
        tagGBITMAP *b = GJPG_LoadBuffer(bad.data(), static_cast<int32_t>(bad.size()));
        if (b != nullptr) {
            GJPG_UnLoad(b);
        }
    }
}

TEST(Jpeg, FilesAndCallerMemory)
{
    const Bytes jpg = picfix::MakeJpeg(8, 8, Bytes(8 * 8 * 3, 90), JpegOptions{});
    TempFile f("pic_test.jpg", jpg);
    tagGBITMAP *b = GJPG_LoadFile(f.name());
    ASSERT_NE(b, nullptr);
    GJPG_UnLoad(b);
    tagGJPGDECODER *s = Open(jpg);
    ASSERT_NE(s, nullptr);
    // 8 x 8 pixels of two bytes need 128 bytes, so 127 must be refused and 128 accepted. The
    // accepted load returns the caller's own header, which is therefore not unloaded.
    CallerMemory small(127, 0);
    EXPECT_EQ(GJPG_LoadJPGBuffer(s, &small.mem), nullptr);
    CallerMemory cm(128, 0);
    EXPECT_EQ(GJPG_LoadJPGBuffer(s, &cm.mem), &cm.header);
    GJPG_Release(s);
    const auto missing = G("/nonexistent/a.jpg");
    // A file that cannot be opened gives -1, while a null buffer counts as a bad argument and
    // gives 1.
    EXPECT_EQ(GJPG_CreateFile(missing.data(), &s), -1);
    EXPECT_EQ(GJPG_CreateBuffer(nullptr, 4, &s), 1);
}
