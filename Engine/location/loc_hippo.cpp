/*
 * HIPPO receiver input (see loc_hippo.h; the frame's bytes: hippo_layout.h).
 *
 * Called by the receiver input (LOC_ParseGpsInfo, LOC_CheckGpsSingalType)
 * and the middle layer's start-up; writes the current fix, the satellite
 * table and the offset position of the position data record (loc_input.h)
 * and calls the national offset (O2).
 *
 * Receiver bytes are outside input: a frame is verified whole (its length,
 * end byte, byte sum and escapes) before any field is read, unescaping never
 * reads the end byte or anything past the frame, and input longer than the
 * receive buffer is taken in pieces that fit.
 */
#include "Engine/location/loc_hippo.h"

#include <cstring>

#include "Engine/location/loc_input.h"
#include "vmmid_calls_targets.h"

namespace {

// Coordinates in 1e-6 degree.
constexpr int64_t kMicro = 1000000;
constexpr int32_t kMaxLatitude = 90000000;
// Speed cm/s to km/h, altitude cm to m, dilution and course hundredths.
constexpr double kCmPerSecondToKmh = 3.6 / 100.0;
constexpr double kHundredths = 100.0;
// The fix keeps the year as year - 2000 in one byte ((year + 48) mod 256).
constexpr int32_t kYearBase = 2000;
constexpr int32_t kMaxYear = kYearBase + 255;
// O2's answer when it moved the position.
constexpr int32_t kOffsetDone = 1;

struct Message {
    int32_t id;
    int32_t length;  // unescaped, start and end included
    int32_t kind;
    int32_t recordSize;
};
constexpr Message kMessages[] = {
    {HIPPO_ID_POSITION, HIPPO_LEN_POSITION, HIPPO_KIND_POSITION, HIPPO_REC_POSITION},
    {HIPPO_ID_3102, HIPPO_LEN_3102, HIPPO_KIND_3102, HIPPO_REC_3102},
    {HIPPO_ID_DATETIME, HIPPO_LEN_DATETIME, HIPPO_KIND_DATETIME, HIPPO_REC_DATETIME},
    {HIPPO_ID_SATELLITE, HIPPO_LEN_SATELLITE, HIPPO_KIND_SATELLITE, HIPPO_REC_SATELLITE},
};

struct Queued {
    int32_t kind;
    alignas(8) uint8_t record[HIPPO_REC_MAX];
};

struct State {
    uint8_t buffer[HIPPO_RECEIVE_BUFFER];
    int32_t fill;
    // Waiting messages in arrival order: a ring of HIPPO_QUEUE_MAX.
    Queued queue[HIPPO_QUEUE_MAX];
    int32_t head;
    int32_t count;
    // The date and time of the last date message, for the offset.
    tagGDATETIME stDate;
    int32_t bDate;
    // The run of satellite messages being applied.
    int32_t bInRun;
    int32_t lRunCount;
    int32_t lRejected;
    int32_t lDropped;
};
State s_state{};

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t I32(const uint8_t *p) { return static_cast<int32_t>(U32(p)); }

const Message *FindMessage(int32_t id, int32_t length)
{
    for (const Message &m : kMessages) {
        if (m.id == id && m.length == length) return &m;
    }
    return nullptr;
}

bool IsEscaped(uint8_t b) { return b >= HIPPO_ESCAPED_LOW && b <= HIPPO_ESCAPED_HIGH; }

// The record of a verified, unescaped frame: false when id or length are
// not a known message's.
bool MakeRecord(const uint8_t *frame, int32_t length, const uint8_t *raw, int32_t rawLength, int32_t *kind,
                uint8_t *record)
{
    if (length < HIPPO_FRAME_OVERHEAD) return false;
    const Message *m = FindMessage((frame[1] << 8) | frame[2], length);
    if (m == nullptr) return false;
    std::memset(record, 0, HIPPO_REC_MAX);
    if (m->kind == HIPPO_KIND_POSITION) {
        auto *pos = reinterpret_cast<tagGHIPPOPOSREC *>(record);
        std::memcpy(pos->aucFields, frame + 1, HIPPO_KEEP_POSITION);
        pos->lRawLength = rawLength;
        std::memcpy(pos->aucRaw, raw, static_cast<size_t>(rawLength));
    } else {
        std::memcpy(record, frame + 1, static_cast<size_t>(HIPPO_KEEP(length)));
    }
    *kind = m->kind;
    return true;
}

void Enqueue(int32_t kind, const uint8_t *record)
{
    State &st = s_state;
    if (st.count == HIPPO_QUEUE_MAX) {
        // The newest position matters most: the oldest message goes.
        st.head = (st.head + 1) % HIPPO_QUEUE_MAX;
        --st.count;
        ++st.lDropped;
    }
    Queued &q = st.queue[(st.head + st.count) % HIPPO_QUEUE_MAX];
    q.kind = kind;
    std::memcpy(q.record, record, HIPPO_REC_MAX);
    ++st.count;
}

// One frame as received (from its start byte, length bytes): verified,
// unescaped and queued, or counted as rejected. Unknown messages are dropped
// silently.
void TakeFrame(const uint8_t *raw, int32_t length)
{
    if (HIPPO_CheckValid(raw, length) == 0) {
        ++s_state.lRejected;
        return;
    }
    uint8_t frame[HIPPO_FRAME_MAX + 1];
    frame[0] = raw[0];
    // The inner bytes only: the end byte is never taken into an escape.
    const int32_t inner = HIPPO_UnstuffHCC(raw + 1, length - 2, frame + 1, HIPPO_FRAME_MAX - 1);
    if (inner < 0) {
        ++s_state.lRejected;
        return;
    }
    frame[inner + 1] = raw[length - 1];
    alignas(8) uint8_t record[HIPPO_REC_MAX];
    int32_t kind = HIPPO_KIND_NONE;
    if (MakeRecord(frame, inner + 2, raw, length, &kind, record)) Enqueue(kind, record);
}

int32_t FindByte(const uint8_t *bytes, int32_t from, int32_t length, uint8_t value)
{
    for (int32_t i = from; i < length; ++i) {
        if (bytes[i] == value) return i;
    }
    return -1;
}

// Cuts the receive buffer into frames. A frame runs from its start byte to
// the first end byte after it (neither is ever sent inside a frame); bytes
// between an end and the next start are noise. Afterwards the buffer holds
// at most the start of one frame still waiting for its end.
void CutBuffer()
{
    State &st = s_state;
    int32_t start = FindByte(st.buffer, 0, st.fill, HIPPO_FRAME_START);
    while (start >= 0) {
        const int32_t next = FindByte(st.buffer, start + 1, st.fill, HIPPO_FRAME_START);
        const int32_t limit = next < 0 ? st.fill : next;
        const int32_t end = FindByte(st.buffer, start + 1, limit, HIPPO_FRAME_END);
        if (end >= 0) {
            const int32_t length = end + 1 - start;
            if (length > HIPPO_FRAME_MAX) {
                ++st.lRejected;
            } else {
                TakeFrame(st.buffer + start, length);
            }
        } else if (next >= 0) {
            // Cut off by the next frame's start.
            ++st.lRejected;
        } else {
            // The last frame without its end: kept for the next input while
            // it may still become a frame, dropped once it cannot.
            const int32_t length = st.fill - start;
            if (length < HIPPO_FRAME_MAX) {
                std::memmove(st.buffer, st.buffer + start, static_cast<size_t>(length));
                st.fill = length;
            } else {
                ++st.lRejected;
                st.fill = 0;
            }
            return;
        }
        start = next;
    }
    // Everything taken, or no frame begins anywhere in it.
    st.fill = 0;
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

void ApplySatellite(const uint8_t *rec)
{
    State &st = s_state;
    if (st.bInRun == 0) {
        LOC_ClearSatellites();
        st.bInRun = 1;
        st.lRunCount = 0;
    }
    if (st.lRunCount >= HIPPO_MAX_SATELLITES) return;
    tagGSATELLITE &slot = g_pstLocInput->astSatellite[st.lRunCount++];
    slot.lNumber = rec[HIPPO_SAT_NUMBER] & HIPPO_SAT_NUMBER_MASK;
    slot.lUsed = 1;
    slot.lElevation = static_cast<int8_t>(rec[HIPPO_SAT_ELEVATION]);
    slot.lAzimuth = rec[HIPPO_SAT_AZIMUTH];
    slot.lSnr = rec[HIPPO_SAT_SNR] / HIPPO_SAT_SNR_SCALE;
    g_pstLocInput->stFix.ucSatellites = static_cast<uint8_t>(st.lRunCount);
}

void ApplyDateTime(const uint8_t *rec)
{
    const int32_t year = U16(rec + HIPPO_DT_YEAR);
    const int32_t month = rec[HIPPO_DT_MONTH];
    const int32_t day = rec[HIPPO_DT_DAY];
    const int32_t hour = rec[HIPPO_DT_HOUR];
    const int32_t minute = rec[HIPPO_DT_MINUTE];
    const int32_t second = rec[HIPPO_DT_SECOND];
    // A date the fix cannot keep would also mislead the offset: skipped.
    if (!InRange(year, kYearBase, kMaxYear) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59) || !InRange(second, 0, 60)) {
        ++s_state.lRejected;
        return;
    }
    tagGGPSINFOEX &fix = g_pstLocInput->stFix;
    fix.ucYear = static_cast<uint8_t>(year - kYearBase);
    fix.ucMonth = static_cast<uint8_t>(month);
    fix.ucDay = static_cast<uint8_t>(day);
    fix.ucHour = static_cast<uint8_t>(hour);
    fix.ucMinute = static_cast<uint8_t>(minute);
    fix.ucSecond = static_cast<uint8_t>(second);
    fix.dDilution = U16(rec + HIPPO_DT_DILUTION) / kHundredths;
    tagGDATETIME &d = s_state.stDate;
    d.date.year = static_cast<uint16_t>(year);
    d.date.month = static_cast<uint8_t>(month);
    d.date.day = static_cast<uint8_t>(day);
    d.time.hour = static_cast<uint8_t>(hour);
    d.time.minute = static_cast<uint8_t>(minute);
    d.time.second = static_cast<uint8_t>(second);
    d.time.reserved = 0;
    s_state.bDate = 1;
}

// A frame angle (180 / 2^31 degree) in 1e-6 degree, truncated towards zero
// alike on both sides of the equator and of Greenwich (exact in 64 bits).
int32_t Micro(int32_t value)
{
    const int64_t scaled = static_cast<int64_t>(value) * HIPPO_ANGLE_DEGREES * kMicro;
    return static_cast<int32_t>(scaled / (int64_t{1} << HIPPO_ANGLE_SHIFT));
}

void ApplyPosition(const uint8_t *rec)
{
    const int32_t lat = Micro(I32(rec + HIPPO_POS_LATITUDE));
    const int32_t lon = Micro(I32(rec + HIPPO_POS_LONGITUDE));
    if (!InRange(lat, -kMaxLatitude, kMaxLatitude)) {
        ++s_state.lRejected;
        return;
    }
    tagGLOCINPUT &in = *g_pstLocInput;
    tagGGPSINFOEX &fix = in.stFix;
    fix.lLatitude = lat;
    fix.lLongitude = lon;
    fix.ucNorthSouth = I32(rec + HIPPO_POS_LATITUDE) < 0 ? 'S' : 'N';
    fix.ucEastWest = I32(rec + HIPPO_POS_LONGITUDE) < 0 ? 'W' : 'E';
    fix.dAltitude = static_cast<int16_t>(U16(rec + HIPPO_POS_ALTITUDE)) / kHundredths;
    fix.dCourse = U16(rec + HIPPO_POS_COURSE) * HIPPO_COURSE_UNIT / kHundredths;
    fix.dSpeed = U16(rec + HIPPO_POS_SPEED) * kCmPerSecondToKmh;
    fix.ucStatus = (U32(rec + HIPPO_POS_STATUS) >> HIPPO_POS_VALID_BIT) & 1U ? 'A' : 'V';
    int32_t x = lon;
    int32_t y = lat;
    if (in.bOffset == 1) {
        int32_t ox = 0;
        int32_t oy = 0;
        // Outside the offset's area (or before a date) the raw position is
        // the map position.
        if (HIPPO_SetGpsToVM(lon, lat, static_cast<int32_t>(fix.dAltitude), &ox, &oy) == 1) {
            x = ox;
            y = oy;
        }
    }
    in.lOffsetLongitude = x;
    in.lOffsetLatitude = y;
}

}  // namespace

