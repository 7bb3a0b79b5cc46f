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
