// A simulated drive through the engine's public API (see drive.h).
#include "tools/navi-drive/drive.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/frame/api/gmsg.h"
#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/demo/dmo.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/middle/gud.h"
#include "platform/audio/file_sink.h"
#include "platform/audio/prompt_player.h"
#include "platform/runloop/runloop.h"
#include "speech/player/MWTTS.h"
#include "speech/player/player_host.h"

namespace navi::drive {

namespace {

namespace fw = navi::framewriter;
using platform::RunLoop;

constexpr double kUnitsPerDegree = 1e6;
// Journey rows: the start is the first, the destination the last of seven.
constexpr int32_t kStartRow = 0;
constexpr int32_t kDestinationRow = 6;
// Calculation type: plan one route and guide it.
constexpr int32_t kCalcGuide = 0;
// Bit 31 of a turn kind is the picture side.
constexpr uint32_t kTurnSideBit = 0x80000000u;
constexpr uint32_t kTurnDestination = 6;
// The road list's record number of the start.
constexpr int32_t kStartRecord = 0;
// Routes listed by guidance that are read.
constexpr int32_t kRouteRoom = 8;
// How long (wall clock) the planner may take.
constexpr int64_t kPlanTimeoutMs = 60000;
// The demo tick when the data set gives no rate.
constexpr int64_t kDefaultTickMs = 250;
// A drive that has not ended after this many times the time the route
// takes at the demo speed, plus kDriveSlackMs for the stops at bends, is
// given up (guidance never saw the destination come).
constexpr int64_t kDriveTimeFactor = 3;
constexpr int64_t kDriveSlackMs = 300000;
// After the end, at most this long for the held destination prompt.
constexpr int64_t kMaxHoldMs = 60000;
// VMBL_ZoomMapViewEx direction: to a level.
constexpr int32_t kZoomToLevel = 0;

// ---- Engine messages -----------------------------------------------------------------
// Messages may come from engine threads.
std::atomic<bool> g_planned{false};
std::atomic<int32_t> g_planResult{0};
std::atomic<bool> g_ended{false};

void OnMessage(int32_t id, int32_t wParam, int32_t lParam)
{
    if (id == GMSG_ROUTE_CALC_DONE && wParam == kCalcGuide) {
        g_planResult = lParam;
        g_planned = true;
    } else if (id == GMSG_GUIDE_END && wParam == 1) {
        g_ended = true;
    }
}

// ---- Player stand-in -------------------------------------------------------------------
size_t CodePoints(const std::string &utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The texts handed to a player, with the loop time they came, until the
// drive prints them.
class LoggingPlayer : public platform::PromptPlayer {
public:
    struct Spoken {
        int64_t atMs;
        std::string text;
    };
    std::vector<Spoken> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Spoken> out;
        out.swap(queued_);
        return out;
    }
    // Drops the texts not printed yet (they are no prompt lines).
    virtual void forget() { take(); }

protected:
    mutable std::mutex mutex_;
    std::vector<Spoken> queued_;
};

class TimedPlayer : public LoggingPlayer {
public:
    void playText(const std::string &text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t now = RunLoop::main().nowMs();
        busyUntil_ = std::max(busyUntil_, now) + speechMs(text);
        queued_.push_back({now, text});
    }
    void playFile(const std::string &, int) override {}
    void stop() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busyUntil_ = RunLoop::main().nowMs();
    }
    int status() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return RunLoop::main().nowMs() < busyUntil_ ? 1 : 0;
    }

private:
    int64_t busyUntil_ = 0;
};

// The speaking drive's player: numbers each text as its prompt line and
// hands it to the app's player; the player's outcomes name the file kept for
// a prompt line or report it dropped.
class SpeakingPlayer : public LoggingPlayer {
public:
    void setPlayer(std::shared_ptr<MWTTS> player) { player_ = std::move(player); }