int32_t HIPPO_Create(void)
{
    std::memset(&s_state, 0, sizeof(s_state));
    return 1;
}

void HIPPO_Destroy(void) {}

int32_t HIPPO_CheckValid(const uint8_t *frame, int32_t length)
{
    if (frame == nullptr || length < HIPPO_FRAME_OVERHEAD || length > HIPPO_FRAME_MAX) return 0;
    if (frame[0] != HIPPO_FRAME_START || frame[length - 1] != HIPPO_FRAME_END) return 0;
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += frame[i];
    if ((sum & 0xFFU) != 0) return 0;
    // An escape right before the end byte would take the end byte with it.
    return frame[length - 2] == HIPPO_ESCAPE ? 0 : 1;
}

int32_t HIPPO_GetPos(const uint8_t *bytes, int32_t length, uint8_t value, int32_t *positions, int32_t capacity)
{
    if (bytes == nullptr || positions == nullptr) return 0;
    const int32_t cap = capacity < HIPPO_MAX_POSITIONS ? capacity : HIPPO_MAX_POSITIONS;
    int32_t n = 0;
    for (int32_t i = 0; i < length && n < cap; ++i) {
        if (bytes[i] == value) positions[n++] = i;
    }
    return n;
}

int32_t HIPPO_UnstuffHCC(const uint8_t *in, int32_t length, uint8_t *out, int32_t capacity)
{
    if (in == nullptr || out == nullptr || length < 0) return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t b = in[i];
        if (b == HIPPO_ESCAPE) {
            if (i + 1 >= length) return -1;
            b = static_cast<uint8_t>(in[++i] - HIPPO_ESCAPE_SHIFT);
        }
        if (n >= capacity) return -1;
        out[n++] = b;
    }
    return n;
}

