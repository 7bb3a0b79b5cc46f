// Recording fakes of the modules next to the engine frame.
//
// Each fake function logs its call (name and arguments, in order, from any
// thread) and returns a scripted result: 0 unless a test set another value or a
// hook. Tests read the log back to check call orders. The fakes stand in for
// modules that are not built yet; a module's fake library is dropped from a
// program once the real module links into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Engine/frame/api/gtypes.h"

namespace navi::fake {

struct Call {
    std::string name;
    std::vector<std::string> args;
    // "NAME(a, b)".
    std::string text() const;
};

// Clears the log, the scripted results, hooks, data and the fakes' module state.
void reset();

// Registers the reset of a fake module's own state (its globals); returns true
// so that it can initialise a static.
bool onReset(std::function<void()> resetter);

// Logs a call and returns its scripted result (see setResult / setHook).
int32_t record(const char *name, std::vector<std::string> args = {});

// Every later call of name returns value.
void setResult(const std::string &name, int32_t value);
// Every later call of name runs hook (outside the recorder's lock) and returns
// its value. A hook replaces a scripted result.
void setHook(const std::string &name, std::function<int32_t(const Call &)> hook);

// True when a test set a result or a hook for name (a hand fake then
// leaves its own behaviour to the script).
bool scripted(const std::string &name);
std::vector<Call> calls();
std::vector<std::string> callNames();
// Names of the calls for which keep(name) holds, in order.
std::vector<std::string> callNames(const std::function<bool(const std::string &)> &keep);
int callCount(const std::string &name);

// Argument formatting for the log.
std::string arg(int64_t value);
std::string arg(const GCHAR *text);   // UTF-8 text, "null" for null
std::string argPtr(const void *p);    // "null" or "ptr"
std::string argFloat(double value);   // shortest "%g" form

// Argument formatting of the generated fakes: integers in decimal, floating
// values in "%g" form, pointers (texts and callbacks included) by address, so
// that a test can check that a facade passed its very arguments on.
std::string argValue(int64_t value);
std::string argValue(double value);
std::string argValue(const void *p);  // "0x..." or "null"
template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
std::string argValue(T value)
{
    return argValue(static_cast<int64_t>(value));
}
inline std::string argValue(float value) { return argValue(static_cast<double>(value)); }
template <typename R, typename... A>
std::string argValue(R (*function)(A...))
{
    return argValue(reinterpret_cast<const void *>(function));
}

// Data handed out by the fakes of the online services' result getters
// (VMNET_*_GetData): a getter with that name and kind returns result and, when
// it is 1, data and count.
void setOutData(const std::string &name, uint32_t kind, void *data, uint32_t count, int32_t result = 1);
bool outData(const std::string &name, uint32_t kind, void **data, uint32_t *count, int32_t *result);

// Texts handed out by fakes that return a string (configured paths, ...).
void setText(const std::string &name, const std::u16string &value);
const GCHAR *text(const std::string &name);

}  // namespace navi::fake

#define FAKE_CALL(...) ::navi::fake::record(__func__, {__VA_ARGS__})
