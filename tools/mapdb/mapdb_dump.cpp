// mapdb-dump: decodes a map database through the engine's own readers.
//
//   mapdb-dump DIR --city CODE --roads
//   mapdb-dump DIR --city CODE --meshes
//
// --roads prints every road of the city's most detailed level, one line per
// road:
//   name<TAB>class<TAB>oneway<TAB>points<TAB>length_m<TAB>lon,lat<TAB>lon,lat
// (first and last point in WGS84 degrees with 7 decimals, name in UTF-8).
// oneway is 1 for a road open in one travel direction only (direction 2 or
// 3 of Engine/data/roadcodes.h), else 0; one line per road as stored (the
// city builder cuts roads at every junction).
// --meshes prints everything the 2D loader decodes for the city: every mesh
// of every level with all its sections (mapdb_meshtext.h), then through a
// second handle every road, road property, road name and point id read one
// by one, and the area-line query at the centre of each mesh of the most
// detailed level. Two decoders of the same data give the same text.
// Exit status 0 on success, 1 with a message on a database that cannot be
// read, 2 on bad arguments.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/data/dbadcode.h"
#include "Engine/data/dbglobal.h"
#include "Engine/data/dblpub.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "tools/mapdb/mapdb_meshtext.h"

namespace {

// Limit on the mesh ids taken from one level, and the size of the key arrays.
constexpr int32_t kMaxMeshes = 4096;

std::u16string toU16(const std::string &s)
{
    // One unit more than the bytes leaves room for the terminator. The text is then cut to the
    // converted length, and a count of zero or less gives an empty string.
    std::u16string out(s.size() + 1, u'\0');
    const int32_t n = Gutf8towcs(reinterpret_cast<GCHAR *>(out.data()), static_cast<int32_t>(s.size()), s.c_str());
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
    return out;
}

// Great-circle distance by the haversine formula. Coordinates are millionths of a degree, which
// kRad turns into radians: 1000 units of latitude come to about 111 m.
double metres(const tagGPOINT &a, const tagGPOINT &b)
{
    constexpr double kRadius = 6371000.0;
    constexpr double kRad = 3.14159265358979323846 / 180.0 / 1e6;
    const double p1 = a.y * kRad;
    const double p2 = b.y * kRad;
    const double dp = p2 - p1;
    const double dl = (b.x - a.x) * kRad;
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kRadius * std::asin(std::sqrt(h));
}

int usage()
{
    std::fprintf(stderr, "usage: mapdb-dump DIR --city CODE --roads|--meshes\n");
    return 2;
}

// The single-object reads of one mesh's roads and points through handle.
// Reads the sections of one installed mesh (never online); false when it has none.
bool readMesh(void *handle, const tagGVAEOBJECTID &key, uint32_t sections, tagGMESHDATA &mesh)
{
    tagGMESHREQUEST request{};
    request.pHandle = handle;
    request.unSections = sections;
    request.unNoOnline = 1;
    request.stKey = key;
    return m2dl_GetMeshData(&request, &mesh) == 0;
}

// Takes the ids from a mesh that is already decoded and reads its objects again one at a time. A
// failed read becomes a line of text instead of ending the run, so failures show up too when two
// dumps are compared.
void appendObjectReads(void *handle, const tagGMESHDATA &mesh, std::string &out)
{
    char line[160];
    for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
        tagGVAEOBJECTID key{};
        if (m2dl_GetPackRoadId(&mesh, static_cast<int32_t>(i), &key) != 0) {
            std::snprintf(line, sizeof line, "road-id %u none\n", i);
            out += line;
            continue;
        }
        // The id is turned back into an index and printed beside i, so a mismatch between the two
        // lookups is visible.
        std::snprintf(line, sizeof line, "road-id %u %u/%u/%u/%08x index=%d\n", i, key.u8LayerID, key.u16AdareaID,
                      key.unMeshID, key.unObjectID, m2dl_GetRoadIdxByPackID(&mesh, &key));
        out += line;
        // Both directions are read for every road with an id, and a failure in one does not stop
        // the other.
        for (int32_t direction = 0; direction < 2; ++direction) {
            tagGMESHROAD road{};
            if (m2dl_GetRoad(handle, &key, direction, &road) != 0) {
                out += "  road failed\n";
                continue;
            }
            // Copies the road's line into the type that appendLineText takes. The values are
            // positional, so their order must follow the fields of tagGMESHLINE; the last two
            // pointers stay null.
            const tagGMESHLINE asLine{road.stLine.pucNibbles, road.stLine.pPoints, road.stLine.usValue,
                                      road.stLine.ucFlags, road.stLine.ucKind, road.stLine.ucFormat,
                                      road.stLine.ucClass, road.stLine.usCount, road.stLine.stRect, nullptr, nullptr};
            std::snprintf(line, sizeof line, "  road dir=%d nameword=%08x lanes=", direction, road.unNameWord);
            out += line;
            // A road without a lane array prints an empty list.
            for (uint32_t k = 0; road.psLanes && k < road.unLaneCount; ++k) {
                std::snprintf(line, sizeof line, "%s%d", k ? "," : "", road.psLanes[k]);
                out += line;
            }
            std::snprintf(line, sizeof line, " prop=%u,%02x,%u,%d,%u,%u ", road.stProp.unTrailing,
                          road.stProp.ucFlags, road.stProp.ucWidth, road.stProp.sValue, road.stProp.unFiveTimes,
                          road.stProp.unWord);
            out += line;
            navi::mapdb::appendLineText(asLine, out);
            out += '\n';
            // The name does not depend on the direction here, so it is read once. Its key is the
            // road's key with the name word as object id, and a zero word means there is no name
            // to read.
            if (direction == 0 && road.unNameWord != 0) {
                tagGVAEOBJECTID nameKey = key;
                nameKey.unObjectID = road.unNameWord;
                GCHAR text[M2DL_MAX_NAME_UNITS + 1];
                // Allows four bytes for each unit plus a terminator; the size passed below leaves
                // out the last byte, which is already zero.
                char utf8[4 * M2DL_MAX_NAME_UNITS + 1] = "";
                if (m2dl_GetName(handle, &nameKey, M2DL_MAX_NAME_UNITS + 1, text) == 0) {
                    Gwcstoutf8(utf8, sizeof utf8 - 1, text);
                    out += "  name \"" + std::string(utf8) + "\"\n";
                } else {
                    out += "  name failed\n";
                }
            }
        }
        // Prints the same six fields as prop= above, this time from the separate property call, so
        // the two reads can be compared.
        tagGMESHROADPROP prop{};
        if (m2dl_GetRoadProp(handle, &key, &prop) == 0) {
            std::snprintf(line, sizeof line, "  prop %u,%02x,%u,%d,%u,%u\n", prop.unTrailing, prop.ucFlags,
                          prop.ucWidth, prop.sValue, prop.unFiveTimes, prop.unWord);
            out += line;
        } else {
            out += "  prop failed\n";
        }
    }
    for (uint32_t i = 0; i < mesh.unPointCount; ++i) {
        tagGVAEOBJECTID key{};
        tagGVAEOBJECTID id{};
        // A point takes two steps, from index to pack id and from pack id to record id. The line
        // printed tells which step failed, if one did.
        if (m2dl_GetPackPoiId(&mesh, static_cast<int32_t>(i), &key) != 0) {
            std::snprintf(line, sizeof line, "point-id %u none\n", i);
        } else if (m2dl_GetPoiOriId(handle, &key, &id) != 0) {
            std::snprintf(line, sizeof line, "point-id %u %08x no record id\n", i, key.unObjectID);
        } else {
            std::snprintf(line, sizeof line, "point-id %u %08x record %08x\n", i, key.unObjectID, id.unObjectID);
        }
        out += line;
    }
}