int32_t HIPPO_StuffHCC(const uint8_t *in, int32_t length, uint8_t *out, int32_t capacity)
{
    if (in == nullptr || out == nullptr || length < 0) return -1;
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t b = in[i];
        if (IsEscaped(b)) {
            if (n + 2 > capacity) return -1;
            out[n++] = HIPPO_ESCAPE;
            out[n++] = static_cast<uint8_t>(b + HIPPO_ESCAPE_SHIFT);
        } else {
            if (n + 1 > capacity) return -1;
            out[n++] = b;
        }
    }
    return n;
}

int32_t HIPPO_Parse_3002(const uint8_t *frame, int32_t length, const uint8_t *raw, int32_t rawLength,
                         tagGHIPPOPOSREC *record)
{
    if (frame == nullptr || record == nullptr || length != HIPPO_LEN_POSITION ||
        ((frame[1] << 8) | frame[2]) != HIPPO_ID_POSITION) {
        return 0;
    }
    if (raw == nullptr || rawLength < 0 || rawLength > HIPPO_FRAME_MAX) rawLength = 0;
    alignas(8) uint8_t rec[HIPPO_REC_MAX];
    int32_t kind = HIPPO_KIND_NONE;
    MakeRecord(frame, length, raw, rawLength, &kind, rec);
    std::memcpy(record, rec, sizeof(*record));
    return 1;
}

