/*
 * Holds the one GL record that the fake backend calls append to and the tests read, plus builders
 * for test input: temp files, 0-terminated 16-bit strings and text items. The record outlives a
 * single test, so a test that counts calls has to reset it first.
 */
#include "tests/graphics/font/font_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/fakes/fake_recorder.h"
#include "tools/stcf/stcf_writer.h"

namespace fonttest {

const char *const kChineseFace = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char *const kLatinFace = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

bool facesInstalled() { return std::filesystem::exists(kChineseFace) && std::filesystem::exists(kLatinFace); }

GlRecord &gl()
{
    static GlRecord r;
    return r;
}

void resetGl() { gl() = GlRecord{}; }

TempFile::TempFile(const std::vector<uint8_t> &bytes, const char *name)
{
    static int counter = 0;
    // The process id separates parallel test runs; the counter separates files within one run.
    path = (std::filesystem::temp_directory_path() /
            ("navi_font_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name))
               .string();
    navi::stcf::saveFile(path, bytes);
}

TempFile::~TempFile() { std::remove(path.c_str()); }

std::vector<uint16_t> TempFile::path16() const
{
    std::vector<uint16_t> out(path.begin(), path.end());
    out.push_back(0);
    return out;
}

std::vector<uint16_t> u16(const char16_t *s)
{
    std::vector<uint16_t> out;
    for (; *s; ++s)
        out.push_back(static_cast<uint16_t>(*s));
    out.push_back(0);
    return out;
}

}  // namespace fonttest

namespace fonttest {

// Stores a pointer into text, not a copy, so text must outlive the item. Each length has to fit an
// int8_t, so at most 127.
tagGGITEXTITEM item(const std::vector<uint16_t> &text, std::initializer_list<int> lines, float x, float y)
{
    tagGGITEXTITEM it{};
    it.pText = text.data();
    int i = 0;
    for (int n : lines)
        it.acLineLen[i++] = static_cast<int8_t>(n);
    it.nLineCount = i;
    it.fX = x;
    it.fY = y;
    return it;
}

}  // namespace fonttest
