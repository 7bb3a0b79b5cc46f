// The syllable inventory from ICU (tablegen.h).
#include <algorithm>
#include <memory>
#include <set>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "tools/tablegen/tablegen.h"

namespace navi::tablegen {

namespace {

// The transliterated reading without its tone digit, "ü" -> "v", lowered;
// empty when anything but letters remains.
std::string toneless(const icu::UnicodeString &reading)
{
    // The text is walked as UTF-8 bytes, so plain letters take one step and "ü" two. A reading
    // such as "lü4" comes out as "lv".
    std::string utf8, out;
    reading.toUTF8String(utf8);
    for (size_t i = 0; i < utf8.size();) {
        // This pair test has to come before the letter test, because neither byte of "ü" or "Ü"
        // lies in a-z and the whole reading would be dropped. At the last byte, compare sees one
        // character only and cannot match.
        if (utf8.compare(i, 2, "\xC3\xBC") == 0 || utf8.compare(i, 2, "\xC3\x9C") == 0) {
            out += 'v';
            i += 2;
            continue;
        }
        char c = utf8[i++];
        if (c >= '0' && c <= '9')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // One foreign character rejects the whole reading instead of being skipped, so a reading
        // with a space in it cannot join two syllables into one false entry.
        if (c < 'a' || c > 'z')
            return {};
        out += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> icuSyllables()
{
    UErrorCode status = U_ZERO_ERROR;
    // The compound transform runs in two steps: Han-Latin gives a reading with tone marks, and
    // Latin-NumericPinyin turns the marks into digits, which toneless() then drops.
    std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !pinyin)
        return {};
    static const UChar32 kRanges[][2] = {
        {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x2FFFF}};
    std::set<std::string> found;
    for (const auto &range : kRanges) {
        for (UChar32 c = range[0]; c <= range[1]; ++c) {
            // transliterate() rewrites its argument in place, so an untouched copy is kept to tell
            // a character without a reading from one that changed.
            const icu::UnicodeString original(c);
            icu::UnicodeString text(original);
            pinyin->transliterate(text);
            if (text == original)
                continue;  // no reading
            const std::string syllable = toneless(text);
            if (!syllable.empty())
                found.insert(syllable);
        }
    }
    return {found.begin(), found.end()};
}

const std::vector<std::string> &extraSyllables()
{
    // The order here does not matter, since inventorySyllables() puts the entries through a set,
    // which also absorbs one that ICU already gave.
    static const std::vector<std::string> kExtra = {"hm", "hng", "m", "n", "ng", "lv", "lve", "nv",
                                                    "dei", "dia", "zhei"};
    return kExtra;
}

std::vector<std::string> inventorySyllables()
{
    std::set<std::string> all;
    for (const std::string &s : icuSyllables())
        all.insert(s);
    for (const std::string &s : extraSyllables())
        all.insert(s);
    return {all.begin(), all.end()};  // std::string orders by bytes
}

std::string syllableSource(const std::vector<std::string> &syllables)
{
    // The array bounds come from the included header, not from the list, so SY_SYLLABLE_COUNT
    // there has to equal syllables.size() + 1.
    std::string out =
        "// The syllable inventory (sy_syllables.h). Written by `tablegen --syllables`\n"
        "// (tools/tablegen) from ICU's pinyin readings and kept as source; regenerate\n"
        "// rather than edit.\n"
        "#include \"speech/engine/data/sy_syllables.h\"\n"
        "\n"
        "#include <string.h>\n"
        "\n"
        "extern \"C\" {\n"
        "\n"
        "const char sySyllable_Names[SY_SYLLABLE_COUNT][SY_SYLLABLE_BYTES] = {\n";
    std::string line = "   ";
    // The loop runs one step past the list to add the closing entry. Its first byte, 0xA8, is
    // above every ASCII letter, which keeps the table ascending for the binary search written
    // below.
    for (size_t i = 0; i <= syllables.size(); ++i) {
        const std::string item =
            i < syllables.size() ? " \"" + syllables[i] + "\"," : std::string(" \"\\xA8\\xBA\",");
        // A line is closed before an item would take it past 100 columns. Each item brings its own
        // leading space, which makes the indent four.
        if (line.size() + item.size() > 100) {
            out += line + "\n";
            line = "   ";
        }
        line += item;
    }
    out += line + "\n};\n";
    // The emitted search compares only len bytes, so a match must also end there: "zhe" against
    // "zhei" compares equal, but the next byte is "i", and the search goes on in the lower half.
    out +=
        "\n"
        "uint32_t sySyllable_Count(void)\n"
        "{\n"
        "    return SY_SYLLABLE_COUNT;\n"
        "}\n"
        "\n"
        "const char *sySyllable_Name(uint32_t id)\n"
        "{\n"
        "    return id < SY_SYLLABLE_COUNT ? sySyllable_Names[id] : NULL;\n"
        "}\n"
        "\n"
        "int32_t sySyllable_Find(const char *letters, uint32_t len)\n"
        "{\n"
        "    /* Every entry, \"\\xA8\\xBA\" included, ascends in unsigned byte order. */\n"
        "    uint32_t low = 0, high = SY_SYLLABLE_COUNT;\n"
        "    if (letters == NULL || len == 0u || len >= SY_SYLLABLE_BYTES || memchr(letters, 0, len) != NULL)\n"
        "        return -1;\n"
        "    while (low < high) {\n"
        "        const uint32_t mid = low + (high - low) / 2u;\n"
        "        const char *name = sySyllable_Names[mid];\n"
        "        int cmp = memcmp(letters, name, len);\n"
        "        if (cmp == 0 && name[len] != '\\0')\n"
        "            cmp = -1; /* letters is a proper prefix of name */\n"
        "        if (cmp == 0)\n"
        "            return (int32_t)mid;\n"
        "        if (cmp < 0)\n"
        "            high = mid;\n"
        "        else\n"
        "            low = mid + 1u;\n"
        "    }\n"
        "    return -1;\n"
        "}\n"
        "\n"
        "}  // extern \"C\"\n";
    return out;
}

}  // namespace navi::tablegen