namespace {
int32_t ParseShort(const uint8_t *frame, int32_t length, uint8_t *record, int32_t id, int32_t want, int32_t size)
{
    if (frame == nullptr || record == nullptr || length != want || ((frame[1] << 8) | frame[2]) != id) return 0;
    std::memset(record, 0, static_cast<size_t>(size));
    std::memcpy(record, frame + 1, static_cast<size_t>(HIPPO_KEEP(length)));
    return 1;
}
}  // namespace

int32_t HIPPO_Parse_3102(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_3102])
{
    return ParseShort(frame, length, record, HIPPO_ID_3102, HIPPO_LEN_3102, HIPPO_REC_3102);
}

int32_t HIPPO_Parse_3201(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_DATETIME])
{
    return ParseShort(frame, length, record, HIPPO_ID_DATETIME, HIPPO_LEN_DATETIME, HIPPO_REC_DATETIME);
}

int32_t HIPPO_Parse_3301(const uint8_t *frame, int32_t length, uint8_t record[HIPPO_REC_SATELLITE])
{
    return ParseShort(frame, length, record, HIPPO_ID_SATELLITE, HIPPO_LEN_SATELLITE, HIPPO_REC_SATELLITE);
}

int32_t HIPPO_Parse(const void *bytes, int32_t length)
{
    State &st = s_state;
    if (bytes != nullptr && length > 0) {
        const auto *in = static_cast<const uint8_t *>(bytes);
        // After each cut the buffer holds less than one frame, so every
        // piece finds room and nothing is lost.
        while (length > 0) {
            const int32_t room = HIPPO_RECEIVE_MAX - st.fill;
            const int32_t piece = length < room ? length : room;
            std::memcpy(st.buffer + st.fill, in, static_cast<size_t>(piece));
            st.fill += piece;
            in += piece;
            length -= piece;
            CutBuffer();
        }
    }
    return st.count;
}

