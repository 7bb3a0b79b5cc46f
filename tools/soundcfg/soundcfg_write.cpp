// Writer of the sound configuration files (soundcfg_write.h): the head, the
// twelve section offsets and the sections in the order of their head
// offsets, every field as Engine/guide/prompt/soundfile.h lays it out.
#include "tools/soundcfg/soundcfg_write.h"

#include <algorithm>
#include <cstring>

#include "Engine/guide/prompt/soundfile.h"

namespace navi::soundcfg {

namespace {

// Byte image built by appending. Multi-byte values go out low byte first whatever the host's byte
// order, so u16(0x1234) appends 34 12. Positions passed to put32At and get32At count from the
// start of b.
struct Out {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Overwrites four bytes that must already be in b; it neither grows the image nor checks the
    // range.
    void put32At(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t get32At(size_t at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
        return v;
    }
};

// A length byte counts the text's bytes without a terminator; a text longer
// than a length byte can say is cut to 255 bytes.
std::string textOf(const std::vector<std::string> &texts, size_t language)
{
    // A language with no entry in texts gives an empty string, so it still gets its length byte
    // (0) and the later languages keep their places.
    std::string t = language < texts.size() ? texts[language] : std::string();
    if (t.size() > 255) t.resize(255);
    return t;
}

// One length byte per language, then the texts; returns the position of the
// last length byte (for the text-length lie).
size_t writeTexts(Out &o, const std::vector<std::string> &texts, size_t languages)
{
    size_t last = 0;
    for (size_t l = 0; l < languages; ++l) {
        last = o.b.size();
        o.u8(static_cast<uint32_t>(textOf(texts, l).size()));
    }
    // Both loops take the text through textOf, so a cut text and its length byte agree. For "ab"
    // and "xyz" the bytes are 02 03, then 61 62 78 79 7A.
    for (size_t l = 0; l < languages; ++l) {
        const std::string t = textOf(texts, l);
        o.b.insert(o.b.end(), t.begin(), t.end());
    }
    return last;
}

// Tells whether a section's rule bodies follow its type and count. For other types write() stops
// after the count.
bool carriesRules(uint16_t type)
{
    switch (type) {
    case 1: case 2: case 4: case 6: case 8: case 9: case 10: case 11: case 12: return true;
    default: return false;
    }
}

// Width of the count (or first field) of the section at a head offset.
int countBytes(int32_t at)
{
    switch (at) {
    case RSXF_AT_PHRASES:
    case RSXF_AT_REPEAT:
    case RSXF_AT_WAY_ARRIVE:
    case RSXF_AT_DEST_ARRIVE: return 2;
    default: return 4;
    }
}

}  // namespace

// Builds the image in one pass: a zeroed head first, then each section appended while its offset
// is filled into the head. The lies are applied last, to the complete bytes.
std::vector<uint8_t> write(const Config &c, const Lies &lies)
{
    Out o;
    o.b.assign(RSXF_FIRST_SECTION, 0);
    // Copies the magic without its terminating zero.
    std::memcpy(o.b.data(), RSXF_MAGIC, std::strlen(RSXF_MAGIC));
    o.b[RSXF_HEAD_AT_FREQUENT] = c.frequent ? 1 : 0;
    const size_t languages = c.languages.size();
    size_t lastActionLength = 0;
    bool anyActionText = false;

    // Records the current end of the image as a section's offset, so it must run before the
    // section's first byte is appended.
    auto start = [&](int32_t at) { o.put32At(static_cast<size_t>(at), static_cast<uint32_t>(o.b.size())); };

    start(RSXF_AT_LANGUAGES);
    o.u32(static_cast<uint32_t>(languages));
    for (uint32_t v : c.languages) o.u32(v);

    start(RSXF_AT_CODEMAP);
    o.u32(static_cast<uint32_t>(c.codeMap.size()));
    for (const CodeMap &m : c.codeMap) {
        o.u32(m.code);
        o.u16(m.action);
    }

    start(RSXF_AT_ROADTYPES);
    o.u32(static_cast<uint32_t>(c.roadTypes.size()));
    for (const RoadType &t : c.roadTypes) {
        o.u32(t.classMask);
        o.u32(t.kindMask);
    }

    start(RSXF_AT_RULES);
    o.u32(static_cast<uint32_t>(c.sections.size()));
    for (const Section &s : c.sections) {
        o.u16(s.type);
        o.u16(static_cast<uint32_t>(s.rules.size()));
        if (!carriesRules(s.type)) continue;
        for (const Rule &r : s.rules) {
            o.u16(r.typeA);
            o.u16(r.typeB);
            o.u16(static_cast<uint32_t>(r.steps.size()));
            for (int16_t i : r.steps) o.u16(static_cast<uint16_t>(i));
        }
    }

    start(RSXF_AT_STEPS);
    o.u32(static_cast<uint32_t>(c.steps.size()));
    // A step takes 8 bytes plus 6 for each extra window, so one with two extras takes 20.
    for (const Step &s : c.steps) {
        o.u16(s.distance);
        o.u16(s.window);
        o.u16(s.phrase);
        // Level and follow-on flag share one byte; level bits shifted past bit 7 are lost in u8.
        o.u8(static_cast<uint32_t>(s.level << RSXF_STEP_LEVEL_SHIFT) | (s.followOn ? RSXF_STEP_FOLLOW_BIT : 0u));
        o.u8(static_cast<uint32_t>(s.extras.size()));
        for (const Extra &e : s.extras) {
            o.u16(e.speed);
            o.u16(e.low);
            o.u16(e.high);
        }
    }

    start(RSXF_AT_ACTIONS);
    o.u32(static_cast<uint32_t>(c.actions.size()));
    for (const Action &a : c.actions) {
        o.u16(a.type);
        o.u16(a.image);
        // Overwritten on each pass, so after the loop it points at the length byte of the last
        // action's last language.
        lastActionLength = writeTexts(o, a.words, languages);
        anyActionText = languages > 0;
    }

    start(RSXF_AT_PHRASES);
    o.u16(static_cast<uint32_t>(c.phrases.size()));
    for (const Phrase &p : c.phrases) writeTexts(o, p.text, languages);

    start(RSXF_AT_FOLLOW);
    o.u32(static_cast<uint32_t>(c.follow.size()));
    for (const FollowRule &r : c.follow) {
        o.u16(r.type);
        o.u16(r.typeA);
        o.u16(static_cast<uint32_t>(r.steps.size()));
        for (const FollowStep &s : r.steps) {
            o.u16(s.distance);
            o.u16(s.phrase);
        }
    }

    start(RSXF_AT_REPEAT);
    o.u16(static_cast<uint32_t>(c.repeat.size()));
    for (const Repeat &r : c.repeat) {
        o.u8(r.group);
        o.i32(r.threshold);
        o.i32(r.bandLimit);
        o.i32(r.repeat);
    }

    // Both arrival sections share one layout. The phrase takes four bytes here, against two in a
    // step.
    for (const auto &[at, step] : {std::pair<int32_t, const ArriveStep *>{RSXF_AT_WAY_ARRIVE, &c.wayArrive},
                                   std::pair<int32_t, const ArriveStep *>{RSXF_AT_DEST_ARRIVE, &c.destArrive}}) {
        start(at);
        o.u16(step->distance);
        o.u16(step->followOn);
        o.u32(step->phrase);
    }

    start(RSXF_AT_ARRIVE_DIS);
    o.i32(c.arrive1);
    o.i32(c.arrive2);
    o.i32(c.place);

    // The lies, on the finished image.
    if (lies.countSection >= RSXF_AT_LANGUAGES && lies.countSection <= RSXF_AT_ARRIVE_DIS) {
        // Finds the section through its head offset, so this must come before lies.section may
        // replace that offset.
        const size_t at = o.get32At(static_cast<size_t>(lies.countSection));
        if (countBytes(lies.countSection) == 2) {
            // The sum wraps and its low 16 bits are stored: a count of 3 with a delta of -4
            // becomes 65535.
            const uint32_t v = static_cast<uint32_t>(o.b[at] | (o.b[at + 1] << 8)) + static_cast<uint32_t>(lies.countDelta);
            o.b[at] = static_cast<uint8_t>(v);
            o.b[at + 1] = static_cast<uint8_t>(v >> 8);
        } else {
            o.put32At(at, o.get32At(at) + static_cast<uint32_t>(lies.countDelta));
        }
    }
    // Without an action text lastActionLength is still 0, and the change would land on the first
    // byte of the magic.
    if (lies.textLengthDelta != 0 && anyActionText)
        o.b[lastActionLength] = static_cast<uint8_t>(o.b[lastActionLength] + lies.textLengthDelta);
    // Changes the head entry alone; the section's bytes stay where they are.
    if (lies.section >= RSXF_AT_LANGUAGES && lies.section <= RSXF_AT_ARRIVE_DIS)
        o.put32At(static_cast<size_t>(lies.section), lies.offsetValue);
    // Comes last because the earlier changes index into the full image. It can only shorten: 0 or
    // a size not below the image's leaves it whole.
    if (lies.truncate != 0 && lies.truncate < o.b.size()) o.b.resize(lies.truncate);
    return o.b;
}

}  // namespace navi::soundcfg
