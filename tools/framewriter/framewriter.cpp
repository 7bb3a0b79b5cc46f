// Frame writer (see framewriter.h): temporary application folder, settings
// lines, frame edges, RGB PNG files, and the engine session that draws and
// reads back a frame through the public API.
#include "tools/framewriter/framewriter.h"

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "Engine/GPI_CODE/gpi_host.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi_contract.h"
#include "Engine/graphics/gl/ggles.h"
#include "Engine/map/scene_services.h"
#include "platform/gl/gl_context.h"
#include "platform/runloop/runloop.h"
#include "tools/configwriter/configwriter.h"

namespace fs = std::filesystem;

namespace navi::framewriter {

namespace {

namespace cw = navi::configwriter;

// The files of a data set a frame needs (default layout of navi-config and
// citybuild). Both backends load the OpenGL theme: anti-aliasing stays on.
constexpr std::array<RequiredFile, 6> kRequired = {{
    {"configuration", "PathorRes/Gconfig.dat"},
    {"map database", "data/overall/global.dat"},
    {"theme", "PathorRes/theme_gl.dat"},
    {"pictures", "PathorRes/GResource.dat"},
    {"fonts", "PathorRes/simhei.ttf"},
    {"fonts", "PathorRes/arial.ttf"},
}};

// Folders of a data set whose files the engine only reads, in which it makes
// nothing: the map database (re-created folder by folder, each file linked)
// and the resources and built-in voice packs (one link for the whole
// folder). The voice packs are the largest files of a set: a copy of them
// cost a session more than the engine's own start.
constexpr std::array<const char *, 1> kLinkedFolders = {"data"};
constexpr std::array<const char *, 2> kWholeLinkedFolders = {"PathorRes", "Dialect"};
// The folder's one link to the set itself: every link points through it with
// a short relative path. A link whose text is short lives in its inode; a long
// absolute one, like a folder, takes a disk block, and on a file system
// mounted with discard each such block costs a synchronous discard (some
// 5 ms) when the folder is removed.
constexpr const char *kSetLink = ".navi-set";
// Files of a data set a session does not take over.
constexpr const char *kIniName = "Gconfig.ini";
constexpr const char *kUserFile = "Config/GconfigUser.dat";

// Gconfig.ini keys of the default configuration set.
constexpr const char *kKeyOrientation = "Orientation";
constexpr const char *kKeyMapRect = "MapViewRect";        // parameter 256
constexpr const char *kKeyOverviewRect = "OverviewRect";  // parameter 257
constexpr const char *kKeyScreenRect = "ScreenRect";      // parameter 263
constexpr std::array<const char *, 3> kZoomRectKeys = {"ZoomRect", "Zoom2Rect", "Zoom1Rect"};  // 258-260
// The car's screen points of the landscape view (parameters 768-770, 774), in
// pixels of the main view rectangle: the view places the car there.
constexpr std::array<const char *, 4> kCarPointKeys = {"CarScale0", "CarScale1", "CarScale2", "CarScale3"};
constexpr const char *kKeyOpenGL = "OpenGLMap";           // parameter 4361: 1 the map draws through OpenGL ES
constexpr const char *kKeyPaletteMode = "PaletteMode";    // parameter 1280: 0 day, 1 night
constexpr const char *kKeyAnimation = "Animation";        // parameter 1038
constexpr const char *kKeyCarPosition = "CarPosition";
constexpr const char *kKeyCarDirection = "CarDirection";

// Results of the map calls that mean done: 0 done, 15 nothing to do, 16
// animation finished.
constexpr int32_t kDone = 0;
constexpr int32_t kNothingToDo = 15;
constexpr int32_t kFinished = 16;
// tagGSETMAPVIEWMODE: any mode; zoom direction 0 of VMBL_ZoomMapViewEx: to a level.
constexpr int32_t kToAnyViewMode = 2;
constexpr int32_t kZoomToLevel = 0;
// VMBL_CoordConvert direction: screen to map.
constexpr int32_t kScreenToMap = 0;
// Engine pitch of a view looking straight down.
constexpr double kStraightDown = 90.0;
// Smallest rotation or pitch change worth a call (degrees).
constexpr double kAngleEpsilon = 1e-3;
constexpr double kUnitsPerDegree = 1e6;

// The pixel read request of VMBL_GetPixel: the rectangle of the main frame
// buffer to read (x, y, width, height).
struct PixelRequest {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

std::string Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
           std::to_string(bottom);
}

// The default set's value of a rectangle key (left, top, right, bottom).
std::array<int32_t, 4> DefaultRect(const cw::ConfigSet &set, const char *key)
{
    for (const cw::Descriptor &d : set.keys) {
        if (d.key == key) {
            return {set.working.i32(d.offset), set.working.i32(d.offset + 4), set.working.i32(d.offset + 8),
                    set.working.i32(d.offset + 12)};
        }
    }
    return {0, 0, 0, 0};
}

// The default set's value of a pair key (x, y).
std::array<int32_t, 2> DefaultPair(const cw::ConfigSet &set, const char *key)
{
    for (const cw::Descriptor &d : set.keys) {
        if (d.key == key) {
            return {set.working.i32(d.offset), set.working.i32(d.offset + 4)};
        }
    }
    return {0, 0};
}

// Scales an edge of a rectangle laid out for a side of base pixels to a side
// of size pixels; right and bottom edges are inclusive.
int32_t ScaleEdge(int32_t edge, int32_t base, int32_t size, bool inclusive)
{
    if (base <= 0) {
        return inclusive ? size - 1 : 0;
    }
    const int64_t e = inclusive ? int64_t{edge} + 1 : edge;
    const int64_t scaled = e * size / base;
    return static_cast<int32_t>(inclusive ? scaled - 1 : scaled);
}

bool WholeLinkedFolder(const fs::path &relative)
{
    if (std::next(relative.begin()) != relative.end()) {
        return false;
    }
    for (const char *folder : kWholeLinkedFolders) {
        if (relative == folder) {
            return true;
        }
    }
    return false;
}

bool UnderLinkedFolder(const fs::path &relative)
{
    const std::string first = relative.begin()->string();
    for (const char *folder : kLinkedFolders) {
        if (first == folder) {
            return true;
        }
    }
    return false;
}

bool ReadText(const fs::path &path, std::string *text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// UTF-8 path to the engine's 16-bit text; false when it is not valid UTF-8
// or does not fit a path.
bool ToEnginePath(const std::string &path, GCHAR *out)
{
    if (path.size() >= GMAX_PATH) {
        return false;
    }
    Gutf8towcs(out, GMAX_PATH - 1, path.c_str());
    char back[GMAX_PATH * 4] = {};
    Gwcstoutf8(back, sizeof(back) - 1, out);
    return path == back;
}

// ---- Engine messages ------------------------------------------------------------------
// Messages may come from engine threads: the frame-drawn count and result
// are atomics.
std::atomic<int64_t> g_drawnCount{0};
std::atomic<int32_t> g_drawnResult{0};
// The host's own message handler of the open session (set before the
// engine starts, cleared after it stopped).
std::function<void(int32_t, int32_t, int32_t)> g_hostMessages;

void OnEngineMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id == kMessageMapDrawn) {
        g_drawnResult.store(lParam);
        g_drawnCount.fetch_add(1);
    }
    if (g_hostMessages) {
        g_hostMessages(id, wParam, lParam);
    }
}

bool IsDone(int32_t result) { return result == kDone || result == kNothingToDo || result == kFinished; }

// An angle brought into (-180, 180].
double Wrap180(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d <= -180.0) {
        d += 360.0;
    } else if (d > 180.0) {
        d -= 360.0;
    }
    return d;
}

}  // namespace

