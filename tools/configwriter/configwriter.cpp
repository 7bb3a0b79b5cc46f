// Writer of the engine's configuration files (see configwriter.h), and the
// product's default configuration: which fields Gconfig.ini may set (and
// under which key), which the user file keeps, which the emergency save
// writes, and their factory values.
#include "tools/configwriter/configwriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace navi::configwriter {
namespace {

// Builds the engine's configuration files as byte vectors and puts them on disk. One table,
// kFields, drives the default set: defaultConfig walks it once, writes each value into the factory
// block through setField and derives the key, user and emergency descriptors from the same row.
// encodeConfig serialises that set, and encodeUserFile packs the bytes its user table points at,
// tied to the set by checkSum. Values and descriptors both follow from a row's kind, so setField,
// sizeOf and iniTypeOf must agree. The encoders only return bytes; writeConfigSet makes the
// folders first and then writes the files.
void putU32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void putU16(Bytes &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Appends exactly 4 + 4 + 32 + 4 = 44 bytes whatever the key's length, so descriptor i of a table
// starts 44 * i bytes into it.
void putDescriptor(Bytes &out, const Descriptor &d)
{
    putU32(out, d.offset);
    putU32(out, d.size);
    char key[kKeyBytes] = {};
    // Copies at most 31 bytes into the zeroed buffer, so a terminator remains and the bytes after
    // a short key are zero.
    std::memcpy(key, d.key.data(), std::min<size_t>(d.key.size(), kKeyBytes - 1));
    out.insert(out.end(), key, key + kKeyBytes);
    putU32(out, d.type);
}

// ---- The default set ----------------------------------------------------------

enum class Kind { I32, I16, Rect, Pair, Text, Port };

// One field of the default set: its ini key (null: none), place, kind,
// whether the user file and the emergency save keep it, and its value.
struct Field {
    const char *key;
    // Byte offset in the block. Offset plus sizeOf(kind) must stay within 11,064, or the setters
    // throw, and must not run into another row's bytes.
    uint32_t offset;
    Kind kind;
    bool user;
    bool emergency;
    // I32 and I16 use v[0], Pair v[0] and v[1], Rect all four as left, top, right, bottom.
    int32_t v[4];
    // Read for Text and Port only, and must not be null there, since setText takes it as a
    // string_view.
    const char *text;
};

constexpr bool U = true;   // kept in GconfigUser.dat
constexpr bool E = true;   // written by the emergency save
// The flags go by position, user before emergency: a lone E after the value would set the user
// flag, because U and E are both plain true.
constexpr bool n = false;

constexpr Field I(const char *key, uint32_t offset, int32_t value, bool user = n, bool em = n)
{
    return {key, offset, Kind::I32, user, em, {value, 0, 0, 0}, nullptr};
}
constexpr Field S(const char *key, uint32_t offset, int32_t value, bool user = n, bool em = n)
{
    return {key, offset, Kind::I16, user, em, {value, 0, 0, 0}, nullptr};
}
// Takes no flags, so a rectangle from this helper never enters the user or emergency table.
constexpr Field Rc(const char *key, uint32_t offset, int32_t l, int32_t t, int32_t r, int32_t b)
{
    return {key, offset, Kind::Rect, n, n, {l, t, r, b}, nullptr};
}
constexpr Field P(const char *key, uint32_t offset, int32_t a, int32_t b, bool user = n, bool em = n)
{
    return {key, offset, Kind::Pair, user, em, {a, b, 0, 0}, nullptr};
}
// Keep the text to 259 bytes: setText cuts at 260 and adds no terminator to a text that fills the
// field.
constexpr Field T(const char *key, uint32_t offset, const char *text = "")
{
    return {key, offset, Kind::Text, n, n, {0, 0, 0, 0}, text};
}

// Landscape screen 800 x 480, portrait 480 x 800.
// The stored car starts in the sample city (57.705 N, 11.966 E).
const Field kFields[] = {
    // Paths and texts: empty paths take the engine's defaults under the root.
    T("MapPath", off::kMapPath),
    T("PoiPath", off::kPoiPath),
    T("ResPath", off::kResPath),
    T("FavoritePath", off::kFavPath),
    T("UserConfigPath", off::kUserCfgPath),
    T("ChineseFontPath", off::kChnFontPath),
    T("LatinFontPath", off::kEngFontPath),
    T("NetPath", off::kNetPath),
    T("SpeechPath", off::kTtsPath),
    T("SoundServer", off::kSoundServer),
    T("PoiServer", off::kPoiServer),
    T("TravelServer", off::kTravelServer),
    T("TrafficServer", off::kTmcText1),
    T("TrafficText4", 8952),
    T("PicturePath", off::kLogoPath2),
    T("LogoPath", off::kLogoPath),
    {"CommPort", off::kCommPort, Kind::Port, n, n, {0, 0, 0, 0}, ""},
    I("CommBaud", off::kCommBaud, 9600),
    I("Edition", off::kEdition, 0),

    // System and positioning.
    I("Orientation", 7668, 0),
    I("Language", 8000, 0, U, E),
    I("GpsType", 7556, 0),
    I("LocationTimer", 7560, 1),
    I("LocationMode", 10884, 0),
    I("CompassOff", 10888, 0, U),
    I("MatchOff", 10892, 0, U),
    I("Location1103", 10896, 0),
    I("Gyro", 10908, 0),
    I("LocationRate", 10928, 1),

    // Features of this build.
    I("Support3D", 7600, 1),
    I("SupportATE", 7604, 0),
    I("SupportTMC", 7608, 1),
    I("SupportASE", 7612, 0),
    I("SupportBus", off::kSupportBus, 0),

    // Online services: all off until the user turns them on.
    I("ProbeUpload", 7620, 0, U),
    I("Net4001", 7624, 0),
    I("PoiNetSupplement", 7628, 0, U),
    I("UserPoi", 7632, 0, U),
    I("TrafficBoards", 7636, 0, U),
    I("OnlineMapData", 7640, 0, U),

    // The stored car.
    P("CarPosition", off::kCarX, 11966000, 57705000, U, E),
    I("CarDirection", off::kCarDirection, 0, U, E),

    // Rectangles.
    Rc("MapViewRect", 7672, 0, 0, 799, 479),
    Rc("OverviewRect", 7688, 0, 0, 799, 479),
    Rc("ZoomRect", 7704, 400, 0, 799, 479),
    Rc("Zoom2Rect", 7720, 400, 0, 799, 479),
    Rc("Zoom1Rect", 7736, 400, 0, 799, 479),
    Rc("GuidePostRect", 7752, 0, 0, 399, 95),
    Rc("SignPostRect", 7768, 0, 0, 399, 95),
    Rc("ScreenRect", 8068, 0, 0, 799, 479),
    Rc("MapViewRectV", 7784, 0, 0, 479, 799),
    Rc("OverviewRectV", 7800, 0, 0, 479, 799),
    Rc("ZoomRectV", 7816, 0, 0, 479, 399),
    Rc("Zoom2RectV", 7832, 0, 0, 479, 399),
    Rc("Zoom1RectV", 7848, 0, 0, 479, 399),
    Rc("GuidePostRectV", 7864, 0, 0, 479, 95),
    Rc("SignPostRectV", 7880, 0, 0, 479, 95),
    Rc("ScreenRectV", 8084, 0, 0, 479, 799),

    // Car placement on the view (pixels), landscape and portrait: normal,
    // beside the junction view (or fixed), under a guide-post panel, under a
    // sign post or beside a traffic board picture. Each point keeps the
    // largest car picture (40 x 40) off every panel shown with it (the
    // junction view's half of the screen, the panels along the top, the
    // traffic board picture, the lane board along the bottom) and on the
    // screen also where the heading-up and pitched views lower the car by
    // 4/3. Beside the junction view the car stands in the middle of the
    // free half, low in it so that the road ahead shows.
    P("CarScale0", 7912, 400, 240),
    P("CarScale1", 7920, 200, 330),
    P("CarScale2", 7928, 400, 300),
    P("CarScale3", 7936, 400, 300),
    P("CarScale0V", 7944, 240, 400),
    P("CarScale1V", 7952, 240, 520),
    P("CarScale2V", 7960, 240, 520),
    P("CarScale3V", 7968, 240, 500),

    // Map display.
    I("ViewMode", 7896, 0, U, E),
    S("Map0401", 7900, 0),
    S("Pitch", 7902, 90, U, E),
    I("ScaleLevel", 7904, 10, U, E),
    I("Map0404", 7908, 0),
    I("FontSize", 7976, 1, U),
    I("MapOption0", 7980, 0, U),
    I("PoiPriority", 7984, 0, U),
    I("MapOption4", 7988, 0),
    I("Buildings3D", 7992, 1, U),
    I("RouteStyle", 7996, 0),
    I("CarPositionMode", 8004, 0),
    I("Map040B", 8008, 0),
    I("ShowSignPost", 8012, 1, U),
    I("ShowGuidePost", 8016, 1, U),
    I("Animation", 8020, 1, U),
    I("MultiRoute", 8024, 0),
    I("ShowGpsDirection", 8028, 0, U),
    I("MatchRoadMode", 8032, 0),
    I("PlainMode", 8036, 0),
    I("MapStyle", 8040, 0, U),
    I("MapStyleVariant", 8044, 0, U),
    I("FontKind", 8048, 0),
    I("GrayMap", 10916, 0, U),

    // Palette: day.
    I("PaletteMode", 8116, 0, U, E),
    S("DayPalette", 8120, 0, U),
    S("NightPalette", 8122, 0, U),
    S("Palette0503", 8124, 0),
    S("Palette0504", 8126, 0),
    I(nullptr, 8128, 0, U),  // the map's palette mode when last saved

    // Traffic: off until a service is configured.
    I("TrafficOn", 9472, 0, U),
    I("TrafficShow", 9476, 0, U),
    I("TrafficPeriod", 9480, 5),
    I("Traffic0604", 9484, 0),
    I("TpegRadius1", 9488, 10000),
    I("TpegRadius2", 9492, 30000),
    I("TpegWarnRouteMain", 9496, 2000),
    I("TpegWarnRoute", 9500, 1000),
    I("TpegWarnMain", 9504, 1000),
    I("TpegWarn", 9508, 500),
    I("TrafficSource", 9512, 0, U),
    I("TpegSpeakOff", 9516, 0, U),
    I("CityTrafficStyle", 9520, 0),

    // Guidance.
    S("OverspeedHighway", 9524, 120, U),
    S("OverspeedOther", 9526, 80, U),
    I("OverspeedOn", 9528, 1, U),
    I(nullptr, 9552, 0),  // demo running (live)
    I("DemoSpeed", 9556, 60, U),
    I("DemoRate", 9560, 5),
    I("FavOption0", 9600, 0),
    I("TrackRecord", 9604, 0, U),
    I("Fav0902", 9608, 0),
    I("Fav0903", 9612, 0),
    I("Fav0904", 9616, 0),
    I("FavDrawCategories", 9620, 255, U),
    I(nullptr, 9660, 0),  // guide route present (live)
    I("GuideOption1", 9664, 1, U),
    I("GuidePostKinds", 9668, 7, U),
    I("PromptFrequency", 9672, 63, U),
    I("VoicePrompts", 9676, 1, U),
    I("SpeakReroute", 9680, 1, U),
    I("JunctionDistance1", 9684, 510),
    I("JunctionDistance2", 9688, 310),
    I("JunctionDistance3", 9692, 210),
    I("Guide0A0A", 9696, 0),
    I("Guide0A0B", 9700, 0),
    I("OverviewParam", 9704, 0),
    I("BranchRoads", 9708, 1),
    I("RouteHighlight", 9712, 1, U),
    I("GuideMapOption2", 9716, 0),

    // Route.
    I("RouteOption0", 9748, 0),
    I("RouteRule", 9752, 0, U),
    I("RouteOption2", 9756, 0),
    I("AvoidFlags", 9760, 0, U),
    I("AvoidTraffic", 9764, 0, U),
    I("TrafficReplan", 9768, 0, U),

    // Speech and sound: voice on, volume 7 of 10.
    I("SpeakerRole", 10104, 0, U),
    I("Logo0D00", 10128, 0),
    I("Mute", 10692, 0, U, E),
    I("Volume", 10696, 7, U, E),
    I("Sound0E02", 10700, 0),
    I("VolumeOn", 10704, 1, U),
    I("AnnounceArea", 10708, 1, U),
    I("AnnounceArea2", 10712, 0, U),
    I("SpeakFrontTraffic", 10716, 0, U),

    // Safety alerts: on, every danger kind.
    I("SafetyOn", 10752, 1, U),
    I("DangerKinds1", 10756, -1, U),
    I("DangerKinds2", 10760, 0x07FFFFFF, U),
    I("SpeedLimitMode", 10764, 0, U),
    I("CameraMode", 10768, 0, U),
    I("DangerMode", 10772, 0, U),
    I("AlertDistance6", 10776, 300),
    I("AlertDistance7", 10780, 500),
    I("AlertDistance8", 10784, 800),
    I("CameraAlert", 10788, 1, U),

    // Map extras.
    I("Ext1000", 10860, 0),
    I("AroundRange", 10900, 5, U),
    I("BusMode", 10904, 0, U),
    I("CarIcon", 10912, 0, U),
    I("Ext1108", 10920, 0),
    I("OpenGLMap", 10924, 1),
    I("FloatingCarData", 10932, 0),
    I("Ext110C", 10936, 0),
    I("ZoomBarH", 10940, 0),
    I("ZoomBarV", 10944, 1),
    I("Antialias", 10948, 1),
    I("Map1110", 10952, 0),
    I("Map1111", 10956, 0),
    I("ShowCompass", 10960, 1, U),
    I("ShowRouteEvents", 10964, 1, U),
    I("ShowTrafficEvents", 10968, 1, U),
    I("DashAntialias", 10976, 1),
    Rc("BoardRect", 10980, 480, 40, 799, 279),
    Rc("BoardRectV", 10996, 40, 80, 439, 379),
    I("BoardNearDistance", 11012, 200),
    I("BoardMinSeconds", 11016, 30),
    I("ProbePeriod", 11020, 60),
    P("BoardSize", 11024, 320, 240),
    P("BoardSizeV", 11032, 400, 300),
    I("BoardPictures", 11040, 0, U),
    I("PreDraw", 11044, 0),
};

// Must equal the number of bytes setField writes for the kind, because the descriptors carry this
// size and encodeUserFile copies that many bytes. A new kind without a case here falls to the
// default of 4.
uint32_t sizeOf(Kind k)
{
    switch (k) {
    case Kind::I16: return 2;
    case Kind::Rect: return 16;
    case Kind::Pair: return 8;
    case Kind::Text: return kTextBytes;
    case Kind::Port: return 8;
    default: return 4;
    }
}

// I16 shares kIniInt with I32, and Port shares kIniPath with Text; only the descriptor's size (2
// or 4, 8 or 260) tells them apart.
uint32_t iniTypeOf(Kind k)
{
    switch (k) {
    case Kind::Rect: return kIniRect;
    case Kind::Pair: return kIniPair;
    case Kind::Text:
    case Kind::Port: return kIniPath;
    default: return kIniInt;
    }
}

// Has no default case: a kind missing here would leave its bytes zero while defaultConfig still
// lists the field in the tables.
void setField(Block &b, const Field &f)
{
    switch (f.kind) {
    case Kind::I32: b.setI32(f.offset, f.v[0]); break;
    case Kind::I16: b.setI16(f.offset, static_cast<int16_t>(f.v[0])); break;
    case Kind::Rect: b.setRect(f.offset, f.v[0], f.v[1], f.v[2], f.v[3]); break;
    case Kind::Pair: b.setPair(f.offset, f.v[0], f.v[1]); break;
    case Kind::Text: b.setText(f.offset, f.text); break;
    // The explicit 8 is needed: with the default of 260 the zero fill would run from 7544 to 7803,
    // over CommBaud at 7552 and the fields behind it.
    case Kind::Port: b.setText(f.offset, f.text, 8); break;
    }
}

}  // namespace

// ---- Block ------------------------------------------------------------------------

Block::Block() : bytes_(kBlockSize, 0) { setI32(0, static_cast<int32_t>(kBlockSize)); }

// Stores the low byte first whatever the host's byte order, and needs no alignment. Going through
// uint32_t keeps the bit pattern of negatives: -1 becomes FF FF FF FF, 9600 (0x2580) becomes 80 25
// 00 00. An offset past the block throws std::out_of_range.
void Block::setI32(uint32_t offset, int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes_.at(offset + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
}

void Block::setI16(uint32_t offset, int16_t value)
{
    bytes_.at(offset) = static_cast<uint8_t>(static_cast<uint16_t>(value));
    bytes_.at(offset + 1) = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Four consecutive words, 16 bytes: BoardRect at 10980 puts 480, 40, 799, 279 at 10980, 10984,
// 10988 and 10992, and BoardRectV follows at 10996.
void Block::setRect(uint32_t offset, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    setI32(offset, left);
    setI32(offset + 4, top);
    setI32(offset + 8, right);
    setI32(offset + 12, bottom);
}

// The second value lands 4 bytes on: CarPosition at 7656 puts the longitude 11966000 there and the
// latitude 57705000 at 7660, both in millionths of a degree.
void Block::setPair(uint32_t offset, int32_t a, int32_t b)
{
    setI32(offset, a);
    setI32(offset + 4, b);
}

// Writes the whole field, not just the text, so nothing of a longer earlier text stays behind a
// shorter new one.
void Block::setText(uint32_t offset, std::string_view text, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        bytes_.at(offset + i) = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    }
}

// Collects the bytes in an unsigned word and converts at the end, so the shift of the top byte
// never touches a sign bit; the inverse of setI32.
int32_t Block::i32(uint32_t offset) const
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(bytes_.at(offset + i)) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

// The bytes are widened to int before the shift, and the final cast restores the sign: FF FF reads
// as -1, 5A 00 as 90.
int16_t Block::i16(uint32_t offset) const
{
    return static_cast<int16_t>(bytes_.at(offset) | bytes_.at(offset + 1) << 8);
}

std::string Block::text(uint32_t offset, uint32_t size) const
{
    std::string out;
    // The size is tested before the byte, so a field filled without a terminator ends at its own
    // last byte and the next field is not read.
    for (uint32_t i = 0; i < size && bytes_.at(offset + i) != 0; ++i) {
        out += static_cast<char>(bytes_.at(offset + i));
    }
    return out;
}

// ---- Encoders -----------------------------------------------------------------------

ConfigSet defaultConfig()
{
    ConfigSet set;
    // Table order becomes descriptor order, and for user rows also the byte order of
    // GconfigUser.dat, so moving, adding or removing a user row changes that file's layout.
    for (const Field &f : kFields) {
        setField(set.factory, f);
        const uint32_t size = sizeOf(f.kind);
        // A row without a key is still set in the blocks and may still be kept: 8128 gets no key
        // descriptor but enters the user table.
        if (f.key) {
            set.keys.push_back({f.offset, size, f.key, iniTypeOf(f.kind)});
        }
        if (f.user) {
            // encodeUserFile reads only the offset and size of these entries; key and type still
            // take their 36 bytes in the encoded table.
            set.user.push_back({f.offset, size, "", 0});
        }
        if (f.emergency) {
            set.emergency.push_back({f.offset, size, "", 0});
        }
    }
    // Copied after the loop, when every factory value is in place, so both blocks start out
    // identical.
    set.working = set.factory;
    return set;
}

// The result has 8 + 44 * (K + U + E) + 2 * 11064 bytes while both blocks keep their size: 2 keys,
// 1 user and 1 emergency field give 8 + 176 + 22128 = 22312.
Bytes encodeConfig(const ConfigSet &set)
{
    Bytes out;
    putU32(out, static_cast<uint32_t>(set.keys.size()));
    // The user and emergency counts have only 16 bits each; a table above 65535 entries would no
    // longer match its count.
    putU16(out, static_cast<uint16_t>(set.user.size()));
    putU16(out, static_cast<uint16_t>(set.emergency.size()));
    // Same order as the counts above. The tables have no separators, so a reader finds each one
    // only by the counts before it.
    for (const auto *table : {&set.keys, &set.user, &set.emergency}) {
        for (const Descriptor &d : *table) {
            putDescriptor(out, d);
        }
    }
    out.insert(out.end(), set.factory.bytes().begin(), set.factory.bytes().end());
    out.insert(out.end(), set.working.bytes().begin(), set.working.bytes().end());
    return out;
}

uint32_t checkSum(const uint8_t *data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    uint32_t sum = 0;
    // The bound limits where a word starts, not where it ends: 40 bytes give size / 4 = 10, so the
    // words at 0, 4 and 8 are folded in. From 4 bytes up, at + 3 stays inside the data.
    for (size_t at = 0; at < size / 4; at += 4) {
        sum ^= static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    }
    return sum;
}

uint32_t checkSum(const Bytes &bytes) { return checkSum(bytes.data(), bytes.size()); }

// The fields are packed raw, without names, sizes or padding, so they can be read back only with
// the same user table. The file has 8 bytes more than the sum of the field sizes.
Bytes encodeUserFile(const ConfigSet &set, const Block &values, uint32_t identity)
{
    Bytes out;
    putU32(out, identity);
    for (const Descriptor &d : set.user) {
        for (uint32_t i = 0; i < d.size; ++i) {
            out.push_back(values.bytes().at(d.offset + i));
        }
    }
    // The sum is taken before putU32 appends to the vector, so it covers the identity and the
    // fields but not itself.
    putU32(out, checkSum(out));
    return out;
}

// Encodes the whole set again to get the identity, so pass the set exactly as it was written to
// Gconfig.dat. Changed settings belong in values, not in set.
Bytes encodeUserFile(const ConfigSet &set, const Block &values)
{
    return encodeUserFile(set, values, checkSum(encodeConfig(set)));
}

// Keeps the order and any duplicate keys, and escapes nothing: a line break inside a value would
// start a new line.
std::string encodeIni(const std::vector<std::pair<std::string, std::string>> &lines)
{
    std::string out;
    for (const auto &[key, value] : lines) {
        out += key + "=" + value + "\n";
    }
    return out;
}

// Records have a fixed size, so phrase i of language l starts at 12 + (l * perLanguage + i) *
// recordBytes; with 162 records of 260 bytes, phrase 40 of language 1 starts at 12 + 202 * 260 =
// 52532. A negative recordBytes turns into a huge size and the record's constructor throws.
Bytes encodeLanguages(const std::vector<PhraseList> &languages, int32_t perLanguage, int32_t recordBytes)
{
    Bytes out;
    putU32(out, 0);
    putU32(out, static_cast<uint32_t>(perLanguage));
    putU32(out, static_cast<uint32_t>(recordBytes));
    for (const PhraseList &phrases : languages) {
        for (int32_t i = 0; i < perLanguage; ++i) {
            Bytes record(static_cast<size_t>(recordBytes), 0);
            // Missing phrases leave an all-zero record. The test for recordBytes also guards the
            // copy, since record.size() - 1 would wrap to the largest size_t for an empty record.
            if (static_cast<size_t>(i) < phrases.size() && recordBytes > 0) {
                const std::string &p = phrases[static_cast<size_t>(i)];
                std::memcpy(record.data(), p.data(), std::min<size_t>(p.size(), record.size() - 1));
            }
            out.insert(out.end(), record.begin(), record.end());
        }
    }
    return out;
}

// ---- Hostile variants -------------------------------------------------------------------

Bytes truncated(const Bytes &bytes, size_t keep)
{
    // The minimum keeps the end iterator inside the vector: a keep beyond the size returns a full
    // copy.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size())));
}

Bytes withCounts(const Bytes &config, uint32_t keys, uint16_t user, uint16_t emergency)
{
    Bytes out = withWord(config, 0, keys);
    // Both 16-bit counts share the word at offset 4, user in the low half: user 3 and emergency 2
    // give 0x00020003, stored as 03 00 02 00. The config needs at least 8 bytes, or withWord
    // throws.
    return withWord(out, 4, static_cast<uint32_t>(user) | static_cast<uint32_t>(emergency) << 16);
}

Bytes withWord(const Bytes &bytes, size_t offset, uint32_t value)
{
    Bytes out = bytes;
    for (int i = 0; i < 4; ++i) {
        out.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    return out;
}

Bytes withByteFlipped(const Bytes &bytes, size_t offset)
{
    Bytes out = bytes;
    // Inverts all eight bits, so the byte is sure to differ (2C becomes D3), and a second flip at
    // the same offset restores it.
    out.at(offset) ^= 0xFF;
    return out;
}

// ---- Files --------------------------------------------------------------------------------

bool writeFile(const std::string &path, const Bytes &bytes)
{
    {
        // The inner scope ends the stream's life, and so flushes and closes the file, before chmod
        // runs. Existing contents are replaced.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file) {
            return false;
        }
        file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            return false;
        }
    }
    // Sets the mode explicitly, because the mode of a newly created file depends on the process's
    // umask and an existing file keeps its old one.
    return chmod(path.c_str(), 0644) == 0;
}

bool writeFile(const std::string &path, const std::string &text)
{
    return writeFile(path, Bytes(text.begin(), text.end()));
}

bool makeFolders(const std::string &path)
{
    // Starts at 1 so that a leading slash yields no empty part: "/a/b" makes "/a", then "/a/b".
    // The end is tested before path[at] is read. An empty path skips the loop and fails at stat.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            // An existing entry is no error, which lets the call be repeated; an existing folder
            // keeps its mode.
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st;
    // mkdir reports EEXIST for a plain file of that name too, so only this check proves that the
    // path is a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeConfigSet(const std::string &dir, const ConfigSet &set)
{
    // An empty dir stays empty and gives paths relative to the working directory; "out" and "out/"
    // both become "out/".
    const std::string root = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    if (!makeFolders(root + "PathorRes") || !makeFolders(root + "Config") || !makeFolders(root + "data")) {
        return false;
    }
    // The phrase file is written only after Gconfig.dat succeeded. If it fails, the new
    // Gconfig.dat stays on disk although the result is false.
    return writeFile(root + "PathorRes/Gconfig.dat", encodeConfig(set)) &&
           writeFile(root + "PathorRes/GLanguages.dat", encodeLanguages(defaultPhrases(), kPhraseCount));
}

bool writeDefaultSet(const std::string &dir) { return writeConfigSet(dir, defaultConfig()); }

}  // namespace navi::configwriter
