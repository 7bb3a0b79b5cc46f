/*
 * Demo journeys and the readers of both demo files: the module's state,
 * the line reader (16-bit text, little-endian unless a byte-order mark
 * says otherwise), modeldemo.ini and routedemo.ini into fixed fields, the
 * journey list, and loading and stopping a demo journey with everything it
 * replaces saved and restored.
 */
#include <cstring>

#include "Engine/data/dbl_services.h"
#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gnumeric.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/frame/middle/vmmid.h"
#include "Engine/guide/jny.h"
#include "Engine/guide/mdl/mdl.h"
#include "Engine/guide/mdl/mdl_state.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/location/loc_carstep.h"
#include "Engine/map/map_services.h"
#include "Engine/map/view/mapctrl.h"
#include "Engine/map/view/mapdata.h"
#include "Engine/map/view/mappub.h"

// Reads both demo files through one line reader into the fixed arrays of this single record,
// serves the lists from it, and swaps a demo journey in and out of the live one. A list call reads
// its file on first use, picks names by language and hands out pointers into the record, whose
// contents change with later calls or a reset. Loading a journey needs its file read before. It
// saves the journey, route rule, view type and car here, and the stop puts them back from that
// copy.
tagGMDLPARAM g_stMDLParam;

namespace {

tagGMDLPARAM &st() { return g_stMDLParam; }

constexpr int32_t kPathUnits = 260;
constexpr int32_t kCodeMax = MDL_CODE_UNITS;        // units of a position code
constexpr int32_t kNumberUnits = 16;
const GCHAR kModeRead[] = {'r', 'b', 0};

// ---- 16-bit text helpers -------------------------------------------------------------------

int32_t length(const GCHAR *s)
{
    int32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Index of key in line at or after from, or -1.
int32_t find(const GCHAR *line, int32_t from, const char *key)
{
    const int32_t n = length(line);
    const auto k = static_cast<int32_t>(std::strlen(key));
    // The bound keeps the compare inside the text, so a start beyond the end, or a key longer than
    // what is left, gives -1.
    for (int32_t i = from; i + k <= n; ++i) {
        int32_t j = 0;
        while (j < k && line[i + j] == static_cast<GCHAR>(key[j])) ++j;
        if (j == k) return i;
    }
    return -1;
}

// The scan stops only at a zero unit, so from must not lie beyond the line's terminator.
int32_t findUnit(const GCHAR *line, int32_t from, GCHAR unit)
{
    for (int32_t i = from; line[i] != 0; ++i) {
        if (line[i] == unit) return i;
    }
    return -1;
}

bool startsWith(const GCHAR *line, const char *key) { return find(line, 0, key) == 0; }

// Copies line[from, to) into out of cap units (with the terminator); false
// when it does not fit.
bool copyValue(const GCHAR *line, int32_t from, int32_t to, GCHAR *out, int32_t cap)
{
    if (to - from > cap - 1) return false;
    int32_t n = 0;
    for (int32_t i = from; i < to; ++i) out[n++] = line[i];
    // Callers copy whole buffers into the state with memcpy, so the zeroed tail keeps stale stack
    // units out of it.
    for (; n < cap; ++n) out[n] = 0;
    return true;
}

// The value after key (searched from *from) up to the next "," or, for the
// last value, ";" (or the line's end). *from moves past the delimiter.
// False when the key is missing.
bool valueOf(const GCHAR *line, int32_t *from, const char *key, bool last, int32_t *begin, int32_t *end)
{
    // Each search begins after the previous value, so keys must stand in the order they are asked
    // for. In "Name=A,sp=B" the name spans 5 to 6 and the next search starts at 7. A missing key
    // leaves *from where it was.
    const int32_t k = find(line, *from, key);
    if (k < 0) return false;
    *begin = k + static_cast<int32_t>(std::strlen(key));
    int32_t e = findUnit(line, *begin, last ? u';' : u',');
    // Without a delimiter the value runs to the line's end, and *from then stays on the
    // terminator, where the next search finds nothing.
    if (e < 0) e = length(line);
    *end = e;
    *from = line[e] != 0 ? e + 1 : e;
    return true;
}

bool numberOf(const GCHAR *line, int32_t *from, const char *key, bool last, int32_t *value)
{
    int32_t b = 0;
    int32_t e = 0;
    if (!valueOf(line, from, key, last, &b, &e)) return false;
    GCHAR text[kNumberUnits];
    // A longer value is cut to 15 units instead of refusing the line.
    if (!copyValue(line, b, e < b + kNumberUnits - 1 ? e : b + kNumberUnits - 1, text, kNumberUnits)) return false;
    *value = Gatoi(text);
    return true;
}

// ---- Line reader ---------------------------------------------------------------------------

// Reads lines of 16-bit text: a byte-order mark (either order) is taken at
// the file's start, units after the line limit are dropped up to the line's
// end, a line's "\r\n" or "\n" is not kept, an odd last byte is ignored.
class LineReader {
public:
    explicit LineReader(GFILE *f) : m_file(f) {}

    // Next line into out (MDL_LINE_UNITS + 1 units); false at the end.
    bool next(GCHAR *out)
    {
        int32_t n = 0;
        bool any = false;
        for (;;) {
            int32_t unit = 0;
            if (!read(&unit)) break;
            // Set even by a lone newline, so an empty line returns true with no text. A last line
            // without a newline is still delivered, and only the next call gives false.
            any = true;
            if (unit == u'\n') break;
            if (n < MDL_LINE_UNITS) out[n++] = static_cast<GCHAR>(unit);
        }
        if (n > 0 && out[n - 1] == u'\r') --n;
        out[n] = 0;
        return any;
    }

private:
    bool byte(uint8_t *b)
    {
        if (m_pos == m_len) {
            // Once a read has brought nothing, m_end keeps later calls from asking the file again.
            m_len = m_end ? 0 : Gfread(m_buf, static_cast<int32_t>(sizeof(m_buf)), m_file);
            m_pos = 0;
            if (m_len <= 0) {
                m_len = 0;
                m_end = true;
                return false;
            }
        }
        *b = m_buf[m_pos++];
        return true;
    }

    bool read(int32_t *unit)
    {
        for (;;) {
            uint8_t a = 0;
            uint8_t b = 0;
            if (!byte(&a) || !byte(&b)) return false;
            // Only the very first unit can be a byte-order mark; the same value later on is
            // ordinary text. Bytes 5B 00 give "[" by default, and after the mark FE FF it takes 00
            // 5B to give the same unit.
            const bool first = m_first;
            m_first = false;
            if (first && a == 0xFE && b == 0xFF) {
                m_bigEndian = true;
                continue;
            }
            if (first && a == 0xFF && b == 0xFE) continue;
            *unit = m_bigEndian ? (a << 8 | b) : (b << 8 | a);
            return true;
        }
    }

    GFILE *m_file;
    uint8_t m_buf[512] = {};
    int32_t m_len = 0;
    int32_t m_pos = 0;
    bool m_end = false;
    bool m_first = true;
    bool m_bigEndian = false;
};

bool skipped(const GCHAR *line) { return line[0] == u' ' || line[0] == u'\t' || line[0] == u'#'; }

// The text between "[" and "]" (or the line's end) into out; false when it
// is too long.
bool headerName(const GCHAR *line, GCHAR *out)
{
    // Unit 0 must be the "[" that both readers test for before calling. On an empty line, starting
    // at 1 would look past the terminator.
    int32_t e = findUnit(line, 1, u']');
    if (e < 0) e = length(line);
    return copyValue(line, 1, e, out, MDL_NAME_UNITS);
}

GFILE *openResource(const char *name)
{
    GCHAR path[kPathUnits];
    const GCHAR *dir = CFG_GetResPath();
    int32_t n = 0;
    for (; dir != nullptr && dir[n] != 0; ++n) {
        if (n >= kPathUnits - 1) return nullptr;
        path[n] = dir[n];
    }
    // The name is appended directly with no separator added, so the directory has to end in one. A
    // path that leaves no room for the terminator is given up whole, and the reader reports it
    // like a file that cannot be opened.
    for (const char *c = name; *c != 0; ++c) {
        if (n >= kPathUnits - 1) return nullptr;
        path[n++] = static_cast<GCHAR>(*c);
    }
    path[n] = 0;
    return Gfopen(path, kModeRead);
}

// ---- Model file ----------------------------------------------------------------------------

bool modelLine(const GCHAR *line, int32_t group)
{
    tagGMDLPARAM &s = st();
    tagGDEMOMODELGROUP &g = s.astGroup[group];
    // A seventh model is refused here, while the group keeps the six it has.
    if (g.nCount >= MDL_MAX_MODELS) return false;
    int32_t at = 0;
    int32_t nb = 0, ne = 0, cb = 0, ce = 0;
    int32_t level = 0, elevation = 0, radius = 0;
    if (!valueOf(line, &at, MDL_KEY_NAME, false, &nb, &ne) || !valueOf(line, &at, MDL_KEY_CODE, false, &cb, &ce) ||
        !numberOf(line, &at, MDL_KEY_LEVEL, false, &level) ||
        !numberOf(line, &at, MDL_KEY_ELEVATION, false, &elevation) || !numberOf(line, &at, MDL_KEY_RADIUS, true, &radius)) {
        return false;
    }
    // Name and code are first copied to locals, so a refused line leaves both the table and the
    // group's count untouched.
    GCHAR name[MDL_NAME_UNITS];
    GCHAR code[MDL_CODE_UNITS + 2];
    // The code buffer holds 16 units, so copyValue alone would let 15 through; the separate test
    // keeps the limit at 14.
    if (!copyValue(line, nb, ne, name, MDL_NAME_UNITS) || ce - cb > kCodeMax ||
        !copyValue(line, cb, ce, code, MDL_CODE_UNITS + 2)) {
        return false;
    }
    tagGDEMOMODEL &m = s.astModel[group][g.nCount];
    std::memset(&m, 0, sizeof(m));
    // The raw "::" name goes to a table of its own. The model's szName stays empty until
    // MDL_GetDemoModelList fills it in the current language.
    std::memcpy(s.aszModelNames[group][g.nCount], name, sizeof(name));
    std::memcpy(m.szCode, code, sizeof(code));
    m.nZoomLevel = level;
    m.nElevation = elevation;
    m.nRadius = radius;
    ++g.nCount;
    return true;
}

// ---- Journey file --------------------------------------------------------------------------

// A point slot from its line: key, name up to ",", "sp=" code up to ";".
// The slot stays empty for a line without its key or ",", or with a value
// that does not fit.
void slotLine(const GCHAR *line, const char *key, tagGDEMOSLOT *slot)
{
    // Cleared before anything is checked, so every early return below leaves an empty slot and not
    // the previous point.
    std::memset(slot, 0, sizeof(*slot));
    const int32_t k = find(line, 0, key);
    if (k < 0) return;
    const int32_t b = k + static_cast<int32_t>(std::strlen(key));
    const int32_t comma = findUnit(line, b, u',');
    if (comma < 0) return;
    GCHAR name[MDL_NAME_UNITS];
    if (!copyValue(line, b, comma, name, MDL_NAME_UNITS)) return;
    GCHAR code[MDL_CODE_UNITS + 1] = {};
    int32_t at = comma + 1;
    int32_t cb = 0;
    int32_t ce = 0;
    // A missing code is accepted and leaves a slot with only a name, while a code over 14 units
    // drops the name as well.
    if (valueOf(line, &at, MDL_KEY_CODE, true, &cb, &ce) && !copyValue(line, cb, ce, code, MDL_CODE_UNITS + 1)) return;
    std::memcpy(slot->szName, name, sizeof(name));
    std::memcpy(slot->szCode, code, sizeof(code));
}

bool optionsLine(const GCHAR *line, tagGDEMOJOURNEY *j)
{
    // The key is skipped by its length without being compared. For a line shorter than the key the
    // first search starts beyond the end, finds nothing, and the line is refused.
    int32_t at = static_cast<int32_t>(std::strlen(MDL_KEY_OPTIONS));
    int32_t level = 0, elevation = 0, mode = 0, rule = 0;
    if (!numberOf(line, &at, MDL_KEY_LEVEL, false, &level) ||
        !numberOf(line, &at, MDL_KEY_ELEVATION, false, &elevation) ||
        !numberOf(line, &at, MDL_KEY_MAPMODE, false, &mode) || !numberOf(line, &at, MDL_KEY_RULE, true, &rule)) {
        return false;
    }
    // Written only after all four numbers were found, so a refused line leaves the journey's
    // earlier options as they were.
    j->nZoomLevel = level;
    j->nElevation = elevation;
    j->nMapMode = mode;
    j->nRule = rule;
    return true;
}

const char *const kSlotKeys[MDL_SLOTS] = MDL_SLOT_KEYS;

// ---- Journey demo --------------------------------------------------------------------------

bool rowSet(const tagGPOI &p) { return p.stCoord.x != 0 || p.stCoord.y != 0; }

// Puts back the journey saved by a load: the saved route summary (its
// points and their links) when there was one, else the saved points bound
// again; the points themselves as they were.
void restoreJourney()
{
    tagGMDLPARAM &s = st();
    tagGJOURNEY *j = g_pstJourney;
    if (j == nullptr) return;
    if (s.bHadRoute != 0) {
        GUD_LoadGuideRouteInfo(&s.stRouteInfo);
        std::memcpy(j->astJourney, s.astJourneyPoint, sizeof(s.astJourneyPoint));
        return;
    }
    JNY_ClearJourneyPoint();
    for (int32_t row = 0; row < JNY_ROWS; ++row) {
        if (!rowSet(s.astJourneyPoint[row])) continue;
        // The call gets a copy, so nothing it may do to the point reaches the saved row, which is
        // then written back over the bound one.
        tagGPOI p = s.astJourneyPoint[row];
        JNY_AddJourneyPoint(row, &p, s.anJourneyOption[row]);
        j->astJourney[row] = s.astJourneyPoint[row];
    }
}

void saveJourney()
{
    tagGMDLPARAM &s = st();
    // Becomes 1 only when the parameter says there is a route, the route exists and its summary
    // was copied. In any other case restoreJourney goes by the saved points.
    s.bHadRoute = 0;
    int32_t hasRoute = 0;
    if (CFG_GetParam(G_GUIDE_HAS_ROUTE, &hasRoute) == 0 && hasRoute == 1) {
        void *route = MEK_GUIDE_GetCurrentGuideRoute();
        if (route != nullptr && MEK_GUIDE_GetGuideRouteInfo(route, &s.stRouteInfo) == 0) s.bHadRoute = 1;
    }
    // Zeroed first, so that without a journey object all rows count as unset and a restore binds
    // none of them.
    std::memset(s.astJourneyPoint, 0, sizeof(s.astJourneyPoint));
    std::memset(s.anJourneyOption, 0, sizeof(s.anJourneyOption));
    if (const tagGJOURNEY *j = g_pstJourney) {
        std::memcpy(s.astJourneyPoint, j->astJourney, sizeof(s.astJourneyPoint));
        // The option is kept in the binding and not in the point, so it is saved separately for
        // JNY_AddJourneyPoint to get back.
        for (int32_t row = 0; row < JNY_ROWS; ++row) s.anJourneyOption[row] = j->astBinding[row].stPoint.nOption;
    }
    s.nRouteRule = 0;
    CFG_GetParam(G_ROUTE_RULE, &s.nRouteRule);
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------------------------

int32_t mdl_Language(void)
{
    int32_t language = 0;
    // The result is used to pick a part of a "::" name, so an unreadable or out-of-range setting
    // falls back to 0, the first name.
    if (CFG_GetParam(G_SYS_LANGUAGE, &language) != 0 || language < 0 || language >= MDL_LANGUAGES) return 0;
    return language;
}

int32_t mdl_Decode(const GCHAR *code, tagGCOORD *at)
{
    // A code that is empty or cannot be decoded leaves 0/0 behind. MDL_SetJnyCoord ignores the
    // return value and relies on this for empty slots.
    at->x = 0;
    at->y = 0;
    if (code == nullptr || code[0] == 0) return 0;
    int32_t x = 0;
    int32_t y = 0;
    if (MEK_MATH_SP2Geo(code, &x, &y) != GD_OK) return 0;
    at->x = x;
    at->y = y;
    return 1;
}

int32_t mdl_HasMapData(const tagGCOORD *at)
{
    tagDBADCODEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.lLevel = GDB_ADCODE_LEVEL_DISTRICT;
    // The lookup's success alone is not enough: the place counts as having map data only when at
    // least one district came back and the first has a code above 0.
    return MEK_DAT_GetAdmincode(CFG_GetMapPath(), at, &request) > 0 && request.nCount > 0 &&
                   request.pstCodes != nullptr && request.pstCodes[0].lAdminCode > 0
               ? 1
               : 0;
}

// ---- Life cycle ------------------------------------------------------------------------------

int32_t MDL_InitVariable(void)
{
    tagGMDLPARAM &s = st();
    // This also clears both read flags, so the next list call reads its file again.
    std::memset(&s, 0, sizeof(s));
    s.nLastJourney = -1;
    s.nLastGroup = -1;
    s.nStep = MDL_TURN_STEP;
    // The memset wiped these pointers; each group is tied again to its own fixed row of models.
    for (int32_t g = 0; g < MDL_MAX_GROUPS; ++g) s.astGroup[g].pstModels = s.astModel[g];
    return 0;
}

int32_t MDL_Startup(void) { return MDL_InitVariable(); }

int32_t MDL_Cleanup(void)
{
    // Both stops must come before the reset, which wipes the running flag and the saved journey
    // they restore from. Their results are ignored, since having nothing to stop is normal here.
    MDL_StopModelDemo();
    MDL_StopRouteDemo();
    return MDL_InitVariable();
}

// ---- Names -----------------------------------------------------------------------------------

int32_t MDL_ParseName(const GCHAR *names, int32_t language, GCHAR *out)
{
    if (names == nullptr || out == nullptr) return MDL_ERR_ARG;
    // Bounds of up to three parts separated by "::".
    int32_t begin[MDL_LANGUAGES] = {0, 0, 0};
    int32_t end[MDL_LANGUAGES] = {0, 0, 0};
    int32_t parts = 0;
    int32_t i = 0;
    int32_t from = 0;
    while (parts < MDL_LANGUAGES) {
        const int32_t sep = find(names, from, "::");
        begin[parts] = from;
        // The third part ends the loop, and text after a further "::" is dropped: "A::B::C::D"
        // gives C for language 2.
        if (sep < 0 || parts == MDL_LANGUAGES - 1) {
            i = length(names);
            end[parts++] = sep < 0 ? i : sep;
            break;
        }
        end[parts++] = sep;
        from = sep + 2;
    }
    int32_t pick = language >= 0 && language < parts ? language : 0;
    // In "A::::C" the part for language 1 begins and ends at 3, so the first name is taken, just
    // as for language 2 in "A::B", which has no such part.
    if (end[pick] == begin[pick]) pick = 0;
    int32_t n = 0;
    for (int32_t k = begin[pick]; k < end[pick] && n < MDL_NAME_UNITS - 1; ++k) out[n++] = names[k];
    out[n] = 0;
    return 0;
}

// ---- Readers ---------------------------------------------------------------------------------

int32_t MDL_FillDemoModelInfo(const GCHAR *path)
{
    tagGMDLPARAM &s = st();
    GFILE *f = path != nullptr ? Gfopen(path, kModeRead) : openResource(MDL_MODEL_FILE);
    // Set before the open is checked, so a missing file reports its error once and is not tried
    // again. Later list calls then succeed with zero groups.
    s.bModelRead = 1;
    if (f == nullptr) return MDL_ERR_NO_DATA;
    LineReader reader(f);
    GCHAR line[MDL_LINE_UNITS + 1];
    int32_t group = -1;     // the group models go to; -1 before the first header or after a refused one
    while (reader.next(line)) {
        if (skipped(line)) continue;
        // This test comes before the one for "[", so a header containing ";" is taken as a model
        // line and opens no group.
        if (findUnit(line, 0, u';') >= 0) {
            if (group >= 0) MDL_Get3DDemoData(line, group);
            continue;
        }
        if (line[0] != u'[') continue;
        // Groups are counted over the whole state and not per call, so reading another path
        // appends to those already held until there are ten.
        if (s.nGroups >= MDL_MAX_GROUPS) break;
        GCHAR name[MDL_NAME_UNITS];
        if (!headerName(line, name)) {
            group = -1;
            continue;
        }
        group = s.nGroups++;
        std::memcpy(s.aszGroupNames[group], name, sizeof(name));
        s.astGroup[group].nCount = 0;
        s.astGroup[group].pstModels = s.astModel[group];
        s.nLastGroup = group;
    }
    Gfclose(f);
    return 0;
}

int32_t MDL_GetDemoJourneyData(const GCHAR *path)
{
    tagGMDLPARAM &s = st();
    GFILE *f = path != nullptr ? Gfopen(path, kModeRead) : openResource(MDL_JOURNEY_FILE);
    // Set even when the open fails, so the file is tried once; later list calls find no journeys
    // and return MDL_ERR_NO_DATA.
    s.bJourneyRead = 1;
    if (f == nullptr) return MDL_ERR_NO_DATA;
    LineReader reader(f);
    GCHAR line[MDL_LINE_UNITS + 1];
    int32_t journey = -1;
    int32_t result = 0;
    bool more = reader.next(line);
    while (more) {
        if (skipped(line)) {
            more = reader.next(line);
            continue;
        }
        if (line[0] == u'[') {
            // Tested before the name is looked at, so any further header ends the reading. The 50
            // journeys read so far stay in the state.
            if (s.nJourneys >= MDL_MAX_JOURNEYS) {
                result = MDL_ERR_TOO_MANY;
                break;
            }
            GCHAR name[MDL_NAME_UNITS];
            if (headerName(line, name)) {
                journey = s.nJourneys++;
                std::memset(&s.astJourney[journey], 0, sizeof(s.astJourney[journey]));
                std::memcpy(s.aszJourneyNames[journey], name, sizeof(name));
                s.nLastJourney = journey;
            } else {
                journey = -1;
            }
        } else if (journey >= 0 && startsWith(line, MDL_KEY_OPTIONS)) {
            MDL_FillOption(line, journey);
        } else if (journey >= 0 && startsWith(line, kSlotKeys[0])) {
            tagGDEMOJOURNEY &j = s.astJourney[journey];
            tagGDEMOSLOT start;
            slotLine(line, kSlotKeys[0], &start);
            // Only an accepted start claims the six lines after it. Behind a refused one, way
            // point and destination lines come back through the main loop, match none of its keys
            // and are passed over.
            if (start.szName[0] != 0 || start.szCode[0] != 0) {
                // A second start line in the same journey replaces its points as a whole, and
                // slots not reached when the file ends early stay empty.
                for (tagGDEMOSLOT &slot : j.astSlot) std::memset(&slot, 0, sizeof(slot));
                j.astSlot[0] = start;
                // The six lines that follow are the other slots, whatever they hold.
                for (int32_t k = 1; k < MDL_SLOTS; ++k) {
                    if (!reader.next(line)) {
                        more = false;
                        break;
                    }
                    // The skipping rules of the main loop do not apply here: a "#" line or a
                    // header among the six uses up a slot too.
                    MDL_FillAllPoi(line, journey, k);
                }
                if (!more) break;
            }
        }
        more = reader.next(line);
    }
    Gfclose(f);
    return result;
}

int32_t MDL_Get3DDemoData(const GCHAR *line, int32_t group)
{
    if (line == nullptr || group < 0 || group >= st().nGroups) return MDL_ERR_ARG;
    return modelLine(line, group) ? 0 : MDL_ERR_ARG;
}

int32_t MDL_FillOption(const GCHAR *line, int32_t journey)
{
    if (line == nullptr || journey < 0 || journey >= st().nJourneys) return MDL_ERR_ARG;
    return optionsLine(line, &st().astJourney[journey]) ? 0 : MDL_ERR_ARG;
}

int32_t MDL_FillAllPoi(const GCHAR *line, int32_t journey, int32_t slot)
{
    if (line == nullptr || journey < 0 || journey >= st().nJourneys || slot < 0 || slot >= MDL_SLOTS) {
        return MDL_ERR_ARG;
    }
    tagGDEMOSLOT &out = st().astJourney[journey].astSlot[slot];
    slotLine(line, kSlotKeys[slot], &out);
    return out.szName[0] != 0 || out.szCode[0] != 0 ? 0 : MDL_ERR_ARG;
}

// ---- Lists -----------------------------------------------------------------------------------

int32_t MDL_GetDemoModelList(int32_t *groups, int32_t *count)
{
    if (groups == nullptr || count == nullptr) return MDL_ERR_ARG;
    tagGMDLPARAM &s = st();
    if (s.bModelRead == 0) {
        const int32_t read = MDL_FillDemoModelInfo(nullptr);
        if (read != 0) return read;
    }
    // Names are picked anew on each call, so a changed system language shows at the next call
    // without reading the file again.
    const int32_t language = mdl_Language();
    for (int32_t g = 0; g < s.nGroups; ++g) {
        GCHAR name[MDL_NAME_UNITS];
        MDL_ParseName(s.aszGroupNames[g], language, name);
        // The group's field is shorter than a name: cut to fit.
        std::memset(s.astGroup[g].szName, 0, sizeof(s.astGroup[g].szName));
        for (int32_t k = 0; k < MDL_GROUP_NAME_UNITS - 1 && name[k] != 0; ++k) s.astGroup[g].szName[k] = name[k];
        for (int32_t m = 0; m < s.astGroup[g].nCount; ++m) {
            MDL_ParseName(s.aszModelNames[g][m], language, s.astModel[g][m].szName);
        }
    }
    tagGDEMOMODELGROUP *array = s.astGroup;
    // The parameter is typed int32_t * but receives a pointer, so the caller must provide room for
    // one, which is 8 bytes on a 64-bit platform.
    std::memcpy(groups, &array, sizeof(array));
    *count = s.nGroups;
    return 0;
}

int32_t MDL_GetDemoName(int32_t journey, int32_t language, GCHAR *out)
{
    if (out == nullptr || journey < 0 || journey >= st().nJourneys) return MDL_ERR_ARG;
    return MDL_ParseName(st().aszJourneyNames[journey], language, out);
}

int32_t MDL_GetJourneyName(int32_t journey, GCHAR *out) { return MDL_GetDemoName(journey, mdl_Language(), out); }

int32_t MDL_SetJnyCoord(int32_t journey)
{
    tagGMDLPARAM &s = st();
    if (journey < 0 || journey >= s.nJourneys) return MDL_ERR_ARG;
    tagGDEMOJOURNEYITEM &item = s.astItem[journey];
    for (int32_t k = 0; k < MDL_SLOTS; ++k) mdl_Decode(s.astJourney[journey].astSlot[k].szCode, &item.astPos[k]);
    return 0;
}

int32_t MDL_GetDemoJourneyList(int32_t *list)
{
    if (list == nullptr) return MDL_ERR_ARG;
    tagGMDLPARAM &s = st();
    int32_t read = 0;
    if (s.bJourneyRead == 0) read = MDL_GetDemoJourneyData(nullptr);
    // MDL_ERR_TOO_MANY is not fatal: the journeys that fitted are still listed, and the code is
    // returned along with them.
    if (read == MDL_ERR_NO_DATA) return read;
    if (s.nJourneys == 0) return read != 0 ? read : MDL_ERR_NO_DATA;
    const int32_t language = mdl_Language();
    for (int32_t k = 0; k < s.nJourneys; ++k) {
        MDL_GetDemoName(k, language, s.astItem[k].szName);
        s.astItem[k].nIndex = k;
        MDL_SetJnyCoord(k);
    }
    tagGDEMOJOURNEYLIST out;
    out.nCount = s.nJourneys;
    out.pstItems = s.astItem;
    // The caller's storage must hold a whole tagGDEMOJOURNEYLIST, count and pointer, despite the
    // parameter's type.
    std::memcpy(list, &out, sizeof(out));
    return read;
}

// ---- Journey demo ----------------------------------------------------------------------------

int32_t MDL_LoadDemoJourney(int32_t index)
{
    tagGMDLPARAM &s = st();
    if (s.bJourneyRead == 0 || s.nJourneys == 0) return MDL_ERR_NO_DATA;
    if (index < 0 || index >= s.nJourneys) return MDL_ERR_ARG;
    const tagGDEMOJOURNEY &demo = s.astJourney[index];
    tagGCOORD start{0, 0};
    // The start is checked before anything is saved or replaced, so these refusals need no
    // undoing.
    if (mdl_Decode(demo.astSlot[0].szCode, &start) == 0 || mdl_HasMapData(&start) == 0) return MDL_ERR_NO_DATA;

    // A second load while a journey demo runs keeps what the first one saved:
    // the user's journey, not the demo's, comes back at the stop.
    const bool first = s.bJourneyRunning == 0;
    if (first) saveJourney();
    // The switch goes back to 1 in MDL_StopRouteDemo, or below when a first load fails.
    LOC_EnableSetLocInfo(0);
    JNY_ClearJourneyPoint();
    const int32_t language = mdl_Language();
    int32_t added = 0;
    bool failed = false;
    for (int32_t k = 0; k < MDL_SLOTS && !failed; ++k) {
        tagGCOORD at{0, 0};
        // Empty slots are skipped without closing the gap, so the destination is still added as
        // number 6 when there are no way points.
        if (mdl_Decode(demo.astSlot[k].szCode, &at) == 0) continue;
        tagGPOI poi;
        std::memset(&poi, 0, sizeof(poi));
        poi.stCoord = at;
        GCHAR name[MDL_NAME_UNITS];
        MDL_ParseName(demo.astSlot[k].szName, language, name);
        for (int32_t u = 0; u < GMAX_NAME - 1 && u < MDL_NAME_UNITS && name[u] != 0; ++u) poi.szName[u] = name[u];
        if (VMMID_AddJourneyPoint(k, &poi, 0) != 0) {
            failed = true;
        } else {
            ++added;
        }
    }
    void *obj = nullptr;
    if (!failed && added > 0) {
        // The view object of an earlier load is used again; it is created only when missing and
        // then looked up a second time.
        obj = MAPDATA_GetViewObject(MDL_JOURNEY_VIEW);
        if (obj == nullptr) {
            MAPDATA_CreateJourneyDemoMapObj();
            obj = MAPDATA_GetViewObject(MDL_JOURNEY_VIEW);
        }
    }
    // This one test covers a refused point, a journey without any decodable point and a map object
    // that could not be made. After a failed second load nothing is restored here: the demo still
    // counts as running, and the stop puts back what the first load saved.
    if (obj == nullptr) {
        if (first) {
            restoreJourney();
            LOC_EnableSetLocInfo(1);
        }
        return MDL_FAIL;
    }

    if (g_pstViewData != nullptr) {
        // The first load sets this field to MDL_JOURNEY_VIEW, so saving it again on a second load
        // would make the stop return to the demo's view.
        if (first) s.nViewType = g_pstViewData->eCurViewType;
        g_pstViewData->eCurViewType = MDL_JOURNEY_VIEW;
        g_pstViewData->lScaleLevel = demo.nZoomLevel;
        g_pstViewData->eViewMode = demo.nMapMode;
    }
    MEK_GRA_ScaleMap(obj, MAPCTRL_GetLevelScale(demo.nZoomLevel));
    MEK_GRA_PitchMap(obj, static_cast<float>(demo.nElevation));
    // Read before the car record is zeroed below, otherwise the map would be turned to heading 0
    // and not to the car's.
    const float heading = g_pstLocCarStep != nullptr ? g_pstLocCarStep->stPlaced.fHeading : 0.0f;
    MEK_GRA_RotateMap(obj, GHEADING_MapAngleOfKernel(heading));
    const int32_t rule = demo.nRule;
    CFG_SetParam(G_ROUTE_RULE, &rule);
    MEK_GRA_MoveMap(obj, start.x, start.y);

    if (g_pstLocCarStep != nullptr) {
        if (first) s.stCar = g_pstLocCarStep->stPlaced;
        tagVMCARLOC &car = g_pstLocCarStep->stPlaced;
        std::memset(&car, 0, sizeof(car));
        car.x = start.x;
        car.y = start.y;
        car.lLevel = 0;
    }
    MAPPUB_SetMapDemo(2);
    // Set only once everything is in place, so a first load that failed leaves the stop nothing to
    // undo.
    s.bJourneyRunning = 1;
    return 0;
}

int32_t MDL_StopRouteDemo(void)
{
    tagGMDLPARAM &s = st();
    // Without this check a stop with no demo running would go on to restoreJourney with nothing
    // saved and clear the user's own points.
    if (s.bJourneyRunning == 0) return MDL_ERR_NOTHING;
    MAPDATA_DestroyJourneyDmoMapObj();
    if (g_pstViewData != nullptr) g_pstViewData->eCurViewType = s.nViewType;
    restoreJourney();
    const int32_t rule = s.nRouteRule;
    CFG_SetParam(G_ROUTE_RULE, &rule);
    if (g_pstLocCarStep != nullptr) {
        g_pstLocCarStep->stPlaced = s.stCar;
        // The load replaces only stPlaced; here the 3D record is brought in line with the saved
        // car in position, level and heading, and its other fields are left alone.
        tagGLOCPOSITION3D &car3d = g_pstLocCarStep->stPlaced3D;
        car3d.x = s.stCar.x;
        car3d.y = s.stCar.y;
        car3d.lLevel = s.stCar.lLevel;
        car3d.fHeading = s.stCar.fHeading;
    }
    MAPPUB_SetMapDemo(0);
    LOC_EnableSetLocInfo(1);
    s.bJourneyRunning = 0;
    s.bHadRoute = 0;
    return 0;
}