// The area-line query around the centre of a mesh's rectangle.
void appendAreaLines(void *handle, const tagGMESHDATA &mesh, std::string &out)
{
    // Widened before adding, so that the sum of two 32-bit edges cannot overflow: 116000000 and
    // 116020000 give 116010000.
    const int32_t x = static_cast<int32_t>((static_cast<int64_t>(mesh.stRect.left) + mesh.stRect.right) / 2);
    const int32_t y = static_cast<int32_t>((static_cast<int64_t>(mesh.stRect.top) + mesh.stRect.bottom) / 2);
    // The records are read in place through result.pBuffer, so this buffer has to live until the
    // loop below ends.
    std::vector<uint8_t> buffer(4u << 20);
    tagGAREALINERESULT result{buffer.data(), 0, static_cast<uint32_t>(buffer.size())};
    // A zero or negative result is still printed, and the loop then runs no rounds.
    const int32_t n = m2dl_GetMapAreaLine(handle, x, y, 0, 300, &result);
    char line[200];
    std::snprintf(line, sizeof line, "area-lines at %d,%d: %d\n", x, y, n);
    out += line;
    const auto *records = static_cast<const tagGAREALINE *>(result.pBuffer);
    for (int32_t i = 0; i < n; ++i) {
        const tagGAREALINE &r = records[i];
        std::snprintf(line, sizeof line, "  %u/%u/%u/%08x word=%08x class=%u high=%u kind=%u low=%u value=%d prop=%u "
                      "width=%u pts=", r.stID.u8LayerID, r.stID.u16AdareaID, r.stID.unMeshID, r.stID.unObjectID,
                      r.unRoadWord, r.ucClass, r.ucFlagsHigh, r.ucKind, r.ucFlagsLow, r.sValue, r.unProperty,
                      r.unWidth);
        out += line;
        // A record without a point array ends after pts= with nothing behind it.
        for (uint32_t k = 0; r.pstPoints && k < r.unCount; ++k) {
            std::snprintf(line, sizeof line, "%s%d,%d", k ? " " : "", r.pstPoints[k].x, r.pstPoints[k].y);
            out += line;
        }
        out += '\n';
    }
}

