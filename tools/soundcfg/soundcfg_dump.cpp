// Printing a sound configuration as the engine reads it (soundcfg --dump).
#include "tools/soundcfg/soundcfg_dump.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/prompt/soundfile.h"

namespace navi::soundcfg {
namespace {

// UTF-16 (surrogate pairs joined) to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(const GCHAR *s)
{
    std::string out;
    if (s == nullptr) return out;
    for (size_t i = 0; s[i] != 0; ++i) {
        uint32_t c = s[i];
        // Reading s[i + 1] stays inside the string: s[i] is not the terminator here, so the next
        // unit is at worst the terminating 0, which fails the low surrogate test.
        if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits on top of 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600. The extra ++i then steps over the low half, which would otherwise
            // come round again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Shifts bind tighter than |, so this is 0xC0 | (c >> 6): U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes take 4, 6 and 6 bits: U+4E2D becomes E4 B8 AD.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Gives "{1,2,3}", or "{}" when n is 0, in which case v is not read and may be null.
// std::to_string widens the byte to int, so values come out as digits and not as characters.
std::string list(const uint8_t *v, uint8_t n)
{
    std::string out = "{";
    for (uint8_t i = 0; i < n; ++i) {
        if (i != 0) out += ',';
        out += std::to_string(v[i]);
    }
    return out + "}";
}

void printStep(const tagVMSOUSTEP &s, size_t k, std::ostream &out)
{
    out << "    step " << k << ": distance " << s.usDistance << " window " << s.usWindow << " level "
        << static_cast<int>(s.ucLevel) << " phrase " << static_cast<int>(s.ucPhrase);
    if (s.ucFollowOn != 0) out << " follow-on";
    // Both limits apply: a count above RSX_MAX_EXTRA still prints only the first RSX_MAX_EXTRA
    // entries.
    for (uint8_t j = 0; j < s.ucExtraCount && j < RSX_MAX_EXTRA; ++j)
        out << " extra " << s.astExtra[j].usSpeed << ":" << s.astExtra[j].usLow << "-" << s.astExtra[j].usHigh;
    out << "\n";
}

// Ties an index into apstRules to the member holding that list's rule count, so that one loop in
// describe() can print lists whose counts are separate fields.
struct ListName {
    int list;
    uint8_t tagVMSOUCONFIG::*count;
    const char *name;
};
// Row order is print order only, since each row carries its own list index. A rule list without a
// row here is not printed.
constexpr ListName kLists[] = {
    {RSX_RULES_TURN, &tagVMSOUCONFIG::ucTurnRules, "type 2 (turn)"},
    {RSX_RULES_SINGLE, &tagVMSOUCONFIG::ucSingleRules, "type 1 (single prompt)"},
    {RSX_RULES_WAYPOINT, &tagVMSOUCONFIG::ucWayPointRules, "type 4 (way point)"},
    {RSX_RULES_DESTINATION, &tagVMSOUCONFIG::ucDestinationRules, "type 6 (destination)"},
    {RSX_RULES_TYPE9, &tagVMSOUCONFIG::ucType9Rules, "type 9 (service area)"},
    {RSX_RULES_TYPE8, &tagVMSOUCONFIG::ucType8Rules, "type 8 (toll gate)"},
    {RSX_RULES_TYPE10, &tagVMSOUCONFIG::ucType10Rules, "type 10"},
    {RSX_RULES_TYPE11, &tagVMSOUCONFIG::ucType11Rules, "type 11"},
    {RSX_RULES_TYPE12, &tagVMSOUCONFIG::ucType12Rules, "type 12"},
    {RSX_RULES_FOLLOW, &tagVMSOUCONFIG::ucFollowRules, "follow-on"},
};

}  // namespace

// Rule and step pointers are checked for null, but the repeat distance, code map, action and
// phrase arrays are not: each must hold at least as many entries as its count says.
void describe(const tagVMSOUCONFIG &c, std::ostream &out)
{
    out << "frequent " << static_cast<int>(c.ucFrequent) << "\n";
    out << "languages " << c.nLanguageCount << "\n";
    for (const ListName &l : kLists) {
        const uint8_t n = c.*(l.count);
        // Without the cast the stream would write the uint8_t as a raw character.
        out << "rules " << l.name << ": " << static_cast<int>(n) << "\n";
        const tagVMSOURULE *rules = c.apstRules[l.list];
        // A null list still gets its heading with the stored count, but no rule lines.
        for (uint8_t i = 0; i < n && rules != nullptr; ++i) {
            const tagVMSOURULE &r = rules[i];
            out << "  rule " << static_cast<int>(i) << ":";
            // The other headings already name their type; follow-on rules carry it one by one.
            if (l.list == RSX_RULES_FOLLOW) out << " announces type " << r.nType;
            out << " classes " << list(r.pucClassesA, r.ucClassesACount) << " kinds "
                << list(r.pucKindsA, r.ucKindsACount);
            // Only turn rules print the second pair of class and kind lists, after the arrow.
            if (l.list == RSX_RULES_TURN)
                out << " -> classes " << list(r.pucClassesB, r.ucClassesBCount) << " kinds "
                    << list(r.pucKindsB, r.ucKindsBCount);
            out << "\n";
            for (uint8_t k = 0; k < r.ucStepCount && r.pstSteps != nullptr; ++k) printStep(r.pstSteps[k], k, out);
        }
    }
    out << "repeat distances: " << c.usRepDisCount << "\n";
    for (uint16_t i = 0; i < c.usRepDisCount; ++i) {
        const tagVMSOUREPDIS &e = c.pstRepDis[i];
        out << "  entry " << i << ": group " << static_cast<int>(e.ucGroup) << " threshold " << e.nThreshold
            << " band-limit " << e.nBandLimit << " repeat " << e.nRepeat << "\n";
    }
    out << "arrival waypoint: distance " << c.stWayArrive.usDistance << " follow-on "
        << static_cast<int>(c.stWayArrive.ucFollowOn) << " phrase " << static_cast<int>(c.stWayArrive.ucPhrase) << "\n";
    out << "arrival destination: distance " << c.stDestArrive.usDistance << " follow-on "
        << static_cast<int>(c.stDestArrive.ucFollowOn) << " phrase " << static_cast<int>(c.stDestArrive.ucPhrase)
        << "\n";
    out << "arrival distances: first " << c.nArriveDis1 << " second " << c.nArriveDis2 << " place " << c.nPlaceDis
        << "\n";
    out << "code map: " << c.usCodeMapCount << "\n";
    for (uint16_t i = 0; i < c.usCodeMapCount; ++i) {
        // "0x", eight digits and the terminator need 11 bytes.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(c.pstCodeMap[i].unCode));
        out << "  code " << code << " -> action " << c.pstCodeMap[i].usAction << "\n";
    }
    out << "actions: " << c.usActionCount << " (unused ids left out)\n";
    for (uint16_t i = 0; i < c.usActionCount; ++i) {
        const tagVMSOUACTION &a = c.pstActions[i];
        const std::string zh = utf8(a.apszWord[0]), en = utf8(a.apszWord[1]);
        if (a.nType == 0 && a.usImage == 0 && zh.empty() && en.empty()) continue;
        out << "  action " << i << ": type " << a.nType << " image " << a.usImage << " zh \"" << zh << "\" en \"" << en
            << "\"\n";
    }
    out << "phrases: " << c.usPhraseCount << "\n";
    // Unlike actions, blank phrases are printed too, with empty quotes.
    for (uint16_t i = 0; i < c.usPhraseCount; ++i)
        out << "  phrase " << i << ": zh \"" << utf8(c.pstPhrases[i].apszText[0]) << "\" en \""
            << utf8(c.pstPhrases[i].apszText[1]) << "\"\n";
}

// The parsed configuration is reached through the global g_pstGuideSouConfig, so two dumps must
// not overlap. A refusal is written to out as well, and false is returned.
bool dump(const std::vector<uint8_t> &bytes, std::ostream &out)
{
    // The engine's reader ignores the file head; the writer's head says which
    // of the two files this is.
    const size_t magic = sizeof(RSXF_MAGIC) - 1;
    // The size test must come first, as it guards the flag byte. The magic comparison has no
    // length check of its own and relies on the flag lying no earlier than the magic's end. A file
    // without the magic is parsed as not frequent.
    const int32_t frequent = bytes.size() > RSXF_HEAD_AT_FREQUENT &&
                                     std::equal(bytes.begin(), bytes.begin() + magic, RSXF_MAGIC) &&
                                     bytes[RSXF_HEAD_AT_FREQUENT] == 1
                                 ? 1
                                 : 0;
    // A result of 0 means the parse failed. The free call below runs on this path too, so nothing
    // from a refused file stays behind in the global state.
    if (RouteSouEx_ParseSoundCfig(bytes.data(), static_cast<uint32_t>(bytes.size()), frequent) == 0 ||
        g_pstGuideSouConfig == nullptr) {
        out << "refused: not a sound configuration the engine reads\n";
        RouteSouEx_FreeSoundCfig();
        return false;
    }
    // Must run before the free call, because it reads the configuration in place.
    describe(*g_pstGuideSouConfig, out);
    RouteSouEx_FreeSoundCfig();
    return true;
}

}  // namespace navi::soundcfg