int32_t HIPPO_GetParseData(void *record)
{
    State &st = s_state;
    if (st.count == 0) return HIPPO_KIND_NONE;
    const Queued &q = st.queue[st.head];
    const int32_t kind = q.kind;
    if (record != nullptr) std::memcpy(record, q.record, HIPPO_REC_MAX);
    st.head = (st.head + 1) % HIPPO_QUEUE_MAX;
    --st.count;
    return kind;
}

void HIPPO_Dispatch(int32_t count, int32_t flags)
{
    (void)flags;
    for (int32_t i = 0; i < count; ++i) {
        alignas(8) uint8_t rec[HIPPO_REC_MAX];
        const int32_t kind = HIPPO_GetParseData(rec);
        if (kind == HIPPO_KIND_NONE) return;
        if (kind == HIPPO_KIND_SATELLITE) {
            ApplySatellite(rec);
            continue;
        }
        // Any other message ends the run: the next satellite starts a new table.
        s_state.bInRun = 0;
        if (kind == HIPPO_KIND_DATETIME) {
            ApplyDateTime(rec);
        } else if (kind == HIPPO_KIND_POSITION) {
            ApplyPosition(rec);
        }
    }
}

int32_t HIPPO_IsHippo(const void *bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0) return 0;
    const auto *in = static_cast<const uint8_t *>(bytes);
    const int32_t first = FindByte(in, 0, length, HIPPO_FRAME_START);
    if (first < 0) return 0;
    const int32_t second = FindByte(in, first + 1, length, HIPPO_FRAME_START);
    if (second < 0) return 0;
    return HIPPO_CheckValid(in + first, second - first);
}

int32_t HIPPO_SetGpsToVM(int32_t longitude, int32_t latitude, int32_t altitude, int32_t *longitudeOut,
                         int32_t *latitudeOut)
{
    if (s_state.bDate == 0 || longitudeOut == nullptr || latitudeOut == nullptr) return 0;
    tagGO2FIX fix;
    std::memset(&fix, 0, sizeof(fix));
    fix.stTime = s_state.stDate;
    fix.lValue = altitude;
    fix.x = longitude;
    fix.y = latitude;
    int32_t moved[2] = {0, 0};
    if (O2(&fix, moved) != kOffsetDone) return 0;
    *longitudeOut = moved[0];
    *latitudeOut = moved[1];
    return 1;
}

int32_t HIPPO_Pack_MMF(uint16_t id, const uint8_t *content, int32_t length, uint8_t *out, int32_t capacity)
{
    if ((content == nullptr && length != 0) || length < 0 || length > HIPPO_MMF_CONTENT || out == nullptr) return -1;
    uint8_t frame[HIPPO_MMF_LENGTH] = {};
    frame[0] = HIPPO_FRAME_START;
    frame[1] = static_cast<uint8_t>(id >> 8);
    frame[2] = static_cast<uint8_t>(id & 0xFF);
    if (length > 0) std::memcpy(frame + HIPPO_FRAME_HEAD, content, static_cast<size_t>(length));
    frame[HIPPO_MMF_LENGTH - 1] = HIPPO_FRAME_END;
    uint32_t sum = 0;
    for (uint8_t b : frame) sum += b;
    frame[HIPPO_MMF_LENGTH - 2] = static_cast<uint8_t>(0x100U - (sum & 0xFFU));
    if (capacity < 2) return -1;
    out[0] = frame[0];
    const int32_t inner = HIPPO_StuffHCC(frame + 1, HIPPO_MMF_LENGTH - 2, out + 1, capacity - 2);
    if (inner < 0) return -1;
    out[inner + 1] = HIPPO_FRAME_END;
    return inner + 2;
}

int32_t HIPPO_GetStats(tagGHIPPOSTATS *stats)
{
    if (stats == nullptr) return 1;
    stats->lRejected = s_state.lRejected;
    stats->lDropped = s_state.lDropped;
    stats->lQueued = s_state.count;
    return 0;
}
