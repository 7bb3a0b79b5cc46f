// The sound configuration: the reader of simplesoundinfo.dat and
// frequentsoundinfo.dat (byte layout in prompt/soundfile.h) and the small
// look-ups over the loaded tables (rsx_config.h). The kernel loads a file
// through RouteSouEx_ReadSoundCfig (prompt/rsx_load.cpp); the prompt
// composers, turn panels, junction views and maneuver lists only read.
//
// Every byte of the file passes through the bounded reader below, and every
// count and index is checked against the file and the format's limits before
// it is used: a file that breaks one of them is refused like a missing file
// (result 0, an empty configuration). Everything kept is carved from one
// RSX_CONFIG_BYTES block with the sequential allocator, so that Gfree of
// g_pstGuideSouConfig frees all of it.
#include <cstdio>
#include <cstring>

#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/maneuvercodes.h"
#include "Engine/guide/prompt/soundfile.h"

struct tagVMSOUCONFIG *g_pstGuideSouConfig = nullptr;

namespace {

namespace mc = navi::maneuvercodes;

// Rule type of the follow-on list in FindRoadSouProp.
constexpr uint8_t kFollowRuleType = RSX_RULE_TYPE_FOLLOW;
// The configuration counts code-map entries and actions in 16 bits.
constexpr uint32_t kMaxTableEntries = 0xFFFFu;

// Little-endian reads that know the end of the image. A read past the end
// sets failed and gives 0; later reads keep failing.
struct Bytes {
    const uint8_t *data;
    uint32_t size;
    uint32_t pos;
    bool failed;

