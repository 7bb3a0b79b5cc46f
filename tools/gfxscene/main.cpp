// gfxscene OUT-DIR: draws the graphics test scene and writes it as
// scene565_aa.png (anti-aliased), scene565.png (aliased) and scene888.png
// (24-bit rasteriser) into OUT-DIR, with the frames' digests on stdout.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/graphics/ggi/ggi.h"
#include "Engine/graphics/soft/ui_dm.h"
#include "tools/gfxscene/gfxscene.h"

// The scene draws no package pictures and no glow: the picture facade's start
// and stop that the interface makes, and the glow it could forward to, are
// answered here (linked with --wrap).
extern "C" {
int32_t __wrap_GPIC_Initialize(const GCHAR *, const int32_t *) { return 0; }
int32_t __wrap_GPIC_DeInitialize(void) { return 0; }
int32_t __wrap_SHINE_FlashingBitmap(uint32_t, uint32_t, int32_t, tagGBITMAP **, int32_t, tagGBITMAP *,
                                    const tagGGIATTR *, const tagGFRECT *, const tagGRECT *, const tagGPICATTR *)
{
    return 0;
}
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gfxscene OUT-DIR\n");
        return 2;
    }
    namespace gs = navi::gfxscene;
    const std::string dir = argv[1];
    int status = 0;
    for (int32_t antialias : {1, 0}) {
        GGI_SetAntialias(antialias);
        tagGGIPARAM param{};
        param.eGGIType = GGI_TYPE_SOFTWARE;
        if (GGI_Initialize(&param) != 0) {
            std::fprintf(stderr, "gfxscene: the graphics interface did not start\n");
            return 1;
        }
        std::vector<uint16_t> frame(static_cast<size_t>(gs::kWidth) * gs::kHeight, 0);
        const std::string path = dir + (antialias ? "/scene565_aa.png" : "/scene565.png");
        if (gs::DrawScene565(frame, antialias) != 0 || !gs::WritePng565(path, frame)) {
            std::fprintf(stderr, "gfxscene: cannot write %s\n", path.c_str());
            status = 1;
        }
        std::printf("%s %016" PRIx64 "\n", path.c_str(), gs::Digest(frame.data(), frame.size() * 2));
        GGI_DeInitialize();
    }
    DM_Gdi_Create();
    std::vector<uint8_t> frame(static_cast<size_t>(gs::kWidth) * gs::kHeight * 3, 0);
    const std::string path = dir + "/scene888.png";
    if (gs::DrawScene888(frame) != 0 || !gs::WritePng888(path, frame)) {
        std::fprintf(stderr, "gfxscene: cannot write %s\n", path.c_str());
        status = 1;
    }
    std::printf("%s %016" PRIx64 "\n", path.c_str(), gs::Digest(frame.data(), frame.size()));
    DM_Gdi_Destroy();
    return status;
}