// ---- Data set ---------------------------------------------------------------------

std::span<const RequiredFile> requiredFiles() { return kRequired; }

std::string missingData(const std::string &dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return "data folder " + dir + " does not exist";
    }
    for (const RequiredFile &f : kRequired) {
        if (!fs::is_regular_file(fs::path(dir) / f.path, ec)) {
            return "data folder " + dir + " lacks the " + f.what + " (" + f.path + ")";
        }
    }
    return {};
}

// ---- Configuration -------------------------------------------------------------------

int32_t carDirectionFor(double heading)
{
    // The car record's convention: from north, clockwise (the compass
    // heading itself), as whole degrees in 0..359.
    const int32_t direction = static_cast<int32_t>(std::lround(std::fmod(heading, 360.0))) % 360;
    return direction < 0 ? direction + 360 : direction;
}

std::vector<std::pair<std::string, std::string>> settingLines(const StartSettings &s)
{
    const cw::ConfigSet defaults = cw::defaultConfig();
    const std::array<int32_t, 4> base = DefaultRect(defaults, kKeyMapRect);
    const int32_t baseWidth = base[2] - base[0] + 1;
    const int32_t baseHeight = base[3] - base[1] + 1;
    const std::string full = Rect(0, 0, s.width - 1, s.height - 1);

    std::vector<std::pair<std::string, std::string>> lines = {
        {kKeyOrientation, "0"},
        {kKeyMapRect, full},
        {kKeyOverviewRect, full},
        {kKeyScreenRect, full},
    };
    for (const char *key : kZoomRectKeys) {
        const std::array<int32_t, 4> r = DefaultRect(defaults, key);
        lines.emplace_back(key, Rect(ScaleEdge(r[0], baseWidth, s.width, false),
                                     ScaleEdge(r[1], baseHeight, s.height, false),
                                     ScaleEdge(r[2], baseWidth, s.width, true),
                                     ScaleEdge(r[3], baseHeight, s.height, true)));
    }
    for (const char *key : kCarPointKeys) {
        const std::array<int32_t, 2> p = DefaultPair(defaults, key);
        lines.emplace_back(key, std::to_string(ScaleEdge(p[0], baseWidth, s.width, false)) + "," +
                                    std::to_string(ScaleEdge(p[1], baseHeight, s.height, false)));
    }
    lines.emplace_back(kKeyOpenGL, s.backend == Backend::Gl ? "1" : "0");
    lines.emplace_back(kKeyPaletteMode, s.night ? "1" : "0");
    lines.emplace_back(kKeyAnimation, "0");
    lines.emplace_back(kKeyCarPosition, std::to_string(s.carX) + "," + std::to_string(s.carY));
    lines.emplace_back(kKeyCarDirection, std::to_string(carDirectionFor(s.heading)));
    return lines;
}