    bool take(uint32_t n)
    {
        if (failed || n > size - pos) {
            failed = true;
            return false;
        }
        return true;
    }
    uint8_t u8()
    {
        if (!take(1)) return 0;
        return data[pos++];
    }
    uint16_t u16()
    {
        if (!take(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!take(4)) return 0;
        const uint32_t v = static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
                           (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
        pos += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    const uint8_t *span(uint32_t n)
    {
        if (!take(n)) return nullptr;
        const uint8_t *p = data + pos;
        pos += n;
        return p;
    }
    // Moves to the section whose offset is stored at head offset `at`.
    // Sections lie after the head and its offsets, inside the image.
    bool section(uint32_t at)
    {
        if (failed) return false;
        pos = at;
        const uint32_t offset = u32();
        if (failed || offset < RSXF_FIRST_SECTION || offset > size) {
            failed = true;
            return false;
        }
        pos = offset;
        return true;
    }
    // A count of entries of at least `entryBytes` each: refused when the rest
    // of the image cannot hold them (keeps the temporary tables bounded).
    bool fits(uint32_t count, uint32_t entryBytes)
    {
        if (failed || static_cast<uint64_t>(count) * entryBytes > size - pos) {
            failed = true;
            return false;
        }
        return true;
    }
};

// UTF-8 to zero-terminated UTF-16. The text ends at its first zero byte or
// after len bytes; an invalid or cut sequence is dropped, a four-byte
// sequence becomes a surrogate pair. out holds len + 1 units (every unit
// needs at least one byte, a pair four). Returns the units written.
int32_t decodeText(const uint8_t *s, uint32_t len, GCHAR *out)
{
    int32_t n = 0;
    uint32_t i = 0;
    while (i < len && s[i] != 0) {
        const uint8_t b = s[i];
        uint32_t need = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            out[n++] = b;
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            need = 1, cp = b & 0x1Fu, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2, cp = b & 0x0Fu, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            need = 3, cp = b & 0x07u, min = 0x10000;
        } else {
            ++i;  // a stray continuation byte or an invalid lead byte
            continue;
        }
        uint32_t k = 1;
        for (; k <= need && i + k < len && (s[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[i + k] & 0x3Fu);
        if (k <= need) {  // cut short: drop the lead and what belonged to it
            i += k;
            continue;
        }
        i += need + 1;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[n++] = static_cast<GCHAR>(0xD800 + (cp >> 10));
            out[n++] = static_cast<GCHAR>(0xDC00 + (cp & 0x3FFu));
        } else {
            out[n++] = static_cast<GCHAR>(cp);
        }
    }
    out[n] = 0;
    return n;
}

// The reading of one image into the configuration block.
struct Parse {
    Bytes in;
    tagGSEQALLOCATOR alloc;
    tagVMSOUCONFIG *cfg;
    uint32_t languages = 0;
    tagVMSOUROADTYPE *roadTypes = nullptr;  // temporary, 1-based through index - 1
    uint32_t roadTypeCount = 0;
    tagVMSOUSTEP *steps = nullptr;          // temporary, 1-based through index - 1
    uint32_t stepCount = 0;

    ~Parse()
    {
        Gfree(roadTypes);
        Gfree(steps);
    }

    bool fail()
    {
        in.failed = true;
        return false;
    }

    void *carve(uint64_t bytes)
    {
        if (bytes > UINT32_MAX) return nullptr;
        return mem_SeqAllocator_Malloc(&alloc, static_cast<uint32_t>(bytes));
    }

    // The texts of one entry (a length byte per language, then the texts);
    // the first two languages are kept in out.
    bool texts(GCHAR **out)
    {
        uint8_t lengths[RSXF_MAX_LANGUAGES] = {0, 0};
        for (uint32_t l = 0; l < languages; ++l) lengths[l] = in.u8();
        for (uint32_t l = 0; l < languages; ++l) {
            const uint8_t *s = in.span(lengths[l]);
            if (s == nullptr) return fail();
            auto *text = static_cast<GCHAR *>(carve((static_cast<uint64_t>(lengths[l]) + 1) * sizeof(GCHAR)));
            if (text == nullptr) return fail();
            decodeText(s, lengths[l], text);
            if (l < RSX_LANGUAGES) out[l] = text;
        }
        return !in.failed;
    }

    bool readLanguages()
    {
        if (!in.section(RSXF_AT_LANGUAGES)) return false;
        const uint32_t n = in.u32();
        if (in.failed || n == 0 || n > RSXF_MAX_LANGUAGES) return fail();
        auto *values = static_cast<int32_t *>(carve(sizeof(int32_t) * n));
        if (values == nullptr) return fail();
        for (uint32_t i = 0; i < n; ++i) values[i] = in.i32();
        languages = n;
        cfg->nLanguageCount = static_cast<int32_t>(n);
        cfg->pnLanguages = values;
        return !in.failed;
    }

    bool readRoadTypes()
    {
        if (!in.section(RSXF_AT_ROADTYPES)) return false;
        const uint32_t n = in.u32();
        if (!in.fits(n, RSXF_ROADTYPE_BYTES)) return false;
        if (n > 0) {
            roadTypes = static_cast<tagVMSOUROADTYPE *>(Gmalloc(sizeof(tagVMSOUROADTYPE) * n));
            if (roadTypes == nullptr) return fail();
        }
        for (uint32_t i = 0; i < n; ++i) {
            roadTypes[i].unClassMask = in.u32();
            roadTypes[i].unKindMask = in.u32();
            if (((roadTypes[i].unClassMask | roadTypes[i].unKindMask) & ~RSXF_MASK_VALID) != 0) return fail();
        }
        roadTypeCount = n;
        return !in.failed;
    }

    bool readSteps()
    {
        if (!in.section(RSXF_AT_STEPS)) return false;
        const uint32_t n = in.u32();
        if (!in.fits(n, RSXF_STEP_HEAD_BYTES)) return false;
        if (n > 0) {
            steps = static_cast<tagVMSOUSTEP *>(Gmalloc(sizeof(tagVMSOUSTEP) * n));
            if (steps == nullptr) return fail();
            std::memset(steps, 0, sizeof(tagVMSOUSTEP) * n);
        }
        for (uint32_t i = 0; i < n; ++i) {
            tagVMSOUSTEP &s = steps[i];
            s.usDistance = in.u16();
            s.usWindow = in.u16();
            const uint16_t phrase = in.u16();
            const uint8_t flags = in.u8();
            const uint8_t extras = in.u8();
            if (in.failed || phrase > RSXF_MAX_PHRASE || extras > RSXF_MAX_EXTRA) return fail();
            s.ucPhrase = static_cast<uint8_t>(phrase);
            s.ucFollowOn = (flags & RSXF_STEP_FOLLOW_BIT) != 0 ? 1 : 0;
            s.ucLevel = static_cast<uint8_t>(flags >> RSXF_STEP_LEVEL_SHIFT);
            s.ucExtraCount = extras;
            for (uint32_t e = 0; e < extras; ++e) {
                s.astExtra[e].usSpeed = in.u16();
                s.astExtra[e].usLow = in.u16();
                s.astExtra[e].usHigh = in.u16();
            }
        }
        stepCount = n;
        return !in.failed;
    }

    bool readCodeMap()
    {
        if (!in.section(RSXF_AT_CODEMAP)) return false;
        const uint32_t n = in.u32();
        if (!in.fits(n, RSXF_CODEMAP_BYTES) || n > kMaxTableEntries) return fail();
        auto *map = static_cast<tagVMSOUCODEMAP *>(carve(static_cast<uint64_t>(sizeof(tagVMSOUCODEMAP)) * n));
        if (map == nullptr) return fail();
        for (uint32_t i = 0; i < n; ++i) {
            map[i].unCode = in.u32();
            map[i].usAction = in.u16();
        }
        cfg->usCodeMapCount = static_cast<uint16_t>(n);
        cfg->pstCodeMap = map;
        return !in.failed;
    }

    // The rule-list slot and the count field of a section type; -1 for a
    // type that carries no rules.
    static int32_t listOf(uint16_t type)
    {
        switch (type) {
        case 2: return RSX_RULES_TURN;
        case 1: return RSX_RULES_SINGLE;
        case 4: return RSX_RULES_WAYPOINT;
        case 6: return RSX_RULES_DESTINATION;
        case 9: return RSX_RULES_TYPE9;
        case 8: return RSX_RULES_TYPE8;
        case 10: return RSX_RULES_TYPE10;
        case 11: return RSX_RULES_TYPE11;
        case 12: return RSX_RULES_TYPE12;
        default: return -1;
        }
    }

    bool roadTypesOf(uint32_t a, uint32_t b, tagVMSOURULE *rule)
    {
        if (a > roadTypeCount || b > roadTypeCount) return fail();
        if (RouteSouEx_ParseRoadType(static_cast<int32_t>(a), static_cast<int32_t>(b), roadTypes, &alloc, rule) != 1)
            return fail();
        return true;
    }

    bool readRules()
    {
        if (!in.section(RSXF_AT_RULES)) return false;
        const uint32_t sections = in.u32();
        if (!in.fits(sections, RSXF_SECTION_HEAD_BYTES)) return false;
        for (uint32_t sct = 0; sct < sections; ++sct) {
            const uint16_t type = in.u16();
            const uint16_t count = in.u16();
            if (in.failed) return false;
            const int32_t list = listOf(type);
            if (list < 0) continue;  // no rules in a section of another type
            if (count > RSXF_MAX_RULES_OF_TYPE || !in.fits(count, RSXF_RULE_HEAD_BYTES)) return fail();
            auto *rules = static_cast<tagVMSOURULE *>(carve(static_cast<uint64_t>(sizeof(tagVMSOURULE)) * count));
            if (rules == nullptr) return fail();
            std::memset(rules, 0, sizeof(tagVMSOURULE) * count);
            for (uint32_t r = 0; r < count; ++r) {
                tagVMSOURULE &rule = rules[r];
                const uint16_t a = in.u16();
                const uint16_t b = in.u16();
                const uint16_t k = in.u16();
                if (in.failed || k > RSXF_MAX_RULE_STEPS) return fail();
                if (!roadTypesOf(a, b, &rule)) return false;
                rule.nType = type;
                rule.ucStepCount = static_cast<uint8_t>(k);
                rule.pstSteps = static_cast<tagVMSOUSTEP *>(carve(sizeof(tagVMSOUSTEP) * k));
                if (rule.pstSteps == nullptr) return fail();
                std::memset(rule.pstSteps, 0, sizeof(tagVMSOUSTEP) * k);
                for (uint32_t i = 0; i < k; ++i) {
                    const int16_t index = static_cast<int16_t>(in.u16());
                    if (in.failed) return false;
                    if (index <= 0) continue;  // a zero step
                    if (static_cast<uint32_t>(index) > stepCount) return fail();
                    rule.pstSteps[i] = steps[index - 1];
                }
            }
            // A repeated type replaces the earlier list (its memory stays in the block).
            cfg->apstRules[list] = rules;
            *countOf(list) = static_cast<uint8_t>(count);
        }
        return !in.failed;
    }

    uint8_t *countOf(int32_t list)
    {
        switch (list) {
        case RSX_RULES_TURN: return &cfg->ucTurnRules;
        case RSX_RULES_SINGLE: return &cfg->ucSingleRules;
        case RSX_RULES_WAYPOINT: return &cfg->ucWayPointRules;
        case RSX_RULES_DESTINATION: return &cfg->ucDestinationRules;
        case RSX_RULES_TYPE9: return &cfg->ucType9Rules;
        case RSX_RULES_TYPE8: return &cfg->ucType8Rules;
        case RSX_RULES_TYPE10: return &cfg->ucType10Rules;
        case RSX_RULES_TYPE11: return &cfg->ucType11Rules;
        case RSX_RULES_TYPE12: return &cfg->ucType12Rules;
        default: return &cfg->ucFollowRules;
        }
    }

    bool readActions()
    {
        if (!in.section(RSXF_AT_ACTIONS)) return false;
        const uint32_t n = in.u32();
        if (!in.fits(n, RSXF_ACTION_HEAD_BYTES + languages) || n > kMaxTableEntries) return fail();
        auto *actions = static_cast<tagVMSOUACTION *>(carve(static_cast<uint64_t>(sizeof(tagVMSOUACTION)) * n));
        if (actions == nullptr) return fail();
        std::memset(actions, 0, sizeof(tagVMSOUACTION) * n);
        for (uint32_t i = 0; i < n; ++i) {
            actions[i].nType = in.u16();
            actions[i].usImage = in.u16();
            if (!texts(actions[i].apszWord)) return false;
        }
        cfg->usActionCount = static_cast<uint16_t>(n);
        cfg->pstActions = actions;
        return true;
    }

    bool readPhrases()
    {
        if (!in.section(RSXF_AT_PHRASES)) return false;
        const uint32_t n = in.u16();
        if (!in.fits(n, languages)) return false;
        auto *phrases = static_cast<tagVMSOUPHRASE *>(carve(static_cast<uint64_t>(sizeof(tagVMSOUPHRASE)) * n));
        if (phrases == nullptr) return fail();
        std::memset(phrases, 0, sizeof(tagVMSOUPHRASE) * n);
        for (uint32_t i = 0; i < n; ++i)
            if (!texts(phrases[i].apszText)) return false;
        cfg->usPhraseCount = static_cast<uint16_t>(n);
        cfg->pstPhrases = phrases;
        return true;
    }

    bool readFollow()
    {
        if (!in.section(RSXF_AT_FOLLOW)) return false;
        const uint32_t n = in.u32();
        if (!in.fits(n, RSXF_FOLLOW_HEAD_BYTES) || n > RSXF_MAX_RULES_OF_TYPE) return fail();
        auto *rules = static_cast<tagVMSOURULE *>(carve(static_cast<uint64_t>(sizeof(tagVMSOURULE)) * n));
        if (rules == nullptr) return fail();
        std::memset(rules, 0, sizeof(tagVMSOURULE) * n);
        for (uint32_t r = 0; r < n; ++r) {
            tagVMSOURULE &rule = rules[r];
            const uint16_t type = in.u16();
            const uint16_t a = in.u16();
            const uint16_t k = in.u16();
            if (in.failed || k > RSXF_MAX_RULE_STEPS) return fail();
            if (!roadTypesOf(a, 0, &rule)) return false;
            rule.nType = type;
            rule.ucStepCount = static_cast<uint8_t>(k);
            rule.pstSteps = static_cast<tagVMSOUSTEP *>(carve(sizeof(tagVMSOUSTEP) * k));
            if (rule.pstSteps == nullptr) return fail();
            std::memset(rule.pstSteps, 0, sizeof(tagVMSOUSTEP) * k);
            for (uint32_t i = 0; i < k; ++i) {
                rule.pstSteps[i].usDistance = in.u16();
                const uint16_t phrase = in.u16();
                if (in.failed || phrase > RSXF_MAX_PHRASE) return fail();
                rule.pstSteps[i].ucPhrase = static_cast<uint8_t>(phrase);
            }
        }
        cfg->apstRules[RSX_RULES_FOLLOW] = rules;
        cfg->ucFollowRules = static_cast<uint8_t>(n);
        return true;
    }

    bool readRepeat()
    {
        if (!in.section(RSXF_AT_REPEAT)) return false;
        const uint32_t n = in.u16();
        if (!in.fits(n, RSXF_REPEAT_BYTES)) return false;
        auto *table = static_cast<tagVMSOUREPDIS *>(carve(static_cast<uint64_t>(sizeof(tagVMSOUREPDIS)) * n));
        if (table == nullptr) return fail();
        for (uint32_t i = 0; i < n; ++i) {
            table[i].ucGroup = in.u8();
            table[i].nThreshold = in.i32();
            table[i].nBandLimit = in.i32();
            table[i].nRepeat = in.i32();
        }
        cfg->usRepDisCount = static_cast<uint16_t>(n);
        cfg->pstRepDis = table;
        return !in.failed;
    }

    bool readArrive(uint32_t at, tagVMSOUSTEP *step)
    {
        if (!in.section(at)) return false;
        step->usDistance = in.u16();
        step->ucFollowOn = in.u16() != 0 ? 1 : 0;
        const uint32_t phrase = in.u32();
        if (in.failed || phrase > RSXF_MAX_PHRASE) return fail();
        step->ucPhrase = static_cast<uint8_t>(phrase);
        return true;
    }

    bool readArriveDistances()
    {
        if (!in.section(RSXF_AT_ARRIVE_DIS)) return false;
        cfg->nArriveDis1 = in.i32();
        cfg->nArriveDis2 = in.i32();
        cfg->nPlaceDis = in.i32();
        return !in.failed;
    }

    // The sections in the reader's order (RSXF_READ_ORDER).
    bool run()
    {
        return readLanguages() && readRoadTypes() && readSteps() && readCodeMap() && readRules() && readActions() &&
               readPhrases() && readFollow() && readRepeat() && readArrive(RSXF_AT_WAY_ARRIVE, &cfg->stWayArrive) &&
               readArrive(RSXF_AT_DEST_ARRIVE, &cfg->stDestArrive) && readArriveDistances();
    }
};

// Clears the block and takes the configuration record from its start.
// The empty configuration at the start of block; zeroed unless it is known
// to be zero already (fresh from Gzalloc, whose untouched pages stay unmapped).
tagVMSOUCONFIG *emptyConfig(uint8_t *block, tagGSEQALLOCATOR *alloc, int32_t frequent, bool zeroed = false)
{
    if (!zeroed) std::memset(block, 0, RSX_CONFIG_BYTES);
    mem_SeqAllocator_Init(alloc, block, RSX_CONFIG_BYTES);
    auto *cfg = static_cast<tagVMSOUCONFIG *>(mem_SeqAllocator_Malloc(alloc, sizeof(tagVMSOUCONFIG)));
    cfg->ucFrequent = frequent != 0 ? 1 : 0;
    return cfg;
}

bool contains(const uint8_t *list, uint8_t count, uint8_t value)
{
    for (uint8_t i = 0; i < count; ++i)
        if (list[i] == value) return true;
    return false;
}

// The values k (1-31) whose bit k - 1 is set, in increasing order, carved
// with exactly as many bytes; false when the block is full.
bool listOfMask(uint32_t mask, tagGSEQALLOCATOR *alloc, uint8_t **list, uint8_t *count)
{
    mask &= RSXF_MASK_VALID;
    const int32_t n = RouteSouEx_Get1Num(mask);
    *count = 0;
    *list = nullptr;
    if (n == 0) return true;
    auto *values = static_cast<uint8_t *>(mem_SeqAllocator_Malloc(alloc, static_cast<uint32_t>(n)));
    if (values == nullptr) return false;
    uint8_t c = 0;
    for (uint32_t k = 1; k <= 31; ++k)
        if ((mask >> (k - 1)) & 1u) values[c++] = static_cast<uint8_t>(k);
    *list = values;
    *count = c;
    return true;
}

}  // namespace

void RouteSouEx_FreeSoundCfig(void)
{
    Gfree(g_pstGuideSouConfig);
    g_pstGuideSouConfig = nullptr;
}

int32_t RouteSouEx_ParseSoundCfig(const uint8_t *bytes, uint32_t size, int32_t frequent)
{
    RouteSouEx_FreeSoundCfig();
    auto *block = static_cast<uint8_t *>(Gzalloc(RSX_CONFIG_BYTES));
    if (block == nullptr) return 0;
    tagGSEQALLOCATOR alloc;
    tagVMSOUCONFIG *cfg = emptyConfig(block, &alloc, frequent, true);
    g_pstGuideSouConfig = cfg;
    if (bytes == nullptr || size < RSXF_FIRST_SECTION || size > RSXF_MAX_FILE_BYTES) return 0;

    Parse p{Bytes{bytes, size, 0, false}, alloc, cfg};
    if (p.run()) return 1;
    // Refused: whatever was read goes, the empty configuration stays.
    emptyConfig(block, &alloc, frequent);
    return 0;
}

int32_t RouteSouEx_ReadSoundCfigFile(const char *path, int32_t frequent)
{
    FILE *f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    uint8_t *image = nullptr;
    long size = -1;
    if (f != nullptr && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && static_cast<unsigned long>(size) <= RSXF_MAX_FILE_BYTES && std::fseek(f, 0, SEEK_SET) == 0) {
        image = static_cast<uint8_t *>(Gmalloc(size > 0 ? static_cast<size_t>(size) : 1));
        if (image != nullptr && std::fread(image, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
            Gfree(image);
            image = nullptr;
        }
    }
    if (f != nullptr) std::fclose(f);
    // A file that cannot be read still leaves an empty configuration.
    const int32_t read = RouteSouEx_ParseSoundCfig(image, image != nullptr ? static_cast<uint32_t>(size) : 0, frequent);
    Gfree(image);
    return read;
}

int32_t RouteSouEx_ParseRoadType(int32_t a, int32_t b, const tagVMSOUROADTYPE *types, tagGSEQALLOCATOR *alloc,
                                 tagVMSOURULE *rule)
{
    rule->pucClassesA = rule->pucKindsA = rule->pucClassesB = rule->pucKindsB = nullptr;
    rule->ucClassesACount = rule->ucKindsACount = rule->ucClassesBCount = rule->ucKindsBCount = 0;
    if (a > 0) {
        const tagVMSOUROADTYPE &t = types[a - 1];
        if (!listOfMask(t.unClassMask, alloc, &rule->pucClassesA, &rule->ucClassesACount) ||
            !listOfMask(t.unKindMask, alloc, &rule->pucKindsA, &rule->ucKindsACount))
            return 0;
    }
    if (b > 0) {
        const tagVMSOUROADTYPE &t = types[b - 1];
        if (!listOfMask(t.unClassMask, alloc, &rule->pucClassesB, &rule->ucClassesBCount) ||
            !listOfMask(t.unKindMask, alloc, &rule->pucKindsB, &rule->ucKindsBCount))
            return 0;
    }
    return 1;
}

int32_t RouteSouEx_Get1Num(uint32_t value)
{
    int32_t n = 0;
    for (; value != 0; value &= value - 1) ++n;
    return n;
}

int32_t RouteSouEx_FindRoadSouProp(uint8_t classA, uint8_t kindA, uint8_t classB, uint8_t kindB, uint8_t ruleType,
                                   int32_t typeKey, tagVMSOUSTEP **steps)
{
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr) return 0;
    int32_t list;
    uint8_t count;
    switch (ruleType) {
    case 2: list = RSX_RULES_TURN, count = cfg->ucTurnRules; break;
    case 1: list = RSX_RULES_SINGLE, count = cfg->ucSingleRules; break;
    case 4: list = RSX_RULES_WAYPOINT, count = cfg->ucWayPointRules; break;
    case 6: list = RSX_RULES_DESTINATION, count = cfg->ucDestinationRules; break;
    case 9: list = RSX_RULES_TYPE9, count = cfg->ucType9Rules; break;
    case 8: list = RSX_RULES_TYPE8, count = cfg->ucType8Rules; break;
    case 10: list = RSX_RULES_TYPE10, count = cfg->ucType10Rules; break;
    case 11: list = RSX_RULES_TYPE11, count = cfg->ucType11Rules; break;
    case 12: list = RSX_RULES_TYPE12, count = cfg->ucType12Rules; break;
    case kFollowRuleType: list = RSX_RULES_FOLLOW, count = cfg->ucFollowRules; break;
    default: return 0;
    }
    const tagVMSOURULE *rules = cfg->apstRules[list];
    if (rules == nullptr) return 0;
    for (uint8_t i = 0; i < count; ++i) {
        const tagVMSOURULE &r = rules[i];
        if (ruleType == 2 && (!contains(r.pucKindsB, r.ucKindsBCount, kindB) ||
                              !contains(r.pucClassesB, r.ucClassesBCount, classB)))
            continue;
        if (ruleType == kFollowRuleType && r.nType != typeKey) continue;
        if (!contains(r.pucKindsA, r.ucKindsACount, kindA) || !contains(r.pucClassesA, r.ucClassesACount, classA))
            continue;
        if (steps != nullptr) *steps = r.pstSteps;
        return r.ucStepCount;
    }
    return 0;
}

uint16_t RouteSouEx_GetActionSouID(uint32_t code)
{
    switch (code) {
    case mc::kCodeStart: return mc::kActionStart;
    case mc::kCodeDestination: return mc::kActionDestination;
    case mc::kCodeFinalApproach: return mc::kActionFinalApproach;
    case mc::kCodeSameRoadTurnSide:
    case mc::kCodeSameRoadTurn: return static_cast<uint16_t>(code);
    default: break;
    }
    if (code >= mc::kCodeWayPointFirst && code <= mc::kCodeWayPointLast)
        return static_cast<uint16_t>(mc::kActionWayPointFirst + (code - mc::kCodeWayPointFirst));
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || cfg->pstCodeMap == nullptr) return 0;
    for (uint16_t i = 0; i < cfg->usCodeMapCount; ++i)
        if (cfg->pstCodeMap[i].unCode == code) return cfg->pstCodeMap[i].usAction;
    return 0;
}

int32_t RouteSouEx_GetActionSouType(int32_t action)
{
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || cfg->pstActions == nullptr || action < 0 || action >= cfg->usActionCount) return 0;
    return cfg->pstActions[action].nType;
}

uint16_t RouteSouEx_GetTurnImgID(int32_t action)
{
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || cfg->pstActions == nullptr || action < 0 || action >= cfg->usActionCount) return 0;
    return cfg->pstActions[action].usImage;
}

// Index i of the group's first entry, or i + 1 when that entry's threshold
// is below the distance and the next entry is still of the same group (a
// group of one entry, or the table's last entry, keeps i).
int32_t RouteSouEx_GetRepDisIdx(uint8_t roadClass, int32_t distance)
{
    const tagVMSOUCONFIG *cfg = g_pstGuideSouConfig;
    if (cfg == nullptr || cfg->pstRepDis == nullptr) return 0;
    const uint8_t group = roadClass == 1 || roadClass == 2 ? roadClass : 3;
    for (int32_t i = 0; i < cfg->usRepDisCount; ++i) {
        const tagVMSOUREPDIS &e = cfg->pstRepDis[i];
        if (e.ucGroup != group) continue;
        if (e.nThreshold < distance && i + 1 < cfg->usRepDisCount && cfg->pstRepDis[i + 1].ucGroup == group)
            return i + 1;
        return i;
    }
    return 0;
}
