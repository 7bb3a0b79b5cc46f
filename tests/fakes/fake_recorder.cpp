// Recording fakes: the call log and scripted results (see fake_recorder.h).
#include "tests/fakes/fake_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>


namespace navi::fake {
namespace {

// Keeps a process-wide log of fake calls together with the scripts that decide their answers. A
// fake hands its name and formatted arguments to record(), which logs them and answers from a
// hook, else from a set result, else with 0. Output data and texts sit in maps of their own, read
// back through outData() and text(). One mutex guards all of this state; hooks and resetters run
// after it is released. reset() empties everything but the list of resetters.
struct OutEntry {
    void *data;
    uint32_t count;
    int32_t result;
};

struct Recorder {
    std::mutex mutex;
    std::vector<Call> log;
    std::map<std::string, int32_t> results;
    std::map<std::string, std::function<int32_t(const Call &)>> hooks;
    std::map<std::pair<std::string, uint32_t>, OutEntry> outData;
    std::map<std::string, std::u16string> texts;
    std::vector<std::function<void()>> resetters;
};

// Built on first use, so onReset() works from a static initialiser in any file, whatever order the
// files are initialised in.
Recorder &recorder()
{
    static Recorder *instance = new Recorder();  // outlives late calls from other threads
    return *instance;
}

// Needs a non-null, zero-terminated text; arg() checks for null first. U+4E2D takes the last
// branch and becomes E4 B8 AD.
std::string toUtf8(const GCHAR *text)
{
    std::string out;
    for (; *text; ++text) {
        const uint32_t u = *text;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string Call::text() const
{
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        out += (i ? ", " : "") + args[i];
    }
    return out + ")";
}

void reset()
{
    Recorder &r = recorder();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.log.clear();
        r.results.clear();
        r.hooks.clear();
        r.outData.clear();
        r.texts.clear();
    }
    // Resetters run from a copy, without the lock: the mutex is not recursive, so one that
    // recorded a call or set a result under it would deadlock. They run in order of registration,
    // after the maps are emptied, so anything they script stays.
    std::vector<std::function<void()>> resetters;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        resetters = r.resetters;
    }
    for (auto &resetter : resetters) {
        resetter();
    }
}

bool onReset(std::function<void()> resetter)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().resetters.push_back(std::move(resetter));
    return true;
}

int32_t record(const char *name, std::vector<std::string> args)
{
    Recorder &r = recorder();
    Call call{name, std::move(args)};
    std::function<int32_t(const Call &)> hook;
    int32_t result = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Logged before the hook runs, so calls the hook itself makes come later in the log.
        r.log.push_back(call);
        auto h = r.hooks.find(call.name);
        if (h != r.hooks.end()) {
            hook = h->second;
        } else {
            auto it = r.results.find(call.name);
            if (it != r.results.end()) {
                result = it->second;
            }
        }
    }
    // The hook is a copy and runs unlocked, so it may make recorded calls or even replace itself.
    return hook ? hook(call) : result;
}

void setResult(const std::string &name, int32_t value)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().results[name] = value;
}

void setHook(const std::string &name, std::function<int32_t(const Call &)> hook)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().hooks[name] = std::move(hook);
}

// A result set to 0 counts as scripted too, which the value returned by record() could not show.
bool scripted(const std::string &name)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    return recorder().hooks.count(name) != 0 || recorder().results.count(name) != 0;
}

// Returns a copy, so callers can walk the log while other threads go on adding to it.
std::vector<Call> calls()
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    return recorder().log;
}

std::vector<std::string> callNames()
{
    return callNames([](const std::string &) { return true; });
}

std::vector<std::string> callNames(const std::function<bool(const std::string &)> &keep)
{
    std::vector<std::string> names;
    for (const Call &call : calls()) {
        if (keep(call.name)) {
            names.push_back(call.name);
        }
    }
    return names;
}

int callCount(const std::string &name)
{
    int n = 0;
    for (const Call &call : calls()) {
        n += call.name == name ? 1 : 0;
    }
    return n;
}

std::string arg(int64_t value) { return std::to_string(value); }

std::string arg(const GCHAR *text) { return text ? toUtf8(text) : "null"; }

std::string argValue(int64_t value) { return std::to_string(value); }

std::string argValue(double value) { return argFloat(value); }

std::string argValue(const void *p)
{
    if (!p) {
        return "null";
    }
    // Room for "0x", two hex digits a byte and the terminator: 19 characters for an 8-byte
    // pointer.
    char text[2 + 2 * sizeof(void *) + 1];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Leaves the address out, so the logged text is the same from run to run.
std::string argPtr(const void *p) { return p ? "ptr" : "null"; }

std::string argFloat(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Stores the pointer, not the data: the buffer must stay valid for as long as getters may hand it
// out.
void setOutData(const std::string &name, uint32_t kind, void *data, uint32_t count, int32_t result)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().outData[{name, kind}] = OutEntry{data, count, result};
}

// Leaves the outputs untouched when nothing is set for the pair; a null output is skipped.
bool outData(const std::string &name, uint32_t kind, void **data, uint32_t *count, int32_t *result)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    auto it = recorder().outData.find({name, kind});
    if (it == recorder().outData.end()) {
        return false;
    }
    if (data) {
        *data = it->second.data;
    }
    if (count) {
        *count = it->second.count;
    }
    if (result) {
        *result = it->second.result;
    }
    return true;
}

// Overwrites the string of a name already set, so a pointer taken earlier from text() must not be
// kept across this call.
void setText(const std::string &name, const std::u16string &value)
{
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().texts[name] = value;
}

const GCHAR *text(const std::string &name)
{
    static const GCHAR empty[1] = {0};
    std::lock_guard<std::mutex> lock(recorder().mutex);
    auto it = recorder().texts.find(name);
    // The map's strings stay in place until the next reset.
    return it == recorder().texts.end() ? empty : reinterpret_cast<const GCHAR *>(it->second.c_str());
}

}  // namespace navi::fake