// Everything the 2D loader decodes for the city's rectangle (--meshes).
int dumpMeshes(const tagGRECT &rect)
{
    void *handle = m2dl_CreateAssociationID();
    void *single = m2dl_CreateAssociationID();
    if (!handle || !single) {
        return 1;
    }
    const int32_t levels = GLOBAL_GetLevelCount();
    std::vector<tagGVAEOBJECTID> keys(kMaxMeshes);
    int32_t meshes = 0;
    // Levels count from 1, and the last one is the most detailed.
    for (int32_t level = 1; level <= levels; ++level) {
        const int32_t n = GLOBAL_GetWorldMeshIIDArray(level, &rect, kMaxMeshes, keys.data());
        for (int32_t k = 0; k < n; ++k) {
            tagGMESHDATA mesh{};
            // Ids come from the rectangle alone, so a mesh without data is normal and is passed
            // over without being counted.
            if (!readMesh(handle, keys[k], 0xFF, mesh)) {
                continue;
            }
            ++meshes;
            // The text of a mesh is collected first and written in one go.
            std::string out;
            navi::mapdb::appendMeshText(mesh, out);
            appendObjectReads(single, mesh, out);
            if (level == levels) {
                appendAreaLines(single, mesh, out);
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            // Freed last, because the functions above read the arrays of the mesh.
            m2dl_Free(&mesh);
        }
    }
    m2dl_ReleaseAssociationID(single);
    m2dl_ReleaseAssociationID(handle);
    return meshes > 0 ? 0 : 1;
}

}  // namespace