    void playText(const std::string &text, int priority) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queued_.push_back({RunLoop::main().nowMs(), text});
            pending_.push_back({++lines_, text});
        }
        player_->playText(text, priority);
    }
    void playFile(const std::string &path, int priority) override { player_->playFile(path, priority); }
    void stop() override { player_->stop(); }
    int status() const override { return player_->status(); }

    // A text prompt is about to play (engine text as synthesised): the
    // oldest waiting line of that text keeps the file; other waiting lines of
    // the same text were played by the same playback (the player plays
    // identical waiting texts once) and get a copy. The file name, or "".
    std::string playing(const std::string &engineText)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t first = 0;
        current_.clear();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (engineTextOf(it->text) != engineText) {
                ++it;
                continue;
            }
            if (first == 0) {
                first = it->n;
            } else {
                copies_.push_back({first, it->n});
            }
            current_.push_back(it->n);
            it = pending_.erase(it);
        }
        return first == 0 ? std::string() : spokenFileName(first);
    }
    // A text prompt the player cut: the lines it stood for (those of the
    // playback started last when its file was playing, else the waiting
    // lines of the text, which the stopped synthesis consumed). They keep no
    // file: a copy made at the start of the playback is removed at the end.
    std::vector<int32_t> cut(const std::string &engineText, bool wasPlaying)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int32_t> lines;
        if (wasPlaying) {
            lines.swap(current_);
            std::erase_if(copies_, [&lines](const std::pair<int32_t, int32_t> &c) {
                return std::find(lines.begin(), lines.end(), c.first) != lines.end();
            });
        } else {
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (engineTextOf(it->text) == engineText) {
                    lines.push_back(it->n);
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        cut_.insert(cut_.end(), lines.begin(), lines.end());
        return lines;
    }
    // A text prompt the player refused: the oldest waiting line of it, 0 when none.
    int32_t dropped(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->text == text) {
                const int32_t n = it->n;
                pending_.erase(it);
                ++dropped_;
                return n;
            }
        }
        return 0;
    }
    void forget() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.clear();
        pending_.clear();
        current_.clear();
        cut_.clear();
        dropped_ = 0;
        lines_ = 0;
    }
    // The copies of files played once for several lines: {kept line, copy line}.
    std::vector<std::pair<int32_t, int32_t>> copies() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return copies_;
    }
    std::vector<int32_t> cutLines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return cut_;
    }
    int32_t droppedCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

private:
    struct Line {
        int32_t n;
        std::string text;
    };
    // The player hands every text to the engine behind the prosody tag.
    static std::string engineTextOf(const std::string &text)
    {
        const std::string tag = speech::TtsPlayerBase::kProsodyTag;
        return text.rfind(tag, 0) == 0 ? text : tag + text;
    }

    std::shared_ptr<MWTTS> player_;
    int32_t lines_ = 0;
    std::vector<Line> pending_;
    std::vector<std::pair<int32_t, int32_t>> copies_;
    // The lines of the playback started last.
    std::vector<int32_t> current_;
    std::vector<int32_t> cut_;
    int32_t dropped_ = 0;
};

std::string Utf8(const GCHAR *text)
{
    if (text == nullptr) return std::string();
    char utf8[1024] = "";
    Gwcstoutf8(utf8, sizeof utf8 - 1, text);
    return utf8;
}

std::string Degrees(int32_t units)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", units / kUnitsPerDegree);
    return text;
}

std::string Seconds(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
    return text;
}

// A name as the rest of a line: "-" when empty, line breaks as blanks.
std::string RestOfLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text.empty() ? "-" : text;
}

// The planner's results (message 1026's lParam).
constexpr int32_t kPlanOk = 0;
const char *PlanResultName(int32_t code)
{
    switch (code) {
    case 3: return "no path";
    case 6: return "none found";
    case 15: return "aborted";
    case 17: return "too close";
    case 18: return "too far";
    case 19: return "the start cannot be left";
    case 20: return "the destination cannot be reached";
    default: return "failed";
    }
}

int32_t SetParam(int32_t id, int32_t value) { return VMBL_SetParam(id, &value); }

// The demo's track writer (Engine/guide/demo): writing stays on from the
// start of the track until the demo stops, unless a write or a flush fails,
// which closes the file and ends the writing for good.
bool TrackWriting() { return g_bGenNMEA == 1 && g_fpGenNMEA != nullptr; }

}  // namespace

bool parsePoint(const std::string &option, std::string_view text, int32_t *x, int32_t *y, std::string *why)
{
    auto real = [](std::string_view part, double *out) {
        const std::string t(part);
        if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return false;
        char *end = nullptr;
        errno = 0;
        *out = std::strtod(t.c_str(), &end);
        return errno == 0 && end == t.c_str() + t.size() && std::isfinite(*out);
    };
    const size_t comma = text.find(',');
    double lon = 0, lat = 0;
    if (comma == std::string_view::npos || !real(text.substr(0, comma), &lon) || !real(text.substr(comma + 1), &lat)) {
        *why = "malformed " + option + " " + std::string(text) + " (LON,LAT in degrees)";
        return false;
    }
    if (std::fabs(lon) > 180.0 || std::fabs(lat) > 90.0) {
        *why = option + " " + std::string(text) + " outside -180..180, -90..90";
        return false;
    }
    *x = static_cast<int32_t>(std::lround(lon * 1e6));
    *y = static_cast<int32_t>(std::lround(lat * 1e6));
    return true;
}