// ---- Temporary application folder ---------------------------------------------------

AppFolder::~AppFolder() { remove(); }

void AppFolder::remove()
{
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    fs::remove_all(path_, ec);  // removes links, never follows them
    path_.clear();
}

bool AppFolder::create(const std::string &dataDir, const StartSettings &settings, std::string *error)
{
    remove();
    auto fail = [&](const std::string &why) {
        if (error != nullptr) {
            *error = why;
        }
        remove();
        return false;
    };
    std::error_code ec;
    const fs::path source = fs::absolute(dataDir, ec);
    if (ec || !fs::is_directory(source, ec)) {
        return fail("data folder " + dataDir + " does not exist");
    }
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
        return fail("no temporary folder: " + ec.message());
    }
    std::string templ = (tmp / "navi-frame-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        return fail("cannot make a folder in " + tmp.string() + ": " + std::strerror(errno));
    }
    path_ = templ + "/";
    const fs::path target(templ);
    fs::create_directory_symlink(source, target / kSetLink, ec);
    if (ec) {
        return fail("cannot link " + source.string() + " into " + templ + ": " + ec.message());
    }

    std::string ini;
    for (fs::recursive_directory_iterator it(source, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(source);
        const fs::path made = target / relative;
        std::error_code kind;
        if (it->is_directory(kind) && WholeLinkedFolder(relative)) {
            it.disable_recursion_pending();
            fs::create_directory_symlink(fs::path(kSetLink) / relative, made, ec);
            if (ec) {
                return fail("cannot link " + made.string() + ": " + ec.message());
            }
            continue;
        }
        if (it->is_directory(kind)) {
            if (!fs::create_directory(made, ec)) {
                return fail("cannot make " + made.string() + ": " + ec.message());
            }
            continue;
        }
        if (!it->is_regular_file(kind)) {
            continue;  // sockets, fifos, dangling links: nothing a frame reads
        }
        if (relative == kIniName) {
            if (!ReadText(it->path(), &ini)) {
                return fail("cannot read " + it->path().string());
            }
            continue;
        }
        if (relative == kUserFile) {
            continue;
        }
        if (UnderLinkedFolder(relative)) {
            fs::path up;
            for (auto part = relative.begin(); std::next(part) != relative.end(); ++part) {
                up /= "..";
            }
            fs::create_symlink(up / kSetLink / relative, made, ec);
        } else {
            fs::copy_file(it->path(), made, ec);
        }
        if (ec) {
            return fail("cannot mirror " + it->path().string() + ": " + ec.message());
        }
    }
    if (ec) {
        return fail("cannot read data folder " + dataDir + ": " + ec.message());
    }
    // The set's lines first: a later line of the same key wins.
    if (!ini.empty() && ini.back() != '\n') {
        ini += '\n';
    }
    ini += cw::encodeIni(settingLines(settings));
    if (!cw::writeFile((target / kIniName).string(), ini)) {
        return fail("cannot write " + (target / kIniName).string());
    }
    return true;
}

