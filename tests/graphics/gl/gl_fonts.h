// The build's fonts for the GL text suites: the CJK face and the Latin face
// that the build writes into its navi-data folder, loaded through the text
// front with the English language (Western text from the Latin face), and
// the text state the GL path needs (backend type, label-texture buffer).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/graphics/ggi_contract.h"

namespace navi::test {

class BuildFonts {
public:
    // Loads both faces for the given font widths; ok() tells whether they loaded.
    explicit BuildFonts(std::initializer_list<uint8_t> widths);
    ~BuildFonts();
    BuildFonts(const BuildFonts &) = delete;
    BuildFonts &operator=(const BuildFonts &) = delete;
    bool ok() const { return ok_; }
    static std::string Folder();

private:
    bool ok_ = false;
    GGIGETLANGUAGECB savedLanguage_ = nullptr;
    int32_t savedType_ = 0;
    uint8_t *savedTexture_ = nullptr;
    std::vector<uint8_t> labelBuffer_;
};

}  // namespace navi::test