// Checks the arguments, opens the database, looks up the city's rectangle and dumps the meshes
// inside it. Teardown runs in reverse: handles first, then m2dl_Uninit, then dblpub_Uninit, and
// the exits after a successful dblpub_Init have to keep that order.
int main(int argc, char **argv)
{
    std::string dir;
    long code = 0;
    bool roads = false;
    bool everything = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--city" && i + 1 < argc) {
            char *end = nullptr;
            code = std::strtol(argv[++i], &end, 10);
            // The whole argument must be a six-digit number: 110100 passes, while 1101 and 110100x
            // are refused.
            if (!end || *end != 0 || code < 100000 || code > 999999) return usage();
        } else if (a == "--roads") {
            roads = true;
        } else if (a == "--meshes") {
            everything = true;
        } else if (dir.empty() && a.rfind("--", 0) != 0) {
            // The first argument without leading dashes is the folder. A second one, an unknown
            // option or a --city with nothing after it ends in usage.
            dir = a;
        } else {
            return usage();
        }
    }
    // The two flags being equal covers both wrong cases, neither mode given and both given.
    if (dir.empty() || code == 0 || roads == everything) {
        return usage();
    }
    // The root is passed on with a closing slash, so db becomes db/.
    if (dir.back() != '/') dir += '/';
    const std::u16string root = toU16(dir);
    if (dblpub_Init(reinterpret_cast<const GCHAR *>(root.c_str())) != 0) {
        std::fprintf(stderr, "mapdb-dump: %s is not a map database\n", dir.c_str());
        return 1;
    }
    // The region that holds the city.
    const uint32_t *codes = nullptr;
    const int32_t regions = GLOBAL_GetRegionCodeList(&codes);
    tagDBFILEOBJECT object{};
    bool found = false;
    // The city code alone does not tell its region, so it is tried with one region after another.
    // The loop stops at the first match, which leaves object holding that region and city index.
    for (int32_t r = 0; r < regions && !found; ++r) {
        const tagGADMINCODE ad{static_cast<int32_t>(codes[r]), static_cast<int32_t>(code)};
        found = dblpub_GetFileObjectByAdCode(&ad, &object) == 0 && object.lCityIdx >= 0;
    }
    // Stays null when no region matched, so one check below covers both a failed search and a
    // failed lookup.
    const tagDBADCODECITY *city =
        found ? dbAdCode_GetDirInfo(static_cast<int32_t>(object.unRegionIdx), object.lCityIdx) : nullptr;
    if (!city) {
        std::fprintf(stderr, "mapdb-dump: no city %ld in %s\n", code, dir.c_str());
        dblpub_Uninit();
        return 1;
    }
    tagDBLOADINFO load{};
    load.alParam[3] = 1;
    m2dl_Init(&load);
    if (everything) {
        // dumpMeshes has released its handles by the time it returns a result from its loop, ahead
        // of the m2dl_Uninit below.
        const int status = dumpMeshes(city->stRect);
        m2dl_Uninit();
        dblpub_Uninit();
        if (status != 0) {
            std::fprintf(stderr, "mapdb-dump: no 2D map data for city %ld\n", code);
        }
        return status;
    }
    void *handle = m2dl_CreateAssociationID();
    const int32_t level = GLOBAL_GetLevelCount();
    std::vector<tagGVAEOBJECTID> keys(kMaxMeshes);
    const int32_t n = GLOBAL_GetWorldMeshIIDArray(level, &city->stRect, kMaxMeshes, keys.data());
    int32_t meshes = 0;
    // A null handle or an empty id list skips the loop, and the run then ends with the message
    // about missing data.
    for (int32_t k = 0; k < n && handle; ++k) {
        tagGMESHDATA mesh{};
        // Asks for just the two sections that the road lines are made from.
        if (!readMesh(handle, keys[k], M2DL_SECTION_ROADS | M2DL_SECTION_NAMES, mesh)) {
            continue;
        }
        ++meshes;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &road = mesh.pstRoads[i];
            const auto *pts = static_cast<const tagGPOINT *>(road.pPoints);
            // The first and last point are read below, so a road without points has to be skipped.
            if (!pts || road.usCount == 0) continue;
            // Starts out as an empty string, which is what a road without a name prints.
            char name[4 * 260 + 1] = "";
            if (road.pszName) Gwcstoutf8(name, sizeof(name) - 1, road.pszName);
            // Adds up the distances between neighbouring points; a road of one point has length
            // 0.0 and the same point at both ends.
            double length = 0;
            for (uint32_t p = 1; p < road.usCount; ++p) length += metres(pts[p - 1], pts[p]);
            const tagGPOINT &a = pts[0];
            const tagGPOINT &b = pts[road.usCount - 1];
            // Stored units are divided by 1e6 to give degrees: 116397428 prints as 116.3974280.
            std::printf("%s\t%u\t%d\t%u\t%.1f\t%.7f,%.7f\t%.7f,%.7f\n", name, road.ucClass,
                        navi::roadcodes::isOneWay(navi::roadcodes::flagsDirection(road.ucFlags)) ? 1 : 0, road.usCount, length, a.x / 1e6, a.y / 1e6, b.x / 1e6,
                        b.y / 1e6);
        }
        // Names and points belong to the mesh, so it is freed after its last road is printed.
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    m2dl_Uninit();
    dblpub_Uninit();
    // Meshes are counted, not roads: a city whose meshes hold no roads prints nothing and still
    // returns 0.
    if (meshes == 0) {
        std::fprintf(stderr, "mapdb-dump: no 2D map data for city %ld\n", code);
        return 1;
    }
    return 0;
}