// ---- Frame edges ----------------------------------------------------------------------

bool frameBounds(int32_t width, int32_t height, const ScreenToMap &convert, Bounds *out)
{
    if (out == nullptr || !convert) {
        return false;
    }
    const float xs[2] = {0.0f, static_cast<float>(width)};
    const float ys[2] = {0.0f, static_cast<float>(height)};
    bool first = true;
    Bounds b;
    for (float y : ys) {
        for (float x : xs) {
            int32_t mx = 0;
            int32_t my = 0;
            if (!convert(x, y, &mx, &my)) {
                return false;
            }
            const double lon = mx / kUnitsPerDegree;
            const double lat = my / kUnitsPerDegree;
            if (first) {
                b = {lon, lat, lon, lat};
                first = false;
            } else {
                b.west = std::min(b.west, lon);
                b.east = std::max(b.east, lon);
                b.south = std::min(b.south, lat);
                b.north = std::max(b.north, lat);
            }
        }
    }
    *out = b;
    return true;
}

Bounds worldBounds(const Bounds &b)
{
    constexpr double kPole = 90.0;
    constexpr double kHalfTurn = 180.0;
    constexpr double kTurn = 360.0;
    // Into -180..180; 180 itself stays (the east edge of a box that ends on
    // the meridian).
    const auto wrap = [](double lon) {
        const double w = std::fmod(lon + kHalfTurn, kTurn);
        const double in = (w < 0.0 ? w + kTurn : w) - kHalfTurn;
        return in == -kHalfTurn && lon > 0.0 ? kHalfTurn : in;
    };
    Bounds out = b;
    out.south = std::clamp(b.south, -kPole, kPole);
    out.north = std::clamp(b.north, -kPole, kPole);
    if (b.west >= -kHalfTurn && b.east <= kHalfTurn) {
        return out;
    }
    if (b.east - b.west >= kTurn) {
        out.west = -kHalfTurn;
        out.east = kHalfTurn;
        return out;
    }
    out.west = wrap(b.west);
    out.east = wrap(b.east);
    return out;
}

std::string frameLine(int32_t width, int32_t height, const Bounds &b)
{
    char line[160];
    std::snprintf(line, sizeof(line), "frame %d %d bounds %.7f %.7f %.7f %.7f", width, height, b.west, b.south,
                  b.east, b.north);
    return line;
}

// ---- Pictures ---------------------------------------------------------------------------

std::vector<uint8_t> rgbFromRgb565(std::span<const uint16_t> pixels)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint16_t p : pixels) {
        const uint32_t r = (p >> 11) & 0x1F;
        const uint32_t g = (p >> 5) & 0x3F;
        const uint32_t b = p & 0x1F;
        rgb.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
        rgb.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
        rgb.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
    }
    return rgb;
}

bool writeRgbPng(const std::string &path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
                 std::string *error)
{
    auto fail = [error](const std::string &text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    if (width < 1 || height < 1) {
        return fail("image size must be positive");
    }
    if (rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        return fail("pixel buffer shorter than width x height x 3");
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) == 0) {
        const std::string text = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return fail(text);
    }
    return true;
}

// ---- Engine session -----------------------------------------------------------------------

struct Session::State {
    AppFolder folder;
    platform::gl::HeadlessContext gl;
    StartSettings settings;
    std::vector<uint16_t> pixels;
    tagGBITMAP bitmap{};
    void *view = nullptr;
    bool started = false;
    bool viewCreated = false;
    double startToReadyMs = 0;
};

Session::Session() : state_(std::make_unique<State>()) {}

Session::~Session() { close(); }

const std::string &Session::folder() const { return state_->folder.path(); }

void *Session::view() const { return state_->view; }

double Session::startToReadyMs() const { return state_->startToReadyMs; }

