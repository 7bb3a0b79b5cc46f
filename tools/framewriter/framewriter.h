// Frame writer: draws map frames of the engine through its public API on a
// data set and writes them as PNG files. navi-render draws one frame with it;
// the driving tools reuse it to write a frame per step.
//
// The engine saves its user file into its application folder at shut-down,
// and a data set must stay as it is (it may even be read-only). So a session
// never runs on the data set itself: it runs on a temporary application
// folder that mirrors the set (map data and resources linked, the few small
// user files copied) and holds a Gconfig.ini of its own: the set's own
// Gconfig.ini lines followed by the settings that must hold before start-up
// (view size, drawing backend, day or night palette, no animation, the car).
// The set's user file is left out, so that every run starts alike.
//
// Parts:
//   missingData     what a data set lacks for a frame (configuration, map
//                   database, theme, pictures, fonts)
//   settingLines    the Gconfig.ini lines of a session's settings
//   AppFolder       the temporary application folder
//   frameBounds     the ground rectangle a frame shows, from a screen-to-map
//                   conversion of its edges
//   rgbFromRgb565, writeRgbPng   8-bit RGB PNG of an RGB565 frame
//   Session         engine start on the folder (OpenGL ES through a headless
//                   EGL context, or the software backend), view set-up,
//                   drawing until message 1025, read-back, shut-down
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace navi::framewriter {

// Accepted frame sides in pixels.
constexpr int32_t kMinSide = 16;
constexpr int32_t kMaxSide = 4096;
// Frame size when none is given.
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 480;
// Engine message: a map view was drawn (wParam 0, lParam the result).
constexpr int32_t kMessageMapDrawn = 1025;

enum class Backend { Gl, Soft };

// What must hold before the engine starts.
struct StartSettings {
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    Backend backend = Backend::Gl;
    bool night = false;
    // The car: position in millionths of a degree (WGS84) and compass
    // heading in degrees (0 north, 90 east).
    int32_t carX = 0;
    int32_t carY = 0;
    double heading = 0;
    // How long a drawing may take before its frame-drawn message is given up on.
    int64_t drawTimeoutMs = 10000;
    // Called with every engine message (id, wParam, lParam), on the thread
    // that posts it, for hosts that act on more than the frames.
    std::function<void(int32_t, int32_t, int32_t)> onMessage;
};

// ---- Data set ---------------------------------------------------------------------

// The files of a data set that a frame needs, relative to its folder, each
// with what it is ("configuration", "map database", "theme", "pictures",
// "fonts"). The paths are the default layout that navi-config writes.
struct RequiredFile {
    const char *what;
    const char *path;
};
std::span<const RequiredFile> requiredFiles();

// "" when dir holds every required file; otherwise "data folder DIR lacks
// the <what> (<path>)" for the first one missing (DIR itself missing or not
// a folder: "data folder DIR does not exist").
std::string missingData(const std::string &dir);

// ---- Configuration -------------------------------------------------------------------

// The Gconfig.ini lines (key, value) of the settings, in the key names of the
// default configuration set: landscape orientation; main view, overview and
// screen rectangles of width x height; the junction zoom rectangles and the
// car's screen points of the default set scaled to that size; the map drawn through OpenGL ES (1) or
// the software backend (0); palette mode 1 (night) or 0 (day); animation off;
// the stored car and its direction. Anti-aliasing keeps the set's value.
std::vector<std::pair<std::string, std::string>> settingLines(const StartSettings &settings);

// The stored car direction for a compass heading: the engine keeps the car
// record's direction, from north clockwise, in whole degrees (0..359).
int32_t carDirectionFor(double heading);

// ---- Temporary application folder ---------------------------------------------------

class AppFolder {
public:
    AppFolder() = default;
    ~AppFolder();
    AppFolder(const AppFolder &) = delete;
    AppFolder &operator=(const AppFolder &) = delete;

    // Creates a new folder under the system's temporary folder that mirrors
    // dataDir: PathorRes/ and Dialect/ linked as whole folders, every other
    // folder re-created, files under data/ linked (short relative links
    // through the folder's one link to the set), every other file copied,
    // except the set's Gconfig.ini (merged, see settingLines) and its user
    // file Config/GconfigUser.dat (left out). Nothing is written into
    // dataDir. false with *error set when the folder cannot be made.
    bool create(const std::string &dataDir, const StartSettings &settings, std::string *error);
    // Removes the folder and everything in it (links only, never what they
    // point to). Also done by the destructor.
    void remove();
    // The folder, ending with "/"; empty before create.
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// ---- Frame edges ----------------------------------------------------------------------

// A ground rectangle in degrees (WGS84).
struct Bounds {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

// Converts a screen point (pixels, origin top left) to the ground, in
// millionths of a degree; false when the point has no place on the ground.
using ScreenToMap = std::function<bool(float x, float y, int32_t *mapX, int32_t *mapY)>;

// The bounding box of the frame's four corners (0, 0), (width, 0),
// (0, height), (width, height) turned into ground points by convert. For a
// north-up flat view that is the frame's own ground rectangle; for a turned
// or tilted view the box around the visible ground. false when a corner
// cannot be converted.
bool frameBounds(int32_t width, int32_t height, const ScreenToMap &convert, Bounds *out);

// The bounds as a place on the globe. A tilted view at a small scale can
// reach past a pole on its horizon row, and a view beside the 180th meridian
// reaches past it: latitudes are clamped to -90..90 and longitudes brought
// into -180..180. A box that crosses the 180th meridian then has its west
// edge east of its east edge; one at least 360 degrees wide becomes
// -180..180. Bounds inside the world come back unchanged.
Bounds worldBounds(const Bounds &bounds);

// "frame <W> <H> bounds <west> <south> <east> <north>" (7 decimals, no line end).
std::string frameLine(int32_t width, int32_t height, const Bounds &bounds);

// ---- Pictures ---------------------------------------------------------------------------

// 8-bit RGB bytes of RGB565 pixels (each channel's top bits repeated into
// its low bits, so that 0 and full scale stay 0 and 255).
std::vector<uint8_t> rgbFromRgb565(std::span<const uint16_t> pixels);

// Writes width x height 8-bit RGB pixels (top row first) as a PNG file.
// false with *error set (when given) for a bad size, a short buffer or a
// failed write.
bool writeRgbPng(const std::string &path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
                 std::string *error);

// ---- Engine session -----------------------------------------------------------------------

// The main view's set-up before a frame.
struct ViewSettings {
    int32_t level = 10;       // scale level 0 (500 km ruler) - 14 (15 m ruler)
    int32_t mode = 0;         // 0 north up, 1 heading up, 2 pitched
    double rotation = 0;      // map rotation in degrees: 90 puts east at the top
    bool hasPitch = false;    // false: the mode's own pitch
    double pitch = 0;         // tilt from straight down in degrees, 0 flat
};

class Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Makes the application folder from dataDir, opens a headless EGL context
    // for Backend::Gl, starts the engine on the folder with a frame buffer of
    // the session's own and creates the map view. false with *error set
    // (one line) otherwise: for EGL with EGL's own reason; nothing falls
    // back to the other backend.
    bool open(const std::string &dataDir, const StartSettings &settings, std::string *error);
    // The application folder of an open session.
    const std::string &folder() const;
    // The main view's handle (null before open; the map calls take null as the main view).
    void *view() const;
    // Wall time in milliseconds of the last successful open from the engine's
    // start (VMBL_Startup) to its view being ready (VMBL_CreateView
    // returned): what the host waits for the engine, without the folder and
    // the GL context made before.
    double startToReadyMs() const;

    // Places the car at (carX, carY) of the start settings so that the view
    // follows it, then sets mode, level, rotation and tilt of the main view.
    bool setView(const ViewSettings &view, std::string *error);
    // Shows the main view and waits for its message 1025; false when none
    // comes or it reports a failed drawing.
    bool draw(std::string *error);
    // Messages 1025 seen since the process started: a host whose engine
    // redraws by itself (location ticks) writes a frame when it grows.
    int64_t drawnFrames() const;
    // The last drawn frame as 8-bit RGB, top row first (read back through
    // the engine's pixel read, whichever backend drew it).
    bool read(std::vector<uint8_t> *rgb, std::string *error);
    // read() written to path as an 8-bit RGB PNG (a tool writing a frame per
    // step calls it after each drawing).
    bool writeFrame(const std::string &path, std::string *error);
    // The ground rectangle of the main view (frameBounds through the engine's
    // screen-to-map conversion). A tilted view whose horizon lies inside the
    // frame shows sky above it: its top corners are taken on the horizon row
    // (the far edge of the ground the scene shows).
    bool bounds(Bounds *out, std::string *error);
    // Destroys the view, cleans the engine up, releases the EGL context and
    // removes the application folder. Also done by the destructor.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace navi::framewriter
