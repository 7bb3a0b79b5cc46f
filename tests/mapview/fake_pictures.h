// Pictures a map view test hands to the picture fake: blank RGB565 pixels of
// a size, with an optional layout record, kept alive for the test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/graphics/ggi_contract.h"
#include "tests/fakes/fake_modules.h"

namespace navi::test {

class FakePictures {
public:
    // A picture under id, registered with the picture fake.
    tagGBITMAP *add(int32_t id, int32_t w, int32_t h, std::vector<tagGRECT> layout = {})
    {
        auto p = std::make_unique<Picture>();
        p->pixels.assign(static_cast<size_t>(w * h * 2), 0);
        p->layout = std::move(layout);
        tagGBITMAP &b = p->bitmap;
        b.nID = id;
        b.nWidth = w;
        b.nHeight = h;
        b.nBytesPerPixel = 2;
        b.nPitch = w * 2;
        b.pPixels = p->pixels.data();
        b.nPixelBytes = static_cast<int32_t>(p->pixels.size());
        b.pstRect = p->layout.empty() ? nullptr : p->layout.data();
        b.nRectCount = static_cast<int32_t>(p->layout.size());
        navi::fake::setBitmap(id, &b);
        pictures_.push_back(std::move(p));
        return &pictures_.back()->bitmap;
    }
    // Registers every picture again (after a reset of the fakes).
    void registerAll() const
    {
        for (const auto &p : pictures_) {
            navi::fake::setBitmap(p->bitmap.nID, &p->bitmap);
        }
    }
    tagGBITMAP &at(size_t i) { return pictures_.at(i)->bitmap; }

private:
    struct Picture {
        tagGBITMAP bitmap{};
        std::vector<uint8_t> pixels;
        std::vector<tagGRECT> layout;
    };
    std::vector<std::unique_ptr<Picture>> pictures_;
};

}  // namespace navi::test