bool Session::open(const std::string &dataDir, const StartSettings &settings, std::string *error)
{
    close();
    State &s = *state_;
    auto fail = [&](const std::string &why) {
        if (error != nullptr) {
            *error = why;
        }
        close();
        return false;
    };
    if (settings.width < kMinSide || settings.width > kMaxSide || settings.height < kMinSide ||
        settings.height > kMaxSide) {
        return fail("frame size outside " + std::to_string(kMinSide) + ".." + std::to_string(kMaxSide));
    }
    s.settings = settings;
    std::string why;
    if (!s.folder.create(dataDir, settings, &why)) {
        return fail(why);
    }
    if (settings.backend == Backend::Gl) {
        if (!s.gl.create(settings.width, settings.height)) {
            return fail("no EGL context for gl: " + s.gl.error());
        }
        GGles_SetProcAddressLoader(&platform::gl::procAddress);
    }

    GCHAR appPath[GMAX_PATH] = {};
    if (!ToEnginePath(s.folder.path(), appPath)) {
        return fail("temporary folder " + s.folder.path() + " is no engine path");
    }
    platform::RunLoop::main().bindToCurrentThread();
    VMBL_SetAppPath(appPath, GMAX_PATH);
    // The resource check loads the folder's configuration, which the start
    // finds loaded; what it reports missing beyond missingData (sounds,
    // network settings) does not stop a frame.
    int32_t resourcesOk = 0;
    VMBL_CheckResource(appPath, &resourcesOk);
    const auto startedAt = std::chrono::steady_clock::now();
    const int32_t started = VMBL_Startup(0);
    if (started != 0) {
        return fail("the engine did not start (result " + std::to_string(started) + ")");
    }
    s.started = true;
    g_hostMessages = settings.onMessage;
    GPI_SetMessageCB(OnEngineMessage);

    // The frame buffer is the session's: the software backend draws into it,
    // the OpenGL read-back lands in it.
    s.pixels.assign(static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height), 0);
    GGI_DescribeRGB565(&s.bitmap, s.pixels.data(), settings.width, settings.height);
    const int32_t buffer = VMBL_SetBitmapBuffer(&s.bitmap);
    if (buffer != 0) {
        return fail("the engine refused the frame buffer (result " + std::to_string(buffer) + ")");
    }
    const int32_t created = VMBL_CreateView();
    if (created != 0) {
        return fail("the engine could not create the map view (result " + std::to_string(created) + ")");
    }
    s.viewCreated = true;
    s.startToReadyMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt).count();
    // The main view's map object may only be made by its first drawing; the
    // map calls take a null handle as the main view, so a missing handle is
    // passed on as null.
    s.view = nullptr;
    VMBL_GetMapViewHandle(0, &s.view);
    return true;
}

bool Session::setView(const ViewSettings &v, std::string *error)
{
    State &s = *state_;
    auto fail = [&](const std::string &what, int32_t result) {
        if (error != nullptr) {
            *error = what + " failed (result " + std::to_string(result) + ")";
        }
        return false;
    };
    if (!s.viewCreated) {
        return fail("setting up the view", -1);
    }
    if (s.view == nullptr) {
        // The main view's map object comes with its first drawing (at the
        // stored car, which the configuration put at the centre).
        if (!draw(error)) {
            return false;
        }
        VMBL_GetMapViewHandle(0, &s.view);
    }
    tagGCOORD car = {s.settings.carX, s.settings.carY};
    int32_t r = VMBL_AdjustCar(s.view, &car);
    if (!IsDone(r)) {
        return fail("placing the car", r);
    }
    r = VMBL_SetMapViewMode(s.view, kToAnyViewMode, v.mode);
    if (!IsDone(r)) {
        return fail("setting view mode " + std::to_string(v.mode), r);
    }
    r = VMBL_ZoomMapViewEx(s.view, kZoomToLevel, v.level);
    if (!IsDone(r)) {
        return fail("zooming to level " + std::to_string(v.level), r);
    }
    // Rotation and pitch calls turn and tilt by a difference: the targets
    // are reached from what the view holds now.
    tagGMAPVIEWINFO info{};
    r = VMBL_GetMapViewInfo(s.view, &info);
    if (r != 0) {
        return fail("reading the view", r);
    }
    const double turn = Wrap180(v.rotation - info.fMapAngle);
    if (std::fabs(turn) > kAngleEpsilon) {
        r = VMBL_RotateMapView(s.view, static_cast<float>(turn));
        if (!IsDone(r)) {
            return fail("rotating the map", r);
        }
    }
    if (v.hasPitch) {
        const double tilt = (kStraightDown - v.pitch) - info.fPitchAngle;
        if (std::fabs(tilt) > kAngleEpsilon) {
            r = VMBL_AdjustMapViewElevation(s.view, static_cast<float>(tilt));
            if (!IsDone(r)) {
                return fail("tilting the map", r);
            }
        }
    }
    return true;
}

