// The build's fonts for the GL text suites (see gl_fonts.h).
#include "tests/graphics/gl/gl_fonts.h"

#include <filesystem>

#include "Engine/graphics/font/gfont.h"
#include "Engine/graphics/ggi/ggi.h"

namespace navi::test {
namespace {

int32_t EnglishLanguage() {
    return 1;
}

bool Init(int32_t kind, const std::string &path) {
    if (!std::filesystem::exists(path)) {
        return false;
    }
    std::vector<GCHAR> wide(path.begin(), path.end());
    wide.push_back(0);
    return FONT_InitFont(kind, wide.data()) == 0;
}

}  // namespace

std::string BuildFonts::Folder() {
    return NAVI_FONT_DIR;
}

BuildFonts::BuildFonts(std::initializer_list<uint8_t> widths) : labelBuffer_(GGI_TEXT_BUFFER_BYTES, 0) {
    const std::vector<uint8_t> list(widths);
    ok_ = FONT_SetFontInfo(list.data(), static_cast<int32_t>(list.size())) == 0 &&
          Init(FONT_KIND_CHN, Folder() + "/simhei.ttf") && Init(FONT_KIND_ENG, Folder() + "/arial.ttf");
    savedLanguage_ = g_stParam.pfnGetLanguage;
    g_stParam.pfnGetLanguage = EnglishLanguage;
    // The text code draws for OpenGL ES: upright glyphs, label textures
    // composed in the interface's buffer.
    savedType_ = g_euGGIType;
    g_euGGIType = GGI_TYPE_GLES;
    savedTexture_ = g_pTextTexture;
    g_pTextTexture = labelBuffer_.data();
}

BuildFonts::~BuildFonts() {
    FONT_ReleasePoiTex();
    g_pTextTexture = savedTexture_;
    g_euGGIType = savedType_;
    g_stParam.pfnGetLanguage = savedLanguage_;
    FONT_DeInitFont();
}

}  // namespace navi::test
