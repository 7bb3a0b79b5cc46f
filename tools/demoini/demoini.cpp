/*
 * Turns demo journeys and model groups into ini files. Content flows one way: the default builders
 * place city points into journeys and groups, the line functions render those as UTF-16 lines,
 * encode turns the lines into bytes, and writeFile puts the bytes on disk. The stages share no
 * state, so each can be called alone with hand-made input. A point without a position code does
 * not stop the chain; its code simply stays empty.
 */
#include "tools/demoini/demoini.h"

#include <cstdio>

#include "Engine/frame/api/gtypes.h"
#include "Engine/guide/mdl/mdl.h"
#include "Engine/map/scene/geoservice.h"

namespace navi::demoini {

namespace {

// Indexed by position in Journey::slots, which holds seven entries, so MDL_SLOTS must not be
// smaller than that.
const char *const kSlotKeys[MDL_SLOTS] = MDL_SLOT_KEYS;

// Widens byte by byte, which is right only for 7-bit text; anything else has to go through u16.
std::u16string ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

std::u16string number(int32_t v) { return ascii(std::to_string(v)); }

}  // namespace

std::u16string u16(const std::string &utf8)
{
    std::u16string out;
    // The lead byte decides how many bytes form one unit. For example E8 B5 B7 gives 0x8000 |
    // 0x0D40 | 0x37 = 0x8D77. The length checks keep the reads inside the string.
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xE0 && i + 2 < utf8.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            n = 2;
        }
        out.push_back(static_cast<char16_t>(cp));
        i += n;
    }
    return out;
}

std::u16string codeOf(int32_t x, int32_t y)
{
    GCHAR code[16] = {};
    // Only a result of exactly 14 counts as a code; any other result yields the empty string.
    if (pub_Coords2SP(x, y, code) != 14) return {};
    return std::u16string(code, code + 14);
}

std::vector<std::u16string> journeyLines(const std::vector<Journey> &journeys)
{
    std::vector<std::u16string> out;
    for (const Journey &j : journeys) {
        out.push_back(u"[" + j.name + u"]");
        out.push_back(ascii(MDL_KEY_OPTIONS MDL_KEY_LEVEL) + number(j.zoomLevel) + u"," + ascii(MDL_KEY_ELEVATION) +
                      number(j.elevation) + u"," + ascii(MDL_KEY_MAPMODE) + number(j.mapMode) + u"," +
                      ascii(MDL_KEY_RULE) + number(j.rule) + u";");
        // Every slot gets a line, used or not, so a journey always takes nine lines: name, options
        // and seven slots.
        for (size_t k = 0; k < j.slots.size(); ++k) {
            const Slot &s = j.slots[k];
            std::u16string line = ascii(kSlotKeys[k]);
            // A slot with neither name nor code leaves the bare key; one of the two is enough to
            // write both fields.
            if (!s.name.empty() || !s.code.empty()) line += s.name + u"," + ascii(MDL_KEY_CODE) + s.code + u";";
            out.push_back(line);
        }
    }
    return out;
}

std::vector<std::u16string> modelLines(const std::vector<Group> &groups)
{
    std::vector<std::u16string> out;
    for (const Group &g : groups) {
        out.push_back(u"[" + g.name + u"]");
        for (const Model &m : g.models) {
            out.push_back(ascii(MDL_KEY_NAME) + m.name + u"," + ascii(MDL_KEY_CODE) + m.code + u"," +
                          ascii(MDL_KEY_LEVEL) + number(m.zoomLevel) + u"," + ascii(MDL_KEY_ELEVATION) +
                          number(m.elevation) + u"," + ascii(MDL_KEY_RADIUS) + number(m.radius) + u";");
        }
    }
    return out;
}

std::string encode(const std::vector<std::u16string> &lines, bool byteOrderMark)
{
    std::string bytes;
    auto put = [&bytes](char16_t u) {
        // Low byte first whatever the host's byte order: the mark 0xFEFF becomes FF FE.
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    };
    if (byteOrderMark) put(0xFEFF);
    for (const std::u16string &line : lines) {
        for (char16_t u : line) put(u);
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

bool writeFile(const std::string &path, const std::string &bytes, std::string *error)
{
    // Binary mode, since text mode on Windows would insert a byte before each 0x0A and shift the
    // 16-bit units.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (error != nullptr) *error = "cannot write " + path;
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered data, so a full disk may show up only here. It runs after a short
    // write too, so the handle is released either way.
    const bool closed = std::fclose(f) == 0;
    if ((!ok || !closed) && error != nullptr) *error = "cannot write " + path;
    return ok && closed;
}

std::vector<Journey> defaultJourneys(const std::vector<CityPoint> &p)
{
    std::vector<Journey> out;
    // The journeys use points 0 to 6; with fewer, the result is empty rather than partial.
    if (p.size() < 7) return out;
    auto slot = [](const std::string &name, const CityPoint &at) { return Slot{u16(name), codeOf(at.x, at.y)}; };
    Journey a;
    a.name = u16("西城穿行::Across the west::西城穿行");
    a.zoomLevel = 10;
    a.elevation = 30;
    a.mapMode = 2;
    a.rule = 0;
    // Slot 0 is the start and slot 6 the destination; the slots between stay empty unless the
    // journey has a way point.
    a.slots[0] = slot("起点::Start::起點", p[0]);
    a.slots[6] = slot("终点::Destination::終點", p[1]);
    out.push_back(a);
    Journey b;
    b.name = u16("途经演示::By way of the river::途經演示");
    b.zoomLevel = 9;
    b.elevation = 0;
    b.mapMode = 1;
    b.rule = 1;
    b.slots[0] = slot("起点::Start::起點", p[2]);
    b.slots[1] = slot("途经点::Way point::途經點", p[3]);
    b.slots[6] = slot("终点::Destination::終點", p[4]);
    out.push_back(b);
    Journey c;
    c.name = u16("城北环线::North loop::城北環線");
    c.zoomLevel = 11;
    c.elevation = 45;
    c.mapMode = 0;
    c.rule = 2;
    c.slots[0] = slot("起点::Start::起點", p[5]);
    c.slots[6] = slot("终点::Destination::終點", p[6]);
    out.push_back(c);
    return out;
}

std::vector<Group> defaultModels(const std::vector<CityPoint> &p)
{
    std::vector<Group> out;
    if (p.size() < 3) return out;
    Group g;
    g.name = u16("城市模型::City sites::城市模型");
    // The numbers follow the field order of Model: zoom level, elevation, radius.
    g.models.push_back({u16("港口::Harbour::港口"), codeOf(p[0].x, p[0].y), 12, 45, 300});
    g.models.push_back({u16("老城::Old town::老城"), codeOf(p[1].x, p[1].y), 11, 60, 500});
    g.models.push_back({u16("河岸::Riverside::河岸"), codeOf(p[2].x, p[2].y), 13, 30, 200});
    out.push_back(g);
    return out;
}

}  // namespace navi::demoini