bool Session::draw(std::string *error)
{
    if (!state_->viewCreated) {
        if (error != nullptr) {
            *error = "no map view to draw";
        }
        return false;
    }
    platform::RunLoop &loop = platform::RunLoop::main();
    loop.runUntilIdle();  // messages of earlier calls go first
    const int64_t before = g_drawnCount.load();
    VMBL_ShowMapView(0, nullptr, 0);
    const int64_t timeoutMs = state_->settings.drawTimeoutMs;
    if (!loop.runUntil([before] { return g_drawnCount.load() > before; }, timeoutMs)) {
        if (error != nullptr) {
            *error = "the engine sent no frame-drawn message (1025) within " + std::to_string(timeoutMs) + " ms";
        }
        return false;
    }
    const int32_t result = g_drawnResult.load();
    if (result < 0) {
        if (error != nullptr) {
            *error = "drawing the map failed (result " + std::to_string(result) + ")";
        }
        return false;
    }
    return true;
}

int64_t Session::drawnFrames() const { return g_drawnCount.load(); }

bool Session::read(std::vector<uint8_t> *rgb, std::string *error)
{
    State &s = *state_;
    if (rgb == nullptr || !s.viewCreated) {
        if (error != nullptr) {
            *error = "no frame to read";
        }
        return false;
    }
    PixelRequest request = {0, 0, s.settings.width, s.settings.height};
    const int32_t r = VMBL_GetPixel(&request);
    if (r != 0) {
        if (error != nullptr) {
            *error = "reading the frame back failed (result " + std::to_string(r) + ")";
        }
        return false;
    }
    *rgb = rgbFromRgb565(s.pixels);
    return true;
}

bool Session::writeFrame(const std::string &path, std::string *error)
{
    std::vector<uint8_t> rgb;
    return read(&rgb, error) && writeRgbPng(path, state_->settings.width, state_->settings.height, rgb, error);
}

bool Session::bounds(Bounds *out, std::string *error)
{
    void *view = state_->view;
    // A tilted view shows sky above its horizon row: the scene's
    // screen-to-map conversion turns those rows into points behind the
    // camera or past the far ground, so the frame's top edge is taken at
    // the horizon row (the far edge of the shown ground) instead.
    tagGMAPOBJINFO scene;
    std::memset(&scene, 0, sizeof(scene));
    float groundTop = 0.0f;
    void *object = view;
    if (state_->viewCreated && object == nullptr) {
        VMBL_GetMapViewHandle(0, &object);
    }
    if (object != nullptr && MEK_GRA_GetMapObjInfo(object, &scene) == 0 && scene.nHorizonRow > 0) {
        groundTop = static_cast<float>(std::min(scene.nHorizonRow, state_->settings.height));
    }
    const bool ok = state_->viewCreated &&
                    frameBounds(state_->settings.width, state_->settings.height,
                                [view, groundTop](float x, float y, int32_t *mx, int32_t *my) {
                                    tagFGCOORD screen = {x, std::max(y, groundTop)};
                                    tagGCOORD geo = {0, 0};
                                    if (VMBL_CoordConvert(view, kScreenToMap, &screen, &geo) != 0) {
                                        return false;
                                    }
                                    *mx = geo.x;
                                    *my = geo.y;
                                    return true;
                                },
                                out);
    if (!ok && error != nullptr) {
        *error = "the view cannot turn its corners into map coordinates";
    }
    return ok;
}

void Session::close()
{
    State &s = *state_;
    if (s.viewCreated) {
        VMBL_DestroyView();
        s.viewCreated = false;
    }
    s.view = nullptr;
    if (s.started) {
        VMBL_Cleanup();
        GPI_SetMessageCB(nullptr);
        g_hostMessages = nullptr;
        s.started = false;
    }
    s.gl.destroy();
    s.folder.remove();
}

}  // namespace navi::framewriter