std::string spokenFileName(int32_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%03d.wav", static_cast<int>(n));
    return name;
}

int64_t speechMs(const std::string &utf8)
{
    return kSpeechBaseMs + kSpeechMsPerChar * static_cast<int64_t>(CodePoints(utf8));
}

std::string panelText(const std::string &utf8)
{
    // Markup: square brackets with what they enclose ("[t]" marks the turn,
    // "[n]" a name, ...), '#' and '*'; a stray ']' is dropped alone.
    std::string out;
    int depth = 0;
    for (char c : utf8) {
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            depth = std::max(depth - 1, 0);
        } else if (depth == 0 && c != '#' && c != '*') {
            out += c == ' ' || c == '\t' || c == '\n' || c == '\r' ? '_' : c;
        }
    }
    return out.empty() ? "-" : out;
}

int run(const DriveOptions &o, const std::function<void(const std::string &)> &out, std::string *error,
        DriveFigures *figures)
{
    auto fail = [&](const std::string &why) {
        if (error != nullptr) *error = why;
        return kFailed;
    };
    const std::string missing = fw::missingData(o.data);
    if (!missing.empty()) return fail(missing);

    g_planned = false;
    g_ended = false;
    RunLoop &loop = RunLoop::main();
    loop.reset(RunLoop::ClockMode::Virtual);
    loop.bindToCurrentThread();

    const bool frames = !o.framesDir.empty();
    fw::StartSettings start;
    if (!frames) {
        // Nothing is shown: a small software surface keeps the redraws cheap.
        start.width = fw::kMinSide * 4;
        start.height = fw::kMinSide * 4;
        start.backend = fw::Backend::Soft;
    } else {
        start.backend = o.backend;
    }
    start.carX = o.fromX;
    start.carY = o.fromY;
    start.onMessage = [host = o.onMessage](int32_t id, int32_t wParam, int32_t lParam) {
        OnMessage(id, wParam, lParam);
        if (host) host(id, wParam, lParam);
    };
    fw::Session session;
    std::string why;
    if (!session.open(o.data, start, &why)) return fail(why);

    const bool speaking = !o.speakDir.empty();
    std::shared_ptr<LoggingPlayer> player;
    std::shared_ptr<SpeakingPlayer> speaker;
    if (!speaking) {
        player = std::make_shared<TimedPlayer>();
    } else {
        // The app's player over the file sink, with the session's folders:
        // Documents for the wave file, the application folder (a mirror of
        // the data set, its built-in voices included) as the navigation data.
        speaker = std::make_shared<SpeakingPlayer>();
        auto sink = std::make_shared<platform::FileSink>(loop, o.speakDir);
        speech::SpeechHost host;
        std::string appFolder = session.folder();
        while (appFolder.size() > 1 && appFolder.back() == '/') appFolder.pop_back();
        host.documents = appFolder + "/Documents";
        host.naviData = appFolder;
        host.sink = sink;
        std::weak_ptr<SpeakingPlayer> weakSpeaker = speaker;
        std::weak_ptr<platform::FileSink> weakSink = sink;
        host.outcomes.playing = [weakSpeaker, weakSink](const std::string &, int type, const std::string &text) {
            auto s = weakSpeaker.lock();
            auto f = weakSink.lock();
            if (!s || !f || type != MWTTSItem::kText) return;
            const std::string name = s->playing(text);
            if (!name.empty()) f->setKeepName(name);
        };
        host.outcomes.dropped = [weakSpeaker](const std::string &text, int type, int) {
            auto s = weakSpeaker.lock();
            if (!s || type != MWTTSItem::kText) return;
            const int32_t n = s->dropped(text);
            if (n > 0) std::fprintf(stderr, "speak %03d dropped\n", static_cast<int>(n));
        };
        host.outcomes.cut = [weakSpeaker](const std::string &text, int type, bool wasPlaying) {
            auto s = weakSpeaker.lock();
            if (!s || type != MWTTSItem::kText) return;
            for (const int32_t n : s->cut(text, wasPlaying)) {
                std::fprintf(stderr, "speak %03d cut\n", static_cast<int>(n));
            }
        };
        // The speaker is the preferences' (none set: the interface
        // language's built-in voice, XiaoYan).
        speaker->setPlayer(speech::installSpeechPlayer(std::move(host)));
        player = speaker;
    }
    platform::setPromptPlayer(player);
    struct PlayerReset {
        bool speaking;
        ~PlayerReset()
        {
            if (speaking) speech::uninstallSpeechPlayer();
            platform::setPromptPlayer(nullptr);
        }
    } playerReset{speaking};

    // The language; silent guidance start; the demo speed.
    if (SetParam(G_SYS_LANGUAGE, o.language) != 0) return fail("the engine refused language " + std::to_string(o.language));
    SetParam(G_GUIDE_VOICE_ON, 0);
    if (SetParam(G_DEMO_SPEED, o.speed) != 0) return fail("the engine refused demo speed " + std::to_string(o.speed));

    // The journey, bound by the engine.
    VMBL_ClearJourneyPoint();
    tagGPOI from;
    std::memset(&from, 0, sizeof from);
    from.stCoord = {o.fromX, o.fromY};
    tagGPOI to;
    std::memset(&to, 0, sizeof to);
    to.stCoord = {o.toX, o.toY};
    if (VMBL_AddJourneyPoint(kStartRow, &from, 0) != 0) return fail("no route: no road within 2500 m (--from)");
    if (VMBL_AddJourneyPoint(kDestinationRow, &to, 0) != 0) return fail("no route: no road within 2500 m (--to)");
    SetParam(G_ROUTE_RULE, 0);
    const int32_t started = VMBL_StartRouteCalculation(kCalcGuide);
    if (started != 0) return fail("the route calculation did not start (result " + std::to_string(started) + ")");
    // The worker runs on its own thread; its message comes through the loop.
    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t tickMs = [] {
        int32_t rate = 0;
        if (VMBL_GetParam(G_DEMO_RATE, &rate) != 0 || rate < 1) return kDefaultTickMs;
        return static_cast<int64_t>(1000 / rate);
    }();
    while (!g_planned) {
        loop.advance(tickMs);
        if (g_planned) break;
        if (std::chrono::steady_clock::now() - wallStart > std::chrono::milliseconds(kPlanTimeoutMs)) {
            return fail("no route: the planner did not answer");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (g_planResult != kPlanOk) {
        return fail(std::string("no route: ") + PlanResultName(g_planResult) + " (planner result " +
                    std::to_string(g_planResult.load()) + ")");
    }
    void *routes[kRouteRoom] = {};
    int32_t count = 0;
    if (VMBL_GetGuideRouteList(routes, kRouteRoom, &count) != 0 || count < 1 || routes[0] == nullptr) {
        return fail("no route: guidance lists none");
    }
    void *route = routes[0];
    const int32_t guided = VMBL_StartGuide(route);
    if (guided != 0) return fail("guidance did not start (result " + std::to_string(guided) + ")");
    loop.runUntilIdle();

    // The maneuvers: the maneuver records of the road list, with the text
    // of the turn list's entry of the same record. The route's length is the
    // sum of its records' lengths: the panel's distance to the destination
    // is no measure of it, as it reads 0 until the car has reached the first
    // road of the route (a start on a connector).
    int64_t routeMetres = 0;
    {
        tagGGUIDEROADLIST *roads = nullptr;
        if (VMBL_GetGuideRoadList(route, 0, &roads) != 0 || roads == nullptr) {
            return fail("guidance lists no maneuver of the route");
        }
        std::vector<tagGGUIDEROADITEM> items(roads->pstItems, roads->pstItems + std::max(roads->lCount, 0));
        tagGMANEUVERTEXTLIST texts;
        std::memset(&texts, 0, sizeof texts);
        int32_t mainRoad = 0;
        const bool haveTexts = VMBL_GetManeuverTextList(route, &texts, &mainRoad) == 0 && texts.pstItems != nullptr;
        int32_t n = 0;
        for (const tagGGUIDEROADITEM &it : items) {
            routeMetres += std::max(it.lLength, 0);
            // Record 0 is the start, no maneuver.
            if (it.lRecord == kStartRecord) continue;
            const uint32_t kind = it.ulTurnKind & ~kTurnSideBit;
            // In the main-road form the turns are the entries under each
            // main road (which carries a record number of its first turn).
            std::string text;
            for (uint32_t k = 0; haveTexts && k < texts.ulCount && text.empty(); ++k) {
                const tagGMANEUVERTEXT &e = texts.pstItems[k];
                for (uint32_t q = 0; e.pstSub != nullptr && q < e.ulSubCount && text.empty(); ++q) {
                    if (static_cast<int32_t>(e.pstSub[q].ulRecord) == it.lRecord) text = Utf8(e.pstSub[q].szText);
                }
            }
            for (uint32_t k = 0; haveTexts && k < texts.ulCount && text.empty(); ++k) {
                const tagGMANEUVERTEXT &e = texts.pstItems[k];
                if (static_cast<int32_t>(e.ulRecord) == it.lRecord) text = Utf8(e.szText);
            }
            // Nothing comes after the destination.
            const std::string next = kind == kTurnDestination ? std::string() : Utf8(it.pszNextName);
            out("maneuver " + std::to_string(++n) + " " + Degrees(it.x) + " " + Degrees(it.y) + " " +
                std::to_string(kind) + " " + panelText(text) + " " + RestOfLine(next));
        }
    }

    // Prompts on, the track, the demo.
    player->forget();
    SetParam(G_GUIDE_VOICE_ON, 1);
    if (!o.nmeaOut.empty()) {
        GCHAR path[GMAX_PATH] = {};
        Gutf8towcs(path, GMAX_PATH - 1, o.nmeaOut.c_str());
        if (VMBL_GenerateNMEAByCurrentRoute(path) != 0) return fail("cannot write the track " + o.nmeaOut);
    }
    const auto wallDemo = std::chrono::steady_clock::now();
    const int32_t demo = VMBL_StartDemo();
    if (demo != 0) return fail("the demo drive did not start (result " + std::to_string(demo) + ")");
    const int64_t t0 = loop.nowMs();
    // The time the route takes at the demo speed (a metre at 1 km/h takes 3.6 s).
    const int64_t routeMs = routeMetres * 3600 / std::max(o.speed, kMinSpeed);
    const int64_t maxDriveMs = kDriveSlackMs + kDriveTimeFactor * routeMs;

    // Frames every `every` ticks: as asked, or chosen from the route's length
    // at the demo speed for about frameCount frames.
    int32_t every = o.every;
    if (frames && every < 1) {
        const int64_t ticks = std::max<int64_t>(routeMs / tickMs, 1);
        every = static_cast<int32_t>(std::clamp<int64_t>(ticks / std::max(o.frameCount, 1), 1, 1000000));
    }
    int32_t promptLines = 0;
    int32_t framesWritten = 0;
    // The metres of a prompt line: the distance its record speaks of, for a
    // text the position ticks handed on; the panel's distance to the next
    // maneuver for another (the demo's start prompt).
    uint32_t playedSeen = GUD_GetPlayedPrompt(nullptr, 0, nullptr);
    auto printPrompts = [&]() {
        const std::vector<LoggingPlayer::Spoken> spoken = player->take();
        if (spoken.empty()) return;
        promptLines += static_cast<int32_t>(spoken.size());
        GCHAR played[GUD_PROMPT_UNITS] = {};
        tagVMPROMPTREC record{};
        const uint32_t playedNow = GUD_GetPlayedPrompt(played, GUD_PROMPT_UNITS, &record);
        const bool fresh = playedNow != playedSeen;
        playedSeen = playedNow;
        tagGMANEUVERINFO *info = nullptr;
        int32_t panel = 0;
        if (VMBL_GetManeuverInfo(&info) == 0 && info != nullptr) {
            const bool destination = (info->ulTurnKind & ~kTurnSideBit) == kTurnDestination;
            panel = destination ? info->lRemainDistance : info->lDistance;
        }
        for (const LoggingPlayer::Spoken &s : spoken) {
            const int32_t metres = fresh && s.text == Utf8(played) ? record.nDistance : panel;
            out("prompt " + Seconds(s.atMs - t0) + " " + std::to_string(metres) + " " + RestOfLine(s.text));
        }
    };
    auto writeFrame = [&](int64_t tick) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
        std::string e;
        if (!session.draw(&e) || !session.writeFrame(o.framesDir + "/" + name, &e)) {
            if (error != nullptr) *error = e;
            return false;
        }
        ++framesWritten;
        return true;
    };
    // Guidance's flags: bit 0 while the junction view is shown.
    auto junctionShown = [] {
        int32_t flags = 0;
        return VMBL_GetGuideFlags(&flags) == 0 && (flags & 1) != 0;
    };
    bool junction = frames && o.junctionFrames && junctionShown();
    if (frames) {
        std::string e;
        if (!session.draw(&e)) return fail(e);
        // The first drawing makes the main view's map object; then street level.
        void *view = session.view();
        if (view == nullptr) VMBL_GetMapViewHandle(0, &view);
        VMBL_ZoomMapViewEx(view, kZoomToLevel, kFrameLevel);
    }

    // The track, checked at every tick: a drive whose track is lost stops.
    const bool track = !o.nmeaOut.empty();
    auto trackLost = [&]() {
        if (!track || TrackWriting()) return false;
        VMBL_StopDemo();
        if (error != nullptr) {
            *error = "cannot write the track " + o.nmeaOut + ": writing failed by " + Seconds(loop.nowMs() - t0) +
                     " s of the drive";
        }
        return true;
    };

    loop.runUntilIdle();
    printPrompts();
    int64_t tick = 0;
    if (trackLost()) return kFailed;
    if (frames && !writeFrame(0)) return kFailed;
    while (!g_ended) {
        if (trackLost()) return kFailed;
        if (loop.nowMs() - t0 > maxDriveMs) {
            tagGMANEUVERINFO *info = nullptr;
            const int32_t left = VMBL_GetManeuverInfo(&info) == 0 && info != nullptr ? info->lRemainDistance : -1;
            VMBL_StopDemo();
            return fail("the demo drive did not end after " + Seconds(loop.nowMs() - t0) + " s (guidance: " +
                        std::to_string(left) + " m to the destination)");
        }
        loop.advance(tickMs);
        ++tick;
        printPrompts();
        bool frameDue = frames && tick % every == 0;
        if (frames && o.junctionFrames) {
            const bool shown = junctionShown();
            frameDue = frameDue || (shown && !junction);
            junction = shown;
        }
        if (frameDue && !writeFrame(tick)) {
            VMBL_StopDemo();
            return kFailed;
        }
    }
    // The last tick's sentences; the stop closes the file, each tick's
    // sentences were flushed as they were written.
    if (trackLost()) return kFailed;
    VMBL_StopDemo();
    loop.runUntilIdle();
    printPrompts();
    // A destination prompt held while the player spoke comes once it is free.
    const int64_t endMs = loop.nowMs();
    int64_t quietTicks = 0;
    while (loop.nowMs() - endMs < kMaxHoldMs && quietTicks < 2) {
        loop.advance(tickMs);
        printPrompts();
        quietTicks = player->status() == 0 ? quietTicks + 1 : 0;
    }
    const int64_t arriveMs = loop.nowMs();
    int32_t spoken = 0;
    if (speaker) {
        // Lines whose text was played once for several of them share its file.
        for (const auto &[kept, copy] : speaker->copies()) {
            std::error_code ec;
            std::filesystem::copy_file(std::filesystem::path(o.speakDir) / spokenFileName(kept),
                                       std::filesystem::path(o.speakDir) / spokenFileName(copy),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) return fail("cannot copy the spoken prompt " + spokenFileName(kept) + ": " + ec.message());
        }
        // A prompt cut while it played was kept as it started: it was not spoken whole.
        for (const int32_t n : speaker->cutLines()) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(o.speakDir) / spokenFileName(n), ec);
        }
        for (int32_t n = 1; n <= promptLines; ++n) {
            std::error_code ec;
            const std::filesystem::path file = std::filesystem::path(o.speakDir) / spokenFileName(n);
            spoken += std::filesystem::is_regular_file(file, ec) ? 1 : 0;
        }
    }
    out("arrive " + Seconds(arriveMs - t0));
    if (figures != nullptr) {
        figures->simSeconds = static_cast<double>(arriveMs - t0) / 1000.0;
        figures->ticks = tick;
        figures->wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallDemo).count();
        figures->frames = framesWritten;
        figures->promptLines = promptLines;
        figures->spoken = spoken;
        if (speaker) {
            figures->dropped = speaker->droppedCount();
            figures->cut = static_cast<int32_t>(speaker->cutLines().size());
        }
    }
    return kOk;
}

}  // namespace navi::drive
